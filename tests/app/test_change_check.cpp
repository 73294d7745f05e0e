// The check that the page changes only inside a change scope, on the real main window: a change
// made outside every scope is reported with the part's name, so the check that every other test
// of the window runs under cannot go dead unnoticed; the same change in a scope of any kind is not.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/main_window_fixture.h"
#include "app/shape_change.h"
#include "cad/engine.h"
#include "cad/figure_changes.h"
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
  const std::vector<std::pair<const char*, std::function<void(const std::function<void()>&)>>> scopes = {
      {"edit",
       [](const std::function<void()>& f) {
         TChangeScope s(TChangeKind::Edit);
         f();
       }},
      {"load",
       [](const std::function<void()>& f) {
         TChangeScope s(TChangeKind::Load);
         f();
       }},
      {"new",
       [](const std::function<void()>& f) {
         TChangeScope s(TChangeKind::New);
         f();
       }},
      {"undo",
       [](const std::function<void()>& f) {
         TChangeScope s(TChangeKind::Undo);
         f();
       }},
      {"shape step",
       [this](const std::function<void()>& f) {
         TShapeChange s(*form, nullptr);
         f();
       }},
      {"text step",
       [this](const std::function<void()>& f) {
         TTextChange s(*form, nullptr);
         f();
       }},
  };
  for (const auto& [name, inScope] : scopes)
    for (const TPartMutation& m : PartMutations()) {
      SCOPED_TRACE(std::string(name) + ", " + m.Part);
      const uint64_t before = m.Count(*form);
      inScope([&] { m.Change(*form); });
      EXPECT_GT(m.Count(*form), before);
      EXPECT_TRUE(TakeChangeFaults().empty());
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
