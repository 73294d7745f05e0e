#include "helpers/page_surface.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>
#include <cstdlib>

#include "codecs/gif_image.h"
#include "platform/canvas.h"
#include "platform/exceptions.h"
#include "platform/worker_threads.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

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

void TSizeChangedImage::changeEvent(QEvent* e) {
  // The control draws the same picture enabled or not (the page is disabled while a dialog or
  // window works on it): a change of its enabled state does not repaint it.
  if (e->type() == QEvent::EnabledChange) {
#if QT_CONFIG(accessibility)
    QAccessible::State s;
    s.disabled = true;
    QAccessibleStateChangeEvent event(this, s);
    QAccessible::updateAccessibility(&event);
#endif
    return;
  }
  QWidget::changeEvent(e);
}

void TSizeChangedImage::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  const QImage& img = FBitmap->Image();
  if (TGraphic* g = Picture.Graphic(); g && !g->Empty()) {
    // An image object shows its graphic, stretched over the control or at its own size; an
    // animated picture repaints the control at every frame.
    if (auto* gif = dynamic_cast<TGIFImage*>(g); gif && !gif->OnChange) gif->OnChange = [this](void*) { update(); };
    QImage shown(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    shown.fill(Qt::white);
    // What lies under the object shows through its transparent pixels, as it does when the object
    // is composed into the page: the page image beneath it, which leaves the framed object out.
    if (auto* page = qobject_cast<TMainImage*>(parentWidget())) {
      page->ComposeOwed(geometry());
      QPainter(&shown).drawImage(QPoint(0, 0), page->ComposedBitmap().Image(), geometry());
    }
    TCanvas c(&shown);
    g->Draw(c, Stretch ? TRect(0, 0, width(), height()) : TRect(0, 0, g->Width(), g->Height()));
    p.drawImage(0, 0, shown);
  } else if (img.isNull()) {
    p.fillRect(e->rect(), Qt::white);
  } else if (Stretch) {
    p.drawImage(rect(), img);
  } else {
    // An opaque picture gets white only where the control reaches past it, so no pixel is
    // written twice; one with an alpha channel is drawn over white.
    const QRegion outside = img.hasAlphaChannel() ? QRegion(e->rect()) : QRegion(e->rect()) - QRegion(img.rect());
    for (const QRect& r : outside) p.fillRect(r, Qt::white);
    const QRect shown = e->rect() & img.rect();
    if (!shown.isEmpty()) p.drawImage(shown.topLeft(), img, shown);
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
// The page image's hook on its canvas: a drawing or reading of pixels composes what is owed of the
// part it touches (all of it where the canvas does not know the call's extent).
struct TComposeOnAccess {
  TMainImage* Image;
  void operator()(const TRect& Area) const {
    if (!Image->Owed().isEmpty() && !Area.IsEmpty())
      Image->ComposeOwed(QRect(Area.Left, Area.Top, Area.Width(), Area.Height()));
  }
};

// Arms the hook; false when the canvas has a hook of the bitmap's own (a palette format), which
// it must keep.
bool ArmComposeOnAccess(TMainImage& Image, TCanvas& Canvas) {
  std::function<void(const TRect&)>& hook = Canvas.Backend().OnAccess;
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
  // Each rectangle of the part on its own, never their bounding box: a part composed earlier may
  // have been drawn over since (a rubber band or node markers drawn by xor over what the drawing
  // composed of its own area), and composing it again would wipe that and break the xor's erase.
  FOwed -= wanted;
  struct TBusy {
    bool& Flag;
    ~TBusy() { Flag = false; }
  } busy{FComposing = true};
  for (const QRect& part : wanted) OnCompose(part);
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
//
// With the memory prepared ahead (PreparePagePixelsAhead), a kept worker faults the whole block in
// as soon as it is taken, a few megabytes at a time: the first composition at a zoom level and the
// first scroll onto new ground write to memory that is already there, instead of taking a page
// fault (two, where a row kernel reads a pixel before writing it) for every 4 KB they touch. The
// pages are faulted in as written with zeros, which is what the untouched memory reads as, so a
// composition writing at the same time finds its pixels as it left them.
namespace {
std::atomic<bool> PrepareAhead{false};
}  // namespace

struct TKeptPixels::TStore {
  static constexpr size_t Reserve = size_t(ZoomedPageMaxSide) * size_t(ZoomedPageMaxSide) * 4;
  uint8_t* Data = nullptr;
  size_t Size = 0;
  bool Mapped = false;
  std::atomic<bool> Dropped{false};
  TWorkerTask Preparing;
  explicit TStore(size_t bytes) : Size(std::max(bytes, Reserve)) {
#if defined(__linux__)
    void* block = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (block != MAP_FAILED) {
      Data = static_cast<uint8_t*>(block);
      Mapped = true;
#if defined(MADV_NOHUGEPAGE)
      madvise(Data, Size, MADV_NOHUGEPAGE);
#endif
#if defined(MADV_WIPEONFORK)
      // A child process the toolkit starts (a fork followed by the program it runs) would make
      // every page of the block copy-on-write, and the next composition would take a fault for
      // each page again: the child gets an empty block instead.
      if (PrepareAhead) madvise(Data, Size, MADV_WIPEONFORK);
#endif
    }
#endif
    if (!Data) Data = static_cast<uint8_t*>(std::malloc(Size));
    if (!Data) throw EOutOfResources("Not enough storage is available to process this command.");
    if (Mapped && PrepareAhead) Preparing = TWorkerThreads::Shared().Start([this] { Prepare(); });
  }
  ~TStore() {
    // A preparation not begun yet is dropped; one under way stops at its next step.
    Dropped = true;
    Preparing.Wait();
#if defined(__linux__)
    if (Mapped) {
      munmap(Data, Size);
      return;
    }
#endif
    std::free(Data);
  }
  TStore(const TStore&) = delete;
  TStore& operator=(const TStore&) = delete;

  void Prepare() {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    constexpr size_t Step = size_t(4) << 20;
    for (size_t at = 0; at < Size && !Dropped.load(std::memory_order_relaxed); at += Step)
      if (madvise(Data + at, std::min(Step, Size - at), MADV_POPULATE_WRITE) != 0) return;
#endif
  }
};

namespace {
// The blocks prepared at start-up for the bitmaps that take one later (the back buffer takes its
// block at the first zoom): kept for the process.
std::mutex SparesLock;
std::vector<std::shared_ptr<TKeptPixels::TStore>>& Spares() {
  static auto* spares = new std::vector<std::shared_ptr<TKeptPixels::TStore>>;
  return *spares;
}
// The page image and the back buffer.
constexpr size_t kPreparedBlocks = 2;

std::shared_ptr<TKeptPixels::TStore> NewStore(size_t bytes) {
  {
    const std::lock_guard held(SparesLock);
    auto& spares = Spares();
    for (auto it = spares.begin(); it != spares.end(); ++it)
      if ((*it)->Size >= bytes) {
        std::shared_ptr<TKeptPixels::TStore> store = std::move(*it);
        spares.erase(it);
        return store;
      }
  }
  return std::make_shared<TKeptPixels::TStore>(bytes);
}
}  // namespace

void PreparePagePixelsAhead(bool On) {
  PrepareAhead = On;
  if (!On) return;
  const std::lock_guard held(SparesLock);
  while (Spares().size() < kPreparedBlocks)
    Spares().push_back(std::make_shared<TKeptPixels::TStore>(TKeptPixels::TStore::Reserve));
}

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
    Store = NewStore(bytes);
  }
  // Each image over the memory holds a share of it until the image and its copies are gone.
  auto* share = new std::shared_ptr<TStore>(Store);
  const QImage image(
      Store->Data, Width, Height, qsizetype(Width) * 4, QImage::Format_RGB32,
      [](void* held) { delete static_cast<std::shared_ptr<TStore>*>(held); }, share);
  Bitmap.SetImage(image);
}
