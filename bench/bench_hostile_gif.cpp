// A GIF whose one frame is 16,384 x 16,384 pixels (35 bytes) opened and painted through the
// window, beside the reference of a PNG of the same size (a few kilobytes), each as one picture,
// as 255 pictures and as 100 image objects of one document; the counters give the process's peak
// resident memory. And the memory a page holds after 500 pastes (Edit > Paste of the metafile of
// Edit > Copy of the whole page) of a copy of a page holding a 4,000 x 3,000 photo and their undos
// (the undo steps keep the image objects they change), beside
// the same pastes of a page holding only text. And a page of 97 image objects pasted from a copy
// of a GIF object, each saved with a side file of its own (all of the same bytes), opened again,
// beside the reference of the page of 97 objects loaded from the GIF file itself. And one picture
// at the pixel limit named under four spellings of its name, beside the same name four times. And
// 100 objects as wide as the page naming the two-frame GIF, opened and played, beside the one-frame
// GIF's. And the GIFs of many frames loaded as a picture and as an object, first and from the page's
// kept decoding, and named by documents (one picture and one object; 100 objects), beside an
// ordinary photo as a GIF. And a megabyte PNG inflating to a gigabyte of rows beside an ordinary
// photo as a PNG, each named by a document as a picture and an object.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/hostile_pictures.h"
#include "app/main_window.h"
#include "app/written_documents.h"
#include "codecs/gif_image.h"
#include "helpers/page_surface.h"
#include "helpers/zqv_gif.h"
#include "page/page_part.h"
#include "platform/bitmap.h"
#include "platform/clipboard_formats.h"
#include "platform/messages.h"
#include "platform/streams.h"
#include "window_bench_main.h"

namespace {
QTemporaryDir& Folder() {
  static QTemporaryDir dir;
  return dir;
}
std::string PathOf(const std::string& name) { return Folder().filePath(QString::fromStdString(name)).toStdString(); }

TForm1* Window() {
  static TForm1* form = nullptr;
  if (!form) {
    form = CreateBenchWindow();
    form->FillCanvas();
  }
  return form;
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

// The resident memory now, in megabytes.
double ResidentMegabytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// A document naming the file Pictures times as a picture and Objects times as an image object.
std::string PageOf(const std::string& file, size_t pictures, size_t objects) {
  const std::string doc = file + "_" + std::to_string(pictures) + "_" + std::to_string(objects) + ".zqv";
  WriteTestDocument(doc, "keep me", [&](TDocument& d) {
    auto place = [](size_t i, int top) {
      const int left = 20 + 24 * int(i % 25), row = top + 24 * int(i / 25);
      return TStoredRect{left, row, left + 16, row + 16};
    };
    for (size_t i = 0; i < pictures; ++i) {
      d.PictureTable[i].SetName(file);
      d.PictureTable[i].Rect = pictures == 1 ? TStoredRect{20, 100, 700, 780} : place(i, 100);
    }
    d.PictureCount = uint8_t(pictures);
    for (size_t i = 0; i < objects; ++i) {
      d.ImageRecs[i].SetName(file);
      d.ImageRecs[i].Rect = place(i, 300);
    }
    d.ImageCount = int(objects);
  });
  return doc;
}

// Opens the document and paints the page, over and over, nothing of it kept decoded before; what
// Then does (when given) follows each painting.
void OpenAndPaintDocument(benchmark::State& state, const std::string& doc, const std::function<void()>& Then = {},
                          bool Cached = false) {
  TForm1* form = Window();
  TMessageRecorderScope rec;  // File > New's question answered No (the page is not saved)
  rec->DefaultAnswer = mrNo;
  // From the page's kept decodings: the document opened once before, its decodings kept.
  if (Cached && !form->Open_File(form, doc)) {
    state.SkipWithError("not opened");
    return;
  }
  for (auto _ : state) {
    form->Modified = false;
    if (Cached) {
      form->New1->trigger();  // the page's decodings kept for the next
    } else {
      form->KeptImageObjects.Clear();
      form->ClearPictureCache();
    }
    if (!form->Open_File(form, doc)) {
      state.SkipWithError("not opened");
      break;
    }
    form->RefreshAllImages(nullptr, true);
    if (Then) Then();
  }
  if (!rec->Texts().empty()) state.SetLabel(rec->Texts().back());
}

// Opens a document naming the file as pictures and objects and paints the page, over and over.
void OpenAndPaint(benchmark::State& state, const std::string& name, const std::vector<uint8_t>& bytes) {
  TForm1* form = Window();
  const std::string file = PathOf(name);
  WriteFileAtomically(file, bytes.data(), bytes.size());
  const size_t pictures = size_t(state.range(0)), objects = size_t(state.range(1));
  OpenAndPaintDocument(state, PageOf(file, pictures, objects));
  state.counters["peak_MB"] = PeakMegabytes();
  state.counters["kept_MB"] = double(form->KeptPictureBytes()) / (1 << 20);
}

void BM_OpenAndPaintHugeGif(benchmark::State& state) { OpenAndPaint(state, "huge.gif", HugeGif(1)); }
void BM_OpenAndPaintHugeTwoFrameGif(benchmark::State& state) { OpenAndPaint(state, "huge2.gif", HugeGif(2)); }
void BM_ReferenceHugePng(benchmark::State& state) { OpenAndPaint(state, "huge.png", HugePng(16384)); }

// A megabyte PNG of zeros inflating to 16384 x 16384 RGBA (a gigabyte of rows), named by a document
// as one picture and one object, beside an ordinary 4000 x 3000 photo as a PNG (made here) named
// the same way. The label gives the last message (the refusal), the counters the peak.
void BM_OpenAndPaintGigabyteOfZerosPng(benchmark::State& state) {
  OpenAndPaint(state, "zeros.png", HugeRgbaPng(16384));
}
void BM_ReferenceOrdinaryPhotoPng(benchmark::State& state) {
  QImage photo(4000, 3000, QImage::Format_RGB32);
  uint32_t grain = 1;
  for (int y = 0; y < photo.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(photo.scanLine(y));
    for (int x = 0; x < photo.width(); ++x) {
      grain = grain * 1664525u + 1013904223u;
      const int n = int(grain >> 28) - 8;
      row[x] = qRgb(std::clamp(255 * x / 4000 + n, 0, 255), std::clamp(255 * y / 3000 + n, 0, 255),
                    std::clamp(128 + ((x / 97 + y / 89) % 2) * 60 + n, 0, 255));
    }
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!photo.save(&buffer, "PNG")) return state.SkipWithError("the photo was not written");
  photo = QImage();
  OpenAndPaint(state, "photo.png", std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// A document of 100 image objects naming the file, each drawn over the page's width as Load... as
// object places a picture larger than the page; opened, painted and (a GIF of two frames) played to
// its end, over and over. The two-frame GIF beside the reference of the one-frame GIF: each object
// of it plays its animation, stepping through frames that each fill the picture and hide the page.
void OpenAndPlayPageWideObjects(benchmark::State& state, const std::string& name, const std::vector<uint8_t>& bytes) {
  TForm1* form = Window();
  form->show();
  const std::string file = PathOf(name);
  WriteFileAtomically(file, bytes.data(), bytes.size());
  const int side = 792;  // a Letter page's width at 96 dots an inch, less its edges
  const std::string doc = PathOf(name + "_wide.zqv");
  WriteTestDocument(doc, "keep me", [&](TDocument& d) {
    for (size_t i = 0; i < 100; ++i) {
      d.ImageRecs[i].SetName(file);
      d.ImageRecs[i].Rect = TStoredRect{1, 150, 1 + side, 150 + side};
    }
    d.ImageCount = 100;
  });
  const double before = ResidentMegabytes();
  auto playing = [&] {
    for (int i = 0; i < form->ImageCount; ++i)
      if (const auto* g = dynamic_cast<const TGIFImage*>(form->Images[size_t(i)]->Picture.Graphic()))
        if (!g->Painters.empty()) return true;
    return false;
  };
  OpenAndPaintDocument(state, doc, [&] {
    QElapsedTimer clock;
    clock.start();
    while (playing() && clock.elapsed() < 20000) {
      QApplication::processEvents();
      QThread::msleep(5);
    }
  });
  state.counters["held_MB"] = ResidentMegabytes() - before;
  state.counters["peak_MB"] = PeakMegabytes();
  state.counters["kept_MB"] = double(form->KeptPictureBytes()) / (1 << 20);
}
void BM_ReferencePageWideObjectsOfOneFrameGif(benchmark::State& state) {
  OpenAndPlayPageWideObjects(state, "huge.gif", HugeGif(1));
}
void BM_PageWideObjectsOfTwoFrameGif(benchmark::State& state) {
  OpenAndPlayPageWideObjects(state, "huge2.gif", HugeGif(2));
}

// One PNG at the pixel limit named by four pictures of a page under four spellings of its name
// (/dir/x.png, /dir/./x.png, /dir//x.png, /dir/../dir/x.png), beside the reference of the four
// pictures naming it under one spelling: both are one decoding.
void OpenFourNames(benchmark::State& state, bool Spellings) {
  TForm1* form = Window();
  const std::string file = PathOf("limit.png");
  if (!FileExists(file)) {
    const std::vector<uint8_t> bytes = HugePng(16384);
    WriteFileAtomically(file, bytes.data(), bytes.size());
  }
  const std::string folder = Folder().path().toStdString();
  const std::string base = QFileInfo(Folder().path()).fileName().toStdString();
  const std::vector<std::string> names =
      Spellings ? std::vector<std::string>{folder + "/limit.png", folder + "/./limit.png", folder + "//limit.png",
                                           folder + "/../" + base + "/limit.png"}
                : std::vector<std::string>(4, file);
  const std::string doc = PathOf(Spellings ? "spellings.zqv" : "one_spelling.zqv");
  WriteTestDocument(doc, "keep me", [&](TDocument& d) {
    for (size_t i = 0; i < names.size(); ++i) {
      d.PictureTable[i].SetName(names[i]);
      const int left = 20 + 170 * int(i);
      d.PictureTable[i].Rect = TStoredRect{left, 100, left + 160, 260};
    }
    d.PictureCount = uint8_t(names.size());
  });
  OpenAndPaintDocument(state, doc);
  state.counters["kept_files"] = double(form->KeptPictureCount());
  state.counters["kept_MB"] = double(form->KeptPictureBytes()) / (1 << 20);
}
void BM_FourSpellingsOfOneName(benchmark::State& state) { OpenFourNames(state, true); }
void BM_ReferenceOneSpellingFourTimes(benchmark::State& state) { OpenFourNames(state, false); }

// 500 pastes of a copy of a page, as image objects, each with its undo, through the user's doors:
// the whole page inside a rubber band drawn with the selection tool, Edit > Copy (the page as a
// picture and as a metafile), and Edit > Paste, which pastes the metafile. The page holds at most
// 100 objects, so the pastes go in rounds of 99, each round taken back by its undos. The page
// holds a 4,000 x 3,000 photo as an image object, or (the reference) only its text. The counters
// give the memory held after them and the peak, the bytes the history holds beyond the page's,
// and the rounds whose every paste was still taken back by its own undo.
void PastesOfAPageCopy(benchmark::State& state, bool Photo) {
  TForm1* form = Window();
  const std::string photo = PathOf("photo.png");
  {
    QImage img(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < 3000; ++y)
      for (int x = 0; x < 4000; ++x) img.setPixel(x, y, qRgb(x & 255, (y / 3) & 255, (x * y / 97) & 255));
    img.save(QString::fromStdString(photo));
  }
  const double before = ResidentMegabytes();
  int wholeRounds = 0;
  for (auto _ : state) {
    form->Modified = false;
    const std::string doc = PageOf(photo, 0, 0);
    form->Open_File(form, doc);
    if (Photo) form->LoadImageObject(photo, TPoint(40, 120));
    form->RefreshAllImages(nullptr, true);
    // The whole page copied: a click takes the frame off the object, a drag draws the band.
    form->tbSelect->SetDown(true);
    form->tbSelectClick(form->tbSelect);
    const int w = form->MainImage->width(), h = form->MainImage->height();
    form->MainImageMouseDown(Qt::LeftButton, Qt::NoModifier, w - 2, h - 2);
    form->MainImageMouseUp(Qt::LeftButton, Qt::NoModifier, w - 2, h - 2);
    form->MainImageMouseDown(Qt::LeftButton, Qt::NoModifier, 1, 1);
    form->MainImageMouseMove(Qt::LeftButton, Qt::NoModifier, w / 2, h / 2);
    form->MainImageMouseUp(Qt::LeftButton, Qt::NoModifier, w - 2, h - 2);
    form->findChild<QAction*>("Copy2")->trigger();
    if (!QApplication::clipboard()->mimeData() || !QApplication::clipboard()->mimeData()->hasFormat("image/emf")) {
      state.SkipWithError("no metafile on the clipboard");
      break;
    }
    form->tbText->SetDown(true);
    form->tbTextClick(form->tbText);
    const int objects = form->ImageCount;
    int pasted = 0;
    while (pasted < 500) {
      int round = 0;
      for (; round < 99 && pasted < 500; ++round, ++pasted) form->Paste1->trigger();
      for (int i = 0; i < round; ++i) form->UndoLast(form, false);
      if (form->ImageCount == objects) ++wholeRounds;
    }
    form->RefreshAllImages(nullptr, true);
  }
  state.counters["held_MB"] = ResidentMegabytes() - before;
  state.counters["peak_MB"] = PeakMegabytes();
  state.counters["undo_MB"] = double(form->ImageUndoBytes()) / (1 << 20);
  state.counters["rounds_undone"] = wholeRounds;
}
void BM_ReferencePastesOfATextPageCopyAndTheirUndo(benchmark::State& state) { PastesOfAPageCopy(state, false); }
void BM_PastesOfAPageCopyAndTheirUndo(benchmark::State& state) { PastesOfAPageCopy(state, true); }

// A photo of 800 x 600 as a GIF, written by the program's own GIF class.
std::string PhotoGif() {
  const std::string file = PathOf("photo.gif");
  if (!FileExists(file)) {
    TBitmap b(800, 600, pf24bit);
    QImage img(800, 600, QImage::Format_RGB32);
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x) img.setPixel(x, y, qRgb(x * 255 / 800, y * 255 / 600, ((x ^ y) * 7) & 255));
    b.SetImage(img);
    TZQVGif gif(true);
    gif.Assign(&b);
    gif.SaveToFile(file);
  }
  return file;
}

// The page of 97 objects of the GIF: loaded from its file 97 times (every object names it), or
// loaded once, copied and pasted 96 times (each pasted object is saved with a side file of its
// own). Saved; the document's name.
std::string GifObjectsPage(bool Pasted) {
  TForm1* form = Window();
  const std::string doc = PathOf(Pasted ? "pasted.zqv" : "loaded.zqv");
  if (FileExists(doc)) return doc;
  const std::string gif = PhotoGif();
  form->Modified = false;
  form->New1->trigger();
  form->LoadImageObject(gif, TPoint(40, 120));
  if (Pasted) form->Copy2Click(form);
  for (int i = 1; i < 97; ++i) {
    if (Pasted)
      form->PasteByFormat(form, CF_BITMAP);
    else
      form->LoadImageObject(gif, TPoint(40, 120));
  }
  form->SaveFile(form, doc);
  form->Modified = false;
  form->New1->trigger();
  return doc;
}

void OpenGifObjects(benchmark::State& state, bool Pasted) {
  TForm1* form = Window();
  OpenAndPaintDocument(state, GifObjectsPage(Pasted));
  state.counters["objects"] = form->ImageCount;
  state.counters["kept_MB"] = double(form->KeptPictureBytes()) / (1 << 20);
}

// The GIFs of many frames (the tests' generator): 20,000 frames of 100 x 100 in 280 KB, 500 frames
// of 1000 x 1000 in 7 KB; beside the reference of an 800 x 600 photo as a GIF.
std::string ManyFramesFile(int64_t Kind) {
  if (Kind == 2) return PhotoGif();
  const std::string file = PathOf(Kind == 0 ? "twenty_thousand_frames.gif" : "five_hundred_megapixel_frames.gif");
  if (!FileExists(file)) {
    const std::vector<uint8_t> bytes = Kind == 0 ? ManyFramesGif(20000, 100) : ManyFramesGif(500, 1000);
    WriteFileAtomically(file, bytes.data(), bytes.size());
  }
  return file;
}

// The file loaded through Edit > Images > Load... on a new page, as a picture covering the page
// (range 1: 0) or as an image object (1), and the page painted; each time decoded anew (range 2:
// 0) or with the page's kept decoding of it from the load before (1). The counters give the
// process's peak resident memory (one case a run: the peak is the process's) and what the page
// keeps; the label, the last thing the load said.
void BM_LoadManyFrameGif(benchmark::State& state) {
  TForm1* form = Window();
  const std::string file = ManyFramesFile(state.range(0));
  const bool asObject = state.range(1) == 1, cached = state.range(2) == 1;
  TMessageRecorderScope rec;
  auto load = [&] {
    form->Modified = false;
    form->New1->trigger();
    if (!cached) {
      form->KeptImageObjects.Clear();
      form->ClearPictureCache();
    }
    rec->Clear();
    PictureDialogHook = [&](const std::string&, const std::string&, const std::string&, int&) { return file; };
    rec->Answer(asObject ? mrYes : mrNo);  // Load as Object?
    rec->Answer(mrYes);                    // cover the whole of the image area
    form->findChild<QAction*>("Loadbmpjpgemf1")->trigger();
    PictureDialogHook = nullptr;
    form->RefreshAllImages(nullptr, true);
  };
  if (cached) load();
  for (auto _ : state) load();
  state.counters["peak_MB"] = PeakMegabytes();
  state.counters["kept_MB"] = double(form->KeptPictureBytes()) / (1 << 20);
  state.counters["placed"] = form->PictureCount + form->ImageCount;
  if (!rec->Texts().empty()) state.SetLabel(rec->Texts().back());
}

// A document naming the file as pictures and objects (ranges 1 and 2), opened and painted, each
// time decoded anew (range 3: 0) or from the page's kept decodings of the open before (1).
void BM_OpenManyFrameGifPage(benchmark::State& state) {
  TForm1* form = Window();
  const std::string file = ManyFramesFile(state.range(0));
  OpenAndPaintDocument(state, PageOf(file, size_t(state.range(1)), size_t(state.range(2))), {}, state.range(3) == 1);
  state.counters["peak_MB"] = PeakMegabytes();
  state.counters["kept_MB"] = double(form->KeptPictureBytes()) / (1 << 20);
}
void BM_OpenPastedGifObjects(benchmark::State& state) { OpenGifObjects(state, true); }
void BM_ReferenceOpenLoadedGifObjects(benchmark::State& state) { OpenGifObjects(state, false); }
}  // namespace

BENCHMARK(BM_OpenAndPaintHugeGif)
    ->Args({1, 0})
    ->Args({255, 0})
    ->Args({0, 100})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_OpenAndPaintHugeTwoFrameGif)->Args({1, 0})->Args({0, 100})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReferencePageWideObjectsOfOneFrameGif)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PageWideObjectsOfTwoFrameGif)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReferenceHugePng)
    ->Args({1, 0})
    ->Args({255, 0})
    ->Args({0, 100})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_OpenAndPaintGigabyteOfZerosPng)
    ->Args({1, 1})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_ReferenceOrdinaryPhotoPng)
    ->Args({1, 1})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_LoadManyFrameGif)
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1}})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_OpenManyFrameGifPage)
    ->ArgsProduct({{0, 1, 2}, {1}, {1}, {0}})
    ->ArgsProduct({{0, 2}, {0}, {100}, {0, 1}})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_OpenPastedGifObjects)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReferenceOpenLoadedGifObjects)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FourSpellingsOfOneName)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReferenceOneSpellingFourTimes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReferencePastesOfATextPageCopyAndTheirUndo)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PastesOfAPageCopyAndTheirUndo)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) { return RunWindowBenchmarks(argc, argv); }
