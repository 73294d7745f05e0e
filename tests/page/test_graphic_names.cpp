// Display names of graphic classes and the bounds of turned objects.
#include <gtest/gtest.h>

#include <memory>

#include "codecs/gif_image.h"
#include "codecs/jpeg_image.h"
#include "codecs/png_image.h"
#include "helpers/zqv_gif.h"
#include "page/graphic_names.h"
#include "platform/bitmap.h"
#include "platform/metafile.h"

// A null graphic is accepted and named "Unknown Graphics Format", and the two GIF classes,
// TGIFImage and TZQVGif, each come back with a name of their own.
TEST(GraphicNames, EachClassHasItsName) {
  TMetafile meta;
  TBitmap bmp;
  TPNGImage png;
  TJPEGImage jpeg;
  TZQVGif zgif;
  TGIFImage gif;
  struct Case {
    const TGraphic* g;
    const char* name;
  } cases[] = {
      {&meta, "Metafile Image"},
      {&bmp, "Bitmap Image"},
      {&png, "PNG Image"},
      {&jpeg, "JPeg Image"},
      {&gif, "GIF Image"},
      {&zgif, "ZQV Image"},
      {nullptr, "Unknown Graphics Format"},
  };
  for (const Case& c : cases) {
    std::string name;
    GraphicClassName(c.g, name);
    EXPECT_EQ(name, c.name);
  }
}

// The corner (10,20) stays in place: turns 0 and 2 give the 100-wide, 50-high rectangle a size of
// 50 by 100, while turn 1 returns it unchanged.
TEST(GraphicNames, QuarterTurnsSwapTheSize) {
  const TRect r(10, 20, 110, 70);
  EXPECT_EQ(QuarterTurnedBounds(r, 0), TRect(10, 20, 60, 120));
  EXPECT_EQ(QuarterTurnedBounds(r, 1), r);
  EXPECT_EQ(QuarterTurnedBounds(r, 2), TRect(10, 20, 60, 120));
}
