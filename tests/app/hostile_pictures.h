// Pictures at the pixel limit in a few kilobytes, as hostile documents bring them: the tests' and
// the measurements' inputs (tests/app/test_damaged_input.cpp, bench/hostile_pages.cpp). Each
// generator gives no bytes when it cannot make its picture.
#pragma once

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <cstdint>
#include <cstring>
#include <vector>

#include <zlib.h>

// A PNG file of the header's size, bit depth and colour type around the zlib data of its rows.
inline std::vector<uint8_t> PngFile(uint32_t Width, uint32_t Height, uint8_t Depth, uint8_t ColorType,
                                    const std::vector<uint8_t>& Idat) {
  std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto be32 = [&](uint32_t v) {
    for (int k = 3; k >= 0; --k) b.push_back(uint8_t(v >> (8 * k)));
  };
  auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
    be32(uint32_t(data.size()));
    const size_t at = b.size();
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), data.begin(), data.end());
    be32(uint32_t(crc32(0, b.data() + at, uInt(b.size() - at))));
  };
  std::vector<uint8_t> header;
  for (const uint32_t v : {Width, Height})
    for (int k = 3; k >= 0; --k) header.push_back(uint8_t(v >> (8 * k)));
  header.insert(header.end(), {Depth, ColorType, 0, 0, 0});
  chunk("IHDR", header);
  chunk("IDAT", Idat);
  chunk("IEND", {});
  return b;
}

// A grey PNG of one bit a pixel, every pixel black: 32 KB at 16384 x 16384.
inline std::vector<uint8_t> HugePng(uint32_t Side) {
  std::vector<uint8_t> raw(size_t(Side) * (Side / 8 + 1), 0);
  uLongf packed = compressBound(uLong(raw.size()));
  std::vector<uint8_t> idat(packed);
  if (compress2(idat.data(), &packed, raw.data(), uLong(raw.size()), 9) != Z_OK) return {};
  idat.resize(packed);
  return PngFile(Side, Side, 1, 0, idat);  // 1 bit, grey
}

// An 8-bit RGBA PNG of Side x Side pixels, every byte of its rows 0 (see-through black), its data
// deflated at the format's highest ratio: 1 MB at 16384 x 16384, inflating to 1 GB. Made from one
// deflated megabyte of zeros repeated (each ends in a full flush, so none reaches back into another).
inline std::vector<uint8_t> HugeRgbaPng(uint32_t Side) {
  const uint64_t total = uint64_t(Side) * (uint64_t(Side) * 4 + 1);
  const uint64_t chunk = uint64_t(1) << 20;
  // Deflates n zero bytes on a stream of its own, ending as flush says.
  auto deflated = [](uint64_t n, int flush) {
    std::vector<uint8_t> zeros(size_t(n), 0), out(size_t(compressBound(uLong(n)) + 64));
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return std::vector<uint8_t>();
    z.next_in = zeros.data();
    z.avail_in = uInt(n);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int result = deflate(&z, flush);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return result == (flush == Z_FINISH ? Z_STREAM_END : Z_OK) ? out : std::vector<uint8_t>();
  };
  const std::vector<uint8_t> whole = deflated(chunk, Z_FULL_FLUSH), last = deflated(total % chunk, Z_FINISH);
  if (whole.empty() || last.empty()) return {};
  std::vector<uint8_t> idat = {0x78, 0xDA};
  for (uint64_t i = 0; i < total / chunk; ++i) idat.insert(idat.end(), whole.begin(), whole.end());
  idat.insert(idat.end(), last.begin(), last.end());
  // The Adler-32 of total zeros: its sum of bytes stays 1, its sum of sums grows by 1 a byte.
  const uint32_t adler = uint32_t(total % 65521) << 16 | 1u;
  for (int k = 3; k >= 0; --k) idat.push_back(uint8_t(adler >> (8 * k)));
  return PngFile(Side, Side, 8, 6, idat);  // 8 bits, RGBA
}

// An 8-bit RLE bitmap whose first rows hold a few runs of grey and whose data end there: 1 KB.
inline std::vector<uint8_t> HugeRleBmp(int32_t Side) {
  std::vector<uint8_t> b(14 + 40 + 256 * 4, 0);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  b[0] = 'B', b[1] = 'M';
  put32(10, uint32_t(b.size()));
  put32(14, 40);
  put32(18, uint32_t(Side));
  put32(22, uint32_t(Side));
  b[26] = 1, b[28] = 8;
  put32(30, 1);  // RLE8
  for (int i = 0; i < 256; ++i) b[54 + 4 * i] = b[55 + 4 * i] = b[56 + 4 * i] = uint8_t(i);
  for (int row = 0; row < 4; ++row) {
    for (int run = 0; run < 4; ++run) b.insert(b.end(), {255, uint8_t(64 * run)});
    b.insert(b.end(), {0, 0});  // end of line
  }
  b.insert(b.end(), {0, 1});  // end of bitmap: the rest stays colour 0
  put32(2, uint32_t(b.size()));
  return b;
}

// A JPEG of 16 x 16 pixels as Qt writes it (baseline or progressive), its frame header made to
// say Side x Side: libjpeg decodes what is missing as grey.
inline std::vector<uint8_t> HugeJpeg(uint16_t Side, bool Progressive) {
  QImage img(16, 16, QImage::Format_RGB32);
  img.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "JPEG");
  writer.setProgressiveScanWrite(Progressive);
  if (!writer.write(img)) return {};
  std::vector<uint8_t> b(bytes.begin(), bytes.end());
  for (size_t i = 2; i + 8 < b.size(); ++i) {
    if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) {
      b[i + 5] = b[i + 7] = uint8_t(Side >> 8);
      b[i + 6] = b[i + 8] = uint8_t(Side & 0xFF);
      return b;
    }
  }
  return {};
}

// GIFs of frames at the pixel limit in a few dozen bytes. Each frame is 16384 x 16384 with a raster
// of a clear and an end code (every pixel colour 0).
namespace hostile_gif {
inline void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(uint8_t(v & 0xFF));
  b.push_back(uint8_t(v >> 8));
}
// The signature and a 16384 x 16384 screen, with a two-colour table when Colours.
inline std::vector<uint8_t> Screen(bool Colours) {
  std::vector<uint8_t> b = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(b, 16384);
  Put16(b, 16384);
  b.push_back(Colours ? 0x80 : 0x00);
  b.push_back(0);
  b.push_back(0);
  if (Colours) b.insert(b.end(), {0, 0, 0, 0xFF, 0xFF, 0xFF});
  return b;
}
// A 16384 x 16384 frame at (0, 0); with Raster its code size and one sub-block of a clear and an
// end code, else the descriptor only.
inline void Frame(std::vector<uint8_t>& b, bool Raster = true) {
  b.push_back(0x2C);
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, 16384);
  Put16(b, 16384);
  b.push_back(0);
  if (Raster) b.insert(b.end(), {2, 2, 0x2C, 0x00, 0});
}
}  // namespace hostile_gif

// Frames frames of 16384 x 16384 pixels: 35 bytes for one, 50 for two.
inline std::vector<uint8_t> HugeGif(int Frames) {
  std::vector<uint8_t> b = hostile_gif::Screen(true);
  for (int i = 0; i < Frames; ++i) hostile_gif::Frame(b);
  b.push_back(0x3B);
  return b;
}

// Three such frames, each behind a graphic control block (or, with Text, a plain-text block)
// whose size byte is 0: read as sub-blocks, the block would seem to end at once and the next
// byte, a trailer, would end the frames; the readers take six (thirteen) fixed bytes whatever the
// size byte says, and meet the frames.
inline std::vector<uint8_t> HiddenFramesGif(bool Text) {
  std::vector<uint8_t> b = hostile_gif::Screen(true);
  for (int i = 0; i < 3; ++i) {
    if (Text)
      b.insert(b.end(), {0x21, 0x01, 0, 0x3B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    else
      b.insert(b.end(), {0x21, 0xF9, 0, 0x3B, 0, 0, 0, 0});
    hostile_gif::Frame(b);
  }
  b.push_back(0x3B);
  return b;
}

// Three such frames behind graphic control blocks whose terminator byte is not 0 (read as a
// sub-block length, it would skip past the frame's descriptor); no colour table, no trailer.
inline std::vector<uint8_t> BadTerminatorGif() {
  std::vector<uint8_t> b = hostile_gif::Screen(false);
  for (int i = 0; i < 3; ++i) {
    b.insert(b.end(), {0x21, 0xF9, 4, 0, 0, 0, 0, 0xFF});
    hostile_gif::Frame(b);
  }
  return b;
}

// Frames frames of Side x Side pixels on a screen of that size, each raster a clear and an end
// code (every pixel colour 0): 14 bytes a frame (500 of 1000 x 1000 in 7 KB, 20,000 of 100 x 100 in
// 280 KB).
inline std::vector<uint8_t> ManyFramesGif(int Frames, int Side) {
  std::vector<uint8_t> b = {'G', 'I', 'F', '8', '9', 'a'};
  hostile_gif::Put16(b, uint16_t(Side));
  hostile_gif::Put16(b, uint16_t(Side));
  b.insert(b.end(), {0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF});
  for (int i = 0; i < Frames; ++i) {
    b.push_back(0x2C);
    for (const uint16_t v : {uint16_t(0), uint16_t(0), uint16_t(Side), uint16_t(Side)}) hostile_gif::Put16(b, v);
    b.insert(b.end(), {0, 2, 1, 0x2C, 0});
  }
  b.push_back(0x3B);
  return b;
}

// A GIF whose one frame hides behind a block of an unknown kind: it loads with no frame.
inline std::vector<uint8_t> FramesBehindAnUnknownBlockGif() {
  std::vector<uint8_t> b = hostile_gif::Screen(true);
  b.push_back(0x99);
  hostile_gif::Frame(b);
  b.push_back(0x3B);
  return b;
}
