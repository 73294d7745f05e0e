// One undo step per shape command in the real main window: each command that changes the figures
// marks the document modified, and one press of the toolbar's Undo button gives back the figures
// exactly as they were, older shapes included.
#include <gtest/gtest.h>

#include <QTest>

#include <functional>
#include <vector>

#include "app/main_window_fixture.h"
#include "app/text_window_fixture.h"
#include "cad/engine.h"
#include "cad/figure.h"
#include "cad/selectors.h"
#include "helpers/page_surface.h"
#include "helpers/speed_button.h"
#include "platform/streams.h"

namespace {

std::vector<uint8_t> ShapesBytes() {
  TMemoryStream m;
  Figures->SaveToStream(m);
  return m.Data;
}

struct ShapeUndoSteps : StartedWindowFixture {
  void SetUp() override {
    StartedWindowFixture::SetUp();
    Figures->Template->SetPenColor(clBlack);
    // A rectangle and a line below it, drawn with the mouse.
    DrawRectangleOnPage(form, 100, 100, 300, 200);
    Figures->Template->SetKind(0);
    DragOnPage(form, 100, 300, 300);
  }
  QAction* Item(const char* name) { return form->findChild<QAction*>(name); }
  void SelectAround(int top, int bottom) {
    SelectionRect = TRect(50, top, 350, bottom);
    SelectionRectShown = true;
    Figures->SelectInRect(SelectionRect);
  }
  void ClearSelection() {
    SelectionRect = TRect();
    SelectionRectShown = false;
    Figures->Selection.clear();
  }
  // Triggers a command's item, enabled as its menu enables it for the arranged selection.
  void Trigger(const char* action) {
    QAction* a = Item(action);
    ASSERT_NE(a, nullptr) << action;
    a->setEnabled(true);
    a->trigger();
  }
  // Triggers the item and checks that it left the figures, the document's mark and the undo list
  // as they were.
  void ExpectNoStep(const char* action) {
    SCOPED_TRACE(action);
    const std::vector<uint8_t> before = ShapesBytes();
    const int entries = form->UndoState.UndoKindCount;
    form->Modified = false;
    form->FileModified = false;
    Trigger(action);
    EXPECT_EQ(ShapesBytes(), before);
    EXPECT_FALSE(form->Modified);
    EXPECT_EQ(form->UndoState.UndoKindCount, entries);
  }
};

// A command's item and how the page is arranged for it.
struct CommandRow {
  const char* action;
  std::function<void(ShapeUndoSteps&)> prepare;
};

}  // namespace

TEST_F(ShapeUndoSteps, EachShapeCommandIsOneUndoStepAndMarksTheDocument) {
  ASSERT_EQ(Figures->Count(), 2);
  const CommandRow rows[] = {
      {"CutSelectedShapes1", [](ShapeUndoSteps& t) { t.SelectAround(80, 220); }},
      {"PasteSelectedFigures1",
       [](ShapeUndoSteps& t) {
         t.SelectAround(80, 220);
         Figures->CopySelected(SelectionRect);
       }},
      {"PasteCutFiguresatCaret1",
       [](ShapeUndoSteps& t) {
         t.SelectAround(80, 220);
         Figures->CopySelected(SelectionRect);
         t.form->CaretPoint = TPoint(400, 500);
       }},
      {"BringLastShapetoFront1", [](ShapeUndoSteps&) { Figures->Measure.LastIndex = 0; }},
      {"SendLastShapetoBack1", [](ShapeUndoSteps&) { Figures->Measure.LastIndex = 1; }},
      {"BringShapestoFront1", [](ShapeUndoSteps& t) { t.SelectAround(80, 220); }},
      {"SendShapestoBack1", [](ShapeUndoSteps& t) { t.SelectAround(250, 350); }},
      {"ConverttoMultiline1", [](ShapeUndoSteps& t) { t.SelectAround(80, 220); }},
      {"DeleteSelectedShapes2", [](ShapeUndoSteps& t) { SelectionRect = TRect(50, 80, 350, 220); }},
  };
  for (const CommandRow& row : rows) {
    SCOPED_TRACE(row.action);
    const std::vector<uint8_t> before = ShapesBytes();
    const int entries = form->UndoState.UndoKindCount;
    form->Modified = false;
    row.prepare(*this);
    Trigger(row.action);
    EXPECT_NE(ShapesBytes(), before);
    EXPECT_TRUE(form->Modified);
    EXPECT_EQ(form->UndoState.UndoKindCount, entries + 1);
    QTest::mouseClick(form->tbUndo, Qt::LeftButton);
    EXPECT_EQ(ShapesBytes(), before);
    EXPECT_EQ(form->UndoState.UndoKindCount, entries);
    ClearSelection();
  }
  // The two shapes drawn first are still there and still undo one by one.
  EXPECT_EQ(Figures->Count(), 2);
  QTest::mouseClick(form->tbUndo, Qt::LeftButton);
  QTest::mouseClick(form->tbUndo, Qt::LeftButton);
  EXPECT_EQ(Figures->Count(), 0);
}

// Converting a figure that is drawn as lines already leaves the page as it was: no undo step, and
// the document stays unmarked.
TEST_F(ShapeUndoSteps, ConvertingWhatIsAlreadyLinesTakesNoStep) {
  for (int kind : {4, 7, 12}) {
    SCOPED_TRACE(kind);
    Figures->Template->SetKind(kind);
    form->MainImageMouseDown(Qt::LeftButton, Qt::NoModifier, 100, 410);
    form->MainImageMouseMove(Qt::LeftButton, Qt::NoModifier, 200, 430);
    form->MainImageMouseUp(Qt::LeftButton, Qt::NoModifier, 300, 450);
    const int figure = Figures->Count() - 1;
    ASSERT_EQ(Figures->FigureList[size_t(figure)]->Kind, kind);
    SelectAround(400, 460);
    ExpectNoStep("ConverttoMultiline2");
    // Undo still takes back the figure itself.
    QTest::mouseClick(form->tbUndo, Qt::LeftButton);
    EXPECT_EQ(Figures->Count(), figure);
    ClearSelection();
  }
}

// Restacking figures that already stand where the command puts them changes nothing: no undo step,
// and the document stays unmarked.
TEST_F(ShapeUndoSteps, ARestackThatChangesNoOrderTakesNoStep) {
  ASSERT_EQ(Figures->Count(), 2);  // the rectangle at the back, the line in front
  const CommandRow rows[] = {
      {"BringShapestoFront1", [](ShapeUndoSteps& t) { t.SelectAround(250, 350); }},
      {"SendShapestoBack1", [](ShapeUndoSteps& t) { t.SelectAround(80, 220); }},
      {"BringLastShapetoFront1", [](ShapeUndoSteps&) { Figures->Measure.LastIndex = 1; }},
      {"SendLastShapetoBack1", [](ShapeUndoSteps&) { Figures->Measure.LastIndex = 0; }},
  };
  for (const CommandRow& row : rows) {
    row.prepare(*this);
    ExpectNoStep(row.action);
    ClearSelection();
  }
}

// Edit > Paste of copied shapes puts them where Paste Shapes does, at the reference point, not at
// the text caret; one undo step that marks the document.
TEST_F(ShapeUndoSteps, EditPasteOfShapesPastesThemAtTheReferencePoint) {
  SelectAround(80, 220);
  Figures->CopySelected(SelectionRect);
  SelectionRect = TRect();
  SelectionRectShown = false;
  Figures->Selection.clear();
  const std::vector<uint8_t> before = ShapesBytes();
  QAction* inPlace = Item("PasteSelectedFigures1");
  ASSERT_NE(inPlace, nullptr);
  inPlace->setEnabled(true);
  inPlace->trigger();
  const std::vector<uint8_t> pastedInPlace = ShapesBytes();
  ASSERT_NE(pastedInPlace, before);
  QTest::mouseClick(form->tbUndo, Qt::LeftButton);
  ASSERT_EQ(ShapesBytes(), before);
  Figures->Selection.clear();

  form->CaretPoint = TPoint(400, 500);
  const int entries = form->UndoState.UndoKindCount;
  form->Modified = false;
  form->UpdateEditButtons();
  ASSERT_TRUE(form->Paste1->isEnabled());
  form->Paste1->trigger();
  EXPECT_EQ(ShapesBytes(), pastedInPlace);
  EXPECT_TRUE(form->Modified);
  EXPECT_EQ(form->UndoState.UndoKindCount, entries + 1);
  QTest::mouseClick(form->tbUndo, Qt::LeftButton);
  EXPECT_EQ(ShapesBytes(), before);
}

TEST_F(ShapeUndoSteps, ARightDragOfTheSelectorMovesOnceUndoablyAndLeavesTheRightPage) {
  form->tbSelect->SetDown(true);
  form->tbSelect->click();
  form->MainImageMouseDown(Qt::LeftButton, Qt::NoModifier, 80, 80);
  form->MainImageMouseMove(Qt::LeftButton, Qt::NoModifier, 200, 150);
  form->MainImageMouseUp(Qt::LeftButton, Qt::NoModifier, 320, 220);
  TReferenceSelector* s = Figures->Selector;
  ASSERT_NE(s, nullptr);
  const std::vector<uint8_t> before = ShapesBytes();
  const int entries = form->UndoState.UndoKindCount;
  form->Modified = false;
  const QPoint c(s->width() / 2, s->height() / 2);
  QTest::mousePress(s, Qt::RightButton, Qt::NoModifier, c);
  QMouseEvent move(QEvent::MouseMove, QPointF(c + QPoint(60, 40)), s->mapToGlobal(QPointF(c + QPoint(60, 40))),
                   Qt::NoButton, Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(s, &move);
  QTest::mouseRelease(s, Qt::RightButton, Qt::NoModifier, c + QPoint(60, 40));
  ASSERT_NE(ShapesBytes(), before);
  EXPECT_TRUE(form->Modified);
  EXPECT_EQ(form->UndoState.UndoKindCount, entries + 1);
  // What the page shows is what a full composition of it shows.
  const QImage shown = form->MainImage->Bitmap().Image().copy();
  form->RefreshAllImages(form, false);
  EXPECT_EQ(shown, form->MainImage->Bitmap().Image());
  ASSERT_TRUE(SelectionRectShown);
  QTest::mouseClick(form->tbUndo, Qt::LeftButton);
  EXPECT_EQ(ShapesBytes(), before);
  // The frame drawn around the moved figures does not stay behind where they were.
  EXPECT_FALSE(SelectionRectShown);
  const QImage afterUndo = form->MainImage->Bitmap().Image().copy();
  form->RefreshAllImages(form, false);
  EXPECT_EQ(afterUndo, form->MainImage->Bitmap().Image());
}

TEST_F(ShapeUndoSteps, OnePageEntryCoveringAnAddAndADeleteIsTakenBackWhole) {
  const std::vector<uint8_t> before = ShapesBytes();
  const int depth = Figures->UndoDepth();
  {
    TChangeScope command;  // as a command's own scope
    Figures->RecordAddUndo();
    TRealFig f(Figures);
    f.Kind = 0;
    f.NodeCountUsed = 2;
    Figures->AddFigure(&f);
    Figures->Selection = {0};
    Figures->DeleteSelected(true);
  }
  form->PushShapeUndo(form, depth);
  form->Shapes2->trigger();
  EXPECT_EQ(Figures->UndoDepth(), depth);
  EXPECT_EQ(ShapesBytes(), before);
}

namespace {
struct TextUndoSteps : TextPageTest {};
}  // namespace

TEST_F(TextUndoSteps, TheToolbarUndoTakesBackTypingInTheTextTool) {
  // A line break keeps the text before it for undo; the toolbar button and Undo > Last take the
  // text back while the text tool is down.
  form->tbText->SetDown(true);
  Type("ab\ncd");
  ASSERT_EQ(Cells(1, 6), "ab|cd|");
  QTest::mouseClick(form->tbUndo, Qt::LeftButton);
  EXPECT_EQ(Cells(1, 3), "ab|");
  Type("\nef");
  form->UndoLast1->trigger();
  EXPECT_EQ(Cells(1, 3), "ab|");
}
