// The closing path shared by the drawing dialogs: Escape and the close box go through the
// dialog's close question (CloseQuery), a closing dialog runs FormClose (placement, settings),
// and a modal dialog ends with the result set before the close.
#pragma once

#include <QDialog>

#include "dialogs/draw_dialog_host.h"

class TDrawDialogBase : public QDialog {
  Q_OBJECT
public:
  // Host: the main window as the drawing dialogs see it, for the dialog's whole life.
  explicit TDrawDialogBase(TDrawDialogHost& Host, QWidget* parent = nullptr, Qt::WindowFlags flags = {})
      : QDialog(parent, flags), DrawHost(Host) {}

  // Escape closes the way the close box does.
  void reject() override { close(); }

  // The close question of the shown dialog (true at once when it is hidden), asked by its own
  // close and by the end of the run before anything closes: false keeps it, and the run, going.
  bool AskBeforeClosing() {
    AskedForTheRunsEnd = true;
    const bool go = !isVisible() || CloseQuery();
    AskedForTheRunsEnd = false;
    return go;
  }
  // Closes the dialog once its question was answered through AskBeforeClosing (or can have no
  // answer): the question is not asked again.
  void CloseAnswered();

protected:
  TDrawDialogHost& DrawHost;
  // False keeps the dialog open (and, asked for the end of the run, the run going).
  virtual bool CloseQuery() { return true; }
  // The close question is asked for the end of the run (File > Exit, the end of the session).
  bool AskedForTheRunsEnd = false;
  // Runs once for every close that goes ahead.
  virtual void FormClose() {}
  void closeEvent(QCloseEvent* event) override;

private:
  bool Answered = false;
};
