#include "helpers/page_surface.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

#include "codecs/gif_image.h"
#include "platform/canvas.h"
#include "platform/exceptions.h"

TSizeChangedImage::TSizeChangedImage(QWidget* parent) : QWidget(parent), FBitmap(std::make_unique<TBitmap>()) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
}

TSizeChangedImage::~TSizeChangedImage() = default;

void TSizeChangedImage::SetMargins(const TRect& r) {
  if (r == FMargins) return;
  FMargins = r;
  if (FMarginGuides) update();
}

void TSizeChangedImage::SetMarginGuides(bool v) {
  if (v == FMarginGuides) return;
  FMarginGuides = v;
  update();
}

void TSizeChangedImage::SetDynamicResize(bool v) {
  if (v == FDynamicResize) return;
  FDynamicResize = v;
  if (v) update();
}

TCanvas& TSizeChangedImage::Canvas() { return FBitmap->Canvas(); }

void TSizeChangedImage::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  const QImage& img = FBitmap->Image();
  if (TGraphic* g = Picture.Graphic(); g && !g->Empty()) {
    // An image object shows its graphic, stretched over the control or at its own size; an
    // animated picture repaints the control at every frame.
    if (auto* gif = dynamic_cast<TGIFImage*>(g); gif && !gif->OnChange) gif->OnChange = [this](void*) { update(); };
    QImage shown(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    shown.fill(Qt::white);
    TCanvas c(&shown);
    g->Draw(c, Stretch ? TRect(0, 0, width(), height()) : TRect(0, 0, g->Width(), g->Height()));
    p.drawImage(0, 0, shown);
  } else if (img.isNull()) {
    p.fillRect(e->rect(), Qt::white);
  } else if (Stretch) {
    p.drawImage(rect(), img);
  } else {
    p.fillRect(e->rect(), Qt::white);
    p.drawImage(e->rect().topLeft(), img, e->rect());
  }
  if (FMarginGuides) {
    p.setPen(QPen(Qt::gray, 1, Qt::DotLine));
    p.drawLine(FMargins.Left, 0, FMargins.Left, height());
    p.drawLine(FMargins.Right, 0, FMargins.Right, height());
    p.drawLine(0, FMargins.Top, width(), FMargins.Top);
    p.drawLine(0, FMargins.Bottom, width(), FMargins.Bottom);
  }
  AfterPaint(p);
  if (OnAfterPaint) OnAfterPaint(p);
}

void TSizeChangedImage::mousePressEvent(QMouseEvent* e) {
  if (OnMouseDown)
    OnMouseDown(e->button(), e->modifiers(), int(e->position().x()), int(e->position().y()));
  else
    QWidget::mousePressEvent(e);
}

void TSizeChangedImage::mouseMoveEvent(QMouseEvent* e) {
  if (OnMouseMove)
    OnMouseMove(e->buttons(), e->modifiers(), int(e->position().x()), int(e->position().y()));
  else
    QWidget::mouseMoveEvent(e);
}

void TSizeChangedImage::mouseReleaseEvent(QMouseEvent* e) {
  if (OnMouseUp)
    OnMouseUp(e->button(), e->modifiers(), int(e->position().x()), int(e->position().y()));
  else
    QWidget::mouseReleaseEvent(e);
}

namespace {
// The page image's hook on its canvas: the first drawing or reading of pixels composes what is
// owed.
struct TComposeOnAccess {
  TMainImage* Image;
  void operator()() const {
    if (!Image->Owed().isEmpty()) Image->ComposeOwed(Image->rect());
  }
};

// Arms the hook; false when the canvas has a hook of the bitmap's own (a palette format), which
// it must keep.
bool ArmComposeOnAccess(TMainImage& Image, TCanvas& Canvas) {
  std::function<void()>& hook = Canvas.Backend().OnAccess;
  if (hook.target<TComposeOnAccess>()) return true;
  if (hook) return false;
  hook = TComposeOnAccess{&Image};
  return true;
}
}  // namespace

void TMainImage::ComposedOnly(const QRect& Part) {
  FOwed = QRegion(rect()) - Part;
  if (!FOwed.isEmpty() && !ArmComposeOnAccess(*this, ComposedBitmap().Canvas())) ComposeAllOwed();
}

void TMainImage::ComposedWhole() { FOwed = QRegion(); }

void TMainImage::ComposeOwed(const QRect& Area) {
  if (FComposing || !OnCompose) return;
  const QRegion wanted = FOwed & Area;
  if (wanted.isEmpty()) return;
  // One pass over the bounding box: what is composed already in it holds the composition alone
  // (anything drawing over the image composes all that is owed first), so it comes out the same.
  const QRect part = wanted.boundingRect();
  FOwed -= part;
  struct TBusy {
    bool& Flag;
    ~TBusy() { Flag = false; }
  } busy{FComposing = true};
  OnCompose(part);
}

void TMainImage::ComposeAllOwed() { ComposeOwed(rect()); }

QRect TMainImage::PartInView() const {
  const QWidget* view = parentWidget();
  if (!view) return rect();
  const QRect shown = QRect(mapFromParent(QPoint(0, 0)), view->size()) & rect();
  return shown.isEmpty() ? rect() : shown;
}

QRect TMainImage::PartToComposeFirst(int Margin) const {
  return PartInView().adjusted(-Margin, -Margin, Margin, Margin) & rect();
}

TBitmap& TMainImage::Bitmap() {
  ComposeAllOwed();
  return ComposedBitmap();
}

TCanvas& TMainImage::Canvas() {
  TCanvas& canvas = ComposedBitmap().Canvas();
  if (!FOwed.isEmpty() && !ArmComposeOnAccess(*this, canvas)) ComposeAllOwed();
  return canvas;
}

void TMainImage::paintEvent(QPaintEvent* e) {
  // What comes into view is composed with a margin around the view, so that the next steps of a
  // scroll find it composed.
  if (FOwed.intersects(e->rect())) ComposeOwed(PartToComposeFirst(ComposeMargin) | e->rect());
  TSizeChangedImage::paintEvent(e);
}

void TMainImage::SetImageSize(int Width, int Height) {
  ComposedWhole();
  if (width() != Width || height() != Height) resize(Width, Height);
  FKept.Resize(ComposedBitmap(), Width, Height);
}

// Address space for the largest zoomed page image at least, so that no zoom level replaces the
// memory (a replaced block faults in anew). Small pages: a composition of the part in view of a
// 4096-pixel-wide image writes a third of each row, and of a huge page all of it would be cleared
// (on a loaded machine the kernel's compaction for a huge page took longer than the small pages'
// faults of a whole 64 MB block).
struct TKeptPixels::TStore {
  static constexpr size_t Reserve = size_t(ZoomedPageMaxSide) * size_t(ZoomedPageMaxSide) * 4;
  uint8_t* Data = nullptr;
  size_t Size = 0;
  explicit TStore(size_t bytes) : Size(std::max(bytes, Reserve)) {
    Data = static_cast<uint8_t*>(std::malloc(Size));
    if (!Data) throw EOutOfResources("Not enough storage is available to process this command.");
  }
  ~TStore() { std::free(Data); }
  TStore(const TStore&) = delete;
  TStore& operator=(const TStore&) = delete;
};

void TKeptPixels::Resize(TBitmap& Bitmap, int Width, int Height) {
  if (Bitmap.Width() == Width && Bitmap.Height() == Height && !Bitmap.Empty()) return;
  if (Bitmap.PixelFormat() != pf24bit || Width <= 0 || Height <= 0) {
    Bitmap.SetSize(Width, Height);
    return;
  }
  // The bitmap lets go of the memory first; a copy of it (an export's) may still hold it.
  Bitmap.SetImage(QImage());
  const size_t bytes = size_t(Width) * size_t(Height) * 4;
  if (!Store || Store.use_count() > 1 || Store->Size < bytes) {
    Store.reset();
    Store = std::make_shared<TStore>(bytes);
  }
  // Each image over the memory holds a share of it until the image and its copies are gone.
  auto* share = new std::shared_ptr<TStore>(Store);
  const QImage image(
      Store->Data, Width, Height, qsizetype(Width) * 4, QImage::Format_RGB32,
      [](void* held) { delete static_cast<std::shared_ptr<TStore>*>(held); }, share);
  Bitmap.SetImage(image);
}
