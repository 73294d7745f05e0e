// Saving and reopening a full document (4,095 cells, 1,000 figures, 4 pictures, 4 image objects)
// and recomposing its page, each beside a reference of the same work: the same payload written
// and read back through zlib level 6, and the page's pictures drawn with QPainter. Also, each
// beside its reference: a first open (no picture decoded before) against zlib plus libpng and
// libjpeg (through QImage) decoding the same pictures; printing the full page against exporting
// it as PNG; loading a photograph as an image object against loading it as a picture.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "app/main_window.h"
#include "app/startup.h"
#include "cad/engine.h"
#include "cad/figure.h"
#include "cad/node_layout.h"
#include "codecs/compress.h"
#include "full_document_bench.h"
#include "helpers/page_surface.h"
#include "page/document_format.h"
#include "platform/app_dir.h"
#include "platform/graphic.h"
#include "platform/messages.h"
#include "platform/screen.h"
#include "platform/streams.h"
#include "text/page_geometry.h"
#include "text/text_page.h"
#include "widgets_bench_main.h"

namespace {
// Every message box of the benchmarks is answered from here.
TMessageRecorder& Messages() { return BenchMessages(); }

void BM_SaveAndReopenDocument(benchmark::State& state) {
  TForm1* form = FullDocument();
  const std::string doc = BenchPath("full.zqv");
  for (auto _ : state) {
    if (!form->SaveFile(form, doc)) {
      state.SkipWithError("save failed");
      break;
    }
    form->Modified = form->FileModified = false;
    if (!form->Open_File(form, doc)) {
      state.SkipWithError("open failed");
      break;
    }
  }
  state.counters["file_bytes"] = double(FileSizeOf(doc));
}

// The document saved as doc, its payload expanded.
std::vector<uint8_t> SavedPayload(TForm1* form, const std::string& doc) {
  form->SaveFile(form, doc);
  TCompress c;
  TMemoryStream raw(ReadWholeFile(doc)), payload;
  c.ExpandStream(payload, raw);
  return payload.Data;
}
// The reference's writing and reading: the payload through zlib level 6 into a file, and back.
void ZlibWrite(const std::vector<uint8_t>& payload, const std::string& name) {
  uLongf size = compressBound(uLong(payload.size()));
  std::vector<uint8_t> packed(size);
  compress2(packed.data(), &size, payload.data(), uLong(payload.size()), 6);
  WriteFileAtomically(name, packed.data(), size);
}
std::vector<uint8_t> ZlibRead(const std::string& name, size_t payloadSize) {
  const std::vector<uint8_t> back = ReadWholeFile(name);
  std::vector<uint8_t> out(payloadSize);
  uLongf outSize = uLongf(out.size());
  uncompress(out.data(), &outSize, back.data(), uLong(back.size()));
  return out;
}

void BM_ReferenceZlibSaveAndRead(benchmark::State& state) {
  TForm1* form = FullDocument();
  const std::vector<uint8_t> payload = SavedPayload(form, BenchPath("full.zqv"));
  const std::string ref = BenchPath("full.zlib");
  for (auto _ : state) {
    ZlibWrite(payload, ref);
    benchmark::DoNotOptimize(ZlibRead(ref, payload.size()).data());
  }
  state.counters["file_bytes"] = double(FileSizeOf(ref));
}

void BM_RecomposeFullPage(benchmark::State& state) {
  TForm1* form = FullDocument();
  form->RefreshAllImages(nullptr, true);
  for (auto _ : state) form->RefreshAllImages(nullptr, true);
}

void BM_ReferenceDrawPictures(benchmark::State& state) {
  TForm1* form = FullDocument();
  const std::vector<std::pair<QImage, QRect>> pictures = PagePicturesForQt(form);
  QImage page(form->MainImage->width(), form->MainImage->height(), QImage::Format_RGB32);
  for (auto _ : state) PaintPicturesWithQt(page, pictures);
}

// A first open: the document's pictures and image-object files were never decoded in this run.
void BM_FirstOpenDocument(benchmark::State& state) {
  TForm1* form = FullDocument();
  const std::string doc = BenchPath("first.zqv");
  form->SaveFile(form, doc);
  for (auto _ : state) {
    state.PauseTiming();
    form->Modified = form->FileModified = false;
    form->ClearPictureCache();
    form->KeptImageObjects.Clear();
    state.ResumeTiming();
    if (!form->Open_File(form, doc)) {
      state.SkipWithError("open failed");
      break;
    }
  }
}

// What a first open must do at least: read the file, inflate the payload (zlib level 6), decode
// the pictures and image-object files with libpng and libjpeg (Qt's readers of the system's
// libraries) and draw the pictures onto a page.
void BM_ReferenceFirstOpen(benchmark::State& state) {
  TForm1* form = FullDocument();
  const std::vector<uint8_t> payload = SavedPayload(form, BenchPath("first.zqv"));
  const std::string ref = BenchPath("first.zlib");
  ZlibWrite(payload, ref);
  std::vector<std::pair<std::string, QRect>> files;
  for (int i = 0; i < 4; ++i) {
    const TRect r = Pictures[size_t(i)].Rect.ToRect(), o = form->ImageRecs[size_t(i)].Rect.ToRect();
    files.emplace_back(Pictures[size_t(i)].Name(), QRect(r.Left, r.Top, r.Width(), r.Height()));
    files.emplace_back(form->ImageRecs[size_t(i)].Name(), QRect(o.Left, o.Top, o.Width(), o.Height()));
  }
  QImage page(form->MainImage->width(), form->MainImage->height(), QImage::Format_RGB32);
  for (auto _ : state) {
    const std::vector<uint8_t> out = ZlibRead(ref, payload.size());
    std::vector<std::pair<QImage, QRect>> pictures;
    for (const auto& [name, rect] : files) pictures.emplace_back(QImage(QString::fromStdString(name)), rect);
    PaintPicturesWithQt(page, pictures);
    benchmark::DoNotOptimize(out.data());
  }
}

// Print (to a PDF file, the run's printer) and export as PNG of the full page, each through its
// command.
void RunPageCommand(TForm1* form, QAction* action, const std::string& target, int filterIndex) {
  PictureDialogHook = [target, filterIndex](const std::string&, const std::string&, const std::string&, int& index) {
    index = filterIndex;
    return target;
  };
  Messages().Clear();
  Messages().DefaultAnswer = mrOk;
  action->trigger();
  PictureDialogHook = nullptr;
}
// Argument 1: print; 0: export as PNG.
void BM_PrintOrExportFullPage(benchmark::State& state) {
  TForm1* form = FullDocument();
  const bool print = state.range(0) == 1;
  state.SetLabel(print ? "print to PDF" : "export as PNG");
  form->RefreshAllImages(nullptr, true);
  const std::string target = BenchPath(print ? "page.pdf" : "page.png");
  for (auto _ : state) {
    // A new file each time (replacing one asks first).
    state.PauseTiming();
    std::remove(target.c_str());
    state.ResumeTiming();
    RunPageCommand(form, print ? form->Print1 : form->SaveAllAsbmp1, target, print ? 1 : 7);
  }
  state.counters["file_bytes"] = double(FileSizeOf(target));
}

// Load Picture with a 2000 x 1500 photograph, answered "as an object" or "as a picture" (at its
// own size); both start with nothing of the file decoded, and the page is composed after each.
const std::string& Photograph() {
  static const std::string name = [] {
    QImage img(2000, 1500, QImage::Format_RGB32);
    for (int y = 0; y < 1500; ++y)
      for (int x = 0; x < 2000; ++x)
        img.setPixel(x, y, qRgb((x / 8 + (x * y) % 7) & 255, (y / 6 + x % 5) & 255, ((x + y) / 12) & 255));
    const std::string file = BenchPath("photograph.png");
    img.save(QString::fromStdString(file));
    return file;
  }();
  return name;
}
void LoadPicture(TForm1* form, bool asObject) {
  PictureDialogHook = [](const std::string&, const std::string&, const std::string&, int&) { return Photograph(); };
  Messages().Clear();
  Messages().DefaultAnswer = 0;
  Messages().Answer(asObject ? mrYes : mrNo);  // Load as Object?
  Messages().Answer(mrNo);                     // scale to fit the selection? No: at its own size
  SelectionRect = TRect(100, 100, 300, 250);
  form->LoadPictureClick(nullptr);
  PictureDialogHook = nullptr;
}
// Argument 1: as an image object; 0: as a picture.
void BM_LoadPicture(benchmark::State& state) {
  TForm1* form = FullDocument();
  const bool asObject = state.range(0) == 1;
  state.SetLabel(asObject ? "image object" : "picture");
  Photograph();
  for (auto _ : state) {
    LoadPicture(form, asObject);
    state.PauseTiming();
    if ((asObject ? form->ImageCount : form->PictureCount) != 5) {
      state.SkipWithError("not loaded");
      break;
    }
    if (asObject) {
      form->DeselectImage(nullptr, false);
      form->FreeImageObject(nullptr, 4);
      form->ImageCount = 4;
      form->SelectedImage = -1;
    } else {
      form->PictureCount = 4;
      Pictures[4] = TPictureRec();
    }
    form->ClearPictureCache();
    form->KeptImageObjects.Clear();
    form->RefreshAllImages(nullptr, true);
    state.ResumeTiming();
  }
}
}  // namespace

BENCHMARK(BM_SaveAndReopenDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceZlibSaveAndRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecomposeFullPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceDrawPictures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstOpenDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceFirstOpen)->Unit(benchmark::kMillisecond);
// The same with the CPU time of every thread of the process (the open writes the document's
// backup on a thread of its own), not only the calling thread's.
BENCHMARK(BM_FirstOpenDocument)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceFirstOpen)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintOrExportFullPage)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPicture)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return RunWidgetBenchmarks(argc, argv); }
