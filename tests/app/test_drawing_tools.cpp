// The drawing tools' buttons and pop-up menus: every item writes its value into the template, and
// with figures selected it goes to them instead while the template keeps its value.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <cstdio>

#include "app/main_window_fixture.h"
#include "cad/engine.h"
#include "cad/figure.h"
#include "cad/figure_kinds.h"
#include "cad/selectors.h"
#include "dialogs/angled_text_dialog.h"
#include "dialogs/color_combo.h"
#include "dialogs/font_dialog.h"
#include "helpers/page_surface.h"
#include "helpers/speed_button.h"

namespace {
struct DrawingTools : StartedWindowFixture {
  void SetUp() override {
    StartedWindowFixture::SetUp();
    ArrangePage([&] { Figures->SetMetric(false); });  // line widths in steps of 0.005 inch
  }
  QAction* Item(const char* name) {
    auto* a = form->findChild<QAction*>(name);
    EXPECT_NE(a, nullptr) << name;
    return a;
  }
  QAction* ItemAt(const char* menu, int index) { return form->findChild<QMenu*>(menu)->actions()[index]; }
};

struct TChoice {
  const char* label;
  std::function<QAction*(DrawingTools&)> item;
  std::function<double(const TRealFig&)> value;
  double expected;
};
}  // namespace

TEST_F(DrawingTools, EachItemWritesTheTemplateOrOnlyTheSelection) {
  const std::vector<TChoice> choices = {
      {"thinnest", [](DrawingTools& t) { return t.Item("Minimum1"); }, [](const TRealFig& f) { return f.PenWidth; },
       0.0001},
      {"thickness 6", [](DrawingTools& t) { return t.Item("P6"); }, [](const TRealFig& f) { return f.PenWidth; },
       6 * 0.005},
      {"thickness 25", [](DrawingTools& t) { return t.ItemAt("LineThickness", 25); },
       [](const TRealFig& f) { return f.PenWidth; }, 60 * 0.005},
      {"dash", [](DrawingTools& t) { return t.Item("Dash1"); }, [](const TRealFig& f) { return f.PenStyle; }, 1},
      {"dash dot dot", [](DrawingTools& t) { return t.Item("DashDotDot1"); },
       [](const TRealFig& f) { return f.PenStyle; }, 4},
      {"not xor", [](DrawingTools& t) { return t.Item("NotXor1"); }, [](const TRealFig& f) { return f.PenMode; }, 15},
      {"copy", [](DrawingTools& t) { return t.Item("CopyColor1"); }, [](const TRealFig& f) { return f.PenMode; }, 4},
      {"diagonal cross", [](DrawingTools& t) { return t.Item("DiagonalCross1"); },
       [](const TRealFig& f) { return f.BrushStyle; }, 7},
      {"clear brush", [](DrawingTools& t) { return t.ItemAt("BrushStyles1", 4); },
       [](const TRealFig& f) { return f.BrushStyle; }, 1},
  };
  // Into the template, with nothing selected.
  for (const TChoice& c : choices) {
    SCOPED_TRACE(c.label);
    c.item(*this)->trigger();
    EXPECT_DOUBLE_EQ(c.value(*Figures->Template), c.expected);
    EXPECT_TRUE(c.item(*this)->isChecked());
  }
  // The shape kinds of the shape menu.
  const struct {
    const char* item;
    int kind;
  } kinds[] = {{"OneArrow1", 1},  {"Closed1", 49},  {"Bezier1", 23},
               {"Rectangle1", 5}, {"Polygon2", 24}, {"WavyLine1", 21}};
  for (const auto& k : kinds) {
    Item(k.item)->trigger();
    EXPECT_EQ(Figures->Template->Kind, k.kind) << k.item;
  }
  // A selected line takes the choice; the template keeps what it had.
  Item("NoArrows1")->trigger();
  Item("Solid1")->trigger();
  Item("Minimum1")->trigger();
  Item("CopyColor1")->trigger();
  ItemAt("BrushStyles1", 3)->trigger();
  form->tbDraw->SetDown(true);
  form->tbDraw->click();
  DragOnPage(form, 100, 300, 200);
  ASSERT_EQ(Figures->Count(), 1);
  SelectionRect = TRect(50, 150, 350, 250);
  Figures->SelectInRect(SelectionRect);
  for (const TChoice& c : choices) {
    SCOPED_TRACE(c.label);
    const double before = c.value(*Figures->Template);
    c.item(*this)->trigger();
    EXPECT_DOUBLE_EQ(c.value(*Figures->GetFigure(0)), c.expected);
    EXPECT_DOUBLE_EQ(c.value(*Figures->Template), before);
  }
}

// A line drawn by hand with Settings > Want Dimensions > On is labelled with its length to two
// decimals, in inches and in centimetres (not "4.117692436cm").
TEST_F(DrawingTools, AHandDrawnLengthIsLabelledWithTwoDecimals) {
  for (const bool metric : {false, true}) {
    SCOPED_TRACE(metric ? "centimetres" : "inches");
    ArrangePage([&] { Figures->SetMetric(metric); });
    Item("On1")->trigger();
    form->tbDraw->SetDown(true);
    form->tbDrawClick(form->tbDraw);
    Figures->Template->SetKind(0);
    const int before = Figures->Count();
    form->MainImageMouseDown(Qt::LeftButton, Qt::NoModifier, 101, 203);
    form->MainImageMouseMove(Qt::LeftButton, Qt::NoModifier, 180, 220);
    form->MainImageMouseUp(Qt::LeftButton, Qt::NoModifier, 258, 234);
    ASSERT_EQ(Figures->Count(), before + 1);
    const TRealFig& f = *Figures->GetFigure(before);
    ASSERT_TRUE(f.WantDimensions);
    const std::string label = Figures->FormatMeasurement(f, f.Point(0), f.Point(2)) + f.DimSuffix;
    const double length = std::hypot(f.Point(2).x - f.Point(0).x, f.Point(2).y - f.Point(0).y);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.2f", length);
    EXPECT_EQ(label, expected + f.DimSuffix);
    if (metric) { EXPECT_EQ(f.DimSuffix, "cm"); }
  }
}

TEST_F(DrawingTools, ColourButtonsTakeTheChosenColour) {
  TColorDialog::ExecuteHook = [](TColorDialog& d) {
    d.Color = clTeal;
    return true;
  };
  form->tbPenColor->click();
  EXPECT_EQ(Figures->Template->PenColor, clTeal);
  Item("BrushColor1")->trigger();
  EXPECT_EQ(Figures->Template->BrushColor, clTeal);
  TColorDialog::ExecuteHook = [](TColorDialog&) { return false; };  // cancelled: nothing changes
  Figures->Template->SetPenColor(clRed);
  form->tbPenColor->click();
  EXPECT_EQ(Figures->Template->PenColor, clRed);
  TColorDialog::ExecuteHook = nullptr;
}

// Opening the pen-mode pop-up (from its toolbar button) gives the template the mode of the ticked
// item: the position of the first ticked item + 2.
TEST_F(DrawingTools, ThePenModePopupGivesTheTemplateTheTickedMode) {
  QMenu* modes = form->findChild<QMenu*>("PenMode1");
  ASSERT_NE(modes, nullptr);
  ItemAt("PenMode1", 12)->trigger();  // "Xor"
  ASSERT_EQ(Figures->Template->PenMode, 14);
  Figures->Template->SetPenMode(4);
  auto* button = form->findChild<TZQVSpeedButton*>("tbPenMode");
  ASSERT_NE(button, nullptr);
  button->click();
  EXPECT_EQ(Figures->Template->PenMode, 14);
  modes->close();
}

// The shape menu's Grid and Regular Polygons groups carry the grid options and the set-ups: the
// Grid group's ticks show the engine's flags when it opens and set them when chosen, the polygon
// group names the template's side count; Angled Text ticks Want Dimensions > On from the template
// after its dialog; opening the shape menu takes the move tool's steps (the reference selector
// back on the page); File > Information stands above Exit, not below it.
TEST_F(DrawingTools, TheShapeMenuGroupsCarryTheirOptionsAndSetups) {
  QMenu* grid = form->findChild<QMenu*>("Grid1");
  ASSERT_NE(grid, nullptr);
  Figures->ScanGrids = false;
  Figures->DynamicGrids = true;
  emit grid->aboutToShow();
  EXPECT_FALSE(Item("ScanGrids2")->isChecked());
  EXPECT_TRUE(Item("DrawGridsDynamically2")->isChecked());
  Item("ScanGrids2")->trigger();
  EXPECT_TRUE(Figures->ScanGrids);
  EXPECT_TRUE(Item("ScanGrids1")->isChecked()) << "the Options item is the same flag";
  Item("DrawGridsDynamically2")->trigger();
  EXPECT_FALSE(Figures->DynamicGrids);
  EXPECT_EQ(Figures->Template->Kind, fkGrid);
  QMenu* polygons = form->findChild<QMenu*>("Polygon1");
  ASSERT_NE(polygons, nullptr);
  Figures->Template->SetPolygonSides(7);
  emit polygons->aboutToShow();
  EXPECT_EQ(Item("SetupPolygon2")->text(), "Setup Polygon (7)");
  // The set-up items open their dialogs (cancelled here).
  for (const char* name : {"SetupGrid2", "SetupPolygon2"}) {
    SCOPED_TRACE(name);
    bool shown = false;
    QTimer::singleShot(0, [&] {
      if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        shown = true;
        d->reject();
      }
    });
    Item(name)->trigger();
    EXPECT_TRUE(shown);
  }

  Figures->Template->SetWantDimensions(true);
  form->On1->setChecked(false);
  QTimer::singleShot(0, [] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
  });
  Item("AngledText1")->trigger();
  EXPECT_TRUE(form->On1->isChecked());
  EXPECT_TRUE(Item("AngledText1")->isChecked());

  // A figure on the page, the text tool, then the shape menu: the selector is back.
  form->tbDraw->SetDown(true);
  form->tbDrawClick(form->tbDraw);
  DragOnPage(form, 100, 300, 200);
  ASSERT_EQ(Figures->Count(), 1);
  form->tbText->SetDown(true);
  form->tbTextClick(form->tbText);
  ASSERT_FALSE(Figures->Selector->isVisibleTo(form));
  QMenu* shapes = form->findChild<QMenu*>("Shapes1");
  emit shapes->aboutToShow();
  EXPECT_TRUE(Figures->Selector->isVisibleTo(form));

  const QList<QAction*> file = form->_File->actions();
  ASSERT_GE(file.indexOf(Item("Information1")), 0);
  EXPECT_LT(file.indexOf(Item("Information1")), file.indexOf(form->Exit1));

  // Undo takes the page's last figure back: the selector goes with it, as it does when the last
  // figure is deleted.
  form->tbDraw->SetDown(true);
  form->tbDrawClick(form->tbDraw);
  ASSERT_TRUE(Figures->Selector->isVisibleTo(form));
  form->tbUndo->click();
  EXPECT_EQ(Figures->Count(), 0);
  EXPECT_FALSE(Figures->Selector->isVisibleTo(form));
}

// Options > Angled Text opens the angled-text dialog; its OK gives the template the text and the
// kind chosen, Cancel changes nothing.
TEST_F(DrawingTools, AngledTextThroughItsMenuItemSetsTheTemplate) {
  auto run = [&](const char* text, bool withLine, bool ok) {
    QTimer::singleShot(0, [=] {
      auto* d = qobject_cast<TAngledTextFm*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      d->Edit1->setText(text);
      d->WithLine1->setChecked(withLine);
      (ok ? d->OKBtn : d->CancelBtn)->click();
    });
    Item("AngledText2")->trigger();
  };
  run("Hi", false, true);
  EXPECT_EQ(Figures->Template->GetText(), "Hi");
  EXPECT_EQ(Figures->Template->Kind, fkTextNoLine);
  run("Lost", true, false);
  EXPECT_EQ(Figures->Template->GetText(), "Hi");
  EXPECT_EQ(Figures->Template->Kind, fkTextNoLine);
  run("Line", true, true);
  EXPECT_EQ(Figures->Template->GetText(), "Line");
  EXPECT_EQ(Figures->Template->Kind, fkText);
}

namespace {
// The pixels of Image that Ink says are ink, cut to their bounding box; null when there are none.
template <typename F>
QImage InkMask(const QImage& image, F Ink) {
  int left = image.width(), top = image.height(), right = -1, bottom = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (Ink(x, y)) left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
  if (right < 0) return QImage();
  QImage mask(right - left + 1, bottom - top + 1, QImage::Format_Mono);
  mask.fill(0);
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x)
      if (Ink(x, y)) mask.setPixel(x - left, y - top, 1);
  return mask;
}

// Types Text into Edit key by key, as a keyboard layout gives its characters.
void TypeInto(QWidget* Edit, const QString& Text) {
  for (QChar ch : Text) {
    const int key = ch.isLetterOrNumber() && ch.unicode() < 128 ? ch.toUpper().unicode() : int(Qt::Key_unknown);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(Edit, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(Edit, &release);
  }
}
}  // namespace

// Shapes > Angled Text through its dialog and a drag on the page: the label on the page is the
// preview's character in the preview's glyph, drawn once (a refresh of the whole page changes no
// pixel of it), for Latin letters and for a Greek letter in the Symbol font; a Greek letter the
// dialog's font has not is refused with a message and never reaches the page.
TEST_F(DrawingTools, AngledTextOnThePageIsWhatThePreviewShows) {
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  struct TCase {
    const char* name;
    const char* typed;
    const char* font;  // chosen in the font dialog; null keeps the dialog's font
    std::string figureText;
  };
  const std::vector<TCase> cases = {
      {"h", "h", nullptr, "h"}, {"x", "x", nullptr, "x"}, {"alpha in Symbol", "\u03B1", "Symbol", "a"}};
  int y = 150;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    QImage preview;
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<TAngledTextFm*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      if (c.font) {
        TZQVFontDlg1::ExecuteHook = [&](TZQVFontDlg1& f) {
          f.Font = TFont(c.font, 12, 0, clBlack, std::string(c.font) == "Symbol" ? SYMBOL_CHARSET : DEFAULT_CHARSET);
          return true;
        };
        QTest::mouseClick(d->atFont, Qt::LeftButton);
        TZQVFontDlg1::ExecuteHook = nullptr;
      }
      // The label alone, without its line.
      if (d->WithLine1->isChecked())
        QTest::mouseClick(d->WithLine1, Qt::LeftButton, Qt::NoModifier, QPoint(6, d->WithLine1->height() / 2));
      d->Edit1->selectAll();
      TypeInto(d->Edit1, QString::fromUtf8(c.typed));
      preview = d->FontClrLbl1->grab().toImage();
      QTest::mouseClick(d->OKBtn, Qt::LeftButton);
    });
    Item("AngledText1")->trigger();
    ASSERT_EQ(Figures->Template->GetText(), c.figureText);
    form->tbDraw->SetDown(true);
    form->tbDrawClick(form->tbDraw);
    QWidget* page = form->MainImage;
    QCoreApplication::processEvents();
    const QImage before = page->grab().toImage();
    const int count = Figures->Count();
    QTest::mousePress(page, Qt::LeftButton, Qt::NoModifier, QPoint(100, y));
    for (int x = 150; x <= 300; x += 50) {
      QMouseEvent move(QEvent::MouseMove, QPointF(x, y), page->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(page, &move);
    }
    QTest::mouseRelease(page, Qt::LeftButton, Qt::NoModifier, QPoint(300, y));
    ASSERT_EQ(Figures->Count(), count + 1);
    QCoreApplication::processEvents();
    const QImage drawn = page->grab().toImage();
    QTest::keyClick(form, Qt::Key_F9);
    QCoreApplication::processEvents();
    const QImage refreshed = page->grab().toImage();
    // The text's ink (the selection's light blue handles aside), as drawn and after the refresh.
    const QRect band(60, y - 60, 300, 80);
    auto ink = [&](const QImage& page) {
      return InkMask(page, [&](int x, int yy) {
        return band.contains(x, yy) && qGray(page.pixel(x, yy)) < 100 && page.pixel(x, yy) != before.pixel(x, yy);
      });
    };
    const QImage onPage = ink(drawn);
    EXPECT_EQ(onPage, ink(refreshed));
    const QImage inPreview = InkMask(preview, [&](int x, int yy) { return qGray(preview.pixel(x, yy)) < 100; });
    ASSERT_FALSE(onPage.isNull());
    ASSERT_FALSE(inPreview.isNull());
    EXPECT_EQ(onPage, inPreview);
    y += 100;
  }

  // A Greek letter in a font without it: refused as it is typed, with the message.
  rec->Clear();
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<TAngledTextFm*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    TZQVFontDlg1::ExecuteHook = [](TZQVFontDlg1& f) {
      f.Font = TFont("DejaVu Serif", 12, 0, clBlack, DEFAULT_CHARSET);
      return true;
    };
    QTest::mouseClick(d->atFont, Qt::LeftButton);
    TZQVFontDlg1::ExecuteHook = nullptr;
    d->Edit1->selectAll();
    TypeInto(d->Edit1, QString::fromUtf8("b\u03B1"));
    EXPECT_EQ(d->Edit1->text(), "b");
    EXPECT_EQ(d->FontClrLbl1->text(), "b");
    QTest::mouseClick(d->OKBtn, Qt::LeftButton);
  });
  Item("AngledText1")->trigger();
  EXPECT_EQ(Figures->Template->GetText(), "b");
  ASSERT_EQ(rec->Messages().size(), 1u);
  EXPECT_EQ(rec->Messages()[0].Text, "The font DejaVu Serif has no character U+03B1 (\u03B1): it was not typed");
}
