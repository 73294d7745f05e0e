/*
 * Reads and writes the BMP/DIB format and implements TBitmap, a graphic whose pixels are held in a
 * QImage. That image is either Format_Indexed8 with a colour table, or 32-bit RGB or ARGB. ReadDib
 * parses the file or packed headers, the palette, and uncompressed, bit-field or RLE pixel data,
 * and it can keep a smaller sampled picture. WriteBmp writes a bottom-up BMP with a 40-byte
 * header. The canvas of an indexed bitmap draws on an RGB32 shadow image. SyncToCanvas refreshes
 * the shadow from the indices when it is stale, and SyncFromCanvas maps the shadow back into the
 * indices when the canvas's change counter has moved, so every accessor syncs before it touches
 * the pixels. CarryOwnTransparency moves a source's own transparent colour onto a bitmap made from
 * it.
 */
#include "platform/bitmap.h"

#include <bit>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/canvas.h"
#include "platform/exceptions.h"
#include "platform/streams.h"

namespace {
QRgb ToQRgb(TColor c) {
  c = ColorToRGB(c);
  return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}
TColor FromQRgb(QRgb c) { return RGBColor(qRed(c), qGreen(c), qBlue(c)); }

// pf1bit has 2 entries, pf4bit has 16, and every other format has 256.
int PaletteSizeOf(TPixelFormat f) { return f == pf1bit ? 2 : f == pf4bit ? 16 : 256; }

// Returns black and white for 2 entries, the 16 named colours in this order for 16, and a grey
// ramp from 0 to 255 for 256.
QVector<QRgb> DefaultPalette(TPixelFormat f) {
  QVector<QRgb> table;
  const int n = PaletteSizeOf(f);
  if (n == 2) return {qRgb(0, 0, 0), qRgb(255, 255, 255)};
  if (n == 16) {
    static const TColor vga[16] = {clBlack,  clMaroon, clGreen, clOlive,  clNavy, clPurple,  clTeal, clGray,
                                   clSilver, clRed,    clLime,  clYellow, clBlue, clFuchsia, clAqua, clWhite};
    for (TColor c : vga) table.push_back(ToQRgb(c));
    return table;
  }
  for (int i = 0; i < 256; ++i) table.push_back(qRgb(i, i, i));
  return table;
}

// The palette of an indexed image moved to a smaller format: the colours its pixels use when they
// fit, else the format's own table. Cutting the table short would repaint the pixels of the cut
// entries with the nearest colours left (a 20-colour table cut to 16 loses white and blue).
QVector<QRgb> FittingPalette(const QImage& indexed, TPixelFormat format) {
  const QVector<QRgb> table = indexed.colorTable();
  // Marks each table entry that some pixel uses. Pixel indices beyond the table are ignored.
  std::vector<bool> used(size_t(table.size()), false);
  for (int y = 0; y < indexed.height(); ++y) {
    const uint8_t* row = indexed.constScanLine(y);
    for (int x = 0; x < indexed.width(); ++x)
      if (row[x] < table.size()) used[row[x]] = true;
  }
  QVector<QRgb> fitting;
  for (int i = 0; i < table.size(); ++i)
    if (used[size_t(i)] && !fitting.contains(table[i])) fitting.push_back(table[i]);
  // The distinct colours in use are kept in table order, and any slots left are filled with
  // default colours not already present. For example, a 20-entry table that uses 5 colours, moved
  // to pf4bit, keeps those 5 and adds the first 11 VGA colours that are not among them.
  if (fitting.size() > PaletteSizeOf(format)) return DefaultPalette(format);
  const QVector<QRgb> standard = DefaultPalette(format);
  for (int i = 0; fitting.size() < PaletteSizeOf(format) && i < standard.size(); ++i)
    if (!fitting.contains(standard[i])) fitting.push_back(standard[i]);
  return fitting;
}

// Uses squared RGB distance. On a tie the earliest index wins, an exact match stops the search,
// and an empty table gives 0.
int NearestIndex(const QVector<QRgb>& table, QRgb want) {
  int best = 0, bestDist = INT32_MAX;
  for (int i = 0; i < table.size(); ++i) {
    const int dr = qRed(table[i]) - qRed(want), dg = qGreen(table[i]) - qGreen(want),
              db = qBlue(table[i]) - qBlue(want);
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestDist) bestDist = d, best = i;
    if (d == 0) break;
  }
  return best;
}

// Maps 32-bit pixels onto an indexed image of the given palette, keeping indices whose colour is
// already right (so that duplicate palette entries keep their pixels).
void QuantizeInto(const QImage& rgb, QImage& indexed) {
  // With an empty table, the indices are left as they are. Colours are compared on their low 24
  // bits, so alpha is ignored. The cache runs the linear search once for each distinct colour
  // instead of once per pixel.
  const QVector<QRgb> table = indexed.colorTable();
  if (table.isEmpty()) return;
  std::unordered_map<uint32_t, uint8_t> cache;
  for (int y = 0; y < rgb.height() && y < indexed.height(); ++y) {
    const uint32_t* src = reinterpret_cast<const uint32_t*>(rgb.constScanLine(y));
    uint8_t* dst = indexed.scanLine(y);
    for (int x = 0; x < rgb.width() && x < indexed.width(); ++x) {
      const uint32_t c = src[x] & 0xFFFFFFu;
      if (dst[x] < table.size() && (table[dst[x]] & 0xFFFFFFu) == c) continue;
      auto it = cache.find(c);
      if (it == cache.end()) it = cache.emplace(c, uint8_t(NearestIndex(table, c))).first;
      dst[x] = it->second;
    }
  }
}

const std::string kInvalid = "Bitmap image is not valid";
// Every read error is thrown as EInvalidGraphic with the same prefix followed by the reason.
[[noreturn]] void Invalid(const std::string& reason) { throw EInvalidGraphic(kInvalid + ": " + reason); }

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void Put16(std::vector<uint8_t>& b, uint16_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); }
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

constexpr uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_ALPHABITFIELDS = 6;
// 2^28 pixels, which is 268,435,456: the largest picture that is read or sized.
constexpr int64_t kMaxPixels = int64_t(1) << 28;

// Scales a masked field to 0..255, with rounding. For the mask 0x7C00, Shift is 10 and Max is 31.
// A field of 31 gives 255, and a field of 16 gives (16*255+15)/31 = 132. A zero mask gives the
// fallback.
struct TChannel {
  uint32_t Mask = 0;
  int Shift = 0;
  uint32_t Max = 0;
  explicit TChannel(uint32_t mask = 0) : Mask(mask) {
    if (mask) {
      Shift = std::countr_zero(mask);
      Max = mask >> Shift;
    }
  }
  int Value(uint32_t px, int fallback = 0) const {
    if (!Mask) return fallback;
    return int((uint64_t((px & Mask) >> Shift) * 255 + Max / 2) / Max);
  }
};

// Decodes RLE8 or RLE4 data into bottom-up row order; pixels not reached stay 0.
// Rows and Columns give each source row and column its kept one (or -1), px is the kept size.
void DecodeRle(const std::vector<uint8_t>& d, bool four, int w, int h, std::vector<uint8_t>& px,
               const std::vector<int32_t>& Rows, const std::vector<int32_t>& Columns) {
  size_t i = 0;
  int64_t x = 0, y = 0;
  // The number of kept columns, which is the row width of px.
  const size_t keptW = size_t(std::count_if(Columns.begin(), Columns.end(), [](int32_t c) { return c >= 0; }));
  // x always advances, so pixels past the right edge, or in dropped rows and columns, are counted
  // but not stored.
  auto put = [&](int v) {
    if (x < w && y < h && Rows[size_t(y)] >= 0 && Columns[size_t(x)] >= 0)
      px[size_t(Rows[size_t(y)]) * keptW + size_t(Columns[size_t(x)])] = uint8_t(v);
    ++x;
  };
  // Reads two bytes at a time. When the first byte is above 0, it is a run of that many pixels of
  // the second byte; RLE4 alternates its high and low nibbles, so 5 and 0x3A give 3,A,3,A,3. When
  // the first byte is 0, the second means end of line (0), end of picture (1), a move by the next
  // two bytes (2), or else that many literal pixels.
  while (i + 1 < d.size() && y < h) {
    const int a = d[i], b = d[i + 1];
    i += 2;
    // A row that is not kept is only counted through.
    const bool kept = y < h && Rows[size_t(y)] >= 0;
    if (a > 0) {
      if (!kept)
        x += a;
      else
        for (int k = 0; k < a; ++k) put(four ? ((k & 1) ? (b & 0xF) : (b >> 4)) : b);
    } else if (b == 0) {
      x = 0, ++y;
    } else if (b == 1) {
      return;
    } else if (b == 2) {
      if (i + 2 > d.size()) Invalid("the compressed pixel data is truncated");
      x += d[i], y += d[i + 1];
      i += 2;
    } else {
      const size_t bytes = four ? (size_t(b) + 1) / 2 : size_t(b);
      if (i + bytes > d.size()) Invalid("the compressed pixel data is truncated");
      if (!kept)
        x += b;
      else
        for (int k = 0; k < b; ++k) put(four ? ((k & 1) ? (d[i + k / 2] & 0xF) : (d[i + k / 2] >> 4)) : d[i + k]);
      // Literal data is padded to an even byte count. For example, 3 literal bytes in RLE8 move i
      // on by 4.
      i += bytes + (bytes & 1);
    }
  }
}

QImage ReadDib(TStream& stream, TPixelFormat& format, bool fileHeader, int64_t mostPixels = 0,
               bool* reduced = nullptr) {
  // The data offset in the file header counts from here, the "BM".
  const int64_t start = stream.Position();
  uint32_t offBits = 0, fileSize = 0;
  if (fileHeader) {
    // 14 bytes of file header plus the smallest, 12-byte, info header.
    if (stream.Remaining() < 14 + 12) Invalid("the file is too short");
    uint8_t fh[14];
    stream.ReadBuffer(fh, 14);
    if (fh[0] != 'B' || fh[1] != 'M') Invalid("the file does not start with \"BM\"");
    fileSize = Le32(fh + 2);
    offBits = Le32(fh + 10);
  }
  if (stream.Remaining() < 4) Invalid("the file is too short");
  const uint32_t hdrSize = stream.ReadDWord();
  if (hdrSize != 12 && hdrSize != 40 && hdrSize != 52 && hdrSize != 56 && hdrSize != 64 && hdrSize != 108 &&
      hdrSize != 124)
    Invalid("unknown header size " + std::to_string(hdrSize));
  if (stream.Remaining() < int64_t(hdrSize) - 4) Invalid("the header is truncated");
  // hdr keeps the offsets from the start of the header, so the fields below are read at their
  // offsets in the format.
  std::vector<uint8_t> hdr(hdrSize, 0);  // hdr[0..3] (the size) is not needed again
  stream.ReadBuffer(hdr.data() + 4, hdrSize - 4);

  int64_t width, height;
  int bpp;
  uint32_t compression = BI_RGB, sizeImage = 0, clrUsed = 0;
  int entrySize = 4;
  // The 12-byte core header has a 16-bit width, a signed 16-bit height, the bit count at 10, and
  // 3-byte palette entries.
  if (hdrSize == 12) {
    width = Le16(&hdr[4]);
    height = int16_t(Le16(&hdr[6]));
    bpp = Le16(&hdr[10]);
    entrySize = 3;
  } else {
    width = int32_t(Le32(&hdr[4]));
    height = int32_t(Le32(&hdr[8]));
    bpp = Le16(&hdr[14]);
    compression = Le32(&hdr[16]);
    sizeImage = Le32(&hdr[20]);
    clrUsed = Le32(&hdr[32]);
  }
  // With the 64-byte header, only compression codes up to RLE4 are accepted.
  if (hdrSize == 64 && compression > BI_RLE4) Invalid("unsupported compression");
  const bool topDown = height < 0;
  const int64_t h = topDown ? -height : height;
  if (width <= 0 || h <= 0) Invalid("the width or height is not positive");
  // Each side may be at most 65535, and the product at most kMaxPixels. For example, 20000 by
  // 20000 is 400 million pixels and is refused.
  if (width > 65535 || h > 65535 || width * h > kMaxPixels) Invalid("the picture is too large");
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    Invalid("unsupported bits per pixel " + std::to_string(bpp));
  const bool rle = compression == BI_RLE8 || compression == BI_RLE4;
  const bool fields = compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS;
  // RLE8 needs 8 bits per pixel, RLE4 needs 4, bit fields are allowed only with 16 or 32, and any
  // other code is refused.
  if ((compression == BI_RLE8 && bpp != 8) || (compression == BI_RLE4 && bpp != 4) ||
      (fields && bpp != 16 && bpp != 32) || (compression != BI_RGB && !rle && !fields))
    Invalid("unsupported compression");
  if (rle && topDown) Invalid("a compressed bitmap cannot be top-down");

  // Bit fields: in the header from 52 bytes on, else three (four) words after it.
  uint32_t masks[4] = {0, 0, 0, 0};
  if (fields) {
    if (hdrSize >= 52) {
      for (int k = 0; k < 3; ++k) masks[k] = Le32(&hdr[40 + 4 * k]);
      if (hdrSize >= 56) masks[3] = Le32(&hdr[52]);
    } else {
      const int count = compression == BI_ALPHABITFIELDS ? 4 : 3;
      if (stream.Remaining() < 4 * count) Invalid("the colour masks are truncated");
      for (int k = 0; k < count; ++k) masks[k] = stream.ReadDWord();
    }
    if (!masks[0] && !masks[1] && !masks[2]) Invalid("the colour masks are empty");
    // 16-bit pixels cannot have mask bits above bit 15.
    if (bpp == 16 && ((masks[0] | masks[1] | masks[2] | masks[3]) >> 16))
      Invalid("the colour masks do not fit 16 bits");
  } else if (bpp == 16) {
    // Without bit fields, 16-bit pixels are 5-5-5 and 32-bit pixels are 8-8-8 with no alpha mask,
    // so the top byte is ignored.
    masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  } else if (bpp == 32) {
    masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
  }

  // The palette.
  QVector<QRgb> table;
  if (bpp <= 8) {
    const uint32_t full = 1u << bpp;
    if (clrUsed > 256 * 256) Invalid("the palette count is not valid");
    // All stored entries are read, but at most 2^bpp are kept. For example, 8 bits with clrUsed
    // 300 reads 300 entries and keeps 256. The 65536 cap limits the size of the buffer. Entries
    // are stored as B, G, R.
    const uint32_t stored = clrUsed ? clrUsed : full;
    if (stream.Remaining() < int64_t(stored) * entrySize) Invalid("the palette is truncated");
    std::vector<uint8_t> pal(size_t(stored) * entrySize);
    stream.ReadBuffer(pal.data(), int64_t(pal.size()));
    for (uint32_t k = 0; k < std::min(stored, full); ++k)
      table.push_back(qRgb(pal[k * entrySize + 2], pal[k * entrySize + 1], pal[k * entrySize]));
  } else if (!fileHeader && clrUsed) {
    if (clrUsed > 256 * 256 || stream.Remaining() < int64_t(clrUsed) * 4) Invalid("the palette is truncated");
    stream.Seek(int64_t(clrUsed) * 4, soCurrent);
  }

  // The pixel data.
  if (fileHeader && offBits) {
    const int64_t at = start + offBits;
    if (at < stream.Position()) Invalid("the pixel data offset points into the headers");
    if (at > stream.Size()) Invalid("the pixel data offset lies beyond the end of the file");
    stream.SetPosition(at);
  }
  const int w = int(width), hh = int(h);
  // Rows are padded to 4 bytes. A width of 3 at 24 bits is 9 bytes, padded to 12.
  const int64_t rowSize = ((width * bpp + 31) / 32) * 4;
  std::vector<uint8_t> data;
  if (rle) {
    // The RLE data runs to the end of the stream, cut to sizeImage or to the file size minus the
    // offset when either of those fits.
    int64_t len = stream.Remaining();
    if (sizeImage && sizeImage <= len)
      len = sizeImage;
    else if (fileHeader && fileSize > offBits && fileSize - offBits <= len)
      len = fileSize - offBits;
    data.resize(size_t(len));
    stream.ReadBuffer(data.data(), len);
  } else {
    const int64_t need = rowSize * h;
    if (stream.Remaining() < need) Invalid("the pixel data is truncated");
    data.resize(size_t(need));
    stream.ReadBuffer(data.data(), need);
  }

  // A picture kept smaller is sampled as it is decoded: only the kept rows and columns are
  // stored, in rows and columns of the stored (bottom-up) order.
  int keptW = w, keptH = hh;
  // reduced is set to the result of FitDecodedSize.
  const bool sampled = FitDecodedSize(w, hh, mostPixels, keptW, keptH);
  if (reduced) *reduced = sampled;
  const std::vector<int32_t> columnsAt = SampledPositions(w, keptW);
  std::vector<int32_t> storedRows = SampledTargets(hh, keptH);
  // Data rows run bottom-up, so the targets are reversed: storedRows[y] is the kept row of stored
  // row y, or -1.
  if (!topDown) std::reverse(storedRows.begin(), storedRows.end());
  // The stored row of kept row ky.
  std::vector<int32_t> rowOf(static_cast<size_t>(keptH));
  // rowOf is the inverse map, from kept row to stored data row.
  for (int y = 0; y < hh; ++y)
    if (storedRows[size_t(y)] >= 0) rowOf[size_t(storedRows[size_t(y)])] = y;

  QImage img;
  if (bpp <= 8) {
    img = QImage(keptW, keptH, QImage::Format_Indexed8);
    if (img.isNull()) throw EOutOfResources("Not enough storage is available to process this command.");
    // One black entry is added to an empty table, so every index has a colour.
    if (table.isEmpty()) table.push_back(qRgb(0, 0, 0));
    img.setColorTable(table);
    const int n = int(table.size());
    std::vector<uint8_t> px(size_t(keptW) * keptH, 0);
    if (rle) {
      // The stored rows of the kept rows, bottom-up as the data run.
      std::vector<int32_t> rows(size_t(hh), -1);
      // The RLE buffer is filled bottom-up, with stored row to px row keptH-1-ky, and the loop
      // below flips it into the image.
      for (int ky = 0; ky < keptH; ++ky) rows[size_t(rowOf[size_t(ky)])] = keptH - 1 - ky;
      DecodeRle(data, bpp == 4, w, hh, px, rows, SampledTargets(w, keptW));
      for (int ky = 0; ky < keptH; ++ky) {
        const uint8_t* src = &px[size_t(keptH - 1 - ky) * keptW];
        uint8_t* dst = img.scanLine(ky);
        // Indices beyond the palette become 0.
        for (int x = 0; x < keptW; ++x) dst[x] = src[x] < n ? src[x] : 0;
      }
    } else {
      for (int ky = 0; ky < keptH; ++ky) {
        const uint8_t* row = &data[size_t(rowOf[size_t(ky)] * rowSize)];
        uint8_t* dst = img.scanLine(ky);
        for (int kx = 0; kx < keptW; ++kx) {
          const int x = columnsAt[size_t(kx)];
          int v;
          if (bpp == 8)
            v = row[x];
          else if (bpp == 4)
            v = (x & 1) ? (row[x / 2] & 0xF) : (row[x / 2] >> 4);
          else
            v = (row[x / 8] >> (7 - (x & 7))) & 1;
          dst[kx] = uint8_t(v < n ? v : 0);
        }
      }
    }
    format = bpp == 1 ? pf1bit : bpp == 4 ? pf4bit : pf8bit;
    return img;
  }

  // Alpha is read only from a bit-field alpha mask; otherwise pixels are opaque, with alpha 255.
  const bool alpha = fields && masks[3] != 0;
  img = QImage(keptW, keptH, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (img.isNull()) throw EOutOfResources("Not enough storage is available to process this command.");
  const TChannel r(masks[0]), g(masks[1]), b(masks[2]), a(masks[3]);
  for (int ky = 0; ky < keptH; ++ky) {
    const uint8_t* row = &data[size_t(rowOf[size_t(ky)] * rowSize)];
    QRgb* out = reinterpret_cast<QRgb*>(img.scanLine(ky));
    for (int kx = 0; kx < keptW; ++kx) {
      const int x = columnsAt[size_t(kx)];
      if (bpp == 24) {
        // 24-bit pixels are stored as B, G, R.
        out[kx] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
      } else {
        const uint32_t v = bpp == 16 ? Le16(row + 2 * x) : Le32(row + 4 * x);
        out[kx] = qRgba(r.Value(v), g.Value(v), b.Value(v), alpha ? a.Value(v) : 255);
      }
    }
  }
  if (bpp == 24)
    format = pf24bit;
  else if (bpp == 32)
    format = pf32bit;
  else
    format = (masks[1] == 0x07E0) ? pf16bit : pf15bit;
  return img;
}
}  // namespace

QImage ReadBmp(TStream& stream, TPixelFormat& format) { return ReadDib(stream, format, true); }
QImage ReadBmp(TStream& stream, TPixelFormat& format, int64_t MostPixels, bool& Reduced) {
  return ReadDib(stream, format, true, MostPixels, &Reduced);
}
// Starts at the info header, with no "BM" file header.
QImage ReadPackedDib(TStream& stream, TPixelFormat& format) { return ReadDib(stream, format, false); }

void WriteBmp(TStream& stream, const QImage& source, TPixelFormat format) {
  if (source.isNull() || source.width() == 0 || source.height() == 0)
    throw EInvalidGraphicOperation("Cannot save an empty bitmap");
  int bpp;
  switch (format) {
    case pf1bit: bpp = 1; break;
    case pf4bit: bpp = 4; break;
    case pf8bit: bpp = 8; break;
    case pf15bit:
    case pf16bit: bpp = 16; break;
    case pf32bit: bpp = 32; break;
    // pfDevice, pfCustom and pf24bit are written as 24 bits.
    default: bpp = 24; break;
  }
  const int w = source.width(), h = source.height();
  QImage img;
  QVector<QRgb> table;
  if (bpp <= 8) {
    // A source that is not indexed is mapped onto the format's default palette with threshold
    // dither. The table is then cut to 2^bpp entries, and pixels whose index falls past the cut
    // are written as 0.
    img = source.format() == QImage::Format_Indexed8
              ? source
              : source.convertToFormat(QImage::Format_Indexed8, DefaultPalette(format), Qt::ThresholdDither);
    table = img.colorTable();
    if (table.size() > (1 << bpp)) table.resize(1 << bpp);
    if (table.isEmpty()) table.push_back(qRgb(0, 0, 0));
  } else {
    img = source.format() == QImage::Format_ARGB32 || source.format() == QImage::Format_RGB32
              ? source
              : source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  }
  // pf16bit is written as BI_BITFIELDS with 5-6-5 masks after the header. pf15bit uses BI_RGB,
  // whose 16-bit default is 5-5-5.
  const bool fields565 = format == pf16bit;
  const int64_t rowSize = ((int64_t(w) * bpp + 31) / 32) * 4;
  // The offset of the pixels. For pf8bit with 256 entries it is 14+40+1024 = 1078.
  const uint32_t headers = 14 + 40 + (fields565 ? 12 : 0) + uint32_t(table.size()) * 4;
  const int64_t total = headers + rowSize * h;
  // The whole size must fit the 32-bit size field.
  if (total > UINT32_MAX) throw EInvalidGraphicOperation("The bitmap is too large to save");

  std::vector<uint8_t> out;
  out.reserve(size_t(total));
  out.push_back('B'), out.push_back('M');
  Put32(out, uint32_t(total));
  Put32(out, 0);
  Put32(out, headers);
  Put32(out, 40);
  Put32(out, uint32_t(w));
  // A positive height means bottom-up rows, so the loop below writes from row h-1 down to 0.
  Put32(out, uint32_t(h));
  Put16(out, 1);
  Put16(out, uint16_t(bpp));
  Put32(out, fields565 ? BI_BITFIELDS : BI_RGB);
  Put32(out, uint32_t(rowSize * h));
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, uint32_t(table.size()));
  Put32(out, 0);
  if (fields565) Put32(out, 0xF800), Put32(out, 0x07E0), Put32(out, 0x001F);
  for (QRgb c : table)
    out.push_back(uint8_t(qBlue(c))), out.push_back(uint8_t(qGreen(c))), out.push_back(uint8_t(qRed(c))),
        out.push_back(0);

  const int maxIndex = int(table.size()) - 1;
  std::vector<uint8_t> row(static_cast<size_t>(rowSize), 0);
  for (int y = h - 1; y >= 0; --y) {
    std::fill(row.begin(), row.end(), 0);
    if (bpp <= 8) {
      const uint8_t* src = img.constScanLine(y);
      for (int x = 0; x < w; ++x) {
        const uint8_t v = src[x] <= maxIndex ? src[x] : 0;
        if (bpp == 8)
          row[x] = v;
        else if (bpp == 4)
          row[x / 2] |= (x & 1) ? v : uint8_t(v << 4);
        else
          row[x / 8] |= uint8_t((v & 1) << (7 - (x & 7)));
      }
    } else {
      const QRgb* src = reinterpret_cast<const QRgb*>(img.constScanLine(y));
      for (int x = 0; x < w; ++x) {
        const QRgb c = src[x];
        if (bpp == 24) {
          row[3 * x] = uint8_t(qBlue(c)), row[3 * x + 1] = uint8_t(qGreen(c)), row[3 * x + 2] = uint8_t(qRed(c));
        } else if (bpp == 32) {
          row[4 * x] = uint8_t(qBlue(c)), row[4 * x + 1] = uint8_t(qGreen(c)), row[4 * x + 2] = uint8_t(qRed(c));
          // The alpha byte is written only for ARGB32, and is 0 otherwise.
          row[4 * x + 3] = img.format() == QImage::Format_ARGB32 ? uint8_t(qAlpha(c)) : 0;
        } else {
          // White becomes 0xFFFF in 5-6-5 and 0x7FFF in 5-5-5.
          const uint16_t v = fields565 ? uint16_t((qRed(c) >> 3) << 11 | (qGreen(c) >> 2) << 5 | (qBlue(c) >> 3))
                                       : uint16_t((qRed(c) >> 3) << 10 | (qGreen(c) >> 3) << 5 | (qBlue(c) >> 3));
          row[2 * x] = uint8_t(v), row[2 * x + 1] = uint8_t(v >> 8);
        }
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  stream.WriteBuffer(out.data(), int64_t(out.size()));
}

// ---- TBitmap --------------------------------------------------------------------------------------

TBitmap::TBitmap() = default;

TBitmap::TBitmap(int width, int height, TPixelFormat format) : Format(format) {
  // pfDevice and pfCustom are kept as pf24bit.
  if (Format == pfDevice || Format == pfCustom) Format = pf24bit;
  SetSize(width, height);
}

TBitmap::~TBitmap() = default;

TBitmap::TBitmap(const TBitmap& other) : TGraphic(other), TransparentColor(other.TransparentColor) {
  // Drawing still in the other bitmap's canvas is folded into its indices first, so the copy sees
  // it. Copies of a QImage share their pixel data until one of them is written.
  other.SyncFromCanvas();
  Img = other.Img;
  Format = other.Format;
}

TBitmap& TBitmap::operator=(const TBitmap& other) {
  if (this != &other) {
    other.SyncFromCanvas();
    Img = other.Img;
    Format = other.Format;
    TGraphic::operator=(other);
    TransparentColor = other.TransparentColor;
    // This bitmap's canvas is pointed at the new pixels, and OnChange fires.
    ImageReplaced();
  }
  return *this;
}

void TBitmap::SyncFromCanvas() const {
  // Acts only when an indexed bitmap has a canvas whose change counter has moved since the last
  // sync. The shadow is then quantised back into the indices, and indices whose colour is already
  // right are kept.
  if (!CanvasPtr || !IsIndexedFormat(Format)) return;
  const uint64_t changes = CanvasPtr->Backend().Changes;
  if (changes == SyncedChanges) return;
  QuantizeInto(Shadow, Img);
  SyncedChanges = changes;
}

void TBitmap::SyncToCanvas() {
  // The shadow is rebuilt only when it is marked stale. The current change count is recorded, so
  // that this copy is not later taken for drawing.
  if (!CanvasPtr || !IsIndexed() || !ShadowStale) return;
  Shadow = Img.convertToFormat(QImage::Format_RGB32);
  ShadowStale = false;
  SyncedChanges = CanvasPtr->Backend().Changes;
}

// An indexed bitmap's canvas targets the shadow, and OnAccess refreshes the shadow before each
// access. Any other bitmap's canvas draws straight into Img, and the shadow is dropped.
void TBitmap::AttachCanvas() {
  if (!CanvasPtr) return;
  if (IsIndexed()) {
    ShadowStale = true;
    CanvasPtr->SetTarget(&Shadow);
    SyncToCanvas();
    CanvasPtr->Backend().OnAccess = [this](const TRect&) { SyncToCanvas(); };
  } else {
    Shadow = QImage();
    CanvasPtr->SetTarget(&Img);
    CanvasPtr->Backend().OnAccess = nullptr;
  }
  SyncedChanges = CanvasPtr->Backend().Changes;
}

void TBitmap::ImageReplaced() {
  ShadowStale = true;
  AttachCanvas();
  Changed();
}

void TBitmap::Changed() {
  if (OnChange) OnChange(this);
}

void TBitmap::SetSize(int width, int height) {
  if (width < 0 || height < 0 || int64_t(width) * height > kMaxPixels)
    throw EOutOfResources("Not enough storage is available to process this command.");
  SyncFromCanvas();
  // Returns early when the size is unchanged. A new indexed image keeps the current table or takes
  // the default one and is filled with index 0. An RGB image is filled white and stays ARGB if it
  // was.
  if (width == Img.width() && height == Img.height() && !Img.isNull()) return;
  QImage next;
  if (IsIndexed()) {
    next = QImage(width, height, QImage::Format_Indexed8);
    next.setColorTable(Img.isNull() || Img.format() != QImage::Format_Indexed8 ? DefaultPalette(Format)
                                                                               : Img.colorTable());
    next.fill(0);
  } else {
    next = QImage(width, height, Img.format() == QImage::Format_ARGB32 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    next.fill(qRgb(255, 255, 255));
  }
  if (width > 0 && height > 0 && next.isNull())
    throw EOutOfResources("Not enough storage is available to process this command.");
  // Pixels inside both sizes are kept.
  if (!Img.isNull() && width > 0 && height > 0) {
    const int w = std::min(width, Img.width()), h = std::min(height, Img.height());
    const int bytes = IsIndexed() ? w : w * 4;
    // Only the overlap is copied, row by row. For example, 100x50 grown to 120x60 keeps its 100x50
    // top-left corner.
    for (int y = 0; y < h; ++y) memcpy(next.scanLine(y), Img.constScanLine(y), size_t(bytes));
  }
  Img = next;
  ImageReplaced();
}

int TBitmap::BitsPerPixel() const {
  switch (Format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    // Reports 15 for pf15bit, although the pixels are stored in 16 bits.
    case pf15bit: return 15;
    case pf16bit: return 16;
    case pf32bit: return 32;
    default: return 24;
  }
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
  if (format == pfDevice || format == pfCustom) format = pf24bit;
  if (format == Format) return;
  SyncFromCanvas();
  const bool indexed = IsIndexedFormat(format);
  if (!Img.isNull()) {
    if (indexed) {
      QVector<QRgb> table = Img.format() == QImage::Format_Indexed8 ? Img.colorTable() : DefaultPalette(format);
      // A table larger than the format holds, such as 256 entries moved to pf4bit, is replaced by
      // the colours the pixels use, or by the default table when they do not fit.
      if (table.size() > PaletteSizeOf(format)) table = FittingPalette(Img, format);
      QImage next(Img.width(), Img.height(), QImage::Format_Indexed8);
      next.setColorTable(table);
      next.fill(0);
      QuantizeInto(Img.convertToFormat(QImage::Format_RGB32), next);
      Img = next;
    } else {
      // Alpha is kept only when the target is pf32bit and the image has an alpha channel.
      Img = Img.convertToFormat(format == pf32bit && Img.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                           : QImage::Format_RGB32);
    }
  }
  Format = format;
  ImageReplaced();
}

TPaletteEntries TBitmap::Palette() const {
  TPaletteEntries entries;
  if (Img.format() != QImage::Format_Indexed8) return entries;
  for (QRgb c : Img.colorTable()) entries.push_back(FromQRgb(c));
  return entries;
}

void TBitmap::SetPalette(const TPaletteEntries& entries) {
  // Ignored for bitmaps that are not indexed and for an empty list. The list is cut to the
  // format's size, and pixels that point past the new table become 0.
  if (Img.format() != QImage::Format_Indexed8 || entries.empty()) return;
  SyncFromCanvas();
  QVector<QRgb> table;
  for (TColor c : entries) table.push_back(ToQRgb(c));
  if (table.size() > PaletteSizeOf(Format)) table.resize(PaletteSizeOf(Format));
  const int n = int(table.size());
  Img.setColorTable(table);
  for (int y = 0; y < Img.height(); ++y) {
    uint8_t* row = Img.scanLine(y);
    for (int x = 0; x < Img.width(); ++x)
      if (row[x] >= n) row[x] = 0;
  }
  ShadowStale = true;
  SyncToCanvas();
  Changed();
}

uint8_t* TBitmap::ScanLine(int y) {
  if (y < 0 || y >= Img.height()) throw EInvalidGraphicOperation("Scan line index out of range");
  SyncFromCanvas();
  // The caller may write through the pointer, so the shadow is marked stale.
  ShadowStale = true;
  return Img.scanLine(y);
}

const uint8_t* TBitmap::ScanLine(int y) const {
  if (y < 0 || y >= Img.height()) throw EInvalidGraphicOperation("Scan line index out of range");
  SyncFromCanvas();
  return Img.constScanLine(y);
}

TColor TBitmap::Pixel(int x, int y) const {
  // Out-of-range coordinates give clNone.
  if (x < 0 || y < 0 || x >= Img.width() || y >= Img.height()) return clNone;
  SyncFromCanvas();
  return FromQRgb(Img.pixel(x, y));
}

void TBitmap::SetPixel(int x, int y, TColor color) {
  if (x < 0 || y < 0 || x >= Img.width() || y >= Img.height()) return;
  SyncFromCanvas();
  // An indexed bitmap takes the nearest palette entry. An RGB bitmap keeps the pixel's existing
  // alpha.
  if (Img.format() == QImage::Format_Indexed8) {
    Img.setPixel(x, y, uint(NearestIndex(Img.colorTable(), ToQRgb(color))));
    ShadowStale = true;
  } else {
    const QRgb old = Img.pixel(x, y);
    Img.setPixel(x, y, (ToQRgb(color) & 0xFFFFFFu) | (old & 0xFF000000u));
  }
}

QImage& TBitmap::Image() {
  SyncFromCanvas();
  ShadowStale = true;
  return Img;
}

const QImage& TBitmap::Image() const {
  SyncFromCanvas();
  return Img;
}

void TBitmap::SetImage(const QImage& image) {
  switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8: {
      const int colors = image.colorCount();
      // The format follows the number of colours: up to 2 is pf1bit, up to 16 is pf4bit, and more
      // is pf8bit.
      Format = colors <= 2 ? pf1bit : colors <= 16 ? pf4bit : pf8bit;
      Img = image.convertToFormat(QImage::Format_Indexed8);
      if (Img.colorCount() == 0) Img.setColorTable(DefaultPalette(Format));
      break;
    }
    case QImage::Format_ARGB32:
      Format = pf32bit;
      Img = image;
      break;
    default:
      Format = image.hasAlphaChannel() ? pf32bit : pf24bit;
      Img = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
      break;
  }
  ImageReplaced();
}

QImage TBitmap::ToRgbImage() const {
  SyncFromCanvas();
  if (Img.format() == QImage::Format_RGB32 || Img.format() == QImage::Format_ARGB32) return Img;
  return Img.convertToFormat(Img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

TColor TBitmap::EffectiveTransparentColor() const {
  if (TransparentColor != clNone) return ColorToRGB(TransparentColor);
  // Without an explicit colour, the bottom-left pixel is used.
  return Img.isNull() || Img.height() == 0 ? clNone : Pixel(0, Img.height() - 1);
}

void TBitmap::LoadFromStream(TStream& stream) {
  TPixelFormat format = pf24bit;
  bool reduced = false;
  const int64_t start = stream.Position();
  QImage image = ReadBmp(stream, format, MostDecodedPixels, reduced);
  FileWidth = FileHeight = 0;
  // Only a reduced picture needs its size in the file, read back from the header at start+14. The
  // core header stores 16-bit sizes, and the others 32-bit ones. The height is taken as absolute,
  // since it is negative for top-down data.
  if (reduced) {
    // The file's size, from its header (read already, so known to be there).
    const int64_t end = stream.Position();
    stream.SetPosition(start + 14);
    uint8_t h[12];
    stream.ReadBuffer(h, 12);
    const bool core = Le32(h) == 12;
    FileWidth = core ? Le16(h + 4) : int(int32_t(Le32(h + 4)));
    FileHeight = core ? int16_t(Le16(h + 6)) : int32_t(Le32(h + 8));
    FileHeight = std::abs(FileHeight);
    stream.SetPosition(end);
  }
  Img = image;
  Format = format;
  ImageReplaced();
}

void TBitmap::SaveToStream(TStream& stream) {
  SyncFromCanvas();
  // Written to memory first, so the stream gets the whole file in one write.
  TMemoryStream buffer;
  WriteBmp(buffer, Img, Format);
  stream.WriteBuffer(buffer.Memory(), buffer.Size());
}

void TBitmap::Draw(TCanvas& canvas, const TRect& rect) {
  if (Empty()) return;
  canvas.DrawImage(rect, ToRgbImage(), Transparent ? EffectiveTransparentColor() : clNone);
}

TCanvas& TBitmap::Canvas() {
  if (!CanvasPtr) {
    // Created with no target. AttachCanvas then points it at Img or at the shadow.
    CanvasPtr = std::make_unique<TCanvas>(static_cast<QImage*>(nullptr));
    CanvasPtr->OnChange = [this] { Changed(); };
    AttachCanvas();
  }
  return *CanvasPtr;
}

namespace {
const bool kBmpRegistered = [] {
  // Registers the ".BMP" format when the program starts, during static initialisation.
  RegisterFileFormat(".BMP", "Bitmaps", [] { return std::make_unique<TBitmap>(); });
  return true;
}();
}  // namespace

// Marks the pixels of Made that take the source's key colour. When PixelsMoved is set, Made's own
// pixels are tested. Otherwise the source is sampled at the scaled position; for example, with a
// source 10 wide and Made 20 wide, x 7 reads source x 3.
void CarryOwnTransparency(const TBitmap& Source, TBitmap& Made, bool PixelsMoved) {
  Made.TakeOwnFactsOf(Source);
  const TColor key = Source.OwnTransparentColor;
  if (key == clNone || Made.Empty() || Source.Empty()) return;
  const QRgb keyRgb = ToQRgb(ColorToRGB(key)) & 0xFFFFFFu;
  const int W = Made.Width(), H = Made.Height();
  // Which of Made's pixels are left out.
  std::vector<uint8_t> out(size_t(W) * size_t(H), 0);
  {
    const QImage made = PixelsMoved ? Made.ToRgbImage() : QImage();
    const QImage source = PixelsMoved ? QImage() : Source.ToRgbImage();
    const int SW = Source.Width(), SH = Source.Height();
    for (int y = 0; y < H; ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(
          PixelsMoved ? made.constScanLine(y) : source.constScanLine(int(int64_t(y) * SH / H)));
      for (int x = 0; x < W; ++x) {
        const QRgb at = PixelsMoved ? row[x] : row[int64_t(x) * SW / W];
        out[size_t(y) * size_t(W) + size_t(x)] = (at & 0xFFFFFFu) == keyRgb;
      }
    }
  }
  TColor colour = ColorToRGB(key);
  if (Made.IsIndexed()) {
    TPaletteEntries pal = Made.Palette();
    const size_t most = Made.PixelFormat() == pf1bit ? 2 : Made.PixelFormat() == pf4bit ? 16 : 256;
    std::vector<int64_t> uses(std::max(pal.size(), most), 0);
    for (int y = 0; y < H; ++y) {
      const uint8_t* row = Made.ScanLine(y);
      for (int x = 0; x < W; ++x)
        if (!out[size_t(y) * size_t(W) + size_t(x)]) ++uses[row[x]];
    }
    size_t k = pal.size();
    // A full palette gives up its least-used entry among the kept pixels, and that entry's kept
    // pixels move to the nearest other entry. Otherwise a new slot is appended.
    if (pal.size() >= most) {
      k = 0;
      for (size_t i = 1; i < pal.size(); ++i)
        if (uses[i] < uses[k]) k = i;
      if (uses[k] > 0) {
        // Its pixels take the nearest other entry.
        size_t nearest = k == 0 ? 1 : 0;
        auto distance = [](TColor a, TColor b) {
          const int r = GetRValue(a) - GetRValue(b), g = GetGValue(a) - GetGValue(b), bl = GetBValue(a) - GetBValue(b);
          return r * r + g * g + bl * bl;
        };
        for (size_t i = 0; i < pal.size(); ++i)
          if (i != k && distance(pal[i], pal[k]) < distance(pal[nearest], pal[k])) nearest = i;
        for (int y = 0; y < H; ++y) {
          uint8_t* row = Made.ScanLine(y);
          for (int x = 0; x < W; ++x)
            if (!out[size_t(y) * size_t(W) + size_t(x)] && row[x] == k) row[x] = uint8_t(nearest);
        }
      }
    } else {
      pal.push_back(colour);
    }
    auto takenByOther = [&](TColor c) {
      for (size_t i = 0; i < pal.size(); ++i)
        if (i != k && ColorToRGB(pal[i]) == c) return true;
      return false;
    };
    // The low bits of the key are XORed with 1, 2, 3 and so on until the colour differs from every
    // other palette entry.
    for (int step = 1; takenByOther(colour); ++step) colour = TColor((ColorToRGB(key) ^ step) & 0xFFFFFF);
    pal[k] = colour;
    Made.SetPalette(pal);
    // Written after SetPalette, which sets indices past the old table to 0, so that left-out
    // pixels land on the new slot.
    for (int y = 0; y < H; ++y) {
      uint8_t* row = Made.ScanLine(y);
      for (int x = 0; x < W; ++x)
        if (out[size_t(y) * size_t(W) + size_t(x)]) row[x] = uint8_t(k);
    }
  } else {
    // A colour that none of the pixels kept has.
    auto keptHas = [&](TColor c) {
      const QRgb rgb = ToQRgb(c) & 0xFFFFFFu;
      for (int y = 0; y < H; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(Made.ScanLine(y));
        for (int x = 0; x < W; ++x)
          if (!out[size_t(y) * size_t(W) + size_t(x)] && (row[x] & 0xFFFFFFu) == rgb) return true;
      }
      return false;
    };
    // For RGB, the same XOR search runs until the colour is one that no kept pixel has, and then
    // the left-out pixels are painted with it, opaque.
    for (int step = 1; keptHas(colour); ++step) colour = TColor((ColorToRGB(key) ^ step) & 0xFFFFFF);
    const QRgb rgb = ToQRgb(colour) | 0xFF000000u;
    for (int y = 0; y < H; ++y) {
      auto* row = reinterpret_cast<QRgb*>(Made.ScanLine(y));
      for (int x = 0; x < W; ++x)
        if (out[size_t(y) * size_t(W) + size_t(x)]) row[x] = rgb;
    }
  }
  Made.OwnTransparentColor = colour;
  Made.TransparentColor = colour;
}
