#include "platform/dialog_stacking.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {
// The dynamic property that marks the stay-on-top hint as the rule's own (not the window's).
const char* const AddedOnTop = "kvModalOnTop";

bool StaysOnTop(const QWidget* w) {
  const Qt::WindowType type = w->windowType();
  return w->isVisible() && type != Qt::Popup && type != Qt::ToolTip && (w->windowFlags() & Qt::WindowStaysOnTopHint);
}

// A window that stays on top because it was made to (or the user asked), not by the rule.
bool StaysOnTopByItself(const QWidget* w) { return StaysOnTop(w) && !w->property(AddedOnTop).toBool(); }

// Another window of the program that is shown and stays on top; OwnOnly: one that stays on top
// by itself.
bool AnotherWindowStaysOnTop(const QWidget* Window, bool OwnOnly = false) {
  for (const QWidget* w : QApplication::topLevelWidgets())
    if (w != Window && (OwnOnly ? StaysOnTopByItself(w) : StaysOnTop(w))) return true;
  return false;
}

// The windows the rule places: every dialog and window of the program, modal or not, that opens
// over another of its windows (its owner), as a modal one does. Not the main window (the windows
// that stay on top stay above it), menus, tool tips or the splash.
bool FollowsTheRule(const QWidget* w) {
  if (!w->isWindow()) return false;
  const Qt::WindowType type = w->windowType();
  if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop) return false;
  return w->isModal() || w->parentWidget() != nullptr;
}

void SetOnTopHint(QWidget* Window, bool On) {
  const Qt::WindowFlags flags = Window->windowFlags().setFlag(Qt::WindowStaysOnTopHint, On);
  Window->overrideWindowFlags(flags);
  if (QWindow* window = Window->windowHandle()) window->setFlags(flags);
  Window->setProperty(AddedOnTop, On);
}

// A window that stays on top by itself opens (or is made to stay on top) over the program's
// windows shown already: they join it above the rest, so that a click brings each back in front
// of it.
void JoinWindowOnTop(QWidget* Window) {
  for (QWidget* other : QApplication::topLevelWidgets())
    if (other != Window && other->isVisible() && FollowsTheRule(other) && !StaysOnTopByItself(other))
      PlaceModalWindow(other);
}

// A window is gone or stays on top no more: when it was the last that stays on top by itself, the
// others take back the hint the rule gave them.
void LeaveWindowOnTop(QWidget* Window) {
  if (AnotherWindowStaysOnTop(Window, true)) return;
  for (QWidget* other : QApplication::topLevelWidgets())
    if (other != Window && other->isVisible() && other->property(AddedOnTop).toBool()) SetOnTopHint(other, false);
}
}  // namespace

namespace {
// The shown window the user worked in before the window opened: its owner (the window of its
// parent, or the one the system keeps it in front of), or the nearest shown one up that line.
QWidget* ShownOwnerOf(const QWidget* Window) {
  QWidget* owner = Window->parentWidget() ? Window->parentWidget()->window() : nullptr;
  if (!owner && Window->windowHandle())
    if (const QWindow* transient = Window->windowHandle()->transientParent())
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == transient) owner = w;
  while (owner && !owner->isVisible()) owner = owner->parentWidget() ? owner->parentWidget()->window() : nullptr;
  return owner;
}

// A window of the program that had the keyboard closed: the keyboard goes back to the window the
// user worked in (a modal window still open first), so that its shortcuts answer at once. A window
// manager usually does this itself; without one the X server gives the keyboard to no window of
// the program, and no shortcut answered until the user clicked a window.
// The window of the program the user last pressed a mouse button in. A click asks the system to
// give that window the keyboard, and the answer comes after the click: a window closed by a click
// on its button takes the keyboard with it as it goes, though the program never saw it arrive.
QPointer<QWidget> LastPressed;

void GiveKeyboardBack(QWidget* Closed) {
  // The widgets' active window is taken away as the window hides; the system's focus window, the
  // window the keyboard went to, changes only when the system says so.
  const bool hadKeyboard = QApplication::activeWindow() == Closed ||
                           (LastPressed == Closed && QGuiApplication::focusWindow()) ||
                           (Closed->windowHandle() && QGuiApplication::focusWindow() == Closed->windowHandle());
  if (QCoreApplication::closingDown() || !hadKeyboard) return;
  QWidget* to = QApplication::activeModalWidget();
  if (!to || to == Closed || !to->isVisible()) to = ShownOwnerOf(Closed);
  if (to && to != Closed && !to->isMinimized()) to->activateWindow();
}
}  // namespace

void PlaceModalWindow(QWidget* Modal) {
  const bool own = Modal->windowFlags() & Qt::WindowStaysOnTopHint;
  const bool added = Modal->property(AddedOnTop).toBool();
  const bool wanted = AnotherWindowStaysOnTop(Modal);
  if (wanted == own || (own && !added)) return;
  SetOnTopHint(Modal, wanted);
}

namespace {
class TModalStacking : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
      LastPressed = static_cast<QWidget*>(watched)->window();
      return false;
    }
    if (!watched->isWidgetType() || (event->type() != QEvent::Show && event->type() != QEvent::Hide)) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (!w->isWindow()) return false;
    if (event->type() == QEvent::Show) {
      // The widget's show event comes before the system maps its window.
      if (FollowsTheRule(w) && !StaysOnTopByItself(w))
        PlaceModalWindow(w);
      else if (StaysOnTopByItself(w))
        JoinWindowOnTop(w);
    } else {
      LeaveWindowOnTop(w);
      if (FollowsTheRule(w) && !event->spontaneous()) GiveKeyboardBack(w);
    }
    return false;
  }
};
}  // namespace

void SetStaysOnTop(QWidget* Window, bool On) {
  const Qt::WindowFlags flags = Window->windowFlags().setFlag(Qt::WindowStaysOnTopHint, On);
  QWindow* window = Window->windowHandle();
  if (!window) {
    // Not made yet: its system window is made with the hint when it is first shown.
    Window->setWindowFlags(flags);
    return;
  }
  // The hint changed on the system window the window has: setting the widget's flags would make
  // a new one, shown over every window of the program, which stay bound to the old one.
  Window->overrideWindowFlags(flags);
  window->setFlags(flags);
  Window->setProperty(AddedOnTop, false);
  if (!Window->isVisible()) return;
  if (On)
    JoinWindowOnTop(Window);
  else
    LeaveWindowOnTop(Window);
  // Every other window of the program shown stays in front of it, the active one in front.
  QWidget* active = QApplication::activeWindow();
  for (QWidget* other : QApplication::topLevelWidgets())
    if (other != Window && other != active && other->isVisible() && other->windowType() != Qt::Popup &&
        other->windowType() != Qt::ToolTip && other->windowType() != Qt::Desktop)
      other->raise();
  if (active && active != Window && active->isVisible()) active->raise();
}

void BringToFront(QWidget* Window) {
  if (!Window) return;
  if (Window->isMinimized())
    Window->showNormal();
  else
    Window->show();
  Window->raise();
  Window->activateWindow();
}

void KeepModalWindowsAboveOnTopWindows() {
  static QPointer<TModalStacking> filter;
  if (filter || !qApp) return;
  // A desktop's native file and colour dialogs are windows of another toolkit that no rule of the
  // program reaches: the program's dialogs are the toolkit's own, placed as every modal window is.
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  filter = new TModalStacking(qApp);
  qApp->installEventFilter(filter);
}
