// The page, or the part of it inside the selection rectangle, written to a picture file: a bitmap
// (full colour or reduced), JPEG, GIF or ".zqg", PNG, or a metafile.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include "app/main_window.h"
#include "cad/engine.h"
#include "dialogs/color_dialog.h"
#include "dialogs/jpeg_quality_dialog.h"
#include "helpers/error_report.h"
#include "helpers/page_surface.h"
#include "helpers/picture_export.h"
#include "helpers/save_name.h"
#include "page/kept_pictures.h"
#include "page/table_changes.h"
#include "platform/app_dir.h"
#include "platform/canvas.h"
#include "platform/exceptions.h"
#include "platform/guarded.h"
#include "platform/messages.h"
#include "platform/metafile.h"
#include "platform/screen.h"
#include "platform/streams.h"
#include "platform/zqv_ini_file.h"
#include "text/text_glue.h"

std::string PictureDirectory();
void SetPictureDirectory(const std::string& FileName);

namespace {
// A picture that could not be written: the file and the reason, in one message.
std::string SaveFailedText(const std::string& FileName, const std::string& Reason) {
  return "Unable to save the picture " + FileName + "\r" + Reason;
}
}  // namespace

namespace {
bool Intersects(const TRect& a, const TRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}
TRect Shifted(const TRect& r, int dx, int dy) { return TRect(r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy); }
bool SelectionValid() { return SelectionRect.Right > SelectionRect.Left && SelectionRect.Bottom > SelectionRect.Top; }

// The page as printing shows it. The page image is the composition plus what editing draws over
// it: the node ticks of selected figures and the text highlight, less the framed image object
// (the frame draws that one). While it may hold those or lack that, or is zoomed and FullSize asks
// for the page at 100 % (as printing draws it, whatever the zoom), the page is composed afresh with
// every object and without the overlays; otherwise the page image is the picture. The zoom and the
// ticks are put back and the composition is not an edit.
std::unique_ptr<TBitmap> ComposedPage(TForm1& F, bool FullSize) {
  const bool zoomed = FullSize && Figures && Figures->ZoomLevel() != 4;
  // The object under the resize frame is not in the page image (the frame draws it): it too asks
  // for a fresh composition.
  const bool overlays =
      (Figures && Figures->Count() > 0 && Figures->WantTicks) || F.HasTextSelection() || F.FramedImage >= 0;
  if (!zoomed && !overlays) return std::make_unique<TBitmap>(F.MainImage->Bitmap());
  struct TPutBack {
    TForm1& F;
    TDocumentMark::TPoint Marks;  // where the document's mark stood before the composition
    int Framed;
    bool Ticks = false;
    bool Zoomed = false;
    TMappingRec Mapping{};
    uint8_t Zoom = 4;
    ~TPutBack() {
      if (Figures) {
        Figures->WantTicks = Ticks;
        if (Zoomed) {
          Figures->SetZoomLevel(Zoom);
          Figures->Mapping = Mapping;
        }
      }
      TDocumentMark::TakeBack(Marks);
      F.FramedImage = Framed;
    }
  } putBack{F, TDocumentMark::Now(), F.FramedImage};
  // The object under the resize frame is drawn by the frame on screen; the picture holds it too.
  F.FramedImage = -1;
  if (Figures) {
    putBack.Ticks = Figures->WantTicks;
    Figures->WantTicks = false;
    if (zoomed) {
      putBack.Zoomed = true;
      putBack.Mapping = Figures->Mapping;
      putBack.Zoom = Figures->ZoomLevel();
      Figures->SetZoomLevel(4);
    }
  }
  const TBitmap& shown = F.MainImage->ComposedBitmap();
  const int w = zoomed ? int(PageWidth) : shown.Width(), h = zoomed ? int(PageHeight) : shown.Height();
  auto page = std::make_unique<TBitmap>(std::max(1, w), std::max(1, h), pf24bit);
  F.ComposePage(page->Canvas());
  return page;
}
}  // namespace

void TForm1::RefreshPictures(TCanvas& Canvas, const TRect& Area) {
  const int dx = -Area.Left, dy = -Area.Top;
  for (int i = 0; i < PictureCount; ++i) {
    TPictureRec& p = Pictures[size_t(i)];
    const TRect r = p.Rect.ToRect();
    if (!Intersects(r, Area) || p.Missing) continue;
    TGraphic* g = PagePicture(p.Name());
    if (!g)
      p.Missing = 1;
    else
      g->Draw(Canvas, Shifted(r, dx, dy));
  }
}

void TForm1::RefreshPastes(TCanvas& Canvas, const TRect& Area) {
  const int dx = -Area.Left, dy = -Area.Top;
  for (int i = 0; i < PasteCount; ++i) {
    const TPasteRec& p = Pastes[size_t(i)];
    const TRect r = p.Rect.ToRect();
    if (p.NoFile || !Intersects(r, Area)) continue;
    if (TGraphic* g = PagePicture(p.Name())) g->Draw(Canvas, Shifted(r, dx, dy));
  }
}

void TForm1::RefreshRect(TCanvas& canvas, const TRect& r) {
  // The page's layers in the page's one order, as the window composes them; all relative to r's
  // corner.
  for (const TPageLayer layer : PageLayerOrder) {
    switch (layer) {
      case TPageLayer::Pictures: RefreshPictures(canvas, r); break;
      case TPageLayer::Pastes: RefreshPastes(canvas, r); break;
      case TPageLayer::ImageObjects:
        for (int i = 0; i < ImageCount; ++i) {
          const TRect b = ImageRecs[size_t(i)].Rect.ToRect();
          if (!Intersects(b, r)) continue;
          if (TGraphic* g = PageObjectGraphic(i)) g->Draw(canvas, Shifted(b, -r.Left, -r.Top));
        }
        break;
      case TPageLayer::Figures:
        if (Figures && Figures->Count() > 0) Figures->DrawAll(canvas, -r.Left, -r.Top, false);
        break;
      case TPageLayer::Text: {
        // The text cells of the rectangle, at their places in it: the back layer, then the front
        // one, as the page composes them.
        const int last = LastTextCell();
        for (int front = 0; front < 2; ++front) {
          for (int i = 1; i <= last; ++i) {
            const TPoint p = CharPositions[size_t(i)];
            if (CharZOrder[size_t(i)] != bool(front) || CharCodes[size_t(i)] < 33 || p.Y == 0 || p.X < r.Left ||
                p.X > r.Right || p.Y < r.Top || p.Y > r.Bottom + LineHeight)
              continue;
            DrawCellGlyph(&canvas, p.X + 1 - r.Left, p.Y + CharOffsets[size_t(i)] - r.Top, *CharFonts[size_t(i)],
                          CharCodes[size_t(i)], CharFonts[size_t(i)]->Color, clNone);
          }
        }
        break;
      }
    }
  }
}

int TForm1::ExportJpegQuality() const { return JpegImageQuality1 ? int(JpegImageQuality1->JPegQ->Value()) : 75; }

void TForm1::DrawAreaMetafile(TMetafile& Metafile, const TRect& Area, bool Enhanced) {
  {
    TMetafileCanvas canvas(Metafile, Area.Right - Area.Left, Area.Bottom - Area.Top);
    canvas.SetClipRect(TRect(0, 0, Area.Right - Area.Left, Area.Bottom - Area.Top));
    RefreshRect(canvas, Area);
    canvas.ClearClipRect();
    canvas.Finish();
  }
  // Finishing the recording makes an enhanced picture; an old-style one is chosen afterwards.
  Metafile.Enhanced = Enhanced;
}

void TForm1::WritePage(const std::string& FileName, const std::string& UpperExt) {
  // A writer's failure names the file and the reason, whatever the format.
  try {
    const std::unique_ptr<TBitmap> composed = ComposedPage(*this, true);
    TBitmap& page = *composed;
    switch (ExportKindOf(UpperExt)) {
      case TRasterExportKind::Png: WritePngPicture(page, FileName); return;
      case TRasterExportKind::Metafile: {
        // The page in page order, as the selection export draws it.
        TMetafile metafile;
        DrawAreaMetafile(metafile, TRect(0, 0, page.Width(), page.Height()), UpperExt == ".EMF");
        metafile.SaveToFile(FileName);
        return;
      }
      case TRasterExportKind::None: return;
      default: break;
    }
    TBitmap base(page);
    base.SetPixelFormat(pf24bit);
    base.Transparent = TransparentImages1->isChecked();
    switch (ExportKindOf(UpperExt)) {
      case TRasterExportKind::Jpeg: WriteJpegPicture(base, FileName, ExportJpegQuality()); break;
      case TRasterExportKind::Bitmap: WriteBitmapPicture(base, FileName); break;
      case TRasterExportKind::Gif: WriteGifPicture(base, FileName); break;
      default: break;
    }
  } catch (const std::exception& e) {
    ShowMessage(SaveFailedText(FileName, e.what()));
  }
}

void TForm1::SaveGraphic(const std::string& FileName, const TRect& Area, int VariantIndex) {
  if (FileName.empty()) return;
  const std::string ext = UpperCase(ExtractFileExt(FileName));
  TBitmap base;
  try {
    try {
      base = TBitmap(Area.Right - Area.Left + 1, Area.Bottom - Area.Top + 1, pf24bit);
    } catch (const std::bad_alloc& e) {
      // Without the base bitmap there is nothing to write: the export stops here.
      ShowMessage(std::string("Your system is too low on resources to complete this\r"
                              "operation. Try shutting other running applications\r"
                              "down and trying again->") +
                  e.what());
      return;
    } catch (const std::exception& e) {
      ShowMessage(SaveFailedText(FileName, e.what()));
      return;
    }
    base.Transparent = TransparentImages1->isChecked();
    if (MainImage && !base.Empty()) {
      // The page pixels of the area, one to one, as printing shows them; parts outside the page
      // stay white.
      const std::unique_ptr<TBitmap> composed = ComposedPage(*this, false);
      const QImage& page = composed->Image();
      for (int y = 0; y < base.Height(); ++y) {
        const int py = Area.Top + y;
        if (py < 0 || py >= page.height()) continue;
        const auto* src = reinterpret_cast<const uint32_t*>(page.constScanLine(py));
        auto* dst = reinterpret_cast<uint32_t*>(base.ScanLine(y));
        for (int x = 0; x < base.Width(); ++x) {
          const int px = Area.Left + x;
          if (px >= 0 && px < page.width()) dst[x] = src[px] | 0xff000000u;
        }
      }
    }
    // A writer's failure is reported by the catch below, as every other failure of the export.
    switch (ExportKindOf(ext)) {
      case TRasterExportKind::Jpeg: WriteJpegPicture(base, FileName, ExportJpegQuality()); break;
      case TRasterExportKind::Gif: WriteGifPicture(base, FileName); break;
      case TRasterExportKind::Bitmap: {
        HPALETTE palette;
        if (!AppPalette.empty()) palette = std::make_shared<const TPaletteEntries>(AppPalette);
        std::unique_ptr<TBitmap> out = ExportBitmapVariant(base, VariantIndex, ScreenColorDepth() <= 8, palette);
        if (!out) throw Exception("No picture of the chosen colours could be made");
        if (FileName.size() > 2) WriteBitmapPicture(*out, FileName);
        break;
      }
      case TRasterExportKind::Png: WritePngPicture(base, FileName); break;
      case TRasterExportKind::Metafile: {
        TMetafile metafile;
        DrawAreaMetafile(metafile, Area, ext == ".EMF");
        metafile.SaveToFile(FileName);
        break;
      }
      case TRasterExportKind::None: break;
    }
  } catch (const std::exception& e) {
    ShowMessage(SaveFailedText(FileName, e.what()));
  }
}

// ---------------------------------------------------------------- export commands

namespace {
const char* const SaveAllFilter =
    "Device Independant Bitmap (*.bmp)|*.bmp|Enhanced Metafile (*.emf)|*.emf|Windows Metafile (*.wmf)|*.wmf|"
    "JPEG Image  (*.jpg)|*.jpg|ZQV Image (*.zqg)|*.zqg|Gif Image  (*.gif)|*.gif|PNG image (*.png)|*.png";
const char* const SelectionFilter =
    "Device Independant Bitmap (*.bmp)|*.bmp|Enhanced Metafile (*.emf)|*.emf|Windows Metafile (*.wmf)|*.wmf|"
    "JPEG Image (*.jpg *.jpeg)|*.jpg;*.jpeg|ZQV Image (*.zqg)|*.zqg|Gif Image (*.gif)|*.Gif|PNG Image (*.png)|*.png";
const char* const BitmapOnlyFilter = "Device Independant Bitmap (*.bmp)|*.bmp";

// The hourglass while an export runs; the previous cursor comes back however it ends.
struct THourglass {
  THourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~THourglass() { QApplication::restoreOverrideCursor(); }
};

// The save-picture dialog's request: Filter as "description|pattern|..." pairs, the 1-based
// type chosen at the start; a name typed without an extension takes the chosen type's, and
// Complete gives the name written.
TSaveNameRequest PictureSaveRequest(const std::string& title, const std::string& folder, const std::string& filter,
                                    int filterIndex, const std::string& operation) {
  TSaveNameRequest request{.Title = title,
                           .Start = folder + "Untitled",
                           .Filters = ToolkitFilter(filter),
                           .FilterIndex = filterIndex,
                           .DefaultSuffix = "bmp",
                           .SuffixFollowsFilter = true,
                           .Operation = operation};
  if (PictureDialogHook)
    request.Answer = [folder, filter](TSaveNameRequest& r) {
      return PictureDialogHook(r.Title, folder, filter, r.FilterIndex);
    };
  return request;
}

// Writes a picture file through Write and, once a new file stands under the name (a failed
// write leaves none, or the old one), makes its folder the next dialog's; true then.
template <typename F>
bool WriteAndKeepFolder(const std::string& FileName, F Write) {
  const TFileIdentity before = FileIdentityOf(FileName);
  Write();
  const TFileIdentity after = FileIdentityOf(FileName);
  if (!after.Exists || after == before) return false;
  SetPictureDirectory(FileName);
  return true;
}

// The position of a menu item in its submenu; -1 when it is in none.
int MenuIndexOf(QAction* item) {
  for (QObject* o : item->associatedObjects())
    if (auto* menu = qobject_cast<QMenu*>(o)) return int(menu->actions().indexOf(item));
  return -1;
}
}  // namespace

void TForm1::SaveSelectionAsbmp1Click(QObject* Sender) {
  if (!qobject_cast<QAction*>(Sender) && !qobject_cast<QMenu*>(Sender)) return;
  if (!SaveSelectionAsbmp1->actions().isEmpty())
    SaveSelectionAsbmp1->actions().first()->setText("gif,bmp,jpg,emf,wmf,zqg,png");
}

void TForm1::SaveSelectionAs1Click(QObject* Sender) {
  if (!qobject_cast<QAction*>(Sender) && !qobject_cast<QMenu*>(Sender)) return;
  zqs1->setEnabled(Figures && Figures->HasSelection());
  if (!SaveSelectionAs1->actions().isEmpty())
    SaveSelectionAs1->actions().first()->setText("gif,bmp,jpg,emf,wmf,png,zqg");
}

void TForm1::Monochrome1Click(QObject*) {
  THourglass hourglass;
  // The rubber band is not part of the picture.
  if (SelectionRectShown && MainImage) {
    DrawDragRect(MainImage->Canvas(), false, SelectionRect.TopLeft(), SelectionRect.BottomRight());
    SelectionRectShown = false;
  }
  SelectionRect = TRect(0, 0, PageWidth, PageHeight);
  const QString savedFolder = QDir::currentPath();
  std::string ext;
  try {
    SaveDialog1.InitialDir = PictureDirectory();
    TSaveNameRequest request = PictureSaveRequest("Korvalis V - Save Picture File", SaveDialog1.InitialDir,
                                                  SaveAllFilter, SaveDialog1.FilterIndex, "Save All As Graphic");
    // The name written: the chosen type's extension, then a name no picture of the page shows (or
    // one the user agreed to share; No to that question shows this dialog again, as again).
    TSaveNameRequest again = request;
    again.Complete = [](const std::string& chosen, int filterIndex) {
      return ApplyExportFilterExtension(chosen, filterIndex);
    };
    request.Complete = [this, again](const std::string& chosen, int filterIndex) mutable {
      again.FilterIndex = filterIndex;
      return ResolveImageNameClash(again.Complete(chosen, filterIndex), -1, &again);
    };
    const std::string name = AskSaveName(this, request);
    SaveDialog1.FilterIndex = request.FilterIndex;
    if (!name.empty()) {
      ext = UpperCase(ExtractFileExt(name));
      if (WriteAndKeepFolder(name, [&] { WritePage(name, ext); })) FollowRewrittenPictureFile(name, -1);
    }
  } catch (const std::exception&) {
    ShowMessage("A problem occurred while trying to save the " + ext + " file " +
                "If this problem persists please email me at: " + SupportAddress);
  }
  ClearSelectionRect();
  QDir::setCurrent(savedFolder);
}

void TForm1::FullColor2Click(QObject* Sender) {
  if (SelectionRectShown && MainImage) {
    DrawDragRect(MainImage->Canvas(), false, SelectionRect.TopLeft(), SelectionRect.BottomRight());
    SelectionRectShown = false;
  }
  THourglass hourglass;
  auto* item = qobject_cast<QAction*>(Sender);
  const int index = item ? MenuIndexOf(item) : -1;
  if (item && index >= 0 && SelectionValid()) {
    const std::string filter = index == 0 ? SelectionFilter : BitmapOnlyFilter;
    TSaveNameRequest request = PictureSaveRequest("Save Selection As", PictureDirectory(), filter, 1, "Save Selection As");
    // The name written: the chosen type's extension, then a name no picture of the page holds
    // (or one the user agreed to share).
    TSaveNameRequest again = PictureSaveRequest("Save Selection As", PictureDirectory(), filter, 1, {});
    again.Complete = [index](const std::string& chosen, int filterIndex) {
      return index == 0 ? ApplyExportFilterExtension(chosen, filterIndex) : ChangeFileExt(chosen, ".bmp");
    };
    request.Complete = [&](const std::string& chosen, int filterIndex) {
      again.FilterIndex = filterIndex;
      const std::string name = ResolveImageNameClash(again.Complete(chosen, filterIndex), -1, &again);
      if (name.empty()) ShowMessage(SelectionValid() ? "Invalid file name." : "Nothing selected");
      return name;
    };
    const std::string name = AskSaveName(this, request);
    if (!name.empty()) {
      if (!SelectionValid()) {
        ShowMessage("Nothing selected");
      } else {
        try {
          if (WriteAndKeepFolder(name, [&] { SaveGraphic(name, SelectionRect, index); }))
            FollowRewrittenPictureFile(name, -1);
        } catch (const std::exception& e) {
          ShowMessage(SaveFailedText(name, e.what()));
        }
      }
    }
  }
  ClearSelectionRect();
}

namespace {
// Two names of one picture file: alike without regard to case (as the original compared them), the
// same path, or two names of the same file (a link, another spelling of the folder).
bool SamePictureFile(const std::string& A, const std::string& B) {
  if (A.empty() || B.empty()) return false;
  if (SameText(A, B) ||
      QFileInfo(QString::fromStdString(A)).absoluteFilePath() == QFileInfo(QString::fromStdString(B)).absoluteFilePath())
    return true;
  const TFileStamp a = TFileStamp::Of(A);
  if (!a.Exists()) return false;
  const TFileStamp b = TFileStamp::Of(B);
  return b.Exists() && a.Device == b.Device && a.Inode == b.Inode;
}
}  // namespace

bool TForm1::PictureFileShown(const std::string& Name, int Except) {
  if (Name.empty()) return false;
  for (int i = 0; i < ImageCount; ++i)
    if (i != Except && SamePictureFile(ImageRecs[size_t(i)].Name(), Name)) return true;
  for (int i = 0; i < PictureCount; ++i)
    if (SamePictureFile(Pictures[size_t(i)].Name(), Name)) return true;
  for (int i = 0; i < PasteCount; ++i)
    if (!Pastes[size_t(i)].NoFile && SamePictureFile(Pastes[size_t(i)].Name(), Name)) return true;
  return false;
}

std::string TForm1::ResolveImageNameClash(const std::string& Name, int Writer, TSaveNameRequest* Again) {
  if (Name.empty() || !PictureFileShown(Name, Writer)) return Name;
  const std::string question =
      "The file name you have chosen already belongs to at least one image in\r"
      "your work. If you save to that name all other instances of " +
      Name +
      " will change to your current selection. Although\r"
      "this may not be evident until the file is saved and reloaded\r"
      "Do you still want to save to this file name?";
  const TModalResult answer = MessageDlg(question, mtWarning, mbYes | mbNo | mbAbort, 290);
  if (answer == mrYes) return Name;
  // No chooses another name in the door's dialog; a door without one (the object's Save, which
  // writes its own file) writes nothing.
  if (answer != mrNo || !Again) return "";
  // A name chosen again in the same dialog; its overwrite question follows with the first one's.
  std::string again = ChooseSaveName(this, *Again);
  if (again.empty()) return "";
  if (Again->Complete) again = Again->Complete(again, Again->FilterIndex);
  if (again.empty() || !PictureFileShown(again, Writer)) return again;
  if (MessageDlg("This file is still in your work. The application can create\r"
                 "a unique filename for you if you wish.\r\rCreate unique file name?",
                 mtWarning, mbYes | mbAbort, 290) != mrYes)
    return "";
  try {
    const std::string unique = UniqueImageFileName(again, 0);
    ShowMessage("Saving as " + unique);
    return unique;
  } catch (const std::exception&) {
    ShowMessage("Problem creating " + again + "Aborting");
    return "";
  }
}

std::unique_ptr<TGraphic> TForm1::ImageObjectGraphicOfFile(const std::string& Name) {
  // The written file's picture, kept at the size the page draws it like any object's (a GIF's
  // frames and a metafile too), within the page's budget.
  std::unique_ptr<TGraphic> g;
  try {
    if (NewImageObjectGraphic(Name)) {
      g = SharedImageObjectPicture(Name);
    } else if ((g = CreateGraphicForFile(Name))) {
      g->LoadFromFile(Name);
    }
  } catch (const std::exception&) {
    g.reset();
  }
  if (g) g->Transparent = TransparentOption();
  return g;
}

void TForm1::FollowRewrittenPictureFile(const std::string& Name, int Writer) {
  if (Name.empty() || !FileExists(Name) || !PictureFileShown(Name, Writer)) return;
  TChangeScope edit;  // the page shows another picture: it is marked
  bool objects = false;
  for (int i = 0; i < ImageCount; ++i) {
    TSizeChangedImage* c = Images[size_t(i)];
    if (i == Writer || !c || !SamePictureFile(ImageRecs[size_t(i)].Name(), Name)) continue;
    objects = true;
    // An object whose new picture cannot be read keeps the pixels it has; its file name stays.
    if (std::unique_ptr<TGraphic> g = ImageObjectGraphicOfFile(ImageRecs[size_t(i)].Name())) {
      c->Picture.SetGraphic(std::move(g));
      c->update();
    }
  }
  if (objects) ImageObjectChanges.Note(&ImageRecs);
  // The pictures and pastes draw their files' kept decodings, which follow a changed file.
  for (int i = 0; i < PictureCount; ++i)
    if (SamePictureFile(Pictures[size_t(i)].Name(), Name)) {
      PictureChanges.Note(&Pictures);
      break;
    }
  for (int i = 0; i < PasteCount; ++i)
    if (!Pastes[size_t(i)].NoFile && SamePictureFile(Pastes[size_t(i)].Name(), Name)) {
      PasteChanges.Note(&Pastes);
      break;
    }
  RefreshAllImages(this, false);
}

void TForm1::WireExportCommands() {
  connect(SaveSelectionAsbmp1, &QMenu::aboutToShow, this, [this] { SaveSelectionAsbmp1Click(SaveSelectionAsbmp1); });
  connect(SaveSelectionAs1, &QMenu::aboutToShow, this, [this] { SaveSelectionAs1Click(SaveSelectionAs1); });
}
