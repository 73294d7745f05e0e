// The work kept when the run is ended from outside: every ending the program can see (the
// signals that ask a program to end, the end of the session, the loss of the display) goes
// through TForm1::EndRun, which writes the unsaved page and macro text as a recovery copy in the
// user's data folder, writes the settings, and ends the process; the next start offers the copy.
//
// Each copy is a folder of the run's own under "<user data>/Recovery" (when that cannot hold it, a
// full home folder, under "<temporary folder>/korvalis-recovery-<user id>"), named "page-" + the process
// id + '-' + random letters: the page as a document ("Page.zqv"), every file the page needs that
// lives only in the program's own folders (this run's pasted bitmaps, the pictures of a copy taken
// at the start, image objects that exist only in memory) beside it under names relative to it, the
// macro text ("Macros.zqm"), and, written last, "Page.ini" (the original document's and macro
// file's names and what identified the document's file): a folder without it was cut off while
// it was written. The copy is private: its folders are made 0700, its files 0600.
//
// A copy belongs to the run that holds it: the run that wrote it, or the run that took it at its
// start, holds a lock on the file "Lock" in its folder as long as it lives (platform/leftovers.h);
// the kernel drops the lock however the run ends, and no restart of the machine keeps it. A start
// offers every copy nobody holds, whatever process now has the id in its name or in its "Taken"
// file, and holds each while it asks about it, so two editors starting together never offer the
// same copy. A copy without a lock file (left by an older version of the program) is judged by
// process ids as that version did: offered when the process in its name has ended and no running
// process has the id in its "Taken" file. "Taken" is still written, for such versions.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QPointer>
#include <QRandomGenerator>
#include <QSessionManager>
#include <algorithm>
#include <cstdio>

#include "app/main_window.h"
#include "app/window_hosts.h"
#include "dialogs/macro_text_window.h"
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
const char* const RecoveryMacrosName = "Macros.zqm";
const char* const RecoveryTakenName = "Taken";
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

// This run's copy, without a trailing '/' (empty while it has none). Made before main, so that the
// end of a run kept in an atexit hook still finds it.
std::string TheOwnRecoveryFolder;
std::string& OwnRecoveryFolder() { return TheOwnRecoveryFolder; }

// A folder name of this run in Root never used before.
std::string NewRecoveryFolder(const std::string& Root) {
  const QString letters = QString::number(QRandomGenerator::global()->generate64(), 36);
  return Root + RecoveryPrefix + std::to_string(getpid()) + "-" + letters.toStdString();
}

bool InFolder(const std::string& Name, const std::string& Folder) {
  return Name.size() > Folder.size() + 1 && Name.compare(0, Folder.size(), Folder) == 0 && Name[Folder.size()] == '/';
}

struct TRecoveryInfo {
  std::string Document, Time, MacroFile;
  // What identified the page's file and the macro file when the ended run last read or wrote them.
  TFileIdentity Identity, MacroIdentity;
  // The form of the text file the page was opened from: Kept when the copy noted one, Valid when
  // every value of it was one a text file can have.
  bool TextFormKept = false, TextFormValid = false;
  TForm1::TTextAsOpened TextForm;
};

// The line ends a copy's note names, as the note spells them.
const std::pair<const char*, const char*> TextLineEndNames[] = {{"CRLF", "\r\n"}, {"LF", "\n"}, {"CR", "\r"}};

// Notes what identified a file (its keys named with Prefix) when the run last read or wrote it;
// nothing when it read no such file.
void WriteKnownState(TZQVIniFile& Ini, const std::string& Prefix, const TFileIdentity& Known) {
  if (!Known.Exists) return;
  Ini.WriteString(RecoverySection, Prefix + "Known", "1");
  Ini.WriteString(RecoverySection, Prefix + "Device", std::to_string(Known.Device));
  Ini.WriteString(RecoverySection, Prefix + "Inode", std::to_string(Known.Inode));
  Ini.WriteString(RecoverySection, Prefix + "Size", std::to_string(Known.Size));
  Ini.WriteString(RecoverySection, Prefix + "Modified", std::to_string(Known.ModifiedNs));
}

TRecoveryInfo ReadRecoveryInfo(const std::string& Folder) {
  TRecoveryInfo info;
  try {
    TZQVIniFile ini(Folder + "/" + RecoveryInfoName);
    info.Document = ini.ReadString(RecoverySection, "Document", "");
    info.Time = ini.ReadString(RecoverySection, "Time", "");
    info.MacroFile = ini.ReadString(RecoverySection, "MacroFile", "");
    const auto number = [&](const char* key) -> int64_t {
      try {
        return std::stoll(ini.ReadString(RecoverySection, key, "0"));
      } catch (const std::exception&) {
        return 0;
      }
    };
    const auto known = [&](const std::string& prefix) {
      TFileIdentity identity;
      identity.Exists = ini.ReadString(RecoverySection, prefix + "Known", "") == "1";
      identity.Device = uint64_t(number((prefix + "Device").c_str()));
      identity.Inode = uint64_t(number((prefix + "Inode").c_str()));
      identity.Size = number((prefix + "Size").c_str());
      identity.ModifiedNs = number((prefix + "Modified").c_str());
      return identity;
    };
    info.Identity = known("");
    info.MacroIdentity = known("Macro");
    const std::string lineEnd = ini.ReadString(RecoverySection, "TextLineEnd", "");
    info.TextFormKept = !lineEnd.empty();
    if (info.TextFormKept) {
      bool valid = false;
      for (const auto& [name, chars] : TextLineEndNames)
        if (lineEnd == name) {
          info.TextForm.LineEnd = chars;
          valid = true;
        }
      const std::string ending = ini.ReadString(RecoverySection, "TextEndingLineEnds", "");
      const std::string encoding = ini.ReadString(RecoverySection, "TextEncoding", "");
      const std::string mark = ini.ReadString(RecoverySection, "TextByteOrderMark", "");
      // A count of digits only, no more line ends than the largest file read as text has bytes.
      valid = valid && !ending.empty() && ending.size() <= 9 &&
              std::all_of(ending.begin(), ending.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
              std::stoll(ending) <= (64 << 20);
      valid = valid && (encoding == "UTF-8" || encoding == "Windows-1252") && (mark == "0" || mark == "1") &&
              !(encoding == "Windows-1252" && mark == "1");
      if (valid) {
        info.TextForm.FileName = info.Document;
        info.TextForm.EndingLineEnds = int(std::stoll(ending));
        info.TextForm.Windows1252 = encoding == "Windows-1252";
        info.TextForm.ByteOrderMark = mark == "1";
      }
      info.TextFormValid = valid && !info.Document.empty();
    }
  } catch (const std::exception&) {
    // A copy without its note opens as an untitled page.
  }
  return info;
}

// A copy without a lock file: another editor that is still running opened it.
bool TakenByARunningEditor(const std::string& Folder) {
  const std::string name = Folder + "/" + RecoveryTakenName;
  if (!FileExists(name)) return false;
  try {
    const std::vector<uint8_t> bytes = ReadWholeFile(name, 32);
    const int pid = std::atoi(std::string(bytes.begin(), bytes.end()).c_str());
    return pid > 0 && pid != int(getpid()) && !ProcessIsGone(pid);
  } catch (const std::exception&) {
    return false;
  }
}
// The files and folders made while it lives are the user's alone, whatever the user's mask.
class TPrivateFiles {
public:
  TPrivateFiles() : Saved(umask(077)) {}
  ~TPrivateFiles() { umask(Saved); }
  TPrivateFiles(const TPrivateFiles&) = delete;
  TPrivateFiles& operator=(const TPrivateFiles&) = delete;

private:
  mode_t Saved;
};

// A copy another run has not kept for itself: held by nobody, or, without a lock file, left by a
// run that has ended and taken by no running one.
bool Abandoned(const std::string& Folder) {
  switch (FolderHold(Folder)) {
    case TFolderHold::Held: return false;
    case TFolderHold::Free: return true;
    case TFolderHold::NoLock:
      return ProcessIsGone(ProcessFolderOwner(ExtractFileName(Folder), RecoveryPrefix)) &&
             !TakenByARunningEditor(Folder);
  }
  return false;
}
}  // namespace

bool TForm1::IsProgramOwnFile(const std::string& Name) {
  if (Name.empty()) return false;
  if (IsProcessFile(Name)) return true;
  for (const std::string& root : {RecoveryRoot(), SpareRecoveryRoot(false)})
    if (!root.empty() && Name.size() > root.size() && Name.compare(0, root.size(), root) == 0) return true;
  return false;
}

void TForm1::TakeRunEnds() {
  OnRunEnd([window = QPointer<TForm1>(this)](TRunEnd How, int Signal) {
    if (window) return window->EndRun(How, Signal);
    // A signal between the window's end and the process's: the work is already kept.
    if (How == TRunEnd::Signal) {
      std::fflush(nullptr);
      _exit(RunEndStatus(How, Signal));
    }
    return false;
  });
#ifndef QT_NO_SESSIONMANAGER
  // The session manager asks before the session ends: the work is kept and the settings written
  // at once, without a question (a log-out that is cancelled goes on with the page; a save or a
  // normal close removes the copy). The end itself comes as the session's Quit.
  QObject::connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
    if (Closed) return;
    KeepRecoveryCopy();
    WriteRunSettings();
    if (MacroText1) MacroText1->WriteSettings();
  });
#endif
}

bool TForm1::EndRun(TRunEnd How, int Signal) {
  // A Quit event the window's own close posted, an exit() after it: not an ending from outside.
  if (Closed) return false;
  // From here on no message waits for an answer: nobody may be there to give it.
  SetRunEnding(true);
  // A document being read or written is finished first, unless it waits for an answer (which
  // never comes) or the process is ending under the program (the display is gone).
  if (FileBusy && How != TRunEnd::DisplayLost && !QApplication::activeModalWidget() && !QuestionWaitsForRunEnd()) {
    RepeatRunEnd(How, Signal, 20);
    return true;
  }
  // The page as it stands now: the command under way, a dialog or question of it open, never
  // goes on. Nothing is closed or freed, so nothing can be used after it is gone.
  const TKeptWork kept = KeepRecoveryCopy();
  if (kept == TKeptWork::Lost) {
    const std::string spare = SpareRecoveryRoot(false);
    std::fprintf(stderr,
                 "Korvalis V was ended and could not keep your unsaved work: no recovery copy could be written "
                 "in %s%s%s.\n",
                 RecoveryRoot().c_str(), spare.empty() ? "" : " or in ", spare.c_str());
  }
  WriteRunSettings();
  if (MacroText1) MacroText1->WriteSettings();
  // What a normal end of the process removes goes too.
  RemoveProcessTempFolder();
  std::fflush(nullptr);
  _exit(kept == TKeptWork::Lost ? RunEndLostStatus : RunEndStatus(How, Signal));
}

TForm1::TKeptWork TForm1::KeepRecoveryCopy() {
  static bool writing = false;
  if (writing) return TKeptWork::Lost;
  // A page being read is not the user's work yet: its earlier work was saved or given up before.
  const bool page = !PageBeingRead && (Modified || DocumentNeedsSave());
  const bool macros = MacroText1 && MacroText1->HoldsUnsavedText();
  if (!page && !macros) {
    if (!PageBeingRead) RemoveRecoveryCopy();
    return TKeptWork::NothingUnsaved;
  }
  writing = true;
  // A new folder each time: an earlier copy of this run goes only once this one is complete. When
  // the user's data folder cannot hold it, the temporary folder does.
  std::string folder = WriteRecoveryCopy(RecoveryRoot(), page, macros);
  if (folder.empty()) {
    const std::string spare = SpareRecoveryRoot(true);
    if (!spare.empty()) folder = WriteRecoveryCopy(spare, page, macros);
  }
  writing = false;
  if (folder.empty()) return TKeptWork::Lost;
  const std::string previous = OwnRecoveryFolder();
  if (!PageBeingRead || previous.empty()) {
    OwnRecoveryFolder() = folder;
    if (!previous.empty()) RemoveOwnFolder(previous);
  }
  return TKeptWork::Kept;
}

std::string TForm1::WriteRecoveryCopy(const std::string& Root, bool Page, bool Macros) {
  const TPrivateFiles privateFiles;
  const std::string folder = NewRecoveryFolder(Root);
  if (!ForceDirectories(folder)) return std::string();
  chmod(folder.c_str(), 0700);
  // Held from before its first file: a start meanwhile never takes it for a copy left behind.
  if (!HoldFolder(folder)) {
    RemoveOwnFolder(folder);
    return std::string();
  }
  try {
    if (Page) WritePageDocument(this, folder + "/" + RecoveryPageName, false);
    if (Macros && !MacroText1->WriteRecoveryCopy(folder + "/" + RecoveryMacrosName))
      throw Exception("The macro text could not be written");
    // Written last: the copy is complete.
    TZQVIniFile ini(folder + "/" + RecoveryInfoName);
    ini.WriteString(RecoverySection, "Document", Page ? DocFileName : std::string());
    ini.WriteString(RecoverySection, "Time", QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm").toStdString());
    if (Macros) {
      ini.WriteString(RecoverySection, "MacroFile", MacroText1->CurrentFile);
      // The macro file as the window last read or wrote it, noted as the page file's is.
      WriteKnownState(ini, "Macro", MacroText1->KnownStateOf(MacroText1->CurrentFile));
    }
    // What identified the original file when this window last read or wrote it: a save of the
    // recovered page over it asks when it changed since.
    if (Page && !DocFileName.empty() && KnownFileName == DocFileName)
      WriteKnownState(ini, "", KnownFileIdentity);
    // A page opened whole from a text file is written back in that file's form: the form goes
    // with the copy, with the line ends the page holds after its last character.
    if (Page && !DocFileName.empty() && DocFileName == TextAsOpened.FileName) {
      for (const auto& [name, chars] : TextLineEndNames)
        if (TextAsOpened.LineEnd == chars) ini.WriteString(RecoverySection, "TextLineEnd", name);
      ini.WriteString(RecoverySection, "TextEndingLineEnds", std::to_string(TextFileEndingLineEnds()));
      ini.WriteString(RecoverySection, "TextEncoding", TextAsOpened.Windows1252 ? "Windows-1252" : "UTF-8");
      ini.WriteString(RecoverySection, "TextByteOrderMark", TextAsOpened.ByteOrderMark ? "1" : "0");
    }
    ini.UpdateFile();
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
}

void TForm1::OfferRecoveredPages() {
  std::vector<std::string> folders;
  for (const std::string& root : {RecoveryRoot(), SpareRecoveryRoot(false)}) {
    if (root.empty()) continue;
    std::vector<std::string> names = FoldersOfRuns(root, RecoveryPrefix);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) folders.push_back(root + name);
  }
  for (const std::string& folder : folders) {
    if (folder == OwnRecoveryFolder() || !Abandoned(folder)) continue;
    // Held while it is asked about, and kept held when it is taken.
    if (!HoldFolder(folder)) continue;
    const bool page = FileExists(folder + "/" + RecoveryPageName);
    const bool macros = FileExists(folder + "/" + RecoveryMacrosName);
    // A run ended while it wrote its copy: the copy never came to be.
    if (!FileExists(folder + "/" + RecoveryInfoName) || (!page && !macros)) {
      RemoveOwnFolder(folder);
      continue;
    }
    const TRecoveryInfo info = ReadRecoveryInfo(folder);
    const std::string when = info.Time.empty() ? std::string() : " (" + info.Time + ")";
    std::string what, kept;
    if (page) {
      what = info.Document.empty() ? std::string("an untitled page") : info.Document;
      kept = "the page";
    }
    if (macros) {
      what += std::string(page ? " and to " : "") + "the macro text " +
              (info.MacroFile.empty() ? std::string("without a file") : info.MacroFile);
      kept += std::string(page ? " and " : "") + "the macro text";
    }
    const std::string question =
        page && !macros ? "Korvalis V was ended before your changes to " + what + " were saved" + when +
                              ".\rA recovered copy of the page was kept. Open the recovered page?\r" +
                              "No discards the recovered copy. Cancel keeps it for the next start."
                        : "Korvalis V was ended before your changes to " + what + " were saved" + when +
                              ".\rA recovered copy of " + kept + " was kept. Open it?\r" +
                              "No discards the recovered copy. Cancel keeps it for the next start.";
    const TModalResult answer = MessageDlg(question, mtConfirmation, mbYes | mbNo | mbCancel, 0);
    // Only No discards the copy; a question closed unanswered (Escape, the close box) keeps it.
    if (answer == mrNo) RemoveOwnFolder(folder);
    if (answer != mrYes) {
      ReleaseFolder(folder);
      continue;
    }
    // One page a window: the copies not offered yet wait for the next start.
    if (OpenRecoveredPage(folder)) return;
    ReleaseFolder(folder);
  }
}

bool TForm1::OpenRecoveredPage(const std::string& Folder) {
  const TRecoveryInfo info = ReadRecoveryInfo(Folder);
  // The copy is read where it is: the names inside it are relative to it, and it stays on disk
  // until the page is saved or the window closes normally, so a run that dies meanwhile loses
  // nothing. This run holds it meanwhile; the mark tells older versions of the program too.
  HoldFolder(Folder);
  const std::string taken = Folder + "/" + RecoveryTakenName;
  const std::string pid = std::to_string(getpid());
  try {
    const TPrivateFiles privateFiles;
    WriteFileAtomically(taken, pid.data(), pid.size());
    // A mark another program left keeps its bits when written over: private as the rest.
    chmod(taken.c_str(), 0600);
  } catch (const std::exception&) {
    // Unmarked, the copy is still read; another editor started meanwhile could offer it too.
  }
  const std::string page = Folder + "/" + RecoveryPageName;
  if (FileExists(page)) {
    if (!Open_File(this, page)) {
      // Told about by the reader; the copy stays, offered again at the next start.
      DeleteFile(taken);
      return false;
    }
    // The files kept with the copy are the page's until it is saved: the pastes' and pictures'
    // files become this run's temporary files (a save copies them beside the document), and the
    // image objects, whose pictures are read, get side files at the next save.
    const auto ownCopy = [&](auto& Record) {
      if (!InFolder(Record.Name(), Folder)) return;
      const std::string copy = NewProcessFileName("Recovered", ExtractFileExt(Record.Name()));
      if (CopyFile(Record.Name(), copy)) Record.SetName(copy);
    };
    for (TPasteRec& p : Pastes) ownCopy(p);
    for (int i = 0; i < PictureCount; ++i) ownCopy(Pictures[size_t(i)]);
    for (int i = 0; i < ImageCount; ++i)
      if (InFolder(ImageRecs[size_t(i)].Name(), Folder)) ImageRecs[size_t(i)].SetName("");
    // The page is the original document's, unsaved: a save goes through the usual questions. A
    // page of a text file whose form the copy noted wrongly is no page of that file: it stays
    // untitled, so that its save asks for a name rather than write the file in another form.
    const std::string document = info.TextFormKept && !info.TextFormValid ? std::string() : info.Document;
    SetDocumentFileName(document);
    KnownFileName = document;
    KnownFileIdentity = document.empty() ? TFileIdentity() : info.Identity;
    if (info.TextFormValid) TakeTextFileForm(info.TextForm);
    // A page no save wrote, put up as Open puts a document up: a state of its own, so that the
    // point the page before it was saved at never holds it, whatever comes after.
    TDocumentMark::Count();
    Modified = true;
    FileModified = !document.empty();
  }
  const std::string macros = Folder + "/" + RecoveryMacrosName;
  if (FileExists(macros)) {
    if (!MacroText1) (new TMacroText1(Hosts(), this))->ShowRecovered(macros, info.MacroFile, info.MacroIdentity);
  }
  const std::string previous = OwnRecoveryFolder();
  OwnRecoveryFolder() = Folder;
  if (!previous.empty()) RemoveOwnFolder(previous);
  return true;
}
