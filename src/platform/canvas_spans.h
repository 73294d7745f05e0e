// Coverage of the raster back-end kept as spans, and the switch between the canvas's fast paths
// and its plain rule.
//
// The plain rule rasterises every drawing call into byte masks of the call's box (one byte per
// pixel) and walks them. The fast paths give the same pixels from runs of covered pixels per row:
// outlines as sorted pixel lists, fills by a scanline converter of our own, and the finished
// coverage of a call kept by the call and its arguments, so that a repaint of an unchanged figure
// only combines its runs with the surface. Tests draw the same calls both ways and compare.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win_types.h"

// Pixels [X0, X1) of row Y.
struct TSpan {
  int32_t Y, X0, X1;
  friend bool operator==(const TSpan&, const TSpan&) = default;
};
// Sorted by row, then by X0; spans of one row neither overlap nor touch.
using TSpans = std::vector<TSpan>;

// a minus b, into out (which may not be a or b).
void SubtractSpans(const TSpans& a, const TSpans& b, TSpans& out);

// The spans of a set of pixels given as keys (row - top) << 32 | (column - left), in any order and
// possibly repeated; the keys are sorted in place.
void SpansFromPixelKeys(std::vector<uint64_t>& keys, int left, int top, TSpans& out);

// The pixels QPainter's aliased fill covers for polygons whose vertices are pixel positions
// (drawn through their pixel centres), with the odd-even or winding rule, kept to box. False
// when the polygons reach too far (beyond 2^14 pixels of the box's corner, where the painter
// clips outlines before filling them) and the caller has to ask QPainter.
bool ScanlineFill(const std::vector<std::vector<TPoint>>& polygons, bool winding, const TRect& box, TSpans& out);

// A point in 26.6 fixed point (64 units a pixel, 0 the corner of a pixel).
struct TFixedPoint {
  int64_t X, Y;
};
// An edge of the scanline fill from a to b (26.6 fixed point, box-relative): the rows it covers
// (those whose centre lies in (top, bottom] of the edge, from firstRow on), its winding (1 going
// down) and its 16.16 crossing at row Top with the half pixel added, stepped by Step per row: the
// crossing at row y is X + (y - Top) * Step, the same value as X worked out at row y directly.
// The crossing bounds pixels before int32(X >> 16). False when the edge covers no row.
struct TFillEdge {
  int32_t Top, Bottom;
  int64_t X, Step;
  int32_t Winding;
};
// The 16.16 crossing and step of an edge from a to b (a above) at its first row covered, top (the
// value stepping from the edge's own first row would reach there, the step being whole 16.16 units).
inline void SetFillEdgeCrossing(int64_t ax, int64_t ay, int64_t bx, int64_t by, int32_t top, TFillEdge& e) {
  const int64_t aFP = 0x8000 + (ax << 10);
  e.X = aFP;
  e.Step = 0;
  if (bx != ax) {
    const double slope = double(bx - ax) / double(by - ay);
    // In 16.16, cut to 32 bits as the painter's fill does; a step beyond them (an edge of a
    // 64th of a pixel in height and thousands of pixels across) is the processor's result of
    // that conversion, the lowest 32-bit value, without the conversion being undefined.
    const double step = slope * 65536.0;
    e.Step = step > -2147483649.0 && step < 2147483648.0 ? int32_t(step) : INT32_MIN;
    e.X = aFP + ((e.Step * ((int64_t(top) << 16) + 0x8000 - (ay << 10))) >> 16);
  }
}
// The first row whose centre lies below y (26.6): an edge from a to b (a above) covers the rows
// from FillRowBelow(a.y) up to FillRowBelow(b.y) - 1, none when the two are equal.
inline int64_t FillRowBelow(int64_t y) { return (y + 32) >> 6; }
inline bool MakeFillEdge(int64_t ax, int64_t ay, int64_t bx, int64_t by, int32_t firstRow, TFillEdge& e) {
  int32_t w = 1;
  if (ay > by) {
    const int64_t tx = ax, ty = ay;
    ax = bx, ay = by, bx = tx, by = ty, w = -1;
  }
  const int32_t top = int32_t(FillRowBelow(ay)), bottom = int32_t(FillRowBelow(by) - 1);
  e.Top = top > firstRow ? top : firstRow;
  e.Bottom = bottom;
  if (e.Top > bottom) return false;
  e.Winding = w;
  // Rows above firstRow are not walked: the crossing is worked out at the first row covered.
  SetFillEdgeCrossing(ax, ay, bx, by, e.Top, e);
  return true;
}

// The same fill for contours in 26.6 fixed point relative to box's corner, as the painter fills an
// outline it has converted: contour k is the points from contourEnds[k - 1] (0 for the first) up
// to contourEnds[k], an edge from each point to the next (a contour is closed only if it ends at
// its first point). False when a point lies beyond 2^14 pixels of the box's corner.
bool ScanlineFillFixed(const std::vector<TFixedPoint>& points, const std::vector<uint32_t>& contourEnds, bool winding,
                       const TRect& box, TSpans& out);

// True (the default): the raster back-end draws through the fast paths. False: through the plain
// rule only (tests compare the two; benchmarks measure both).
void SetRasterFastPaths(bool on);
bool RasterFastPaths();
// Forgets the kept coverage of earlier calls (benchmarks of a first drawing).
void ForgetKeptCoverage();
// The points of wide pens' outlines the raster back-end's fast paths have stroked, in every thread
// since the program started: the work a drawing cost, which tests hold far-off figures to.
uint64_t WideOutlinePointsStroked();
