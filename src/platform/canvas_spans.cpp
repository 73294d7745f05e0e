#include "platform/canvas_spans.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {
bool FastPaths = true;
}  // namespace

std::atomic<uint64_t> WideOutlinePoints{0};
uint64_t WideOutlinePointsStroked() { return WideOutlinePoints.load(std::memory_order_relaxed); }

void SetRasterFastPaths(bool on) { FastPaths = on; }
bool RasterFastPaths() { return FastPaths; }

void SubtractSpans(const TSpans& a, const TSpans& b, TSpans& out) {
  out.clear();
  if (b.empty()) {
    out = a;
    return;
  }
  out.reserve(a.size() + 8);
  size_t j = 0;
  size_t i = 0;
  while (i < a.size()) {
    const int32_t y = a[i].Y;
    while (j < b.size() && b[j].Y < y) ++j;
    size_t rowEnd = j;
    while (rowEnd < b.size() && b[rowEnd].Y == y) ++rowEnd;
    size_t k = j;  // the spans of b on this row, walked along with a's spans (both sorted)
    for (; i < a.size() && a[i].Y == y; ++i) {
      int32_t x = a[i].X0;
      const int32_t end = a[i].X1;
      while (k < rowEnd && b[k].X1 <= x) ++k;
      size_t m = k;
      while (x < end) {
        if (m == rowEnd || b[m].X0 >= end) {
          out.push_back({y, x, end});
          break;
        }
        if (b[m].X0 > x) out.push_back({y, x, b[m].X0});
        x = std::max(x, b[m].X1);
        ++m;
      }
    }
    j = rowEnd;
  }
}

// Sorts pixel keys: by row with a counting pass when the rows are few against the keys (outlines
// give a handful of pixels per row), then each row by column; else by a plain sort.
void SortPixelKeys(std::vector<uint64_t>& keys) {
  uint32_t lastRow = 0;
  for (const uint64_t k : keys) lastRow = std::max(lastRow, uint32_t(k >> 32));
  const size_t rows = size_t(lastRow) + 1;
  if (keys.size() < 64 || rows > keys.size() * 4) {
    std::sort(keys.begin(), keys.end());
    return;
  }
  thread_local std::vector<uint32_t> starts;
  thread_local std::vector<uint64_t> sorted;
  starts.assign(rows + 1, 0);
  for (const uint64_t k : keys) ++starts[size_t(k >> 32) + 1];
  for (size_t r = 0; r < rows; ++r) starts[r + 1] += starts[r];
  sorted.resize(keys.size());
  for (const uint64_t k : keys) sorted[starts[size_t(k >> 32)]++] = k;
  // starts[r] is now the end of row r.
  size_t begin = 0;
  for (size_t r = 0; r < rows; ++r) {
    const size_t end = starts[r];
    if (end - begin > 1) {
      uint64_t* first = sorted.data() + begin;
      uint64_t* last = sorted.data() + end;
      if (end - begin <= 16) {
        for (uint64_t* i = first + 1; i < last; ++i)
          for (uint64_t* j = i; j > first && j[-1] > j[0]; --j) std::swap(j[-1], j[0]);
      } else {
        std::sort(first, last);
      }
    }
    begin = end;
  }
  keys.swap(sorted);
}

void SpansFromPixelKeys(std::vector<uint64_t>& keys, int left, int top, TSpans& out) {
  out.clear();
  if (keys.empty()) return;
  SortPixelKeys(keys);
  out.reserve(keys.size() / 2 + 4);
  uint64_t runStart = keys[0], last = keys[0];
  auto flush = [&] {
    const int32_t y = int32_t(uint32_t(runStart >> 32)) + top;
    const int32_t x0 = int32_t(uint32_t(runStart)) + left;
    const int32_t x1 = int32_t(uint32_t(last)) + left + 1;
    out.push_back({y, x0, x1});
  };
  for (size_t i = 1; i < keys.size(); ++i) {
    const uint64_t k = keys[i];
    if (k == last) continue;
    if (k == last + 1 && (k >> 32) == (last >> 32)) {
      last = k;
      continue;
    }
    flush();
    runStart = last = k;
  }
  flush();
}

// ---- Scanline fill ------------------------------------------------------------------------------
//
// The pixel rule of QPainter's aliased fill, worked in its own fixed-point steps so that every
// tie falls the same way: vertices in 26.6 fixed point (a pixel position p stands for p + 0.5),
// an edge from a to b (a above) covers the rows whose centre lies in (a.y, b.y], its crossing
// with a row is worked in 16.16 fixed point from a slope cut to 16.16 and stepped from row to row,
// and the crossing x ends the run before pixel floor(x + 0.5). Between the crossings of a row,
// the pixels are inside where the winding count is odd (or, with the winding rule, not zero).

namespace {
using TEdge = TFillEdge;
}  // namespace

bool ScanlineFill(const std::vector<std::vector<TPoint>>& polygons, bool winding, const TRect& box, TSpans& out) {
  out.clear();
  if (box.IsEmpty()) return true;
  // Far-away vertices are clipped by the painter's outline mapper first: those are left to it.
  constexpr int64_t kReach = int64_t(1) << 14;
  thread_local std::vector<TFixedPoint> points;
  thread_local std::vector<uint32_t> ends;
  points.clear();
  ends.clear();
  size_t count = 0;
  for (const auto& poly : polygons)
    if (poly.size() >= 3) count += poly.size() + 1;
  points.resize(count);
  TFixedPoint* q = points.data();
  // Each coordinate less the box's corner plus kReach lies in [0, 2 kReach] within reach: or-ed
  // together, below 2^15 they all do; otherwise the points are checked one by one.
  uint64_t spread = 0;
  for (const auto& poly : polygons) {
    if (poly.size() < 3) continue;
    // 26.6 fixed point relative to the box, closed.
    TFixedPoint* const firstPoint = q;
    for (const TPoint& p : poly) {
      const int64_t x = int64_t(p.X) - box.Left, y = int64_t(p.Y) - box.Top;
      spread |= uint64_t(x + kReach) | uint64_t(y + kReach);
      *q++ = {x * 64 + 32, y * 64 + 32};
    }
    *q++ = *firstPoint;
    ends.push_back(uint32_t(q - points.data()));
  }
  if (spread >> 15)
    for (const auto& poly : polygons)
      for (const TPoint& p : poly)
        if (poly.size() >= 3 && (int64_t(p.X) - box.Left < -kReach || int64_t(p.X) - box.Left > kReach || int64_t(p.Y) - box.Top < -kReach ||
            int64_t(p.Y) - box.Top > kReach))
          return false;
  return ScanlineFillFixed(points, ends, winding, box, out);
}

namespace {

// The runs of one row from its crossings (boundary << 1 | going down), sorted here: the pixels
// between crossings where the winding count is odd (or, with the winding rule, not zero). Runs that
// touch are one run. Returns the end of the runs written from o.
template <bool Winding>
TSpan* RowRuns(uint32_t* c, size_t n, int32_t row, int32_t left, TSpan* o) {
  if (n == 2) {
    // One edge in and one out: the pixels between them, whatever the rule.
    uint32_t a = c[0] >> 1, b = c[1] >> 1;
    if (a > b) std::swap(a, b);
    if (a < b) *o++ = {row, int32_t(a) + left, int32_t(b) + left};
    return o;
  }
  if (n <= 16) {
    for (size_t i = 1; i < n; ++i) {
      const uint32_t v = c[i];
      size_t j = i;
      for (; j > 0 && c[j - 1] > v; --j) c[j] = c[j - 1];
      c[j] = v;
    }
  } else {
    std::sort(c, c + n);
  }
  // Walked from crossing to crossing: a run starts where the count turns inside and ends where it
  // turns outside; a run starting where the one before ended carries it on.
  TSpan* const rowFirst = o;
  int32_t count = 0, start = 0;
  bool inside = false;
  for (size_t i = 0; i < n; ++i) {
    count += int32_t(c[i] & 1) * 2 - 1;
    const bool in = Winding ? count != 0 : (count & 1) != 0;
    if (in == inside) continue;
    inside = in;
    const int32_t x = int32_t(c[i] >> 1);
    if (in) {
      start = x;
    } else if (x > start) {
      if (o != rowFirst && o[-1].X1 == start + left)
        o[-1].X1 = x + left;
      else
        *o++ = {row, start + left, x + left};
    }
  }
  return o;
}

}  // namespace

bool ScanlineFillFixed(const std::vector<TFixedPoint>& points, const std::vector<uint32_t>& contourEnds, bool winding,
                       const TRect& box, TSpans& out) {
  out.clear();
  if (box.IsEmpty()) return true;
  constexpr int64_t kReach = (int64_t(1) << 14) * 64 + 32;
  // Every crossing of every edge with the rows of the box, counted into place by row: the pixel
  // boundary clamped to [0, w] (a crossing left of the box bounds no pixel of it before the first
  // one in it, nor one right of it after the last) and the winding, in one word. A row's crossings
  // are then sorted by place; crossings at one place bound no pixels between them, so their order
  // does not matter.
  //
  // One pass over the points makes the edges: the row below each point is worked out once, and an
  // edge whose two ends have the same row below covers no row and costs nothing more (most edges of
  // a wide pen's stroke outline, its round joins' short pieces). Each edge adds one to the count of
  // edges from its first row on and takes one away after its last; the running sum gives each row's
  // number of crossings.
  const int32_t w = box.Width(), h = box.Height();
  thread_local std::vector<TEdge> edges;
  thread_local std::vector<int32_t> changes;  // by row of the box: edges starting less edges ended
  thread_local std::vector<uint32_t> starts;  // by row of the box, from its top
  thread_local std::vector<uint32_t> crossings;  // boundary << 1 | (winding > 0)
  // Most edges (nine in ten of a wide pen's stroke outline) cover a single row: their one crossing
  // is worked out at once and kept with its row, to be put in place without the edge.
  struct TOneRow {
    int32_t Row;
    uint32_t Crossing;
  };
  thread_local std::vector<TOneRow> oneRow;
  if (edges.size() < points.size()) edges.resize(points.size());
  if (oneRow.size() < points.size()) oneRow.resize(points.size());
  TOneRow* const firstOne = oneRow.data();
  TOneRow* one = firstOne;
  changes.assign(size_t(h) + 1, 0);
  TEdge* const firstEdge = edges.data();
  TEdge* e = firstEdge;
  int32_t* const change = changes.data();
  const TFixedPoint* const p0 = points.data();
  // Within reach, each coordinate plus kReach lies in [0, 2 kReach]; those sums are or-ed together,
  // and while they stay below 2^21 (a little under 2 kReach) every point seen is within reach;
  // beyond that, the points are checked one by one, once.
  uint64_t spread = 0;
  bool checked = false;
  auto withinReach = [&] {
    if (spread >> 21 == 0 || checked) return true;
    for (const TFixedPoint& q : points)
      if (q.X < -kReach || q.X > kReach || q.Y < -kReach || q.Y > kReach) return false;
    return checked = true;
  };
  uint32_t first = 0;
  for (const uint32_t last : contourEnds) {
    if (last <= first) {
      first = last;
      continue;
    }
    const TFixedPoint* p = p0 + first;
    const TFixedPoint* const end = p0 + last;
    first = last;
    spread |= (uint64_t(p->X) + uint64_t(kReach)) | (uint64_t(p->Y) + uint64_t(kReach));
    int64_t rowBefore = FillRowBelow(p->Y);
    for (++p; p != end; ++p) {
      spread |= (uint64_t(p->X) + uint64_t(kReach)) | (uint64_t(p->Y) + uint64_t(kReach));
      const int64_t row = FillRowBelow(p->Y);
      if (row == rowBefore) continue;
      // An edge is worked out only between points within reach (checked again for all below).
      if (!withinReach()) return false;
      // From the point above to the point below: rows top .. bottom.
      const bool down = row > rowBefore;
      const TFixedPoint& a = down ? p[-1] : p[0];
      const TFixedPoint& b = down ? p[0] : p[-1];
      const int64_t top = std::max<int64_t>(down ? rowBefore : row, 0);
      const int64_t bottom = std::min<int64_t>((down ? row : rowBefore) - 1, h - 1);
      rowBefore = row;
      if (top > bottom) continue;
      ++change[top];
      --change[bottom + 1];
      TEdge edge;
      SetFillEdgeCrossing(a.X, a.Y, b.X, b.Y, int32_t(top), edge);
      if (top == bottom) {
        *one++ = {int32_t(top), uint32_t(std::clamp(int32_t(edge.X >> 16), 0, w)) << 1 | (down ? 1u : 0u)};
        continue;
      }
      edge.Top = int32_t(top);
      edge.Bottom = int32_t(bottom);
      edge.Winding = down ? 1 : -1;
      *e++ = edge;
    }
  }
  if (!withinReach()) return false;
  if (e == firstEdge && one == firstOne) return true;
  // Where each row's crossings start.
  starts.resize(size_t(h));
  uint32_t* const start = starts.data();
  uint32_t total = 0;
  int32_t covering = 0;
  for (int32_t r = 0; r < h; ++r) {
    covering += change[r];
    start[r] = total;
    total += uint32_t(covering);
  }
  if (crossings.size() < total) crossings.resize(total);
  uint32_t* const cross = crossings.data();
  for (const TOneRow* k = firstOne; k != one; ++k) cross[start[k->Row]++] = k->Crossing;
  for (const TEdge* k = firstEdge; k != e; ++k) {
    const uint32_t up = k->Winding > 0 ? 1u : 0u;
    int64_t x = k->X;
    for (int32_t y = k->Top; y <= k->Bottom; ++y, x += k->Step)
      cross[start[y]++] = uint32_t(std::clamp(int32_t(x >> 16), 0, w)) << 1 | up;
  }
  // start[r] is now the end of row r's crossings. A row's runs are at most half its crossings.
  thread_local std::vector<TSpan> runs;
  if (runs.size() < total / 2 + 1) runs.resize(total / 2 + 1);
  TSpan* const firstRun = runs.data();
  TSpan* o = firstRun;
  uint32_t begin = 0;
  for (int32_t r = 0; r < h; ++r) {
    const uint32_t rowEnd = start[r];
    const size_t n = rowEnd - begin;
    if (n >= 2)
      o = winding ? RowRuns<true>(cross + begin, n, r + box.Top, box.Left, o)
                  : RowRuns<false>(cross + begin, n, r + box.Top, box.Left, o);
    begin = rowEnd;
  }
  out.assign(firstRun, o);
  return true;
}
