// The Settings menu's size commands on the real main window: a value confirmed with figures
// selected goes to them and the template keeps its own; without a selection the template takes
// it; the node count dialog opens with the engine ignoring the mouse.
#include <gtest/gtest.h>

#include <QTimer>

#include "app/main_window.h"
#include "app/main_window_fixture.h"
#include "app/startup.h"
#include "cad/engine.h"
#include "cad/mapping.h"
#include "cad/node_layout.h"
#include "dialogs/node_settings_dialog.h"
#include "dialogs/polygon_setup_dialog.h"
#include "dialogs/size_dialog.h"
#include "dialogs/wave_dialog.h"
#include "helpers/page_surface.h"

namespace {
// Fixture for the size-command tests. Each test sets form from CreateStartupWindows before it
// calls Action or OnModal, because both of them go through the window.
struct ShapeSizes : MainWindowFixture {
  TForm1* form = nullptr;
  // Finds the menu action by its object name among the window's children. The tests call trigger
  // on the result without checking it.
  QAction* Action(const char* name) { return form->findChild<QAction*>(name); }
  // Runs Act on the next modal dialog once it is shown.
  void OnModal(std::function<void(QWidget*)> Act) {
    // A zero-delay timer runs only once an event loop spins, and here that loop is the one the
    // modal dialog starts inside trigger. So OnModal must be called before the trigger. The
    // ASSERT_NE returns from this lambda only, not from the test.
    QTimer::singleShot(0, [Act] {
      QWidget* w = QApplication::activeModalWidget();
      ASSERT_NE(w, nullptr);
      Act(w);
    });
  }
};
}  // namespace

TEST_F(ShapeSizes, SizeGoesToTheSelectionOrTheTemplate) {
  form = CreateStartupWindows();
  ASSERT_NE(Figures, nullptr);
  ArrangePage(
      [&] { Figures->SetMetric(false); });  // the dialog speaks inches (in centimetre drawings it shows millimetres)
  // Gives the template 0.1 so the last check can show that the 0.3 confirmed with a selection did
  // not reach it.
  Figures->Template->SetArrowHeadLength(0.1);
  const int index = AddSelectedRectangle();
  ASSERT_TRUE(Figures->HasSelection());
  OnModal([](QWidget* w) {
    auto* d = qobject_cast<TAngleArcFm*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Arrow Head Length");
    d->AngleArcSpin1->SetValue(0.3);
    d->OKBtn->click();
  });
  // trigger returns only after the dialog closes. By then the queued callback has entered 0.3 and
  // pressed OK.
  Action("ArrowHeadLength1")->trigger();
  EXPECT_NEAR(Figures->GetFigure(index)->ArrowHeadLength, 0.3, 1e-6);
  EXPECT_NEAR(Figures->Template->ArrowHeadLength, 0.1, 1e-6);

  // Clears both the engine's selection and the selection rectangle state, so the next command
  // finds nothing selected and changes the template instead.
  Figures->ClearSelection();
  SelectionRectShown = false;
  SelectionRect = TRect();
  OnModal([](QWidget* w) {
    auto* d = qobject_cast<TAngleArcFm*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Rectangle Radius");
    // Checks the spin box's upper bound of 5.0 while the page is still set to inches by the
    // ArrangePage call above.
    EXPECT_DOUBLE_EQ(d->AngleArcSpin1->MaxValue(), 5.0);
    d->AngleArcSpin1->SetValue(3.5);
    d->OKBtn->click();
  });
  Action("RectangleRadius1")->trigger();
  EXPECT_NEAR(Figures->Template->RectangleRadius, 3.5, 1e-6);
}

TEST_F(ShapeSizes, PolygonCancelStillMakesThePolygonCurrent) {
  form = CreateStartupWindows();
  ASSERT_NE(Figures, nullptr);
  // Sets kind 5 so the check below can see the command switch it to 24 even though its dialog is
  // cancelled.
  Figures->Template->Kind = 5;
  const int32_t sides = Figures->Template->PolygonSides;
  OnModal([](QWidget* w) {
    auto* d = qobject_cast<TSetUpPolygon*>(w);
    ASSERT_NE(d, nullptr);
    // Raises the side count by one before Cancel. An unchanged PolygonSides afterwards then shows
    // that the edited value was thrown away.
    d->Sides1->setValue(d->Sides1->value() + 1);
    d->CancelBtn->click();
  });
  Action("PolygonSides1")->trigger();
  EXPECT_EQ(Figures->Template->Kind, 24);
  EXPECT_EQ(Figures->Template->PolygonSides, sides);

  OnModal([](QWidget* w) {
    auto* d = qobject_cast<TSetUpPolygon*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Setup Line Dividers");
    EXPECT_EQ(d->Label1->text(), "Divisions");
    d->Sides1->setValue(5);
    d->OKBtn->click();
  });
  // Line divisions use the same TSetUpPolygon dialog, told apart only by its title and label, as
  // the expectations above check.
  Action("LineDivisions1")->trigger();
  EXPECT_EQ(Figures->Template->LineDivisions, 5);
}

// Cancel in the polygon, line-division and wave dialogs leaves the selected figure as it was
// (and the template too).
TEST_F(ShapeSizes, CancelChangesNothingOnTheSelection) {
  form = CreateStartupWindows();
  ASSERT_NE(Figures, nullptr);
  // The figure's own wave differs from the template's in its first height and its rotation, so
  // equality with ownWave cannot come from the template.
  TWaveRec ownWave = Figures->Template->GetWaveRec();
  ownWave.WaveHeight[0] += 0.25;
  ownWave.Rotation = 30;
  // Each row holds the action, a setter that gives the selected figure a value the template lacks,
  // a check that the value survived, and the dialog handler that cancels.
  const struct {
    const char* item;
    std::function<void(TRealFig&)> giveOwnValue;
    std::function<bool(const TRealFig&)> keptOwnValue;
    std::function<void(QWidget*)> cancel;
  } cases[] = {
      {"PolygonSides1", [](TRealFig& f) { f.SetPolygonSides(f.PolygonSides + 2); },
       [this](const TRealFig& f) { return f.PolygonSides == Figures->Template->PolygonSides + 2; },
       [](QWidget* w) {
         auto* d = qobject_cast<TSetUpPolygon*>(w);
         ASSERT_NE(d, nullptr);
         d->Sides1->setValue(d->Sides1->value() + 1);
         d->CancelBtn->click();
       }},
      {"LineDivisions1", [](TRealFig& f) { f.SetLineDivisions(f.LineDivisions + 3); },
       [this](const TRealFig& f) { return f.LineDivisions == Figures->Template->LineDivisions + 3; },
       [](QWidget* w) {
         auto* d = qobject_cast<TSetUpPolygon*>(w);
         ASSERT_NE(d, nullptr);
         d->Sides1->setValue(d->Sides1->value() + 1);
         d->CancelBtn->click();
       }},
      {"SetupSine1", [&ownWave](TRealFig& f) { f.SetWaveRec(ownWave); },
       [&ownWave](const TRealFig& f) { return f.GetWaveRec() == ownWave; },
       [](QWidget* w) {
         auto* d = qobject_cast<TSineWaveSetup*>(w);
         ASSERT_NE(d, nullptr);
         d->CancelBtn->click();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    // Clears the page for each case so the rectangle added next is the only figure and the
    // selection holds only it.
    ArrangePage([&] { Figures->Clear(); });
    const int index = AddSelectedRectangle();
    ASSERT_TRUE(Figures->HasSelection());
    c.giveOwnValue(*Figures->GetFigure(index));
    // Takes the template snapshot after the figure got its own value, so the checks compare the
    // template only across the cancelled command.
    const int32_t sides = Figures->Template->PolygonSides, divisions = Figures->Template->LineDivisions;
    const TWaveRec wave = Figures->Template->GetWaveRec();
    OnModal(c.cancel);
    Action(c.item)->trigger();
    EXPECT_TRUE(c.keptOwnValue(*Figures->GetFigure(index)));
    EXPECT_EQ(Figures->Template->PolygonSides, sides);
    EXPECT_EQ(Figures->Template->LineDivisions, divisions);
    EXPECT_TRUE(Figures->Template->GetWaveRec() == wave);
  }
}

TEST_F(ShapeSizes, NodeCountDialogHoldsTheEngineMouse) {
  form = CreateStartupWindows();
  ASSERT_NE(Figures, nullptr);
  bool readyWhileOpen = true;
  OnModal([&readyWhileOpen](QWidget* w) {
    auto* d = qobject_cast<TNodeSettings1*>(w);
    ASSERT_NE(d, nullptr);
    // Reads Ready while the dialog is still open; it is expected to be false then and true again
    // once OK closes it.
    readyWhileOpen = Figures->Ready;
    // The spin box cannot go below the largest node count any figure uses.
    EXPECT_EQ(d->NodeSpin1->minimum(), Figures->MaxUsedNodeCount());
    d->NodeSpin1->setValue(40);
    d->OKBtn->click();
  });
  Action("SetNodeCount1")->trigger();
  EXPECT_FALSE(readyWhileOpen);
  EXPECT_TRUE(Figures->Ready);
  // After OK, the global NodeCount takes the 40 entered in the dialog.
  EXPECT_EQ(NodeCount, 40);
}
