/*
 * Asks CloseQuery only while the dialog is visible and unanswered, then runs FormClose and ends
 * with the result already set.
 */
#include "dialogs/draw_dialog_base.h"

#include <QCloseEvent>

#include "platform/guarded.h"

void TDrawDialogBase::closeEvent(QCloseEvent* event) {
  bool go = true;
  if (isVisible() && !Answered) go = CloseQuery();
  if (!go) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
  QDialog::done(result());
}

void TDrawDialogBase::CloseAnswered() {
  Answered = true;
  close();
  Answered = false;
}
