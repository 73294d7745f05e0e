/*
 * Draws the figures of a drawing onto a TCanvas, either from screen points already mapped or from
 * world nodes mapped here through a TMappingRec. Most decorations (arrowheads, ticks, wave
 * heights, corner radii, angle arcs) get their pixel size from MappingScale, the pixels per world
 * unit, times a length held by the figure. Several drawers change the pen, brush or arc direction
 * and put them back before returning, also when a canvas call throws. The wavy line and the grid
 * bound their work by the canvas's effective clip box, so far-reaching figures cost no more than
 * what can be shown.
 */
#include "cad/shape_renderers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "cad/mapping.h"
#include "cad/point_operations.h"

namespace {
// A sum of screen coordinates held to the 32-bit range: a point far off the canvas stays far off
// it instead of wrapping round onto it.
int Sum(int64_t a, int64_t b, int64_t c = 0) { return int(std::clamp<int64_t>(a + b + c, INT32_MIN, INT32_MAX)); }

// P is taken by value, so the caller's point stays where it was and the rotated copy comes back.
TPoint Rotated(TPoint Centre, TPoint P, long double Angle) {
  RotatePoint(Centre, P, Angle);
  return P;
}

// Restores the canvas's pen and brush when it goes out of scope, also after a failure.
struct TPenBrushKeeper {
  TCanvas& Canvas;
  TPen Pen;
  TBrush Brush;
  // The pen and brush are copied at construction; any change made to them before the keeper leaves
  // scope is undone.
  explicit TPenBrushKeeper(TCanvas& c) : Canvas(c), Pen(c.Pen), Brush(c.Brush) {}
  ~TPenBrushKeeper() {
    Canvas.Pen = Pen;
    Canvas.Brush = Brush;
  }
};
}  // namespace

// Pixels per world unit along x, rounded: world 0..10 mapped to pixels 0..1000 gives 100. A world
// of zero width gives 0, so every size scaled by it becomes zero instead of dividing by zero.
int32_t MappingScale(const TMappingRec& Map) {
  const long double w = static_cast<long double>(Map.WorldRight) - Map.WorldLeft;
  if (w == 0) return 0;
  return CadRound((static_cast<long double>(Map.PixRight) - Map.PixLeft) / w);
}

int PenPixelWidth(const TCanvas& Canvas) { return std::max(1, Canvas.Pen.Width); }

// ---- Lines ----------------------------------------------------------------------------------------

void DrawLineFigure(const TMappingRec& Map, TCanvas& Canvas, const TPoint* Pts, float ArrowHeadLength, float TickLength,
                    int Kind) {
  // Only Pts[0] and Pts[2] are read as the line's ends.
  const int32_t scale = MappingScale(Map);
  TPoint p0 = Pts[0], p2 = Pts[2];
  // The four excluded kinds draw their own line or none; the closing MoveTo leaves the pen at p0
  // for the decorations below.
  if (Kind != fkHorizontalLine && Kind != fkVerticalLine && Kind != fkUnderlines && Kind != fkTextNoLine) {
    Canvas.MoveTo(p0.X, p0.Y);
    Canvas.LineTo(p2.X, p2.Y);
    Canvas.MoveTo(p0.X, p0.Y);
  }
  switch (Kind) {
    case fkLineRightArrow: DrawArrowHead(scale, Canvas, p0, p2, ArrowHeadLength); break;
    case fkLineLeftArrow: DrawArrowHead(scale, Canvas, p2, p0, ArrowHeadLength); break;
    case fkLineBothArrows:
      DrawArrowHead(scale, Canvas, p0, p2, ArrowHeadLength);
      DrawArrowHead(scale, Canvas, p2, p0, ArrowHeadLength);
      break;
    case fkLine1Slash:
    case fkLine2Slash: DrawSlashTicks(scale, Canvas, p0, Kind, p2, TickLength); break;
    case fkHorizontalLine:
      p2.Y = p0.Y;
      Canvas.Polyline(std::vector<TPoint>{p0, p2});
      break;
    case fkVerticalLine:
      p2.X = p0.X;
      Canvas.Polyline(std::vector<TPoint>{p0, p2});
      break;
    case fkUnderlines: {
      p2.Y = p0.Y;
      Canvas.Polyline(std::vector<TPoint>{p0, p2});
      // The second underline sits 0.04 world units plus one pen width below the first, so the two
      // never merge: with scale 100 and a 2-pixel pen it is 4 + 2 = 6 pixels lower.
      const int y = p0.Y + CadRound(scale * 0.04L) + PenPixelWidth(Canvas);
      p0.Y = p2.Y = y;
      Canvas.Polyline(std::vector<TPoint>{p0, p2});
      break;
    }
    default: break;
  }
}

// The head is L = Scale × Factor pixels long and is skipped unless the segment is longer than
// that; a NaN distance fails the test too. A triangle pointing along +x with base corners at (−L,
// ±L/4.8) is rotated by the segment's angle and moved to To: L = 48 gives corners (−48, −10) and
// (−48, 10).
void DrawArrowHead(int32_t Scale, TCanvas& Canvas, TPoint From, TPoint To, float Factor) {
  const long double L = static_cast<long double>(Scale) * Factor;
  if (!(PointDistance(From, To) > L)) return;
  const long double t = SegmentAngle(From, To);
  const TPoint tip(0, 0);
  TPoint c1(CadRound(-L), CadRound(-L / 4.8L)), c2(CadRound(-L), CadRound(L / 4.8L));
  RotatePoint(tip, c1, t);
  RotatePoint(tip, c2, t);
  const std::vector<TPoint> tri{To, TPoint(c1.X + To.X, c1.Y + To.Y), TPoint(c2.X + To.X, c2.Y + To.Y)};
  // The head is filled with the pen's colour and a solid pen; brush and pen style are put back on
  // the normal path and when Polygon throws.
  const TBrush brush = Canvas.Brush;
  const TPenStyle style = Canvas.Pen.Style;
  Canvas.Brush.Color = Canvas.Pen.Color;
  Canvas.Brush.Style = bsSolid;
  Canvas.Pen.Style = psSolid;
  try {
    Canvas.Polygon(tri);
  } catch (...) {
    Canvas.Brush = brush;
    Canvas.Pen.Style = style;
    throw;
  }
  Canvas.Brush = brush;
  Canvas.Pen.Style = style;
}

// Ticks are h = Scale × Factor pixels high, and s, the gap used by the two-slash kind, is h/7 plus
// the pen width rounded up to even: h 14 with a 1-pixel pen gives 2 + 1 = 3, then 4. Nothing is
// drawn when s exceeds half the segment.
void DrawSlashTicks(int32_t Scale, TCanvas& Canvas, TPoint P0, int Kind, TPoint P2, float Factor) {
  const long double h = static_cast<long double>(Scale) * Factor;
  int s = Sum(CadRound(h / 7), PenPixelWidth(Canvas));
  if (s % 2 != 0) s = Sum(s, 1);
  const int half = CadRound(PointDistance(P0, P2) / 2);
  if (s > half) return;
  const long double t = SegmentAngle(P0, P2);
  // Strokes are laid out upright at x = P0.X + half, on the unrotated segment, then rotated about
  // P0 by the segment's angle, which puts them across the segment's midpoint.
  const int m = Sum(P0.X, half);
  const int rh = CadRound(h);
  auto stroke = [&](int x) {
    const TPoint a = Rotated(P0, TPoint(x, Sum(P0.Y, -int64_t(rh))), t);
    const TPoint b = Rotated(P0, TPoint(x, Sum(P0.Y, rh, 1)), t);
    Canvas.MoveTo(a.X, a.Y);
    Canvas.LineTo(b.X, b.Y);
  };
  if (Kind == fkLine1Slash) {
    stroke(m);
  } else if (Kind == fkLine2Slash) {
    stroke(Sum(m, -int64_t(s)));
    stroke(Sum(m, s));
  }
}

// Arcs of width w, 0.9 of the wave height a, are laid end to end at steps of w − 1 pixels, so
// neighbours share a pixel; even and odd arcs swap their start and end points, so alternate arcs
// bulge to opposite sides of the line.
void DrawWavyLine(int32_t Scale, TCanvas& Canvas, TPoint P0, TPoint P2, float Height) {
  // A line dragged from right to left is drawn from its left end, so that it does not vanish.
  if (P2.X < P0.X) std::swap(P0, P2);
  const int a = CadRound(static_cast<long double>(Scale) * Height);
  const int w = CadRound(static_cast<long double>(Scale) * Height * 0.9L);
  // A w of 1 would divide by zero; a w of 0 or below gives a negative step and so an n below 1,
  // which returns next.
  if (w - 1 == 0) return;
  const int64_t n = (int64_t(P2.X) - P0.X) / (w - 1);
  if (n < 1) return;
  TRect r(P0.X, P0.Y - a, P0.X + w, P0.Y + a);
  const TRect clip = Canvas.EffectiveClip();
  for (int64_t i = 0; i < n; ++i) {
    // Arcs wholly outside the clip box change nothing; they are skipped without drawing.
    if (r.Right + 1 >= clip.Left && r.Left - 1 <= clip.Right) {
      if (i % 2 == 0)
        Canvas.Arc(r.Left, r.Top, r.Right, r.Bottom, r.Right + 100, P0.Y, r.Left - 100, P0.Y);
      else
        Canvas.Arc(r.Left, r.Top, r.Right, r.Bottom, r.Left - 100, P0.Y + 1, r.Right + 100, P0.Y - 1);
    }
    r.Left += w - 1;
    r.Right += w - 1;
    // The loop ends once the arcs have passed more than one width beyond the clip's right edge.
    if (r.Left > clip.Right + w) break;
  }
}

void DrawPolylinePoints(TCanvas& Canvas, const TPoint* Pts, int Count) {
  if (Pts != nullptr && Count > 0) Canvas.Polyline(Pts, Count);
}

// Len is cut to the clip box's diagonal, rounded, when that is finite, and then to Max in every
// case.
void ClampToCanvasDiagonal(const TCanvas& Canvas, int& Len, int Max) {
  const TRect clip = Canvas.EffectiveClip();
  const long double d = std::hypot(static_cast<long double>(clip.Width()), static_cast<long double>(clip.Height()));
  if (std::isfinite(static_cast<double>(d))) {
    const int di = CadRound(d);
    if (di < Len) Len = di;
  }
  if (Len > Max) Len = Max;
}

// ---- Shapes ---------------------------------------------------------------------------------------

void DrawBezierFigure(int32_t Scale, TCanvas& Canvas, const TPoint* Pts, int Count, bool Selected, int Kind,
                      float ArrowHeadLength) {
  // Pts holds start, two control points and end; handles are drawn first so the curve lies over
  // them, and each arrowhead takes its direction from the control point to the end it sits on.
  if (Selected) DrawBezierHandles(Canvas, Pts);
  Canvas.PolyBezier(Pts, Count);
  switch (Kind) {
    case fkBezierLeftArrow: DrawArrowHead(Scale, Canvas, Pts[1], Pts[0], ArrowHeadLength); break;
    case fkBezierRightArrow: DrawArrowHead(Scale, Canvas, Pts[2], Pts[3], ArrowHeadLength); break;
    case fkBezierBothArrows:
      DrawArrowHead(Scale, Canvas, Pts[2], Pts[3], ArrowHeadLength);
      DrawArrowHead(Scale, Canvas, Pts[1], Pts[0], ArrowHeadLength);
      break;
    default: break;
  }
}

// Each of the four points gets a 4-pixel box in the canvas's current pen and brush; then dashed
// silver lines join each end to its control point, and the keeper restores pen and brush.
void DrawBezierHandles(TCanvas& Canvas, const TPoint* Pts) {
  TPenBrushKeeper keep(Canvas);
  for (int i = 0; i < 4; ++i) Canvas.Rectangle(Pts[i].X - 2, Pts[i].Y - 2, Pts[i].X + 2, Pts[i].Y + 2);
  Canvas.Pen.Color = clSilver;
  Canvas.Pen.Style = psDash;
  Canvas.Pen.Width = 0;
  Canvas.Brush.Style = bsClear;
  Canvas.MoveTo(Pts[0].X, Pts[0].Y);
  Canvas.LineTo(Pts[1].X, Pts[1].Y);
  Canvas.MoveTo(Pts[2].X, Pts[2].Y);
  Canvas.LineTo(Pts[3].X, Pts[3].Y);
}

// By the signs of B − A: 1 when dx ≥ 0 and dy ≥ 0, 0 when dx ≥ 0 and dy < 0, 2 when dx < 0 and dy
// > 0, otherwise 3. A = (0,0), B = (−5,0) gives 3.
uint8_t Quadrant(TPoint A, TPoint B) {
  const int64_t dx = int64_t(B.X) - A.X, dy = int64_t(B.Y) - A.Y;
  if (dx >= 0) return dy >= 0 ? 1 : 0;
  return dy > 0 ? 2 : 3;
}

void DrawRectFigure(const TMappingRec& Map, TCanvas& Canvas, const TPoint* Pts, double Radius, int Kind) {
  const TPoint q0 = Pts[0], q2 = Pts[2];
  const TPoint q1(q2.X, q0.Y), q3(q0.X, q2.Y);
  const std::vector<TPoint> corners{q0, q1, q2, q3, q0};
  switch (Kind) {
    case fkRectangle: Canvas.Polygon(corners); break;
    case fkRectangularFrame: Canvas.Polyline(corners); break;
    case fkRoundRectangle: {
      const int r = CadRound(static_cast<long double>(MappingScale(Map)) * Radius);
      Canvas.RoundRect(q0.X, q0.Y, q2.X, q2.Y, r, r);
      break;
    }
    // On each axis the greater of the two coordinates gets one extra pixel, so the ellipse's box
    // covers both corner pixels whichever way it was dragged.
    case fkEllipse:
      switch (Quadrant(q0, q2)) {
        case 1: Canvas.Ellipse(q0.X, q0.Y, q2.X + 1, q2.Y + 1); break;
        case 0: Canvas.Ellipse(q0.X, q0.Y + 1, q2.X + 1, q2.Y); break;
        case 2: Canvas.Ellipse(q0.X + 1, q0.Y, q2.X, q2.Y + 1); break;
        default: Canvas.Ellipse(q0.X + 1, q0.Y + 1, q2.X, q2.Y); break;
      }
      break;
    default: break;  // the focused rectangle has no outline of its own
  }
}

// Nodes[0] is the centre; h is the distance to Nodes[2] for a circle and the signed x offset of
// Nodes[2] otherwise: centre (0,0) and node (3,4) give 5 and 3. A negative h swaps the corners,
// hence the q2.X ≥ q0.X branches, which move the extra pixel to the other coordinates.
void DrawSquareFigure(const TMappingRec& Map, TCanvas& Canvas, const TRealXYZPts& Nodes, float Radius, int Kind) {
  if (Nodes.size() < 3) return;
  const TRealXYZ c = Nodes[0].GetPoint();
  const long double h =
      Kind == fkCircle ? RealPointDistance(c, Nodes[2].GetPoint()) : static_cast<long double>(Nodes[2].X) - c.x;
  const TPoint q0 = WorldToScreen(Map, c.x - h, c.y - h);
  const TPoint q1 = WorldToScreen(Map, c.x + h, c.y - h);
  const TPoint q2 = WorldToScreen(Map, c.x + h, c.y + h);
  const TPoint q3 = WorldToScreen(Map, c.x - h, c.y + h);
  switch (Kind) {
    case fkSquare: Canvas.Polygon(std::vector<TPoint>{q0, q1, q2, q3, q0}); break;
    case fkSquareFrame: Canvas.Polyline(std::vector<TPoint>{q0, q1, q2, q3, q0}); break;
    case fkRoundedSquare: {
      const int r = CadRound(static_cast<long double>(MappingScale(Map)) * Radius);
      if (q2.X >= q0.X)
        Canvas.RoundRect(q0.X, Sum(q0.Y, 1), Sum(q2.X, 1), q2.Y, r, r);
      else
        Canvas.RoundRect(Sum(q0.X, 1), q0.Y, q2.X, Sum(q2.Y, 1), r, r);
      break;
    }
    case fkCircle:
      if (q2.X >= q0.X)
        Canvas.Ellipse(q0.X, Sum(q0.Y, 1), Sum(q2.X, 1), q2.Y);
      else
        Canvas.Ellipse(Sum(q0.X, 1), q0.Y, q2.X, Sum(q2.Y, 1));
      break;
    default: break;
  }
}

// A right triangle: its corner lies at node 0's x and node 2's y.
void DrawTriangleFigure(const TMappingRec& Map, TCanvas& Canvas, const TRealFig& Fig) {
  const TRealXYZ n0 = Fig.Point(0), n2 = Fig.Point(2);
  const TPoint p0 = WorldToScreen(Map, n0), p2 = WorldToScreen(Map, n2);
  const TPoint p3 = WorldToScreen(Map, n0.x, n2.y);
  const std::vector<TPoint> pts{p0, p2, p3, p0};
  if (Fig.Kind == fkFilledTriangle)
    Canvas.Polygon(pts);
  else
    Canvas.Polyline(pts);
}

// After the one-pixel widening of the greater coordinates, the box is centred at (a.X, b.Y) and
// twice the a–b extent, so a and b are both on the ellipse a quarter-turn apart: a (0,0), b
// (10,10) give box (−10,0)–(10,20). The kind picks which of the two is the arc's start; other
// kinds draw nothing.
void DrawQuarterArc(TCanvas& Canvas, const TPoint* Pts, int Kind) {
  TPoint a = Pts[0], b = Pts[2];
  switch (Quadrant(a, b)) {
    case 1: b.X += 1, b.Y += 1; break;
    case 2: a.X += 1, b.Y += 1; break;
    case 0: a.Y += 1, b.X += 1; break;
    default: a.X += 1, a.Y += 1; break;
  }
  const int dx = b.X - a.X, dy = b.Y - a.Y;
  const TRect box(a.X - dx, a.Y, b.X, b.Y + dy);
  if (Kind == fkArcNWSE)
    Canvas.Arc(box.Left, box.Top, box.Right, box.Bottom, a.X, a.Y, b.X, b.Y);
  else if (Kind == fkArcNESW)
    Canvas.Arc(box.Left, box.Top, box.Right, box.Bottom, b.X, b.Y, a.X, a.Y);
}

void DrawPolyFigure(TCanvas& Canvas, const TPoint* Pts, int Count, int Kind) {
  if (Kind == fkClosedIrregPolygon)
    Canvas.Polygon(Pts, Count);
  else if (Kind == fkOpenIrregPolygon)
    Canvas.Polyline(Pts, Count);
}

// Points 1..n lie at radius |Vertex − Centre| at angles a0 + 2πi/n, so point n falls back on
// Vertex; copying it to Pts[0] makes the list start and end there. Pts is grown when short, never
// shrunk, and left untouched for a zero radius or n ≤ 0.
void RegularPolygonPoints(const TMappingRec& Map, std::vector<TPoint>& Pts, TRealXYZ Vertex, TRealXYZ Centre, int n) {
  const long double r = RealPointDistance(Vertex, Centre);
  if (r == 0 || n <= 0) return;
  if (Pts.size() < size_t(n) + 1) Pts.resize(size_t(n) + 1);
  const long double a0 =
      std::atan2(static_cast<long double>(Vertex.y) - Centre.y, static_cast<long double>(Vertex.x) - Centre.x);
  for (int i = 1; i <= n; ++i) {
    const long double a = a0 + 2 * Pi * i / n;
    Pts[size_t(i)] = WorldToScreen(Map, Centre.x + r * std::cos(a), Centre.y + r * std::sin(a));
  }
  Pts[0] = Pts[size_t(n)];
}

void DrawRegularPolygon(const TMappingRec& Map, TCanvas& Canvas, int n, int Kind, TRealXYZ Vertex, TRealXYZ Centre) {
  // A side count read from a file may be anything: a polygon has 3 sides at least and no more than
  // the figure's nodes can hold.
  n = std::clamp(n, 3, std::max(3, MaxPolygonSides()));
  if (RealPointDistance(Vertex, Centre) == 0) return;
  std::vector<TPoint> pts(size_t(n) + 1);
  RegularPolygonPoints(Map, pts, Vertex, Centre, n);
  // The outline needs n + 1 points to return to its start; Polygon closes by itself, so the filled
  // kind passes n.
  if (Kind == fkPolygon)
    Canvas.Polyline(pts.data(), n + 1);
  else if (Kind == fkFilledPolygon)
    Canvas.Polygon(pts.data(), n);
}

// ---- Grid -----------------------------------------------------------------------------------------

bool IsSnapMultiple(double v, double Step) {
  // True when v is within 1e-6 of a whole multiple of Step: 2.5 over 0.5 gives 5 and true; 0.3
  // over 0.25 gives k = 1, off by 0.05, false. Zero, a non-finite v, a step that is not above
  // zero, and quotients past 9e18, which would overflow llround's int64, all give false.
  if (v == 0 || !(Step > 0) || !std::isfinite(v)) return false;
  const long double q = static_cast<long double>(v) / Step;
  if (std::fabs(static_cast<double>(q)) > 9.0e18) return false;
  const int64_t k = std::llround(static_cast<double>(q));
  return std::fabs(static_cast<double>(v - static_cast<long double>(k) * Step)) < 1e-6;
}

void DrawGridFigure(const TMappingRec& Map, TCanvas& Canvas, const TRealFig& Fig, TGridCellSize& CellSize, uint8_t Mode,
                    bool InnerLines) {
  const int32_t scale = MappingScale(Map);
  const int savedWidth = Canvas.Pen.Width;
  const TPenStyle savedStyle = Canvas.Pen.Style;
  const TRealXYZ n0 = Fig.Point(0), n2 = Fig.Point(2);
  const long double x0 = n0.x, y0 = n0.y, x2 = n2.x, y2 = n2.y;
  // The cell counts of a figure read from a file may be anything: at least one cell each way,
  // and no more inner lines than there are pixels to put them on.
  const int cellsX = std::max(1, Fig.GridCellsX), cellsY = std::max(1, Fig.GridCellsY);
  // stepY runs from y0 down to y2, and the horizontal lines below are placed from y2 by it.
  const long double stepX = (x2 - x0) / cellsX, stepY = (y0 - y2) / cellsY;
  CellSize = {float(stepX), float(stepY)};
  const int wOut = CadRound(static_cast<long double>(scale) * Fig.PenWidth);
  const int half = CadRound(wOut / 2.0L);
  TRect R;
  FigureScreenRect(Map, Fig, R);
  // The outline corners are pushed out by half the outline pen width, with signs sx and sy
  // following the direction of the nodes, and ex and ey add a pixel on the side that direction
  // picks.
  const int sx = x0 <= x2 ? 1 : -1, ex = x0 <= x2 ? 0 : 1;
  const int sy = y2 <= y0 ? 1 : -1, ey = y2 <= y0 ? 1 : 0;
  const TPoint c0(R.Left - half * sx, R.Top + ey - half * sy);
  const TPoint c1(R.Right + ex + half * sx, R.Top + ey - half * sy);
  const TPoint c2(R.Right + ex + half * sx, R.Bottom + half * sy);
  const TPoint c3(R.Left - half * sx, R.Bottom + half * sy);
  // Pen width and style come back on every exit from here, a throw included.
  struct Restore {
    TCanvas& c;
    int w;
    TPenStyle s;
    ~Restore() {
      c.Pen.Width = w;
      c.Pen.Style = s;
    }
  } restore{Canvas, savedWidth, savedStyle};
  // Inner lines get a width of 0.004 of the vertical pixels per inch: 600 gives 2, 96 gives 0.
  Canvas.Pen.Width = CadRound(Canvas.GetDeviceCaps(LOGPIXELSY) * 0.004L);
  if (InnerLines) {
    // Only the inner lines that fall on the canvas's clip box are drawn, and no more of them than
    // the box has pixels across (evenly spread): however many cells a grid has and however far it
    // reaches past the canvas, the drawing costs what the canvas can show.
    const TRect clip = Canvas.EffectiveClip();
    const bool bounded = clip.Right > clip.Left && clip.Bottom > clip.Top;
    struct TLines {
      int First = 1, Last = 0, Stride = 1;
    };
    auto shown = [&](int32_t from, int32_t to, int cells, int lo, int hi) {
      TLines l;
      l.Last = int(std::min<int64_t>(cells - 1, std::abs(int64_t(to) - from) + 2));
      if (!bounded || cells < 2) return l;
      const long double step = (static_cast<long double>(to) - from) / cells;  // pixels a cell
      // Both edges map to one pixel: one line is drawn if that pixel lies within a pixel of the
      // clip, otherwise none.
      if (step == 0) {
        l.Last = from >= lo - 1 && from <= hi + 1 ? 1 : 0;
        return l;
      }
      long double a = (lo - 2 - static_cast<long double>(from)) / step;
      long double b = (hi + 2 - static_cast<long double>(from)) / step;
      if (a > b) std::swap(a, b);
      l.First = int(std::clamp<long double>(std::ceil(a), 1, cells));
      l.Last = int(std::clamp<long double>(std::floor(b), 0, cells - 1));
      const int64_t room = int64_t(hi) - lo + 4;
      if (l.Last - l.First + 1 > room) l.Stride = int((l.Last - l.First + room) / room);
      return l;
    };
    const TLines lx = shown(WorldToScreenX(Map, x0), WorldToScreenX(Map, x2), cellsX, clip.Left, clip.Right);
    const TLines ly = shown(WorldToScreenY(Map, y2), WorldToScreenY(Map, y0), cellsY, clip.Top, clip.Bottom);
    std::vector<TPoint> pts;
    // The k values First, First + Stride, … up to Last; zero when Last is below First. Each line
    // takes two points.
    auto count = [](const TLines& l) { return size_t(std::max(0, (l.Last - l.First) / l.Stride + 1)); };
    pts.reserve((count(lx) + count(ly)) * 2);
    for (int64_t k = lx.First; k <= lx.Last; k += lx.Stride) {
      const long double x = x0 + k * stepX;
      pts.push_back(WorldToScreen(Map, x, y0));
      pts.push_back(WorldToScreen(Map, x, y2));
    }
    for (int64_t k = ly.First; k <= ly.Last; k += ly.Stride) {
      const long double y = y2 + k * stepY;
      pts.push_back(WorldToScreen(Map, x0, y));
      pts.push_back(WorldToScreen(Map, x2, y));
    }
    if (!pts.empty()) {
      std::vector<int> counts(pts.size() / 2, 2);
      // Every two-point pair is its own polyline, so all inner lines go out in one call.
      Canvas.PolyPolyline(pts.data(), counts.data(), int(counts.size()));
    }
  }
  Canvas.Pen.Width = wOut;
  Canvas.Pen.Style = psSolid;
  // Modes 0 and 1 outline the grid in the figure's brush colour. Other modes draw olive edges only
  // on an axis whose cell step is a snap multiple: stepX draws the two vertical sides, each end
  // pulled in by the pen width, stepY the top and bottom.
  if (Mode <= 1) {
    Canvas.Pen.Color = Fig.BrushColor;
    Canvas.Polyline(std::vector<TPoint>{c0, c1, c2, c3, c0});
  } else {
    Canvas.Pen.Color = clOlive;
    const int p = Canvas.Pen.Width;
    if (IsSnapMultiple(double(stepX), Map.SnapStep)) {
      Canvas.MoveTo(c1.X, c1.Y + p * sy);
      Canvas.LineTo(c2.X, c2.Y - p * sy);
      Canvas.MoveTo(c3.X, c3.Y - p * sy);
      Canvas.LineTo(c0.X, c0.Y + p * sy);
    }
    if (IsSnapMultiple(double(stepY), Map.SnapStep)) {
      Canvas.MoveTo(c2.X, c2.Y);
      Canvas.LineTo(c3.X, c3.Y);
      Canvas.MoveTo(c0.X, c0.Y);
      Canvas.LineTo(c1.X, c1.Y);
    }
  }
  CellSize = {float(stepX), float(stepY)};
}

// ---- Angle arcs and scalene triangles -----------------------------------------------------------

long double DrawAngleArc(const TMappingRec& Map, TCanvas& Canvas, TRealXYZ V, float& RadiusUsed, int Kind, TRealXYZ A,
                         TRealXYZ B, float TickLength, float ArcRadius) {
  const int32_t scale = MappingScale(Map);
  // For the double-arc kind the drawn radius shrinks by the pen width in world units plus 0.03; a
  // zero scale leaves it unshrunk.
  const long double d =
      Kind == fkDoubleAngleArc && scale != 0 ? static_cast<long double>(PenPixelWidth(Canvas)) / scale + 0.03L : 0;
  const long double R = ArcRadius;
  RadiusUsed = float(R);
  const long double rMax = 2 * R, rMin = R / 2;
  const long double a1 = std::atan2(static_cast<long double>(B.y) - V.y, static_cast<long double>(B.x) - V.x);
  const long double a2 = std::atan2(static_cast<long double>(A.y) - V.y, static_cast<long double>(A.x) - V.x);
  if (!std::isfinite(static_cast<double>(a1)) || !std::isfinite(static_cast<double>(a2))) return 0;
  // The angle at V comes from the law of cosines in degrees; a side of length zero counts as 180,
  // and a cosine pushed outside −1..1 by rounding gives 0.
  const long double p = RealPointDistance(A, V), q = RealPointDistance(B, V), c = RealPointDistance(A, B);
  long double angle;
  if (p == 0 || q == 0) {
    angle = 180;
  } else {
    const long double cosine = (p * p + q * q - c * c) / (2 * p * q);
    angle = (cosine >= -1 && cosine <= 1) ? std::acos(cosine) * 180 / Pi : 0;
  }
  // Sharper angles get larger arcs, r = (R/2)·√(180/angle), held to R/2..2R: 180° gives R/2, 45°
  // gives R, and 11.25° or below gives 2R.
  long double r = (angle > 0 && angle < 180) ? std::sqrt(180 / angle) * rMin : rMin;
  r = std::clamp(r, std::min(rMin, rMax), std::max(rMin, rMax));
  RadiusUsed = float(r - d);
  // The arc runs counterclockwise from its point on the ray to B to its point on the ray to A,
  // inside a box of rp pixels round V; the returned value is the angle in degrees, or 0 when a
  // direction is not finite.
  const TPoint e1 = WorldToScreen(Map, V.x + r * std::cos(a1), V.y + r * std::sin(a1));
  const TPoint e2 = WorldToScreen(Map, V.x + r * std::cos(a2), V.y + r * std::sin(a2));
  const int rp = CadRound(static_cast<long double>(scale) * RadiusUsed);
  const TPoint cp = WorldToScreen(Map, V);
  const int savedDirection = Canvas.SetArcDirection(AD_COUNTERCLOCKWISE);
  try {
    Canvas.Arc(Sum(cp.X, -int64_t(rp), 1), Sum(cp.Y, -int64_t(rp), 1), Sum(cp.X, rp, 1), Sum(cp.Y, rp, 1), e1.X, e1.Y,
               e2.X, e2.Y);
    if (Kind == fkAngleArc1Slash || Kind == fkAngleArc2Slash)
      DrawArcSlashes(Map, Canvas, Kind, rp, A, B, V, TickLength);
  } catch (...) {
    Canvas.SetArcDirection(savedDirection);
    throw;
  }
  // The arc direction set before is restored here and on the throw path above.
  Canvas.SetArcDirection(savedDirection);
  return angle;
}

long double DrawArcSlashes(const TMappingRec& Map, TCanvas& Canvas, int Kind, int Rp, TRealXYZ A, TRealXYZ B,
                           TRealXYZ V, float TickLength) {
  const int32_t scale = MappingScale(Map);
  const long double tA = RealSegmentAngle(V, A), tB = RealSegmentAngle(V, B);
  const TPoint c = WorldToScreen(Map, V);
  const int h = CadRound(static_cast<long double>(scale) * TickLength);
  const int g = CadRound(static_cast<long double>(scale) * TickLength / 2.5L);
  // m is the bisector of the two rays; when tA is below tB, Pi is taken off so m points into the
  // angle the arc spans.
  const long double m = tA >= tB ? (tA + tB) / 2 : (tA + tB) / 2 - Pi;
  // A stroke runs radially from Rp − h to Rp + h pixels out from V, shifted dy pixels sideways,
  // then rotated about V to angle m.
  auto slash = [&](int dy) {
    const TPoint a = Rotated(c, TPoint(c.X + Rp - h, c.Y + dy), m);
    const TPoint b = Rotated(c, TPoint(c.X + Rp + h, c.Y + dy), m);
    Canvas.MoveTo(a.X, a.Y);
    Canvas.LineTo(b.X, b.Y);
  };
  if (Kind == fkAngleArc1Slash) {
    slash(0);
  } else if (Kind == fkAngleArc2Slash && ArcHasRoom(Rp, 4 * g, std::fabs(static_cast<double>(tB - tA)))) {
    slash(-g);
    slash(g);
  }
  return m;
}

// Compares the chord 2W·sin(Angle/2) with 1.5·Len: W 50 at a right angle gives a chord of 70.7,
// which holds a Len of 40 (60).
bool ArcHasRoom(int W, int Len, long double Angle) { return 1.5L * Len < std::fabs(2.0L * W * std::sin(Angle / 2)); }

void DrawScaleneTriangle(const TMappingRec& Map, TCanvas& Canvas, const TRealFig& Fig) {
  const TPoint p0 = WorldToScreen(Map, Fig.Point(0)), p1 = WorldToScreen(Map, Fig.Point(1)),
               p2 = WorldToScreen(Map, Fig.Point(2));
  const int kind = Fig.Kind;
  if (kind == fkScalarTA || kind == fkScalarTAArcs)
    Canvas.Polyline(std::vector<TPoint>{p0, p1, p2, p0});
  else
    Canvas.Polygon(std::vector<TPoint>{p0, p1, p2});
  // Each vertex gets an arc between the rays to its two neighbours; the used radius each call
  // reports is not kept.
  if (kind == fkScalarTAArcs || kind == fkFillScalarTAArcs) {
    float used = 0;
    const TRealXYZ n0 = Fig.Point(0), n1 = Fig.Point(1), n2 = Fig.Point(2);
    DrawAngleArc(Map, Canvas, n0, used, kind, n2, n1, Fig.TickLength, Fig.ArcRadius);
    DrawAngleArc(Map, Canvas, n1, used, kind, n0, n2, Fig.TickLength, Fig.ArcRadius);
    DrawAngleArc(Map, Canvas, n2, used, kind, n1, n0, Fig.TickLength, Fig.ArcRadius);
  }
}
