// The page surface and the image controls of floating pictures. A TSizeChangedImage shows a
// picture (its bitmap is drawn on its canvas) and remembers whether the user resized it; the page
// image TMainImage is one of them.
#pragma once

#include <QRegion>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "platform/bitmap.h"
#include "platform/graphic.h"
#include "platform/win_types.h"

class TCanvas;

class TSizeChangedImage : public QWidget {
  Q_OBJECT
public:
  explicit TSizeChangedImage(QWidget* parent = nullptr);
  ~TSizeChangedImage() override;

  bool SizeChanged() const { return FSizeChanged; }
  void SetSizeChanged(bool v) { FSizeChanged = v; }
  TRect Margins() const { return FMargins; }
  void SetMargins(const TRect& r);
  bool MarginGuides() const { return FMarginGuides; }
  void SetMarginGuides(bool v);
  bool DynamicResize() const { return FDynamicResize; }
  void SetDynamicResize(bool v);

  // The picture shown: a bitmap (other graphics are drawn into it by their owners).
  TBitmap& Bitmap() { return *FBitmap; }
  // The bitmap's drawing surface; changes show after Invalidate (repaint).
  TCanvas& Canvas();
  void Invalidate() { update(); }
  bool Stretch = false;
  bool Transparent = false;
  // The graphic a floating image object holds, of whichever picture class it was made from;
  // empty for the page image, which shows Bitmap().
  TPicture Picture;

  // Mouse events in the control's coordinates: button (Qt::MouseButton), modifiers, x, y.
  std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int, int)> OnMouseDown;
  std::function<void(Qt::MouseButtons, Qt::KeyboardModifiers, int, int)> OnMouseMove;
  std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int, int)> OnMouseUp;
  // Painted after the picture (the caret and overlays of the page use it).
  std::function<void(QPainter&)> OnAfterPaint;

protected:
  void changeEvent(QEvent*) override;
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  virtual void AfterPaint(QPainter&) {}

private:
  std::unique_ptr<TBitmap> FBitmap;
  bool FSizeChanged = false;
  bool FMarginGuides = false;
  bool FDynamicResize = false;
  TRect FMargins;
};

// The largest side of the page image while zoomed in (never less than the page's own side).
inline constexpr int ZoomedPageMaxSide = 4096;

// From now on (On) the kept pixel memory is faulted in by a kept worker thread as soon as it is
// taken, the whole block, instead of page by page as the compositions first write to it; the two
// blocks the page image and the back buffer take are made and prepared at once. The program turns
// it on at start-up: those blocks (2 x 64 MB) are then resident from the start, and no first zoom
// or scroll waits for their page faults.
void PreparePagePixelsAhead(bool On);

// Pixel memory kept for a bitmap that changes size often (the page image and the page's back
// buffer, at every zoom): the bitmap gets an image of the new size over the memory of the sizes
// before, once no copy of the bitmap uses it any more, instead of fresh memory each time (a fresh
// 64 MB block costs a page fault for each of its pages, most of a zoom's time). The memory is
// taken at once for the largest zoomed page image, and only the pages a composition writes are
// ever faulted in: the part of the zoomed page in view, not the whole image.
class TKeptPixels {
public:
  // Gives Bitmap (24-bit) the size Width x Height, its pixels undefined; other formats and an
  // empty size go through SetSize.
  void Resize(TBitmap& Bitmap, int Width, int Height);

  struct TStore;

private:
  std::shared_ptr<TStore> Store;
};

// The page image. While it is larger than the page (zoomed in), a composition may draw only the
// part in view and a margin around it (ComposedOnly); the rest is composed when it is painted
// (scrolled into view), a part of it as soon as a call of the canvas draws on that part or reads
// it (the call's bounds; all of it for a call of unknown extent), and all of it for a reader of
// the whole bitmap (Bitmap), so every reader still gets the whole image.
class TMainImage : public TSizeChangedImage {
  Q_OBJECT
public:
  using TSizeChangedImage::TSizeChangedImage;

  // Composes a part of the image (image pixels) onto ComposedBitmap().
  std::function<void(const QRect&)> OnCompose;
  // The composition drew Part only: the rest of the image waits for OnCompose.
  void ComposedOnly(const QRect& Part);
  // The whole image is composed (or nothing is owed: a new size, a new page).
  void ComposedWhole();
  // Composes what is still owed of Area, rectangle by rectangle of the owed region (a part
  // composed before and drawn over since is never composed again).
  void ComposeOwed(const QRect& Area);
  // The parts of the image not composed yet.
  const QRegion& Owed() const { return FOwed; }
  // The part in view (the scroll box's viewport over the image), or the whole image when it is
  // not in a viewport.
  QRect PartInView() const;
  // What the composition draws at once: the part in view with Margin pixels around it.
  QRect PartToComposeFirst(int Margin) const;
  static constexpr int ComposeMargin = 256;
  // Composes everything owed (before the view's mapping is lent to another drawing).
  void ComposeAllOwed();

  // The picture, whole: anything owed is composed first; and its canvas, whose calls compose what
  // is owed of the part each one touches before it draws or reads.
  TBitmap& Bitmap();
  TCanvas& Canvas();
  // The bitmap as it stands, for the composition itself.
  TBitmap& ComposedBitmap() { return TSizeChangedImage::Bitmap(); }
  // A new size of the page image (the widget and its bitmap) for a composition to draw anew.
  void SetImageSize(int Width, int Height);

protected:
  void paintEvent(QPaintEvent*) override;

private:
  QRegion FOwed;
  TKeptPixels FKept;
  bool FComposing = false;
};
