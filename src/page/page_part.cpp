// The page part: composition of the page, the text painter, the picture cache, and what the text
// engine needs of image objects and the text clipboard.
#include "page/page_part.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QRect>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "cad/engine.h"
#include "codecs/gif_image.h"
#include "codecs/jpeg_image.h"
#include "helpers/error_report.h"
#include "helpers/page_surface.h"
#include "page/table_changes.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/clipboard_formats.h"
#include "platform/draw_caches.h"
#include "platform/exceptions.h"
#include "platform/graphic.h"
#include "platform/metafile.h"
#include "platform/numeric.h"
#include "platform/streams.h"
#include "text/page_geometry.h"
#include "text/text_glue.h"
#include "text/text_page.h"

unsigned FormattedTextFormat = 0;
unsigned RichTextFormat = 0;
std::array<unsigned, 9> HandledClipboardFormats{};

bool ClipboardHasPasteFormat() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return false;
  for (const unsigned format : HandledClipboardFormats) {
    switch (format) {
      case CF_TEXT:
        if (data->hasText()) return true;
        break;
      case CF_BITMAP:
      case CF_DIB:
        if (data->hasImage()) return true;
        break;
      // Metafiles travel under their image MIME types, enhanced or old-style.
      case CF_ENHMETAFILE:
        if (data->hasFormat("image/emf") || data->hasFormat("image/x-emf")) return true;
        break;
      case CF_METAFILEPICT:
        if (data->hasFormat("image/wmf") || data->hasFormat("image/x-wmf")) return true;
        break;
      default: {
        // Rich text from other programs comes under the rich-text MIME types.
        if (format == RichTextFormat && (data->hasFormat("text/rtf") || data->hasFormat("application/rtf")))
          return true;
        // The registered formats travel under their own MIME types.
        const std::string mime = ClipboardFormatMimeType(format);
        if (!mime.empty() && data->hasFormat(QString::fromStdString(mime))) return true;
        break;
      }
    }
  }
  return false;
}

void DecodeWholePicture(TGraphic& Graphic) {
  // A GIF's frames are decoded as it is read (and drawing it might start its animation).
  if (dynamic_cast<TGIFImage*>(&Graphic)) return;
  TBitmap probe(1, 1, pf24bit);
  Graphic.Draw(probe.Canvas(), TRect(0, 0, 1, 1));
}

void LoadPictureFrom(TGraphic& Graphic, TStream& Stream) {
  // A GIF whose blocks hide every frame loads empty: the first thing its reader met says why.
  std::string warning;
  auto* gif = dynamic_cast<TGIFImage*>(&Graphic);
  if (gif)
    gif->OnWarning = [&warning](const void*, int, const std::string& Message) {
      if (warning.empty()) warning = Message;
    };
  try {
    Graphic.LoadFromStream(Stream);
  } catch (...) {
    if (gif) gif->OnWarning = nullptr;
    throw;
  }
  if (!gif) return;
  gif->OnWarning = nullptr;
  if (gif->Empty())
    throw GIFException(warning.empty() ? "It holds no picture to show" : "It holds no picture to show: " + warning);
}

void KeepDrawable(TGraphic& Graphic) {
  if (auto* gif = dynamic_cast<TGIFImage*>(&Graphic)) {
    // Every frame rendered and the first frame's drawing copy made now, once, for every copy of
    // the picture to share: a copy that renders a frame when its animation first shows it keeps
    // that rendering for itself.
    gif->RenderFrames();
    return;
  }
  if (!Graphic.KeptSmaller()) return;
  if (auto* jpeg = dynamic_cast<TJPEGImage*>(&Graphic)) {
    if (jpeg->Bitmap().IsIndexed()) jpeg->Bitmap().SetPixelFormat(pf24bit);
  } else if (auto* bitmap = dynamic_cast<TBitmap*>(&Graphic); bitmap && bitmap->IsIndexed()) {
    bitmap->SetPixelFormat(pf24bit);
  }
}

int64_t PictureBytes(const TGraphic* Graphic) {
  if (!Graphic) return 0;
  if (const auto* bitmap = dynamic_cast<const TBitmap*>(Graphic)) return bitmap->Image().sizeInBytes();
  if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(Graphic))
    return int64_t(jpeg->Data().size()) + int64_t(jpeg->Width()) * jpeg->Height() * 4;
  // GIF frames: their pixels, rendered bitmaps and drawing copies. Metafiles: their records (what
  // they are drawn into is the canvas's).
  if (const auto* gif = dynamic_cast<const TGIFImage*>(Graphic)) return gif->HeldBytes();
  if (const auto* metafile = dynamic_cast<const TMetafile*>(Graphic)) return int64_t(metafile->Records.size());
  return 0;
}

const void* PixelStore(const TGraphic* Graphic) {
  if (!Graphic) return nullptr;
  if (const auto* bitmap = dynamic_cast<const TBitmap*>(Graphic)) return bitmap->Image().constBits();
  if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(Graphic)) return jpeg->Data().data();
  if (const auto* gif = dynamic_cast<const TGIFImage*>(Graphic))
    return gif->Images.Count() > 0 ? std::as_const(gif->Images[0]->Data).data() : nullptr;
  if (const auto* metafile = dynamic_cast<const TMetafile*>(Graphic)) return metafile->Records.data();
  return nullptr;
}

TChangeCounter PictureChanges{"pictures"};
TChangeCounter PasteChanges{"pastes"};
TChangeCounter ImageObjectChanges{"image objects"};

TPagePart::TPagePart(TTextPage& text) : PageText(text) {}

TPagePart::~TPagePart() {
  PictureChanges.Unwatch(&Pictures);
  PasteChanges.Unwatch(&Pastes);
  ImageObjectChanges.Unwatch(&ImageRecs);
}

namespace {
// The picture of a page file, kept at most Most pixels (0: left out for the page's budget).
std::unique_ptr<TGraphic> DecodePictureFile(const std::string& FileName, TStream& Stream, int64_t Most) {
  if (Most <= 0) throw EOutOfMemory(TPagePart::LeftOutText());
  std::unique_ptr<TGraphic> g = CreateGraphicForFile(FileName);
  if (!g) return nullptr;
  g->MostDecodedPixels = Most;
  LoadPictureFrom(*g, Stream);
  if (g->Empty()) return nullptr;
  DecodeWholePicture(*g);
  KeepDrawable(*g);
  return g;
}

int64_t RectPixels(const TStoredRect& r) {
  return std::max<int64_t>(0, int64_t(r.Right) - r.Left) * std::max<int64_t>(0, int64_t(r.Bottom) - r.Top);
}
}  // namespace

std::string TPagePart::LeftOutText() {
  return "Left out of the page: with it the page's pictures would take more than " +
         std::to_string(PagePictureBytes >> 20) + " MB of memory";
}

int64_t TPagePart::WantedPixels(const std::string& FileName, int64_t Drawn) const {
  int64_t most = Drawn;
  // Every name of the file counts (a file is kept once, whatever its spelling).
  const std::string key = TKeptPictures::KeyOf(FileName);
  std::unordered_map<std::string, bool> known;  // each other name looked at once
  auto names = [&](const std::string& Name) {
    if (Name == FileName) return true;
    const auto [at, added] = known.try_emplace(Name, false);
    if (added) at->second = TKeptPictures::KeyOf(Name) == key;
    return at->second;
  };
  for (int i = 0; i < std::min<int>(PictureCount, MaxPictures); ++i)
    if (names(Pictures[size_t(i)].Name())) most = std::max(most, RectPixels(Pictures[size_t(i)].Rect));
  for (int i = 0; i < std::min<int>(PasteCount, MaxPastes); ++i)
    if (names(Pastes[size_t(i)].Name())) most = std::max(most, RectPixels(Pastes[size_t(i)].Rect));
  for (int i = 0; i < std::min(ImageCount, int(MaxImageObjects)); ++i)
    if (names(ImageRecs[size_t(i)].Name())) most = std::max(most, RectPixels(ImageRecs[size_t(i)].Rect));
  return std::clamp<int64_t>(most * DrawnScale, 1, MostKeptPixels);
}

int64_t TPagePart::KeptPictureBytes(const std::string& Except) const {
  int64_t bytes = 0;
  // Only the files this page names: what the page before decoded is kept until the first
  // composition (an unchanged file it shows again is not decoded again) but is not this page's.
  // Each is counted once, however many pictures and objects name it.
  // The stores keep a file under its key, the same for every spelling of its name.
  std::unordered_set<std::string> names, named;
  for (int i = 0; i < std::min<int>(PictureCount, MaxPictures); ++i) names.insert(Pictures[size_t(i)].Name());
  for (int i = 0; i < std::min<int>(PasteCount, MaxPastes); ++i) names.insert(Pastes[size_t(i)].Name());
  for (int i = 0; i < std::min(ImageCount, int(MaxImageObjects)); ++i) names.insert(ImageRecs[size_t(i)].Name());
  for (const std::string& name : names) named.insert(TKeptPictures::KeyOf(name));
  if (!Except.empty()) named.erase(TKeptPictures::KeyOf(Except));
  // A file both a picture and an object name is kept by each store: each decoding counts.
  std::unordered_set<std::string> inObjects = named;
  // Files of the same bytes share one decoding: it counts once.
  std::unordered_set<const TGraphic*> counted;
  // A GIF's memory is counted by its list of frames and its own bitmaps: the copies of a picture
  // show one list of frames (see TGIFFrames), which counts once, summed (its records, pixels,
  // renderings), and each copy holds the bitmaps its animation plays on. 100 objects of 20,000
  // frames are 100 comparisons of one pointer and one sum of 20,000 frames, not 2 million frames
  // hashed block by block at each count (a count is taken for each object an open places). A
  // picture whose frames were copied apart (one object's edited) counts its own list, the pixels
  // its frames still share with the list it came from among them.
  std::unordered_set<const void*> blocks;
  std::vector<const TGIFImage*> visited;
  auto gifBytes = [&](const TGIFImage& gif) {
    gif.VisitOwnHeld([&](const void* at, int64_t size) {
      if (blocks.insert(at).second) bytes += size;
    });
    for (const TGIFImage* other : visited)
      if (gif.SharesFramesWith(*other)) return;
    visited.push_back(&gif);
    bytes += gif.FramesHeldBytes();
  };
  auto add = [&](std::unordered_set<std::string>& keys, const std::string& key, const TGraphic* g) {
    if (keys.erase(key) == 0 || (g && !counted.insert(g).second)) return;
    if (const auto* gif = dynamic_cast<const TGIFImage*>(g))
      gifBytes(*gif);
    else
      bytes += PictureBytes(g);
  };
  // The pixels every kept decoding holds: an object showing them takes nothing of its own.
  std::unordered_set<const void*> decoded;
  auto visit = [&](std::unordered_set<std::string>& keys, const std::string& key, const TGraphic* g) {
    add(keys, key, g);
    if (g) decoded.insert(PixelStore(g));
  };
  PictureCache.Visit([&](const std::string& key, const TGraphic* g) { visit(named, key, g); });
  KeptImageObjects.Visit([&](const std::string& key, const TGraphic* g) { visit(inObjects, key, g); });
  // What the image objects' GIF copies hold of their own, the blocks they share counted once.
  for (int i = 0; i < std::min(ImageCount, int(MaxImageObjects)); ++i)
    if (Images[size_t(i)])
      if (const auto* gif = dynamic_cast<const TGIFImage*>(Images[size_t(i)]->Picture.Graphic())) {
        gifBytes(*gif);
        decoded.insert(PixelStore(gif));
      }
  return bytes + ObjectPictureBytes(decoded) + ImageUndoBytes();
}

int64_t TPagePart::ObjectPictureBytes(std::unordered_set<const void*> Counted) const {
  // Pictures no file holds (pasted, drawn from a selection, edited), each pixel store once.
  int64_t bytes = 0;
  for (int i = 0; i < std::min(ImageCount, int(MaxImageObjects)); ++i) {
    const TGraphic* g = Images[size_t(i)] ? Images[size_t(i)]->Picture.Graphic() : nullptr;
    if (!g) continue;
    const void* store = PixelStore(g);
    if (Counted.insert(store ? store : g).second) bytes += PictureBytes(g);
  }
  return bytes;
}

int64_t TPagePart::NewPictureBytes(const TGraphic* Graphic) const {
  if (!Graphic) return 0;
  const void* store = PixelStore(Graphic);
  if (!store) return PictureBytes(Graphic);
  for (int i = 0; i < std::min(ImageCount, int(MaxImageObjects)); ++i)
    if (Images[size_t(i)] && PixelStore(Images[size_t(i)]->Picture.Graphic()) == store) return 0;
  for (const TImageObjectsEntry& entry : UndoState.ImageEntries)
    for (const TKeptImageObject& k : entry.Objects)
      if (k.Graphic && PixelStore(k.Graphic.get()) == store) return 0;
  return PictureBytes(Graphic);
}

int64_t TPagePart::ImageUndoBytes() const {
  std::unordered_set<const void*> counted;
  for (int i = 0; i < std::min(ImageCount, int(MaxImageObjects)); ++i)
    if (Images[size_t(i)]) counted.insert(PixelStore(Images[size_t(i)]->Picture.Graphic()));
  int64_t bytes = 0;
  for (const TImageObjectsEntry& entry : UndoState.ImageEntries)
    for (const TKeptImageObject& k : entry.Objects) {
      if (!k.Graphic) continue;
      const void* store = PixelStore(k.Graphic.get());
      if (counted.insert(store ? store : k.Graphic.get()).second) bytes += PictureBytes(k.Graphic.get());
    }
  return bytes;
}

int64_t TPagePart::PixelsWithinBudget(const std::string& FileName, int64_t Wanted) const {
  const int64_t room = std::max<int64_t>(0, PagePictureBytes - KeptPictureBytes(FileName)) / 4;
  const int64_t most = std::min(Wanted, room);
  return most >= std::min(Wanted, LeastKeptPixels) ? most : 0;
}

TGraphic* TPagePart::CachedPicture(const std::string& FileName) {
  // The budget is asked only when a file is decoded, or kept smaller: a repaint of kept pictures
  // asks nothing.
  auto decode = [&](TStream& Stream) {
    return DecodePictureFile(FileName, Stream, PixelsWithinBudget(FileName, WantedPixels(FileName)));
  };
  TGraphic* g = PictureCache.Get(FileName, decode);
  // Kept smaller for a rectangle that has grown since: decoded again for the larger one (not for
  // a little more, nor when the budget allows no more).
  if (g && g->KeptSmaller() && g->MostDecodedPixels * 2 <= PixelsWithinBudget(FileName, WantedPixels(FileName))) {
    PictureCache.Drop(FileName);
    g = PictureCache.Get(FileName, decode);
  }
  // Decoded for far more than it is drawn at (Load Picture decodes before the picture has its
  // rectangle, a picture made smaller): decoded again at the drawn size, once, so that a large
  // picture shown small does not hold its large decoding.
  const int64_t plenty = std::max<int64_t>(4 * WantedPixels(FileName), int64_t(1) << 20);
  if (g && g->MostDecodedPixels > plenty && int64_t(g->Width()) * g->Height() > plenty) {
    PictureCache.Drop(FileName);
    g = PictureCache.Get(FileName, decode);
  }
  return g;
}

TGraphic* TPagePart::NewPagePicture(const std::string& FileName) {
  return PictureCache.Get(FileName, [&](TStream& Stream) {
    return DecodePictureFile(FileName, Stream, PixelsWithinBudget(FileName, MostKeptPixels));
  });
}

bool TPagePart::DecodableAhead(const std::string& FileName) {
  const std::string ext = UpperCase(ExtractFileExt(FileName));
  return ext == ".BMP" || ext == ".PNG" || ext == ".JPG" || ext == ".JPEG";
}

void TPagePart::DecodePicturesAhead(std::vector<TKeptPictures::TAhead> More) {
  // Side by side only while every file may take all it wants within the page's budget (a decoding
  // cannot ask how much the others took); otherwise each is decoded as it is drawn, in page order.
  int64_t wanted = 0;
  std::vector<std::string> counted;
  auto count = [&](const std::string& name) {
    if (std::find(counted.begin(), counted.end(), name) != counted.end()) return;
    counted.push_back(name);
    wanted += WantedPixels(name) * 4;
  };
  auto ahead = [&](const std::string& name) {
    if (!DecodableAhead(name)) return;
    const int64_t most = WantedPixels(name);
    count(name);
    More.push_back(
        {&PictureCache, name, [name, most](TStream& Stream) { return DecodePictureFile(name, Stream, most); }});
  };
  for (const TKeptPictures::TAhead& object : More) count(object.FileName);
  for (int i = 0; i < std::min<int>(PictureCount, MaxPictures); ++i)
    if (!Pictures[size_t(i)].Missing) ahead(Pictures[size_t(i)].Name());
  for (int i = 0; i < std::min<int>(PasteCount, MaxPastes); ++i)
    if (!Pastes[size_t(i)].NoFile) ahead(Pastes[size_t(i)].Name());
  if (wanted > PagePictureBytes - KeptPictureBytes()) return;
  TKeptPictures::DecodeAhead(std::move(More));
}

void TPagePart::ClearPictureCache() { PictureCache.Clear(); }

void TPagePart::TrimPictureCache() {
  std::vector<std::string> onPage;
  for (int i = 0; i < PictureCount; ++i) onPage.push_back(Pictures[size_t(i)].Name());
  for (int i = 0; i < PasteCount; ++i) onPage.push_back(Pastes[size_t(i)].Name());
  PictureCache.KeepOnly(onPage);
  // The image objects' files alike: a file no object names any more (saved under another name,
  // deleted, a page made new) keeps no decoding. Objects and undo steps hold their own shares of
  // the pixels they show.
  std::vector<std::string> objects;
  for (int i = 0; i < std::min(ImageCount, int(MaxImageObjects)); ++i)
    if (!ImageRecs[size_t(i)].Name().empty()) objects.push_back(ImageRecs[size_t(i)].Name());
  KeptImageObjects.KeepOnly(objects);
}

TGraphic* TPagePart::PagePicture(const std::string& FileName) {
  TGraphic* g = CachedPicture(FileName);
  if (g) g->Transparent = PicturesSeeThrough();
  return g;
}

TGraphic* TPagePart::PageObjectGraphic(int Index) {
  if (Index < 0 || Index >= std::min(ImageCount, int(MaxImageObjects)) || !Images[size_t(Index)]) return nullptr;
  TGraphic* g = Images[size_t(Index)]->Picture.Graphic();
  if (!g || g->Empty()) return nullptr;
  // The option is applied at each drawing: an object keeps no see-through state of its own (one
  // read with a document is as see-through as one just placed). A picture's own transparency (a
  // PNG's tRNS, a GIF's transparent index) is left out whatever the option, in its own colour.
  const bool seeThrough = ImageObjectSeeThrough(Index) || g->OwnTransparentColor != clNone;
  if (auto* b = dynamic_cast<TBitmap*>(g); b && g->OwnTransparentColor != clNone)
    b->TransparentColor = g->OwnTransparentColor;
  Images[size_t(Index)]->Transparent = seeThrough;
  g->Transparent = seeThrough;
  return g;
}

void TPagePart::RefreshPicsFmTo(int First, int Last, TCanvas& Canvas) {
  for (int i = std::max(First, 0); i <= std::min(Last, MaxPictures - 1); ++i) {
    const TPictureRec& p = Pictures[size_t(i)];
    if (p.Missing) continue;
    if (TGraphic* g = PagePicture(p.Name())) g->Draw(Canvas, p.Rect.ToRect());
  }
}

void TPagePart::RefreshPstsFmTo(int First, int Last, TCanvas& Canvas) {
  for (int i = std::max(First, 0); i <= std::min(Last, MaxPastes - 1); ++i) {
    const TPasteRec& p = Pastes[size_t(i)];
    if (p.NoFile) continue;
    if (TGraphic* g = PagePicture(p.Name())) g->Draw(Canvas, p.Rect.ToRect());
  }
}

void TPagePart::RefreshImagesFmTo(int First, int Last, TCanvas& Canvas, int DX, int DY) {
  struct TDrawing {
    bool& Flag;
    bool Was;
    explicit TDrawing(bool& flag) : Flag(flag), Was(flag) { Flag = true; }
    ~TDrawing() { Flag = Was; }
  } drawing(DrawingImageObjects);
  for (int i = std::max(First, 0); i <= std::min(Last, MaxImageObjects - 1); ++i) {
    if (i == FramedImage) continue;
    TGraphic* g = PageObjectGraphic(i);
    if (!g) continue;
    TRect r = ImageRecs[size_t(i)].Rect.ToRect();
    r = TRect(r.Left + DX, r.Top + DY, r.Right + DX, r.Bottom + DY);
    if (auto* gif = dynamic_cast<TGIFImage*>(g)) {
      TSizeChangedImage* control = Images[size_t(i)];
      // The picture may outlive the page part (the window's widgets go last).
      gif->OnChange = [this, control, alive = std::weak_ptr<int>(Alive)](void*) {
        if (!alive.expired()) ImageObjectFrameChanged(control);
      };
    }
    g->Draw(Canvas, r);
  }
}

void TPagePart::ImageObjectFrameChanged(TSizeChangedImage* Control) {
  if (DrawingImageObjects || !Control) return;
  int index = -1;
  for (int i = 0; i < std::min(ImageCount, MaxImageObjects); ++i)
    if (Images[size_t(i)] == Control) index = i;
  if (index < 0) return;
  if (index == FramedImage) {
    Control->update();
    return;
  }
  if (OnImageObjectFrame) OnImageObjectFrame(index);
  const TRect r = ImageRecs[size_t(index)].Rect.ToRect();
  if (r.IsEmpty()) return;
  TRect& owed = AnimationOwed;
  owed = owed.IsEmpty() ? r
                        : TRect(std::min(owed.Left, r.Left), std::min(owed.Top, r.Top), std::max(owed.Right, r.Right),
                                std::max(owed.Bottom, r.Bottom));
  if (!AnimationTimer) {
    AnimationTimer = std::make_unique<QTimer>();
    AnimationTimer->setSingleShot(true);
    QObject::connect(AnimationTimer.get(), &QTimer::timeout, [this] { ComposeAnimationFrames(); });
  }
  if (!AnimationTimer->isActive()) AnimationTimer->start(0);
}

void TPagePart::ComposeAnimationFrames() {
  const TRect owed = AnimationOwed;
  AnimationOwed = TRect();
  TMainImage* image = PageImageControl();
  if (owed.IsEmpty() || !image || !PageTakesAnimationFrames()) return;
  const QRect part = QRect(owed.Left, owed.Top, owed.Width(), owed.Height()) & image->rect();
  // A frame out of view is left out: the page catches up at the frame after it scrolls in.
  const QWidget* view = image->parentWidget();
  if (part.isEmpty() || (view && !part.intersects(QRect(image->mapFromParent(QPoint(0, 0)), view->size())))) return;
  ComposePagePart(part);
  image->update(part);
}

void TPagePart::RedrawShapes(TCanvas& Canvas) {
  if (Figures && Figures->Count() > 0) Figures->DrawAll(Canvas, 0, 0, false);
}

namespace {
// One step of the composition in its own guard: a failing layer is reported and leaves a page
// without it.
template <class F>
void ComposeStep(const char* name, F&& body) {
  try {
    body();
  } catch (...) {
    ShowUnknownError(std::string("RefreshAllImages ") + name);
  }
}
}  // namespace

void TPagePart::ComposeLayers(TCanvas& Canvas, bool WithText) {
  TCanvas* c = &Canvas;
  ComposeStep("setting up bitmap", [&] {
    c->Brush.Color = PageBackgroundColor();
    c->Brush.Style = bsSolid;
    c->FillRect(TRect(0, 0, c->Width(), c->Height()));
  });
  for (const TPageLayer layer : PageLayerOrder) {
    switch (layer) {
      case TPageLayer::Pictures:
        if (PictureCount > 0) ComposeStep("RefreshPicsFmTo", [&] { RefreshPicsFmTo(0, PictureCount - 1, *c); });
        break;
      case TPageLayer::Pastes:
        if (PasteCount > 0) ComposeStep("RefreshPstsFmTo", [&] { RefreshPstsFmTo(0, PasteCount - 1, *c); });
        break;
      case TPageLayer::ImageObjects:
        if (ImageCount > 0)
          ComposeStep("RefreshImagesFmTo", [&] { RefreshImagesFmTo(0, ImageCount - 1, *c, 0, 0); });
        break;
      case TPageLayer::Figures:
        if (Figures && Figures->Count() > 0) {
          // Node ticks are never composed into the buffer.
          const bool ticks = Figures->WantTicks;
          Figures->WantTicks = false;
          ComposeStep("RefreshLines", [&] { Figures->DrawAll(*c, 0, 0, false); });
          Figures->WantTicks = ticks;
        }
        break;
      case TPageLayer::Text:
        if (WithText) ComposeStep("RefreshText", [&] { RefreshText(c, 1.0, 1.0, false, 1); });
        break;
    }
  }
}

void TPagePart::ComposePagePart(const QRect& Part) {
  TMainImage* image = PageImageControl();
  if (!image) return;
  TCanvas* page = &image->ComposedBitmap().Canvas();
  TBitmap* buffer = PageBackBuffer();
  TCanvas* c = page;
  const QRect shown = Part & QRect(0, 0, page->Width(), page->Height());
  if (shown.isEmpty()) return;
  const TRect whole(0, 0, page->Width(), page->Height());
  const TRect area(shown.left(), shown.top(), shown.right() + 1, shown.bottom() + 1);
  // The whole page on a 32-bit page image is composed on the image itself: the back buffer serves
  // the parts of a zoomed page (each layer clipped to the part there, the text drawn whole), and
  // copying a whole buffer onto the page image took more of a page change's composition than the
  // composition itself. The page's canvas draws with the buffer's state meanwhile (the state a
  // composition on the buffer would have started from, and leaves it on the buffer afterwards)
  // and gets its own back, so that the pixels and both canvases come out as through the buffer.
  std::optional<TCanvasState> pageState;
  if (buffer && area == whole && image->ComposedBitmap().PixelFormat() == pf24bit && page->Image() &&
      page->Image()->format() == QImage::Format_RGB32) {
    pageState.emplace(*page);
    TCanvasState(buffer->Canvas()).ApplyTo(*page);
    buffer = nullptr;
  }
  struct TGiveBack {
    std::optional<TCanvasState>& Saved;
    TCanvas* Page;
    TBitmap* Buffer;
    ~TGiveBack() {
      if (!Saved) return;
      TCanvasState(*Page).ApplyTo(Buffer->Canvas());
      Saved->ApplyTo(*Page);
    }
  } giveBack{pageState, page, PageBackBuffer()};
  ComposeStep("setting up bitmap", [&] {
    if (buffer) {
      if (!BufferPixels) BufferPixels = std::make_unique<TKeptPixels>();
      BufferPixels->Resize(*buffer, page->Width(), page->Height());
      c = &buffer->Canvas();
    }
  });
  // A part of the page (while zoomed in): each layer is clipped to it and only it is copied.
  struct TClipScope {
    TCanvas* Canvas;
    bool Had = false;
    TRect Old;
    TClipScope(TCanvas* canvas, const TRect& clip, bool set) : Canvas(set ? canvas : nullptr) {
      if (!Canvas) return;
      Had = Canvas->HasClipRect();
      Old = Canvas->ClipRect();
      Canvas->SetClipRect(clip);
    }
    ~TClipScope() {
      if (!Canvas) return;
      if (Had)
        Canvas->SetClipRect(Old);
      else
        Canvas->ClearClipRect();
    }
  };
  const bool part = !(area == whole);
  // Printing and the exports lend the engine another mapping for a while; a part composed then
  // (painted as it scrolls into view) still gets the view's.
  struct TViewMapping {
    bool Lent = false;
    TMappingRec Mapping{};
    uint8_t Level = 4;
    ~TViewMapping() {
      if (!Lent) return;
      Figures->Mapping = Mapping;
      Figures->SetZoomLevel(Level);
    }
  } lent;
  if (Figures && ViewComposed && (!(Figures->Mapping == ViewMapping) || Figures->ZoomLevel() != ViewZoomLevel)) {
    lent.Lent = true;
    lent.Mapping = Figures->Mapping;
    lent.Level = Figures->ZoomLevel();
    Figures->SetZoomLevel(ViewZoomLevel);
    Figures->Mapping = ViewMapping;
  }
  {
    const TClipScope clip(c, area, part);
    ComposeLayers(*c, !part || c == page);
  }
  // The text painter draws its glyphs directly only on a canvas without a clip: on the back
  // buffer the glyphs beyond the part are drawn too, and never copied.
  if (part && c != page) ComposeStep("RefreshText", [&] { RefreshText(c, 1.0, 1.0, false, 1); });
  ComposeStep("drawing bitmap", [&] {
    if (c == page) return;
    const TClipScope clip(page, area, part);
    page->DrawImage(TRect(0, 0, buffer->Width(), buffer->Height()), buffer->Image());
  });
}

void TPagePart::RefreshAllImages(QObject* Sender, bool NoHourglass) {
  TTextPage* f = &PageText;
  // A repaint leaves no node ticks on the page.
  if (Figures) Figures->TicksErased = true;
  // Nothing owed from the composition before: this one draws the page anew.
  TMainImage* image = PageImageControl();
  if (image) image->ComposedWhole();
  TCanvas* page = image ? &image->ComposedBitmap().Canvas() : nullptr;
  HideCadReferenceSelector();
  if (page) {
    if (Figures) {
      ViewMapping = Figures->Mapping;
      ViewZoomLevel = Figures->ZoomLevel();
      ViewComposed = true;
    }
    // Zoomed in, the page image is larger than the page: the part in view and a margin around it
    // are composed now, the rest when it comes into view or anything reads the image.
    QRect part(0, 0, page->Width(), page->Height());
    if (page->Width() > PageWidth || page->Height() > PageHeight)
      part = image->PartToComposeFirst(TMainImage::ComposeMargin);
    ComposePagePart(part);
    image->ComposedOnly(part);
    ComposeStep("drawing bitmap", [&] { InvalidatePage(); });
    RedrawSelectionBand();
    if (f->HasTextSelection()) f->HighlightChars(std::max(f->SelStart, 1), std::min(f->SelEnd, CellCount));
    // The whole page has been drawn: what it did not draw since the composition before is not
    // kept for it (pictures and pastes no longer on the page, what the canvas kept for earlier
    // zoom levels, places and figures).
    TrimPictureCache();
    TrimDrawCaches();
  }
  UpdateCadSelector();
  if (ButtonDown(TextButton::tbText) && Sender != static_cast<QObject*>(MainWindowObject()))
    f->SetCaretPosition(Sender, 0, 0);
  (void)NoHourglass;
}

void TPagePart::RefreshText(TCanvas* Canvas, double XScale, double YScale, bool UseBackgroundColour, int FirstCell) {
  TTextPage* f = &PageText;
  if (!Canvas || !f->TextPageReady()) return;
  const int last = f->LastTextCell();
  // Where the glyphs can fall: around each drawn cell's reference point, five em sizes of its font
  // every way (the tallest signs of the symbol fonts reach about three), so that a zoomed page
  // composes what it owes there and not the whole image.
  int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
  for (int i = std::max(FirstCell, 1); i <= last; ++i) {
    if (f->CharCodes[i] == 0 || f->CharPositions[i].Y == 0) continue;
    const TFont& font = *f->CharFonts[i];
    const int64_t em = font.Height() != 0 ? std::abs(int64_t(font.Height())) : int64_t(font.PixelsPerInch()) * 8 / 72 + 1;
    const int64_t reach = 5 * std::min<int64_t>(em, 1 << 16) + 8;
    const int64_t x = std::llround((f->CharPositions[i].X + 1) * XScale);
    const int64_t y = std::llround((f->CharPositions[i].Y + f->CharOffsets[i]) * YScale);
    left = std::min(left, x - reach);
    top = std::min(top, y - reach);
    right = std::max(right, x + reach);
    bottom = std::max(bottom, y + reach);
  }
  const TRect area =
      left > right ? TRect() : TRect(ClampToInt32(left), ClampToInt32(top), ClampToInt32(right), ClampToInt32(bottom));
  TCellPainter painter(Canvas, area);
  for (int layer = 0; layer < 2; ++layer) {
    for (int i = std::max(FirstCell, 1); i <= last; ++i) {
      if (f->CharCodes[i] == 0 || f->CharZOrder[i] != bool(layer) || f->CharPositions[i].Y == 0) continue;
      const TFont& font = *f->CharFonts[i];
      if (f->CharCodes[i] == chMarker && SameFontName(font.Name, "ZQVSerif")) continue;
      const int x = int(std::lround((f->CharPositions[i].X + 1) * XScale));
      const int y = int(std::lround((f->CharPositions[i].Y + f->CharOffsets[i]) * YScale));
      painter.Draw(x, y, font, f->CharCodes[i], UseBackgroundColour ? PageBackgroundColor() : font.Color);
    }
  }
  InvalidatePage();
}

bool TPagePart::DeselectImage(QObject* Sender, bool StoreRect) { return false; }

void TPagePart::DeleteSelectedText(QObject* Sender) {
  TTextPage* f = &PageText;
  f->CurrentI = std::clamp(f->SelStart, 1, MaxCharacters - 1);
  if (f->HasTextSelection()) {
    PushTextUndo(Sender);
    const int count = std::min(f->SelEnd, MaxCharacters) - f->CurrentI;
    for (int k = 0; k < count; ++k) f->ShiftDataDown(f->CurrentI, 1);
    f->LayoutTextCells();
    f->ClearSelectionRange();
    RefreshAllImages(Sender, false);
  }
}

void TPagePart::TrimSelectionToText() {
  TTextPage* f = &PageText;
  if (!f->HasTextSelection()) return;
  if (f->SelStart < MaxCharacters && f->SelEnd < MaxCharacters) {
    while (f->SelStart < f->SelEnd && f->CharCodes[f->SelStart] < 32) f->UnhighlightChar(f->SelStart++);
    while (f->SelEnd > f->SelStart && f->CharCodes[f->SelEnd - 1] < 32) f->UnhighlightChar(--f->SelEnd);
  } else {
    f->SelStart = f->SelEnd = 1;
  }
}
