// Dialogs above the program's windows that stay on top: with the Macro Text window, Pen and
// Brush, the image files window or Transforms open, Format > Main Font (the program's own dialog)
// and File > Save As (the file dialog) open on top of them. Checked on the dialog itself, and in a
// real X server (the xserver tests start this program under xvfb-run) on what the server holds:
// the dialog asks the window manager to keep it above (_NET_WM_STATE_ABOVE), as the window that
// stays on top does, and is stacked above that window. A dialog opened when no window stays on top
// opens as it was made.
#include <QFileDialog>
#include <QProcess>
#include <QTimer>

#include "dialogs/image_files_window.h"
#include "dialogs/macro_text_window.h"
#include "dialogs/main_font_dialog.h"
#include "dialogs/pen_brush_dialog.h"
#include "dialogs/transforms_window.h"
#include "x_server_fixture.h"

namespace {
// The windows of the program that stay on top, each opened through its command.
struct TOnTopKind {
  const char* name;
  std::function<QWidget*(TForm1*)> open;
};
const TOnTopKind OnTopKinds[] = {
    {"Macro Text",
     [](TForm1* form) -> QWidget* {
       form->findChild<QAction*>("WriteMacros2")->trigger();
       return MacroText1;
     }},
    {"Pen and Brush",
     [](TForm1* form) -> QWidget* {
       form->findChild<QAction*>("PenandBrushAttributes1")->trigger();
       return ColorDlg;
     }},
    {"Macro Images",
     [](TForm1* form) -> QWidget* {
       form->findChild<QAction*>("MacroImages1")->trigger();
       return EquationImageFiles1;
     }},
    {"Transforms",
     [](TForm1* form) -> QWidget* {
       form->findChild<QAction*>("Transforms1")->trigger();
       return TransformShapes1;
     }},
};

// The dialogs, each opened through its command; the dialog is cancelled once inspected.
struct TDialogKind {
  const char* name;
  const char* action;
};
const TDialogKind DialogKinds[] = {
    {"Format > Main Font", "MainFont1"},
    {"File > Save As", "_SaveAs"},
};

// Triggers the command, runs inspect on the modal window it opens once that is exposed, then
// closes it with Escape's door (reject). False when no modal window came.
bool InspectDialog(TForm1* form, const char* action, const std::function<void(QWidget*)>& inspect) {
  bool seen = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || seen || !dialog->isVisible() || !dialog->windowHandle() || !dialog->windowHandle()->isExposed())
      return;
    seen = true;
    watch.stop();
    inspect(dialog);
    dialog->reject();
  });
  watch.start(50);
  form->findChild<QAction*>(action)->trigger();
  return seen;
}

// Every dialog under every window that stays on top; the window is closed again after.
void ForEachDialogUnderEachOnTopWindow(TForm1* form, const std::function<void(QWidget*, QWidget*)>& inspect) {
  MacroFileDialogHook = [](bool, const std::string&, const std::string&) { return std::string(); };
  for (const TOnTopKind& w : OnTopKinds) {
    SCOPED_TRACE(w.name);
    QWidget* window = w.open(form);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());
    ASSERT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    for (const TDialogKind& d : DialogKinds) {
      SCOPED_TRACE(d.name);
      EXPECT_TRUE(InspectDialog(form, d.action, [&](QWidget* dialog) { inspect(window, dialog); })) << "no dialog";
    }
    window->close();
  }
  MacroFileDialogHook = nullptr;
}

struct OnTopDialogTest : TextPageTest {};
}  // namespace

TEST_F(OnTopDialogTest, EveryDialogOpensOnTopWhileAWindowStaysOnTopAndAsMadeOtherwise) {
  form->show();
  ForEachDialogUnderEachOnTopWindow(form, [](QWidget*, QWidget* dialog) {
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(dialog->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
  });
  // No window stays on top now: the same dialogs open as they were made.
  for (const TDialogKind& d : DialogKinds) {
    SCOPED_TRACE(d.name);
    EXPECT_TRUE(InspectDialog(form, d.action, [](QWidget* dialog) {
      EXPECT_FALSE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
      EXPECT_FALSE(dialog->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    }));
  }
}

namespace {
struct XDialogTest : XServerTest {
  XDialogTest() : XServerTest({"xprop", "xwininfo"}) {}
  QString Run(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(Tool(tool), args);
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput());
  }
  // The children of the root window, bottom first (xwininfo lists them top first).
  QStringList Stacking() {
    QStringList ids;
    for (const QString& line : Run("xwininfo", {"-root", "-children"}).split('\n')) {
      const QString t = line.trimmed();
      if (t.startsWith("0x")) ids.prepend(t.section(' ', 0, 0));
    }
    return ids;
  }
  // The system window the widget shows in now: the toolkit makes it anew when the stay-on-top hint
  // of a window it made before changes, which the widget's own winId() does not follow.
  static QString Id(QWidget* w) { return "0x" + QString::number(w->windowHandle()->winId(), 16); }
};
}  // namespace

TEST_F(XDialogTest, EveryDialogIsAboveTheWindowsThatStayOnTop) {
  form->resize(900, 600);
  form->show();
  ASSERT_TRUE(Exposed(form));
  ForEachDialogUnderEachOnTopWindow(form, [&](QWidget* window, QWidget* dialog) {
    ASSERT_TRUE(Exposed(dialog));
    // What the window manager reads: the dialog is kept above as the window is.
    const QString state = Run("xprop", {"-id", Id(dialog), "_NET_WM_STATE"});
    EXPECT_TRUE(state.contains("_NET_WM_STATE_ABOVE")) << state.toStdString();
    EXPECT_TRUE(Run("xprop", {"-id", Id(window), "_NET_WM_STATE"}).contains("_NET_WM_STATE_ABOVE"));
    const QStringList stack = Stacking();
    EXPECT_GE(stack.indexOf(Id(window)), 0);
    EXPECT_GT(stack.indexOf(Id(dialog)), stack.indexOf(Id(window))) << stack.join(' ').toStdString();
  });
}
