// The keyboard in a real X server with no window manager (a private Xvfb, as the STOP tests use),
// keys sent through the X server by xdotool to whatever window has the keyboard. After a dialog
// or tool window closes, the window the user worked in gets the keyboard back at once, so the
// shortcut pressed next (Ctrl+S) runs without a click on the page first; each dialog is closed as
// the user closes it, by a click on its Cancel or Close button or by Escape. After a Ctrl
// shortcut, letters of other layouts are typed. Skipped when Xvfb or xdotool is missing.
#include <QAction>
#include <QCursor>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/startup.h"
#include "dialogs/page_setup_dialog.h"
#include "dialogs/pen_brush_dialog.h"
#include "dialogs/splash_window.h"
#include "dialogs/transforms_window.h"
#include "platform/zqv_ini_file.h"
#include "x_server_fixture.h"

namespace {
struct TDialogCase {
  const char* what;
  const char* command;             // the menu item that opens the window
  QWidget* (*window)();            // the window it opens
  QPushButton* (*cancel)();        // its Cancel or Close button
};

const std::vector<TDialogCase>& DialogCases() {
  static const std::vector<TDialogCase> cases = {
      {"Page Settings", "PageSettings1", [] { return static_cast<QWidget*>(PageSetupDialog); },
       [] { return PageSetupDialog->CancelBtn; }},
      {"Transforms", "Transforms1", [] { return static_cast<QWidget*>(TransformShapes1); },
       [] { return TransformShapes1->CancelBtn; }},
      {"Pen and Brush", "PenandBrushAttributes1", [] { return static_cast<QWidget*>(ColorDlg); },
       [] { return ColorDlg->CancelBtn; }},
  };
  return cases;
}
}  // namespace

struct XDialogKeysChild : XServerTest {
  XDialogKeysChild() : XServerTest({"xdotool"}) {}

  void SetUp() override {
    XServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(ShowForm());
  }
  void TearDown() override {
    DocumentDialogHook = nullptr;
    XServerTest::TearDown();
  }

  // Types on the page and saves it as Doc, a named document Ctrl+S saves again.
  void SaveAs(const std::string& Doc) {
    DocumentDialogHook = [Doc](const std::string&, const std::string&) { return Doc; };
    QTest::keyClicks(form, "ab");
    form->_SaveAs->trigger();
    DocumentDialogHook = nullptr;
    ASSERT_TRUE(FileExists(Doc));
  }
  // Ctrl+S at the X server saves the marked page: the file is written anew (larger than Before
  // bytes) and the page is no longer marked.
  void ExpectCtrlSSaves(const std::string& Doc, int64_t Before) {
    Xdotool({"key", "ctrl+s"});
    EXPECT_TRUE(WaitFor([&] { return !form->FileModified && FileSizeOf(Doc) > Before; }, 3000))
        << "Ctrl+S did not save; the active window is "
        << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString() : "none");
  }

  // The window gets the keyboard as a click on it gives it (the X server's focus).
  void Focus(QWidget* w) {
    if (!w->isActiveWindow()) Xdotool({"windowfocus", "--sync", QString::number(w->windowHandle()->winId())});
    ASSERT_TRUE(WaitFor([w] { return w->isActiveWindow(); }, 5000));
  }
};

// Page Settings, Transforms and Pen and Brush, each closed with its Cancel or Close button and with
// Escape: Ctrl+S right after saves the named document (the file is written anew and the page is
// no longer marked), with no click on the page between.
TEST_F(XDialogKeysChild, CtrlSSavesRightAfterEachDialogCloses) {
  QTemporaryDir dir;
  const std::string doc = dir.filePath("keys.zqv").toStdString();
  ASSERT_NO_FATAL_FAILURE(SaveAs(doc));
  for (const TDialogCase& c : DialogCases()) {
    // Its button clicked, Escape, and its button clicked while the window it opened over has the
    // keyboard (as after a menu closes): the click gives the keyboard to the window it closes only
    // on its way, after the window has gone.
    for (const int how : {0, 1, 2}) {
      const bool escape = how == 1;
      SCOPED_TRACE(std::string(c.what) + (escape ? ", Escape" : how == 2 ? ", Cancel from the main window" : ", Cancel"));
      Focus(form);
      // A change to save.
      QTest::keyClicks(form, "c");
      ASSERT_TRUE(form->FileModified);
      const int64_t before = FileSizeOf(doc);
      form->findChild<QAction*>(c.command)->trigger();
      QWidget* w = c.window();
      ASSERT_NE(w, nullptr);
      ASSERT_TRUE(Exposed(w));
      Focus(how == 2 ? form : w);
      if (escape)
        Xdotool({"key", "Escape"});
      else
        ClickAt(c.cancel());
      ASSERT_TRUE(WaitFor([w] { return !w->isVisible(); }, 5000));
      ExpectCtrlSSaves(doc, before);
      EXPECT_FALSE(form->Modified);
    }
  }
}

// The start (the splash, then the main window shown as it closes) ends with the keyboard in the
// main window: Ctrl+S saves at once, with no click on the window and the pointer away from it.
TEST_F(XDialogKeysChild, CtrlSSavesRightAfterTheStart) {
  QTemporaryDir dir;
  const std::string doc = dir.filePath("start.zqv").toStdString();
  ASSERT_NO_FATAL_FAILURE(SaveAs(doc));
  {
    // No tip of the day: the tips text is not in the test's program folder.
    TZQVIniFile ini(AppDir() + "ChildFms.ini");
    ini.WriteBool("TipsDlg_Messages", "ShowTips", true);
    ini.UpdateFile();
  }
  SplashGifInterval = SplashBitmapInterval = 100;
  QTest::keyClicks(form, "c");
  ASSERT_TRUE(form->FileModified);
  const int64_t before = FileSizeOf(doc);
  form->hide();
  Xdotool({"mousemove", "--sync", "1200", "1000"});
  StartRun(form, nullptr);
  ASSERT_TRUE(Exposed(form));
  ExpectCtrlSSaves(doc, before);
}

// Letters of other layouts, pressed at the X server as keys of a French, Swiss German and Greek
// keyboard (é, ü and α unshifted: the toolkit gets their keysyms, with no key code of the
// program's table), right after a Ctrl shortcut pressed on a US keyboard: each lands at the
// caret.
TEST_F(XDialogKeysChild, LettersWithoutAKeyCodeAreTypedRightAfterACtrlShortcut) {
  if (QStandardPaths::findExecutable("setxkbmap").isEmpty()) GTEST_SKIP() << "setxkbmap is not installed";
  QTemporaryDir dir;
  const std::string doc = dir.filePath("letters.zqv").toStdString();
  ASSERT_NO_FATAL_FAILURE(SaveAs(doc));
  rec->DefaultAnswer = mrNo;  // the page need not be saved before Open
  DocumentDialogHook = [](const std::string&, const std::string&) { return std::string(); };  // Open cancelled
  Focus(form);
  auto layout = [](const QString& name) {
    QProcess p;
    p.start(QStandardPaths::findExecutable("setxkbmap"), {"-layout", name});
    return p.waitForFinished(10000) && p.exitCode() == 0;
  };
  struct TLetter {
    const char* layout;
    const char* keysym;
    const char* text;
    int code;
    const char* font;  // empty: the typing font
  };
  const TLetter letters[] = {{"fr", "eacute", "\u00E9", 0xE9, ""},
                             {"ch", "udiaeresis", "\u00FC", 0xFC, ""},
                             {"gr", "Greek_alpha", "\u03B1", 'a', "Symbol"}};
  const std::string typingFont = form->MainFont().Name;
  for (const char* chord : {"ctrl+s", "ctrl+o", "ctrl+z", "ctrl+End"}) {
    for (const TLetter& l : letters) {
      SCOPED_TRACE(std::string(chord) + " then " + l.text);
      ASSERT_TRUE(layout("us"));
      Xdotool({"key", "x", "Left"});
      ASSERT_TRUE(WaitFor([&] { return form->CharCodes[size_t(form->CurrentI)] == 'x'; }, 5000));
      Xdotool({"key", chord});
      Pause(100);
      const int caret = form->CurrentI;
      ASSERT_TRUE(layout(l.layout));
      Xdotool({"key", l.keysym});
      EXPECT_TRUE(WaitFor([&] { return form->CurrentI == caret + 1; }, 3000));
      EXPECT_EQ(int(form->CharCodes[size_t(caret)]), l.code);
      EXPECT_EQ(form->CharFonts[size_t(caret)]->Name, *l.font ? std::string(l.font) : typingFont);
    }
  }
  ASSERT_TRUE(layout("us"));
}

// The tests above in a private Xvfb (no window manager), run by this program as a child on the
// xcb platform.
TEST(XDialogKeys, KeysAnswerRightAfterADialogOrAShortcutInARealXServer) {
  if (QStandardPaths::findExecutable("Xvfb").isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty())
    GTEST_SKIP() << "Xvfb or xdotool is not installed";
  const XServerRun run = RunInXServer("XDialogKeysChild.*", 300000);
  ASSERT_TRUE(run.started) << run.log.toStdString();
  ASSERT_TRUE(run.finished) << run.log.toStdString();
  EXPECT_EQ(run.exitCode, 0) << run.log.toStdString();
  EXPECT_TRUE(run.log.contains("[  PASSED  ] 3 tests")) << run.log.toStdString();
}
