// The outline of a wide pen's stroke against the painter's own: the same elements, bit for bit, as
// QPainterPathStroker makes for the path, and the same pixels filled as QPainter stroking the path
// with the pen, for the outlines the canvas strokes (ellipses of every size up to a zoomed page's,
// arcs, waves of a point per pixel, random polylines with long and short, crossing and doubling
// back segments), open and closed, for pens of 2 to 9 pixels, near the image's corner and far
// from it.
#include <gtest/gtest.h>

#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRectF>
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/canvas_spans.h"
#include "platform/wide_stroke.h"

// The painter's own arc end points (exported by the GUI library).
void qt_find_ellipse_coords(const QRectF& r, qreal angle, qreal length, QPointF* startPoint, QPointF* endPoint);

namespace {

struct TStrokeOutlineCase {
  std::string Name;
  std::vector<QPointF> Points;
  bool Closed;
};

// The outlines, through pixel centres, moved by (dx, dy).
std::vector<TStrokeOutlineCase> OutlineCases(int dx, int dy) {
  std::vector<TStrokeOutlineCase> cases;
  auto add = [&](std::string name, const std::vector<TPoint>& pts, bool closed) {
    TStrokeOutlineCase c{std::move(name), {}, closed};
    for (const TPoint& p : pts) c.Points.emplace_back(p.X + dx + 0.5, p.Y + dy + 0.5);
    cases.push_back(std::move(c));
  };
  for (int w = 1; w <= 64; ++w)
    for (int h : {1, 2, 3, w, w + 1, 2 * w + 3}) add("ellipse " + std::to_string(w) + "x" + std::to_string(h),
                                                    TCanvas::EllipsePoints(5, 7, 5 + w, 7 + h), true);
  for (int r : {97, 150, 211, 388}) add("circle " + std::to_string(r), TCanvas::EllipsePoints(5, 5, 5 + r, 5 + r), true);
  add("arc", TCanvas::ArcPoints(5, 5, 105, 75, 105, 40, 5, 5, false), false);
  add("arc clockwise", TCanvas::ArcPoints(5, 5, 105, 75, 105, 40, 5, 75, true), false);
  std::vector<TPoint> wave;
  for (int x = 0; x < 300; ++x) wave.emplace_back(5 + x, 60 - int(std::lround(40 * std::sin(x / 13.0))));
  add("wave", wave, false);
  std::mt19937 rng(11);
  for (int k = 0; k < 60; ++k) {
    std::vector<TPoint> pts;
    const int n = 2 + int(rng() % 12), span = k % 3 == 0 ? 6 : 120;
    for (int i = 0; i < n; ++i) pts.emplace_back(5 + int(rng() % span), 5 + int(rng() % span));
    if (k % 5 == 0) pts.push_back(pts[pts.size() - 2]);  // doubling back
    add("random " + std::to_string(k), pts, k % 2 == 0);
  }
  add("two points", {{5, 5}, {9, 5}}, false);
  add("two points closed", {{5, 5}, {9, 8}}, true);
  add("repeated point", {{5, 5}, {5, 5}, {9, 5}, {9, 5}}, false);
  return cases;
}

QPainterPath PathOf(const TStrokeOutlineCase& c) {
  QPainterPath path(c.Points[0]);
  for (size_t i = 1; i < c.Points.size(); ++i) path.lineTo(c.Points[i]);
  if (c.Closed) path.closeSubpath();
  return path;
}

QPen WidePen(int width) { return QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

TEST(WideStroke, TheOutlineIsThePaintersStrokeElementForElement) {
  for (const auto& [dx, dy] : std::vector<std::pair<int, int>>{{0, 0}, {3, 1}, {1031, 57}, {4011, 2049}}) {
    std::vector<TStrokeOutlineCase> cases = OutlineCases(dx, dy);
    // Slight turns, either way: the short cut inside a join is taken from a hundredth of a degree
    // past the right angle between the short cut and the segment, not at the right angle itself.
    for (const double y : {1.5, -0.5, 0.5 + 1e-7})
      for (const bool closed : {false, true})
        cases.push_back({"slight turn", {{dx + 0.5, dy + 0.5}, {dx + 3000.5, dy + 0.5}, {dx + 6000.5, dy + y}}, closed});
    for (const TStrokeOutlineCase& c : cases)
      for (int width = 2; width <= 9; ++width) {
        QPainterPathStroker stroker(WidePen(width));
        const QPainterPath theirs = stroker.createStroke(PathOf(c));
        const QPainterPath ours = WideStrokeOutline(c.Points.data(), c.Points.size(), c.Closed, width);
        const std::string what = c.Name + " width " + std::to_string(width) + " at " + std::to_string(dx);
        if (PathOf(c).isEmpty()) {  // a single point: no outline (the canvas draws such a point itself)
          ASSERT_TRUE(ours.isEmpty()) << what;
          continue;
        }
        ASSERT_EQ(ours.elementCount(), theirs.elementCount()) << what;
        ASSERT_EQ(ours.fillRule(), Qt::WindingFill);
        for (int i = 0; i < ours.elementCount(); ++i) {
          const QPainterPath::Element a = ours.elementAt(i), b = theirs.elementAt(i);
          ASSERT_TRUE(a.type == b.type && a.x == b.x && a.y == b.y)
              << what << " element " << i << ": " << a.x << ", " << a.y << " against " << b.x << ", " << b.y;
        }
      }
  }
}

TEST(WideStroke, TheOutlineFilledCoversThePixelsOfThePaintersStroke) {
  // Pens of a zoomed page are 2 to 9 pixels wide mostly; wide ones (a thick pen at a high zoom)
  // have joins and caps of many flattened pieces, drawn for a part of the cases.
  // The three images of each case are views of buffers kept across the cases: a few hundred large
  // images allocated and freed in turn cost the sanitizer build millions of fresh pages.
  std::vector<uchar> buffers[3];
  const auto view = [&buffers](int i, int w, int h) {
    buffers[i].resize(std::max(buffers[i].size(), size_t(w) * size_t(h) * 4));
    return QImage(buffers[i].data(), w, h, w * 4, QImage::Format_ARGB32_Premultiplied);
  };
  for (const auto& [dx, dy] : std::vector<std::pair<int, int>>{{0, 0}, {2, 5}, {3990, 40}, {150, 150}})
    for (const TStrokeOutlineCase& c : OutlineCases(dx, dy))
      for (int width : dx == 150 ? std::vector<int>{17, 40, 151} : std::vector<int>{2, 3, 4, 5, 8, 9}) {
        if (dx == 150 && c.Name.starts_with("ellipse") && c.Points.size() > 40) continue;
        QRectF bounds;
        for (const QPointF& q : c.Points) bounds |= QRectF(q, QSizeF(1, 1));
        const int w = int(bounds.right()) + width + 8, h = int(bounds.bottom()) + width + 8;
        QImage stroked = view(0, w, h), filled = view(1, w, h);
        stroked.fill(Qt::transparent);
        filled.fill(Qt::transparent);
        {
          QPainter p(&stroked);
          p.setPen(WidePen(width));
          p.drawPath(PathOf(c));
        }
        {
          QPainter p(&filled);
          p.fillPath(WideStrokeOutline(c.Points.data(), c.Points.size(), c.Closed, width), Qt::black);
        }
        ASSERT_TRUE(filled == stroked) << c.Name << " width " << width << " at " << dx << ", " << dy;
        // The outline flattened and filled by our own scanline fill, over the image.
        std::vector<TFixedPoint> contours;
        std::vector<uint32_t> ends;
        WideStrokeContours(c.Points.data(), c.Points.size(), c.Closed, width, contours, ends);
        TSpans spans;
        ASSERT_TRUE(ScanlineFillFixed(contours, ends, true, TRect(0, 0, stroked.width(), stroked.height()), spans));
        QImage ours = view(2, w, h);
        ours.fill(Qt::transparent);
        for (const TSpan& sp : spans) {
          ASSERT_TRUE(sp.Y >= 0 && sp.Y < h && sp.X0 >= 0 && sp.X0 <= sp.X1 && sp.X1 <= w) << c.Name;
          std::fill_n(reinterpret_cast<uint32_t*>(ours.scanLine(sp.Y)) + sp.X0, sp.X1 - sp.X0, 0xFF000000u);
        }
        ASSERT_TRUE(ours == stroked) << c.Name << " width " << width << " at " << dx << ", " << dy << ", own fill";
      }
}

TEST(WideStroke, AnglesAndArcEndsAreThePaintersOwn) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> coord(-50, 4100), unit(-3, 3);
  for (int k = 0; k < 20000; ++k) {
    const QPointF a(coord(rng), coord(rng));
    // Lines along the axes and diagonals, as outlines through pixel centres give, and any others.
    const double step[] = {0, 1, -1, 0.5, 2};
    const QPointF d = k % 2 ? QPointF(step[rng() % 5], step[rng() % 5]) : QPointF(unit(rng), unit(rng));
    const QPointF e = k % 3 ? QPointF(step[rng() % 5], step[rng() % 5]) : QPointF(unit(rng), unit(rng));
    const QLineF l1(a, a + d), l2(a + d, a + d + e);
    ASSERT_EQ(StrokeAngleTo(l1, l2), l1.angleTo(l2)) << k;
    ASSERT_EQ(StrokeAngleTo(QLineF(0, 0, 1, 0), l2), QLineF(0, 0, 1, 0).angleTo(l2)) << k;
    const double r = 0.5 * double(1 + rng() % 9);
    const QRectF box(a.x() - r, a.y() - r, 2 * r, 2 * r);
    const double start = StrokeAngleTo(QLineF(0, 0, 1, 0), l1) + 90, sweep = -std::fabs(unit(rng) * 60);
    QPointF ours[2], theirs[2];
    StrokeEllipseCoords(box, start, sweep, &ours[0], &ours[1]);
    qt_find_ellipse_coords(box, start, sweep, &theirs[0], &theirs[1]);
    for (int i = 0; i < 2; ++i)
      ASSERT_TRUE(ours[i].x() == theirs[i].x() && ours[i].y() == theirs[i].y()) << k << " point " << i;
  }
}

// Round joins put down from what was kept for a join of the same shape elsewhere (cut down to the
// points the fill needs) cover the very pixels of every join worked out at its place: the same
// outlines at places near and far (on either side of powers of two, where the doubles' steps
// change, and near zero), pens of 2 to 9 pixels and a wide one, the table filled at the other places first.
TEST(WideStroke, KeptJoinsCoverThePixelsOfJoinsWorkedOutInPlace) {
  const std::vector<std::pair<int, int>> places{{0, 0},      {-7, -5},     {58, 125},     {1020, 7},
                                                {2041, 4093}, {16370, 16373}, {-300, 40}, {-1030, -2050}};
  ForgetWideJoins();
  std::vector<TFixedPoint> contours;
  std::vector<uint32_t> ends;
  TSpans kept, worked;
  size_t pointsKept = 0, pointsWorked = 0;  // of two-pixel pens, in the second round
  for (int round = 0; round < 2; ++round)
    for (const auto& [dx, dy] : places)
      for (const TStrokeOutlineCase& c : OutlineCases(dx, dy)) {
        if (c.Name.starts_with("ellipse") && c.Points.size() % 5 != 0) continue;
        for (int width : {2, 3, 5, 9, 24}) {
          // The box's corner before the outline, or inside it (points on either side of zero).
          const int in = width % 2 ? -40 : 30;
          const TRect box(dx + in, dy + in, dx + 500, dy + 400);
          std::vector<QPointF> points = c.Points;
          for (QPointF& q : points) q -= QPointF(box.Left, box.Top);
          const std::string what = c.Name + " width " + std::to_string(width) + " at " + std::to_string(dx) + ", " +
                                   std::to_string(dy) + " round " + std::to_string(round);
          KeepWideJoins(false);
          WideStrokeContours(points.data(), points.size(), c.Closed, width, contours, ends);
          if (width == 2 && round == 1) pointsWorked += contours.size();
          ASSERT_TRUE(ScanlineFillFixed(contours, ends, true, box, worked)) << what;
          KeepWideJoins(true);
          WideStrokeContours(points.data(), points.size(), c.Closed, width, contours, ends);
          if (width == 2 && round == 1) pointsKept += contours.size();
          ASSERT_TRUE(ScanlineFillFixed(contours, ends, true, box, kept)) << what;
          ASSERT_TRUE(kept == worked) << what;
        }
      }
  // The kept joins were used: the arcs' points left out are two fifths of the outlines' points.
  EXPECT_LT(pointsKept * 10, pointsWorked * 6) << pointsKept << " points against " << pointsWorked;
}

// Corners whose coordinates lie on both sides of a power of two or of zero along an axis are kept
// by their coordinates along that axis: the same outlines placed across powers of two (from 4 to
// 2^13, along either axis and both), across zero, and off pixel centres (whole pixels and
// quarters, where nothing is kept), with pens of 2, 3, 32 and 33 pixels (the last beyond what is kept),
// each stroked twice (the second time from what the first kept and from what other places kept)
// cover the pixels of every corner worked out in place.
TEST(WideStroke, CornersAcrossPowersOfTwoAndZeroCoverThePixelsOfCornersWorkedOutInPlace) {
  struct TPlace {
    double X, Y;  // where the outlines' corner goes (their points are whole pixels from it)
  };
  std::vector<TPlace> places;
  for (const int k : {2, 3, 5, 8, 11, 13}) {
    const double p = std::ldexp(1.0, k);
    places.push_back({p - 3.5, 10.5});       // across along x
    places.push_back({40.5, p - 6.5});       // across along y
    places.push_back({p - 1.5, p + 0.5});    // across along both
    places.push_back({p - 17.5, p - 13.5});  // the same shapes again at other coordinates
  }
  places.push_back({-5.5, -4.5});   // across zero along both axes (the box's corner inside them)
  places.push_back({-2.5, 300.5});  // across zero along x
  places.push_back({-3, 9});        // on whole pixels
  places.push_back({-3.25, 9.75});  // on quarters
  std::vector<TStrokeOutlineCase> shapes;
  for (const TStrokeOutlineCase& c : OutlineCases(0, 0))
    if ((c.Name.starts_with("ellipse") && c.Points.size() % 7 == 0) || c.Name.starts_with("circle 97") ||
        c.Name == "wave" || c.Name.starts_with("arc") || c.Name.starts_with("random 1"))
      shapes.push_back(c);
  ForgetWideJoins();
  std::vector<TFixedPoint> contours;
  std::vector<uint32_t> ends;
  TSpans kept, worked;
  for (int round = 0; round < 2; ++round)
    for (const TPlace& place : places)
      for (const TStrokeOutlineCase& c : shapes)
        for (int width : {2, 3, 32, 33}) {
          std::vector<QPointF> points;
          for (const QPointF& q : c.Points) points.emplace_back(q.x() - 5.5 + place.X, q.y() - 5.5 + place.Y);
          // The points are the box's own (its corner at 0, 0), as the canvas strokes them.
          const TRect box(0, 0, int(place.X) + 460, int(place.Y) + 460);
          const std::string what = c.Name + " width " + std::to_string(width) + " at " + std::to_string(place.X) +
                                   ", " + std::to_string(place.Y) + " round " + std::to_string(round);
          KeepWideJoins(false);
          WideStrokeContours(points.data(), points.size(), c.Closed, width, contours, ends);
          ASSERT_TRUE(ScanlineFillFixed(contours, ends, true, box, worked)) << what;
          KeepWideJoins(true);
          WideStrokeContours(points.data(), points.size(), c.Closed, width, contours, ends);
          ASSERT_TRUE(ScanlineFillFixed(contours, ends, true, box, kept)) << what;
          ASSERT_TRUE(kept == worked) << what;
        }
}

}  // namespace
