/*
 * Finds and opens help pages. The help file's name, stored or the shipped default, gives the help
 * folder beside it; a context number picks its own page there or falls back to index.html. The
 * chosen page is opened as an absolute file URL through OpenDesktopUrl. A missing page, a missing
 * browser (checked only when OpenUrlHook is unset) or a failed start each shows a warning and
 * returns false.
 */
#include "dialogs/help_viewer.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "platform/app_dir.h"
#include "platform/messages.h"

std::function<bool(const QUrl&)> OpenUrlHook;

namespace {
// A function-local static, created on first use; it stays empty until SetHelpFileName stores a
// name.
std::string& StoredHelpFileName() {
  static std::string name;
  return name;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  // Keeps the trailing slash: "/opt/app/x.hlp" gives "/opt/app/", and a bare "x.hlp" gives "./".
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}
}  // namespace

std::string HelpFileName() {
  // An empty stored name means the shipped default file.
  if (StoredHelpFileName().empty()) return ShippedFile("zqveq6kv.hlp");
  return StoredHelpFileName();
}

void SetHelpFileName(const std::string& name) { StoredHelpFileName() = name; }

std::string HelpPageFolder(const std::string& helpFile) { return FolderOf(helpFile) + "help/"; }

std::string HelpPageFor(const std::string& helpFile, int ctx) {
  const std::string folder = HelpPageFolder(helpFile);
  // Contexts of 0 or less go straight to the contents page. Context 42 first looks for "42.html".
  if (ctx > 0) {
    const std::string own = FindFileNoCase(folder, std::to_string(ctx) + ".html");
    if (!own.empty()) return own;
  }
  return FindFileNoCase(folder, "index.html");
}

// Whether a web browser can show a page: $BROWSER, the desktop's handler for web pages (its
// desktop entry present), or one of the usual browser programs. The desktop's opener reports
// success as soon as it starts, even when it then finds no browser and the page never shows.
bool WebBrowserInstalled() {
  if (!qEnvironmentVariable("BROWSER").isEmpty()) return true;
  if (!QStandardPaths::findExecutable("xdg-mime").isEmpty()) {
    QProcess query;
    query.start("xdg-mime", {"query", "default", "text/html"});
    // Waits up to three seconds and accepts the answer only on exit code 0.
    if (query.waitForFinished(3000) && query.exitCode() == 0) {
      const QString entry = QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
      // The desktop entry must actually exist under applications in a data folder; a stale
      // association does not count.
      if (!entry.isEmpty() &&
          !QStandardPaths::locate(QStandardPaths::GenericDataLocation, "applications/" + entry).isEmpty())
        return true;
    }
  }
  // Falls back to finding any of the listed browser programs on PATH.
  for (const char* program :
       {"x-www-browser", "firefox", "firefox-esr", "chromium", "google-chrome", "epiphany", "konqueror", "falkon"})
    if (!QStandardPaths::findExecutable(program).isEmpty()) return true;
  return false;
}

bool OpenDesktopUrl(const QUrl& url) {
  // When set, the hook replaces the desktop opener entirely.
  if (OpenUrlHook) return OpenUrlHook(url);
  return QDesktopServices::openUrl(url);
}

bool ShowHelpContext(int ctx, const std::string& helpFile) {
  const std::string file = helpFile.empty() ? HelpFileName() : helpFile;
  const std::string page = HelpPageFor(file, ctx);
  if (page.empty()) {
    MessageDlg("Unable to open the help file " + file + ".\rThe help pages are missing from the folder " +
                   HelpPageFolder(file) + ".",
               mtWarning, mbOK, 0);
    return false;
  }
  // The browser check is skipped when OpenUrlHook is set.
  if (!OpenUrlHook && !WebBrowserInstalled()) {
    MessageDlg("Unable to show the help page " + page +
                   ": no web browser is installed.\rInstall one, or open the page in a browser yourself.",
               mtWarning, mbOK, 0);
    return false;
  }
  // The page path is made absolute before it becomes a file URL, so a relative help folder still
  // opens.
  if (!OpenDesktopUrl(QUrl::fromLocalFile(QFileInfo(QString::fromStdString(page)).absoluteFilePath()))) {
    MessageDlg("Unable to start a browser for the help page " + page + ".", mtWarning, mbOK, 0);
    return false;
  }
  return true;
}

bool ShowHelpContents(const std::string& helpFile) { return ShowHelpContext(0, helpFile); }
