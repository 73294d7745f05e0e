// The latency of every command of the main window's command table on the full document's page
// (4,095 cells, 1,000 figures, 4 pictures, 4 image objects): each item triggered as the user picks
// it, on the shown window, every dialog answered Cancel as soon as it shows, timed until the
// window is idle again; the page is built anew before each run. The budget is 100 ms for every
// command that writes no file. For reference, in the same run, one composition of the page at
// full size. After the run the twenty slowest items are listed with their median times, and every
// item over the budget with whether it wrote a file.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QPrinter>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "app/command_table.h"
#include "app/print_preview.h"
#include "dialogs/help_viewer.h"
#include "full_document_bench.h"
#include "helpers/speed_button.h"
#include "platform/screen.h"

namespace {

constexpr double kBudgetMs = 100;

// Every modal window and pop-up is answered Cancel (closed) as soon as it shows.
class TAnswerAtOnce : public QObject {
public:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::Show)
      if (auto* w = qobject_cast<QWidget*>(Watched); w && w->isWindow() && (w->isModal() || qobject_cast<QMenu*>(w)))
        QTimer::singleShot(0, w, [w] {
          if (auto* d = qobject_cast<QDialog*>(w))
            d->reject();
          else
            w->close();
        });
    return false;
  }
};

// The files of the program folder and of the document's folder, with their sizes and times.
std::map<QString, std::pair<qint64, qint64>> FilesWritten() {
  std::map<QString, std::pair<qint64, qint64>> files;
  for (const QString& root : {QString::fromStdString(AppDir()), BenchFolder().path()}) {
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QFileInfo f(it.next());
      files[f.absoluteFilePath()] = {f.size(), f.lastModified().toMSecsSinceEpoch()};
    }
  }
  return files;
}

struct TItemResult {
  std::string Name;
  std::vector<double> Ms;
  bool WroteFile = false;
  double Median() const {
    std::vector<double> v = Ms;
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
  }
};
std::vector<TItemResult>& Results() {
  static std::vector<TItemResult> results;
  return results;
}

TForm1* Window() {
  static TForm1* form = nullptr;
  if (form) return form;
  DocumentDialogHook = [](const std::string&, const std::string&) { return std::string(); };
  PictureDialogHook = [](const std::string&, const std::string&, const std::string&, int&) { return std::string(); };
  PrinterDialogHook = [](QPrinter&) { return false; };
  PrintPreviewHook = [](TPrintPreview&) { return 0; };
  TextFontDialogHook = [](TFont&) { return false; };
  OpenUrlHook = [](const QUrl&) { return true; };
  qApp->installEventFilter(new TAnswerAtOnce);
  // A window made modal after it was shown is answered at the next tick.
  auto* tick = new QTimer(qApp);
  QObject::connect(tick, &QTimer::timeout, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->isModal()) {
        if (auto* d = qobject_cast<QDialog*>(w))
          d->reject();
        else
          w->close();
      }
    if (QWidget* p = QApplication::activePopupWidget()) p->close();
  });
  tick->start(5);
  form = FullDocument();
  form->resize(1000, 760);
  form->show();
  return form;
}

TMessageRecorder& Messages() {
  static TMessageRecorderScope scope;
  return *scope;
}

// A new page with the full document, composed and shown, marked saved.
void BuildFullPage(TForm1* form) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != form && w->isVisible()) w->hide();
  if (!form->isVisible()) form->show();
  Messages().DefaultAnswer = mrNo;
  form->Modified = form->FileModified = false;
  form->_NewWorkSpaceClick(form);
  FillFullPage(form);
  form->tbText->SetDown(true);
  form->tbTextClick(form->tbText);
  form->RefreshAllImages(nullptr, true);
  QApplication::processEvents();
  form->Modified = form->FileModified = false;
  Messages().DefaultAnswer = mrCancel;
  Messages().Clear();
}

// The menus that hold the item, opened as the user opens them on the way to it.
void OpenMenusOf(QAction* a) {
  std::vector<QMenu*> chain;
  for (QObject* o : a->associatedObjects())
    if (auto* m = qobject_cast<QMenu*>(o))
      for (QMenu* p = m; p; p = qobject_cast<QMenu*>(p->parentWidget())) chain.insert(chain.begin(), p);
  std::set<QMenu*> done;
  for (QMenu* m : chain)
    if (done.insert(m).second) emit m->aboutToShow();
}

void BM_Command(benchmark::State& state, QAction* item, size_t result) {
  TForm1* form = Window();
  for (auto _ : state) {
    BuildFullPage(form);
    OpenMenusOf(item);
    // The object editor's dialog stays open through every Cancel the run gives (a run would not
    // end); it is listed as not measured.
    if (item->objectName() == "ObjectEditor1") {
      state.SkipWithError("not measured: its dialog does not take Cancel in this run");
      break;
    }
    if (!item->isVisible() || !item->isEnabled()) {
      state.SkipWithError("not offered on the full page");
      break;
    }
    const auto filesBefore = FilesWritten();
    QElapsedTimer clock;
    clock.start();
    item->trigger();
    QApplication::processEvents();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    state.SetIterationTime(ms / 1000);
    Results()[result].Ms.push_back(ms);
    if (FilesWritten() != filesBefore) Results()[result].WroteFile = true;
  }
}

void BM_ReferenceComposeFullSize(benchmark::State& state) {
  TForm1* form = Window();
  BuildFullPage(form);
  for (auto _ : state) {
    form->RefreshAllImages(nullptr, true);
    QApplication::processEvents();
  }
}

void Report() {
  std::vector<const TItemResult*> ran;
  for (const TItemResult& r : Results())
    if (!r.Ms.empty()) ran.push_back(&r);
  std::sort(ran.begin(), ran.end(), [](auto* a, auto* b) { return a->Median() > b->Median(); });
  std::printf("\nThe 20 slowest of %zu items (median ms, file written):\n", ran.size());
  for (size_t i = 0; i < ran.size() && i < 20; ++i)
    std::printf("%3zu. %-40s %9.2f%s\n", i + 1, ran[i]->Name.c_str(), ran[i]->Median(),
                ran[i]->WroteFile ? "  writes a file" : "");
  std::printf("\nOver %.0f ms without writing a file:\n", kBudgetMs);
  int over = 0;
  for (const TItemResult* r : ran)
    if (r->Median() > kBudgetMs && !r->WroteFile) {
      std::printf("  %-40s %9.2f\n", r->Name.c_str(), r->Median());
      ++over;
    }
  if (over == 0) std::printf("  none\n");
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  qputenv("KORVALIS_HOME", home.path().toUtf8());
  QApplication app(argc, argv);
  SetScreenPixelsPerInch(96);
  benchmark::Initialize(&argc, argv);
  TForm1* form = Window();
  benchmark::RegisterBenchmark("BM_ReferenceComposeFullSize", BM_ReferenceComposeFullSize)
      ->Unit(benchmark::kMillisecond);
  Results().reserve(1024);
  for (const TCommand& row : form->Commands->Rows())
    for (QAction* a : row.Actions) {
      const std::string item =
          a->objectName().isEmpty() ? row.Name + "/" + a->text().toStdString() : a->objectName().toStdString();
      Results().push_back({item, {}, false});
      benchmark::RegisterBenchmark(("BM_Command/" + item).c_str(), BM_Command, a, Results().size() - 1)
          ->UseManualTime()
          ->Iterations(3)
          ->Unit(benchmark::kMillisecond);
    }
  benchmark::RunSpecifiedBenchmarks();
  Report();
  benchmark::Shutdown();
  return 0;
}
