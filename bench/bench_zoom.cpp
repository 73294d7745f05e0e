// Zooming the full document's page (4,095 cells, 1,000 figures, 4 pictures, 4 image objects)
// through the Zoom menu of the shown window, as the user does: a level's item, then Full Size,
// each timed with the repaint that follows; the budget is 100 ms for a level and back. For
// reference, in the same run: one composition of the page at full size (what every change of the
// page ends with) and the page's pictures drawn with QPainter.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QScrollBar>

#include "full_document_bench.h"
#include "platform/screen.h"
#include "widgets_bench_main.h"

namespace {

TForm1* ShownFullDocument() {
  TForm1* form = FullDocument();
  if (!form->isVisible()) {
    form->resize(1000, 760);
    form->show();
    form->RefreshAllImages(nullptr, true);
    QApplication::processEvents();
  }
  return form;
}

// Picks the item and lets the window repaint.
void Pick(QAction* item) {
  item->trigger();
  QApplication::processEvents();
}

QAction* Level(TForm1* form, int64_t n) { return form->findChild<QAction*>(QString("Z%1").arg(n)); }

void BM_ZoomToLevel(benchmark::State& state) {
  TForm1* form = ShownFullDocument();
  QAction* level = Level(form, state.range(0));
  for (auto _ : state) {
    Pick(level);
    state.PauseTiming();
    Pick(form->FullSize1);
    state.ResumeTiming();
  }
  state.counters["image_side"] = double(form->MainImage->width());
}

void BM_FullSizeFromLevel(benchmark::State& state) {
  TForm1* form = ShownFullDocument();
  QAction* level = Level(form, state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Pick(level);
    state.ResumeTiming();
    Pick(form->FullSize1);
  }
}

// The toggle (Ctrl+Z) there and back, to the level picked last.
void BM_ZoomToggleThereAndBack(benchmark::State& state) {
  TForm1* form = ShownFullDocument();
  Pick(Level(form, state.range(0)));
  Pick(form->FullSize1);
  for (auto _ : state) {
    Pick(form->Toggles1);
    Pick(form->Toggles1);
  }
}

// One scroll step down the page zoomed to "8", with the repaint that follows: a wheel notch
// (Arg 0: three single steps of the scroll bar) or a page (Arg 1: Page Down on the bar); at the
// bottom the steps go back up. Parts of the page coming into view are composed as they come.
void BM_ScrollStepAt8x(benchmark::State& state) {
  TForm1* form = ShownFullDocument();
  Pick(Level(form, 9));
  QScrollBar* bar = form->ScrollBox1->verticalScrollBar();
  bar->setValue(0);
  QApplication::processEvents();
  bool down = true;
  for (auto _ : state) {
    if (bar->value() >= bar->maximum()) down = false;
    if (bar->value() <= bar->minimum()) down = true;
    if (state.range(0) == 1) {
      bar->triggerAction(down ? QAbstractSlider::SliderPageStepAdd : QAbstractSlider::SliderPageStepSub);
    } else {
      for (int i = 0; i < QApplication::wheelScrollLines(); ++i)
        bar->triggerAction(down ? QAbstractSlider::SliderSingleStepAdd : QAbstractSlider::SliderSingleStepSub);
    }
    QApplication::processEvents();
  }
  state.counters["step"] =
      double(state.range(0) == 1 ? bar->pageStep() : bar->singleStep() * QApplication::wheelScrollLines());
  Pick(form->FullSize1);
}

void BM_ReferenceComposeFullSize(benchmark::State& state) {
  TForm1* form = ShownFullDocument();
  for (auto _ : state) {
    form->RefreshAllImages(nullptr, true);
    QApplication::processEvents();
  }
}

void BM_ReferenceDrawPicturesWithQt(benchmark::State& state) {
  TForm1* form = ShownFullDocument();
  const std::vector<std::pair<QImage, QRect>> pictures = PagePicturesForQt(form);
  QImage page(int(PageWidth), int(PageHeight), QImage::Format_RGB32);
  for (auto _ : state) PaintPicturesWithQt(page, pictures);
}

void Levels(benchmark::internal::Benchmark* b) {
  for (int n = 1; n <= 12; ++n)
    if (n != 5) b->Arg(n);  // "1" is full size itself
}

}  // namespace

BENCHMARK(BM_ZoomToLevel)->Apply(Levels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullSizeFromLevel)->Apply(Levels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomToggleThereAndBack)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollStepAt8x)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceComposeFullSize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceDrawPicturesWithQt)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QTemporaryDir home;
  qputenv("KORVALIS_HOME", home.path().toUtf8());
  return RunWidgetBenchmarks(argc, argv);
}
