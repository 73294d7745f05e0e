/*
 * Carries window-style messages as one registered Qt event type and keeps a hidden application
 * window that passes each message to its hooks and then to its window procedure. It also builds
 * the process-wide theme services on that window. The services chain their own procedure in front
 * of any earlier one, so a style or theme change reaches them as WM_THEMECHANGED. They then close
 * the cached theme handles if themes were usable, recompute whether themed drawing is usable and
 * run the change callback. GetTheme opens theme handles lazily per element class, and every
 * drawing call goes through it.
 */
#include "theme/theme_services.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>

// ---------------------------------------------------------------- messages and the application window

QEvent::Type TWinMessageEvent::EventType() {
  // The function-local static registers the type on the first call, and every later call returns
  // the same number, so senders and receivers compare against one value.
  static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
  return type;
}

intptr_t SendWinMessage(QObject* target, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  // A null target gets no event, and the call reads as a result of 0.
  if (!target) return 0;
  // The event can live on this stack frame because sendEvent delivers synchronously, so whatever
  // the receiver writes to Result is read back before the event goes out of scope.
  TWinMessageEvent event(msg, wParam, lParam);
  QCoreApplication::sendEvent(target, &event);
  return event.Result;
}

void PostWinMessage(QObject* target, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  // The event is allocated on the heap because Qt's queue takes ownership of posted events and
  // deletes them after delivery; there is no result to read back.
  if (target) QCoreApplication::postEvent(target, new TWinMessageEvent(msg, wParam, lParam));
}

// A tool window that is never put on screen, used only to receive messages and style-change
// events.
TApplicationWindow::TApplicationWindow() : QWidget(nullptr, Qt::Tool) {
  setObjectName("ApplicationWindow");
  setAttribute(Qt::WA_DontShowOnScreen);
  // A polished widget is told when the application's style changes.
  ensurePolished();
}

int TApplicationWindow::AddHook(THook hook) {
  // Ids count up from 1 and are not reused while the counter runs, so a stale id passed to
  // RemoveHook matches nothing.
  Hooks.emplace_back(NextHook, std::move(hook));
  return NextHook++;
}

void TApplicationWindow::RemoveHook(int id) {
  // Only the first hook with that id is erased; an unknown id is ignored.
  for (auto it = Hooks.begin(); it != Hooks.end(); ++it)
    if (it->first == id) {
      Hooks.erase(it);
      return;
    }
}

bool TApplicationWindow::event(QEvent* event) {
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::ThemeChange) {
    // The change is turned into WM_THEMECHANGED and run directly through the message branch below,
    // so the hooks and the window procedure see it before the base class handles the original
    // event.
    TWinMessageEvent changed(WM_THEMECHANGED);
    TApplicationWindow::event(&changed);
    return QWidget::event(event);
  }
  if (event->type() == TWinMessageEvent::EventType()) {
    auto& message = static_cast<TWinMessageEvent&>(*event);
    // A hook may remove itself or others while it runs: walk a copy.
    const auto hooks = Hooks;
    for (const auto& [id, hook] : hooks) hook(message);
    // The window procedure runs after every hook, and the event is reported handled whether or not
    // a procedure is set.
    if (WindowProc) WindowProc(message);
    return true;
  }
  return QWidget::event(event);
}

TApplicationWindow* ApplicationWindow() {
  static QPointer<TApplicationWindow> window;
  // QPointer becomes null if the window is destroyed, so a later call makes a new one; before qApp
  // exists, nothing is created and null is returned.
  if (!window && qApp) window = new TApplicationWindow();
  return window;
}

// ---------------------------------------------------------------- element details

namespace {
struct TRun {
  int First, Last, Part;
};

// Maps a detail value to a part and state. Values 0 and 1 (don't-care, root) give part 0 and state
// value + 1. Otherwise the first run holding the value supplies the part, and the state counts
// from 1 at the run's start. Example: CheckBoxUncheckedDisabled is 18, inside run {15, 26, 3}, so
// it gives part 3, state 18 - 15 + 1 = 4.
TThemedElementDetails Details(TThemedElement element, int value, std::initializer_list<TRun> runs) {
  TThemedElementDetails d;
  d.Element = element;
  if (value <= 1) {
    d.Part = 0;
    d.State = value + 1;
    return d;
  }
  for (const TRun& r : runs)
    if (value >= r.First && value <= r.Last) {
      d.Part = r.Part;
      d.State = value - r.First + 1;
      return d;
    }
  // A value in no run falls back to part 0 and state value + 1.
  d.Part = 0;
  d.State = value + 1;
  return d;
}

// Returned by reference so that ThemeServices can set the pointer and the destructor can clear it;
// it is null until the first ThemeServices call.
TThemeServices*& ServicesInstance() {
  static TThemeServices* services = nullptr;
  return services;
}
}  // namespace

TThemedElementDetails TThemeServices::GetElementDetails(TThemedButton v) {
  // Example: PushButtonHot is 3, inside run {2, 6, 1}, which gives part 1, state 2.
  return Details(teButton, int(v), {{2, 6, 1}, {7, 14, 2}, {15, 26, 3}, {27, 28, 4}, {29, 29, 5}});
}
TThemedElementDetails TThemeServices::GetElementDetails(TThemedEdit v) {
  return Details(teEdit, int(v), {{2, 8, 1}, {9, 9, 2}});
}
TThemedElementDetails TThemeServices::GetElementDetails(TThemedRebar v) {
  return Details(teRebar, int(v), {{2, 2, 1}, {3, 3, 2}, {4, 9, 3}, {10, 13, 4}, {14, 17, 5}});
}
TThemedElementDetails TThemeServices::GetElementDetails(TThemedStatus v) {
  return Details(teStatus, int(v), {{2, 2, 1}, {3, 3, 2}, {4, 4, 3}});
}
TThemedElementDetails TThemeServices::GetElementDetails(TThemedTab v) {
  return Details(teTab, int(v),
                 {{2, 6, 1},
                  {7, 11, 2},
                  {12, 16, 3},
                  {17, 21, 4},
                  {22, 26, 5},
                  {27, 31, 6},
                  {32, 36, 7},
                  {37, 41, 8},
                  {42, 42, 9},
                  {43, 43, 10}});
}
TThemedElementDetails TThemeServices::GetElementDetails(TThemedToolBar v) {
  return Details(teToolBar, int(v), {{2, 7, 1}, {8, 13, 2}, {14, 19, 3}, {20, 25, 4}, {26, 31, 5}, {32, 37, 6}});
}
TThemedElementDetails TThemeServices::GetElementDetails(TThemedTrackBar v) {
  return Details(teTrackBar, int(v),
                 {{2, 2, 1},
                  {3, 3, 2},
                  {4, 8, 3},
                  {9, 13, 4},
                  {14, 18, 5},
                  {19, 23, 6},
                  {24, 28, 7},
                  {29, 33, 8},
                  {34, 34, 9},
                  {35, 35, 10}});
}

// ---------------------------------------------------------------- the services

TThemeServices::TThemeServices(QWidget* window) : Window(window) {
  // Only the application window is hooked. The lambda runs these services' handler first, then
  // whatever procedure was installed before, so the earlier procedure keeps running.
  if (auto* app = qobject_cast<TApplicationWindow*>(window)) {
    auto previous = app->WindowProc;
    app->WindowProc = [this, previous](TWinMessageEvent& m) {
      WatchedWindowProc(m);
      if (previous) previous(m);
    };
  }
  // UpdateThemes then sets the usable and enabled flags for the current theme.
  ThemesAvailable = InitThemeLibrary();
  UpdateThemes();
}

TThemeServices::~TThemeServices() {
  // Clearing WindowProc stops the application window from calling the captured this after
  // deletion.
  if (auto* app = qobject_cast<TApplicationWindow*>(Window.data())) app->WindowProc = nullptr;
  UnloadThemeData();
  FreeThemeLibrary();
  // The shared pointer is cleared only when it points here, so deleting any other instance leaves
  // the process-wide one in place.
  if (ServicesInstance() == this) ServicesInstance() = nullptr;
}

void TThemeServices::WatchedWindowProc(TWinMessageEvent& message) {
  if (message.Msg == WM_THEMECHANGED) {
    UpdateThemes();
    DoOnThemeChange();
  } else if (message.Msg == WM_DESTROY) {
    if (auto* app = qobject_cast<TApplicationWindow*>(Window.data())) app->WindowProc = nullptr;
  }
}

void TThemeServices::UpdateThemes() {
  // Handles are closed only if themes were usable, because GetTheme opens handles only in that
  // case.
  if (ThemesUsable) UnloadThemeData();
  ThemesUsable = UseThemes() && CommonControlsVersion() >= 0x60000;
  ControlsEnabled = ThemesUsable && (GetThemeAppProperties() & STAP_ALLOW_CONTROLS) != 0;
}

void TThemeServices::UnloadThemeData() {
  // Each closed slot is reset to 0, so GetTheme reopens it on next use.
  for (HTHEME& h : Themes)
    if (h != 0) {
      CloseThemeData(h);
      h = 0;
    }
}

void TThemeServices::DoOnThemeChange() {
  if (OnThemeChange) OnThemeChange();
}

HTHEME TThemeServices::GetTheme(TThemedElement Element) {
  HTHEME& h = Themes[size_t(Element)];
  // Handles are opened lazily and cached. While themes are not usable, the slot stays 0 and 0 is
  // returned to the drawing calls as is.
  if (ThemesUsable && h == 0) h = OpenThemeData(Window, ThemedElementClassName(Element));
  return h;
}

void TThemeServices::DrawElement(QPainter& DC, const TThemedElementDetails& D, const QRect& R) {
  DrawThemeBackground(GetTheme(D.Element), DC, D.Part, D.State, R, nullptr);
}

void TThemeServices::DrawEdge(QPainter& DC, const TThemedElementDetails& D, const QRect& R, uint32_t Edge,
                              uint32_t Flags, QRect* Content) {
  DrawThemeEdge(GetTheme(D.Element), DC, D.Part, D.State, R, Edge, Flags, Content);
}

QRect TThemeServices::ContentRect(QPainter& DC, const TThemedElementDetails& D, const QRect& Bounding) {
  QRect content = Bounding;
  // content starts as the bounding rect, so if the call leaves it unchanged, the whole rect is
  // returned.
  GetThemeBackgroundContentRect(GetTheme(D.Element), &DC, D.Part, D.State, Bounding, content);
  return content;
}

void TThemeServices::DrawText(QPainter& DC, const TThemedElementDetails& D, const QString& S, const QRect& R,
                              uint32_t Flags, uint32_t Flags2) {
  DrawThemeText(GetTheme(D.Element), DC, D.Part, D.State, S, int(S.size()), Flags, Flags2, R);
}

void TThemeServices::DrawParentBackground(QWidget* W, QPainter& DC, const TThemedElementDetails* D,
                                          bool OnlyIfTransparent, const QRect* Bounds) {
  bool draw = true;
  // With OnlyIfTransparent and details, the parent is painted only where the element's background
  // is partly transparent. Without details, the flag has no effect and the parent is always
  // painted.
  if (OnlyIfTransparent && D) draw = IsThemeBackgroundPartiallyTransparent(GetTheme(D->Element), D->Part, D->State);
  if (draw) DrawThemeParentBackground(W, DC, Bounds);
}

void TThemeServices::PaintBorder(QWidget* Control, QPainter& DC, bool EraseLRCorner) {
  auto* area = qobject_cast<QAbstractScrollArea*>(Control);
  if (!area || area->frameShape() == QFrame::NoFrame) return;  // only controls with a client edge
  const QRect r = Control->rect();
  const QRect inner = r.adjusted(2, 2, -2, -2);
  // When both scroll bars show, the square where they meet is filled with the button brush.
  // Example: a 17-pixel-wide vertical bar and a 17-pixel-high horizontal bar give a 17x17 square
  // ending at inner's lower right corner.
  if (EraseLRCorner && area->horizontalScrollBar()->isVisible() && area->verticalScrollBar()->isVisible()) {
    const int w = area->verticalScrollBar()->width(), h = area->horizontalScrollBar()->height();
    DC.fillRect(QRect(inner.right() - w + 1, inner.bottom() - h + 1, w, h), Control->palette().button());
  }
  DC.save();
  // Under the default odd-even fill rule, the ring of r minus inner is the 2-pixel border.
  // Clipping to it lets the edit element paint only the edge and leaves the control's contents
  // untouched.
  QPainterPath ring;
  ring.addRect(r);
  ring.addRect(inner);
  DC.setClipPath(ring);
  DrawElement(DC, GetElementDetails(TThemedEdit::EditTextNormal), r);
  DC.restore();
}

TThemeServices* ThemeServices() {
  // Created on the first call for the application window and kept until FreeThemeServices.
  if (!ServicesInstance()) ServicesInstance() = new TThemeServices(ApplicationWindow());
  return ServicesInstance();
}

// The destructor resets the shared pointer, so a later ThemeServices call builds a new instance;
// if none was made, deleting null does nothing.
void FreeThemeServices() { delete ServicesInstance(); }
