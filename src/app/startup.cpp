#include "app/startup.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QSessionManager>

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
  // The system's request to end (log-out, shutdown, kill) ends the run as closing the window does,
  // without the close questions nobody may be there to answer; unsaved work is kept as a recovery
  // copy that the next start offers.
  OnTerminateSignal([window = QPointer<TForm1>(form)] {
    if (window)
      window->EndRunOnRequest();
    else
      QApplication::exit(0);
  });
#ifndef QT_NO_SESSIONMANAGER
  // The session manager asks before the session ends: the unsaved page is kept the same way (a
  // log-out that is cancelled goes on with the page; a save or a normal close removes the copy).
  QObject::connect(qApp, &QGuiApplication::commitDataRequest, form,
                   [form](QSessionManager&) { form->KeepRecoveryCopy(); });
#endif
  // The splash shows for a second; closing it makes the main window visible. Then the tip of the
  // day, unless the user asked not to see it at start. A request to end that comes meanwhile
  // stops the start where it stands.
  RunSplashWindow(form);
  if (RunEnding()) return;
  ShowTipsAtStartup(AppDir() + "ChildFms.ini", form);
  if (RunEnding()) return;
  form->OfferRecoveredPages();
  if (RunEnding()) return;
  if (FileArgument) form->AutoOpenFile(FileArgument);
}

int RunEditor(TForm1* form, const char* FileArgument) {
  StartRun(form, FileArgument);
  return RunEventLoop(form);
}

int RunEventLoop(TForm1* form) {
  // A request to end that came during the start ended it: the event loop is not entered.
  const int result = RunEnding() ? 0 : QApplication::exec();
  if (RunEnding()) form->EndRequestedRun();
  return result;
}
