// Ending a document and ending the run: File > New, the close questions about unsaved work and
// the application defaults, and what the window writes and releases when it closes.
#include <QCloseEvent>
#include <QGuiApplication>
#include <QSessionManager>
#include <algorithm>
#include <functional>

#include "app/main_window.h"
#include "cad/engine.h"
#include "dialogs/define_font_dialog.h"
#include "dialogs/draw_dialog_base.h"
#include "dialogs/form_placement.h"
#include "dialogs/macro_text_window.h"
#include "dialogs/page_setup_dialog.h"
#include "dialogs/transforms_window.h"
#include "helpers/error_report.h"
#include "helpers/page_surface.h"
#include "helpers/small_helpers.h"
#include "platform/app_dir.h"
#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/streams.h"
#include "platform/zqv_ini_file.h"

void TForm1::Exit1Click() { close(); }

bool TForm1::FormCloseQuery(QObject* Sender) {
  // Every window that holds work answers before anything closes, each question followed by what
  // its answer does; Cancel at any of them (or a save that did not happen) closes nothing. The
  // drawing dialogs go first: Yes in Pen and Brush changes the page, which the page's question
  // then covers.
  for (TDrawDialogBase* dialog : findChildren<TDrawDialogBase*>())
    if (!dialog->AskBeforeClosing()) return false;
  if (!AskToSavePage(Sender)) return false;
  if (MacroText1 && !MacroText1->AskBeforeClosing()) return false;
  if (DefineFontDg && !DefineFontDg->AskBeforeClosing()) return false;
  // The open document goes first in the recent files.
  if (!DocFileName.empty() && RecentFileOf(FirstFile) != DocFileName) {
    try {
      TZQVIniFile ini(PageIniName);
      ini.WriteString("RecentFiles", "FirstFile", DocFileName);
      ini.UpdateFile();
    } catch (const Exception& e) {
      ShowMessage("Unable to write the recent files: " + e.Message);
    }
  }
  switch (MessageDlg("Do you want to save changes to application defaults", mtConfirmation,
                     mbYes | mbNo | mbCancel | mbHelp, 1350)) {
    case mrYes:
      // Every window has answered and the run ends: the palette's No takes its edits back before
      // the defaults write the buttons.
      if (DefineFontDg) DefineFontDg->DiscardRefusedEdits();
      SaveApplicationDefaults();
      return true;
    case mrNo: return true;
    default: return false;
  }
}

bool TForm1::AskToSavePage(QObject* Sender) {
  if (!DocumentNeedsSave() && !Modified) return true;
  const std::string prompt =
      !DocFileName.empty() ? "Save changes to " + DocFileName + " ?" : std::string("Save Changes to untitled ?");
  switch (MessageDlg(prompt, mtConfirmation, mbYes | mbNo | mbCancel, 310)) {
    // A save the user abandoned or that failed keeps the window open: the work is not lost.
    case mrYes: return _SaveClick(Sender);
    case mrNo: return true;
    default: return false;
  }
}

void TForm1::CloseAnsweredWindows() {
  for (TDrawDialogBase* dialog : findChildren<TDrawDialogBase*>())
    if (dialog->isVisible()) dialog->CloseAnswered();
  if (MacroText1 && MacroText1->isVisible()) MacroText1->CloseAnswered();
  if (DefineFontDg && DefineFontDg->isVisible()) DefineFontDg->CloseAnswered();
}

void TForm1::WireSessionEnd() {
#ifndef QT_NO_SESSIONMANAGER
  // The end of the session, when the session manager lets the program ask (the user is there to
  // answer): every window that holds work answers first, as at File > Exit, and Cancel at any of
  // them cancels the log-out. Without that leave nothing is asked: the work is kept for the next
  // start (page_recovery.cpp). This runs before the handler that keeps the work, made later.
  connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
    if (Closed || !manager.allowsInteraction()) return;
    const bool answered = FormCloseQuery(this);
    manager.release();
    if (!answered) manager.cancel();
  });
#endif
}

void TForm1::FormClose() {
  if (Closed) return;
  Closed = true;
  // A normal close leaves no recovery copy, and the endings from outside are no longer the window's.
  ForgetRunEnd();
  RemoveRecoveryCopy();
  // The Transforms window holds the engine that is freed below: it goes first, as at New.
  CloseTransformsWindow();
  WriteRunSettings();
  FreeFonts();
}

void TForm1::WriteRunSettings() {
  try {
    TZQVIniFile ini(AppDir() + "InstData.ini");
    ini.WriteBool("", "Run_Once", true);
    ini.UpdateFile();
  } catch (const Exception&) {
    // The installer's flag only: the close goes on.
  }
  // The option ticks, the engine options and the window's placement are kept for the next run. A
  // failure is told (the next run would start with older settings) and the close goes on.
  const auto step = [](const char* label, const std::function<void()>& f) {
    try {
      f();
    } catch (const std::exception& e) {
      ShowMessage(std::string(label) + "\r" + e.what());
    }
  };
  step("Unable to save the drawing options.", [this] { SaveCadSettings(); });
  step("Unable to save the window's position.", [this] { SaveFormPlacement(this, AppDir() + "ChildFms.ini"); });
}

void TForm1::FreeFonts() {
  HideTextCaret();
  if (MainImage) MainImage->setEnabled(false);
  if (Figures) {
    delete Figures;
    Figures = nullptr;
  }
}

void TForm1::closeEvent(QCloseEvent* event) {
  // File > Exit and the close box come here, and so does a close the toolkit makes (its quit); the
  // endings from outside (a signal, the session's Quit, the loss of the display) go through EndRun.
  if (!CloseQueryAnswered && !FormCloseQuery(this)) {
    event->ignore();
    return;
  }
  // Only now, with every question answered, does anything close: the other windows first, while
  // the page they work on is still there.
  CloseAnsweredWindows();
  FormClose();
  QMainWindow::closeEvent(event);
}

void TForm1::CloseTransformsWindow() {
  if (!TransformShapes1) return;
  if (TransformShapes1->isVisible()) TransformShapes1->close();
  // Gone at once (not at the next turn of the event loop): it holds the engine New frees.
  delete TransformShapes1;
}

void TForm1::_NewWorkSpaceClick(QObject* Sender) {
  CloseTransformsWindow();
  try {
    const std::string prompt =
        !DocFileName.empty() ? DocFileName + " has changed. Save  ??" : std::string("Save Untitled ?");
    if (DocumentNeedsSave() || Modified) {
      switch (MessageDlg(prompt, mtConfirmation, mbYes | mbNo | mbCancel, 310)) {
        case mrYes: {
          const bool saved =
              !DocFileName.empty() && FileExists(DocFileName) ? SaveFile(Sender, DocFileName) : _SaveClick(Sender);
          // The page is emptied only once its work is safe.
          if (saved) NewFile(Sender);
          break;
        }
        case mrNo: NewFile(Sender); break;
        default: break;
      }
    } else {
      NewFile(Sender);
    }
  } catch (...) {
    ShowMessage(
        "A problem has occured while attempting to create a new page. \rYou may try again. If this problem "
        "persists please contact \rsupport@zqvware.example");
  }
  PageDisabled = false;
}
