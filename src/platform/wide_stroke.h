// The outline of a wide pen's stroke around a polyline: solid, round ends and round joins, as the
// platform strokes it.
//
// QPainter strokes a path by making the outline of the stroke (each segment moved out to either
// side by half the pen, a round join at every corner, a round cap at each open end) and filling
// that outline with the winding rule. WideStrokeOutline makes the very same outline, element for
// element and bit for bit, so that QPainter filling it covers the same pixels as QPainter stroking
// the polyline; it only works out the angles differently: every direction, arc angle and arc
// parameter is kept per thread by its exact arguments (a zoomed outline of a few hundred points
// has a handful of directions), where the painter asks the maths library for each of them at
// every corner. Tests compare the outline with QPainterPathStroker's and the pixels with
// QPainter's stroke.
#pragma once

#include <QPainterPath>
#include <QPointF>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/canvas_spans.h"

// The stroke outline of the path moveTo(points[0]), lineTo(points[1]) ... (closed: then back to
// points[0]) for a pen width wide, with the winding fill rule. Repeated points count once, as in
// QPainterPath; a path of a single point gives an empty outline.
QPainterPath WideStrokeOutline(const QPointF* points, size_t count, bool closed, double width);

// The same outline as the painter's fill converts it (curves flattened, every subpath closed, the
// points in 26.6 fixed point), for ScanlineFillFixed with the winding rule: contour k is the points
// up to contourEnds[k]. Nothing for a path of a single point.
void WideStrokeContours(const QPointF* points, size_t count, bool closed, double width, std::vector<TFixedPoint>& out,
                        std::vector<uint32_t>& contourEnds);

// Round joins are kept per thread by their shape (near a power of two or zero, by their coordinates
// along that axis; see wide_stroke.cpp) and put down from what was kept, cut down to the points the
// scanline fill needs; tests compare with every join worked out
// (KeepWideJoins(false)) and start with none kept (ForgetWideJoins, the calling thread's).
void KeepWideJoins(bool on);
void ForgetWideJoins();

// The pieces, for the tests: the direction angle of QLineF(0, 0, dx, dy).angle(), the angle from
// line a to line b of QLineF::angleTo, and the start and end points of an elliptic arc as
// qt_find_ellipse_coords gives them.
double StrokeLineAngle(double dx, double dy);
double StrokeAngleTo(const class QLineF& a, const class QLineF& b);
void StrokeEllipseCoords(const class QRectF& r, double angle, double length, QPointF* start, QPointF* end);
