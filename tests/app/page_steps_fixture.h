// A shown main window with the text tool down, for tests of undo steps and the document's mark:
// a folder for the test's files, the toolbar's Undo as the user presses it, the undo stack's
// depth, a line drawn with the mouse and a rubber band around figures.
#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <string>

#include "app/main_window_fixture.h"
#include "cad/engine.h"
#include "helpers/speed_button.h"

struct PageStepsFixture : StartedWindowFixture {
  QTemporaryDir files;
  void SetUp() override {
    StartedWindowFixture::SetUp();
    form->resize(900, 700);
    form->show();
    QApplication::processEvents();
    Text();
  }
  std::string File(const char* name) { return files.filePath(name).toStdString(); }
  void Text() {
    form->tbText->SetDown(true);
    form->tbTextClick(form->tbText);
  }
  void Undo() {
    Text();
    form->tbUndo->click();
    QApplication::processEvents();
  }
  int Steps() const { return form->UndoState.UndoKindCount; }
  // A line drawn by a drag with the drawing tool.
  void DrawLine(int x1, int x2, int y) {
    form->tbDraw->SetDown(true);
    form->tbDraw->click();
    Figures->Template->SetKind(0);
    DragOnPage(form, x1, x2, y);
  }
  // The figures inside a rubber band, as the selection tool leaves them.
  void Band(TRect r) {
    SelectionRect = r;
    Figures->SelectInRect(SelectionRect);
    SelectionRectShown = true;
  }
};
