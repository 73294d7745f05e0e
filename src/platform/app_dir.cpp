/*
 * Works out, once per process, the program's settings folder and user-data folder, and finds the
 * program's own files in them and in the shipped data without regard to case. Folders() keeps the
 * chosen pair in a cache guarded by a mutex. The first call runs Decide, which either uses
 * KORVALIS_HOME for both folders or creates the XDG config and data folders, copies the earlier
 * user files when the data folder is first made, and seeds the files a user edits from the shipped
 * data. ProgramFile sorts a name with ProgramFileKind and then looks it up with FindFileNoCase in
 * the folder for that kind. ResetAppDir empties the cache, so the next call decides again.
 */
#include "platform/app_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>
#include <mutex>

namespace {
// Both paths end in '/'. An empty Settings in Cached means the folders have not been decided yet.
struct TFolders {
  std::string Settings, UserData;
};
// Decide runs while this lock is held, so two threads calling at first start cannot both create
// and seed the folders.
std::mutex Lock;
TFolders Cached;

// cleanPath drops a trailing slash, so one is added back. For example,
// "/home/u/.config//korvalis/" becomes "/home/u/.config/korvalis/".
std::string WithSlash(QString path) {
  path = QDir::cleanPath(path);
  if (!path.endsWith('/')) path += '/';
  return path.toStdString();
}

// Without a QCoreApplication instance, the path of /proc/self/exe is resolved through links and
// its last component (the executable's name) is cut off.
QString ExecutableDir() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section('/', 0, -2);
}

QString HomeOverride() { return qEnvironmentVariable("KORVALIS_HOME"); }

// Every match of the program's file names goes through this case-insensitive comparison.
bool SameName(const std::string& a, const char* b) {
  return QString::fromStdString(a).compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// The user's files that earlier versions kept in "<data home>/korvalis" itself go with the user
// into the new folder, once, when it is made: regular files of the user's kinds and the
// "Macro Images" tree (never links). The log stays behind.
void CopyEarlierUserFiles(const QString& from, const QString& to) {
  const QDir source(from);
  if (!source.exists()) return;
  // Links are skipped, and so are names that ProgramFileKind does not class as user data, and the
  // log. Because the class is taken from the first path part, the "Macro Images" folder and any
  // ".zqm" file pass the filter.
  for (const QFileInfo& entry : source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
    const std::string name = entry.fileName().toStdString();
    if (entry.isSymLink() || ProgramFileKind(name) != TProgramFileKind::UserData || SameName(name, "logfile.txt"))
      continue;
    if (entry.isFile()) {
      SeedFiles(from.toStdString(), to.toStdString(), {name});
    } else if (entry.isDir()) {
      // Each file in the tree goes to the same relative folder under `to`. For example,
      // "<from>/Macro Images/a/x.png" gives the relative path "Macro Images/a" and is copied into
      // "<to>/Macro Images/a". SeedFiles creates that folder and skips files that are already
      // there.
      QDirIterator files(entry.filePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
      while (files.hasNext()) {
        const QFileInfo file(files.next());
        if (file.isSymLink()) continue;
        const QString relative = source.relativeFilePath(file.path());
        SeedFiles(file.path().toStdString(), (to + "/" + relative).toStdString(), {file.fileName().toStdString()});
      }
    }
  }
}

// Runs only under Lock, from Folders. With the override set, the one folder is created and used
// for both settings and user data, and nothing is seeded.
TFolders Decide() {
  const QString home = HomeOverride();
  if (!home.isEmpty()) {
    QDir().mkpath(home);
    const std::string dir = WithSlash(QDir(home).absolutePath());
    return {dir, dir};
  }
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/korvalis";
  // The user's files have a folder of their own below "<data home>/korvalis": installed with the
  // prefix ~/.local, the shipped files are in "<data home>/korvalis" itself, and an installation
  // must never write over a file the user changed.
  const QString earlier = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/korvalis";
  const QString data = earlier + "/user";
  TFolders f{WithSlash(config), WithSlash(data)};
  QDir().mkpath(config);
  // The copy runs only when the data folder did not exist yet. Later starts find the folder and
  // skip it.
  if (!QFileInfo(data).isDir()) {
    QDir().mkpath(data);
    CopyEarlierUserFiles(earlier, data);
  }
  // The files a user edits in the user's folders start as the shipped ones.
  const std::string shipped = ShippedDataDir();
  // Seeding runs each time Decide runs, but SeedFiles skips names already present, so a copy the
  // user edited is never replaced. "Macros.zqm" goes to the user-data folder because of its ".zqm"
  // ending, and "MnSymFt.dat" goes to the settings folder.
  for (const std::string& name : UserSeedFiles())
    SeedFiles(shipped, ProgramFileKind(name) == TProgramFileKind::UserData ? f.UserData : f.Settings, {name});
  return f;
}

TFolders Folders() {
  std::lock_guard<std::mutex> guard(Lock);
  // Decide always returns a path ending in '/', so once it has run, Settings is non-empty and it
  // does not run again until ResetAppDir.
  if (Cached.Settings.empty()) Cached = Decide();
  return Cached;
}

// The first folder of a '/'-separated name, or the name itself.
std::string FirstPart(const std::string& name) {
  const auto slash = name.find('/');
  return slash == std::string::npos ? name : name.substr(0, slash);
}

constexpr const char* kSymbolFontList = "MnSymFt.dat";
constexpr const char* kDefaultMacroFile = "Macros.zqm";
}  // namespace

std::string AppDir() { return Folders().Settings; }

std::string UserDataDir() { return Folders().UserData; }

void ResetAppDir() {
  std::lock_guard<std::mutex> guard(Lock);
  Cached = TFolders{};
}

// Not cached: it is worked out again on each call.
std::string ShippedDataDir() {
  const QString home = HomeOverride();
  if (!home.isEmpty()) return WithSlash(QDir(home).absolutePath());
  const QString exe = ExecutableDir();
  const QString share = QDir::cleanPath(exe + "/../share/korvalis");
  // An executable in "/usr/bin" reads from "/usr/share/korvalis". In a build folder, where no such
  // folder exists, it reads from the executable's own folder.
  return WithSlash(QFileInfo(share).isDir() ? share : exe);
}

std::string ShippedFile(const std::string& name) {
  const std::string dir = ShippedDataDir();
  // With no match, the caller still gets a path, though no file may exist there.
  const std::string found = FindFileNoCase(dir, name);
  return found.empty() ? dir + name : found;
}

// The order of the checks decides the class. The user-data names are compared against the first
// path part, then any name ending in ".zqm" counts as user data, then the shipped names are
// compared, and anything else is a settings file. So "fonts/a.ttf" is Shipped, "help/x.zqm" is
// UserData and "Main.ini" is Settings.
TProgramFileKind ProgramFileKind(const std::string& name) {
  static const char* const userData[] = {"ZQVCustomClrs.Dat", "ZQVCustomClrs.bak", "UserDefs.zqt",
                                         "UserDefs.zqs",      "ProgDefs.zqt",      "ProgDefs.zqs",
                                         "Shapes Backup.bak", "Macro Images",      "logfile.txt"};
  static const char* const shipped[] = {"TipsText.txt", "version-compare.html", "docs", "fonts",
                                        "help",         "zqveq6kv.hlp"};
  const std::string first = FirstPart(name);
  for (const char* n : userData)
    if (SameName(first, n)) return TProgramFileKind::UserData;
  if (QString::fromStdString(name).endsWith(".zqm", Qt::CaseInsensitive)) return TProgramFileKind::UserData;
  for (const char* n : shipped)
    if (SameName(first, n)) return TProgramFileKind::Shipped;
  return TProgramFileKind::Settings;
}

const std::vector<std::string>& UserSeedFiles() {
  static const std::vector<std::string> names{kSymbolFontList, kDefaultMacroFile};
  return names;
}

void SeedFiles(const std::string& source, const std::string& dest, const std::vector<std::string>& names) {
  // The destination folder is created even when nothing is copied into it.
  QDir().mkpath(QString::fromStdString(dest));
  for (const std::string& name : names) {
    const std::string from = FindFileNoCase(source, name);
    if (from.empty() || !QFileInfo(QString::fromStdString(from)).isFile()) continue;
    if (!FindFileNoCase(dest, name).empty()) continue;
    // Copied under a temporary name and renamed, so that a copy cut short is never taken for the file.
    const QString target = QString::fromStdString(WithSlash(QString::fromStdString(dest)) + name);
    const QString part = target + ".part";
    // QFile::copy does not overwrite an existing file, so a ".part" file left by an earlier copy
    // that was cut short is removed first.
    QFile::remove(part);
    if (QFile::copy(QString::fromStdString(from), part)) {
      // The copy is given owner read and write whatever the mode of the shipped file, so the user
      // can edit it.
      QFile(part).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                 QFileDevice::ReadOther);
      // If the rename fails, the partial file is removed, so only a complete copy is ever left
      // under the real name.
      if (!QFile::rename(part, target)) QFile::remove(part);
    }
  }
}

// Walks the name one part at a time, and every folder along the way must exist. An exact name that
// exists wins; otherwise the first case-insensitive match among the folder's entries is taken. For
// example, "macro images/X.png" finds "Macro Images" by the scan and then "X.png" exactly. Empty
// parts are skipped, and an empty name gives an empty result.
std::string FindFileNoCase(const std::string& folder, const std::string& name) {
  QString current = QString::fromStdString(folder);
  const QStringList parts = QString::fromStdString(name).split('/', Qt::SkipEmptyParts);
  if (parts.isEmpty()) return {};
  for (const QString& part : parts) {
    QDir dir(current);
    if (!dir.exists()) return {};
    if (QFileInfo::exists(dir.filePath(part))) {
      current = dir.filePath(part);
      continue;
    }
    QString found;
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
      if (entry.compare(part, Qt::CaseInsensitive) == 0) {
        found = entry;
        break;
      }
    if (found.isEmpty()) return {};
    current = dir.filePath(found);
  }
  return QDir::cleanPath(current).toStdString();
}

std::string ProgramFile(const std::string& name) {
  const TProgramFileKind kind = ProgramFileKind(name);
  if (kind == TProgramFileKind::Shipped) return ShippedFile(name);
  const std::string dir = kind == TProgramFileKind::UserData ? UserDataDir() : AppDir();
  const std::string found = FindFileNoCase(dir, name);
  if (!found.empty()) return found;
  // The symbol-font list is read from the shipped data until the user has a copy of it.
  if (SameName(name, kSymbolFontList)) {
    const std::string shipped = ShippedFile(name);
    if (QFileInfo::exists(QString::fromStdString(shipped))) return shipped;
  }
  // With no match, the path is in the folder for the name's kind, which is where a new file of
  // that name would be created.
  return dir + name;
}

std::string TempFolder() { return WithSlash(QDir::tempPath()); }
