// The raster canvas's fast paths (coverage as spans, our own scanline fill, coverage kept per call)
// against its plain rule (byte masks, fills rasterised by QPainter): the same pixels, call for
// call, on the first drawing and on a drawing again from what was kept.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <set>

#include "platform/canvas.h"
#include "platform/canvas_spans.h"

namespace {

// The fast paths on for the length of a test, whatever the test sets meanwhile.
struct TFastPathsScope {
  TFastPathsScope() { ForgetKeptCoverage(); }
  ~TFastPathsScope() {
    SetRasterFastPaths(true);
    ForgetKeptCoverage();
  }
};

QImage NoisyImage(int w, int h, uint32_t seed) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      img.setPixel(x, y, 0xFF000000u | (seed >> 8));
    }
  return img;
}

// What QPainter strokes of a polyline on a copy of an image: a solid navy pen of the width, round
// ends and joins, through the pixel centres.
QImage PainterStroke(const QImage& on, const std::vector<TPoint>& pts, int width) {
  QImage painted = on.copy();
  QPainter p(&painted);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(QColor(0, 0, 128), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QPainterPath path(QPointF(pts[0].X + 0.5, pts[0].Y + 0.5));
  for (size_t i = 1; i < pts.size(); ++i) path.lineTo(pts[i].X + 0.5, pts[i].Y + 0.5);
  p.drawPath(path);
  p.end();
  return painted;
}

// The pixels QPainter's aliased fill covers (the plain rule's fill) in box, one byte per pixel.
std::vector<uint8_t> PainterFill(const std::vector<std::vector<TPoint>>& polys, bool winding, const TRect& box) {
  QImage img(box.Width(), box.Height(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.translate(-box.Left, -box.Top);
    TShapeGeometry g;
    g.FillPolygons = polys;
    g.Winding = winding;
    p.fillPath(FillPathOf(g), Qt::black);
  }
  std::vector<uint8_t> out(size_t(box.Width()) * size_t(box.Height()));
  for (int y = 0; y < img.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x) out[size_t(y) * size_t(box.Width()) + size_t(x)] = qAlpha(row[x]) >= 128;
  }
  return out;
}

// The same of spans (which must lie in box).
std::vector<uint8_t> MaskOf(const TSpans& spans, const TRect& box) {
  std::vector<uint8_t> out(size_t(box.Width()) * size_t(box.Height()));
  for (const TSpan& s : spans)
    for (int x = s.X0; x < s.X1; ++x) out[size_t(s.Y - box.Top) * size_t(box.Width()) + size_t(x - box.Left)] = 1;
  return out;
}

std::set<std::pair<int, int>> PixelsOf(const TSpans& spans) {
  std::set<std::pair<int, int>> out;
  for (const TSpan& s : spans)
    for (int x = s.X0; x < s.X1; ++x) out.insert({x, s.Y});
  return out;
}

bool WellFormed(const TSpans& spans) {
  for (size_t i = 0; i < spans.size(); ++i) {
    if (spans[i].X1 <= spans[i].X0) return false;
    if (i > 0 && (spans[i].Y < spans[i - 1].Y || (spans[i].Y == spans[i - 1].Y && spans[i].X0 <= spans[i - 1].X1)))
      return false;
  }
  return true;
}

}  // namespace

TEST(CanvasFastPaths, ScanlineFillCoversThePixelsOfThePainterFill) {
  std::mt19937 rng(7);
  using TPolys = std::vector<std::vector<TPoint>>;
  struct TCase {
    const char* Name;
    std::function<TPolys()> Make;
  };
  auto randomPolygon = [&](int vertices, int range) {
    std::vector<TPoint> p;
    for (int i = 0; i < vertices; ++i) p.emplace_back(int(rng() % range) + 40, int(rng() % range) + 30);
    return p;
  };
  const TCase cases[] = {
      {"small triangles", [&] { return TPolys{randomPolygon(3, 6)}; }},
      {"small crossing polygons", [&] { return TPolys{randomPolygon(3 + int(rng() % 8), 10)}; }},
      {"large star polygons", [&] { return TPolys{randomPolygon(5 + int(rng() % 40), 200)}; }},
      {"two overlapping polygons",
       [&] {
         return TPolys{randomPolygon(4, 60), randomPolygon(5, 60)};
       }},
      {"ellipses",
       [&] {
         const int x = 40 + int(rng() % 20), y = 30 + int(rng() % 20);
         return TPolys{TCanvas::EllipsePoints(x, y, x + 1 + int(rng() % 200), y + 1 + int(rng() % 150))};
       }},
      {"round rectangles",
       [&] {
         const int x = 40 + int(rng() % 20), y = 30 + int(rng() % 20);
         return TPolys{TCanvas::RoundRectPoints(x, y, x + 2 + int(rng() % 150), y + 2 + int(rng() % 150),
                                                int(rng() % 60), int(rng() % 60))};
       }},
      {"pies",
       [&] {
         auto pts = TCanvas::ArcPoints(40, 30, 40 + 3 + int(rng() % 120), 30 + 3 + int(rng() % 120), int(rng() % 300),
                                       int(rng() % 300), int(rng() % 300), int(rng() % 300), rng() % 2);
         pts.emplace_back(100, 90);
         return TPolys{pts};
       }},
      {"axis-aligned rectangles and slivers",
       [&] {
         const int x = 40 + int(rng() % 9), y = 30 + int(rng() % 9), w = int(rng() % 5), h = int(rng() % 5);
         return TPolys{std::vector<TPoint>{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}};
       }},
  };
  for (const TCase& c : cases) {
    for (int round = 0; round < 120; ++round) {
      const auto polys = c.Make();
      int r = 0, b = 0;
      for (const auto& p : polys)
        for (const TPoint& q : p) r = std::max(r, q.X), b = std::max(b, q.Y);
      TRect box(35, 25, r + 4, b + 4);
      if (round % 2) {
        // A box that cuts the shape (the call clipped): the runs inside it are the painter's.
        const int w = box.Width(), h = box.Height();
        box = TRect(box.Left + int(rng() % w), box.Top + int(rng() % h), 0, 0);
        box.Right = box.Left + 1 + int(rng() % w), box.Bottom = box.Top + 1 + int(rng() % h);
      }
      for (const bool winding : {false, true}) {
        TSpans spans;
        ASSERT_TRUE(ScanlineFill(polys, winding, box, spans)) << c.Name;
        ASSERT_TRUE(WellFormed(spans)) << c.Name;
        ASSERT_TRUE(MaskOf(spans, box) == PainterFill(polys, winding, box))
            << c.Name << " round " << round << (winding ? " winding" : " odd-even");
      }
    }
  }
  // Vertices far outside the box are left to the painter.
  TSpans spans;
  EXPECT_FALSE(ScanlineFill({{{0, 0}, {50000, 0}, {0, 50}}}, false, TRect(10, 10, 60, 60), spans));
  // Up to 2^14 pixels from the box's corner, on either side and along either axis, is near enough;
  // a polygon of fewer than three points is no polygon, wherever it lies.
  constexpr int kReach = 1 << 14;
  struct TReach {
    std::vector<std::vector<TPoint>> Polygons;
    bool Filled;
  };
  const TReach reaches[] = {
      {{{{20, 20}, {10 + kReach, 30}, {20, 50}}}, true},
      {{{{20, 20}, {10 - kReach, 30}, {20, 50}}}, true},
      {{{{20, 20}, {30, 10 + kReach}, {50, 20}}}, true},
      {{{{20, 20}, {30, 10 - kReach}, {50, 20}}}, true},
      {{{{20, 20}, {11 + kReach, 30}, {20, 50}}}, false},
      {{{{20, 20}, {9 - kReach, 30}, {20, 50}}}, false},
      {{{{20, 20}, {30, 11 + kReach}, {50, 20}}}, false},
      {{{{20, 20}, {30, 9 - kReach}, {50, 20}}}, false},
      {{{{20, 20}, {40, 30}, {20, 50}}, {{-100000, 0}, {100000, 5}}}, true},
      {{{{20, 20}, {10 + kReach, 30}, {20, 50}}, {{-100000, 0}, {100000, 5}}}, true},
  };
  for (const TReach& r : reaches) {
    EXPECT_EQ(ScanlineFill(r.Polygons, true, TRect(10, 10, 60, 60), spans), r.Filled) << r.Polygons[0][1].X << ", " << r.Polygons[0][1].Y;
    if (r.Filled) {
      EXPECT_FALSE(spans.empty());
    }
  }
  // An outline of many points running up and down a tall box crosses its rows more often than the
  // fill works out (a hostile file's polygon): it is left to the painter, and the canvas draws the
  // painter's pixels.
  std::vector<TPoint> zigzag;
  constexpr int kRows = 4200;
  for (int i = 0; i < 4000; ++i) zigzag.emplace_back(i % 13, i % 2 ? kRows + 5 : -5);
  ASSERT_GT(uint64_t(zigzag.size()) * kRows, kMostFillCrossings);
  EXPECT_FALSE(ScanlineFill({zigzag}, true, TRect(0, 0, 13, kRows), spans));
  EXPECT_TRUE(ScanlineFill({std::vector<TPoint>(zigzag.begin(), zigzag.begin() + 1000)}, true, TRect(0, 0, 13, kRows), spans));
  TFastPathsScope scope;
  QImage images[2] = {NoisyImage(13, kRows, 5), NoisyImage(13, kRows, 5)};
  for (const bool fast : {false, true}) {
    SetRasterFastPaths(fast);
    TCanvas c(&images[fast]);
    c.Pen.Style = psClear, c.Brush.Color = clRed, c.PolyFillMode = ALTERNATE;
    c.Polygon(zigzag);
  }
  EXPECT_TRUE(images[0] == images[1]);
}

TEST(CanvasFastPaths, FixedPointFillCoversThePixelsOfThePainterFill) {
  // Contours in 26.6 fixed point relative to the box's corner (a value v stands for the painter's
  // coordinate v / 64), each closed: the pixels of the painter's aliased fill of the same path, with
  // vertices anywhere within a pixel, on row centres and a 64th either side of them, edges along
  // the axes, slivers, steep and shallow edges, contours crossing each other and the box's sides.
  std::mt19937 rng(29);
  using TContours = std::vector<std::vector<TFixedPoint>>;
  struct TCase {
    const char* Name;
    std::function<TContours(int w, int h)> Make;
  };
  auto any = [&](int pixels) { return int64_t(rng() % uint32_t(pixels * 64 + 1)); };
  auto nearCentre = [&](int pixels) { return int64_t(rng() % uint32_t(pixels)) * 64 + 32 + int64_t(rng() % 3) - 1; };
  auto polygon = [&](int n, auto coordX, auto coordY) {
    std::vector<TFixedPoint> c;
    for (int i = 0; i < n; ++i) c.push_back({coordX(), coordY()});
    return c;
  };
  const TCase cases[] = {
      {"sub-pixel polygons",
       [&](int w, int h) {
         return TContours{polygon(3 + int(rng() % 10), [&] { return any(w); }, [&] { return any(h); })};
       }},
      {"vertices on and beside pixel centres",
       [&](int w, int h) {
         return TContours{polygon(3 + int(rng() % 8), [&] { return nearCentre(w); }, [&] { return nearCentre(h); })};
       }},
      {"edges along the axes",
       [&](int w, int h) {
         std::vector<TFixedPoint> c;
         int64_t x = any(w), y = any(h);
         for (int i = 0, n = 2 + int(rng() % 4); i < n; ++i) {
           c.push_back({x, y});
           x = rng() % 2 ? any(w) : nearCentre(w);
           c.push_back({x, y});
           y = rng() % 2 ? any(h) : nearCentre(h);
         }
         c.push_back({x, y});
         c.push_back({c[0].X, y});
         return TContours{c};
       }},
      {"slivers, steep and shallow",
       [&](int w, int h) {
         const int64_t x = any(w), y = nearCentre(h), d = 1 + int64_t(rng() % 90);
         if (rng() % 2) return TContours{{{x, y - d / 2}, {x + any(w) / 2, y}, {x + 1 + int64_t(rng() % 3), y + d}}};
         return TContours{{{x - d / 2, y}, {x, y + any(h) / 2}, {x + d, y + 1 + int64_t(rng() % 3)}}};
       }},
      {"crossing contours of either direction",
       [&](int w, int h) {
         TContours cs;
         for (int k = 0, n = 2 + int(rng() % 4); k < n; ++k) {
           auto c = polygon(3 + int(rng() % 5), [&] { return any(w); }, [&] { return any(h); });
           if (rng() % 2) std::reverse(c.begin(), c.end());
           cs.push_back(c);
         }
         return cs;
       }},
      {"contours beyond the box's sides",
       [&](int w, int h) {
         return TContours{polygon(3 + int(rng() % 8), [&] { return any(w + 40) - 20 * 64; },
                                  [&] { return any(h + 40) - 20 * 64; })};
       }},
  };
  for (const TCase& c : cases)
    for (int round = 0; round < 150; ++round) {
      const int w = 1 + int(rng() % 70), h = 1 + int(rng() % 50);
      const TRect box(int(rng() % 200) - 100, int(rng() % 200) - 100, 0, 0);
      const TRect placed(box.Left, box.Top, box.Left + w, box.Top + h);
      const TContours contours = c.Make(w, h);
      std::vector<TFixedPoint> points;
      std::vector<uint32_t> ends;
      QPainterPath path;
      for (const auto& contour : contours) {
        path.moveTo(contour[0].X / 64.0, contour[0].Y / 64.0);
        for (const TFixedPoint& q : contour) path.lineTo(q.X / 64.0, q.Y / 64.0), points.push_back(q);
        path.closeSubpath();
        points.push_back(contour[0]);
        ends.push_back(uint32_t(points.size()));
      }
      for (const bool winding : {false, true}) {
        path.setFillRule(winding ? Qt::WindingFill : Qt::OddEvenFill);
        QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
          QPainter p(&img);
          p.fillPath(path, Qt::black);
        }
        std::vector<uint8_t> theirs(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) theirs[size_t(y) * size_t(w) + size_t(x)] = qAlpha(img.pixel(x, y)) >= 128;
        TSpans spans;
        ASSERT_TRUE(ScanlineFillFixed(points, ends, winding, placed, spans)) << c.Name;
        ASSERT_TRUE(WellFormed(spans)) << c.Name;
        for (const TSpan& sp : spans)
          ASSERT_TRUE(sp.Y >= placed.Top && sp.Y < placed.Bottom && sp.X0 >= placed.Left && sp.X1 <= placed.Right)
              << c.Name;
        ASSERT_TRUE(MaskOf(spans, placed) == theirs)
            << c.Name << " round " << round << (winding ? " winding" : " odd-even");
      }
    }
  // Points up to 2^14 pixels (and half a pixel) from the box's corner are filled, beyond that left
  // to the painter, whether or not an edge through them crosses a row.
  constexpr int64_t kReach = (int64_t(1) << 14) * 64 + 32;
  struct TReach {
    int64_t X, Y;
    bool Filled;
  };
  for (const TReach& r : {TReach{kReach, 100, true}, TReach{-kReach, 100, true}, TReach{kReach + 1, 100, false},
                          TReach{-kReach - 1, 100, false}, TReach{100, kReach + 1, false}, TReach{100, -kReach - 1, false},
                          TReach{kReach + 1, 40, false}}) {
    const std::vector<TFixedPoint> points{{40, 40}, {r.X, r.Y}, {200, 300}, {40, 40}};
    TSpans spans;
    EXPECT_EQ(ScanlineFillFixed(points, {4}, true, TRect(0, 0, 10, 10), spans), r.Filled) << r.X << ", " << r.Y;
  }
}

TEST(CanvasFastPaths, SpanSubtractionAndPixelListsGiveTheSetsOfTheMasks) {
  std::mt19937 rng(3);
  for (int round = 0; round < 500; ++round) {
    const int w = 1 + int(rng() % 40), h = 1 + int(rng() % 6), left = int(rng() % 50) - 25, top = int(rng() % 50) - 25;
    auto randomKeys = [&] {
      std::vector<uint64_t> keys;
      const int n = int(rng() % (w * h * 2 + 1));
      for (int i = 0; i < n; ++i) keys.push_back(uint64_t(rng() % h) << 32 | (rng() % w));
      return keys;
    };
    auto setOf = [&](const std::vector<uint64_t>& keys) {
      std::set<std::pair<int, int>> s;
      for (uint64_t k : keys) s.insert({int(uint32_t(k)) + left, int(k >> 32) + top});
      return s;
    };
    std::vector<uint64_t> ka = randomKeys(), kb = randomKeys();
    const auto sa = setOf(ka), sb = setOf(kb);
    TSpans a, b, diff;
    SpansFromPixelKeys(ka, left, top, a);
    SpansFromPixelKeys(kb, left, top, b);
    ASSERT_TRUE(WellFormed(a));
    ASSERT_EQ(PixelsOf(a), sa);
    SubtractSpans(a, b, diff);
    ASSERT_TRUE(WellFormed(diff));
    std::set<std::pair<int, int>> expected;
    for (const auto& p : sa)
      if (!sb.count(p)) expected.insert(p);
    ASSERT_EQ(PixelsOf(diff), expected) << "round " << round;
  }
}

namespace {

// One random drawing call with a random pen, brush, mix mode, background and clip, in a w x h
// area at (ox, oy) of the image and up to 20 pixels around it.
void RandomCall(TCanvas& c, std::mt19937& rng, int w, int h, int ox = 0, int oy = 0) {
  auto X = [&] { return int(rng() % (w + 40)) - 20 + ox; };
  auto Y = [&] { return int(rng() % (h + 40)) - 20 + oy; };
  static const TPenMode modes[] = {pmCopy, pmXor, pmNotXor, pmNot, pmMerge, pmMask, pmNotCopy, pmMergePenNot};
  static const TPenStyle styles[] = {psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame};
  static const TBrushStyle brushes[] = {bsSolid, bsClear, bsHorizontal, bsCross, bsDiagCross, bsFDiagonal};
  c.Pen.Color = TColor(rng() & 0xFFFFFF);
  c.Pen.Width = int(rng() % 4);
  c.Pen.Style = styles[rng() % 7];
  c.Pen.Mode = modes[rng() % 8];
  c.Brush.Color = TColor(rng() & 0xFFFFFF);
  c.Brush.Style = brushes[rng() % 6];
  c.BkMode = int(rng() % 3);
  c.BkColor = TColor(rng() & 0xFFFFFF);
  c.PolyFillMode = rng() % 2 ? WINDING : ALTERNATE;
  c.ArcDirection = rng() % 2 ? AD_CLOCKWISE : AD_COUNTERCLOCKWISE;
  if (rng() % 4 == 0)
    c.SetClipRect(TRect(X(), Y(), X(), Y()));
  else
    c.ClearClipRect();
  std::vector<TPoint> pts;
  for (int i = 0, n = 2 + int(rng() % 7); i < n; ++i) pts.emplace_back(X(), Y());
  switch (rng() % 11) {
    case 0: c.MoveTo(pts[0].X, pts[0].Y), c.LineTo(pts[1].X, pts[1].Y); break;
    case 1: c.Polyline(pts); break;
    case 2: c.Polygon(pts); break;
    case 3: {
      std::vector<TPoint> b(pts.begin(), pts.begin() + 1);
      for (int i = 0; i < 3 * (1 + int(rng() % 2)); ++i) b.emplace_back(X(), Y());
      c.PolyBezier(b);
      break;
    }
    case 4: {
      const int counts[] = {int(pts.size()) / 2, int(pts.size()) - int(pts.size()) / 2};
      c.PolyPolyline(pts.data(), counts, 2);
      break;
    }
    case 5: c.Rectangle(X(), Y(), X(), Y()); break;
    case 6: c.RoundRect(X(), Y(), X(), Y(), int(rng() % 30), int(rng() % 30)); break;
    case 7: c.Ellipse(X(), Y(), X(), Y()); break;
    case 8: c.Arc(X(), Y(), X(), Y(), X(), Y(), X(), Y()); break;
    case 9: c.Chord(X(), Y(), X(), Y(), X(), Y(), X(), Y()); break;
    default: c.Pie(X(), Y(), X(), Y(), X(), Y(), X(), Y()); break;
  }
}

// The image after the seeded calls, drawn through the fast paths or the plain rule.
QImage DrawCalls(uint32_t seed, int calls, bool fast) {
  SetRasterFastPaths(fast);
  QImage img = NoisyImage(90, 70, seed);
  TCanvas c(&img);
  std::mt19937 rng(seed);
  for (int i = 0; i < calls; ++i) RandomCall(c, rng, img.width(), img.height());
  SetRasterFastPaths(true);
  return img;
}

}  // namespace

TEST(CanvasFastPaths, EveryShapeCallDrawsThePixelsOfThePlainRuleFirstAndFromWhatWasKept) {
  TFastPathsScope scope;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    const QImage plain = DrawCalls(seed, 12, false);
    ForgetKeptCoverage();
    const QImage first = DrawCalls(seed, 12, true);
    const QImage again = DrawCalls(seed, 12, true);  // every call found kept
    ASSERT_TRUE(first == plain) << "seed " << seed;
    ASSERT_TRUE(again == plain) << "seed " << seed;
  }
}

TEST(CanvasFastPaths, CallsAndTextsDrawnAtAnotherPlaceFromWhatWasKeptGiveThePixelsOfThePlainRuleThere) {
  TFastPathsScope scope;
  // The same calls a whole number of pixels away (the page drawn at a new place): kept coverage
  // moved with them must be what the plain rule draws there, for curves whose rounding could
  // fall otherwise at another place as well. Near, far (larger coordinates keep fewer bits of a
  // curve's fraction), and partly out of the image (those calls depend on the clip).
  const QImage noise = NoisyImage(1400, 130, 7);
  struct TPlace {
    int X, Y;
  };
  const TPlace places[] = {{25, 25}, {26, 25}, {25, 40}, {1290, 31}, {1013, 54}, {-30, 25}};
  auto drawAt = [&](uint32_t seed, TPlace at, bool fast) {
    SetRasterFastPaths(fast);
    QImage img = noise.copy();
    TCanvas c(&img);
    std::mt19937 rng(seed);
    for (int i = 0; i < 12; ++i) RandomCall(c, rng, 90, 70, at.X, at.Y);
    c.Pen.Mode = pmCopy;
    c.ClearClipRect();
    // Curves with points that round to the other side one pixel further on.
    c.Pen.Style = psSolid, c.Pen.Width = 1, c.Brush.Style = bsClear;
    c.PolyBezier({{at.X + 14, at.Y + 28}, {at.X + 9, at.Y + 36}, {at.X + 2, at.Y + 19}, {at.X + 13, at.Y + 15}});
    c.PolyBezier({{at.X + 54, at.Y + 32}, {at.X + 55, at.Y + 34}, {at.X + 52, at.Y + 14}, {at.X + 5, at.Y + 14}});
    // Texts: horizontal, rotated a quarter, opaque, in an opaque clip rectangle.
    c.Font.Color = clNavy;
    c.Font.Escapement = 0;
    c.Brush.Style = bsClear;
    c.TextOut(at.X + 5, at.Y + 5, "0.123\"");
    c.Font.Escapement = 900;
    c.TextOut(at.X + 40, at.Y + 60, "0.456\"");
    c.Font.Escapement = 0;
    c.SetBkMode(OPAQUE);
    c.TextOut(at.X + 3, at.Y + 30, "Wg|");
    c.TextRect(TRect(at.X + 10, at.Y + 40, at.X + 50, at.Y + 60), at.X + 14, at.Y + 42, "Boxed");
    SetRasterFastPaths(true);
    return img;
  };
  for (uint32_t seed = 1; seed <= 120; ++seed) {
    ForgetKeptCoverage();
    for (const TPlace& at : places) {
      const QImage plain = drawAt(seed, at, false);
      ASSERT_TRUE(drawAt(seed, at, true) == plain) << "seed " << seed << " at " << at.X << ", " << at.Y;
    }
  }
}

TEST(CanvasFastPaths, KeptCoverageFollowsTheCallStateAndXorDrawingsTwiceRestore) {
  TFastPathsScope scope;
  // The same arguments under another pen, brush, fill rule, arc direction or clip are other calls.
  auto draw = [](bool fast, const std::function<void(TCanvas&)>& state) {
    SetRasterFastPaths(fast);
    QImage img = NoisyImage(80, 80, 99);
    TCanvas c(&img);
    const std::vector<TPoint> star{{10, 10}, {70, 40}, {10, 70}, {60, 5}, {40, 75}};
    for (int k = 0; k < 2; ++k) {
      state(c);
      c.Polygon(star);
      c.Pie(5, 5, 75, 75, 70, 10, 10, 70);
      c.Ellipse(20, 15, 61, 50);
      c.RoundRect(3, 40, 77, 77, 20, 12);
    }
    SetRasterFastPaths(true);
    return img;
  };
  const std::function<void(TCanvas&)> states[] = {
      [](TCanvas& c) { c.PolyFillMode = WINDING; },
      [](TCanvas& c) { c.ArcDirection = AD_CLOCKWISE; },
      [](TCanvas& c) { c.Pen.Style = psDot; },
      [](TCanvas& c) { c.Pen.Width = 3; },
      [](TCanvas& c) { c.Pen.Style = psClear; },
      [](TCanvas& c) { c.Brush.Style = bsClear; },
      [](TCanvas& c) { c.SetClipRect(TRect(12, 9, 50, 61)); },
      [](TCanvas& c) { c.Brush.Style = bsDiagCross, c.BkMode = OPAQUE, c.BkColor = clRed; },
  };
  for (size_t i = 0; i < std::size(states); ++i) {
    const QImage plain = draw(false, states[i]);
    // Kept coverage of the other states is at hand when this state draws.
    for (size_t j = 0; j < std::size(states); ++j) draw(true, states[j]);
    EXPECT_TRUE(draw(true, states[i]) == plain) << "state " << i;
  }
  // Xor and not-xor drawings twice, from kept coverage, leave the image as it was.
  for (const TPenMode mode : {pmXor, pmNotXor}) {
    QImage img = NoisyImage(80, 80, 5);
    const QImage before = img;
    TCanvas c(&img);
    c.Pen.Mode = mode;
    c.Pen.Style = psDashDot;
    c.Brush.Style = bsCross;
    for (int k = 0; k < 4; ++k) {
      c.Ellipse(10, 10, 70, 60);
      c.Polygon({{5, 5}, {75, 30}, {5, 75}, {60, 2}});
      c.PolyBezier({{2, 70}, {30, -20}, {50, 100}, {78, 10}});
    }
    EXPECT_TRUE(img == before) << mode;
  }
}

TEST(CanvasFastPaths, TextsDrawThePixelsOfThePainterFirstAndFromWhatWasKept) {
  TFastPathsScope scope;
  struct TTextCase {
    const char* Name;
    std::function<void(TCanvas&)> Draw;
  };
  const TTextCase cases[] = {
      {"plain", [](TCanvas& c) { c.TextOut(5, 5, "0.123\""); }},
      {"opaque background",
       [](TCanvas& c) { c.Brush.Style = bsSolid, c.Brush.Color = clYellow, c.TextOut(3, 20, "Wg|"); }},
      {"rotated a quarter", [](TCanvas& c) { c.Font.Escapement = 900, c.TextOut(40, 70, "0.456\""); }},
      {"rotated opaque",
       [](TCanvas& c) { c.Font.Escapement = 300, c.SetBkMode(OPAQUE), c.TextOut(10, 60, "Slanted"); }},
      {"centred at the base line",
       [](TCanvas& c) { c.SetTextAlign(TA_CENTER | TA_BASELINE), c.TextOut(45, 40, "Mid"); }},
      {"right, bottom, bold italic",
       [](TCanvas& c) {
         c.Font.Style = fsBold | fsItalic, c.Font.SetSize(14), c.SetTextAlign(TA_RIGHT | TA_BOTTOM);
         c.TextOut(88, 68, "fjord");
       }},
      {"clipped by the canvas",
       [](TCanvas& c) { c.SetClipRect(TRect(12, 8, 40, 30)), c.TextOut(2, 6, "Clipped text"); }},
      {"text rectangle, opaque",
       [](TCanvas& c) { c.SetBkMode(OPAQUE), c.TextRect(TRect(10, 10, 50, 30), 4, 12, "Boxed in"); }},
      {"formatted into a rectangle",
       [](TCanvas& c) {
         TRect r(5, 5, 80, 65);
         c.DrawText("A line that breaks\r\nand &more", r, DT_WORDBREAK | DT_CENTER);
       }},
      {"past the edge of the image", [](TCanvas& c) { c.Font.SetSize(20), c.TextOut(70, 55, "Edge"); }},
      {"clipped through the letters at every column and row",
       [](TCanvas& c) {
         c.Font.SetSize(16), c.Font.Style = fsBold;
         for (int k = 0; k < 12; ++k) {
           c.SetClipRect(TRect(4, 4 + 5 * k, 14 + 2 * k, 12 + 5 * k + k % 3));
           c.TextOut(5, 2 + 5 * k, "MWMW");
         }
       }},
  };
  for (const TTextCase& tc : cases) {
    for (const bool alpha : {false, true}) {
      auto draw = [&](bool fast) {
        SetRasterFastPaths(fast);
        QImage img = NoisyImage(90, 70, 21);
        if (alpha) {
          img = img.convertToFormat(QImage::Format_ARGB32);
          for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
              img.setPixel(x, y, (img.pixel(x, y) & 0xFFFFFF) | uint32_t((x * 37 + y) & 0xFF) << 24);
        }
        TCanvas c(&img);
        c.Font.Color = clNavy;
        c.Brush.Style = bsClear;
        tc.Draw(c);
        SetRasterFastPaths(true);
        return img;
      };
      ForgetKeptCoverage();
      const QImage plain = draw(false);
      EXPECT_TRUE(draw(true) == plain) << tc.Name << (alpha ? " on alpha" : "");
      EXPECT_TRUE(draw(true) == plain) << tc.Name << (alpha ? " on alpha" : "") << " drawn again";
    }
  }
}

namespace {

// An ellipse outline worked out point by point as the canvas did before it kept the cosines and
// sines of each point count: the angle, its cosine and sine, the sum rounded half up.
std::vector<TPoint> EllipsePointsByAngle(int x1, int y1, int x2, int y2) {
  const int left = std::min(x1, x2), right = std::max(x1, x2), top = std::min(y1, y2), bottom = std::max(y1, y2);
  std::vector<TPoint> pts;
  if (right == left || bottom == top) return pts;
  const double pi = std::numbers::pi;
  const double cx = (double(left) + right - 1) / 2.0, cy = (double(top) + bottom - 1) / 2.0;
  const double rx = (double(right) - left - 1) / 2.0, ry = (double(bottom) - top - 1) / 2.0;
  const int n = int(std::clamp(std::ceil(2 * pi * std::max(rx, ry) * 2), 8.0, double(1 << 16)));
  auto round = [](double v) {
    const double r = std::floor(v + 0.5);
    return r > 1073741824.0 ? 1073741824 : !(r > -1073741824.0) ? -1073741824 : int(r);
  };
  for (int k = 0; k < n; ++k) {
    const double t = 2 * pi * k / n;
    const TPoint p(round(cx + rx * std::cos(t)), round(cy + -(ry * std::sin(t))));
    if (pts.empty() || !(pts.back() == p)) pts.push_back(p);
  }
  while (pts.size() > 1 && pts.back() == pts.front()) pts.pop_back();
  return pts;
}

}  // namespace

TEST(CanvasFastPaths, EllipseOutlinesFromKeptCosinesAreThePointsWorkedOutByAngle) {
  // Random boxes, many of one size (the kept cosines of a point count met again), at places near
  // and far (negative, beyond 2^24, at the clamp of 2^30), and enough large ones in between that
  // the kept tables pass their bound and start over.
  std::mt19937 rng(41);
  struct TBox {
    int X1, Y1, X2, Y2;
  };
  std::vector<TBox> boxes;
  const int places[] = {0, -7, 333, -40000, 1 << 24, -(1 << 25) + 3, 1073741000, -1073741000};
  for (int i = 0; i < 3000; ++i) {
    const int w = i % 3 == 0 ? 41 : int(rng() % 900) + 1, h = i % 5 == 0 ? 41 : int(rng() % 900) + 1;
    const int x = places[rng() % 8] + int(rng() % 100), y = places[rng() % 8] + int(rng() % 100);
    boxes.push_back(i % 2 ? TBox{x, y, x + w, y + h} : TBox{x + w, y + h, x, y});
    if (i % 300 == 150) boxes.push_back({-5, 9, 6000 + i, 4000});  // about 38,000 points each
  }
  for (const TBox& b : boxes)
    ASSERT_EQ(TCanvas::EllipsePoints(b.X1, b.Y1, b.X2, b.Y2), EllipsePointsByAngle(b.X1, b.Y1, b.X2, b.Y2))
        << b.X1 << ", " << b.Y1 << ", " << b.X2 << ", " << b.Y2;
}

TEST(CanvasFastPaths, CurvesWithPointsNearHalfPixelsMovedGiveThePixelsOfThePlainRule) {
  // Points of a curve that lie a hair's breadth below a half pixel round down at some places and
  // up at others, where the hair is lost in the sum with a larger coordinate. Such a curve moves
  // from what was kept only where each of those points rounds as it did there: every curve call,
  // of sizes that have such points and sizes that have none, drawn at places in turn on either
  // side of where they flip, each time against the plain rule there.
  TFastPathsScope scope;
  struct TCurve {
    const char* Name;
    std::function<void(TCanvas&, int, int, int, int)> Draw;
  };
  const TCurve curves[] = {
      {"ellipse", [](TCanvas& c, int x, int y, int w, int h) { c.Ellipse(x, y, x + w, y + h); }},
      {"round rectangle", [](TCanvas& c, int x, int y, int w, int h) { c.RoundRect(x, y, x + w, y + h, 10, 8); }},
      {"chord", [](TCanvas& c, int x, int y, int w, int h) { c.Chord(x, y, x + w, y + h, x + w, y, x, y + h); }},
      {"pie", [](TCanvas& c, int x, int y, int w, int h) { c.Pie(x, y, x + w, y + h, x + w, y + h / 2, x, y); }},
      {"arc", [](TCanvas& c, int x, int y, int w, int h) { c.Arc(x, y, x + w, y + h, x, y + h, x + w, y + h); }},
  };
  struct TPlace {
    int X, Y;
  };
  const TPlace places[] = {{6, 6},   {60, 6}, {200, 6}, {212, 6}, {230, 6}, {240, 6},
                           {470, 6}, {6, 70}, {6, 170}, {6, 6},   {6, 300}};
  for (const TCurve& curve : curves)
    for (int size : {20, 51, 83, 100, 127, 159, 199, 202}) {
      ForgetKeptCoverage();
      for (const TPlace& at : places) {
        auto draw = [&](bool fast) {
          SetRasterFastPaths(fast);
          QImage img(at.X + size + 8, at.Y + size + 8, QImage::Format_RGB32);
          img.fill(Qt::white);
          TCanvas c(&img);
          c.Pen = TPen{clBlack, 1, psSolid, pmCopy};
          c.Brush = TBrush{clYellow, bsSolid};
          curve.Draw(c, at.X, at.Y, size, size);
          return img;
        };
        const QImage plain = draw(false);
        ASSERT_TRUE(draw(true) == plain) << curve.Name << " " << size << " at " << at.X << ", " << at.Y;
      }
    }
}

TEST(CanvasFastPaths, WideOutlinesAtAnyPlaceAreThePainterStrokeOfTheirPointsThere) {
  // A wide pen's outline is stroked in its own box's pixels and its coverage moves with the call;
  // either way it must be what the painter strokes through the same points at their own place on
  // the image (solid, round ends and joins, through the pixel centres): a closed circle of points,
  // a wave of a point per pixel and a random polyline, for pens of 2 to 9 pixels, at places near
  // and far (a zoomed page image is up to 4096 pixels wide), the first drawing and the moved ones.
  TFastPathsScope scope;
  const QImage noise = NoisyImage(4200, 140, 3);
  struct TPlace {
    int X, Y;
  };
  const TPlace places[] = {{20, 20}, {21, 20}, {20, 23}, {1031, 57}, {2049, 40}, {4012, 31}, {4011, 32}};
  std::mt19937 rng(5);
  std::vector<std::vector<TPoint>> shapes(3);
  for (int k = 0; k < 180; ++k)
    shapes[0].emplace_back(int(std::lround(40 + 37 * std::cos(k * std::numbers::pi / 90))),
                           int(std::lround(40 + 37 * std::sin(k * std::numbers::pi / 90))));
  shapes[0].push_back(shapes[0][0]);
  for (int x = 0; x < 90; ++x) shapes[1].emplace_back(x, 40 - int(std::lround(30 * std::sin(x / 9.0))));
  for (int k = 0; k < 12; ++k) shapes[2].emplace_back(int(rng() % 90), int(rng() % 80));
  for (const int width : {2, 3, 4, 8, 9})
    for (size_t s = 0; s < shapes.size(); ++s) {
      ForgetKeptCoverage();
      for (const TPlace& at : places) {
        std::vector<TPoint> pts;
        for (const TPoint& p : shapes[s]) pts.emplace_back(p.X + at.X, p.Y + at.Y);
        QImage drawn = noise.copy();
        {
          TCanvas c(&drawn);
          c.Pen.Color = clNavy;
          c.Pen.Width = width;
          c.Brush.Style = bsClear;
          c.Polyline(pts);
        }
        ASSERT_TRUE(drawn == PainterStroke(noise, pts, width)) << "width " << width << " shape " << s << " at " << at.X << ", " << at.Y;
      }
    }
}

// The plain rule paints each wide outline and each fill it cannot scan into a mask through the
// painter, whose image (and the engine's buffers with it) may be one kept from a call of the same
// size. Outlines and fills crossing canvases of six sizes in turn, each size met again with other
// points (a large figure, then a small one), are each the painter's own stroke and fill of their
// points on the image itself: nothing of the call before shows, at any size.
TEST(CanvasFastPaths, OutlinesAndFillsOfSizesMetBeforeAreEachThePaintersOwnPixels) {
  TFastPathsScope scope;
  SetRasterFastPaths(false);
  const QSize sizes[] = {{90, 70}, {64, 64}, {120, 50}, {90, 70}, {33, 91}, {75, 75}, {64, 64}, {120, 50}};
  std::mt19937 rng(7);
  for (int round = 0; round < 3; ++round)
    for (size_t s = 0; s < std::size(sizes); ++s) {
      const int w = sizes[s].width(), h = sizes[s].height();
      // Every figure runs past the canvas's corners, so that its mask is the whole canvas; its
      // inner points are fewer and nearer the middle from round to round.
      std::vector<TPoint> pts{{-15, -12}};
      const int inner = 9 - 3 * round, spread = 100 - 30 * round;
      for (int k = 0; k < inner; ++k)
        pts.emplace_back(w / 2 + int(rng() % 101 - 50) * w * spread / 10000,
                         h / 2 + int(rng() % 101 - 50) * h * spread / 10000);
      pts.emplace_back(w + 14, h + 11);
      pts.emplace_back(w + 14, -13);
      const int width = 2 + int(rng() % 7);
      const QImage noise = NoisyImage(w, h, uint32_t(17 * s + round));
      SCOPED_TRACE("size " + std::to_string(w) + "x" + std::to_string(h) + ", round " + std::to_string(round));

      QImage stroked = noise.copy();
      {
        TCanvas c(&stroked);
        c.Pen = TPen{clNavy, width, psSolid, pmCopy};
        c.Brush.Style = bsClear;
        c.Polyline(pts);
      }
      ASSERT_TRUE(stroked == PainterStroke(noise, pts, width)) << "outline of width " << width;

      QImage filled = noise.copy();
      {
        TCanvas c(&filled);
        c.Pen.Style = psClear;
        c.Brush = TBrush{clYellow, bsSolid};
        c.SetPolyFillMode(round % 2 ? WINDING : ALTERNATE);
        c.Polygon(pts);
      }
      QImage reference = noise.copy();
      {
        QPainter p(&reference);
        p.setRenderHint(QPainter::Antialiasing, false);
        TShapeGeometry g;
        g.FillPolygons = {pts};
        g.Winding = round % 2 == 1;
        p.fillPath(FillPathOf(g), QColor(255, 255, 0));
      }
      ASSERT_TRUE(filled == reference) << "fill";
    }
}

// A wide pen's figure far larger than the canvas, or mostly far beyond it, is stroked only where it
// can show: the runs of its outline near the canvas (with a segment more at either end), and of a
// Bezier the pieces near it (the others as their chords). The pixels are those of the whole figure
// stroked as before (the plain rule, where the painter strokes every point; a Bezier's outline all
// flattened), for figures crossing the canvas's edges and its clip at several places and pens from
// one pixel to 17; and the stroke costs what the canvas shows (a circle of 65,536 points passing
// through the canvas had every point stroked).
TEST(CanvasFastPaths, FiguresFarBeyondTheCanvasStrokeWhatItShowsWithThePixelsOfTheWholeFigure) {
  TFastPathsScope scope;
  const QImage noise = NoisyImage(160, 120, 11);
  using TDraw = std::function<void(TCanvas&, int, int)>;
  auto poly = [](std::vector<TPoint> pts, int ox, int oy) {
    for (TPoint& p : pts) p.X += ox, p.Y += oy;
    return pts;
  };
  std::vector<TPoint> spiral;
  for (int k = 0; k < 2000; ++k) {
    const double a = k * 0.05, r = 30 + k * 40.0;
    spiral.emplace_back(int(std::lround(80 + r * std::cos(a))), int(std::lround(60 + r * std::sin(a))));
  }
  const std::vector<TPoint> bezier = {{-60000, 40}, {-20000, -90000}, {-5000, 80000}, {40, 50},     {90, 0},
                                      {120, 130},   {60, 70},         {30000, 200},   {50000, -7000}, {70000, 60},
                                      {200, 20},    {100, -40000},    {10, 110}};
  const struct {
    const char* Name;
    TDraw Draw;
    // The most wide-pen points the fast paths may stroke for it.
    uint64_t MostPoints;
    bool Bezier = false;
  } figures[] = {
      {"circle of 65,536 points through the canvas",
       [](TCanvas& c, int ox, int oy) { c.Ellipse(ox - 39900, oy - 19950, ox + 100, oy + 20050); }, 3000},
      {"rounded rectangle of long sides and a corner in the canvas",
       [](TCanvas& c, int ox, int oy) { c.RoundRect(ox - 30000, oy - 25000, ox + 100, oy + 90, 60, 60); }, 3000},
      {"rounded rectangle of huge corners",
       [](TCanvas& c, int ox, int oy) {
         c.RoundRect(ox - 60000, oy - 60000, ox + 90, oy + 100, 120000, 100000);
       },
       3000},
      {"arc through the canvas",
       [](TCanvas& c, int ox, int oy) {
         c.Arc(ox - 40000, oy - 40000, ox + 120, oy + 110, ox + 200, oy - 500, ox - 500, oy + 200);
       },
       3000},
      {"closed zigzag out and back",
       [&](TCanvas& c, int ox, int oy) {
         c.Polygon(poly({{-50000, 10}, {50, 50}, {80000, 90}, {100, -70000}, {20, 100}, {30, 30}}, ox, oy));
       },
       20},
      {"open outline ending where it starts, in the canvas",
       [&](TCanvas& c, int ox, int oy) {
         c.Polyline(poly({{60, 60}, {-90000, 60}, {-90000, -90000}, {60, -90000}, {60, 60}}, ox, oy));
       },
       20},
      {"open spikes",
       [&](TCanvas& c, int ox, int oy) {
         c.Polyline(poly({{10, 10}, {40000, 20}, {30, 40}, {-40000, 50}, {90, 100}, {95, 30000}}, ox, oy));
       },
       20},
      {"open outline repeating points where it is cut",
       [&](TCanvas& c, int ox, int oy) {
         c.Polyline(poly({{10, 10}, {50, 50}, {50, 50}, {40000, 50}, {40000, 50}, {40000, -40000}, {-40000, -40000},
                          {-40000, 90}, {-40000, 90}, {30, 90}},
                         ox, oy));
       },
       20},
      {"spiral of 2,000 points around the canvas",
       [&](TCanvas& c, int ox, int oy) { c.Polyline(poly(spiral, ox, oy)); }, 200},
      {"line from far to far", [](TCanvas& c, int ox, int oy) {
         c.MoveTo(ox - 100000, oy - 90000);
         c.LineTo(ox + 100000, oy + 110000);
       }, 4},
      {"Bezier of far and near pieces", [&](TCanvas& c, int ox, int oy) { c.PolyBezier(poly(bezier, ox, oy)); },
       3000, true},
  };
  struct TPlace {
    int X, Y;
    bool Clip;
  };
  const TPlace places[] = {{0, 0, false}, {-37, 41, true}, {700, -20, false}};
  for (const auto& f : figures)
    for (const int width : {1, 2, 3, 17})
      for (const TPenStyle style : {psSolid, psDash})
        for (const TPlace& at : places) {
          if (style == psDash && (width > 1 || !f.Bezier)) continue;  // wide pens are solid
          SCOPED_TRACE(std::string(f.Name) + ", pen " + std::to_string(width) + (style == psDash ? " dashed" : "") +
                       " at " + std::to_string(at.X) + ", " + std::to_string(at.Y) + (at.Clip ? " clipped" : ""));
          // Drawn fast (twice: the second time from what was kept), or whole by the plain rule.
          auto draw = [&](bool fast) {
            SetRasterFastPaths(fast);
            ForgetKeptCoverage();
            QImage img = noise.copy();
            TCanvas c(&img);
            c.Pen.Color = clNavy;
            c.Pen.Width = width;
            c.Pen.Style = style;
            c.Brush.Color = clYellow;
            c.Brush.Style = width == 3 ? bsClear : bsSolid;
            if (at.Clip) c.SetClipRect(TRect(20, 15, 130, 100));
            if (fast) {
              f.Draw(c, at.X, at.Y);
              f.Draw(c, at.X, at.Y);
            } else if (f.Bezier) {
              // The Bezier as it was drawn before: every piece flattened.
              const std::vector<TPoint> p = poly(bezier, at.X, at.Y);
              c.Polyline(TCanvas::BezierPoints(p.data(), int(p.size())));
            } else {
              f.Draw(c, at.X, at.Y);
            }
            return img;
          };
          const uint64_t before = WideOutlinePointsStroked();
          const QImage fast = draw(true);
          if (width > 1) {
            EXPECT_LE(WideOutlinePointsStroked() - before, f.MostPoints);
          }
          ASSERT_TRUE(fast == draw(false));
        }
}
