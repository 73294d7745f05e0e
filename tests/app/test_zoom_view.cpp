// The Zoom menu on the shown main window: the zoomed page painted part by part as it comes into
// view shows what one composition of it draws; zooming keeps the spot under the reference square in
// place and the figures beside it in view, Full Size shows again what the zoomed view showed, one
// item is ticked for the level in use (Full Size only at full size), the status bar shows the
// level, and the toggle goes to the last level picked in every later run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <functional>

#include "app/main_window_fixture.h"
#include "app/print_preview.h"
#include "cad/engine.h"
#include "cad/mapping.h"
#include "cad/selectors.h"
#include "cad/zoom.h"
#include "helpers/page_surface.h"
#include "helpers/speed_button.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "text/page_geometry.h"

namespace {

struct ZoomView : MainWindowFixture {
  TForm1* form = nullptr;
  void SetUp() override {
    MainWindowFixture::SetUp();
    for (const char* f : {"PageIni.ini", "ChildFms.ini"}) std::remove((AppDir() + f).c_str());
  }
  TForm1* Start(int width = 700, int height = 600) {
    form = CreateStartupWindows();
    form->resize(width, height);
    form->show();
    QApplication::processEvents();
    return form;
  }
  // Closes the window as the user does (No to every question); the close writes the settings.
  void Close() {
    rec->DefaultAnswer = mrNo;
    ASSERT_TRUE(form->close());
    rec->DefaultAnswer = 0;
    FreeStartupWindows();
    form = nullptr;
  }
  QAction* Item(const char* name) {
    auto* a = form->findChild<QAction*>(name);
    EXPECT_NE(a, nullptr) << name;
    return a;
  }
  // A solid yellow rectangle drawn with the drawing tool, page pixels at full size.
  void DrawFilledRectangle(TPoint from, TPoint to) {
    form->tbDraw->SetDown(true);
    form->tbDraw->click();
    Figures->Template->SetKind(5);
    Figures->Template->SetPenColor(clBlack);
    Figures->Template->SetBrushColor(clYellow);
    Figures->Template->SetBrushStyle(uint8_t(bsSolid));
    Figures->CurrentFigure->Assign(*Figures->Template);
    form->MainImageMouseDown(Qt::LeftButton, Qt::NoModifier, from.X, from.Y);
    form->MainImageMouseMove(Qt::LeftButton, Qt::NoModifier, (from.X + to.X) / 2, (from.Y + to.Y) / 2);
    form->MainImageMouseUp(Qt::LeftButton, Qt::NoModifier, to.X, to.Y);
  }
  QPoint Scroll() const {
    return {form->ScrollBox1->horizontalScrollBar()->value(), form->ScrollBox1->verticalScrollBar()->value()};
  }
  // The page image's part in view.
  QRect Shown() const {
    const QWidget* viewport = form->ScrollBox1->viewport();
    return QRect(Scroll(), viewport->size()) & QRect(0, 0, form->MainImage->width(), form->MainImage->height());
  }
  // Where a world point is in the view.
  QPoint InView(TRealPoint p) const {
    const TPoint at = WorldToScreen(Figures->Mapping, p);
    return QPoint(at.X, at.Y) - Scroll();
  }
  TRealPoint WorldUnder(QPoint view) const {
    const QPoint at = view + Scroll();
    return {double(ScreenToWorldX(Figures->Mapping, at.x())), double(ScreenToWorldY(Figures->Mapping, at.y()))};
  }
  QPoint SquareCentre() const { return Figures->Selector->geometry().center(); }
  // Pixels of the page image in view that have the colour.
  int ShownPixels(QRgb colour) const {
    const QImage& img = form->MainImage->Bitmap().Image();
    const QRect r = Shown();
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); y += 2)
      for (int x = r.left(); x <= r.right(); x += 2) n += (img.pixel(x, y) & 0xFFFFFF) == colour;
    return n;
  }
  // What the view shows of the zoomed page, painted as the view shows it (the page image's own
  // painting, without the image objects and the square over it).
  QImage Painted() const {
    const QRect r = Shown();
    QImage out(r.size(), QImage::Format_RGB32);
    form->MainImage->render(&out, QPoint(), QRegion(r), QWidget::DrawWindowBackground);
    return out;
  }
  // The whole page image as one composition draws it (the bitmap's own pixels, which it leaves
  // to the image when it goes).
  QImage WholeComposition() const {
    TBitmap page(form->MainImage->width(), form->MainImage->height(), pf24bit);
    form->ComposePage(page.Canvas());
    return page.Image();
  }
  static int DifferentPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) n += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
    return n;
  }
  // Figures all over the page and a few lines of text.
  void FillPage() {
    const int w = PageWidth, h = PageHeight;
    DrawFilledRectangle({20, 20}, {90, 70});
    DrawFilledRectangle({w / 2 - 40, h / 2 - 30}, {w / 2 + 40, h / 2 + 30});
    DrawFilledRectangle({w - 120, h - 90}, {w - 30, h - 20});
    DrawFilledRectangle({w - 100, 40}, {w - 20, 120});
    DrawFilledRectangle({30, h - 110}, {110, h - 30});
    for (int i = 1; i < 400; ++i) form->CharCodes[size_t(i)] = i % 60 == 0 ? 0 : uint8_t('a' + i % 26);
    form->LayoutTextCells();
    form->RefreshAllImages(nullptr, true);
  }
  // The image (showing the page image from origin on) with a square of 7 x 7 pixels around each
  // of the points painted over in one colour.
  static QImage WithoutMarkers(QImage img, const std::vector<QPoint>& points, QPoint origin = {}) {
    for (const QPoint p : points)
      for (int y = p.y() - 3; y <= p.y() + 3; ++y)
        for (int x = p.x() - 3; x <= p.x() + 3; ++x)
          if (img.rect().contains(x - origin.x(), y - origin.y())) img.setPixel(x - origin.x(), y - origin.y(), 0xFF00FF);
    return img;
  }
  // A mouse event on the page image as the window system delivers it (image pixels).
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(at), form->MainImage->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(form->MainImage, &e);
  }
  // Zoomed to "8" at the page's top left: only the part in view and its margin are composed.
  void ZoomToEight() {
    Item("Z8")->trigger();
    ScrollTo(0, 0);
    ASSERT_FALSE(form->MainImage->Owed().isEmpty());
  }
  // Scrolls the view through its scroll bars to fractions of their ranges.
  void ScrollTo(double fx, double fy) {
    QScrollBar* h = form->ScrollBox1->horizontalScrollBar();
    QScrollBar* v = form->ScrollBox1->verticalScrollBar();
    h->setValue(h->minimum() + int(fx * (h->maximum() - h->minimum())));
    v->setValue(v->minimum() + int(fy * (v->maximum() - v->minimum())));
    QApplication::processEvents();
  }
};

// Zoomed in, every part of the page brought into view through the scroll bars is painted as the
// whole zoomed page composed at once shows it, and so is the whole page image read afterwards (as
// the exports, the page copy and the colour picker read it).
TEST_F(ZoomView, EveryPartOfTheZoomedPageShowsWhatTheWholeCompositionDraws) {
  Start();
  FillPage();
  ASSERT_EQ(Figures->Count(), 5);
  for (const char* level : {"Z7", "Z8", "Z9", "Z12"}) {
    SCOPED_TRACE(level);
    Item(level)->trigger();
    QApplication::processEvents();
    const QImage whole = WholeComposition();
    for (const double fy : {0.0, 0.5, 1.0})
      for (const double fx : {0.0, 0.5, 1.0}) {
        ScrollTo(fx, fy);
        EXPECT_EQ(DifferentPixels(Painted(), whole.copy(Shown())), 0) << "scrolled to " << fx << ", " << fy;
      }
    EXPECT_EQ(DifferentPixels(form->MainImage->Bitmap().Image(), whole), 0);
    form->FullSize1->trigger();
  }
  EXPECT_TRUE(rec->Texts().empty()) << rec->Texts()[0];
}

// Zoomed to "8" right after the zoom, a selection band dragged with the mouse from the part in
// view far into the page not composed yet, with the view scrolled under the band while it shows,
// is drawn and erased (by xor) over exactly what the whole composition draws: once the band is
// gone the whole page image and every part scrolled to are that composition. So is a figure drawn
// with the mouse there (its outline drawn and erased by xor as the mouse moves, the node markers
// beside it): afterwards every pixel is what the whole composition with the new figure draws.
TEST_F(ZoomView, DrawingWithTheMouseOverTheZoomedPageLeavesWhatTheWholeCompositionDraws) {
  Start();
  FillPage();
  struct Drag {
    const char* name;
    TZQVSpeedButton* tool;
    std::vector<QPoint> path;
    QPointF scrollMidway;
  };
  const Drag drags[] = {
      {"selection band", form->tbSelect, {{800, 100}, {1500, 1400}, {1300, 1700}, {1310, 1690}}, {0.3, 0.3}},
      {"selection band back over the view", form->tbSelect, {{1600, 1500}, {2400, 900}, {300, 200}, {350, 260}},
       {0.5, 0.35}},
      {"figure", form->tbDraw, {{600, 500}, {1800, 1500}, {1400, 1900}, {1450, 1950}}, {0.4, 0.45}},
  };
  for (const Drag& d : drags) {
    SCOPED_TRACE(d.name);
    ZoomToEight();
    if (HasFatalFailure()) return;
    d.tool->SetDown(true);
    d.tool->click();
    if (d.tool == form->tbDraw) {
      Figures->Template->SetKind(5);
      Figures->Template->SetBrushStyle(uint8_t(bsClear));
      Figures->CurrentFigure->Assign(*Figures->Template);
    }
    const int figures = Figures->Count();
    std::vector<QPoint> markers;
    Mouse(QEvent::MouseButtonPress, d.path[0], Qt::LeftButton, Qt::LeftButton);
    for (size_t i = 1; i < d.path.size(); ++i) {
      Mouse(QEvent::MouseMove, d.path[i], Qt::NoButton, Qt::LeftButton);
      if (i == 1) ScrollTo(d.scrollMidway.x(), d.scrollMidway.y());
    }
    Mouse(QEvent::MouseButtonRelease, d.path.back(), Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
    // The drag composed what it drew over and what came into view, not the whole zoomed page.
    EXPECT_FALSE(form->MainImage->Owed().isEmpty());
    if (d.tool == form->tbSelect) {
      // The band shows over the whole composition, xor-drawn once.
      ASSERT_TRUE(SelectionRectShown);
      TBitmap banded(form->MainImage->width(), form->MainImage->height(), pf24bit);
      form->ComposePage(banded.Canvas());
      form->DrawDragRect(banded.Canvas(), false, SelectionRect.TopLeft(), SelectionRect.BottomRight());
      EXPECT_EQ(DifferentPixels(form->MainImage->Bitmap().Image(), banded.Image()), 0) << "with the band";
      // A click beside the band takes it away (and the selection with it).
      ScrollTo(0.2, 0.6);
      Mouse(QEvent::MouseButtonPress, {40, 3000}, Qt::LeftButton, Qt::LeftButton);
      Mouse(QEvent::MouseButtonRelease, {40, 3000}, Qt::LeftButton, Qt::NoButton);
      QApplication::processEvents();
      ASSERT_FALSE(SelectionRectShown);
    } else {
      ASSERT_EQ(Figures->Count(), figures + 1);
      // The new rectangle keeps its node markers (corners, middles of the sides, centre) until the
      // page is drawn anew: they are left out of the comparison.
      const QPoint a = d.path.front(), b = d.path.back(), m = (a + b) / 2;
      for (const int y : {a.y(), m.y(), b.y()})
        for (const int x : {a.x(), m.x(), b.x()}) markers.push_back({x, y});
      // Back to the text tool.
      form->tbText->SetDown(true);
      form->tbTextClick(form->tbText);
      QApplication::processEvents();
    }
    const QImage whole = WholeComposition();
    for (const double fy : {0.0, 0.5, 1.0})
      for (const double fx : {0.0, 0.5, 1.0}) {
        ScrollTo(fx, fy);
        const QRect shown = Shown();
        EXPECT_EQ(DifferentPixels(WithoutMarkers(Painted(), markers, shown.topLeft()),
                                  WithoutMarkers(whole.copy(shown), markers, shown.topLeft())),
                  0)
            << "scrolled to " << fx << ", " << fy;
      }
    EXPECT_EQ(DifferentPixels(WithoutMarkers(form->MainImage->Bitmap().Image(), markers), WithoutMarkers(whole, markers)),
              0);
    form->FullSize1->trigger();
  }
  EXPECT_TRUE(rec->Texts().empty()) << rec->Texts()[0];
}

// At full size a page change composes the whole page: after figures drawn with the mouse, text
// typed, an undo and a redraw the page image is what one composition draws; and a composition
// leaves the page canvas's own pen, brush and font as they were.
TEST_F(ZoomView, AtFullSizeEachChangeShowsWhatTheWholeCompositionDraws) {
  Start();
  TCanvas& canvas = form->MainImage->ComposedBitmap().Canvas();
  const auto setState = [&] {
    canvas.Pen = TPen{clMaroon, 3, psDash, pmMerge};
    canvas.Brush = TBrush{clTeal, bsCross};
    canvas.Font.Color = clOlive;
  };
  const auto check = [&](const char* when, bool stateKept) {
    SCOPED_TRACE(when);
    QApplication::processEvents();
    EXPECT_EQ(DifferentPixels(form->MainImage->Bitmap().Image(), WholeComposition()), 0);
    if (!stateKept) return;
    EXPECT_TRUE(canvas.Pen == (TPen{clMaroon, 3, psDash, pmMerge}));
    EXPECT_TRUE(canvas.Brush == (TBrush{clTeal, bsCross}));
    EXPECT_EQ(canvas.Font.Color, clOlive);
  };
  FillPage();
  check("figures and text", false);
  setState();
  form->tbUndo->click();
  check("undone", true);
  form->tbText->SetDown(true);
  form->tbTextClick(form->tbText);
  QTest::keyClicks(form, "typed");
  check("typed", false);
  setState();
  form->RefreshAllImages(form, false);
  check("drawn anew", true);
  EXPECT_TRUE(rec->Texts().empty()) << rec->Texts()[0];
}

// Calls of the zoomed page image's canvas, each right after the zoom (the part in view composed,
// the rest owed) and in turn: each one's pixels, and the whole image afterwards, are what the same
// calls draw over the whole composition.
TEST_F(ZoomView, EachCallOfTheZoomedPagesCanvasFindsTheWholeCompositionUnderIt) {
  Start();
  FillPage();
  using Call = std::function<void(TCanvas&)>;
  const auto xorBand = [](TRect r) {
    return [r](TCanvas& c) {
      c.Pen = TPen{clBlack, 1, psDot, pmNotXor};
      c.Brush.Style = bsClear;
      c.Rectangle(r);
    };
  };
  const auto fill = [](TRect r, TColor colour) {
    return [r, colour](TCanvas& c) {
      c.Brush = TBrush{colour, bsSolid};
      c.FillRect(r);
    };
  };
  const auto line = [](TPoint a, TPoint b, int width, TPenMode mode) {
    return [=](TCanvas& c) {
      c.Pen = TPen{clRed, width, psSolid, mode};
      c.MoveTo(a.X, a.Y);
      c.LineTo(b.X, b.Y);
    };
  };
  // Reads a pixel as the colour picker does and draws it in the part in view.
  const auto copyPixel = [](TPoint at, TPoint to) {
    return [at, to](TCanvas& c) { c.SetPixel(to.X, to.Y, c.Pixel(at.X, at.Y)); };
  };
  struct Case {
    const char* name;
    std::vector<Call> calls;
  };
  const Case cases[] = {
      {"a fill in the part not composed", {fill(TRect(2600, 3000, 2700, 3080), clBlue)}},
      {"a fill straddling the composed part", {fill(TRect(800, 700, 1200, 1100), clBlue)}},
      {"a wide line from the view far out", {line({300, 300}, {2500, 2300}, 9, pmCopy)}},
      {"a pixel read far out", {copyPixel({2650, 3040}, {5, 5}), copyPixel({2000, 1200}, {7, 5})}},
      {"xor twice far out", {xorBand(TRect(1400, 1300, 2100, 2000)), xorBand(TRect(1400, 1300, 2100, 2000))}},
      {"xor, a fill beside it, xor again",
       {xorBand(TRect(1000, 900, 1700, 1600)), fill(TRect(1650, 700, 2600, 1000), clLime),
        line({900, 1500}, {1900, 1800}, 3, pmXor), xorBand(TRect(1000, 900, 1700, 1600))}},
      {"a flood fill of the background", {[](TCanvas& c) {
         c.Brush = TBrush{clAqua, bsSolid};
         c.FloodFill(3000, 3000, c.Pixel(3000, 3000), fsSurface);
       }}},
      {"text far out", {[](TCanvas& c) {
         c.Font.Color = clPurple;
         c.Brush.Style = bsClear;
         c.TextOut(2200, 2600, "far out");
       }}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ZoomToEight();
    if (HasFatalFailure()) return;
    TBitmap expected(form->MainImage->width(), form->MainImage->height(), pf24bit);
    form->ComposePage(expected.Canvas());
    for (const Call& call : k.calls) {
      call(form->MainImage->Canvas());
      call(expected.Canvas());
      // A part painted in between composes what it shows, and never again what the calls drew on.
      ScrollTo(0.35, 0.35);
    }
    EXPECT_EQ(DifferentPixels(form->MainImage->Bitmap().Image(), expected.Image()), 0);
    form->FullSize1->trigger();
  }
}

// A part of the zoomed page that comes into view while a print preview shows (printing draws the
// figures at the paper's scale meanwhile) is painted at the zoom the view shows.
TEST_F(ZoomView, APartScrolledIntoViewDuringAPrintPreviewShowsTheZoomedPage) {
  Start();
  FillPage();
  Item("Z9")->trigger();
  ScrollTo(0, 0);
  const QImage whole = WholeComposition();
  QImage painted;
  QRect shown;
  int previews = 0;
  PrintPreviewHook = [&](TPrintPreview&) {
    ++previews;
    ScrollTo(1, 1);
    shown = Shown();
    painted = Painted();
    return 0;
  };
  form->PrintPreview1->trigger();
  ASSERT_EQ(previews, 1);
  EXPECT_EQ(DifferentPixels(painted, whole.copy(shown)), 0);
  EXPECT_EQ(DifferentPixels(form->MainImage->Bitmap().Image(), whole), 0);
}

// A new page while zoomed in (File > New, File > Open) shows, in the part in view and in every
// part scrolled to afterwards, what one composition of the whole page draws; so do a figure and
// text added at the zoom afterwards, and the whole page image read at the end.
TEST_F(ZoomView, ANewPageWhileZoomedInShowsWhatTheWholeCompositionDraws) {
  Start();
  FillPage();
  QTemporaryDir dir;
  const std::string saved = dir.filePath("zoomed.zqv").toStdString();
  ASSERT_TRUE(form->SaveFile(form, saved));
  const auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    const QImage whole = WholeComposition();
    EXPECT_EQ(DifferentPixels(Painted(), whole.copy(Shown())), 0) << "the part in view";
    for (const double fy : {0.0, 0.5, 1.0})
      for (const double fx : {0.0, 1.0}) {
        ScrollTo(fx, fy);
        EXPECT_EQ(DifferentPixels(Painted(), whole.copy(Shown())), 0) << "scrolled to " << fx << ", " << fy;
      }
    EXPECT_EQ(DifferentPixels(form->MainImage->Bitmap().Image(), whole), 0);
  };
  const auto zoomAndType = [&] {
    Item("Z7")->trigger();
    ScrollTo(0.5, 0.5);
    form->tbText->SetDown(true);
    form->tbTextClick(form->tbText);
    QApplication::processEvents();
  };
  zoomAndType();
  rec->DefaultAnswer = mrNo;
  form->findChild<QAction*>("New1")->trigger();
  QApplication::processEvents();
  ASSERT_EQ(Figures->Count(), 0);
  check("File > New");
  zoomAndType();
  DrawFilledRectangle({40, 40}, {120, 90});
  form->tbText->SetDown(true);
  form->tbTextClick(form->tbText);
  QTest::keyClicks(form, "new page");
  QApplication::processEvents();
  check("drawn and typed at the zoom");
  zoomAndType();
  DocumentDialogHook = [&](const std::string&, const std::string&) { return saved; };
  form->_Open->trigger();
  DocumentDialogHook = nullptr;
  QApplication::processEvents();
  ASSERT_EQ(Figures->Count(), 5);
  check("File > Open");
}

// The square stays where it is and still marks the same spot of the drawing; a rectangle beside
// it stays in view at every level; back at full size, after scrolling the zoomed view, the spot
// under the square is in view again with the rectangle.
TEST_F(ZoomView, ZoomKeepsTheSpotUnderTheReferenceSquareAndTheFiguresBesideIt) {
  for (const char* level : {"Z7", "Z9", "Z12"}) {
    SCOPED_TRACE(level);
    Start();
    rec->Clear();
    DrawFilledRectangle({296, 300}, {340, 330});
    ASSERT_EQ(Figures->Count(), 1);
    Figures->Selector->show();
    const QSize half = Figures->Selector->size() / 2;
    Figures->Selector->move(QPoint(292, 315) - QPoint(half.width(), half.height()));
    ASSERT_EQ(Scroll(), QPoint(0, 0));
    const QPoint square = SquareCentre();
    const TRealPoint spot = WorldUnder(square);
    ASSERT_GT(ShownPixels(0xFFFF00), 0);

    Item(level)->trigger();
    ASSERT_NE(Figures->ZoomLevel(), 4);
    EXPECT_EQ(SquareCentre(), square);
    const QPoint moved = InView(spot) - square;
    EXPECT_LE(std::abs(moved.x()), 1) << moved.x();
    EXPECT_LE(std::abs(moved.y()), 1) << moved.y();
    EXPECT_GT(ShownPixels(0xFFFF00), 0) << "the rectangle beside the square left the view";

    // Scrolled a little, then back to full size: the spot now under the square comes back under it.
    form->ScrollBox1->horizontalScrollBar()->setValue(form->ScrollBox1->horizontalScrollBar()->value() + 30);
    form->ScrollBox1->verticalScrollBar()->setValue(form->ScrollBox1->verticalScrollBar()->value() + 20);
    const TRealPoint looked = WorldUnder(square);
    form->FullSize1->trigger();
    ASSERT_EQ(Figures->ZoomLevel(), 4);
    EXPECT_TRUE(Shown().contains(InView(looked) + Scroll())) << "the spot looked at is out of view";
    const QPoint back = InView(looked) - square;
    EXPECT_LE(std::abs(back.x()), 2) << back.x();
    EXPECT_LE(std::abs(back.y()), 2) << back.y();
    EXPECT_GT(ShownPixels(0xFFFF00), 0) << "the rectangle is out of view at full size";
    EXPECT_TRUE(rec->Texts().empty()) << rec->Texts()[0];
    Close();
  }
}

// Without the square in view the middle of the view stays in the middle.
TEST_F(ZoomView, WithoutTheSquareZoomKeepsTheMiddleOfTheView) {
  Start();
  form->tbText->SetDown(true);
  form->tbTextClick(form->tbText);
  ASSERT_FALSE(Figures->Selector->isVisible());
  form->ScrollBox1->verticalScrollBar()->setValue(200);
  const QSize view = form->ScrollBox1->viewport()->size();
  const QPoint middle(std::min(view.width(), form->MainImage->width()) / 2, view.height() / 2);
  const TRealPoint spot = WorldUnder(middle);
  Item("Z8")->trigger();
  const QPoint moved = InView(spot) - middle;
  EXPECT_LE(std::abs(moved.x()), 1) << moved.x();
  EXPECT_LE(std::abs(moved.y()), 1) << moved.y();
  form->Toggles1->trigger();
  ASSERT_EQ(Figures->ZoomLevel(), 4);
  EXPECT_EQ(form->ScrollBox1->verticalScrollBar()->value(), 200);
}

// Zoomed and straight back, by the menu (a level, then Full Size) or by Ctrl+Z twice, without
// scrolling in between: the view shows exactly what it showed, whether the level zooms in or out,
// with or without the reference square in view, from the page's top or from a scrolled view; and
// zooming there again shows the zoomed view as the first time.
TEST_F(ZoomView, ThereAndBackShowsTheSameView) {
  Start();
  struct Way {
    const char* name;
    std::function<void(const char* level)> there, back;
  };
  const auto ctrlZ = [this](const char*) { QTest::keyClick(form, Qt::Key_Z, Qt::ControlModifier); };
  const Way ways[] = {
      {"menu", [this](const char* level) { Item(level)->trigger(); }, [this](const char*) { form->FullSize1->trigger(); }},
      {"Ctrl+Z", ctrlZ, ctrlZ},
  };
  for (const bool square : {false, true}) {
    if (square) {
      form->tbDraw->SetDown(true);
      form->tbDraw->click();
    } else {
      form->tbText->SetDown(true);
      form->tbTextClick(form->tbText);
    }
    ASSERT_EQ(Figures->Selector->isVisible(), square);
    for (const Way& way : ways)
      for (const char* level : {"Z1", "Z8", "Z12"})
        for (const QPoint start : {QPoint(0, 0), QPoint(40, 230)}) {
          SCOPED_TRACE(std::string(way.name) + " " + level + (square ? " with the square" : "") + " from " +
                       std::to_string(start.x()) + "," + std::to_string(start.y()));
          // The toggle's level is the last one picked from the menu.
          Item(level)->trigger();
          form->FullSize1->trigger();
          form->ScrollBox1->horizontalScrollBar()->setValue(start.x());
          form->ScrollBox1->verticalScrollBar()->setValue(start.y());
          QApplication::processEvents();
          ASSERT_EQ(Scroll(), start);
          const QImage before = Painted();
          way.there(level);
          ASSERT_NE(Figures->ZoomLevel(), 4);
          const QPoint zoomed = Scroll();
          way.back(level);
          ASSERT_EQ(Figures->ZoomLevel(), 4);
          EXPECT_EQ(Scroll(), start) << "back at " << Scroll().x() << "," << Scroll().y();
          EXPECT_EQ(DifferentPixels(Painted(), before), 0);
          way.there(level);
          EXPECT_EQ(Scroll(), zoomed);
          way.back(level);
        }
  }
}

// After every step the item of the level in use is the only one ticked, Full Size is ticked
// exactly at full size, and the status bar shows the level where a narrow window still shows it.
TEST_F(ZoomView, TheLevelInUseIsTickedAndShownInTheStatusBar) {
  Start(640, 480);
  auto* panel = form->StatusBar1->findChild<QLabel*>("ZoomLevelPanel");
  ASSERT_NE(panel, nullptr);
  struct Step {
    const char* item;
    int level;
  };
  const Step steps[] = {{"Z1", 0},       {"FullSize1", 4}, {"Z12", 11}, {"Toggles1", 4}, {"Toggles1", 11},
                        {"Toggles1", 4}, {"Z8", 7},        {"Z5", 4},   {"Toggles1", 7}, {"FullSize1", 4}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.item);
    Item(s.item)->trigger();
    QApplication::processEvents();
    ASSERT_EQ(Figures->ZoomLevel(), s.level);
    for (int n = 1; n <= 12; ++n)
      EXPECT_EQ(Item(("Z" + std::to_string(n)).c_str())->isChecked(), n - 1 == s.level) << n;
    EXPECT_EQ(form->FullSize1->isChecked(), s.level == 4);
    EXPECT_EQ(panel->text().toStdString(), std::string("View:") + ZoomCaptions[size_t(s.level)]);
    // In view: inside the window, wide enough for its text.
    EXPECT_TRUE(panel->isVisible());
    const QRect r(panel->mapTo(form, QPoint(0, 0)), panel->size());
    EXPECT_TRUE(form->rect().contains(r)) << r.x() << "," << r.y() << " " << r.width();
    EXPECT_GE(panel->contentsRect().width(), panel->fontMetrics().horizontalAdvance(panel->text()));
  }
}

// The toggle (Ctrl+Z) goes to the last level picked, also in a run after one that never zoomed.
TEST_F(ZoomView, TheToggleGoesToTheLastLevelPickedInEveryRun) {
  Start();
  Item("Z8")->trigger();
  form->FullSize1->trigger();
  Close();
  // A run that never zooms: its close keeps the level for the next.
  Start();
  EXPECT_TRUE(Item("Z5")->isChecked());
  EXPECT_TRUE(form->FullSize1->isChecked());
  Close();
  Start();
  QTest::keyClick(form, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Figures->ZoomLevel(), 7);
  QTest::keyClick(form, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Figures->ZoomLevel(), 4);
  Close();
  // A level picked later is the one the next run goes to.
  Start();
  Item("Z3")->trigger();
  form->Toggles1->trigger();
  Close();
  Start();
  form->Toggles1->trigger();
  EXPECT_EQ(Figures->ZoomLevel(), 2);
}

}  // namespace
