// Figures drawn through the canvas's fast paths and the engine's kept projections and waves give
// the pixels of the plain rule: every kind, in copy and not-xor mode, with wide and dashed pens,
// the first time and drawn again; a list drawn again after a figure changed; the rubber band.
#include <gtest/gtest.h>

#include "cad/point_operations.h"
#include "cad_drawing_support.h"
#include "platform/canvas_spans.h"

namespace {

class DrawingFastPathsTest : public CadDrawTest {
protected:
  void TearDown() override {
    SetRasterFastPaths(true);
    ForgetKeptCoverage();
    CadDrawTest::TearDown();
  }
  // The image after drawing f (in the pen mode, with the pen width and style) over a noisy page.
  QImage DrawnWith(bool fast, TRealFig& f, int penMode) {
    SetRasterFastPaths(fast);
    for (int y = 0; y < Image.height(); ++y)
      for (int x = 0; x < Image.width(); ++x)
        Image.setPixel(x, y, 0xFF000000u | ((x * 7919u + y * 104729u) & 0xFFFFFF));
    Draw(f, penMode, 0, clBlue);
    SetRasterFastPaths(true);
    return Image;
  }
};

}  // namespace

TEST_F(DrawingFastPathsTest, EveryKindDrawsThePixelsOfThePlainRuleFirstAndAgain) {
  struct TPenCase {
    const char* Name;
    double Width;
    uint8_t Style;
    uint8_t Brush;
  };
  const TPenCase pens[] = {{"thin", 0, psSolid, bsSolid},
                           {"wide", 0.04, psSolid, bsSolid},
                           {"dashed", 0, psDashDot, bsClear},
                           {"hatched", 0, psSolid, bsDiagCross}};
  for (int kind = 0; kind <= MaxFigureKind; ++kind) {
    if (kind == 16) continue;  // a flood fill: no outline to keep
    for (const TPenCase& pen : pens) {
      for (const int mode : {int(pmCopy), int(pmNotXor)}) {
        auto f = ExampleFigure(*Engine, kind);
        f->PenWidth = pen.Width;
        f->PenStyle = pen.Style;
        f->BrushStyle = pen.Brush;
        f->WantDimensions = kind == 8 || kind == 5;
        ForgetKeptCoverage();
        const QImage plain = DrawnWith(false, *f, mode);
        const QImage first = DrawnWith(true, *f, mode);
        const QImage again = DrawnWith(true, *f, mode);
        ASSERT_TRUE(first == plain) << "kind " << kind << " " << pen.Name << " mode " << mode;
        ASSERT_TRUE(again == plain) << "kind " << kind << " " << pen.Name << " mode " << mode << " drawn again";
      }
    }
  }
}

TEST_F(DrawingFastPathsTest, AListDrawnAgainAfterAFigureChangedShowsTheChange) {
  SetScale(150);
  for (const int kind : {10, 25, 27, 23, 3, 8, 22}) {
    auto f = ExampleFigure(*Engine, kind);
    Engine->AddFigure(f.get());
  }
  auto drawList = [&](bool fast) {
    SetRasterFastPaths(fast);
    Image.fill(Qt::white);
    Engine->DrawAll(*Canvas, 0, 0, false);
    SetRasterFastPaths(true);
    return Image;
  };
  EXPECT_TRUE(drawList(true) == drawList(false));
  // Every figure of the list is moved, its wave changed, the view scrolled: each drawing again is
  // that of the plain rule.
  for (int step = 0; step < 3; ++step) {
    for (int i = 0; i < Engine->Count(); ++i) {
      TRealFig& f = *Engine->FigureList[size_t(i)];
      for (int n = 0; n < 4; ++n) {
        TRealXYZ p = f.Point(n);
        p.x += 0.01 * (step + 1);
        f.SetNodePoint(n, p);
      }
      TWaveRec w = f.Wave;
      w.WaveHeight[0] += 0.02;
      f.Wave = w;
    }
    const QImage fast = drawList(true);
    EXPECT_TRUE(fast == drawList(false)) << "step " << step;
  }
  SetRasterFastPaths(true);
  Image.fill(Qt::white);
  Engine->DrawAll(*Canvas, 7, 3, false);
  const QImage scrolled = Image;
  SetRasterFastPaths(false);
  Image.fill(Qt::white);
  Engine->DrawAll(*Canvas, 7, 3, false);
  EXPECT_TRUE(scrolled == Image);
}

TEST_F(DrawingFastPathsTest, TheRubberBandDrawnTwiceFromKeptCoverageLeavesThePage) {
  for (const int kind : {10, 25, 27, 23, 3, 8, 22, 54}) {
    auto f = ExampleFigure(*Engine, kind);
    Image.fill(Qt::white);
    Canvas->Pen.Color = clRed;
    Canvas->Ellipse(10, 10, 150, 120);
    const QImage before = Image;
    for (int move = 0; move < 6; ++move) {
      TMeasureRec m;
      // Shown, then taken off at the next move, as the mouse drags it; every other move goes back.
      for (int n = 0; n < 4; ++n) {
        TRealXYZ p = f->Point(n);
        p.x += move % 2 ? 0.05 : -0.05;
        f->SetNodePoint(n, p);
      }
      Draw(*f, pmNotXor, 2);
      Draw(*f, pmNotXor, 2);
      ASSERT_TRUE(Image == before) << "kind " << kind << " move " << move;
    }
  }
}

TEST_F(DrawingFastPathsTest, AListDrawnAtOtherPlacesGivesThePixelsOfTheSameListNeverDrawnBefore) {
  // World units of 1/256 at 128 pixels a unit: nodes on half pixels, which round to even and so
  // land otherwise relative to the view one pixel further on, and nodes inside pixels.
  SetScale(128);
  auto makeList = [&](TZQVCad& engine) {
    const double h = 1.0 / 256;
    std::vector<std::unique_ptr<TRealFig>> list;
    list.push_back(Figure(1, {{129 * h, 129 * h}, {0, 0}, {385 * h, 255 * h}}));
    list.push_back(Figure(10, {{131 * h, 301 * h}, {0, 0}, {171 * h, 301 * h}}));
    list.push_back(Figure(4, {{51 * h, 401 * h}, {0, 0}, {203 * h, 333 * h}}));
    list.push_back(Figure(3, {{0.3001, 1.2003}, {0, 0}, {1.1, 0.7}}));
    list.push_back(Figure(25, {{1.31, 1.01}, {0, 0}, {1.5, 1.2}}));
    for (auto& f : list) engine.AddFigure(f.get());
    return list;
  };
  auto drawList = [&](TZQVCad& engine, int dx, int dy) {
    Image.fill(Qt::white);
    engine.DrawAll(*Canvas, dx, dy, false);
    return Image;
  };
  struct TOffset {
    int X, Y;
  };
  for (const TOffset d : {TOffset{1, 0}, TOffset{0, 1}, TOffset{1, 1}, TOffset{-3, 2}, TOffset{40, -17}}) {
    const auto list = makeList(*Engine);
    drawList(*Engine, 0, 0);
    const QImage moved = drawList(*Engine, d.X, d.Y);
    // The same figures in another engine: nothing of theirs was worked out before.
    TZQVCad fresh(nullptr, 16, 96, 96);
    fresh.Ready = true;
    fresh.BackgroundColor = clWhite;
    fresh.Mapping = Engine->Mapping;
    const auto freshList = makeList(fresh);
    EXPECT_TRUE(moved == drawList(fresh, d.X, d.Y)) << "moved by " << d.X << ", " << d.Y;
    Engine->Clear();
  }
}

TEST_F(DrawingFastPathsTest, WavesDrawnAtOtherPlacesGiveThePixelsOfTheSameWavesNeverDrawnBefore) {
  // A wave made again with the mapping moved by whole pixels is the kept wave moved (a sum of two
  // waves and a rotated wave are made anew): every wave kind, plain and rotated, its first node
  // inside a pixel and on a half pixel, drawn at other places against the same figure in an
  // engine that never drew it. Waves are kept by the figure's address: every figure stays in its
  // engine to the end, so none meets another's kept wave.
  SetScale(128);
  std::vector<std::unique_ptr<TZQVCad>> engines;
  auto add = [](TZQVCad& engine, int kind, int rotation, bool half) {
    auto f = ExampleFigure(engine, kind);
    f->Wave.Rotation = rotation;
    if (half) f->SetNodePoint(0, {77.0 / 256, 257.0 / 256, 0});
    UpdateFigurePoints(*f);
    engine.AddFigure(f.get());
    return engine.Count() - 1;
  };
  auto draw = [&](TZQVCad& engine, int index, int dx, int dy) {
    Image.fill(Qt::white);
    engine.Draw(*Canvas, dx, dy, index, index, false);
    return Image;
  };
  struct TOffset {
    int X, Y;
  };
  for (int kind = 27; kind <= 37; ++kind)
    for (int rotation : {0, 30})
      for (bool half : {false, true}) {
        const int index = add(*Engine, kind, rotation, half);
        draw(*Engine, index, 0, 0);
        auto& fresh = *engines.emplace_back(std::make_unique<TZQVCad>(nullptr, 16, 96, 96));
        fresh.Ready = true;
        fresh.BackgroundColor = clWhite;
        fresh.Mapping = Engine->Mapping;
        for (const TOffset d : {TOffset{1, 0}, TOffset{0, 1}, TOffset{-3, 2}, TOffset{40, -17}}) {
          const QImage moved = draw(*Engine, index, d.X, d.Y);
          EXPECT_TRUE(moved == draw(fresh, add(fresh, kind, rotation, half), d.X, d.Y))
              << "kind " << kind << " rotated " << rotation << (half ? " on a half pixel" : "") << " moved by " << d.X
              << ", " << d.Y;
        }
      }
}

TEST_F(DrawingFastPathsTest, ArrayedCopiesWithWidePensGiveThePixelsOfThePlainRuleAtEveryScale) {
  // The array command's page: a circle, a line, a sine wave and a grid with wide pens, copied 6 x 5
  // times a fraction of a pixel apart from whole steps, at scales that zoom in. Copies of the same
  // outline a whole number of pixels apart take the first one's kept coverage, moved; what they
  // show must be what the plain rule draws for each, at every scale, the first time and again.
  for (const int scale : {100, 150, 200, 237}) {
    SetScale(scale);
    std::vector<std::unique_ptr<TRealFig>> base;
    base.push_back(Figure(fkCircle, {{0.10, 1.90}, {0, 0}, {0.16, 1.88}}));
    base.push_back(Figure(fkLine, {{0.02, 1.70}, {0, 0}, {0.28, 1.75}}));
    base.push_back(Figure(fkGrid, {{0.18, 1.97}, {0, 0}, {0.29, 1.86}}));
    auto wave = ExampleFigure(*Engine, fkSineWave);
    wave->SetNodePoint(0, {0.02, 1.80, 0});
    wave->SetNodePoint(2, {0.28, 1.80, 0});
    TWaveRec w = wave->Wave;
    w.WaveWidth[0] = 0.08, w.WaveHeight[0] = 0.04;
    wave->SetWaveRec(w);
    UpdateFigurePoints(*wave);
    base.push_back(std::move(wave));
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 6; ++c)
        for (const auto& f : base) {
          TRealFig copy(Engine.get());
          copy.Assign(*f);
          copy.PenWidth = 0.025;
          MoveFigure(Engine->Mapping, copy, c * 0.3037, r * 0.3513);
          Engine->AddFigure(&copy);
        }
    auto drawn = [&](bool fast) {
      SetRasterFastPaths(fast);
      Image.fill(Qt::white);
      Engine->DrawAll(*Canvas, 0, 0, false);
      SetRasterFastPaths(true);
      return Image.copy();
    };
    ForgetKeptCoverage();
    const QImage first = drawn(true);
    const QImage again = drawn(true);
    const QImage plain = drawn(false);
    EXPECT_TRUE(first == plain) << "scale " << scale;
    EXPECT_TRUE(again == plain) << "scale " << scale << " drawn again";
    Engine->Clear();
  }
}
