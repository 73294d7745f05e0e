// Runs of typed characters on the real window: characters typed one after the other are one undo
// step while nothing else changes the page between them. A command between two characters that
// finds nothing to do (its step dropped again) leaves the run going, and one Undo then takes back
// the whole run; a command that changes the page ends it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "app/main_window_fixture.h"
#include "app/page_model.h"
#include "cad/engine.h"
#include "cad/figure.h"
#include "cad/mapping.h"
#include "dialogs/page_setup_dialog.h"
#include "helpers/speed_button.h"
#include "text/text_keystrokes.h"

namespace {

using namespace page_model;

struct TypingRuns : StartedWindowFixture {
  void SetUp() override {
    StartedWindowFixture::SetUp();
    form->resize(900, 700);
    form->show();
    QApplication::processEvents();
  }
  void Tool(TZQVSpeedButton* tool) {
    tool->SetDown(true);
    tool->click();
  }
  void Type(const std::string& text) {
    Tool(form->tbText);
    TypeText(*form, form, text);
  }
  void Undo() {
    Tool(form->tbText);
    form->tbUndo->click();
    QApplication::processEvents();
  }
  // A line drawn by a drag with the drawing tool.
  void DrawLine(int x1, int x2, int y) {
    Tool(form->tbDraw);
    Figures->Template->SetKind(0);
    DragOnPage(form, x1, x2, y);
  }
  void Trigger(const char* item) {
    QAction* a = form->findChild<QAction*>(item);
    ASSERT_NE(a, nullptr) << item;
    OpenMenusOf(a);
    ASSERT_TRUE(a->isEnabled()) << item;
    a->trigger();
    QApplication::processEvents();
  }
};

// The window active, so that keys and clicks reach it as the user's do, and a folder for its
// documents.
struct SavedTypingRuns : TypingRuns {
  QTemporaryDir dir;
  void SetUp() override {
    TypingRuns::SetUp();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  }
  void TearDown() override {
    DocumentDialogHook = nullptr;
    TypingRuns::TearDown();
  }
  std::string Path(const std::string& name) { return dir.filePath(QString::fromStdString(name)).toStdString(); }
  void Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(form, key, mods); }
  std::string PageText() { return form->VisibleText(1, form->LastTextCell() + 1).toStdString(); }
  // The file's bytes read with the standard library, not with the program's own reader.
  static std::string BytesOnDisk(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

// A save that writes the document ends the run of typing whatever its door, and wherever the
// caret is at the save: "ab" typed, the caret moved away from the run's end and back (before the
// save or after it), "c" typed at the run's end: one Undo (the toolbar button, clicked) takes back
// only "c", and a second one "ab".
TEST_F(SavedTypingRuns, ASaveThatWritesEndsTheRunOfTypingWhereverTheCaretIs) {
  const std::string name = Path("typed.zqv");
  const struct {
    const char* what;
    std::function<void(SavedTypingRuns&)> save;
  } doors[] = {
      {"Ctrl+S", [](SavedTypingRuns& t) { t.Press(Qt::Key_S, Qt::ControlModifier); }},
      {"File > Save", [](SavedTypingRuns& t) { t.Trigger("_Save"); }},
      {"the toolbar's Save", [](SavedTypingRuns& t) { QTest::mouseClick(t.form->tbSave, Qt::LeftButton); }},
      // Save As under the document's own name: Yes to replacing it.
      {"File > Save As",
       [](SavedTypingRuns& t) {
         t.rec->Answer(mrYes);
         t.Trigger("_SaveAs");
       }},
      // Exit: the page saved (Yes), then Cancel at the application defaults' question keeps the
      // window open.
      {"File > Exit, Yes, then Cancel",
       [](SavedTypingRuns& t) {
         t.rec->Answer(mrYes);
         t.rec->Answer(mrCancel);
         t.Trigger("Exit1");
         ASSERT_TRUE(t.form->isVisible());
       }},
  };
  for (const auto& door : doors)
    for (const bool backBeforeTheSave : {false, true}) {
      SCOPED_TRACE(std::string(door.what) + (backBeforeTheSave ? ", the caret back before the save"
                                                                 : ", the caret away at the save"));
      // A named page on the disk, empty, saved: the text tool down and no question pending.
      rec->DefaultAnswer = mrNo;
      form->New1->trigger();
      std::remove(name.c_str());
      DocumentDialogHook = [name](const std::string&, const std::string&) { return name; };
      Trigger("_SaveAs");
      ASSERT_EQ(form->DocFileName, name);
      ASSERT_FALSE(form->Modified);
      const std::string empty = BytesOnDisk(name);
      Tool(form->tbText);
      rec->Clear();
      QTest::keyClicks(form, "ab");
      Press(Qt::Key_Left);
      if (backBeforeTheSave) Press(Qt::Key_Right);
      door.save(*this);
      ASSERT_FALSE(form->Modified);
      ASSERT_NE(BytesOnDisk(name), empty) << "the save wrote nothing";
      if (!backBeforeTheSave) Press(Qt::Key_Right);
      QTest::keyClicks(form, "c");
      ASSERT_EQ(PageText(), "abc");
      QTest::mouseClick(form->tbUndo, Qt::LeftButton);
      EXPECT_EQ(PageText(), "ab");
      QTest::mouseClick(form->tbUndo, Qt::LeftButton);
      EXPECT_EQ(PageText(), "");
      EXPECT_TRUE(rec->Answers.empty());
    }
}

// A command that leaves the page as it was, between two typed characters: the mark stays as it
// was, no step is taken, and one Undo takes back the whole run of typing.
TEST_F(TypingRuns, ACommandThatChangesNothingLeavesTheRunOfTypingGoing) {
  // A band drawn with the selection tool around the front line, and one of the band's commands.
  const auto overTheFrontLine = [](const char* item) {
    return [item](TypingRuns& t) {
      t.Tool(t.form->tbSelect);
      t.form->MainImageMouseDown(Qt::LeftButton, Qt::NoModifier, 60, 280);
      t.form->MainImageMouseMove(Qt::LeftButton, Qt::NoModifier, 200, 300);
      t.form->MainImageMouseUp(Qt::LeftButton, Qt::NoModifier, 340, 320);
      ASSERT_EQ(Figures->Selection.size(), 1u);
      t.Trigger(item);
      SelectionRect = TRect();
      SelectionRectShown = false;
      Figures->Selection.clear();
    };
  };
  // Page Settings with its unit box clicked Clicks times, then Cancel.
  const auto unitBoxThenCancel = [](int Clicks) {
    return [Clicks](TypingRuns& t) {
      t.Trigger("PageSettings1");
      ASSERT_TRUE(PageSetupDialog && PageSetupDialog->isVisible());
      for (int i = 0; i < Clicks; ++i) PageSetupDialog->DefaultMetric1->click();
      PageSetupDialog->CancelBtn->click();
    };
  };
  const struct {
    const char* door;
    std::function<void(TypingRuns&)> run;
  } cases[] = {
      {"Bring Shapes to Front of the front line", overTheFrontLine("BringShapestoFront1")},
      {"Convert to Multiline of a line", overTheFrontLine("ConverttoMultiline1")},
      {"Page Settings: the unit box ticked, then Cancel", unitBoxThenCancel(1)},
      {"Page Settings: the unit box ticked twice, then Cancel", unitBoxThenCancel(2)},
  };
  DrawLine(100, 300, 200);
  DrawLine(100, 300, 300);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.door);
    Tool(form->tbText);
    PressKey(*form, form, vk::Return);  // a step of its own: the run starts after it
    const PageModel before = ModelOf(*form);
    Type("ab");
    const PageModel typed = ModelOf(*form);
    form->Modified = false;
    const int steps = form->UndoState.UndoKindCount;
    const bool metric = Figures->Metric;
    c.run(*this);
    ASSERT_EQ(Difference(ModelOf(*form), typed), "");
    ASSERT_EQ(Figures->Metric, metric);
    EXPECT_FALSE(form->Modified);
    EXPECT_EQ(form->UndoState.UndoKindCount, steps);
    Type("c");
    Undo();
    EXPECT_EQ(Difference(ModelOf(*form), before), "");
    EXPECT_TRUE(form->Modified);
  }
}

}  // namespace
