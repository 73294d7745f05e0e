// The steps of the tests that put image objects on the shown main window: mouse events sent to a
// widget at a global point, the object frame's corner dragged, menu items found by name and the
// messages said.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include "app/text_window_fixture.h"
#include "helpers/drag_frame_geometry.h"
#include "helpers/drag_rect.h"

struct ImageObjectWindowTest : TextPageTest {
  static void Mouse(QWidget* w, QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
    const QPoint local = w->mapFromGlobal(global);
    QMouseEvent e(type, QPointF(local), QPointF(global), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
  // Drags the bottom-right handle of the selected object's frame by (DX, DY).
  void ResizeSelected(int DX, int DY) {
    TDragRect* frame = form->aDrag;
    ASSERT_NE(frame, nullptr);
    const TRect hr = HandleRect(3, frame->width(), frame->height());
    const QPoint g0 = frame->mapToGlobal(QPoint(hr.Left + 1, hr.Top + 1));
    Mouse(frame, QEvent::MouseButtonPress, g0, Qt::LeftButton);
    Mouse(frame, QEvent::MouseMove, g0 + QPoint(DX / 2, DY / 2), Qt::LeftButton);
    Mouse(frame, QEvent::MouseMove, g0 + QPoint(DX, DY), Qt::LeftButton);
    Mouse(frame, QEvent::MouseButtonRelease, g0 + QPoint(DX, DY), Qt::NoButton);
  }
  QAction* Item(const char* name) {
    QAction* a = form->findChild<QAction*>(name);
    EXPECT_NE(a, nullptr) << name;
    return a;
  }
  bool Said(const std::string& start) {
    for (const std::string& t : rec->Texts())
      if (t.rfind(start, 0) == 0) return true;
    return false;
  }
};
