// The memory a large array of figures holds, and what its Undo gives back. Thirty rectangles drawn
// with the mouse, then Settings > Transforms > Rectangular with 100 x 80 copies of them (240,000
// figures, the "could take some time" question answered Yes), then Undo (the toolbar button). The
// resident size of the process is reported before the array (rss_before_mb), with the array on
// the page (rss_array_mb), after the Undo (rss_undone_mb) and after the give-back the program runs
// when it goes idle after input (rss_given_back_mb, GiveBackFreedMemory). The time is the array's
// and its Undo's. An Undo that left the editor far above its size before the array kept the
// figures' memory.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <cstdio>
#include <string>

#include "cad/engine.h"
#include "cad/figure_kinds.h"
#include "dialogs/transforms_window.h"
#include "helpers/num_spin_edit.h"
#include "helpers/page_surface.h"
#include "helpers/speed_button.h"
#include "platform/memory_policy.h"
#include "transforms_apply.h"
#include "window_bench_main.h"

namespace {

void Drag(TForm1* form, int X1, int Y1, int X2, int Y2) {
  form->MainImageMouseDown(Qt::LeftButton, Qt::NoModifier, X1, Y1);
  form->MainImageMouseMove(Qt::LeftButton, Qt::NoModifier, (X1 + X2) / 2, (Y1 + Y2) / 2);
  form->MainImageMouseUp(Qt::LeftButton, Qt::NoModifier, X2, Y2);
}

void BM_ArrayAndUndoMemory(benchmark::State& state) {
  TForm1* form = CreateBenchWindow();
  form->show();
  form->resize(1000, 760);
  QApplication::processEvents();
  double before = 0, array = 0, undone = 0, givenBack = 0, figures = 0;
  for (auto _ : state) {
    state.PauseTiming();
    form->tbDraw->SetDown(true);
    form->tbDraw->click();
    Figures->Template->SetKind(fkRectangle);
    // Thirty small rectangles in a cell of 0.6 x 0.5 inch from (40, 40).
    for (int k = 0; k < 30; ++k) {
      const int x = 42 + (k % 6) * 9, y = 42 + (k / 6) * 9;
      Drag(form, x, y, x + 6, y + 6);
    }
    QApplication::processEvents();
    SelectionRect = TRect(38, 38, 102, 90);
    SelectionRectShown = true;
    Figures->SelectInRect(SelectionRect);
    GiveBackFreedMemory();
    before = ResidentMb();
    form->findChild<QAction*>("Transforms1")->trigger();
    TTransformShapes1* t = TransformShapes1;
    t->PageControl1->setCurrentIndex(4);
    t->HorzIter->SetValue(100);
    t->VertIter->SetValue(80);
    t->HorzSpace->SetValue(Figures->Metric ? 0.25 : 0.1);
    t->VertSpace->SetValue(Figures->Metric ? 0.25 : 0.1);
    t->Bounds->setChecked(false);
    state.ResumeTiming();
    const bool ended = ApplyAndWait(t);
    state.PauseTiming();
    t->close();
    figures = Figures->Count();
    if (!ended || figures != 30 * 100 * 80) {
      state.SkipWithError(("the array made " + std::to_string(int(figures)) + " figures, not 240000").c_str());
      break;
    }
    array = ResidentMb();
    state.ResumeTiming();
    form->tbUndo->click();
    QApplication::processEvents();
    state.PauseTiming();
    undone = ResidentMb();
    if (Figures->Count() != 30) {
      state.SkipWithError("the undo did not take the array back");
      break;
    }
    GiveBackFreedMemory();
    givenBack = ResidentMb();
    form->tbDraw->SetDown(false);
    state.ResumeTiming();
  }
  state.counters["figures"] = figures;
  state.counters["rss_before_mb"] = before;
  state.counters["rss_array_mb"] = array;
  state.counters["rss_undone_mb"] = undone;
  state.counters["rss_given_back_mb"] = givenBack;
}

}  // namespace

// One iteration: the run starts from the window as the start made it.
BENCHMARK(BM_ArrayAndUndoMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return RunWindowBenchmarks(argc, argv); }
