// The steps of the tests that put image objects on the shown main window: mouse events sent to a
// widget at a global point, the object frame's corner dragged, menu items found by name and the
// messages said.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>

#include "app/text_window_fixture.h"
#include "helpers/drag_frame_geometry.h"
#include "helpers/drag_rect.h"

struct ImageObjectWindowTest : TextPageTest {
  QTemporaryDir dir;
  // The window shown at 1000 x 800 with Transparent Images off (set once it is shown: showing
  // applies the window's kept settings); a file dialog the test did not answer fails it.
  void SetUp() override {
    TextPageTest::SetUp();
    form->resize(1000, 800);
    form->show();
    QApplication::processEvents();
    form->TransparentImages1->setChecked(false);
    DocumentDialogHook = [](const std::string& title, const std::string&) {
      ADD_FAILURE() << "unanswered file dialog: " << title;
      return std::string();
    };
  }
  void TearDown() override {
    DocumentDialogHook = nullptr;
    TextPageTest::TearDown();
  }
  // The window closed (its changes given up when it asks) and a new one shown as SetUp shows it.
  void NewWindow() {
    rec->DefaultAnswer = mrNo;
    const bool closed = form->close();
    rec->DefaultAnswer = 0;
    ASSERT_TRUE(closed);
    FreeStartupWindows();
    form = CreateStartupWindows();
    form->resize(1000, 800);
    form->show();
    QApplication::processEvents();
    form->TransparentImages1->setChecked(false);
  }
  std::string Path(const std::string& name) { return dir.filePath(QString::fromStdString(name)).toStdString(); }
  std::string RunPython(const std::string& script) {
    QProcess p;
    p.start("/usr/bin/python3", {"-c", QString::fromStdString(script)});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
      ADD_FAILURE() << "python: " << p.readAllStandardError().toStdString();
      return "";
    }
    return p.readAllStandardOutput().trimmed().toStdString();
  }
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
