// The print (File > Print to a PDF file, at the printer's 1200 dots an inch) of a page whose one
// image object is a 9,000 x 8,000 JPEG photo drawn 450 x 400, and of one whose object is a
// 6,000 x 4,000 PNG photo drawn 450 x 300, each loaded through Load Picture as an object and
// resized by its frame. The counters give the process's peak resident memory before the print and after it,
// and the processor time the print took (all threads). Run each benchmark in a process of its own
// (--benchmark_filter), as the peak is the process's: the pictures are written row by row, so
// making them adds nothing to it.
//
// The photo page: an A4 page whose one object is a 2,400 x 1,800 JPEG photo drawn 600 x 450 (more
// printer dots than the photo has: its own pixels print), printed as above, beside Qt's own PDF
// writer (a QPrinter at high resolution printing to a PDF file on A4) drawing the same picture,
// read from the same file, into the same printer rectangle with QPainter::drawImage. Both are timed
// in processor seconds (all threads) from the command to the end of the written file, each after
// one print of its own that is not timed (the first print of a process loads the PDF writer's JPEG
// plugin and takes fresh memory from the system; whichever of the two ran first paid it).
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <sys/resource.h>
#include <zlib.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/hostile_pictures.h"
#include "app/main_window.h"
#include "helpers/drag_rect.h"
#include "helpers/page_surface.h"
#include "page/page_part.h"
#include "platform/graphic.h"
#include "platform/messages.h"
#include "window_bench_main.h"

namespace {
QTemporaryDir& Folder() {
  static QTemporaryDir dir;
  return dir;
}
std::string PathOf(const std::string& name) { return Folder().filePath(QString::fromStdString(name)).toStdString(); }

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The printed file as a whole: its bytes, empty unless it ends where a PDF ends.
QByteArray WrittenPdf(const std::string& pdf) {
  QFile f(QString::fromStdString(pdf));
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = f.readAll();
  return bytes.startsWith("%PDF-") && bytes.trimmed().endsWith("%%EOF") ? bytes : QByteArray();
}

// The masks the PDF's images carry (soft masks and stencil masks; a graphics state's "/SMask /None"
// is none).
int MasksOf(const QByteArray& pdf) {
  return int(pdf.count("/SMask ") - pdf.count("/SMask /None") + pdf.count("/Mask "));
}

// A photo-like row: soft gradients with a little grain, so that the codecs work as on a photo.
void PhotoRow(std::vector<uint8_t>& row, int width, int height, int y, uint32_t& grain) {
  for (int x = 0; x < width; ++x) {
    grain = grain * 1664525u + 1013904223u;
    const int noise = int(grain >> 28) - 8;
    row[size_t(3 * x)] = uint8_t(std::clamp(255 * x / width + noise, 0, 255));
    row[size_t(3 * x + 1)] = uint8_t(std::clamp(255 * y / height + noise, 0, 255));
    row[size_t(3 * x + 2)] = uint8_t(std::clamp(128 + ((x / 97 + y / 89) % 2) * 60 + noise, 0, 255));
  }
}

bool WriteJpegPhoto(const std::string& file, int width, int height) {
  FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) return false;
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, out);
  c.image_width = JDIMENSION(width);
  c.image_height = JDIMENSION(height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(width) * 3);
  uint32_t grain = 1;
  for (int y = 0; y < height; ++y) {
    PhotoRow(row, width, height, y, grain);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return std::fclose(out) == 0;
}

bool WritePngPhoto(const std::string& file, int width, int height) {
  std::vector<uint8_t> idat;
  z_stream z{};
  if (deflateInit(&z, 6) != Z_OK) return false;
  std::vector<uint8_t> row(size_t(width) * 3 + 1, 0), pixels(size_t(width) * 3), buffer(1 << 20);
  uint32_t grain = 1;
  for (int y = 0; y < height; ++y) {
    PhotoRow(pixels, width, height, y, grain);
    row[0] = 1;  // Sub
    for (size_t i = 0; i < pixels.size(); ++i) row[i + 1] = uint8_t(pixels[i] - (i >= 3 ? pixels[i - 3] : 0));
    z.next_in = row.data();
    z.avail_in = uInt(row.size());
    const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = buffer.data();
      z.avail_out = uInt(buffer.size());
      deflate(&z, flush);
      idat.insert(idat.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
    } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
  }
  deflateEnd(&z);
  const std::vector<uint8_t> b = PngFile(uint32_t(width), uint32_t(height), 8, 2, idat);  // 8 bits, RGB
  FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) return false;
  const bool written = std::fwrite(b.data(), 1, b.size(), out) == b.size();
  return std::fclose(out) == 0 && written;
}

// Loads the file as an image object, brings it to Drawn wide and high by its frame, prints the page
// to a PDF file and gives the counters.
// Placed at the page point At when one is given (else where it was loaded). A4 asks that the page
// and the printed sheet be A4, and the print is made once before it is timed (what a process's
// first print pays once, its plugins and memory, is given apart as first_print_cpu_s).
void PrintObject(benchmark::State& state, const std::string& file, int fileW, int fileH, int drawnW, int drawnH,
                 QPoint At = QPoint(-1, -1), bool A4 = false) {
  static TForm1* form = nullptr;
  if (!form) {
    form = CreateBenchWindow();
    form->FillCanvas();
  }
  form->Modified = false;
  form->New1->trigger();
  TMessageRecorderScope rec;
  rec->DefaultAnswer = mrOk;
  PictureDialogHook = [&](const std::string&, const std::string&, const std::string&, int&) { return file; };
  rec->Answer(mrYes);  // Load as Object?
  form->findChild<QAction*>("Loadbmpjpgemf1")->trigger();
  PictureDialogHook = nullptr;
  // The object's frame brought to the size named, as its handles bring it, and let go.
  if (form->ImageCount == 1 && form->aDrag) {
    const QPoint at = At.x() >= 0 ? At : form->Images[0]->pos();
    form->aDrag->setGeometry(QRect(at, QSize(drawnW, drawnH)));
    form->ImageFrameReleased();
  }
  form->RefreshAllImages(nullptr, true);
  QApplication::processEvents();
  // The page is the one named: one object of that picture, drawn at that size.
  const TGraphic* g = form->ImageCount == 1 ? form->Images[0]->Picture.Graphic() : nullptr;
  if (!g || (g->KeptSmaller() ? g->FileWidth : g->Width()) != fileW ||
      (g->KeptSmaller() ? g->FileHeight : g->Height()) != fileH || form->Images[0]->width() != drawnW ||
      form->Images[0]->height() != drawnH || (At.x() >= 0 && form->Images[0]->pos() != At)) {
    const std::string got = !g ? std::to_string(form->ImageCount) + " objects"
                               : std::to_string(g->FileWidth) + " x " + std::to_string(g->FileHeight) + " kept " +
                                     std::to_string(g->Width()) + " x " + std::to_string(g->Height()) + " drawn " +
                                     std::to_string(form->Images[0]->width()) + " x " +
                                     std::to_string(form->Images[0]->height());
    state.SkipWithError(("the object is not the picture drawn at the size named: " + got).c_str());
    return;
  }
  if (A4 && (PageWidth != 794 || PageHeight != 1123)) {
    state.SkipWithError(
        ("the page is not A4 at 96 pixels an inch: " + std::to_string(PageWidth) + " x " + std::to_string(PageHeight))
            .c_str());
    return;
  }
  const double before = PeakMegabytes();
  const std::string pdf = PathOf("print.pdf");
  double cpu = 0;
  const auto print = [&] {
    std::remove(pdf.c_str());
    PictureDialogHook = [&](const std::string&, const std::string&, const std::string&, int& index) {
      index = 1;
      return pdf;
    };
    const double start = CpuSeconds();
    form->Print1->trigger();
    PictureDialogHook = nullptr;
    return CpuSeconds() - start;
  };
  if (A4) state.counters["first_print_cpu_s"] = print();
  for (auto _ : state) cpu += print();
  const QByteArray written = WrittenPdf(pdf);
  if (written.isEmpty()) return state.SkipWithError("no whole PDF was printed");
  const QSizeF sheet = Printer().pageLayout().pageSize().size(QPageSize::Millimeter);
  if (A4 && (std::abs(sheet.width() - 210) > 1 || std::abs(sheet.height() - 297) > 1))
    return state.SkipWithError("the sheet printed is not A4");
  state.counters["masks"] = MasksOf(written);
  state.counters["peak_before_print_MB"] = before;
  state.counters["peak_MB"] = PeakMegabytes();
  state.counters["print_cpu_s"] = cpu / double(state.iterations());
  state.counters["kept_MB"] = double(form->KeptPictureBytes()) / (1 << 20);
  state.counters["printer_dpi"] = Printer().resolution();
  state.counters["pdf_MB"] = double(QFileInfo(QString::fromStdString(pdf)).size()) / (1 << 20);
}

void BM_PrintJpegObject9000x8000Drawn450x400(benchmark::State& state) {
  const std::string file = PathOf("photo.jpg");
  if (!WriteJpegPhoto(file, 9000, 8000)) return state.SkipWithError("the photo was not written");
  PrintObject(state, file, 9000, 8000, 450, 400);
}

void BM_PrintPngObject6000x4000Drawn450x300(benchmark::State& state) {
  const std::string file = PathOf("photo.png");
  if (!WritePngPhoto(file, 6000, 4000)) return state.SkipWithError("the photo was not written");
  PrintObject(state, file, 6000, 4000, 450, 300);
}

// The photo page's object: drawn 600 x 450 from page point (96, 96), 7,500 x 5,625 printer dots.
const QPoint PhotoAt(96, 96);
constexpr int PhotoW = 2400, PhotoH = 1800, PhotoDrawnW = 600, PhotoDrawnH = 450;

const std::string& PhotoFile() {
  static const std::string file = [] {
    const std::string name = PathOf("photo2400.jpg");
    return WriteJpegPhoto(name, PhotoW, PhotoH) ? name : std::string();
  }();
  return file;
}

void BM_PrintJpegObject2400x1800Drawn600x450OnA4(benchmark::State& state) {
  if (PhotoFile().empty()) return state.SkipWithError("the photo was not written");
  PrintObject(state, PhotoFile(), PhotoW, PhotoH, PhotoDrawnW, PhotoDrawnH, PhotoAt, true);
}

// Qt's writer: the picture read from the photo's file and drawn with QPainter::drawImage into the
// printer rectangle the object prints in, on an A4 sheet of a high-resolution QPrinter printing to
// a PDF file.
void BM_QtPdfWriterJpeg2400x1800Drawn600x450OnA4(benchmark::State& state) {
  if (PhotoFile().empty()) return state.SkipWithError("the photo was not written");
  const QString file = QString::fromStdString(PhotoFile());
  if (QImageReader(file).size() != QSize(PhotoW, PhotoH)) return state.SkipWithError("the photo is not 2400 x 1800");
  const std::string pdf = PathOf("qt.pdf");
  double cpu = 0;
  int dpi = 0;
  QSizeF sheet;
  const auto write = [&] {
    std::remove(pdf.c_str());
    const double start = CpuSeconds();
    {
      QPrinter printer(QPrinter::HighResolution);
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(QString::fromStdString(pdf));
      printer.setPageSize(QPageSize(QPageSize::A4));
      printer.setFullPage(true);
      dpi = printer.resolution();
      sheet = printer.pageLayout().pageSize().size(QPageSize::Millimeter);
      const QImage picture(file);
      QPainter painter(&printer);
      const auto dots = [dpi](int pagePixels) { return pagePixels * dpi / 96; };
      painter.drawImage(QRect(dots(PhotoAt.x()), dots(PhotoAt.y()), dots(PhotoDrawnW), dots(PhotoDrawnH)), picture);
      painter.end();
    }
    return CpuSeconds() - start;
  };
  // Made once before it is timed, as the object's print is.
  state.counters["first_print_cpu_s"] = write();
  for (auto _ : state) cpu += write();
  const QByteArray written = WrittenPdf(pdf);
  if (written.isEmpty()) return state.SkipWithError("no whole PDF was written");
  if (std::abs(sheet.width() - 210) > 1 || std::abs(sheet.height() - 297) > 1)
    return state.SkipWithError("the sheet written is not A4");
  state.counters["masks"] = MasksOf(written);
  state.counters["print_cpu_s"] = cpu / double(state.iterations());
  state.counters["printer_dpi"] = dpi;
  state.counters["pdf_MB"] = double(written.size()) / (1 << 20);
}
}  // namespace

BENCHMARK(BM_PrintJpegObject2400x1800Drawn600x450OnA4)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_QtPdfWriterJpeg2400x1800Drawn600x450OnA4)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PrintJpegObject9000x8000Drawn450x400)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PrintPngObject6000x4000Drawn450x300)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) { return RunWindowBenchmarks(argc, argv); }
