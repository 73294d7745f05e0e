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

#include "app/main_window_custom_palette.h"
#include "dialogs/define_font_dialog.h"
#include "dialogs/image_files_window.h"
#include "dialogs/macro_text_window.h"
#include "dialogs/pen_brush_dialog.h"
#include "dialogs/transforms_window.h"
#include "helpers/speed_button.h"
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

namespace {
// The program's modeless windows, each opened through its door (the custom palette by a right
// click on a custom button, the others by their command), with work of the user's in the ones
// that hold some: Work makes it, Kept tells it is still there.
struct TOpenWindow {
  const char* name;
  const char* action;  // the window's command; null for the custom palette
  std::function<void(TForm1*)> work = nullptr;
  std::function<bool()> kept = nullptr;
};
const TOpenWindow OpenWindows[] = {
    {"Macro Text", "WriteMacros1"},
    {"Macro Images", "MacroImages1"},
    {"Pen and Brush", "PenandBrushAttributes1",
     [](TForm1*) {
       // A pen colour picked in the grid, not applied.
       ColorDlg->GridMouseDown(ColorDlg->CellRect(249).center());
       ColorDlg->GridMouseUp(Qt::LeftButton);
     },
     [] { return ChangedAttributes != 0; }},
    {"custom palette", nullptr,
     [](TForm1*) { DefineFontDg->Character->setText("xy"); },
     [] { return DefineFontDg->Character->text() == "xy"; }},
    {"Transforms", "Transforms1", [](TForm1*) { TransformShapes1->HorzIter->SetValue(7); },
     [] { return TransformShapes1 && TransformShapes1->HorzIter->AsInteger() == 7; }},
    {"Information", "Information1"},
    {"Page Settings", "PageSettings1"},
    {"Permissions", "Permissions1"},
    {"Paste Special", "PasteSpecial1"},
    {"About", "About2"},
};

// Opens the window through its door and gives it its work: the window, or null.
QWidget* OpenWindow(TForm1* form, const TOpenWindow& w) {
  const QSet<QWidget*> before = ShownWindows();
  if (w.action) {
    form->findChild<QAction*>(w.action)->trigger();
  } else {
    TCustButPanel* button = form->CustomButton(5);
    button->OnRightClick(button);
  }
  QApplication::processEvents();
  const QSet<QWidget*> opened = ShownWindows() - before;
  if (opened.size() != 1) return nullptr;
  QWidget* window = *opened.begin();
  if (w.work) {
    // The work is given once the window is active: an activation that came after it would take
    // the values of the page again (Pen and Brush follows the selection at each activation).
    // Without a window manager a window may not become active: then the work is given anyway.
    const bool active = QTest::qWaitForWindowActive(window, 2000);
    Q_UNUSED(active);
    w.work(form);
  }
  return window;
}
}  // namespace

// Settings > Application > Stay on Top with every modeless window of the program open, turned on
// and off again: each window stays shown, with the work in it, and in front of the main window as
// the X server stacks them. Before, the main window got a new system window, mapped over all of
// them, and the windows stayed bound to the old one.
TEST_F(XMessageTest, StayOnTopKeepsEveryOpenWindowInFrontOfTheMainWindow) {
  MacroFileDialogHook = [](bool, const std::string&, const std::string&) { return std::string(); };
  form->resize(900, 600);
  form->show();
  ASSERT_TRUE(Exposed(form));
  std::vector<std::pair<const TOpenWindow*, QWidget*>> open;
  for (const TOpenWindow& w : OpenWindows) {
    SCOPED_TRACE(w.name);
    QWidget* window = OpenWindow(form, w);
    ASSERT_NE(window, nullptr) << "no window";
    ASSERT_TRUE(Exposed(window));
    if (w.kept) {
      ASSERT_TRUE(w.kept()) << "the work was not given to the window";
    }
    open.emplace_back(&w, window);
  }
  QAction* stayOnTop = form->findChild<QAction*>("StayonTop1");
  for (bool on : {true, false}) {
    SCOPED_TRACE(on ? "Stay on Top on" : "Stay on Top off");
    stayOnTop->trigger();
    Pause(300);
    EXPECT_EQ(stayOnTop->isChecked(), on);
    EXPECT_EQ(bool(form->windowHandle()->flags() & Qt::WindowStaysOnTopHint), on);
    ASSERT_TRUE(Exposed(form));
    const QStringList stack = Stacking();
    ASSERT_GE(stack.indexOf(Id(form)), 0) << stack.join(' ').toStdString();
    for (const auto& [w, window] : open) {
      SCOPED_TRACE(w->name);
      EXPECT_TRUE(window->isVisible());
      EXPECT_TRUE(window->windowHandle()->isExposed());
      EXPECT_TRUE(Run("xwininfo", {"-id", Id(window)}).contains("IsViewable"));
      EXPECT_GT(stack.indexOf(Id(window)), stack.indexOf(Id(form))) << stack.join(' ').toStdString();
      // Bound to the main window, so that a window manager keeps it in front when a click raises
      // the main window: before, the Macro Text window was a window of its own, and with both
      // staying on top a click on the page put the main window over it.
      const QString transientFor = Run("xprop", {"-id", Id(window), "WM_TRANSIENT_FOR"});
      const QString owner = transientFor.section('#', 1).trimmed();
      EXPECT_EQ(owner.toULongLong(nullptr, 16), form->windowHandle()->winId()) << transientFor.toStdString();
      if (w->kept) {
        EXPECT_TRUE(w->kept()) << "the work in the window is gone";
      }
      // A window that stays on top by the rule only does so while a window stays on top by itself.
      if (on) {
        EXPECT_TRUE(window->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
      }
    }
  }
  for (const auto& [w, window] : open) window->close();
  MacroFileDialogHook = nullptr;
}

// A window's command while the window is open behind another of the program's windows brings it
// to the front. Before, Settings > Transforms, Help > About and Edit > Macro Images did nothing
// while their window was open, and File > Information showed its window where it was.
TEST_F(XMessageTest, AWindowsCommandBringsTheOpenWindowToTheFront) {
  MacroFileDialogHook = [](bool, const std::string&, const std::string&) { return std::string(); };
  form->resize(900, 600);
  form->show();
  ASSERT_TRUE(Exposed(form));
  for (const TOpenWindow& w : OpenWindows) {
    if (!w.action) continue;
    SCOPED_TRACE(w.name);
    QWidget* window = OpenWindow(form, w);
    ASSERT_NE(window, nullptr) << "no window";
    ASSERT_TRUE(Exposed(window));
    // Another window opened over it.
    const TOpenWindow& other =
        *std::find_if(std::begin(OpenWindows), std::end(OpenWindows), [&](const TOpenWindow& o) {
          return std::string(o.name) == (std::string(w.name) == "Information" ? "About" : "Information");
        });
    QWidget* over = OpenWindow(form, other);
    ASSERT_NE(over, nullptr);
    ASSERT_TRUE(Exposed(over));
    over->raise();
    Pause(200);
    ASSERT_GT(Stacking().indexOf(Id(over)), Stacking().indexOf(Id(window)));
    form->findChild<QAction*>(w.action)->trigger();
    Pause(200);
    const QStringList stack = Stacking();
    EXPECT_TRUE(window->isVisible());
    EXPECT_GT(stack.indexOf(Id(window)), stack.indexOf(Id(over))) << stack.join(' ').toStdString();
    over->close();
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  MacroFileDialogHook = nullptr;
}
