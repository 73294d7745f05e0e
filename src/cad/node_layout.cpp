/*
 * Rebuilds the dependent nodes of a figure from its defining nodes 0 and 2, kind by kind:
 * rectangle corners and handles, division points along lines, the square around a centred figure,
 * the triangle's corner, and circle or polygon vertices through RegularNodes. Every write goes
 * through PutNode, which drops an index outside the node array, and the division and side counts
 * are lowered so their points fit the array. SpaceControlPoints spaces Bézier control points
 * evenly. PlacingNodes and LastPointIndex tell callers which nodes place a figure and how far its
 * control points reach.
 */
#include "cad/node_layout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "cad/mapping.h"

namespace {
int NodeArraySize(const TRealFig& Fig) { return int(Fig.Nodes.size()); }

// An index outside the node array is skipped without a trace, so callers may name handle nodes
// that a short array lacks.
void PutNode(TRealFig& Fig, int i, long double x, long double y) {
  if (i >= 0 && i < NodeArraySize(Fig)) Fig.Nodes[size_t(i)].SetPoint({double(x), double(y), 0});
}
}  // namespace

// Node 2 is the first vertex, at radius r = |node 0 to node 2| around node 0; vertex i (1 to n -
// 1) goes to node i + 2 at angle a0 + 2πi/n. With n = 4, nodes 3, 4 and 5 lie a quarter, a half
// and three quarters of a turn on from node 2.
void RegularNodes(TRealFig& Fig) {
  const int nc = NodeArraySize(Fig);
  // Fewer than three nodes means there is no node 2 to measure from, so nothing changes.
  if (nc < 3) return;
  PutNode(Fig, 1, 0, 0);
  const TRealXYZ n0 = Fig.Nodes[0].GetPoint();
  const TRealXYZ n2 = Fig.Nodes[2].GetPoint();
  const long double r = RealPointDistance(n0, n2);
  const long double a0 = RealSegmentAngle(n0, n2);
  int n;
  if (Fig.Kind == fkPolygon || Fig.Kind == fkFilledPolygon) {
    // Vertices 3 .. n + 1 must lie inside the node array.
    if (Fig.PolygonSides > nc - 3) Fig.SetPolygonSides(nc - 3);
    // Capped again locally, so the loop stays inside the array whatever the setter stores. A count
    // of 0 or 1 places no vertices and never divides by n.
    n = std::min(Fig.PolygonSides, nc - 3);
  } else {
    if (Fig.LineDivisions > nc - 3) Fig.SetLineDivisions(nc - 3);
    n = std::min(Fig.LineDivisions, nc - 3);
  }
  const long double twoPi = 2 * std::numbers::pi_v<long double>;
  for (int i = 1; i <= n - 1; ++i) {
    const long double a = a0 + twoPi * i / n;
    PutNode(Fig, i + 2, n0.x + r * std::cos(a), n0.y + r * std::sin(a));
  }
}

// The blocks below are independent, so a kind in several sets gets each one in turn. dx and dy are
// taken before any block moves node 2.
void UpdateFigurePoints(TRealFig& Fig) {
  const int nc = NodeArraySize(Fig);
  if (nc < 3) return;
  const int kind = Fig.Kind;
  auto node = [&](int i) { return Fig.Nodes[size_t(i)].GetPoint(); };
  const TRealXYZ n0 = node(0);
  const long double dx = static_cast<long double>(node(2).x) - n0.x;
  const long double dy = static_cast<long double>(node(2).y) - n0.y;

  // Example: node 0 at (0,0), node 2 at (4,2) gives corners 1 (4,0) and 3 (0,2), edge midpoints 4
  // (2,0), 5 (4,1), 6 (2,2), 7 (0,1), and centre 8 (2,1).
  if (RectangleKinds.Has(kind)) {
    const TRealXYZ n2 = node(2);
    PutNode(Fig, 1, n2.x, n0.y);
    PutNode(Fig, 3, n0.x, n2.y);
    PutNode(Fig, 4, n0.x + dx / 2, n0.y);
    PutNode(Fig, 6, n0.x + dx / 2, n2.y);
    PutNode(Fig, 5, n2.x, n2.y - dy / 2);
    PutNode(Fig, 7, n0.x, n2.y - dy / 2);
    PutNode(Fig, 8, n0.x + dx / 2, n2.y - dy / 2);
  }

  if (HorizontalLineKinds.Has(kind)) Fig.Nodes[2].Y = Fig.Nodes[0].Y;

  // n points share the line evenly and the last one falls on node 2. Node 0 at (0,0), node 2 at
  // (8,0), n = 4 gives nodes 3 to 6 at x = 2, 4, 6, 8. Nodes past them are zeroed.
  if (DivisionNodeKinds.Has(kind) && kind != fkCircle) {
    PutNode(Fig, 1, 0, 0);
    if (kind == fkVerticalLine) Fig.Nodes[2].X = Fig.Nodes[0].X;
    if (Fig.LineDivisions < 1) Fig.SetLineDivisions(1);
    // Division points 3 .. n + 2 must lie inside the node array.
    if (Fig.LineDivisions > nc - 3) Fig.SetLineDivisions(nc - 3);
    const int n = std::clamp(Fig.LineDivisions, 1, nc - 3);
    const long double stepX = kind == fkVerticalLine ? 0 : dx / n;
    const long double stepY = HorizontalLineKinds.Has(kind) ? 0 : dy / n;
    for (int i = 3; i <= n + 2; ++i) PutNode(Fig, i, n0.x + (i - 2) * stepX, n0.y + (i - 2) * stepY);
    for (int i = n + 3; i <= nc - 1; ++i) PutNode(Fig, i, 0, 0);
  }

  // Node 3 is the corner that takes node 0's x and node 2's y.
  if (kind == fkTriangle || kind == fkFilledTriangle) PutNode(Fig, 3, Fig.Nodes[0].X, Fig.Nodes[2].Y);

  // Node 2 is pulled onto node 0's row, and h is its horizontal distance from node 0. Nodes 3 to
  // 10 go round the square of half-side h centred on node 0: the odd ones are corners, the even
  // ones edge midpoints. Node 2 at (3,5) around (0,0) becomes (3,0), so h = 3 and node 6 meets
  // node 2.
  if (CentredKinds.Has(kind) && kind != fkCircle) {
    PutNode(Fig, 1, 0, 0);
    Fig.Nodes[2].Y = Fig.Nodes[0].Y;
    const long double h = static_cast<long double>(Fig.Nodes[2].X) - Fig.Nodes[0].X;
    const long double x = Fig.Nodes[0].X;
    const long double y = Fig.Nodes[0].Y;
    PutNode(Fig, 3, x - h, y + h);
    PutNode(Fig, 5, x + h, y + h);
    PutNode(Fig, 7, x + h, y - h);
    PutNode(Fig, 9, x - h, y - h);
    PutNode(Fig, 4, x, y + h);
    PutNode(Fig, 6, x + h, y);
    PutNode(Fig, 8, x, y - h);
    PutNode(Fig, 10, x - h, y);
  }

  if (kind == fkCircle || kind == fkPolygon || kind == fkFilledPolygon) RegularNodes(Fig);
}

// Step = (last - first) / (Count - 1). With Count 4, node 0 at (0,0) and node 3 at (6,3), node 1
// lands at (2,1) and node 2 at (4,2).
void SpaceControlPoints(TRealXYZPts& Nodes, int Count) {
  Count = std::min(Count, int(Nodes.size()));
  if (Count < 2 || Nodes.size() < 3) return;
  const TRealXYZ first = Nodes[0].GetPoint();
  const TRealXYZ last = Nodes[size_t(Count - 1)].GetPoint();
  const long double sx = (static_cast<long double>(last.x) - first.x) / (Count - 1);
  const long double sy = (static_cast<long double>(last.y) - first.y) / (Count - 1);
  const TRealXYZ n1{double(first.x + sx), double(first.y + sy), 0};
  Nodes[1].SetPoint(n1);
  Nodes[2].SetPoint({double(n1.x + sx), double(n1.y + sy), 0});
}

// The arrays are static, so the returned span stays valid after the call.
std::span<const int> PlacingNodes(int Kind) {
  static constexpr int kTwo[] = {0, 2}, kThree[] = {0, 1, 2}, kFour[] = {0, 1, 2, 3};
  if (BezierKinds.Has(Kind)) return kFour;
  if (AngleArcKinds.Has(Kind) || ScaleneKinds.Has(Kind)) return kThree;
  return kTwo;
}

// The first matching branch wins, so the order matters. A circle is taken out of the division
// branch because its last vertex is node LineDivisions + 1.
int LastPointIndex(const TRealFig& Fig) {
  const int kind = Fig.Kind;
  int result;
  if (WaveKinds.Has(kind) || kind == fkFill || kind == fkHorizontalWavyLine || AngleArcKinds.Has(kind) ||
      QuarterArcKinds.Has(kind) || ScaleneKinds.Has(kind))
    result = 2;
  else if (DivisionNodeKinds.Has(kind) && kind != fkCircle)
    result = Fig.LineDivisions + 2;
  else if (kind == fkCircle)
    result = Fig.LineDivisions + 1;
  else if (CentredKinds.Has(kind))
    result = 10;
  else if (kind == fkTriangle || kind == fkFilledTriangle || BezierKinds.Has(kind))
    result = 3;
  else if (RectangleKinds.Has(kind))
    result = 8;
  else if (kind == fkPolygon || kind == fkFilledPolygon)
    result = Fig.PolygonSides + 1;
  else if (MultiNodeKinds.Has(kind))
    result = Fig.NodeCountUsed - 1;
  else
    result = 2;
  // Never beyond the node array, whatever the counts say.
  if (NodeArraySize(Fig) == 0) return -1;
  // The lower bound of -1 lets a multiline with no used nodes report none; every other kind
  // reports at least node 0.
  return std::clamp(result, MultiNodeKinds.Has(kind) ? -1 : 0, NodeArraySize(Fig) - 1);
}
