/*
 * Converts between world coordinates (y up) and pixel coordinates (y down) through a mapping
 * passed by value. It also snaps world values to a grid step and supplies the rounding, angle,
 * rotation and distance routines the figure code builds on. Every pixel result goes through
 * CadRound, so rounding and clamping follow one rule. A zero-width or zero-height range gives 0
 * instead of a division.
 */
#include "cad/mapping.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>
#include <numbers>

int32_t CadRound(long double v) {
  // NaN fails every comparison, so without this test it would reach the saturation branch and come
  // out as the 32-bit minimum.
  if (std::isnan(v)) return 0;
  // The default rounding mode rounds halves to even; rint is nearbyint without keeping the
  // inexact flag, which nothing here reads.
  // Far beyond the 32-bit range only the sign matters; within 64 bits the rounding goes
  // straight to an integer (one instruction, where rounding to a long double and converting
  // takes two slow ones), then is held to the 32-bit range.
  if (!(std::fabs(v) < 4.0e18L))
    return v > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
#if defined(__x86_64__) && defined(__GNUC__)
  // The library's llrintl is this one instruction behind a call: the value stored to a 64-bit
  // integer in the current rounding mode.
  long long r;
  // The "t" constraint puts v on top of the x87 stack and fistpll pops it, hence the "st" clobber.
  __asm__("fistpll %0" : "=m"(r) : "t"(v) : "st");
#else
  const long long r = std::llrintl(v);
#endif
  // A 64-bit result outside the 32-bit range saturates: 3e9 gives 2147483647.
  return static_cast<int32_t>(
      std::clamp<long long>(r, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t WorldToScreenX(TMappingRec Map, long double x) {
  const long double worldW = static_cast<long double>(Map.WorldRight) - Map.WorldLeft;
  if (worldW == 0) return 0;
  const int32_t pixW = Map.PixRight - Map.PixLeft;
  // WorldLeft 0, WorldRight 10, PixLeft 0 and PixRight 500 map x 2.5 to pixel 125.
  return CadRound((x - Map.WorldLeft) * pixW / worldW + Map.PixLeft);
}

int32_t WorldToScreenY(TMappingRec Map, long double y) {
  const long double worldH = static_cast<long double>(Map.WorldTop) - Map.WorldBottom;
  if (worldH == 0) return 0;
  const int32_t pixH = Map.PixBottom - Map.PixTop;
  // Measured up from PixBottom since world y grows upward: WorldBottom 0, WorldTop 10, PixTop 0
  // and PixBottom 400 map y 10 to pixel 0 and y 0 to 400.
  return CadRound(Map.PixBottom - (y - Map.WorldBottom) * pixH / worldH);
}

long double ScreenToWorldX(TMappingRec Map, int32_t px) {
  if (Map.PixRight == Map.PixLeft) return 0;
  // The inverse of WorldToScreenX, left unrounded.
  return (static_cast<long double>(Map.WorldRight) - Map.WorldLeft) * (static_cast<long double>(px) - Map.PixLeft) /
             (Map.PixRight - Map.PixLeft) +
         Map.WorldLeft;
}

long double ScreenToWorldY(TMappingRec Map, int32_t py) {
  if (Map.PixBottom == Map.PixTop) return 0;
  // Measured down from WorldTop, so py equal to PixTop gives WorldTop.
  return Map.WorldTop - (static_cast<long double>(Map.WorldTop) - Map.WorldBottom) *
                            (static_cast<long double>(py) - Map.PixTop) /
                            (static_cast<long double>(Map.PixBottom) - Map.PixTop);
}

TPoint WorldToScreen(TMappingRec Map, long double x, long double y) {
  return {WorldToScreenX(Map, x), WorldToScreenY(Map, y)};
}
TPoint WorldToScreen(TMappingRec Map, TRealPoint p) { return WorldToScreen(Map, p.x, p.y); }
TPoint WorldToScreen(TMappingRec Map, TRealXYZ p) { return WorldToScreen(Map, p.x, p.y); }

int32_t WorldToScreenXByRef(const TMappingRec& Map, double x) {
  // The copy is handed on by value; the caller's mapping is only read.
  const TMappingRec copy = Map;
  return WorldToScreenX(copy, x);
}

double RoundToStep(double v, double step) {
  // A step of zero (the default snap step) or below means "no snapping": the value stays.
  if (!(step > 0)) return v;
  // A quotient beyond the 32-bit range clamps there. With step 0.5, 7.3 gives 14.6, rounded to 15,
  // so 7.5; 0.75 gives 1.5, rounded to the even 2, so 1.0.
  const int32_t q = CadRound(static_cast<long double>(v) / step);
  return static_cast<double>(static_cast<long double>(q) * step);
}

TRealPoint ScreenToWorldSnapped(TMappingRec Map, int32_t X, int32_t Y) {
  // Both axes snap to the same step.
  return {RoundToStep(static_cast<double>(ScreenToWorldX(Map, X)), Map.SnapStep),
          RoundToStep(static_cast<double>(ScreenToWorldY(Map, Y)), Map.SnapStep)};
}
TRealPoint ScreenToWorldSnapped(TMappingRec Map, TPoint p) { return ScreenToWorldSnapped(Map, p.X, p.Y); }

TRealPoint RealPoint(double x, double y) { return {x, y}; }
TRealRect RealRect(double Left, double Top, double Right, double Bottom) { return {Left, Top, Right, Bottom}; }
TRealXYZ RealXYZ(long double x, long double y) { return {double(x), double(y), 0}; }
TRealXYZ RealXYZ(long double x, long double y, long double z) { return {double(x), double(y), double(z)}; }
TPoint MakePoint(int32_t X, int32_t Y) { return {X, Y}; }

void RotatePoint(TPoint Centre, TPoint& P, long double Angle) {
  const long double dx = static_cast<long double>(P.X) - Centre.X;
  const long double dy = static_cast<long double>(P.Y) - Centre.Y;
  const float r = static_cast<float>(std::sqrt(dx * dx + dy * dy));  // single precision, as drawn
  const long double t = SegmentAngle(Centre, P);
  // Angle is added to the screen angle from SegmentAngle; y is subtracted because screen y grows
  // downward, and the result is rounded to pixels.
  const int32_t x = CadRound(Centre.X + std::cos(Angle + t) * r);
  const int32_t y = CadRound(Centre.Y - std::sin(Angle + t) * r);
  P.X = x;
  P.Y = y;
}

void RotateRealPoint(TRealPoint Centre, TRealXYZ& P, long double Angle) {
  const long double dx = static_cast<long double>(P.x) - Centre.x;
  const long double dy = static_cast<long double>(P.y) - Centre.y;
  const double r = static_cast<double>(std::sqrt(dx * dx + dy * dy));
  const long double t = RealSegmentAngle({Centre.x, Centre.y, 0}, P);
  // cos(A - t) and -sin(A - t) equal cos(t - A) and sin(t - A), so P lands at angle t - A, turned
  // clockwise by A. Only x and y are written.
  P.x = static_cast<double>(Centre.x + std::cos(Angle - t) * r);
  P.y = static_cast<double>(Centre.y - std::sin(Angle - t) * r);
}

long double SegmentAngle(TPoint P1, TPoint P2) {
  const long double a = std::atan2(static_cast<long double>(P2.Y) - P1.Y, static_cast<long double>(P2.X) - P1.X);
  // Non-finite input gives an angle of 0.
  if (!std::isfinite(a)) return 0;
  // Screen dy is negated: a point straight above on the screen (dy -1) has atan2 -pi/2 and gets
  // pi/2, and a point straight below gets 3 pi/2.
  return a <= 0 ? -a : 2 * std::numbers::pi_v<long double> - a;
}

long double RealSegmentAngle(TRealXYZ P1, TRealXYZ P2) {
  const long double a = std::atan2(static_cast<long double>(P2.y) - P1.y, static_cast<long double>(P2.x) - P1.x);
  if (!std::isfinite(a)) return 0;
  // Negative angles are lifted by 2 pi into [0, 2 pi).
  return a >= 0 ? a : 2 * std::numbers::pi_v<long double> + a;
}

long double PointDistance(TPoint P1, TPoint P2) {
  // Long double keeps the squares of 32-bit differences from overflowing.
  const long double dx = static_cast<long double>(P2.X) - P1.X;
  const long double dy = static_cast<long double>(P2.Y) - P1.Y;
  return std::sqrt(dx * dx + dy * dy);
}

long double RealPointDistance(TRealXYZ P1, TRealXYZ P2) {
  const long double dx = static_cast<long double>(P2.x) - P1.x;
  const long double dy = static_cast<long double>(P2.y) - P1.y;
  const long double d = std::sqrt(dx * dx + dy * dy);
  // A non-finite distance, such as from an infinite coordinate, is reported as 0.
  return std::isfinite(d) ? d : 0;
}
