// Image objects: pictures floating over the page, made from files, the selection or the
// clipboard, selected with the resize frame, moved, restacked and deleted.
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QMimeData>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "app/image_object_change.h"
#include "app/main_window.h"
#include "cad/engine.h"
#include "codecs/jpeg_image.h"
#include "codecs/png_image.h"
#include "helpers/drag_rect.h"
#include "helpers/error_report.h"
#include "helpers/page_surface.h"
#include "helpers/zqv_gif.h"
#include "page/graphic_names.h"
#include "page/image_objects.h"
#include "page/kept_pictures.h"
#include "page/table_changes.h"
#include "platform/clipboard_formats.h"
#include "platform/cursors.h"
#include "platform/exceptions.h"
#include "platform/keys.h"
#include "platform/messages.h"
#include "platform/metafile.h"
#include "platform/picture_header.h"
#include "platform/screen.h"
#include "platform/streams.h"
#include "text/page_geometry.h"

void SetPictureDirectory(const std::string& FileName);

namespace {
bool RectValid(const TRect& r) { return r.Right > r.Left && r.Bottom > r.Top; }

// The metafile last pasted, known by the clipboard bytes it was read from: a paste of the same
// bytes (the same digest, then the bytes themselves compared) takes its records instead of reading
// them again, so the pastes of one copy of the page hold one buffer between them. The records are
// only watched, kept by the pictures of the page and of its undo steps that hold them; the
// clipboard's bytes are kept to compare with only when they are not the records themselves (an
// old-style file, converted when read).
struct TPastedMetafile {
  uint64_t Digest = 0;
  bool Enhanced = true;
  int Width = 0, Height = 0, Inch = 96;
  TSharedBytes::TWatch Records;
  QByteArray Source;
};

std::unique_ptr<TMetafile> MetafileFromClipboard(const QByteArray& Bytes, bool Enhanced) {
  static TPastedMetafile last;
  const auto* data = reinterpret_cast<const uint8_t*>(Bytes.constData());
  const size_t size = size_t(Bytes.size());
  const uint64_t digest = DigestOf(data, size);
  auto m = std::make_unique<TMetafile>();
  if (TSharedBytes records = last.Records.Lock(); records.empty()) {
    last = TPastedMetafile{};
  } else if (last.Digest == digest && last.Enhanced == Enhanced &&
             (last.Source.isEmpty() ? std::equal(data, data + size, records.begin(), records.end())
                                    : Bytes == last.Source)) {
    m->Records = records;
    m->Enhanced = Enhanced;
    m->Inch = last.Inch;
    m->MMWidthPixels = last.Width;
    m->MMHeightPixels = last.Height;
    return m;
  }
  if (Enhanced)
    m->LoadEnhanced(data, size);
  else
    m->LoadOld(data, size);
  const bool asRead = Enhanced && std::equal(data, data + size, m->Records.begin(), m->Records.end());
  last = TPastedMetafile{digest, Enhanced, m->MMWidthPixels, m->MMHeightPixels, m->Inch, m->Records.Watch(),
                         asRead ? QByteArray() : Bytes};
  return m;
}

// Why a picture from the clipboard was not pasted.
std::string PasteRefusedText() {
  return "The picture on the clipboard was not pasted: with it the page's pictures would take more than " +
         std::to_string(PagePictureBytes >> 20) + " MB of memory.";
}
}  // namespace

std::unique_ptr<TGraphic> TForm1::NewImageObjectGraphic(const std::string& FileName) {
  const std::string ext = UpperCase(ExtractFileExt(FileName));
  if (ext == ".EMF" || ext == ".WMF") {
    auto m = std::make_unique<TMetafile>();
    m->Enhanced = ext == ".EMF";
    return m;
  }
  if (ext == ".BMP") return std::make_unique<TBitmap>();
  if (ext == ".PNG") return std::make_unique<TPNGImage>();
  if (ext == ".JPG" || ext == ".JPEG") return std::make_unique<TJPEGImage>();
  if (ext == ".ZQG" || (ext == ".GIF" && GifLzwAllowed())) return std::make_unique<TZQVGif>();
  return nullptr;
}

void TForm1::CreateImageObject(int Index, int Left, int Top, int Width, int Height, bool AutoSize, bool Stretch) {
  if (Index < 0 || Index >= MaxImageObjects) return;
  delete Images[size_t(Index)];
  Images[size_t(Index)] = nullptr;
  // The controls are children of the page image, so their bounds are page pixels whatever the
  // scroll position.
  auto* c = new TSizeChangedImage(MainImage);
  c->hide();
  c->setProperty("Tag", Index);
  c->setProperty("AutoSize", AutoSize);
  c->Transparent = TransparentOption();
  if (!AutoSize) c->resize(std::max(1, Width), std::max(1, Height));
  c->Stretch = Stretch;
  c->move(Left, Top);
  c->setContextMenuPolicy(Qt::PreventContextMenu);
  if (HasScreenCursor(17)) c->setCursor(ScreenCursor(17));
  c->OnMouseMove = [this, c](Qt::MouseButtons, Qt::KeyboardModifiers, int, int) {
    ShowImageObjectName(c->property("Tag").toInt());
  };
  Images[size_t(Index)] = c;
}

TRect TForm1::ImageObjectRect(int Index) const {
  if (Index < 0 || Index >= MaxImageObjects || !Images[size_t(Index)]) return TRect();
  const QRect g = Images[size_t(Index)]->geometry();
  return TRect(g.left(), g.top(), g.left() + g.width(), g.top() + g.height());
}

int TForm1::ImageObjectAt(int X, int Y) const {
  for (int i = std::min(ImageCount, MaxImageObjects) - 1; i >= 0; --i) {
    const TRect r = i == FramedImage ? ImageObjectRect(i) : ImageRecs[size_t(i)].Rect.ToRect();
    if (X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom) return i;
  }
  return -1;
}

bool TForm1::LoadImageObject(const std::string& FileName, TPoint Position) {
  TChangeScope change;  // a whole change of the pictures, pastes or image objects
  if (ImageCount >= MaxImageObjects) {
    ShowMessage(ImageLimitMessage);
    return false;
  }
  if (!MainImage) return false;
  // A point outside the visible part of the page falls back to the middle of it.
  const QScrollBar* h = ScrollBox1->horizontalScrollBar();
  const QScrollBar* v = ScrollBox1->verticalScrollBar();
  const int sx = h->value(), sy = v->value();
  const int vw = ScrollBox1->viewport()->width(), vh = ScrollBox1->viewport()->height();
  if (!(Position.X - sx > 0 && Position.X - sx < vw)) Position.X = sx + vw / 2;
  if (!(Position.Y - sy > 0 && Position.Y - sy < vh)) Position.Y = sy + vh / 2;
  TPoint corner = Position;
  if (RectValid(SelectionRect)) {
    corner = SelectionRect.TopLeft();
    SelectionRect = TRect();
  }
  const std::string ext = UpperCase(ExtractFileExt(FileName));
  std::unique_ptr<TGraphic> g = NewImageObjectGraphic(FileName);
  if (!g) return false;
  const bool autoSize = ext == ".EMF" || ext == ".WMF" || ext == ".ZQG" || ext == ".GIF";
  if (FileName.size() > 255) {
    ShowMessage(PictureLoadFailedText(FileName, "The file name is longer than 255 characters"));
    return false;
  }
  // The object lies on the page: a picture larger than the page is fitted within it, keeping its
  // proportions, and one that would reach beyond an edge from its corner is moved back onto it.
  const int pageW = std::max(1, int(PageWidth)), pageH = std::max(1, int(PageHeight));
  auto onPage = [pageW, pageH](int& width, int& height) {
    width = std::max(1, width), height = std::max(1, height);
    if (width <= pageW && height <= pageH) return false;
    const double scale = std::min(double(pageW) / width, double(pageH) / height);
    width = std::clamp(int(std::lround(width * scale)), 1, pageW);
    height = std::clamp(int(std::lround(height * scale)), 1, pageH);
    return true;
  };
  try {
    if (!FileExists(FileName)) throw EFOpenError("Cannot open file " + FileName);
    // Decoded as a document's objects are: once per file, by the page's kept decodings, within
    // what the page's pictures leave, and counted in that budget; every object of the file shares
    // the decoding's pixels. The size the object will be drawn at follows from the picture's size
    // in its file's header: the decoding keeps what that size wants, so that a first load costs no
    // more than a later one (a file whose header tells nothing is kept as large as a picture is).
    // A JPEG is decoded whole here (a bitmap), so a damaged or oversized one is refused like any
    // other picture that fails to load.
    int64_t wanted = MostKeptPixels;
    int headerW = 0, headerH = 0;
    if (PictureSizeFromHeader(FileName, headerW, headerH)) {
      onPage(headerW, headerH);
      wanted = WantedPixels(FileName, int64_t(headerW) * headerH);
    }
    g = SharedImageObjectPicture(FileName, wanted);
    if (g->Empty()) throw EInvalidGraphic("Empty picture");
  } catch (const std::exception& e) {
    ShowMessage(PictureLoadFailedText(FileName, e.what()));
    return false;
  }
  g->Transparent = TransparentOption();
  // A picture kept smaller is placed at its file's size.
  int width = g->KeptSmaller() ? g->FileWidth : g->Width();
  int height = g->KeptSmaller() ? g->FileHeight : g->Height();
  const bool fitted = onPage(width, height);
  corner.X = std::clamp(corner.X, 0, pageW - width);
  corner.Y = std::clamp(corner.Y, 0, pageH - height);
  TImageObjectChange step(*this, this);
  DeselectImage(this, true);
  const int index = ImageCount;
  CreateImageObject(index, corner.X, corner.Y, width, height, autoSize && !fitted, !autoSize || fitted);
  TSizeChangedImage* c = Images[size_t(index)];
  if (autoSize && !fitted) c->resize(width, height);
  c->Picture.SetGraphic(std::move(g));
  TImageObjectRec& rec = ImageRecs[size_t(index)];
  rec = TImageObjectRec{};
  rec.SetName(FileName);
  rec.Rect = TStoredRect::From(ImageObjectRect(index));
  c->raise();
  SelectedImage = ImageCount;
  ImageObjectChanges.Note(&ImageRecs);
  ++ImageCount;
  c->SetDynamicResize(true);
  SelectImage(SelectedImage);
  c->SetDynamicResize(false);
  SetPictureDirectory(FileName);
  return true;
}

void TForm1::SelectImage(int Index) {
  HideCadReferenceSelector();
  if (Index >= 0 && Index < ImageCount && !aDrag && Images[size_t(Index)] && MainImage) {
    TSizeChangedImage* c = Images[size_t(Index)];
    aDrag = new TDragRect(MainImage);
    aDrag->Metric = MetricUnits();
    aDrag->OnRightClick = [this](QPoint global) {
      if (!DisableImageSelection1->isChecked()) MetaPopup->popup(global);
    };
    aDrag->OnReleased = [this] { ImageFrameReleased(); };
    c->Stretch = true;
    aDrag->AttachImage(c);
    FramedImage = Index;
    HideTextCaret();
    RefreshAllImages(this, false);
    c->show();
    c->raise();
    aDrag->show();
    aDrag->raise();
  }
  if (aDrag) aDrag->update();
}

bool TForm1::DeselectImage(QObject* Sender, bool StoreRect) {
  if (!aDrag) return false;
  TSizeChangedImage* c = aDrag->Image();
  aDrag->Detach();
  delete aDrag;
  aDrag = nullptr;
  FramedImage = -1;
  if (c && StoreRect && SelectedImage >= 0 && SelectedImage < ImageCount && Images[size_t(SelectedImage)] == c) {
    const TStoredRect r = TStoredRect::From(ImageObjectRect(SelectedImage));
    // A moved or resized object is a change of the document.
    if (!(r == ImageRecs[size_t(SelectedImage)].Rect)) {
      TImageObjectChange change(*this, Sender);
      ImageRecs[size_t(SelectedImage)].Rect = r;
      ImageObjectChanges.Note(&ImageRecs);
      SharpenImageObject(SelectedImage);
    }
  }
  // The page shows every object at its place again (the frame showed the selected one).
  RefreshAllImages(Sender, false);
  return true;
}

void TForm1::DeleteImageFromArray(int Index) {
  TChangeScope change;  // a whole change of the pictures, pastes or image objects
  HideCadReferenceSelector();
  // The objects are kept as they were so that Undo gives the deleted one back.
  TImageObjectChange step(*this, this);
  DeselectImage(this, true);
  if (Index < 0 || Index >= ImageCount) return;
  ImageObjectChanges.Note(&ImageRecs);
  delete Images[size_t(Index)];
  Images[size_t(Index)] = nullptr;
  const std::string name = RemoveImageObjectEntry({ImageRecs, Images, ImageCount, SelectedImage}, Index);
  if (!name.empty() && FileExists(name) && !ImageFileNameInUse(name)) {
    // The saved document may still name the file: it goes with the save that writes the page
    // without it (DeletePendingImageFiles), not before.
    if (MessageBox("The file " + name + " has no other associations" +
                       " in your current work although other programs may be using it." + "\r" + "\r" +
                       "Do you want to delete the disk file associated with the image?" + "\r" + "\r" +
                       "The file is deleted when the page is next saved without the image. If the page is not "
                       "saved, or the deletion is undone, the file stays.",
                   "Korvalis V Remove File?", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES)
      PendingImageFileDeletions[name] = DocFileName;
  }
  for (int i = 0; i < ImageCount; ++i)
    if (Images[size_t(i)]) Images[size_t(i)]->setProperty("Tag", i);
  ImageObjectChanges.Note(&ImageRecs);
  RefreshAllImages(this, false);
}

void TForm1::RestoreImageObjects(TImageObjectsEntry& Entry) {
  DeselectImage(this, false);
  for (int i = 0; i < MaxImageObjects; ++i) FreeImageObject(this, i);
  ImageRecs = TImageRecTable{};
  ImageCount = 0;
  for (TKeptImageObject& k : Entry.Objects) {
    if (ImageCount >= MaxImageObjects) break;
    const int index = ImageCount;
    const TRect r = k.Rec.Rect.ToRect();
    CreateImageObject(index, r.Left, r.Top, r.Width(), r.Height(), false, true);
    TSizeChangedImage* c = Images[size_t(index)];
    // The object takes a copy of the kept picture (sharing its pixels): other entries may keep it too.
    std::unique_ptr<TGraphic> g = CopyOfGraphic(k.Graphic.get());
    if (g) {
      g->Transparent = TransparentOption();
      c->SetSizeChanged(g->Width() != r.Width() || g->Height() != r.Height());
    }
    c->Picture.SetGraphic(std::move(g));
    ImageRecs[size_t(index)] = k.Rec;
    // A file deleted with an object is gone: the object is saved as a side file again. An object
    // whose file was missing before (kept so at open) keeps its name.
    const std::string name = k.Rec.Name();
    if (!name.empty() && UndoState.DeletedImageFiles.count(name) && !FileExists(name))
      ImageRecs[size_t(index)].SetName("");
    // An object given back before a save deleted its file keeps the file.
    PendingImageFileDeletions.erase(name);
    ++ImageCount;
  }
  ImageObjectChanges.Note(&ImageRecs);
  SelectedImage = std::clamp(Entry.Selected, 0, std::max(0, ImageCount - 1));
  RestackImageObjects();
}

void TForm1::DeletePendingImageFiles(const std::string& FileName) {
  for (auto it = PendingImageFileDeletions.begin(); it != PendingImageFileDeletions.end();) {
    const std::string& name = it->first;
    const std::string& document = it->second;
    if (ImageFileNameInUse(name)) {
      // Used again on the page: no longer to be deleted.
      it = PendingImageFileDeletions.erase(it);
      continue;
    }
    // Saved under another name, the document asked about still names the file: it waits.
    if (!document.empty() && QFileInfo(QString::fromStdString(document)).absoluteFilePath() !=
                                 QFileInfo(QString::fromStdString(FileName)).absoluteFilePath()) {
      ++it;
      continue;
    }
    if (FileExists(name) && !DeleteFile(name))
      ShowMessage("The file " + name + " could not be deleted.");
    else
      UndoState.DeletedImageFiles.insert(name);
    it = PendingImageFileDeletions.erase(it);
  }
}

void TForm1::ImageFrameReleased() {
  const int i = FramedImage;
  if (!aDrag || i < 0 || i >= ImageCount || aDrag->Image() != Images[size_t(i)]) return;
  // The object takes the frame's bounds now, not only when the frame goes.
  aDrag->ApplyToImage();
  const TStoredRect r = TStoredRect::From(ImageObjectRect(i));
  if (r == ImageRecs[size_t(i)].Rect) return;
  TImageObjectChange change(*this, this);
  ImageRecs[size_t(i)].Rect = r;
  ImageObjectChanges.Note(&ImageRecs);
  SharpenImageObject(i);
}

namespace {
// Why an action on a picture was not done: its own size does not fit in the page's budget.
std::string OwnSizeRefusedText(const std::string& FileName, int Width, int Height) {
  return "The picture " + FileName + " is " + std::to_string(Width) + " x " + std::to_string(Height) +
         " pixels: read at its own size, the page's pictures would take more than " +
         std::to_string(PagePictureBytes >> 20) + " MB of memory. Nothing was done with it.";
}
}  // namespace

std::unique_ptr<TGraphic> TForm1::ImageObjectFileAgain(int Index, int64_t Most, std::string& Problem) {
  const TGraphic* g = Images[size_t(Index)]->Picture.Graphic();
  const std::string name = ImageRecs[size_t(Index)].Name();
  try {
    std::unique_ptr<TGraphic> again = NewImageObjectGraphic(name);
    if (!again) throw EInvalidGraphic("Unknown picture format");
    again->MostDecodedPixels = Most;
    again->LoadFromFile(name);
    if (auto* jpeg = dynamic_cast<TJPEGImage*>(again.get())) again = JpegAsBitmap(*jpeg);
    // The file is not the picture the object shows any more.
    const int ownW = again->KeptSmaller() ? again->FileWidth : again->Width();
    const int ownH = again->KeptSmaller() ? again->FileHeight : again->Height();
    if (ownW != g->FileWidth || ownH != g->FileHeight || FileHoldsPicture(name, g->Source) == TFileHolds::Other)
      throw EInvalidGraphic("The file has changed since the picture was read");
    again->Transparent = g->Transparent;
    return again;
  } catch (const std::exception& e) {
    Problem = PictureLoadFailedText(name, e.what());
  }
  return nullptr;
}

TForm1::TObjectPicture TForm1::ImageObjectAtOwnSize(int Index, int NeedWidth, int NeedHeight) {
  TObjectPicture p;
  if (Index < 0 || Index >= std::min(ImageCount, int(MaxImageObjects)) || !Images[size_t(Index)]) return p;
  TGraphic* g = Images[size_t(Index)]->Picture.Graphic();
  if (!g || g->Empty()) return p;
  const bool enough = NeedWidth > 0 && NeedHeight > 0 && g->Width() >= NeedWidth && g->Height() >= NeedHeight;
  if (!g->KeptSmaller() || enough) {
    p.Graphic = g;
    return p;
  }
  // Kept smaller: only a file-read picture is (one pasted or edited is held whole).
  const int64_t pixels = int64_t(g->FileWidth) * g->FileHeight;
  const int64_t room = std::max<int64_t>(0, PagePictureBytes - KeptPictureBytes()) / 4;
  if (pixels > room) {
    p.Problem = OwnSizeRefusedText(ImageRecs[size_t(Index)].Name(), g->FileWidth, g->FileHeight);
    return p;
  }
  p.Owned = ImageObjectFileAgain(Index, 0, p.Problem);
  p.Graphic = p.Owned.get();
  return p;
}

TForm1::TObjectPicture TForm1::ImageObjectToPrint(int Index, int NeedWidth, int NeedHeight) {
  TObjectPicture p;
  if (Index < 0 || Index >= std::min(ImageCount, int(MaxImageObjects)) || !Images[size_t(Index)]) return p;
  TGraphic* g = Images[size_t(Index)]->Picture.Graphic();
  if (!g || g->Empty()) return p;
  const int needW = std::max(NeedWidth, 1), needH = std::max(NeedHeight, 1);
  // The object's own graphic serves when it is the whole picture or reaches the printer's dots.
  if (!g->KeptSmaller() || (g->Width() >= needW && g->Height() >= needH)) {
    p.Graphic = g;
    return p;
  }
  // Otherwise its file is decoded again for about the printer's dots for the object: the
  // picture's proportions at the least size whose sides both reach those dots (the whole picture
  // when it has fewer), as far as the page's budget allows beside what the page keeps. The print
  // brings a side that has more down to the dots; the pixels the page keeps print when nothing
  // better fits. (Decoded for up to four times the dots, or whole, and copied twice on the way, a
  // 9000 x 8000 photo drawn 450 x 400 took the print past 900 MB.)
  const std::string name = ImageRecs[size_t(Index)].Name();
  const int64_t own = int64_t(g->FileWidth) * g->FileHeight;
  // The decoders keep the picture's proportions at the size that holds the most pixels asked for
  // (FitDecodedSize): asked for the square of the scale that brings the nearer side to its dots
  // (and a hair more, for the rounding), both sides reach theirs, and a picture drawn in its own
  // proportions comes out at the dots themselves, with nothing left to resample.
  const double scale = std::min(1.0, std::max(double(needW) / g->FileWidth, double(needH) / g->FileHeight));
  const int64_t cover = std::min(own, int64_t(std::ceil(scale * scale * double(own) * (1 + 1e-9))) + 1);
  const int64_t need = int64_t(needW) * needH;
  const int64_t room = std::max<int64_t>(0, PagePictureBytes - KeptPictureBytes()) / 4;
  const int64_t most = std::min(room, cover);
  std::string unread;
  if (most > int64_t(g->Width()) * g->Height() && most >= std::min(need, LeastKeptPixels))
    p.Owned = ImageObjectFileAgain(Index, most >= own ? 0 : most, unread);
  p.Graphic = p.Owned ? p.Owned.get() : g;
  // Said when the print holds fewer pixels than the picture's own or the printer's dots for it,
  // whichever are fewer.
  const int w = p.Graphic->Width(), h = p.Graphic->Height();
  if (w >= std::min(g->FileWidth, needW) && h >= std::min(g->FileHeight, needH)) return p;
  const std::string from = std::to_string(w) + " x " + std::to_string(h);
  p.Problem = unread.empty() ? "The picture " + name + " is " + std::to_string(g->FileWidth) + " x " +
                                   std::to_string(g->FileHeight) + " pixels: it was printed from " + from +
                                   " of them, as more would take the page's pictures past " +
                                   std::to_string(PagePictureBytes >> 20) + " MB of memory."
                             : "The picture " + name + " was printed from the " + from +
                                   " pixels the page keeps of it. " + unread;
  return p;
}

void TForm1::SharpenImageObject(int Index) {
  if (Index < 0 || Index >= std::min(ImageCount, int(MaxImageObjects)) || !Images[size_t(Index)]) return;
  TSizeChangedImage* c = Images[size_t(Index)];
  TGraphic* g = c->Picture.Graphic();
  const std::string name = ImageRecs[size_t(Index)].Name();
  if (!g || !g->KeptSmaller() || name.empty()) return;
  // As a picture kept smaller is: decoded again for a rectangle that has grown, not for a little
  // more, nor when the budget allows no more.
  if (g->MostDecodedPixels * 2 > PixelsWithinBudget(name, WantedPixels(name))) return;
  // A file that no longer holds the picture gives the object nothing: it keeps the pixels it has.
  if (FileHoldsPicture(name, g->Source) == TFileHolds::Other) return;
  try {
    KeptImageObjects.Drop(name);
    std::unique_ptr<TGraphic> sharper = KeptImageObjectCopy(name);
    sharper->Transparent = g->Transparent;
    c->Picture.SetGraphic(std::move(sharper));
    c->update();
  } catch (const std::exception&) {
    // The file cannot be read now: the object keeps the pixels it has.
  }
}

void TForm1::ClearImageRecords() { ImageRecs = TImageRecTable{}; }

void TForm1::FreeImageObject(QObject* Sender, int Index) {
  if (aDrag && Index >= 0 && Index < MaxImageObjects && aDrag->Image() == Images[size_t(Index)]) {
    aDrag->Detach();
    delete aDrag;
    aDrag = nullptr;
    FramedImage = -1;
    if (Index < ImageCount) {
      const TStoredRect r = TStoredRect::From(ImageObjectRect(Index));
      if (!(r == ImageRecs[size_t(Index)].Rect)) ImageObjectChanges.Note(&ImageRecs);
      ImageRecs[size_t(Index)].Rect = r;
    }
  }
  if (Index < 0 || Index >= MaxImageObjects) return;
  delete Images[size_t(Index)];
  Images[size_t(Index)] = nullptr;
}

void TForm1::ClearAllImages(QObject* Sender) {
  try {
    for (int i = 0; i < MaxImageObjects; ++i) FreeImageObject(Sender, i);
    ImageCount = 0;
    SelectedImage = 0;
    FramedImage = -1;
  } catch (...) {
    ShowUnknownError("ClearAllImages");
  }
}

void TForm1::RestackImageObjects() {
  // The controls in table order, as the page's layers stack the objects (PageLayerOrder: a later
  // object over an earlier one); the frame over them all.
  for (int i = 0; i < ImageCount; ++i)
    if (Images[size_t(i)]) Images[size_t(i)]->raise();
  if (aDrag) aDrag->raise();
}

void TForm1::DrawImageObjects(TCanvas& Canvas, const TRect& Area) {
  for (int i = 0; i < ImageCount; ++i) {
    TGraphic* g = PageObjectGraphic(i);
    if (!g) continue;
    const TRect r = i == FramedImage ? ImageObjectRect(i) : ImageRecs[size_t(i)].Rect.ToRect();
    if (r.Right <= Area.Left || r.Left >= Area.Right || r.Bottom <= Area.Top || r.Top >= Area.Bottom) continue;
    g->Draw(Canvas, TRect(r.Left - Area.Left, r.Top - Area.Top, r.Right - Area.Left, r.Bottom - Area.Top));
  }
}

bool TForm1::CreateMetafileCanvas(TMetafile& Metafile, std::unique_ptr<TMetafileCanvas>& Canvas, int Width,
                                  int Height) {
  try {
    Metafile.Clear();
    Metafile.Enhanced = true;
    Canvas = std::make_unique<TMetafileCanvas>(Metafile, Width, Height, ScreenPixelsPerInch());
    return true;
  } catch (...) {
    Canvas.reset();
    return false;
  }
}

void TForm1::ConverttoImageObject1Click(QObject* Sender) {
  TChangeScope change;  // a whole change of the pictures, pastes or image objects
  if (ImageCount >= MaxImageObjects) {
    ShowMessage(ImageLimitMessage);
    return;
  }
  if (!RectValid(SelectionRect) || !MainImage) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const int countBefore = ImageCount;
  TImageObjectChange step(*this, Sender);
  try {
    const int W = SelectionRect.Width(), H = SelectionRect.Height();
    auto meta = std::make_unique<TMetafile>();
    std::unique_ptr<TMetafileCanvas> canvas;
    if (!CreateMetafileCanvas(*meta, canvas, W, H)) {
      ShowMessage("unable to create metafile. Sorry :(");
    } else {
      // Pictures, pastes, image objects, shapes and text, each once, in the page's order.
      RefreshRect(*canvas, SelectionRect);
      canvas->Finish();
      canvas.reset();
      if (SelectionRectShown && PageCanvas()) {
        DrawDragRect(*PageCanvas(), false, SelectionRect.TopLeft(), SelectionRect.BottomRight());
      }
      SelectionRectShown = false;
      const int index = ImageCount;
      CreateImageObject(index, SelectionRect.Left, SelectionRect.Top, W + 1, H + 1, false, true);
      TSizeChangedImage* c = Images[size_t(index)];
      c->Picture.SetGraphic(std::move(meta));
      c->move(c->x() + 5, c->y() + 5);
      ImageRecs[size_t(index)] = TImageObjectRec{};
      ImageRecs[size_t(index)].Rect = TStoredRect::From(ImageObjectRect(index));
      SelectedImage = ImageCount;
      ++ImageCount;
      ImageObjectChanges.Note(&ImageRecs);
      SelectImage(SelectedImage);
    }
  } catch (...) {
    if (ImageCount != countBefore) {
      ImageCount = countBefore;
      delete Images[size_t(countBefore)];
      Images[size_t(countBefore)] = nullptr;
      ImageRecs[size_t(countBefore)] = TImageObjectRec{};
    }
  }
  QApplication::restoreOverrideCursor();
  SelectionRect = TRect();
}

void TForm1::ShowImageObjectName(int Index) {
  if (Index < 0 || Index >= ImageCount || !Images[size_t(Index)]) return;
  const std::string name = ImageRecs[size_t(Index)].Name();
  if (!name.empty()) {
    LastItemLabel->setText(QString::fromStdString(name));
  } else {
    std::string cls;
    GraphicClassName(Images[size_t(Index)]->Picture.Graphic(), cls);
    LastItemLabel->setText(QString::fromStdString(cls + " Object."));
  }
}

bool TForm1::PasteImageObject(QObject*, unsigned Format) {
  if (!MainImage) return false;
  if (ImageCount >= MaxImageObjects) {
    ShowMessage(ImageLimitMessage);
    return false;
  }
  TPoint p = CaretPoint;
  const QScrollBar* h = ScrollBox1->horizontalScrollBar();
  const QScrollBar* v = ScrollBox1->verticalScrollBar();
  const int vw = ScrollBox1->viewport()->width(), vh = ScrollBox1->viewport()->height();
  if (!(p.X - h->value() > 0 && p.X - h->value() < vw)) p.X = h->value() + vw / 2;
  if (!(p.Y - v->value() > 0 && p.Y - v->value() < vh)) p.Y = v->value() + vh / 2;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return false;
  std::unique_ptr<TGraphic> g;
  bool autoSize = false;
  try {
    // A metafile: the enhanced picture when the clipboard offers one, else the old-style one.
    const char* const enhanced[] = {"image/emf", "image/x-emf"};
    const char* const oldStyle[] = {"image/wmf", "image/x-wmf"};
    auto offered = [data](const auto& types) -> QString {
      for (const char* t : types)
        if (data->hasFormat(t)) return t;
      return {};
    };
    const QString emf = offered(enhanced), wmf = offered(oldStyle);
    if ((Format == CF_ENHMETAFILE || Format == CF_METAFILEPICT) && (!emf.isEmpty() || !wmf.isEmpty())) {
      g = MetafileFromClipboard(data->data(emf.isEmpty() ? wmf : emf), !emf.isEmpty());
      autoSize = true;
    } else if ((Format == CF_BITMAP || Format == CF_DIB) && data->hasImage()) {
      const QImage image = qvariant_cast<QImage>(data->imageData());
      if (image.isNull()) return false;
      auto b = std::make_unique<TBitmap>();
      b->SetImage(image.convertToFormat(QImage::Format_RGB32));
      b->SetPixelFormat(pf24bit);
      g = std::move(b);
    }
  } catch (const std::exception&) {
    g.reset();
  }
  if (!g || g->Empty()) {
    ShowMessage("An error occurred trying to load the clipboard contents. Sorry :-(");
    return false;
  }
  // The page's pictures stay within their budget: a picture that does not fit is not pasted.
  if (NewPictureBytes(g.get()) > PagePictureBytes - KeptPictureBytes()) {
    ShowMessage(PasteRefusedText());
    return false;
  }
  TImageObjectChange change(*this, this);
  DeselectImage(this, true);
  g->Transparent = TransparentOption();
  const int index = ImageCount;
  CreateImageObject(index, p.X, p.Y, g->Width(), g->Height(), autoSize, !autoSize);
  Images[size_t(index)]->resize(std::max(1, g->Width()), std::max(1, g->Height()));
  Images[size_t(index)]->Picture.SetGraphic(std::move(g));
  ImageRecs[size_t(index)] = TImageObjectRec{};
  ImageRecs[size_t(index)].Rect = TStoredRect::From(ImageObjectRect(index));
  SelectedImage = ImageCount;
  ImageObjectChanges.Note(&ImageRecs);
  ++ImageCount;
  Images[size_t(index)]->SetDynamicResize(true);
  SelectImage(SelectedImage);
  Images[size_t(index)]->SetDynamicResize(false);
  return false;
}

bool TForm1::DeleteSelectedImageObject() {
  // Delete with an image object under the frame deletes that object.
  if (!aDrag || SelectedImage < 0 || SelectedImage >= ImageCount) return false;
  TChangeScope deleting;
  DeleteImageFromArray(SelectedImage);
  return true;
}

bool TForm1::MoveImageFrameByKey(uint16_t key) {
  if (!aDrag || !aDrag->isVisible()) return false;
  int dx = 0, dy = 0;
  switch (key) {
    case vk::Left: dx = -1; break;
    case vk::Right: dx = 1; break;
    case vk::Up: dy = -1; break;
    case vk::Down: dy = 1; break;
    default: return false;
  }
  aDrag->move(aDrag->x() + dx, aDrag->y() + dy);
  aDrag->ApplyToImage();
  ImageFrameReleased();
  return true;
}
