/*
 * Records canvas drawing calls as an enhanced metafile byte image, plays such images back onto a
 * canvas, and converts between them and the older placeable format. TMetafileRecorder is the
 * back-end of TMetafileCanvas: each canvas call appends little-endian records through TWriter into
 * one buffer that starts with room for the header, and Sync writes pen, brush, font and mode
 * records only when the canvas state differs from what was last recorded. TPlayer walks a buffer's
 * records with TReader, keeps its own table of created objects and its own window and viewport
 * mapping, and calls the canvas for each record. Bitmaps played from a TMetafile's own buffer are
 * cut down to their drawn size and kept, keyed by record offset. OldFileImage rewrites the
 * enhanced records as old-style ones for saving, and LoadOld replays old records through a
 * recording canvas, so Records always holds enhanced records whichever format was loaded.
 */
#include "platform/metafile.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <atomic>
#include <bit>
#include <map>
#include <type_traits>

#include "platform/draw_caches.h"
#include "platform/streams.h"

namespace {

// The bitmap records this thread has read for their pixels.
std::atomic<uint64_t> BitmapDecodings{0};

// ---- Record types of the enhanced format ----
enum : uint32_t {
  // Record type numbers of the enhanced format, written by the recorder and matched by the player
  // and the old-format writer; a type not listed here falls to a default case and draws nothing.
  EMR_HEADER = 1,
  EMR_POLYBEZIER = 2,
  EMR_POLYGON = 3,
  EMR_POLYLINE = 4,
  EMR_POLYBEZIERTO = 5,
  EMR_POLYLINETO = 6,
  EMR_POLYPOLYLINE = 7,
  EMR_POLYPOLYGON = 8,
  EMR_SETWINDOWEXTEX = 9,
  EMR_SETWINDOWORGEX = 10,
  EMR_SETVIEWPORTEXTEX = 11,
  EMR_SETVIEWPORTORGEX = 12,
  EMR_EOF = 14,
  EMR_SETPIXELV = 15,
  EMR_SETMAPMODE = 17,
  EMR_SETBKMODE = 18,
  EMR_SETPOLYFILLMODE = 19,
  EMR_SETROP2 = 20,
  EMR_SETTEXTALIGN = 22,
  EMR_SETTEXTCOLOR = 24,
  EMR_SETBKCOLOR = 25,
  EMR_MOVETOEX = 27,
  EMR_SAVEDC = 33,
  EMR_RESTOREDC = 34,
  EMR_SELECTOBJECT = 37,
  EMR_CREATEPEN = 38,
  EMR_CREATEBRUSHINDIRECT = 39,
  EMR_DELETEOBJECT = 40,
  EMR_ELLIPSE = 42,
  EMR_RECTANGLE = 43,
  EMR_ROUNDRECT = 44,
  EMR_ARC = 45,
  EMR_CHORD = 46,
  EMR_PIE = 47,
  EMR_EXTFLOODFILL = 53,
  EMR_LINETO = 54,
  EMR_SETARCDIRECTION = 57,
  EMR_BEGINPATH = 59,
  EMR_ENDPATH = 60,
  EMR_CLOSEFIGURE = 61,
  EMR_FILLPATH = 62,
  EMR_STROKEANDFILLPATH = 63,
  EMR_STROKEPATH = 64,
  EMR_STRETCHDIBITS = 81,
  EMR_EXTCREATEFONTINDIRECTW = 82,
  EMR_EXTTEXTOUTW = 84,
  EMR_POLYBEZIER16 = 85,
  EMR_POLYGON16 = 86,
  EMR_POLYLINE16 = 87,
  EMR_POLYBEZIERTO16 = 88,
  EMR_POLYLINETO16 = 89,
  EMR_POLYPOLYLINE16 = 90,
  EMR_POLYPOLYGON16 = 91,
  EMR_EXTCREATEPEN = 95,
  EMR_ALPHABLEND = 114,
};
constexpr uint32_t EmfSignature = 0x464D4520;  // " EMF"
// Bit set in a selected handle to mark a stock object; TPlayer::Select then takes the object's
// index from the low byte.
constexpr uint32_t StockObject = 0x80000000u;
// Byte length of the header record Finish builds; the body reserves exactly this much at its start
// so the header is written in place and the records never move.
constexpr size_t HeaderSize = 108;

// ---- Little-endian writing ----
struct TWriter {
  // Bound by reference, so in the recorder every record is written straight into the body that
  // becomes the file image.
  std::vector<uint8_t>& Out;
  // Offset of the record being written, set by Begin and read by End to patch the length; a Begin
  // before the previous End loses that offset.
  size_t Start = 0;
  void U8(uint8_t v) { Out.push_back(v); }
  // Low byte first; U32 writes its low half first, so 0x11223344 goes out as the bytes 44 33 22
  // 11.
  void U16(uint16_t v) { U8(uint8_t(v)), U8(uint8_t(v >> 8)); }
  void U32(uint32_t v) { U16(uint16_t(v)), U16(uint16_t(v >> 16)); }
  void I32(int32_t v) { U32(uint32_t(v)); }
  // Writes the float's bit pattern as a 32-bit word; memcpy copies the bits without reading the
  // float through an integer pointer.
  void F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    U32(v);
  }
  // Type, then a zero placeholder for the length that End fills in.
  void Begin(uint32_t type) {
    Start = Out.size();
    U32(type);
    U32(0);
  }
  // Pads the record to a multiple of 4 bytes, then stores the total length in the placeholder; 8
  // head bytes plus 3 data bytes are padded to 12, and 12 is stored.
  void End() {
    while ((Out.size() - Start) % 4) U8(0);
    const uint32_t size = uint32_t(Out.size() - Start);
    for (int i = 0; i < 4; ++i) Out[Start + 4 + size_t(i)] = uint8_t(size >> (8 * i));
  }
  void Rect(const TRect& r) { I32(r.Left), I32(r.Top), I32(r.Right), I32(r.Bottom); }
};

// The colour's RGB value with the top byte cleared, the form every colour field of the records
// written here takes.
uint32_t ColorRef(TColor c) { return uint32_t(ColorToRGB(c)) & 0xFFFFFFu; }

// Inclusive box of the points; an empty list gives a default TRect. Points (3,7) and (1,9) give
// 1,7,3,9.
TRect BoundsOf(const std::vector<TPoint>& pts) {
  if (pts.empty()) return TRect();
  TRect r(pts[0].X, pts[0].Y, pts[0].X, pts[0].Y);
  for (const TPoint& p : pts)
    r.Left = std::min(r.Left, p.X), r.Top = std::min(r.Top, p.Y), r.Right = std::max(r.Right, p.X),
    r.Bottom = std::max(r.Bottom, p.Y);
  return r;
}

// ---- The recording back-end ----
class TMetafileRecorder : public TCanvasBackend {
public:
  // The body starts with room for the header, written when the recording is finished: the file
  // image is the body itself, never copied (a page's pictures make it megabytes).
  TMetafileRecorder(int width, int height, int ppi) : W(width), H(height), Ppi(ppi) { Body.resize(HeaderSize); }

  // Size and resolution as given at construction; Finish derives the header's bounds, frame and
  // reference device from them.
  int Width() const override { return W; }
  int Height() const override { return H; }
  int PixelsPerInch() const override { return Ppi; }

  // The finished file image: header, records, end record. The recorder is left empty.
  std::vector<uint8_t> Finish() {
    Wr.Begin(EMR_EOF);
    // The last word equals this record's own length: 8 head bytes plus three words.
    Wr.U32(0), Wr.U32(0), Wr.U32(20);
    Wr.End();
    std::vector<uint8_t> header;
    TWriter h{header};
    // Count leaves out the header and this end record, which were written without the counting
    // Begin; the 2 adds them.
    const uint32_t records = Count + 2;
    // The body already holds the header room and the end record, so its size is the length of the
    // whole file.
    const uint32_t bytes = uint32_t(Body.size());
    h.Begin(EMR_HEADER);
    // Inclusive device pixels: 800 by 600 gives 0,0,799,599, and max keeps a zero size from going
    // negative.
    h.Rect(TRect(0, 0, std::max(0, W - 1), std::max(0, H - 1)));  // bounds, device pixels
    // The frame in 0.01 mm, inclusive.
    const auto hmm = [&](int px) { return int32_t(std::lround(px * 2540.0 / std::max(1, Ppi))); };
    h.Rect(TRect(0, 0, hmm(W) - 1, hmm(H) - 1));
    // Signature, format version value, total byte length and record count, in that order.
    h.U32(EmfSignature), h.U32(0x10000), h.U32(bytes), h.U32(records);
    // NextHandle is one past the highest handle Sync gave out, so this covers every handle used,
    // held to 16 bits.
    h.U16(uint16_t(std::min<uint32_t>(NextHandle, 0xFFFF))), h.U16(0);
    h.U32(0), h.U32(0), h.U32(0);  // description, palette
    // The reference device: the recording resolution.
    h.I32(W), h.I32(H), h.I32(std::max(1, int(std::lround(W * 25.4 / std::max(1, Ppi))))),
        h.I32(std::max(1, int(std::lround(H * 25.4 / std::max(1, Ppi)))));
    h.U32(0), h.U32(0), h.U32(0);  // pixel format, OpenGL
    // The same size in micrometres: 960 pixels at 96 ppi gives 254000.
    h.I32(int32_t(std::lround(W * 25400.0 / std::max(1, Ppi)))),
        h.I32(int32_t(std::lround(H * 25400.0 / std::max(1, Ppi))));
    h.End();
    // The header record fills exactly the room kept for it at the start.
    assert(header.size() == HeaderSize);
    // The header overwrites the reserved bytes at the front of the body, which is then moved out
    // rather than copied.
    std::copy(header.begin(), header.end(), Body.begin());
    return std::move(Body);
  }

  // A call recorded by its own arguments is recorded without its outline being worked out (a
  // rounded rectangle of huge corners is a quarter of a million points, of no use to a record).
  bool DrawKnownShape(const TCanvas& c, TShapeGeometry& g, const TShapeBuilder&) override {
    // Every other call is recorded from g.CallPoints through DrawShape; for these two the method
    // records nothing and returns false.
    if (g.Call == scOther || g.Call == scPolyPolyline) return false;
    DrawShape(c, g);
    return true;
  }

  void DrawShape(const TCanvas& c, const TShapeGeometry& g) override {
    // With the pen mode pmNop nothing is recorded, not even a change of state.
    if (c.Pen.Mode == pmNop) return;
    // The state records must come before the shape, so a player has the right pen and brush
    // selected when it draws it.
    Sync(c, false);
    const auto& p = g.CallPoints;
    switch (g.Call) {
      case scLineTo:
        // Each case needs a minimum number of call points and records nothing with fewer.
        if (p.size() < 2) return;
        // A move record then a line record, so the recorded current position starts where the
        // canvas's line starts.
        Point(EMR_MOVETOEX, p[0]);
        Point(EMR_LINETO, p[1]);
        return;
      case scPolyline: Poly(EMR_POLYLINE, p); return;
      case scPolygon: Poly(EMR_POLYGON, p); return;
      case scPolyBezier: Poly(EMR_POLYBEZIER, p); return;
      case scRectangle:
      case scEllipse:
        if (p.size() < 2) return;
        Begin(g.Call == scRectangle ? EMR_RECTANGLE : EMR_ELLIPSE);
        // p[0] and p[1] are opposite corners of the box.
        Wr.Rect(TRect(p[0].X, p[0].Y, p[1].X, p[1].Y));
        End();
        return;
      case scRoundRect:
        if (p.size() < 3) return;
        Begin(EMR_ROUNDRECT);
        Wr.Rect(TRect(p[0].X, p[0].Y, p[1].X, p[1].Y));
        // p[2] holds the corner ellipse's width and height.
        Wr.I32(p[2].X), Wr.I32(p[2].Y);
        End();
        return;
      case scArc:
      case scChord:
      case scPie:
        if (p.size() < 4) return;
        Begin(g.Call == scArc ? EMR_ARC : g.Call == scChord ? EMR_CHORD : EMR_PIE);
        Wr.Rect(TRect(p[0].X, p[0].Y, p[1].X, p[1].Y));
        // p[2] and p[3] are the start and end points that limit the arc.
        Wr.I32(p[2].X), Wr.I32(p[2].Y), Wr.I32(p[3].X), Wr.I32(p[3].Y);
        End();
        return;
      // Shapes with no record of their own are written from their worked-out fill polygons and
      // outlines.
      default: Outlines(c, g); return;
    }
  }

  void DrawText(const TCanvas& c, int x, int y, const QString& text, const TRect* clip, bool opaqueClip) override {
    // With text set, Sync also brings the text alignment, the text colour and the font up to date.
    Sync(c, true);
    const std::u16string s = text.toStdU16String();
    Begin(EMR_EXTTEXTOUTW);
    const int width = c.TextWidth(text), height = c.TextHeight(text);
    // Bounds are the measured box of the text, placed at the drawing point.
    Wr.Rect(TRect(x, y, x + width, y + height));
    Wr.U32(1), Wr.F32(0), Wr.F32(0);
    // The spacing array follows the UTF-16 string rounded up to 4 bytes: 3 characters take 6
    // bytes, rounded to 8, so offDx is 84.
    const uint32_t offString = 76, offDx = uint32_t(offString + ((s.size() * 2 + 3) & ~size_t(3)));
    Wr.I32(x), Wr.I32(y), Wr.U32(uint32_t(s.size())), Wr.U32(offString);
    Wr.U32(clip ? (opaqueClip ? 6u : 4u) : 0u);  // ETO_OPAQUE | ETO_CLIPPED
    Wr.Rect(clip ? *clip : TRect());
    Wr.U32(offDx);
    for (char16_t ch : s) Wr.U16(uint16_t(ch));
    while ((Body.size() - Wr.Start) % 4) Wr.U8(0);
    // One advance for each UTF-16 unit, each the measured width of that unit alone, starting
    // 4-byte aligned at offDx.
    for (size_t i = 0; i < s.size(); ++i) Wr.U32(uint32_t(c.TextWidth(QString(QChar(s[i])))));
    End();
  }

  void DrawPath(const TCanvas& c, const QPainterPath& path, bool stroke, bool fill) override {
    TShapeGeometry g;
    // The path's fill rule goes with the geometry.
    g.Winding = path.fillRule() == Qt::WindingFill;
    for (const QPolygonF& poly : path.toSubpathPolygons()) {
      std::vector<TPoint> pts;
      // Shifted by half a pixel before rounding: 10.0 and 10.9 both give 10, and 11.0 gives 11.
      for (const QPointF& q : poly) pts.emplace_back(int(std::lround(q.x() - 0.5)), int(std::lround(q.y() - 0.5)));
      // A subpath of fewer than two points is dropped from both the fill and the stroke.
      if (pts.size() < 2) continue;
      if (fill) g.FillPolygons.push_back(pts);
      // Stroked subpaths are marked closed, so Outlines repeats their first point.
      if (stroke) g.Outlines.push_back({pts, true});
    }
    TCanvas& cc = const_cast<TCanvas&>(c);
    const TBrush brush = cc.Brush;
    // Without a fill the brush is cleared for the call, so Outlines writes no polygon record and
    // Sync records a hollow brush; the saved brush is put back afterwards.
    if (!fill) cc.Brush.Style = bsClear;
    Sync(c, false);
    Outlines(c, g);
    cc.Brush = brush;
  }

  void FillRect(const TCanvas& c, const TRect& rect) override {
    // A clear brush paints nothing, so nothing is recorded.
    if (c.Brush.Style == bsClear) return;
    TCanvas& cc = const_cast<TCanvas&>(c);
    const TPen pen = cc.Pen;
    // A clear pen in copy mode keeps the rectangle free of an outline; the saved pen is put back,
    // and the next Sync records it again.
    cc.Pen.Style = psClear;
    cc.Pen.Mode = pmCopy;
    Sync(c, false);
    // With no pen a rectangle fills one pixel less on the right and at the bottom.
    Begin(EMR_RECTANGLE);
    // A rectangle of 0,0,10,10 is recorded as 0,0,11,11.
    Wr.Rect(TRect(rect.Left, rect.Top, rect.Right + 1, rect.Bottom + 1));
    End();
    cc.Pen = pen;
  }

  // The recording holds no pixels: inverting records nothing, and a pixel read gives clNone.
  void InvertRect(const TCanvas&, const TRect&) override {}
  TColor GetPixel(int, int) const override { return clNone; }

  void SetPixel(const TCanvas& c, int x, int y, TColor color) override {
    // A pixel record carries its own colour, so no state is synced before it.
    Begin(EMR_SETPIXELV);
    Wr.I32(x), Wr.I32(y), Wr.U32(ColorRef(color));
    End();
  }

  bool FloodFill(const TCanvas& c, int x, int y, TColor color, TFillStyle style) override {
    Sync(c, false);
    Begin(EMR_EXTFLOODFILL);
    // The last word is 1 for fsSurface and 0 for any other style; the call reports success because
    // no filling happens while recording.
    Wr.I32(x), Wr.I32(y), Wr.U32(ColorRef(color)), Wr.U32(style == fsSurface ? 1 : 0);
    End();
    return true;
  }

  void StretchBlt(const TCanvas& c, const TRect& dest, const QImage& source, const TRect& srcRect, TCopyMode rop,
                  TColor transparent) override {
    if (source.isNull()) return;
    // A plain copy with a transparent colour goes through KeyedBlt, so the pixels of that colour
    // show what lies under them.
    if (transparent != clNone && rop == cmSrcCopy) {
      KeyedBlt(dest, source, srcRect, transparent);
      return;
    }
    // Converted to 32-bit RGB so that WriteDib32 can read each pixel as one word.
    const QImage img = source.convertToFormat(QImage::Format_RGB32);
    const int w = img.width(), h = img.height();
    const uint32_t stride = uint32_t(w) * 4, bits = stride * uint32_t(h);
    Begin(EMR_STRETCHDIBITS);
    Wr.Rect(dest);
    // The source y counts from the bitmap's bottom row: with a height of 100 and source rows 10 to
    // 30 it is 70.
    Wr.I32(dest.Left), Wr.I32(dest.Top), Wr.I32(srcRect.Left), Wr.I32(h - srcRect.Bottom);
    Wr.I32(srcRect.Width()), Wr.I32(srcRect.Height());
    // The fixed part ends at byte 80, so the 40-byte bitmap header sits at 80 and the pixels at
    // 120; the copy mode goes in as given.
    Wr.U32(80), Wr.U32(40), Wr.U32(120), Wr.U32(bits), Wr.U32(0), Wr.U32(rop);
    Wr.I32(dest.Width()), Wr.I32(dest.Height());
    WriteDib32(img, 0, false);
    End();
    (void)c;
    (void)transparent;
  }

  // The bitmap header and the pixels of a 32-bit bottom-up bitmap, each pixel a little-endian word
  // written in place: without the alpha byte, or (Keyed) opaque with the pixels of the colour
  // KeyRgb (0xRRGGBB) left out as transparent black.
  void WriteDib32(const QImage& img, uint32_t KeyRgb, bool Keyed) {
    const int w = img.width(), h = img.height();
    const uint32_t bits = uint32_t(w) * 4 * uint32_t(h);
    // The 40-byte header: width, a positive height declaring bottom-up rows, one plane, 32 bits,
    // no compression, and the pixel byte count.
    Wr.U32(40), Wr.I32(w), Wr.I32(h), Wr.U16(1), Wr.U16(32), Wr.U32(0), Wr.U32(bits), Wr.I32(0), Wr.I32(0), Wr.U32(0),
        Wr.U32(0);
    const size_t at = Body.size();
    // The body grows once by the whole pixel size, and the pixels are then written in place
    // through a pointer.
    Body.resize(at + size_t(bits));
    uint8_t* out = Body.data() + at;
    // Image rows are walked from last to first, giving the bottom-up order the positive height
    // declares.
    for (int y = h - 1; y >= 0; --y) {
      const uint32_t* row = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
      for (int x = 0; x < w; ++x, out += 4) {
        const uint32_t v = row[x] & 0xFFFFFFu;
        const bool left = Keyed && v == KeyRgb;
        // Blue, green and red go out as the low three bytes of the 0xAARRGGBB value; a left-out
        // pixel becomes all zero.
        out[0] = left ? 0 : uint8_t(v), out[1] = left ? 0 : uint8_t(v >> 8), out[2] = left ? 0 : uint8_t(v >> 16);
        // Alpha is 255 only for kept pixels of a keyed bitmap; every pixel of an unkeyed one gets
        // 0.
        out[3] = Keyed && !left ? 255 : 0;
      }
    }
  }

  // A picture drawn without its transparent colour: the pixels of that colour are left out (alpha
  // 0, the others opaque) in an alpha-blended bitmap record, so that every player shows what lies
  // under them, as a drawing on the page does.
  void KeyedBlt(const TRect& dest, const QImage& source, const TRect& srcRect, TColor transparent) {
    const QImage img = source.convertToFormat(QImage::Format_RGB32);
    const int w = img.width(), h = img.height();
    const uint32_t stride = uint32_t(w) * 4, bits = stride * uint32_t(h);
    const uint32_t key = uint32_t(ColorToRGB(transparent));
    // Swaps the low and high bytes of ColorToRGB's value, so the key compares with a pixel's
    // 0xRRGGBB: 0x0000FF becomes 0xFF0000.
    const uint32_t keyRgb = (key & 0xFF) << 16 | (key & 0xFF00) | (key >> 16 & 0xFF);
    Begin(EMR_ALPHABLEND);
    Wr.Rect(dest);
    // Destination as left, top, width and height.
    Wr.I32(dest.Left), Wr.I32(dest.Top), Wr.I32(dest.Width()), Wr.I32(dest.Height());
    // Source over, no constant alpha, the bitmap's own (premultiplied) alpha.
    Wr.U8(0), Wr.U8(0), Wr.U8(255), Wr.U8(1);
    Wr.I32(srcRect.Left), Wr.I32(srcRect.Top);
    // Source origin, then the six floats 1, 0, 0, 1, 0, 0 of an identity transform.
    for (float f : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) Wr.F32(f);
    // The fixed part ends with the source size at 108, so the 40-byte bitmap header sits at 108
    // and the pixels at 148; the player reads these fields at offsets 84 to 104.
    Wr.U32(0), Wr.U32(0), Wr.U32(108), Wr.U32(40), Wr.U32(148), Wr.U32(bits);
    Wr.I32(srcRect.Width()), Wr.I32(srcRect.Height());
    WriteDib32(img, keyRgb, true);
    End();
  }

private:
  // Every record except the header and end goes through here, so Count matches the records
  // written.
  void Begin(uint32_t type) {
    Wr.Begin(type);
    ++Count;
  }
  void End() { Wr.End(); }
  void Point(uint32_t type, TPoint p) {
    Begin(type);
    Wr.I32(p.X), Wr.I32(p.Y);
    End();
  }
  // A record holding a single 32-bit value, used for mode changes, selections and deletions.
  void U32Record(uint32_t type, uint32_t v) {
    Begin(type);
    Wr.U32(v);
    End();
  }
  // An empty list records nothing; otherwise bounds, count and 32-bit points follow.
  void Poly(uint32_t type, const std::vector<TPoint>& pts) {
    if (pts.empty()) return;
    Begin(type);
    Wr.Rect(BoundsOf(pts));
    Wr.U32(uint32_t(pts.size()));
    for (const TPoint& p : pts) Wr.I32(p.X), Wr.I32(p.Y);
    End();
  }
  // Shapes without a call of their own: the fill polygons with no pen, then the outlines.
  void Outlines(const TCanvas& c, const TShapeGeometry& g) {
    // The fill is recorded only when there are polygons and the brush is not clear.
    if (!g.FillPolygons.empty() && c.Brush.Style != bsClear) {
      TCanvas& cc = const_cast<TCanvas&>(c);
      const TPen pen = cc.Pen;
      // The pen is cleared for the fill record so the polygons get no edge, then restored and
      // synced again before the outlines are written.
      cc.Pen.Style = psClear;
      Sync(c, false);
      Begin(EMR_POLYPOLYGON);
      std::vector<TPoint> all;
      // All polygons' points are joined, with one count per polygon written first: two triangles
      // give counts 3 and 3 and 6 points.
      for (const auto& poly : g.FillPolygons) all.insert(all.end(), poly.begin(), poly.end());
      Wr.Rect(BoundsOf(all));
      Wr.U32(uint32_t(g.FillPolygons.size())), Wr.U32(uint32_t(all.size()));
      for (const auto& poly : g.FillPolygons) Wr.U32(uint32_t(poly.size()));
      for (const TPoint& p : all) Wr.I32(p.X), Wr.I32(p.Y);
      End();
      cc.Pen = pen;
      Sync(c, false);
    }
    // A clear pen or an empty outline list records no outline.
    if (c.Pen.Style == psClear || g.Outlines.empty()) return;
    std::vector<TPoint> all;
    std::vector<uint32_t> counts;
    for (const auto& o : g.Outlines) {
      if (o.Points.size() < 2) continue;
      all.insert(all.end(), o.Points.begin(), o.Points.end());
      // A closed outline repeats its first point: a closed triangle becomes 4 points with count 4.
      if (o.Closed) all.push_back(o.Points.front());
      counts.push_back(uint32_t(o.Points.size() + (o.Closed ? 1 : 0)));
    }
    // If every outline had fewer than two points, no record is written.
    if (counts.empty()) return;
    const TBrush brush = c.Brush;
    Begin(EMR_POLYPOLYLINE);
    Wr.Rect(BoundsOf(all));
    Wr.U32(uint32_t(counts.size())), Wr.U32(uint32_t(all.size()));
    for (uint32_t n : counts) Wr.U32(n);
    for (const TPoint& p : all) Wr.I32(p.X), Wr.I32(p.Y);
    End();
    (void)brush;
  }

  // Brings the recorded drawing state up to the canvas's.
  void Sync(const TCanvas& c, bool text) {
    // A new pen handle is taken whenever the canvas pen differs from the last recorded one;
    // handles count up from 1 and are never given out twice.
    if (!HavePen || !(c.Pen == CurPen)) {
      const uint32_t h = NextHandle++;
      Begin(EMR_CREATEPEN);
      Wr.U32(h);
      // psInsideFrame is written as 6; every other style as its enum value.
      const uint32_t style = c.Pen.Style == psInsideFrame ? 6u : uint32_t(c.Pen.Style);
      Wr.U32(style), Wr.I32(std::max(0, c.Pen.Width)), Wr.I32(0), Wr.U32(ColorRef(c.Pen.Color));
      End();
      Select(h, PenHandle);
      CurPen = c.Pen;
      HavePen = true;
      // The ROP2 record is checked only when the pen changes, and is written only if the mode maps
      // to a value other than the last recorded one.
      if (RecordedRop != Rop2FromPenMode(c.Pen.Mode)) U32Record(EMR_SETROP2, RecordedRop = Rop2FromPenMode(c.Pen.Mode));
    }
    if (!HaveBrush || !(c.Brush == CurBrush)) {
      const uint32_t h = NextHandle++;
      Begin(EMR_CREATEBRUSHINDIRECT);
      Wr.U32(h);
      // Style 1 is hollow and 0 solid; any other brush style is written as style 2 with the hatch
      // index equal to the brush style minus 2.
      uint32_t style = 0, hatch = 0;
      if (c.Brush.Style == bsClear)
        style = 1;
      else if (c.Brush.Style != bsSolid)
        style = 2, hatch = uint32_t(c.Brush.Style) - 2;
      Wr.U32(style), Wr.U32(ColorRef(c.Brush.Color)), Wr.U32(hatch);
      End();
      Select(h, BrushHandle);
      CurBrush = c.Brush;
      HaveBrush = true;
    }
    // Background mode and colour, fill mode and arc direction are each written only when they
    // differ from the recorded value; the starting recorded values are assumed without any record.
    const int bk = c.BackgroundOpaque() ? OPAQUE : TRANSPARENT;
    if (bk != RecordedBk) U32Record(EMR_SETBKMODE, uint32_t(RecordedBk = bk));
    if (ColorRef(c.BackgroundColor()) != RecordedBkColor)
      U32Record(EMR_SETBKCOLOR, RecordedBkColor = ColorRef(c.BackgroundColor()));
    if (c.PolyFillMode != RecordedFill) U32Record(EMR_SETPOLYFILLMODE, uint32_t(RecordedFill = c.PolyFillMode));
    if (c.ArcDirection != RecordedArc) U32Record(EMR_SETARCDIRECTION, uint32_t(RecordedArc = c.ArcDirection));
    // Alignment, text colour and font are left alone for shapes.
    if (!text) return;
    if (c.TextAlign != RecordedAlign) U32Record(EMR_SETTEXTALIGN, uint32_t(RecordedAlign = c.TextAlign));
    if (ColorRef(c.Font.Color) != RecordedTextColor)
      U32Record(EMR_SETTEXTCOLOR, RecordedTextColor = ColorRef(c.Font.Color));
    if (!HaveFont || !(c.Font == CurFont)) {
      const uint32_t h = NextHandle++;
      Begin(EMR_EXTCREATEFONTINDIRECTW);
      Wr.U32(h);
      // Height as the negative pixel size, width 0, and the escapement for both angles.
      Wr.I32(-c.Font.PixelSize()), Wr.I32(0), Wr.I32(c.Font.Escapement), Wr.I32(c.Font.Escapement);
      // Bold is weight 700, anything else 400.
      Wr.I32(c.Font.Bold() ? 700 : 400);
      Wr.U8(c.Font.Italic()), Wr.U8((c.Font.Style & fsUnderline) != 0), Wr.U8((c.Font.Style & fsStrikeOut) != 0);
      Wr.U8(c.Font.Charset), Wr.U8(0), Wr.U8(0), Wr.U8(3), Wr.U8(0);
      // The face name is cut to 31 UTF-16 units and padded with zeros to 32, so a terminator
      // always follows.
      const std::u16string name = QString::fromStdString(c.Font.Name).left(31).toStdU16String();
      for (size_t i = 0; i < 32; ++i) Wr.U16(i < name.size() ? uint16_t(name[i]) : 0);
      End();
      Select(h, FontHandle);
      CurFont = c.Font;
      HaveFont = true;
    }
  }
  // The new object is selected before the slot's old handle is deleted, so the old object is no
  // longer in use when its deletion is recorded; a slot of 0 means nothing was created yet.
  void Select(uint32_t h, uint32_t& slot) {
    U32Record(EMR_SELECTOBJECT, h);
    if (slot != 0) U32Record(EMR_DELETEOBJECT, slot);
    slot = h;
  }

  int W, H, Ppi;
  // The file image: HeaderSize bytes of room, then the records in call order.
  std::vector<uint8_t> Body;
  TWriter Wr{Body};
  // Records written through Begin; the header and end record are added in Finish.
  uint32_t Count = 0;
  uint32_t NextHandle = 1;
  // Handles currently selected for pen, brush and font, 0 before the first of each kind.
  uint32_t PenHandle = 0, BrushHandle = 0, FontHandle = 0;
  // The last recorded pen, brush and font; the Have flags stay false until the first Sync, so the
  // first call always records all three objects it needs.
  TPen CurPen;
  TBrush CurBrush;
  TFont CurFont;
  bool HavePen = false, HaveBrush = false, HaveFont = false;
  // Recorded mode values start at these defaults, so a canvas already in them writes no records.
  int RecordedRop = R2_COPYPEN, RecordedBk = OPAQUE, RecordedFill = ALTERNATE, RecordedArc = AD_COUNTERCLOCKWISE;
  int RecordedAlign = 0;
  uint32_t RecordedBkColor = 0xFFFFFF, RecordedTextColor = 0;
};

// ---- Reading ----
struct TReader {
  const uint8_t* P;
  size_t Size;
  // Checks the range without computing off + n, so a huge n cannot wrap: with Size 10, off 8 and n
  // 4 it fails because 4 > 2.
  bool Has(size_t off, size_t n) const { return off <= Size && n <= Size - off; }
  // The readers do no bounds checks of their own; callers check Has for the range first.
  uint32_t U32(size_t off) const {
    return uint32_t(P[off]) | uint32_t(P[off + 1]) << 8 | uint32_t(P[off + 2]) << 16 | uint32_t(P[off + 3]) << 24;
  }
  int32_t I32(size_t off) const { return int32_t(U32(off)); }
  uint16_t U16(size_t off) const { return uint16_t(P[off] | P[off + 1] << 8); }
  int16_t I16(size_t off) const { return int16_t(U16(off)); }
};

// A device-independent bitmap of a record: the header at offBmi (cbBmi bytes with its colour
// table), the pixels at offBits (cbBits bytes). Uncompressed 1, 4, 8, 24 and 32 bits per pixel,
// rows bottom-up or top-down; false for anything else or anything that does not fit. The image
// comes out top row first.
bool DecodeDib(const TReader& r, size_t offBmi, size_t cbBmi, size_t offBits, size_t cbBits, QImage& out,
               bool Alpha = false) {
  // The 40-byte header and the whole pixel span must lie inside the reader.
  if (cbBmi < 40 || !r.Has(offBmi, 40) || !r.Has(offBits, cbBits)) return false;
  const uint32_t headerSize = r.U32(offBmi);
  const int32_t w = r.I32(offBmi + 4), h = r.I32(offBmi + 8);
  const uint16_t bpp = r.U16(offBmi + 14);
  const uint32_t compression = r.U32(offBmi + 16), used = r.U32(offBmi + 32);
  // Width up to 30000, height up to 30000 either way (a negative height means top-down rows), and
  // no compression.
  if (headerSize < 40 || w <= 0 || h == 0 || w > 30000 || h > 30000 || h < -30000 || compression != 0) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
  std::vector<QRgb> table;
  if (bpp <= 8) {
    // The table has the used count when it is nonzero and below 2^bpp, else 2^bpp entries: 8 bits
    // with used 16 reads 16 entries.
    const uint32_t entries = used != 0 && used < (1u << bpp) ? used : (1u << bpp);
    // The colour table follows the header at its own stated size.
    const size_t offTable = offBmi + headerSize;
    if (headerSize > cbBmi || !r.Has(offTable, size_t(entries) * 4)) return false;
    for (uint32_t i = 0; i < entries; ++i) {
      const uint8_t* t = r.P + offTable + i * 4;
      // Each table entry is stored blue, green, red, then one unused byte.
      table.push_back(qRgb(t[2], t[1], t[0]));
    }
  }
  const int rows = h > 0 ? h : -h;
  // Rows pad to 4 bytes: 3 pixels at 24 bits take 9 bytes, so the stride is 12.
  const uint64_t stride = ((uint64_t(w) * bpp + 31) / 32) * 4;
  if (stride * uint64_t(rows) > cbBits) return false;
  const bool alpha = Alpha && bpp == 32;
  // Alpha is kept only for 32-bit pixels when requested; everything else becomes opaque RGB32.
  out = QImage(w, rows, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  for (int y = 0; y < rows; ++y) {
    // A positive height stores rows bottom-up, so output row y reads stored row rows - 1 - y.
    const uint8_t* row = r.P + offBits + size_t(h > 0 ? rows - 1 - y : y) * stride;
    QRgb* o = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < w; ++x) {
      if (alpha) {
        // Premultiplied: a colour byte above the alpha is taken as the alpha.
        const uint8_t* px = row + size_t(x) * 4;
        o[x] = qRgba(std::min(px[2], px[3]), std::min(px[1], px[3]), std::min(px[0], px[3]), px[3]);
      } else if (bpp >= 24) {
        const uint8_t* px = row + size_t(x) * (bpp / 8);
        o[x] = qRgb(px[2], px[1], px[0]);
      } else {
        const int bit = x * bpp;
        // Packed pixels hold the leftmost pixel in the high bits: at 4 bits, x = 3 gives bit 12,
        // so byte 1 shifted by 0, its low nibble.
        const unsigned index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        // An index beyond the table gives black.
        o[x] = index < table.size() ? table[index] : qRgb(0, 0, 0);
      }
    }
  }
  return true;
}

// A created pen, brush or font kept under its handle until deleted; only the value that matches
// Kind is used.
struct TPlayObject {
  enum { Pen, Brush, Font } Kind = Pen;
  TPen PenValue;
  TBrush BrushValue;
  TFont FontValue;
  // Selects the object into the canvas; a pen keeps the canvas's mix mode.
  void SelectInto(TCanvas& c) const {
    if (Kind == Pen) {
      // The mix mode is kept because ROP2 records set it apart from pen selection.
      const TPenMode mode = c.Pen.Mode;
      c.Pen = PenValue;
      c.Pen.Mode = mode;
    } else if (Kind == Brush) {
      c.Brush = BrushValue;
    } else {
      c.Font = FontValue;
    }
  }
};

class TPlayer {
public:
  // shared: the buffer the records are played from, when they are a picture's (whose bitmaps
  // the drawing keeps by it), or null.
  TPlayer(TCanvas& canvas, const TRect& rect, const TRect& bounds, const TSharedBytes* shared = nullptr)
      : C(canvas), Shared(shared) {
    // Logical units of the recording are mapped so that its bounds fill rect.
    // In 64 bits: a file's bounds may span the whole int range.
    const double bw = double(std::max<int64_t>(1, int64_t(bounds.Right) - bounds.Left + 1));
    const double bh = double(std::max<int64_t>(1, int64_t(bounds.Bottom) - bounds.Top + 1));
    Sx = (rect.Width()) / bw, Sy = (rect.Height()) / bh;
    Ox = rect.Left - bounds.Left * Sx, Oy = rect.Top - bounds.Top * Sy;
  }

  // A point of the recording (a record's value, or the sum of two in 64 bits) on the canvas.
  TPoint Map(int64_t x, int64_t y) const {
    double lx = double(x), ly = double(y);
    // The window mapping applies once any window or viewport record has been seen and both window
    // extents are nonzero: window extent 1000 with viewport extent 100 turns 500 into 50 before
    // the scaling.
    if (HaveWindow && WinExt.X != 0 && WinExt.Y != 0) {
      lx = (lx - WinOrg.X) * double(VpExt.X) / WinExt.X + VpOrg.X;
      ly = (ly - WinOrg.Y) * double(VpExt.Y) / WinExt.Y + VpOrg.Y;
    }
    return TPoint(Clamp(Ox + lx * Sx), Clamp(Oy + ly * Sy));
  }
  // Scales a length with no origin and returns its absolute size, for widths and corner sizes.
  int Len(int32_t v, bool vertical) const {
    double s = vertical ? Sy : Sx;
    if (HaveWindow && WinExt.X != 0 && WinExt.Y != 0)
      s *= vertical ? double(VpExt.Y) / WinExt.Y : double(VpExt.X) / WinExt.X;
    return Clamp(std::fabs(v * s));
  }
  // Infinite or NaN gives 0; other values are held to plus or minus 1e8 before rounding, so the
  // conversion to int cannot overflow.
  static int Clamp(double v) {
    if (!std::isfinite(v)) return 0;
    return int(std::lround(std::clamp(v, -1.0e8, 1.0e8)));
  }

  void Play(const uint8_t* data, size_t size) {
    TReader r{data, size};
    size_t off = 0;
    // The canvas state is saved here and restored after the loop; the picture starts with a
    // default pen and brush, while font and modes start as the canvas has them.
    const TPen pen = C.Pen;
    const TBrush brush = C.Brush;
    const TFont font = C.Font;
    const int align = C.TextAlign, arc = C.ArcDirection, fill = C.PolyFillMode, bk = C.BkMode;
    const TColor bkColor = C.BkColor;
    C.Pen = TPen();
    C.Brush = TBrush();
    // Each record starts with its type and its length, 8 bytes in all.
    while (r.Has(off, 8)) {
      const uint32_t type = r.U32(off), len = r.U32(off + 4);
      if (len < 8 || len % 4 != 0 || !r.Has(off, len)) break;  // a damaged record ends the picture
      // Each record gets its own reader starting at its first byte, so offsets inside it are
      // record-relative and bounded by its length.
      Record(type, TReader{data + off, len});
      // Playing stops at the end record even if more bytes follow.
      if (type == EMR_EOF) break;
      off += len;
    }
    C.Pen = pen;
    C.Brush = brush;
    C.Font = font;
    C.TextAlign = align, C.ArcDirection = arc, C.PolyFillMode = fill, C.BkMode = bk, C.BkColor = bkColor;
  }

private:
  // Points of a poly record: count at countOff, points (32- or 16-bit) at ptsOff.
  bool Points(const TReader& r, size_t countOff, size_t ptsOff, bool small, std::vector<TPoint>& pts) {
    if (!r.Has(countOff, 4)) return false;
    const uint32_t n = r.U32(countOff);
    const size_t each = small ? 4 : 8;
    // The count is checked against the bytes left after ptsOff divided by the point size, so
    // reading n points cannot pass the record; a ptsOff past the end leaves room for none.
    if (n > (r.Size - std::min(r.Size, ptsOff)) / each) return false;
    pts.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
      const size_t o = ptsOff + i * each;
      // 16-bit points are sign-extended before mapping.
      pts[i] = small ? Map(r.I16(o), r.I16(o + 2)) : Map(r.I32(o), r.I32(o + 4));
    }
    return true;
  }
  void PolyPoly(const TReader& r, bool small, bool polygon) {
    // The polygon count and point total sit at 24 and 28, with the per-polygon counts from 32.
    if (!r.Has(16, 16)) return;
    const uint32_t polys = r.U32(24), total = r.U32(28);
    const size_t each = small ? 4 : 8;
    // The count table, and then the points after it, must fit in the record.
    if (polys > (r.Size - 32) / 4) return;
    const size_t ptsOff = 32 + size_t(polys) * 4;
    if (total > (r.Size - ptsOff) / each) return;
    size_t at = 0;
    std::vector<TPoint> pts;
    for (uint32_t k = 0; k < polys; ++k) {
      const uint32_t n = r.U32(32 + size_t(k) * 4);
      // A polygon count larger than the points left ends the record; polygons already drawn stay
      // drawn.
      if (n > total - at) return;
      pts.clear();
      for (uint32_t i = 0; i < n; ++i, ++at) {
        const size_t o = ptsOff + at * each;
        pts.push_back(small ? Map(r.I16(o), r.I16(o + 2)) : Map(r.I32(o), r.I32(o + 4)));
      }
      if (polygon)
        C.Polygon(pts);
      else
        C.Polyline(pts);
    }
  }
  TRect Box(const TReader& r, size_t off) const {
    const TPoint a = Map(r.I32(off), r.I32(off + 4)), b = Map(r.I32(off + 8), r.I32(off + 12));
    return TRect(a.X, a.Y, b.X, b.Y);
  }
  void Select(uint32_t h) {
    // Indexes 0 to 4 are solid brushes from white to black, 5 a clear brush, 6 and 7 white and
    // black pens of width 1 that keep the mix mode, 8 a clear pen; other indexes change nothing.
    if (h & StockObject) {
      switch (h & 0xFF) {
        case 0: C.Brush = {clWhite, bsSolid}; break;
        case 1: C.Brush = {clSilver, bsSolid}; break;
        case 2: C.Brush = {clGray, bsSolid}; break;
        case 3: C.Brush = {RGBColor(64, 64, 64), bsSolid}; break;
        case 4: C.Brush = {clBlack, bsSolid}; break;
        case 5: C.Brush.Style = bsClear; break;
        case 6: C.Pen = {clWhite, 1, psSolid, C.Pen.Mode}; break;
        case 7: C.Pen = {clBlack, 1, psSolid, C.Pen.Mode}; break;
        case 8: C.Pen.Style = psClear; break;
        default: break;
      }
      return;
    }
    // An unknown or deleted handle changes nothing.
    auto it = Objects.find(h);
    if (it != Objects.end()) it->second.SelectInto(C);
  }

  void Record(uint32_t type, const TReader& r) {
    const size_t n = r.Size;
    switch (type) {
      case EMR_POLYBEZIER:
      case EMR_POLYGON:
      case EMR_POLYLINE:
      case EMR_POLYBEZIER16:
      case EMR_POLYGON16:
      case EMR_POLYLINE16:
      case EMR_POLYLINETO:
      case EMR_POLYLINETO16:
      case EMR_POLYBEZIERTO:
      case EMR_POLYBEZIERTO16: {
        // The 16-bit types follow the 32-bit ones in order: EMR_POLYLINETO16 (89) maps to 89 - 85
        // + 2 = 6, EMR_POLYLINETO.
        const bool small = type >= EMR_POLYBEZIER16;
        std::vector<TPoint> pts;
        if (!Points(r, 24, 28, small, pts)) return;
        const uint32_t base = small ? type - EMR_POLYBEZIER16 + EMR_POLYBEZIER : type;
        // The "to" types start at the current pen position and then move it to their last point.
        if (base == EMR_POLYLINETO || base == EMR_POLYBEZIERTO) pts.insert(pts.begin(), C.PenPos);
        if (base == EMR_POLYBEZIER || base == EMR_POLYBEZIERTO)
          C.PolyBezier(pts);
        else if (base == EMR_POLYGON)
          C.Polygon(pts);
        else
          C.Polyline(pts);
        if ((base == EMR_POLYLINETO || base == EMR_POLYBEZIERTO) && !pts.empty()) C.MoveTo(pts.back().X, pts.back().Y);
        return;
      }
      case EMR_POLYPOLYLINE:
      case EMR_POLYPOLYGON: PolyPoly(r, false, type == EMR_POLYPOLYGON); return;
      case EMR_POLYPOLYLINE16:
      case EMR_POLYPOLYGON16: PolyPoly(r, true, type == EMR_POLYPOLYGON16); return;
      case EMR_SETWINDOWEXTEX:
      case EMR_SETWINDOWORGEX:
      case EMR_SETVIEWPORTEXTEX:
      case EMR_SETVIEWPORTORGEX: {
        if (n < 16) return;
        const TPoint v(r.I32(8), r.I32(12));
        if (type == EMR_SETWINDOWEXTEX)
          WinExt = v;
        else if (type == EMR_SETWINDOWORGEX)
          WinOrg = v;
        else if (type == EMR_SETVIEWPORTEXTEX)
          VpExt = v;
        else
          VpOrg = v;
        // With no viewport extent yet, it takes the window extent, so a window extent alone maps
        // logical units one to one until a viewport extent arrives.
        if (type == EMR_SETWINDOWEXTEX && VpExt.X == 0) VpExt = v;
        HaveWindow = true;
        return;
      }
      case EMR_SETPIXELV:
        // Each record is used only when it is long enough for the fields read.
        if (n >= 20) {
          const TPoint p = Map(r.I32(8), r.I32(12));
          C.SetPixel(p.X, p.Y, TColor(r.U32(16) & 0xFFFFFF));
        }
        return;
      case EMR_SETBKMODE:
        if (n >= 12) C.BkMode = r.U32(8) == OPAQUE ? OPAQUE : TRANSPARENT;
        return;
      case EMR_SETPOLYFILLMODE:
        if (n >= 12) C.PolyFillMode = r.U32(8) == WINDING ? WINDING : ALTERNATE;
        return;
      case EMR_SETROP2:
        if (n >= 12) C.Pen.Mode = PenModeFromRop2(int(r.U32(8)));
        return;
      case EMR_SETTEXTALIGN:
        // Only the low 5 bits of the alignment are kept.
        if (n >= 12) C.TextAlign = int(r.U32(8) & 0x1F);
        return;
      case EMR_SETTEXTCOLOR:
        if (n >= 12) C.Font.Color = TColor(r.U32(8) & 0xFFFFFF);
        return;
      case EMR_SETBKCOLOR:
        if (n >= 12) C.BkColor = TColor(r.U32(8) & 0xFFFFFF);
        return;
      case EMR_SETARCDIRECTION:
        if (n >= 12) C.ArcDirection = r.U32(8) == AD_CLOCKWISE ? AD_CLOCKWISE : AD_COUNTERCLOCKWISE;
        return;
      case EMR_MOVETOEX:
      case EMR_LINETO:
        if (n >= 16) {
          const TPoint p = Map(r.I32(8), r.I32(12));
          if (type == EMR_MOVETOEX)
            C.MoveTo(p.X, p.Y);
          else
            C.LineTo(p.X, p.Y);
        }
        return;
      case EMR_SELECTOBJECT:
        if (n >= 12) Select(r.U32(8));
        return;
      case EMR_DELETEOBJECT:
        if (n >= 12) Objects.erase(r.U32(8));
        return;
      case EMR_CREATEPEN:
      case EMR_EXTCREATEPEN: {
        // The plain pen keeps style, width and colour at 12, 16, 24; the extended one at 28, 32, 40.
        const bool ext = type == EMR_EXTCREATEPEN;
        // The extended pen record has its fields further in, so it must be longer.
        if (n < (ext ? 52u : 28u)) return;
        TPlayObject o;
        o.Kind = TPlayObject::Pen;
        // The low 4 bits of the style: 0 to 5 map directly, 6 to psInsideFrame, anything else to
        // solid.
        const uint32_t style = r.U32(ext ? 28 : 12) & 0xF;
        o.PenValue.Style = style <= 5 ? TPenStyle(style) : style == 6 ? psInsideFrame : psSolid;
        // The width is scaled like a horizontal length and capped at 10000.
        o.PenValue.Width = std::min(Len(r.I32(ext ? 32 : 16), false), 10000);
        o.PenValue.Color = TColor(r.U32(ext ? 40 : 24) & 0xFFFFFF);
        // Creating under a handle already in use replaces the stored object.
        Objects[r.U32(8)] = o;
        return;
      }
      case EMR_CREATEBRUSHINDIRECT:
        if (n >= 24) {
          TPlayObject o;
          o.Kind = TPlayObject::Brush;
          const uint32_t style = r.U32(12), hatch = r.U32(20);
          o.BrushValue.Color = TColor(r.U32(16) & 0xFFFFFF);
          // Style 1 is clear; style 2 with a hatch of 0 to 5 becomes brush style hatch + 2, the
          // reverse of Sync; anything else is solid.
          o.BrushValue.Style = style == 1 ? bsClear : style == 2 && hatch <= 5 ? TBrushStyle(hatch + 2) : bsSolid;
          Objects[r.U32(8)] = o;
        }
        return;
      case EMR_EXTCREATEFONTINDIRECTW:
        if (n >= 104) {
          TPlayObject o;
          o.Kind = TPlayObject::Font;
          // The font starts from the canvas's current font, so whatever the record does not set
          // comes from it.
          TFont f = C.Font;
          // A negative height stays negative after scaling, and the result is held to plus or
          // minus 2000.
          f.SetHeight(std::clamp(r.I32(12) < 0 ? -Len(r.I32(12), true) : Len(r.I32(12), true), -2000, 2000));
          // The remainder keeps the escapement's size below 3600.
          f.Escapement = r.I32(20) % 3600;
          // A weight of 600 or more is bold; bytes 32 to 34 turn on italic, underline and
          // strike-out.
          f.Style = TFontStyles((r.I32(28) >= 600 ? fsBold : 0) | (r.P[32] ? fsItalic : 0) |
                                (r.P[33] ? fsUnderline : 0) | (r.P[34] ? fsStrikeOut : 0));
          f.Charset = r.P[35];
          std::u16string name;
          // The name is up to 32 UTF-16 units and stops at the first zero; an empty name keeps the
          // current one.
          for (size_t i = 0; i < 32; ++i) {
            const uint16_t ch = r.U16(40 + i * 2);
            if (ch == 0) break;
            name += char16_t(ch);
          }
          if (!name.empty()) f.Name = QString::fromStdU16String(name).toStdString();
          o.FontValue = f;
          Objects[r.U32(8)] = o;
        }
        return;
      case EMR_ELLIPSE:
      case EMR_RECTANGLE:
        if (n >= 24) {
          // Both corners are mapped through the scaling and the window mapping.
          const TRect b = Box(r, 8);
          if (type == EMR_ELLIPSE)
            C.Ellipse(b);
          else
            C.Rectangle(b);
        }
        return;
      case EMR_ROUNDRECT:
        if (n >= 32) {
          const TRect b = Box(r, 8);
          // Corner sizes are scaled apart, by the horizontal and the vertical factor.
          C.RoundRect(b.Left, b.Top, b.Right, b.Bottom, Len(r.I32(24), false), Len(r.I32(28), true));
        }
        return;
      case EMR_ARC:
      case EMR_CHORD:
      case EMR_PIE:
        if (n >= 40) {
          const TRect b = Box(r, 8);
          const TPoint s = Map(r.I32(24), r.I32(28)), e = Map(r.I32(32), r.I32(36));
          if (type == EMR_ARC)
            C.Arc(b.Left, b.Top, b.Right, b.Bottom, s.X, s.Y, e.X, e.Y);
          else if (type == EMR_CHORD)
            C.Chord(b.Left, b.Top, b.Right, b.Bottom, s.X, s.Y, e.X, e.Y);
          else
            C.Pie(b.Left, b.Top, b.Right, b.Bottom, s.X, s.Y, e.X, e.Y);
        }
        return;
      case EMR_EXTFLOODFILL:
        if (n >= 24) {
          const TPoint p = Map(r.I32(8), r.I32(12));
          C.FloodFill(p.X, p.Y, TColor(r.U32(16) & 0xFFFFFF), r.U32(20) == 1 ? fsSurface : fsBorder);
        }
        return;
      case EMR_EXTTEXTOUTW: {
        if (n < 76) return;
        const uint32_t chars = r.U32(44), offString = r.U32(48);
        // At most 100000 characters, and the string must lie inside the record.
        if (chars > 100000 || !r.Has(offString, size_t(chars) * 2)) return;
        std::u16string s;
        for (uint32_t i = 0; i < chars; ++i) s += char16_t(r.U16(offString + i * 2));
        // Only the reference point and the string are read from the record.
        const TPoint p = Map(r.I32(36), r.I32(40));
        C.TextOut(p.X, p.Y, QString::fromStdU16String(s));
        return;
      }
      case EMR_STRETCHDIBITS: {
        if (n < 80) return;
        const int32_t xd = r.I32(24), yd = r.I32(28), xs = r.I32(32), ys = r.I32(36), cxs = r.I32(40), cys = r.I32(44);
        const uint32_t offBmi = r.U32(48), cbBmi = r.U32(52), offBits = r.U32(56), cbBits = r.U32(60), rop = r.U32(68);
        const int32_t cxd = r.I32(72), cyd = r.I32(76);
        // Only uncompressed 24- and 32-bit bitmaps are played from this record.
        if (cbBmi < 40 || !r.Has(offBmi, 40) || !r.Has(offBits, cbBits)) return;
        const int32_t w = r.I32(offBmi + 4), h = r.I32(offBmi + 8);
        const uint16_t bpp = r.U16(offBmi + 14);
        const uint32_t compression = r.U32(offBmi + 16);
        if (w <= 0 || h == 0 || w > 30000 || std::abs(h) > 30000 || compression != 0 || (bpp != 24 && bpp != 32))
          return;
        const int rows = std::abs(h);
        const uint64_t stride = ((uint64_t(w) * bpp + 31) / 32) * 4;
        if (stride * uint64_t(rows) > cbBits) return;
        const TPoint a = Map(xd, yd), b = Map(int64_t(xd) + cxd, int64_t(yd) + cyd);
        // Source rows count from the bottom of the bitmap.
        const int64_t top = int64_t(rows) - ys - cys;
        TRect from;
        if (!SourcePart(xs, top, cxs, cys, from)) return;
        // Reads the bitmap's pixel (x, y), top row first, as an opaque 0xAARRGGBB value from its
        // blue, green, red bytes.
        const auto pixel = [&](int x, int y) {
          const uint8_t* px = r.P + offBits + size_t(h > 0 ? rows - 1 - y : y) * stride + size_t(x) * (bpp / 8);
          return 0xFF000000u | uint32_t(px[2]) << 16 | uint32_t(px[1]) << 8 | px[0];
        };
        // The whole bitmap is built only when DrawBitmap cannot make its reduced copy.
        DrawBitmap(r, TRect(a.X, a.Y, b.X, b.Y), from, w, rows, rop, pixel, [&] {
          QImage img(w, rows, QImage::Format_RGB32);
          for (int y = 0; y < rows; ++y) {
            uint32_t* out = reinterpret_cast<uint32_t*>(img.scanLine(y));
            for (int x = 0; x < w; ++x) out[x] = pixel(x, y);
          }
          return img;
        });
        return;
      }
      case EMR_ALPHABLEND: {
        // A picture with pixels left out (alpha 0) or see-through: drawn over what lies under it.
        if (n < 108) return;
        const int32_t xd = r.I32(24), yd = r.I32(28), cxd = r.I32(32), cyd = r.I32(36);
        const int32_t xs = r.I32(44), ys = r.I32(48), cxs = r.I32(100), cys = r.I32(104);
        // The recorder writes the bytes 0, 0, 255, 1 here: the top byte 1 sets ownAlpha and byte 2
        // gives a constant of 255.
        const bool ownAlpha = (r.U32(40) >> 24 & 0xFF) != 0;
        const int constant = int(r.U32(40) >> 16 & 0xFF);
        const uint32_t offBmi = r.U32(84);
        if (!r.Has(offBmi, 12)) return;
        const int32_t w = r.I32(offBmi + 4), h = r.I32(offBmi + 8);
        const TPoint a = Map(xd, yd), b = Map(int64_t(xd) + cxd, int64_t(yd) + cyd);
        // The height's absolute value is taken in 64 bits, so the lowest int32 value cannot
        // overflow, and then held to INT32_MAX.
        const int rows = int(std::min<int64_t>(std::llabs(int64_t(h)), INT32_MAX));
        TRect from;
        if (!SourcePart(xs, ys, cxs, cys, from)) return;
        // No pixel reader is given, so DrawBitmap picks its pixels from the decoded whole image;
        // the copy mode is source copy.
        DrawBitmap(r, TRect(a.X, a.Y, b.X, b.Y), from, w, rows, cmSrcCopy, nullptr,
                   [&] {
                     QImage img;
                     if (!DecodeDib(r, offBmi, r.U32(88), r.U32(92), r.U32(96), img, ownAlpha)) return QImage();
                     // A constant below 255 scales every pixel by constant / 255 through the
                     // painter's opacity: 128 gives about half.
                     if (constant < 255) {
                       img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
                       QImage faded(img.size(), QImage::Format_ARGB32_Premultiplied);
                       faded.fill(Qt::transparent);
                       QPainter p(&faded);
                       p.setOpacity(constant / 255.0);
                       p.drawImage(0, 0, img);
                       p.end();
                       img = faded;
                     }
                     // Non-premultiplied ARGB32 is the format DrawBitmap checks before calling
                     // PlainWhereOpaque.
                     return img.convertToFormat(QImage::Format_ARGB32);
                   });
        return;
      }
      default: return;  // other records (and the header and end) draw nothing here
    }
  }

  // The part of a bitmap a record draws: left, top, width and height as the record gives them,
  // summed in 64 bits. No bitmap a record holds is wider or taller than 30,000 pixels: a part
  // whose sides lie beyond 2^30 either way cannot show a pixel of it, and the record is skipped
  // as a damaged one (its sides, summed in int, wrapped around and sent the reads far outside the
  // record). Within that, the drawing reads only the pixels of the part that lie in the bitmap.
  static bool SourcePart(int64_t left, int64_t top, int64_t width, int64_t height, TRect& part) {
    constexpr int64_t most = int64_t(1) << 30;
    for (const int64_t v : {left, top, left + width, top + height})
      if (v < -most || v > most) return false;
    // After the range check every sum fits in an int.
    part = TRect(int(left), int(top), int(left + width), int(top + height));
    return true;
  }

  // Draws the bitmap of record r (bw x bh pixels; from: the part drawn, top row first) into dest.
  // On a raster canvas, a part inside the bitmap drawn not mirrored is made of the pixels the
  // canvas picks for the drawn rectangle (along a side drawn smaller than the part: the picked
  // ones; otherwise every one): the same pixels land on the canvas, made once for every copy of
  // the picture drawn at this size and kept for the repaints. They are read straight from the
  // record when pixel reads them (pixel(x, y): the bitmap's pixel, top row first), else picked
  // from the whole bitmap. Elsewhere (a printer, a metafile being recorded) the whole bitmap goes
  // down as it is.
  template <class TPixel, class TWhole>
  void DrawBitmap(const TReader& r, const TRect& dest, const TRect& from, int bw, int bh, TCopyMode rop,
                  const TPixel& pixel, const TWhole& whole) {
    // Destination and part sizes in 64 bits, since a coordinate difference may pass the int range.
    const int64_t dw = int64_t(dest.Right) - dest.Left, dh = int64_t(dest.Bottom) - dest.Top;
    const int64_t cw = int64_t(from.Right) - from.Left, ch = int64_t(from.Bottom) - from.Top;
    // The whole bitmap is drawn when the canvas is not a raster one, there is no shared buffer,
    // the bitmap is over 30000 pixels, or the part or destination is empty or lies outside the
    // bitmap.
    if (!C.Image() || !Shared || bw > 30000 || bh > 30000 || cw <= 0 || ch <= 0 || from.Left < 0 || from.Top < 0 ||
        from.Right > bw || from.Bottom > bh || dw <= 0 || dh <= 0) {
      // Each whole decoding is counted, as is each reduced copy made below.
      ++BitmapDecodings;
      const QImage img = whole();
      if (!img.isNull()) C.StretchBltImage(dest, img, from, rop);
      return;
    }
    // The copy takes the smaller of drawn size and part size per side: a 400-wide part drawn 100
    // wide picks columns 0, 4, 8 and on; drawn 800 wide it keeps all 400.
    const int mw = int(std::min(dw, cw)), mh = int(std::min(dh, ch));
    // The cache key is the record's offset in the shared buffer with the copy's size, so each
    // drawn size gets a copy of its own.
    const size_t offset = size_t(r.P - Shared->data());
    QImage made = FindPlayedBitmap(*Shared, offset, mw, mh);
    if (made.isNull()) {
      ++BitmapDecodings;
      std::vector<int> cols(static_cast<size_t>(mw), 0);
      for (int x = 0; x < mw; ++x) cols[size_t(x)] = from.Left + int(mw == cw ? x : int64_t(x) * cw / dw);
      const auto row = [&](int y) { return from.Top + int(mh == ch ? y : int64_t(y) * ch / dh); };
      if constexpr (std::is_same_v<TPixel, std::nullptr_t>) {
        const QImage img = whole();
        // A decoded image whose size differs from the record's is not drawn at all.
        if (img.isNull() || img.width() != bw || img.height() != bh) return;
        made = QImage(mw, mh, img.format());
        for (int y = 0; y < mh; ++y) {
          const uint32_t* in = reinterpret_cast<const uint32_t*>(img.constScanLine(row(y)));
          uint32_t* out = reinterpret_cast<uint32_t*>(made.scanLine(y));
          for (int x = 0; x < mw; ++x) out[x] = in[cols[size_t(x)]];
        }
        // ARGB32 copies whose pixels are only opaque or fully left out become plain images.
        if (made.format() == QImage::Format_ARGB32) PlainWhereOpaque(made);
      } else {
        made = QImage(mw, mh, QImage::Format_RGB32);
        for (int y = 0; y < mh; ++y) {
          const int sy = row(y);
          uint32_t* out = reinterpret_cast<uint32_t*>(made.scanLine(y));
          for (int x = 0; x < mw; ++x) out[x] = pixel(cols[size_t(x)], sy);
        }
      }
      KeepPlayedBitmap(*Shared, offset, made);
    }
    const QString left = made.text(kLeftOutColour);
    // The left-out colour, when set, is drawn as the transparent colour.
    C.StretchBltImage(dest, made, TRect(0, 0, mw, mh), rop, left.isEmpty() ? clNone : TColor(left.toUInt()));
  }

  // A picture whose pixels are either opaque or left out is drawn as a copy (the canvas copies
  // whole rows): opaque throughout, as a plain picture; else with a colour none of its opaque
  // pixels has in the pixels left out, that colour named in the picture's text kLeftOutColour.
  // The same pixels land on the canvas as from the blending.
  static constexpr const char* kLeftOutColour = "LeftOutColour";
  static void PlainWhereOpaque(QImage& img) {
    // 2^18 words of 64 bits give 2^24 bits, one for each 24-bit colour.
    std::vector<uint64_t> shown(size_t(1) << 18);  // a bit for each 24-bit colour
    bool leftOut = false;
    for (int y = 0; y < img.height(); ++y) {
      const uint32_t* in = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
      for (int x = 0; x < img.width(); ++x) {
        const uint32_t a = in[x] >> 24, rgb = in[x] & 0xFFFFFFu;
        if (a == 0)
          leftOut = true;
        else if (a == 255)
          shown[rgb >> 6] |= uint64_t(1) << (rgb & 63);
        else
          return;  // see-through: blended
      }
    }
    uint32_t key = 0;
    if (leftOut) {
      size_t word = 0;
      while (word < shown.size() && shown[word] == ~uint64_t(0)) ++word;
      if (word == shown.size()) return;  // every colour shown: blended
      key = uint32_t(word * 64 + size_t(std::countr_one(shown[word])));
      // Left-out pixels become opaque pixels of the key colour, which no shown pixel has.
      for (int y = 0; y < img.height(); ++y) {
        uint32_t* px = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
          if (px[x] >> 24 == 0) px[x] = 0xFF000000u | key;
      }
    }
    // Every alpha byte is now 255, so the pixels are relabelled as RGB32 without conversion.
    img.reinterpretAsFormat(QImage::Format_RGB32);
    // The key is named by its red, green and blue values as a TColor.
    if (leftOut)
      img.setText(kLeftOutColour, QString::number(uint32_t(RGBColor(int(key >> 16 & 0xFF), int(key >> 8 & 0xFF), int(key & 0xFF)))));
  }

  TCanvas& C;
  // The buffer bitmaps are cached against; null turns the cache off.
  const TSharedBytes* Shared = nullptr;
  // Scale and offset that fit the recording's bounds into the destination rectangle.
  double Sx = 1, Sy = 1, Ox = 0, Oy = 0;
  bool HaveWindow = false;
  // Window and viewport set by the records, used by Map and Len once HaveWindow is set.
  TPoint WinOrg, WinExt, VpOrg, VpExt;
  // Created objects by handle, filled by create records and emptied by delete records.
  std::map<uint32_t, TPlayObject> Objects;
};

}  // namespace

// ---- TMetafile --------------------------------------------------------------------------------

void TMetafile::Clear() {
  // Only the records and size are reset; Enhanced and Inch keep their values.
  Records.clear();
  MMWidthPixels = MMHeightPixels = 0;
}

void TMetafile::LoadEnhanced(const uint8_t* data, size_t size) {
  TReader r{data, size};
  // At least 88 bytes, a header record type, and the signature at offset 40.
  if (!r.Has(0, 88) || r.U32(0) != EMR_HEADER || r.U32(40) != EmfSignature)
    throw EMetafileError("Not an enhanced metafile");
  const uint32_t headerSize = r.U32(4);
  // The header's own size must be a multiple of 4, at least 88, and within the data.
  if (headerSize < 88 || headerSize % 4 != 0 || headerSize > size)
    throw EMetafileError("The metafile header is damaged");
  // The picture's size from its frame (0.01 mm) at this picture's resolution.
  const int32_t fl = r.I32(24), ft = r.I32(28), fr = r.I32(32), fb = r.I32(36);
  // The frame is inclusive in 0.01 mm: 0 to 2539 is 2540, one inch.
  const int64_t fw = int64_t(fr) - fl + 1, fh = int64_t(fb) - ft + 1;
  if (fw <= 0 || fh <= 0 || fw > 100000000 || fh > 100000000)
    throw EMetafileError("The metafile frame is empty or too large");
  // The file length comes from the header at offset 48, held to the data given and never shorter
  // than the header.
  const size_t bytes = std::min<size_t>(size, r.U32(48));
  Records.assign(data, data + std::max<size_t>(bytes, headerSize));
  Enhanced = true;
  // A frame of 2540 gives exactly Inch pixels.
  MMWidthPixels = int(std::lround(fw * Inch / 2540.0));
  MMHeightPixels = int(std::lround(fh * Inch / 2540.0));
}

void TMetafile::LoadFromStream(TStream& stream) {
  const int64_t n = stream.Remaining();
  // Empty streams and streams over 2^30 bytes are refused.
  if (n <= 0 || n > (int64_t(1) << 30)) throw EMetafileError("The metafile is empty or too large");
  std::vector<uint8_t> data(static_cast<size_t>(n));
  stream.ReadBuffer(data.data(), n);
  // The first 32-bit word decides the format: a header record type means enhanced, anything else
  // is read as the old format.
  if (data.size() >= 4 && TReader{data.data(), data.size()}.U32(0) == EMR_HEADER)
    LoadEnhanced(data.data(), data.size());
  else
    LoadOld(data.data(), data.size());
}

void TMetafile::SaveToStream(TStream& stream) {
  if (Enhanced) {
    // Enhanced pictures are saved as their records, unchanged.
    stream.WriteBuffer(Records.data(), int64_t(Records.size()));
  } else {
    // Otherwise the records are rewritten in the old format.
    const std::vector<uint8_t> old = OldFileImage();
    stream.WriteBuffer(old.data(), int64_t(old.size()));
  }
}

namespace {
void Play(const uint8_t* data, size_t size, TCanvas& canvas, const TRect& rect, const TSharedBytes* shared) {
  TReader r{data, size};
  // Data that does not start with a header record draws nothing.
  if (!r.Has(0, 88) || r.U32(0) != EMR_HEADER) return;
  // The header's bounds at offsets 8 to 20, the inclusive rectangle the player fits into rect.
  const TRect bounds(r.I32(8), r.I32(12), r.I32(16), r.I32(20));
  TPlayer player(canvas, rect, bounds, shared);
  player.Play(data, size);
}
}  // namespace

void TMetafile::Draw(TCanvas& canvas, const TRect& rect) {
  // Passing Records as the shared buffer lets bitmaps be cached by their offset in it.
  Play(Records.data(), Records.size(), canvas, rect, &Records);
}

void PlayEnhancedRecords(const uint8_t* data, size_t size, TCanvas& canvas, const TRect& rect) {
  // No shared buffer, so bitmaps are drawn whole each time and nothing is cached.
  Play(data, size, canvas, rect, nullptr);
}

// Read from the shared counter; both whole decodings and reduced copies add to it.
uint64_t PlayedBitmapDecodings() { return BitmapDecodings; }

// ---- TMetafileCanvas ----------------------------------------------------------------------------

TMetafileCanvas::TMetafileCanvas(TMetafile& metafile, int width, int height, int ppi)
    : TCanvas(std::make_unique<TMetafileRecorder>(std::max(1, width), std::max(1, height), std::max(1, ppi))),
      Target(metafile) {
  // The canvas gets the same resolution as the recorder, clamped to at least 1.
  SetPixelsPerInch(std::max(1, ppi));
}

TMetafileCanvas::~TMetafileCanvas() {
  // Finish may throw, and a destructor must not let it escape, so any exception is dropped.
  try {
    Finish();
  } catch (...) {}
}

void TMetafileCanvas::Finish() {
  // Only the first call hands the records over; later calls do nothing.
  if (Finished) return;
  Finished = true;
  // The constructor always installs a TMetafileRecorder, so this cast matches the back-end.
  auto& recorder = static_cast<TMetafileRecorder&>(Backend());
  Target.Records = recorder.Finish();
  Target.Enhanced = true;
  // The metafile's resolution and pixel size are the recording's.
  Target.Inch = recorder.PixelsPerInch();
  Target.MMWidthPixels = recorder.Width();
  Target.MMHeightPixels = recorder.Height();
}

// ---- The old placeable format --------------------------------------------------------------------

namespace {
enum : uint16_t {
  META_EOF = 0x0000,
  META_SETBKCOLOR = 0x0201,
  META_SETBKMODE = 0x0102,
  META_SETROP2 = 0x0104,
  META_SETPOLYFILLMODE = 0x0106,
  META_SETTEXTALIGN = 0x012E,
  META_SETTEXTCOLOR = 0x0209,
  META_SETWINDOWORG = 0x020B,
  META_SETWINDOWEXT = 0x020C,
  META_LINETO = 0x0213,
  META_MOVETO = 0x0214,
  META_ARC = 0x0817,
  META_ELLIPSE = 0x0418,
  META_PIE = 0x081A,
  META_RECTANGLE = 0x041B,
  META_ROUNDRECT = 0x061C,
  META_SETPIXEL = 0x041F,
  META_TEXTOUT = 0x0521,
  META_POLYGON = 0x0324,
  META_POLYLINE = 0x0325,
  META_CHORD = 0x0830,
  META_POLYPOLYGON = 0x0538,
  META_SELECTOBJECT = 0x012D,
  META_DELETEOBJECT = 0x01F0,
  META_CREATEPENINDIRECT = 0x02FA,
  META_CREATEBRUSHINDIRECT = 0x02FC,
  META_CREATEFONTINDIRECT = 0x02FB,
  META_EXTFLOODFILL = 0x0548,
  META_DIBSTRETCHBLT = 0x0B41,
  META_STRETCHDIB = 0x0F43,
};
constexpr uint32_t PlaceableKey = 0x9AC6CDD7u;

// Holds a value to the 16-bit range: 40000 becomes 32767.
int16_t Short(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32768, 32767)); }

// Writes old-style records from the enhanced ones; coordinates are the recording's pixels.
class TOldWriter {
public:
  std::vector<uint8_t> Out;
  // Size in 16-bit words of the largest record written, needed for the standard header.
  uint32_t MaxRecord = 0;
  uint16_t Objects = 0;

  void Rec(uint16_t fn, std::initializer_list<int> words) { Rec(fn, std::vector<int>(words)); }
  void Rec(uint16_t fn, const std::vector<int>& words) {
    // Length in 16-bit words: two for the length, one for the function, one per argument, so two
    // arguments give 5.
    const uint32_t size = uint32_t(3 + words.size());
    W32(size), W16(fn);
    for (int w : words) W16(uint16_t(w));
    MaxRecord = std::max(MaxRecord, size);
  }
  // A bitmap stretched from its source rectangle (xs, ys from the bitmap's bottom row, as in the
  // file) into the destination, as a 24-bit bottom-up bitmap.
  // The values are a record's, or sums of them in 64 bits; each is held to the format's 16 bits.
  void StretchDib(uint32_t rop, int64_t xs, int64_t ys, int64_t cxs, int64_t cys, int64_t xd, int64_t yd, int64_t cxd,
                  int64_t cyd, const QImage& img) {
    const int w = img.width(), h = img.height();
    // 24-bit rows pad to 4 bytes: 5 pixels take 15 bytes, so the stride is 16.
    const uint32_t stride = (uint32_t(w) * 3 + 3) & ~3u, bits = stride * uint32_t(h);
    // 28 fixed bytes (length, function, copy mode, colour use, eight values), the 40-byte header
    // and the pixels, counted in words.
    const uint32_t size = (28 + 40 + bits) / 2;
    W32(size), W16(META_STRETCHDIB);
    W32(rop), W16(0);  // the colours are RGB values
    // The values go in reverse order, heights before widths and y before x, as the format stores
    // them.
    for (const int64_t v : {cys, cxs, ys, xs, cyd, cxd, yd, xd}) W16(uint16_t(Short(v)));
    W32(40), W32(uint32_t(w)), W32(uint32_t(h)), W16(1), W16(24), W32(0), W32(bits), W32(0), W32(0), W32(0), W32(0);
    Out.reserve(Out.size() + bits);
    for (int y = h - 1; y >= 0; --y) {
      const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
      for (int x = 0; x < w; ++x) {
        Out.push_back(uint8_t(qBlue(row[x]))), Out.push_back(uint8_t(qGreen(row[x]))),
            Out.push_back(uint8_t(qRed(row[x])));
      }
      // Zeros pad each row up to the stride.
      for (uint32_t pad = uint32_t(w) * 3; pad < stride; ++pad) Out.push_back(0);
    }
    MaxRecord = std::max(MaxRecord, size);
  }
  void W16(uint16_t v) { Out.push_back(uint8_t(v)), Out.push_back(uint8_t(v >> 8)); }
  void W32(uint32_t v) { W16(uint16_t(v)), W16(uint16_t(v >> 16)); }
};
}  // namespace

std::vector<uint8_t> TMetafile::OldFileImage() const {
  // The old format has object objectTable that are reused: every object is created, selected and deleted
  // again once it is replaced. Slot 0 pens, 1 brushes, 2 fonts.
  TOldWriter w;
  TReader r{Records.data(), Records.size()};
  // Kind 0 is a pen, 1 a brush, 2 a font; the words are the arguments of the create record,
  // written only when the object is selected.
  std::map<uint32_t, std::pair<int, std::vector<int>>> objects;  // handle -> (kind, words)
  // Table slot of the object currently selected for each kind, -1 when none; slotUsed marks which
  // of the three slots are taken.
  int slotOf[3] = {-1, -1, -1};
  bool slotUsed[3] = {false, false, false};
  auto poly = [&](uint16_t fn, const TReader& rec, size_t countOff, size_t ptsOff) {
    if (!rec.Has(countOff, 4)) return;
    const uint32_t n = rec.U32(countOff);
    // At most 8000 points, all within the record.
    if (n > 8000 || n > (rec.Size - std::min(rec.Size, ptsOff)) / 8) return;
    std::vector<int> words{int(n)};
    for (uint32_t i = 0; i < n; ++i)
      words.push_back(Short(rec.I32(ptsOff + i * 8))), words.push_back(Short(rec.I32(ptsOff + i * 8 + 4)));
    w.Rec(fn, words);
  };
  if (r.Has(0, 88)) {
    // Window origin 0,0 and an extent equal to the pixel size, y before x, so the recorded pixel
    // coordinates carry over unchanged.
    w.Rec(META_SETWINDOWORG, {0, 0});
    w.Rec(META_SETWINDOWEXT, {Short(MMHeightPixels), Short(MMWidthPixels)});
    // Records start right after the header, at the header's own stated size.
    size_t off = r.U32(4);
    while (r.Has(off, 8)) {
      const uint32_t type = r.U32(off), len = r.U32(off + 4);
      if (len < 8 || len % 4 || !r.Has(off, len)) break;
      const TReader rec{Records.data() + off, len};
      // Raw 32-bit fields, and coordinates held to the old format's 16 bits.
      auto at = [&](size_t o) { return len >= o + 4 ? rec.I32(o) : 0; };
      auto c = [&](size_t o) { return int(Short(at(o))); };
      switch (type) {
        // Old records take their coordinates in reverse order, y first.
        case EMR_MOVETOEX: w.Rec(META_MOVETO, {c(12), c(8)}); break;
        case EMR_LINETO: w.Rec(META_LINETO, {c(12), c(8)}); break;
        case EMR_POLYLINE: poly(META_POLYLINE, rec, 24, 28); break;
        case EMR_POLYGON: poly(META_POLYGON, rec, 24, 28); break;
        case EMR_POLYBEZIER: {
          // Flattened: the old format has no curves of this kind.
          std::vector<TPoint> pts;
          const uint32_t n = len >= 28 ? rec.U32(24) : 0;
          if (n > (len - 28) / 8) break;
          for (uint32_t i = 0; i < n; ++i) pts.emplace_back(rec.I32(28 + i * 8), rec.I32(32 + i * 8));
          // Flattened to at most 8000 points and written as a polyline.
          const std::vector<TPoint> flat = TCanvas::BezierPoints(pts.data(), int(pts.size()), nullptr, 8000);
          std::vector<int> words{int(std::min<size_t>(flat.size(), 8000))};
          for (size_t i = 0; i < flat.size() && i < 8000; ++i)
            words.push_back(Short(flat[i].X)), words.push_back(Short(flat[i].Y));
          w.Rec(META_POLYLINE, words);
          break;
        }
        case EMR_POLYPOLYLINE:
        case EMR_POLYPOLYGON: {
          if (len < 32) break;
          const uint32_t polys = rec.U32(24), total = rec.U32(28);
          // The count table, then the points, must fit after the 32 fixed bytes.
          if (polys > (len - 32) / 4 || total > (len - 32 - polys * 4) / 8) break;
          size_t at2 = 0;
          for (uint32_t k = 0; k < polys; ++k) {
            const uint32_t n = rec.U32(32 + k * 4);
            // A polygon with more points than remain, or over 8000, ends the record; polygons
            // already written stay.
            if (n > total - at2 || n > 8000) break;
            std::vector<int> words{int(n)};
            for (uint32_t i = 0; i < n; ++i, ++at2) {
              const size_t o = 32 + polys * 4 + at2 * 8;
              words.push_back(Short(rec.I32(o))), words.push_back(Short(rec.I32(o + 4)));
            }
            w.Rec(type == EMR_POLYPOLYGON ? META_POLYGON : META_POLYLINE, words);
          }
          break;
        }
        case EMR_RECTANGLE: w.Rec(META_RECTANGLE, {c(20), c(16), c(12), c(8)}); break;
        case EMR_ELLIPSE: w.Rec(META_ELLIPSE, {c(20), c(16), c(12), c(8)}); break;
        case EMR_ROUNDRECT: w.Rec(META_ROUNDRECT, {c(28), c(24), c(20), c(16), c(12), c(8)}); break;
        case EMR_ARC:
        case EMR_CHORD:
        case EMR_PIE:
          w.Rec(type == EMR_ARC     ? META_ARC
                : type == EMR_CHORD ? META_CHORD
                                    : META_PIE,
                {c(36), c(32), c(28), c(24), c(20), c(16), c(12), c(8)});
          break;
        // The colour is split into its low and high 16-bit words.
        case EMR_SETPIXELV: w.Rec(META_SETPIXEL, {at(16) & 0xFFFF, (at(16) >> 16) & 0xFFFF, c(12), c(8)}); break;
        case EMR_SETBKMODE: w.Rec(META_SETBKMODE, {at(8)}); break;
        case EMR_SETROP2: w.Rec(META_SETROP2, {at(8)}); break;
        case EMR_SETPOLYFILLMODE: w.Rec(META_SETPOLYFILLMODE, {at(8)}); break;
        case EMR_SETTEXTALIGN: w.Rec(META_SETTEXTALIGN, {at(8)}); break;
        case EMR_SETTEXTCOLOR: w.Rec(META_SETTEXTCOLOR, {at(8) & 0xFFFF, (at(8) >> 16) & 0xFFFF}); break;
        case EMR_SETBKCOLOR: w.Rec(META_SETBKCOLOR, {at(8) & 0xFFFF, (at(8) >> 16) & 0xFFFF}); break;
        case EMR_EXTFLOODFILL:
          w.Rec(META_EXTFLOODFILL, {at(20), at(16) & 0xFFFF, (at(16) >> 16) & 0xFFFF, c(12), c(8)});
          break;
        case EMR_STRETCHDIBITS: {
          // Pictures and image objects: the bitmap goes along as an old-style stretched bitmap.
          if (len < 80) break;
          QImage img;
          if (!DecodeDib(rec, rec.U32(48), rec.U32(52), rec.U32(56), rec.U32(60), img)) break;
          int64_t ys = rec.I32(36);
          const int64_t cys = rec.I32(44);
          // A top-down bitmap counts its source rows from the top; the one written counts from the
          // bottom.
          if (rec.I32(rec.U32(48) + 8) < 0) ys = img.height() - ys - cys;
          w.StretchDib(rec.U32(68), rec.I32(32), ys, rec.I32(40), cys, rec.I32(24), rec.I32(28), rec.I32(72),
                       rec.I32(76), img);
          break;
        }
        case EMR_ALPHABLEND: {
          // The old format has no see-through pixels: the picture goes along over white.
          if (len < 108) break;
          QImage img;
          if (!DecodeDib(rec, rec.U32(84), rec.U32(88), rec.U32(92), rec.U32(96), img, true)) break;
          // Composited over white, so see-through pixels take white's blend.
          QImage opaque(img.size(), QImage::Format_RGB32);
          opaque.fill(Qt::white);
          QPainter(&opaque).drawImage(0, 0, img);
          // Source rows count from the top here; the bitmap written counts them from the bottom.
          const int64_t ys = int64_t(opaque.height()) - rec.I32(48) - rec.I32(104);
          w.StretchDib(0x00CC0020, rec.I32(44), ys, rec.I32(100), rec.I32(104), rec.I32(24), rec.I32(28), rec.I32(32),
                       rec.I32(36), opaque);
          break;
        }
        case EMR_CREATEPEN:
          // Style, width, a zero word, and the colour as low and high words.
          if (len >= 28) objects[rec.U32(8)] = {0, {at(12), c(16), 0, at(24) & 0xFFFF, (at(24) >> 16) & 0xFFFF}};
          break;
        case EMR_CREATEBRUSHINDIRECT:
          if (len >= 24) objects[rec.U32(8)] = {1, {at(12), at(16) & 0xFFFF, (at(16) >> 16) & 0xFFFF, at(20)}};
          break;
        case EMR_EXTCREATEFONTINDIRECTW:
          if (len >= 104) {
            std::vector<int> words{c(12), c(16), at(20), at(24), at(28)};
            // Bytes 32 to 39 of the font record go over in pairs, one word for each pair.
            words.push_back(rec.P[32] | rec.P[33] << 8);
            words.push_back(rec.P[34] | rec.P[35] << 8);
            words.push_back(rec.P[36] | rec.P[37] << 8);
            words.push_back(rec.P[38] | rec.P[39] << 8);
            std::string name;
            for (size_t i = 0; i < 31; ++i) {
              const uint16_t ch = rec.U16(40 + i * 2);
              if (ch == 0) break;
              // Characters above 255 become '?'.
              name += char(ch < 256 ? ch : '?');
            }
            // Padded to 32 bytes, giving 16 name words.
            name.resize(32, '\0');
            for (size_t i = 0; i < 32; i += 2) words.push_back(uint8_t(name[i]) | uint8_t(name[i + 1]) << 8);
            objects[rec.U32(8)] = {2, words};
          }
          break;
        case EMR_SELECTOBJECT: {
          auto it = objects.find(len >= 12 ? rec.U32(8) : 0);
          if (it == objects.end()) break;
          const int kind = it->second.first;
          // Deleting the same kind's previous object first frees its slot for the new one.
          if (slotOf[kind] >= 0) {
            w.Rec(META_DELETEOBJECT, {slotOf[kind]});
            slotUsed[slotOf[kind]] = false;
          }
          const uint16_t fn = kind == 0   ? META_CREATEPENINDIRECT
                              : kind == 1 ? META_CREATEBRUSHINDIRECT
                                          : META_CREATEFONTINDIRECT;
          // Objects are created only when selected, so one never selected does not appear in the
          // file.
          w.Rec(fn, it->second.second);
          // A new object takes the lowest free slot of the table.
          int slot = 0;
          while (slotUsed[slot]) ++slot;
          // A pen in slot 0 and a brush in slot 1: a new pen frees slot 0, and slot 0 is taken
          // again.
          slotUsed[slot] = true;
          slotOf[kind] = slot;
          w.Rec(META_SELECTOBJECT, {slot});
          break;
        }
        case EMR_EXTTEXTOUTW: {
          if (len < 76) break;
          const uint32_t chars = rec.U32(44), offString = rec.U32(48);
          // At most 4000 characters, and the string must fit in the record.
          if (chars > 4000 || !rec.Has(offString, size_t(chars) * 2)) break;
          std::string s;
          for (uint32_t i = 0; i < chars; ++i) {
            const uint16_t ch = rec.U16(offString + i * 2);
            s += char(ch < 256 ? ch : '?');
          }
          // An odd-length string gets a zero byte so it packs into whole words.
          if (s.size() % 2) s += '\0';
          std::vector<int> words{int(chars)};
          for (size_t i = 0; i < s.size(); i += 2) words.push_back(uint8_t(s[i]) | uint8_t(s[i + 1]) << 8);
          // The position follows the string, y first.
          words.push_back(c(40)), words.push_back(c(36));
          w.Rec(META_TEXTOUT, words);
          break;
        }
        default: break;
      }
      if (type == EMR_EOF) break;
      off += len;
    }
  }
  // The three slots hold one pen, one brush and one font at most.
  w.Objects = 3;
  w.Rec(META_EOF, {});
  // Placeable header, then the standard header.
  std::vector<uint8_t> file;
  TOldWriter h;
  // Key, handle 0, then the bounds in pixels.
  h.W32(PlaceableKey), h.W16(0);
  h.W16(0), h.W16(0), h.W16(uint16_t(Short(MMWidthPixels))), h.W16(uint16_t(Short(MMHeightPixels)));
  // Units per inch held to 1 to 32767, then a reserved word.
  h.W16(uint16_t(std::clamp(Inch, 1, 32767))), h.W32(0);
  uint16_t sum = 0;
  // The checksum is the XOR of the 10 words written so far.
  for (size_t i = 0; i + 1 < h.Out.size(); i += 2) sum ^= uint16_t(h.Out[i] | h.Out[i + 1] << 8);
  h.W16(sum);
  // Standard header: file type 1, 9 header words, version 0x0300.
  h.W16(1), h.W16(9), h.W16(0x0300);
  // File length in words: the 18-byte standard header plus the records.
  h.W32(uint32_t((18 + w.Out.size()) / 2));
  // Object count, largest record in words, and a zero word.
  h.W16(w.Objects), h.W32(w.MaxRecord), h.W16(0);
  file = h.Out;
  file.insert(file.end(), w.Out.begin(), w.Out.end());
  return file;
}

void TMetafile::LoadOld(const uint8_t* data, size_t size) {
  // Old-style records are turned into enhanced ones through a recording canvas.
  TReader r{data, size};
  size_t off = 0;
  int inch = 96, left = 0, top = 0, right = 0, bottom = 0;
  // A placeable header takes 22 bytes and gives the bounds and units per inch; without one the
  // units default to 96.
  if (r.Has(0, 22) && r.U32(0) == PlaceableKey) {
    left = r.I16(6), top = r.I16(8), right = r.I16(10), bottom = r.I16(12);
    inch = r.U16(14) > 0 ? r.U16(14) : 96;
    off = 22;
  }
  if (!r.Has(off, 18)) throw EMetafileError("Not a metafile");
  const uint16_t headerWords = r.U16(off + 2);
  // The standard header must be 9 words with a type of 1 or 2.
  if (headerWords != 9 || (r.U16(off) != 1 && r.U16(off) != 2)) throw EMetafileError("Not a metafile");
  off += 18;
  // Empty bounds become a box of 1000 units.
  if (right == left || bottom == top) right = left + 1000, bottom = top + 1000;
  // Sizes in pixels at 96 dpi: 1440 units at 1440 units per inch give 96.
  const int w = std::max(1, int(std::lround(std::abs(right - left) * 96.0 / inch)));
  const int h = std::max(1, int(std::lround(std::abs(bottom - top) * 96.0 / inch)));
  TMetafile result;
  {
    TMetafileCanvas c(result, w, h, 96);
    const double sx = double(w) / (right - left), sy = double(h) / (bottom - top);
    double wox = left, woy = top, wex = right - left, wey = bottom - top;
    // Maps through the current window: x = wox goes to 0 and wox + wex to w; a zero extent counts
    // as 1.
    auto map = [&](int x, int y) {
      return TPoint(int(std::lround((x - wox) * w / (wex == 0 ? 1 : wex))),
                    int(std::lround((y - woy) * h / (wey == 0 ? 1 : wey))));
    };
    (void)sx, (void)sy;
    std::map<int, TPlayObject> objectTable;
    // Lowest free index; new objects fill the first gap in the table.
    auto freeSlot = [&] {
      int k = 0;
      while (objectTable.count(k)) ++k;
      return k;
    };
    while (r.Has(off, 6)) {
      const uint32_t words = r.U32(off);
      const uint16_t fn = r.U16(off + 4);
      // A record must be at least 3 words long and lie inside the data.
      if (words < 3 || !r.Has(off, size_t(words) * 2)) break;
      const TReader rec{data + off, size_t(words) * 2};
      const size_t nargs = words - 3;
      // Signed argument i; any argument missing from the record reads as 0.
      auto arg = [&](size_t i) { return i < nargs ? int(rec.I16(6 + i * 2)) : 0; };
      // A colour from two arguments, low word then high word, top byte cleared.
      auto colour = [&](size_t i) {
        return TColor((uint32_t(uint16_t(arg(i))) | uint32_t(uint16_t(arg(i + 1))) << 16) & 0xFFFFFF);
      };
      switch (fn) {
        // The end record stops the loop by moving off to the end.
        case META_EOF: off = size; continue;
        // Arguments are reversed: y comes before x.
        case META_SETWINDOWORG: woy = arg(0), wox = arg(1); break;
        case META_SETWINDOWEXT: wey = arg(0), wex = arg(1); break;
        case META_SETBKMODE: c.BkMode = arg(0) == OPAQUE ? OPAQUE : TRANSPARENT; break;
        case META_SETROP2: c.Pen.Mode = PenModeFromRop2(arg(0)); break;
        case META_SETPOLYFILLMODE: c.PolyFillMode = arg(0) == WINDING ? WINDING : ALTERNATE; break;
        case META_SETTEXTALIGN: c.TextAlign = arg(0) & 0x1F; break;
        case META_SETTEXTCOLOR: c.Font.Color = colour(0); break;
        case META_SETBKCOLOR: c.BkColor = colour(0); break;
        case META_MOVETO: {
          const TPoint p = map(arg(1), arg(0));
          c.MoveTo(p.X, p.Y);
          break;
        }
        case META_LINETO: {
          const TPoint p = map(arg(1), arg(0));
          c.LineTo(p.X, p.Y);
          break;
        }
        case META_RECTANGLE:
        case META_ELLIPSE: {
          const TPoint a = map(arg(3), arg(2)), b = map(arg(1), arg(0));
          if (fn == META_RECTANGLE)
            c.Rectangle(a.X, a.Y, b.X, b.Y);
          else
            c.Ellipse(a.X, a.Y, b.X, b.Y);
          break;
        }
        case META_ROUNDRECT: {
          const TPoint a = map(arg(5), arg(4)), b = map(arg(3), arg(2));
          // Corner sizes are the mapped lengths of the corner arguments.
          c.RoundRect(a.X, a.Y, b.X, b.Y, std::abs(map(arg(1), 0).X - map(0, 0).X),
                      std::abs(map(0, arg(0)).Y - map(0, 0).Y));
          break;
        }
        case META_ARC:
        case META_CHORD:
        case META_PIE: {
          const TPoint a = map(arg(7), arg(6)), b = map(arg(5), arg(4)), s = map(arg(3), arg(2)),
                       e = map(arg(1), arg(0));
          if (fn == META_ARC)
            c.Arc(a.X, a.Y, b.X, b.Y, s.X, s.Y, e.X, e.Y);
          else if (fn == META_CHORD)
            c.Chord(a.X, a.Y, b.X, b.Y, s.X, s.Y, e.X, e.Y);
          else
            c.Pie(a.X, a.Y, b.X, b.Y, s.X, s.Y, e.X, e.Y);
          break;
        }
        case META_SETPIXEL: {
          const TPoint p = map(arg(3), arg(2));
          c.SetPixel(p.X, p.Y, colour(0));
          break;
        }
        case META_POLYLINE:
        case META_POLYGON: {
          const int n = arg(0);
          // A count of n needs 2n + 1 arguments.
          if (n < 0 || size_t(n) * 2 + 1 > nargs) break;
          std::vector<TPoint> pts;
          for (int i = 0; i < n; ++i) pts.push_back(map(arg(1 + size_t(i) * 2), arg(2 + size_t(i) * 2)));
          if (fn == META_POLYLINE)
            c.Polyline(pts);
          else
            c.Polygon(pts);
          break;
        }
        case META_POLYPOLYGON: {
          const int polys = arg(0);
          // The polygon counts come first; each polygon's points must fit in the arguments left.
          if (polys < 0 || size_t(polys) + 1 > nargs) break;
          size_t at = 1 + size_t(polys);
          for (int k = 0; k < polys; ++k) {
            const int n = arg(1 + size_t(k));
            if (n < 0 || at + size_t(n) * 2 > nargs) break;
            std::vector<TPoint> pts;
            for (int i = 0; i < n; ++i, at += 2) pts.push_back(map(arg(at), arg(at + 1)));
            c.Polygon(pts);
          }
          break;
        }
        case META_TEXTOUT: {
          const int n = arg(0);
          // Count, the string packed two bytes a word, then y and x.
          if (n < 0 || 1 + size_t(n + 1) / 2 + 2 > nargs) break;
          std::string s;
          // The string's bytes start at byte 8, after the 6-byte head and the count word.
          for (int i = 0; i < n; ++i) s += char(rec.P[8 + size_t(i)]);
          const size_t at = 1 + size_t(n + 1) / 2;
          const TPoint p = map(arg(at + 1), arg(at));
          c.TextOutBytes(p.X, p.Y, s);
          break;
        }
        case META_EXTFLOODFILL: {
          const TPoint p = map(arg(4), arg(3));
          c.FloodFill(p.X, p.Y, colour(1), arg(0) == 1 ? fsSurface : fsBorder);
          break;
        }
        case META_CREATEPENINDIRECT: {
          TPlayObject o;
          o.Kind = TPlayObject::Pen;
          const int style = arg(0) & 0xF;
          o.PenValue.Style = style <= 5 ? TPenStyle(style) : style == 6 ? psInsideFrame : psSolid;
          // The width is the mapped length of the width argument, held to 0 to 10000.
          o.PenValue.Width = std::clamp(std::abs(map(arg(1), 0).X - map(0, 0).X), 0, 10000);
          o.PenValue.Color = colour(3);
          objectTable[freeSlot()] = o;
          break;
        }
        case META_CREATEBRUSHINDIRECT: {
          TPlayObject o;
          o.Kind = TPlayObject::Brush;
          const int style = arg(0), hatch = arg(3);
          o.BrushValue.Color = colour(1);
          o.BrushValue.Style = style == 1                               ? bsClear
                               : style == 2 && hatch >= 0 && hatch <= 5 ? TBrushStyle(hatch + 2)
                                                                        : bsSolid;
          objectTable[freeSlot()] = o;
          break;
        }
        case META_CREATEFONTINDIRECT: {
          TPlayObject o;
          o.Kind = TPlayObject::Font;
          TFont f = c.Font;
          f.SetHeight(std::clamp(
              arg(0) < 0 ? -std::abs(map(0, arg(0)).Y - map(0, 0).Y) : std::abs(map(0, arg(0)).Y - map(0, 0).Y), -2000,
              2000));
          f.Escapement = arg(2) % 3600;
          // Only bold (weight 600 or more) and italic are read.
          f.Style = TFontStyles((arg(4) >= 600 ? fsBold : 0) | ((arg(5) & 0xFF) ? fsItalic : 0));
          std::string name;
          // The face name follows the record's header (6 bytes) and the font's 18 bytes of values.
          for (size_t i = 0; i < 32 && 6 + 18 + i < rec.Size; ++i) {
            const char ch = char(rec.P[6 + 18 + i]);
            if (ch == 0) break;
            name += ch;
          }
          if (!name.empty()) f.Name = name;
          o.FontValue = f;
          objectTable[freeSlot()] = o;
          break;
        }
        case META_SELECTOBJECT: {
          auto it = objectTable.find(arg(0));
          if (it != objectTable.end()) it->second.SelectInto(c);
          break;
        }
        case META_DELETEOBJECT: objectTable.erase(arg(0)); break;
        case META_STRETCHDIB:
        case META_DIBSTRETCHBLT: {
          // Parameters from the end of the list: destination x, y, width, height, source x, y,
          // width, height; the stretched-DIB record also names its colour usage.
          const bool stretchDib = fn == META_STRETCHDIB;
          // The eight position values follow the copy mode's two words, and the colour use word
          // for the stretched-DIB record.
          const size_t first = stretchDib ? 3 : 2;
          // The bitmap header follows them: for the stretched-DIB record, 6 + 22 = 28.
          const size_t offBmi = 6 + (first + 8) * 2;
          // Enough arguments for the values and a bitmap header are needed, and only a colour use
          // of 0.
          if (nargs < first + 8 + 20 || (stretchDib && arg(2) != 0)) break;
          const int sh = arg(first), sw = arg(first + 1), sy = arg(first + 2), sx = arg(first + 3);
          const int dh = arg(first + 4), dw = arg(first + 5), dy = arg(first + 6), dx = arg(first + 7);
          const uint32_t headerSize = rec.U32(offBmi);
          const uint16_t bpp = rec.Has(offBmi, 16) ? rec.U16(offBmi + 14) : 0;
          const uint32_t used = rec.Has(offBmi, 36) ? rec.U32(offBmi + 32) : 0;
          // Table bytes: used entries when set and below 2^bpp, else 2^bpp, four bytes each; none
          // above 8 bits.
          const size_t table = bpp <= 8 ? size_t(used != 0 && used < (1u << bpp) ? used : (1u << bpp)) * 4 : 0;
          if (headerSize < 40 || headerSize > rec.Size) break;
          const size_t offBits = offBmi + headerSize + table;
          if (offBits > rec.Size) break;
          QImage img;
          if (!DecodeDib(rec, offBmi, headerSize + table, offBits, rec.Size - offBits, img)) break;
          // Copy mode from its low and high words.
          const uint32_t rop = uint32_t(uint16_t(arg(0))) | uint32_t(uint16_t(arg(1))) << 16;
          const int dibHeight = rec.I32(offBmi + 8);
          // A bottom-up bitmap counts source rows from the bottom: 100 rows, sy 10, sh 20 give top
          // 70.
          const int top = dibHeight > 0 ? img.height() - sy - sh : sy;
          const TPoint a = map(dx, dy), b = map(dx + dw, dy + dh);
          c.StretchBltImage(TRect(a.X, a.Y, b.X, b.Y), img, TRect(sx, top, sx + sw, top + sh), TCopyMode(rop));
          break;
        }
        default: break;
      }
      off += size_t(words) * 2;
    }
    // Finish hands the recording to result before it is taken below.
    c.Finish();
  }
  // The records are stored in enhanced form while Enhanced is false, so saving writes the old
  // format again; the size is the 96-dpi pixel size, Inch the file's.
  Records = std::move(result.Records);
  Enhanced = false;
  Inch = inch;
  MMWidthPixels = w;
  MMHeightPixels = h;
}

void RegisterMetafileFormats() {
  // Each extension gets a factory; the old-format one sets Enhanced to false so a new picture
  // saves in the old format.
  RegisterFileFormat(".EMF", "Enhanced Metafiles", [] { return std::make_unique<TMetafile>(); });
  RegisterFileFormat(".WMF", "Metafiles", [] {
    auto m = std::make_unique<TMetafile>();
    m->Enhanced = false;
    return m;
  });
}
