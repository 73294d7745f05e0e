// The keyboard shortcuts of the real main window, pressed as a user presses them: the clipboard
// keys other programs taught users, and the program's own menu keys.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include "cad/engine.h"
#include "dialogs/help_viewer.h"
#include "helpers/speed_button.h"
#include "platform/keys.h"
#include "text_window_fixture.h"

namespace {
struct Shortcuts : TextPageTest {
  void SetUp() override {
    TextPageTest::SetUp();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  }
  void Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(form, key, mods); }
};
}  // namespace

TEST_F(Shortcuts, ClipboardKeysCopyCutAndPasteTextWithoutOpeningTheMenu) {
  struct Row {
    const char* name;
    QKeyCombination copy, cut, paste;
  };
  const Row rows[] = {
      {"Ctrl+C / Ctrl+X / Ctrl+V", Qt::CTRL | Qt::Key_C, Qt::CTRL | Qt::Key_X, Qt::CTRL | Qt::Key_V},
      {"Ctrl+Insert / Shift+Delete / Shift+Insert", Qt::CTRL | Qt::Key_Insert, Qt::SHIFT | Qt::Key_Delete,
       Qt::SHIFT | Qt::Key_Insert},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    rec->DefaultAnswer = mrNo;  // the page need not be saved
    form->_NewWorkSpaceClick(form);
    QApplication::clipboard()->clear();
    const bool inserting = InsertModeOn();
    QTest::keyClicks(form, "abc");
    ASSERT_EQ(Cells(1, 4), "abc|");
    form->SelectAll1->trigger();
    Press(row.copy.key(), row.copy.keyboardModifiers());
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "abc");
    Press(row.cut.key(), row.cut.keyboardModifiers());
    EXPECT_EQ(Cells(1, 1), "|");
    Press(row.paste.key(), row.paste.keyboardModifiers());
    Press(row.paste.key(), row.paste.keyboardModifiers());
    EXPECT_EQ(Cells(1, 7), "abcabc|");
    // The Insert key with Ctrl or Shift is a clipboard key, not the insert-mode switch.
    EXPECT_EQ(InsertModeOn(), inserting);
  }
  // The menu shows the keys.
  EXPECT_EQ(form->Copy2->shortcuts().size(), 2);
  EXPECT_EQ(form->Cut1->shortcuts().size(), 2);
  EXPECT_EQ(form->Paste1->shortcuts().size(), 2);
}

TEST_F(Shortcuts, TheProgramsOwnMenuKeys) {
  // Ctrl+E: the selection tool.
  Press(Qt::Key_E, Qt::ControlModifier);
  EXPECT_TRUE(form->tbSelect->Down());
  // Ctrl+L: snapping off and on.
  const bool snapping = form->ToggleOnOff1->isChecked();
  Press(Qt::Key_L, Qt::ControlModifier);
  EXPECT_NE(form->ToggleOnOff1->isChecked(), snapping);
  Press(Qt::Key_L, Qt::ControlModifier);
  EXPECT_EQ(form->ToggleOnOff1->isChecked(), snapping);
  // Ctrl+Z: the zoom toggle leaves 100 % and comes back to it.
  ASSERT_EQ(Figures->ZoomLevel(), 4);
  Press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_NE(Figures->ZoomLevel(), 4);
  Press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Figures->ZoomLevel(), 4);
  // Tools > Measure takes the measuring tool.
  form->findChild<QAction*>("Measure1")->trigger();
  EXPECT_TRUE(form->tbDraw->Down());
  EXPECT_EQ(Figures->Template->Kind, 55);
}

TEST_F(Shortcuts, FileKeysAndTheHelpKeyRunTheirItemsAndShowInTheMenus) {
  QTemporaryDir dir;
  const std::string doc = dir.filePath("keys.zqv").toStdString();
  rec->DefaultAnswer = mrNo;
  form->_NewWorkSpaceClick(form);
  QTest::keyClicks(form, "xyz");
  DocumentDialogHook = [&](const std::string&, const std::string&) { return doc; };
  form->_SaveAs->trigger();
  ASSERT_TRUE(FileExists(doc)) << "the Save As dialog was answered with " << doc;
  // Ctrl+S saves the named document once it changed.
  const int64_t before = FileSizeOf(doc);
  QTest::keyClicks(form, "0123456789");
  Press(Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(form->FileModified);
  EXPECT_GT(FileSizeOf(doc), before);
  // Ctrl+N: a new page (after the question, answered No).
  Press(Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(Cells(1, 1), "|");
  // Ctrl+O: the open dialog, then the document.
  std::string asked;
  DocumentDialogHook = [&](const std::string& title, const std::string&) {
    asked = title;
    return doc;
  };
  Press(Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(asked, "Korvalis V Open: *.ZQV,*.TXT");
  EXPECT_EQ(Cells(1, 14), "xyz0123456789|");
  DocumentDialogHook = nullptr;
  // F1: the help opens.
  std::vector<QUrl> opened;
  OpenUrlHook = [&](const QUrl& url) {
    opened.push_back(url);
    return true;
  };
  rec->Clear();
  Press(Qt::Key_F1);
  EXPECT_EQ(opened.size() + rec->Texts().size(), 1u) << "neither a help page nor a message";
  OpenUrlHook = nullptr;
  // The menus show the keys.
  EXPECT_EQ(form->New1->shortcut(), QKeySequence("Ctrl+N"));
  EXPECT_EQ(form->_Open->shortcut(), QKeySequence("Ctrl+O"));
  EXPECT_EQ(form->_Save->shortcut(), QKeySequence("Ctrl+S"));
  EXPECT_EQ(form->Exit1->shortcut(), QKeySequence("Ctrl+Q"));
  EXPECT_EQ(form->Contents1->shortcut(), QKeySequence("F1"));
  // Ctrl+Q ends the program as File > Exit does: the window closes.
  Press(Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(form->isVisible());
}

TEST_F(Shortcuts, PasteImageKeyWorksWheneverAPictureIsOnTheClipboard) {
  QImage picture(20, 10, QImage::Format_RGB32);
  picture.fill(Qt::red);
  // The Edit menu was opened while the clipboard held no picture: its item was greyed then.
  QApplication::clipboard()->clear();
  emit form->_Edit->aboutToShow();
  const int pastes = form->PasteCount;
  QApplication::clipboard()->setImage(picture);
  Press(Qt::Key_G, Qt::ControlModifier);
  EXPECT_EQ(form->PasteCount, pastes + 1);
  EXPECT_EQ(form->PasteImageatCaret1->shortcut(), QKeySequence("Ctrl+G"));
}

TEST_F(Shortcuts, PasteSpecialIsOfferedForRichTextAlone) {
  auto* data = new QMimeData;
  data->setData("text/rtf", "{\\rtf1 abc}");
  QApplication::clipboard()->setMimeData(data);
  emit form->_Edit->aboutToShow();
  EXPECT_TRUE(form->findChild<QAction*>("PasteSpecial1")->isEnabled());
  QApplication::clipboard()->clear();
  emit form->_Edit->aboutToShow();
  EXPECT_FALSE(form->findChild<QAction*>("PasteSpecial1")->isEnabled());
}
