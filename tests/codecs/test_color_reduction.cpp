// Colour reduction: palettes, lookups, ditherers and the octree quantiser.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "codecs/color_reduction.h"

namespace {

// Calls color once per pixel, row by row, so a lambda that draws from a seeded generator gives the
// same bitmap on every run.
TBitmap FilledBitmap(int w, int h, const std::function<TColor(int, int)>& color) {
  TBitmap b(w, h, pf24bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, color(x, y));
  return b;
}

TColor PixelColor(const TBitmap& b, int x, int y) { return b.Pixel(x, y); }

TEST(ColorReduction, NoneCopiesAt24Bits) {
  // Pixel (3, 2) comes out as (3*40, 2*50, 7) = (120, 100, 7), the value checked below.
  TBitmap src = FilledBitmap(5, 4, [](int x, int y) { return RGBColor(x * 40, y * 50, 7); });
  // Every dither kind from 0 to 6 is tried, and rmNone must leave the bitmap at 24 bits with its
  // pixels unchanged in each case.
  for (int dither = 0; dither <= 6; ++dither) {
    auto r = ReduceColors(src, rmNone, TDitherKind(dither), 0, nullptr);
    EXPECT_EQ(r->PixelFormat(), pf24bit);
    EXPECT_EQ(r->Width(), 5);
    EXPECT_EQ(PixelColor(*r, 3, 2), RGBColor(120, 100, 7));
  }
}

TEST(ColorReduction, EveryMethodGivesAn8BitBitmap) {
  TBitmap two = FilledBitmap(6, 3, [](int x, int) { return x % 2 ? clWhite : clBlack; });
  HPALETTE custom = MakePalette({clRed, clGreen, clBlue});
  // Methods 1 to 9 with dither kinds 0, 1 and 5 must all give an 8-bit bitmap of the source's
  // size.
  for (int m = 1; m <= 9; ++m)
    for (int d : {0, 1, 5}) {
      auto r = ReduceColors(two, TReductionMethod(m), TDitherKind(d), 8, custom);
      EXPECT_EQ(r->PixelFormat(), pf8bit) << "method " << m;
      EXPECT_EQ(r->Width(), 6);
      EXPECT_EQ(r->Height(), 3);
    }
  // An out-of-range method (10) or dither kind (7), or a custom palette given as nullptr, gives an
  // empty bitmap rather than an exception.
  EXPECT_TRUE(ReduceColors(two, TReductionMethod(10), dkNearest, 8, nullptr)->Empty());
  EXPECT_TRUE(ReduceColors(two, rmWebSafe, TDitherKind(7), 8, nullptr)->Empty());
  EXPECT_TRUE(ReduceColors(two, rmCustomPalette, dkNearest, 8, nullptr)->Empty()) << "a palette without entries";
}

TEST(ColorReduction, LookupRules) {
  uint8_t r, g, b;
  TMonochromeLookup mono;
  // Grey 128,127,127 and grey 127,127,127 sit on either side of the monochrome threshold, so they
  // give index 1 and index 0.
  EXPECT_EQ(mono.LookupColor(128, 127, 127, r, g, b), 1);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(mono.LookupColor(127, 127, 127, r, g, b), 0);

  TNetscapeColorLookup web;
  // Each channel goes to one of six levels, and the index is r*36 + g*6 + b. A red of 47 stays at
  // level 0, while 48 goes up to level 1, whose value is 51.
  EXPECT_EQ(web.LookupColor(47, 0, 0, r, g, b), 0);
  EXPECT_EQ(web.LookupColor(48, 0, 0, r, g, b), 36);
  EXPECT_EQ(r, 51);
  // The colour 255,252,251 maps to levels 5,5,4, which gives index 214.
  EXPECT_EQ(web.LookupColor(255, 252, 251, r, g, b), 5 * 36 + 5 * 6 + 4);

  TGrayScaleLookup grey;
  EXPECT_EQ(grey.LookupColor(255, 255, 255, r, g, b), 255);
  // Red is weighted 77/256, so a red of 100 gives 7700 >> 8 = 30.
  EXPECT_EQ(grey.LookupColor(100, 0, 0, r, g, b), (77 * 100) >> 8);

  // Colours that differ only in the low three bits share an index, whichever comes first.
  for (bool lowFirst : {true, false}) {
    TFastColorLookup fast(MakePalette({RGBColor(0, 0, 0), RGBColor(100, 100, 100), RGBColor(106, 106, 106)}));
    // Both 96 and 103 keep 96 once their low three bits are cleared, so the second lookup reuses
    // the first one's index.
    const uint8_t a = fast.LookupColor(lowFirst ? 96 : 103, lowFirst ? 96 : 103, lowFirst ? 96 : 103, r, g, b);
    const uint8_t c = fast.LookupColor(lowFirst ? 103 : 96, lowFirst ? 103 : 96, lowFirst ? 103 : 96, r, g, b);
    EXPECT_EQ(a, c);
  }
  TFastColorLookup fast(MakePalette({RGBColor(0, 0, 0), RGBColor(200, 10, 10), RGBColor(10, 200, 10)}));
  // The colour 190,30,0 lies nearest to the second entry (200,10,10), so the index is 1 and r is
  // set to that entry's red.
  EXPECT_EQ(fast.LookupColor(190, 30, 0, r, g, b), 1);
  EXPECT_EQ(r, 200);
}

TEST(ColorReduction, OctreePalettes) {
  TBitmap one = FilledBitmap(7, 7, [](int, int) { return RGBColor(12, 34, 56); });
  auto r = ReduceColors(one, rmOctree, dkNearest, 8, nullptr);
  const TPaletteEntries pal = r->Palette();
  // The palette always has 256 entries, even when the source holds a single colour, and that
  // colour is entry 0.
  ASSERT_EQ(pal.size(), 256u);
  EXPECT_EQ(pal[0], RGBColor(12, 34, 56));
  EXPECT_EQ(PixelColor(*r, 3, 3), RGBColor(12, 34, 56));

  // 16 distinct colours with 4 bits come back exactly.
  TBitmap sixteen = FilledBitmap(32, 32, [](int x, int y) { return RGBColor((x % 4) * 80, (y % 4) * 80, 33); });
  auto s = ReduceColors(sixteen, rmOctree, dkNearest, 4, nullptr);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(PixelColor(*s, x, y), RGBColor((x % 4) * 80, (y % 4) * 80, 33));

  // Many colours: at most 2^bits palette colours; with the Windows colours, the 20 fixed entries.
  std::mt19937 rng(1);
  TBitmap noisy =
      FilledBitmap(64, 64, [&](int, int) { return RGBColor(int(rng() % 256), int(rng() % 256), int(rng() % 256)); });
  TBitmap copy = noisy;
  auto t = ReduceColors(noisy, rmOctree, dkNearest, 5, nullptr);
  std::set<TColor> used;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) used.insert(PixelColor(*t, x, y));
  // With 5 bits there are at most 32 colours. The lower bound of more than 8 shows the noise was
  // actually spread over several of them.
  EXPECT_LE(used.size(), 32u);
  EXPECT_GT(used.size(), 8u);
  auto w = ReduceColors(copy, rmOctreeWindows, dkNearest, 0, nullptr);
  const TPaletteEntries wp = w->Palette();
  ASSERT_EQ(wp.size(), 256u);
  // Ten of the fixed Windows colours fill entries 0 to 9, and the other ten fill entries 246 to
  // 255.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(wp[size_t(i)], DefaultPalette20()[size_t(i)]);
    EXPECT_EQ(wp[size_t(246 + i)], DefaultPalette20()[size_t(10 + i)]);
  }
}

TEST(ColorReduction, NearestDoesNotDependOnScanOrder) {
  std::mt19937 rng(2);
  TBitmap src =
      FilledBitmap(31, 9, [&](int, int) { return RGBColor(int(rng() % 256), int(rng() % 256), int(rng() % 256)); });
  auto r = ReduceColors(src, rmWindows20, dkNearest, 0, nullptr);
  TFastColorLookup lookup(MakePalette(DefaultPalette20()));
  uint8_t cr, cg, cb;
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 31; ++x) {
      const TColor c = src.Pixel(x, y);
      lookup.LookupColor(uint8_t(GetRValue(c)), uint8_t(GetGValue(c)), uint8_t(GetBValue(c)), cr, cg, cb);
      // Nearest-colour reduction must match an independent per-pixel lookup, so no pixel may
      // depend on its neighbours or on the order of the scan.
      ASSERT_EQ(PixelColor(*r, x, y), RGBColor(cr, cg, cb));
    }
}

TEST(ColorReduction, DiffusionKeepsTheAverage) {
  // A flat mid grey dithered to black and white: every diffusing kind comes out near half white,
  // nearest colour gives one colour only.
  for (int d = 0; d <= 6; ++d) {
    TBitmap grey = FilledBitmap(64, 64, [](int, int) { return RGBColor(100, 100, 100); });
    auto r = ReduceColors(grey, rmMonochrome, TDitherKind(d), 0, nullptr);
    int white = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) white += PixelColor(*r, x, y) == clWhite;
    // The expected share is 100/255 ≈ 0.392. With a tolerance of 0.03, that allows about 1484 to
    // 1729 white pixels out of 4096.
    const double share = white / 4096.0;
    // A grey of 100 is below the threshold, so without diffusion no pixel turns white.
    if (d == dkNearest)
      EXPECT_EQ(white, 0);
    else
      EXPECT_NEAR(share, 100.0 / 255.0, 0.03) << "dither kind " << d;
  }
  // Serpentine: Floyd-Steinberg on a one-row ramp spreads error to the right only.
  TBitmap ramp = FilledBitmap(8, 2, [](int, int) { return RGBColor(128, 128, 128); });
  auto r = ReduceColors(ramp, rmMonochrome, dkFloydSteinberg, 0, nullptr);
  EXPECT_EQ(PixelColor(*r, 0, 0), clWhite);  // 128, 128, 128 is above the threshold
  // Pixel 0 turns white, and its error of 128 - 255 = -127 pushed rightward leaves pixel 1 at
  // about 1, so it turns black.
  EXPECT_EQ(PixelColor(*r, 1, 0), clBlack);
}

}  // namespace
