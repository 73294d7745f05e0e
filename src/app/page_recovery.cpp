// The page kept when the run is ended from outside: the system's request to end (SIGTERM, the end
// of the session) writes unsaved work as a recovery copy in the user's data folder, and the next
// start offers it.
//
// Each copy is a folder of the run's own under "<user data>/Recovery" (when that cannot hold it, a
// full home folder, under "<temporary folder>/korvalis-recovery-<user id>"), named "page-" + the process
// id + '-' + random letters: the page as a document ("Page.zqv", written last, through a
// temporary file and a rename), the bitmaps of its pastes that lived only in the run's temporary
// folder, the side files of image objects that had none yet, and "Page.ini" (the original
// document's name and what identified its file). A start offers only the copies of runs that are
// no longer running, so two editors never take each other's copies.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDateTime>
#include <QRandomGenerator>
#include <algorithm>

#include "app/main_window.h"
#include "page/process_files.h"
#include "platform/app_dir.h"
#include "platform/exceptions.h"
#include "platform/leftovers.h"
#include "platform/messages.h"
#include "platform/streams.h"
#include "platform/terminate_signal.h"
#include "platform/zqv_ini_file.h"

namespace {
const char* const RecoveryPrefix = "page-";
const char* const RecoveryPageName = "Page.zqv";
const char* const RecoveryInfoName = "Page.ini";
const char* const RecoverySection = "Recovered";

std::string RecoveryRoot() { return UserDataDir() + "Recovery/"; }

// Where a copy goes when the user's data folder cannot hold it (a full home folder): a folder of
// the user's own in the temporary folder. In a shared temporary folder another user may have put
// anything under that name: it is used only when it is a real folder of this user's that nobody
// else may enter (made so when Make and it is missing); empty otherwise.
std::string SpareRecoveryRoot(bool Make) {
  const std::string path = TempFolder() + "korvalis-recovery-" + std::to_string(getuid());
  if (Make) mkdir(path.c_str(), 0700);
  struct stat st = {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0)
    return std::string();
  return path + "/";
}

// The folder root + name's parent, with a trailing '/'.
std::string RootOf(const std::string& Folder) { return Folder.substr(0, Folder.rfind('/') + 1); }

// This run's copy, without a trailing '/' (empty while it has none).
std::string& OwnRecoveryFolder() {
  static std::string folder;
  return folder;
}

// A folder name of this run in Root never used before.
std::string NewRecoveryFolder(const std::string& Root) {
  const QString letters = QString::number(QRandomGenerator::global()->generate64(), 36);
  return Root + RecoveryPrefix + std::to_string(getpid()) + "-" + letters.toStdString();
}

bool InFolder(const std::string& Name, const std::string& Folder) {
  return Name.size() > Folder.size() + 1 && Name.compare(0, Folder.size(), Folder) == 0 && Name[Folder.size()] == '/';
}

struct TRecoveryInfo {
  std::string Document, Time;
  TFileIdentity Identity;
};

TRecoveryInfo ReadRecoveryInfo(const std::string& Folder) {
  TRecoveryInfo info;
  try {
    TZQVIniFile ini(Folder + "/" + RecoveryInfoName);
    info.Document = ini.ReadString(RecoverySection, "Document", "");
    info.Time = ini.ReadString(RecoverySection, "Time", "");
    const auto number = [&](const char* key) -> int64_t {
      try {
        return std::stoll(ini.ReadString(RecoverySection, key, "0"));
      } catch (const std::exception&) {
        return 0;
      }
    };
    info.Identity.Exists = ini.ReadString(RecoverySection, "Known", "") == "1";
    info.Identity.Device = uint64_t(number("Device"));
    info.Identity.Inode = uint64_t(number("Inode"));
    info.Identity.Size = number("Size");
    info.Identity.ModifiedNs = number("Modified");
  } catch (const std::exception&) {
    // A copy without its note opens as an untitled page.
  }
  return info;
}
}  // namespace

void TForm1::EndRunOnRequest() {
  // From here on no message waits for an answer: nobody may be there to give it.
  SetRunEnding(true);
  // The page as it stands now goes to disk at once (a document being read or written is finished
  // first): whatever the commands still on their way do, the work is kept.
  if (!Closed && !FileBusy) KeepRecoveryCopy();
  // Every event loop ends, the nested ones too: the dialogs and questions open now close without
  // an answer, the commands that opened them finish on a page that is still there, and the start
  // stops where it stands. The window closes once the outermost loop has returned
  // (EndRequestedRun), never under a command that is still running.
  QApplication::exit(0);
}

void TForm1::EndRequestedRun() {
  if (Closed) return;
  // The copy of the page as the commands left it; when it cannot be written, the one written at
  // the request stays. A page with nothing unsaved keeps none.
  KeepRecoveryCopy();
  RecoveryCopyKept = true;
  CloseQueryAnswered = true;
  close();
  if (!Closed) FormClose();
}

bool TForm1::KeepRecoveryCopy() {
  if (FileBusy) return false;
  if (!Modified && !DocumentNeedsSave()) {
    RemoveRecoveryCopy();
    return false;
  }
  // A new folder each time: an earlier copy of this run goes only once this one is complete. When
  // the user's data folder cannot hold it, the temporary folder does.
  std::string folder = WriteRecoveryCopy(RecoveryRoot());
  if (folder.empty()) {
    const std::string spare = SpareRecoveryRoot(true);
    if (!spare.empty()) folder = WriteRecoveryCopy(spare);
  }
  if (folder.empty()) return false;
  const std::string previous = OwnRecoveryFolder();
  OwnRecoveryFolder() = folder;
  if (!previous.empty()) RemoveOwnFolder(previous);
  return true;
}

std::string TForm1::WriteRecoveryCopy(const std::string& Root) {
  const std::string folder = NewRecoveryFolder(Root);
  if (!ForceDirectories(folder)) return std::string();
  chmod(folder.c_str(), 0700);
  try {
    TZQVIniFile ini(folder + "/" + RecoveryInfoName);
    ini.WriteString(RecoverySection, "Document", DocFileName);
    ini.WriteString(RecoverySection, "Time", QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm").toStdString());
    // What identified the original file when this window last read or wrote it: a save of the
    // recovered page over it asks when it changed since.
    if (!DocFileName.empty() && KnownFileName == DocFileName && KnownFileIdentity.Exists) {
      ini.WriteString(RecoverySection, "Known", "1");
      ini.WriteString(RecoverySection, "Device", std::to_string(KnownFileIdentity.Device));
      ini.WriteString(RecoverySection, "Inode", std::to_string(KnownFileIdentity.Inode));
      ini.WriteString(RecoverySection, "Size", std::to_string(KnownFileIdentity.Size));
      ini.WriteString(RecoverySection, "Modified", std::to_string(KnownFileIdentity.ModifiedNs));
    }
    ini.UpdateFile();
    WritePageDocument(this, folder + "/" + RecoveryPageName, false);
  } catch (const std::exception&) {
    RemoveOwnFolder(folder);
    return std::string();
  }
  return folder;
}

void TForm1::RemoveRecoveryCopy() {
  if (OwnRecoveryFolder().empty()) return;
  RemoveOwnFolder(OwnRecoveryFolder());
  OwnRecoveryFolder().clear();
  RecoveryCopyKept = false;
}

void TForm1::OfferRecoveredPages() {
  std::vector<std::string> folders;
  for (const std::string& root : {RecoveryRoot(), SpareRecoveryRoot(false)}) {
    if (root.empty()) continue;
    std::vector<std::string> names = FoldersOfEndedRuns(root, RecoveryPrefix);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) folders.push_back(root + name);
  }
  for (const std::string& folder : folders) {
    // A run ended while it wrote its copy: the page never came to be.
    if (!FileExists(folder + "/" + RecoveryPageName)) {
      RemoveOwnFolder(folder);
      continue;
    }
    const TRecoveryInfo info = ReadRecoveryInfo(folder);
    const std::string what = info.Document.empty() ? std::string("an untitled page") : info.Document;
    const std::string when = info.Time.empty() ? std::string() : " (" + info.Time + ")";
    const std::string question = "Korvalis V was ended before your changes to " + what + " were saved" + when +
                                 ".\rA recovered copy of the page was kept. Open the recovered page?\r" +
                                 "No discards the recovered copy. Cancel keeps it for the next start.";
    const TModalResult answer = MessageDlg(question, mtConfirmation, mbYes | mbNo | mbCancel, 0);
    // Only No discards the copy; a question closed unanswered (Escape, the close box, the end of
    // the run) keeps it.
    if (RunEnding()) return;
    if (answer == mrNo) RemoveOwnFolder(folder);
    if (answer != mrYes) continue;
    // One page a window: the copies not offered yet wait for the next start.
    if (OpenRecoveredPage(folder)) return;
  }
}

bool TForm1::OpenRecoveredPage(const std::string& Folder) {
  const TRecoveryInfo info = ReadRecoveryInfo(Folder);
  // The copy becomes this run's own before the page is read: it stays on disk until the page is
  // saved or the window closes normally, so a run that dies meanwhile loses nothing.
  const std::string own = NewRecoveryFolder(RootOf(Folder));
  if (!RenameFile(Folder, own)) return false;
  const bool opened = Open_File(this, own + "/" + RecoveryPageName);
  if (!opened) {
    // A copy that cannot be read is told about by the reader and is of no further use.
    RemoveOwnFolder(own);
    return false;
  }
  // The files kept with the copy are the page's until it is saved: the pastes' bitmaps become
  // this run's temporary files again, and the image objects, whose pictures are read, get side
  // files at the next save.
  for (TPasteRec& p : Pastes)
    if (InFolder(p.Name(), own)) {
      const std::string copy = NewProcessFileName("TempPasteImage", ".bmp");
      if (CopyFile(p.Name(), copy)) p.SetName(copy);
    }
  for (int i = 0; i < ImageCount; ++i)
    if (InFolder(ImageRecs[size_t(i)].Name(), own)) ImageRecs[size_t(i)].SetName("");
  const std::string previous = OwnRecoveryFolder();
  OwnRecoveryFolder() = own;
  if (!previous.empty()) RemoveOwnFolder(previous);
  // The page is the original document's, unsaved: a save goes through the usual questions.
  SetDocumentFileName(info.Document);
  KnownFileName = info.Document;
  KnownFileIdentity = info.Identity;
  Modified = true;
  FileModified = !info.Document.empty();
  return true;
}
