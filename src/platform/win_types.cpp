#include "platform/win_types.h"

namespace {
// The classic system colour scheme; the page must look the same on every desktop.
constexpr TColor kSystemColors[25] = {0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464,
                                      0x000000, 0x000000, 0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xD77800,
                                      0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF,
                                      0x696969, 0xE3E3E3, 0x000000, 0xE1FFFF};
}  // namespace

TColor ColorToRGB(TColor color) {
  if (color < 0) {
    const int index = color & 0xFF;
    return index < 25 ? kSystemColors[index] : clBlack;
  }
  return color & 0xFFFFFF;
}
