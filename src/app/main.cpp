// Program entry: module initialisation, the special-font check, the windows that live for the
// whole run, the file named on the command line, and the message loop.

#include "app/main_window.h"
#include "app/startup.h"
#include "helpers/page_surface.h"
#include "helpers/window_memory.h"
#include "page/process_files.h"
#include "platform/app_dir.h"
#include "platform/guarded.h"
#include "platform/leftovers.h"
#include "platform/memory_policy.h"

namespace {
// Qt's own diagnostics (a missing runtime folder, a font it substitutes, a platform plugin's
// notes) are for developers, not for the person at the keyboard: they reach the terminal only
// when KORVALIS_QT_MESSAGES is set. Critical and fatal messages always do.
QtMessageHandler DefaultHandler = nullptr;
void QuietMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  static const bool shown = qEnvironmentVariableIsSet("KORVALIS_QT_MESSAGES");
  if (shown || type == QtCriticalMsg || type == QtFatalMsg) DefaultHandler(type, context, text);
}
}  // namespace

int main(int argc, char** argv) {
  DefaultHandler = qInstallMessageHandler(QuietMessages);
  TApplication app(argc, argv);  // every event is delivered guarded
  QApplication::setApplicationName("Korvalis V");
  ReleaseHiddenWindowImages(app);
  // What start-up lets the heap keep for the next save or composition goes back to the system
  // once the program is idle after input, at most every five seconds.
  GiveBackFreedMemoryWhenIdle(app, std::chrono::seconds(5));
  // The page image's and the back buffer's pixel memory is faulted in by a worker as soon as the
  // window takes it, so that the first zoom and the first scroll onto new ground do not wait for it.
  PreparePagePixelsAhead(true);
  InitMainWindowModule();
  if (!TForm1::CheckSpecialFonts()) return 1;

  // What runs that were killed left in the temporary root goes first.
  RemoveFoldersOfEndedRuns();
  TForm1* form = CreateStartupWindows();
  // The file named on the command line, as the bytes the system gave (the toolkit has taken its
  // own options out of argv).
  const int result = RunEditor(form, argc > 1 ? argv[1] : nullptr);
  FreeStartupWindows();
  return result;
}
