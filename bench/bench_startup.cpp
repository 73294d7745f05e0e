// The start of the editor's main window: made, shown and painted for the first time, then freed,
// beside a bare main window with the same menus made and shown the same way.
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "window_bench_main.h"

namespace {
// The titles of the main window's menus and the captions of their items, read once.
std::vector<std::pair<QString, QStringList>> MenuCaptions() {
  static const std::vector<std::pair<QString, QStringList>> captions = [] {
    std::vector<std::pair<QString, QStringList>> out;
    TForm1* form = CreateBenchWindow();
    for (QAction* top : form->menuBar()->actions()) {
      QStringList items;
      if (QMenu* m = top->menu())
        for (QAction* a : m->actions()) items << a->text();
      out.emplace_back(top->text(), items);
    }
    FreeStartupWindows();
    return out;
  }();
  return captions;
}

void BM_MainWindowStart(benchmark::State& state) {
  MenuCaptions();
  for (auto _ : state) {
    TForm1* form = CreateBenchWindow();
    form->resize(1000, 700);
    form->show();
    QApplication::processEvents();
    benchmark::DoNotOptimize(form);
    FreeStartupWindows();
  }
}
BENCHMARK(BM_MainWindowStart)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_BareMainWindowStart(benchmark::State& state) {
  const auto captions = MenuCaptions();
  for (auto _ : state) {
    auto* window = new QMainWindow;
    for (const auto& [title, items] : captions) {
      QMenu* m = window->menuBar()->addMenu(title);
      for (const QString& item : items) m->addAction(item);
    }
    window->resize(1000, 700);
    window->show();
    QApplication::processEvents();
    benchmark::DoNotOptimize(window);
    delete window;
  }
}
BENCHMARK(BM_BareMainWindowStart)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
}  // namespace

int main(int argc, char** argv) { return RunWindowBenchmarks(argc, argv); }
