// Settings > Transforms' Apply, clicked and waited for: the window runs the operation from the
// event loop once the click has been delivered, so a benchmark that builds its page with it has
// the page it names only when the operation asked for has ended.
#pragma once

#include <QApplication>
#include <QElapsedTimer>

#include "dialogs/transforms_window.h"

// Clicks Apply and lets events through until the operation it asked for has ended (at most
// TimeoutMs); false when it had not.
inline bool ApplyAndWait(TTransformShapes1* Window, int TimeoutMs = 600000) {
  Window->Apply1->click();
  QElapsedTimer waited;
  waited.start();
  while (Window->ApplyAsked() && waited.elapsed() < TimeoutMs) QApplication::processEvents(QEventLoop::AllEvents, 50);
  return !Window->ApplyAsked();
}
