// One undo step per text command in the real main window: a style, script, layer or font step
// command on a text selection marks the document modified, records one undo entry, and one press
// of the toolbar's Undo button gives back the cells (codes, fonts, offsets, layers) as they were.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QTest>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <memory>

#include "app/main_window_fixture.h"
#include "app/saved_document.h"
#include "helpers/speed_button.h"
#include "text/text_keystrokes.h"

namespace {

// What the page text holds, cell by cell: code, font, offset and layer.
std::vector<std::string> CellsOf(TForm1& f) {
  std::vector<std::string> cells;
  for (int i = 1; i <= 8; ++i) {
    const TFont& font = *f.CharFonts[size_t(i)];
    cells.push_back(std::to_string(f.CharCodes[size_t(i)]) + " " + font.Name + "/" + std::to_string(font.Size()) + "/" +
                    std::to_string(font.Style) + " " + std::to_string(f.CharOffsets[size_t(i)]) + " " +
                    (f.CharZOrder[size_t(i)] ? "front" : "back"));
  }
  return cells;
}

struct TextUndoStepsInWindow : StartedWindowFixture {
  void SetUp() override {
    StartedWindowFixture::SetUp();
    form->resize(900, 700);
    form->show();
    QApplication::processEvents();
  }
  // "ab cd" typed in the text tool, "b " selected, the document saved.
  void PrepareSelection() {
    form->tbText->SetDown(true);
    form->tbTextClick(form->tbText);
    TypeText(*form, form, "ab cd");
    form->SelStart = 2;
    form->SelEnd = 4;
    form->Modified = false;
  }
  // A menu item is triggered; a tool button is clicked with the mouse.
  void Run(const char* name) {
    if (auto* button = form->findChild<QAbstractButton*>(name)) {
      QTest::mouseClick(button, Qt::LeftButton);
    } else {
      QAction* a = form->findChild<QAction*>(name);
      ASSERT_NE(a, nullptr) << name;
      a->setEnabled(true);
      a->trigger();
    }
    QApplication::processEvents();
  }
};

}  // namespace

TEST_F(TextUndoStepsInWindow, EachTextCommandOnASelectionIsOneUndoStepAndMarksTheDocument) {
  for (const char* name : {"Bold1", "tbItalics", "Underline2", "tbStrikeOut", "Superscripts1", "tbSubscript",
                           "tbMidscript", "SwopTextZOrder1", "BringToFront1", "FontUp", "FontDown1"}) {
    SCOPED_TRACE(name);
    form->Modified = false;
    form->FileModified = false;
    form->_NewWorkSpaceClick(form);
    PrepareSelection();
    const std::vector<std::string> before = CellsOf(*form);
    const int entries = form->UndoState.UndoKindCount;
    Run(name);
    EXPECT_NE(CellsOf(*form), before) << "the command changed nothing";
    EXPECT_TRUE(form->Modified);
    EXPECT_EQ(form->UndoState.UndoKindCount, entries + 1);
    QTest::mouseClick(form->tbUndo, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(CellsOf(*form), before);
    EXPECT_EQ(form->UndoState.UndoKindCount, entries);
    // The style and script buttons are up again for the next command.
    for (const char* b :
         {"tbBold", "tbItalics", "tbUnderline", "tbStrikeOut", "tbSuperScript", "tbSubscript", "tbMidscript"})
      if (auto* button = form->findChild<TZQVSpeedButton*>(b); button && button->Down()) button->click();
  }
}

TEST_F(TextUndoStepsInWindow, AStyleOnOneCellMarksTheDocumentAndACommandThatChangesNothingDoesNot) {
  PrepareSelection();
  form->SelEnd = 3;  // one cell, "b"
  const int entries = form->UndoState.UndoKindCount;
  Run("tbBold");
  EXPECT_EQ(form->CharFonts[2]->Style, fsBold);
  EXPECT_TRUE(form->Modified);
  EXPECT_EQ(form->UndoState.UndoKindCount, entries + 1);  // a single cell is a step as a longer selection is
  // The buttons follow the plain "d" before the caret: the next click adds bold, to two cells that
  // are bold already. Nothing changes: no mark, no entry.
  ASSERT_FALSE(form->tbBold->Down());
  form->CharFonts[4]->Style = fsBold;
  form->CharFonts[5]->Style = fsBold;
  form->Modified = false;
  form->SelStart = 4;
  form->SelEnd = 6;
  Run("tbBold");
  EXPECT_EQ(form->CharFonts[4]->Style, fsBold);
  EXPECT_FALSE(form->Modified);
  EXPECT_EQ(form->UndoState.UndoKindCount, entries + 1);
}

TEST_F(TextUndoStepsInWindow, AFontStepFromTheDrawToolIsTakenBackByOneUndo) {
  for (const char* name : {"FontUp", "FontDown1"}) {
    SCOPED_TRACE(name);
    form->Modified = false;
    form->FileModified = false;
    form->_NewWorkSpaceClick(form);
    PrepareSelection();
    form->SelStart = form->SelEnd = 0;
    form->tbDraw->SetDown(true);
    form->tbDrawClick(form->tbDraw);
    const std::vector<std::string> before = CellsOf(*form);
    Run(name);
    EXPECT_NE(CellsOf(*form), before) << "the step changed nothing";
    EXPECT_TRUE(form->Modified);
    QTest::mouseClick(form->tbUndo, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(CellsOf(*form), before);
  }
}

// Text steps one after another, some changing nothing (their records are given up again), then
// Undo pressed once per step: each press gives back the document saved before that step, the
// file written and read back, down to the page before the first step.
TEST_F(TextUndoStepsInWindow, EveryStepOfARunIsTakenBackToTheSavedDocumentBeforeIt) {
  QTemporaryDir dir;
  const std::string folder = dir.filePath("doc").toStdString();
  PrepareSelection();
  std::vector<std::unique_ptr<TDocument>> before;
  int unchanged = 0;
  for (const char* name : {"Bold1", "Underline2", "Superscripts1", "FontUp", "tbStrikeOut", "SwopTextZOrder1",
                           "FontDown1", "tbMidscript"}) {
    SCOPED_TRACE(name);
    form->SelStart = 2;
    form->SelEnd = 4;
    auto saved = DocumentOfPage(*form, folder);
    ASSERT_TRUE(saved);
    const int entries = form->UndoState.UndoKindCount;
    Run(name);
    const int added = form->UndoState.UndoKindCount - entries;
    ASSERT_TRUE(added == 0 || added == 1) << added;
    if (added == 1) {
      EXPECT_NE(DocumentDifference(DocumentOfPage(*form, folder).get(), saved.get()), "");
      before.push_back(std::move(saved));
    } else {
      ++unchanged;
    }
    // The same command again on a page where it is done already changes nothing (bold on bold
    // cells) or takes it back: either way a text step whose records the store handles.
    if (std::string(name) == "Bold1" || std::string(name) == "tbStrikeOut") {
      form->SelStart = 2;
      form->SelEnd = 4;
      auto again = DocumentOfPage(*form, folder);
      const int entriesAgain = form->UndoState.UndoKindCount;
      Run(name);
      if (form->UndoState.UndoKindCount > entriesAgain)
        before.push_back(std::move(again));
      else
        ++unchanged;
    }
  }
  ASSERT_GE(before.size(), 6u);
  ASSERT_GE(unchanged, 1);
  while (!before.empty()) {
    SCOPED_TRACE("undo " + std::to_string(before.size()));
    QTest::mouseClick(form->tbUndo, Qt::LeftButton);
    QApplication::processEvents();
    const auto now = DocumentOfPage(*form, folder);
    EXPECT_EQ(DocumentDifference(now.get(), before.back().get()), "");
    before.pop_back();
  }
}
