// The memory Save Image As holds. A 4000 x 3000 PNG photo is loaded as an image object, then saved
// twelve times under new names through the object's popup > Save As (the dialog answered with the
// next name, PNG type), then File > New (its question answered No). The resident size of the process
// is reported after the load (rss_before_mb), after the twelve saves (rss_saved_mb) and after New
// (rss_new_mb), each after the give-back the program runs when it goes idle (GiveBackFreedMemory).
// The time is the twelve saves'. A save that keeps the picture it wrote decoded grows the editor by
// the picture's pixels (48 MB here) at each save.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <cstdio>

#include "platform/memory_policy.h"
#include "window_bench_main.h"

namespace {

// A photo-like picture: colours that change over the whole picture (so the PNG does not shrink to
// nothing), written by the toolkit's own PNG writer.
std::string MakePhoto(const QString& folder) {
  QImage img(4000, 3000, QImage::Format_RGB32);
  for (int y = 0; y < img.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) row[x] = qRgb((x * 53 + y * 17) & 255, (x * 29 + y * 91) & 255, (x ^ y) & 255);
  }
  const QString name = folder + "/photo.png";
  img.save(name, "PNG", 1);
  return name.toStdString();
}

constexpr int Saves = 12;

void BM_SaveImageAsMemory(benchmark::State& state) {
  TForm1* form = CreateBenchWindow();
  form->show();
  form->resize(1000, 760);
  QApplication::processEvents();
  QTemporaryDir dir;
  const std::string photo = MakePhoto(dir.path());
  double before = 0, saved = 0, afterNew = 0, written = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!form->LoadImageObject(photo, TPoint(60, 60)) || form->ImageCount != 1) {
      state.SkipWithError("the photo did not load as an image object");
      break;
    }
    QAction* saveAs = form->findChild<QAction*>("gifjpgemfwmf1");
    QAction* newPage = form->findChild<QAction*>("New1");
    if (!saveAs || !newPage) {
      state.SkipWithError("no Save As or New item");
      break;
    }
    int next = 0;
    PictureDialogHook = [&](const std::string&, const std::string&, const std::string&, int& index) {
      index = 7;  // PNG Image
      return dir.filePath(QString("saved%1.png").arg(++next)).toStdString();
    };
    QApplication::processEvents();
    GiveBackFreedMemory();
    before = ResidentMb();
    state.ResumeTiming();
    for (int k = 0; k < Saves; ++k) {
      saveAs->trigger();
      QApplication::processEvents();
    }
    state.PauseTiming();
    // The page is the one named: every save wrote a picture of the photo's size, and the object
    // names the last.
    written = 0;
    for (int k = 1; k <= Saves; ++k)
      if (QImage(dir.filePath(QString("saved%1.png").arg(k))).size() == QSize(4000, 3000)) ++written;
    if (written != Saves || form->ImageRecs[0].Name() != dir.filePath(QString("saved%1.png").arg(Saves)).toStdString())
      state.SkipWithError("the saves did not write the photo under each name");
    GiveBackFreedMemory();
    saved = ResidentMb();
    PictureDialogHook = nullptr;
    {
      TMessageRecorderScope answers;
      answers->DefaultAnswer = mrNo;  // New: the page is not saved
      newPage->trigger();
    }
    QApplication::processEvents();
    GiveBackFreedMemory();
    afterNew = ResidentMb();
    state.ResumeTiming();
  }
  state.counters["saves_written"] = written;
  state.counters["rss_before_mb"] = before;
  state.counters["rss_saved_mb"] = saved;
  state.counters["rss_new_mb"] = afterNew;
  state.counters["mb_per_save"] = (saved - before) / Saves;
}

}  // namespace

BENCHMARK(BM_SaveImageAsMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return RunWindowBenchmarks(argc, argv); }
