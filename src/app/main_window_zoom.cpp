// The Zoom menu: twelve levels of the CAD engine, Full Size and the toggle between them.
#include <algorithm>

#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QStatusBar>
#include <QVariant>

#include "app/main_window.h"
#include "app/main_window_zoom.h"
#include "cad/engine.h"
#include "cad/selectors.h"
#include "cad/zoom.h"
#include "helpers/page_surface.h"
#include "platform/bitmap.h"
#include "platform/caret.h"
#include "text/page_geometry.h"

namespace {

QAction* ZoomItem(TForm1* f, int n) { return f->findChild<QAction*>(QString("Z%1").arg(n)); }

constexpr int kFullSizeLevel = 4;
// The toggle's level until the user picks one: the level the settings tick by default ("0.2*").
constexpr int kDefaultToggleLevel = 0;
const char* const kToggleLevelProperty = "kvToggleLevel";

// The level the toggle goes to from full size: the last level other than full size the user
// picked (or the settings ticked).
int ToggleLevel(TForm1& F) {
  const QVariant saved = F.Toggles1->property(kToggleLevelProperty);
  const int level = saved.isValid() ? saved.toInt() : kDefaultToggleLevel;
  return level >= 0 && level < 12 && level != kFullSizeLevel ? level : kDefaultToggleLevel;
}

// The status bar's panel that shows the zoom level in every mode, at its start.
QLabel* ZoomLevelPanel(TForm1& F) { return F.StatusBar1->findChild<QLabel*>("ZoomLevelPanel"); }

// The level in use is the one ticked, Full Size with "1"; the status bar shows it.
void ShowZoomLevelInUse(TForm1& F) {
  const int level = Figures ? Figures->ZoomLevel() : kFullSizeLevel;
  if (QAction* a = ZoomItem(&F, level + 1)) a->setChecked(true);
  F.FullSize1->setChecked(level == kFullSizeLevel);
  if (QLabel* panel = ZoomLevelPanel(F))
    panel->setText(QString("View:") +
                   (level >= 0 && level < int(ZoomCaptions.size()) ? ZoomCaptions[size_t(level)] : ""));
}

}  // namespace

void TForm1::Z12Click(QObject* Sender) {
  if (Sender != FullSize1 && Sender != Toggles1)
    if (auto* a = qobject_cast<QAction*>(Sender)) a->setChecked(true);
  int level = kFullSizeLevel;
  if (Sender == Toggles1) {
    // The items tick the level in use; the toggle remembers its own.
    level = ToggleLevel(*this);
  } else if (Sender != FullSize1) {
    for (int n = 1; n <= 12; ++n)
      if (QAction* a = ZoomItem(this, n); a && a->isChecked()) {
        level = n - 1;
        break;
      }
  }
  ZoomIn1->setEnabled(level == kFullSizeLevel);
  const int width = std::min(ScrollBox1->width(), int(PageWidth));
  ApplyZoom(level, TRect(0, 0, width, ScrollBox1->height()));
}

namespace {

// The last zoom: the levels it went from and to, the point it kept in place as the view it left
// showed it, and where the view it made was scrolled.
struct TZoomStep {
  int From = -1, To = -1;
  TZoomAnchor Left;
  QPoint Scroll;
};
const char* const kLastZoomProperty = "kvLastZoom";

QPoint ScrollValues(TForm1& F) {
  return {F.ScrollBox1->horizontalScrollBar()->value(), F.ScrollBox1->verticalScrollBar()->value()};
}

}  // namespace

void TForm1::ApplyZoom(int Level, TRect Rect) {
  const int from = Figures ? Figures->ZoomLevel() : kFullSizeLevel;
  const TZoomAnchor here = ZoomAnchorInView(*this);
  // Straight back to the level the last zoom came from, the view not scrolled since: the view
  // shows again what it showed then. (The point in the middle of a zoomed-out view may lie beyond
  // the zoomed page, and the reference square may sit where the page could not be scrolled to; the
  // point kept in place then is not the one the user left.)
  const TZoomStep last = property(kLastZoomProperty).value<TZoomStep>();
  const bool back = last.To == from && last.From == Level && last.Scroll == ScrollValues(*this);
  const TZoomAnchor anchor = back ? last.Left : here;
  const TRect visible = ScrolledRect(Rect);
  if (Figures) Figures->ApplyZoom(uint8_t(Level), visible);
  if (Level != kFullSizeLevel && Level >= 0 && Level < 12) Toggles1->setProperty(kToggleLevelProperty, Level);
  ZoomIn1->setEnabled(Level == kFullSizeLevel);
  ShowZoomLevelInUse(*this);
  FitPageImageToZoom(*this, anchor);
  setProperty(kLastZoomProperty, QVariant::fromValue(TZoomStep{from, Level, here, ScrollValues(*this)}));
  RefreshAllImages(this, false);
}

namespace {

// The largest side of the page image while zoomed, in pixels (never less than the page's own).
constexpr int kZoomedImageMaxSide = 4096;

// One axis of the zoomed view: the zoomed page is Zoomed pixels long, the page Page, the visible
// part View; Offset is where the view's edge should lie inside the zoomed page. Gives the page
// image's length, the zoomed page's offset within the image (Origin: the image's first pixel is
// the zoomed page's pixel Origin) and the scroll bar's value.
struct TZoomAxis {
  int Length = 0, Origin = 0, Scroll = 0;
};
TZoomAxis FitZoomAxis(int Zoomed, int Page, int View, int Offset) {
  TZoomAxis a;
  a.Length = std::max(Page, std::min(Zoomed, std::max(Page, kZoomedImageMaxSide)));
  const int room = std::max(0, a.Length - View);  // the scroll bar's range
  if (Zoomed > a.Length) a.Origin = std::clamp(Offset - room / 2, 0, Zoomed - a.Length);
  a.Scroll = std::clamp(Offset - a.Origin, 0, room);
  return a;
}

// Where a point of the view lies in the drawing shown, as a fraction of the zoomed page.
double FractionOfZoomedPage(int ImagePixel, int PixStart, int PixEnd) {
  return PixEnd != PixStart ? double(ImagePixel - PixStart) / double(PixEnd - PixStart) : 0.0;
}

}  // namespace

TZoomAnchor ZoomAnchorInView(TForm1& F) {
  TZoomAnchor a;
  if (!Figures || !F.MainImage) return a;
  QWidget* viewport = F.ScrollBox1->viewport();
  // The point the user zooms at: the reference square when it is shown in the view, otherwise the
  // middle of the part of the page in view.
  const int shownW = std::min(viewport->width(), F.MainImage->width());
  const int shownH = std::min(viewport->height(), F.MainImage->height());
  QPoint at(shownW / 2, shownH / 2);
  if (QWidget* s = Figures->Selector; s && s->parentWidget() == viewport && s->isVisible()) {
    const QPoint centre = s->geometry().center();
    if (QRect(0, 0, shownW, shownH).contains(centre)) at = centre;
  }
  const TPoint scroll = F.GetScrollOffset();
  const TMappingRec& m = Figures->Mapping;
  a.View = at;
  a.FractionX = FractionOfZoomedPage(at.x() + scroll.X, m.PixLeft, m.PixRight);
  a.FractionY = FractionOfZoomedPage(at.y() + scroll.Y, m.PixTop, m.PixBottom);
  a.Valid = true;
  return a;
}

void FitPageImageToZoom(TForm1& F, const TZoomAnchor& Anchor) {
  // The zoomed page starts at the page image's corner, the page image grows to hold it (up to a
  // limit; beyond it the image holds the part around the view), and the scroll bars put the point
  // the user zoomed at (the anchor) where it was in the view.
  if (!Figures || !F.MainImage || !Figures->Zoom) return;
  const TMappingRec level = Figures->Zoom->GetLevelMapping(Figures->ZoomLevel());
  const TPoint scroll = F.GetScrollOffset();
  const int viewW = F.ScrollBox1->viewport()->width(), viewH = F.ScrollBox1->viewport()->height();
  const int zoomedW = level.PixRight - level.PixLeft, zoomedH = level.PixBottom - level.PixTop;
  // Where the view's corner goes in the zoomed page: the anchor's point under the anchor; without
  // an anchor, where the engine placed the view.
  int offsetX = scroll.X - (Figures->Mapping.PixLeft - level.PixLeft);
  int offsetY = scroll.Y - (Figures->Mapping.PixTop - level.PixTop);
  if (Anchor.Valid) {
    offsetX = int(std::lround(Anchor.FractionX * zoomedW)) - Anchor.View.x();
    offsetY = int(std::lround(Anchor.FractionY * zoomedH)) - Anchor.View.y();
  }
  TZoomAxis h, v;
  if (Figures->ZoomLevel() == kFullSizeLevel) {
    h = FitZoomAxis(int(PageWidth), int(PageWidth), viewW, offsetX);
    v = FitZoomAxis(int(PageHeight), int(PageHeight), viewH, offsetY);
  } else {
    h = FitZoomAxis(zoomedW, int(PageWidth), viewW, offsetX);
    v = FitZoomAxis(zoomedH, int(PageHeight), viewH, offsetY);
  }
  Figures->Mapping.PixLeft = level.PixLeft - h.Origin;
  Figures->Mapping.PixRight = level.PixRight - h.Origin;
  Figures->Mapping.PixTop = level.PixTop - v.Origin;
  Figures->Mapping.PixBottom = level.PixBottom - v.Origin;
  // The composition that follows draws the page anew.
  F.MainImage->SetImageSize(h.Length, v.Length);
  F.ScrollBox1->horizontalScrollBar()->setRange(0, std::max(0, h.Length - viewW));
  F.ScrollBox1->verticalScrollBar()->setRange(0, std::max(0, v.Length - viewH));
  F.ScrollBox1->horizontalScrollBar()->setValue(h.Scroll);
  F.ScrollBox1->verticalScrollBar()->setValue(v.Scroll);
}

void TickZoomInUse(TForm1& F) {
  // The level the settings ticked (other than full size) becomes the toggle's level.
  for (int n = 1; n <= 12; ++n)
    if (QAction* a = ZoomItem(&F, n); a && a->isChecked() && n - 1 != kFullSizeLevel)
      F.Toggles1->setProperty(kToggleLevelProperty, n - 1);
  ShowZoomLevelInUse(F);
}

void TickZoomToggleLevel(TForm1& F) {
  if (QAction* a = ZoomItem(&F, ToggleLevel(F) + 1)) a->setChecked(true);
}

void TForm1::Toggles1Click(QObject*) {
  if (Figures && Figures->ZoomLevel() != kFullSizeLevel) {
    ApplyZoom(kFullSizeLevel, TRect());
    return;
  }
  Z12Click(Toggles1);
}

TPoint TForm1::GetScrollOffset() {
  TPoint p;
  if (ScrollBox1->horizontalScrollBar()->isVisible()) p.X = ScrollBox1->horizontalScrollBar()->value();
  if (ScrollBox1->verticalScrollBar()->isVisible()) p.Y = ScrollBox1->verticalScrollBar()->value();
  return p;
}

TRect TForm1::ScrolledRect(TRect Rect) {
  const TPoint o = GetScrollOffset();
  return TRect(Rect.Left + o.X, Rect.Top + o.Y, Rect.Right + o.X, Rect.Bottom + o.Y);
}

void TForm1::WireZoomCommands() {
  auto* group = new QActionGroup(this);
  group->setExclusive(true);
  // The twelve levels sit in the Zoom In submenu, so that disabling it disables them all.
  QMenu* levels = ZoomIn1->menu();
  if (!levels) {
    levels = new QMenu(this);
    levels->setObjectName("ZoomIn1Menu");
    ZoomIn1->setMenu(levels);
  }
  static const char* const kCaptions[12] = {"0.2*", "0.4", "0.6", "0.8", "1", "1.5", "2", "4", "8", "10", "20", "50*"};
  for (int n = 1; n <= 12; ++n) {
    QAction* a = ZoomItem(this, n);
    if (!a) continue;
    a->setText(kCaptions[n - 1]);
    if (View1) View1->removeAction(a);
    levels->addAction(a);
    a->setCheckable(true);
    group->addAction(a);
    if (n == 5) a->setChecked(true);
  }
  FullSize1->setCheckable(true);
  FullSize1->setChecked(true);
  // The status bar's fixed panels are wider than a narrow window, which cuts off the tool panel
  // and everything right of it: the zoom level has a panel of its own at the status bar's start,
  // shown in every mode.
  auto* panel = new QLabel(StatusBar1);
  panel->setObjectName("ZoomLevelPanel");
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Sunken);
  panel->setMinimumWidth(panel->fontMetrics().horizontalAdvance("View:*0.2") + 8);
  StatusBar1->insertWidget(0, panel);
  ShowZoomLevelInUse(*this);
  KeepCaretOnScroll(*this);
}

void KeepCaretOnScroll(TForm1& F) {
  // The caret belongs to the scroll box's viewport, which does not move when the page scrolls
  // (by the wheel, the bars or the keys): it moves with the page, as the system caret moves with
  // a scrolled window.
  for (QScrollBar* bar : {F.ScrollBox1->horizontalScrollBar(), F.ScrollBox1->verticalScrollBar()}) {
    const bool horizontal = bar == F.ScrollBox1->horizontalScrollBar();
    QObject::connect(bar, &QScrollBar::valueChanged, &F, [&F, horizontal, last = bar->value()](int value) mutable {
      const int delta = value - last;
      last = value;
      const TCaretState caret = CaretState();
      if (delta == 0 || !caret.Exists || caret.Owner != F.ScrollBox1->viewport()) return;
      SetCaretPos(caret.Position.x() - (horizontal ? delta : 0), caret.Position.y() - (horizontal ? 0 : delta));
    });
  }
}
