// The GIF picture's clipboard formats and its animation painter.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMimeData>
#include <QThread>

#include "codecs/test_gif_support.h"
#include "helpers/gif_clipboard.h"
#include "helpers/gif_painter.h"
#include "platform/canvas.h"
#include "platform/clipboard_formats.h"

using namespace giftest;

namespace {

// Reads a pixel back as a TColor, so it can be compared with the clRed-style constants.
TColor At(const QImage& img, int x, int y) {
  const QRgb c = img.pixel(x, y);
  return RGBColor(qRed(c), qGreen(c), qBlue(c));
}

struct GifPainterTest : ::testing::Test {
  // Only the fixture tests register the painter. The clipboard test needs none.
  void SetUp() override { RegisterGIFPainter(); }
};

TEST(GifImage, ClipboardRoundTrip) {
  auto a =
      LoadGif(GifBuilder().Header(3, 2, Grey4()).Image(0, 0, 3, 2, PlainRaster(2, {0, 1, 2, 3, 2, 1})).Trailer().B);
  QMimeData mime;
  unsigned format = 0;
  // Saving reports CF_BITMAP and fills the mime data with both an image and raw GIF data.
  GIFSaveToClipboardFormat(*a->Image, format, mime);
  EXPECT_EQ(format, CF_BITMAP);
  EXPECT_TRUE(mime.hasImage());
  EXPECT_TRUE(mime.hasFormat("image/gif"));
  TGIFImage fromGif;
  // Loading the GIF format gives back the same frame data byte for byte.
  GIFLoadFromClipboardFormat(fromGif, CF_GIF, &mime);
  EXPECT_EQ(fromGif.Images[0]->Data, a->Image->Images[0]->Data);
  TGIFImage fromBitmap;
  // With no colour reduction, the bitmap's colours survive, so the pixel written with code 2 reads
  // back red through the new colour map.
  fromBitmap.ColorReduction = rmNone;
  GIFLoadFromClipboardFormat(fromBitmap, CF_BITMAP, &mime);
  TGIFSubImage& f = *fromBitmap.Images[0];
  EXPECT_EQ(f.ColorMap.GetColor(f.Data[2]), clRed);
  // A format other than GIF or bitmap is refused with EInvalidGraphic.
  EXPECT_THROW(GIFLoadFromClipboardFormat(fromBitmap, CF_TEXT, &mime), EInvalidGraphic);
}

// ---- Animation

// Three full-screen frames of one colour each (red, blue, white), the second with a disposal
// method; an optional looping block.
Bytes ThreeFrames(int disposal, int loops = -1, int delay = 1) {
  GifBuilder b;
  b.Header(2, 2, Grey4());
  // A negative count leaves out the looping block altogether.
  if (loops >= 0) b.Loop(loops);
  // The first argument of Gce is the disposal method. The first frame covers the whole picture
  // with code 2 (red), the second covers only (0, 0) with code 3 (blue), and the third covers only
  // (1, 1) with code 1 (white).
  b.Gce(1, delay).Image(0, 0, 2, 2, PlainRaster(2, {2, 2, 2, 2}));
  b.Gce(disposal, delay).Image(0, 0, 1, 1, PlainRaster(2, {3}));
  b.Gce(1, delay).Image(1, 1, 1, 1, PlainRaster(2, {1}));
  return b.Trailer().B;
}

struct Recorder {
  std::vector<std::string> Events;
  void Attach(TGIFImage& image) {
    // Every hook appends to one list, so their order is kept. Frame events carry the painter's
    // ActiveImage index.
    image.OnPaintStart = [this](void*) { Events.push_back("start"); };
    image.OnFramePainted = [this](void* p) {
      Events.push_back("frame" + std::to_string(static_cast<TGIFPainter*>(p)->ActiveImage));
    };
    image.OnLoopRestart = [this](void*) { Events.push_back("loop"); };
    image.OnPaintEnd = [this](void*) { Events.push_back("end"); };
  }
};

TEST_F(GifPainterTest, InlinePainterPlaysDisposalMethods) {
  for (int disposal : {1, 2, 3}) {
    auto a = LoadGif(ThreeFrames(disposal));
    TGIFImage& image = *a->Image;
    image.DrawOptions = gdoTransparent | gdoAnimate | gdoLoop;
    // WaitTime below shows the wait shrinking in proportion to the speed, so this speed makes the
    // frame waits negligible.
    image.AnimationSpeed = 100000;
    image.BackgroundColor = clLime;
    Recorder rec;
    rec.Attach(image);
    TBitmap target(2, 2, pf24bit);
    target.Canvas();
    target.Image().fill(qRgb(0, 255, 0));  // what lies behind the picture
    image.Draw(target.Canvas(), TRect(0, 0, 2, 2));
    // Without gdoThreaded, the whole animation plays inside Draw. With no looping block there is
    // no "loop" event.
    EXPECT_EQ(rec.Events, (std::vector<std::string>{"start", "frame0", "frame1", "frame2", "end"}));
    // A painter that has finished is removed from both Painters and Painter.
    EXPECT_TRUE(image.Painters.empty());
    EXPECT_EQ(image.Painter, nullptr);
    const QImage& img = target.Image();
    EXPECT_EQ(At(img, 1, 1), clWhite) << "last frame";
    EXPECT_EQ(At(img, 1, 0), clRed);
    // The second frame's pixel (0, 0): kept (1), cleared to the background (2), or gone (3).
    EXPECT_EQ(At(img, 0, 0), disposal == 1 ? clBlue : disposal == 2 ? clLime : clRed) << "disposal " << disposal;
  }
}

TEST_F(GifPainterTest, InlinePainterPlaysAnEndlessLoopOnce) {
  // A looping block of 0 repeats for ever only in a painter of its own; drawn in the call, the
  // frames play once (twice for a count of 2), and the draw returns.
  struct TCase {
    int Loops;
    int Passes;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}};
  for (const TCase& c : cases) {
    auto a = LoadGif(ThreeFrames(1, c.Loops));
    TGIFImage& image = *a->Image;
    image.DrawOptions = gdoTransparent | gdoAnimate | gdoLoop;
    image.AnimationSpeed = 100000;
    Recorder rec;
    rec.Attach(image);
    int frames = 0;
    // This replaces the Recorder's frame hook, so rec.Events gets no frame entries. The stop at 12
    // frames only matters if the run does not end by itself, since at most 6 frames are expected.
    image.OnFramePainted = [&](void* p) {
      if (++frames >= 12) static_cast<TGIFPainter*>(p)->Stop();  // an endless run ends here
    };
    TBitmap target(2, 2, pf24bit);
    target.Canvas();
    image.Draw(target.Canvas(), TRect(0, 0, 2, 2));
    // Each pass paints all three frames.
    EXPECT_EQ(frames, 3 * c.Passes) << "loops " << c.Loops;
  }
}

TEST_F(GifPainterTest, FrameDelays) {
  auto a = LoadGif(GifBuilder()
                       .Header(1, 1, Grey4())
                       .Gce(0, 1)
                       .Image(0, 0, 1, 1, PlainRaster(2, {1}))
                       .Image(0, 0, 1, 1, PlainRaster(2, {1}))
                       .Gce(0, 5000)
                       .Image(0, 0, 1, 1, PlainRaster(2, {1}))
                       .Trailer()
                       .B);
  TGIFImage& image = *a->Image;
  // A delay of 1 comes back as 3. At speed 100, WaitTime charges 12 ms per unit, so 3 gives 36.
  EXPECT_EQ(TGIFPainter::FrameDelay(*image.Images[0], true), 3);
  EXPECT_EQ(TGIFPainter::WaitTime(3, 100, 0), 36);
  EXPECT_EQ(TGIFPainter::FrameDelay(*image.Images[1], true), 10) << "no graphic control block";
  // Doubling the speed halves the wait: 10 units take 120 ms at speed 100 and 60 ms at speed 200.
  EXPECT_EQ(TGIFPainter::WaitTime(10, 100, 0), 120);
  EXPECT_EQ(TGIFPainter::WaitTime(10, 200, 0), 60);
  // An overrun of 40 takes 20 off the wait, so 120 becomes 100.
  EXPECT_EQ(TGIFPainter::WaitTime(10, 100, 40), 100) << "half of an overrun is taken off";
  EXPECT_EQ(TGIFPainter::FrameDelay(*image.Images[2], true), 5000);
  // With the second argument false, a delay of 5000 is capped at 1000.
  EXPECT_EQ(TGIFPainter::FrameDelay(*image.Images[2], false), 1000);
}

TEST_F(GifPainterTest, TimerPainterLoopsAndStops) {
  auto a = LoadGif(ThreeFrames(1, 3));
  TGIFImage& image = *a->Image;
  // With a threaded painter, Draw returns after the first frame and the rest arrive through the
  // event loop.
  image.DrawOptions = GIFDefaultDrawOptions;  // threaded, transparent, animate, loop
  image.AnimationSpeed = 100000;
  Recorder rec;
  rec.Attach(image);
  TBitmap target(2, 2, pf24bit);
  target.Canvas();
  image.Draw(target.Canvas(), TRect(0, 0, 2, 2));
  ASSERT_GE(rec.Events.size(), 2u);
  EXPECT_EQ(rec.Events[1], "frame0") << "the first frame is painted before Draw returns";
  EXPECT_EQ(At(target.Image(), 0, 0), clRed);
  QElapsedTimer t;
  t.start();
  // Events are pumped for up to five seconds until the painter removes itself.
  while (!image.Painters.empty() && t.elapsed() < 5000) {
    QCoreApplication::processEvents();
    QThread::msleep(1);
  }
  ASSERT_TRUE(image.Painters.empty());
  // A count of 3 gives three passes, with a "loop" event between passes and none after the last.
  const std::vector<std::string> expected{"start",  "frame0", "frame1", "frame2", "loop",   "frame0", "frame1",
                                          "frame2", "loop",   "frame0", "frame1", "frame2", "end"};
  EXPECT_EQ(rec.Events, expected) << "loops 3: three passes";

  // Speed 0 freezes the animation on its first frame until a change of options stops it.
  rec.Events.clear();
  image.AnimationSpeed = 0;
  image.FreeBitmap();
  TBitmap other(2, 2, pf24bit);
  other.Canvas();
  image.Draw(other.Canvas(), TRect(0, 0, 2, 2));
  // Twenty pumps at speed 0 bring no second frame.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(), QThread::msleep(1);
  EXPECT_EQ(rec.Events, (std::vector<std::string>{"start", "frame0"}));
  ASSERT_EQ(image.Painters.size(), 1u);
  // Clearing gdoAnimate through SetDrawOptions stops and removes the painter at once, and "end"
  // fires before the call returns.
  image.SetDrawOptions(image.DrawOptions & ~gdoAnimate);
  EXPECT_TRUE(image.Painters.empty());
  EXPECT_EQ(rec.Events.back(), "end");

  // Drawing straight onto a canvas: the same rectangle keeps the running painter, another one
  // replaces it; destroying the picture ends its painters.
  auto b = LoadGif(ThreeFrames(1, 0));
  // A count of 0 at speed 0 keeps the painter running, so Painter stays set between the draws
  // below.
  b->Image->DrawOptions = GIFDefaultDrawOptions | gdoDirect;
  b->Image->AnimationSpeed = 0;
  TBitmap surface(8, 8, pf24bit);
  b->Image->Draw(surface.Canvas(), TRect(0, 0, 2, 2));
  TGIFAnimationPainter* first = b->Image->Painter;
  ASSERT_NE(first, nullptr);
  b->Image->Draw(surface.Canvas(), TRect(0, 0, 2, 2));
  EXPECT_EQ(b->Image->Painter, first);
  // The 4 x 4 target at (2, 2) replaces the painter, leaving one. Pixel (5, 5) lies inside it and
  // shows the first frame's red.
  b->Image->Draw(surface.Canvas(), TRect(2, 2, 6, 6));
  ASSERT_EQ(b->Image->Painters.size(), 1u);
  EXPECT_EQ(At(surface.Image(), 5, 5), clRed) << "the new painter drew its first frame";
  // The picture is destroyed while the surface still exists, which ends its painter.
  b.reset();
}

}  // namespace
