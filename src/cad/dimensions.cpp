// Dimension annotations, rotated text blocks, node ticks and node markers of the engine.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "cad/engine.h"
#include "cad/mapping.h"
#include "cad/node_layout.h"
#include "cad/shape_renderers.h"
#include "cad/units.h"
#include "helpers/text_block_layout.h"
#include "platform/numeric.h"

namespace {
// On "1.2500" this returns "1.25" and on "4.000" returns "4"; a string without a '.' comes back
// unchanged, and only the characters after the first '.' are trimmed.
std::string Trimmed(std::string s) {
  // Drops trailing zeros of a fraction and a bare decimal point.
  const auto dot = s.find('.');
  if (dot == std::string::npos) return s;
  size_t end = s.size();
  while (end > dot + 1 && s[end - 1] == '0') --end;
  if (end == dot + 1) end = dot;
  return s.substr(0, end);
}

// The exponent form "d.ddd" + "E" + sign + at least minDigits digits.
std::string ExponentForm(long double v, int precision, int minDigits, bool trimMantissa, bool plusSign) {
  char buf[128];
  // A precision of p asks for p-1 digits after the point, which gives p significant digits: p = 4
  // and v = 12345 give "1.235e+04".
  std::snprintf(buf, sizeof buf, "%.*Le", std::max(0, precision - 1), v);
  std::string s(buf);
  const auto e = s.find('e');
  std::string mant = s.substr(0, e);
  // The exponent is read from just after the 'e', so "+04" becomes 4 and the sign is rebuilt
  // below.
  int exp = std::atoi(s.c_str() + e + 1);
  if (trimMantissa) mant = Trimmed(mant);
  std::string digits = std::to_string(std::abs(exp));
  while (int(digits.size()) < minDigits) digits = "0" + digits;
  return mant + "E" + (exp < 0 ? "-" : (plusSign ? "+" : "")) + digits;
}

// Puts a comma before each group of three whole digits, counted from the right; "-1234567.89"
// becomes "-1,234,567.89". The sign and the fraction are left as they are.
std::string GroupThousands(const std::string& s) {
  const bool neg = !s.empty() && s[0] == '-';
  const std::string body = neg ? s.substr(1) : s;
  const auto dot = body.find('.');
  std::string whole = body.substr(0, dot), frac = dot == std::string::npos ? "" : body.substr(dot);
  std::string out;
  for (size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
    out += whole[i];
  }
  return (neg ? "-" : "") + out + frac;
}
}  // namespace

// Format 1 gives exponent form, 2 fixed, 3 fixed with thousands grouped, 4 grouped with a dollar
// sign, and any other value the general form. NaN and infinities become words before anything is
// clamped.
std::string FloatToStrF(long double Value, uint8_t Format, int Precision, int Digits) {
  if (std::isnan(static_cast<double>(Value))) return "NAN";
  if (std::isinf(static_cast<double>(Value))) return Value > 0 ? "INF" : "-INF";
  Precision = std::clamp(Precision, 1, 18);
  Digits = std::clamp(Digits, 0, 18);
  // The number of whole digits: for 1234.5, floor(3.09) + 1 = 4; for 0.05, floor(-1.30) + 1 = -1.
  const int exponent = Value == 0 ? 0 : int(std::floor(std::log10(std::fabs(static_cast<double>(Value))))) + 1;
  auto general = [&] {
    // The general form turns to exponent form when there are more whole digits than Precision, or
    // when |Value| < 1e-5 (exponent below -4).
    if (Value != 0 && (exponent > Precision || exponent < -4)) return ExponentForm(Value, Precision, 0, true, false);
    char buf[128];
    // Precision - exponent decimals keep Precision significant digits: Precision 5 with 12.3456789
    // gives 3 decimals, "12.346". Any "-0" left after trimming becomes "0".
    std::snprintf(buf, sizeof buf, "%.*Lf", std::clamp(Precision - exponent, 0, 40), Value);
    std::string s = Trimmed(buf);
    return s == "-0" ? std::string("0") : s;
  };
  char buf[512];
  switch (Format) {
    // The exponent keeps at least min(Digits, 4) digits, the mantissa is not trimmed and a plus
    // sign is shown.
    case 1: return ExponentForm(Value, Precision, std::min(Digits, 4), false, true);
    case 2:
    case 3:
    case 4: {
      // Values too wide for Precision fall back to the general form: Precision 3 with 12345 gives
      // "1.23E4".
      if (exponent > Precision) return general();
      std::snprintf(buf, sizeof buf, "%.*Lf", Digits, Value);
      std::string s = buf;
      if (Format == 2) return s;
      if (Format == 3) return GroupThousands(s);
      s = GroupThousands(s);
      // The minus sign goes before the dollar sign: "-1,234.50" becomes "-$1,234.50".
      return s[0] == '-' ? "-$" + s.substr(1) : "$" + s;
    }
    default: return general();
  }
}

// Only x and y enter the distance; z is ignored. A distance in workspace units is turned into the
// figure's unit: in an inch workspace, 2 units on a metric figure become 5.08 before the
// multiplier is applied.
std::string TZQVCad::FormatMeasurement(const TRealFig& Figure, TRealXYZ P, TRealXYZ Q) const {
  long double d = std::hypot(static_cast<long double>(P.x) - Q.x, static_cast<long double>(P.y) - Q.y);
  if (!Metric && Figure.Metric)
    d *= 2.54L;
  else if (Metric && !Figure.Metric)
    d /= 2.54L;
  // The multiplier of a figure read from a file may be any byte: it is held to the table.
  d *= DimMultiplierTable[std::min<size_t>(Figure.DimMultiplier, DimMultiplierTable.size() - 1)];
  return FloatToStrF(d, Figure.NumberFormat, Figure.Precision, Figure.Digits);
}

int32_t TZQVCad::ViewPixelsPerInch() const {
  // The mapping scale is per world unit, so a centimetre workspace multiplies it by 2.54: 40
  // pixels per cm gives 101.6, rounded by CadRound.
  const int32_t scale = MappingScale(Mapping);
  return Metric ? CadRound(scale * 2.54L) : scale;
}

void TZQVCad::DrawRotatedText(int32_t Scale, TCanvas& Canvas, bool Outline, TColor TextColor, const TFont& Font,
                              const std::string& Text, TPoint PA, TPoint PB) {
  (void)Scale;
  // The floor of 1 keeps the font size and the pixel gaps below from collapsing when the scale is
  // zero.
  const int32_t ppi = std::max(1, ViewPixelsPerInch());
  const int savedAlign = Canvas.TextAlign;
  struct Restore {
    TCanvas& c;
    int align;
    ~Restore() { c.TextAlign = align; }
  } restore{Canvas, savedAlign};
  const long double a = SegmentAngle(PB, PA);
  long double deg = a * 180 / Pi;
  int align = TA_LEFT | TA_TOP;
  // Angles between 90 and 270 degrees are turned by 180 so the escapement stays within -90..90,
  // and the alignment moves to the bottom edge.
  if (a > Pi / 2 && a <= Pi)
    deg += 180, align = TA_LEFT | TA_BOTTOM;
  else if (a > Pi && a <= 3 * Pi / 2)
    deg -= 180, align = TA_LEFT | TA_BOTTOM;
  TFont f;
  f.Assign(Font);
  f.SetPixelsPerInch(ppi);
  f.SetSize(Font.Size());
  // The escapement is counted in tenths of a degree: 30 degrees becomes 300.
  f.Escapement = CadRound(deg * 10);
  if (f.Style & fsBold) {
    std::string name = f.Name;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    // Bold is dropped only for a font whose name, compared case-insensitively, is "technical".
    if (name == "technical") f.Style &= ~fsBold;
  }
  f.Color = TextColor;
  Canvas.Font = f;
  Canvas.TextAlign = align;

  TTextLines left, right;
  TTextLines* lists[2] = {&left, &right};
  std::string relation;
  int32_t widths[2] = {0, 0};
  LayoutTextBlock(&Canvas, Text, lists, false, relation, 2, widths);
  const int relW = relation.empty() ? 0 : Canvas.TextWidthBytes(relation);
  const int blockW = widths[0] + widths[1] + relW;
  const int lineH = Canvas.TextHeight("Pq");
  const int leftH = int(left.size()) * lineH, rightH = int(right.size()) * lineH;
  // The shorter column is centred against the taller one: one left line against three right lines
  // at lineH 10 gives leftOff 10.
  const int leftOff = leftH < rightH ? (rightH - leftH) / 2 : 0;
  const int rightOff = rightH < leftH ? (leftH - rightH) / 2 : 0;

  const long double D = PointDistance(PB, PA);
  const long double penW = PenPixelWidth(Canvas);
  // A gap of 0.015 inch, for example 1.44 pixels at 96 ppi.
  const long double gap = 0.015L * ppi;
  long double dx, dy;
  // dx centres the block along the segment (D 200 and block 80 give dx 60). For turned angles, dx
  // is counted from the other end. dy puts the text above the line in the first quadrant and below
  // it otherwise.
  if (a > 0 && a <= Pi / 2)
    dx = (D - blockW) / 2, dy = -(penW / 2) - lineH - gap;
  else if (a > Pi / 2 && a <= Pi)
    dx = (D + blockW) / 2 - gap, dy = penW / 2 + gap;
  else if (a > Pi && a <= 3 * Pi / 2)
    dx = (D + blockW) / 2, dy = penW / 2 + gap;
  else
    dx = (D - blockW) / 2, dy = penW / 2 + gap;
  const int DX = CadRound(dx), DY = CadRound(dy);

  // Each string's origin is turned about PB by the segment angle. Rubber text fills the text path
  // in pmNotXor, so drawing it twice erases it. Outline text strokes the path, and also fills it
  // when the saved brush is not clear. The brush and pen mode are restored afterwards.
  auto write = [&](int x, int y, const std::string& s) {
    TPoint p(x, y);
    RotatePoint(PB, p, a);
    if (RubberText) {
      const TBrush brush = Canvas.Brush;
      const TPenMode mode = Canvas.Pen.Mode;
      Canvas.Brush.Style = bsSolid;
      Canvas.Brush.Color = TextColor;
      Canvas.Pen.Mode = pmNotXor;
      Canvas.BeginPath();
      Canvas.TextOutBytes(p.X, p.Y, s);
      Canvas.EndPath();
      Canvas.FillPath();
      Canvas.Brush = brush;
      Canvas.Pen.Mode = mode;
    } else if (Outline) {
      const TBrush brush = Canvas.Brush;
      Canvas.Brush.Style = bsClear;
      Canvas.BeginPath();
      Canvas.TextOutBytes(p.X, p.Y, s);
      Canvas.EndPath();
      Canvas.Brush = brush;
      if (brush.Style == bsClear)
        Canvas.StrokePath();
      else
        Canvas.StrokeAndFillPath();
    } else {
      Canvas.TextOutBytes(p.X, p.Y, s);
    }
  };
  // Divider bars between stacked lines are drawn only when the angle is within 1e-5 of zero.
  const bool horizontal = std::fabs(static_cast<double>(a)) < 1e-5;
  auto barHalf = [&](const std::string& s) {
    size_t blanks = 0;
    while (blanks < s.size() && s[blanks] == ' ') ++blanks;
    // Leading blanks count against the width only when there are at least two. Width 60 at 100 ppi
    // with no lead gives trunc(30 - 1.6) = 28.
    const int lead = blanks >= 2 ? Canvas.TextWidthBytes(s.substr(0, blanks)) : 0;
    return int(std::trunc((Canvas.TextWidthBytes(s) - lead) / 2.0L - 0.016L * ppi));
  };
  for (int c = 0; c < 2; ++c) {
    const TTextLines& lines = c == 0 ? left : right;
    // An empty column ends the drawing, so the right column is drawn only after a left one that
    // has lines.
    if (lines.empty()) return;
    const int x = PB.X + DX + c * (widths[0] + relW);
    const int off = c == 0 ? leftOff : rightOff;
    // The relation string sits just left of the right column, at the vertical middle of the left
    // column.
    if (c == 1 && !relation.empty())
      write(x - relW, PB.Y + DY + leftOff + CadRound(lineH * static_cast<long double>(left.size()) / 2) - lineH / 2,
            relation);
    for (size_t i = 0; i < lines.size(); ++i) {
      const int y = PB.Y + DY + int(i) * lineH + off;
      write(x, y, lines[i]);
      if (horizontal && lines.size() >= 2 && i + 1 < lines.size()) {
        // The bar spans the wider of the two neighbouring lines, centred on the column, under line
        // i.
        const int half = std::max(barHalf(lines[i]), barHalf(lines[i + 1]));
        const int cx = x + widths[c] / 2, by = y + lineH;
        const TColor penColor = Canvas.Pen.Color;
        // The divider takes the background colour in pmNotXor mode and the text colour otherwise;
        // the pen colour is restored afterwards.
        if (SameColorDivider) Canvas.Pen.Color = Canvas.Pen.Mode == pmNotXor ? BackgroundColor : TextColor;
        Canvas.MoveTo(cx - half, by);
        Canvas.LineTo(cx + half, by);
        Canvas.Pen.Color = penColor;
      }
    }
  }
}

// Sets the brush from Opaque, OutlineFonts and the figure's brush, then picks the segments to
// label by figure kind. Each label is the measurement plus DimSuffix, drawn with the segment's
// start as PB.
void TZQVCad::DrawDimensions(TCanvas& Canvas, const TRealFig& Figure, bool Opaque, const TFont& Font, TColor BackColor,
                             TColor TextColor, int PenMode) {
  (void)PenMode;
  const int32_t scale = MappingScale(Mapping);
  if (Opaque) {
    Canvas.Brush.Style = bsSolid;
    Canvas.Brush.Color = BackColor;
  } else if (Figure.OutlineFonts) {
    Canvas.Brush.Color = BackColor;
    // A stored brush style past bsDiagCross is drawn as solid.
    Canvas.Brush.Style = Figure.BrushStyle <= bsDiagCross ? TBrushStyle(Figure.BrushStyle) : bsSolid;
  } else {
    Canvas.Brush.Style = bsClear;
  }
  auto px = [&](TRealXYZ p) { return WorldToScreen(Mapping, p); };
  auto text = [&](TRealXYZ from, TRealXYZ to) {
    DrawRotatedText(scale, Canvas, Figure.OutlineFonts, TextColor, Font,
                    FormatMeasurement(Figure, from, to) + Figure.DimSuffix, px(to), px(from));
  };
  const int kind = Figure.Kind;
  const TRealXYZ n0 = Figure.Point(0), n2 = Figure.Point(2);
  if (StraightLineKinds.Has(kind)) {
    text(n0, n2);
  } else if (RectangleKinds.Has(kind)) {
    // A rectangle gets two labels, one on each side meeting at the corner (n0.x, n2.y).
    const TRealXYZ c{n0.x, n2.y, 0};
    text(c, n0);
    text(c, n2);
  } else if (kind == fkCircle) {
    // The label runs up the left side of the bounding square, so it shows the diameter: a radius
    // of 1 reads 2.
    const double r = double(RealPointDistance(n0, n2));
    const TRealXYZ a{n0.x - r, n0.y - r, 0}, b{n0.x - r, n0.y + r, 0};
    text(a, b);
  } else if (CentredKinds.Has(kind)) {
    // s is the half-side. The left side and the bottom side both measure 2s, so one string serves
    // both labels.
    const double s = n2.x - n0.x;
    const TRealXYZ a{n0.x - s, n0.y - s, 0}, b{n0.x - s, n0.y + s, 0}, c{n0.x + s, n0.y - s, 0};
    const std::string side = FormatMeasurement(Figure, a, b) + Figure.DimSuffix;
    DrawRotatedText(scale, Canvas, Figure.OutlineFonts, TextColor, Font, side, px(b), px(a));
    DrawRotatedText(scale, Canvas, Figure.OutlineFonts, TextColor, Font, side, px(c), px(a));
  } else if (RightTriangleKinds.Has(kind)) {
    // The right-angle corner is taken from nodes 0 and 2, so that a stale node 3 cannot mislead.
    const TRealXYZ k{n0.x, n2.y, 0};
    text(n2, n0);
    const TPoint p0 = px(n0), p2 = px(n2), pk = px(k);
    const std::string leg2 = FormatMeasurement(Figure, n2, k) + Figure.DimSuffix;
    const std::string leg0 = FormatMeasurement(Figure, n0, k) + Figure.DimSuffix;
    // When node 0 lies down-left or up-right of node 2 on screen, the legs are drawn from the
    // corner outwards; otherwise they are drawn from the nodes toward the corner, which sets the
    // side the text falls on.
    const bool outward = (p0.X < p2.X && p0.Y > p2.Y) || (p0.X > p2.X && p0.Y < p2.Y);
    if (outward) {
      DrawRotatedText(scale, Canvas, Figure.OutlineFonts, TextColor, Font, leg2, pk, p2);
      DrawRotatedText(scale, Canvas, Figure.OutlineFonts, TextColor, Font, leg0, pk, p0);
    } else {
      DrawRotatedText(scale, Canvas, Figure.OutlineFonts, TextColor, Font, leg2, p2, pk);
      DrawRotatedText(scale, Canvas, Figure.OutlineFonts, TextColor, Font, leg0, p0, pk);
    }
  } else if (kind == fkText || kind == fkTextNoLine) {
    // Text figures draw their own text between nodes 0 and 2 instead of a measurement.
    DrawRotatedText(scale, Canvas, Figure.OutlineFonts, TextColor, Font, Figure.Text, px(n2), px(n0));
  }
}

void TZQVCad::DrawNodeMarker(TCanvas& Canvas, int X, int Y, TCopyMode Rop, bool Red) {
  const QImage& marker = Red ? RedNodeMarker : NodeMarker;
  // A 3x3 marker centred on X, Y, combined with the screen by Rop.
  Canvas.StretchBltImage(TRect(X - 1, Y - 1, X + 2, Y + 2), marker, TRect(0, 0, 3, 3), Rop);
  TicksErased = false;
}

// The guard holds references to the saved font, pen and brush declared before it, so it restores
// them on every exit. An invalid range returns before TicksErased is cleared.
void TZQVCad::DrawNodeTicks(TCanvas& Canvas, int First, int Last, TCopyMode Rop, bool Red, int Node) {
  const TFont font = Canvas.Font;
  const TPen pen = Canvas.Pen;
  const TBrush brush = Canvas.Brush;
  const int align = Canvas.SetTextAlign(TA_LEFT | TA_TOP);
  struct Restore {
    TCanvas& c;
    const TFont& f;
    const TPen& p;
    const TBrush& b;
    int a;
    ~Restore() {
      c.Font = f;
      c.Pen = p;
      c.Brush = b;
      c.TextAlign = a;
    }
  } restore{Canvas, font, pen, brush, align};
  if (Count() == 0 || First < 0 || Last < 0 || Last > Count() - 1) return;
  TicksErased = false;
  for (int i = First; i <= Last && i < Count(); ++i) {
    const TRealFig* f = FigureList[size_t(i)].get();
    if (f == nullptr) continue;
    const int kind = f->Kind;
    const bool numbered = MultiNodeKinds.Has(kind);
    // With SRCINVERT the numbers take the background colour; otherwise they are olive.
    const TColor numberColor = Rop == SRCINVERT ? BackgroundColor : RGBColor(128, 128, 0);
    if (numbered) {
      TFont small("Small Fonts", 5, 0, numberColor, DEFAULT_CHARSET);
      Canvas.Font = small;
      Canvas.Brush.Style = bsClear;
    }
    int from = 0, to = LastPointIndex(*f);
    if (kind == fkBezierEllipse) --to;
    // A given Node limits the loop to that node alone, still capped by the node count on the next
    // line.
    if (Node != -1) from = to = Node;
    to = std::min(to, int(f->Nodes.size()) - 1);
    // The side count of a figure read from a file may be anything: the markers stop at its nodes.
    const int polygonLast = std::clamp(f->PolygonSides + 2, 0, int(f->Nodes.size()) - 1);
    for (int n = std::max(from, 0); n <= to; ++n) {
      // Node 1 is skipped unless the kind uses it for its extent.
      if (n == 1 && !ExtentNode1Kinds.Has(kind)) continue;
      const TPoint p = WorldToScreen(Mapping, f->Point(n));
      if (numbered) {
        // Multi-node kinds show each node's number and a single pixel instead of a marker.
        Canvas.TextOut(p.X, p.Y, QString::number(n));
        Canvas.SetPixel(p.X, p.Y, numberColor);
        continue;
      }
      bool marker = true;
      // A fill shows a marker only at node 2, and the wave kinds only up to node 2.
      if (kind == fkFill)
        marker = n == 2;
      else if (kind == fkPolygon || kind == fkFilledPolygon)
        marker = n <= polygonLast;
      else if (kind == fkSineWave || kind == fkWaveSum || kind == fkAM || kind == fkFM)
        marker = n <= 2;
      if (marker) DrawNodeMarker(Canvas, p.X, p.Y, Rop, Red);
    }
  }
}
