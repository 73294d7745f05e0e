/*
 * Helpers for editing figures in world coordinates: moving whole figures, dragging one control
 * point by kind, adding click-placed points and hit tests between screen rectangles, world
 * rectangles and figures. DragFigurePoint moves the whole figure or picks a per-kind rule, handing
 * rectangles, centred shapes and triangles to their own helpers. Only the defining nodes are set
 * there, and the dependent ones are left for the layout code to rebuild. The world rectangle tests
 * read Top as the larger y.
 */
#include "cad/point_operations.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "cad/mapping.h"
#include "cad/node_layout.h"
#include "cad/units.h"
#include "helpers/small_helpers.h"

// Usable nodes run from 0 to LastPointIndex. A negative last index makes every node unused.
bool NodeInUse(const TRealFig& Fig, int Index) {
  if (Index < 0 || Index > LastPointIndex(Fig)) return false;
  return Index != 1 || ExtentNode1Kinds.Has(Fig.Kind);
}

void MoveFigure(const TMappingRec& /*Map*/, TRealFig& Fig, double Dx, double Dy) {
  // Every node in use moves, wherever it lies on the page: nodes that only look unplaced (on the
  // page's top or bottom edge) belong to the figure as much as any other.
  const int last = LastPointIndex(Fig);
  // x grows by Dx but y shrinks by Dy. Dx = 2, Dy = 3 moves a node at (1,1) to (3,-2).
  for (int i = 0; i <= last; ++i) {
    if (!NodeInUse(Fig, i)) continue;
    TRealXYZObj& n = Fig.Nodes[size_t(i)];
    n.SetPoint({n.X + Dx, n.Y - Dy, 0});
  }
}

// Index and the deltas are ignored: node 2 alone follows the mouse, and the figure's size comes
// from it.
void DragSizeHandle(const TRealFig&, TRealFig& Dest, int, long double NewX, long double NewY, long double,
                    long double) {
  Dest.SetNodePoint(2, {double(NewX), double(NewY), 0});
}

// Each handle sets only the node 0 or node 2 coordinates it stands for, taken from Src minus the
// delta: corners 1 and 3 mix one coordinate of each, and the edge handles 4 to 7 move a single
// coordinate. With Dx = -2, handle 5 moves node 2's x two units right.
void DragRectangleHandle(const TRealFig& Src, TRealFig& Dest, int Index, long double Dx, long double Dy) {
  const TRealXYZ s0 = Src.Point(0);
  const TRealXYZ s2 = Src.Point(2);
  TRealXYZObj& d0 = *Dest.GetNode(0);
  TRealXYZObj& d2 = *Dest.GetNode(2);
  switch (Index) {
    case 0:
      d0.X = double(s0.x - Dx);
      d0.Y = double(s0.y - Dy);
      break;
    case 2:
      d2.X = double(s2.x - Dx);
      d2.Y = double(s2.y - Dy);
      break;
    case 1:
      d0.Y = double(s0.y - Dy);
      d2.X = double(s2.x - Dx);
      break;
    case 3:
      d0.X = double(s0.x - Dx);
      d2.Y = double(s2.y - Dy);
      break;
    case 4: d0.Y = double(s0.y - Dy); break;
    case 5: d2.X = double(s2.x - Dx); break;
    case 6: d2.Y = double(s2.y - Dy); break;
    case 7: d0.X = double(s0.x - Dx); break;
    default: break;  // the centre: the figure moves whole instead
  }
}

// Node 3 stays the right-angle corner: it keeps node 0's x and node 2's y. Dragging node 3 drags
// node 0's x with it.
void DragTriangleNode(const TRealFig&, TRealFig& Dest, int Index, double NewX, double NewY) {
  if (Index < 0 || Index >= int(Dest.Nodes.size())) return;
  Dest.SetNodePoint(Index, {NewX, NewY, 0});
  if (Index == 0) Dest.GetNode(3)->X = NewX;
  if (Index == 2) Dest.GetNode(3)->Y = Dest.GetNode(2)->Y;
  if (Index == 3) Dest.GetNode(0)->X = NewX;
}

// Dx and Dy are subtracted from Src's positions, so the same delta always measures from where the
// drag began, not from the last move.
void DragFigurePoint(const TMappingRec& /*Map*/, const TRealFig& Src, TRealFig& Dest, TShiftState Shift, int Index,
                     long double NewX, long double NewY, long double Dx, long double Dy) {
  const int kind = Src.Kind;
  const bool left = (Shift & ssLeft) != 0;
  const bool right = (Shift & ssRight) != 0;
  if (right || (left && kind == fkFill)) {
    // The whole figure moves: every node in use, as in MoveFigure.
    const int last = std::min(LastPointIndex(Src), int(Dest.Nodes.size()) - 1);
    for (int i = 0; i <= last; ++i) {
      if (!NodeInUse(Src, i)) continue;
      const TRealXYZ s = Src.Point(i);
      Dest.SetNodePoint(i, {double(s.x - Dx), double(s.y - Dy), 0});
    }
  }
  // Only the left button moves a single node.
  if (!left) return;
  if (Index < 0 || Index >= int(Dest.Nodes.size())) return;
  // These kinds take the new point as given. Node 0 of a wave is left out of this branch.
  if (StraightLineKinds.Has(kind) || BezierKinds.Has(kind) || MultiNodeKinds.Has(kind) || AngleArcKinds.Has(kind) ||
      ScaleneKinds.Has(kind) || QuarterArcKinds.Has(kind) || kind == fkText || kind == fkTextNoLine ||
      kind == fkBezierEllipse || (WaveKinds.Has(kind) && Index != 0)) {
    Dest.SetNodePoint(Index, {double(NewX), double(NewY), 0});
    // A Bézier ellipse's first and last nodes are kept equal so its outline stays closed.
    if (kind == fkBezierEllipse) {
      const int last = LastPointIndex(Dest);
      if (last > 0 && Index == last)
        Dest.GetNode(0)->Assign(*Dest.GetNode(last));
      else if (Index == 0 && last > 0)
        Dest.GetNode(last)->Assign(*Dest.GetNode(0));
    }
  } else if (RectangleKinds.Has(kind)) {
    DragRectangleHandle(Src, Dest, Index, Dx, Dy);
  } else if (CentredKinds.Has(kind) || kind == fkPolygon || kind == fkFilledPolygon) {
    DragSizeHandle(Src, Dest, Index, NewX, NewY, Dx, Dy);
  } else if (kind == fkTriangle || kind == fkFilledTriangle) {
    DragTriangleNode(Src, Dest, Index, double(NewX), double(NewY));
  } else if (HorizontalLineKinds.Has(kind)) {
    // A horizontal line's node only takes the new x, and a vertical one only the new y, so the
    // line stays straight.
    Dest.GetNode(Index)->X = double(NewX);
  } else if (kind == fkVerticalLine) {
    Dest.GetNode(Index)->Y = double(NewY);
  }
}

// Returns true once the figure is complete. Angle arcs and scalene triangles take nodes 0, 1 and 2
// from three clicks, and the third also copies node 0 into node 3.
bool AddClickedPoint(TRealFig& Fig, TMouseButton Button, double X, double Y) {
  const int u = Fig.NodeCountUsed;
  const int size = int(Fig.Nodes.size());
  if (AngleArcKinds.Has(Fig.Kind) || ScaleneKinds.Has(Fig.Kind)) {
    if (u < 0 || u > 2) return u > 2;  // the figure already has its three points
    Fig.SetNodePoint(u, {X, Y, 0});
    if (u == 2) Fig.GetNode(3)->Assign(*Fig.GetNode(0));
    Fig.NodeCountUsed = u + 1;
    return u == 2;
  }
  if (Fig.Kind == fkClosedIrregPolygon || Fig.Kind == fkOpenIrregPolygon) {
    // A right click, a full node array or NodeCount points ends an irregular polygon, and the
    // point of that click is not added.
    if (Button == mbRight || u >= size || u >= NodeCount || u < 0) return true;
    Fig.SetNodePoint(u, {X, Y, 0});
    Fig.NodeCountUsed = u + 1;
    return false;
  }
  return false;
}

// Puts the smaller coordinates in Left and Top, so corners given in any order make a proper
// rectangle.
void NormalizeRect(const TRect& R, TRect& Result) {
  Result = {std::min(R.Left, R.Right), std::min(R.Top, R.Bottom), std::max(R.Left, R.Right), std::max(R.Top, R.Bottom)};
}

TRect NormalizeRect(const TRect& R) {
  TRect result;
  NormalizeRect(R, result);
  return result;
}

// Uses only nodes 0 and 2, which span the box of rectangle-like figures.
void FigureScreenRect(const TMappingRec& Map, const TRealFig& Fig, TRect& R) {
  const TPoint a = WorldToScreen(Map, Fig.Point(0));
  const TPoint b = WorldToScreen(Map, Fig.Point(2));
  NormalizeRect({a.X, a.Y, b.X, b.Y}, R);
}

// Builds the upright box from node 0 along the wave's length: positive kinds lie above the
// baseline, negative kinds below, and the rest on both sides. The bottom sits one pixel lower. Two
// corners are then turned by Rotation degrees about node 0's screen point, and the box is put back
// in order.
void WaveFigureScreenRect(const TMappingRec& Map, const TRealFig& Fig, TRect& R) {
  const long double a = Fig.Wave.Rotation * std::numbers::pi_v<long double> / 180;
  const float h = float(Fig.Wave.WaveHeight[0]);
  const TRealXYZ n0 = Fig.Point(0);
  const long double L = RealPointDistance(n0, Fig.Point(2));
  TRect r;
  r.Left = WorldToScreenX(Map, n0.x);
  // The length is converted through the mapping itself, so that a mapping whose origin is not
  // at pixel 0 (a shifted or zoomed view) gives the right width.
  r.Right = WorldToScreenX(Map, n0.x + L);
  switch (Fig.Kind) {
    case fkHalfWave:
    case fkFullWave:
    case fkPulse:
      r.Top = WorldToScreenY(Map, n0.y + h);
      r.Bottom = WorldToScreenY(Map, n0.y) + 1;
      break;
    case fkHalfWaveNegative:
    case fkFullWaveNegative:
    case fkNegativePulse:
      r.Top = WorldToScreenY(Map, n0.y);
      r.Bottom = WorldToScreenY(Map, n0.y - h) + 1;
      break;
    default:  // sine, square wave, wave sum, AM, FM
      r.Top = WorldToScreenY(Map, n0.y + h);
      r.Bottom = WorldToScreenY(Map, n0.y - h) + 1;
      break;
  }
  const TPoint centre = WorldToScreen(Map, n0);
  TPoint tl{r.Left, r.Top};
  TPoint br{r.Right, r.Bottom};
  RotatePoint(centre, tl, a);
  RotatePoint(centre, br, a);
  NormalizeRect({tl.X, tl.Y, br.X, br.Y}, R);
}

void ScreenRectToWorld(const TMappingRec& Map, const TRect& R, TRealRect& WR) {
  WR = {double(ScreenToWorldX(Map, R.Left)), double(ScreenToWorldY(Map, R.Top)), double(ScreenToWorldX(Map, R.Right)),
        double(ScreenToWorldY(Map, R.Bottom))};
}

// The bounds are inclusive, so a point on the edge counts as inside.
bool PtInWorldRect(const TRealRect& WR, const TRealXYZ& P) {
  return WR.Left <= P.x && P.x <= WR.Right && WR.Bottom <= P.y && P.y <= WR.Top;
}

bool PointInScreenRect(const TMappingRec& Map, const TRect& R, const TRealXYZ& P) {
  TRealRect wr;
  ScreenRectToWorld(Map, R, wr);
  return PtInWorldRect(wr, P);
}

bool PtInRectInclusive(const TRect& R, TPoint P) { return PtInRectInclusive(P.X, P.Y, R); }

// A multiline must have every used node inside, and with no used nodes it passes. Other kinds test
// only their placing nodes.
bool FigureInRect(const TMappingRec& Map, const TRealFig& Fig, const TRect& R) {
  TRealRect wr;
  ScreenRectToWorld(Map, R, wr);
  const int kind = Fig.Kind;
  if (MultiNodeKinds.Has(kind)) {
    const int used = std::min(Fig.NodeCountUsed, int(Fig.Nodes.size()));
    for (int i = 0; i < used; ++i)
      if (!PtInWorldRect(wr, Fig.Point(i))) return false;
    return true;
  }
  for (int i : PlacingNodes(kind))
    if (!PtInWorldRect(wr, Fig.Point(i))) return false;
  return true;
}

// Crossings are tried row by row from node 0, and the first one in the box wins. Rows count from
// the far end: the crossing row through node 0 is row GridCellsY. Node 0 x = 0, node 2 x = 8 and 4
// cells give columns at x = 0, 2, 4, 6 and 8.
bool FindGridNode(const TMappingRec& Map, const TRect& PickRect, double& X, double& Y, int& Col, int& Row,
                  const TRealFig& Fig) {
  Row = -1;
  Col = -1;
  TRealRect wr;
  ScreenRectToWorld(Map, PickRect, wr);
  if (Fig.GridCellsX < 1 || Fig.GridCellsY < 1) return false;
  const TRealXYZ n0 = Fig.Point(0);
  const TRealXYZ n2 = Fig.Point(2);
  const long double stepX = (static_cast<long double>(n2.x) - n0.x) / Fig.GridCellsX;
  const long double stepY = (static_cast<long double>(n2.y) - n0.y) / Fig.GridCellsY;
  for (int j = 0; j <= Fig.GridCellsY; ++j) {
    const double y = double(n0.y + j * stepY);
    for (int i = 0; i <= Fig.GridCellsX; ++i) {
      const double x = double(n0.x + i * stepX);
      if (PtInWorldRect(wr, {x, y, 0})) {
        X = x;
        Y = y;
        Col = i;
        Row = Fig.GridCellsY - j;
        return true;
      }
    }
  }
  return false;
}
