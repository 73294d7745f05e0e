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
  for (const auto& poly : polygons) {
    if (poly.size() < 3) continue;
    for (const TPoint& p : poly)
      if (int64_t(p.X) - box.Left < -kReach || int64_t(p.X) - box.Left > kReach || int64_t(p.Y) - box.Top < -kReach ||
          int64_t(p.Y) - box.Top > kReach)
        return false;
    // 26.6 fixed point relative to the box, closed.
    for (const TPoint& p : poly) points.push_back({(int64_t(p.X) - box.Left) * 64 + 32, (int64_t(p.Y) - box.Top) * 64 + 32});
    points.push_back(points[points.size() - poly.size()]);
    ends.push_back(uint32_t(points.size()));
  }
  return ScanlineFillFixed(points, ends, winding, box, out);
}

bool ScanlineFillFixed(const std::vector<TFixedPoint>& points, const std::vector<uint32_t>& contourEnds, bool winding,
                       const TRect& box, TSpans& out) {
  out.clear();
  if (box.IsEmpty()) return true;
  constexpr int64_t kReach = (int64_t(1) << 14) * 64 + 32;
  int64_t lo = 0, hi = 0;
  for (const TFixedPoint& p : points) {
    lo = std::min(lo, std::min(p.X, p.Y));
    hi = std::max(hi, std::max(p.X, p.Y));
  }
  if (lo < -kReach || hi > kReach) return false;
  // Every crossing of every edge with the rows of the box, counted into place by row (the edges'
  // rows are counted as the edges are made): the pixel boundary clamped to [0, w] (a crossing left
  // of the box bounds no pixel of it before the first one in it, nor one right of it after the
  // last) and the winding, in one word. A row's crossings are then sorted by place; crossings at
  // one place bound no pixels between them, so their order does not matter.
  const int32_t w = box.Width(), h = box.Height();
  thread_local std::vector<TEdge> edges;
  thread_local std::vector<uint32_t> starts;  // by row of the box, from its top
  thread_local std::vector<uint32_t> crossings;  // boundary << 1 | (winding > 0)
  edges.resize(points.size());
  starts.assign(size_t(h) + 1, 0);
  size_t edgeCount = 0, total = 0;
  int32_t firstRow = h, lastRow = -1;
  uint32_t first = 0;
  for (const uint32_t last : contourEnds) {
    for (uint32_t i = first; i + 1 < last; ++i) {
      TEdge& e = edges[edgeCount];
      if (!MakeFillEdge(points[i].X, points[i].Y, points[i + 1].X, points[i + 1].Y, 0, e) || e.Top >= h) continue;
      e.Bottom = std::min(e.Bottom, h - 1);
      ++edgeCount;
      for (int32_t y = e.Top; y <= e.Bottom; ++y) ++starts[size_t(y) + 1];
      total += size_t(e.Bottom - e.Top) + 1;
      firstRow = std::min(firstRow, e.Top);
      lastRow = std::max(lastRow, e.Bottom);
    }
    first = last;
  }
  if (firstRow > lastRow) return true;
  for (int32_t r = firstRow + 1; r <= lastRow + 1; ++r) starts[size_t(r)] += starts[size_t(r) - 1];
  crossings.resize(total);
  // Rows before firstRow have no crossings: starts[firstRow] is 0.
  for (size_t k = 0; k < edgeCount; ++k) {
    const TEdge& e = edges[k];
    const uint32_t up = e.Winding > 0 ? 1u : 0u;
    int64_t x = e.X;
    for (int32_t y = e.Top; y <= e.Bottom; ++y, x += e.Step)
      crossings[starts[size_t(y)]++] = uint32_t(std::clamp(int32_t(x >> 16), 0, w)) << 1 | up;
  }
  // starts[r] is now the end of row r's crossings.
  size_t begin = 0;
  for (int32_t r = firstRow; r <= lastRow; ++r) {
    const size_t end = starts[size_t(r)];
    uint32_t* c = crossings.data() + begin;
    const size_t n = end - begin;
    begin = end;
    if (n < 2) continue;
    if (n <= 16) {
      for (size_t i = 1; i < n; ++i)
        for (size_t j = i; j > 0 && c[j - 1] > c[j]; --j) std::swap(c[j - 1], c[j]);
    } else {
      std::sort(c, c + n);
    }
    const int32_t row = r + box.Top;
    int32_t count = 0;
    for (size_t i = 0; i + 1 < n; ++i) {
      count += (c[i] & 1) ? 1 : -1;
      const bool inside = winding ? count != 0 : (count & 1) != 0;
      if (!inside) continue;
      const int32_t x0 = int32_t(c[i] >> 1), x1 = int32_t(c[i + 1] >> 1);
      if (x1 <= x0) continue;
      if (!out.empty() && out.back().Y == row && out.back().X1 >= x0 + box.Left)
        out.back().X1 = std::max(out.back().X1, x1 + box.Left);
      else
        out.push_back({row, x0 + box.Left, x1 + box.Left});
    }
  }
  return true;
}
