#include "platform/process_messages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <utility>

#include "platform/messages.h"

namespace {

int BusyDepth = 0;
int DeferInputDepth = 0;
bool StopFlag = false;
std::function<void()> StopHandler;
const char* const StopControlProperty = "kvStopControl";

void RequestStop() {
  StopFlag = true;
  if (StopHandler) StopHandler();
}

bool IsStopControl(QObject* watched) {
  for (QObject* o = watched; o; o = o->parent())
    if (o->property(StopControlProperty).toBool()) return true;
  return false;
}

// The widget a mouse event is for. The window system delivers a click to the system window first
// (a QWindow), which passes it on to the widget under the pointer: the click is judged by that
// widget, as it is when it reaches the widget itself.
QObject* MouseTarget(QObject* watched, QEvent* event) {
  auto* window = qobject_cast<QWindow*>(watched);
  if (!window) return watched;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->windowHandle() == window) {
      QWidget* child = w->childAt(static_cast<QMouseEvent*>(event)->position().toPoint());
      return child ? child : w;
    }
  return watched;
}

// A modal window that opened while the program is busy (the question whether to stop an
// interrupted operation): it is answered as any question is, keys, clicks and close box.
QPointer<QWidget> ModalBeforeBusy;
bool InModalOpenedWhileBusy(QObject* watched) {
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal || modal == ModalBeforeBusy) return false;
  if (auto* window = qobject_cast<QWindow*>(watched)) return modal->windowHandle() == window;
  return watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == modal;
}

// Installed on the application while busy events are processed.
class TBusyInputFilter : public QObject {
protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (InModalOpenedWhileBusy(watched)) return false;
    switch (event->type()) {
      case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && !key->isAutoRepeat()) RequestStop();
        return true;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
        if (IsStopControl(MouseTarget(watched, event))) {
          // The stop is asked once, when the click reaches the control itself.
          if (event->type() == QEvent::MouseButtonRelease && watched->isWidgetType()) RequestStop();
          return false;
        }
        // A click the busy program refuses is not lost silently: its press beeps (once: a press
        // dropped at the system window never reaches the widget).
        if (event->type() != QEvent::MouseButtonRelease) MessageBeep();
        return true;
      case QEvent::Close: event->ignore(); return true;
      case QEvent::KeyRelease:
      case QEvent::Shortcut:
      case QEvent::ShortcutOverride:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TabletPress:
      case QEvent::TabletRelease: return true;
      default: return false;
    }
  }
};

}  // namespace

void ProcessMessages() {
  if (!QCoreApplication::instance()) return;
  if (BusyDepth == 0) {
    QCoreApplication::processEvents(DeferInputDepth > 0 ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
    return;
  }
  TBusyInputFilter filter;
  QCoreApplication::instance()->installEventFilter(&filter);
  QCoreApplication::processEvents();
  QCoreApplication::instance()->removeEventFilter(&filter);
}

TBusyScope::TBusyScope() {
  if (BusyDepth++ == 0) {
    StopFlag = false;
    ModalBeforeBusy = qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::activeModalWidget()
                                                                                 : nullptr;
  }
}
TBusyScope::~TBusyScope() { --BusyDepth; }

bool ProgramBusy() { return BusyDepth > 0; }

TDeferInputScope::TDeferInputScope() { ++DeferInputDepth; }
TDeferInputScope::~TDeferInputScope() { --DeferInputDepth; }
bool StopRequested() { return StopFlag; }
bool TakeStopRequest() { return std::exchange(StopFlag, false); }
void SetStopHandler(std::function<void()> handler) { StopHandler = std::move(handler); }
void MarkAsStopControl(QObject* control) {
  if (control) control->setProperty(StopControlProperty, true);
}
