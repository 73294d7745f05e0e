// Mirror, rotation, scaling and conversion of figures; moving, dragging, clicking and hit tests.
#include <gtest/gtest.h>

#include <numbers>

#include "cad/figure_transforms.h"
#include "cad/mapping.h"
#include "cad/node_layout.h"
#include "cad/point_operations.h"
#include "cad/units.h"
#include "cad_test_support.h"

namespace {
// Builds a figure with a null owner: the listed pairs go to nodes 0, 1, 2 and onwards in order
// through SetXY, unlisted nodes keep what the constructor gave them, and NodeCountUsed is set
// after the nodes.
std::unique_ptr<TRealFig> Fig(int kind, std::initializer_list<std::pair<double, double>> nodes, int used = 0) {
  auto f = std::make_unique<TRealFig>(nullptr);
  f->Kind = uint8_t(kind);
  int i = 0;
  for (auto [x, y] : nodes) SetXY(*f, i++, x, y);
  f->NodeCountUsed = used;
  return f;
}

// The other fields are zero, so pixel x = world x * 10 and pixel y = (10 - world y) * 10; world
// (1, 9) lands at pixel (10, 10) and world (8, 1) at (80, 90).
TMappingRec UnitMap() {  // world 0..10 x 0..10 on pixels 0..100 x 0..100
  TMappingRec m{};
  m.WorldRight = 10;
  m.WorldTop = 10;
  m.PixRight = 100;
  m.PixBottom = 100;
  m.SnapStep = 0.1;
  return m;
}
}  // namespace

class Transforms : public CadTest {};

TEST_F(Transforms, MirrorPointsAndParticipation) {
  // Mode 0 with axis {1, 0} reflects x about x = 1: 3 becomes 2 * 1 - 3 = -1, and z comes back 0.
  // A point already on the axis comes back unchanged, z included.
  EXPECT_EQ(MirrorRealPoint({3, 1, 5}, 0, {1, 0}), (TRealXYZ{-1, 1, 0}));
  EXPECT_EQ(MirrorRealPoint({1, 5, 5}, 0, {1, 0}), (TRealXYZ{1, 5, 5}));
  // Mode 3 with axis {0, 2} reflects y about y = 2: 5 becomes 4 - 5 = -1, x is kept. Mode 7 gives
  // the zero point.
  EXPECT_EQ(MirrorRealPoint({1, 5, 0}, 3, {0, 2}), (TRealXYZ{1, -1, 0}));
  EXPECT_EQ(MirrorRealPoint({1, 5, 0}, 7, {0, 2}), (TRealXYZ{0, 0, 0}));
  // Nodes 0 and 2 span x 0..2. For this kind an axis at x = 1 counts, one at the end x = 2 does
  // not, while poly below with the same span counts at x = 2.
  auto line = Fig(0, {{0, 0}, {0, 0}, {2, 0}});
  EXPECT_TRUE(MirrorApplies(*line, 0, {1, 0}));
  EXPECT_FALSE(MirrorApplies(*line, 0, {2, 0}));
  auto poly = Fig(49, {{0, 0}, {2, 0}, {2, 2}}, 3);
  EXPECT_TRUE(MirrorApplies(*poly, 0, {2, 0}));
  poly->NodeCountUsed = 0;
  EXPECT_FALSE(MirrorApplies(*poly, 0, {-5, 0}));
  // For kind 27 an axis between its nodes does not count, and mirroring it leaves dest's Kind at 3
  // instead of copying the source's.
  auto wave = Fig(27, {{0, 0}, {0, 0}, {5, 0}});
  EXPECT_FALSE(MirrorApplies(*wave, 0, {1, 0}));
  TRealFig dest(nullptr);
  dest.Kind = 3;
  MirrorFigurePoints(*wave, dest, 0, {1, 0});
  EXPECT_EQ(dest.Kind, 3);
}

// Nodes 0 and 2 inside, one other node far out: the far node counts for the kinds it places (the
// angle arcs' and scalene triangles' node 1, the Béziers' nodes 1 and 3) and for no other.
TEST_F(Transforms, AKindIsPlacedByItsOwnNodes) {
  // FarNode is the node moved to (8, 1), which is pixel (80, 90), outside the 0..50 rectangle.
  // Counts is whether that node belongs to the figure's placement.
  struct TCase {
    int Kind;
    int FarNode;
    bool Counts;
  } cases[] = {{0, 1, false}, {0, 3, false}, {38, 1, true}, {38, 3, false},
               {42, 1, true}, {23, 1, true}, {23, 3, true}};
  const TMappingRec m = UnitMap();
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Kind) + " node " + std::to_string(c.FarNode));
    // Every node starts at (1, 9) or (2, 8), which is pixel (10, 10) or (20, 20), inside the
    // rectangle.
    auto f = Fig(c.Kind, {{1, 9}, {1, 9}, {2, 8}, {1, 9}});
    SetXY(*f, c.FarNode, 8, 1);
    // The axis x = 5 lies between the inner nodes (x at most 2) and the far node (x = 8). It
    // counts just when the far node does, and that is also when the figure leaves the rectangle,
    // so the two checks expect opposite results.
    EXPECT_EQ(MirrorApplies(*f, 0, {5, 0}), c.Counts);
    EXPECT_EQ(FigureInRect(m, *f, {0, 0, 50, 50}), !c.Counts);
  }
}

TEST_F(Transforms, MirrorArcs) {
  auto quarter = Fig(14, {{0, 0}, {0, 0}, {2, 1}});
  TRealFig dest(nullptr);
  // Reflecting about x = 1 sends node 0 (0, 0) to (2, 0) and node 2 (2, 1) to (0, 1), and changes
  // kind 14 to kind 15.
  MirrorFigurePoints(*quarter, dest, 0, {1, 0});
  EXPECT_EQ(dest.Kind, 15);
  EXPECT_NODE(dest, 0, 2, 0);
  EXPECT_NODE(dest, 2, 0, 1);
  auto arc = Fig(38, {{0, 0}, {2, 0}, {0, 2}});
  // In x = 0, node 1 (2, 0) goes to (-2, 0) and node 2 (0, 2) stays; the kind is kept.
  MirrorFigurePoints(*arc, dest, 0, {0, 0});
  EXPECT_EQ(dest.Kind, 38);
  EXPECT_NODE(dest, 1, 0, 2);  // nodes 1 and 2 exchanged after the reflection
  EXPECT_NODE(dest, 2, -2, 0);
}

TEST_F(Transforms, RotateRectangleKeepsItsBox) {
  auto r = Fig(5, {{0, 0}, {0, 0}, {2, -1}});
  RotateFigureByKind({0, 0}, *r, kPi / 2);
  // Node 8 is checked below and holds the box centre, so the points are refreshed after the turn.
  UpdateFigurePoints(*r);
  // Centre (1, -0.5) turns clockwise to (-0.5, -1); the box stays 2 wide and 1 high.
  EXPECT_NODE(*r, 0, -1.5, -0.5);
  EXPECT_NODE(*r, 2, 0.5, -1.5);
  EXPECT_NODE(*r, 8, -0.5, -1);
}

TEST_F(Transforms, RotateByHalfTurnAndMore) {
  auto line = Fig(0, {{1, 0}, {0, 0}, {2, 0}});
  RotateFigureByKind({0, 0}, *line, kPi);
  EXPECT_NODE(*line, 0, -1, 0);
  EXPECT_NODE(*line, 2, -2, 0);
  // From (-1, 0) another 3π/2 clockwise ends at (0, -1). That is a quarter turn clockwise from
  // where the line started.
  RotateFigureByKind({0, 0}, *line, 3 * kPi / 2);
  EXPECT_NODE(*line, 0, 0, -1);
  auto wave = Fig(27, {{0, 0}, {0, 0}, {5, 0}});
  // Node 2 stays at (5, 0): the nodes are not moved, and the turn is kept as Wave.Rotation = -45
  // degrees.
  RotateFigureByKind({0, 0}, *wave, kPi / 4);
  EXPECT_EQ(wave->Wave.Rotation, -45);
  EXPECT_NODE(*wave, 2, 5, 0);
}

TEST_F(Transforms, ScaleCentredSquareByMeanFactor) {
  auto sq = Fig(11, {{1, 1}, {0, 0}, {2, 1}});
  // About the origin with fx 2 and fy 1, the centre (1, 1) goes to (2, 1). The half side scales by
  // the mean (2 + 1) / 2 = 1.5.
  ScaleFigureNodes(*sq, {0, 0}, 2, 1);
  EXPECT_NODE(*sq, 0, 2, 1);
  EXPECT_NODE(*sq, 2, 3.5, 1);  // half side 1 -> 1.5
  auto circle = Fig(10, {{1, 1}, {0, 0}, {2, 1}});
  // The circle's node 2 is scaled as a plain point instead: (2, 1) becomes (2 * 2, 1 * 3) = (4,
  // 3).
  ScaleFigureNodes(*circle, {0, 0}, 2, 3);
  EXPECT_NODE(*circle, 2, 4, 3);
  TRealXYZ p{2, 3, 1};
  // About (1, 1): x = 1 + 2 * (2 - 1) = 3 and y = 1 + (-1) * (3 - 1) = -1. z is reset to 0.
  ScaleRealPoint(p, {1, 1}, 2, -1);
  EXPECT_EQ(p, (TRealXYZ{3, -1, 0}));
}

TEST_F(Transforms, ConvertToMultiline) {
  auto ellipse = Fig(6, {{0, 2}, {0, 0}, {4, 0}});
  // The ellipse's box is 0..4 by 0..2, so node 3 is its top (2, 2) and node 6 its right end (4,
  // 1). Node 12 repeats node 0 to close the loop.
  ConvertToMultiline(*ellipse);
  EXPECT_EQ(ellipse->Kind, 54);
  EXPECT_EQ(ellipse->NodeCountUsed, 13);
  EXPECT_EQ(ellipse->Point(0), ellipse->Point(12));
  EXPECT_NODE(*ellipse, 3, 2, 2);
  EXPECT_NODE(*ellipse, 6, 4, 1);
  auto filled = Fig(5, {{0, 0}, {0, 0}, {2, -1}});
  // The box's corners come out in order: (0, 0), (2, 0), (2, -1), (0, -1). For this kind the first
  // corner is not repeated, while kind 8 below adds a fifth node equal to node 0.
  ConvertToMultiline(*filled);
  EXPECT_EQ(filled->Kind, 49);
  EXPECT_EQ(filled->NodeCountUsed, 4);
  EXPECT_NODE(*filled, 1, 2, 0);
  EXPECT_NODE(*filled, 3, 0, -1);
  auto frame = Fig(8, {{0, 0}, {0, 0}, {2, -1}});
  ConvertToMultiline(*frame);
  EXPECT_EQ(frame->Kind, 50);
  EXPECT_EQ(frame->NodeCountUsed, 5);
  EXPECT_EQ(frame->Point(4), frame->Point(0));
  auto tri = Fig(26, {{0, 2}, {0, 0}, {3, 0}, {0, 0}});
  ConvertToMultiline(*tri);
  EXPECT_EQ(tri->Kind, 43);
  EXPECT_NODE(*tri, 1, 3, 0);
  EXPECT_NODE(*tri, 2, 0, 0);
  auto hline = Fig(18, {{0, 0}, {0, 0}, {2, 0}});
  ConvertToMultiline(*hline);
  // Kind 18 becomes kind 0, and kind 7 below is left as it is.
  EXPECT_EQ(hline->Kind, 0);
  auto round = Fig(7, {{0, 0}, {0, 0}, {2, -1}});
  ConvertToMultiline(*round);
  EXPECT_EQ(round->Kind, 7);
}

class PointOps : public CadTest {};

TEST_F(PointOps, MoveFigureMovesEveryNodeInUse) {
  TMappingRec m{};
  SetPaperSize(1, 96, 96, false, m);
  auto line = Fig(0, {{1, 1}, {0, 0}, {2, 0}});
  line->LineDivisions = 1;
  UpdateFigurePoints(*line);
  // A move of (0.5, 0.5) adds 0.5 to x and takes 0.5 from y, so (1, 1) ends at (1.5, 0.5).
  MoveFigure(m, *line, 0.5, 0.5);
  EXPECT_NODE(*line, 0, 1.5, 0.5);
  EXPECT_NODE(*line, 2, 2.5, -0.5);  // a node at y = 0 moves as well
  EXPECT_NODE(*line, 3, 2.5, -0.5);
  EXPECT_NODE(*line, 1, 0, 0);  // node 1 is not a point of a line
  auto top = Fig(5, {{1, m.WorldTop}, {0, 0}, {3, 5}});
  UpdateFigurePoints(*top);
  // Node 0 starts at the top of the page. It still moves down by 1, and node 1, the other top
  // corner (3, WorldTop) after the refresh, moves with it.
  MoveFigure(m, *top, 1, 1);
  EXPECT_NODE(*top, 0, 2, m.WorldTop - 1);
  EXPECT_NODE(*top, 1, 4, m.WorldTop - 1);
}

TEST_F(PointOps, Dragging) {
  const TMappingRec m = UnitMap();
  auto circle = Fig(10, {{1, 1}, {0, 0}, {2, 1}});
  TRealFig dest(nullptr);
  // dest is reset from the source before each drag, so every case starts from the same nodes.
  dest.Assign(*circle);
  DragFigurePoint(m, *circle, dest, ssRight, 5, 0, 0, -1, -1);
  EXPECT_NODE(dest, 0, 2, 2);
  EXPECT_NODE(dest, 2, 3, 2);
  dest.Assign(*circle);
  // Node 5 dragged with the left button to (3, 1) moves only node 2 there; the centre stays at (1,
  // 1).
  DragFigurePoint(m, *circle, dest, ssLeft, 5, 3, 1, 0, 0);
  EXPECT_NODE(dest, 0, 1, 1);
  EXPECT_NODE(dest, 2, 3, 1);

  auto rect = Fig(5, {{0, 2}, {0, 0}, {4, 0}});
  UpdateFigurePoints(*rect);
  dest.Assign(*rect);
  // The rectangle's node 5 changes only node 2's x, to 5. Node 8 dragged below changes nothing.
  DragFigurePoint(m, *rect, dest, ssLeft, 5, 5, 1, -1, 0);
  EXPECT_NODE(dest, 0, 0, 2);
  EXPECT_NODE(dest, 2, 5, 0);
  dest.Assign(*rect);
  DragFigurePoint(m, *rect, dest, ssLeft, 8, 3, 3, -1, -1);
  EXPECT_NODE(dest, 0, 0, 2);
  EXPECT_NODE(dest, 2, 4, 0);
  struct HandleCase {
    int handle;
    double x0, y0, x2, y2;
  } handles[] = {{0, 1, 3, 4, 0}, {1, 0, 3, 5, 0}, {3, 1, 2, 4, 1}, {4, 0, 3, 4, 0}, {6, 0, 2, 4, 1}, {7, 1, 2, 4, 0}};
  for (const auto& h : handles) {
    dest.Assign(*rect);
    DragRectangleHandle(*rect, dest, h.handle, -1, -1);
    EXPECT_NODE(dest, 0, h.x0, h.y0);
    EXPECT_NODE(dest, 2, h.x2, h.y2);
  }

  // Nodes 0 and 6 share (0, 0) and stay tied: dragging either one moves the other to the same
  // place.
  auto chain = Fig(54, {{0, 0}, {1, 1}, {2, 1}, {3, 0}, {4, 1}, {5, 1}, {0, 0}}, 7);
  dest.Assign(*chain);
  DragFigurePoint(m, *chain, dest, ssLeft, 0, 7, 7, 0, 0);
  EXPECT_NODE(dest, 6, 7, 7);
  DragFigurePoint(m, *chain, dest, ssLeft, 6, 8, 8, 0, 0);
  EXPECT_NODE(dest, 0, 8, 8);

  auto tri = Fig(13, {{0, 2}, {0, 0}, {3, 0}, {0, 0}});
  dest.Assign(*tri);
  // Dragging node 0 to (1, 3) also sets node 3 to (1, 0), taking the new x with y 0.
  DragFigurePoint(m, *tri, dest, ssLeft, 0, 1, 3, 0, 0);
  EXPECT_NODE(dest, 3, 1, 0);
  auto hline = Fig(18, {{0, 0}, {0, 0}, {2, 0}});
  dest.Assign(*hline);
  // Dragged to (5, 5), node 2 of kind 18 keeps its y of 0.
  DragFigurePoint(m, *hline, dest, ssLeft, 2, 5, 5, 0, 0);
  EXPECT_NODE(dest, 2, 5, 0);
}

TEST_F(PointOps, ClickBuiltFigures) {
  auto arc = Fig(38, {});
  EXPECT_FALSE(AddClickedPoint(*arc, mbLeft, 1, 1));
  EXPECT_FALSE(AddClickedPoint(*arc, mbLeft, 2, 1));
  // Kind 38 is done at the third left click. NodeCountUsed becomes 3, and node 3 repeats node 0.
  EXPECT_TRUE(AddClickedPoint(*arc, mbLeft, 1, 2));
  EXPECT_EQ(arc->NodeCountUsed, 3);
  EXPECT_EQ(arc->Point(3), arc->Point(0));
  auto poly = Fig(49, {});
  EXPECT_FALSE(AddClickedPoint(*poly, mbLeft, 1, 1));
  // The right click ends the figure and reports done, and only the one left-click point is
  // counted.
  EXPECT_TRUE(AddClickedPoint(*poly, mbRight, 2, 2));
  EXPECT_EQ(poly->NodeCountUsed, 1);
  poly->NodeCountUsed = NodeCount;
  // When every node is in use, a further click reports done and the count stays at NodeCount.
  EXPECT_TRUE(AddClickedPoint(*poly, mbLeft, 3, 3));
  EXPECT_EQ(poly->NodeCountUsed, NodeCount);
  auto line = Fig(0, {});
  // Kind 0 takes no clicked points here: false, with nothing counted.
  EXPECT_FALSE(AddClickedPoint(*line, mbLeft, 3, 3));
  EXPECT_EQ(line->NodeCountUsed, 0);
}

TEST_F(PointOps, RectangleTests) {
  const TMappingRec m = UnitMap();
  // The world rectangle is {left, top, right, bottom}, and its edges count as inside.
  EXPECT_TRUE(PtInWorldRect({0, 2, 2, 0}, {2, 0, 0}));
  EXPECT_TRUE(PtInWorldRect({0, 2, 2, 0}, {0, 2, 0}));
  EXPECT_FALSE(PtInWorldRect({0, 2, 2, 0}, {2.001, 1, 0}));
  EXPECT_TRUE(PtInRectInclusive(TRect(0, 0, 10, 10), TPoint(10, 10)));
  EXPECT_EQ(NormalizeRect(TRect(5, 6, 1, 2)), TRect(1, 2, 5, 6));
  TRealRect wr;
  // Pixels 0..50 map to world x 0..5 and y 10 down to 5, given as {left 0, top 10, right 5, bottom
  // 5}.
  ScreenRectToWorld(m, {0, 0, 50, 50}, wr);
  EXPECT_EQ(wr, (TRealRect{0, 10, 5, 5}));
  EXPECT_TRUE(PointInScreenRect(m, {0, 0, 50, 50}, {5, 5, 0}));

  auto bezier = Fig(23, {{1, 9}, {2, 9}, {3, 9}, {8, 1}});
  EXPECT_FALSE(FigureInRect(m, *bezier, {0, 0, 50, 50}));
  EXPECT_TRUE(FigureInRect(m, *bezier, {0, 0, 100, 100}));
  // A figure with no nodes in use counts as inside any rectangle.
  auto empty = Fig(50, {}, 0);
  EXPECT_TRUE(FigureInRect(m, *empty, {0, 0, 1, 1}));
  TRect r;
  auto line = Fig(0, {{5, 5}, {0, 0}, {1, 8}});
  // (1, 8) maps to pixel (10, 20) and (5, 5) to (50, 50). The unused node 1 at the origin, pixel
  // (0, 100), is left out.
  FigureScreenRect(m, *line, r);
  EXPECT_EQ(r, TRect(10, 20, 50, 50));

  auto grid = Fig(22, {{1, 1}, {0, 0}, {6, 6}});
  double x = 0, y = 0;
  int col = 0, row = 0;
  // The probe's centre, pixel (10, 90), is world (1, 1). The results fit a spacing of 0.5, with
  // columns counted from x = 1 and rows counted downward from y = 6: (6 - 1) / 0.5 = 10.
  EXPECT_TRUE(FindGridNode(m, {8, 88, 12, 92}, x, y, col, row, *grid));
  EXPECT_EQ(col, 0);
  EXPECT_EQ(row, 10);
  EXPECT_DOUBLE_EQ(x, 1);
  EXPECT_TRUE(FindGridNode(m, {33, 63, 37, 67}, x, y, col, row, *grid));  // crossing (3.5, 3.5)
  EXPECT_EQ(col, 5);
  EXPECT_EQ(row, 5);
  // No crossing under the probe gives false, and col and row are set to -1.
  EXPECT_FALSE(FindGridNode(m, {90, 0, 99, 5}, x, y, col, row, *grid));
  EXPECT_EQ(col, -1);
  EXPECT_EQ(row, -1);
}

TEST_F(PointOps, WaveHitRectangleFollowsTheMappingOrigin) {
  TMappingRec m = UnitMap();
  auto wave = Fig(27, {{2, 5}, {0, 0}, {6, 5}});
  wave->Wave.WaveHeight[0] = 1;
  TRect r;
  WaveFigureScreenRect(m, *wave, r);
  // x runs over the nodes, 20..60. y starts at 40, one unit above the base at pixel 50, and ends
  // at 61.
  EXPECT_EQ(r, TRect(20, 40, 60, 61));
  m.PixLeft += 300;  // a view shifted right by 300 pixels
  m.PixRight += 300;
  WaveFigureScreenRect(m, *wave, r);
  EXPECT_EQ(r, TRect(320, 40, 360, 61));
  auto half = Fig(28, {{2, 5}, {0, 0}, {6, 5}});
  half->Wave.WaveHeight[0] = 1;
  // Kind 28 covers only the part above the base, so its bottom is 51 instead of 61.
  WaveFigureScreenRect(UnitMap(), *half, r);
  EXPECT_EQ(r, TRect(20, 40, 60, 51));
}
