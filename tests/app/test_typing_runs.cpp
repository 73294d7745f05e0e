// Runs of typed characters on the real window: characters typed one after the other are one undo
// step while nothing else changes the page between them. A command between two characters that
// finds nothing to do (its step dropped again) leaves the run going, and one Undo then takes back
// the whole run; a command that changes the page ends it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <functional>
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
  void Trigger(const char* item) { TriggerEnabledItem(form, item); }
};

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
