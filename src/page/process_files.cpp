// The process's folder of temporary files.
#include "page/process_files.h"

#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <memory>

#include "platform/app_dir.h"
#include "platform/leftovers.h"

const char* const ProcessFolderPrefix = "korvalis-";

namespace {
// Made before main and gone after everything main set up: the end of a run kept in an atexit
// hook still finds it.
std::unique_ptr<QTemporaryDir> TheFolder;
std::unique_ptr<QTemporaryDir>& Folder() { return TheFolder; }
std::atomic<unsigned long long> NextNumber{1};
}  // namespace

std::string ProcessTempFolder() {
  auto& f = Folder();
  if (!f) {
    // The name carries the process id, so that a later run can tell the folder of a run that was
    // killed from the folder of one still running.
    f = std::make_unique<QTemporaryDir>(QString::fromStdString(TempFolder() + ProcessFolderPrefix) +
                                        QString::number(getpid()) + "-XXXXXX");
    if (!f->isValid()) {
      f.reset();
      return {};
    }
  }
  return f->path().toStdString() + "/";
}

std::string NewProcessFileName(const std::string& Prefix, const std::string& Extension) {
  const std::string folder = ProcessTempFolder();
  if (folder.empty()) return {};
  return folder + Prefix + std::to_string(NextNumber++) + Extension;
}

bool IsProcessFile(const std::string& Name) {
  if (Name.empty() || !Folder()) return false;
  const QFileInfo file(QString::fromStdString(Name));
  if (file.isSymLink() || !file.isFile()) return false;
  const QString folder = QFileInfo(Folder()->path()).canonicalFilePath();
  return !folder.isEmpty() && QFileInfo(file.absolutePath()).canonicalFilePath() == folder;
}

void RemoveProcessTempFolder() { Folder().reset(); }

int RemoveFoldersOfEndedRuns() { return RemoveStaleProcessFolders(TempFolder(), ProcessFolderPrefix); }
