// Printing the page at its true size from the top-left corner of the printable area, the print
// preview that may come first, and the printer set-up command with its printer check.
//
// The page's layers go onto the printer in the page's one order (PageLayerOrder), as the window
// composes them: pictures, pastes, image objects, figures, text. The text is recorded into a
// metafile in page pixels and played onto the printer scaled to its resolution; the pictures,
// pastes, image objects and figures are drawn straight onto the printer at its own resolution.
// A machine without a print queue prints to a PDF file, written beside its name and renamed over
// it only when the print is complete.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QTemporaryFile>
#include <algorithm>
#include <climits>
#include <cstdio>

#include "app/main_window.h"
#include "app/print_preview.h"
#include "codecs/gif_image.h"
#include "cad/engine.h"
#include "dialogs/page_setup_dialog.h"
#include "helpers/error_report.h"
#include "helpers/page_surface.h"
#include "helpers/resampler.h"
#include "helpers/save_name.h"
#include "page/graphic_names.h"
#include "platform/canvas.h"
#include "platform/device_canvas.h"
#include "platform/exceptions.h"
#include "platform/guarded.h"
#include "platform/messages.h"
#include "platform/metafile.h"
#include "platform/numeric.h"
#include "platform/screen.h"
#include "platform/streams.h"
#include "text/page_geometry.h"
#include "text/text_glue.h"

std::function<bool(QPrinter&)> PrinterDialogHook;

QPrinter& Printer() {
  // The printer object lives for the whole run (its settings persist between prints).
  static QPrinter* printer = nullptr;
  if (!printer) {
    printer = new QPrinter(QPrinter::HighResolution);
    if (QPrinterInfo::availablePrinterNames().isEmpty()) printer->setOutputFormat(QPrinter::PdfFormat);
  }
  return *printer;
}

TPrinterValues ReadPrinterValues(QPrinter& printer) {
  TPrinterValues v;
  v.DpiX = printer.resolution();
  v.DpiY = printer.resolution();
  // A printer that reports no resolution is taken at 300 dpi, as the set-up check announces.
  if (v.DpiX <= 0) v.DpiX = 300;
  if (v.DpiY <= 0) v.DpiY = 300;
  const QPageLayout layout = printer.pageLayout();
  const QRect full = layout.fullRectPixels(v.DpiX);
  const QRect paint = layout.paintRectPixels(v.DpiX);
  v.PaperWidth = full.width();
  v.PaperHeight = full.height();
  v.OffX = paint.left();
  v.OffY = paint.top();
  v.PrintableWidth = paint.width();
  v.PrintableHeight = paint.height();
  return v;
}

namespace {
bool IsMetafileTarget(const std::string& name) {
  const std::string e = UpperCase(ExtractFileExt(name));
  return e == ".EMF" || e == ".WMF";
}

struct TPrintHourglass {
  TPrintHourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TPrintHourglass() { QApplication::restoreOverrideCursor(); }
};

TRect FromQRect(const QRect& r) { return TRect(r.x(), r.y(), r.x() + r.width(), r.y() + r.height()); }

bool Meets(const TRect& a, const TRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

// The pictures and pastes a print and its preview show: those the page draws that meet the area
// printed (the page, or the rubber band).
bool Printed(const TPictureRec& p) { return !p.Missing && Meets(p.Rect.ToRect(), SelectionRect); }
bool Printed(const TPasteRec& p) { return !p.NoFile && Meets(p.Rect.ToRect(), SelectionRect); }

// Round-half-even of a single-precision value, as the preview's sizes are rounded.
int Nearest(double v) { return int(std::nearbyint(v)); }
}  // namespace

// ---------------------------------------------------------------- page to printer

void FitPdfToPage(QPrinter& Printer) {
  // A PDF has no unprintable edge and no paper of its own: its sheet is the paper of the page
  // settings and the page lies on it from the sheet's corner, as on the screen and in an export.
  // The orientation stays the printer's (the print asks when it differs from the page's).
  QSizeF mm;
  const int style = PageSetupDialog ? PageSetupDialog->PageStyle() : -1;
  if (style >= 0 && style <= 7) {
    mm = QSizeF(PageStyleTable[style].WidthMm, PageStyleTable[style].HeightMm);
  } else {
    const double ppi = ScreenPixelsPerInch();
    mm = QSizeF(PageWidth * 25.4 / ppi, PageHeight * 25.4 / ppi);
  }
  if (mm.width() > mm.height()) mm.transpose();
  const QPageLayout::Orientation orientation = Printer.pageLayout().orientation();
  Printer.setPageSize(QPageSize(mm, QPageSize::Millimeter));
  Printer.setPageOrientation(orientation);
  Printer.setFullPage(true);
}

void TForm1::PageRectToPrinter(int DpiX, int DpiY, const TRect& Rect, TRect& Result) {
  const int ppi = ScreenPixelsPerInch();
  // The rectangle's own corner: the page composition and the export put it there too.
  Result.Left = MulDiv(DpiX, Rect.Left, ppi);
  Result.Top = MulDiv(DpiY, Rect.Top, ppi);
  Result.Right = Result.Left + MulDiv(DpiX, Rect.Right - Rect.Left, ppi);
  Result.Bottom = Result.Top + MulDiv(DpiY, Rect.Bottom - Rect.Top, ppi);
}

void TForm1::ScaleRect(const TRect& Rect, TRect& Result, double Scale) {
  const int l = Nearest(Rect.Left * Scale), t = Nearest(Rect.Top * Scale);
  const int w = Nearest((Rect.Right - Rect.Left) * Scale), h = Nearest((Rect.Bottom - Rect.Top) * Scale);
  Result = TRect(l, t, l + w, t + h);
}

void TForm1::PrintTextCells(TCanvas& Canvas, const TRect& Area) {
  const int last = LastTextCell();
  for (int layer = 0; layer < 2; ++layer) {
    for (int i = 1; i <= last; ++i) {
      const uint8_t ch = CharCodes[size_t(i)];
      if (ch == 0 || bool(CharZOrder[size_t(i)]) != bool(layer)) continue;
      const int x = CharPositions[size_t(i)].X + 1, y = CharPositions[size_t(i)].Y + CharOffsets[size_t(i)];
      if (x < Area.Left || x >= Area.Right || y < Area.Top || y >= Area.Bottom) continue;
      const TFont& font = *CharFonts[size_t(i)];
      if (ch == 168 && font.Name == "ZQVSerif") continue;
      PrepareTextCanvas(&Canvas);
      Canvas.Font.Assign(font);
      DrawCellGlyph(&Canvas, x, y, font, ch, font.Color, clNone);
    }
  }
}

namespace {
// What an image object's print leaves out: the pixels of its picture (drawn on white) of the
// colour Key (Transparent Images), or, with Black (the picture drawn on black as well, for a GIF),
// the pixels that differ between the two: those the picture leaves out itself.
struct TLeftOut {
  const QImage& Own;
  const QImage* Black;
  QRgb Key;  // 24 bits; unused with Black
};

// Calls Run(y, x0, x1) for each run of pixels, row by row, of a picture of Size (the picture
// itself, or brought down from it) whose nearest pixel of the picture is left out; stops when Run
// says false, and says whether it went to the end.
template <typename F>
bool ForEachOutRun(const QSize& Size, const TLeftOut& L, F Run) {
  const int w = Size.width(), sw = L.Own.width(), sh = L.Own.height();
  std::vector<int> cols(static_cast<size_t>(w));
  for (int x = 0; x < w; ++x) cols[size_t(x)] = int(int64_t(x) * sw / w);
  for (int y = 0; y < Size.height(); ++y) {
    const int sy = int(int64_t(y) * sh / Size.height());
    const auto* own = reinterpret_cast<const QRgb*>(L.Own.constScanLine(sy));
    const auto* black = L.Black ? reinterpret_cast<const QRgb*>(L.Black->constScanLine(sy)) : nullptr;
    // The picture at its own size reads its own pixels in order.
    auto out = [&, same = w == sw](int x) {
      const int sx = same ? x : cols[size_t(x)];
      return black ? ((own[sx] ^ black[sx]) & 0xFFFFFF) != 0 : (own[sx] & 0xFFFFFF) == L.Key;
    };
    for (int x = 0; x < w; ++x) {
      if (!out(x)) continue;
      const int first = x;
      while (x + 1 < w && out(x + 1)) ++x;
      if (!Run(y, first, x + 1)) return false;
    }
  }
  return true;
}

// A run of pixels left out along row Y of the picture printed, from X0 up to X1.
struct TOutRun {
  int Y, X0, X1;
};

// The runs a picture may leave out over bare paper, as white rectangles over it (a photo has a
// few pixels of its corner's colour): beyond them, the picture is copied and they go into its
// pixels.
constexpr size_t MostWhiteRuns = 4096;

// Picture printed into P (printer dots) with what L says it leaves out: over bare paper (OverPaper)
// those pixels print white, the paper's colour, so that the picture goes to the printer opaque and
// a PDF holds no mask beside it (the mask, and the copy with an alpha channel it was made from,
// took over a quarter of a photo's print); elsewhere they are transparent and what was printed
// under the object shows. A picture that leaves nothing out goes as it is.
void PrintLeavingOut(TCanvas& Canvas, const TRect& P, const QImage& Picture, const TLeftOut& L, bool OverPaper) {
  std::vector<TOutRun> runs;
  const bool few = ForEachOutRun(Picture.size(), L, [&](int y, int x0, int x1) {
    if (runs.size() == MostWhiteRuns) return false;
    runs.push_back({y, x0, x1});
    return true;
  });
  if (runs.empty()) {
    Canvas.DrawImage(P, Picture);
    return;
  }
  if (!OverPaper || !few) {
    // The pixels themselves: white, or transparent (a copy with an alpha channel).
    const QRgb clear = OverPaper ? qRgb(255, 255, 255) : 0;
    QImage out = OverPaper && !Picture.hasAlphaChannel() ? Picture : Picture.convertToFormat(QImage::Format_ARGB32);
    ForEachOutRun(Picture.size(), L, [&](int y, int x0, int x1) {
      std::fill_n(reinterpret_cast<QRgb*>(out.scanLine(y)) + x0, x1 - x0, clear);
      return true;
    });
    Canvas.DrawImage(P, out);
    return;
  }
  Canvas.DrawImage(P, Picture);
  // Each run's pixels, in the printer's dots the picture's pixels are drawn over.
  const TBrush brush = Canvas.Brush;
  Canvas.Brush.Color = clWhite;
  Canvas.Brush.Style = bsSolid;
  const int64_t w = Picture.width(), h = Picture.height(), pw = P.Width(), ph = P.Height();
  for (const TOutRun& r : runs) {
    const int left = P.Left + int(r.X0 * pw / w), right = P.Left + int(r.X1 * pw / w);
    const int top = P.Top + int(r.Y * ph / h), bottom = P.Top + int((r.Y + 1) * ph / h);
    Canvas.FillRect(TRect(left, top, right, bottom));
  }
  Canvas.Brush = brush;
}
}  // namespace

void TForm1::DrawprinterEMF(TCanvas& Canvas, int DpiX, int DpiY, const TRect& Bounds, TGraphic* Graphic,
                            bool OverPaper) {
  if (!Graphic || Graphic->Empty()) return;
  TRect p;
  // The controls are children of the page image: their bounds are page pixels already.
  PageRectToPrinter(DpiX, DpiY, Bounds, p);
  const TRect area(p.Left, p.Top, p.Right + 1, p.Bottom + 1);
  // An object wholly outside the clip of the print (the page) would leave no ink: it is neither
  // resampled nor drawn, so that it costs no time and adds nothing to the printed file.
  if (Canvas.HasClipRect()) {
    const TRect clip = Canvas.ClipRect();
    if (area.Right <= clip.Left || area.Left >= clip.Right || area.Bottom <= clip.Top || area.Top >= clip.Bottom ||
        clip.IsEmpty())
      return;
  }
  // Clipped to its rectangle within the clip of the print (the page); that clip comes back after.
  struct TUnclip {
    TCanvas& c;
    bool had = c.HasClipRect();
    TRect old = c.ClipRect();
    ~TUnclip() {
      if (had)
        c.SetClipRect(old);
      else
        c.ClearClipRect();
    }
  } unclip{Canvas};
  if (unclip.had)
    Canvas.IntersectClipRect(area);
  else
    Canvas.SetClipRect(area);
  if (dynamic_cast<TMetafile*>(Graphic)) {
    Canvas.StretchDraw(p, *Graphic);
    return;
  }
  try {
    // The picture at its own size on white. Along a side where it has more pixels than the
    // printer's dots for it, it is brought down to those dots with Lanczos3; it is never enlarged
    // here: the printer enlarges what it is given, so the print carries no more pixels than the
    // picture or the printer holds.
    // A see-through picture (Transparent Images) leaves its transparent colour out, as on the
    // page: what was printed under it shows there. A GIF picture leaves out its own transparent
    // pixels, as it does on the page whatever the option: it is drawn on white and again on
    // black, and the pixels that differ are those it leaves out.
    const auto* bitmap = dynamic_cast<TBitmap*>(Graphic);
    const TColor key = Graphic->Transparent && bitmap ? bitmap->EffectiveTransparentColor() : clNone;
    const bool ownMask = dynamic_cast<TGIFImage*>(Graphic) != nullptr;
    TBitmap source, onBlack;
    if (bitmap && !ownMask && bitmap->Image().format() == QImage::Format_RGB32) {
      // Opaque colour pixels are read where they are (shared, never written): a copy of them on
      // white is the same pixels, and for a picture decoded for the printer's dots it held them
      // twice at once.
      source.SetImage(bitmap->Image());
    } else {
      source = TBitmap(Graphic->Width(), Graphic->Height(), pf24bit);
      const bool seeThrough = Graphic->Transparent;
      Graphic->Transparent = false;
      struct TPutBack {
        TGraphic* g;
        bool v;
        ~TPutBack() { g->Transparent = v; }
      } putBack{Graphic, seeThrough};
      Graphic->Draw(source.Canvas(), TRect(0, 0, source.Width(), source.Height()));
      if (ownMask) {
        onBlack = TBitmap(source.Width(), source.Height(), pf24bit);
        onBlack.Image().fill(Qt::black);
        Graphic->Draw(onBlack.Canvas(), TRect(0, 0, onBlack.Width(), onBlack.Height()));
      }
    }
    const QImage& own = source.Image();
    const uint32_t c = uint32_t(ColorToRGB(key));
    const TLeftOut leftOut{own, ownMask ? &onBlack.Image() : nullptr,
                           qRgb(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)) & 0xFFFFFF};
    const bool leavesOut = ownMask || key != clNone;
    const int w = std::max(1, std::min(source.Width(), p.Width()));
    const int h = std::max(1, std::min(source.Height(), p.Height()));
    if (w == source.Width() && h == source.Height()) {
      if (leavesOut)
        PrintLeavingOut(Canvas, p, own, leftOut, OverPaper);
      else
        Canvas.DrawImage(p, own);
      return;
    }
    TBitmap scaled;
    ResampleBitmap(w, h, FilterChoices[5].Filter, FilterChoices[5].Support, source, scaled);
    if (leavesOut)
      PrintLeavingOut(Canvas, p, scaled.Image(), leftOut, OverPaper);
    else
      Canvas.DrawImage(p, scaled.Image());
  } catch (const std::exception&) {
    try {
      // The printer stretches the picture itself.
      TBitmap copy(Graphic->Width(), Graphic->Height(), pf24bit);
      Graphic->Draw(copy.Canvas(), TRect(0, 0, copy.Width(), copy.Height()));
      Canvas.DrawImage(p, copy.Image());
    } catch (const std::exception&) {
      ShowUnknownError("DrawprinterEMF");
    }
  }
}

void TForm1::PrintRasterPicture(TCanvas& Canvas, int DpiX, int DpiY, const std::string& FileName, const TRect& Rect) {
  TGraphic* g = PagePicture(FileName);
  if (!g || g->Empty()) return;
  TRect p;
  PageRectToPrinter(DpiX, DpiY, Rect, p);
  g->Draw(Canvas, p);
}

void TForm1::PrintPictureFile(TCanvas& Canvas, int DpiX, int DpiY, const TPictureRec& Picture) {
  TRect p;
  PageRectToPrinter(DpiX, DpiY, Picture.Rect.ToRect(), p);
  const std::string name = Picture.Name();
  TMetafile metafile;
  try {
    metafile.LoadFromFile(name);
  } catch (const EMetafileError&) {
    throw Exception("The Picture: " + name + "appears " + "\r" + "to be invalid and failed to load. Sorry :-(");
  }
  const bool had = Canvas.HasClipRect();
  const TRect old = Canvas.ClipRect();
  auto unclip = [&] {
    if (had)
      Canvas.SetClipRect(old);
    else
      Canvas.ClearClipRect();
  };
  if (had)
    Canvas.IntersectClipRect(TRect(p.Left, p.Top, p.Right + 1, p.Bottom + 1));
  else
    Canvas.SetClipRect(TRect(p.Left, p.Top, p.Right + 1, p.Bottom + 1));
  try {
    metafile.Draw(Canvas, p);
  } catch (...) {
    unclip();
    throw;
  }
  unclip();
}

// ---------------------------------------------------------------- the preview

void TForm1::DrawPreviewLabel(TCanvas& Canvas, const TRect& Rect, const std::string& Text) {
  if (Text.empty()) return;
  // The label's small red font is the label's alone: the layers drawn after it keep theirs.
  const TFont font = Canvas.Font;
  Canvas.Font.Name = "Small Fonts";
  Canvas.Font.SetSize(5);
  Canvas.Font.Style = 0;
  Canvas.Font.Color = clRed;
  const QString text = QString::fromStdString(Text);
  const int cx = Canvas.TextWidth(text), cy = Canvas.TextHeight(text);
  const int x = Rect.Left + (Rect.Width() - cx) / 2, y = Rect.Top + (Rect.Height() - cy) / 2;
  const TColor pen = Canvas.Pen.Color, brush = Canvas.Brush.Color;
  const TBrushStyle style = Canvas.Brush.Style;
  Canvas.Pen.Color = clWhite;
  Canvas.Brush.Color = clWhite;
  Canvas.Brush.Style = bsSolid;
  Canvas.Rectangle(x - 2, y - 2, x + cx + 4, y + cy + 4);
  Canvas.SetTextAlign(TA_TOP | TA_LEFT);
  Canvas.TextOut(x, y, text);
  Canvas.Pen.Color = pen;
  Canvas.Brush.Style = style;
  Canvas.Brush.Color = brush;
  Canvas.Font.Assign(font);
}

void TForm1::BuildPrintPreview(TPrintPreview& Preview, const TPrinterValues& V, const TPreviewSizes& S,
                               TMetafile& TextLayer, const TMappingRec& World) {
  TBitmap& sheet = *Preview.SheetBitmap;
  sheet.SetPixelFormat(PageBufferFormat);
  sheet.SetSize(Nearest(S.W), Nearest(S.H));
  sheet.Image().fill(Qt::white);
  Preview.FitToSheet();
  const double scale = S.Scale;
  Preview.SheetPageRect = TRect(0, 0, Nearest(PageWidth * scale), Nearest(PageHeight * scale));
  const double sx = scale * S.sx, sy = scale * S.sy;
  Preview.SheetPrintableRect =
      TRect(Nearest(V.OffX * sx), Nearest(V.OffY * sy), Nearest((V.PrintableWidth + V.OffX) * sx) + 1,
            Nearest((V.PrintableHeight + V.OffY) * sy) + 1);
  PaintPreviewSheet(Preview, S, TextLayer, World, Preview.SheetPrintableRect);
}

TRect TForm1::PreviewObjectRect(int Index, const TPreviewSizes& S) {
  TRect r;
  TSizeChangedImage* image = Index >= 0 && Index < ImageCount ? Images[size_t(Index)] : nullptr;
  if (image) ScaleRect(FromQRect(image->geometry()), r, S.Scale);
  return r;
}

void TForm1::PaintPreviewSheet(TPrintPreview& Preview, const TPreviewSizes& S, TMetafile& TextLayer,
                               const TMappingRec& World, const TRect& Area) {
  const double scale = S.Scale;
  TCanvas& c = Preview.SheetBitmap->Canvas();
  // The sheet draws the page smaller: its line styles are dashed as the page and the print dash
  // them, at the sheet's scale.
  c.SetPagePixel(double(Preview.SheetPageRect.Width()) / std::max(1, int(PageWidth)));
  const TRect& printable = Preview.SheetPrintableRect;
  const TRect area(std::max(Area.Left, printable.Left), std::max(Area.Top, printable.Top),
                   std::min(Area.Right, printable.Right), std::min(Area.Bottom, printable.Bottom));
  if (area.IsEmpty()) return;
  // Every layer is clipped to the area as well as to its own rectangle.
  auto clipTo = [&](const TRect& r) {
    c.SetClipRect(TRect(std::max(r.Left, area.Left), std::max(r.Top, area.Top), std::min(r.Right, area.Right),
                        std::min(r.Bottom, area.Bottom)));
  };
  auto onSheet = [&](const TRect& page) {
    TRect r;
    ScaleRect(page, r, scale);
    return r;
  };
  c.SetClipRect(area);
  if (!(area == printable)) {
    c.Brush.Color = clWhite;
    c.Brush.Style = bsSolid;
    c.FillRect(area);
  }
  c.Brush.Color = RGBColor(128, 128, 128);
  c.Brush.Style = bsDiagCross;
  // The layers in the page's one order, as the print puts them on paper.
  for (const TPageLayer layer : PageLayerOrder) {
    switch (layer) {
      case TPageLayer::Pictures:
        for (int i = 0; i < PictureCount; ++i) {
          const TPictureRec& pic = Pictures[size_t(i)];
          if (!Printed(pic)) continue;
          const TRect r = onSheet(pic.Rect.ToRect());
          if (!IsMetafileTarget(pic.Name())) {
            if (TGraphic* g = PagePicture(pic.Name())) g->Draw(c, r);
            continue;
          }
          TMetafile metafile;
          metafile.LoadFromFile(pic.Name());
          clipTo(r);
          metafile.Draw(c, r);
          const TBrushStyle style = c.Brush.Style;
          c.Brush.Style = bsClear;
          c.Rectangle(r.Left, r.Top, r.Right, r.Bottom);
          c.Brush.Style = style;
          c.SetClipRect(area);
          DrawPreviewLabel(c, r, ExtractFileName(pic.Name()));
        }
        break;
      case TPageLayer::Pastes:
        for (int i = 0; i < PasteCount; ++i) {
          const TPasteRec& p = Pastes[size_t(i)];
          if (!Printed(p)) continue;
          if (TGraphic* g = PagePicture(p.Name())) g->Draw(c, onSheet(p.Rect.ToRect()));
        }
        break;
      case TPageLayer::ImageObjects:
        c.Pen.Mode = pmMask;
        for (int i = 0; i < ImageCount; ++i) {
          TGraphic* g = PageObjectGraphic(i);
          if (!g) continue;
          const TRect r = PreviewObjectRect(i, S);
          clipTo(r);
          c.StretchDraw(r, *g);
          c.SetClipRect(area);
          const std::string name = ImageRecs[size_t(i)].Name();
          DrawPreviewLabel(c, r, name.empty() ? "Untitled" : ExtractFileName(name));
        }
        break;
      case TPageLayer::Figures:
        if (Figures && Figures->Count() > 0) {
          TMappingRec m = World;
          m.PixLeft = Preview.SheetPageRect.Left, m.PixTop = Preview.SheetPageRect.Top;
          m.PixRight = Preview.SheetPageRect.Right, m.PixBottom = Preview.SheetPageRect.Bottom;
          m.SnapStep = 0;
          Figures->Mapping = m;
          Figures->DrawAll(c, 0, 0, Figures->HasSelection());
        }
        break;
      case TPageLayer::Text:
        TextLayer.Draw(c, TRect(0, 0, Nearest(TextLayer.Width() * scale), Nearest(TextLayer.Height() * scale)));
        break;
    }
  }
  c.ClearClipRect();
  c.Pen.Mode = pmCopy;
}

// ---------------------------------------------------------------- printing

void TForm1::PrintLayers(QPrinter& Printer, const TPrinterValues& V, TMetafile& TextLayer, const TMappingRec& World) {
  Printer.setDocName(QString::fromStdString(DocFileName.empty() ? "Korvalis V, no file"
                                                                : "Korvalis V " + ExtractFileName(DocFileName)));
  // Printing to a file: it is written beside the chosen name and takes that name only when the
  // print is complete.
  std::string target, temporary;
  if (Printer.outputFormat() == QPrinter::PdfFormat) {
    int filterIndex = 1;
    const std::string current = Printer.outputFileName().toStdString();
    std::string folder = current.empty() ? QDir::homePath().toStdString() : ExtractFilePath(current);
    target = PrinterFileName(folder, filterIndex);
    if (target.empty()) return;
    QTemporaryFile file(QString::fromStdString(target) + ".XXXXXX");
    if (!file.open()) throw EFCreateError("Cannot create file \"" + target + "\". " + file.errorString().toStdString());
    temporary = file.fileName().toStdString();
    // The file takes the permissions of the one it replaces, or the usual ones of a new file.
    const QFileInfo existing(QString::fromStdString(target));
    file.setPermissions(existing.exists() ? existing.permissions()
                                          : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                                QFileDevice::ReadOther);
    file.setAutoRemove(false);
    file.close();
    Printer.setOutputFileName(QString::fromStdString(temporary));
  }
  struct TDropTemporary {
    std::string name;
    ~TDropTemporary() {
      if (!name.empty()) std::remove(name.c_str());
    }
  } drop{temporary};
  {
    const int ppi = ScreenPixelsPerInch();
    const TRect r(0, 0, MulDiv(V.DpiX, PageWidth, ppi), MulDiv(V.DpiY, PageHeight, ppi));
    // The page's pixels as printer pixels: line styles are dashed at that scale.
    auto backend = std::make_unique<TDeviceCanvasBackend>(&Printer, 0, double(r.Width()) / std::max(1, int(PageWidth)));
    if (!backend->Painter().isActive()) throw Exception("The printer could not start the print job.");
    TCanvas canvas(std::move(backend));
    canvas.SetArcDirection(AD_COUNTERCLOCKWISE);
    // Only the page prints: what lies beyond its edges (figures dragged off it, a paper larger
    // than the page) stays off the paper, as it stays out of the page and of an export.
    canvas.SetClipRect(r);
    // An error ends the document with what was drawn, then goes on to be reported.
    // What the status bar says of the objects printed from fewer pixels than they have.
    std::vector<std::string> fewer;
    // The page rectangles that may hold ink printed so far: an image object that meets none of
    // them lies on bare paper, and the pixels it leaves out show the paper's white.
    std::vector<TRect> inked;
    const TRect everywhere(INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2);
    // The layers in the page's one order, as the window composes them and an export draws them.
    for (const TPageLayer layer : PageLayerOrder) {
      switch (layer) {
        case TPageLayer::Pictures:
          for (int i = 0; i < PictureCount; ++i) {
            const TPictureRec& pic = Pictures[size_t(i)];
            if (!Printed(pic)) continue;
            inked.push_back(pic.Rect.ToRect());
            if (IsMetafileTarget(pic.Name()))
              PrintPictureFile(canvas, V.DpiX, V.DpiY, pic);
            else
              PrintRasterPicture(canvas, V.DpiX, V.DpiY, pic.Name(), pic.Rect.ToRect());
          }
          break;
        case TPageLayer::Pastes:
          for (int i = 0; i < PasteCount; ++i)
            if (Printed(Pastes[size_t(i)])) {
              inked.push_back(Pastes[size_t(i)].Rect.ToRect());
              PrintRasterPicture(canvas, V.DpiX, V.DpiY, Pastes[size_t(i)].Name(), Pastes[size_t(i)].Rect.ToRect());
            }
          break;
        case TPageLayer::ImageObjects:
          for (int i = 0; i < ImageCount; ++i) {
            TSizeChangedImage* image = Images[size_t(i)];
            // See-through as the page draws it now: a picture decoded again for the print takes it.
            if (!image || !PageObjectGraphic(i)) continue;
            // As many of the picture's pixels as the printer's share of the page holds: from its
            // file again when the page keeps fewer, within the page's budget. Every object the page
            // shows prints, from the pixels the page keeps when nothing better fits.
            const TRect at = FromQRect(image->geometry());
            const TObjectPicture own =
                ImageObjectToPrint(i, MulDiv(V.DpiX, at.Width(), ppi), MulDiv(V.DpiY, at.Height(), ppi));
            TGraphic* g = own.Graphic;
            if (!g) continue;
            if (!own.Problem.empty()) fewer.push_back(own.Problem);
            // A page pixel around it too: the printer's dots of neighbours may share an edge.
            const TRect around(at.Left - 1, at.Top - 1, at.Right + 1, at.Bottom + 1);
            const bool overPaper =
                std::none_of(inked.begin(), inked.end(), [&](const TRect& r) { return Meets(r, around); });
            inked.push_back(at);
            try {
              DrawprinterEMF(canvas, V.DpiX, V.DpiY, at, g, overPaper);
            } catch (const std::exception& e) {
              std::string name;
              GraphicClassName(g, name);
              ShowMessage("An error occured printing->" + name + "\r\n" + e.what());
            }
          }
          break;
        case TPageLayer::Figures:
          if (Figures && Figures->Count() > 0) {
            TMappingRec m = World;
            m.PixLeft = r.Left, m.PixTop = r.Top, m.PixRight = r.Right, m.PixBottom = r.Bottom;
            m.SnapStep = 0;
            Figures->Mapping = m;
            Figures->DrawAll(canvas, 0, 0, Figures->HasSelection());
            inked.push_back(everywhere);
          }
          break;
        case TPageLayer::Text:
          TextLayer.Draw(canvas, r);
          inked.push_back(everywhere);
          break;
      }
    }
    if (!fewer.empty())
      SetPanelText(5, QString::fromStdString(fewer.size() == 1 ? fewer[0]
                                                               : std::to_string(fewer.size()) +
                                                                     " pictures were printed from fewer pixels than "
                                                                     "they have. " + fewer[0]));
  }
  if (!temporary.empty()) {
    if (std::rename(temporary.c_str(), target.c_str()) != 0) throw EWriteError("Cannot write file \"" + target + "\".");
    drop.name.clear();
    Printer.setOutputFileName(QString::fromStdString(target));
  }
}

std::string TForm1::PrinterFileName(const std::string& Folder, int& FilterIndex) {
  std::function<std::string(const std::string&)> answer;
  if (PictureDialogHook)
    answer = [&FilterIndex](const std::string& folder) {
      return PictureDialogHook(PrintFileTitle, folder, "PDF Document (*.pdf)|*.pdf", FilterIndex);
    };
  return AskPrintFileName(this, Folder, answer);
}

void TForm1::Print1Click(QObject* Sender) {
  const bool preview = Sender && (Sender == PrintPreview1 || Sender == tbPrintPreview);
  if (!PrinterPresent) {
    ShowMessage("No default printer installed. Please select a default printer\rand restart the application.");
    return;
  }
  DeselectImage(Sender, true);
  // Engine state that printing changes; the zoom changes must not count as an edit.
  const TDocumentMark::TPoint marks = TDocumentMark::Now();
  bool ticks = false;
  TMappingRec mapping{};
  uint8_t zoom = 4;
  if (Figures) {
    ticks = Figures->WantTicks;
    Figures->WantTicks = false;
    mapping = Figures->Mapping;
    zoom = Figures->ZoomLevel();
    Figures->SetZoomLevel(4);
  }
  if (MainImage) MainImage->setEnabled(false);
  const TRect savedSelection = SelectionRect;
  struct TPutBack {
    TForm1& f;
    bool ticks;
    TMappingRec mapping;
    uint8_t zoom;
    TRect selection;
    TDocumentMark::TPoint marks;
    ~TPutBack() {
      f.tbPrint->setEnabled(true);
      f.tbPrintPreview->setEnabled(true);
      if (Figures) {
        Figures->WantTicks = ticks;
        Figures->Mapping = mapping;
        Figures->SetZoomLevel(zoom);
      }
      if (f.MainImage) f.MainImage->setEnabled(true);
      SelectionRect = selection;
      TDocumentMark::TakeBack(marks);
    }
  } putBack{*this, ticks, mapping, zoom, savedSelection, marks};
  tbPrint->setEnabled(false);
  tbPrintPreview->setEnabled(false);

  TMetafile textLayer;
  auto textCanvas = std::make_unique<TMetafileCanvas>(textLayer, PageWidth, PageHeight);

  QPrinter& printer = Printer();
  if (printer.outputFormat() == QPrinter::PdfFormat) FitPdfToPage(printer);
  const QPageLayout::Orientation orientation = printer.pageLayout().orientation();
  const char* const tail =
      "Choose: \rOk to reset the printer and continue the print \rIgnore to continue with current settings \rOr "
      "Cancel to exit and allow you to configure your printer";
  if (orientation == QPageLayout::Landscape && PageWidth < PageHeight) {
    const TModalResult answer = MessageDlg(
        std::string("Your printer is currently set to landscape \rbut your page is in portrait format. \r") + tail,
        mtInformation, mbOK | mbCancel | mbIgnore, 90);
    if (answer == mrCancel) return;
    if (answer == mrOk) printer.setPageOrientation(QPageLayout::Portrait);
  }
  if (printer.pageLayout().orientation() == QPageLayout::Portrait && PageWidth > PageHeight) {
    const TModalResult answer = MessageDlg(
        std::string("Your printer is currently set to portrait \rbut your page is in landscape format.\r") + tail,
        mtInformation, mbOK | mbCancel | mbIgnore, 90);
    if (answer == mrCancel) return;
    if (answer == mrOk) printer.setPageOrientation(QPageLayout::Landscape);
  }
  TPrintHourglass hourglass;
  const TPrinterValues values = ReadPrinterValues(printer);
  if (SelectionRect.Right <= SelectionRect.Left || SelectionRect.Bottom <= SelectionRect.Top) {
    SelectionRect = TRect(0, 0, PageWidth, PageHeight);
    if (Figures) Figures->SelectInRect(TRect());
  }
  QSize screen(1280, 1024);
  if (QScreen* s = QGuiApplication::primaryScreen()) screen = s->size();
  const TPreviewSizes sizes = ComputePreviewSizes(ScreenPixelsPerInch(), values.DpiX, values.DpiY, values.PaperWidth,
                                                  values.PaperHeight, screen.width(), screen.height());
  PrintTextCells(*textCanvas, SelectionRect);
  textCanvas.reset();

  if (preview) {
    TPrintPreview window(this);
    BuildPrintPreview(window, values, sizes, textLayer, mapping);
    // An animated image object plays on the sheet too: each new frame paints its rectangle again.
    OnImageObjectFrame = [&](int Index) {
      const TRect r = PreviewObjectRect(Index, sizes);
      PaintPreviewSheet(window, sizes, textLayer, mapping, r);
      window.update(QRect(window.SheetLeft + r.Left, window.SheetTop + r.Top, r.Width(), r.Height()));
    };
    struct TStopListening {
      TForm1& f;
      ~TStopListening() { f.OnImageObjectFrame = nullptr; }
    } stopListening{*this};
    const int result = PrintPreviewHook ? PrintPreviewHook(window) : window.exec();
    if (result != QDialog::Accepted) return;
  }
  PrintLayers(printer, values, textLayer, mapping);
}

// ---------------------------------------------------------------- printer set-up

void TForm1::SetupPrinter1Click(QObject* Sender) {
  if (!PrinterPresent) {
    ShowMessage(
        "Default Printer not set. To avoid this message install HP Laser Jet III\rprinter from your Windows disk even "
        "though you do not need it");
    return;
  }
  try {
    QPrinter& printer = Printer();
    if (qobject_cast<QAction*>(Sender)) {
      if (PrinterDialogHook) {
        PrinterDialogHook(printer);
      } else {
        // Set-up chooses the paper and its orientation for the next print; it prints nothing.
        if (!PrinterDialog) PrinterDialog = new QPageSetupDialog(&printer, this);
        PrinterDialog->exec();
      }
    }
    if (printer.resolution() <= 0)
      ShowMessage("Unable to get printer resolution. Setting to 300dpi \rprintouts may not appear as expected.");
  } catch (const std::exception& e) {
    ShowMessage(std::string("SetupPrinter1Click->") + e.what());
  }
}
