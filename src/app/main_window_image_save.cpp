// Save As of an image object: its graphic converted into the class the chosen extension needs,
// optionally colour-reduced, written, and the object then refers to the new file.
#include <QDir>

#include "app/main_window.h"
#include "page/table_changes.h"
#include "codecs/color_reduction.h"
#include "codecs/gif_image.h"
#include "codecs/jpeg_image.h"
#include "codecs/png_image.h"
#include "dialogs/color_dialog.h"
#include "helpers/drag_rect.h"
#include "helpers/error_report.h"
#include "helpers/page_surface.h"
#include "helpers/picture_export.h"
#include "helpers/save_name.h"
#include "helpers/zqv_gif.h"
#include "page/image_objects.h"
#include "page/kept_pictures.h"
#include "platform/app_dir.h"
#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/metafile.h"
#include "platform/picture_header.h"
#include "platform/process_messages.h"
#include "platform/screen.h"
#include "platform/streams.h"

std::string PictureDirectory();
void SetPictureDirectory(const std::string& FileName);

namespace {
const char* const SaveImageFilter =
    "Enhanced Metafile (*.emf)|*.emf|Windows Metafile (*.wmf)|*.wmf|Device Independant Bitmap (*.bmp)|*.bmp|JPeg "
    "Image (*.jpg *.jpeg)|*.jpg;*.jpeg|ZQVWare Image (*.zqg)|*.zqg|Gif Image (*.gif)|*.gif|PNG Image (*.png)|*.png";
const char* const FilterExtensions[] = {".emf", ".wmf", ".bmp", ".jpg", ".zqg", ".gif", ".png"};

HPALETTE ScreenPalette() {
  return ScreenColorDepth() <= 8 && !AppPalette.empty() ? CreatePalette(AppPalette) : nullptr;
}

// The format a file name's extension names, one name for each: ".JPEG" is ".JPG".
std::string FormatOfName(const std::string& FileName) {
  const std::string ext = UpperCase(ExtractFileExt(FileName));
  return ext == ".JPEG" ? ".JPG" : ext;
}

// The dialog's filter for the format of a file name (0 when none is).
int FilterOfName(const std::string& FileName) {
  const std::string format = FormatOfName(FileName);
  for (int i = 0; i < 7; ++i)
    if (UpperCase(FilterExtensions[i]) == format) return i + 1;
  return 0;
}

// The dialog's filter for a picture without a file: the format that holds it as it is.
int FilterOfGraphic(const TGraphic* Graphic) {
  if (auto* m = dynamic_cast<const TMetafile*>(Graphic)) return m->Enhanced ? 1 : 2;
  if (dynamic_cast<const TPNGImage*>(Graphic)) return 7;
  if (dynamic_cast<const TJPEGImage*>(Graphic)) return 4;
  if (dynamic_cast<const TGIFImage*>(Graphic)) return GifLzwAllowed() ? 6 : 5;
  // A bitmap with see-through pixels of its own: a PNG keeps them, a bitmap file does not.
  if (Graphic && dynamic_cast<const TBitmap*>(Graphic)) return Graphic->OwnTransparentColor != clNone ? 7 : 3;
  return 1;
}
}  // namespace

// What a picture written to Target (by its extension) loses of what it is or its file held, in
// the user's words; empty when nothing.
static std::string PictureLossText(const TPictureFacts& Facts, const std::string& Target) {
  const std::string format = FormatOfName(Target);
  std::vector<std::string> lost;
  if (Facts.FileHeldMore & fhAlpha) lost.push_back("its alpha channel (see-through and partly see-through pixels)");
  if (Facts.FileHeldMore & fhPartTransparent) lost.push_back("its partly see-through colours");
  if (Facts.OwnTransparentColor != clNone && format != ".PNG" && format != ".GIF" && format != ".ZQG")
    lost.push_back("its transparent colour");
  if (Facts.FileHeldMore & fhDeepSamples) lost.push_back("its 16 bits a colour sample (8 are written)");
  std::string list;
  for (size_t i = 0; i < lost.size(); ++i)
    list += (i == 0 ? "" : i + 1 == lost.size() ? " and " : ", ") + lost[i];
  return list;
}

void TForm1::SaveImageAs1Click(QObject*) {
  if (QAction* a = findChild<QAction*>("gifjpgemfwmf1")) a->setText("gif,bmp,jpg,emf,wmf,png,zqg");
}

std::unique_ptr<TGraphic> TForm1::ConvertGraphic(TGraphic* Graphic, const std::string& Ext) {
  if (!Graphic || Graphic->Empty()) return nullptr;
  const std::string ext = UpperCase(Ext);
  enum { None, Bmp, Meta, Jpeg, Gif, Png } target = None;
  if (ext == ".BMP")
    target = Bmp;
  else if (ext == ".EMF" || ext == ".WMF")
    target = Meta;
  else if (ext == ".JPG" || ext == ".JPEG")
    target = Jpeg;
  else if (ext == ".GIF" || ext == ".ZQG")
    target = Gif;
  else if (ext == ".PNG")
    target = Png;
  if (target == None) return nullptr;
  const int W = Graphic->Width(), H = Graphic->Height();
  const int quality = std::min(100, ExportJpegQuality());
  // The source's own size: a picture saved again and again in other formats keeps its size and
  // gains no border. The source's own pixels and its own transparency only: Transparent Images
  // decides how the page draws a picture (a bitmap's transparent colour left out), never what a
  // file holds. While it is converted the source carries its own transparency (given back as it
  // was), it is drawn with none, and every picture made from it carries the source's own: a PNG
  // writes a tRNS chunk and a GIF a transparent index only for a picture that had one.
  const TColor own = Graphic->OwnTransparentColor;
  auto carryOwn = [own](TGraphic& g) {
    g.Transparent = own != clNone;
    if (auto* b = dynamic_cast<TBitmap*>(&g); b && own != clNone) b->TransparentColor = own;
  };
  struct TGivenBack {
    TGraphic& Source;
    bool Setting = Source.Transparent;
    TColor Color = dynamic_cast<TBitmap*>(&Source) ? dynamic_cast<TBitmap&>(Source).TransparentColor : clNone;
    ~TGivenBack() {
      Source.Transparent = Setting;
      if (auto* b = dynamic_cast<TBitmap*>(&Source)) b->TransparentColor = Color;
    }
  } givenBack{*Graphic};
  carryOwn(*Graphic);
  auto raster = [&](TPixelFormat format = pf24bit) {
    auto b = std::make_unique<TBitmap>(W, H, format);
    b->Canvas().Brush.Color = clWhite;
    b->Canvas().FillRect(TRect(0, 0, W, H));
    Graphic->Transparent = false;
    b->Canvas().StretchDraw(TRect(0, 0, W, H), *Graphic);
    carryOwn(*Graphic);
    return b;
  };
  // The metafile follows the extension: old-style for ".WMF", so that other programs read it.
  auto metafile = [&]() {
    auto m = std::make_unique<TMetafile>();
    {
      TMetafileCanvas c(*m, W, H, ScreenPixelsPerInch());
      c.StretchDraw(TRect(0, 0, W, H), *Graphic);
      c.Finish();
    }
    m->Enhanced = ext == ".EMF";
    return m;
  };
  auto gifFrom = [&](TBitmap& b) {
    carryOwn(b);
    auto g = std::make_unique<TZQVGif>();
    g->Assign(&b);
    return g;
  };
  auto pngFrom = [&](const TBitmap& b) {
    auto p = std::make_unique<TPNGImage>();
    p->Assign(b);
    carryOwn(*p);
    return p;
  };
  std::unique_ptr<TGraphic> out;
  if (auto* m = dynamic_cast<TMetafile*>(Graphic)) {
    switch (target) {
      case Bmp: out = raster(); break;
      case Meta: {
        auto copy = std::make_unique<TMetafile>(*m);
        copy->Enhanced = ext == ".EMF";
        out = std::move(copy);
        break;
      }
      case Jpeg: out = NewJpegFromBitmap(*raster(), quality); break;
      case Gif: out = gifFrom(*raster()); break;
      case Png: out = pngFrom(*raster(PageBufferFormat)); break;
      default: break;
    }
  } else if (auto* j = dynamic_cast<TJPEGImage*>(Graphic)) {
    auto asBitmap = [&] {
      auto b = std::make_unique<TBitmap>();
      GraphicToBitmap(*j, *b);
      return b;
    };
    switch (target) {
      case Bmp: out = asBitmap(); break;
      case Meta: out = metafile(); break;
      case Jpeg: out = std::make_unique<TJPEGImage>(*j); break;
      case Gif: out = gifFrom(*asBitmap()); break;
      case Png: out = pngFrom(*asBitmap()); break;
      default: break;
    }
  } else if (auto* g = dynamic_cast<TZQVGif*>(Graphic)) {
    switch (target) {
      case Bmp: out = raster(); break;
      case Meta: out = metafile(); break;
      case Jpeg: out = NewJpegFromBitmap(*raster(), quality); break;
      case Gif: {
        auto copy = std::make_unique<TZQVGif>();
        copy->Assign(g);
        out = std::move(copy);
        break;
      }
      case Png: {
        TBitmap b;
        g->AssignTo(b);
        // A PNG holds a transparent colour in truecolour only.
        if (own != clNone) b.SetPixelFormat(pf24bit);
        out = pngFrom(b);
        break;
      }
      default: break;
    }
  } else if (auto* p = dynamic_cast<TPNGImage*>(Graphic)) {
    switch (target) {
      case Bmp: out = raster(); break;
      case Meta: out = metafile(); break;
      case Jpeg: out = NewJpegFromBitmap(*raster(), quality); break;
      case Gif: out = gifFrom(*p); break;
      case Png: {
        auto copy = std::make_unique<TPNGImage>();
        copy->Assign(*p);
        carryOwn(*copy);
        out = std::move(copy);
        break;
      }
      default: break;
    }
  } else if (auto* b = dynamic_cast<TBitmap*>(Graphic)) {
    switch (target) {
      case Bmp: out = std::make_unique<TBitmap>(*b); break;
      case Meta: out = metafile(); break;
      case Jpeg: out = NewJpegFromBitmap(*b, quality); break;
      case Gif: try { out = gifFrom(*b);
        } catch (const std::exception&) {
          out = gifFrom(*b);
        }
        break;
      case Png: try { out = pngFrom(*b);
        } catch (const std::exception&) {
          out.reset();
        }
        break;
      default: break;
    }
  }
  return out;
}

void TForm1::gifjpgemfwmf1Click(QObject* Sender, int ItemIndex) {
  if (!IsMenuItem(Sender)) return;
  if (SelectedImage < 0 || SelectedImage >= ImageCount || !Images[size_t(SelectedImage)]) return;
  const std::string macroImages = UserDataDir() + "Macro Images";
  if (!QDir().exists(QString::fromStdString(macroImages)) && !QDir().mkdir(QString::fromStdString(macroImages))) {
    ShowMessage("Unable to find or create the directory " + UserDataDir() + "Macro Images." +
                " This needs to be corrected. Exiting Save Image");
    return;
  }
  TSizeChangedImage* c = Images[size_t(SelectedImage)];
  const std::string recName = ImageRecs[size_t(SelectedImage)].Name();
  std::string fileName;
  // The dialog starts on the picture's own format: its file's, or for a picture without a file
  // the format that holds it as it is; the bitmap variants start on bitmaps.
  int filterIndex = 1;
  if (!recName.empty()) {
    FileBaseName(recName, fileName);
    filterIndex = FilterOfName(recName);
    if (filterIndex == 0) filterIndex = FilterOfGraphic(c->Picture.Graphic());
  } else {
    fileName = "Untitled";
    filterIndex = FilterOfGraphic(c->Picture.Graphic());
  }
  if (ItemIndex >= 1 && ItemIndex <= 5) filterIndex = 3;
  const std::string folder = PictureDirectory();
  TSaveNameRequest request{.Title = "Save Image As",
                           .Start = folder + fileName,
                           .Filters = ToolkitFilter(SaveImageFilter),
                           .FilterIndex = filterIndex,
                           .Operation = "Save Image As"};
  if (PictureDialogHook)
    request.Answer = [folder](TSaveNameRequest& r) {
      return PictureDialogHook(r.Title, folder, SaveImageFilter, r.FilterIndex);
    };
  // A picture extension the user typed picks the format; any other name takes the type's. Then a
  // file another picture of the page shows asks first, as every door that writes a picture asks
  // (No to that question shows this dialog again, as again).
  TSaveNameRequest again = request;
  again.Complete = [](const std::string& chosen, int index) {
    return index >= 1 && index <= 7 ? KeepTypedPictureExtension(chosen, FilterExtensions[index - 1]) : std::string();
  };
  const int writer = SelectedImage;
  request.Complete = [this, again, writer](const std::string& chosen, int index) mutable {
    again.FilterIndex = index;
    return ResolveImageNameClash(again.Complete(chosen, index), writer, &again);
  };
  const std::string target = AskSaveName(this, request);
  // A file of another user or with other names asks as a document save does.
  if (!target.empty() && MayReplaceDocument(target)) {
    try {
      const bool bitmapFile = UpperCase(ExtractFileExt(target)) == ".BMP";
      // An unchanged picture saved in its own file's format is its file: the file's bytes are
      // written as they are (nothing decoded, re-encoded or dropped).
      if (KeepsFileBytes(SelectedImage, target, ItemIndex)) {
        const TFileIdentity from = FileIdentityOf(recName);
        if (!(from.Exists && from == FileIdentityOf(target))) {
          try {
            const std::vector<uint8_t> bytes = ReadWholeFile(recName);
            WriteFileAtomically(target, bytes.data(), bytes.size());
          } catch (const std::exception&) {
            // A failed write leaves the object with its file.
            ShowMessage("Save Picture Failed");
            RefreshAllImages(Sender, false);
            return;
          }
        }
        ImageObjectSavedAs(SelectedImage, target);
        RefreshAllImages(Sender, false);
        return;
      }
      // The picture at its own size, not the pixels kept for the page (a thumbnail saved over its
      // own file would lose the photo); when the page's budget cannot hold it, nothing is written.
      TObjectPicture own = ImageObjectAtOwnSize(SelectedImage);
      if (!own.Graphic) {
        if (!own.Problem.empty()) ShowMessage(own.Problem);
        RefreshAllImages(Sender, false);
        return;
      }
      TGraphic* source = own.Graphic;
      // What the file written cannot hold is said first: No writes nothing.
      if (!MayWriteLess(*source, recName, target)) {
        RefreshAllImages(Sender, false);
        return;
      }
      if (bitmapFile && (ItemIndex == 0 || ItemIndex == 1))
        if (auto* b = dynamic_cast<TBitmap*>(source); b && !dynamic_cast<TPNGImage*>(b)) b->SetPixelFormat(pf24bit);
      std::unique_ptr<TGraphic> converted = ConvertGraphic(source, ExtractFileExt(target));
      if (bitmapFile && converted) {
        auto* work = dynamic_cast<TBitmap*>(converted.get());
        std::unique_ptr<TBitmap> reduced;
        const HPALETTE palette = ScreenPalette();
        if (work) switch (ItemIndex) {
            case 2:
              reduced = ReduceColors(*work, rmWindows20, dkNearest, 20, nullptr);
              if (reduced) reduced->SetPixelFormat(pf4bit);
              break;
            case 3:
              reduced = palette ? ReduceColors(*work, rmCustomPalette, dkNearest, 256, palette)
                                : ReduceColors(*work, rmOctreeWindows, dkNearest, 256, nullptr);
              if (reduced) reduced->SetPixelFormat(pf8bit);
              break;
            case 4:
              reduced = ReduceColors(*work, rmWebSafe, dkNearest, 236, nullptr);
              if (reduced) reduced->SetPixelFormat(pf8bit);
              break;
            case 5:
              reduced = ReduceColors(*work, rmGrayScale, dkNearest, 256, nullptr);
              if (reduced) reduced->SetPixelFormat(pf8bit);
              break;
            default: break;
          }
        if (reduced) converted = std::move(reduced);
      }
      {
        // A failed or empty write leaves the object with its old graphic and file.
        bool written = false;
        if (converted && !converted->Empty()) {
          try {
            converted->SaveToFile(target);
            written = true;
          } catch (const std::exception&) {}
        }
        if (!written) {
          ShowMessage("Save Picture Failed");
        } else {
          // The picture read at its own size for the save is let go before anything else is read.
          converted.reset();
          own = TObjectPicture();
          ProcessMessages();
          ImageObjectSavedAs(SelectedImage, target);
        }
      }
    } catch (const EInOutError&) {
      ShowMessage("Unable to save file");
    } catch (const std::exception&) {
      ShowUnknownError("gifjpgemfwmf1Click");
    }
  }
  RefreshAllImages(Sender, false);
}

bool TForm1::KeepsFileBytes(int Index, const std::string& Target, int ItemIndex) {
  if (Index < 0 || Index >= ImageCount || !Images[size_t(Index)]) return false;
  const std::string name = ImageRecs[size_t(Index)].Name();
  const TGraphic* g = Images[size_t(Index)]->Picture.Graphic();
  if (name.empty() || !g || g->Empty() || !FileExists(name)) return false;
  if (FormatOfName(name) != FormatOfName(Target) || FilterOfName(name) == 0) return false;
  // The bitmap variants change the picture (a full-colour bitmap only one that is not).
  const auto* b = dynamic_cast<const TBitmap*>(g);
  if (ItemIndex >= 2 && ItemIndex <= 5 && FormatOfName(Target) == ".BMP") return false;
  if (ItemIndex == 1 && FormatOfName(Target) == ".BMP" && (!b || b->PixelFormat() != pf24bit)) return false;
  // The file still holds the picture the object shows: the file it was read from, unchanged since
  // (a file rewritten by another program at the picture's size is another picture).
  return FileHoldsPicture(name, g->Source) == TFileHolds::Picture;
}

void TForm1::ImageObjectSavedAs(int Index, const std::string& Target) {
  TSizeChangedImage* c = Images[size_t(Index)];
  ImageRecs[size_t(Index)].SetName(Target);
  ImageRecs[size_t(Index)].Rect = TStoredRect::From(ImageObjectRect(Index));
  if (std::unique_ptr<TGraphic> reloaded = ImageObjectGraphicOfFile(Target)) {
    c->Picture.SetGraphic(std::move(reloaded));
    c->SetSizeChanged(false);
  }
  {
    TChangeScope edit;  // the object now refers to the file written
    ImageObjectChanges.Note(&ImageRecs);
  }
  SetPictureDirectory(Target);
  // The other objects, pictures and pastes of that file show what was written.
  FollowRewrittenPictureFile(Target, Index);
}

bool TForm1::MayWriteLess(const TGraphic& Picture, const std::string& Name, const std::string& Target) {
  const std::string lost = PictureLossText(Picture.Facts(), Target);
  if (lost.empty()) return true;
  const bool several = lost.find(" and ") != std::string::npos;
  return MessageDlg((Name.empty() ? std::string("The picture") : "The picture " + Name) + " holds " + lost +
                        ", which " + ExtractFileName(Target) + " cannot keep. Save the picture without " +
                        (several ? "them?" : "it?"),
                    mtWarning, mbYes | mbNo, 45) == mrYes;
}
