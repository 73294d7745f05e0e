// GIF pictures held to the bounds of the other readers: frames sampled to the kept size while
// they are decoded (checked against the picture decoded whole, pixel for pixel, with frames
// placed inside the screen and interlaced ones), and the frame-size check read ahead of the
// decoding reading every block as the readers do, so that hostile files of a few dozen bytes are
// refused before any frame takes memory.
#include <gtest/gtest.h>

#include "app/hostile_pictures.h"
#include "codecs/gif_image.h"
#include "platform/streams.h"
#include "test_gif_support.h"

using namespace giftest;

namespace {

uint8_t BoundsPixel(int x, int y, int salt) { return uint8_t((x * 3 + y * 5 + salt + (x * y) % 3) & 3); }

// A 64 x 48 screen of four colours: a whole frame, then a 30 x 20 frame at (24, 16) (interlaced).
Bytes BoundsTwoFrameGif() {
  TGIFImage image;
  image.Header.ColorMap.ImportPalette(MakePalette({clBlack, clWhite, clRed, clBlue}));
  const struct {
    int L, T, W, H;
    bool Interlaced;
  } frames[] = {{0, 0, 64, 48, false}, {24, 16, 30, 20, true}};
  for (int i = 0; i < 2; ++i) {
    auto* f = new TGIFSubImage(&image);
    f->SetBounds(frames[i].L, frames[i].T, frames[i].W, frames[i].H);
    f->SetInterlaced(frames[i].Interlaced);
    for (int y = 0; y < frames[i].H; ++y)
      for (int x = 0; x < frames[i].W; ++x) f->Data[size_t(y * frames[i].W + x)] = BoundsPixel(x, y, i);
    image.Add(f);
  }
  return SaveGif(image);
}

std::unique_ptr<TGIFImage> LoadKeptGif(const Bytes& bytes, int64_t Most, int* framesRead = nullptr) {
  auto image = std::make_unique<TGIFImage>();
  image->MostDecodedPixels = Most;
  if (framesRead)
    image->OnProgress = [framesRead](TProgressStage stage, int, const std::string& what) {
      if (stage == psRunning && what == "Loading...") ++*framesRead;
    };
  TBytesStream in(bytes.data(), bytes.size());
  image->LoadFromStream(in);
  return image;
}

}  // namespace

TEST(GifBounds, FramesAreSampledToTheKeptSizeAsTheyAreDecoded) {
  const Bytes bytes = BoundsTwoFrameGif();
  const auto whole = LoadKeptGif(bytes, 0);
  ASSERT_EQ(whole->Images.Count(), 2);
  EXPECT_FALSE(whole->KeptSmaller());
  // Within 800 pixels the 64 x 48 screen is kept 32 x 24.
  const auto kept = LoadKeptGif(bytes, 800);
  ASSERT_EQ(kept->Images.Count(), 2);
  EXPECT_TRUE(kept->KeptSmaller());
  EXPECT_EQ(kept->FileWidth, 64);
  EXPECT_EQ(kept->FileHeight, 48);
  EXPECT_EQ(kept->Width(), 32);
  EXPECT_EQ(kept->Height(), 24);
  const struct {
    int L, T, W, H;
  } expected[] = {{0, 0, 32, 24}, {12, 8, 15, 10}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const TGIFSubImage& w = *whole->Images[i];
    const TGIFSubImage& k = *kept->Images[i];
    EXPECT_EQ(k.Left(), expected[i].L);
    EXPECT_EQ(k.Top(), expected[i].T);
    ASSERT_EQ(k.Width(), expected[i].W);
    ASSERT_EQ(k.Height(), expected[i].H);
    ASSERT_EQ(k.Data.size(), size_t(k.Width() * k.Height()));
    const std::vector<int32_t> xs = SampledPositions(w.Width(), k.Width());
    const std::vector<int32_t> ys = SampledPositions(w.Height(), k.Height());
    int wrong = 0;
    for (int y = 0; y < k.Height(); ++y)
      for (int x = 0; x < k.Width(); ++x)
        if (k.Data[size_t(y * k.Width() + x)] != w.Data[size_t(ys[size_t(y)] * w.Width() + xs[size_t(x)])] &&
            ++wrong < 4)
          ADD_FAILURE() << "pixel " << x << ", " << y;
    EXPECT_EQ(wrong, 0);
  }
  // A picture that fits is kept whole.
  EXPECT_FALSE(LoadKeptGif(bytes, 64 * 48)->KeptSmaller());
}

TEST(GifBounds, FramesAtThePixelLimitTakeOnlyTheirKeptSize) {
  for (const int frames : {1, 2}) {
    SCOPED_TRACE(frames);
    const Bytes bytes = HugeGif(frames);
    EXPECT_EQ(bytes.size(), frames == 1 ? 35u : 50u);
    const auto kept = LoadKeptGif(bytes, 1 << 20);
    ASSERT_EQ(kept->Images.Count(), frames);
    EXPECT_EQ(kept->FileWidth, 16384);
    EXPECT_EQ(kept->Width(), 1024);
    EXPECT_EQ(kept->Height(), 1024);
    for (int i = 0; i < frames; ++i) EXPECT_EQ(kept->Images[i]->Data.size(), size_t(1) << 20);
    // Drawn, the first frame keeps its drawing copy at the kept size (and nothing larger); the
    // frame records beside, a few hundred bytes each.
    TBitmap target(100, 100, pf24bit);
    kept->Images[0]->StretchDraw(target.Canvas(), TRect(0, 0, 100, 100), false, false);
    EXPECT_LE(kept->HeldBytes(), (int64_t(frames + 5) << 20) + frames * 4096);
  }
}

// An animation plays on a bitmap of the size the picture is drawn at, never larger than the
// picture: drawn larger it starts again at the larger size, drawn smaller it keeps what it has.
// The picture's own bitmap (what a copy to the clipboard or a save as PNG reads) stays at the
// picture's size, its first frame, beside it. Frames rendered once are shared by the copies.
TEST(GifBounds, AnAnimationPlaysAtItsDrawnSizeAndThePictureKeepsItsOwnBitmap) {
  const auto gif = LoadKeptGif(BoundsTwoFrameGif(), 0);
  ASSERT_EQ(gif->Images.Count(), 2);
  ASSERT_TRUE(gif->DrawOptions & gdoAnimate);
  TBitmap target(200, 200, pf24bit);
  auto drawnAt = [&](int w, int h) {
    gif->Draw(target.Canvas(), TRect(10, 10, 10 + w, 10 + h));
    return gif->Bitmap ? std::pair(gif->Bitmap->Width(), gif->Bitmap->Height()) : std::pair(0, 0);
  };
  EXPECT_EQ(drawnAt(32, 24), std::pair(32, 24));
  EXPECT_EQ(drawnAt(16, 12), std::pair(32, 24));
  EXPECT_EQ(drawnAt(48, 30), std::pair(48, 30));
  EXPECT_EQ(drawnAt(128, 96), std::pair(64, 48));
  EXPECT_EQ(drawnAt(32, 24), std::pair(64, 48));
  EXPECT_EQ(drawnAt(1000, 20), std::pair(64, 48));
  // Played smaller than the picture: the picture's bitmap is its first frame at its size.
  gif->FreeBitmap();
  EXPECT_EQ(drawnAt(32, 24), std::pair(32, 24));
  TBitmap* own = gif->GetBitmap();
  ASSERT_TRUE(own);
  ASSERT_EQ(own->Width(), 64);
  ASSERT_EQ(own->Height(), 48);
  EXPECT_EQ(gif->Bitmap->Width(), 32);
  const TColor colours[] = {clBlack, clWhite, clRed, clBlue};
  int wrong = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      if (ColorToRGB(own->Pixel(x, y)) != ColorToRGB(colours[BoundsPixel(x, y, 0)]) && ++wrong < 4)
        ADD_FAILURE() << "pixel " << x << ", " << y;
  EXPECT_EQ(wrong, 0);
  // Rendered once, before copies are made: every copy shares each frame's rendering.
  gif->RenderFrames();
  TGIFImage copy;
  copy.Assign(gif.get());
  for (int f = 0; f < 2; ++f) {
    ASSERT_TRUE(gif->Images[f]->Bitmap) << f;
    ASSERT_TRUE(copy.Images[f]->Bitmap) << f;
    EXPECT_EQ(copy.Images[f]->Bitmap->Image().constBits(), gif->Images[f]->Bitmap->Image().constBits()) << f;
  }
}

// Copies of a picture (every image object and undo step naming one file holds one) show its one
// list of frames: a copy of a GIF of 20,000 frames takes no frame records of its own (each took
// 20,000, a gigabyte for a page of 100 such objects). A change of one copy, of its frames or of
// what they read of their picture, gives that copy frames of its own first and leaves what every
// other copy shows and writes; a copy outlives the picture it was made from and writes by its own
// coding.
TEST(GifBounds, CopiesShowTheFramesOfTheirPictureUntilOneIsChanged) {
  auto gif = std::make_unique<TGIFImage>();
  const Bytes file = BoundsTwoFrameGif();
  TBytesStream in(file.data(), file.size());
  gif->LoadFromStream(in);
  gif->RenderFrames();
  const Bytes saved = SaveGif(*gif);
  auto sameFrames = [](const TGIFImage& a, const TGIFImage& b) {
    if (a.Images.Count() != b.Images.Count()) return false;
    for (int i = 0; i < a.Images.Count(); ++i)
      if (a.Images[i] != b.Images[i]) return false;
    return true;
  };
  auto copyOf = [](const TGIFImage* source) {
    auto copy = std::make_unique<TGIFImage>();
    copy->Assign(source);
    return copy;
  };
  const auto copy = copyOf(gif.get());
  const auto copyOfCopy = copyOf(copy.get());
  for (const TGIFImage* c : {copy.get(), copyOfCopy.get()}) {
    EXPECT_TRUE(sameFrames(*c, *gif));
    EXPECT_TRUE(c->SharesFramesWith(*gif));
    EXPECT_EQ(c->HeldBytes(), gif->HeldBytes());
  }
  const struct {
    const char* Name;
    std::function<void(TGIFImage&)> Change;
    bool Writes;  // the change shows in the written file
  } changes[] = {
      {"animation turned off", [](TGIFImage& g) { g.SetDrawOptions(g.DrawOptions & ~gdoAnimate); }, false},
      {"a wider screen", [](TGIFImage& g) { g.SetWidth(g.Width() + 8); }, true},
      {"a frame's pixels", [](TGIFImage& g) { g.Images.Own()[1]->Data[0] ^= 1; }, true},
      {"a frame added", [](TGIFImage& g) { g.Add(TBitmap(4, 4, pf24bit)); }, true},
      {"another palette", [](TGIFImage& g) { g.SetPalette(MakePalette({clGreen, clYellow})); }, false},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.Name);
    const auto changed = copyOf(gif.get());
    const auto other = copyOf(changed.get());
    c.Change(*changed);
    EXPECT_FALSE(sameFrames(*changed, *gif));
    EXPECT_FALSE(changed->SharesFramesWith(*gif));
    EXPECT_EQ(SaveGif(*changed) != saved, c.Writes);
    for (TGIFImage* unchanged : {gif.get(), other.get()}) {
      EXPECT_TRUE(sameFrames(*unchanged, *copy));
      EXPECT_EQ(SaveGif(*unchanged), saved);
      EXPECT_EQ(unchanged->Width(), 64);
      EXPECT_TRUE(unchanged->DrawOptions & gdoAnimate);
      for (int f = 0; f < 2; ++f) EXPECT_TRUE(unchanged->Images[f]->Bitmap) << "rendering kept, frame " << f;
    }
  }
  // The picture gone: its copies still show and write it.
  gif.reset();
  EXPECT_EQ(SaveGif(*copyOfCopy), saved);
  TBitmap shown(64, 48, pf24bit);
  copy->SetDrawOptions(copy->DrawOptions & ~gdoAnimate);
  copy->Draw(shown.Canvas(), TRect(0, 0, 64, 48));
  EXPECT_EQ(ColorToRGB(shown.Pixel(5, 7)), ColorToRGB(std::vector{clBlack, clWhite, clRed, clBlue}[BoundsPixel(5, 7, 0)]));
  // A copy writes by its own coding, the frames it shares unchanged.
  TGIFImage rle;
  rle.Coding = gcRLE;
  rle.Assign(copyOfCopy.get());
  const Bytes rleBytes = SaveGif(rle);
  EXPECT_NE(rleBytes, saved);
  EXPECT_EQ(SaveGif(*copyOfCopy), saved);
  const auto again = LoadGif(rleBytes);
  ASSERT_EQ(again->Image->Images.Count(), 2);
  for (int f = 0; f < 2; ++f)
    EXPECT_EQ(again->Image->Images[f]->Data, copyOfCopy->Images[f]->Data) << f;
}

// Blocks whose size byte the readers do not follow: a graphic control block or plain-text block
// whose size byte is 0, a control block whose terminator is not 0. Every frame is judged before
// the first is decoded: the file is refused with no frame read.
TEST(GifBounds, TheReadAheadReadsEveryBlockAsTheReadersDo) {
  const struct {
    const char* Name;
    Bytes File;
  } files[] = {{"zero-size control blocks", HiddenFramesGif(false)},
               {"zero-size plain-text blocks", HiddenFramesGif(true)},
               {"control blocks with a bad terminator", BadTerminatorGif()}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.Name);
    int framesRead = 0;
    try {
      LoadKeptGif(f.File, 0, &framesRead);
      ADD_FAILURE() << "not refused";
    } catch (const GIFException& e) {
      EXPECT_EQ(Msg(e), "Image size exceeds the supported maximum");
    }
    EXPECT_EQ(framesRead, 0);
  }
  // The same blocks before frames within the limits are read as before: three small frames.
  Bytes small = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
  for (int i = 0; i < 3; ++i) {
    small.insert(small.end(), {0x21, 0xF9, 0, 0x3B, 0, 0, 0, 0});
    small.insert(small.end(), {0x2C, 0, 0, 0, 0, 4, 0, 4, 0, 0, 2, 2, 0x2C, 0x00, 0});
  }
  small.push_back(0x3B);
  EXPECT_EQ(LoadKeptGif(small, 0)->Images.Count(), 3);
}

// A raster whose data end before its last row (no end code: its sub-blocks simply stop): the
// pixels decoded before the end are kept and the rest is the frame's fill, in the frame decoded
// whole and in the frame sampled to its kept size alike. The codes make ever longer strings of
// colour 1 (each the string before it and one more pixel), which the whole decoding copies in
// pieces of 16 pixels: a piece copied last left up to 15 pixels of colour 1 past the end, while the
// sampled decoding dropped the row the data ended in.
TEST(GifBounds, ARasterThatEndsEarlyGivesTheSamePixelsWholeAndKept) {
  for (const int strings : {20, 33, 41, 52, 60, 66}) {
    SCOPED_TRACE(strings);
    std::vector<std::pair<int, int>> codes = {{4, 3}, {1, 3}};
    int64_t decoded = 1;
    int maxCode = 6, maxCodeSize = 8, size = 3;
    for (int i = 0; i < strings; ++i) {
      codes.push_back({6 + i, size});
      decoded += i + 2;
      if (++maxCode >= maxCodeSize && maxCodeSize < 4096) maxCodeSize *= 2, ++size;
    }
    ASSERT_LT(decoded, 64 * 48);
    const Bytes bytes = GifBuilder().Header(64, 48, Grey4()).Image(0, 0, 64, 48, PackCodes(2, codes)).Trailer().B;
    const auto whole = LoadKeptGif(bytes, 0);
    const auto kept = LoadKeptGif(bytes, 800);
    ASSERT_EQ(whole->Images.Count(), 1);
    ASSERT_EQ(kept->Images.Count(), 1);
    const TGIFSubImage& w = *whole->Images[0];
    const TGIFSubImage& k = *kept->Images[0];
    ASSERT_EQ(w.Data.size(), size_t(64 * 48));
    // The codes' pixels are there, one run of colour 1 from the first pixel on, the fill after it.
    const auto firstFill = std::find(w.Data.begin(), w.Data.end(), 0);
    EXPECT_GE(firstFill - w.Data.begin(), decoded);
    EXPECT_EQ(std::count(firstFill, w.Data.end(), 0), w.Data.end() - firstFill);
    ASSERT_EQ(k.Width(), 32);
    ASSERT_EQ(k.Height(), 24);
    const std::vector<int32_t> xs = SampledPositions(64, 32), ys = SampledPositions(48, 24);
    int wrong = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 32; ++x)
        if (k.Data[size_t(y * 32 + x)] != w.Data[size_t(ys[size_t(y)] * 64 + xs[size_t(x)])] && ++wrong < 4)
          ADD_FAILURE() << "pixel " << x << ", " << y;
    EXPECT_EQ(wrong, 0);
  }
}

// The scale a picture kept smaller is sampled at follows its screen and its frames' sizes, not
// where its frames lie: a 1 x 1 frame placed at (16000, 16000) beside a 240 x 160 frame left the
// picture kept from 5 x 3 pixels.
TEST(GifBounds, TheSamplingScaleFollowsTheScreenNotFramesFarOffIt) {
  const Bytes bytes = GifBuilder()
                          .Header(240, 160, Grey4())
                          .Image(0, 0, 240, 160, PlainRaster(2, Bytes(240 * 160, 2)))
                          .Image(16000, 16000, 1, 1, PlainRaster(2, Bytes(1, 1)))
                          .Trailer()
                          .B;
  const auto kept = LoadKeptGif(bytes, 120 * 80);
  ASSERT_EQ(kept->Images.Count(), 2);
  EXPECT_EQ(kept->FileWidth, 240);
  EXPECT_EQ(kept->Width(), 120);
  EXPECT_EQ(kept->Height(), 80);
  EXPECT_EQ(kept->Images[0]->Width(), 120);
  EXPECT_EQ(kept->Images[0]->Data[size_t(40 * 120 + 60)], 2);
}

// A GIF of many frames, each within the kept size, is held as a whole: 500 frames of 1000 x 1000
// in 7 KB (kept whole, 500 MB of pixels and as much again rendered for playing) and 20,000 of
// 100 x 100 in 280 KB keep their frames sampled smaller, together within GIFMostKeptFramePixels;
// frames whose rasters decode more source pixels than GIFMostDecodedFramePixels together are left
// out, said in words, at the frame that passes it.
TEST(GifBounds, AGifOfManyFramesIsHeldAsAWhole) {
  const struct {
    int Frames, Side;
    size_t Bytes;
  } cases[] = {{500, 1000, 7020}, {20000, 100, 280020}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Frames);
    const Bytes bytes = ManyFramesGif(c.Frames, c.Side);
    EXPECT_EQ(bytes.size(), c.Bytes);
    const auto kept = LoadKeptGif(bytes, int64_t(1) << 20);
    ASSERT_EQ(kept->Images.Count(), c.Frames);
    EXPECT_TRUE(kept->KeptSmaller());
    EXPECT_EQ(kept->FileWidth, c.Side);
    int64_t pixels = 0;
    for (int i = 0; i < c.Frames; ++i) pixels += int64_t(kept->Images[i]->Data.size());
    EXPECT_LE(pixels, GIFMostKeptFramePixels());
    EXPECT_GE(pixels, GIFMostKeptFramePixels() / 2);
    EXPECT_LE(kept->HeldBytes(), 2 * GIFMostKeptFramePixels() + (int64_t(16) << 20));
  }
  // Rasters of one colour, 4000 x 4000 each in 5 KB: seven frames decode 112 million pixels.
  TGIFImage one;
  one.Header.ColorMap.ImportPalette(MakePalette({clBlack, clWhite, clRed, clBlue}));
  auto* f = new TGIFSubImage(&one);
  f->SetBounds(0, 0, 4000, 4000);
  one.Add(f);
  const Bytes single = SaveGif(one);
  // The raster: from the code size byte after the image descriptor to the trailer.
  const auto descriptor = std::find(single.begin() + 13 + 12, single.end(), uint8_t(0x2C));
  ASSERT_NE(descriptor, single.end());
  const Bytes raster(descriptor + 10, single.end() - 1);
  for (const int frames : {6, 7}) {
    SCOPED_TRACE(frames);
    GifBuilder b;
    b.Header(4000, 4000, Grey4());
    for (int i = 0; i < frames; ++i) b.Image(0, 0, 4000, 4000, raster);
    const Bytes bytes = b.Trailer().B;
    try {
      const auto kept = LoadKeptGif(bytes, 1 << 16);
      EXPECT_EQ(frames, 6) << "decoded";
      EXPECT_EQ(kept->Images.Count(), 6);
    } catch (const GIFException& e) {
      EXPECT_EQ(frames, 7) << Msg(e);
      EXPECT_EQ(Msg(e), "Left out: its frames together would take more than 100 million pixels of decoding");
    }
  }
}
