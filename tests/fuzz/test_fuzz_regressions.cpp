// Every seed of the fuzz targets and every input a fuzz run has found (fuzz/seeds/<target> and
// fuzz/regressions/<target>) runs through the target's own code here, under the sanitizers of
// the test build; and the picture limit that keeps the picture targets fast refuses pictures
// above it with the readers' messages.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <cstring>
#include <set>
#include <vector>

#include "codecs/gif_image.h"
#include "codecs/picture_limits.h"
#include "codecs/png_image.h"
#include "codecs/test_gif_support.h"
#include "platform/canvas.h"
#include "platform/curve_limit.h"
#include "platform/metafile.h"
#include "platform/streams.h"

extern "C" int FuzzOne_gif(const uint8_t* data, size_t size);
extern "C" int FuzzOne_png(const uint8_t* data, size_t size);
extern "C" int FuzzOne_jpeg(const uint8_t* data, size_t size);
extern "C" int FuzzOne_compress(const uint8_t* data, size_t size);
extern "C" int FuzzOne_ini_file(const uint8_t* data, size_t size);
extern "C" int FuzzOne_metafile(const uint8_t* data, size_t size);
extern "C" int FuzzOne_shapes_stream(const uint8_t* data, size_t size);
extern "C" int FuzzOne_shapes_drawing(const uint8_t* data, size_t size);
extern "C" int FuzzOne_text_clipboard(const uint8_t* data, size_t size);
extern "C" int FuzzOne_macro_file(const uint8_t* data, size_t size);

namespace {

int RunFolder(const QString& folder, int (*target)(const uint8_t*, size_t)) {
  int files = 0;
  const QDir dir(QString(KV_SOURCE_DIR) + "/fuzz/" + folder);
  for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::ReadOnly)) ADD_FAILURE() << "cannot read " << name.toStdString();
    const QByteArray read = f.readAll();
    // A block of exactly the file's size, as the fuzzer gives its inputs: a read past the end is
    // reported (a QByteArray's spare capacity and closing zero would hide it).
    const std::vector<uint8_t> bytes(read.begin(), read.end());
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(target(bytes.data(), bytes.size()), 0);
    ++files;
  }
  return files;
}

}  // namespace

TEST(FuzzTargets, SeedsAndFoundInputsRunCleanly) {
  struct TTarget {
    const char* Name;
    int (*Run)(const uint8_t*, size_t);
  } targets[] = {{"gif", FuzzOne_gif},
                 {"png", FuzzOne_png},
                 {"jpeg", FuzzOne_jpeg},
                 {"compress", FuzzOne_compress},
                 {"ini_file", FuzzOne_ini_file},
                 {"metafile", FuzzOne_metafile},
                 {"shapes_stream", FuzzOne_shapes_stream},
                 {"shapes_drawing", FuzzOne_shapes_drawing},
                 {"text_clipboard", FuzzOne_text_clipboard},
                 {"macro_file", FuzzOne_macro_file}};
  for (const TTarget& t : targets) {
    SCOPED_TRACE(t.Name);
    EXPECT_GT(RunFolder(QString("seeds/") + t.Name, t.Run), 0) << "every target has seeds";
    RunFolder(QString("regressions/") + t.Name, t.Run);
  }
  EXPECT_EQ(MaxPicturePixels, DefaultMaxPicturePixels) << "the targets put the picture limit back";
  EXPECT_EQ(MostCurvePoints(), 1 << 16) << "the metafile target puts the curve limit back";
}

TEST(FuzzTargets, CurveLimitBoundsOutlinesForItsTime) {
  const size_t full = TCanvas::EllipsePoints(0, 0, 200000, 100000).size();
  EXPECT_GT(full, 60000u);
  {
    const TCurveDetailLimit limit(512);
    EXPECT_LE(TCanvas::EllipsePoints(0, 0, 200000, 100000).size(), 512u);
    EXPECT_LE(TCanvas::ArcPoints(0, 0, 200000, 100000, 0, 0, 200000, 0, false).size(), 513u);  // and its end
    EXPECT_EQ(TCanvas::EllipsePoints(0, 0, 10, 10), [] {
      const TCurveDetailLimit none(1 << 16);
      return TCanvas::EllipsePoints(0, 0, 10, 10);
    }()) << "small outlines are not touched";
    // A rounded rectangle's quarters and a Bezier's pieces keep to it too (a metafile of twenty
    // rounded rectangles of huge corners took 23 s in the metafile target).
    EXPECT_LE(TCanvas::RoundRectPoints(0, 0, 2000000, 2000000, 1000000, 1000000).size(), 4u * 513);
    const TPoint piece[] = {{0, 0}, {0, 90000}, {90000, 90000}, {90000, 0}};
    EXPECT_LE(TCanvas::BezierPoints(piece, 4).size(), 513u);
  }
  EXPECT_EQ(TCanvas::EllipsePoints(0, 0, 200000, 100000).size(), full);
  EXPECT_GT(TCanvas::RoundRectPoints(0, 0, 2000000, 2000000, 1000000, 1000000).size(), 4u * 60000);
  const TPoint piece[] = {{0, 0}, {0, 90000}, {90000, 90000}, {90000, 0}};
  EXPECT_EQ(TCanvas::BezierPoints(piece, 4).size(), 100001u) << "a piece of a whole page's length keeps its points";
}

TEST(FuzzTargets, PictureLimitRefusesLargerPictures) {
  const TPictureLimit limit(399);
  // A GIF of a 20 x 20 screen and frame and a 20 x 20 PNG: one pixel over the limit (the GIF's
  // screen is held to the limit as its frames are, and read first).
  const giftest::Bytes gif = giftest::GifBuilder()
                                 .Header(20, 20, giftest::Grey4())
                                 .Image(0, 0, 20, 20, giftest::PlainRaster(2, giftest::Bytes(400, 1)))
                                 .Trailer()
                                 .B;
  TGIFImage image;
  TBytesStream gifStream(gif.data(), gif.size());
  try {
    image.LoadFromStream(gifStream);
    ADD_FAILURE() << "the GIF frame was taken";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Screen size exceeds the supported maximum");
  }
  TBitmap bitmap(20, 20, pf24bit);
  TPNGImage png;
  png.Assign(bitmap);
  TMemoryStream file;
  png.SaveToStream(file);
  TPNGImage back;
  file.SetPosition(0);
  try {
    back.LoadFromStream(file);
    ADD_FAILURE() << "the PNG was taken";
  } catch (const EPNGImageException& e) {
    EXPECT_EQ(e.Message,
              "Portable Network Graphics format handler error\r\n\r\nThe image size in the IHDR chunk is invalid or "
              "too large.");
  }
  // At the limit both are read.
  const TPictureLimit enough(400);
  TBytesStream again(gif.data(), gif.size());
  image.LoadFromStream(again);
  EXPECT_EQ(image.Images.Count(), 1);
  file.SetPosition(0);
  back.LoadFromStream(file);
  EXPECT_EQ(back.Width(), 20);
}

namespace {
// The record types of the files of a seed folder: an enhanced metafile's records from its header
// on, an old-style one's functions after its placeable and standard headers.
std::set<uint32_t> MetafileRecordKinds(const char* Extension) {
  std::set<uint32_t> kinds;
  const QDir dir(QString(KV_SOURCE_DIR) + "/fuzz/seeds/metafile");
  for (const QString& name : dir.entryList({QString("*.") + Extension}, QDir::Files)) {
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QByteArray b = f.readAll();
    auto u32 = [&](qsizetype at) {
      uint32_t v = 0;
      if (at >= 0 && at + 4 <= b.size()) std::memcpy(&v, b.constData() + at, 4);
      return v;
    };
    const bool enhanced = std::strcmp(Extension, "emf") == 0;
    qsizetype at = enhanced ? 0 : (u32(0) == 0x9AC6CDD7u ? 22 + 18 : 18);
    while (at + (enhanced ? 8 : 6) <= b.size()) {
      const uint32_t size = enhanced ? u32(at + 4) : u32(at) * 2;
      if (size < (enhanced ? 8u : 6u)) break;
      kinds.insert(enhanced ? u32(at) : uint32_t(uint16_t(u32(at + 4))));
      at += qsizetype(size);
    }
  }
  return kinds;
}
}  // namespace

// The metafile target's seeds hold every kind of record the player draws and the old-format
// reader reads, each bitmap record among them (the seeds held none, and the bitmap records' sums
// that passed the int range went unfound by a quarter of an hour's run), and the bitmap records
// of the seed that holds them alone are each read for their pixels: none is refused before the
// code the fuzzer is to reach.
TEST(FuzzTargets, MetafileSeedsHoldEveryRecordKindThePlayerDraws) {
  const std::set<uint32_t> enhanced = MetafileRecordKinds("emf"), old = MetafileRecordKinds("wmf");
  for (const uint32_t kind : {2u,  3u,  4u,  5u,  6u,  7u,  8u,  9u,  10u, 11u, 12u, 14u, 15u, 18u, 19u, 20u, 22u,
                              24u, 25u, 27u, 37u, 38u, 39u, 40u, 42u, 43u, 44u, 45u, 46u, 47u, 53u, 54u, 57u, 81u,
                              82u, 84u, 85u, 86u, 87u, 88u, 89u, 90u, 91u, 95u, 114u})
    EXPECT_TRUE(enhanced.count(kind)) << "enhanced record " << kind;
  for (const uint32_t kind : {0x0000u, 0x0102u, 0x0104u, 0x0106u, 0x012Eu, 0x0209u, 0x0201u, 0x020Bu, 0x020Cu,
                              0x0213u, 0x0214u, 0x041Bu, 0x0418u, 0x061Cu, 0x0817u, 0x0830u, 0x081Au, 0x041Fu,
                              0x0325u, 0x0324u, 0x0538u, 0x0521u, 0x0548u, 0x02FAu, 0x02FCu, 0x02FBu, 0x012Du,
                              0x01F0u, 0x0F43u, 0x0B41u})
    EXPECT_TRUE(old.count(kind)) << "old-format record " << std::hex << kind;
  QFile f(QString(KV_SOURCE_DIR) + "/fuzz/seeds/metafile/bitmap_records.emf");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray b = f.readAll();
  TMetafile m;
  m.LoadEnhanced(reinterpret_cast<const uint8_t*>(b.constData()), size_t(b.size()));
  QImage image(160, 120, QImage::Format_RGB32);
  image.fill(Qt::white);
  TCanvas canvas(&image);
  const uint64_t before = PlayedBitmapDecodings();
  m.Draw(canvas, TRect(0, 0, 160, 120));
  EXPECT_EQ(PlayedBitmapDecodings() - before, 5u);
}
