#include "app/startup.h"

#include <QApplication>
#include <QGuiApplication>

#include "app/main_window.h"
#include "app/window_hosts.h"
#include "dialogs/color_dialog.h"
#include "dialogs/define_font_dialog.h"
#include "dialogs/font_dialog.h"
#include "dialogs/jpeg_quality_dialog.h"
#include "dialogs/main_font_dialog.h"
#include "dialogs/page_setup_dialog.h"
#include "dialogs/splash_window.h"
#include "dialogs/tips_dialog.h"
#include "platform/app_dir.h"
#include "platform/terminate_signal.h"

TForm1* CreateStartupWindows() {
  InitMainWindowModule();
  auto* form = new TForm1();
  CreateAppPalette();
  MainFontDlg = new TMainFontDlg(form->Hosts(), form);
  DefineFontDg = new TDefineFontDg(form->Hosts(), form);
  PageSetupDialog = new TPageSetupDialog(form->Hosts(), form);
  JpegImageQuality1 = new TJpegImageQuality1(form);
  ZQVFontDlg1 = new TZQVFontDlg1(form);
  return form;
}

void FreeStartupWindows() {
  delete Form1;  // owns the dialogs
  MainFontDlg = nullptr;
  DefineFontDg = nullptr;
  PageSetupDialog = nullptr;
  JpegImageQuality1 = nullptr;
  ZQVFontDlg1 = nullptr;
}

void StartRun(TForm1* form, const char* FileArgument) {
  // Every ending from outside (a signal, the end of the session, the loss of the display) ends the
  // run through the window's one end, at any moment from here on: unsaved work is kept as a
  // recovery copy that the next start offers, without the close questions nobody may be there to
  // answer.
  form->TakeRunEnds();
  // The splash shows for a second; closing it makes the main window visible. Then the tip of the
  // day, unless the user asked not to see it at start. An ending that comes meanwhile ends the
  // run where the start stands (one that waits for a document being read stops the start after it).
  RunSplashWindow(form);
  if (RunEnding()) return;
  ShowTipsAtStartup(AppDir() + "ChildFms.ini", form);
  if (RunEnding()) return;
  form->OfferRecoveredPages();
  if (RunEnding()) return;
  if (FileArgument) form->AutoOpenFile(FileArgument);
  if (RunEnding()) return;
  // The start ends with the keyboard in the main window, as a window manager gives it to a new
  // window: without one, the questions and the splash of the start took it with them as they
  // closed, and no shortcut answered until the user clicked the window.
  // The tip of the day, when it is still shown, is the new window that gets it.
  QWidget* to = TipsDialog && TipsDialog->isVisible() ? static_cast<QWidget*>(TipsDialog) : form;
  if (!QApplication::activeWindow() && to->isVisible()) to->activateWindow();
}

int RunEditor(TForm1* form, const char* FileArgument) {
  StartRun(form, FileArgument);
  return RunEventLoop(form);
}

int RunEventLoop(TForm1*) {
  // An ending that came during the start and waits for a document being read ends the run from
  // the event loop.
  return QApplication::exec();
}
