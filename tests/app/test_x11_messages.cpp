// Questions, messages and dialogs show above every window of the program: with the Macro Text,
// Pen and Brush, image files or Transforms window open (they stay on top), the main window's
// "Save Changes to untitled ?" is a box that stays on top as well, and so are Format > Main Font
// (the program's own dialog) and File > Save As (the file dialog), and the modeless windows
// (Settings > Permissions, Paste Special, Page Settings, About, Information); a dialog or window
// opened when no window stays on top opens as it was made. Checked on the window itself, and in a real X server (the
// xserver tests start this program under xvfb-run) on what the server holds: the box or dialog
// asks the window manager to keep it above (_NET_WM_STATE_ABOVE), as the window that stays on top
// does, and is stacked above the window.
#include <QMessageBox>
#include <QSet>
#include <QPushButton>
#include <QTimer>

#include "dialogs/image_files_window.h"
#include "dialogs/macro_text_window.h"
#include "dialogs/pen_brush_dialog.h"
#include "dialogs/transforms_window.h"
#include "x_server_fixture.h"

namespace {
// The windows of the program that stay on top, each opened through its command.
struct TOnTopWindow {
  const char* name;
  std::function<QWidget*(TForm1*)> open;
};
const TOnTopWindow OnTopWindows[] = {
    {"Macro Text",
     [](TForm1* form) -> QWidget* {
       form->WriteMacros1Click(nullptr);
       return MacroText1;
     }},
    {"Pen and Brush",
     [](TForm1* form) -> QWidget* {
       form->findChild<QAction*>("PenandBrushAttributes1")->trigger();
       return ColorDlg;
     }},
    {"Transforms",
     [](TForm1* form) -> QWidget* {
       form->findChild<QAction*>("Transforms1")->trigger();
       return TransformShapes1;
     }},
    {"Macro Images",
     [](TForm1* form) -> QWidget* {
       form->findChild<QAction*>("MacroImages1")->trigger();
       return EquationImageFiles1;
     }},
};

// The dialogs, each opened through its command.
struct TDialogKind {
  const char* name;
  const char* action;
};
const TDialogKind DialogKinds[] = {
    {"Format > Main Font", "MainFont1"},
    {"File > Save As", "_SaveAs"},
};

// The modeless windows, each opened through its command.
const TDialogKind ModelessKinds[] = {
    {"Settings > Permissions", "Permissions1"}, {"Edit > Paste Special", "PasteSpecial1"},
    {"File > Page Settings", "PageSettings1"},  {"Help > About", "About2"},
    {"File > Information", "Information1"},
};

QSet<QWidget*> ShownWindows() {
  QSet<QWidget*> shown;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip) shown.insert(w);
  return shown;
}

// Triggers the command, runs inspect on the modeless window it opens, then closes that with its
// close box's door (a close event). False when no window came.
bool InspectModeless(TForm1* form, const char* action, const std::function<void(QWidget*)>& inspect) {
  const QSet<QWidget*> before = ShownWindows();
  form->findChild<QAction*>(action)->trigger();
  QApplication::processEvents();
  const QSet<QWidget*> opened = ShownWindows() - before;
  if (opened.size() != 1) return false;
  QWidget* window = *opened.begin();
  inspect(window);
  window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return true;
}

// Triggers the command, runs inspect on the modal dialog it opens once that is exposed, then
// closes it with Escape's door (reject). False when no dialog came.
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

// The main window's close question as the program shows it (a real message box): inspect sees
// the box once it is up, then the box is answered Cancel.
void CloseQuestion(TForm1* form, const std::function<void(QMessageBox*)>& inspect) {
  TQtMessageService boxes;
  TMessageService* previous = SetMessageService(&boxes);
  bool seen = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || seen || !box->isVisible()) return;
    seen = true;
    watch.stop();
    inspect(box);
    for (QAbstractButton* b : box->buttons())
      if (b->text() == "Cancel") b->click();
  });
  watch.start(50);
  form->close();
  SetMessageService(previous);
  EXPECT_TRUE(seen) << "no question";
}

// The program's window that stays on top, and its close question, for each of them.
// Each of the program's windows that stay on top opened in turn: Act is given it, then it is
// closed again.
void ForEachOnTopWindow(TForm1* form, const std::function<void(QWidget*)>& act) {
  MacroFileDialogHook = [](bool, const std::string&, const std::string&) { return std::string(); };
  for (const TOnTopWindow& w : OnTopWindows) {
    SCOPED_TRACE(w.name);
    QWidget* window = w.open(form);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());
    ASSERT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    act(window);
    window->close();
  }
  MacroFileDialogHook = nullptr;
}

// The main window's close question under each window that stays on top.
template <class Inspect>
void CloseQuestionUnderEachOnTopWindow(TForm1* form, TMessageRecorder& rec, Inspect inspect) {
  ForEachOnTopWindow(form, [&](QWidget* window) {
    form->activateWindow();
    rec.Clear();
    CloseQuestion(form, [&](QMessageBox* box) {
      EXPECT_EQ(box->text().toStdString(), "Save Changes to untitled ?");
      inspect(window, box);
    });
    EXPECT_FALSE(form->Closed);
  });
}

// Every dialog under each window that stays on top.
void DialogsUnderEachOnTopWindow(TForm1* form, const std::function<void(QWidget*, QWidget*)>& inspect) {
  ForEachOnTopWindow(form, [&](QWidget* window) {
    for (const TDialogKind& d : DialogKinds) {
      SCOPED_TRACE(d.name);
      EXPECT_TRUE(InspectDialog(form, d.action, [&](QWidget* dialog) { inspect(window, dialog); })) << "no dialog";
    }
  });
}

// Every modeless window opened while each window that stays on top is shown.
void ModelessUnderEachOnTopWindow(TForm1* form, const std::function<void(QWidget*, QWidget*)>& inspect) {
  ForEachOnTopWindow(form, [&](QWidget* window) {
    for (const TDialogKind& d : ModelessKinds) {
      SCOPED_TRACE(d.name);
      EXPECT_TRUE(InspectModeless(form, d.action, [&](QWidget* opened) { inspect(window, opened); })) << "no window";
    }
  });
}
}  // namespace

struct OnTopMessageTest : TextPageTest {};

TEST_F(OnTopMessageTest, AQuestionStaysAboveTheProgramsWindowsThatStayOnTop) {
  Type("unsaved");
  CloseQuestionUnderEachOnTopWindow(form, *rec, [](QWidget*, QMessageBox* box) {
    EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
  });
}

TEST_F(OnTopMessageTest, EveryDialogOpensOnTopWhileAWindowStaysOnTopAndAsMadeOtherwise) {
  form->show();
  DialogsUnderEachOnTopWindow(form, [](QWidget*, QWidget* dialog) {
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

// Settings > Permissions, Paste Special, Page Settings, About and Information open on top while a
// window of the program stays on top, and as they were made otherwise. One shown already when such
// a window opens joins it on top (a click brings it back in front), and takes back the hint when
// no window stays on top any more.
TEST_F(OnTopMessageTest, EveryModelessWindowOpensOnTopWhileAWindowStaysOnTop) {
  form->show();
  ModelessUnderEachOnTopWindow(form, [](QWidget* window, QWidget* opened) {
    EXPECT_NE(opened, window);
    EXPECT_TRUE(opened->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(opened->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
  });
  for (const TDialogKind& d : ModelessKinds) {
    SCOPED_TRACE(d.name);
    EXPECT_TRUE(InspectModeless(form, d.action, [](QWidget* opened) {
      EXPECT_FALSE(opened->windowFlags() & Qt::WindowStaysOnTopHint);
      EXPECT_FALSE(opened->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    }));
  }
  // Opened before the Macro Text window.
  EXPECT_TRUE(InspectModeless(form, "PasteSpecial1", [&](QWidget* opened) {
    ASSERT_FALSE(opened->windowFlags() & Qt::WindowStaysOnTopHint);
    MacroFileDialogHook = [](bool, const std::string&, const std::string&) { return std::string(); };
    form->WriteMacros1Click(nullptr);
    MacroFileDialogHook = nullptr;
    ASSERT_NE(MacroText1, nullptr);
    EXPECT_TRUE(opened->isVisible());
    EXPECT_TRUE(opened->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(opened->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    MacroText1->close();
    EXPECT_FALSE(opened->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(opened->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
  }));
}

namespace {
struct XMessageTest : XServerTest {
  XMessageTest() : XServerTest({"xprop", "xwininfo"}) {}
  // The X window that holds a top-level widget: the window manager's frame is not there in a bare
  // server, so the widget's own.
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

TEST_F(XMessageTest, TheCloseQuestionIsAboveTheWindowsThatStayOnTop) {
  form->resize(900, 600);
  form->show();
  ASSERT_TRUE(Exposed(form));
  Type("unsaved");
  CloseQuestionUnderEachOnTopWindow(form, *rec, [&](QWidget* window, QMessageBox* box) {
    ASSERT_TRUE(Exposed(box));
    const QString state = Run("xprop", {"-id", Id(box), "_NET_WM_STATE"});
    EXPECT_TRUE(state.contains("_NET_WM_STATE_ABOVE")) << state.toStdString();
    const QStringList stack = Stacking();
    EXPECT_GT(stack.indexOf(Id(box)), stack.indexOf(Id(window))) << stack.join(' ').toStdString();
  });
}

TEST_F(XMessageTest, EveryDialogIsAboveTheWindowsThatStayOnTop) {
  form->resize(900, 600);
  form->show();
  ASSERT_TRUE(Exposed(form));
  DialogsUnderEachOnTopWindow(form, [&](QWidget* window, QWidget* dialog) {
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

// The modeless windows as the X server holds them: each opened while a window of the program stays
// on top asks to be kept above as that window does, and is stacked above it.
TEST_F(XMessageTest, EveryModelessWindowIsAboveTheWindowsThatStayOnTop) {
  form->resize(900, 600);
  form->show();
  ASSERT_TRUE(Exposed(form));
  ModelessUnderEachOnTopWindow(form, [&](QWidget* window, QWidget* opened) {
    ASSERT_TRUE(Exposed(opened));
    const QString state = Run("xprop", {"-id", Id(opened), "_NET_WM_STATE"});
    EXPECT_TRUE(state.contains("_NET_WM_STATE_ABOVE")) << state.toStdString();
    const QStringList stack = Stacking();
    EXPECT_GE(stack.indexOf(Id(window)), 0);
    EXPECT_GT(stack.indexOf(Id(opened)), stack.indexOf(Id(window))) << stack.join(' ').toStdString();
  });
}
