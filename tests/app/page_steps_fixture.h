// A shown main window with the text tool down, for tests of undo steps and the document's mark:
// a folder for the test's files, the toolbar's Undo as the user presses it, and the undo stack's
// depth.
#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <string>

#include "app/main_window_fixture.h"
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
};
