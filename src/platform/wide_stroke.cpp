// The outline of a wide pen's stroke, as the painter's stroker makes it (see wide_stroke.h).
//
// Every step below is the painter's own arithmetic in the same order (offsets from the segment's
// normal, the join's short cut on the inside, a round join's arc as cubic pieces of a circle, the
// round cap as two quarter circles), so that each coordinate comes out the same double. What
// differs is where the transcendental values come from: directions (an arc tangent each), the arc
// parameter of an angle (a cosine and a sine each) are kept per thread by their exact arguments,
// in tables that a new argument overwrites; the value kept for an argument is the value the
// library gives for it, so the outline is the same whether a value was kept or worked out.
#include "platform/wide_stroke.h"

#include <QLineF>
#include <QRectF>
#include <QtMath>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// The constant the painter's arcs take for the length of a quarter circle's control lines.
constexpr double kKappa = 0.5522847498;

// A table of values kept by the bits of one or two doubles: a slot per hash, overwritten by a new
// argument that lands on it.
template <size_t Slots>
struct TKeptValues {
  struct TSlot {
    uint64_t A = ~uint64_t(0), B = ~uint64_t(0);
    double Value = 0;
  };
  std::array<TSlot, Slots> Table{};
  template <class Compute>
  double Get(double a, double b, Compute&& compute) {
    const uint64_t ka = std::bit_cast<uint64_t>(a), kb = std::bit_cast<uint64_t>(b);
    // Doubles that differ in their low bits only (or whose low bits are all zero) must spread
    // over the slots too: the slot is taken from the top bits of a mixed product.
    uint64_t h = ka ^ (kb * 0xC2B2AE3D27D4EB4Full) ^ (kb >> 31);
    h ^= h >> 32;
    h *= 0x9E3779B97F4A7C15ull;
    TSlot& s = Table[size_t(h >> (64 - std::countr_zero(Slots)))];
    if (s.A != ka || s.B != kb) s = {ka, kb, compute()};
    return s.Value;
  }
};

// A thread's table (Kind tells the tables of one size apart), made when the thread first needs it
// rather than with every thread's own storage.
template <size_t Slots, int Kind>
TKeptValues<Slots>& KeptValues() {
  thread_local std::unique_ptr<TKeptValues<Slots>> table;
  if (!table) table = std::make_unique<TKeptValues<Slots>>();
  return *table;
}

// The arc parameter of an angle (0 to 90 degrees) on the painter's cubic quarter circle: a few
// Newton steps from the angle's cosine and sine.
double ArcParameterWorkedOut(double angle) {
  if (qFuzzyIsNull(angle)) return 0;
  if (qFuzzyCompare(angle, double(90))) return 1;
  const double radians = qDegreesToRadians(angle);
  const double cosAngle = qCos(radians);
  const double sinAngle = qSin(radians);
  double tc = angle / 90;
  tc -= ((((2 - 3 * kKappa) * tc + 3 * (kKappa - 1)) * tc) * tc + 1 - cosAngle) /
        (((6 - 9 * kKappa) * tc + 6 * (kKappa - 1)) * tc);
  tc -= ((((2 - 3 * kKappa) * tc + 3 * (kKappa - 1)) * tc) * tc + 1 - cosAngle) /
        (((6 - 9 * kKappa) * tc + 6 * (kKappa - 1)) * tc);
  double ts = tc;
  ts -= ((((3 * kKappa - 2) * ts - 6 * kKappa + 3) * ts + 3 * kKappa) * ts - sinAngle) /
        (((9 * kKappa - 6) * ts + 12 * kKappa - 6) * ts + 3 * kKappa);
  ts -= ((((3 * kKappa - 2) * ts - 6 * kKappa + 3) * ts + 3 * kKappa) * ts - sinAngle) /
        (((9 * kKappa - 6) * ts + 12 * kKappa - 6) * ts + 3 * kKappa);
  return 0.5 * (tc + ts);
}
double ArcParameter(double angle) {
  return KeptValues<1024, 0>().Get(angle, 0.0, [&] { return ArcParameterWorkedOut(angle); });
}

// A cubic Bezier piece.
struct TCubic {
  double X1, Y1, X2, Y2, X3, Y3, X4, Y4;
  static TCubic Of(QPointF a, QPointF b, QPointF c, QPointF d) {
    return {a.x(), a.y(), b.x(), b.y(), c.x(), c.y(), d.x(), d.y()};
  }
  // Splits at t: the part before t into left, this becomes the part after it.
  void SplitLeft(double t, TCubic* left) {
    left->X1 = X1;
    left->Y1 = Y1;
    left->X2 = X1 + t * (X2 - X1);
    left->Y2 = Y1 + t * (Y2 - Y1);
    left->X3 = X2 + t * (X3 - X2);
    left->Y3 = Y2 + t * (Y3 - Y2);
    X3 = X3 + t * (X4 - X3);
    Y3 = Y3 + t * (Y4 - Y3);
    X2 = left->X3 + t * (X3 - left->X3);
    Y2 = left->Y3 + t * (Y3 - left->Y3);
    left->X3 = left->X2 + t * (left->X3 - left->X2);
    left->Y3 = left->Y2 + t * (left->Y3 - left->Y2);
    left->X4 = X1 = left->X3 + t * (X2 - left->X3);
    left->Y4 = Y1 = left->Y3 + t * (Y2 - left->Y3);
  }
  TCubic OnInterval(double t0, double t1) const {
    if (t0 == 0 && t1 == 1) return *this;
    TCubic piece = *this, result;
    piece.SplitLeft(t0, &result);
    const double trueT = (t1 - t0) / (1 - t0);
    piece.SplitLeft(trueT, &result);
    return result;
  }
};

// The points of an arc of the ellipse in r from angle through length (degrees, counter-clockwise
// on the screen), on the painter's cubic quarter circles.
void EllipseCoords(const QRectF& r, double angle, double length, QPointF* startPoint, QPointF* endPoint) {
  if (r.isNull()) {
    if (startPoint) *startPoint = QPointF();
    if (endPoint) *endPoint = QPointF();
    return;
  }
  const double w2 = r.width() / 2;
  const double h2 = r.height() / 2;
  const double angles[2] = {angle, angle + length};
  QPointF* points[2] = {startPoint, endPoint};
  for (int i = 0; i < 2; ++i) {
    if (!points[i]) continue;
    const double theta = angles[i] - 360 * qFloor(angles[i] / 360);
    double t = theta / 90;
    const int quadrant = int(t);
    t -= quadrant;
    t = ArcParameter(90 * t);
    if (quadrant & 1) t = 1 - t;
    const double mt = 1. - t;
    double b = mt * mt, c = t * t;
    const double d = c * t, a = b * mt;
    b *= 3. * t;
    c *= 3. * mt;
    QPointF p(a + b + c * kKappa, d + c + b * kKappa);
    if (quadrant == 1 || quadrant == 2) p.rx() = -p.x();
    if (quadrant == 0 || quadrant == 1) p.ry() = -p.y();
    *points[i] = r.center() + QPointF(w2 * p.x(), h2 * p.y());
  }
}

// The cubic pieces of an arc of the ellipse in rect (at most five, three points each), and its start.
QPointF CurvesForArc(const QRectF& rect, double startAngle, double sweepLength, QPointF* curves, int* pointCount) {
  *pointCount = 0;
  if (qIsNaN(rect.x()) || qIsNaN(rect.y()) || qIsNaN(rect.width()) || qIsNaN(rect.height()) || qIsNaN(startAngle) ||
      qIsNaN(sweepLength))
    return QPointF();
  if (rect.isNull()) return QPointF();
  const double x = rect.x(), y = rect.y();
  const double w = rect.width(), w2 = rect.width() / 2, w2k = w2 * kKappa;
  const double h = rect.height(), h2 = rect.height() / 2, h2k = h2 * kKappa;
  const QPointF points[16] = {QPointF(x + w, y + h2),
                              QPointF(x + w, y + h2 + h2k), QPointF(x + w2 + w2k, y + h), QPointF(x + w2, y + h),
                              QPointF(x + w2 - w2k, y + h), QPointF(x, y + h2 + h2k), QPointF(x, y + h2),
                              QPointF(x, y + h2 - h2k), QPointF(x + w2 - w2k, y), QPointF(x + w2, y),
                              QPointF(x + w2 + w2k, y), QPointF(x + w, y + h2 - h2k), QPointF(x + w, y + h2)};
  if (sweepLength > 360)
    sweepLength = 360;
  else if (sweepLength < -360)
    sweepLength = -360;
  if (startAngle == 0.0) {
    if (sweepLength == 360.0) {
      for (int i = 11; i >= 0; --i) curves[(*pointCount)++] = points[i];
      return points[12];
    } else if (sweepLength == -360.0) {
      for (int i = 1; i <= 12; ++i) curves[(*pointCount)++] = points[i];
      return points[0];
    }
  }
  int startSegment = int(qFloor(startAngle / 90));
  int endSegment = int(qFloor((startAngle + sweepLength) / 90));
  double startT = (startAngle - startSegment * 90) / 90;
  double endT = (startAngle + sweepLength - endSegment * 90) / 90;
  const int delta = sweepLength > 0 ? 1 : -1;
  if (delta < 0) {
    startT = 1 - startT;
    endT = 1 - endT;
  }
  if (qFuzzyIsNull(startT - double(1))) {
    startT = 0;
    startSegment += delta;
  }
  if (qFuzzyIsNull(endT)) {
    endT = 1;
    endSegment -= delta;
  }
  startT = ArcParameter(startT * 90);
  endT = ArcParameter(endT * 90);
  const bool splitAtStart = !qFuzzyIsNull(startT);
  const bool splitAtEnd = !qFuzzyIsNull(endT - double(1));
  const int end = endSegment + delta;
  if (startSegment == end) {
    const int quadrant = 3 - ((startSegment % 4) + 4) % 4;
    const int j = 3 * quadrant;
    return delta > 0 ? points[j + 3] : points[j];
  }
  QPointF startPoint, endPoint;
  EllipseCoords(rect, startAngle, sweepLength, &startPoint, &endPoint);
  for (int i = startSegment; i != end; i += delta) {
    const int quadrant = 3 - ((i % 4) + 4) % 4;
    const int j = 3 * quadrant;
    TCubic b = delta > 0 ? TCubic::Of(points[j + 3], points[j + 2], points[j + 1], points[j])
                         : TCubic::Of(points[j], points[j + 1], points[j + 2], points[j + 3]);
    if (startSegment == endSegment && qFuzzyCompare(startT, endT)) return startPoint;
    if (i == startSegment) {
      if (i == endSegment && splitAtEnd)
        b = b.OnInterval(startT, endT);
      else if (splitAtStart)
        b = b.OnInterval(startT, 1);
    } else if (i == endSegment && splitAtEnd) {
      b = b.OnInterval(0, endT);
    }
    curves[(*pointCount)++] = QPointF(b.X2, b.Y2);
    curves[(*pointCount)++] = QPointF(b.X3, b.Y3);
    curves[(*pointCount)++] = QPointF(b.X4, b.Y4);
  }
  curves[*pointCount - 1] = endPoint;
  return startPoint;
}

// A line's direction, kept by its exact extent.
double LineAngle(const QLineF& l) { return StrokeLineAngle(l.dx(), l.dy()); }

// StrokeAngleTo(QLineF(0, 0, 1, 0), l), the axis's own direction worked out once.
double AngleFromXAxis(const QLineF& l) {
  static const double axis = QLineF(0, 0, 1, 0).angle();
  if (l.isNull()) return 0;
  const double delta = LineAngle(l) - axis;
  const double normalized = delta < 0 ? delta + 360 : delta;
  if (qFuzzyCompare(delta, double(360))) return 0;
  return normalized;
}

// Whether the angle from the short cut (from the end of prevLine to the start of nextLine) to
// prevLine is past a right angle and a hundredth of a degree, where the join cuts across the inside.
// The painter measures both directions' angles (an arc tangent each); the cosine and sine of the
// angle between them decide the same wherever they lie clear of the limit (and of a whole turn,
// where the angle is 0 or just below 360); only near those are the angles measured.
bool ShortCutPastRightAngle(const QLineF& prevLine, const QLineF& nextLine) {
  const QLineF shortCut(prevLine.p2(), nextLine.p1());
  const double ux = shortCut.dx(), uy = shortCut.dy(), vx = prevLine.dx(), vy = prevLine.dy();
  const double norm = std::sqrt((ux * ux + uy * uy) * (vx * vx + vy * vy));
  if (norm > 0 && std::isfinite(norm)) {
    // The angle as measured on the screen, counter-clockwise with y up.
    const double cosine = (ux * vx + uy * vy) / norm, sine = (uy * vx - ux * vy) / norm;
    static const double kLimit = std::cos(qDegreesToRadians(90.01));
    constexpr double kClear = 1e-9;
    if (std::fabs(cosine - kLimit) > kClear && (cosine < 0 || std::fabs(sine) > kClear))
      return sine < 0 || cosine < kLimit;
  }
  return StrokeAngleTo(shortCut, prevLine) > 90.01;
}

// The outline into a QPainterPath.
struct TPathOut {
  static constexpr bool kKeepsJoins = false;
  QPainterPath& Path;
  void MoveTo(double x, double y) { Path.moveTo(x, y); }
  void LineTo(double x, double y) { Path.lineTo(x, y); }
  void CubicTo(double c1x, double c1y, double c2x, double c2y, double ex, double ey) {
    Path.cubicTo(c1x, c1y, c2x, c2y, ex, ey);
  }
};

// One half of a cubic piece into first, the other into second (which may be the piece itself),
// along one axis (the coordinates of the four points): the painter's own steps, every value read
// before the halves are written.
inline void SplitAxis(double p1, double p2, double p3, double p4, double& f1, double& f2, double& f3, double& f4,
                      double& s1, double& s2, double& s3, double& s4) {
  const double c = (p2 + p3) * .5;
  const double firstP2 = (p1 + p2) * .5, secondP3 = (p3 + p4) * .5;
  const double firstP3 = (firstP2 + c) * .5, secondP2 = (secondP3 + c) * .5;
  const double middle = (firstP3 + secondP2) * .5;
  f1 = p1, f2 = firstP2, f3 = firstP3, f4 = middle;
  s1 = middle, s2 = secondP2, s3 = secondP3, s4 = p4;
}
inline void SplitHalves(const TCubic* b, TCubic* first, TCubic* second) {
  const TCubic in = *b;
  SplitAxis(in.X1, in.X2, in.X3, in.X4, first->X1, first->X2, first->X3, first->X4, second->X1, second->X2, second->X3,
            second->X4);
  SplitAxis(in.Y1, in.Y2, in.Y3, in.Y4, first->Y1, first->Y2, first->Y3, first->Y4, second->Y1, second->Y2, second->Y3,
            second->Y4);
}

// The outline as the painter's fill takes it: cubic pieces flattened (halved until the control
// points lie within a quarter pixel of the chord, as the painter's outline mapper does at an
// unscaled transform), every subpath closed, the points in 26.6 fixed point.
struct TFlatOut {
  static constexpr bool kKeepsJoins = true;
  std::vector<TFixedPoint>& Points;  // in 26.6
  std::vector<uint32_t>& Ends;
  size_t SubpathStart = 0;
  QPointF Last, SubpathFirst;  // the last point put down and the subpath's first, as doubles
  // In 1/64 pixel. A point beyond 2^24 pixels (a far-off outline of a hostile file) is put at 2^24,
  // past what the fill takes, so the outline goes to the painter instead.
  static int64_t Fixed(double v) {
    constexpr double kFar = double(1 << 24);
    return v > -kFar && v < kFar ? qRound(v * 64) : (v > 0 ? (1 << 30) : -(1 << 30));
  }
  void Put(double x, double y) {
    Points.push_back({Fixed(x), Fixed(y)});
    Last = QPointF(x, y);
  }
  void Close() {
    if (Points.size() > SubpathStart) {
      if (Last != SubpathFirst) Put(SubpathFirst.x(), SubpathFirst.y());
      Ends.push_back(uint32_t(Points.size()));
    }
  }
  void MoveTo(double x, double y) {
    Close();
    SubpathStart = Points.size();
    SubpathFirst = QPointF(x, y);
    Put(x, y);
  }
  void LineTo(double x, double y) { Put(x, y); }
  void CubicTo(double c1x, double c1y, double c2x, double c2y, double ex, double ey) {
    if (Points.empty()) return;
    constexpr double kThreshold = 0.25;
    constexpr int kLevels = 10;
    // The piece at hand stays in hand: a split keeps its first half and puts the second aside for
    // after it, the order (and every value) of the painter's stack of halves.
    TCubic aside[kLevels];
    int asideLevels[kLevels];
    int top = -1;
    TCubic b{Last.x(), Last.y(), c1x, c1y, c2x, c2y, ex, ey};
    int level = kLevels - 1;
    for (;;) {
      const double y4y1 = b.Y4 - b.Y1, x4x1 = b.X4 - b.X1;
      double l = qAbs(x4x1) + qAbs(y4y1), d;
      if (l > 1.) {
        d = qAbs((x4x1) * (b.Y1 - b.Y2) - (y4y1) * (b.X1 - b.X2)) +
            qAbs((x4x1) * (b.Y1 - b.Y3) - (y4y1) * (b.X1 - b.X3));
      } else {
        d = qAbs(b.X1 - b.X2) + qAbs(b.Y1 - b.Y2) + qAbs(b.X1 - b.X3) + qAbs(b.Y1 - b.Y3);
        l = 1.;
      }
      if (d < kThreshold * l || level == 0) {
        Put(b.X4, b.Y4);
        if (top < 0) break;
        b = aside[top];
        level = asideLevels[top--];
      } else {
        ++top;
        SplitHalves(&b, &b, &aside[top]);
        asideLevels[top] = --level;
      }
    }
  }

  // The corner around (focalX, focalY) from prevLine (which ends at the last point) to the start of
  // nextLine, whose points workOut() puts down (a short cut or a round join, then the start of
  // nextLine): taken from what was kept when a corner of the same shape was worked out before
  // (see TKeptJoins), else worked out and kept. The last point put down is the start of nextLine.
  template <class Emit>
  void Corner(double focalX, double focalY, double offset, const QLineF& prevLine, const QLineF& nextLine, Emit&& workOut);
};

// Round joins kept per thread by their shape, with the points of their flattened arc relative to
// the focal point in 26.6 fixed point, cut down to the points the scanline fill needs.
//
// A join's arc is worked out from its focal point, the pen, the two lines' directions (their
// extents, bit for bit: every angle, arc parameter and the arc's pieces depend on them alone) and
// the start (the last point, the end of the line before) and end (the start of the next line) of
// the arc relative to the focal point. Every coordinate of the arc is the focal point's coordinate
// plus a value worked out from these, rounded to the doubles of the coordinate's binade, and the
// flattening's decisions take differences of coordinates. Moved by a whole number of 64ths of a
// pixel (an even number of the binade's steps below 2^15 pixels) within the same binade, each
// rounding comes out moved by exactly as much, ties included: so the arc's points, the 26.6 points
// and every decision are the same relative to the focal point wherever its coordinates and all of
// the arc's lie in the same binade, on the same side of zero, along each axis: the arc's points,
// its control points, its start and end lie within half the pen of the focal point along an axis,
// and the 26.6 rounding adds half a 64th. The binades are part of the key. Along an axis where
// the coordinates lie in more than one binade (near a power of two or zero), everything along that
// axis is worked out from the focal point's, the arc's start and end and the start of the line
// before's coordinates alone, so the corner is kept by those coordinates themselves (in a table
// of its own). It cannot be kept by its shape there: where a piece of a round join is exactly a
// pixel long, the flattening chooses between its two measures by the last bit of the place.
//
// The fill covers the pixels of a row between the crossings of its edges with the row's centre,
// each crossing worked out in integers from the 26.6 points, and these move with the focal point
// by whole pixels too: the points of the arc that change no crossing of any row, as a whole (the
// same boundary and winding per row), are left out. A join of a two-pixel pen around a pixel
// centre touches three rows, and most of its flattened points (a few dozen) change none of their
// crossings.
struct TKeptJoins {
  // Sets of four joins by a hash of the key (a page's zoomed outlines have a thousand or so
  // shapes; a join taken out by a collision would be worked out again at every other corner), the
  // oldest of a set replaced by a new one.
  static constexpr size_t kWays = 4;
  static constexpr int kMaxPoints = 6;
  using TKey = std::array<uint64_t, 13>;
  struct TSlot {
    TKey Key{};
    int16_t Count = -1;  // -1: empty
    std::array<int16_t, 2 * kMaxPoints> P{};
  };
  struct TSet {
    std::array<uint64_t, kWays> Tags{};  // the keys' hashes, 0 for an empty way: one cache line to look at
    std::array<TSlot, kWays> Ways{};
    uint32_t Next = 0;  // the way replaced next
  };
  std::vector<TSet> Sets;  // a power of two of them
  explicit TKeptJoins(size_t sets) : Sets(sets) {}
  // The slot holding key, or the one to put it in (Count -1 or another key).
  TSlot& Find(const TKey& key, bool& found) {
    // The words that tell a page's corners apart (the lines' extents, the start and end, the
    // binades or the focal point; the pen and the start of the line before mostly go with them),
    // their top bits folded down (mirrored corners differ in signs alone), each times its own odd
    // constant, summed: the products are independent of each other. Then mixed, the set taken
    // from the top bits.
    uint64_t h = 0;
    for (size_t i = 1; i <= 10; ++i) h += (key[i] ^ (key[i] >> 29)) * (0x9E3779B97F4A7C15ull + 2 * i * 0x632BE59BD9B4E019ull);
    h ^= h >> 32;
    h *= 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 29;
    const uint64_t tag = h | 1;
    TSet& set = Sets[size_t(h >> (64 - std::countr_zero(Sets.size())))];
    for (size_t w = 0; w < kWays; ++w)
      if (set.Tags[w] == tag && set.Ways[w].Count >= 0 && std::equal(key.begin(), key.end(), set.Ways[w].Key.begin())) {
        found = true;
        return set.Ways[w];
      }
    found = false;
    const size_t w = set.Next++ % kWays;
    set.Tags[w] = tag;
    set.Ways[w].Count = -1;
    return set.Ways[w];
  }
};

bool KeepJoins = true;

// A thread's two tables: corners kept by their binades, and those kept by a coordinate (more of
// them: a zoomed page has a few thousand such places with a corner).
constexpr size_t kBinadeSets = 512, kCoordinateSets = 1024;
TKeptJoins& KeptJoins(bool byCoordinate) {
  thread_local std::unique_ptr<TKeptJoins> tables[2];
  std::unique_ptr<TKeptJoins>& table = tables[byCoordinate];
  if (!table) table = std::make_unique<TKeptJoins>(byCoordinate ? kCoordinateSets : kBinadeSets);
  return *table;
}

// A crossing of the fill's rows: row, pixel boundary, winding summed over the crossings there.
struct TRowCrossing {
  int64_t Row, Boundary;
  int32_t Winding;
  friend bool operator==(const TRowCrossing&, const TRowCrossing&) = default;
};

// The crossings of the chain of 26.6 points (relative to a focal point on a pixel centre) with the
// rows, as the scanline fill finds them, summed by row and boundary, zero sums left out, in order.
void ChainCrossings(const int32_t* xy, size_t n, std::vector<TRowCrossing>& out) {
  // Worked out with the focal point at a pixel centre far enough from the box's corner that no row
  // is cut off: the rows and boundaries move with it by whole pixels.
  constexpr int64_t kOrigin = 4096 * 64 + 32;
  out.clear();
  for (size_t i = 0; i + 1 < n; ++i) {
    TFillEdge e;
    if (!MakeFillEdge(kOrigin + xy[2 * i], kOrigin + xy[2 * i + 1], kOrigin + xy[2 * i + 2], kOrigin + xy[2 * i + 3],
                      INT32_MIN, e))
      continue;
    for (int64_t y = e.Top, x = e.X; y <= e.Bottom; ++y, x += e.Step) out.push_back({y, int64_t(int32_t(x >> 16)), e.Winding});
  }
  std::sort(out.begin(), out.end(), [](const TRowCrossing& a, const TRowCrossing& b) {
    return a.Row != b.Row ? a.Row < b.Row : a.Boundary < b.Boundary;
  });
  size_t kept = 0;
  for (size_t i = 0; i < out.size();) {
    TRowCrossing c = out[i++];
    while (i < out.size() && out[i].Row == c.Row && out[i].Boundary == c.Boundary) c.Winding += out[i++].Winding;
    if (c.Winding != 0) out[kept++] = c;
  }
  out.resize(kept);
}

// The chain's inner points that the crossings need: each left out in turn where the crossings stay
// the same. The crossings of the whole chain are those of its edges added up, so a point may go
// where the two edges through it cross the rows as the one edge from the point kept before it to
// the next point does. The chain (x, y pairs) is cut down in place; returns its new length.
size_t CutChain(int32_t* xy, size_t n) {
  thread_local std::vector<TRowCrossing> two, one;
  size_t kept = 1;  // xy[0 .. kept) is the cut chain so far
  for (size_t i = 1; i + 1 < n; ++i) {
    const int32_t path[6] = {xy[2 * (kept - 1)], xy[2 * (kept - 1) + 1], xy[2 * i], xy[2 * i + 1], xy[2 * i + 2], xy[2 * i + 3]};
    ChainCrossings(path, 3, two);
    const int32_t chord[4] = {path[0], path[1], path[4], path[5]};
    ChainCrossings(chord, 2, one);
    if (one == two) continue;
    xy[2 * kept] = xy[2 * i], xy[2 * kept + 1] = xy[2 * i + 1];
    ++kept;
  }
  xy[2 * kept] = xy[2 * (n - 1)], xy[2 * kept + 1] = xy[2 * (n - 1) + 1];
  return kept + 1;
}

template <class Emit>
void TFlatOut::Corner(double focalX, double focalY, double offset, const QLineF& prevLine, const QLineF& nextLine,
                      Emit&& workOut) {
  const double fx = focalX * 64, fy = focalY * 64;
  // The binade (and side of zero) of every coordinate within reach of the arc, or -1 where they
  // lie in more than one.
  const double reach = offset + 1.0 / 64;
  const auto exponent = [](double v) { return int(std::bit_cast<uint64_t>(v) >> 52 & 0x7FF); };
  const auto binade = [reach, exponent](double c) -> int {
    const double lo = c - reach, hi = c + reach;
    if (lo > 0) return exponent(lo) == exponent(hi) ? 2 * exponent(lo) : -1;
    if (hi < 0) return exponent(lo) == exponent(hi) ? 2 * exponent(lo) + 1 : -1;
    return -1;
  };
  constexpr double kFar = 32768;
  // Kept only for a focal point on a pixel centre (where the kept points' crossings are worked
  // out), within 2^15 pixels, and a pen up to 32 pixels wide (larger arcs have more points than a
  // slot holds).
  if (!KeepJoins || Points.empty() || !(offset > 0 && offset <= 16) || !(std::fabs(focalX) < kFar) ||
      !(std::fabs(focalY) < kFar) || fx != double(int64_t(fx)) || fy != double(int64_t(fy)) ||
      (int64_t(fx) & 63) != 32 || (int64_t(fy) & 63) != 32 || Last.x() != prevLine.x2() ||
      Last.y() != prevLine.y2()) {
    workOut();
    return;
  }
  // Along each axis, the binade of the corner's coordinates, where every coordinate within reach
  // of the arc and the start of the line before lie in it (the decision between a short cut and a
  // round join takes the latter relative to the start of the next line), or -1 where the corner
  // is kept by its coordinates along that axis themselves.
  const auto axisBinade = [&](double focal, double lineStart) {
    const int b = binade(focal);
    return b >= 0 && 2 * exponent(lineStart) + (lineStart < 0) == b ? b : -1;
  };
  const int binadeX = axisBinade(focalX, prevLine.x1()), binadeY = axisBinade(focalY, prevLine.y1());
  const QPointF start = Last;
  // Along an axis with a binade, the start and end of the corner relative to the focal point
  // (exact differences there); along one without, the focal point, the start, the end and the
  // start of the line before as they are.
  const auto along = [](int binade, double v, double focal) {
    return std::bit_cast<uint64_t>(binade >= 0 ? v - focal : v);
  };
  const TKeptJoins::TKey key{std::bit_cast<uint64_t>(offset),
                             std::bit_cast<uint64_t>(prevLine.dx()),
                             std::bit_cast<uint64_t>(prevLine.dy()),
                             std::bit_cast<uint64_t>(nextLine.dx()),
                             std::bit_cast<uint64_t>(nextLine.dy()),
                             along(binadeX, start.x(), focalX),
                             along(binadeY, start.y(), focalY),
                             along(binadeX, nextLine.x1(), focalX),
                             along(binadeY, nextLine.y1(), focalY),
                             binadeX >= 0 ? uint64_t(binadeX) : std::bit_cast<uint64_t>(focalX),
                             binadeY >= 0 ? uint64_t(binadeY) : std::bit_cast<uint64_t>(focalY),
                             binadeX >= 0 ? 0 : std::bit_cast<uint64_t>(prevLine.x1()),
                             binadeY >= 0 ? 0 : std::bit_cast<uint64_t>(prevLine.y1())};
  // Corners kept by a coordinate have a table of their own: few of them repeat from one drawing
  // to the next, and they would push out those that do.
  TKeptJoins& kept = KeptJoins(binadeX < 0 || binadeY < 0);
  bool found;
  TKeptJoins::TSlot& slot = kept.Find(key, found);
  const int64_t ox = int64_t(fx), oy = int64_t(fy);
  if (found) {
    for (int i = 0; i < slot.Count; ++i) Points.push_back({ox + slot.P[size_t(2 * i)], oy + slot.P[size_t(2 * i + 1)]});
    Put(nextLine.x1(), nextLine.y1());
    return;
  }
  const size_t first = Points.size();
  workOut();
  // The chain from the start through the arc to the end, in 26.6 relative to the focal point.
  thread_local std::vector<int32_t> chain;
  chain.clear();
  const auto put = [&](int64_t x, int64_t y) {
    chain.push_back(int32_t(x - ox));
    chain.push_back(int32_t(y - oy));
  };
  put(Fixed(start.x()), Fixed(start.y()));
  for (size_t i = first; i < Points.size(); ++i) put(Points[i].X, Points[i].Y);
  if (Points.size() == first || Last.x() != nextLine.x1() || Last.y() != nextLine.y1()) return;
  const size_t n = CutChain(chain.data(), chain.size() / 2);
  if (n - 2 > size_t(TKeptJoins::kMaxPoints)) return;
  for (size_t i = 0; i < 2 * n; ++i)
    if (chain[i] < INT16_MIN || chain[i] > INT16_MAX) return;
  // The cut chain's inner points, put down in place of the corner's, and the start of nextLine.
  Points.resize(first);
  slot.Key = key;
  slot.Count = int16_t(n - 2);
  for (size_t i = 1; i + 1 < n; ++i) {
    slot.P[2 * (i - 1)] = int16_t(chain[2 * i]);
    slot.P[2 * (i - 1) + 1] = int16_t(chain[2 * i + 1]);
    Points.push_back({ox + chain[2 * i], oy + chain[2 * i + 1]});
  }
  Put(nextLine.x1(), nextLine.y1());
}

// The stroker: one side of the path after the other, joined round, capped round at open ends.
template <class TOut>
class TWideStroker {
public:
  TWideStroker(TOut& out, double width) : Out(out), Offset(width / 2) {}

  void Stroke(const std::vector<QPointF>& path) {
    Path = &path;
    QLineF fwStartTangent, bwStartTangent;
    const bool fwClosed = Side(false, false, &fwStartTangent);
    const bool bwClosed = Side(true, !fwClosed, &bwStartTangent);
    if (!bwClosed && !fwStartTangent.isNull()) Join(path[0].x(), path[0].y(), fwStartTangent, true);
  }

private:
  TOut& Out;
  const double Offset;
  const std::vector<QPointF>* Path = nullptr;
  // The normals scaled to the pen, by the bits of their extent (an outline has a handful of
  // directions; the backward side's are the forward side's turned round).
  struct TNormal {
    uint64_t X = ~uint64_t(0), Y = ~uint64_t(0);
    double ScaledX = 0, ScaledY = 0;
  };
  std::array<TNormal, 64> Normals{};

  // QLineF::setLength's scaling of a line of extent (nx, ny) to the pen's half width: false where
  // it leaves the line as it is (no length).
  bool ScaledNormal(double nx, double ny, double& sx, double& sy) {
    const uint64_t kx = std::bit_cast<uint64_t>(nx), ky = std::bit_cast<uint64_t>(ny);
    uint64_t h = (kx ^ (ky * 0x9E3779B97F4A7C15ull)) * 0xC2B2AE3D27D4EB4Full;
    TNormal& slot = Normals[size_t(h >> 58)];
    if (slot.X != kx || slot.Y != ky) {
      const double length = QLineF(0, 0, nx, ny).length();
      if (!(length > 0)) return false;
      slot = {kx, ky, Offset * (nx / length), Offset * (ny / length)};
    }
    sx = slot.ScaledX, sy = slot.ScaledY;
    return true;
  }
  double Back1X = 0, Back1Y = 0, Back2X = 0, Back2Y = 0;

  void EmitMoveTo(double x, double y) {
    Back2X = Back1X, Back2Y = Back1Y, Back1X = x, Back1Y = y;
    Out.MoveTo(x, y);
  }
  void EmitLineTo(double x, double y) {
    Back2X = Back1X, Back2Y = Back1Y, Back1X = x, Back1Y = y;
    Out.LineTo(x, y);
  }
  void EmitCubicTo(double c1x, double c1y, double c2x, double c2y, double ex, double ey) {
    if (c2x == ex && c2y == ey)
      Back2X = c1x, Back2Y = c1y;
    else
      Back2X = c2x, Back2Y = c2y;
    Back1X = ex, Back1Y = ey;
    Out.CubicTo(c1x, c1y, c2x, c2y, ex, ey);
  }

  // One side: the points forward, or backward; the first segment capped (cap) or moved to.
  bool Side(bool backward, bool cap, QLineF* startTangent) {
    const std::vector<QPointF>& pts = *Path;
    const size_t n = pts.size();
    auto at = [&](size_t i) -> const QPointF& { return backward ? pts[n - 1 - i] : pts[i]; };
    const QPointF start = at(0);
    QPointF prev = start;
    bool first = true;
    for (size_t i = 1; i < n; ++i) {
      const QPointF& e = at(i);
      QLineF line(prev.x(), prev.y(), e.x(), e.y());
      if (line.p1() == line.p2()) continue;
      // The line moved out by its normal set to the pen's half width: the normal's extent, the
      // extent scaled (kept by the extent), and the normal's extent once its end is put down.
      const double nx = (prev.x() + line.dy()) - prev.x(), ny = (prev.y() + -line.dx()) - prev.y();
      double sx, sy;
      if (ScaledNormal(nx, ny, sx, sy)) {
        line.translate((prev.x() + sx) - prev.x(), (prev.y() + sy) - prev.y());
      } else {
        line.translate(nx, ny);
      }
      if (first) {
        if (cap)
          Join(prev.x(), prev.y(), line, true);
        else
          EmitMoveTo(line.x1(), line.y1());
        *startTangent = line;
        first = false;
      } else {
        Join(prev.x(), prev.y(), line, false);
      }
      EmitLineTo(line.x2(), line.y2());
      prev = e;
    }
    if (qFuzzyCompare(start.x(), prev.x()) && qFuzzyCompare(start.y(), prev.y())) {
      if (!first) Join(prev.x(), prev.y(), *startTangent, false);
      return true;
    }
    return false;
  }

  // The join (or cap) around the focal point from the last line emitted to nextLine.
  void Join(double focalX, double focalY, const QLineF& nextLine, bool roundCap) {
    if (qFuzzyCompare(Back1X, nextLine.x1()) && qFuzzyCompare(Back1Y, nextLine.y1())) return;
    const QLineF prevLine(Back2X, Back2Y, Back1X, Back1Y);
    if (!roundCap) {
      const auto corner = [&] {
        QPointF isect;
        const QLineF::IntersectionType type = prevLine.intersects(nextLine, &isect);
        if ((type == QLineF::BoundedIntersection || ShortCutPastRightAngle(prevLine, nextLine)) &&
            nextLine.length() > Offset) {
          EmitLineTo(focalX, focalY);
          EmitLineTo(nextLine.x1(), nextLine.y1());
          return;
        }
        const double l1OnX = AngleFromXAxis(prevLine);
        const double l2OnX = AngleFromXAxis(nextLine);
        const double sweepLength = qAbs(l2OnX - l1OnX);
        int pointCount;
        QPointF curves[15];
        CurvesForArc(QRectF(focalX - Offset, focalY - Offset, Offset * 2, Offset * 2), l1OnX + 90, -sweepLength, curves,
                     &pointCount);
        for (int i = 0; i < pointCount; i += 3)
          EmitCubicTo(curves[i].x(), curves[i].y(), curves[i + 1].x(), curves[i + 1].y(), curves[i + 2].x(),
                      curves[i + 2].y());
        EmitLineTo(nextLine.x1(), nextLine.y1());
      };
      // The corner's points may come from a corner of the same shape kept before; Back1 is then
      // the start of nextLine as the corner leaves it, and Back2 is left as it was: the line put
      // down next replaces it before it is read.
      if constexpr (TOut::kKeepsJoins) {
        Out.Corner(focalX, focalY, Offset, prevLine, nextLine, corner);
        Back1X = nextLine.x1(), Back1Y = nextLine.y1();
      } else {
        corner();
      }
      return;
    }
    // The round cap: two quarter circles.
    // (The painter turns prevLine round when it runs the way of nextLine, which only the offset
    // pieces of a curve can; the lines of a polyline meet the cap from opposite ways.)
    QLineF l1 = prevLine;
    l1.translate(l1.dx(), l1.dy());
    l1.setLength(kKappa * Offset);
    QLineF l2(focalX, focalY, prevLine.x2(), prevLine.y2());
    l2.translate(-l2.dy(), l2.dx());
    l2.setLength(kKappa * Offset);
    EmitCubicTo(l1.x2(), l1.y2(), l2.x2(), l2.y2(), l2.x1(), l2.y1());
    l2 = QLineF(l2.x1(), l2.y1(), l2.x1() - l2.dx(), l2.y1() - l2.dy());
    l1.translate(nextLine.x1() - l1.x1(), nextLine.y1() - l1.y1());
    EmitCubicTo(l2.x2(), l2.y2(), l1.x2(), l1.y2(), l1.x1(), l1.y1());
  }
};

}  // namespace

double StrokeLineAngle(double dx, double dy) {
  return KeptValues<4096, 1>().Get(dx, dy, [&] { return QLineF(0, 0, dx, dy).angle(); });
}

double StrokeAngleTo(const QLineF& a, const QLineF& b) {
  if (a.isNull() || b.isNull()) return 0;
  const double a1 = LineAngle(a);
  const double a2 = LineAngle(b);
  const double delta = a2 - a1;
  const double normalized = delta < 0 ? delta + 360 : delta;
  if (qFuzzyCompare(delta, double(360))) return 0;
  return normalized;
}

void StrokeEllipseCoords(const QRectF& r, double angle, double length, QPointF* start, QPointF* end) {
  EllipseCoords(r, angle, length, start, end);
}

namespace {
// The path as QPainterPath keeps it: a point equal to the one before it is left out, and a closed
// path ends at its first point. False for a path of a single point (no outline).
bool StrokedPath(const QPointF* points, size_t count, bool closed, std::vector<QPointF>& path) {
  path.clear();
  if (count == 0) return false;
  path.push_back(points[0]);
  for (size_t i = 1; i < count; ++i)
    if (!(points[i] == path.back())) path.push_back(points[i]);
  if (closed && path.size() > 1) {
    const QPointF first = path[0];
    QPointF& last = path.back();
    if (first.x() != last.x() || first.y() != last.y()) {
      if (qFuzzyCompare(first.x(), last.x()) && qFuzzyCompare(first.y(), last.y()))
        last = first;
      else
        path.push_back(first);
    }
  }
  return path.size() >= 2;
}
}  // namespace

QPainterPath WideStrokeOutline(const QPointF* points, size_t count, bool closed, double width) {
  QPainterPath out;
  out.setFillRule(Qt::WindingFill);
  thread_local std::vector<QPointF> path;
  if (!StrokedPath(points, count, closed, path)) return out;
  TPathOut to{out};
  TWideStroker<TPathOut>(to, width).Stroke(path);
  return out;
}

void WideStrokeContours(const QPointF* points, size_t count, bool closed, double width, std::vector<TFixedPoint>& out,
                        std::vector<uint32_t>& contourEnds) {
  out.clear();
  contourEnds.clear();
  thread_local std::vector<QPointF> path;
  if (!StrokedPath(points, count, closed, path)) return;
  TFlatOut to{out, contourEnds, 0, {}, {}};
  TWideStroker<TFlatOut>(to, width).Stroke(path);
  to.Close();
}

void KeepWideJoins(bool on) { KeepJoins = on; }

void ForgetWideJoins() {
  for (const bool byCoordinate : {false, true})
    std::fill(KeptJoins(byCoordinate).Sets.begin(), KeptJoins(byCoordinate).Sets.end(), TKeptJoins::TSet{});
}
