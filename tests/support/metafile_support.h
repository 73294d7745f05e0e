// A metafile read back from the file image of either format.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/metafile.h"

inline TMetafile ReloadedMetafile(const TMetafile& m, bool enhanced) {
  TMetafile loaded;
  if (enhanced) {
    loaded.LoadEnhanced(m.Records.data(), m.Records.size());
  } else {
    const std::vector<uint8_t> old = m.OldFileImage();
    loaded.LoadOld(old.data(), old.size());
  }
  return loaded;
}

// An enhanced metafile of one bitmap record drawing the part of its bitmap at (X, Y), Width x
// Height pixels, the record's own fields, into (0, 0, 160, 120) of a 160 x 120 picture: an
// EMR_STRETCHDIBITS of a 16 x 12 bitmap of 24 bits (804 bytes; Y counts from the bottom row), or
// an EMR_ALPHABLEND of a 32-bit one, opaque (1,024 bytes; Y counts from the top row). Pixel
// (x, y) of the bitmap, top row first, is BitmapRecordPixel(x, y).
inline uint32_t BitmapRecordPixel(int x, int y) {
  return 0xFF000000u | uint32_t(40 + x * 12) << 16 | uint32_t(30 + y * 15) << 8 | 0x80;
}
inline std::vector<uint8_t> BitmapRecordMetafile(bool AlphaBlend, int32_t X, int32_t Y, int32_t Width, int32_t Height) {
  std::vector<uint8_t> b;
  auto u32 = [&](uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); };
  auto i32 = [&](int32_t v) { u32(uint32_t(v)); };
  const int w = 16, h = 12, bpp = AlphaBlend ? 32 : 24;
  const uint32_t stride = uint32_t((w * bpp + 31) / 32 * 4), bits = stride * h;
  // The header: bounds, frame (0.01 mm at 96 pixels an inch), signature, version, bytes and
  // records (filled in at the end), device and millimetres.
  u32(1), u32(88);
  for (const int32_t v : {0, 0, 159, 119, 0, 0, 4207, 3148}) i32(v);
  u32(0x464D4520), u32(0x10000), u32(0), u32(3), u32(0), u32(0), u32(0), u32(0);
  for (const int32_t v : {1024, 768, 270, 203}) i32(v);
  if (AlphaBlend) {
    u32(114), u32(uint32_t(108 + 40 + bits));
    for (const int32_t v : {0, 0, 159, 119, 0, 0, 160, 120}) i32(v);  // bounds, destination
    u32(0x01FF0000u);  // blend: the pixels' own alpha, the constant 255
    i32(X), i32(Y);
    for (int k = 0; k < 6; ++k) u32(k == 0 || k == 3 ? 0x3F800000u : 0);  // the identity transform
    u32(0), u32(0), u32(108), u32(40), u32(148), u32(bits), i32(Width), i32(Height);
  } else {
    u32(81), u32(uint32_t(80 + 40 + bits));
    for (const int32_t v : {0, 0, 159, 119, 0, 0, X, Y}) i32(v);
    i32(Width), i32(Height);
    u32(80), u32(40), u32(120), u32(bits), u32(0), u32(0x00CC0020), i32(160), i32(120);
  }
  // A bottom-up bitmap.
  u32(40), i32(w), i32(h), u32(1 | bpp << 16), u32(0), u32(bits), u32(0), u32(0), u32(0), u32(0);
  for (int y = h - 1; y >= 0; --y) {
    const size_t row = b.size();
    for (int x = 0; x < w; ++x) {
      const uint32_t p = BitmapRecordPixel(x, y);
      b.insert(b.end(), {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16)});
      if (AlphaBlend) b.push_back(0xFF);
    }
    b.resize(row + stride, 0);
  }
  u32(14), u32(20), u32(0), u32(16), u32(20);  // the end
  const uint32_t bytes = uint32_t(b.size());
  std::memcpy(&b[48], &bytes, 4);
  return b;
}
