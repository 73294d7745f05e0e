// The busy page users make, and what they wait for on it. Nine figures drawn with the mouse (three
// circles, three lines, two sine waves and a grid), then Settings > Transforms > Rectangular with
// 10 x 11 iterations: 990 figures on the shown window. Timed through the window as the user does
// it, to the end of the page's paint (the page widget has painted): each zoom level from the menu
// and Full Size back, the zoom toggle (Ctrl+Z) there and back, File > Print to a PDF file, Print
// Preview, Save All As Graphic (PNG), Save and Open, File > New while zoomed in. The budget is
// 100 ms for each. References in the same run: QPainter drawing the same 990 outlines at each zoom
// over the part of the page the window composes, the same outlines written by QPainter into a PDF
// file at 1200 dots per inch, the page image saved by QImage::save as PNG, the document's payload
// through zlib level 6 into a file and back, and File > New at full size. The first steps of a
// run (first zoom, first scroll onto new ground, first print) are timed each in a process of its
// own (BM_FirstStepOfRun, below).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <sys/resource.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QThread>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QScrollBar>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>

#include "app/print_preview.h"
#include "cad/mapping.h"
#include "codecs/compress.h"
#include "dialogs/transforms_window.h"
#include "full_document_bench.h"
#include "helpers/num_spin_edit.h"
#include "helpers/page_surface.h"
#include "helpers/speed_button.h"
#include "platform/draw_caches.h"
#include "transforms_apply.h"
#include "widgets_bench_main.h"

namespace {

// Counts the paints of the page widget: a timed step ends with one.
class TPaintCounter : public QObject {
public:
  int Paints = 0;
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::Paint) ++Paints;
    return false;
  }
};
TPaintCounter& PagePaints() {
  static TPaintCounter* counter = new TPaintCounter;
  return *counter;
}

// A drag of the drawing tool on the page, in page pixels.
void Drag(TForm1* form, int X1, int Y1, int X2, int Y2) {
  form->MainImageMouseDown(Qt::LeftButton, Qt::NoModifier, X1, Y1);
  form->MainImageMouseMove(Qt::LeftButton, Qt::NoModifier, (X1 + X2) / 2, (Y1 + Y2) / 2);
  form->MainImageMouseUp(Qt::LeftButton, Qt::NoModifier, X2, Y2);
}

// The busy page, made once on the shown window as the user makes it.
TForm1* BusyPage() {
  static TForm1* form = nullptr;
  if (form) return form;
  AddSpecialFonts();
  BenchMessages().DefaultAnswer = mrOk;
  const std::string symbols = "Symbol\r\nPeriod\r\nZQVRelMath\r\n";
  WriteFileAtomically(AppDir() + "MnSymFt.dat", symbols.data(), symbols.size());
  form = CreateStartupWindows();
  form->show();
  form->resize(1000, 760);
  QApplication::processEvents();
  form->tbDraw->SetDown(true);
  form->tbDraw->click();
  // Nine figures within the first cell of the array (0.75 x 1 inch from (40, 40)).
  const struct {
    TFigureKind Kind;
    int X1, Y1, X2, Y2;
  } drawn[] = {
      {fkCircle, 55, 55, 65, 65},   {fkCircle, 90, 55, 98, 60},   {fkCircle, 60, 90, 66, 96},
      {fkLine, 42, 110, 108, 110},  {fkLine, 42, 118, 108, 128}, {fkLine, 80, 80, 108, 100},
      {fkSineWave, 42, 75, 100, 75}, {fkSineWave, 42, 100, 100, 100}, {fkGrid, 75, 45, 108, 72},
  };
  for (const auto& d : drawn) {
    Figures->Template->SetKind(d.Kind);
    Drag(form, d.X1, d.Y1, d.X2, d.Y2);
  }
  QApplication::processEvents();
  // Settings > Transforms > Rectangular, 10 x 11, with the nine figures selected.
  SelectionRect = TRect(38, 38, 112, 134);
  SelectionRectShown = true;
  Figures->SelectInRect(SelectionRect);
  form->findChild<QAction*>("Transforms1")->trigger();
  TTransformShapes1* t = TransformShapes1;
  t->PageControl1->setCurrentIndex(4);
  t->HorzIter->SetValue(10);
  t->VertIter->SetValue(11);
  // A cell of 0.75 x 1 inch (1.9 x 2.5 cm), down and to the right.
  t->HorzSpace->SetValue(Figures->Metric ? 1.9 : 0.75);
  t->VertSpace->SetValue(Figures->Metric ? 2.5 : 1);
  t->Bounds->setChecked(false);
  ApplyAndWait(t);
  t->close();
  Figures->ClearSelection();
  SelectionRectShown = false;
  SelectionRect = TRect();
  form->tbDraw->SetDown(false);
  form->RefreshAllImages(nullptr, true);
  QApplication::processEvents();
  form->MainImage->installEventFilter(&PagePaints());
  return form;
}

// The busy page for a benchmark: an error of the benchmark (and null) when it does not hold its
// 990 figures.
TForm1* BusyPage(benchmark::State& state) {
  TForm1* form = BusyPage();
  if (Figures->Count() != 990) {
    state.SkipWithError(("the busy page holds " + std::to_string(Figures->Count()) + " figures, not 990").c_str());
    return nullptr;
  }
  return form;
}

// Runs the step and lets the window repaint; a step after which the page did not paint is an
// error of the benchmark, which then stops (false).
template <class Step>
bool Painted(benchmark::State& state, Step&& step) {
  const int before = PagePaints().Paints;
  step();
  QApplication::processEvents();
  if (PagePaints().Paints != before) return true;
  state.SkipWithError("the page did not paint");
  return false;
}

QAction* Level(TForm1* form, int64_t n) { return form->findChild<QAction*>(QString("Z%1").arg(n)); }

// What the canvas kept from the drawings before is forgotten: the step that follows draws
// everything as the first time.
void ForgetKeptDrawings() {
  TrimDrawCaches();
  TrimDrawCaches();
}

// Goes to the level (untimed) and forgets what the canvas kept from the drawings before, so that
// the timed step that follows is a first drawing at its zoom, as the user's first zoom is.
void GoUntimed(QAction* level) {
  level->trigger();
  QApplication::processEvents();
  ForgetKeptDrawings();
}

void Counters(benchmark::State& state, TForm1* form) {
  state.counters["figures"] = double(Figures->Count());
  state.counters["image_side"] = double(form->MainImage->width());
}

void BM_BusyZoomToLevel(benchmark::State& state) {
  TForm1* form = BusyPage(state);
  if (!form) return;
  QAction* level = Level(form, state.range(0));
  for (auto _ : state) {
    if (!Painted(state, [&] { level->trigger(); })) break;
    state.PauseTiming();
    GoUntimed(form->FullSize1);
    state.ResumeTiming();
  }
  Counters(state, form);
}

void BM_BusyFullSizeFromLevel(benchmark::State& state) {
  TForm1* form = BusyPage(state);
  if (!form) return;
  QAction* level = Level(form, state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    GoUntimed(level);
    state.ResumeTiming();
    if (!Painted(state, [&] { form->FullSize1->trigger(); })) break;
  }
  Counters(state, form);
}

// The zoom toggle (Ctrl+Z) to "8" (argument 0) and back to full size (1).
void BM_BusyZoomToggle(benchmark::State& state) {
  TForm1* form = BusyPage(state);
  if (!form) return;
  Level(form, 9)->trigger();
  form->FullSize1->trigger();
  QApplication::processEvents();
  for (auto _ : state) {
    if (state.range(0) == 1) {
      state.PauseTiming();
      GoUntimed(form->Toggles1);
      state.ResumeTiming();
      if (!Painted(state, [&] { form->Toggles1->trigger(); })) break;
    } else {
      if (!Painted(state, [&] { form->Toggles1->trigger(); })) break;
      state.PauseTiming();
      GoUntimed(form->Toggles1);
      state.ResumeTiming();
    }
  }
}

// The pointer moved over the busy page at full size with the drawing tool and no button held: the
// position is written into its panel of the status bar and the window paints what changed.
// Reference: the position's panel given a new text and painted, alone.
void BM_BusyPointerMove(benchmark::State& state) {
  TForm1* form = BusyPage(state);
  if (!form) return;
  form->FullSize1->trigger();
  form->tbDraw->SetDown(true);
  form->tbDraw->click();
  QApplication::processEvents();
  int i = 0;
  for (auto _ : state) {
    form->MainImageMouseMove(Qt::NoButton, Qt::NoModifier, 300 + i++ % 50, 300);
    QApplication::processEvents();
  }
  form->tbDraw->SetDown(false);
}

void BM_ReferencePanelText(benchmark::State& state) {
  TForm1* form = BusyPage(state);
  if (!form) return;
  QLabel* panel = form->StatusBar1->findChild<QLabel*>("StatusPanel3");
  int i = 0;
  for (auto _ : state) {
    panel->setText(QString("X: %1 Y: 300").arg(300 + i++ % 50));
    QApplication::processEvents();
  }
}

// The same outlines with QPainter at the zoom of level n, over the part of the zoomed page the
// window composes (the view and 256 pixels around it): the figures' nodes projected through the
// engine's mapping, pens at the engine's width for that zoom, the waves a point per pixel.
struct TReferenceView {
  TMappingRec Map;
  QRect Part;
  double Zoom = 1;
};
TReferenceView ViewAtLevel(TForm1* form, int64_t n) {
  Level(form, n)->trigger();
  QApplication::processEvents();
  TReferenceView v;
  v.Map = Figures->Mapping;
  v.Zoom = Figures->ZoomFactor();
  const QWidget* port = form->ScrollBox1->viewport();
  const QRect view(form->ScrollBox1->horizontalScrollBar()->value(), form->ScrollBox1->verticalScrollBar()->value(),
                   port->width(), port->height());
  v.Part = view.adjusted(-256, -256, 256, 256) & QRect(0, 0, form->MainImage->width(), form->MainImage->height());
  form->FullSize1->trigger();
  QApplication::processEvents();
  return v;
}

void DrawOutlinesWith(QPainter& g, const TReferenceView& v) {
  g.setRenderHint(QPainter::Antialiasing, false);
  g.translate(-v.Part.left(), -v.Part.top());
  const double ppi = 96 * v.Zoom;
  for (const auto& f : Figures->FigureList) {
    auto px = [&](int n) {
      const TPoint q = WorldToScreen(v.Map, f->Point(n));
      return QPoint(q.X, q.Y);
    };
    const QColor pen(GetRValue(f->PenColor), GetGValue(f->PenColor), GetBValue(f->PenColor));
    const int width = ZoomedPenWidth(v.Map, f->PenWidth);
    g.setPen(width > 1 ? QPen(pen, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin) : QPen(pen));
    g.setBrush(Qt::NoBrush);
    const QPoint a = px(0), b = px(2);
    switch (f->Kind) {
      case fkLine: g.drawLine(a, b); break;
      case fkCircle: {
        const int r = int(std::lround(std::hypot(b.x() - a.x(), b.y() - a.y())));
        g.drawEllipse(a, r, r);
        break;
      }
      case fkGrid:
        for (int k = 0; k <= f->GridCellsX; ++k) {
          const int x = a.x() + (b.x() - a.x()) * k / std::max(1, f->GridCellsX);
          g.drawLine(x, a.y(), x, b.y());
        }
        for (int k = 0; k <= f->GridCellsY; ++k) {
          const int y = a.y() + (b.y() - a.y()) * k / std::max(1, f->GridCellsY);
          g.drawLine(a.x(), y, b.x(), y);
        }
        break;
      case fkSineWave: {
        const int len = b.x() - a.x();
        const double period = f->Wave.WaveWidth[0] * ppi, h = f->Wave.WaveHeight[0] * ppi;
        QPolygon wave;
        for (int i = 0; i <= std::abs(len); ++i)
          wave << QPoint(a.x() + (len < 0 ? -i : i), a.y() - int(std::lround(h * std::sin(2 * M_PI * i / period))));
        g.drawPolyline(wave);
        break;
      }
      default: break;
    }
  }
}

void DrawOutlinesWithQt(QImage& img, const TReferenceView& v) {
  img.fill(Qt::white);
  QPainter g(&img);
  DrawOutlinesWith(g, v);
}

// The reference of the print: QPainter writing the same outlines as at full size into a PDF file
// at the printer's 1200 dots per inch, through Qt's PDF writer (each outline drawn at the page's
// pixels scaled to the paper: the waves have a point per screen pixel, where the print has one
// per printer dot).
void PrintOutlinesWithQt(const QString& path, const TReferenceView& v) {
  QPdfWriter writer(path);
  writer.setResolution(1200);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter g(&writer);
  g.scale(1200.0 / 96, 1200.0 / 96);
  DrawOutlinesWith(g, v);
}

void BM_ReferenceQPdfWriterOutlines(benchmark::State& state) {
  TForm1* form = BusyPage(state);
  if (!form) return;
  const TReferenceView v = ViewAtLevel(form, 5);
  const QString target = QString::fromStdString(BenchPath("busy_ref.pdf"));
  for (auto _ : state) PrintOutlinesWithQt(target, v);
  state.counters["file_bytes"] = double(FileSizeOf(target.toStdString()));
}

void BM_ReferenceQPainterOutlinesAtLevel(benchmark::State& state) {
  TForm1* form = BusyPage(state);
  if (!form) return;
  const TReferenceView v = ViewAtLevel(form, state.range(0));
  QImage img(v.Part.size(), QImage::Format_RGB32);
  for (auto _ : state) {
    DrawOutlinesWithQt(img, v);
    benchmark::ClobberMemory();
  }
  state.counters["part_w"] = v.Part.width();
  state.counters["part_h"] = v.Part.height();
}

// A page command that asks for a file name, answered with target (replacing one asks first, so
// the file is removed before each run). False when the page did not paint (an error of the
// benchmark).
bool RunFileCommand(benchmark::State& state, QAction* action, const std::string& target, int filterIndex) {
  state.PauseTiming();
  ForgetKeptDrawings();
  std::remove(target.c_str());
  PictureDialogHook = [target, filterIndex](const std::string&, const std::string&, const std::string&, int& index) {
    index = filterIndex;
    return target;
  };
  BenchMessages().Clear();
  BenchMessages().DefaultAnswer = mrOk;
  state.ResumeTiming();
  const bool painted = Painted(state, [&] {
    action->trigger();
    BusyPage()->MainImage->update();
  });
  PictureDialogHook = nullptr;
  return painted;
}

void BM_BusyPrintToPdf(benchmark::State& state) {
  TForm1* form = BusyPage(state);
  if (!form) return;
  const std::string target = BenchPath("busy.pdf");
  for (auto _ : state)
    if (!RunFileCommand(state, form->Print1, target, 1)) break;
  state.counters["file_bytes"] = double(FileSizeOf(target));
  // The printed file kept under the name given, to be rendered and compared with another build's.
  if (const char* keep = std::getenv("KV_BENCH_KEEP_PDF")) QFile::copy(QString::fromStdString(target), keep);
}

void BM_BusyExportPng(benchmark::State& state) {
  TForm1* form = BusyPage(state);
  if (!form) return;
  const std::string target = BenchPath("busy.png");
  for (auto _ : state)
    if (!RunFileCommand(state, form->SaveAllAsbmp1, target, 7)) break;
  state.counters["file_bytes"] = double(FileSizeOf(target));
}

void BM_ReferenceQImageSavePng(benchmark::State& state) {
  TForm1* form = BusyPage(state);
  if (!form) return;
  const QImage page = form->MainImage->Bitmap().Image().copy();
  const QString target = QString::fromStdString(BenchPath("busy_ref.png"));
  for (auto _ : state)
    if (!page.save(target, "PNG")) {
      state.SkipWithError("save failed");
      break;
    }
  state.counters["file_bytes"] = double(FileSizeOf(target.toStdString()));
}

void BM_BusyPrintPreview(benchmark::State& state) {
  TForm1* form = BusyPage(state);
  if (!form) return;
  // The preview window is shown and painted, then closed.
  PrintPreviewHook = [](TPrintPreview& window) {
    window.show();
    QApplication::processEvents();
    window.hide();
    return 0;
  };
  for (auto _ : state) {
    state.PauseTiming();
    ForgetKeptDrawings();
    state.ResumeTiming();
    if (!Painted(state, [&] {
      form->PrintPreview1->trigger();
      form->MainImage->update();
    }))
      break;
  }
  PrintPreviewHook = nullptr;
}

// File > Save of the named document (argument 0), File > Open of it (1).
void BM_BusySaveOrOpen(benchmark::State& state) {
  TForm1* form = BusyPage(state);
  if (!form) return;
  const std::string doc = BenchPath("busy.zqv");
  if (!form->SaveFile(form, doc)) {
    state.SkipWithError("save failed");
    return;
  }
  // The page is that document's, as after Save As: File > Save writes it again without a dialog
  // (without the name, Save asked for one and its overwrite question kept the file as it was).
  form->SetDocumentFileName(doc);
  form->Modified = form->FileModified = false;
  DocumentDialogHook = [doc](const std::string&, const std::string&) { return doc; };
  QAction* action = form->findChild<QAction*>(state.range(0) == 0 ? "_Save" : "_Open");
  for (auto _ : state) {
    state.PauseTiming();
    ForgetKeptDrawings();
    form->Modified = form->FileModified = state.range(0) == 0;
    // The File menu opened, as the user does before Save: it enables Save for the changed page.
    form->_FileClick();
    state.ResumeTiming();
    if (!Painted(state, [&] {
      action->trigger();
      form->MainImage->update();
    }))
      break;
  }
  DocumentDialogHook = nullptr;
  state.counters["file_bytes"] = double(FileSizeOf(doc));
  // The saved page kept under the name given, to be opened in the editor.
  if (const char* keep = std::getenv("KV_BENCH_KEEP_DOC")) QFile::copy(QString::fromStdString(doc), keep);
  state.counters["figures"] = double(Figures->Count());
}

// File > New through the window at level n, from the busy page opened again (untimed) before each
// run; the same command at full size (level 5) is its reference. Zoomed in, only the part of the
// zoomed page in view had been composed: New composes nothing more of it before the new page
// replaces it. The busy page is opened again at the end for the benchmarks after this one.
void BM_BusyNewAtLevel(benchmark::State& state) {
  TForm1* form = BusyPage(state);
  if (!form) return;
  const std::string doc = BenchPath("busy_new.zqv");
  if (!form->SaveFile(form, doc)) {
    state.SkipWithError("save failed");
    return;
  }
  QAction* level = Level(form, state.range(0));
  QAction* newPage = form->findChild<QAction*>("New1");
  auto reopen = [&] {
    form->Modified = form->FileModified = false;
    DocumentDialogHook = [doc](const std::string&, const std::string&) { return doc; };
    form->_Open->trigger();
    DocumentDialogHook = nullptr;
    QApplication::processEvents();
  };
  for (auto _ : state) {
    state.PauseTiming();
    reopen();
    if (Figures->Count() != 990) {
      state.SkipWithError("the busy page did not open");
      break;
    }
    GoUntimed(level);
    form->Modified = form->FileModified = false;
    state.ResumeTiming();
    if (!Painted(state, [&] { newPage->trigger(); })) break;
  }
  reopen();
  form->FullSize1->trigger();
  QApplication::processEvents();
  Counters(state, form);
}

// Untimed: the page right after Zoom to level (from full size, the caches forgotten), and a point
// of the part in view.
QPoint RightAfterZoom(TForm1* form, QAction* level) {
  GoUntimed(form->FullSize1);
  GoUntimed(level);
  return form->MainImage->PartInView().topLeft() + QPoint(20, 20);
}

// The tool up again and the page at full size for the benchmarks after this one.
void EndAtFullSize(benchmark::State& state, TForm1* form, TZQVSpeedButton* tool) {
  tool->SetDown(false);
  form->FullSize1->trigger();
  QApplication::processEvents();
  Counters(state, form);
}

// A small selection band dragged with the mouse across the part in view right after Zoom to
// level n (only the view and a margin around it composed): press, a move, release, to the end of
// the page's paint. Level 5 (full size, the whole page composed) is the reference. The band's
// drawing composes what is owed of the part it covers, not the rest of the zoomed page.
void BM_BusySelectDragAfterZoom(benchmark::State& state) {
  TForm1* form = BusyPage(state);
  if (!form) return;
  QAction* level = Level(form, state.range(0));
  form->tbSelect->SetDown(true);
  form->tbSelect->click();
  for (auto _ : state) {
    state.PauseTiming();
    const QPoint from = RightAfterZoom(form, level);
    state.ResumeTiming();
    if (!Painted(state, [&] {
      form->MainImageMouseDown(Qt::LeftButton, Qt::NoModifier, from.x(), from.y());
      form->MainImageMouseMove(Qt::LeftButton, Qt::NoModifier, from.x() + 30, from.y() + 20);
      form->MainImageMouseUp(Qt::LeftButton, Qt::NoModifier, from.x() + 40, from.y() + 30);
    }))
      break;
    state.PauseTiming();
    // A click beside it takes the band away.
    const QPoint beside = from - QPoint(10, 10);
    form->MainImageMouseDown(Qt::LeftButton, Qt::NoModifier, beside.x(), beside.y());
    form->MainImageMouseUp(Qt::LeftButton, Qt::NoModifier, beside.x(), beside.y());
    QApplication::processEvents();
    state.ResumeTiming();
  }
  EndAtFullSize(state, form, form->tbSelect);
}

// A line drawn with the mouse across the part in view right after Zoom to level n, to the end of
// the page's paint (the text is drawn again over the new figure); level 5 (full size) is the
// reference. The line is taken back untimed.
void BM_BusyLineDrawnAfterZoom(benchmark::State& state) {
  TForm1* form = BusyPage(state);
  if (!form) return;
  QAction* level = Level(form, state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    const QPoint from = RightAfterZoom(form, level);
    form->tbDraw->SetDown(true);
    form->tbDraw->click();
    Figures->Template->SetKind(fkLine);
    state.ResumeTiming();
    if (!Painted(state, [&] { Drag(form, from.x(), from.y(), from.x() + 40, from.y() + 30); })) break;
    state.PauseTiming();
    if (Figures->Count() != 991) {
      state.SkipWithError("the line was not drawn");
      break;
    }
    form->tbUndo->click();
    QApplication::processEvents();
    state.ResumeTiming();
  }
  EndAtFullSize(state, form, form->tbDraw);
}

// A page change at full size: a line drawn with the mouse (untimed) and taken back by the
// toolbar's Undo, to the end of the page's paint. The undo composes the whole page again; the
// references in the same run are QPainter drawing the page's outlines
// (BM_ReferenceQPainterOutlinesAtLevel).
void BM_BusyShapeUndo(benchmark::State& state) {
  TForm1* form = BusyPage(state);
  if (!form) return;
  form->FullSize1->trigger();
  QApplication::processEvents();
  for (auto _ : state) {
    state.PauseTiming();
    form->tbDraw->SetDown(true);
    form->tbDraw->click();
    Figures->Template->SetKind(fkLine);
    Drag(form, 20, 300, 35, 320);
    QApplication::processEvents();
    if (Figures->Count() != 991) {
      state.SkipWithError("the line was not drawn");
      break;
    }
    state.ResumeTiming();
    if (!Painted(state, [&] { form->tbUndo->click(); })) break;
    if (Figures->Count() != 990) {
      state.SkipWithError("the undo did not take the line back");
      break;
    }
  }
  form->tbDraw->SetDown(false);
  Counters(state, form);
}

// The reference of a save and an open: the document's payload through zlib level 6 into a file
// (written whole, then renamed) and read back.
void BM_ReferenceZlibSaveAndRead(benchmark::State& state) {
  TForm1* form = BusyPage(state);
  if (!form) return;
  const std::string doc = BenchPath("busy_ref.zqv");
  form->SaveFile(form, doc);
  form->Modified = form->FileModified = false;
  TCompress c;
  TMemoryStream raw(ReadWholeFile(doc)), payload;
  c.ExpandStream(payload, raw);
  const std::string ref = BenchPath("busy.zlib");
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


// ---- The first steps of a run, each in a process of its own ------------------------------------
//
// What a step costs the first time in a run (the window's memory, Qt's and the canvas's first
// uses) is seen only once per process: each iteration starts this program again as a child
// (KV_BENCH_CHILD) that makes the busy page, takes the one step timed and reports the main thread's
// CPU time, the wall time, the main thread's page faults and the CPU time of all its threads over
// the step. The child's window is 1600 x 1200 (maximised on a 1600 x 1200 screen) or the default
// 1000 x 760; the page memory is prepared ahead as the program does (PreparePagePixelsAhead) or
// not. Steps: the first Zoom In > level n; the first page down the scroll bar onto new ground at
// "8"; the first File > Print to a PDF file; the references, QPainter drawing the outlines of level
// n into a new image of the size of the part the window composes, and into a PDF file.

struct TStepCost {
  double MainCpuMs = 0, WallMs = 0, Faults = 0, AllCpuMs = 0;
};

double ClockMs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}
double ThreadFaults() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return double(u.ru_minflt + u.ru_majflt);
}

template <class Step>
TStepCost MeasureStep(Step&& step) {
  const double cpu0 = ClockMs(CLOCK_THREAD_CPUTIME_ID), all0 = ClockMs(CLOCK_PROCESS_CPUTIME_ID),
               faults0 = ThreadFaults();
  QElapsedTimer wall;
  wall.start();
  step();
  TStepCost c;
  c.WallMs = double(wall.nsecsElapsed()) / 1e6;
  c.MainCpuMs = ClockMs(CLOCK_THREAD_CPUTIME_ID) - cpu0;
  c.AllCpuMs = ClockMs(CLOCK_PROCESS_CPUTIME_ID) - all0;
  c.Faults = ThreadFaults() - faults0;
  return c;
}

// The step of the child, named by KV_BENCH_CHILD ("zoom N", "pagedown", "print", "reference N",
// "printreference").
int RunChildStep(const std::string& what) {
  std::istringstream in(what);
  std::string step;
  int level = 0, big = 1;
  in >> step >> level >> big;
  TForm1* form = BusyPage();
  if (Figures->Count() != 990) return 4;
  if (big) form->resize(1600, 1200);
  QApplication::processEvents();
  // The user's first click comes a while after the window shows: half a second of idle events.
  QElapsedTimer idle;
  idle.start();
  while (idle.elapsed() < 500) {
    QApplication::processEvents();
    QThread::msleep(5);
  }
  bool painted = true;
  auto paintedStep = [&](auto&& body) {
    const int before = PagePaints().Paints;
    body();
    QApplication::processEvents();
    painted = PagePaints().Paints != before;
  };
  TStepCost c;
  if (step == "zoom") {
    QAction* a = Level(form, level);
    c = MeasureStep([&] { paintedStep([&] { a->trigger(); }); });
  } else if (step == "pagedown") {
    Level(form, 9)->trigger();
    QApplication::processEvents();
    QScrollBar* bar = form->ScrollBox1->verticalScrollBar();
    c = MeasureStep([&] { paintedStep([&] { bar->triggerAction(QAbstractSlider::SliderPageStepAdd); }); });
  } else if (step == "print") {
    const std::string target = BenchPath("first.pdf");
    PictureDialogHook = [target](const std::string&, const std::string&, const std::string&, int& index) {
      index = 1;
      return target;
    };
    c = MeasureStep([&] {
      paintedStep([&] {
        form->Print1->trigger();
        form->MainImage->update();
      });
    });
    if (FileSizeOf(target) <= 0) painted = false;
  } else if (step == "printreference") {
    const TReferenceView v = ViewAtLevel(form, 5);
    const QString target = QString::fromStdString(BenchPath("first_ref.pdf"));
    c = MeasureStep([&] { PrintOutlinesWithQt(target, v); });
  } else if (step == "reference") {
    const TReferenceView v = ViewAtLevel(form, level);
    c = MeasureStep([&] {
      QImage img(v.Part.size(), QImage::Format_RGB32);
      DrawOutlinesWithQt(img, v);
      benchmark::DoNotOptimize(img.constBits());
    });
  } else {
    return 2;
  }
  if (!painted) return 3;
  std::printf("KV_STEP %.4f %.4f %.0f %.4f\n", c.MainCpuMs, c.WallMs, c.Faults, c.AllCpuMs);
  std::fflush(stdout);
  return 0;
}

// Arguments: the step (0 zoom, 1 page down, 2 print, 3 reference, 4 the print's reference), the zoom level, the page memory
// prepared ahead (1) or not (0), the window 1600 x 1200 (1) or 1000 x 760 (0).
void BM_FirstStepOfRun(benchmark::State& state) {
  static const char* const kSteps[] = {"zoom", "pagedown", "print", "reference", "printreference"};
  const std::string what = std::string(kSteps[state.range(0)]) + " " + std::to_string(state.range(1)) + " " +
                           std::to_string(state.range(3));
  TStepCost sum;
  for (auto _ : state) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KV_BENCH_CHILD", QString::fromStdString(what));
    env.insert("KV_BENCH_PREPARE", state.range(2) ? "1" : "0");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(120000) || child.exitCode() != 0) {
      state.SkipWithError(("the child failed: " + what).c_str());
      break;
    }
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    const qsizetype at = out.indexOf("KV_STEP ");
    TStepCost c;
    if (at < 0 || std::sscanf(out.mid(at + 8).toUtf8().constData(), "%lf %lf %lf %lf", &c.MainCpuMs, &c.WallMs,
                              &c.Faults, &c.AllCpuMs) != 4) {
      state.SkipWithError("the child reported nothing");
      break;
    }
    state.SetIterationTime(c.MainCpuMs / 1e3);
    sum.MainCpuMs += c.MainCpuMs, sum.WallMs += c.WallMs, sum.Faults += c.Faults, sum.AllCpuMs += c.AllCpuMs;
  }
  const auto avg = benchmark::Counter::kAvgIterations;
  state.counters["main_cpu_ms"] = benchmark::Counter(sum.MainCpuMs, avg);
  state.counters["wall_ms"] = benchmark::Counter(sum.WallMs, avg);
  state.counters["faults"] = benchmark::Counter(sum.Faults, avg);
  state.counters["all_cpu_ms"] = benchmark::Counter(sum.AllCpuMs, avg);
}

void FirstSteps(benchmark::internal::Benchmark* b) {
  b->ArgNames({"step", "level", "prepared", "big"});
  for (int prepared : {0, 1}) {
    b->Args({0, 7, prepared, 1});
    b->Args({0, 9, prepared, 1});
    b->Args({0, 7, prepared, 0});
    b->Args({1, 9, prepared, 1});
    b->Args({2, 0, prepared, 1});
  }
  b->Args({3, 7, 1, 1});
  b->Args({3, 9, 1, 1});
  b->Args({4, 5, 1, 1});
}


void Levels(benchmark::internal::Benchmark* b) {
  for (int n = 1; n <= 12; ++n)
    if (n != 5) b->Arg(n);  // "1" is full size itself
}

}  // namespace

BENCHMARK(BM_BusyZoomToLevel)->Apply(Levels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceQPainterOutlinesAtLevel)->Apply(Levels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BusyFullSizeFromLevel)->Apply(Levels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BusyZoomToggle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BusyPointerMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReferencePanelText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BusyPrintToPdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceQPdfWriterOutlines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BusyPrintPreview)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BusyExportPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceQImageSavePng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BusySaveOrOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceZlibSaveAndRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BusyNewAtLevel)->Arg(5)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BusySelectDragAfterZoom)->Arg(5)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BusyShapeUndo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BusyLineDrawnAfterZoom)->Arg(5)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstStepOfRun)->Apply(FirstSteps)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QTemporaryDir home;
  qputenv("KORVALIS_HOME", home.path().toUtf8());
  if (const char* step = std::getenv("KV_BENCH_CHILD")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetScreenPixelsPerInch(96);
    // As the program's start-up does.
    const char* prepare = std::getenv("KV_BENCH_PREPARE");
    PreparePagePixelsAhead(!prepare || std::string(prepare) != "0");
    return RunChildStep(step);
  }
  return RunWidgetBenchmarks(argc, argv);
}
