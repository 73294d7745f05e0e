// Pictures kept smaller than their files (TGraphic::MostDecodedPixels): the bitmap, PNG and JPEG
// readers sample a larger picture as they decode it. What they keep is checked against the
// picture decoded whole and sampled afterwards, pixel for pixel, over the layouts each reader
// knows (bit depths, colour types, interlacing, RLE, rows stored top-down and bottom-up).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <cstring>
#include <functional>

#include "app/hostile_pictures.h"
#include "codecs/jpeg_image.h"
#include "codecs/picture_limits.h"
#include "codecs/png_image.h"
#include "codecs/test_png_libpng.h"
#include "platform/bitmap.h"
#include "platform/streams.h"

namespace {

// A pixel value of (x, y) that differs from its neighbours in both directions.
uint8_t Sample(int x, int y, int salt) { return uint8_t((x * 37 + y * 101 + salt * 53 + (x * y) % 7) & 0xFF); }

template <class TPicture>
void LoadBytes(TPicture& Picture, const std::vector<uint8_t>& Bytes, int64_t Most) {
  Picture.MostDecodedPixels = Most;
  TBytesStream in(Bytes.data(), Bytes.size());
  Picture.LoadFromStream(in);
}

// The kept picture is the whole one sampled at SampledPositions, pixel for pixel.
void ExpectSampledFrom(const TBitmap& Whole, const TBitmap& Kept) {
  ASSERT_GT(Kept.Width(), 0);
  const std::vector<int32_t> xs = SampledPositions(Whole.Width(), Kept.Width());
  const std::vector<int32_t> ys = SampledPositions(Whole.Height(), Kept.Height());
  int wrong = 0;
  for (int y = 0; y < Kept.Height(); ++y)
    for (int x = 0; x < Kept.Width(); ++x)
      if (Kept.Pixel(x, y) != Whole.Pixel(xs[size_t(x)], ys[size_t(y)]) && ++wrong < 4)
        ADD_FAILURE() << "pixel " << x << ", " << y;
  EXPECT_EQ(wrong, 0);
}

}  // namespace

TEST(KeptSmaller, TheKeptSizeHoldsTheMostPixelsInTheSameProportions) {
  const struct {
    int64_t W, H, Most;
    bool Reduced;
  } cases[] = {{16384, 16384, 16 << 20, true},
               {16384, 16384, 1024, true},
               {1000, 1, 10, true},
               {1, 1000, 10, true},
               {5, 5, 100, false},
               {5, 5, 0, false},
               {65535, 4096, 1 << 20, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + " x " + std::to_string(c.H) + " within " + std::to_string(c.Most));
    int w = 0, h = 0;
    EXPECT_EQ(FitDecodedSize(c.W, c.H, c.Most, w, h), c.Reduced);
    if (!c.Reduced) {
      EXPECT_EQ(w, c.W);
      EXPECT_EQ(h, c.H);
      continue;
    }
    EXPECT_LE(int64_t(w) * h, c.Most);
    EXPECT_GE(w, 1);
    EXPECT_GE(h, 1);
    EXPECT_GT(int64_t(w) * h, c.Most / 2);  // not needlessly small
    // The proportions where neither side is held at 1.
    if (w > 1 && h > 1) { EXPECT_NEAR(double(w) / h, double(c.W) / c.H, double(c.W) / c.H * 0.05); }
  }
  // Each kept position takes a source position of its own, in order.
  const std::vector<int32_t> at = SampledPositions(1000, 7);
  for (size_t i = 1; i < at.size(); ++i) EXPECT_LT(at[i - 1], at[i]);
  EXPECT_GE(at.front(), 0);
  EXPECT_LT(at.back(), 1000);
}

TEST(KeptSmaller, PngPicturesAreSampledAsTheirRowsAreDecoded) {
  const struct {
    int ColorType, Depth;
  } formats[] = {{PNG_COLOR_TYPE_GRAY, 1},    {PNG_COLOR_TYPE_GRAY, 8},       {PNG_COLOR_TYPE_RGB, 8},
                 {PNG_COLOR_TYPE_PALETTE, 4}, {PNG_COLOR_TYPE_GRAY_ALPHA, 8}, {PNG_COLOR_TYPE_RGB_ALPHA, 16}};
  const int width = 37, height = 23;
  for (const auto& f : formats) {
    for (const bool interlaced : {false, true}) {
      SCOPED_TRACE("colour type " + std::to_string(f.ColorType) + ", depth " + std::to_string(f.Depth) +
                   (interlaced ? ", interlaced" : ""));
      pngref::TWriteSpec spec;
      spec.Width = width, spec.Height = height, spec.ColorType = f.ColorType, spec.Depth = f.Depth;
      spec.Interlaced = interlaced;
      const int channels = f.ColorType == PNG_COLOR_TYPE_RGB          ? 3
                           : f.ColorType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                           : f.ColorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                      : 1;
      if (f.ColorType == PNG_COLOR_TYPE_PALETTE)
        for (int i = 0; i < 16; ++i) spec.Palette.push_back({uint8_t(i * 16), uint8_t(255 - i * 9), uint8_t(i * 5)});
      for (int y = 0; y < height; ++y) {
        std::vector<uint8_t> row(size_t((width * channels * f.Depth + 7) / 8), 0);
        for (int x = 0; x < width; ++x)
          for (int c = 0; c < channels; ++c) {
            const int s = x * channels + c;
            const uint8_t v = Sample(x, y, c);
            if (f.Depth == 16) {
              row[size_t(2 * s)] = v, row[size_t(2 * s + 1)] = uint8_t(~v);
            } else if (f.Depth == 8) {
              row[size_t(s)] = v;
            } else {
              const int per = 8 / f.Depth, shift = 8 - f.Depth * (1 + s % per);
              row[size_t(s / per)] |= uint8_t((v & ((1 << f.Depth) - 1)) << shift);
            }
          }
        spec.Rows.push_back(row);
      }
      const std::vector<uint8_t> file = pngref::Write(spec);
      TPNGImage whole, kept;
      LoadBytes(whole, file, 0);
      EXPECT_FALSE(whole.KeptSmaller());
      LoadBytes(kept, file, 100);
      EXPECT_TRUE(kept.KeptSmaller());
      EXPECT_EQ(kept.FileWidth, width);
      EXPECT_EQ(kept.FileHeight, height);
      EXPECT_LE(int64_t(kept.Width()) * kept.Height(), 100);
      ExpectSampledFrom(whole, kept);
    }
  }
}

namespace {
// A bitmap file of Width x Height with Bpp bits a pixel (1, 4, 8 with a grey palette; 24),
// stored bottom-up or top-down, or as RLE8 (every pixel a run of one, rows ended, the file ended).
std::vector<uint8_t> BitmapFile(int Width, int Height, int Bpp, bool TopDown, bool Rle) {
  const int rowBytes = (Width * Bpp + 31) / 32 * 4;
  std::vector<uint8_t> pixels;
  for (int r = 0; r < Height; ++r) {
    const int y = TopDown ? r : Height - 1 - r;
    if (Rle) {
      for (int x = 0; x < Width; ++x) pixels.insert(pixels.end(), {1, Sample(x, y, 0)});
      pixels.insert(pixels.end(), {0, 0});
      continue;
    }
    std::vector<uint8_t> row(size_t(rowBytes), 0);
    for (int x = 0; x < Width; ++x) {
      const uint8_t v = Sample(x, y, 0);
      if (Bpp == 24) {
        row[size_t(3 * x)] = v, row[size_t(3 * x + 1)] = Sample(x, y, 1), row[size_t(3 * x + 2)] = Sample(x, y, 2);
      } else {
        const int per = 8 / Bpp, shift = 8 - Bpp * (1 + x % per);
        row[size_t(x / per)] |= uint8_t((v & ((1 << Bpp) - 1)) << shift);
      }
    }
    pixels.insert(pixels.end(), row.begin(), row.end());
  }
  if (Rle) pixels.insert(pixels.end(), {0, 1});
  const int colours = Bpp <= 8 ? 1 << Bpp : 0;
  std::vector<uint8_t> b(14 + 40 + size_t(colours) * 4, 0);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  b[0] = 'B', b[1] = 'M';
  put32(10, uint32_t(b.size()));
  put32(14, 40);
  put32(18, uint32_t(Width));
  put32(22, uint32_t(TopDown ? -Height : Height));
  b[26] = 1, b[28] = uint8_t(Bpp);
  put32(30, Rle ? 1 : 0);
  for (int i = 0; i < colours; ++i) b[54 + 4 * i] = b[55 + 4 * i] = b[56 + 4 * i] = uint8_t(i * 255 / (colours - 1));
  b.insert(b.end(), pixels.begin(), pixels.end());
  put32(2, uint32_t(b.size()));
  return b;
}
}  // namespace

TEST(KeptSmaller, BitmapsAreSampledAsTheyAreDecoded) {
  const struct {
    int Bpp;
    bool TopDown, Rle;
  } layouts[] = {{1, false, false},  {4, true, false},  {8, false, false}, {8, true, false},
                 {24, false, false}, {24, true, false}, {8, false, true}};
  for (const auto& l : layouts) {
    SCOPED_TRACE(std::to_string(l.Bpp) + " bits" + (l.TopDown ? ", top-down" : "") + (l.Rle ? ", RLE" : ""));
    const std::vector<uint8_t> file = BitmapFile(41, 29, l.Bpp, l.TopDown, l.Rle);
    TBitmap whole, kept;
    LoadBytes(whole, file, 0);
    ASSERT_EQ(whole.Width(), 41);
    LoadBytes(kept, file, 150);
    EXPECT_TRUE(kept.KeptSmaller());
    EXPECT_EQ(kept.FileWidth, 41);
    EXPECT_EQ(kept.FileHeight, 29);
    EXPECT_LE(int64_t(kept.Width()) * kept.Height(), 150);
    ExpectSampledFrom(whole, kept);
  }
  // The hostile one: 16384 x 16384 in 1 KB, kept at 4096 pixels without its gigabyte.
  TBitmap huge;
  LoadBytes(huge, HugeRleBmp(16384), 4096);
  EXPECT_EQ(huge.Width(), 64);
  EXPECT_EQ(huge.FileWidth, 16384);
}

// A PNG kept smaller still inflates every row: one whose rows inflate to more than the decoding
// bound is refused in words before any of them is inflated, one a row within it is kept smaller,
// and a picture read whole (no most pixels: a save, a print at its own size) is not held to it.
// RGBA zeros: 5120 x 5120 inflate to 5120 x 20481 bytes, past 100 x 2^20; 5119 x 5119 within.
TEST(KeptSmaller, PngRowsInflatingPastTheDecodingBoundAreRefusedInWords) {
  ASSERT_GT(int64_t(5120) * (5120 * 4 + 1), MostDecodedPictureBytes);
  ASSERT_LE(int64_t(5119) * (5119 * 4 + 1), MostDecodedPictureBytes);
  const struct {
    uint32_t Side;
    int64_t Most;
    bool Refused;
  } cases[] = {{5120, 1 << 20, true}, {16384, 1 << 20, true}, {5119, 1 << 20, false}, {5120, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Side) + " most " + std::to_string(c.Most));
    TPNGImage png;
    if (c.Refused) {
      try {
        LoadBytes(png, HugeRgbaPng(c.Side), c.Most);
        ADD_FAILURE() << "taken";
      } catch (const EPNGImageException& e) {
        // After the codec's heading, which the window's message leaves out.
        const std::string said = e.what(), words = "\r\n\r\nLeft out: at " + std::to_string(c.Side) + " x " +
                                                   std::to_string(c.Side) +
                                                   " pixels its data would inflate to more than 100 million bytes "
                                                   "of decoding";
        EXPECT_TRUE(said.ends_with(words)) << said;
      }
      EXPECT_TRUE(png.Empty());
      continue;
    }
    LoadBytes(png, HugeRgbaPng(c.Side), c.Most);
    EXPECT_EQ(c.Most > 0, png.KeptSmaller());
    EXPECT_EQ(c.Most > 0 ? png.FileWidth : png.Width(), int(c.Side));
    if (c.Most > 0) EXPECT_LE(int64_t(png.Width()) * png.Height(), c.Most);
  }
}

namespace {
std::vector<uint8_t> JpegOf(const QImage& Image, bool Progressive) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "JPEG");
  writer.setQuality(95);
  writer.setProgressiveScanWrite(Progressive);
  EXPECT_TRUE(writer.write(Image));
  return {bytes.begin(), bytes.end()};
}
}  // namespace

// A JPEG kept smaller is decoded at a reduced scale (libjpeg's own downscaling, which averages, so
// the pixels are close to, not equal to, the whole picture's sampled) and then sampled.
TEST(KeptSmaller, JpegPicturesAreDecodedAtAReducedScale) {
  QImage smooth(400, 300, QImage::Format_RGB32);
  for (int y = 0; y < smooth.height(); ++y)
    for (int x = 0; x < smooth.width(); ++x) smooth.setPixel(x, y, qRgb(x * 255 / 400, y * 255 / 300, 128));
  for (const bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "baseline");
    const std::vector<uint8_t> file = JpegOf(smooth, progressive);
    TJPEGImage whole, kept;
    LoadBytes(whole, file, 0);
    LoadBytes(kept, file, 2000);
    const TBitmap& w = whole.Bitmap();
    const TBitmap& k = kept.Bitmap();
    EXPECT_TRUE(kept.KeptSmaller());
    EXPECT_EQ(kept.FileWidth, 400);
    EXPECT_LE(int64_t(k.Width()) * k.Height(), 2000);
    EXPECT_GT(int64_t(k.Width()) * k.Height(), 1000);
    const std::vector<int32_t> xs = SampledPositions(400, k.Width()), ys = SampledPositions(300, k.Height());
    int worst = 0;
    for (int y = 0; y < k.Height(); ++y)
      for (int x = 0; x < k.Width(); ++x) {
        const TColor a = k.Pixel(x, y), b = w.Pixel(xs[size_t(x)], ys[size_t(y)]);
        worst = std::max({worst, std::abs(GetRValue(a) - GetRValue(b)), std::abs(GetGValue(a) - GetGValue(b)),
                          std::abs(GetBValue(a) - GetBValue(b))});
      }
    EXPECT_LE(worst, 12);
  }
  // At the pixel limit: the baseline one decodes at 1/8 and is sampled; the progressive one, whose
  // coefficients alone would take 805 MB, is refused before any of it is decoded.
  TJPEGImage baseline, progressive;
  LoadBytes(baseline, HugeJpeg(16384, false), 1 << 20);
  EXPECT_EQ(int64_t(baseline.Bitmap().Width()) * baseline.Bitmap().Height(), int64_t(1) << 20);
  LoadBytes(progressive, HugeJpeg(16384, true), 1 << 20);
  try {
    progressive.Bitmap();
    ADD_FAILURE() << "decoded";
  } catch (const EJPEG& e) {
    EXPECT_NE(std::string(e.what()).find("the picture is too large"), std::string::npos) << e.what();
  }
}
