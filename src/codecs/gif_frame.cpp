// One GIF frame: descriptor, local colour map, extensions and pixels; reading and writing it,
// rendering it with its transparency mask, drawing it, and making it from other pictures.
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <utility>

#include "codecs/gif_image.h"
#include "platform/canvas.h"
#include "platform/metafile.h"
#include "platform/numeric.h"
#include "platform/streams.h"

// ---- Canvas helpers

void GIFCanvasDrawImage(TCanvas& canvas, const TRect& dest, const QImage& image) {
  // Nothing is drawn for an empty rectangle or a null image; the canvas's copy mode is forced to
  // plain copy and then restored.
  if (dest.IsEmpty() || image.isNull()) return;
  const TCopyMode mode = canvas.CopyMode;
  canvas.CopyMode = cmSrcCopy;
  canvas.DrawImage(dest, image);
  canvas.CopyMode = mode;
}

QImage GIFCanvasCopyRect(TCanvas& canvas, const TRect& rect) {
  // At least 1×1 and black, so parts of the rectangle outside the canvas stay black.
  QImage out(std::max(rect.Width(), 1), std::max(rect.Height(), 1), QImage::Format_RGB32);
  out.fill(qRgb(0, 0, 0));
  if (const QImage* target = canvas.Image(); target && !target->isNull()) {
    // Only the part of the canvas under the rectangle: drawing the whole canvas converted all of it
    // (a page's worth for every animated picture on the page).
    const QRect part = QRect(rect.Left, rect.Top, out.width(), out.height()) & target->rect();
    if (!part.isEmpty()) {
      QPainter p(&out);
      p.drawImage(part.topLeft() - QPoint(rect.Left, rect.Top), *target, part);
    }
  }
  return out;
}

void GIFCanvasFillRect(TCanvas& canvas, const TRect& rect, TColor color) {
  if (rect.IsEmpty()) return;
  // The caller's brush is saved and restored around the fill.
  const TBrush brush = canvas.Brush;
  canvas.Brush.Color = color;
  canvas.Brush.Style = bsSolid;
  canvas.FillRect(rect);
  canvas.Brush = brush;
}

// ---- Life and buffers

TGIFSubImage::TGIFSubImage(TGIFImage* image) : TGIFItem(image), ColorMap(this), Extensions(image, this) {}

// Leaves its owner's frame list before its own contents are freed.
TGIFSubImage::~TGIFSubImage() {
  if (Image) Image->Images.Remove(this);
  Clear();
}

// The extension list and every extension take the new owner too, so warnings and lookups go to the
// same image.
void TGIFSubImage::SetOwner(TGIFImage* image) {
  Image = image;
  Extensions.Image = image;
  for (TGIFExtension* e : Extensions.Items) e->Image = image;
}

// Extensions go first: the graphic control destructor clears Transparent and the link, and both
// are reset again afterwards.
void TGIFSubImage::Clear() {
  Extensions.Clear();
  ColorMap.Clear();
  FreeImage();
  DescWidth = DescHeight = 0;
  Transparent = false;
  GraphicControlExtension = nullptr;
  FreeBitmap();
  FreeMask();
}

// One zeroed byte per pixel; a zero-sized frame keeps no data, and a frame over the limit raises
// before anything is freed.
void TGIFSubImage::NewImage() {
  const int64_t size = int64_t(DescWidth) * DescHeight;
  if (size > GIFMaxFramePixels()) RaiseGifError("Frame size exceeds the supported maximum");
  Data.clear();
  if (size > 0) Data.assign(size_t(size), 0);
}

void TGIFSubImage::FreeImage() { Data.clear(); }

// Allocates lazily and raises when the frame has no pixels at all, so callers always get a usable
// buffer.
void TGIFSubImage::NeedImage() {
  if (Data.empty()) NewImage();
  if (Data.empty()) RaiseGifError("Image is empty");
}

// Rows are DescWidth bytes with no padding; e.g. width 10, row 3 starts at offset 30.
uint8_t* TGIFSubImage::Scanline(int row) {
  if (row < 0 || row >= DescHeight) RaiseGifError("Invalid pixel coordinates");
  NeedImage();
  return Data.data() + size_t(row) * DescWidth;
}

// Values are clamped to 16 bits and the size checked before any field changes, so a rejected size
// leaves the frame as it was. A new size drops the bitmap and mask and zeroes the pixels.
void TGIFSubImage::SetBounds(int left, int top, int width, int height) {
  const bool resized = width != DescWidth || height != DescHeight;
  if (int64_t(std::clamp(width, 0, 65535)) * std::clamp(height, 0, 65535) > GIFMaxFramePixels())
    RaiseGifError("Frame size exceeds the supported maximum");
  DescLeft = uint16_t(std::clamp(left, 0, 65535));
  DescTop = uint16_t(std::clamp(top, 0, 65535));
  DescWidth = uint16_t(std::clamp(width, 0, 65535));
  DescHeight = uint16_t(std::clamp(height, 0, 65535));
  if (resized) {
    FreeBitmap();
    FreeMask();
    NewImage();
  }
  if (!Image) return;
  bool warned = false;
  // The logical screen grows to hold the frame, warning only if it already had a size; e.g. width
  // 100 and a frame at left 80, width 40, becomes 120.
  if (Image->Header.Width < DescLeft + DescWidth) {
    if (Image->Header.Width > 0) Warning(1, "Image width too small for contained frames"), warned = true;
    Image->Header.Width = uint16_t(std::min(DescLeft + DescWidth, 65535));
  }
  if (Image->Header.Height < DescTop + DescHeight) {
    if (Image->Header.Height > 0) Warning(1, "Image height too small for contained frames"), warned = true;
    Image->Header.Height = uint16_t(std::min(DescTop + DescHeight, 65535));
  }
  if (warned) Warning(1, "Image exceeds Logical Screen size");
}

// The sort flag of a local map or any extension needs 89a; otherwise 87a.
TGIFVersion TGIFSubImage::GetVersion() const {
  return (ColorMap.Optimized && ColorMap.Count > 0) || Extensions.Count() > 0 ? gv89a : gv87a;
}

// The local map when it has colours, else the image's global map, else the empty local map.
TGIFColorMap& TGIFSubImage::ActiveColorMap() {
  if (ColorMap.Count > 0) return ColorMap;
  if (Image && Image->Header.ColorMap.Count > 0) return Image->Header.ColorMap;
  return ColorMap;
}

uint8_t TGIFSubImage::TransparentColorIndex() const {
  return GraphicControlExtension ? GraphicControlExtension->TransparentIndex : 0;
}

// ---- Palette and bitmap

HPALETTE TGIFSubImage::GetPalette() {
  // In order: the rendered bitmap's palette, a cached one, the web-safe palette when dithering,
  // the image's palette without a local map, else one made from the local map and cached.
  if (Bitmap) {
    TPaletteEntries entries = Bitmap->Palette();
    if (!entries.empty()) return MakePalette(std::move(entries));
  }
  if (Palette) return Palette;
  if (Image && Image->DoDither()) return Palette = WebSafePalette();
  if (ColorMap.Count == 0) return Image ? Image->GetPalette() : nullptr;
  return Palette = ColorMap.ExportPalette();
}

// A new palette makes the rendered bitmap stale, so it is dropped and the image is told.
void TGIFSubImage::SetPalette(const HPALETTE& value) {
  if (value == Palette) return;
  Palette = value;
  if (Bitmap) {
    FreeBitmap();
    if (Image) {
      Image->PaletteModified = true;
      Image->Changed(this);
    }
  }
}

// The drawing copy is made from the bitmap, so it is dropped with every bitmap change.
void TGIFSubImage::NewBitmap() {
  Bitmap = std::make_unique<TBitmap>();
  DrawingCopy = QImage();
}

void TGIFSubImage::FreeBitmap() {
  Bitmap.reset();
  DrawingCopy = QImage();
}

// NeedMask makes the next render build the mask again.
void TGIFSubImage::FreeMask() {
  Mask.clear();
  HasMaskBits = false;
  NeedMask = true;
  DrawingCopy = QImage();
}

// A transparent frame whose mask is still due is rendered again, since the mask is only built
// during rendering.
bool TGIFSubImage::HasMask() {
  if (NeedMask && Transparent) {
    FreeBitmap();
    GetBitmap();
  }
  return HasMaskBits;
}

// Renders lazily and caches the result. A cancel (EAbort) leaves no bitmap and reports 0 % done;
// other errors end the progress and propagate.
TBitmap* TGIFSubImage::GetBitmap() {
  if (Bitmap || Empty()) return Bitmap.get();
  if (Image) Image->Progress(psStarting, 0, "Rendering...");
  bool ok = false;
  try {
    Render(Image && Image->DoDither());
    ok = true;
  } catch (const EAbort&) {
    FreeBitmap();
  } catch (...) {
    if (Image) Image->Progress(psEnding, 0, "Rendering...");
    throw;
  }
  if (Image) {
    Image->Progress(psEnding, ok ? 100 : 0, "Rendering...");
    if (Image->PaletteModified) Image->Changed(this);
  }
  return Bitmap.get();
}

void TGIFSubImage::Render(bool dithered) {
  const int w = DescWidth, h = DescHeight;
  auto bitmap = std::make_unique<TBitmap>();
  if (int64_t(w) * h > 500000) bitmap->SetPixelFormat(pf1bit);
  // Built only when still due, the frame is transparent and no mask exists; NeedMask is cleared at
  // once so HasMask will not render again.
  const bool buildMask = NeedMask && Transparent && Mask.empty();
  NeedMask = false;
  // One bit per pixel, rows padded to 16-bit words; e.g. width 20 gives (35 / 16) × 2 = 4 bytes.
  const int maskStride = (w + 15) / 16 * 2;
  std::vector<uint8_t> mask;
  if (buildMask) mask.assign(size_t(maskStride) * size_t(h), 0);
  bool anyMasked = false;
  const uint8_t transparentIndex = TransparentColorIndex();
  {
    TDIBWriter writer(bitmap.get(), GetPalette(), h, w, pf8bit);
    if (!dithered) {
      for (int y = 0; y < h; ++y) {
        // Progress is reported every 32 rows.
        if (y % 32 == 0 && Image) Image->Progress(psRunning, MulDiv(y, 100, h), "Rendering...");
        const uint8_t* src = std::as_const(Data).data() + size_t(y) * w;
        std::memcpy(writer.GetRow(y), src, size_t(w));
        if (buildMask) {
          uint8_t* m = mask.data() + size_t(y) * maskStride;
          for (int x = 0; x < w; ++x)
            if (src[x] == transparentIndex) m[x >> 3] |= uint8_t(0x80 >> (x & 7)), anyMasked = true;
        }
      }
    } else {
      // Colours of the frame spread over the web-safe palette.
      TGIFColorMap& map = ActiveColorMap();
      TGIFColor colors[256] = {};
      for (int i = 0; i < 256; ++i)
        colors[i] = map.Count == 0 ? TGIFColor{} : map.Colors[size_t(i < map.Count ? i : 0)];
      TNetscapeColorLookup lookup;
      TFloydSteinbergDitherer ditherer(w, &lookup);
      const TGIFColor tc = colors[transparentIndex];
      uint8_t r, g, b;
      // Transparent pixels keep the web-safe entry of the transparent colour.
      const uint8_t fill = lookup.LookupColor(tc.Red, tc.Green, tc.Blue, r, g, b);
      for (int y = 0; y < h; ++y) {
        if (y % 32 == 0 && Image) Image->Progress(psRunning, MulDiv(y, 100, h), "Rendering...");
        const uint8_t* src = std::as_const(Data).data() + size_t(y) * w;
        uint8_t* dst = writer.GetRow(y);
        uint8_t* m = buildMask ? mask.data() + size_t(y) * maskStride : nullptr;
        if (buildMask) std::memset(dst, fill, size_t(w));
        // The ditherer supplies the column; the row ends when it leaves 0..w-1. Transparent pixels
        // are stepped over with AdvanceColumn and keep the fill value.
        while (ditherer.Column >= 0 && ditherer.Column < w) {
          const int x = ditherer.Column;
          if (buildMask && src[x] == transparentIndex) {
            ditherer.AdvanceColumn();
            m[x >> 3] |= uint8_t(0x80 >> (x & 7));
            anyMasked = true;
          } else {
            const TGIFColor& c = colors[src[x]];
            dst[x] = ditherer.DitherPixel(c.Red, c.Green, c.Blue, r, g, b);
          }
        }
        ditherer.NextRow();
      }
    }
  }
  // The finished bitmap replaces the old one only after rendering completes, so an error leaves
  // the frame unchanged.
  Bitmap = std::move(bitmap);
  DrawingCopy = QImage();
  // The mask is kept only when some pixel used the transparent index; otherwise HasMaskBits stays
  // false.
  if (buildMask && anyMasked) {
    Mask = std::move(mask);
    HasMaskBits = true;
  }
}

void TGIFSubImage::AssignTo(TBitmap& dest) {
  TBitmap* b = GetBitmap();
  if (b) dest = *b;
}

void TGIFSubImage::KeepDrawingImage(bool masked) { DrawingImage(masked, true); }

// A cached copy is reused only if made with the same masking; a copy that is not kept lives in
// TransientCopy, which Draw clears after drawing.
const QImage& TGIFSubImage::DrawingImage(bool masked, bool keepIt) {
  if (!DrawingCopy.isNull() && DrawingCopyMasked == masked) return DrawingCopy;
  DrawingCopy = QImage();
  TBitmap* b = GetBitmap();
  if (!b) return DrawingCopy;
  // Only the first frame (the still picture's, the animation's first) keeps it, unless asked to
  // (the decoding its copies share): an animation's other frames are drawn onto its own bitmap,
  // and each copy would keep four bytes a pixel more.
  const bool keep = keepIt || !Image || Image->Images.Count() == 0 || Image->Images[0] == this;
  QImage img = b->Image().convertToFormat(masked ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  // Masked pixels become 0, fully transparent black.
  if (masked && HasMaskBits) {
    const int w = std::min<int>(img.width(), DescWidth), h = std::min<int>(img.height(), DescHeight);
    const int maskStride = (DescWidth + 15) / 16 * 2;
    for (int y = 0; y < h; ++y) {
      const uint8_t* m = std::as_const(Mask).data() + size_t(y) * maskStride;
      QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
      for (int x = 0; x < w; ++x)
        if (m[x >> 3] & (0x80 >> (x & 7))) row[x] = 0;
    }
  }
  if (!keep) {
    TransientCopy = std::move(img);
    return TransientCopy;
  }
  DrawingCopy = std::move(img);
  DrawingCopyMasked = masked;
  return DrawingCopy;
}

// Sums the blocks that are present; empty slots have a null address.
int64_t TGIFSubImage::HeldBytes() const {
  int64_t bytes = 0;
  for (const auto& [at, size] : HeldBlocks())
    if (at) bytes += size;
  return bytes;
}

// Slots: 0 pixel data, 1 mask, 2 drawing copy, 3 rendered bitmap pixels, 4 the frame record with
// its colour map, extension list and raw extension blocks.
std::array<std::pair<const void*, int64_t>, 5> TGIFSubImage::HeldBlocks() const {
  std::array<std::pair<const void*, int64_t>, 5> blocks{};
  // The record: a picture of 20,000 frames holds 20,000 of them, each copy of it that does not
  // share its frames as many again.
  int64_t record = int64_t(sizeof(TGIFSubImage)) + int64_t(ColorMap.Colors.capacity() * sizeof(TGIFColor)) +
                   int64_t(Extensions.Items.capacity() * sizeof(void*));
  for (const TGIFExtension* e : Extensions.Items) {
    // Each extension is counted at the size of the unknown-extension class, plus the capacity of
    // any raw blocks it keeps.
    record += int64_t(sizeof(TGIFUnknownExtension));
    const std::vector<TGIFBlock>* blocksOf = nullptr;
    if (const auto* u = dynamic_cast<const TGIFUnknownExtension*>(e)) blocksOf = &u->Blocks;
    if (const auto* a = dynamic_cast<const TGIFUnknownAppExtension*>(e)) blocksOf = &a->Blocks;
    if (blocksOf)
      for (const TGIFBlock& b : *blocksOf) record += int64_t(sizeof(TGIFBlock) + b.Data.capacity());
  }
  blocks[4] = {this, record};
  if (!Data.empty()) blocks[0] = {Data.data(), int64_t(Data.size())};
  if (!Mask.empty()) blocks[1] = {Mask.data(), int64_t(Mask.size())};
  if (!DrawingCopy.isNull()) blocks[2] = {DrawingCopy.constBits(), DrawingCopy.sizeInBytes()};
  if (Bitmap && !Bitmap->Image().isNull()) blocks[3] = {Bitmap->Image().constBits(), Bitmap->Image().sizeInBytes()};
  return blocks;
}

// ---- Drawing

void TGIFSubImage::StretchDraw(TCanvas& canvas, const TRect& rect, bool doTransparent, bool doTile) {
  // Tiling, or a frame without an image, draws at the frame's own size.
  if (doTile || !Image) {
    Draw(canvas, rect, doTile, doTransparent);
    return;
  }
  const int iw = Image->Width(), ih = Image->Height();
  const int rw = rect.Width(), rh = rect.Height();
  // The frame's box is scaled from the logical screen to rect; e.g. screen width 100, rect width
  // 200, frame left 10 width 30 gives x 20 to 80.
  const TRect r(MulDiv(DescLeft, rw, iw) + rect.Left, MulDiv(DescTop, rh, ih) + rect.Top,
                MulDiv(DescLeft + DescWidth, rw, iw) + rect.Left, MulDiv(DescTop + DescHeight, rh, ih) + rect.Top);
  Draw(canvas, r, doTile, doTransparent);
}

void TGIFSubImage::Draw(TCanvas& canvas, const TRect& rect, bool doTile, bool doTransparent) {
  if (Empty()) return;
  // Tiles step by the logical screen size, or by the frame's size when the screen has none.
  const int stepX = Image && Image->Width() > 0 ? Image->Width() : DescWidth;
  const int stepY = Image && Image->Height() > 0 ? Image->Height() : DescHeight;
  const bool masked = doTransparent && Transparent && HasMask();
  const QImage* image = &DrawingImage(masked);
  if (image->isNull()) return;
  // Clears TransientCopy when Draw returns, so a copy that is not kept lasts for this draw only.
  struct TRelease {
    QImage& Copy;
    ~TRelease() { Copy = QImage(); }
  } release{TransientCopy};
  if (doTile) {
    // Each tile places the frame at its offset within a screen-sized cell.
    for (int x = rect.Left + DescLeft; x < rect.Right; x += stepX)
      for (int y = rect.Top + DescTop; y < rect.Bottom; y += stepY)
        GIFCanvasDrawImage(canvas, TRect(x, y, x + DescWidth, y + DescHeight), *image);
  } else {
    GIFCanvasDrawImage(canvas, rect, *image);
  }
}

// ---- File layout

void TGIFSubImage::Prepare() {
  // Keeps the interlace bit (0x40) and bits 0x18, then sets the local-map flag 0x80, the sort flag
  // 0x20 and the size as bits - 1; e.g. 16 colours give 4 bits, stored as 3.
  uint8_t p = PackedFields & (0x40 | 0x18);
  if (ColorMap.Count > 0) {
    p |= 0x80;
    if (ColorMap.Optimized) p |= 0x20;
    p |= uint8_t((ColorMap.BitsPerPixel() - 1) & 7);
  }
  PackedFields = p;
}

void TGIFSubImage::SaveToStream(TStream& stream) { SaveToStream(stream, Image); }

void TGIFSubImage::SaveToStream(TStream& stream, TGIFImage* picture) {
  // Extensions are written even for an empty frame; the descriptor and pixels only when it has
  // pixels.
  Extensions.SaveToStream(stream);
  if (Empty()) return;
  Prepare();
  const uint8_t d[10] = {',',
                         uint8_t(DescLeft),
                         uint8_t(DescLeft >> 8),
                         uint8_t(DescTop),
                         uint8_t(DescTop >> 8),
                         uint8_t(DescWidth),
                         uint8_t(DescWidth >> 8),
                         uint8_t(DescHeight),
                         uint8_t(DescHeight >> 8),
                         PackedFields};
  stream.WriteBuffer(d, 10);
  ColorMap.WriteColors(stream);
  Compress(stream, picture);
}

void TGIFSubImage::LoadFromStream(TStream& stream) {
  // Cleared first so nothing of an earlier load survives a frame that holds extensions only.
  Clear();
  Extensions.LoadFromStream(stream, this);
  const int b = StreamReadByte(stream);
  if (b < 0) return;
  // The separator is given back so the 10-byte descriptor read includes it.
  stream.Seek(-1, soCurrent);
  // Only an image separator starts an image; anything else (the trailer, padding, a stray byte)
  // ends a frame that holds extensions only.
  if (b != 0x2C) return;
  uint8_t d[10];
  ReadExact(stream, d, 10);
  DescLeft = uint16_t(d[1] | (d[2] << 8));
  DescTop = uint16_t(d[3] | (d[4] << 8));
  DescWidth = uint16_t(d[5] | (d[6] << 8));
  DescHeight = uint16_t(d[7] | (d[8] << 8));
  PackedFields = d[9];
  // A zero width or height takes the logical screen's size, with a warning.
  if (DescWidth == 0 || DescHeight == 0) {
    DescWidth = Image ? Image->Header.Width : 0;
    DescHeight = Image ? Image->Header.Height : 0;
    Warning(1, "Image exceeds Logical Screen size");
  }
  if (PackedFields & 0x80) {
    // The size field gives 2^(field + 1) entries: 0 gives 2, 7 gives 256.
    const int n = 2 << (PackedFields & 7);
    if (n < 2 || n > 256) RaiseGifError("Invalid number of colors specified in Image Descriptor");
    ColorMap.ReadColors(stream, n);
  }
  const int64_t pixels = int64_t(DescWidth) * DescHeight;
  if (pixels > GIFMaxFramePixels()) RaiseGifError("Frame size exceeds the supported maximum");
  // ListedFramePixels holds the pixels of the frames read before this one, so many frames cannot
  // add up past the image budget.
  if (Image && Image->ListedFramePixels + pixels > GIFMaxImagePixels())
    RaiseGifError("Image size exceeds the supported maximum");
  // The frames' decoding, together, held to its bound in a picture kept for the page.
  const auto decode = [&](const TGIFSampling* sampling) {
    const int64_t decoded = LZWDecode(*this, stream, sampling);
    // Counted only when the image has a decoding bound.
    if (!Image || Image->MostDecodedPixels <= 0) return;
    Image->DecodedFramePixels += decoded;
    if (Image->DecodedFramePixels > GIFMostDecodedFramePixels())
      RaiseGifError("Left out: its frames together would take more than " +
                    std::to_string(GIFMostDecodedFramePixels() >> 20) + " million pixels of decoding");
  };
  // The frame's pixels counted with the frames before it however it is decoded.
  struct TListed {
    TGIFSubImage& Frame;
    // Runs on return and on an error alike, counting Data's size, which is the kept size when
    // sampled.
    ~TListed() {
      if (Frame.Image) Frame.Image->ListedFramePixels += int64_t(Frame.Data.size());
    }
  } listed{*this};
  if (!Image || !Image->Sampled()) {
    decode(nullptr);
    return;
  }
  // Kept smaller: the frame's place and size at the picture's kept scale (at least a pixel, never
  // more than its own), and the source pixels that fill it.
  auto scaled = [](int64_t v, int to, int from) { return int(v * to / from); };
  auto scaledUp = [](int64_t v, int to, int from) { return int((v * to + from - 1) / from); };
  const TGIFSampling sampling = [&] {
    TGIFSampling s;
    s.SourceWidth = DescWidth;
    s.SourceHeight = DescHeight;
    const int left = scaled(DescLeft, Image->SampledToWidth, Image->SampledFromWidth);
    const int top = scaled(DescTop, Image->SampledToHeight, Image->SampledFromHeight);
    const int right = scaledUp(int64_t(DescLeft) + DescWidth, Image->SampledToWidth, Image->SampledFromWidth);
    const int bottom = scaledUp(int64_t(DescTop) + DescHeight, Image->SampledToHeight, Image->SampledFromHeight);
    const int keptW = std::clamp(right - left, 1, int(DescWidth));
    const int keptH = std::clamp(bottom - top, 1, int(DescHeight));
    s.Columns = SampledPositions(DescWidth, keptW);
    s.Rows = SampledTargets(DescHeight, keptH);
    // The descriptor takes the kept geometry before decoding, so Data and drawing use the smaller
    // frame.
    DescLeft = uint16_t(left);
    DescTop = uint16_t(top);
    DescWidth = uint16_t(keptW);
    DescHeight = uint16_t(keptH);
    return s;
  }();
  decode(&sampling);
}

// The frames' bytes plus the image's own rendered and still bitmaps.
int64_t TGIFImage::HeldBytes() const {
  int64_t bytes = FramesHeldBytes();
  VisitOwnHeld([&](const void*, int64_t size) { bytes += size; });
  return bytes;
}

int64_t TGIFImage::FramesHeldBytes() const {
  int64_t bytes = 0;
  for (const TGIFSubImage* f : Images.Items()) bytes += f->HeldBytes();
  return bytes;
}

void TGIFImage::VisitOwnHeld(const std::function<void(const void*, int64_t)>& Visit) const {
  for (const TBitmap* b : {Bitmap.get(), StillBitmap.get()})
    if (b && !b->Image().isNull()) Visit(b->Image().constBits(), b->Image().sizeInBytes());
}

// True for the same image or when both frame lists are shared.
bool TGIFImage::SharesFramesWith(const TGIFImage& Other) const {
  return this == &Other || Images.SharedWith(Other.Images);
}

void TGIFImage::RenderFrames() {
  // A 1×1 canvas lets the first frame run through the whole drawing path without visible output.
  TBitmap probe(1, 1, pf24bit);
  // The other frames' drawing copies too while together they hold no more pixels than the picture
  // was let keep (16M pixels when it was not bounded): a copy drawing a frame without one converts
  // the frame at each draw.
  int64_t pixels = 0;
  // Frames after the first only; the first frame always keeps its drawing copy.
  for (int i = 1; i < Images.Count(); ++i) pixels += int64_t(Images[i]->Width()) * Images[i]->Height();
  // With no decoding bound (MostDecodedPixels of 0) the limit is 16M pixels.
  const bool drawingCopies = pixels <= (MostDecodedPixels > 0 ? MostDecodedPixels : int64_t(16) << 20);
  for (int i = 0; i < Images.Count(); ++i) {
    TGIFSubImage* frame = Images[i];
    if (frame->Empty()) continue;
    // The rendered bitmap and the mask (what the painters draw the frame from); the first frame's
    // drawing copy, as it is drawn.
    if (i == 0) {
      frame->StretchDraw(probe.Canvas(), TRect(0, 0, 1, 1), DrawOptions & gdoTransparent, false);
    } else {
      frame->GetBitmap();
      if (drawingCopies) frame->KeepDrawingImage((DrawOptions & gdoTransparent) && frame->Transparent && frame->HasMask());
    }
  }
}

void TGIFSubImage::Compress(TStream& stream, TGIFImage* picture) {
  // Without a picture argument the frame's own image decides bits and coding.
  if (!picture) picture = Image;
  int bpp, colorCount;
  // Without a local map the picture's bits are used (8 with no picture) and the colour count is
  // 2^bits.
  if (ColorMap.Count == 0) {
    bpp = picture ? picture->BitsPerPixel() : 8;
    colorCount = 1 << bpp;
  } else {
    colorCount = ColorMap.Count;
    bpp = ColorMap.BitsPerPixel();
  }
  std::unique_ptr<TGIFEncoder> encoder;
  // RLE coding when the picture asks for it, otherwise LZW.
  if (picture && picture->Coding == gcRLE)
    encoder = std::make_unique<TRLEEncoder>();
  else
    encoder = std::make_unique<TLZWEncoder>();
  if (picture)
    encoder->OnWarning = [img = picture](const void* s, int sev, const std::string& m) { img->Warning(s, sev, m); };
  encoder->Compress(stream, bpp, colorCount, Data.empty() ? nullptr : std::as_const(Data).data(), Interlaced(),
                    DescHeight, DescWidth);
}

// ---- Conversion

void TGIFSubImage::Assign(const TGIFSubImage* source) {
  // Assigning to itself does nothing; a null source clears the frame.
  if (source == this) return;
  if (!source) {
    Clear();
    return;
  }
  Clear();
  if (source->Empty()) return;
  DescLeft = source->DescLeft;
  DescTop = source->DescTop;
  DescWidth = source->DescWidth;
  DescHeight = source->DescHeight;
  PackedFields = source->PackedFields;
  Data = source->Data;
  ColorMap.Assign(source->ColorMap);
  if (source->Extensions.Count() > 0) {
    TMemoryStream ms;
    // Extensions are copied by writing them out and reading them back, so the copies belong to
    // this frame and a graphic control block links to it.
    const_cast<TGIFSubImage*>(source)->Extensions.SaveToStream(ms);
    ms.SetPosition(0);
    Extensions.LoadFromStream(ms, this);
  }
  Transparent = source->Transparent;
  // The rendered bitmap, mask and drawing copy are shared with the source until either changes.
  if (source->Bitmap) Bitmap = std::make_unique<TBitmap>(*source->Bitmap);
  Mask = source->Mask;
  HasMaskBits = source->HasMaskBits;
  NeedMask = source->NeedMask;
  DrawingCopy = source->DrawingCopy;
  DrawingCopyMasked = source->DrawingCopyMasked;
}

namespace {
// Non-zero where the bitmap shows its transparent colour.
QImage TransparencyMask(const TBitmap& source) {
  // 1 where a pixel matches the transparent colour in its low 24 bits, 0 elsewhere; with no
  // transparent colour all zero.
  QImage mask(source.Width(), source.Height(), QImage::Format_Grayscale8);
  mask.fill(0);
  const TColor tc = source.EffectiveTransparentColor();
  if (tc == clNone) return mask;
  const QRgb want = qRgb(GetRValue(tc), GetGValue(tc), GetBValue(tc)) & 0xFFFFFF;
  const QImage img = source.Image().convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < img.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    uint8_t* m = mask.scanLine(y);
    for (int x = 0; x < img.width(); ++x)
      if ((row[x] & 0xFFFFFF) == want) m[x] = 1;
  }
  return mask;
}
}  // namespace

// Keeps the frame's position and takes the source's size; indexed bitmaps are copied, others go
// through colour reduction, and an empty reduction result falls back to the copy.
void TGIFSubImage::AssignBitmap(const TBitmap& source) {
  Clear();
  if (source.Empty()) return;
  SetBounds(DescLeft, DescTop, source.Width(), source.Height());
  std::unique_ptr<TBitmap> bitmap;
  TBitmap copy(source);
  if (!source.IsIndexed()) {
    bitmap = ReduceColors(copy, Image ? Image->ColorReduction : GIFDefaultColorReduction,
                          Image ? Image->DitherMode : GIFDefaultDitherMode,
                          Image ? Image->ReductionBits : GIFDefaultColorReductionBits, nullptr);
    if (bitmap->Empty()) bitmap = std::make_unique<TBitmap>(copy);
  } else {
    bitmap = std::make_unique<TBitmap>(copy);
  }
  NewImage();
  if (Image) Image->Progress(psStarting, 0, "Converting...");
  try {
    TPixelFormat format = bitmap->PixelFormat();
    // Any other pixel format is read as 24-bit.
    if (format != pf1bit && format != pf4bit && format != pf8bit) format = pf24bit;
    TDIBReader reader(bitmap.get(), format);
    const int w = DescWidth, h = DescHeight;
    if (format != pf24bit) {
      // Indexed rows take their indices unchanged, with the bitmap's palette as the local map.
      ColorMap.ImportPalette(MakePalette(bitmap->Palette()));
      for (int y = 0; y < h; ++y) {
        if (y % 32 == 0 && Image) Image->Progress(psRunning, MulDiv(y, 100, h), "Converting...");
        std::memcpy(Data.data() + size_t(y) * w, reader.GetRow(y), size_t(w));
      }
    } else {
      // Colours in the order of first appearance, with a small cache of recent colours.
      struct TCacheEntry {
        TColor Color;
        int Index;
      };
      TCacheEntry cache[8];
      int used = 0, last = 0, next = 0;
      for (int y = 0; y < h; ++y) {
        if (y % 32 == 0 && Image) Image->Progress(psRunning, MulDiv(y, 100, h), "Converting...");
        const uint8_t* p = reader.GetRow(y);
        uint8_t* out = Data.data() + size_t(y) * w;
        for (int x = 0; x < w; ++x, p += 4) {
          // Rows are read as 4 bytes per pixel, blue first.
          const TColor c = RGBColor(p[2], p[1], p[0]);
          int index = -1;
          for (int k = 0, i = last; k < used; ++k, i = (i + 7) % 8)
            if (cache[i].Color == c) {
              index = cache[i].Index;
              last = i;
              break;
            }
          if (index < 0) {
            index = ColorMap.AddUnique(c);
            cache[next] = {c, index};
            last = next;
            next = (next + 1) % 8;
            used = std::min(used + 1, 8);
          }
          out[x] = uint8_t(index);
        }
      }
    }
    // A transparent source adds a map entry for its transparent pixels and a graphic control
    // block.
    if (source.Transparent) {
      const TColor tc = source.EffectiveTransparentColor();
      ImportMask(TransparencyMask(source), tc == clNone ? clBlack : tc);
    }
  } catch (...) {
    if (Image) Image->Progress(psEnding, 0, "Converting...");
    throw;
  }
  if (Image) Image->Progress(psEnding, 100, "Converting...");
  if (!Bitmap) {
    // The reduced bitmap becomes the rendered one, so drawing need not render the frame again.
    Bitmap = std::move(bitmap);
    DrawingCopy = QImage();
  }
}

void TGIFSubImage::ImportMask(const QImage& maskImage, TColor entryColor) {
  // The map is optimized first; an empty or full (256) map gets no transparent entry, and the
  // frame stays opaque.
  ColorMap.Optimize();
  if (ColorMap.Count == 0 || ColorMap.Count >= 256) return;
  // The new entry carries the colour the transparent pixels had, so a reader that ignores
  // transparency still shows them as they were.
  const int index = ColorMap.Add(entryColor);
  const QImage mask = maskImage.convertToFormat(QImage::Format_Grayscale8);
  bool any = false;
  const int w = std::min<int>(DescWidth, mask.width()), h = std::min<int>(DescHeight, mask.height());
  for (int y = 0; y < h; ++y) {
    const uint8_t* m = mask.constScanLine(y);
    uint8_t* out = Data.data() + size_t(y) * DescWidth;
    for (int x = 0; x < w; ++x)
      if (m[x]) out[x] = uint8_t(index), any = true;
  }
  // Without masked pixels the new entry is removed and no graphic control block is added.
  if (!any) {
    ColorMap.Delete(index);
    return;
  }
  auto* gce = new TGIFGraphicControlExtension(this);
  Extensions.Add(gce);
  // The constructor links the new block only if the frame had none; this makes it the frame's
  // block either way.
  if (GraphicControlExtension != gce) GraphicControlExtension = gce;
  gce->SetTransparent(true);
  gce->TransparentIndex = uint8_t(index);
  // The pixels changed, so the rendered bitmap and mask are made again when next needed.
  FreeBitmap();
  FreeMask();
}

void TGIFSubImage::Assign(const TGraphic& source) {
  if (const auto* bitmap = dynamic_cast<const TBitmap*>(&source)) {
    AssignBitmap(*bitmap);
    return;
  }
  if (const auto* gif = dynamic_cast<const TGIFImage*>(&source)) {
    TGIFImage* g = const_cast<TGIFImage*>(gif);
    Clear();
    if (g->Empty()) return;
    // A GIF source is taken through its rendered bitmap.
    TBitmap* b = g->GetBitmap();
    if (b) AssignBitmap(*b);
    return;
  }
  // Any other picture is drawn onto a 24-bit bitmap of its size first.
  Clear();
  if (source.Empty()) return;
  if (const auto* metafile = dynamic_cast<const TMetafile*>(&source)) {
    // A metafile paints only part of its area: it is drawn once on white and once on black, and
    // the pixels that differ between the two (SRCINVERT leaves them non-zero) were not painted.
    TMetafile& m = const_cast<TMetafile&>(*metafile);
    // Sizes of at least 1 pixel so the bitmaps are never empty.
    const int w = std::max(1, m.Width()), h = std::max(1, m.Height());
    TBitmap onWhite(w, h, pf24bit), onBlack(w, h, pf24bit);
    for (TBitmap* b : {&onWhite, &onBlack}) {
      b->Canvas().Brush = TBrush{b == &onWhite ? clWhite : clBlack, bsSolid};
      b->Canvas().FillRect(TRect(0, 0, w, h));
      m.Draw(b->Canvas(), TRect(0, 0, w, h));
    }
    AssignBitmap(onWhite);
    // XOR: pixels painted alike on both give 0, unpainted ones give white ^ black, non-zero.
    onBlack.Canvas().CopyMode = SRCINVERT;
    onBlack.Canvas().CopyRect(TRect(0, 0, w, h), onWhite.Canvas(), TRect(0, 0, w, h));
    // The unpainted pixels show the white they were drawn on.
    ImportMask(onBlack.Image(), clWhite);
    return;
  }
  TBitmap bitmap(source.Width(), source.Height(), pf24bit);
  const_cast<TGraphic&>(source).Draw(bitmap.Canvas(), TRect(0, 0, source.Width(), source.Height()));
  // Carries the transparent flag so AssignBitmap builds a mask from the bitmap's transparent
  // colour.
  bitmap.Transparent = source.Transparent;
  AssignBitmap(bitmap);
}
