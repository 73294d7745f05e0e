// The GIF picture class: reading, writing, conversion, palette and bitmap caches and drawing
// (directly or through an animation painter).
#include "codecs/gif_image.h"

#include <cxxabi.h>
#include <QBuffer>
#include <algorithm>
#include <cstdlib>
#include <typeinfo>

#include "platform/canvas.h"
#include "platform/clipboard_formats.h"
#include "platform/numeric.h"
#include "platform/streams.h"

unsigned CF_GIF = 0;
bool PaletteDisplay = false;

void RegisterGIFImage() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterFileFormat("GIF", "GIF Image", [] { return std::make_unique<TGIFImage>(); });
  CF_GIF = RegisterClipboardFormat("GIF Image");
}

namespace {
struct TGIFRegistration {
  TGIFRegistration() { RegisterGIFImage(); }
} GIFRegistration;
TGIFPainterMaker PainterMaker = nullptr;

// The class name of a picture as messages show it ("TBitmap"), not the compiler's mangled form.
std::string ClassNameOf(const TGraphic& graphic) {
  const char* mangled = typeid(graphic).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  std::string text = status == 0 && name ? std::string(name.get()) : std::string(mangled);
  // Without namespaces, as the class is called in the program.
  const size_t colons = text.rfind("::");
  return colons == std::string::npos ? text : text.substr(colons + 2);
}
}  // namespace

void SetGIFPainterMaker(TGIFPainterMaker maker) { PainterMaker = maker; }

TGIFImage::TGIFImage() : Images(this), Header(this) { Clear(); }

TGIFImage::~TGIFImage() {
  StopDraw();
  for (TGIFAnimationPainter* p : Painters) p->Image = nullptr;
  Painters.clear();
  Clear();
}

void TGIFImage::Changed(void* sender) {
  if (!OnChange) return;
  const bool was = Notifying;
  Notifying = true;
  struct TRestore {
    bool& Flag;
    bool Was;
    ~TRestore() { Flag = Was; }
  } restore{Notifying, was};
  OnChange(sender);
}

void TGIFImage::Warning(const void* sender, int severity, const std::string& message) {
  if (OnWarning) OnWarning(sender, severity, message);
}

void TGIFImage::Clear() {
  StopDraw();
  FreeBitmap();
  Images.Clear();
  Header.ColorMap.Clear();
  Header.Width = Header.Height = 0;
  Header.Prepare();
  SetPalette(nullptr);
  SampledFromWidth = SampledFromHeight = SampledToWidth = SampledToHeight = 0;
  FileWidth = FileHeight = 0;
}

void TGIFImage::PlanSampling(int extentWidth, int extentHeight, int64_t framePixels) {
  SampledFromWidth = SampledFromHeight = SampledToWidth = SampledToHeight = 0;
  DecodedFramePixels = 0;
  ListedFramePixels = 0;
  for (const TGIFSubImage* f : Images.Items()) ListedFramePixels += int64_t(f->Data.size());
  int keptW = 0, keptH = 0;
  int64_t most = MostDecodedPixels;
  // Every frame at most as large as the extent: the frames together keep no more than the whole
  // when each keeps the extent's share of it.
  const int64_t extent = int64_t(extentWidth) * extentHeight;
  if (most > 0 && framePixels > GIFMostKeptFramePixels() && extent > 0)
    most = std::min(most, std::max<int64_t>(1, GIFMostKeptFramePixels() * extent / framePixels));
  if (most <= 0 || !FitDecodedSize(extentWidth, extentHeight, most, keptW, keptH)) return;
  SampledFromWidth = extentWidth;
  SampledFromHeight = extentHeight;
  SampledToWidth = keptW;
  SampledToHeight = keptH;
}

// ---- Frames shared by copies

const TGIFImageList& TGIFFrames::KeeperList() const { return Keeper->Images.List; }

TGIFImageList& TGIFFrames::Own() {
  if (!Keeper) return List;
  const std::shared_ptr<TGIFImage> keeper = std::move(Keeper);
  Keeper.reset();
  try {
    for (const TGIFSubImage* shared : keeper->Images.List.Items) {
      auto frame = std::make_unique<TGIFSubImage>(Owner);
      frame->Assign(shared);
      List.Add(frame.release());
    }
  } catch (...) {
    List.Clear();
    Keeper = keeper;
    throw;
  }
  return List;
}

void TGIFFrames::Clear() {
  Keeper.reset();
  List.Clear();
}

void TGIFFrames::ShareFrom(const TGIFFrames& source) {
  if (&source == this) return;
  Clear();
  if (!source.Keeper) {
    if (source.List.Count() == 0) return;
    // The first copy: the source's frames move to a keeper both hold, which reads as the source
    // did (its screen, colour table and settings), and outlives either.
    auto keeper = std::make_shared<TGIFImage>();
    keeper->CopySettings(*source.Owner);
    keeper->Coding = source.Owner->Coding;
    keeper->ReductionBits = source.Owner->ReductionBits;
    keeper->AnimationSpeed = source.Owner->AnimationSpeed;
    keeper->Palette = source.Owner->Palette;
    keeper->SampledFromWidth = source.Owner->SampledFromWidth;
    keeper->SampledFromHeight = source.Owner->SampledFromHeight;
    keeper->SampledToWidth = source.Owner->SampledToWidth;
    keeper->SampledToHeight = source.Owner->SampledToHeight;
    keeper->Images.List.Items = std::move(source.List.Items);
    source.List.Items.clear();
    for (TGIFSubImage* frame : keeper->Images.List.Items) frame->SetOwner(keeper.get());
    source.Keeper = std::move(keeper);
  }
  Keeper = source.Keeper;
}

// ---- Frames

int TGIFImage::Add(TGIFSubImage* frame) {
  frame->SetOwner(this);
  const int i = Images.Own().Add(frame);
  FreeBitmap();
  Changed(this);
  return i;
}

int TGIFImage::Add(const TGraphic& source) {
  auto* frame = new TGIFSubImage(this);
  try {
    frame->Assign(source);
  } catch (...) {
    delete frame;
    throw;
  }
  return Add(frame);
}

void TGIFImage::SetWidth(int value) {
  for (const TGIFSubImage* f : Images.Items())
    if (f->Left() + f->Width() > value) RaiseGifError("Image width too small for contained frames");
  if (value != Header.Width) {
    Images.Own();  // the frames are placed on this picture's screen
    Header.Width = uint16_t(std::clamp(value, 0, 65535));
    FreeBitmap();
    Changed(this);
  }
}

void TGIFImage::SetHeight(int value) {
  for (const TGIFSubImage* f : Images.Items())
    if (f->Top() + f->Height() > value) RaiseGifError("Image height too small for contained frames");
  if (value != Header.Height) {
    Images.Own();
    Header.Height = uint16_t(std::clamp(value, 0, 65535));
    FreeBitmap();
    Changed(this);
  }
}

TGIFVersion TGIFImage::GetVersion() const {
  TGIFVersion v = gvUnknown;
  for (const TGIFSubImage* f : Images.Items()) {
    v = std::max(v, f->GetVersion());
    if (v == gv89a) break;
  }
  return v;
}

int TGIFImage::BitsPerPixel() const {
  int b = Header.ColorMap.BitsPerPixel();
  for (const TGIFSubImage* f : Images.Items()) b = std::max(b, f->ColorMap.BitsPerPixel());
  return b;
}

int TGIFImage::ColorResolution() const { return BitsPerPixel() - 1; }

bool TGIFImage::DoDither() const {
  if (!(DrawOptions & gdoDither)) return false;
  return !(DrawOptions & gdoDitherOnPaletteDisplay) || PaletteDisplay;
}

void TGIFImage::SetDrawOptions(TGIFDrawOptions value) {
  if (value == DrawOptions) return;
  if (Painter) Painter->Stop();
  // The frames render by these options: they become this picture's own.
  Images.Own();
  DrawOptions = value;
  FreeBitmap();
  SetPalette(nullptr);
  for (TGIFSubImage* f : Images.Items()) {
    f->FreeBitmap();
    f->SetPalette(nullptr);
  }
  if (Header.ColorMap.Count == 0 && Images.Count() == 1) {
    TGIFSubImage* f = Images[0];
    Header.ColorMap.Assign(f->ColorMap);
    f->ColorMap.Clear();
    f->SetPalette(nullptr);
  }
  Changed(this);
}

void TGIFImage::SetReductionBits(int value) {
  if (value < 3 || value > 8) RaiseGifError("Invalid Bits Per Pixel value");
  ReductionBits = value;
}

// ---- Palette and bitmap

HPALETTE TGIFImage::GetPalette() {
  if (InGetPalette) RaiseGifError("No global or local color table defined");
  InGetPalette = true;
  struct TGuard {
    bool& Flag;
    ~TGuard() { Flag = false; }
  } guard{InGetPalette};
  if (Bitmap) {
    TPaletteEntries entries = Bitmap->Palette();
    if (!entries.empty()) return MakePalette(std::move(entries));
  }
  if (Palette) return Palette;
  if (DoDither()) return Palette = WebSafePalette();
  if (Header.ColorMap.Count > 0) return Palette = Header.ColorMap.ExportPalette();
  if (Images.Count() > 0) return Images[0]->GetPalette();
  return nullptr;
}

void TGIFImage::SetPalette(const HPALETTE& value) {
  if (value == Palette) return;
  // The frames without a colour table of their own render in this palette.
  if (Images.Shared()) Images.Own();
  Palette = value;
  if (Bitmap) {
    FreeBitmap();
    PaletteModified = true;
    Changed(this);
  }
}

TBitmap* TGIFImage::GetBitmap() {
  if (Empty()) return nullptr;
  if (Bitmap && Bitmap->Width() == std::max(Width(), 1) && Bitmap->Height() == std::max(Height(), 1))
    return Bitmap.get();
  // An animation played at another size keeps its bitmap; the picture's is made beside it.
  if (Bitmap && StillBitmap) return StillBitmap.get();
  TGIFSubImage* first = Images[0];
  std::unique_ptr<TBitmap> bitmap;
  if (first->Left() == 0 && first->Top() == 0 && first->Width() == Width() && first->Height() == Height()) {
    TBitmap* rendered = first->GetBitmap();
    bitmap = rendered ? std::make_unique<TBitmap>(*rendered) : std::make_unique<TBitmap>();
  } else {
    // The image's palette, its size, and the first frame drawn into its place.
    const HPALETTE palette = GetPalette();
    bitmap = std::make_unique<TBitmap>(Width(), Height(), palette && !palette->empty() ? pf8bit : pf24bit);
    if (palette && !palette->empty()) bitmap->SetPalette(*palette);
    first->StretchDraw(bitmap->Canvas(), TRect(0, 0, Width(), Height()), false, false);
  }
  if (Bitmap) {
    StillBitmap = std::move(bitmap);
    return StillBitmap.get();
  }
  // Drawing on the bitmap (as the painters do) is a change of the image.
  bitmap->OnChange = [this](TBitmap*) { Changed(this); };
  Bitmap = std::move(bitmap);
  return Bitmap.get();
}

TBitmap* TGIFImage::NewBitmap() { return NewBitmap(Width(), Height()); }

TBitmap* TGIFImage::NewBitmap(int width, int height) {
  FreeBitmap();
  Bitmap = std::make_unique<TBitmap>(std::max(width, 1), std::max(height, 1), pf24bit);
  Bitmap->OnChange = [this](TBitmap*) { Changed(this); };
  return Bitmap.get();
}

void TGIFImage::FreeBitmap() {
  if (Painter) Painter->Stop();
  Bitmap.reset();
  StillBitmap.reset();
  ShownFrame = -1;
}

void TGIFImage::AssignTo(TBitmap& dest) {
  TBitmap* b = GetBitmap();
  if (!b) return;
  dest = *b;
  dest.TakeFactsOf(*this);  // the picture's first frame, kept as the picture was kept
}

// ---- Streams

void TGIFImage::SaveToStream(TStream& stream) {
  Progress(psStarting, 0, "Saving...");
  try {
    Header.SaveToStream(stream);
    // Each frame coded as this picture codes (a copy sharing its frames may code otherwise).
    const int n = Images.Count();
    for (int i = 0; i < n; ++i) {
      Images[i]->SaveToStream(stream, this);
      Progress(psRunning, MulDiv(i + 1, 100, n), "Saving...");
    }
    TGIFTrailer trailer(this);
    trailer.SaveToStream(stream);
  } catch (...) {
    Progress(psEnding, 0, "Saving...");
    throw;
  }
  Progress(psEnding, 100, "Saving...");
}

void TGIFImage::LoadFromStream(TStream& stream) {
  Progress(psStarting, 0, "Loading...");
  Clear();
  const int64_t start = stream.Position();
  try {
    Header.LoadFromStream(stream);
    Images.Own().LoadFromStream(stream, this);
    TGIFTrailer trailer(this);
    trailer.LoadFromStream(stream);
    // The picture's own transparency: the colour of its first frame's transparent index.
    OwnTransparentColor = clNone;
    if (Images.Count() > 0) {
      TGIFSubImage* f = Images[0];
      if (f->GraphicControlExtension && f->GraphicControlExtension->Transparent())
        OwnTransparentColor = ColorToRGB(f->ActiveColorMap().GetColor(f->TransparentColorIndex()));
    }
    if (Sampled()) {
      // The frames were kept at the sampled scale: so is the screen they are placed on.
      FileWidth = Header.Width;
      FileHeight = Header.Height;
      Header.Width = uint16_t(std::max<int64_t>(1, int64_t(Header.Width) * SampledToWidth / SampledFromWidth));
      Header.Height = uint16_t(std::max<int64_t>(1, int64_t(Header.Height) * SampledToHeight / SampledFromHeight));
    }
  } catch (...) {
    stream.SetPosition(start);
    Progress(psEnding, 0, "Loading...");
    throw;
  }
  Progress(psEnding, 100, "Loading...");
}

// ---- Conversion

void TGIFImage::Assign(const TGraphic* source) {
  if (source == this) return;
  if (!source) {
    Clear();
    return;
  }
  if (const auto* gif = dynamic_cast<const TGIFImage*>(source)) {
    Clear();
    OnProgress = gif->OnProgress;
    OnWarning = gif->OnWarning;
    struct TRestore {
      TGIFImage* Self;
      ~TRestore() {
        Self->OnWarning = nullptr;
        Self->OnProgress = nullptr;
      }
    } restore{this};
    Progress(psStarting, 0, "Copying...");
    try {
      CopySettings(*gif);
      // One list of frames for the source and its copies (nothing decoded or judged again).
      Images.ShareFrom(gif->Images);
      FreeBitmap();
      Changed(this);
    } catch (...) {
      Progress(psEnding, 0, "Copying...");
      throw;
    }
    Progress(psEnding, 100, "Copying...");
    return;
  }
  Clear();
  auto* frame = new TGIFSubImage(this);
  try {
    frame->Assign(*source);
  } catch (const EConvertError&) {
    delete frame;
    throw EConvertError("Cannot assign a " + ClassNameOf(*source) + " to a " + ClassNameOf(*this));
  } catch (...) {
    delete frame;
    throw;
  }
  Add(frame);
  TakeFactsOf(*source);
}

void TGIFImage::CopySettings(const TGIFImage& Source) {
  Header.Assign(Source.Header);
  TGraphic::operator=(Source);  // the picture's facts and Transparent setting
  ThreadPriority = Source.ThreadPriority;
  BackgroundColor = Source.BackgroundColor;
  DrawOptions = Source.DrawOptions;
  ColorReduction = Source.ColorReduction;
  DitherMode = Source.DitherMode;
}

// ---- Drawing

void TGIFImage::DrawCache(TCanvas& canvas, const TRect& rect) {
  if (!Bitmap) return;
  if (DrawOptions & gdoTile) {
    const int w = std::max(Width(), 1), h = std::max(Height(), 1);
    for (int x = rect.Left; x < rect.Right; x += w)
      for (int y = rect.Top; y < rect.Bottom; y += h)
        GIFCanvasDrawImage(canvas, TRect(x, y, x + w, y + h), Bitmap->Image());
  } else {
    GIFCanvasDrawImage(canvas, rect, Bitmap->Image());
  }
}

void TGIFImage::Draw(TCanvas& canvas, const TRect& rect) {
  if (Drawing || Images.Count() == 0) return;
  Drawing = true;
  struct TGuard {
    bool& Flag;
    ~TGuard() { Flag = false; }
  } guard{Drawing};
  if (Images.Count() == 1 || !(DrawOptions & gdoAnimate)) {
    Images[0]->StretchDraw(canvas, rect, DrawOptions & gdoTransparent, DrawOptions & gdoTile);
    return;
  }
  // The animation is played onto a bitmap of the size it is drawn at (never more than the
  // picture's): each copy of a picture plays on its own, and one kept at the picture's size held
  // four bytes for every pixel the page keeps of the picture, for each copy. A tiled picture plays
  // at its own size, each tile drawn from it. Drawn smaller, the bitmap is drawn scaled; drawn
  // larger than the bitmap holds, the animation starts again at the larger size (never from inside
  // one of its own frame notifications, when a painter is drawing on the bitmap), so a picture
  // drawn at two sizes (the page and a preview) plays at the larger without starting over.
  if (!(DrawOptions & (gdoDirect | gdoTile)) && FramesCoverAndHide()) {
    // Each frame fills the picture and hides what was drawn before it: the picture shows its
    // current frame alone, drawn from the frame's drawing copy, and the painter only steps through
    // the frames (on no canvas). No bitmap to play on, nothing copied from under the picture: the
    // copies of a kept decoding (every object naming one file) share those drawing copies.
    if (ShownFrame < 0) {
      StopPainter();
      FreeBitmap();
      ShownFrame = 0;
      if (PainterMaker) {
        TGIFAnimationPainter* painter = PainterMaker(this, nullptr, DrawOptions, TRect(), &Painter);
        PainterCanvas = nullptr;
        PainterRect = TRect();
        if (!painter->Threaded()) {
          painter->Execute();  // frees the painter; rethrows what ended it
          Painter = nullptr;
        } else {
          painter->Start();
        }
      }
    }
    Images[std::clamp(ShownFrame, 0, Images.Count() - 1)]->StretchDraw(canvas, rect, DrawOptions & gdoTransparent,
                                                                        false);
    return;
  }
  const int wholeW = std::max(Width(), 1), wholeH = std::max(Height(), 1);
  int playW = DrawOptions & gdoTile ? wholeW : std::clamp(rect.Width(), 1, wholeW);
  int playH = DrawOptions & gdoTile ? wholeH : std::clamp(rect.Height(), 1, wholeH);
  if (Bitmap && !(DrawOptions & gdoDirect)) {
    if (Notifying || (Bitmap->Width() >= playW && Bitmap->Height() >= playH)) {
      DrawCache(canvas, rect);
      return;
    }
    playW = std::max(playW, Bitmap->Width());
    playH = std::max(playH, Bitmap->Height());
  }
  if (Painter && PainterCanvas == &canvas && PainterRect == rect) return;
  StopPainter();
  FreeBitmap();
  TCanvas* target = &canvas;
  TRect targetRect = rect;
  if (!(DrawOptions & gdoDirect)) {
    TBitmap* b = NewBitmap(playW, playH);
    target = &b->Canvas();
    targetRect = TRect(0, 0, b->Width(), b->Height());
    // What lies under the picture shows through its transparent pixels.
    const QImage under = GIFCanvasCopyRect(canvas, rect);
    GIFCanvasDrawImage(*target, targetRect, under);
  }
  if (Empty() || targetRect.Left >= targetRect.Right || targetRect.Top >= targetRect.Bottom) {
    Painter = nullptr;
    return;
  }
  if (!PainterMaker) {
    Images[0]->StretchDraw(*target, targetRect, DrawOptions & gdoTransparent, DrawOptions & gdoTile);
    if (!(DrawOptions & gdoDirect)) DrawCache(canvas, rect);
    return;
  }
  TGIFAnimationPainter* painter = PainterMaker(this, target, DrawOptions, targetRect, &Painter);
  PainterCanvas = &canvas;
  PainterRect = rect;
  if (!painter->Threaded()) {
    painter->Execute();  // frees the painter; rethrows what ended it
    Painter = nullptr;
    if (!(DrawOptions & gdoDirect)) DrawCache(canvas, rect);
    return;
  }
  painter->Start();
  if (!(DrawOptions & gdoDirect)) DrawCache(canvas, rect);
}

bool TGIFImage::FramesCoverAndHide() {
  const bool doTransparent = DrawOptions & gdoTransparent;
  for (TGIFSubImage* f : Images.Items()) {
    if (f->Empty() || f->Left() != 0 || f->Top() != 0 || f->Width() != Width() || f->Height() != Height()) return false;
    const bool masked = doTransparent && f->Transparent && f->HasMask();
    if (masked || !f->HoldsDrawingImage(false)) return false;
    for (const TGIFExtension* e : f->Extensions.Items)
      if (const auto* gce = dynamic_cast<const TGIFGraphicControlExtension*>(e); gce && gce->Disposal() > 3)
        return false;
  }
  return true;
}

void TGIFImage::StopPainter() {
  while (Painter) {
    TGIFAnimationPainter* p = Painter;
    p->Stop();
    if (Painter == p) {
      // Still inside one of its own steps: it ends when that step returns.
      Painter = nullptr;
      break;
    }
  }
}

void TGIFImage::StopDraw() {
  const std::vector<TGIFAnimationPainter*> painters = Painters;
  for (auto it = painters.rbegin(); it != painters.rend(); ++it)
    if (std::find(Painters.begin(), Painters.end(), *it) != Painters.end()) (*it)->Stop();
  Bitmap.reset();
  StillBitmap.reset();
  ShownFrame = -1;
}
