// The spacing of a hatch's lines on an image, measured by autocorrelation.
#pragma once

#include <QImage>
#include <algorithm>
#include <vector>

// The period, in image pixels, of the ink (Ink(QRgb)) along the rows first..last (exclusive) of
// img from a0 to a1, or along its columns when down is true: the shift, from 2 to most, at which
// the ink of each line overlaps itself most (the smallest such shift on a tie). A hatch of
// crossing lines keeps the period of its lines across (a row line only adds to every shift
// alike). 0 when the lines hold no ink.
template <class Ink>
int HatchPeriod(const QImage& img, Ink ink, int a0, int a1, int first, int last, bool down, int most) {
  std::vector<std::vector<char>> lines;
  bool any = false;
  for (int l = first; l < last; ++l) {
    std::vector<char>& line = lines.emplace_back();
    for (int a = a0; a < a1; ++a) {
      line.push_back(ink(down ? img.pixel(l, a) : img.pixel(a, l)) ? 1 : 0);
      any = any || line.back();
    }
  }
  if (!any) return 0;
  int best = 0;
  long bestOverlap = -1;
  for (int shift = 2; shift <= most; ++shift) {
    long overlap = 0;
    for (const auto& line : lines)
      for (size_t i = 0; i + size_t(shift) < line.size(); ++i) overlap += line[i] & line[i + size_t(shift)];
    // The overlap of a shorter stretch counts as much.
    overlap = overlap * 1000 / long(std::max<size_t>(1, lines.front().size() - size_t(shift)));
    if (overlap > bestOverlap) bestOverlap = overlap, best = shift;
  }
  return best;
}
