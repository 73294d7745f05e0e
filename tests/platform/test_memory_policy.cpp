// Freed memory goes back to the system once the event loop is idle after input, at most once per
// interval.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "platform/memory_policy.h"

namespace {
// Runs the event loop for ms milliseconds (it waits for events, so it goes idle).
void RunLoop(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}
void Press(QWidget& w) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QApplication::sendEvent(&w, &press);
}
}  // namespace

TEST(MemoryPolicy, FreedMemoryGoesBackWhenTheLoopIsIdleAfterInputAtMostOncePerInterval) {
  int given = 0;
  std::unique_ptr<QObject> filter(
      GiveBackFreedMemoryWhenIdle(*QCoreApplication::instance(), std::chrono::milliseconds(400), [&] { ++given; }));
  QWidget w;
  RunLoop(50);
  EXPECT_EQ(given, 0) << "no input, nothing freed by work";
  Press(w);
  RunLoop(50);
  EXPECT_EQ(given, 1);
  RunLoop(50);
  EXPECT_EQ(given, 1) << "idle without input since";
  Press(w);
  RunLoop(50);
  EXPECT_EQ(given, 1) << "within the interval";
  RunLoop(500);
  EXPECT_EQ(given, 2) << "the input before is served once the interval has passed";
  filter.reset();
  Press(w);
  RunLoop(50);
  EXPECT_EQ(given, 2) << "removed";
}
