/*
 * Scales, rotates and mirrors a figure's nodes in world coordinates, and rebuilds some kinds as
 * multi-node figures. The kind sets the figure's kind belongs to decide which nodes are touched.
 * Scaling and rotation are dispatched per kind down to the ScaleAbout and RotateAbout of single
 * nodes. Mirroring copies the source into a destination and reflects the copy's nodes from the
 * source's points. Multi-node kinds use only their first NodeCountUsed nodes, held to the node
 * array's size, and some operations end with UpdateFigurePoints or RegularNodes once the nodes are
 * placed.
 */
#include "cad/figure_transforms.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "cad/mapping.h"
#include "cad/node_layout.h"
#include "cad/wave_data.h"

namespace {
// Lifts a plane point to z = 0 so it can serve as the centre for a node operation.
TRealXYZ Centre3(TRealPoint c) { return {c.x, c.y, 0}; }
int Size(const TRealFig& f) { return int(f.Nodes.size()); }
}  // namespace

// Each axis is scaled about Origin on its own and z is dropped: Origin (1, 1), P (3, 5), Fx 2 and
// Fy 0.5 give (5, 3, 0).
void ScaleRealPoint(TRealXYZ& P, TRealPoint Origin, long double Fx, long double Fy) {
  P = {double(Origin.x + (P.x - Origin.x) * Fx), double(Origin.y + (P.y - Origin.y) * Fy), 0};
}

void ScaleCentredFigure(TRealXYZObj& N0, TRealXYZObj& N2, TRealPoint Origin, long double Fx, long double Fy,
                        TFigureKind Kind) {
  // Non-circle centred kinds stretch the horizontal offset from node 0 to node 2 by the mean of
  // the two factors; a non-finite mean, from an infinite or NaN factor, leaves that offset
  // unscaled.
  long double m = (Fx + Fy) / 2;
  if (!std::isfinite(m)) m = 1;
  const TRealXYZ c = Centre3(Origin);
  if (Kind == fkCircle) {
    N0.ScaleAbout(c, double(Fx), double(Fy));
    N2.ScaleAbout(c, double(Fx), double(Fy));
    return;
  }
  // The offset is read before node 0 moves; node 2 then sits d to the right of node 0 on its row,
  // so an offset of 3 with Fx 2 and Fy 4 ends 9 units right of node 0's new place.
  const long double d = (static_cast<long double>(N2.X) - N0.X) * m;
  N0.ScaleAbout(c, double(Fx), double(Fy));
  N2.X = double(N0.X + d);
  N2.Y = N0.Y;
}

void ScaleFigureNodes(TRealFig& Fig, TRealPoint Centre, double Fx, double Fy) {
  const int kind = Fig.Kind;
  const TRealXYZ c = Centre3(Centre);
  // Centred kinds return here; each later test adds its nodes for any kind that matches it.
  if (CentredKinds.Has(kind)) {
    ScaleCentredFigure(*Fig.GetNode(0), *Fig.GetNode(2), Centre, Fx, Fy, Fig.Kind);
    return;
  }
  if (!MultiNodeKinds.Has(kind)) {
    Fig.GetNode(0)->ScaleAbout(c, Fx, Fy);
    Fig.GetNode(2)->ScaleAbout(c, Fx, Fy);
  }
  if (BezierKinds.Has(kind)) {
    Fig.GetNode(1)->ScaleAbout(c, Fx, Fy);
    Fig.GetNode(3)->ScaleAbout(c, Fx, Fy);
  }
  if (AngleArcKinds.Has(kind) || ScaleneKinds.Has(kind)) Fig.GetNode(1)->ScaleAbout(c, Fx, Fy);
  if (MultiNodeKinds.Has(kind)) {
    const int used = std::min(Fig.NodeCountUsed, Size(Fig));
    for (int i = 0; i < used; ++i) Fig.Nodes[size_t(i)].ScaleAbout(c, Fx, Fy);
  }
}

void ConvertFigureUnits(TRealFig& f, double factor) {
  ScaleFigureNodes(f, TRealPoint{0, 0}, factor, factor);
  const float fm = f.Wave.FMIndex;  // the modulation index has no unit
  // The wave gets the same factor as the nodes; FMIndex is saved before the call and put back
  // after it, so only lengths change.
  ScaleWaveRec(f.Wave, TRealPoint{0, 0}, factor, factor);
  f.Wave.FMIndex = fm;
  // Lengths are held as float, so each product is narrowed back after scaling.
  f.ArcRadius = float(f.ArcRadius * factor);
  f.RectangleRadius = float(f.RectangleRadius * factor);
  f.TickLength = float(f.TickLength * factor);
  f.ArrowHeadLength = float(f.ArrowHeadLength * factor);
  f.WavyLineHeight = float(f.WavyLineHeight * factor);
  f.PenWidth *= factor;
  // Runs only after every node and length has its new value.
  UpdateFigurePoints(f);
}

void RotateFigure(TRealPoint Centre, TRealFig& Fig, long double Angle) {
  const int kind = Fig.Kind;
  const TRealXYZ c = Centre3(Centre);
  // Node 0 turns for every kind; the multi-node loop below starts at 1 so node 0 is not turned
  // twice. Right-triangle kinds skip node 2 here.
  Fig.GetNode(0)->RotateAbout(c, Angle);
  if (!MultiNodeKinds.Has(kind) && !RightTriangleKinds.Has(kind)) Fig.GetNode(2)->RotateAbout(c, Angle);
  if (BezierKinds.Has(kind)) {
    Fig.GetNode(1)->RotateAbout(c, Angle);
    Fig.GetNode(3)->RotateAbout(c, Angle);
  }
  if (AngleArcKinds.Has(kind) || ScaleneKinds.Has(kind)) Fig.GetNode(1)->RotateAbout(c, Angle);
  if (MultiNodeKinds.Has(kind)) {
    const int used = std::min(Fig.NodeCountUsed, Size(Fig));
    for (int i = 1; i < used; ++i) Fig.Nodes[size_t(i)].RotateAbout(c, Angle);
  }
}

void RotateCentredFigure(TRealPoint Centre, TRealFig& Fig, long double Angle) {
  const TRealXYZ c = Centre3(Centre);
  if (Fig.Kind == fkCircle) {
    Fig.GetNode(0)->RotateAbout(c, Angle);
    Fig.GetNode(2)->RotateAbout(c, Angle);
    return;
  }
  TRealXYZObj& n0 = *Fig.GetNode(0);
  TRealXYZObj& n2 = *Fig.GetNode(2);
  // The horizontal offset is read first; only node 0 turns, and node 2 is put back at that offset
  // on node 0's row.
  const double h = n2.X - n0.X;
  n0.RotateAbout(c, Angle);
  n2.X = n0.X + h;
  n2.Y = n0.Y;
}

void RotateBoxFigure(TRealPoint Centre, TRealFig& Fig, long double Angle) {
  TRealXYZObj& n0 = *Fig.GetNode(0);
  TRealXYZObj& n2 = *Fig.GetNode(2);
  // Only the box's centre turns and the half extents are kept, so the box stays axis-aligned. With
  // nodes (0, 0) and (4, 2) and a quarter turn (pi / 2) about (0, 0), the centre (2, 1) goes to
  // (1, -2) and the nodes become (-1, -3) and (3, -1).
  const double hx = (n2.X - n0.X) / 2;
  const double hy = (n2.Y - n0.Y) / 2;
  TRealXYZ cp{n0.X + hx, n0.Y + hy, 0};
  RotateRealPoint(Centre, cp, Angle);
  n0.X = cp.x - hx;
  n0.Y = cp.y - hy;
  n2.X = cp.x + hx;
  n2.Y = cp.y + hy;
}

void RotatePolygonFigure(TRealPoint Centre, TRealFig& Fig, long double Angle) {
  const TRealXYZ c = Centre3(Centre);
  Fig.GetNode(0)->RotateAbout(c, Angle);
  Fig.GetNode(2)->RotateAbout(c, Angle);
  // Called once nodes 0 and 2 are in their turned places.
  RegularNodes(Fig);
}

void RotateFigureByKind(TRealPoint Centre, TRealFig& Fig, long double Angle) {
  const int kind = Fig.Kind;
  // The first matching test wins, so a kind in several sets gets the earliest rule; a kind
  // matching none is left unchanged.
  if (CentredKinds.Has(kind))
    RotateCentredFigure(Centre, Fig, Angle);
  else if (RotatePointKinds.Has(kind))
    RotateFigure(Centre, Fig, Angle);
  else if (kind == fkPolygon || kind == fkFilledPolygon)
    RotatePolygonFigure(Centre, Fig, Angle);
  else if (RectangleKinds.Has(kind) || kind == fkTriangle || kind == fkArcNWSE || kind == fkArcNESW ||
           kind == fkFilledTriangle)
    RotateBoxFigure(Centre, Fig, Angle);
  else if (WaveKinds.Has(kind)) {
    // Radians become whole degrees, subtracted from the wave's rotation in 64 bits. The % keeps
    // the sign of the difference: a rotation of 30 turned by pi / 2 becomes -60.
    const long double degrees = Angle * 180 / std::numbers::pi_v<long double>;
    // The angle wraps: a wave turned past a full turn keeps its direction (-370 is -10).
    Fig.SetWaveAngle(int32_t((int64_t(Fig.Wave.Rotation) - CadRound(degrees)) % 360));
  }
}

void TriangleToScalene(TRealFig& Fig) {
  if (Fig.Kind == fkTriangle)
    Fig.SetKind(fkScalarTA);
  else if (Fig.Kind == fkFilledTriangle)
    Fig.SetKind(fkFillScalarTA);
  // Each node is read before it is overwritten: 2 goes to 1, 3 to 2 and 0 to 3, and the old node 1
  // is dropped. The shift runs for any kind; only the kind change is limited to the two triangle
  // kinds.
  Fig.GetNode(1)->Assign(*Fig.GetNode(2));
  Fig.GetNode(2)->Assign(*Fig.GetNode(3));
  Fig.GetNode(3)->Assign(*Fig.GetNode(0));
}

// Sides 0 and 1 reflect across x = Axis.x, and sides 2 and 3 across y = Axis.y. A point on the
// axis comes back as it is, z included; every other point gets z 0. With P.x 7 and Axis.x 4, d is
// 6 and x becomes 1.
TRealXYZ MirrorRealPoint(TRealXYZ P, uint8_t Side, TRealPoint Axis) {
  switch (Side) {
    case 0:
    case 1: {
      if (P.x == Axis.x) return P;
      const double d = 2 * std::fabs(P.x - Axis.x);
      return {P.x > Axis.x ? P.x - d : P.x + d, P.y, 0};
    }
    case 2:
    case 3: {
      if (P.y == Axis.y) return P;
      const double d = 2 * std::fabs(P.y - Axis.y);
      return {P.x, P.y > Axis.y ? P.y - d : P.y + d, 0};
    }
    // Any other side gives the origin.
    default: return {0, 0, 0};
  }
}

namespace {
// Side 0 means right of the axis, 1 left, 2 below and 3 above; inclusive also counts a point on
// the axis.
bool Beyond(const TRealXYZ& p, uint8_t Side, TRealPoint Axis, bool inclusive) {
  switch (Side) {
    case 0: return inclusive ? p.x >= Axis.x : p.x > Axis.x;
    case 1: return inclusive ? p.x <= Axis.x : p.x < Axis.x;
    case 2: return inclusive ? p.y <= Axis.y : p.y < Axis.y;
    case 3: return inclusive ? p.y >= Axis.y : p.y > Axis.y;
    default: return false;
  }
}
}  // namespace

bool MirrorApplies(const TRealFig& Fig, uint8_t Side, TRealPoint Axis) {
  const int kind = Fig.Kind;
  if (WaveKinds.Has(kind)) return false;
  // Multi-node kinds apply when any used node is on or past the axis; other kinds need a placing
  // node strictly past it.
  if (MultiNodeKinds.Has(kind)) {
    const int used = std::min(Fig.NodeCountUsed, Size(Fig));
    for (int i = 0; i < used; ++i)
      if (Beyond(Fig.Nodes[size_t(i)].GetPoint(), Side, Axis, true)) return true;
    return false;
  }
  for (int i : PlacingNodes(kind))
    if (Beyond(Fig.Point(i), Side, Axis, false)) return true;
  return false;
}

void MirrorFigurePoints(const TRealFig& Src, TRealFig& Dest, uint8_t Side, TRealPoint Axis) {
  const int kind = Src.Kind;
  // Waves leave Dest untouched, not even copied.
  if (WaveKinds.Has(kind)) return;
  Dest.Assign(Src);
  // Points are read from Src, so reflections never compound whatever the call order.
  auto mirror = [&](int i) { Dest.SetNodePoint(i, MirrorRealPoint(Src.Point(i), Side, Axis)); };
  if (!MultiNodeKinds.Has(kind)) {
    mirror(0);
    mirror(2);
  }
  if (BezierKinds.Has(kind)) {
    mirror(1);
    mirror(3);
  }
  if (AngleArcKinds.Has(kind) || ScaleneKinds.Has(kind)) {
    mirror(1);
    const TRealXYZ n1 = Dest.Point(1);
    // After reflection the mirrored node 1 and node 2 trade places.
    Dest.SetNodePoint(1, Dest.Point(2));
    Dest.SetNodePoint(2, n1);
  }
  if (MultiNodeKinds.Has(kind)) {
    const int used = std::min(Src.NodeCountUsed, std::min(Size(Src), Size(Dest)));
    for (int i = 0; i < used; ++i) mirror(i);
  }
  // The two arc kinds swap into each other; the regeneration test reads Dest's kind after that
  // swap.
  if (kind == fkArcNWSE) Dest.SetKind(fkArcNESW);
  if (kind == fkArcNESW) Dest.SetKind(fkArcNWSE);
  if (RegeneratedKinds.Has(Dest.Kind)) UpdateFigurePoints(Dest);
}

void ConvertToMultiline(TRealFig& Fig) {
  // C takes Fig's owner and node count and n0 and n2 are copied up front, so every new point comes
  // from the original figure; Fig changes only at the final Assign.
  TRealFig C(Fig.Owner);
  C.ResizeNodes(Size(Fig));
  C.Assign(Fig);
  const TRealXYZ n0 = Fig.Point(0);
  const TRealXYZ n2 = Fig.Point(2);
  const int kind = Fig.Kind;
  auto put = [&](int i, long double x, long double y) { C.SetNodePoint(i, {double(x), double(y), 0}); };
  switch (kind) {
    // Kinds 5 and 8: the other two corners of the box spanned by nodes 0 and 2 go to nodes 1 and
    // 3, and node 4 repeats node 0.
    case 5:
    case 8:
      put(1, n2.x, n0.y);
      put(3, n0.x, n2.y);
      C.SetNodePoint(4, n0);
      break;
    // Kinds 9 and 11 offset corners by h, the x distance from node 0 to node 2: n0 (2, 10) and n2
    // (5, 0) give h 3 and corners (-1, 13), (5, 13), (5, -3), (-1, -3).
    case 9:
    case 11: {
      const long double h = static_cast<long double>(n2.x) - n0.x;
      put(0, n0.x - h, n0.y + h);
      put(1, n0.x + h, n0.y + h);
      put(2, n0.x + h, n2.y - h);
      put(3, n0.x - h, n2.y - h);
      C.SetNodePoint(4, C.Point(0));
      break;
    }
    case 6: {
      const long double rx = (static_cast<long double>(n2.x) - n0.x) / 2;
      const long double ry = (static_cast<long double>(n0.y) - n2.y) / 2;
      const long double cx = n0.x + rx, cy = n0.y - ry;
      // The usual cubic Bezier handle factor for a quarter ellipse. Nodes run point, handle,
      // handle, point round the ellipse from its left point (cx - rx, cy).
      const long double K = 0.5522847498L;
      put(0, cx - rx, cy);
      put(1, cx - rx, cy + K * ry);
      put(2, cx - K * rx, cy + ry);
      put(3, cx, cy + ry);
      put(4, cx + K * rx, cy + ry);
      put(5, cx + rx, cy + K * ry);
      put(6, cx + rx, cy);
      put(7, cx + rx, cy - K * ry);
      put(8, cx + K * rx, cy - ry);
      put(9, cx, cy - ry);
      put(10, cx - K * rx, cy - ry);
      put(11, cx - rx, cy - K * ry);
      // Nodes 12 to 15 repeat nodes 0 to 3; 13 nodes are marked used below.
      C.SetNodePoint(12, C.Point(0));
      C.SetNodePoint(13, C.Point(1));
      C.SetNodePoint(14, C.Point(2));
      C.SetNodePoint(15, C.Point(3));
      break;
    }
    case 13:
    case 26: TriangleToScalene(C); break;
    default: break;
  }
  // Kinds 5 and 11 become a closed polygon of 4 used nodes and kinds 8 and 9 an open one of 5, the
  // repeated first node included. Kinds 18 and 19 become a line with their nodes unchanged.
  switch (kind) {
    case 5:
    case 11:
      C.Kind = fkClosedIrregPolygon;
      C.NodeCountUsed = 4;
      break;
    case 8:
    case 9:
      C.Kind = fkOpenIrregPolygon;
      C.NodeCountUsed = 5;
      break;
    case 6:
      C.Kind = fkBezierEllipse;
      C.NodeCountUsed = 13;
      break;
    case 18:
    case 19: C.Kind = fkLine; break;
    default: break;
  }
  Fig.Assign(C);
}
