// Printing the page to a PDF file, rendered again by poppler's pdftoppm: the page's ink lands at
// its physical size and place on the sheet (from the printable area's corner) for A4 and A5 in
// both orientations with margins; the preview's sizes and its window answered by the test; the
// orientation question; the state a print puts back; the printer set-up command.
#include <sys/stat.h>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <random>

#include "platform/font_unicode.h"
#include "app/main_window.h"
#include "app/print_preview.h"
#include "codecs/test_gif_support.h"
#include "cad/engine.h"
#include "cad/figure.h"
#include "cad/mapping.h"
#include "cad/node_layout.h"
#include "dialogs/page_setup_dialog.h"
#include "helpers/page_surface.h"
#include "main_window_fixture.h"
#include "pdf_images.h"
#include "platform/bitmap.h"
#include "platform/metafile.h"
#include "platform/streams.h"
#include "support/hatch_period.h"
#include "text/page_geometry.h"

namespace {

struct PrintingTest : MainWindowFixture {
  // A started window with an A4 portrait page, printing on A4 with margins of 10 mm.
  TForm1* StartA4Page() {
    TForm1* form = CreateStartupWindows();
    PageSetupDialog->SetPageStyle(1);
    PageSetupDialog->SetUpPage(nullptr, false, 1);
    Printer().setPageSize(QPageSize(QPageSize::A4));
    Printer().setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    return form;
  }
  void TearDown() override {
    Printer().setPageOrientation(QPageLayout::Portrait);
    MainWindowFixture::TearDown();
  }
};

constexpr int RenderDpi = 150;
// Within one pixel of the render (and the rounding of its arithmetic).
constexpr double OnePixel = 1.001;

// The first page of a PDF rendered by pdftoppm at RenderDpi; null when that failed.
QImage RenderPdf(const std::string& pdf) {
  const QString base = QString::fromStdString(pdf) + ".render";
  QProcess p;
  p.start("/usr/bin/pdftoppm", {"-r", QString::number(RenderDpi), "-png", "-singlefile", "-aa", "no", "-aaVector", "no",
                                QString::fromStdString(pdf), base});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return QImage();
  return QImage(base + ".png").convertToFormat(QImage::Format_RGB32);
}

// The bounding box of the pixels that Match, as (left, top, right, bottom) exclusive; empty
// when there are none.
template <typename F>
TRect InkBox(const QImage& img, F Match) {
  TRect r(img.width(), img.height(), -1, -1);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (Match(img.pixel(x, y)))
        r = TRect(std::min(r.Left, x), std::min(r.Top, y), std::max(r.Right, x + 1), std::max(r.Bottom, y + 1));
  return r.Right < 0 ? TRect() : r;
}
bool IsRed(QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; }
bool IsBlue(QRgb p) { return qBlue(p) > 200 && qRed(p) < 60 && qGreen(p) < 60; }
bool IsDark(QRgb p) { return qRed(p) < 100 && qGreen(p) < 100 && qBlue(p) < 100; }
bool IsWhite(QRgb p) { return qRed(p) > 235 && qGreen(p) > 235 && qBlue(p) > 235; }

// A page pixel position (screen 96 pixels per inch) on the rendered sheet, from the printable
// area's corner (offset in printer pixels at dpi).
double OnSheet(int offset, int dpi, double pagePixels) {
  return (double(offset) / dpi + pagePixels / 96.0) * RenderDpi;
}

// A solid picture file placed on the page as picture 0. Its bottom-left pixel is white, the
// colour a transparent picture leaves out.
void PlacePicture(TForm1* form, const std::string& name, QColor colour, const TRect& r) {
  QImage img(r.Width(), r.Height(), QImage::Format_RGB32);
  img.fill(colour);
  img.setPixel(0, r.Height() - 1, qRgb(255, 255, 255));
  ASSERT_TRUE(img.save(QString::fromStdString(name), "BMP"));
  Pictures[0] = TPictureRec();
  Pictures[0].SetName(name);
  Pictures[0].Rect = TStoredRect::From(r);
  form->PictureCount = 1;
}

// A solid image object over the page rectangle r, its bottom-left pixel white.
TSizeChangedImage* PlaceImageObject(TForm1* form, QColor colour, const TRect& r) {
  auto* image = new TSizeChangedImage(form->ScrollBox1->widget());
  image->setGeometry(r.Left, r.Top, r.Width(), r.Height());
  auto bitmap = std::make_unique<TBitmap>(r.Width(), r.Height());
  bitmap->Image().fill(colour);
  // Its bottom-left pixel white: with Transparent Images on, the colour left out.
  bitmap->Image().setPixel(0, r.Height() - 1, qRgb(255, 255, 255));
  image->Picture.SetGraphic(std::move(bitmap));
  form->Images[0] = image;
  form->ImageRecs[0] = TImageObjectRec();
  form->ImageRecs[0].Rect = TStoredRect::From(r);
  form->ImageCount = 1;
  return image;
}

void ClearTables(TForm1* form) {
  form->PictureCount = 0;
  Pictures[0] = TPictureRec();
  form->ImageCount = 0;
  delete form->Images[0];
  form->Images[0] = nullptr;
}

// The whole page as File > Save All As Graphic writes it as a PNG file, read back; null when none
// was written.
QImage ExportedPage(TForm1* form, const std::string& png) {
  PictureDialogHook = [png](const std::string&, const std::string&, const std::string&, int& index) {
    index = 7;
    return png;
  };
  form->SaveAllAsbmp1->trigger();
  return QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
}

// The sheet File > Print Preview shows (closed without printing) and its scale, sheet pixels per
// page pixel; null when no preview was shown.
QImage PreviewedSheet(TForm1* form, double& scale) {
  QImage sheet;
  scale = 0;
  PrintPreviewHook = [&](TPrintPreview& w) {
    sheet = w.SheetBitmap->Image().convertToFormat(QImage::Format_RGB32);
    scale = double(w.SheetPageRect.Right) / PageWidth;
    return int(QDialog::Rejected);
  };
  form->PrintPreview1->trigger();
  PrintPreviewHook = nullptr;
  return sheet;
}

// Answers the PDF file dialog of the next print with name.
void AnswerPdf(const std::string& name, int* asked = nullptr) {
  PictureDialogHook = [name, asked](const std::string& title, const std::string&, const std::string& filter, int&) {
    EXPECT_EQ(title, "Korvalis V - Print to File");
    EXPECT_EQ(filter, "PDF Document (*.pdf)|*.pdf");
    if (asked) ++*asked;
    return name;
  };
}

TEST(PreviewSizes, ShrinkUntilTheSheetFitsTheScreen) {
  struct Case {
    int dpi, paperW, paperH, screenW, screenH;
    int steps, width, height;
  };
  const Case cases[] = {
      {600, 4960, 7016, 1280, 1024, 26, 611, 864},  // A4 at 600 dpi
      {600, 4960, 7016, 4000, 3000, 0, 794, 1123},  // fits: full size, scale 1
      {0, 2480, 3508, 1280, 1024, 26, 611, 864},    // no resolution reported: 300 dpi, no hang
  };
  for (const Case& c : cases) {
    const TPreviewSizes s = ComputePreviewSizes(96, c.dpi, c.dpi, c.paperW, c.paperH, c.screenW, c.screenH);
    EXPECT_EQ(s.ShrinkSteps, c.steps) << c.paperW;
    EXPECT_EQ(int(std::nearbyint(s.W)), c.width);
    EXPECT_EQ(int(std::nearbyint(s.H)), c.height);
    EXPECT_NEAR(s.Scale, double(c.width) / (c.paperW * 96.0 / (c.dpi ? c.dpi : 300)), 0.002);
  }
}

TEST_F(PrintingTest, PageRectanglesToPrinterPixels) {
  TForm1* form = CreateStartupWindows();
  struct Case {
    int dpi;
    TRect page, printer;
  };
  const Case cases[] = {
      {600, TRect(0, 0, 794, 1123), TRect(0, 0, 4963, 7019)},  // A4 portrait at 96 ppi
      {600, TRect(96, 48, 192, 96), TRect(600, 300, 1200, 600)},
      {300, TRect(-1, -1, 2, 2), TRect(-3, -3, 6, 6)},
  };
  for (const Case& c : cases) {
    TRect r;
    form->PageRectToPrinter(c.dpi, c.dpi, c.page, r);
    EXPECT_EQ(r, c.printer);
  }
  TRect s;
  form->ScaleRect(TRect(10, 20, 110, 70), s, 0.5);
  EXPECT_EQ(s, TRect(5, 10, 55, 35));
}

// A filled black rectangle figure over the page rectangle r.
void AddFilledRectangle(const TRect& r) {
  const TMappingRec map = Figures->GetMapping();
  auto f = std::make_unique<TRealFig>(Figures);
  f->Kind = 5;
  f->PenColor = clBlack;
  f->BrushColor = clBlack;
  f->BrushStyle = 0;
  f->SetNodePoint(0, {double(ScreenToWorldX(map, r.Left)), double(ScreenToWorldY(map, r.Top)), 0});
  f->SetNodePoint(2, {double(ScreenToWorldX(map, r.Right)), double(ScreenToWorldY(map, r.Bottom)), 0});
  f->NodeCountUsed = 3;
  UpdateFigurePoints(*f);
  ArrangePage([&] { Figures->AddFigure(f.get()); });
}

bool IsGreen(QRgb p) { return qGreen(p) > 100 && qRed(p) < 60 && qBlue(p) < 60; }

// A page box (page pixels, exclusive) on the sheet rendered at RenderDpi, when the page lies at
// the sheet's corner.
TRect PageBoxOnSheet(const TRect& r) {
  auto at = [](int px) { return int(std::lround(px * RenderDpi / 96.0)); };
  return TRect(at(r.Left), at(r.Top), at(r.Right), at(r.Bottom));
}

void ExpectBoxNear(const TRect& printed, const TRect& exported, double tolerance, const std::string& what) {
  const TRect want = PageBoxOnSheet(exported);
  EXPECT_NEAR(printed.Left, want.Left, tolerance) << what;
  EXPECT_NEAR(printed.Top, want.Top, tolerance) << what;
  EXPECT_NEAR(printed.Right, want.Right, tolerance) << what;
  EXPECT_NEAR(printed.Bottom, want.Bottom, tolerance) << what;
}

// The printed PDF holds the page as Save All As Graphic writes it: every layer at the same place
// (within a pixel of the render), nothing cut off at the right or bottom edge, on a sheet of the
// paper chosen in the page settings, whatever paper and margins the printer object had.
TEST_F(PrintingTest, PrintedPageMatchesTheExportedPage) {
  TForm1* form = CreateStartupWindows();
  ASSERT_NE(Figures, nullptr);
  struct Case {
    int pageStyle;
    QPageSize::PageSizeId paper;
    bool landscape;
  };
  const Case cases[] = {
      {1, QPageSize::A4, false},
      {0, QPageSize::A4, true},
      {3, QPageSize::A5, false},
      {2, QPageSize::A5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pageStyle);
    PageSetupDialog->SetPageStyle(c.pageStyle);
    PageSetupDialog->SetUpPage(nullptr, false, 1);
    ArrangePage([&] { Figures->Clear(); });
    QPrinter& printer = Printer();
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(10, 15, 10, 15), QPageLayout::Millimeter);
    const TRect picture(100, 120, 196, 168);  // one inch by half an inch
    const TRect object(250, 40, 298, 88);     // half an inch square
    const TRect figure(96, 300, 192, 348);
    // A picture on the page's bottom-right corner.
    const TRect corner(PageWidth - 30, PageHeight - 24, PageWidth - 2, PageHeight - 2);
    PlacePicture(form, AppDir() + "red.bmp", Qt::red, picture);
    PlaceImageObject(form, Qt::blue, object);
    {
      QImage img(corner.Width(), corner.Height(), QImage::Format_RGB32);
      img.fill(QColor(0, 160, 0));
      img.setPixel(0, corner.Height() - 1, qRgb(255, 255, 255));
      ASSERT_TRUE(img.save(QString::fromStdString(AppDir() + "green.bmp"), "BMP"));
      Pictures[1] = TPictureRec();
      Pictures[1].SetName(AppDir() + "green.bmp");
      Pictures[1].Rect = TStoredRect::From(corner);
      form->PictureCount = 2;
    }
    AddFilledRectangle(figure);
    form->RefreshAllImages(nullptr, true);
    // The page as exported.
    const QImage exported = ExportedPage(form, AppDir() + "exported" + std::to_string(c.pageStyle) + ".png");
    ASSERT_FALSE(exported.isNull());
    ASSERT_EQ(exported.size(), QSize(PageWidth, PageHeight));
    // Printed; a landscape page asks to turn the printer.
    const std::string pdf = AppDir() + "page" + std::to_string(c.pageStyle) + ".pdf";
    int asked = 0;
    AnswerPdf(pdf, &asked);
    rec->Clear();
    if (c.landscape) rec->Answer(mrOk);
    form->Print1->trigger();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(rec->Messages().size(), c.landscape ? 1u : 0u);
    // A new file with the usual permissions; nothing left beside it.
    struct stat st {};
    ASSERT_EQ(stat(pdf.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(QDir(QString::fromStdString(AppDir())).entryList({"*.pdf.??????"}, QDir::Files), QStringList());
    const QImage sheet = RenderPdf(pdf);
    ASSERT_FALSE(sheet.isNull()) << pdf;
    // The sheet is the chosen paper in the page's orientation.
    QSizeF mm = QPageSize(c.paper).size(QPageSize::Millimeter);
    if (c.landscape) mm.transpose();
    EXPECT_NEAR(sheet.width(), mm.width() / 25.4 * RenderDpi, 1.5);
    EXPECT_NEAR(sheet.height(), mm.height() / 25.4 * RenderDpi, 1.5);
    // Each layer where the export has it.
    ExpectBoxNear(InkBox(sheet, IsRed), InkBox(exported, IsRed), OnePixel, "picture");
    ExpectBoxNear(InkBox(sheet, IsBlue), InkBox(exported, IsBlue), OnePixel, "image object");
    ExpectBoxNear(InkBox(sheet, IsGreen), InkBox(exported, IsGreen), OnePixel, "corner picture");
    const TRect around(figure.Left - 10, figure.Top - 10, figure.Right + 10, figure.Bottom + 10);
    const TRect onSheet = PageBoxOnSheet(around);
    const TRect printedFigure =
        InkBox(sheet.copy(onSheet.Left, onSheet.Top, onSheet.Width(), onSheet.Height()), IsDark);
    const TRect exportedFigure =
        InkBox(exported.copy(around.Left, around.Top, around.Width(), around.Height()), IsDark);
    ASSERT_GT(printedFigure.Right, 0);
    ASSERT_GT(exportedFigure.Right, 0);
    // The figure's one-pixel outline is drawn at the printer's resolution: within the width of
    // one page pixel.
    ExpectBoxNear(TRect(printedFigure.Left + onSheet.Left, printedFigure.Top + onSheet.Top,
                        printedFigure.Right + onSheet.Left, printedFigure.Bottom + onSheet.Top),
                  TRect(exportedFigure.Left + around.Left, exportedFigure.Top + around.Top,
                        exportedFigure.Right + around.Left, exportedFigure.Bottom + around.Top),
                  RenderDpi / 96.0 + 0.01, "figure");
    ClearTables(form);
    Pictures[1] = TPictureRec();
  }
}

// Only the page prints: a figure dragged off the page stays off the paper even where the paper
// reaches further than the page (a landscape page printed, by the user's choice, on a portrait
// sheet).
TEST_F(PrintingTest, NothingBeyondThePageEdgesPrints) {
  TForm1* form = CreateStartupWindows();
  ASSERT_NE(Figures, nullptr);
  PageSetupDialog->SetPageStyle(2);  // A5 landscape, 794 x 559
  PageSetupDialog->SetUpPage(nullptr, false, 1);
  Printer().setPageOrientation(QPageLayout::Portrait);
  const TRect inside(100, 400, 200, 450), below(100, 620, 200, 680);
  AddFilledRectangle(inside);
  AddFilledRectangle(below);
  const std::string pdf = AppDir() + "beyond.pdf";
  AnswerPdf(pdf);
  rec->Answer(mrIgnore);
  form->Print1->trigger();
  ASSERT_EQ(rec->Messages().size(), 1u);
  const QImage sheet = RenderPdf(pdf);
  ASSERT_FALSE(sheet.isNull());
  ASSERT_LT(sheet.width(), sheet.height());
  const TRect in = PageBoxOnSheet(inside), out = PageBoxOnSheet(below);
  EXPECT_GT(InkBox(sheet.copy(in.Left, in.Top, in.Width(), in.Height()), IsDark).Right, 0);
  EXPECT_EQ(InkBox(sheet.copy(out.Left - 5, out.Top - 5, out.Width() + 10, out.Height() + 10), IsDark), TRect());
}

// The text of a printed worksheet read back by poppler's pdftotext: each symbol-font cell reads as
// the character the page shows (Greek letters, arrows, "less or equal", infinity, the minus sign,
// and the relations and primes of the program's own two fonts), not as the Latin letter of its
// byte.
TEST_F(PrintingTest, PrintedTextReadsAsThePageShowsIt) {
  TForm1* form = StartA4Page();
  const QStringList lines = {QString::fromUtf8("v = \u0394s / \u0394t"),
                             QString::fromUtf8("\u03BB = v / f, \u03C9 = 2\u03C0f, T \u2192 \u221E when f \u2192 0, "
                                               "\u03B1 \u2264 90\u00B0"),
                             QString::fromUtf8("x = \u22123 \u00B1 \u221A4, \u2202y/\u2202x \u2260 \u03A3"),
                             QString::fromUtf8("f \u21A6 g, a \u226A b, y\u2034")};
  QGuiApplication::clipboard()->setText(lines.join('\n'));
  form->UpdateEditButtons();
  ASSERT_TRUE(form->Paste1->isEnabled());
  form->Paste1->trigger();
  ASSERT_EQ(form->CharFonts[5]->Name, "Symbol");  // the Delta
  // The symbol cells as pasted ("Symbol"), then in the family the font lists show for it, which a
  // user may pick by that name (with its foundry, as the lists name it).
  const QString drawnAs = QFontInfo(QFont("Symbol")).family();
  ASSERT_TRUE(drawnAs.contains("Symbol")) << drawnAs.toStdString();
  QString bare = drawnAs;
  bare.truncate(bare.indexOf(" [") > 0 ? bare.indexOf(" [") : bare.size());
  for (const std::string& family : {std::string("Symbol"), drawnAs.toStdString(), bare.toStdString()}) {
    SCOPED_TRACE(family);
    for (auto& font : form->CharFonts)
      if (font && IsSymbolFontFamily(font->Name)) font->Name = family;
    const std::string pdf = AppDir() + "worksheet.pdf";
    AnswerPdf(pdf);
    form->Print1->trigger();
    QProcess p;
    p.start("/usr/bin/pdftotext", {"-enc", "UTF-8", QString::fromStdString(pdf), "-"});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0);
    QString text = QString::fromUtf8(p.readAllStandardOutput());
    text.remove(QRegularExpression("\\s"));
    for (QString line : lines) {
      line.remove(QRegularExpression("\\s"));
      EXPECT_TRUE(text.contains(line)) << line.toStdString() << "\nin: " << text.toStdString();
    }
  }
}

// An image object wholly off the page (dragged beyond its edge) leaves nothing in the printed
// file: the PDF is no larger than the one printed without it, where a copy of its noise brought to
// the printer's size would add hundreds of kilobytes.
TEST_F(PrintingTest, ImageObjectOffThePageAddsNothingToThePrint) {
  TForm1* form = StartA4Page();
  const std::string bare = AppDir() + "bare.pdf", off = AppDir() + "off.pdf";
  AnswerPdf(bare);
  form->Print1->trigger();
  TSizeChangedImage* image = PlaceImageObject(form, Qt::blue, TRect(PageWidth + 40, 200, PageWidth + 160, 290));
  auto* bitmap = dynamic_cast<TBitmap*>(image->Picture.Graphic());
  ASSERT_NE(bitmap, nullptr);
  std::mt19937 rng(1);
  QImage& pixels = bitmap->Image();
  for (int y = 0; y < pixels.height(); ++y)
    for (int x = 0; x < pixels.width(); ++x) pixels.setPixel(x, y, 0xFF000000u | (rng() & 0xFFFFFF));
  AnswerPdf(off);
  form->Print1->trigger();
  EXPECT_TRUE(rec->Messages().empty());
  const qint64 bareSize = QFileInfo(QString::fromStdString(bare)).size(),
               offSize = QFileInfo(QString::fromStdString(off)).size();
  ASSERT_GT(bareSize, 0);
  EXPECT_LT(offSize, bareSize + 2048);
  ClearTables(form);
}

// An image object prints its picture's own pixels when the printer's share of the page holds more
// dots than the picture has (the printer enlarges it), and the picture brought down
// to the printed size where it has more pixels than that: the PDF holds no more pixels than either,
// and the left (red) and right (blue) halves of the picture land where the exported page has them.
TEST_F(PrintingTest, ImageObjectsPrintNoMorePixelsThanThePictureOrThePrinterHolds) {
  TForm1* form = StartA4Page();
  const TRect object(96, 96, 192, 168);  // one inch by three quarters: 1200 x 900 at 1200 dpi
  struct Case {
    QSize picture, printed;
  };
  const Case cases[] = {
      {{200, 150}, {200, 150}},     // fewer pixels than the printer's share: as they are
      {{2400, 1800}, {1200, 900}},  // more: brought down to the printed size
      {{1800, 300}, {1200, 300}},   // more along one side only: brought down along that side
  };
  ASSERT_EQ(Printer().resolution(), 1200);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture.width());
    TSizeChangedImage* image = PlaceImageObject(form, Qt::red, object);
    auto bitmap = std::make_unique<TBitmap>(c.picture.width(), c.picture.height());
    bitmap->Image().fill(Qt::red);
    QPainter(&bitmap->Image()).fillRect(c.picture.width() / 2, 0, c.picture.width(), c.picture.height(), Qt::blue);
    image->Picture.SetGraphic(std::move(bitmap));
    form->RefreshAllImages(nullptr, true);
    const QImage page = form->MainImage->Bitmap().Image().convertToFormat(QImage::Format_RGB32);
    const std::string pdf = AppDir() + "sizes" + std::to_string(c.picture.width()) + ".pdf";
    AnswerPdf(pdf);
    form->Print1->trigger();
    EXPECT_TRUE(rec->Messages().empty());
    EXPECT_EQ(PdfImageSizes(pdf), std::vector<QSize>{c.printed});
    const QImage sheet = RenderPdf(pdf);
    ASSERT_FALSE(sheet.isNull());
    // The PDF writer stores pictures as JPEG, whose colour subsampling blurs the edge between the
    // halves over two picture pixels: one and a half pixels of the render at 200 pixels an inch.
    ExpectBoxNear(InkBox(sheet, IsRed), InkBox(page, IsRed), 2.5, "left half");
    ExpectBoxNear(InkBox(sheet, IsBlue), InkBox(page, IsBlue), 2.5, "right half");
    ClearTables(form);
  }
}

TEST_F(PrintingTest, FiguresAndTextPrintAtThePagesScale) {
  TForm1* form = StartA4Page();
  QPrinter& printer = Printer();
  ASSERT_NE(Figures, nullptr);
  // A filled black rectangle from page pixel (96, 192) to (192, 240).
  const TMappingRec map = Figures->GetMapping();
  auto f = std::make_unique<TRealFig>(Figures);
  f->Kind = 5;
  f->PenColor = clBlack;
  f->BrushColor = clBlack;
  f->BrushStyle = 0;
  f->SetNodePoint(0, {double(ScreenToWorldX(map, 96)), double(ScreenToWorldY(map, 192)), 0});
  f->SetNodePoint(2, {double(ScreenToWorldX(map, 192)), double(ScreenToWorldY(map, 240)), 0});
  f->NodeCountUsed = 3;
  UpdateFigurePoints(*f);
  ArrangePage([&] { Figures->AddFigure(f.get()); });
  // Some text far from the figure.
  form->CurrentI = 1;
  ArrangePage([&] { form->InsertChar(nullptr, nullptr, false, form->MainFont(), 0, 'W'); });
  const TPoint anchor = form->CharPositions[1];
  // The figure's ink on the page at 100 %.
  form->RefreshAllImages(nullptr, true);
  const QImage page = form->MainImage->Bitmap().Image().convertToFormat(QImage::Format_RGB32);
  const TRect onPage = InkBox(page.copy(80, 180, 130, 80), IsDark);
  ASSERT_GT(onPage.Right, 0);
  // At another zoom level: printing puts it back and the document is not changed by it.
  Figures->SetZoomLevel(6);
  form->Modified = false;
  form->FileModified = false;
  const std::string pdf = AppDir() + "figures.pdf";
  AnswerPdf(pdf);
  form->tbPrint->click();
  EXPECT_EQ(Figures->ZoomLevel(), 6);
  EXPECT_FALSE(form->Modified);
  EXPECT_FALSE(form->FileModified);
  EXPECT_EQ(SelectionRect, TRect(0, 0, 0, 0));
  const QImage sheet = RenderPdf(pdf);
  ASSERT_FALSE(sheet.isNull());
  const TPrinterValues v = ReadPrinterValues(printer);
  auto X = [&](double px) { return OnSheet(v.OffX, v.DpiX, px); };
  auto Y = [&](double px) { return OnSheet(v.OffY, v.DpiY, px); };
  // The figure's ink at its physical size and place on the sheet.
  const TRect figureArea(int(X(80)), int(Y(180)), int(X(210)), int(Y(260)));
  const TRect ink =
      InkBox(sheet.copy(figureArea.Left, figureArea.Top, figureArea.Width(), figureArea.Height()), IsDark);
  EXPECT_NEAR(ink.Left + figureArea.Left, X(80 + onPage.Left), 1.5);
  EXPECT_NEAR(ink.Top + figureArea.Top, Y(180 + onPage.Top), 1.5);
  EXPECT_NEAR(ink.Right + figureArea.Left, X(80 + onPage.Right), 1.5);
  EXPECT_NEAR(ink.Bottom + figureArea.Top, Y(180 + onPage.Bottom), 1.5);
  // The character's ink sits on its baseline, right of its anchor.
  const int ax = int(X(anchor.X)), ay = int(Y(anchor.Y));
  const TRect glyph = InkBox(sheet.copy(ax - 30, ay - 60, 90, 90), IsDark);
  ASSERT_GT(glyph.Right, 0);
  EXPECT_LE(std::abs(glyph.Bottom - 60), 3);
}

TEST_F(PrintingTest, OrientationQuestionAndNoPrinter) {
  TForm1* form = CreateStartupWindows();
  PageSetupDialog->SetPageStyle(0);  // A4 landscape
  PageSetupDialog->SetUpPage(nullptr, false, 1);
  QPrinter& printer = Printer();
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageOrientation(QPageLayout::Portrait);
  // Cancel: nothing is asked for and nothing is printed.
  rec->Answer(mrCancel);
  form->Print1->trigger();
  ASSERT_EQ(rec->Messages().size(), 1u);
  EXPECT_EQ(
      rec->Messages()[0].Text.rfind("Your printer is currently set to portrait \rbut your page is in landscape", 0),
      0u);
  EXPECT_EQ(rec->Messages()[0].HelpCtx, 90);
  EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);
  EXPECT_TRUE(form->tbPrint->isEnabled());
  // OK turns the printer and prints.
  rec->Clear();
  rec->Answer(mrOk);
  const std::string pdf = AppDir() + "turned.pdf";
  AnswerPdf(pdf);
  form->Print1->trigger();
  EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
  const QImage sheet = RenderPdf(pdf);
  ASSERT_FALSE(sheet.isNull());
  EXPECT_GT(sheet.width(), sheet.height());
  // Without a printer the commands only say so.
  rec->Clear();
  PrinterPresent = false;
  form->Print1->trigger();
  form->SetupPrinter1->trigger();
  PrinterPresent = true;
  EXPECT_EQ(rec->Texts(),
            (std::vector<std::string>{
                "No default printer installed. Please select a default printer\rand restart the application.",
                "Default Printer not set. To avoid this message install HP Laser Jet III\rprinter from your "
                "Windows disk even though you do not need it"}));
  // With one, set-up shows the print dialog (answered here); the check alone shows nothing.
  rec->Clear();
  int dialogs = 0;
  PrinterDialogHook = [&dialogs](QPrinter&) { return ++dialogs > 0; };
  form->SetupPrinter1->trigger();
  form->SetupPrinter1Click(nullptr);
  EXPECT_EQ(dialogs, 1);
  EXPECT_TRUE(rec->Texts().empty());
}

TEST_F(PrintingTest, SetUpPrinterIsAPageSetUpThatPrintsNothing) {
  TForm1* form = StartA4Page();
  PrinterDialogHook = nullptr;
  QString shown;
  QStringList buttons;
  QTimer::singleShot(200, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    shown = modal->metaObject()->className();
    if (qobject_cast<QPageSetupDialog*>(modal)) shown = "QPageSetupDialog";
    for (QPushButton* b : modal->findChildren<QPushButton*>())
      if (b->isVisible()) buttons << b->text().remove('&');
    static_cast<QDialog*>(modal)->reject();
  });
  form->SetupPrinter1->trigger();
  EXPECT_EQ(shown, "QPageSetupDialog");
  EXPECT_FALSE(buttons.contains("Print")) << buttons.join(",").toStdString();
}

// Print to a PDF file through the file dialog as the user answers it: each print shows the dialog
// titled as before on the folder of the last printed file with no name filled in; a name typed
// without its extension gets ".pdf"; Cancel prints nothing.
TEST_F(PrintingTest, PrintToFileAsksInTheFileDialogOnTheLastFolder) {
  TForm1* form = StartA4Page();
  PictureDialogHook = nullptr;
  AddFilledRectangle(TRect(96, 300, 192, 348));
  const QString folder = QDir(QString::fromStdString(AppDir())).absolutePath();
  Printer().setOutputFileName(folder + "/earlier.pdf");
  struct Seen {
    QString Title, Directory, NameShown;
  };
  // Answers the next file dialog by typing Typed into its name field and pressing Return, or with
  // Cancel when Typed is empty.
  auto answer = [](Seen& seen, const QString& Typed) {
    QTimer::singleShot(200, [&seen, Typed] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      seen.Title = dialog->windowTitle();
      seen.Directory = dialog->directory().absolutePath();
      auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
      if (!edit) return dialog->reject();
      seen.NameShown = edit->text();
      if (Typed.isEmpty()) {
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        if (buttons && buttons->button(QDialogButtonBox::Cancel)) return buttons->button(QDialogButtonBox::Cancel)->click();
        return dialog->reject();
      }
      QTest::keyClicks(edit, Typed);
      QTest::keyClick(edit, Qt::Key_Return);
    });
  };
  const std::string first = folder.toStdString() + "/first.pdf", second = folder.toStdString() + "/second.pdf";
  Seen one, two, three;
  answer(one, "first.pdf");
  form->Print1->trigger();
  EXPECT_EQ(one.Title, "Korvalis V - Print to File");
  EXPECT_EQ(one.Directory, folder);
  EXPECT_TRUE(FileExists(first));
  answer(two, "second");
  form->Print1->trigger();
  EXPECT_EQ(two.Title, "Korvalis V - Print to File");
  EXPECT_EQ(two.Directory, folder);
  EXPECT_EQ(two.NameShown, "");
  EXPECT_TRUE(FileExists(second));
  EXPECT_EQ(FileSizeOf(second), FileSizeOf(first));
  std::remove(second.c_str());
  answer(three, "");
  form->Print1->trigger();
  EXPECT_EQ(three.Directory, folder);
  EXPECT_EQ(three.NameShown, "");
  EXPECT_FALSE(FileExists(second));
  EXPECT_TRUE(rec->Messages().empty());
}

TEST_F(PrintingTest, PreviewShowsTheSheetAndPrintsOnlyWhenAsked) {
  TForm1* form = StartA4Page();
  QPrinter& printer = Printer();
  PlacePicture(form, AppDir() + "red.bmp", Qt::red, TRect(100, 120, 196, 168));
  PlaceImageObject(form, Qt::blue, TRect(250, 40, 346, 136));
  struct Case {
    const char* how;
    bool prints;
  };
  for (const Case& c : {Case{"cancel", false}, Case{"escape", false}, Case{"print", true}}) {
    const std::string pdf = AppDir() + "preview-" + c.how + ".pdf";
    int asked = 0;
    AnswerPdf(pdf, &asked);
    TRect page, printable;
    QImage sheet;
    std::string title;
    PrintPreviewHook = [&](TPrintPreview& w) {
      EXPECT_EQ(PrintPreview, &w);
      title = w.windowTitle().toStdString();
      page = w.SheetPageRect;
      printable = w.SheetPrintableRect;
      sheet = w.SheetBitmap->Image().convertToFormat(QImage::Format_RGB32);
      EXPECT_EQ(w.width(), sheet.width() + 20);
      EXPECT_EQ(w.OKBtn->y(), sheet.height() + w.SheetTop + 5);
      EXPECT_EQ(w.OKBtn->text(), "&Print");
      if (std::string(c.how) == "escape") {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&w, &esc);
        return w.result();
      }
      return std::string(c.how) == "print" ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    form->PrintPreview1->trigger();
    EXPECT_EQ(PrintPreview, nullptr);
    EXPECT_EQ(title, "Korvalis V: Print Preview");
    EXPECT_EQ(asked, c.prints ? 1 : 0) << c.how;
    EXPECT_EQ(FileExists(pdf), c.prints) << c.how;
    // The sheet: the page from its corner, the printable area inside the margins.
    const TPrinterValues v = ReadPrinterValues(printer);
    QSize screen = QGuiApplication::primaryScreen()->size();
    const TPreviewSizes s =
        ComputePreviewSizes(96, v.DpiX, v.DpiY, v.PaperWidth, v.PaperHeight, screen.width(), screen.height());
    EXPECT_EQ(sheet.size(), QSize(int(std::nearbyint(s.W)), int(std::nearbyint(s.H))));
    EXPECT_EQ(page, TRect(0, 0, int(std::nearbyint(PageWidth * s.Scale)), int(std::nearbyint(PageHeight * s.Scale))));
    EXPECT_NEAR(printable.Left, std::nearbyint(v.OffX * s.Scale * s.sx), 1.0);
    // The picture in the preview's scale, and the object's red name label in its centre.
    const TRect red = InkBox(sheet.copy(0, 0, sheet.width(), int(100 * s.Scale)), IsRed);
    const TRect blue = InkBox(sheet, IsBlue);
    EXPECT_NEAR(blue.Left, 250 * s.Scale, 1.5);
    EXPECT_NEAR(blue.Top, 40 * s.Scale, 1.5);
    EXPECT_GT(red.Right, 0) << "label";
    EXPECT_GT(red.Left, blue.Left);
    EXPECT_LT(red.Right, blue.Right);
  }
  ClearTables(form);
}

// Image objects are children of the page image: their bounds are page pixels however the page is
// scrolled. The preview and the print put them where the page has them, with the page scrolled.
TEST_F(PrintingTest, ImageObjectsKeepTheirPagePlaceWhenThePageIsScrolled) {
  TForm1* form = StartA4Page();
  form->show();
  form->resize(700, 500);
  QApplication::processEvents();
  QScrollBar* bar = form->ScrollBox1->verticalScrollBar();
  ASSERT_TRUE(bar->isVisible());
  bar->setValue(300);
  QApplication::processEvents();
  ASSERT_EQ(form->GetScrollOffset().Y, 300);
  const TRect object(250, 40, 298, 88);
  PlaceImageObject(form, Qt::blue, object);
  // The preview.
  TRect blueInPreview;
  double scale = 0;
  PrintPreviewHook = [&](TPrintPreview& w) {
    const QImage sheet = w.SheetBitmap->Image().convertToFormat(QImage::Format_RGB32);
    blueInPreview = InkBox(sheet, IsBlue);
    scale = double(w.SheetPageRect.Right) / PageWidth;
    return int(QDialog::Rejected);
  };
  form->PrintPreview1->trigger();
  ASSERT_GT(scale, 0);
  EXPECT_NEAR(blueInPreview.Left, object.Left * scale, 1.5);
  EXPECT_NEAR(blueInPreview.Top, object.Top * scale, 1.5);
  // The print.
  const std::string pdf = AppDir() + "scrolled.pdf";
  AnswerPdf(pdf);
  form->Print1->trigger();
  const QImage sheet = RenderPdf(pdf);
  ASSERT_FALSE(sheet.isNull());
  const TRect blue = InkBox(sheet, IsBlue);
  EXPECT_NEAR(blue.Left, object.Left * RenderDpi / 96.0, OnePixel + 0.6);
  EXPECT_NEAR(blue.Top, object.Top * RenderDpi / 96.0, OnePixel + 0.6);
  ClearTables(form);
}

// The name label of an image object is red; the page's text drawn after it keeps its own colour.
TEST_F(PrintingTest, PreviewTextKeepsItsColourBesideAnImageObject) {
  TForm1* form = StartA4Page();
  form->CurrentI = 1;
  ArrangePage([&] {
    for (char ch : std::string("WWWW")) form->InsertChar(nullptr, nullptr, false, form->MainFont(), 0, ch);
  });
  const TPoint anchor = form->CharPositions[1];
  PlaceImageObject(form, Qt::blue, TRect(400, 300, 496, 396));
  double scale = 0;
  const QImage sheet = PreviewedSheet(form, scale);
  ASSERT_FALSE(sheet.isNull());
  // The text's ink around its anchor: dark, none of it red.
  const int x = int(anchor.X * scale), y = int(anchor.Y * scale);
  const QImage text = sheet.copy(x - 5, y - 30, 80, 40);
  EXPECT_GT(InkBox(text, IsDark).Right, 0);
  EXPECT_EQ(InkBox(text, IsRed), TRect());
  // The label is still there, red, in the object's centre.
  EXPECT_GT(InkBox(sheet.copy(int(400 * scale), int(300 * scale), int(96 * scale), int(96 * scale)), IsRed).Right, 0);
  ClearTables(form);
}

}  // namespace

// With Transparent Images ticked, a picture's and an image object's transparent colour (their
// bottom-left pixel's) shows what lies under them on the page, in the exported page and on the
// printed sheet alike: neither holds that colour, and both hold the rest of the pictures where the
// page has it.
TEST_F(PrintingTest, ExportAndPrintLeaveOutTheTransparentColourAlike) {
  TForm1* form = StartA4Page();
  auto isMagenta = [](QRgb p) { return qRed(p) > 180 && qBlue(p) > 180 && qGreen(p) < 90; };
  auto count = [](const QImage& img, auto match) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += match(img.pixel(x, y)) ? 1 : 0;
    return n;
  };
  form->TransparentImages1->setChecked(true);
  // Magenta around a green block (the picture) and a blue one (the image object): magenta is the
  // transparent colour. The object's magenta edge lies over the right part of the picture's block,
  // which shows through it.
  const TRect picture(96, 96, 192, 144), object(150, 96, 246, 144);
  QImage img(picture.Width(), picture.Height(), QImage::Format_RGB32);
  img.fill(QColor(255, 0, 255));
  QImage green = img.copy();
  QPainter(&green).fillRect(24, 12, 48, 24, QColor(0, 160, 0));
  QPainter(&img).fillRect(24, 12, 48, 24, Qt::blue);
  const std::string file = AppDir() + "keyed.bmp";
  ASSERT_TRUE(green.save(QString::fromStdString(file), "BMP"));
  Pictures[0] = TPictureRec();
  Pictures[0].SetName(file);
  Pictures[0].Rect = TStoredRect::From(picture);
  form->PictureCount = 1;
  TSizeChangedImage* image = PlaceImageObject(form, Qt::blue, object);
  auto bitmap = std::make_unique<TBitmap>(img.width(), img.height());
  bitmap->Image() = img.copy();
  image->Picture.SetGraphic(std::move(bitmap));
  form->RefreshAllImages(nullptr, true);
  const QImage exported = ExportedPage(form, AppDir() + "keyed.png");
  ASSERT_FALSE(exported.isNull());
  const std::string pdf = AppDir() + "keyed.pdf";
  AnswerPdf(pdf);
  form->Print1->trigger();
  const QImage sheet = RenderPdf(pdf);
  ASSERT_FALSE(sheet.isNull());
  EXPECT_EQ(count(exported, isMagenta), 0);
  EXPECT_EQ(count(sheet, isMagenta), 0);
  // The blocks where the exported page has them, the picture's whole under the object's edge.
  ExpectBoxNear(InkBox(sheet, IsBlue), InkBox(exported, IsBlue), 2.5, "image object");
  ExpectBoxNear(InkBox(sheet, IsGreen), InkBox(exported, IsGreen), 2.5, "picture");
  EXPECT_EQ(InkBox(exported, IsGreen), TRect(120, 108, 168, 132));
  form->TransparentImages1->setChecked(false);
  ClearTables(form);
}

// The same page as the window shows it, as File > Save All As Graphic writes it (read back by
// Qt's reader), as the print preview's sheet shows it (when taken) and as a print to PDF puts it on
// paper (rendered by poppler).
struct TThreeViews {
  QImage Window, Exported, Preview, Sheet;
  double PreviewScale = 0;  // sheet pixels per page pixel
  TRect Object;  // the corner the points are measured from: the image object's page rectangle
};

// Takes the views of the page as it stands (the files named after Name in the program's folder).
void TakeViews(TForm1* form, const std::string& Name, bool WithPreview, TThreeViews& views) {
  views.Window = form->MainImage->Bitmap().Image().convertToFormat(QImage::Format_RGB32);
  views.Exported = ExportedPage(form, AppDir() + Name + ".png");
  ASSERT_FALSE(views.Exported.isNull());
  if (WithPreview) {
    views.Preview = PreviewedSheet(form, views.PreviewScale);
    ASSERT_GT(views.PreviewScale, 0);
  }
  const std::string pdf = AppDir() + Name + ".pdf";
  AnswerPdf(pdf);
  form->Print1->trigger();
  views.Sheet = RenderPdf(pdf);
  ASSERT_FALSE(views.Sheet.isNull());
}

// A page built through the user's doors: a rectangle drawn with the mouse, a picture file loaded
// as an image object (Load Picture, "Load as Object?" Yes), the object's frame taken off by a click
// on the page, Transparent Images switched on, and two pictures put on the clipboard and pasted at
// the caret over each other: a green one and a white one with a red block, each with a white
// bottom-left pixel. Nothing composes the page between the pastes and the print.
void BuildPastedPage(TForm1* form, TMessageRecorder& rec, TThreeViews& views) {
  form->show();
  QApplication::processEvents();
  if (form->TransparentImages1->isChecked()) form->TransparentImages1->trigger();
  const TPoint c = form->CaretPoint;
  // The figure: its left edge runs down through the first paste, clear of the other two.
  DrawRectangleOnPage(form, c.X + 70, c.Y + 5, c.X + 150, c.Y + 90);
  ASSERT_EQ(Figures->Count(), 1);
  form->tbText->click();
  // The image object: blue, its bottom-left pixel white.
  const std::string objectFile = AppDir() + "object.bmp";
  QImage object(60, 40, QImage::Format_RGB32);
  object.fill(Qt::blue);
  object.setPixel(0, 39, qRgb(255, 255, 255));
  ASSERT_TRUE(object.save(QString::fromStdString(objectFile), "BMP"));
  PictureDialogHook = [objectFile](const std::string&, const std::string&, const std::string&, int&) {
    return objectFile;
  };
  rec.Clear();
  rec.Answer(mrYes);
  TriggerEnabledItem(form, "Loadbmpjpgemf1");
  PictureDialogHook = nullptr;
  ASSERT_EQ(form->ImageCount, 1);
  // A click on the page away from everything takes the frame off.
  QTest::mouseClick(form->MainImage, Qt::LeftButton, Qt::NoModifier, QPoint(c.X + 400, c.Y + 400));
  ASSERT_EQ(form->aDrag, nullptr);
  form->TransparentImages1->trigger();
  ASSERT_TRUE(form->TransparentImages1->isChecked());
  QImage first(100, 80, QImage::Format_RGB32);
  first.fill(QColor(0, 160, 0));
  first.setPixel(0, 79, qRgb(255, 255, 255));
  QImage second(60, 50, QImage::Format_RGB32);
  second.fill(Qt::white);
  QPainter(&second).fillRect(10, 10, 40, 35, Qt::red);
  SelectionRect = TRect();
  for (const QImage& img : {first, second}) {
    QApplication::clipboard()->setImage(img);
    TriggerEnabledItem(form, "PasteImageatCaret1");
  }
  ASSERT_EQ(form->PasteCount, 2);
  views.Object = form->ImageRecs[0].Rect.ToRect();
  ASSERT_EQ(views.Object.TopLeft(), Pastes[0].Rect.ToRect().TopLeft());
  ASSERT_EQ(views.Object.TopLeft(), Pastes[1].Rect.ToRect().TopLeft());
  QApplication::processEvents();
  TakeViews(form, "pasted", false, views);
}

struct TPagePoint {
  int X, Y;  // from the image object's corner
  bool (*Colour)(QRgb);
  const char* What;
};

// Each point has its colour in the window, in the export, on the preview's sheet (when taken) and
// on the printed sheet.
void ExpectAlike(const TThreeViews& v, const std::vector<TPagePoint>& points, const std::string& Note = "") {
  auto onSheet = [](int page) { return int(std::lround((page + 0.5) * RenderDpi / 96.0)); };
  for (const TPagePoint& p : points) {
    const int x = v.Object.Left + p.X, y = v.Object.Top + p.Y;
    const std::string what = p.What + Note;
    EXPECT_TRUE(p.Colour(v.Window.pixel(x, y))) << "window: " << what;
    EXPECT_TRUE(p.Colour(v.Exported.pixel(x, y))) << "export: " << what;
    if (!v.Preview.isNull()) {
      EXPECT_TRUE(p.Colour(v.Preview.pixel(int((x + 0.5) * v.PreviewScale), int((y + 0.5) * v.PreviewScale))))
          << "preview: " << what;
    }
    EXPECT_TRUE(p.Colour(v.Sheet.pixel(onSheet(x), onSheet(y)))) << "print: " << what;
  }
}

// A fresh paste is see-through in print and in the export as the window shows it: its white (its
// bottom-left colour, with Transparent Images on) lets the paste under it show.
TEST_F(PrintingTest, AFreshPasteShowsThroughInTheExportAndInPrintAsOnThePage) {
  TForm1* form = StartA4Page();
  ASSERT_NE(Figures, nullptr);
  TThreeViews views;
  BuildPastedPage(form, *rec, views);
  if (HasFatalFailure()) return;
  ExpectAlike(views, {{30, 42, IsRed, "the second paste's red below the object"},
                      {30, 47, IsGreen, "the first paste through the second's white"},
                      {5, 47, IsGreen, "the first paste through the second's white, left"},
                      {85, 60, IsGreen, "the first paste alone"}});
  form->TransparentImages1->trigger();
}

// The window, the export and the print stack the page alike: pastes under image objects, figures
// over both, as the page's one order of layers says (also for a paste just made, which the window
// drew over everything).
TEST_F(PrintingTest, PastesImageObjectsAndFiguresStackAlikeOnThePageInTheExportAndInPrint) {
  TForm1* form = StartA4Page();
  ASSERT_NE(Figures, nullptr);
  TThreeViews views;
  BuildPastedPage(form, *rec, views);
  if (HasFatalFailure()) return;
  ExpectAlike(views, {{30, 25, IsBlue, "the image object over the second paste's red"},
                      {5, 5, IsBlue, "the image object over both pastes"}});
  // The figure's edge over the first paste.
  const TRect edge(views.Object.Left + 64, views.Object.Top + 20, views.Object.Left + 77, views.Object.Top + 60);
  const TRect e = PageBoxOnSheet(edge);
  EXPECT_GT(InkBox(views.Window.copy(edge.Left, edge.Top, edge.Width(), edge.Height()), IsDark).Right, 0) << "window";
  EXPECT_GT(InkBox(views.Exported.copy(edge.Left, edge.Top, edge.Width(), edge.Height()), IsDark).Right, 0)
      << "export";
  EXPECT_GT(InkBox(views.Sheet.copy(e.Left, e.Top, e.Width(), e.Height()), IsDark).Right, 0) << "print";
  form->TransparentImages1->trigger();
}

// A picture held in a metafile file stays under a paste and an image object that lie over it, in
// print and in its preview as on the page and in the export: the print drew such pictures from
// their files after every image object.
TEST_F(PrintingTest, AMetafilePictureStaysUnderPastesAndImageObjectsInPrintAsOnThePage) {
  TForm1* form = StartA4Page();
  if (form->TransparentImages1->isChecked()) form->TransparentImages1->trigger();
  // The picture at the caret, the paste (Paste Image at Caret) over its left part, the object
  // over its middle.
  const TPoint c = form->CaretPoint;
  const TRect picture(c.X, c.Y, c.X + 192, c.Y + 96), object(c.X + 96, c.Y + 24, c.X + 144, c.Y + 72);
  const std::string file = AppDir() + "under.emf";
  {
    TMetafile m;
    {
      TMetafileCanvas c(m, picture.Width(), picture.Height(), 96);
      c.Brush.Color = clRed;
      c.FillRect(TRect(0, 0, picture.Width(), picture.Height()));
      c.Finish();
    }
    m.Enhanced = true;
    m.SaveToFile(file);
  }
  Pictures[0] = TPictureRec();
  Pictures[0].SetName(file);
  Pictures[0].Rect = TStoredRect::From(picture);
  form->PictureCount = 1;
  PlaceImageObject(form, Qt::blue, object);
  QImage green(48, 48, QImage::Format_RGB32);
  green.fill(QColor(0, 160, 0));
  SelectionRect = TRect();
  QApplication::clipboard()->setImage(green);
  TriggerEnabledItem(form, "PasteImageatCaret1");
  ASSERT_EQ(form->PasteCount, 1);
  form->RefreshAllImages(nullptr, true);
  TThreeViews views;
  views.Object = TRect(c.X, c.Y, c.X, c.Y);
  TakeViews(form, "under", true, views);
  if (HasFatalFailure()) return;
  // Points clear of the preview's name labels (in the middle of the picture and of the object).
  ExpectAlike(views, {{120, 28, IsBlue, "the image object over the picture"},
                      {24, 28, IsGreen, "the paste over the picture"},
                      {168, 28, IsRed, "the picture alone"}});
  ClearTables(form);
}

// A GIF with its own transparent colour, loaded as an image object (Load Picture, "Load as
// Object?" Yes) over a paste, lets the paste show through its transparent pixels in print and in
// the print preview as on the page and in the export, with Transparent Images off and on: the GIF
// says which of its pixels are left out, whatever the option.
TEST_F(PrintingTest, AGIFObjectsTransparentPixelsShowThePageUnderItInPrintAsOnThePage) {
  TForm1* form = StartA4Page();
  form->show();
  QApplication::processEvents();
  if (form->TransparentImages1->isChecked()) form->TransparentImages1->trigger();
  const TPoint c = form->CaretPoint;
  // 200 x 120: blue with a band of the transparent colour (white, index 1) across rows 8 to 39.
  const int w = 200, h = 120;
  giftest::Bytes pixels(size_t(w * h), 3);
  for (int y = 8; y < 40; ++y)
    for (int x = 0; x < w; ++x) pixels[size_t(y * w + x)] = 1;
  giftest::GifBuilder gif;
  gif.Header(w, h, giftest::Grey4()).Gce(0, 0, 1).Image(0, 0, w, h, giftest::PlainRaster(2, pixels)).Trailer();
  const std::string objectFile = AppDir() + "band.gif";
  {
    TFileStream out(objectFile, fmCreate);
    out.WriteBuffer(gif.B.data(), gif.B.size());
  }
  PictureDialogHook = [objectFile](const std::string&, const std::string&, const std::string&, int&) {
    return objectFile;
  };
  rec->Clear();
  rec->Answer(mrYes);
  TriggerEnabledItem(form, "Loadbmpjpgemf1");
  PictureDialogHook = nullptr;
  ASSERT_EQ(form->ImageCount, 1);
  ASSERT_NE(dynamic_cast<TGIFImage*>(form->Images[0]->Picture.Graphic()), nullptr);
  // A click on the page away from everything takes the frame off.
  QTest::mouseClick(form->MainImage, Qt::LeftButton, Qt::NoModifier, QPoint(c.X + 400, c.Y + 400));
  ASSERT_EQ(form->aDrag, nullptr);
  // The paste under it: green, larger than the object, its bottom-left pixel white (the colour
  // Transparent Images leaves out of it).
  QImage green(260, 160, QImage::Format_RGB32);
  green.fill(QColor(0, 160, 0));
  green.setPixel(0, 159, qRgb(255, 255, 255));
  SelectionRect = TRect();
  QApplication::clipboard()->setImage(green);
  TriggerEnabledItem(form, "PasteImageatCaret1");
  ASSERT_EQ(form->PasteCount, 1);
  const TRect object = form->ImageRecs[0].Rect.ToRect();
  ASSERT_EQ(object.TopLeft(), Pastes[0].Rect.ToRect().TopLeft());
  for (const bool option : {false, true}) {
    if (form->TransparentImages1->isChecked() != option) form->TransparentImages1->trigger();
    form->RefreshAllImages(nullptr, true);
    QApplication::processEvents();
    TThreeViews views;
    views.Object = object;
    TakeViews(form, "band", true, views);
    if (HasFatalFailure()) return;
    // Points clear of the preview's name label (in the object's middle).
    ExpectAlike(views,
                {{30, 20, IsGreen, "the paste through the GIF's transparent band"},
                 {170, 32, IsGreen, "the paste through the band, right"},
                 {30, 100, IsBlue, "the GIF's blue below the band"},
                 {230, 140, IsGreen, "the paste beside the object"}},
                option ? ", Transparent Images on" : "");
  }
  form->TransparentImages1->trigger();
}

// A photo loaded as an image object (Load Picture, "Load as Object?" Yes) prints its picture with
// no mask beside it wherever nothing printed under it could show through: its pixels of the
// colour Transparent Images leaves out show the paper there, as white. Over a paste, that colour
// is left out of the print and the paste shows through it, as on the page. The PDF is read back by
// pdfimages (its pictures and masks) and rendered by pdftoppm (the photo's colours where its file
// has them). The photo: soft gradients with a block of one colour at its bottom-left corner,
// the colour left out when Transparent Images is on.
TEST_F(PrintingTest, APhotoObjectPrintsWithoutAMaskUnlessSomethingUnderItShowsThrough) {
  TForm1* form = StartA4Page();
  form->show();
  QApplication::processEvents();
  if (form->TransparentImages1->isChecked()) form->TransparentImages1->trigger();
  const TPoint c = form->CaretPoint;
  const int w = 320, h = 240, block = 48;
  const QRgb blockColour = qRgb(200, 40, 160);
  QImage photo(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      photo.setPixel(x, y, x < block && y >= h - block ? blockColour : qRgb(x * 255 / (w - 1), y * 255 / (h - 1), 90));
  const std::string photoFile = AppDir() + "photo.jpg";
  ASSERT_TRUE(photo.save(QString::fromStdString(photoFile), "JPEG", 95));
  const QImage decoded = QImage(QString::fromStdString(photoFile)).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(decoded.size(), QSize(w, h));
  PictureDialogHook = [photoFile](const std::string&, const std::string&, const std::string&, int&) {
    return photoFile;
  };
  rec->Clear();
  rec->Answer(mrYes);
  TriggerEnabledItem(form, "Loadbmpjpgemf1");
  PictureDialogHook = nullptr;
  ASSERT_EQ(form->ImageCount, 1);
  // A click on the page away from everything takes the frame off.
  QTest::mouseClick(form->MainImage, Qt::LeftButton, Qt::NoModifier, QPoint(c.X + 400, c.Y + 400));
  ASSERT_EQ(form->aDrag, nullptr);
  const TRect object = form->ImageRecs[0].Rect.ToRect();
  ASSERT_EQ(object.Width(), w);
  ASSERT_EQ(object.Height(), h);
  auto onSheet = [](int page) { return int(std::lround((page + 0.5) * RenderDpi / 96.0)); };
  auto near = [](QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 24 && std::abs(qGreen(a) - qGreen(b)) <= 24 &&
           std::abs(qBlue(a) - qBlue(b)) <= 24;
  };
  const struct {
    const char* what;
    bool option, pasteUnder;
    const char* masks;      // the types pdfimages lists after the photo
    bool (*atBlock)(QRgb);  // the block's middle on paper
  } cases[] = {
      {"Transparent Images off", false, false, "", nullptr},
      {"Transparent Images on, nothing under the photo", true, false, "", IsWhite},
      {"Transparent Images on, a paste under the photo", true, true, "mask", IsGreen},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    if (form->TransparentImages1->isChecked() != k.option) form->TransparentImages1->trigger();
    if (k.pasteUnder) {
      // Green, larger than the photo, at the caret: the photo's corner.
      QImage green(w + 40, h + 40, QImage::Format_RGB32);
      green.fill(QColor(0, 160, 0));
      green.setPixel(0, h + 39, qRgb(255, 255, 255));
      SelectionRect = TRect();
      QApplication::clipboard()->setImage(green);
      TriggerEnabledItem(form, "PasteImageatCaret1");
      ASSERT_EQ(form->PasteCount, 1);
      ASSERT_EQ(Pastes[0].Rect.ToRect().TopLeft(), object.TopLeft());
    }
    QApplication::processEvents();
    const std::string pdf = AppDir() + "photo" + std::to_string(&k - cases) + ".pdf";
    AnswerPdf(pdf);
    rec->Clear();
    form->Print1->trigger();
    EXPECT_TRUE(rec->Messages().empty());
    QStringList listed;
    const std::vector<TPdfImage> images = PdfImages(pdf);
    for (const TPdfImage& i : images)
      if (i.Size == QSize(w, h)) listed << i.Type;
    // The photo and what pdfimages lists after it at its size (the paste is larger).
    EXPECT_EQ(listed.join(' ').toStdString(), k.masks[0] ? std::string("image ") + k.masks : "image");
    const QImage sheet = RenderPdf(pdf);
    ASSERT_FALSE(sheet.isNull());
    // The gradients where the file has them (clear of the block).
    for (const QPoint at : {QPoint(100, 30), QPoint(280, 40), QPoint(160, 120), QPoint(300, 220), QPoint(120, 200)}) {
      const QRgb printed = sheet.pixel(onSheet(object.Left + at.x()), onSheet(object.Top + at.y()));
      EXPECT_TRUE(near(printed, decoded.pixel(at)))
          << at.x() << ", " << at.y() << ": " << std::hex << printed << " against " << decoded.pixel(at);
    }
    const QRgb middle = sheet.pixel(onSheet(object.Left + block / 2), onSheet(object.Bottom - block / 2));
    if (k.atBlock)
      EXPECT_TRUE(k.atBlock(middle)) << std::hex << middle;
    else
      EXPECT_TRUE(near(middle, blockColour)) << std::hex << middle;
  }
  if (form->TransparentImages1->isChecked()) form->TransparentImages1->trigger();
}

namespace {
// The runs of dark pixels along the row of img (of the rows from y - reach to y + reach, the one
// with the most ink) from x0 to x1: the dashes of a horizontal line there.
int DashesAlong(const QImage& img, int x0, int x1, int y, int reach) {
  int best = -1, most = -1;
  for (int r = y - reach; r <= y + reach; ++r) {
    if (r < 0 || r >= img.height()) continue;
    int ink = 0;
    for (int x = std::max(0, x0); x < std::min(img.width(), x1); ++x) ink += IsDark(img.pixel(x, r));
    if (ink > most) most = ink, best = r;
  }
  if (best < 0) return 0;
  int runs = 0;
  bool in = false;
  for (int x = std::max(0, x0); x < std::min(img.width(), x1); ++x) {
    const bool dark = IsDark(img.pixel(x, best));
    runs += dark && !in;
    in = dark;
  }
  return runs;
}

// The lines of a page of line styles: one of each style the pen offers at each width (in page
// pixels), horizontal from x0 to x1 at y.
struct StyledLine {
  TPenStyle style;
  double width;
  int y;
};
constexpr TPenStyle LineStyles[] = {psSolid, psDash, psDot, psDashDot, psDashDotDot};
// 394 pixels long: each pattern ends inside a dash or a gap, not at its edge.
constexpr int LinesLeft = 100, LinesRight = 494;

// Places on the page a horizontal line from LinesLeft to LinesRight of each style at each width,
// the first at y = top, each next one step lower.
std::vector<StyledLine> PlaceStyledLines(const std::vector<double>& widths, int top, int step) {
  const TMappingRec map = Figures->GetMapping();
  const double worldPerPixel = (double(map.WorldRight) - map.WorldLeft) / (double(map.PixRight) - map.PixLeft);
  std::vector<StyledLine> lines;
  ArrangePage([&] {
    Figures->Clear();
    int y = top;
    for (const TPenStyle s : LineStyles)
      for (const double w : widths) {
        auto f = std::make_unique<TRealFig>(Figures);
        f->Kind = fkLine;
        f->PenColor = clBlack;
        f->PenStyle = s;
        f->PenWidth = w * worldPerPixel;
        f->SetNodePoint(0, {double(ScreenToWorldX(map, LinesLeft)), double(ScreenToWorldY(map, y)), 0});
        f->SetNodePoint(2, {double(ScreenToWorldX(map, LinesRight)), double(ScreenToWorldY(map, y)), 0});
        f->NodeCountUsed = 3;
        UpdateFigurePoints(*f);
        Figures->AddFigure(f.get());
        lines.push_back({s, w, y});
        y += step;
      }
  });
  return lines;
}
}  // namespace

// A page of horizontal lines, one of each style the pen offers at several widths (the thinnest
// pen, one page pixel, one just under a pixel and a half, which the page still draws dashed,
// and wider ones, which it draws solid), exported by File > Save All As Graphic and printed to a
// PDF read back by poppler: each line prints as many dashes as the exported page shows (dashed
// where the page dashes it, one solid line where the page draws it solid), at the printer's scale.
TEST_F(PrintingTest, EveryLineStylePrintsAsThePageDrawsIt) {
  TForm1* form = StartA4Page();
  ASSERT_NE(Figures, nullptr);
  const int x0 = LinesLeft, x1 = LinesRight;
  const std::vector<StyledLine> lines = PlaceStyledLines({0.3, 1, 1.49, 2, 4}, 120, 24);
  form->RefreshAllImages(nullptr, true);
  const QImage exported = ExportedPage(form, AppDir() + "styles.png");
  ASSERT_EQ(exported.size(), QSize(PageWidth, PageHeight));
  const std::string pdf = AppDir() + "styles.pdf";
  AnswerPdf(pdf);
  form->Print1->trigger();
  const QImage sheet = RenderPdf(pdf);
  ASSERT_FALSE(sheet.isNull());
  const TPrinterValues v = ReadPrinterValues(Printer());
  auto X = [&](double px) { return int(std::lround(OnSheet(v.OffX, v.DpiX, px))); };
  auto Y = [&](double px) { return int(std::lround(OnSheet(v.OffY, v.DpiY, px))); };
  for (const StyledLine& l : lines) {
    SCOPED_TRACE("style " + std::to_string(int(l.style)) + ", width " + std::to_string(l.width));
    const int onPage = DashesAlong(exported, x0 - 4, x1 + 4, l.y, 2);
    const int printed = DashesAlong(sheet, X(x0 - 4), X(x1 + 4), Y(l.y + 0.5), 3);
    const bool dashed = l.style != psSolid && l.width < 1.5;
    if (dashed)
      EXPECT_GT(onPage, 10);
    else
      EXPECT_EQ(onPage, 1);
    EXPECT_EQ(printed, onPage);
  }
}

// The print preview draws the page smaller than the page (and the print) draws it: a page of line
// styles at several widths (the thinnest pen, one page pixel, one just under a pixel and a half,
// a pen of 0.40 mm, which the page draws solid though the preview brings it to one pixel, and
// wider ones), shown by File > Print Preview on A4 in both orientations (two sizes of the sheet)
// and printed by its Print button to a PDF read back by poppler: in the preview as in the print
// each line is dashed where the exported page dashes it and solid where the page draws it solid,
// with as many dashes along it (the patterns at the sheet's scale).
TEST_F(PrintingTest, PreviewDrawsEveryLineStyleAsThePageAndThePrint) {
  TForm1* form = StartA4Page();
  ASSERT_NE(Figures, nullptr);
  const double mm040 = 0.40 / 25.4 * 96;  // 1.51 page pixels: the page draws it solid
  const int x0 = LinesLeft, x1 = LinesRight;
  std::vector<double> scales;
  for (const bool landscape : {false, true}) {
    SCOPED_TRACE(landscape ? "landscape" : "portrait");
    PageSetupDialog->SetPageStyle(landscape ? 0 : 1);
    PageSetupDialog->SetUpPage(nullptr, false, 1);
    Printer().setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    const std::vector<StyledLine> lines = PlaceStyledLines({0.3, 1, 1.49, mm040, 2, 4}, 60, 20);
    ASSERT_LT(lines.back().y, PageHeight - 20);
    form->RefreshAllImages(nullptr, true);
    const QImage exported = ExportedPage(form, AppDir() + "preview-styles.png");
    ASSERT_EQ(exported.size(), QSize(PageWidth, PageHeight));
    const std::string pdf = AppDir() + "preview-styles.pdf";
    std::remove(pdf.c_str());
    AnswerPdf(pdf);
    QImage preview;
    double scale = 0;
    PrintPreviewHook = [&](TPrintPreview& w) {
      preview = w.SheetBitmap->Image().convertToFormat(QImage::Format_RGB32);
      scale = double(w.SheetPageRect.Right) / PageWidth;
      QTest::mouseClick(w.OKBtn, Qt::LeftButton);
      return w.result();
    };
    form->PrintPreview1->trigger();
    PrintPreviewHook = nullptr;
    ASSERT_FALSE(preview.isNull());
    ASSERT_GT(scale, 0.3);
    ASSERT_LT(scale, 1);
    scales.push_back(scale);
    const QImage sheet = RenderPdf(pdf);
    ASSERT_FALSE(sheet.isNull());
    const TPrinterValues v = ReadPrinterValues(Printer());
    auto X = [&](double px) { return int(std::lround(OnSheet(v.OffX, v.DpiX, px))); };
    auto Y = [&](double px) { return int(std::lround(OnSheet(v.OffY, v.DpiY, px))); };
    auto P = [&](double px) { return int(std::lround(px * scale)); };
    for (const StyledLine& l : lines) {
      SCOPED_TRACE("style " + std::to_string(int(l.style)) + ", width " + std::to_string(l.width));
      const int onPage = DashesAlong(exported, x0 - 4, x1 + 4, l.y, 2);
      const int printed = DashesAlong(sheet, X(x0 - 4), X(x1 + 4), Y(l.y + 0.5), 3);
      const int previewed = DashesAlong(preview, P(x0 - 4), P(x1 + 4), P(l.y), 2);
      if (l.style != psSolid && l.width < 1.5)
        EXPECT_GT(onPage, 10);
      else
        EXPECT_EQ(onPage, 1);
      EXPECT_EQ(printed, onPage);
      // The sheet's pixels fall where they fall on the pattern: the line's last dash may end
      // before the line does there.
      if (onPage == 1)
        EXPECT_EQ(previewed, 1);
      else
        EXPECT_NEAR(previewed, onPage, 1);
    }
  }
  ASSERT_EQ(scales.size(), 2u);
  EXPECT_GT(std::abs(scales[0] - scales[1]), 0.05);
}

namespace {
// A hatched section: a closed figure of kind 5 (a rectangle) or 6 (an ellipse) over the page box,
// filled in black with a hatch of the brush.
struct HatchedSection {
  int kind;
  TBrushStyle style;
  TRect box;
};

void PlaceHatchedSections(const std::vector<HatchedSection>& sections) {
  const TMappingRec map = Figures->GetMapping();
  ArrangePage([&] {
    Figures->Clear();
    for (const HatchedSection& s : sections) {
      auto f = std::make_unique<TRealFig>(Figures);
      f->Kind = s.kind;
      f->PenColor = clBlack;
      f->BrushColor = clBlack;
      f->BrushStyle = uint8_t(s.style);
      f->SetNodePoint(0, {double(ScreenToWorldX(map, s.box.Left)), double(ScreenToWorldY(map, s.box.Top)), 0});
      f->SetNodePoint(2, {double(ScreenToWorldX(map, s.box.Right)), double(ScreenToWorldY(map, s.box.Bottom)), 0});
      f->NodeCountUsed = 3;
      UpdateFigurePoints(*f);
      Figures->AddFigure(f.get());
    }
  });
}

// The spacing of a section's hatch lines on an image, in page pixels: measured across the middle
// of the section (32 page pixels deep, well inside its outline), along rows, or along columns for
// the horizontal hatch. perPage is the image's pixels to a page pixel and at maps a page position
// to the image's, the same both ways. 0 when the section shows no ink there.
template <class At>
double HatchSpacing(const QImage& img, At at, double perPage, const HatchedSection& s) {
  const bool down = s.style == bsHorizontal;
  const TRect b = s.box;
  const double mid = down ? (b.Left + b.Right) / 2.0 : (b.Top + b.Bottom) / 2.0;
  // An ellipse is 0.97 of its width across 16 page pixels around its middle.
  const double inset = s.kind == 6 ? 0.1 : 0.07;
  const double l0 = down ? b.Top : b.Left, l1 = down ? b.Bottom : b.Right;
  auto pixel = [&](double page) { return int(std::ceil(at(page) - 0.5)); };
  // Shifts short of twice the page's period: no multiple of the period but the first.
  const int period = HatchPeriod(img, IsDark, pixel(l0 + (l1 - l0) * inset), pixel(l1 - (l1 - l0) * inset),
                                 pixel(mid - 16), pixel(mid + 16), down, int(std::ceil(16 * perPage)) - 1);
  return period / perPage;
}
}  // namespace

// Hatched sections, the six hatches of the brush in rectangles, one of them (the grid) and a
// diagonal hatch in ellipses as well, shown by the window at 100 %, printed by File > Print to a
// PDF read back by poppler, and shown by File > Print Preview: the print and the preview draw the
// hatch at the page's scale, so that across the middle of each section they cross as many hatch
// lines as the page shows (a hatch drawn in the device's own pixels prints as a grey tone, and
// previews coarser than the page where the sheet is smaller than the page).
TEST_F(PrintingTest, HatchedSectionsPrintAndPreviewAtThePagesSpacing) {
  TForm1* form = StartA4Page();
  ASSERT_NE(Figures, nullptr);
  std::vector<HatchedSection> sections;
  const TBrushStyle hatches[] = {bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross};
  for (size_t i = 0; i < std::size(hatches); ++i) {
    const int left = i % 2 ? 380 : 60, top = 70 + int(i / 2) * 230;
    sections.push_back({5, hatches[i], TRect(left, top, left + 250, top + 200)});
  }
  sections.push_back({6, bsCross, TRect(60, 770, 310, 990)});
  sections.push_back({6, bsFDiagonal, TRect(380, 770, 630, 990)});
  PlaceHatchedSections(sections);
  form->RefreshAllImages(nullptr, true);
  const QImage page = form->MainImage->Bitmap().Image().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(page.size(), QSize(PageWidth, PageHeight));
  const std::string pdf = AppDir() + "hatches.pdf";
  std::remove(pdf.c_str());
  AnswerPdf(pdf);
  form->Print1->trigger();
  const QImage sheet = RenderPdf(pdf);
  ASSERT_FALSE(sheet.isNull());
  double scale = 0;
  const QImage preview = PreviewedSheet(form, scale);
  ASSERT_FALSE(preview.isNull());
  // The preview draws the page smaller than the page.
  ASSERT_GT(scale, 0.3);
  ASSERT_LT(scale, 0.95);
  const TPrinterValues v = ReadPrinterValues(Printer());
  ASSERT_EQ(v.DpiX, v.DpiY);
  ASSERT_EQ(v.OffX, v.OffY);
  auto onPage = [](double px) { return px; };
  auto printed = [&](double px) { return OnSheet(v.OffX, v.DpiX, px); };
  auto previewed = [&](double px) { return px * scale; };
  const double printedPerPage = RenderDpi / 96.0;
  for (const HatchedSection& s : sections) {
    SCOPED_TRACE("kind " + std::to_string(s.kind) + ", hatch " + std::to_string(int(s.style)));
    const double shown = HatchSpacing(page, onPage, 1, s);
    EXPECT_EQ(shown, 8);
    // Within a pixel of the image it is measured on.
    EXPECT_NEAR(HatchSpacing(sheet, printed, printedPerPage, s), shown, 1 / printedPerPage);
    EXPECT_NEAR(HatchSpacing(preview, previewed, scale, s), shown, 1 / scale);
  }
}
