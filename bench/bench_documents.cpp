// Saving and reopening a full document (4,095 cells, 1,000 figures, 4 pictures, 4 image objects)
// and recomposing its page, each beside a reference of the same work: the same payload written
// and read back through zlib level 6, and the page's pictures drawn with QPainter.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "codecs/compress.h"
#include "full_document_bench.h"
#include "page/document_format.h"
#include "platform/screen.h"
#include "widgets_bench_main.h"

namespace {
void BM_SaveAndReopenDocument(benchmark::State& state) {
  TForm1* form = FullDocument();
  const std::string doc = BenchPath("full.zqv");
  for (auto _ : state) {
    if (!form->SaveFile(form, doc)) state.SkipWithError("save failed");
    form->Modified = form->FileModified = false;
    if (!form->Open_File(form, doc)) state.SkipWithError("open failed");
  }
  state.counters["file_bytes"] = double(FileSizeOf(doc));
}

void BM_ReferenceZlibSaveAndRead(benchmark::State& state) {
  TForm1* form = FullDocument();
  const std::string doc = BenchPath("full.zqv");
  form->SaveFile(form, doc);
  TCompress c;
  TMemoryStream raw(ReadWholeFile(doc)), payload;
  c.ExpandStream(payload, raw);
  const std::string ref = BenchPath("full.zlib");
  for (auto _ : state) {
    uLongf size = compressBound(uLong(payload.Data.size()));
    std::vector<uint8_t> packed(size);
    compress2(packed.data(), &size, payload.Data.data(), uLong(payload.Data.size()), 6);
    WriteFileAtomically(ref, packed.data(), size);
    const std::vector<uint8_t> back = ReadWholeFile(ref);
    std::vector<uint8_t> out(payload.Data.size());
    uLongf outSize = uLongf(out.size());
    uncompress(out.data(), &outSize, back.data(), uLong(back.size()));
    benchmark::DoNotOptimize(out.data());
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
}  // namespace

BENCHMARK(BM_SaveAndReopenDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceZlibSaveAndRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecomposeFullPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceDrawPictures)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return RunWidgetBenchmarks(argc, argv); }
