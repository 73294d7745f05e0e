// The start of every main-window test: a fixed screen resolution, the window module's start-up
// code, a program folder of its own with a one-line symbol-font list, and a message recorder; the
// windows made by a test are freed and the process's program folder restored afterwards, so that
// no settings file one test writes is read by the next. No test may wait on a
// person: a file dialog the test did not answer counts as cancelled and fails the test, and a
// modal window still open after twenty seconds is failed and closed.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QByteArray>
#include <QClipboard>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "app/main_window.h"
#include "app/print_preview.h"
#include "app/startup.h"
#include "cad/engine.h"
#include "cad/mapping.h"
#include "cad/node_layout.h"
#include "dialogs/help_viewer.h"
#include "helpers/drag_rect.h"
#include "helpers/error_report.h"
#include "helpers/speed_button.h"
#include "platform/app_dir.h"
#include "platform/messages.h"
#include "platform/screen.h"
#include "platform/streams.h"
#include "support/arrange_page.h"

// The file, print, preview and font dialogs answered Cancel at once, and no browser started.
inline void CancelEveryFileAndPrintDialog() {
  DocumentDialogHook = [](const std::string&, const std::string&) { return std::string(); };
  PictureDialogHook = [](const std::string&, const std::string&, const std::string&, int&) { return std::string(); };
  PrinterDialogHook = [](QPrinter&) { return false; };
  PrintPreviewHook = [](TPrintPreview&) { return 0; };
  TextFontDialogHook = [](TFont&) { return false; };
  OpenUrlHook = [](const QUrl&) { return true; };
}

// Answers a modal window OK: clicks its first visible, enabled OK button (by its name or its
// caption); false when it has none.
inline bool ClickOkButton(QWidget* Window) {
  for (auto* b : Window->findChildren<QAbstractButton*>())
    if (b->isVisible() && b->isEnabled() &&
        (b->objectName().startsWith("OK", Qt::CaseInsensitive) || b->text().remove('&') == "OK")) {
      b->click();
      return true;
    }
  return false;
}

// The menus that hold the item open (their opening handlers decide its state), as the user opens
// them on the way to it.
inline void OpenMenusOf(QAction* a) {
  std::vector<QMenu*> chain;
  for (QObject* o : a->associatedObjects())
    if (auto* m = qobject_cast<QMenu*>(o))
      for (QMenu* p = m; p; p = qobject_cast<QMenu*>(p->parentWidget())) chain.insert(chain.begin(), p);
  std::set<QMenu*> done;
  for (QMenu* m : chain)
    if (done.insert(m).second) emit m->aboutToShow();
}

// The item taken as the user takes it: its menus opened, then the item triggered while enabled.
inline void TriggerEnabledItem(QWidget* Window, const char* Item) {
  QAction* a = Window->findChild<QAction*>(Item);
  ASSERT_NE(a, nullptr) << Item;
  OpenMenusOf(a);
  ASSERT_TRUE(a->isEnabled()) << Item;
  a->trigger();
  QApplication::processEvents();
}

struct MainWindowFixture : ::testing::Test {
  TMessageRecorderScope rec;
  QByteArray savedHome = qgetenv("KORVALIS_HOME");
  std::unique_ptr<QTemporaryDir> programFolder;
  QTimer modalWatch;
  QPointer<QWidget> modalSeen;  // a modal destroyed and another made at its address are two
  int modalTicks = 0;
  void SetUp() override {
    DocumentDialogHook = [](const std::string& title, const std::string&) {
      ADD_FAILURE() << "unanswered file dialog: " << title;
      return std::string();
    };
    PictureDialogHook = [](const std::string& title, const std::string&, const std::string&, int&) {
      ADD_FAILURE() << "unanswered picture dialog: " << title;
      return std::string();
    };
    PrinterDialogHook = [](QPrinter&) {
      ADD_FAILURE() << "unanswered print dialog";
      return false;
    };
    PrintPreviewHook = [](TPrintPreview&) {
      ADD_FAILURE() << "unanswered print preview";
      return 0;
    };
    modalWatch.setInterval(500);
    QObject::connect(&modalWatch, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      modalTicks = modal && modal == modalSeen ? modalTicks + 1 : 0;
      modalSeen = modal;
      if (modal && modalTicks >= 40) {
        ADD_FAILURE() << "modal window left open: " << modal->windowTitle().toStdString();
        modal->close();
      }
    });
    modalWatch.start();
    SetScreenPixelsPerInch(96);
    programFolder = std::make_unique<QTemporaryDir>();
    qputenv("KORVALIS_HOME", programFolder->path().toUtf8());
    ResetAppDir();
    InitMainWindowModule();
    PageIniName = AppDir() + "PageIni.ini";
    LogFileName = AppDir() + "logfile.txt";
    WriteFileAtomically(AppDir() + "MnSymFt.dat", "Symbol\r\n", 8);
  }
  void TearDown() override {
    modalWatch.stop();
    DocumentDialogHook = nullptr;
    PictureDialogHook = nullptr;
    PrinterDialogHook = nullptr;
    PrintPreviewHook = nullptr;
    FreeStartupWindows();
    qputenv("KORVALIS_HOME", savedHome);
    ResetAppDir();
    PageIniName = AppDir() + "PageIni.ini";
    LogFileName = AppDir() + "logfile.txt";
    programFolder.reset();
  }
};

// A rectangle on the page, as drawn with the rectangle tool, selected with a rubber band around
// it; its index in the figure list.
inline int AddSelectedRectangle() {
  const TMappingRec m = Figures->GetMapping();
  const double left = m.WorldLeft + 1, top = m.WorldTop - 1;
  TRealFig rect(Figures);
  rect.AssignWithoutNodes(*Figures->Template);
  rect.Kind = 5;
  rect.SetNodePoint(0, {left + 1, top - 1, 0});
  rect.SetNodePoint(2, {left + 2, top - 2, 0});
  UpdateFigurePoints(rect);
  ArrangePage([&] { Figures->AddFigure(&rect); });
  const TPoint a = WorldToScreen(Figures->Mapping, left + 0.5, top - 0.5);
  const TPoint b = WorldToScreen(Figures->Mapping, left + 2.5, top - 2.5);
  SelectionRect = TRect(a.X, a.Y, b.X, b.Y);
  SelectionRectShown = true;
  Figures->SelectInRect(SelectionRect);
  return int(Figures->FigureList.size()) - 1;
}

// A new page as File > New leaves it, with nothing asked about the page before: the text tool
// down, the clipboard empty, no rubber band.
inline void StartBlankPage(TForm1* form, TMessageRecorder& rec) {
  rec.DefaultAnswer = mrNo;
  form->Modified = false;
  form->FileModified = false;
  form->_NewWorkSpaceClick(form);
  form->tbText->SetDown(true);
  form->tbTextClick(form->tbText);
  QApplication::clipboard()->clear();
  SelectionRect = TRect();
  SelectionRectShown = false;
}

// A main-window test whose window is made at the start.
struct StartedWindowFixture : MainWindowFixture {
  TForm1* form = nullptr;
  void SetUp() override {
    MainWindowFixture::SetUp();
    form = CreateStartupWindows();
  }
};

// A left-button drag on the page from (X1, Y) to (X2, Y) through the window's mouse handlers:
// with the drawing tool down it draws the template's figure.
inline void DragOnPage(TForm1* form, int X1, int X2, int Y) {
  form->MainImageMouseDown(Qt::LeftButton, Qt::NoModifier, X1, Y);
  form->MainImageMouseMove(Qt::LeftButton, Qt::NoModifier, (X1 + X2) / 2, Y);
  form->MainImageMouseUp(Qt::LeftButton, Qt::NoModifier, X2, Y);
}

// A figure of the given kind drawn with the drawing tool and the mouse, from (X1, Y1) to (X2, Y2);
// the drawing tool stays down.
inline void DrawFigureOnPage(TForm1* form, int Kind, int X1, int Y1, int X2, int Y2) {
  form->tbDraw->SetDown(true);
  form->tbDraw->click();
  Figures->Template->SetKind(Kind);
  form->MainImageMouseDown(Qt::LeftButton, Qt::NoModifier, X1, Y1);
  form->MainImageMouseMove(Qt::LeftButton, Qt::NoModifier, (X1 + X2) / 2, (Y1 + Y2) / 2);
  form->MainImageMouseUp(Qt::LeftButton, Qt::NoModifier, X2, Y2);
}
inline void DrawRectangleOnPage(TForm1* form, int X1, int Y1, int X2, int Y2) {
  DrawFigureOnPage(form, 5, X1, Y1, X2, Y2);
}

// A left-button drag of an image object's resize frame, from a point of it (in its own pixels) by
// (dx, dy): from inside it moves the object, from a handle it resizes it.
inline void DragImageFrame(TForm1* form, QPoint from, QPoint by) {
  TDragRect* frame = form->aDrag;
  if (!frame || !frame->isVisible()) return;
  const QPoint at(std::clamp(from.x(), 0, frame->width() - 1), std::clamp(from.y(), 0, frame->height() - 1));
  auto send = [frame](QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(local), QPointF(frame->mapToGlobal(local)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(frame, &e);
  };
  send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, at + by / 2, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseMove, at + by, Qt::NoButton, Qt::LeftButton);
  if (form->aDrag == frame) send(QEvent::MouseButtonRelease, at + by, Qt::LeftButton, Qt::NoButton);
}
