/*
 * Sets the C library's allocation thresholds, trims the heap on request, and runs a give-back when
 * the event loop goes idle after user input. GiveBackFreedMemoryWhenIdle installs a TIdleGiveBack
 * as the application's event filter, which marks that input was seen, and connects the
 * dispatcher's aboutToBlock to its Idle. Idle runs the give-back at most once per interval and,
 * when it is too soon, starts a single-shot timer so the loop wakes and asks again.
 */
#include "platform/memory_policy.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void KeepLargeBuffersInHeap() {
#if defined(__GLIBC__)
  // 32 << 20 is 32 MB: smaller requests come from the heap instead of a fresh mapping, and up to
  // 64 MB of free memory may stay at the top of the heap before it is trimmed.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

void GiveBackFreedMemory() {
#if defined(__GLIBC__)
  // A pad of 0 keeps no spare memory at the top of the heap.
  malloc_trim(0);
#endif
}

namespace {

class TIdleGiveBack : public QObject {
public:
  TIdleGiveBack(std::chrono::milliseconds interval, std::function<void()> giveBack, QObject* parent)
      : QObject(parent), Interval(interval), GiveBack(std::move(giveBack)) {
    Wake.setSingleShot(true);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::Close: InputSeen = true; break;
      default: break;
    }
    // The event is never consumed: the filter only watches, and every event still reaches its
    // target.
    return QObject::eventFilter(watched, event);
  }

  // The event loop is about to wait for the next event.
  void Idle() {
    if (!InputSeen) return;
    if (Last.isValid() && Last.elapsed() < Interval.count()) {
      // Too soon after the last time: the loop is woken when the interval has passed.
      if (!Wake.isActive()) Wake.start(int(Interval.count() - Last.elapsed()) + 1);
      return;
    }
    // Cleared before the give-back, so only input after it asks for the next one; Last restarts
    // the interval.
    InputSeen = false;
    Last.start();
    GiveBack();
  }

private:
  const std::chrono::milliseconds Interval;
  const std::function<void()> GiveBack;
  bool InputSeen = false;
  QElapsedTimer Last;
  // Parented to the filter, so it ends with it; no slot is connected, its timeout only wakes the
  // loop.
  QTimer Wake{this};
};

}  // namespace

QObject* GiveBackFreedMemoryWhenIdle(QCoreApplication& App, std::chrono::milliseconds Interval,
                                     std::function<void()> GiveBack) {
  // The application owns and deletes the filter, and the connection below ends with it, since the
  // filter is its context object.
  auto* filter = new TIdleGiveBack(Interval, std::move(GiveBack), &App);
  App.installEventFilter(filter);
  // Without a dispatcher for the application's thread only the filter is installed, and nothing
  // here calls Idle.
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(App.thread()))
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, filter, [filter] { filter->Idle(); });
  return filter;
}
