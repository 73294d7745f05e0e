// The check that the page changes only inside a change scope, on the real main window: a change
// made outside every scope is reported with the part's name, so the check that every other test
// of the window runs under cannot go dead unnoticed; the same change in a scope of any kind is not.
#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "app/main_window_fixture.h"
#include "app/page_model.h"
#include "app/shape_change.h"
#include "cad/engine.h"
#include "cad/figure.h"
#include "cad/figure_changes.h"
#include "cad/mapping.h"
#include "dialogs/node_settings_dialog.h"
#include "helpers/speed_button.h"
#include "page/table_changes.h"
#include "platform/change_scope.h"
#include "text/cell_changes.h"
#include "text/text_change.h"

namespace {

struct TPartMutation {
  const char* Part;
  std::function<void(TForm1&)> Change;
  std::function<uint64_t(TForm1&)> Count;
};

std::vector<TPartMutation> PartMutations() {
  return {
      {"figures", [](TForm1&) { Figures->AddFigure(nullptr); }, [](TForm1&) { return FigureChanges.Count(); }},
      {"text cells", [](TForm1& f) { f.ShiftDataUp(1, 1); }, [](TForm1&) { return TextCellChanges.Count(); }},
  };
}

using ChangeCheck = StartedWindowFixture;

TEST_F(ChangeCheck, APageChangeOutsideEveryScopeIsReportedWithItsPart) {
  ASSERT_TRUE(ChangeCheckEnabled()) << "the test build must check the page's changes";
  ASSERT_TRUE(TakeChangeFaults().empty());
  for (const TPartMutation& m : PartMutations()) {
    SCOPED_TRACE(m.Part);
    const uint64_t before = m.Count(*form);
    m.Change(*form);
    EXPECT_GT(m.Count(*form), before);
    const std::vector<std::string> faults = TakeChangeFaults();
    ASSERT_FALSE(faults.empty());
    EXPECT_NE(faults[0].find(std::string("The page's ") + m.Part + " changed outside a change scope"),
              std::string::npos)
        << faults[0];
  }
}

TEST_F(ChangeCheck, APageChangeInAScopeOfEveryKindIsNoFault) {
  std::vector<std::pair<const char*, std::function<void(const std::function<void()>&)>>> scopes;
  for (const auto& [name, kind] : {std::pair{"edit", TChangeKind::Edit}, std::pair{"load", TChangeKind::Load},
                                   std::pair{"new", TChangeKind::New}, std::pair{"undo", TChangeKind::Undo}})
    scopes.emplace_back(name, [kind](const std::function<void()>& f) {
      TChangeScope s(kind);
      f();
    });
  scopes.emplace_back("shape step", [this](const std::function<void()>& f) {
    TShapeChange s(*form, nullptr);
    f();
  });
  scopes.emplace_back("text step", [this](const std::function<void()>& f) {
    TTextChange s(*form, nullptr);
    f();
  });
  for (const auto& [name, inScope] : scopes)
    for (const TPartMutation& m : PartMutations()) {
      SCOPED_TRACE(std::string(name) + ", " + m.Part);
      const uint64_t before = m.Count(*form);
      inScope([&] { m.Change(*form); });
      EXPECT_GT(m.Count(*form), before);
      EXPECT_TRUE(TakeChangeFaults().empty());
    }
}

// The edits made in place, on a figure of the list or an object's record (a node dragged with the
// mouse, nodes added and deleted with the keys, an image object's frame moved or resized, a new
// node count), are counted by their part and made inside their door's scope; each is one undo
// step that marks the document, and one Undo gives back the page before it.
TEST_F(ChangeCheck, EditsMadeInPlaceAreCountedAndEachIsOneUndoStep) {
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  const std::string file = AppDir() + "block.png";
  ASSERT_TRUE(picture.save(QString::fromStdString(file)));
  auto press = [](TZQVSpeedButton* tool) {
    tool->SetDown(true);
    tool->click();
  };
  auto keyUp = [this](uint16_t key) { form->FormKeyUp(form, key, 0); };
  // A line drawn with the mouse, its end node at (300, 200).
  auto line = [&] {
    press(form->tbDraw);
    Figures->Template->SetKind(0);
    DragOnPage(form, 100, 300, 200);
    ASSERT_EQ(Figures->Count(), 1);
    press(form->tbMove);
  };
  // An open multiline of four nodes, the last figure, with the move tool down.
  auto multiline = [&] {
    ArrangePage([] {
      TRealFig f(Figures);
      f.Kind = fkOpenIrregPolygon;
      f.NodeCountUsed = 4;
      f.SetNodePoint(0, {1, -1, 0});
      f.SetNodePoint(1, {2, -1, 0});
      f.SetNodePoint(2, {2, -2, 0});
      f.SetNodePoint(3, {3, -2, 0});
      Figures->AddFigure(&f);
    });
    Figures->Measure.EndNode = 1;
    press(form->tbMove);
  };
  auto image = [&] {
    ASSERT_TRUE(form->LoadImageObject(file, TPoint(100, 80)));
    ASSERT_NE(form->aDrag, nullptr);
  };
  const struct {
    const char* door;
    std::function<void()> arrange, run;
    const TChangeCounter& part;
  } doors[] = {
      {"a node dragged with the mouse", line,
       [this] {
         const TPoint from = WorldToScreen(Figures->Mapping, Figures->GetFigure(0)->Point(0));
         form->MainImageMouseDown(Qt::LeftButton, Qt::NoModifier, from.X, from.Y);
         form->MainImageMouseMove(Qt::LeftButton, Qt::NoModifier, from.X + 20, from.Y + 30);
         form->MainImageMouseUp(Qt::LeftButton, Qt::NoModifier, from.X + 40, from.Y + 60);
       },
       FigureChanges},
      {"a node added with A", multiline, [&] { keyUp('A'); }, FigureChanges},
      {"a node deleted with E", multiline, [&] { keyUp('E'); }, FigureChanges},
      {"an image object's frame moved", image, [this] { DragImageFrame(form, QPoint(20, 15), QPoint(30, 20)); },
       ImageObjectChanges},
      {"an image object's frame resized", image, [this] { DragImageFrame(form, QPoint(39, 29), QPoint(25, 15)); },
       ImageObjectChanges},
      {"a new node count", line,
       [this] {
         QTimer::singleShot(0, [] {
           auto* d = qobject_cast<TNodeSettings1*>(QApplication::activeModalWidget());
           ASSERT_NE(d, nullptr);
           d->NodeSpin1->setValue(40);
           d->OKBtn->click();
         });
         form->findChild<QAction*>("SetNodeCount1")->trigger();
         ASSERT_EQ(NodeCount, 40);
       },
       FigureChanges},
  };
  form->show();
  for (const auto& d : doors) {
    SCOPED_TRACE(d.door);
    rec->DefaultAnswer = mrNo;
    form->_NewWorkSpaceClick(form);
    d.arrange();
    if (HasFatalFailure()) return;
    QApplication::processEvents();
    ASSERT_TRUE(TakeChangeFaults().empty());
    const page_model::PageModel before = page_model::ModelOf(*form);
    const int entries = form->UndoState.UndoKindCount;
    const uint64_t counted = d.part.Count();
    form->Modified = false;
    d.run();
    QApplication::processEvents();
    const std::vector<std::string> faults = TakeChangeFaults();
    EXPECT_TRUE(faults.empty()) << faults.front();
    EXPECT_GT(d.part.Count(), counted) << "the change was not counted";
    EXPECT_NE(page_model::Difference(page_model::ModelOf(*form), before), "");
    EXPECT_TRUE(form->Modified);
    EXPECT_EQ(form->UndoState.UndoKindCount, entries + 1);
    form->tbUndo->click();
    QApplication::processEvents();
    EXPECT_EQ(page_model::Difference(page_model::ModelOf(*form), before), "");
  }
}

// Only the watched object's changes count (an engine made for a file or the clipboard is not the
// page's), and only those outside every scope are faults.
TEST(ChangeCheckCounter, OnlyAWatchedPartReportsAndOnlyOutsideEveryScope) {
  TChangeCounter part("test part");
  int page = 0, other = 0;
  part.Note(&page);
  EXPECT_EQ(part.Count(), 0u);
  part.Watch(&page);
  part.Note(&other);
  EXPECT_EQ(part.Count(), 0u);
  EXPECT_TRUE(TakeChangeFaults().empty());
  {
    TChangeScope outer(TChangeKind::Load);
    {
      TChangeScope inner(TChangeKind::Undo);
      EXPECT_EQ(TChangeScope::Innermost(), TChangeKind::Undo);
      part.Note(&page);
    }
    EXPECT_EQ(TChangeScope::Innermost(), TChangeKind::Load);
    part.Note(&page);
  }
  EXPECT_FALSE(TChangeScope::AnyOpen());
  EXPECT_TRUE(TakeChangeFaults().empty());
  part.Note(&page);
  const std::vector<std::string> faults = TakeChangeFaults();
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_NE(faults[0].find("test part"), std::string::npos);
  EXPECT_NE(faults[0].find("test_change_check.cpp"), std::string::npos) << faults[0];
  EXPECT_EQ(part.Count(), 3u);
  part.Unwatch(&page);
  part.Note(&page);
  EXPECT_TRUE(TakeChangeFaults().empty());
}

}  // namespace
