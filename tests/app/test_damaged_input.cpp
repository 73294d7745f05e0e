// Damaged and hostile files through the doors the user opens them by: version-4 documents whose
// old shape records hold what no figure can (File > Open), containers the codec cannot expand, and
// a GIF whose screen is far larger than its frame (Load Picture, as an object). Each is refused
// with the file named and what is wrong, or read bounded as the newer files are; the page stays
// as it was when a file is refused.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "app/hostile_pictures.h"
#include "support/metafile_support.h"
#include "app/main_window_fixture.h"
#include "app/text_window_fixture.h"
#include "app/written_documents.h"
#include "cad/engine.h"
#include "cad/figure.h"
#include "cad/figure_kinds.h"
#include "codecs/compress.h"
#include "codecs/gif_common.h"
#include "codecs/gif_image.h"
#include "helpers/zqv_gif.h"
#include "page/document_format.h"
#include "page/page_part.h"
#include "platform/bitmap.h"
#include "platform/canvas_spans.h"
#include "platform/graphic.h"
#include "platform/streams.h"

namespace {

// A 43-byte GIF whose screen is 65535 x 65535 around a 1 x 1 frame.
const uint8_t WideScreenGif[] = {'G',  'I',  'F',  '8',  '9',  'a',  0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0,  // screen
                                 0,    0,    0,    0xFF, 0xFF, 0xFF,                                      // two colours
                                 0x2C, 0,    0,    0,    0,    1,    0,    1,    0,    0,  // a 1 x 1 frame
                                 2,    2,    0x44, 0x01, 0,                                // its pixel
                                 0x21, 0xFE, 4,    'k',  'v',  '5',  '!',  0,              // a comment
                                 0x3B};

// The bytes of a 32 x 24 red picture as Qt writes the format.
std::vector<uint8_t> QtPictureBytes(const char* format) {
  QImage img(32, 24, QImage::Format_RGB32);
  img.fill(Qt::red);
  QByteArray b;
  QBuffer buffer(&b);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(img.save(&buffer, format));
  return {b.begin(), b.end()};
}

// A 752-byte metafile of twenty rounded rectangles, their corners of 40,000 pixels (at the picture's
// own size) far beyond it and their right sides crossing it and the page around it, drawn with a
// wide pen: records of (type, 32-bit values) after the header, the viewport 100 times the window,
// a pen of one unit (100 pixels).
std::vector<uint8_t> HugeRoundedRectanglesMetafile() {
  std::vector<uint8_t> emf;
  auto u32 = [&](uint32_t v) { emf.insert(emf.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); };
  auto record = [&](uint32_t type, std::initializer_list<int32_t> values) {
    u32(type);
    u32(uint32_t(8 + 4 * values.size()));
    for (const int32_t v : values) u32(uint32_t(v));
  };
  record(1, {0, 0, 63, 63, 0, 0, 1000, 1000, 0x464D4520, 0x10000, 0, 0, 2, 0, 0, 0, 64, 64, 10, 10});  // header
  record(9, {1, 1});                                                                             // window extent
  record(11, {100, 100});                                                                        // viewport extent
  record(38, {1, 0, 1, 0, 0});                                                                   // a pen
  record(37, {1});                                                                               // selected
  for (int i = 0; i < 20; ++i) record(44, {-300000 + i, -300000, 10 + i, 300000, 400, 400});  // rounded rectangles
  record(14, {0, 0, 20});                                                                        // the end
  const uint32_t bytes = uint32_t(emf.size()), records = 27;
  std::memcpy(&emf[48], &bytes, 4);
  std::memcpy(&emf[52], &records, 4);
  return emf;
}

// Picture files that fail to load, each with what its reader says is wrong.
struct TDamagedPicture {
  const char* Name;
  std::function<std::vector<uint8_t>()> Bytes;
  const char* Reason;
};
const std::vector<TDamagedPicture>& DamagedPictures() {
  static const std::vector<TDamagedPicture> files = {
      {"cut.png",
       [] {
         auto b = QtPictureBytes("PNG");
         b.resize(60);
         return b;
       },
       "Can't read the PNG image, it has corrupted data."},
      {"wiped.jpg",
       [] {
         auto b = QtPictureBytes("JPEG");
         std::memset(b.data(), 0, 16);
         return b;
       },
       "Not a JPEG file: starts with 0x00 0x00"},
      {"cut.jpg",
       [] {
         auto b = QtPictureBytes("JPEG");
         b.resize(b.size() / 2);
         return b;
       },
       "Invalid JPEG file structure: missing SOS marker"},
      {"huge.bmp",
       [] {
         auto b = QtPictureBytes("BMP");
         const int32_t side = 60000;
         std::memcpy(&b[18], &side, 4);
         std::memcpy(&b[22], &side, 4);
         return b;
       },
       "Bitmap image is not valid: the picture is too large"},
      {"jpeg_inside.png", [] { return QtPictureBytes("JPEG"); }, "Invalid Portable Graphics Network image, it has an invalid file header."},
      {"wide_screen.zqg", [] { return std::vector<uint8_t>(std::begin(WideScreenGif), std::end(WideScreenGif)); },
       "Screen size exceeds the supported maximum"},
      {"empty.bmp", [] { return std::vector<uint8_t>(); }, "Bitmap image is not valid: the file is too short"},
  };
  return files;
}

struct THugePicture {
  const char* Name;
  std::function<std::vector<uint8_t>()> Bytes;
  const char* Problem;  // why it is not shown; null when it is shown (kept smaller)
};
const std::vector<THugePicture>& HugePictures() {
  static const std::vector<THugePicture> files = {
      {"huge.png", [] { return HugePng(16384); }, nullptr},
      {"huge_rle.bmp", [] { return HugeRleBmp(16384); }, nullptr},
      {"huge_baseline.jpg", [] { return HugeJpeg(16384, false); }, nullptr},
      {"huge_progressive.jpg", [] { return HugeJpeg(16384, true); }, "the picture is too large"},
  };
  return files;
}

struct DamagedInputTest : TextPageTest {
  QTemporaryDir dir;
  std::string Path(const std::string& name) { return dir.filePath(QString::fromStdString(name)).toStdString(); }

  // The expanded payload of a sound page holding "keep me", saved by the window.
  std::vector<uint8_t> SoundPayload() {
    const std::string sound = Path("sound.zqv");
    EXPECT_TRUE(form->SaveFile(form, sound));
    TCompress c;
    TMemoryStream raw(ReadWholeFile(sound)), payload;
    c.ExpandStream(payload, raw);
    return payload.Data;
  }
  // That page as a version-4 document (a plain file) with one old shape record, made by Fill from
  // a record of the given kind with its first node at (10, 10) and its third at (110, 60).
  std::string OldPage(const std::string& name, uint8_t kind, const std::function<void(uint8_t*)>& Fill,
                      uint32_t dpi = 96) {
    return OldPageOf(name, 1, [&](int, uint8_t* rec) {
      rec[145] = kind;
      Fill(rec);
    }, dpi);
  }
  // The same with records 1 to count, each made by Fill from that sound record.
  std::string OldPageOf(const std::string& name, int count, const std::function<void(int, uint8_t*)>& Fill,
                        uint32_t dpi = 96) {
    std::vector<uint8_t> p = SoundPayload();
    const uint32_t version = 4;
    std::memcpy(p.data(), &version, 4);
    p[DocumentHeadSize + docrec::OldShapeCount] = uint8_t(count + 1);
    std::memcpy(&p[DocumentHeadSize + docrec::SavedPixelsPerInch], &dpi, 4);
    for (int i = 1; i <= count; ++i) {
      uint8_t* rec = &p[DocumentHeadSize + docrec::OldShapes + size_t(i) * OldShapeRecBytes];
      std::memset(rec, 0, OldShapeRecBytes);
      const int32_t nodes[6] = {10, 10, 60, 35, 110, 60};
      std::memcpy(rec, nodes, sizeof nodes);
      const uint16_t pen = 100, size = 10;
      std::memcpy(rec + 128, &pen, 2);
      std::memcpy(rec + 194, &size, 2);
      const int32_t cells = 4;
      std::memcpy(rec + 732, &cells, 4);
      std::memcpy(rec + 736, &cells, 4);
      Fill(i, rec);
    }
    const std::string file = Path(name + ".zqv");
    WriteFileAtomically(file, p.data(), p.size());
    return file;
  }
  // File > Open on the window, answering its dialog with the file and its questions with Answers.
  void Open(const std::string& file, const std::vector<int>& Answers = {}) {
    form->Modified = false;
    rec->Clear();
    for (const int a : Answers) rec->Answer(a);
    DocumentDialogHook = [&](const std::string&, const std::string&) { return file; };
    form->_Open->trigger();
    DocumentDialogHook = nullptr;
    QApplication::processEvents();
  }
  const TRealFig* Figure(int i) { return Figures->GetFigure(i); }
  // Writes the damaged pictures into the test's folder; their full names.
  std::vector<std::string> WriteDamagedPictures(const std::string& prefix = "") {
    std::vector<std::string> names;
    for (const TDamagedPicture& d : DamagedPictures()) {
      names.push_back(Path(prefix + d.Name));
      const std::vector<uint8_t> bytes = d.Bytes();
      WriteFileAtomically(names.back(), bytes.data(), bytes.size());
    }
    return names;
  }
  // A document of one line of text and the given pictures and image objects, each file named
  // with its full name, the rectangles side by side.
  std::string PageNaming(const std::string& name, const std::vector<std::string>& pictures,
                         const std::vector<std::string>& objects) {
    const std::string file = Path(name);
    WriteTestDocument(file, "keep me", [&](TDocument& d) {
      for (size_t i = 0; i < pictures.size(); ++i) {
        d.PictureTable[i].SetName(pictures[i]);
        d.PictureTable[i].Rect = PlaceOf(i, 100);
      }
      d.PictureCount = uint8_t(pictures.size());
      for (size_t i = 0; i < objects.size(); ++i) {
        d.ImageRecs[i].SetName(objects[i]);
        d.ImageRecs[i].Rect = PlaceOf(i, 300);
      }
      d.ImageCount = int(objects.size());
    });
    return file;
  }
  // Opens a document naming FILE 255 times as a picture and 100 times as an image object: it opens
  // whole, and says nothing, or only that the file failed with Problem. Returns the document.
  std::string OpenNamingEverywhere(const std::string& name, const std::string& file, const char* problem) {
    const std::string doc =
        PageNaming(name + ".zqv", std::vector<std::string>(255, file), std::vector<std::string>(100, file));
    rec->Clear();
    Open(doc);
    EXPECT_EQ(form->DocFileName, doc);
    EXPECT_EQ(form->PictureCount, 255);
    EXPECT_EQ(form->ImageCount, 100);
    if (problem) {
      EXPECT_EQ(rec->Texts(), std::vector<std::string>{"Sorry, picture failed to load: " + file + "\r" + problem +
                                                       "\rIt stays in the document, not drawn, and saving keeps it "
                                                       "there."});
    } else {
      EXPECT_TRUE(rec->Texts().empty()) << rec->Texts()[0];
    }
    return doc;
  }
  // The page opened by OpenNamingEverywhere within the budget, painted, changed by a typed
  // character and saved: the document read back, still naming 255 pictures and 100 objects (null,
  // with the test failed, when it does not).
  std::unique_ptr<TDocument> PaintChangeAndSave(const std::string& doc) {
    EXPECT_LE(form->KeptPictureBytes(), PagePictureBytes);
    form->repaint();
    QApplication::processEvents();
    Type("!");
    form->_Save->trigger();
    auto saved = ReadBack(doc);
    if (!saved || saved->PictureCount != 255 || saved->ImageCount != 100) {
      ADD_FAILURE() << "the saved page does not name 255 pictures and 100 objects";
      return nullptr;
    }
    return saved;
  }
  // Edit > Images > Load... of the file over the selection (10, 10)-(210, 210), as an object when
  // AsObject is mrYes, scaled to the selection.
  void LoadPicture(const std::string& file, int AsObject) {
    SelectionRect = TRect(10, 10, 210, 210);
    PictureDialogHook = [&](const std::string&, const std::string&, const std::string&, int&) { return file; };
    rec->Answer(AsObject);
    rec->Answer(mrYes);  // scaled to the selection
    form->findChild<QAction*>("Loadbmpjpgemf1")->trigger();
    PictureDialogHook = nullptr;
  }
  // File > New over the page taken as unchanged, then checked empty; the messages before it are
  // dropped.
  void NewEmptyPage() {
    form->Modified = false;
    rec->Clear();
    rec->Answer(mrNo);  // the page is not saved
    form->findChild<QAction*>("New1")->trigger();
    QApplication::processEvents();
    ASSERT_EQ(form->PictureCount + form->ImageCount, 0);
    rec->Clear();
  }
  static TStoredRect PlaceOf(size_t i, int top) {
    const int left = 20 + 24 * int(i % 25), row = top + 24 * int(i / 25);
    return {left, row, left + 16, row + 16};
  }
  // The document a file holds, read as the program reads documents.
  std::unique_ptr<TDocument> ReadBack(const std::string& file) {
    auto d = std::make_unique<TDocument>();
    TCompress compress;
    EXPECT_EQ(ReadDocumentBytes(ReadWholeFile(file), compress, *d).Status, TDocReadStatus::Ok);
    return d;
  }
};

template <typename T>
std::function<void(uint8_t*)> Put(size_t at, T v) {
  return [at, v](uint8_t* rec) { std::memcpy(rec + at, &v, sizeof v); };
}

// Old records holding what no figure can hold are refused whole, with the file and the fault
// named, before the page changes (a node beyond the 32-bit screen made the drawing overflow).
TEST_F(DamagedInputTest, OldShapeRecordsBeyondAnyFigureAreRefusedWithTheFileNamed) {
  Type("keep me");
  const struct {
    const char* Name;
    uint8_t Kind;
    std::function<void(uint8_t*)> Fill;
    const char* Problem;
  } cases[] = {
      {"old_circle_beyond_the_screen", fkCircle, Put<int32_t>(16, INT32_MAX),
       "a drawing's point lies far beyond the page"},
      {"old_line_below_the_screen", fkLine, Put<int32_t>(4, INT32_MIN), "a drawing's point lies far beyond the page"},
      {"old_rounded_rectangle_radius", fkRoundRectangle, Put<int32_t>(148, 1 << 30),
       "a drawing's radius reaches far beyond the page"},
      {"old_text_beyond_any_font", fkText, Put<uint16_t>(194, 65535), "a drawing's font is larger than any font"},
      {"old_grid_without_cells", fkGrid, Put<int32_t>(736, 0), "a grid has no cells"},
      {"old_font_name_beyond_its_field", fkText, Put<uint8_t>(160, 200),
       "a drawing's font name is longer than its field"},
      {"old_pen_style_beyond_any_style", fkEllipse, Put<uint8_t>(137, 7), "a drawing's pen or brush is of no kind there is"},
      {"old_brush_style_beyond_any_style", fkEllipse, Put<uint8_t>(144, 200),
       "a drawing's pen or brush is of no kind there is"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = OldPage(c.Name, c.Kind, c.Fill);
    const std::string good = form->DocFileName;
    const int figures = Figures->Count();
    Open(file);
    EXPECT_EQ(rec->Texts(), std::vector<std::string>{"An error occurred while opening the file " + file +
                                                     ". Aborting\rThe file is damaged: " + c.Problem + "."});
    EXPECT_EQ(form->DocFileName, good);
    EXPECT_EQ(Figures->Count(), figures);
    EXPECT_EQ(form->CharCodes[1], 'k');
  }
}

// Old records within the page are read, each field held to what a figure read from a shapes
// stream may hold: a grid of 2^31 - 1 cells a side (which froze the window at open, its inner
// lines passing 2 GB) is drawn with the most cells a grid has, a pen of 655 pixels in a 24-dpi
// document is no wider than the widest pen. The page paints.
TEST_F(DamagedInputTest, OldShapeRecordsAreHeldToWhatAFigureCanHold) {
  const std::string grid = OldPage("old_grid_of_most_cells", fkGrid, [](uint8_t* rec) {
    const int32_t most = INT32_MAX, corner = 1 << 20;
    std::memcpy(rec + 732, &most, 4);
    std::memcpy(rec + 736, &most, 4);
    std::memcpy(rec + 16, &corner, 4);
    std::memcpy(rec + 20, &corner, 4);
  });
  Open(grid);
  EXPECT_TRUE(rec->Texts().empty()) << rec->Texts()[0];
  EXPECT_EQ(form->DocFileName, grid);
  ASSERT_EQ(Figures->Count(), 1);
  EXPECT_EQ(Figure(0)->GridCellsX, MostGridCells);
  EXPECT_EQ(Figure(0)->GridCellsY, MostGridCells);
  form->repaint();
  QApplication::processEvents();

  const std::string pen = OldPage("old_pen_of_655_pixels", fkRectangle, Put<uint16_t>(128, 65535), 24);
  Open(pen);
  EXPECT_EQ(form->DocFileName, pen);
  ASSERT_EQ(Figures->Count(), 1);
  EXPECT_GT(Figure(0)->PenWidth, 0);
  EXPECT_LE(Figure(0)->PenWidth, MostPenWidth);
}

// Figures far larger than the page or far beyond it, within every check, open and paint with the
// work of what the page shows, at full size and zoomed to 50 times: a rounded square whose side
// crosses the page, 9,400 inches across with corners of 5,200 inches and the widest pen (its
// outline a quarter of a million points, each stroked at every paint), and 254 records of every
// kind with random values within the checks. Held to the points of wide pens the canvas strokes.
TEST_F(DamagedInputTest, FiguresFarBeyondThePageOpenAndPaintWithTheWorkOfWhatThePageShows) {
  const std::string square = OldPageOf("rounded_square_of_9400_inches", 1, [](int, uint8_t* rec) {
    const int32_t nodes[6] = {-900000, 300, 0, 0, 300, 300}, radius = 500000;
    std::memcpy(rec, nodes, sizeof nodes);
    std::memcpy(rec + 148, &radius, 4);
    rec[145] = fkRoundedSquare;
    const uint16_t pen = 65535;
    std::memcpy(rec + 128, &pen, 2);
  });
  std::mt19937 rng(58);
  const std::string random = OldPageOf("random_old_records", 254, [&](int, uint8_t* rec) {
    for (size_t i = 0; i < OldShapeRecBytes; ++i) rec[i] = uint8_t(rng());
    auto put = [&](size_t at, int32_t v) { std::memcpy(rec + at, &v, 4); };
    auto within = [&](int32_t most) { return int32_t(int64_t(rng() % (2 * uint64_t(most) + 1)) - most); };
    for (int i = 0; i < 30; ++i) put(size_t(i) * 4, within(MaxDocumentCoordinate));
    put(120, within(MaxDocumentCoordinate));
    put(124, within(MaxDocumentCoordinate));
    put(148, within(MaxDocumentCoordinate));
    rec[145] = uint8_t(rng() % (MaxFigureKind + 1));
    const uint16_t size = uint16_t(rng() % (MaxDocumentFontSize + 1));
    std::memcpy(rec + 194, &size, 2);
    put(732, 1 + int32_t(rng() % 20000));
    put(736, 1 + int32_t(rng() % 20000));
    rec[160] = uint8_t(rng() % 33);
    rec[136] = uint8_t(rng() % 16), rec[137] = uint8_t(rng() % 7), rec[144] = uint8_t(rng() % 8);
  });
  // KV_TEST_KEEP_FILES names a folder the files are copied to (the measurements open them in the
  // Release editor).
  if (const char* keep = std::getenv("KV_TEST_KEEP_FILES"))
    for (const std::string& f : {square, random})
      QFile::copy(QString::fromStdString(f), QString(keep) + "/" + QFileInfo(QString::fromStdString(f)).fileName());
  form->show();
  for (const auto& [file, most] : {std::pair{square, uint64_t(1000)}, std::pair{random, uint64_t(20000)}}) {
    SCOPED_TRACE(file);
    const uint64_t before = WideOutlinePointsStroked();
    Open(file);
    EXPECT_EQ(rec->Texts(), std::vector<std::string>{});
    ASSERT_EQ(form->DocFileName, file);
    form->repaint();
    QApplication::processEvents();
    const uint64_t opened = WideOutlinePointsStroked();
    EXPECT_LE(opened - before, most) << "opened";
    form->findChild<QAction*>("Z12")->trigger();  // Zoom In > "50*"
    form->repaint();
    QApplication::processEvents();
    EXPECT_LE(WideOutlinePointsStroked() - opened, most) << "zoomed to 50 times";
    form->findChild<QAction*>("Z5")->trigger();  // back to "1"
  }
}

// Hostile pictures through Load Picture, as a picture and as an object: a 57-byte PNG whose text
// chunk declares a gigabyte, and a 1 KB GIF of forty frames at the pixel limit (their total judged
// before any frame is decoded), are refused with their readers' reasons; a 1 KB metafile of twenty
// rounded rectangles of huge corners crossing it with a wide pen loads and paints with the work of
// what the picture shows.
TEST_F(DamagedInputTest, HostilePicturesLoadOrAreRefusedWithTheWorkOfWhatTheyShow) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 1,
                              0,    0,   0,   1,   8,  2,  0,  0,  0, 0x90, 0x77, 0x53, 0xDE,
                              0x40, 0,   0,   0,   't', 'E', 'X', 't', 0, 0, 0, 0,
                              0,    0,   0,   0,   'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 0, 0x40, 0, 0x40, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF};
  for (int i = 0; i < 40; ++i)
    gif.insert(gif.end(), {0x2C, 0, 0, 0, 0, 0, 0x40, 0, 0x40, 0, 2, 2, 0x44, 0x01, 0});  // 16384 x 16384
  gif.push_back(0x3B);
  const std::vector<uint8_t> emf = HugeRoundedRectanglesMetafile();
  const struct {
    const char* Name;
    const std::vector<uint8_t>& Bytes;
    const char* Reason;  // null: loads
  } files[] = {
      {"text_chunk_of_a_gigabyte.png", png, "Can't read the PNG image, it has corrupted data."},
      {"forty_frames_at_the_pixel_limit.zqg", gif, "Image size exceeds the supported maximum"},
      {"rounded_rectangles_of_huge_corners.emf", emf, nullptr},
  };
  ASSERT_EQ(png.size(), 57u);
  if (const char* keep = std::getenv("KV_TEST_KEEP_FILES"))
    for (const auto& f : files) WriteFileAtomically(std::string(keep) + "/" + f.Name, f.Bytes.data(), f.Bytes.size());
  form->show();
  for (const auto& f : files)
    for (const int asObject : {mrNo, mrYes}) {
      SCOPED_TRACE(std::string(f.Name) + (asObject == mrYes ? " as an object" : " as a picture"));
      const std::string file = Path(f.Name);
      WriteFileAtomically(file, f.Bytes.data(), f.Bytes.size());
      rec->Clear();
      const int objects = form->ImageCount;
      ForgetKeptCoverage();
      const uint64_t before = WideOutlinePointsStroked();
      PictureDialogHook = [&](const std::string&, const std::string&, const std::string&, int&) { return file; };
      rec->Answer(asObject);
      form->findChild<QAction*>("Loadbmpjpgemf1")->trigger();
      PictureDialogHook = nullptr;
      form->repaint();
      QApplication::processEvents();
      if (f.Reason) {
        EXPECT_EQ(form->ImageCount, objects);
        ASSERT_FALSE(rec->Texts().empty());
        EXPECT_EQ(rec->Texts().back(), "Sorry, picture failed to load: " + file + "\r" + f.Reason);
      } else {
        EXPECT_EQ(form->ImageCount, objects + 1);  // a metafile is always an object
        EXPECT_LE(WideOutlinePointsStroked() - before, 20000u);
      }
    }
}

// A document naming that metafile as a picture and as an image object: the page draws both with
// the work of what they show (each rectangle's outline was a quarter of a million points stroked).
TEST_F(DamagedInputTest, AMetafileOfHugeRoundedRectanglesPaintsWithTheWorkOfWhatItShows) {
  const std::string metafile = Path("rounded_rectangles_of_huge_corners.emf");
  const std::vector<uint8_t> emf = HugeRoundedRectanglesMetafile();
  WriteFileAtomically(metafile, emf.data(), emf.size());
  const std::string doc = PageNaming("naming_the_metafile.zqv", {metafile}, {metafile});
  form->show();
  ForgetKeptCoverage();  // the work of a first drawing, not of one from what was kept
  const uint64_t before = WideOutlinePointsStroked();
  Open(doc);
  ASSERT_EQ(form->DocFileName, doc);
  EXPECT_EQ(rec->Texts(), std::vector<std::string>{});
  form->repaint();
  QApplication::processEvents();
  const uint64_t stroked = WideOutlinePointsStroked() - before;
  EXPECT_GT(stroked, 0u) << "the page drew the metafile's wide pen";
  EXPECT_LE(stroked, 20000u);
}

// Metafiles of one bitmap record (a stretched 16 x 12 bitmap, 804 bytes, or a blended one) whose
// source part, its edge summed from the record's fields, passes the int range: the editor crashed
// at its first paint of each through every door. Named on the command line, loaded by Load Picture
// as a picture and as an object, and named by a document as a picture and as an object, each opens
// and paints, the record skipped as a damaged one, without a word.
TEST_F(DamagedInputTest, MetafilesOfBitmapPartsBeyondTheIntRangeOpenAndPaintAtEveryDoor) {
  constexpr int32_t Most = 0x7FFFFFFF;
  const struct {
    const char* Name;
    std::vector<uint8_t> Bytes;
  } files[] = {
      {"stretched_x_past_the_int_range.emf", BitmapRecordMetafile(false, 1, 0, Most, 12)},
      {"stretched_y_past_the_int_range.emf", BitmapRecordMetafile(false, 0, -Most - 1, 16, 12)},
      {"blended_x_past_the_int_range.emf", BitmapRecordMetafile(true, 1, 0, Most, 12)},
      {"blended_y_past_the_int_range.emf", BitmapRecordMetafile(true, 0, 1, 16, Most)},
  };
  ASSERT_EQ(files[0].Bytes.size(), 804u);
  form->show();
  auto paint = [&] {
    ForgetKeptCoverage();
    form->repaint();
    QApplication::processEvents();
  };
  auto fresh = [&] {
    form->Modified = false;
    rec->Clear();
    form->findChild<QAction*>("New1")->trigger();
    QApplication::processEvents();
    ASSERT_EQ(form->PictureCount + form->ImageCount, 0);
    rec->Clear();
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.Name);
    const std::string file = Path(f.Name);
    WriteFileAtomically(file, f.Bytes.data(), f.Bytes.size());
    // The command line.
    fresh();
    form->AutoOpenFile(file);
    paint();
    EXPECT_EQ(form->ImageCount, 1) << "from the command line";
    EXPECT_EQ(rec->Texts(), std::vector<std::string>{});
    // Load Picture, as a picture and as an object.
    for (const int asObject : {mrNo, mrYes}) {
      SCOPED_TRACE(asObject == mrYes ? "loaded as an object" : "loaded as a picture");
      fresh();
      PictureDialogHook = [&](const std::string&, const std::string&, const std::string&, int&) { return file; };
      rec->Answer(asObject);
      form->findChild<QAction*>("Loadbmpjpgemf1")->trigger();
      PictureDialogHook = nullptr;
      paint();
      EXPECT_EQ(form->ImageCount, 1);  // a metafile is always an object
      EXPECT_EQ(rec->Texts(), std::vector<std::string>{});
    }
    // A document naming it as a picture and as an object.
    const std::string doc = PageNaming(std::string(f.Name) + ".zqv", {file}, {file});
    Open(doc);
    ASSERT_EQ(form->DocFileName, doc);
    paint();
    EXPECT_EQ(form->PictureCount, 1);
    EXPECT_EQ(form->ImageCount, 1);
    EXPECT_EQ(rec->Texts(), std::vector<std::string>{});
    form->Modified = false;
  }
}

// GIFs held as a whole at every door: 500 frames of 1000 x 1000 in 7 KB and 20,000 of 100 x 100 in
// 280 KB (1.03 GB and 602 MB before, every frame kept at the kept size and rendered for playing)
// open with their frames together within the page's budget; one whose frames a block of an unknown
// kind hides opened empty without a word, and is now refused saying why. Named on the command
// line, loaded by Load Picture as a picture and as an object, named by a document as a picture and
// as an object.
TEST_F(DamagedInputTest, GifsOfManyFramesAreHeldAsAWholeAtEveryDoor) {
  const struct {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Problem;
  } gifs[] = {{"five_hundred_frames_of_a_million_pixels.gif", ManyFramesGif(500, 1000), nullptr},
              {"twenty_thousand_frames.gif", ManyFramesGif(20000, 100), nullptr},
              {"frames_behind_an_unknown_block.gif", FramesBehindAnUnknownBlockGif(),
               "It holds no picture to show: Unknown GIF block type"}};
  form->show();
  auto loaded = [&](const std::string& what) {
    EXPECT_LE(form->KeptPictureBytes(), PagePictureBytes) << what;
    for (int i = 0; i < form->ImageCount; ++i)
      if (const auto* gif = dynamic_cast<const TGIFImage*>(form->Images[size_t(i)]->Picture.Graphic())) {
        int64_t pixels = 0;
        for (int f = 0; f < gif->Images.Count(); ++f) pixels += int64_t(gif->Images[f]->Data.size());
        EXPECT_LE(pixels, GIFMostKeptFramePixels()) << what;
      }
  };
  for (const auto& h : gifs) {
    SCOPED_TRACE(h.Name);
    const std::string file = Path(h.Name);
    WriteFileAtomically(file, h.Bytes.data(), h.Bytes.size());
    const std::string refused = "Sorry, picture failed to load: " + file + "\r" + (h.Problem ? h.Problem : "");
    auto fresh = [&] { NewEmptyPage(); };
    // The command line.
    fresh();
    form->AutoOpenFile(file);
    form->repaint();
    QApplication::processEvents();
    if (h.Problem) {
      EXPECT_EQ(form->ImageCount, 0);
      ASSERT_FALSE(rec->Texts().empty());
      EXPECT_EQ(rec->Texts().back(), refused);
    } else {
      EXPECT_EQ(form->ImageCount, 1);
      EXPECT_EQ(rec->Texts(), std::vector<std::string>{});
      loaded("from the command line");
    }
    // Load Picture, as a picture and as an object.
    for (const int asObject : {mrNo, mrYes}) {
      SCOPED_TRACE(asObject == mrYes ? "loaded as an object" : "loaded as a picture");
      fresh();
      PictureDialogHook = [&](const std::string&, const std::string&, const std::string&, int&) { return file; };
      rec->Answer(asObject);
      rec->Answer(mrYes);  // scaled to the selection
      form->findChild<QAction*>("Loadbmpjpgemf1")->trigger();
      PictureDialogHook = nullptr;
      form->repaint();
      QApplication::processEvents();
      if (h.Problem) {
        EXPECT_EQ(form->PictureCount + form->ImageCount, 0);
        ASSERT_FALSE(rec->Texts().empty());
        EXPECT_EQ(rec->Texts().back(), refused);
      } else {
        EXPECT_EQ(form->PictureCount + form->ImageCount, 1);
        loaded("loaded");
      }
    }
    // A document naming it as a picture and as an object.
    fresh();
    const std::string doc = PageNaming(std::string(h.Name) + ".zqv", {file}, {file});
    Open(doc);
    ASSERT_EQ(form->DocFileName, doc);
    form->repaint();
    QApplication::processEvents();
    EXPECT_EQ(form->PictureCount, 1);
    EXPECT_EQ(form->ImageCount, 1);
    if (h.Problem) {
      EXPECT_EQ(rec->Texts(), std::vector<std::string>{refused + "\rIt stays in the document, not drawn, and saving "
                                                                   "keeps it there."});
    } else {
      EXPECT_EQ(rec->Texts(), std::vector<std::string>{});
      loaded("named by a document");
    }
    form->Modified = false;
  }
}

// A megabyte PNG of zeros inflating to 16384 x 16384 RGBA (a gigabyte of rows to inflate whatever
// the page keeps of it: 3.4 s with no word) is refused in words at every door: the command line,
// Load Picture as a picture and as an object, and a document naming it as both; the page stays
// whole and within its budget. The same picture at 4096 x 4096 (64 MB of rows) still opens, kept
// at the size it is drawn.
TEST_F(DamagedInputTest, APngInflatingPastTheDecodingBoundIsRefusedInWordsAtEveryDoor) {
  const struct {
    const char* Name;
    uint32_t Side;
    bool Refused;
  } pngs[] = {{"gigabyte_of_zeros.png", 16384, true}, {"zeros_within_the_bound.png", 4096, false}};
  form->show();
  for (const auto& h : pngs) {
    SCOPED_TRACE(h.Name);
    const std::string file = Path(h.Name);
    const std::vector<uint8_t> bytes = HugeRgbaPng(h.Side);
    ASSERT_FALSE(bytes.empty());
    if (h.Refused) {
      ASSERT_LT(bytes.size(), 1100000u);
    }
    WriteFileAtomically(file, bytes.data(), bytes.size());
    const std::string refused = "Sorry, picture failed to load: " + file +
                                "\rLeft out: at 16384 x 16384 pixels its data would inflate to more than 100 "
                                "million bytes of decoding";
    auto check = [&](const std::string& door, int pictures, int objects) {
      SCOPED_TRACE(door);
      form->repaint();
      QApplication::processEvents();
      EXPECT_EQ(form->PictureCount, pictures);
      EXPECT_EQ(form->ImageCount, objects);
      EXPECT_LE(form->KeptPictureBytes(), PagePictureBytes);
      for (int i = 0; i < form->ImageCount; ++i) {
        const TGraphic* g = form->Images[size_t(i)]->Picture.Graphic();
        if (h.Refused) {
          EXPECT_TRUE(!g || g->Empty() || int64_t(g->Width()) * g->Height() <= 16) << i;
        } else {
          ASSERT_TRUE(g);
          EXPECT_EQ(g->FileWidth, int(h.Side));
          EXPECT_LE(int64_t(g->Width()) * g->Height(), MostKeptPixels);
        }
      }
    };
    // The command line.
    NewEmptyPage();
    form->AutoOpenFile(file);
    if (h.Refused) {
      ASSERT_FALSE(rec->Texts().empty());
      EXPECT_EQ(rec->Texts().back(), refused);
      check("the command line", 0, 0);
    } else {
      EXPECT_EQ(rec->Texts(), std::vector<std::string>{});
      check("the command line", 0, 1);
    }
    // Load Picture, as a picture and as an object.
    for (const int asObject : {mrNo, mrYes}) {
      NewEmptyPage();
      LoadPicture(file, asObject);
      const std::string door = asObject == mrYes ? "loaded as an object" : "loaded as a picture";
      if (h.Refused) {
        ASSERT_FALSE(rec->Texts().empty());
        EXPECT_EQ(rec->Texts().back(), refused);
        check(door, 0, 0);
      } else {
        for (const std::string& t : rec->Texts()) EXPECT_EQ(t.find("Sorry"), std::string::npos) << t;
        check(door, asObject == mrYes ? 0 : 1, asObject == mrYes ? 1 : 0);
      }
    }
    // A document naming it as a picture and as an object: it opens whole, the picture said and
    // kept named by the save.
    NewEmptyPage();
    const std::string doc = PageNaming(std::string(h.Name) + ".zqv", {file}, {file});
    Open(doc);
    ASSERT_EQ(form->DocFileName, doc);
    if (h.Refused) {
      EXPECT_EQ(rec->Texts(), std::vector<std::string>{refused + "\rIt stays in the document, not drawn, and saving "
                                                                   "keeps it there."});
    } else {
      EXPECT_EQ(rec->Texts(), std::vector<std::string>{});
    }
    check("named by a document", 1, 1);
    Type("!");
    form->_Save->trigger();
    const auto saved = ReadBack(doc);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->PictureTable[0].Name(), file);
    EXPECT_EQ(saved->ImageRecs[0].Name(), file);
    form->Modified = false;
  }
}

// A document naming one GIF of many frames as 100 image objects, opened by File > Open: the
// objects show the one list of frames the page decoded (each held 20,000 frame records of its
// own, 18 s and a gigabyte to open), and the page counts those frames once, so 100 objects take
// what one takes and each its own play bitmap. Turning one object's animation off (its pop-up's
// Animate > Off) gives that object frames of its own and changes no other.
TEST_F(DamagedInputTest, ObjectsNamingOneGifOfManyFramesShowItsOneListOfFrames) {
  if (!GifLzwAllowed()) GTEST_SKIP() << "GIF image objects are not offered here";
  const int frames = 2000;
  const std::string file = Path("many_frames.gif");
  const std::vector<uint8_t> bytes = ManyFramesGif(frames, 100);
  WriteFileAtomically(file, bytes.data(), bytes.size());
  form->show();
  auto gifOf = [&](int i) { return dynamic_cast<const TGIFImage*>(form->Images[size_t(i)]->Picture.Graphic()); };
  auto openNaming = [&](int objects) {
    NewEmptyPage();
    Open(PageNaming("objects_" + std::to_string(objects) + ".zqv", {}, std::vector<std::string>(size_t(objects), file)));
    form->repaint();
    QApplication::processEvents();
    EXPECT_EQ(form->ImageCount, objects);
    EXPECT_EQ(rec->Texts(), std::vector<std::string>{});
    return form->KeptPictureBytes();
  };
  const int64_t one = openNaming(1);
  const int64_t many = openNaming(100);
  ASSERT_EQ(form->ImageCount, 100);
  const TGIFImage* first = gifOf(0);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->Images.Count(), frames);
  auto showsFramesOf = [&](const TGIFImage* gif, const TGIFImage* other) {
    if (!gif || gif->Images.Count() != other->Images.Count()) return false;
    for (int f = 0; f < gif->Images.Count(); ++f)
      if (gif->Images[f] != other->Images[f]) return false;
    return true;
  };
  for (int i = 1; i < 100; ++i) EXPECT_TRUE(showsFramesOf(gifOf(i), first)) << i;
  // Counted once: what one object takes, and each object's play bitmap (at most its 16 x 16).
  EXPECT_GE(many, one);
  EXPECT_LE(many, one + 100 * 16 * 16 * 4);
  // The first object's animation turned off through its pop-up.
  const TRect r = form->ImageRecs[0].Rect.ToRect();
  form->DeselectImage(form, true);
  form->MainImageMouseDown(Qt::RightButton, Qt::NoModifier, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  form->MainImageMouseUp(Qt::RightButton, Qt::NoModifier, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  QApplication::processEvents();
  ASSERT_EQ(form->SelectedImage, 0);
  QAction* off = form->findChild<QAction*>("OFF4");
  ASSERT_TRUE(off);
  off->trigger();
  QApplication::processEvents();
  EXPECT_FALSE(gifOf(0)->DrawOptions & gdoAnimate);
  EXPECT_FALSE(showsFramesOf(gifOf(0), gifOf(1)));
  for (int i = 2; i < 100; ++i) {
    EXPECT_TRUE(showsFramesOf(gifOf(i), gifOf(1))) << i;
    EXPECT_TRUE(gifOf(i)->DrawOptions & gdoAnimate) << i;
  }
  form->Modified = false;
}

// A container whose compression method is unknown (a damaged header) is a damaged file, said as
// one; nothing asks the user to report an internal failure.
TEST_F(DamagedInputTest, AContainerThatCannotBeExpandedIsCalledDamaged) {
  Type("keep me");
  const std::string good = Path("good.zqv");
  ASSERT_TRUE(form->SaveFile(form, good));
  form->SetDocumentFileName(good);
  std::vector<uint8_t> bytes = ReadWholeFile(good);
  std::memcpy(&bytes[5], "XYZ", 3);  // the method
  const std::string bad = Path("bad_method.zqv");
  WriteFileAtomically(bad, bytes.data(), bytes.size());
  Open(bad);
  EXPECT_EQ(rec->Texts(), std::vector<std::string>{"An error occurred while opening the file " + bad +
                                                   ". Aborting\rThe file is damaged: its compressed contents "
                                                   "cannot be expanded."});
  EXPECT_EQ(form->DocFileName, good);
  EXPECT_EQ(form->CharCodes[1], 'k');
}

// A 43-byte GIF whose screen is 65535 x 65535 around a 1 x 1 frame, loaded as an image object
// through the menu's Load Picture: refused with the reader's reason (each paint of it filled four gigapixels).
TEST_F(DamagedInputTest, AGifScreenBeyondThePictureLimitIsRefusedAsAnObject) {
  const auto& gif = WideScreenGif;
  ASSERT_EQ(sizeof gif, 43u);
  if (!GifLzwAllowed()) GTEST_SKIP() << "GIF image objects are not offered here";
  const std::string file = Path("wide_screen.gif");
  WriteFileAtomically(file, gif, sizeof gif);
  form->show();
  PictureDialogHook = [&](const std::string&, const std::string&, const std::string&, int&) { return file; };
  rec->Answer(mrYes);  // as an object
  form->findChild<QAction*>("Loadbmpjpgemf1")->trigger();  // the menu's Load Picture
  PictureDialogHook = nullptr;
  EXPECT_EQ(form->ImageCount, 0);
  ASSERT_FALSE(rec->Texts().empty());
  EXPECT_EQ(rec->Texts().back(),
            "Sorry, picture failed to load: " + file + "\rScreen size exceeds the supported maximum");
}

// A document naming pictures and image-object files that fail to load (cut, wiped, hostile, a
// file holding another format than its name says, an empty one) opens with one message naming
// each file with its reader's reason. The entries stay: a save writes every one of them with its
// file name and place, the missing ones the user ignored too, and the next open says the same.
TEST_F(DamagedInputTest, PicturesThatFailToLoadAreNamedWithTheirReasonsInOneMessageAndKeptBySaving) {
  const std::vector<std::string> pictures = WriteDamagedPictures(), objects = WriteDamagedPictures("object_");
  std::vector<std::string> pictureNames = pictures, objectNames = objects;
  pictureNames.push_back(Path("gone.png"));
  objectNames.push_back(Path("object_gone.png"));
  const std::string doc = PageNaming("damaged.zqv", pictureNames, objectNames);
  std::string expected = "Sorry, " + std::to_string(2 * DamagedPictures().size()) + " pictures failed to load:";
  const size_t most = 10;  // files named in the message; the rest counted
  const size_t listed = std::min(2 * DamagedPictures().size(), most);
  for (size_t i = 0; i < listed; ++i) {
    const size_t k = i % DamagedPictures().size();
    expected += "\r" + (i < objects.size() ? objects[k] : pictures[k]) + ": " + DamagedPictures()[k].Reason;
  }
  if (2 * DamagedPictures().size() > most)
    expected += "\r... and " + std::to_string(2 * DamagedPictures().size() - most) + " more.";
  expected += "\rThey stay in the document, not drawn, and saving keeps them there.";
  for (int open = 0; open < 2; ++open) {
    SCOPED_TRACE(open);
    rec->DefaultAnswer = mrIgnore;  // the missing files' questions
    Open(doc);
    rec->DefaultAnswer = 0;
    ASSERT_EQ(form->DocFileName, doc);
    EXPECT_EQ(form->CharCodes[1], 'k');
    std::vector<std::string> said;
    for (const std::string& t : rec->Texts())
      if (t.find("missing or not in the original directory") == std::string::npos) said.push_back(t);
    EXPECT_EQ(said, std::vector<std::string>{expected});
    EXPECT_EQ(form->PictureCount, int(pictureNames.size()));
    EXPECT_EQ(form->ImageCount, int(objectNames.size()));
    EXPECT_FALSE(form->Modified);
    // A change and File > Save: the saved document still names every file at its place.
    Type("!");
    form->_Save->trigger();
    ASSERT_FALSE(form->Modified);
    const auto saved = ReadBack(doc);
    ASSERT_EQ(saved->PictureCount, pictureNames.size());
    for (size_t i = 0; i < pictureNames.size(); ++i) {
      EXPECT_EQ(saved->PictureTable[i].Name(), pictureNames[i]) << i;
      EXPECT_EQ(saved->PictureTable[i].Rect, PlaceOf(i, 100)) << i;
    }
    ASSERT_EQ(saved->ImageCount, int(objectNames.size()));
    for (size_t i = 0; i < objectNames.size(); ++i) {
      EXPECT_EQ(saved->ImageRecs[i].Name(), objectNames[i]) << i;
      EXPECT_EQ(saved->ImageRecs[i].Rect, PlaceOf(i, 300)) << i;
    }
  }
}

// A hundred damaged pictures and twenty damaged image objects: one message, listing the first
// files and counting the rest, not a box for each file to click away.
TEST_F(DamagedInputTest, ManyPicturesThatFailToLoadGiveOneMessage) {
  std::vector<std::string> pictures, objects;
  for (int i = 0; i < 120; ++i) {
    const std::string file = Path("bad" + std::to_string(i) + ".png");
    const std::vector<uint8_t> bytes(40, uint8_t(i));
    WriteFileAtomically(file, bytes.data(), bytes.size());
    (i < 100 ? pictures : objects).push_back(file);
  }
  const std::string doc = PageNaming("many.zqv", pictures, objects);
  Open(doc);
  ASSERT_EQ(form->DocFileName, doc);
  ASSERT_EQ(rec->Texts().size(), 1u);
  const std::string said = rec->Texts()[0];
  EXPECT_TRUE(said.starts_with("Sorry, 120 pictures failed to load:\r" + objects[0] + ": ")) << said;
  EXPECT_NE(said.find("\r... and 110 more.\r"), std::string::npos) << said;
  EXPECT_EQ(form->PictureCount, 100);
  EXPECT_EQ(form->ImageCount, 20);
}

// The same files through Load Picture, as a picture and as an object: refused with the same
// reasons, the page as it was.
TEST_F(DamagedInputTest, LoadPictureRefusesDamagedFilesWithTheirReasons) {
  const std::vector<std::string> files = WriteDamagedPictures();
  form->show();
  for (const int asObject : {mrNo, mrYes}) {
    for (size_t k = 0; k < files.size(); ++k) {
      SCOPED_TRACE(files[k] + (asObject == mrYes ? " as an object" : " as a picture"));
      rec->Clear();
      PictureDialogHook = [&](const std::string&, const std::string&, const std::string&, int&) { return files[k]; };
      rec->Answer(asObject);
      form->findChild<QAction*>("Loadbmpjpgemf1")->trigger();
      PictureDialogHook = nullptr;
      EXPECT_EQ(form->ImageCount, 0);
      EXPECT_EQ(form->PictureCount, 0);
      ASSERT_FALSE(rec->Texts().empty());
      EXPECT_EQ(rec->Texts().back(), "Sorry, picture failed to load: " + files[k] + "\r" + DamagedPictures()[k].Reason);
    }
  }
}

// A document whose picture files were left behind: one question lists them; Ignore keeps them
// all in the document without a question a file (a save still names each at its place), Yes asks
// about each in turn. Before, each of the 35 files had a question of its own.
TEST_F(DamagedInputTest, SeveralMissingFilesAreAskedAboutInOneQuestion) {
  std::vector<std::string> pictures, objects;
  for (int i = 0; i < 30; ++i) pictures.push_back(Path("gone" + std::to_string(i) + ".png"));
  for (int i = 0; i < 5; ++i) objects.push_back(Path("gone_object" + std::to_string(i) + ".jpg"));
  const std::string doc = PageNaming("left_behind.zqv", pictures, objects);
  const struct {
    int Answer;
    size_t Questions;
  } cases[] = {{mrIgnore, 1}, {mrYes, 1 + 35}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Answer);
    rec->DefaultAnswer = mrIgnore;  // each file's own question
    Open(doc, {c.Answer});
    rec->DefaultAnswer = 0;
    ASSERT_EQ(form->DocFileName, doc);
    const std::vector<std::string> said = rec->Texts();
    ASSERT_EQ(said.size(), c.Questions);
    EXPECT_TRUE(said[0].starts_with("35 pictures are either missing or not in the original directory:\r" + objects[0] +
                                    "\r" + objects[1]))
        << said[0];
    EXPECT_NE(said[0].find("\r... and 25 more.\r"), std::string::npos) << said[0];
    EXPECT_EQ(form->PictureCount, 30);
    EXPECT_EQ(form->ImageCount, 5);
    EXPECT_FALSE(form->Modified);
    Type("!");
    form->_Save->trigger();
    ASSERT_FALSE(form->Modified);
    const auto saved = ReadBack(doc);
    ASSERT_EQ(saved->PictureCount, 30);
    ASSERT_EQ(saved->ImageCount, 5);
    for (size_t i = 0; i < pictures.size(); ++i) EXPECT_EQ(saved->PictureTable[i].Name(), pictures[i]) << i;
    for (size_t i = 0; i < objects.size(); ++i) EXPECT_EQ(saved->ImageRecs[i].Name(), objects[i]) << i;
  }
}

// Picture names that can name no picture: none at all, a folder, a device, a text file. As image
// objects they are reported; as pictures they were left off the page without a word. Now each is
// named in the open's one message, with why, and the entries stay: a save keeps every name.
TEST_F(DamagedInputTest, PictureNamesThatNameNoPictureAreSaidAndKept) {
  const std::string folder = Path("a folder");
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
  const std::string text = Path("notes.txt");
  WriteFileAtomically(text, "not a picture", 13);
  const std::vector<std::string> names = {"", folder, "/dev/zero", text};
  const std::vector<std::string> reasons = {"The picture has no file name", "It is a folder, not a picture file",
                                            "It is not a picture file", "Unknown picture format"};
  const std::string doc = PageNaming("no_pictures.zqv", names, {});
  Open(doc);
  ASSERT_EQ(form->DocFileName, doc);
  std::string expected = "Sorry, 4 pictures failed to load:";
  for (size_t i = 0; i < names.size(); ++i) expected += "\r" + names[i] + ": " + reasons[i];
  expected += "\rThey stay in the document, not drawn, and saving keeps them there.";
  EXPECT_EQ(rec->Texts(), std::vector<std::string>{expected});
  EXPECT_EQ(form->PictureCount, 4);
  // Composed again, nothing more is said.
  rec->Clear();
  form->RefreshAllImages(form, false);
  EXPECT_TRUE(rec->Texts().empty());
  Type("!");
  form->_Save->trigger();
  const auto saved = ReadBack(doc);
  ASSERT_EQ(saved->PictureCount, names.size());
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(saved->PictureTable[i].Name(), names[i]) << i;
}

// A shapes file of a data version this program does not read (a newer one, or damage) is said in
// the program's words with the file and its version, through Load Shapes; nothing is loaded and
// no "Unknown error ... report this" is shown.
TEST_F(DamagedInputTest, AShapesFileOfAnUnknownVersionIsSaidWithItsVersion) {
  const std::string good = Path("good.zqs");
  Figures->SaveShapesFile(good);
  const std::vector<uint8_t> bytes = ReadWholeFile(good);
  for (const uint32_t version : {3u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(version);
    std::vector<uint8_t> b = bytes;
    std::memcpy(b.data(), &version, 4);
    const std::string file = Path("version" + std::to_string(version) + ".zqs");
    WriteFileAtomically(file, b.data(), b.size());
    const int figures = Figures->Count();
    rec->Clear();
    DocumentDialogHook = [&](const std::string&, const std::string&) { return file; };
    form->findChild<QAction*>("LoadShapes1")->trigger();
    DocumentDialogHook = nullptr;
    EXPECT_EQ(Figures->Count(), figures);
    EXPECT_EQ(rec->Texts(),
              std::vector<std::string>{"The shapes file " + file + " is of data version " + std::to_string(version) +
                                       ", which this program does not read (it reads versions up to "
                                       "2): it was written by a newer program or is damaged. No "
                                       "shapes were loaded from it."});
  }
}

// Pictures at the pixel limit (16384 x 16384) in a few kilobytes, named 255 times as pictures and
// 100 times as image objects: each file is decoded once, at the size the page draws it, not at
// its own (a gigabyte each, converted again at every composition: the page was not open after a
// minute). The page opens and paints with them; a progressive JPEG, whose decoding holds all its
// coefficients at once, is left out with its file named. A save keeps every name and place.
TEST_F(DamagedInputTest, PicturesAtThePixelLimitAreKeptAtTheSizeTheyAreDrawn) {
  for (const THugePicture& h : HugePictures()) {
    SCOPED_TRACE(h.Name);
    const std::string file = Path(h.Name);
    const std::vector<uint8_t> bytes = h.Bytes();
    ASSERT_FALSE(bytes.empty());
    ASSERT_LT(bytes.size(), 40000u);
    WriteFileAtomically(file, bytes.data(), bytes.size());
    const std::string doc = OpenNamingEverywhere(h.Name, file, h.Problem);
    if (!h.Problem) {
      TGraphic* g = form->CachedPicture(file);
      ASSERT_TRUE(g);
      EXPECT_TRUE(g->KeptSmaller());
      EXPECT_EQ(g->FileWidth, 16384);
      EXPECT_LE(int64_t(g->Width()) * g->Height(), form->WantedPixels(file));
      // The objects share one decoding.
      const TGraphic* first = form->Images[0]->Picture.Graphic();
      ASSERT_TRUE(first);
      EXPECT_LE(int64_t(first->Width()) * first->Height(), MostKeptPixels);
      for (int i = 1; i < 100; ++i) {
        const auto* b = dynamic_cast<const TBitmap*>(form->Images[size_t(i)]->Picture.Graphic());
        ASSERT_TRUE(b) << i;
        EXPECT_EQ(b->Image().constBits(), dynamic_cast<const TBitmap*>(first)->Image().constBits()) << i;
      }
    }
    const auto saved = PaintChangeAndSave(doc);
    ASSERT_TRUE(saved);
    for (size_t i = 0; i < 255; ++i) EXPECT_EQ(saved->PictureTable[i].Name(), file) << i;
    for (size_t i = 0; i < 100; ++i) EXPECT_EQ(saved->ImageRecs[i].Name(), file) << i;
  }
}

// GIFs of frames at the pixel limit in a few dozen bytes, and GIFs whose blocks hide frames from a
// check that reads them otherwise than the readers do: through Load Picture (as a picture and as an
// object) and in a document naming each 255 times as a picture and 100 times as an object. Those
// within the limits are kept at the size the page draws them, the objects sharing one decoding,
// every byte counted in the page's budget; the others are refused with the reader's reason. The
// page paints and saves with them.
TEST_F(DamagedInputTest, HostileGifsAreKeptAtTheSizeTheyAreDrawnOrRefusedAtEveryDoor) {
  const struct {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Problem;
  } gifs[] = {{"huge.gif", HugeGif(1), nullptr},
              {"huge_two_frames.gif", HugeGif(2), nullptr},
              {"hidden_by_control_blocks.gif", HiddenFramesGif(false), "Image size exceeds the supported maximum"},
              {"hidden_by_text_blocks.gif", HiddenFramesGif(true), "Image size exceeds the supported maximum"},
              {"bad_terminators.gif", BadTerminatorGif(), "Image size exceeds the supported maximum"}};
  form->show();
  for (const auto& h : gifs) {
    SCOPED_TRACE(h.Name);
    const std::string file = Path(h.Name);
    WriteFileAtomically(file, h.Bytes.data(), h.Bytes.size());
    auto bounded = [&](const TGraphic* g, int64_t most) {
      const auto* gif = dynamic_cast<const TGIFImage*>(g);
      ASSERT_TRUE(gif);
      EXPECT_TRUE(gif->KeptSmaller());
      EXPECT_EQ(gif->FileWidth, 16384);
      EXPECT_LE(int64_t(gif->Width()) * gif->Height(), most);
      // Each frame a byte a pixel and its rendered bitmap a byte, the first frame's drawing copy
      // and the animation's bitmap four bytes each, and the other frames' drawing copies four
      // bytes each for no more pixels than the picture keeps: no more, at the kept size.
      EXPECT_LE(PictureBytes(gif), int64_t(2 * gif->Images.Count() + 12) * most);
    };
    // The first Count objects share the frames of First.
    auto shareFrames = [&](const TGIFImage* first, int Count) {
      for (int i = 1; i < Count; ++i) {
        const auto* g = dynamic_cast<const TGIFImage*>(form->Images[size_t(i)]->Picture.Graphic());
        ASSERT_TRUE(g) << i;
        ASSERT_EQ(g->Images.Count(), first->Images.Count()) << i;
        for (int f = 0; f < g->Images.Count(); ++f)
          EXPECT_TRUE(g->Images[f]->Data.SharedWith(first->Images[f]->Data)) << i << " frame " << f;
      }
    };
    // The document door.
    const std::string doc = OpenNamingEverywhere(h.Name, file, h.Problem);
    if (!h.Problem) {
      bounded(form->CachedPicture(file), form->WantedPixels(file));
      const auto* first = dynamic_cast<const TGIFImage*>(form->Images[0]->Picture.Graphic());
      ASSERT_TRUE(first);
      bounded(first, form->WantedPixels(file));
      shareFrames(first, 100);
    }
    const auto saved = PaintChangeAndSave(doc);
    ASSERT_TRUE(saved);
    // Load Picture, as a picture and as an object.
    for (const int asObject : {mrNo, mrYes}) {
      SCOPED_TRACE(asObject == mrYes ? "loaded as an object" : "loaded as a picture");
      NewEmptyPage();
      LoadPicture(file, asObject);
      if (h.Problem) {
        EXPECT_EQ(form->PictureCount + form->ImageCount, 0);
        ASSERT_FALSE(rec->Texts().empty());
        EXPECT_EQ(rec->Texts().back(), "Sorry, picture failed to load: " + file + "\r" + h.Problem);
        continue;
      }
      ASSERT_EQ(form->PictureCount + form->ImageCount, 1);
      if (asObject == mrYes) {
        bounded(form->Images[0]->Picture.Graphic(), MostKeptPixels);
        // Loaded twice more as an object: the three objects share the file's one decoding, which
        // the page's budget counts.
        for (int more = 0; more < 2; ++more) {
          rec->Clear();
          PictureDialogHook = [&](const std::string&, const std::string&, const std::string&, int&) { return file; };
          rec->Answer(mrYes);
          form->findChild<QAction*>("Loadbmpjpgemf1")->trigger();
          PictureDialogHook = nullptr;
        }
        ASSERT_EQ(form->ImageCount, 3);
        const auto* first = dynamic_cast<const TGIFImage*>(form->Images[0]->Picture.Graphic());
        ASSERT_TRUE(first);
        shareFrames(first, 3);
        EXPECT_LE(form->KeptPictureBytes(), PagePictureBytes);
      } else {
        bounded(form->CachedPicture(file), form->WantedPixels(file));
      }
      form->repaint();
      QApplication::processEvents();
    }
    form->Modified = false;
  }
}

// Image objects naming a GIF of two frames at the pixel limit, loaded one after another through
// Load Picture as objects and played to their end: they share the file's one decoding, each frame
// rendered once for all of them, and, the frames filling the picture and hiding what lies under
// it, each object shows its current frame drawn from the decoding's drawing copy and holds no
// block of its own (before, each held a bitmap its animation played on, at the size the picture is
// kept, four times the drawn pixels, and its own rendering of the second frame: 100 objects took
// 1.47 GB; then a bitmap of its drawn size, 2.5 MB an object). The page's budget counts every
// block they hold.
TEST_F(DamagedInputTest, ObjectsOfAnAnimatedGifThatHidesThePageHoldNothingOfTheirOwn) {
  const std::string file = Path("huge_two_frames.gif");
  const std::vector<uint8_t> bytes = HugeGif(2);
  WriteFileAtomically(file, bytes.data(), bytes.size());
  form->show();
  constexpr int Objects = 6;
  for (int i = 0; i < Objects; ++i) {
    rec->Clear();
    PictureDialogHook = [&](const std::string&, const std::string&, const std::string&, int&) { return file; };
    rec->Answer(mrYes);  // as an object
    form->findChild<QAction*>("Loadbmpjpgemf1")->trigger();
    PictureDialogHook = nullptr;
    ASSERT_EQ(form->ImageCount, i + 1) << (rec->Texts().empty() ? "" : rec->Texts().back());
  }
  auto gifOf = [&](int i) { return dynamic_cast<const TGIFImage*>(form->Images[size_t(i)]->Picture.Graphic()); };
  // Painted and played to the end (the animation plays once: the file has no loop block).
  form->repaint();
  QElapsedTimer clock;
  clock.start();
  // Each object's animation started (its painter seen) and ended.
  std::vector<bool> started(Objects, false);
  auto playing = [&] {
    bool any = false;
    for (int i = 0; i < Objects; ++i) {
      if (gifOf(i) && !gifOf(i)->Painters.empty()) started[size_t(i)] = true;
      if (!gifOf(i) || !started[size_t(i)] || !gifOf(i)->Painters.empty()) any = true;
    }
    return any;
  };
  while (playing() && clock.elapsed() < 20000) {
    QApplication::processEvents();
    QThread::msleep(10);
  }
  ASSERT_FALSE(playing());
  const TGIFImage* kept = nullptr;
  form->KeptImageObjects.Visit([&](const std::string&, const TGraphic* g) {
    if (!kept) kept = dynamic_cast<const TGIFImage*>(g);
  });
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->Images.Count(), 2);
  // Every block of memory the pictures hold, read from their members, with the pictures holding it.
  std::map<const void*, std::pair<int64_t, std::set<const TGIFImage*>>> blocks;
  auto note = [&](const TGIFImage* g, const void* at, int64_t size) {
    if (!at || size <= 0) return;
    blocks[at].first = size;
    blocks[at].second.insert(g);
  };
  auto noteImage = [&](const TGIFImage* g, const TBitmap* b) {
    if (b) note(g, b->Image().constBits(), b->Image().sizeInBytes());
  };
  auto noteAll = [&](const TGIFImage* g) {
    noteImage(g, g->Bitmap.get());
    noteImage(g, g->StillBitmap.get());
    for (int f = 0; f < g->Images.Count(); ++f) {
      const TGIFSubImage* frame = g->Images[f];
      note(g, frame->Data.data(), int64_t(frame->Data.size()));
      note(g, frame->Mask.data(), int64_t(frame->Mask.size()));
      noteImage(g, frame->Bitmap.get());
    }
  };
  noteAll(kept);
  for (int i = 0; i < Objects; ++i) {
    ASSERT_TRUE(gifOf(i)) << i;
    noteAll(gifOf(i));
  }
  int64_t all = 0;
  for (const auto& [at, held] : blocks) all += held.first;
  for (int i = 0; i < Objects; ++i) {
    SCOPED_TRACE(i);
    const TGIFImage* g = gifOf(i);
    // Both frames rendered once, shared with the file's decoding.
    for (int f = 0; f < 2; ++f) {
      const TBitmap *rendered = g->Images[f]->Bitmap.get(), *shared = kept->Images[f]->Bitmap.get();
      EXPECT_TRUE(rendered && shared && rendered->Image().constBits() == shared->Image().constBits()) << "frame " << f;
    }
    int64_t own = 0;
    for (const auto& [at, held] : blocks)
      if (held.second.size() == 1 && held.second.count(g)) own += held.first;
    EXPECT_EQ(own, 0);
  }
  EXPECT_GE(form->KeptPictureBytes(), all);
  EXPECT_LE(form->KeptPictureBytes(), PagePictureBytes);
  form->Modified = false;
}

// Many different large pictures drawn over the whole page: the page keeps them within one budget,
// the later ones smaller, and those with no room left are left out with their files named in the
// open's message, not decoded at all; they stay in the document.
TEST_F(DamagedInputTest, ThePagesPicturesStayWithinOneMemoryBudget) {
  const std::vector<uint8_t> bytes = HugePng(4096);
  // A document Name of Count pictures of 4096 x 4096 pixels, each a file of its own, drawn over
  // 2000 x 2000 pixels; the files are named Prefix + number.
  auto page = [&](const std::string& Name, const std::string& Prefix, int Count, std::vector<std::string>& Files) {
    for (int i = 0; i < Count; ++i) {
      Files.push_back(Path(Prefix + std::to_string(100 + i) + ".png"));
      WriteFileAtomically(Files.back(), bytes.data(), bytes.size());
    }
    const std::string doc = Path(Name);
    WriteTestDocument(doc, "keep me", [&](TDocument& d) {
      for (size_t i = 0; i < Files.size(); ++i) {
        d.PictureTable[i].SetName(Files[i]);
        d.PictureTable[i].Rect = {0, 0, 2000, 2000};
      }
      d.PictureCount = uint8_t(Files.size());
    });
    return doc;
  };
  std::vector<std::string> files;
  const std::string doc = page("budget.zqv", "large", 40, files);
  Open(doc);
  ASSERT_EQ(form->DocFileName, doc);
  EXPECT_LE(form->KeptPictureBytes(), PagePictureBytes);
  ASSERT_EQ(rec->Texts().size(), 1u);
  const std::string said = rec->Texts()[0];
  EXPECT_TRUE(said.starts_with("Sorry, ")) << said;
  EXPECT_NE(said.find(files[10] + ": " + TPagePart::LeftOutText()), std::string::npos) << said;
  EXPECT_EQ(said.find(files.front()), std::string::npos) << said;
  EXPECT_TRUE(form->CachedPicture(files.front()));
  EXPECT_EQ(form->PictureCount, 40);
  Type("!");
  form->_Save->trigger();
  EXPECT_EQ(ReadBack(doc)->PictureCount, 40);
  // Another page of four such pictures has the whole budget: what the page before kept is not
  // counted against it.
  std::vector<std::string> others;
  const std::string other = page("other.zqv", "other", 4, others);
  Open(other);
  ASSERT_EQ(form->DocFileName, other);
  EXPECT_TRUE(rec->Texts().empty()) << rec->Texts()[0];
  for (const std::string& f : others) {
    const TGraphic* g = form->CachedPicture(f);
    ASSERT_TRUE(g) << f;
    EXPECT_LE(int64_t(g->Width()) * g->Height(), form->WantedPixels(f)) << f;
    EXPECT_GT(int64_t(g->Width()) * g->Height(), form->WantedPixels(f) * 99 / 100) << f;
  }
}

// The same pictures through Load Picture, as a picture and as an object: taken, kept smaller; the
// progressive one refused with its reason.
TEST_F(DamagedInputTest, LoadPictureTakesPicturesAtThePixelLimit) {
  form->show();
  for (const THugePicture& h : HugePictures()) {
    const std::string file = Path(h.Name);
    const std::vector<uint8_t> bytes = h.Bytes();
    WriteFileAtomically(file, bytes.data(), bytes.size());
    for (const int asObject : {mrNo, mrYes}) {
      SCOPED_TRACE(std::string(h.Name) + (asObject == mrYes ? " as an object" : " as a picture"));
      const int pictures = form->PictureCount, objects = form->ImageCount;
      rec->Clear();
      LoadPicture(file, asObject);
      if (h.Problem) {
        EXPECT_EQ(form->PictureCount + form->ImageCount, pictures + objects);
        ASSERT_FALSE(rec->Texts().empty());
        EXPECT_EQ(rec->Texts().back(), "Sorry, picture failed to load: " + file + "\r" + h.Problem);
        continue;
      }
      EXPECT_EQ(form->PictureCount + form->ImageCount, pictures + objects + 1);
      for (const std::string& t : rec->Texts()) EXPECT_EQ(t.find("Sorry"), std::string::npos) << t;
      const TGraphic* g =
          asObject == mrYes ? form->Images[size_t(form->ImageCount - 1)]->Picture.Graphic() : form->CachedPicture(file);
      ASSERT_TRUE(g);
      EXPECT_LE(int64_t(g->Width()) * g->Height(), MostKeptPixels);
    }
  }
  EXPECT_LE(form->KeptPictureBytes(), PagePictureBytes);
}

}  // namespace
