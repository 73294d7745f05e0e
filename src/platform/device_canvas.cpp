#include "platform/device_canvas.h"

#include <QFontMetrics>
#include <QPaintEngine>
#include <cmath>

#include "platform/font_text_layer.h"

namespace {
QColor ToQColor(TColor c) {
  c = ColorToRGB(c);
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

Qt::BrushStyle QtBrushStyle(TBrushStyle s) {
  switch (s) {
    case bsSolid: return Qt::SolidPattern;
    case bsHorizontal: return Qt::HorPattern;
    case bsVertical: return Qt::VerPattern;
    case bsFDiagonal: return Qt::FDiagPattern;
    case bsBDiagonal: return Qt::BDiagPattern;
    case bsCross: return Qt::CrossPattern;
    case bsDiagCross: return Qt::DiagCrossPattern;
    default: return Qt::NoBrush;
  }
}

// The canvas's pen on a device that draws a page pixel with pagePixel of its pixels. A styled pen
// that the page draws dashed (PenDashed) is dashed with the page's pattern scaled to the device (a
// dash of 18 page pixels is 18 page pixels long on paper too), with flat ends so that dashes and
// gaps keep their lengths; any other pen is solid, as the page draws it.
QPen QtPen(const TCanvas& c, double pagePixel) {
  if (c.Pen.Style == psClear) return QPen(Qt::NoPen);
  const int width = std::max(1, c.Pen.Width);
  QPen pen(ToQColor(c.Pen.Mode == pmBlack ? clBlack : c.Pen.Mode == pmWhite ? clWhite : c.Pen.Color), width);
  pen.setJoinStyle(Qt::RoundJoin);
  const std::vector<int>* pattern = DashPattern(c.Pen.Style);
  const bool dashed = pattern && PenDashed(width, pagePixel);
  pen.setCapStyle(width > 1 && !dashed ? Qt::RoundCap : Qt::FlatCap);
  if (dashed) {
    // The painter counts a pattern in pen widths.
    QList<qreal> lengths;
    for (int v : *pattern) lengths.append(v * pagePixel / width);
    pen.setDashPattern(lengths);
  }
  return pen;
}

QBrush QtBrush(const TCanvas& c) {
  if (c.Brush.Style == bsClear) return QBrush(Qt::NoBrush);
  return QBrush(ToQColor(c.Brush.Color), QtBrushStyle(c.Brush.Style));
}

QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

// The lines of the page's hatch (HatchLines) over bounds, in device pixels at pagePixel of them to
// a page pixel, drawn as paths: the painter's pattern brushes are 8 device pixels across (the PDF
// writer leaves a brush's transform out of them), 12.5 times finer than the page at 1200 dots per
// inch, and a hatched section printed as a grey tone. A row or column line is its page pixels'
// band; a diagonal is the band one page pixel wide along each row through the centres of its page
// pixels (the ink of its pixel steps, without the steps). All bands run the same way round, so
// that where they cross they stay filled.
QPainterPath HatchBands(const THatchLines& lines, double pagePixel, const QRectF& bounds) {
  QPainterPath bands;
  bands.setFillRule(Qt::WindingFill);
  const double period = 8 * pagePixel, l = bounds.left(), t = bounds.top(), r = bounds.right(),
               b = bounds.bottom();
  // The lines k * period + offset (each a band from offset to offset + pagePixel) that reach
  // [from, to].
  auto each = [&](double offset, double from, double to, auto&& band) {
    for (double k = std::floor((from - offset - pagePixel) / period); k * period + offset <= to; ++k)
      band(k * period + offset);
  };
  if (lines.Row >= 0)
    each(lines.Row * pagePixel, t, b, [&](double y) { bands.addRect(QRectF(l, y, r - l, pagePixel)); });
  if (lines.Column >= 0)
    each(lines.Column * pagePixel, l, r, [&](double x) { bands.addRect(QRectF(x, t, pagePixel, b - t)); });
  // A diagonal's band runs from half a page pixel before its centre line to half one after it.
  const double w = pagePixel;
  // Down: x - y = k * period through the pixel centres; it reaches the bounds where
  // l - b <= x - y <= r - t.
  if (lines.Down)
    each(-w / 2, l - b, r - t, [&](double c) {
      bands.addPolygon(QPolygonF({{t + c, t}, {t + c + w, t}, {b + c + w, b}, {b + c, b}}));
      bands.closeSubpath();
    });
  // Up: x + y = k * period; l + t <= x + y <= r + b.
  if (lines.Up)
    each(-w / 2, l + t, r + b, [&](double c) {
      bands.addPolygon(QPolygonF({{c - t, t}, {c - t + w, t}, {c - b + w, b}, {c - b, b}}));
      bands.closeSubpath();
    });
  return bands;
}

// Curves drawn as curves on devices: the call's own ellipse, arc or Bezier instead of the
// pixel-sized polygon. False when the call has no curve of its own.
bool NativeCurve(const TCanvas& c, const TShapeGeometry& g, QPainterPath& path, bool& closed) {
  const auto& p = g.CallPoints;
  auto box = [&] {
    return QRectF(p[0].X + 0.5, p[0].Y + 0.5, double(p[1].X) - p[0].X - 1, double(p[1].Y) - p[0].Y - 1);
  };
  switch (g.Call) {
    case scEllipse:
      if (p.size() < 2) return false;
      path.addEllipse(box());
      closed = true;
      return true;
    case scRoundRect: {
      if (p.size() < 3) return false;
      const QRectF r = box();
      path.addRoundedRect(r, std::clamp((std::abs(p[2].X) - 1) / 2.0, 0.0, r.width() / 2),
                          std::clamp((std::abs(p[2].Y) - 1) / 2.0, 0.0, r.height() / 2));
      closed = true;
      return true;
    }
    case scArc:
    case scChord:
    case scPie: {
      if (p.size() < 4) return false;
      double start, sweep;
      if (!TCanvas::ArcAngles(p[0].X, p[0].Y, p[1].X, p[1].Y, p[2].X, p[2].Y, p[3].X, p[3].Y,
                              c.ArcDirection == AD_CLOCKWISE, start, sweep))
        return false;
      const QRectF r = box();
      const double deg = 180.0 / 3.14159265358979323846;
      if (g.Call == scPie)
        path.moveTo(r.center());
      else
        path.arcMoveTo(r, start * deg);
      path.arcTo(r, start * deg, sweep * deg);
      closed = g.Call != scArc;
      if (closed) path.closeSubpath();
      return true;
    }
    case scPolyBezier: {
      if (p.size() < 4) return false;
      path.moveTo(p[0].X + 0.5, p[0].Y + 0.5);
      for (size_t i = 1; i + 2 < p.size(); i += 3)
        path.cubicTo(p[i].X + 0.5, p[i].Y + 0.5, p[i + 1].X + 0.5, p[i + 1].Y + 0.5, p[i + 2].X + 0.5,
                     p[i + 2].Y + 0.5);
      closed = false;
      return true;
    }
    default: return false;
  }
}

// The outline as a path through the pixel centres. A point that only continues a straight run
// the same way (the step before it and the one after it lie on one line and point the same way)
// adds nothing to the stroke, its joins or its dashes (they run along the length), and is left
// out: an outline drawn a point per device pixel, as a wave at a printer's resolution, gives the
// device fewer segments and the same ink. A turn back along the line and a repeated point stay.
QPainterPath OutlinePath(const TShapeOutline& o) {
  const std::vector<TPoint>& p = o.Points;
  QPainterPath path;
  path.moveTo(p[0].X + 0.5, p[0].Y + 0.5);
  TPoint last = p[0];
  for (size_t i = 1; i < p.size(); ++i) {
    if (i + 1 < p.size()) {
      // Steps of up to 2^32 each way: their products need more than 64 bits.
      using Wide = __int128;
      const Wide ax = Wide(p[i].X) - last.X, ay = Wide(p[i].Y) - last.Y;
      const Wide bx = Wide(p[i + 1].X) - p[i].X, by = Wide(p[i + 1].Y) - p[i].Y;
      if (ax * by == ay * bx && ax * bx + ay * by > 0) continue;
    }
    path.lineTo(p[i].X + 0.5, p[i].Y + 0.5);
    last = p[i];
  }
  if (o.Closed) path.closeSubpath();
  return path;
}
}  // namespace

TDeviceCanvasBackend::TDeviceCanvasBackend(QPaintDevice* device, int ppi, double pagePixel)
    : Device(device), Ppi(ppi), PagePix(std::isfinite(pagePixel) && pagePixel > 1 ? pagePixel : 1) {
  // A PDF (the printer's output and Print to File) keeps a text layer: the symbol fonts' text is
  // drawn with the fonts whose character maps give the page's characters, made before painting.
  TextLayer = Device && Device->paintEngine() && Device->paintEngine()->type() == QPaintEngine::Pdf;
  if (TextLayer) PrepareTextLayerFonts();
  if (Device) Paint.begin(Device);
  Paint.setRenderHint(QPainter::Antialiasing, false);
  Paint.setRenderHint(QPainter::TextAntialiasing, false);
}

TDeviceCanvasBackend::~TDeviceCanvasBackend() { End(); }

void TDeviceCanvasBackend::End() {
  if (Paint.isActive()) Paint.end();
}

int TDeviceCanvasBackend::Width() const { return Device ? Device->width() : 0; }
int TDeviceCanvasBackend::Height() const { return Device ? Device->height() : 0; }
int TDeviceCanvasBackend::PixelsPerInch() const {
  if (Ppi > 0) return Ppi;
  return Device ? Device->logicalDpiY() : 96;
}

void TDeviceCanvasBackend::Prepare(const TCanvas& c) {
  // The clip is given to the painter when it changes: a device such as a PDF writes the clip
  // again with every change, and a page of a thousand figures drawn under one clip would carry a
  // thousand copies of it.
  const QRect clip = ToQRect(c.ClipRect());
  if (!ClipGiven || clip != GivenClip) {
    Paint.setClipRect(clip);
    GivenClip = clip;
    ClipGiven = true;
  }
  Paint.setBackgroundMode(c.BackgroundOpaque() ? Qt::OpaqueMode : Qt::TransparentMode);
  Paint.setBackground(ToQColor(c.BackgroundColor()));
  Paint.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TDeviceCanvasBackend::FillRectWithBrush(const TCanvas& c, const QRect& r) {
  if (!HatchAtPageScale(c)) {
    Paint.fillRect(r, QtBrush(c));
    return;
  }
  QPainterPath area;
  area.addRect(QRectF(r));
  FillHatch(c, area);
}

void TDeviceCanvasBackend::FillHatch(const TCanvas& c, const QPainterPath& area) {
  const QRectF bounds = area.boundingRect().intersected(QRectF(GivenClip));
  if (bounds.isEmpty()) return;
  Paint.save();
  Paint.setClipPath(area, Qt::IntersectClip);
  Paint.setPen(Qt::NoPen);
  // The gaps take the background where it is opaque, as the page's hatch leaves them.
  if (c.BackgroundOpaque()) Paint.fillRect(bounds, ToQColor(c.BackgroundColor()));
  Paint.fillPath(HatchBands(HatchLines(c.Brush.Style), c.PagePixel(), bounds), ToQColor(c.Brush.Color));
  Paint.restore();
}

bool TDeviceCanvasBackend::DrawCurve(const TCanvas& c, const TShapeGeometry& g) {
  QPainterPath curve;
  bool closed = false;
  if (!NativeCurve(c, g, curve, closed)) return false;
  Prepare(c);
  const bool hatch = closed && HatchAtPageScale(c);
  if (hatch) FillHatch(c, curve);
  Paint.setPen(c.Pen.Style == psClear ? QPen(Qt::NoPen) : QtPen(c, c.PagePixel()));
  Paint.setBrush(closed && !hatch ? QtBrush(c) : QBrush(Qt::NoBrush));
  Paint.drawPath(curve);
  return true;
}

bool TDeviceCanvasBackend::DrawKnownShape(const TCanvas& c, TShapeGeometry& g, const TShapeBuilder&) {
  // A curve is drawn from the call's own arguments: its pixel outline is never worked out.
  if (!Paint.isActive() || c.Pen.Mode == pmNop) return true;
  return DrawCurve(c, g);
}

void TDeviceCanvasBackend::DrawShape(const TCanvas& c, const TShapeGeometry& g) {
  if (!Paint.isActive() || c.Pen.Mode == pmNop) return;
  if (DrawCurve(c, g)) return;
  Prepare(c);
  if (HatchAtPageScale(c) && (g.FillIsRect || !g.FillPolygons.empty())) {
    QPainterPath rect;
    if (g.FillIsRect) rect.addRect(QRectF(ToQRect(g.FillRect)));
    FillHatch(c, g.FillIsRect ? rect : FillPathOf(g));
  } else if (c.Brush.Style != bsClear && (g.FillIsRect || !g.FillPolygons.empty())) {
    Paint.setPen(Qt::NoPen);
    Paint.setBrush(QtBrush(c));
    if (g.FillIsRect) {
      Paint.drawRect(ToQRect(g.FillRect));
    } else {
      Paint.drawPath(FillPathOf(g));
    }
  }
  if (c.Pen.Style == psClear) return;
  QPen pen = QtPen(c, c.PagePixel());
  Paint.setPen(pen);
  Paint.setBrush(Qt::NoBrush);
  // The dashes run on from one outline of a call to the next, as the page draws them.
  const bool dashed = pen.style() == Qt::CustomDashLine;
  qreal run = 0;
  // A wide pen's outlines only as far as the painter's clip (given in Prepare) can show them: the
  // stroke the device makes of a whole figure far beyond the page costs what the figure holds.
  thread_local std::vector<TShapeOutline> nearClip;
  const bool cut = c.Pen.Width > 1 && WideOutlinesNear(g.Outlines, c.ClipRect(), c.Pen.Width, nearClip);
  for (const auto& o : cut ? nearClip : g.Outlines) {
    if (o.Points.empty()) continue;
    if (o.Points.size() == 1) {
      Paint.drawPoint(QPointF(o.Points[0].X + 0.5, o.Points[0].Y + 0.5));
      continue;
    }
    const QPainterPath path = OutlinePath(o);
    if (dashed && run > 0) {
      pen.setDashOffset(run / pen.widthF());
      Paint.setPen(pen);
    }
    Paint.drawPath(path);
    if (dashed) run += path.length();
  }
}

void TDeviceCanvasBackend::DrawText(const TCanvas& c, int x, int y, const QString& text, const TRect* clip,
                                    bool opaqueClip) {
  if (!Paint.isActive()) return;
  Prepare(c);
  if (clip) {
    Paint.setClipRect(ToQRect(*clip), Qt::IntersectClip);
    ClipGiven = false;
  }
  if (clip && opaqueClip) Paint.fillRect(ToQRect(*clip), ToQColor(c.BackgroundColor()));
  if (text.isEmpty()) return;
  TFont font = c.Font;
  font.SetPixelsPerInch(PixelsPerInch());
  QFont qf = font.ToQFont();
  QString drawn = text;
  if (TextLayer) TextLayerText(font, font.ToQFont(), text, qf, drawn);
  QFontMetrics fm(qf);
  const int width = fm.horizontalAdvance(drawn), ascent = fm.ascent(), descent = fm.descent();
  int ox = 0;
  if ((c.TextAlign & TA_CENTER) == TA_CENTER)
    ox = -width / 2;
  else if (c.TextAlign & TA_RIGHT)
    ox = -width;
  int baseline = ascent;
  if ((c.TextAlign & TA_BASELINE) == TA_BASELINE)
    baseline = 0;
  else if (c.TextAlign & TA_BOTTOM)
    baseline = -descent;
  Paint.save();
  Paint.translate(x, y);
  if (c.Font.Escapement % 3600 != 0) Paint.rotate(-c.Font.Escapement / 10.0);
  if (!opaqueClip && c.BackgroundOpaque())
    Paint.fillRect(QRect(ox, baseline - ascent, width, ascent + descent), ToQColor(c.BackgroundColor()));
  Paint.setFont(qf);
  Paint.setPen(ToQColor(c.Font.Color));
  Paint.setBackgroundMode(Qt::TransparentMode);
  Paint.drawText(QPoint(ox, baseline), drawn);
  Paint.restore();
}

void TDeviceCanvasBackend::DrawPath(const TCanvas& c, const QPainterPath& path, bool stroke, bool fill) {
  if (!Paint.isActive()) return;
  Prepare(c);
  const bool hatch = fill && HatchAtPageScale(c);
  if (hatch) FillHatch(c, path);
  Paint.setPen(stroke ? QtPen(c, c.PagePixel()) : QPen(Qt::NoPen));
  Paint.setBrush(fill && !hatch ? QtBrush(c) : QBrush(Qt::NoBrush));
  Paint.drawPath(path);
}

void TDeviceCanvasBackend::FillRect(const TCanvas& c, const TRect& rect) {
  if (!Paint.isActive() || c.Brush.Style == bsClear) return;
  Prepare(c);
  FillRectWithBrush(c, ToQRect(rect));
}

void TDeviceCanvasBackend::InvertRect(const TCanvas&, const TRect&) {}

TColor TDeviceCanvasBackend::GetPixel(int, int) const { return clNone; }

void TDeviceCanvasBackend::SetPixel(const TCanvas& c, int x, int y, TColor color) {
  if (!Paint.isActive()) return;
  Prepare(c);
  Paint.fillRect(QRect(x, y, 1, 1), ToQColor(color));
}

bool TDeviceCanvasBackend::FloodFill(const TCanvas&, int, int, TColor, TFillStyle) { return false; }

void TDeviceCanvasBackend::StretchBlt(const TCanvas& c, const TRect& dest, const QImage& source, const TRect& srcRect,
                                      TCopyMode rop, TColor transparent) {
  if (!Paint.isActive()) return;
  Prepare(c);
  const QRect d(std::min(dest.Left, dest.Right), std::min(dest.Top, dest.Bottom), std::abs(dest.Width()),
                std::abs(dest.Height()));
  if (rop == cmBlackness || rop == cmWhiteness) {
    Paint.fillRect(d, rop == cmBlackness ? Qt::black : Qt::white);
    return;
  }
  if (rop == cmPatCopy) {
    FillRectWithBrush(c, d);
    return;
  }
  if (source.isNull()) return;
  // The whole picture is drawn from its own pixels, shared: a copy of a photo's 17 MB cost the
  // print of the page as long as the PDF writer's work on them.
  const QRect from(std::min(srcRect.Left, srcRect.Right), std::min(srcRect.Top, srcRect.Bottom),
                   std::abs(srcRect.Width()), std::abs(srcRect.Height()));
  QImage part = from == source.rect() ? source : source.copy(from);
  if ((dest.Width() < 0) != (srcRect.Width() < 0) || (dest.Height() < 0) != (srcRect.Height() < 0))
    part = part.mirrored((dest.Width() < 0) != (srcRect.Width() < 0), (dest.Height() < 0) != (srcRect.Height() < 0));
  if (transparent != clNone) {
    part = part.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = ToQColor(transparent).rgb() & 0xFFFFFF;
    for (int y = 0; y < part.height(); ++y) {
      QRgb* row = reinterpret_cast<QRgb*>(part.scanLine(y));
      for (int x = 0; x < part.width(); ++x)
        if ((row[x] & 0xFFFFFF) == key) row[x] = 0;
    }
  }
  Paint.drawImage(d, part);
}

std::unique_ptr<TCanvas> CreateDeviceCanvas(QPaintDevice* device, int ppi, double pagePixel) {
  return std::make_unique<TCanvas>(std::make_unique<TDeviceCanvasBackend>(device, ppi, pagePixel));
}
