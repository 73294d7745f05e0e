// The document's mark on the real window, at the doors that once changed the page without
// marking it or marked it without a change: the mark is read from the page parts' notes, so a
// change made by any door marks, an Undo marks, a page-wide change keeps the undo's copies in step,
// and a command that finds nothing to do leaves the mark and the undo stack as they were.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "app/page_steps_fixture.h"
#include "app/page_model.h"
#include "app/saved_document.h"
#include "cad/engine.h"
#include "cad/figure.h"
#include "cad/figure_kinds.h"
#include "cad/mapping.h"
#include "cad/selectors.h"
#include "dialogs/color_combo.h"
#include "dialogs/macro_line_controls.h"
#include "dialogs/macro_text_window.h"
#include "dialogs/main_font_dialog.h"
#include "dialogs/page_setup_dialog.h"
#include "dialogs/selection_offset_dialog.h"
#include "dialogs/transforms_window.h"
#include "helpers/num_spin_edit.h"
#include "helpers/speed_button.h"
#include "page/macro_list.h"
#include "text/text_keystrokes.h"

namespace {

using namespace page_model;

struct DocumentMark : PageStepsFixture {
  // Runs Act on the next modal dialog once it shows.
  void OnModal(std::function<void(QWidget*)> Act) {
    QTimer::singleShot(0, [Act] {
      QWidget* w = QApplication::activeModalWidget();
      ASSERT_NE(w, nullptr);
      Act(w);
    });
  }
  // File > New without saving the page before, in the text tool.
  void NewPage() {
    rec->DefaultAnswer = mrNo;
    form->_NewWorkSpaceClick(form);
    Text();
  }
  // Set Selection Offset of the page's pop-up, answered OK with the amount.
  void SetSelectionOffset(int Amount) {
    OnModal([Amount](QWidget* w) {
      auto* d = qobject_cast<TSetSelectionOffset*>(w);
      ASSERT_NE(d, nullptr);
      d->OffsetValue1->SetValue(Amount);
      d->OKBtn->click();
    });
    form->findChild<QAction*>("SetSelectionOffset1")->trigger();
  }
};

// 1. The Delete key on a text selection removes it as one step that marks the document.
TEST_F(DocumentMark, TheDeleteKeyOnATextSelectionMarksAndOneUndoGivesItBack) {
  TypeText(*form, form, "ab cd");
  const PageModel typed = ModelOf(*form);
  PressKey(*form, form, vk::Left, ssShift);
  PressKey(*form, form, vk::Left, ssShift);
  ASSERT_TRUE(form->HasTextSelection());
  form->Modified = false;
  PressKey(*form, form, vk::Delete);
  EXPECT_EQ(CellText(*form, 1, 3), "ab ");
  EXPECT_TRUE(form->Modified);
  Undo();
  EXPECT_EQ(Difference(ModelOf(*form), typed), "");
}

// A text command over a selection it finds nothing to do in takes no step and leaves the mark as
// it was; the same command with something to do is one step that marks, and one Undo gives the
// text back.
TEST_F(DocumentMark, TextCommandsWithNothingToDoTakeNoStep) {
  const struct {
    const char* row;
    const char* nothing;  // typed, then selected from its end
    const char* something;
  } cases[] = {
      {"StripBlankLines1", "ab\rcd", "ab\r\r\rcd"},
      {"InsertBlankLines1", "abcd", "ab\rcd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    for (const bool something : {false, true}) {
      SCOPED_TRACE(something ? "something to do" : "nothing to do");
      NewPage();
      const std::string text = something ? c.something : c.nothing;
      for (char ch : text) {
        if (ch == '\r')
          PressKey(*form, form, vk::Return);
        else
          TypeText(*form, form, std::string(1, ch));
      }
      for (size_t i = 0; i < text.size(); ++i) PressKey(*form, form, vk::Left, ssShift);
      ASSERT_TRUE(form->HasTextSelection());
      const PageModel before = ModelOf(*form);
      const int steps = Steps();
      form->Modified = false;
      form->findChild<QAction*>(c.row)->trigger();
      QApplication::processEvents();
      if (!something) {
        EXPECT_EQ(Difference(ModelOf(*form), before), "");
        EXPECT_FALSE(form->Modified);
        EXPECT_EQ(Steps(), steps);
        continue;
      }
      EXPECT_NE(Difference(ModelOf(*form), before), "");
      EXPECT_TRUE(form->Modified);
      EXPECT_EQ(Steps(), steps + 1);
      Undo();
      EXPECT_EQ(Difference(ModelOf(*form), before), "");
    }
  }
}

// 2. An Undo after a save marks the document: the file no longer holds the page.
TEST_F(DocumentMark, AnUndoAfterASaveMarksTheDocument) {
  const std::string doc = File("letter.zqv");
  DocumentDialogHook = [doc](const std::string&, const std::string&) { return doc; };
  const std::string picture = File("red.png");
  QImage red(12, 10, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(QString::fromStdString(picture)));
  PictureDialogHook = [picture](const std::string&, const std::string&, const std::string&, int&) { return picture; };
  const struct {
    const char* step;
    std::function<void()> change;
  } cases[] = {
      {"backspace", [&] { PressKey(*form, form, vk::Back); }},
      {"picture", [&] {
         rec->Answer(mrNo);   // not as an object
         rec->Answer(mrYes);  // over the whole page
         SelectionRect = TRect();
         form->findChild<QAction*>("Loadbmpjpgemf1")->trigger();
       }},
  };
  TypeText(*form, form, "abc");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    form->_Save->trigger();
    ASSERT_EQ(form->DocFileName, doc);
    const PageModel saved = ModelOf(*form);
    c.change();
    QApplication::processEvents();
    ASSERT_NE(Difference(ModelOf(*form), saved), "");
    form->_Save->trigger();
    ASSERT_FALSE(form->Modified);
    Undo();
    EXPECT_EQ(Difference(ModelOf(*form), saved), "");
    EXPECT_TRUE(form->Modified);
    EXPECT_TRUE(form->DocumentNeedsSave());
  }
}

// 3. Format > Main Font: Yes to rescaling the scripts, and Reset Line Spacing, change the text.
TEST_F(DocumentMark, TheMainFontsRescaledScriptsAndResetLineSpacingMark) {
  TypeText(*form, form, "ab");
  form->SelStart = 2;
  form->SelEnd = 3;
  form->tbSuperScript->click();
  const int size = form->CharFonts[2]->Size();
  const int steps = Steps();
  form->Modified = false;
  rec->DefaultAnswer = mrYes;  // the scripts rescaled (and the settings kept as defaults)
  OnModal([](QWidget* w) {
    auto* d = qobject_cast<TMainFontDlg*>(w);
    ASSERT_NE(d, nullptr);
    d->ScriptPercent1->SetValue(d->ScriptPercent1->Value() + 30);
    d->OKBtn->click();
  });
  form->MainFont1->trigger();
  ASSERT_NE(form->CharFonts[2]->Size(), size);
  EXPECT_TRUE(form->Modified);
  EXPECT_EQ(Steps(), steps);  // the main font takes no undo step
  form->Modified = false;
  const uint8_t height = LineHeight;
  OnModal([height](QWidget* w) {
    auto* d = qobject_cast<TMainFontDlg*>(w);
    ASSERT_NE(d, nullptr);
    d->Line_Spacing->SetValue(height + 7);
    d->Button1->click();
    d->OKBtn->click();
  });
  form->MainFont1->trigger();
  ASSERT_EQ(LineHeight, height + 7);
  EXPECT_TRUE(form->Modified);
}

// A Reset Line Spacing asked for in a Main Font dialog that was then cancelled goes with it: the
// next dialog's OK, with nothing changed, leaves the mark and the run of typing as they were.
TEST_F(DocumentMark, AResetLineSpacingCancelledGoesWithItsDialog) {
  const PageModel blank = ModelOf(*form);
  TypeText(*form, form, "ab");
  const uint8_t height = LineHeight;
  rec->DefaultAnswer = mrNo;  // the settings not kept as defaults
  OnModal([height](QWidget* w) {
    auto* d = qobject_cast<TMainFontDlg*>(w);
    ASSERT_NE(d, nullptr);
    d->Line_Spacing->SetValue(height + 6);
    d->Button1->click();  // Reset Line Spacing
    d->CancelBtn->click();
  });
  form->MainFont1->trigger();
  ASSERT_EQ(LineHeight, height);
  form->Modified = false;
  OnModal([](QWidget* w) {
    auto* d = qobject_cast<TMainFontDlg*>(w);
    ASSERT_NE(d, nullptr);
    d->OKBtn->click();
  });
  form->MainFont1->trigger();
  EXPECT_EQ(LineHeight, height);
  EXPECT_FALSE(form->Modified);
  // The run of typing goes on: one Undo takes back all three characters.
  Text();
  TypeText(*form, form, "c");
  Undo();
  EXPECT_EQ(Difference(ModelOf(*form), blank), "");
}

// 4. Set Selection Offset moves the selected characters as one step that marks the document.
TEST_F(DocumentMark, SetSelectionOffsetMarksAndOneUndoGivesItBack) {
  TypeText(*form, form, "ab");
  const PageModel typed = ModelOf(*form);
  form->SelStart = 2;
  form->SelEnd = 3;
  form->Modified = false;
  SetSelectionOffset(5);
  ASSERT_NE(Difference(ModelOf(*form), typed), "");
  EXPECT_TRUE(form->Modified);
  Undo();
  EXPECT_EQ(Difference(ModelOf(*form), typed), "");
}

// 5. After a new paper size or orientation, Undo of an older shape step gives back that step at
// the figures' new place: a deleted line comes back where it was on the page, a move is taken
// back, an added node goes and the user's nodes stay.
TEST_F(DocumentMark, UndoAfterANewPaperGivesBackTheOlderShapeStepOnThePage) {
  DrawLine(100, 300, 200);
  ASSERT_EQ(Figures->Count(), 1);
  auto shown = [] { return WorldToScreen(Figures->Mapping, Figures->GetFigure(0)->Point(0)); };
  const TPoint drawn = shown();
  const std::vector<uint8_t> figuresDrawn = [] {
    TMemoryStream s;
    Figures->SaveToStream(s);
    return s.Data;
  }();
  // A move with the move tool (the whole figure, right button).
  form->tbMove->SetDown(true);
  form->tbMove->click();
  form->MainImageMouseDown(Qt::RightButton, Qt::NoModifier, drawn.X, drawn.Y);
  form->MainImageMouseMove(Qt::RightButton, Qt::NoModifier, drawn.X + 20, drawn.Y + 15);
  form->MainImageMouseUp(Qt::RightButton, Qt::NoModifier, drawn.X + 40, drawn.Y + 30);
  ASSERT_NE(shown(), drawn);
  const int nodes = Figures->GetFigure(0)->NodeCountUsed;
  for (int style : {0, 3}) {  // A4 landscape, A5 portrait
    SCOPED_TRACE(style);
    form->PageSettings1->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowActive(PageSetupDialog));
    PageSetupDialog->PageStyles->button(style)->click();
    PageSetupDialog->OKBtn->click();
    QApplication::processEvents();
  }
  ASSERT_NE(figuresDrawn, [] {
    TMemoryStream s;
    Figures->SaveToStream(s);
    return s.Data;
  }()) << "the paper changed the figures' world";
  Undo();
  EXPECT_EQ(shown(), drawn);
  EXPECT_EQ(Figures->GetFigure(0)->NodeCountUsed, nodes);
  // The line deleted and given back comes back where it is on the page.
  Band(TRect(drawn.X - 10, drawn.Y - 10, drawn.X + 220, drawn.Y + 10));
  form->findChild<QAction*>("DeleteSelectedShapes1")->trigger();
  ASSERT_EQ(Figures->Count(), 0);
  form->PageSettings1->trigger();
  ASSERT_TRUE(QTest::qWaitForWindowActive(PageSetupDialog));
  PageSetupDialog->PageStyles->button(1)->click();  // A4 portrait
  PageSetupDialog->OKBtn->click();
  QApplication::processEvents();
  Undo();
  ASSERT_EQ(Figures->Count(), 1);
  EXPECT_EQ(shown(), drawn);
}

// 6. Commands that find nothing to do take no step and leave the mark.
TEST_F(DocumentMark, CommandsThatChangeNothingTakeNoStepAndLeaveTheMark) {
  DrawLine(100, 300, 200);
  const TPoint at = WorldToScreen(Figures->Mapping, Figures->GetFigure(0)->Point(0));
  const std::string shortFile = File("short.zqs"), fortyNodes = File("forty.zqs");
  WriteFileAtomically(shortFile, "ZQV", 3);
  {
    std::vector<uint8_t> header(436, 0);
    header[0] = 2;    // data version
    header[4] = 1;    // one figure, whose record is missing
    header[32] = 40;  // forty nodes
    WriteFileAtomically(fortyNodes, reinterpret_cast<const char*>(header.data()), header.size());
  }
  const int nodeCount = NodeCount;
  // The Transforms window over a band around the line: Set picks the tab and its values.
  const auto transform = [&](const std::function<void()>& Set) {
    Band(TRect(at.X - 10, at.Y - 10, at.X + 220, at.Y + 10));
    form->findChild<QAction*>("Transforms1")->trigger();
    ASSERT_NE(TransformShapes1, nullptr);
    Set();
    TransformShapes1->Apply1->click();
    QApplication::processEvents();  // the operation runs once the click has been delivered
    TransformShapes1->close();
  };
  const struct {
    const char* door;
    std::function<void()> run;
  } cases[] = {
      {"Transforms: scale 1 x 1",
       [&] {
         transform([] {
           TransformShapes1->PageControl1->setCurrentIndex(0);
           TransformShapes1->Horz1->SetValue(1);
           TransformShapes1->Vert1->SetValue(1);
         });
       }},
      {"Transforms: rotate by 0",
       [&] {
         transform([] {
           TransformShapes1->PageControl1->setCurrentIndex(2);
           TransformShapes1->AngleSpin->SetValue(0);
         });
       }},
      {"a right click on the reference selector",
       [&] {
         Band(TRect(at.X - 10, at.Y - 10, at.X + 220, at.Y + 10));
         QWidget* selector = Figures->Selector;
         ASSERT_NE(selector, nullptr);
         const QPoint c(selector->width() / 2, selector->height() / 2);
         QMouseEvent press(QEvent::MouseButtonPress, QPointF(c), QPointF(selector->mapToGlobal(c)), Qt::RightButton,
                           Qt::RightButton, Qt::NoModifier);
         QApplication::sendEvent(selector, &press);
         QMouseEvent release(QEvent::MouseButtonRelease, QPointF(c), QPointF(selector->mapToGlobal(c)),
                             Qt::RightButton, Qt::NoButton, Qt::NoModifier);
         QApplication::sendEvent(selector, &release);
       }},
      {"a shapes file shorter than its header",
       [&] {
         DocumentDialogHook = [&](const std::string&, const std::string&) { return shortFile; };
         form->findChild<QAction*>("LoadShapes1")->trigger();
       }},
      {"a shapes file of forty nodes with a damaged record",
       [&] {
         DocumentDialogHook = [&](const std::string&, const std::string&) { return fortyNodes; };
         form->findChild<QAction*>("LoadShapes1")->trigger();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.door);
    form->Modified = false;
    const PageModel before = ModelOf(*form);
    const int steps = Steps();
    c.run();
    QApplication::processEvents();
    EXPECT_EQ(Difference(ModelOf(*form), before), "");
    EXPECT_FALSE(form->Modified);
    EXPECT_EQ(Steps(), steps);
    EXPECT_EQ(NodeCount, nodeCount);
    SelectionRect = TRect();
    SelectionRectShown = false;
  }
  DocumentDialogHook = nullptr;
}

// 6. The Transforms window's Apply, clicked on the window, over a band around one figure drawn from
// the reference mark, with a scale of 1.5 x 0.5: a square (plain, framed or rounded) scaled about its
// centre keeps its centre and its mean size, so the figures are stored as they were, and the Apply
// takes no step and leaves the mark; a rectangle, scaled about its corner, takes the scale as one
// step that marks, and one Undo gives it back.
TEST_F(DocumentMark, ATransformThatLeavesTheFiguresAsTheyWereTakesNoStep) {
  const struct {
    const char* figure;
    TFigureKind kind;
    bool changes;
  } cases[] = {
      {"square", fkSquare, false},
      {"square frame", fkSquareFrame, false},
      {"rounded square", fkRoundedSquare, false},
      {"rectangle", fkRectangle, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.figure);
    NewPage();
    form->tbDraw->SetDown(true);
    form->tbDraw->click();
    Figures->Template->SetKind(c.kind);
    const TPoint at = WorldToScreen(Figures->Mapping, Figures->ReferenceWorldPosition());
    form->MainImageMouseDown(Qt::LeftButton, Qt::NoModifier, at.X, at.Y);
    form->MainImageMouseMove(Qt::LeftButton, Qt::NoModifier, at.X + 15, at.Y + 15);
    form->MainImageMouseUp(Qt::LeftButton, Qt::NoModifier, at.X + 30, at.Y + 30);
    ASSERT_EQ(Figures->Count(), 1);
    Text();
    Band(TRect(at.X - 50, at.Y - 50, at.X + 50, at.Y + 50));
    form->Modified = false;
    const PageModel before = ModelOf(*form);
    const int steps = Steps();
    form->findChild<QAction*>("Transforms1")->trigger();
    ASSERT_NE(TransformShapes1, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(TransformShapes1));
    TransformShapes1->PageControl1->setCurrentIndex(0);
    TransformShapes1->Horz1->SetValue(1.5);
    TransformShapes1->Vert1->SetValue(0.5);
    QPushButton* apply = TransformShapes1->Apply1;
    QTest::mouseClick(TransformShapes1->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      apply->mapTo(TransformShapes1, apply->rect().center()));
    QApplication::processEvents();
    TransformShapes1->close();
    if (!c.changes) {
      EXPECT_EQ(Difference(ModelOf(*form), before), "");
      EXPECT_FALSE(form->Modified);
      EXPECT_EQ(Steps(), steps);
    } else {
      EXPECT_EQ(Difference(ModelOf(*form), before), "figures");
      EXPECT_TRUE(form->Modified);
      EXPECT_EQ(Steps(), steps + 1);
      Undo();
      EXPECT_EQ(Difference(ModelOf(*form), before), "");
    }
    SelectionRect = TRect();
    SelectionRectShown = false;
  }
}

// 6. A blank macro line sent to the page takes no step and leaves the mark.
TEST_F(DocumentMark, ABlankMacroLineSentTakesNoStep) {
  MacroFileDialogHook = [](bool, const std::string&, const std::string&) { return std::string(); };
  form->WriteMacros1Click(nullptr);
  ASSERT_NE(MacroText1, nullptr);
  TypeText(*form, form, "ab");
  form->Modified = false;
  const PageModel before = ModelOf(*form);
  const int steps = Steps();
  MacroText1->List->GetLine(0)->SpinEdit->setValue(0);
  MacroText1->List->CurrentLine = 1;
  MacroText1->List->PopupItems[4]->trigger();  // Send to Editor
  QApplication::processEvents();
  EXPECT_EQ(Difference(ModelOf(*form), before), "");
  EXPECT_FALSE(form->Modified);
  EXPECT_EQ(Steps(), steps);
  MacroText1->List->SetModified(false);
  MacroText1->Modified = false;
  delete MacroText1;
  MacroFileDialogHook = nullptr;
}

// 7. A character typed after a change of the Main Font dialog starts a typing run of its own: one
// Undo takes back that character alone, and the dialog's change and the characters typed before
// it stay on the page.
TEST_F(DocumentMark, ACharacterTypedAfterAMainFontChangeIsAStepOfItsOwn) {
  struct Row {
    const char* Name;
    std::function<void()> Prepare;              // typed before the dialog
    std::function<void(TMainFontDlg*)> Change;  // the dialog's change of the text
  };
  const Row rows[] = {
      {"reset line spacing", [this] { TypeText(*form, form, "ab"); },
       [](TMainFontDlg* d) {
         d->Line_Spacing->SetValue(LineHeight + 7);
         d->Button1->click();
       }},
      {"rescaled scripts",
       [this] {
         form->tbSuperScript->click();
         TypeText(*form, form, "de");
       },
       [](TMainFontDlg* d) { d->ScriptPercent1->SetValue(d->ScriptPercent1->Value() + 30); }},
  };
  rec->DefaultAnswer = mrYes;  // the scripts rescaled (and the settings kept as defaults)
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    row.Prepare();
    const PageModel typed = ModelOf(*form);
    OnModal([&row](QWidget* w) {
      auto* d = qobject_cast<TMainFontDlg*>(w);
      ASSERT_NE(d, nullptr);
      row.Change(d);
      d->OKBtn->click();
    });
    form->MainFont1->trigger();
    const PageModel changed = ModelOf(*form);
    ASSERT_NE(Difference(changed, typed), "");
    TypeText(*form, form, "c");
    ASSERT_NE(Difference(ModelOf(*form), changed), "");
    Undo();
    EXPECT_EQ(Difference(ModelOf(*form), changed), "");
    EXPECT_TRUE(form->Modified);
  }
}

// 8. Enter that inserts a line break among empty lines that are all alike leaves the page as it
// was, though it lays the text out again and the layout's own cell before the first (which no
// document keeps) takes the first cell's font: the key takes no step and leaves the mark.
TEST_F(DocumentMark, EnterThatLeavesThePageAsItWasTakesNoStep) {
  ArrangePage([this] {
    for (int i = 1; i < CellCount; ++i) {
      form->CharCodes[size_t(i)] = 0;
      form->CharFonts[size_t(i)]->Assign(form->MainFont());
      form->CharOffsets[size_t(i)] = 0;
      form->CharZOrder[size_t(i)] = false;
    }
    form->LayoutTextCells();
    form->CharFonts[0]->SetSize(form->CharFonts[1]->Size() + 6);  // laid out before the last change
    form->CurrentI = 3;
    form->MoveCaretTo(form->CharPositions[3]);
  });
  const PageModel before = ModelOf(*form);
  const int steps = Steps();
  form->Modified = false;
  PressKey(*form, form, vk::Return);
  ASSERT_EQ(Difference(ModelOf(*form), before), "");
  EXPECT_FALSE(form->Modified);
  EXPECT_EQ(Steps(), steps);
}

// A style given to selected characters is a step of its own, one character or more, right after
// typing or a Backspace: one Undo takes the style back and leaves the typed characters.
TEST_F(DocumentMark, AStyleGivenToTheSelectionIsAStepOfItsOwn) {
  const struct {
    const char* name;
    std::function<void(TForm1&)> typeOrErase;
    int characters;
    std::function<void(TForm1&)> style;
  } cases[] = {
      {"a character typed, one selected, the Bold button", [](TForm1& f) { TypeText(f, &f, "d"); }, 1,
       [](TForm1& f) { f.tbBold->click(); }},
      {"a character typed, two selected, the Bold button", [](TForm1& f) { TypeText(f, &f, "d"); }, 2,
       [](TForm1& f) { f.tbBold->click(); }},
      {"a Backspace, one selected, Strikeout from the page's pop-up", [](TForm1& f) { PressKey(f, &f, vk::Back); },
       1,
       [](TForm1& f) {
         f.MainImageMouseDown(Qt::RightButton, Qt::NoModifier, 300, 400);
         f.MainImageMouseUp(Qt::RightButton, Qt::NoModifier, 300, 400);
         ASSERT_TRUE(f.PopupMenu1->isVisible());
         f.PopupMenu1->hide();
         f.findChild<QAction*>("Strikeout2")->trigger();
       }},
      {"one selected, Italic from the Format menu", [](TForm1&) {}, 1,
       [](TForm1& f) {
         emit f.Format1->aboutToShow();
         f.findChild<QAction*>("Italic1")->trigger();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewPage();
    TypeText(*form, form, "abc");
    PressKey(*form, form, vk::Return);
    TypeText(*form, form, "xyz");
    c.typeOrErase(*form);
    const PageModel before = ModelOf(*form);
    for (int i = 0; i < c.characters; ++i) PressKey(*form, form, vk::Left, ssShift);
    ASSERT_TRUE(form->HasTextSelection());
    form->Modified = false;
    c.style(*form);
    ASSERT_NE(Difference(ModelOf(*form), before), "");
    EXPECT_TRUE(form->Modified);
    Undo();
    EXPECT_EQ(Difference(ModelOf(*form), before), "");
  }
}

// A text step after Set Selection Offset gives back the moved characters where the offset put
// them: one Undo of a character typed or a style given afterwards takes back that alone.
TEST_F(DocumentMark, ATextStepAfterASelectionOffsetGivesBackTheOffsetCharacters) {
  const struct {
    const char* name;
    std::function<void(TForm1&)> next;
  } cases[] = {
      {"a character typed", [](TForm1& f) { TypeText(f, &f, "s"); }},
      {"Italic on two characters",
       [](TForm1& f) {
         PressKey(f, &f, vk::Left, ssShift);
         PressKey(f, &f, vk::Left, ssShift);
         f.tbItalics->click();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewPage();
    TypeText(*form, form, "abcd");
    PressKey(*form, form, vk::Left, ssShift);
    PressKey(*form, form, vk::Left, ssShift);
    SetSelectionOffset(1);
    const PageModel offset = ModelOf(*form);
    Text();
    c.next(*form);
    ASSERT_NE(Difference(ModelOf(*form), offset), "");
    Undo();
    EXPECT_EQ(Difference(ModelOf(*form), offset), "");
  }
}

// Page Settings answered Cancel gives the paper, the orientation and the unit back: the document's
// mark is what it was, though the unit box changed the figures' unit while the dialog was open.
TEST_F(DocumentMark, PageSettingsCancelledLeavesTheMark) {
  const struct {
    const char* name;
    int style;
    bool units;
  } cases[] = {{"the unit", -1, true}, {"a paper and the unit", 1, true}, {"a paper", 3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TypeText(*form, form, "h");
    const PageModel before = ModelOf(*form);
    form->Modified = false;
    form->PageSettings1->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowActive(PageSetupDialog));
    if (c.style >= 0) PageSetupDialog->PageStyles->button(c.style)->click();
    if (c.units) PageSetupDialog->DefaultMetric1->click();
    PageSetupDialog->CancelBtn->click();
    QApplication::processEvents();
    EXPECT_EQ(Difference(ModelOf(*form), before), "");
    EXPECT_FALSE(form->Modified);
  }
}

// The mark follows the file, whatever comes between a change and its Cancel: Page Settings open
// (it is modeless) with the unit switched, the page saved from the main window, then the dialog
// answered Cancel. The unit goes back, so the page differs from the file that holds the other
// unit, and the page is marked; a line drawn after keeps it marked and Exit would ask. Where
// nothing of the saved page came back (a paper chosen and cancelled), the page is the file's and
// is not marked.
TEST_F(DocumentMark, ASaveWhilePageSettingsIsOpenIsTheSavedPointItsCancelComesBackTo) {
  const std::string doc = File("units.zqv"), now = File("now");
  DocumentDialogHook = [doc](const std::string&, const std::string&) { return doc; };
  const struct {
    const char* name;
    int style;        // a paper chosen first (-1: none)
    int unitsBefore;  // unit switches before the save
    int unitsAfter;   // and after it
  } cases[] = {{"the unit", -1, 1, 0},
               {"the unit, switched back after the save", -1, 1, 1},
               {"a paper and the unit", 4, 1, 0},
               {"a paper", 4, 0, 0},
               {"the unit after the save", -1, 0, 1}};
  TypeText(*form, form, "h");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    form->_Save->trigger();
    ASSERT_EQ(form->DocFileName, doc);
    ASSERT_FALSE(form->Modified);
    form->PageSettings1->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowActive(PageSetupDialog));
    if (c.style >= 0) PageSetupDialog->PageStyles->button(c.style)->click();
    for (int i = 0; i < c.unitsBefore; ++i) PageSetupDialog->DefaultMetric1->click();
    form->_Save->trigger();
    ASSERT_FALSE(form->Modified);
    for (int i = 0; i < c.unitsAfter; ++i) PageSetupDialog->DefaultMetric1->click();
    PageSetupDialog->CancelBtn->click();
    QApplication::processEvents();
    const std::string differs = DocumentDifference(DocumentInFile(doc).get(), DocumentOfPage(*form, now).get());
    EXPECT_EQ(bool(form->Modified), !differs.empty()) << differs;
    EXPECT_EQ(form->DocumentNeedsSave(), !differs.empty()) << differs;
    DrawLine(100, 200, 300 + 10 * int(&c - cases));
    Text();
    EXPECT_TRUE(form->Modified);
    EXPECT_TRUE(form->DocumentNeedsSave());
  }
}

// The page's colour is saved with the page: Back Ground Color > Set (the colour dialog answered
// with a colour), System, and the colour picker's background button clicked on the page are each
// one step that marks the page (Save has work, Exit would ask); one Undo gives the colour before
// back and marks again; the page saved reopens in its colour. The main font's colour taken by the
// picker is saved with the page too and marks it.
TEST_F(DocumentMark, ThePageColourIsOneStepThatMarksThePageAndIsSaved) {
  const std::string doc = File("colour.zqv");
  DocumentDialogHook = [doc](const std::string&, const std::string&) { return doc; };
  form->WhatColor1->trigger();
  ASSERT_TRUE(form->ColorPickerPnl->isVisible());
  const TColor picked = RGBColor(0x12, 0x34, 0x56);
  auto pick = [&](TZQVSpeedButton* button) {
    form->MainImage->Bitmap().Canvas().SetPixel(300, 200, picked);
    button->click();
    ASSERT_TRUE(button->Down());
    form->MainImageMouseDown(Qt::LeftButton, Qt::NoModifier, 300, 200);
    form->MainImageMouseMove(Qt::LeftButton, Qt::NoModifier, 300, 200);
    form->MainImageMouseUp(Qt::LeftButton, Qt::NoModifier, 300, 200);
  };
  const struct {
    const char* name;
    std::function<void()> choose;
    TColor colour;
  } cases[] = {
      {"Set", [&] {
         TColorDialog::ExecuteHook = [](TColorDialog& d) {
           d.Color = clYellow;
           return true;
         };
         form->findChild<QAction*>("Set1")->trigger();
         TColorDialog::ExecuteHook = nullptr;
       }, clYellow},
      {"System", [&] { form->findChild<QAction*>("System1")->trigger(); }, clWindow},
      {"the colour picker", [&] { pick(form->tbPickBackground); }, picked},
  };
  TypeText(*form, form, "c");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    form->_Save->trigger();
    ASSERT_EQ(form->DocFileName, doc);
    const TColor before = Figures->BackgroundColor;
    ASSERT_NE(before, c.colour);
    const int steps = Steps();
    c.choose();
    QApplication::processEvents();
    ASSERT_EQ(Figures->BackgroundColor, c.colour);
    EXPECT_TRUE(form->Modified);
    EXPECT_TRUE(form->DocumentNeedsSave());
    emit form->_File->aboutToShow();
    EXPECT_TRUE(form->_Save->isEnabled());
    EXPECT_EQ(Steps(), steps + 1);
    form->_Save->trigger();
    ASSERT_FALSE(form->Modified);
    Undo();
    EXPECT_EQ(Figures->BackgroundColor, before);
    EXPECT_TRUE(form->Modified);
    // The saved page reopens in the colour it was saved in.
    rec->DefaultAnswer = mrNo;
    ASSERT_TRUE(form->Open_File(form, doc));
    EXPECT_EQ(Figures->BackgroundColor, c.colour);
    EXPECT_EQ(BackgroundColor, c.colour);
    EXPECT_FALSE(form->Modified);
    if (!form->ColorPickerPnl->isVisible()) form->WhatColor1->trigger();
    Text();
  }
  // The main font's colour.
  form->_Save->trigger();
  ASSERT_FALSE(form->Modified);
  pick(form->tbPickMnFontClr);
  ASSERT_EQ(MainFontDlg->GetMainFont().Color, picked);
  EXPECT_TRUE(form->Modified);
  EXPECT_NE(DocumentDifference(DocumentInFile(doc).get(), DocumentOfPage(*form, File("now")).get()), "");
}

}  // namespace
