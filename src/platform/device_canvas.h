// The device back-end of the canvas: drawing through QPainter on any QPaintDevice (QPrinter,
// QPdfWriter, QPicture, an SVG generator). Coordinates are device pixels; the resolution is the
// device's. Mix modes and copy modes other than copy fall back to copy (whiteness, blackness and
// pattern copies fill); pixels cannot be read back and flood fill does nothing.
#pragma once

#include <QPaintDevice>
#include <QPainter>
#include <memory>

#include "platform/canvas.h"

class TDeviceCanvasBackend : public TCanvasBackend {
public:
  // Begins painting on device; End (or destruction) ends it. ppi 0: the device's own. pagePixel:
  // how many device pixels a page pixel is across where the device draws the page (a printer:
  // its resolution over the screen's); styled pens are dashed as the page draws them, at that
  // scale (PenDashed). 1 (and anything less): one device pixel.
  explicit TDeviceCanvasBackend(QPaintDevice* device, int ppi = 0, double pagePixel = 1);
  ~TDeviceCanvasBackend() override;
  void End();
  QPainter& Painter() { return Paint; }

  int Width() const override;
  int Height() const override;
  int PixelsPerInch() const override;
  double PagePixel() const override { return PagePix; }
  void DrawShape(const TCanvas& canvas, const TShapeGeometry& shape) override;
  bool DrawKnownShape(const TCanvas& canvas, TShapeGeometry& shape, const TShapeBuilder& build) override;
  void DrawText(const TCanvas& canvas, int x, int y, const QString& text, const TRect* clip, bool opaqueClip) override;
  void DrawPath(const TCanvas& canvas, const QPainterPath& path, bool stroke, bool fill) override;
  void FillRect(const TCanvas& canvas, const TRect& rect) override;
  void InvertRect(const TCanvas& canvas, const TRect& rect) override;
  TColor GetPixel(int x, int y) const override;
  void SetPixel(const TCanvas& canvas, int x, int y, TColor color) override;
  bool FloodFill(const TCanvas& canvas, int x, int y, TColor color, TFillStyle style) override;
  void StretchBlt(const TCanvas& canvas, const TRect& dest, const QImage& source, const TRect& srcRect, TCopyMode rop,
                  TColor transparent) override;

private:
  void Prepare(const TCanvas& canvas);
  // Draws a call that has a curve of its own (ellipse, arc, chord, pie, rounded rectangle,
  // Bezier) as that curve; false for the other calls.
  bool DrawCurve(const TCanvas& canvas, const TShapeGeometry& shape);
  // Fills area (device pixels) with the canvas's hatch at the page's scale: the page's pattern
  // drawn as bands of its lines, the gaps in the background colour where the background is opaque.
  void FillHatch(const TCanvas& canvas, const QPainterPath& area);
  // Fills a rectangle with the canvas's brush (a hatch at the page's scale).
  void FillRectWithBrush(const TCanvas& canvas, const QRect& rect);
  QPaintDevice* Device;
  QRect GivenClip;  // the clip last given to the painter, when ClipGiven
  bool ClipGiven = false;
  QPainter Paint;
  int Ppi;
  double PagePix;          // device pixels across a page pixel
  bool TextLayer = false;  // the device writes a PDF, whose text readers read (platform/font_text_layer.h)
};

// A canvas drawing on device (see TDeviceCanvasBackend).
std::unique_ptr<TCanvas> CreateDeviceCanvas(QPaintDevice* device, int ppi = 0, double pagePixel = 1);
