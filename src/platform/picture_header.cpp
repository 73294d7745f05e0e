/*
 * Reads a picture's pixel size from at most the first 256 KiB of its file. It matches the PNG,
 * BMP, GIF or JPEG signature and takes the width and height from that format's header fields,
 * decoding nothing.
 */
#include "platform/picture_header.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <vector>

#include "platform/streams.h"

bool PictureSizeFromHeader(const std::string& FileName, int& Width, int& Height) {
  // Enough for a JPEG's frame header behind the largest metadata blocks before it.
  constexpr int64_t Most = int64_t(1) << 18;
  std::vector<uint8_t> b;
  try {
    TFileStream f(FileName, fmOpenRead);
    // A file shorter than the limit is read whole. A standard exception from opening or reading
    // ends in false.
    b.resize(size_t(std::min(f.Size(), Most)));
    f.ReadBuffer(b.data(), int64_t(b.size()));
  } catch (const std::exception&) {
    return false;
  }
  const size_t n = b.size();
  auto le16 = [&](size_t at) { return int(b[at] | b[at + 1] << 8); };
  auto be16 = [&](size_t at) { return int(b[at] << 8 | b[at + 1]); };
  auto le32 = [&](size_t at) {
    return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
  };
  auto be32 = [&](size_t at) {
    return int64_t(uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | uint32_t(b[at + 3]));
  };
  int64_t w = 0, h = 0;
  if (n >= 24 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G' &&
      std::equal(b.begin() + 12, b.begin() + 16, "IHDR")) {
    w = be32(16), h = be32(20);
  } else if (n >= 26 && b[0] == 'B' && b[1] == 'M') {
    // A 12-byte core header stores 16-bit sizes, while the later headers store 32-bit ones. In
    // those, a negative height marks rows stored top-down, so -480 gives a height of 480.
    if (le32(14) == 12) {
      w = le16(18), h = le16(20);
    } else {
      w = le32(18), h = std::abs(int64_t(le32(22)));
    }
  } else if (n >= 10 && b[0] == 'G' && b[1] == 'I' && b[2] == 'F') {
    w = le16(6), h = le16(8);  // the screen the frames are placed on
  } else if (n >= 4 && b[0] == 0xFF && b[1] == 0xD8) {
    // Fill bytes and standalone markers, which have no length, are stepped over. The first frame
    // header (C0 to CF except C4, C8, CC) gives the height at offset 5 and the width at 7. Any
    // other segment is skipped by its length, which counts its own two bytes. The nine-byte bound
    // keeps both size fields in range.
    for (size_t i = 2; i + 9 <= n;) {
      if (b[i] != 0xFF) return false;
      const int marker = b[i + 1];
      if (marker == 0xFF) {
        ++i;
      } else if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
        i += 2;
      } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
        h = be16(i + 5), w = be16(i + 7);
        break;
      } else {
        i += 2 + size_t(be16(i + 2));
      }
    }
  }
  // PNG sizes are read unsigned into 64 bits, so a width above INT32_MAX is refused here instead
  // of wrapping negative.
  if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX) return false;
  Width = int(w), Height = int(h);
  return true;
}
