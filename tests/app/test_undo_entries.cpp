// Undo entries over the real window: a pen width given to a moved line is a step of its own, and
// each Undo gives back its own step alone; the copies the undo holds follow a raised node count,
// so the figure an undo puts back draws without a word.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <functional>

#include "app/main_window_fixture.h"
#include "cad/engine.h"
#include "cad/figure.h"
#include "dialogs/node_settings_dialog.h"
#include "helpers/page_surface.h"
#include "helpers/speed_button.h"

namespace {
struct UndoEntries : StartedWindowFixture {
  void SetUp() override {
    StartedWindowFixture::SetUp();
    ArrangePage([] { Figures->SetMetric(false); });  // line widths in steps of 0.005 inch
    rec->DefaultAnswer = mrYes;
    Press(form->tbDraw);
    Figures->Template->SetKind(0);
    DragOnPage(form, 100, 300, 200);
    ASSERT_EQ(Figures->Count(), 1);
    start = Figures->GetFigure(0)->Point(0);
  }
  void Press(TZQVSpeedButton* tool) {
    tool->SetDown(true);
    tool->click();
  }
  // The move tool's right-button drag moves the whole line.
  void MoveLine() {
    Press(form->tbMove);
    form->MainImageMouseDown(Qt::RightButton, Qt::NoModifier, 100, 200);
    form->MainImageMouseMove(Qt::RightButton, Qt::NoModifier, 120, 250);
    form->MainImageMouseUp(Qt::RightButton, Qt::NoModifier, 140, 300);
    ASSERT_NE(Figures->GetFigure(0)->Point(0), start);
  }
  QAction* Item(const char* name) {
    auto* a = form->findChild<QAction*>(name);
    EXPECT_NE(a, nullptr) << name;
    return a;
  }
  void OnModal(std::function<void(QWidget*)> Act) {
    QTimer::singleShot(0, [Act] {
      QWidget* w = QApplication::activeModalWidget();
      ASSERT_NE(w, nullptr);
      Act(w);
    });
  }
  TRealXYZ start{};
};
}  // namespace

TEST_F(UndoEntries, AMoveThenAPenWidthAreTwoStepsEachGivingBackItsOwnChange) {
  const double thin = Figures->GetFigure(0)->PenWidth;
  MoveLine();
  const TRealXYZ moved = Figures->GetFigure(0)->Point(0);
  // The moved line selected with a rubber band, then the 6th thickness step from the menu.
  SelectionRect = TRect(80, 230, 360, 330);
  SelectionRectShown = true;
  Figures->SelectInRect(SelectionRect);
  form->Modified = false;
  Item("P6")->trigger();
  ASSERT_DOUBLE_EQ(Figures->GetFigure(0)->PenWidth, 6 * 0.005);
  EXPECT_TRUE(form->Modified);
  SelectionRect = TRect();
  SelectionRectShown = false;
  Figures->ClearSelection();
  // The first Undo takes back the width alone, the second the move alone.
  form->tbUndo->click();
  EXPECT_EQ(Figures->GetFigure(0)->Point(0), moved);
  EXPECT_DOUBLE_EQ(Figures->GetFigure(0)->PenWidth, thin);
  form->tbUndo->click();
  EXPECT_EQ(Figures->GetFigure(0)->Point(0), start);
  EXPECT_DOUBLE_EQ(Figures->GetFigure(0)->PenWidth, thin);
  // The same width again changes nothing: no step, no mark.
  SelectionRect = TRect(80, 180, 360, 230);
  SelectionRectShown = true;
  Figures->SelectInRect(SelectionRect);
  Item("P6")->trigger();
  const int entries = form->UndoState.UndoKindCount;
  form->Modified = false;
  Item("P6")->trigger();
  EXPECT_EQ(form->UndoState.UndoKindCount, entries);
  EXPECT_FALSE(form->Modified);
}

TEST_F(UndoEntries, AfterARaisedNodeCountUndoPutsTheCountAndThenTheFigureBackWithoutAnError) {
  MoveLine();
  OnModal([](QWidget* w) {
    auto* d = qobject_cast<TNodeSettings1*>(w);
    ASSERT_NE(d, nullptr);
    d->NodeSpin1->setValue(40);
    d->OKBtn->click();
  });
  Item("SetNodeCount1")->trigger();
  ASSERT_EQ(NodeCount, 40);
  const TRealXYZ moved = Figures->GetFigure(0)->Point(0);
  // The copies the move's entry keeps follow the count: left at 16 nodes, they failed at every
  // repaint once put back.
  int copies = 0;
  Figures->ForEachUndoCopy([&copies](TRealFig& f) {
    ++copies;
    EXPECT_EQ(f.Nodes.size(), 40u);
  });
  EXPECT_GT(copies, 0);
  rec->Clear();
  // The new count is an undo step of its own: the first Undo takes it back, every copy the undo
  // holds with it; the second gives back the move, from copies resized twice.
  form->tbUndo->click();
  QApplication::processEvents();
  form->RefreshAllImages(form, false);
  EXPECT_EQ(NodeCount, 16);
  EXPECT_EQ(Figures->GetFigure(0)->Point(0), moved);
  EXPECT_EQ(Figures->GetFigure(0)->Nodes.size(), 16u);
  form->tbUndo->click();
  QApplication::processEvents();
  form->RefreshAllImages(form, false);
  EXPECT_EQ(Figures->GetFigure(0)->Point(0), start);
  EXPECT_EQ(Figures->GetFigure(0)->Nodes.size(), 16u);
  EXPECT_TRUE(rec->Texts().empty()) << rec->Texts().front();
}
