// Questions and messages show above every window of the program: with the Macro Text, Pen and
// Brush or Transforms window open (they stay on top), the main window's "Save Changes to untitled
// ?" is a box that stays on top as well. Checked on the window itself, and in a real X server
// (the xserver tests start this program under xvfb-run) on what the server holds: the box asks
// the window manager to keep it above (_NET_WM_STATE_ABOVE) and is stacked above the window.
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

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
};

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
template <class Inspect>
void ForEachOnTopWindow(TForm1* form, TMessageRecorder& rec, Inspect inspect) {
  MacroFileDialogHook = [](bool, const std::string&, const std::string&) { return std::string(); };
  for (const TOnTopWindow& w : OnTopWindows) {
    SCOPED_TRACE(w.name);
    QWidget* window = w.open(form);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());
    ASSERT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    form->activateWindow();
    rec.Clear();
    CloseQuestion(form, [&](QMessageBox* box) {
      EXPECT_EQ(box->text().toStdString(), "Save Changes to untitled ?");
      inspect(window, box);
    });
    EXPECT_FALSE(form->Closed);
    window->close();
  }
  MacroFileDialogHook = nullptr;
}
}  // namespace

struct OnTopMessageTest : TextPageTest {};

TEST_F(OnTopMessageTest, AQuestionStaysAboveTheProgramsWindowsThatStayOnTop) {
  Type("unsaved");
  ForEachOnTopWindow(form, *rec, [](QWidget*, QMessageBox* box) {
    EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
  });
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
  static QString Id(QWidget* w) { return "0x" + QString::number(w->winId(), 16); }
};
}  // namespace

TEST_F(XMessageTest, TheCloseQuestionIsAboveTheWindowsThatStayOnTop) {
  form->resize(900, 600);
  form->show();
  ASSERT_TRUE(Exposed(form));
  Type("unsaved");
  ForEachOnTopWindow(form, *rec, [&](QWidget* window, QMessageBox* box) {
    ASSERT_TRUE(Exposed(box));
    const QString state = Run("xprop", {"-id", Id(box), "_NET_WM_STATE"});
    EXPECT_TRUE(state.contains("_NET_WM_STATE_ABOVE")) << state.toStdString();
    const QStringList stack = Stacking();
    EXPECT_GT(stack.indexOf(Id(box)), stack.indexOf(Id(window))) << stack.join(' ').toStdString();
  });
}
