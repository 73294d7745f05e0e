// What the raster canvas keeps for the next repaint: after a trim, each store holds what was drawn
// since the trim before and nothing older, stays within its budget however much new is drawn, and
// a repaint from what was kept gives the pixels of the first drawing.
#include <gtest/gtest.h>

#include <QImage>
#include <array>
#include <functional>

#include "platform/canvas.h"
#include "platform/canvas_spans.h"
#include "platform/draw_caches.h"

namespace {

// Starts and ends with every store empty (two trims with nothing drawn between them).
struct TEmptyStoresScope {
  TEmptyStoresScope() { Empty(); }
  ~TEmptyStoresScope() {
    SetRasterFastPaths(true);
    Empty();
  }
  static void Empty() {
    TrimDrawCaches();
    TrimDrawCaches();
  }
};

// An indexed picture (drawn through a converted copy), its colours from seed.
QImage IndexedPicture(int w, int h, int seed) {
  QImage img(w, h, QImage::Format_Indexed8);
  img.setColorCount(256);
  for (int i = 0; i < 256; ++i) img.setColor(i, qRgb(i, (i * 7 + seed) & 255, (i * 13) & 255));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, uint((x + y * 3 + seed) & 255));
  return img;
}

// A scene that fills every store: wide and filled shapes (coverage; the mask of the wide pen's dot,
// a circle of one pixel, which the painter draws), a text, and a picture stretched into place.
// Scenes of other numbers draw at other places.
void DrawScene(TCanvas& c, const QImage& picture, int scene) {
  const int d = scene * 7;
  c.Pen.Width = 5;
  c.Brush.Style = bsSolid;
  c.Brush.Color = clYellow;
  c.Ellipse(10 + d, 10, 150 + d, 120);
  c.Ellipse(160 + d, 130, 161 + d, 131);
  c.Polygon({{200 + d, 20}, {380, 60 + d}, {220, 200}, {300, 10}});
  c.Pen.Width = 1;
  c.RoundRect(20, 150 + d, 180, 280, 30, 20);
  c.TextOut(200 + d, 220, "kept 12.5 mm");
  c.StretchBltImage(TRect(240 + d, 100, 390, 210), picture, TRect(0, 0, picture.width(), picture.height()), cmSrcCopy);
}

QImage DrawOnWhite(const std::function<void(TCanvas&)>& draw) {
  QImage img(400, 300, QImage::Format_RGB32);
  img.fill(Qt::white);
  TCanvas c(&img);
  draw(c);
  return img;
}

// The sizes of the five stores, in the order of TDrawCacheSizes.
std::array<size_t, 5> Stores(const TDrawCacheSizes& s) {
  return {s.ConvertedPictures, s.ScaledPictures, s.Masks, s.ShapeCoverage, s.Texts};
}

}  // namespace

TEST(DrawCaches, ATrimKeepsWhatWasDrawnSinceTheTrimBeforeAndNothingOlder) {
  TEmptyStoresScope scope;
  const QImage picture = IndexedPicture(300, 200, 1);
  auto scene = [&](int n) { return [&picture, n](TCanvas& c) { DrawScene(c, picture, n); }; };
  // Scene 1 drawn the first time keeps something in every store; drawn again it finds its
  // coverage kept and needs no masks: that is what it keeps from then on.
  const QImage first = DrawOnWhite(scene(1));
  TrimDrawCaches();
  const TDrawCacheSizes made = DrawCacheSizes();
  EXPECT_GT(made.ConvertedPictures, 0u);
  EXPECT_GT(made.ScaledPictures, 0u);
  EXPECT_GT(made.Masks, 0u);
  EXPECT_GT(made.ShapeCoverage, 0u);
  EXPECT_GT(made.Texts, 0u);
  EXPECT_TRUE(DrawOnWhite(scene(1)) == first);
  TrimDrawCaches();
  const TDrawCacheSizes steady = DrawCacheSizes();
  EXPECT_EQ(steady.Masks, 0u);
  EXPECT_EQ(steady.ShapeCoverage, made.ShapeCoverage);
  TEmptyStoresScope::Empty();
  EXPECT_EQ(DrawCacheSizes().Total(), 0u);

  // Scenes 0, 2 and 1 drawn (as a page at other zoom levels, then the page again), then scene 1
  // alone: after the trim only scene 1 is kept, and it draws the same pixels from there.
  for (int n : {0, 2, 1}) DrawOnWhite(scene(n));
  TrimDrawCaches();
  EXPECT_GT(DrawCacheSizes().ShapeCoverage, steady.ShapeCoverage);
  // Kept entries stay while they are drawn between trims.
  for (int round = 0; round < 3; ++round) {
    EXPECT_TRUE(DrawOnWhite(scene(1)) == first);
    TrimDrawCaches();
    EXPECT_EQ(Stores(DrawCacheSizes()), Stores(steady));
  }
  // A picture whose pixels changed is another picture: the old converted copy goes at the trim.
  QImage changed = picture;
  changed.setPixel(0, 0, 3);
  DrawOnWhite([&](TCanvas& c) { DrawScene(c, changed, 1); });
  TrimDrawCaches();
  EXPECT_EQ(Stores(DrawCacheSizes()), Stores(steady));
  // Nothing drawn between two trims: nothing kept.
  TrimDrawCaches();
  EXPECT_EQ(DrawCacheSizes().Total(), 0u);
}

TEST(DrawCaches, EachStoreStaysWithinItsBudgetWhileNewThingsAreDrawnWithoutATrim) {
  TEmptyStoresScope scope;
  const TDrawCacheSizes budgets = DrawCacheBudgets();
  struct TCase {
    const char* Store;
    size_t TDrawCacheSizes::*Size;
    bool PlainRule;
    // Draws something new for every n onto c, a 1,000 x 1,000 image.
    std::function<void(TCanvas&, int)> Draw;
  };
  const QImage picture = IndexedPicture(1000, 1000, 2);
  const TCase cases[] = {
      {"converted pictures", &TDrawCacheSizes::ConvertedPictures, false,
       [&](TCanvas& c, int n) {
         QImage changed = picture;  // another picture for the canvas: its pixels changed
         changed.setPixel(0, 0, uint(n & 255));
         c.DrawImage(TRect(0, 0, 1000, 1000), changed);
       }},
      {"stretched pictures", &TDrawCacheSizes::ScaledPictures, false,
       [&](TCanvas& c, int n) {
         c.StretchBltImage(TRect(0, n / 300, 999, 997), picture, TRect(0, 0, 600 + n % 300, 700), cmSrcCopy);
       }},
      {"masks", &TDrawCacheSizes::Masks, true,
       [](TCanvas& c, int n) {
         c.Pen.Width = 9;
         c.Ellipse(2 + n % 50, 3, 990 - n / 50, 995);
       }},
      {"shape coverage", &TDrawCacheSizes::ShapeCoverage, false,
       [](TCanvas& c, int n) {
         c.Brush.Style = bsSolid;
         c.Ellipse(2 + n % 50, 3, 990 - n / 50, 995);
       }},
      {"texts", &TDrawCacheSizes::Texts, false,
       [](TCanvas& c, int n) {
         c.Font.SetSize(40);
         c.TextOut(5 + n % 500, 5 + n / 500, "Kept and forgotten");
       }},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Store);
    TEmptyStoresScope::Empty();
    SetRasterFastPaths(!k.PlainRule);
    QImage img(1000, 1000, QImage::Format_RGB32);
    img.fill(Qt::white);
    TCanvas c(&img);
    const size_t budget = budgets.*k.Size;
    // New drawings until one and a half budgets' worth have been kept at one time or another.
    size_t kept = 0, before = 0, largest = 0;
    for (int n = 0; kept < budget * 3 / 2 && n < 20000; ++n) {
      k.Draw(c, n);
      const size_t now = DrawCacheSizes().*k.Size;
      ASSERT_LE(now, budget) << "after drawing " << n;
      if (now != before) kept += now > before ? now - before : now;  // less: forgotten, then kept
      largest = std::max(largest, now);
      before = now;
    }
    EXPECT_GE(kept, budget * 3 / 2);
    EXPECT_GT(largest, budget / 2);
  }
}
