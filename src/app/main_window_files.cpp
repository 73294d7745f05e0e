// Documents on disk: File > Save, Save As, Open, the eight Reopen items and Close, the document
// writer and reader of ".zqv" files and plain text (".txt").
//
// Saving reports whether it saved, and every caller stops when it did not. A document is written
// whole into a temporary file beside its name and renamed over it only when complete, so a failed
// save leaves the previous document as it was. The reader takes the whole file apart and checks it
// before it touches the page: a damaged file leaves the page as it was.
#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <span>
#include <typeinfo>

#include "app/image_object_change.h"
#include "app/main_window.h"
#include "cad/engine.h"
#include "codecs/compress.h"
#include "codecs/jpeg_image.h"
#include "codecs/png_image.h"
#include "dialogs/main_font_dialog.h"
#include "dialogs/page_setup_dialog.h"
#include "dialogs/transforms_window.h"
#include "helpers/drag_rect.h"
#include "helpers/error_report.h"
#include "helpers/page_surface.h"
#include "helpers/save_name.h"
#include "helpers/small_helpers.h"
#include "helpers/zqv_gif.h"
#include "page/document_format.h"
#include "page/image_objects.h"
#include "page/kept_pictures.h"
#include "page/old_documents.h"
#include "page/process_files.h"
#include "platform/app_dir.h"
#include "platform/change_scope.h"
#include "platform/exceptions.h"
#include "platform/graphic.h"
#include "platform/guarded.h"
#include "platform/leftovers.h"
#include "platform/messages.h"
#include "platform/metafile.h"
#include "platform/numeric.h"
#include "platform/process_messages.h"
#include "platform/screen.h"
#include "platform/streams.h"
#include "platform/worker_threads.h"
#include "platform/zqv_ini_file.h"
#include "text/page_geometry.h"

std::function<std::string(const std::string&, const std::string&)> DocumentDialogHook;

namespace {
const char* const SaveFilter = "ZQVWare File (*.zqv);;Plain Text (*.txt);;All (*.txt *.zqv)";
const char* const OpenFilter = "ZQVWare (*.zqv);;Text file (*.txt);;All (*.zqv *.txt)";
const char* const OutOfMemoryText =
    "Your system has insufficient memory for this \roperation. Please close some of your applications \rdown to "
    "free resources.";
// A save that ran out of space: nothing of the file on disk changed.
std::string DiskFullMessage(const std::string& FileName) {
  return NoSpaceToSaveText(FileName) + "\r" + FileName + " on disk is unchanged.";
}
// A name whose extension is neither a document's nor a text file's.
std::string UnsavableExtensionText(const std::string& FileName) {
  return "Unable to save file as " + ExtractFileExt(FileName) + " Use File> Save As to save as *.zqv file";
}
// A document that could not be read, named in the message, with what is wrong on the next line.
std::string OpenErrorText(const std::string& FileName, const std::string& Problem) {
  std::string text = "An error occurred while opening the file " + FileName + ". Aborting";
  if (!Problem.empty()) text += "\r" + Problem;
  return text;
}

// The open dialog, or the tests' answer to it; Start is the folder it opens in.
std::string AskOpenFileName(QWidget* parent, const std::string& title, const std::string& start) {
  if (DocumentDialogHook) return DocumentDialogHook(title, start);
  return QFileDialog::getOpenFileName(parent, QString::fromStdString(title), QString::fromStdString(start), OpenFilter)
      .toStdString();
}

// The name Save As writes, proposing Start (a file name with its folder): a name without an
// extension is a document; one the save refuses for its extension is refused here, before the
// question about an existing file.
std::string AskDocumentSaveName(QWidget* parent, const std::string& start) {
  TSaveNameRequest request{.Title = "Save As", .Start = start, .Filters = SaveFilter, .Operation = "Save As"};
  if (DocumentDialogHook) request.Answer = [](TSaveNameRequest& r) { return DocumentDialogHook(r.Title, r.Start); };
  request.Complete = [](const std::string& chosen, int) {
    const std::string name = WithDefaultExtension(chosen, "zqv");
    const std::string ext = LowerCase(ExtractFileExt(name));
    if (ext == ".zqv" || ext == ".txt") return name;
    ShowMessage(UnsavableExtensionText(name));
    return std::string();
  };
  return AskSaveName(parent, request);
}

// The user's documents folder (the home folder when there is none), with a trailing '/'.
std::string DocumentsFolder() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
  if (!folder.endsWith('/')) folder += '/';
  return folder.toStdString();
}

bool SameFile(const std::string& a, const std::string& b) {
  const QString fa = QFileInfo(QString::fromStdString(a)).absoluteFilePath();
  const QString fb = QFileInfo(QString::fromStdString(b)).absoluteFilePath();
  // Names are compared as the file system compares them: case matters.
  return fa == fb;
}

// The page text as the lines of a text file: cells 1 up to the last cell holding a character (the
// line ends before the first character kept), one line per page line, each ended by carriage
// return and line feed; the characters are those the user sees (symbol font cells as their
// Unicode characters, tab cells as tabs), in UTF-8.
std::string PageTextAsUtf8(const TTextPage& page) {
  const int32_t end = page.LastTextCell() + 1;
  if (end <= 1) return {};
  return (page.VisibleText(1, end) + QStringLiteral("\r\n")).toStdString();
}

// The line end a text file uses ("\r\n", "\n" or "\r"; CR LF for a file without one) and the
// line ends after its last character; false when it mixes them, as the page has one line end for
// every line.
bool TextFileLineEnds(const QString& Text, std::string& LineEnd, int& EndingLineEnds) {
  std::set<std::string> kinds;
  int ending = 0;
  for (qsizetype k = 0; k < Text.size(); ++k) {
    const QChar c = Text[k];
    if (c != '\r' && c != '\n') {
      ending = 0;
      continue;
    }
    const bool pair = c == '\r' && k + 1 < Text.size() && Text[k + 1] == '\n';
    kinds.insert(pair ? "\r\n" : c == '\r' ? "\r" : "\n");
    if (pair) ++k;
    ++ending;
  }
  LineEnd = kinds.size() == 1 ? *kinds.begin() : std::string("\r\n");
  EndingLineEnds = ending;
  return kinds.size() <= 1;
}

// The page text in the form of the text file it was opened from: the page's lines up to its last
// character (blank lines before it kept) joined by the file's line end, then as many line ends as
// the file had after its last character, in the file's encoding. Encodable is false when the file
// was Windows-1252 and a character of the page has no byte there.
std::string PageTextInFileForm(TTextPage& page, const TForm1::TTextAsOpened& Form, bool& Encodable) {
  QString text = page.VisibleText(1, page.LastTextCell() + 1);
  const QString lineEnd = QString::fromStdString(Form.LineEnd);
  text.replace(QStringLiteral("\r\n"), lineEnd);
  for (int k = 0; k < Form.EndingLineEnds; ++k) text += lineEnd;
  Encodable = true;
  if (Form.Windows1252) {
    for (char32_t c : text.toStdU32String()) {
      bool ok = true;
      UnicodeToWin1252(c, ok);
      Encodable = Encodable && ok;
    }
    if (Encodable) return QStringToWin1252(text);
  }
  return (Form.ByteOrderMark ? std::string("\xEF\xBB\xBF") : std::string()) + text.toStdString();
}

// The page's cells, for the record of the page as its text file gives it.
std::vector<TForm1::TTextAsOpened::TCell> TextCellsOf(const TTextPage& page) {
  std::vector<TForm1::TTextAsOpened::TCell> cells(CellCount);
  for (int i = 0; i < CellCount; ++i)
    cells[size_t(i)] = {*page.CharFonts[size_t(i)], page.CharOffsets[size_t(i)], page.CharCodes[size_t(i)],
                        page.CharZOrder[size_t(i)]};
  return cells;
}

// The line ends the page holds after its last character. Every cell after the last character is
// a line end, so their count shows only in where the cells after them stand: each line end typed
// there moves those cells one up, each one taken off one down, as the text before them does. What
// tells where they stand is the first cell after the file's line ends (Form.EndingLineEnds) that
// differs from the one before it when the page was the file (Form.Cells): the end of the empty
// page's lines. The count is the one that puts that cell, and the cells from the line ends up to
// it, where they stood. Cells that stand lower than any count puts them (text typed on a line
// below the file's line ends, a line end taken off that the file never had) leave none after the
// last character. -1 when nothing puts them back: a change there the file cannot hold (a style
// given to the empty cells). Cells all alike after the file's line ends tell nothing: the file's
// count stays.
int LineEndsAfterText(const TTextPage& page, const TForm1::TTextAsOpened& Form) {
  using TCell = TForm1::TTextAsOpened::TCell;
  if (Form.Cells.size() != size_t(CellCount)) return Form.EndingLineEnds;
  const int last = page.LastTextCell();
  const int fileAfter = Form.LastCell + 1 + Form.EndingLineEnds;
  int edge = fileAfter + 1;
  while (edge < CellCount && Form.Cells[size_t(edge)] == Form.Cells[size_t(edge - 1)]) ++edge;
  if (edge >= CellCount) return Form.EndingLineEnds;
  // Count line ends after the last character: the page's cell I is the file page's cell I - Moved.
  const auto matches = [&](int count) {
    if (last + count >= CellCount) return false;
    for (int i = last + 1; i <= last + count; ++i)
      if (page.CharCodes[size_t(i)] != 0) return false;
    const int moved = last + 1 + count - fileAfter;
    const int first = last + 1 + std::max(count, 0);
    if (first - moved > edge || edge + moved >= CellCount) return false;
    for (int i = first; i <= edge + moved; ++i) {
      const TCell& was = Form.Cells[size_t(i - moved)];
      if (page.CharCodes[size_t(i)] != was.Code || page.CharOffsets[size_t(i)] != was.Offset ||
          page.CharZOrder[size_t(i)] != was.Layer || !(*page.CharFonts[size_t(i)] == was.Font))
        return false;
    }
    return true;
  };
  if (matches(Form.EndingLineEnds)) return Form.EndingLineEnds;
  for (int count = 0; last + 1 + count < CellCount; ++count)
    if (count != Form.EndingLineEnds && matches(count)) return count;
  for (int count = -1; fileAfter - count <= edge; --count)
    if (matches(count)) return 0;
  return -1;
}

// Text file bytes as characters: UTF-8 when valid, else Windows-1252 (said in Windows1252).
QString TextFileAsText(const std::vector<uint8_t>& bytes, bool& Windows1252) {
  const QByteArray raw(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(raw);
  Windows1252 = decoder.hasError();
  if (Windows1252) return Win1252ToQString(std::string_view(raw.constData(), size_t(raw.size())));
  return text;
}

// The longest name one folder entry can have, and the longest the page's records hold.
constexpr size_t MaxEntryName = 255;

// A side file's name beside a document: Folder + Stem + Tag + number + Ext, the stem cut (never
// inside a UTF-8 character) so that the entry and the whole name stay within the limits. The first name that
// nothing holds (no file, folder, pipe or link, also a link that leads nowhere) and that Taken does not
// claim: the number left out first when Plain, then counting up from First.
std::string FreeSideFileName(const std::string& Folder, const std::string& Stem, const std::string& Tag, bool Plain,
                             int First, const std::string& Ext, const std::function<bool(const std::string&)>& Taken) {
  for (int k = Plain ? First - 1 : First;; ++k) {
    const std::string number = Plain && k == First - 1 ? std::string() : std::to_string(k);
    const std::string suffix = Tag + number + Ext;
    // The whole name must fit the record's 255 bytes as well.
    const size_t room = std::min(MaxEntryName, MaxEntryName - std::min(MaxEntryName, Folder.size()));
    if (room <= suffix.size()) throw EWriteError("The name " + Folder + suffix + " is too long");
    size_t cut = std::min(Stem.size(), room - suffix.size());
    while (cut > 0 && cut < Stem.size() && (uint8_t(Stem[cut]) & 0xC0) == 0x80) --cut;
    const std::string name = Folder + Stem.substr(0, cut) + suffix;
    if (!NameInUse(name) && !(Taken && Taken(name))) return name;
  }
}

// A path with its "." and ".." steps and doubled separators taken out, as bytes: a name that is
// not UTF-8 stays the name of its file.
std::string CleanPathBytes(const std::string& Path) {
  std::vector<std::string> steps;
  size_t start = 0;
  while (start <= Path.size()) {
    size_t end = Path.find('/', start);
    if (end == std::string::npos) end = Path.size();
    const std::string step = Path.substr(start, end - start);
    if (step == "..") {
      if (!steps.empty() && steps.back() != "..")
        steps.pop_back();
      else if (Path.empty() || Path[0] != '/')
        steps.push_back(step);
    } else if (!step.empty() && step != ".") {
      steps.push_back(step);
    }
    start = end + 1;
  }
  std::string clean = !Path.empty() && Path[0] == '/' ? "/" : "";
  for (size_t i = 0; i < steps.size(); ++i) clean += (i ? "/" : "") + steps[i];
  return clean.empty() ? "." : clean;
}

// The folder a document's relative side-file names are taken from: the document's own, whatever
// the working folder is.
std::string AbsoluteFolderOf(const std::string& FileName) {
  std::string folder = ExtractFilePath(FileName);
  if (folder.empty() || folder[0] != '/') {
    std::vector<char> here(4096);
    if (getcwd(here.data(), here.size())) folder = std::string(here.data()) + "/" + folder;
  }
  folder = CleanPathBytes(folder);
  if (folder.back() != '/') folder += '/';
  return folder;
}

// A side-file name of a document as a name of its own: a relative one taken from the document's
// folder. A name that would not fit the record stays as it is.
std::string DocumentSideFile(const std::string& Folder, const std::string& Name) {
  const std::string full = CleanPathBytes(Folder + Name);
  return full.size() <= MaxEntryName ? full : Name;
}

// Whether Name is a side file the program wrote for one of Documents other than Target: it lies
// in that document's folder and is named after it, as the writer names side files (the
// document's name, "I" or "S" or nothing, a number, an extension; at least one of tag and
// number).
bool IsEarlierSideFile(const std::string& Name, const std::string& Target, const std::vector<std::string>& Documents) {
  const std::string folder = AbsoluteFolderOf(Name);
  std::string stem = ExtractFileName(Name);
  stem = stem.substr(0, stem.size() - ExtractFileExt(stem).size());
  for (const std::string& doc : Documents) {
    if (doc == Target || SameFile(doc, Target) || AbsoluteFolderOf(doc) != folder) continue;
    std::string base = ExtractFileName(doc);
    base = base.substr(0, base.size() - ExtractFileExt(base).size());
    if (base.empty() || stem.size() <= base.size() || stem.compare(0, base.size(), base) != 0) continue;
    std::string rest = stem.substr(base.size());
    if (rest[0] == 'I' || rest[0] == 'S') rest.erase(0, 1);
    if (std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; })) return true;
  }
  return false;
}

// Where the side file of image object Index comes from when the page is saved in FileName (a
// save when Commit, a recovery copy otherwise): a copy of the file of an earlier document of the
// page (the object may hold its picture at a smaller size), a copy of the program's own file of an
// object without a picture, its picture written afresh (an object without a file, one whose file
// is the program's own, and one whose file no longer holds the picture the page shows: deleted,
// moved or rewritten since it was read), or none (the object keeps the file it names). An object
// whose picture was never read from its file (a missing file the user chose to keep, shown blank)
// keeps its name.
enum class TSideFileSource { None, EarlierDocumentsFile, OwnFile, Picture };

TSideFileSource SideFileSourceOf(const TForm1& Form, int Index, const std::string& FileName, bool Commit) {
  const std::string name = Form.ImageRecs[size_t(Index)].Name();
  const TSizeChangedImage* image = Form.Images[size_t(Index)];
  const TGraphic* g = image ? image->Picture.Graphic() : nullptr;
  const bool hasPicture = g && !g->Empty();
  if (name.empty()) return hasPicture ? TSideFileSource::Picture : TSideFileSource::None;
  if (hasPicture && FileHoldsPicture(name, g->Source) == TFileHolds::Other) return TSideFileSource::Picture;
  if (!FileExists(name)) return TSideFileSource::None;
  if (Commit && IsEarlierSideFile(name, FileName, Form.PageDocuments)) return TSideFileSource::EarlierDocumentsFile;
  if (!TForm1::IsProgramOwnFile(name)) return TSideFileSource::None;
  return hasPicture ? TSideFileSource::Picture : TSideFileSource::OwnFile;
}

// The format a picture's side file is written in, as its extension: an old-style metafile is a
// ".wmf", a GIF a ".gif" while LZW-coded GIF may be written and a ".zqg" otherwise. A bitmap with
// see-through pixels of its own (a turned or reduced PNG) is a ".png", whose tRNS chunk keeps them
// (a ".bmp" when it cannot be made one).
std::string SideFileExtension(const TGraphic& G) {
  if (auto* m = dynamic_cast<const TMetafile*>(&G)) return m->Enhanced ? ".emf" : ".wmf";
  if (dynamic_cast<const TPNGImage*>(&G)) return ".png";
  if (dynamic_cast<const TBitmap*>(&G)) return G.OwnTransparentColor != clNone ? ".png" : ".bmp";
  if (dynamic_cast<const TZQVGif*>(&G)) return GifLzwAllowed() ? ".gif" : ".zqg";
  if (dynamic_cast<const TJPEGImage*>(&G)) return ".jpg";
  for (const TGraphicFormat& f : RegisteredFileFormats()) {
    const std::unique_ptr<TGraphic> probe = f.Create ? f.Create() : nullptr;
    const TGraphic* made = probe.get();
    if (made && typeid(*made) == typeid(G)) return LowerCase(f.Extension);
  }
  return ".bmp";
}

// The stem of a document's side files: the document's name without its extension.
std::string SideFileStem(const std::string& FileName) {
  const std::string base = ExtractFileName(FileName);
  return base.substr(0, base.size() - ExtractFileExt(base).size());
}

// The side files one save writes. Each is written whole into a temporary file beside its name (a
// new file, never written through a link); none takes its name before the document is complete,
// and then all take theirs right before the document takes its own. A save that fails leaves none
// of them, and one that is killed leaves only temporary files, which the next save or open in the
// folder removes.
class TSideFiles {
public:
  // Every file of the set gets the permission bits Mode.
  explicit TSideFiles(unsigned Mode) : Mode(Mode) {}
  TSideFiles(const TSideFiles&) = delete;
  TSideFiles& operator=(const TSideFiles&) = delete;
  // Files that did not take their names go with the set.
  ~TSideFiles() {
    for (auto& f : Files) f->Discard();
  }
  void Write(const std::string& Name, const std::vector<uint8_t>& Bytes) {
    auto f = std::make_unique<TFileStream>(Name, fmCreateNoFollow);
    f->SetFinalMode(Mode);
    f->WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
    Files.push_back(std::move(f));
  }
  // Every file complete on the disk first, then each under its name, right before the document
  // takes its own. The folder, which holds them and the document, is synced once, by the
  // document's naming after theirs: a folder sync between their names and the document's was the
  // longest moment in which a killed save left pictures that no document names.
  void Name() {
    for (auto& f : Files) f->Complete();
    for (auto& f : Files) {
      f->Commit(false);
      Named.push_back(f->FileName());
    }
  }
  // The save did not complete: the files that took their names go, and so do the others.
  void Drop() {
    for (const std::string& n : Named) DeleteFile(n);
    Named.clear();
    for (auto& f : Files) f->Discard();
    Files.clear();
  }

private:
  unsigned Mode;
  std::vector<std::unique_ptr<TFileStream>> Files;
  std::vector<std::string> Named;
};

// One of the program's own questions before a save: No is answer enough (no message follows it)
// and the save does not happen.
bool AskBeforeSave(const std::string& Question) {
  return MessageDlg(Question, mtWarning, mbYes | mbNo, 310) == mrYes;
}

// What a text file leaves out of the page, in the words of the question before a save that would
// write its text alone: its shapes and pictures (shapes, pictures, pastes, image objects), and the
// look its text has beyond plain text (a font, style, size, script, colour or spacing of a
// character other than plain text gives it, FirstCellBeyondPlainText). Empty when the text file
// holds all the page shows. Every save to a text file passes here, whatever its door.
std::string WhatATextFileLeavesOut(const TForm1& Form) {
  const bool drawn =
      (Figures && Figures->Count() > 0) || Form.PictureCount > 0 || Form.PasteCount > 0 || Form.ImageCount > 0;
  const bool formatted = Form.FirstCellBeyondPlainText() != 0;
  const std::string look = "the fonts, styles, sizes, scripts, colours and spacing of its text";
  if (drawn && formatted) return "its shapes and pictures, nor " + look;
  if (drawn) return "its shapes and pictures";
  if (formatted) return look;
  return {};
}

int32_t RoundHalfEven(long double v) {
  const long double r = std::nearbyintl(v);
  return int32_t(std::clamp<long double>(r, INT32_MIN, INT32_MAX));
}
}  // namespace

void TForm1::WireFileCommands() {
  // The eight Reopen items take their names from the page settings; an empty one is hidden.
  const QList<QAction*> items = Reopen1->actions();
  try {
    TZQVIniFile ini(PageIniName);
    for (int i = 0; i < std::min<int>(8, int(items.size())); ++i)
      SetRecentFileItem(items[i], ini.ReadString("RecentFiles", RecentFileKeys[i], ""));
  } catch (...) {
    // No settings yet: the list starts empty.
  }
  std::set<std::string> folders;
  for (QAction* a : items) {
    a->setVisible(!a->text().isEmpty());
    a->setProperty("Command", "FirstFileClick");
    if (!a->text().isEmpty()) folders.insert(ExtractFilePath(a->text().toStdString()));
  }
  // What killed saves left in the folders of the recent documents goes (a Save As to a new name
  // that never completed left a temporary file beside no document).
  for (const std::string& folder : folders)
    if (!folder.empty()) RemoveStaleTempFilesIn(folder);
}

std::string TForm1::LastDocumentFolder() {
  std::string folder;
  try {
    TZQVIniFile ini(PageIniName);
    folder = ini.ReadString("General", "OpenFileDir", "");
  } catch (...) {
    // No settings: the documents folder.
  }
  // A folder that has gone since is no start either.
  if (folder.empty() || !DirectoryExists(folder)) return DocumentsFolder();
  if (folder.back() != '/') folder += '/';
  return folder;
}

void TForm1::SetLastDocumentFolder(const std::string& FileName) {
  try {
    TZQVIniFile ini(PageIniName);
    ini.WriteString("General", "OpenFileDir", ExtractFilePath(FileName));
    ini.UpdateFile();
  } catch (...) {
    // The folder is only a convenience for the next dialog.
  }
}

// ---------------------------------------------------------------- saving

bool TForm1::_SaveClick(QObject* Sender) {
  bool saved = false;
  // A page whose file has gone is saved through the Save As dialog rather than not at all.
  if (DocFileName.empty() || Sender == _SaveAs || !FileExists(DocFileName) || DocFileName.size() <= 1) {
    // The dialog proposes the document's own name in its own folder; a page without a file is
    // "Untitled.zqv" in the last document folder.
    const std::string folder = ExtractFilePath(DocFileName);
    const std::string proposal = DocFileName.empty() ? LastDocumentFolder() + "Untitled.zqv"
                                 : !folder.empty() && DirectoryExists(folder)
                                     ? DocFileName
                                     : LastDocumentFolder() + ExtractFileName(DocFileName);
    const std::string name = AskDocumentSaveName(this, proposal);
    if (!name.empty()) {
      saved = SaveFile(Sender, name);
      // The page takes the name only once it was saved under it.
      if (saved) {
        SetDocumentFileName(name);
        AddRecentFile(name, PageIniName, Reopen1);
        SetLastDocumentFolder(name);
      }
    }
  } else {
    saved = SaveFile(Sender, DocFileName);
    if (saved) {
      AddRecentFile(DocFileName, PageIniName, Reopen1);
      SetLastDocumentFolder(DocFileName);
    }
  }
  if (MainImage && tbText->Down()) SetCaretPosition(this, 0, 0);
  return saved;
}

std::string TForm1::UniqueImageFileName(const std::string& Name, int Start) {
  if (!NameInUse(Name)) return Name;
  const std::string folder = ExtractFilePath(Name), ext = ExtractFileExt(Name);
  std::string base = ExtractFileName(Name);
  base = base.substr(0, base.size() - ext.size());
  for (int k = Start + 1;; ++k) {
    const std::string candidate = folder + base + std::to_string(k) + ext;
    if (!NameInUse(candidate)) return candidate;
  }
}

void TForm1::SaveImageObjectFiles(QObject*, const std::string& FileName, const TSideFileWriter& Write) {
  const std::string folder = ExtractFilePath(FileName);
  const std::string base = SideFileStem(FileName);
  for (int i = 0; i < ImageCount; ++i) {
    TSizeChangedImage* image = Images[size_t(i)];
    TGraphic* g = image ? image->Picture.Graphic() : nullptr;
    if (!g || g->Empty()) continue;
    TImageObjectRec& rec = ImageRecs[size_t(i)];
    if (rec.Name().empty()) {
      std::string ext = SideFileExtension(*g);
      std::unique_ptr<TGraphic> asPng;
      if (ext == ".png" && !dynamic_cast<TPNGImage*>(g) && !(asPng = ConvertGraphic(g, ".png"))) ext = ".bmp";
      const std::string name = FreeSideFileName(folder, base, "I", true, i + 1, ext,
                                                [&](const std::string& n) { return ImageFileNameInUse(n); });
      TMemoryStream bytes;
      (asPng ? asPng.get() : g)->SaveToStream(bytes);
      Write(name, bytes.Data);
      rec.SetName(name);
    }
  }
}

bool TForm1::SideFilesMayWriteLess(const std::string& FileName) {
  const std::string folder = ExtractFilePath(FileName);
  const std::string base = SideFileStem(FileName);
  for (int i = 0; i < ImageCount; ++i) {
    if (SideFileSourceOf(*this, i, FileName, true) != TSideFileSource::Picture) continue;
    const TGraphic& g = *Images[size_t(i)]->Picture.Graphic();
    const std::string side = FreeSideFileName(folder, base, "I", true, i + 1, SideFileExtension(g),
                                              [&](const std::string& n) { return ImageFileNameInUse(n); });
    // A file gone or changed whose picture the page keeps smaller: the side file can hold only the
    // pixels kept.
    const std::string name = ImageRecs[size_t(i)].Name();
    if (!name.empty() && g.KeptSmaller() &&
        !AskBeforeSave("The file " + name + " no longer holds the picture the page shows: it was deleted, " +
                       "moved or changed since the picture was read. The page keeps the picture at " +
                       std::to_string(g.Width()) + " x " +
                       std::to_string(g.Height()) + " of its " + std::to_string(g.FileWidth) + " x " +
                       std::to_string(g.FileHeight) + " pixels. Save those pixels as " + side + "?"))
      return false;
    if (!MayWriteLess(g, "", side)) return false;
  }
  return true;
}

bool TForm1::MayReplaceDocument(const std::string& FileName) {
  if (!FileExists(FileName)) return true;
  const int mode = FileModeOf(FileName);
  // Read-only by its permission bits (not by the access test, which always passes for root).
  if (mode >= 0 && (mode & 0222) == 0) return ConfirmOverwrite(FileName, "Save");
  const auto ask = AskBeforeSave;
  if (FileOwnerOf(FileName) != int64_t(geteuid()) &&
      !ask("The File: " + FileName + " belongs to another user. Saving makes it your own. Overwrite?"))
    return false;
  if (FileLinkCount(FileName) > 1 &&
      !ask("The File: " + FileName + " has other names (hard links). Saving makes it a file of its own. Overwrite?"))
    return false;
  if (SameFile(FileName, KnownFileName) && !MayReplaceChangedFile(FileName, KnownFileIdentity)) return false;
  return true;
}

void TForm1::WritePageDocument(QObject* Sender, const std::string& FileName, bool Commit) {
  WritePageDocumentOrPayload(Sender, FileName, Commit, nullptr);
}

std::vector<uint8_t> TForm1::PageDocumentPayload(QObject* Sender, const std::string& FileName) {
  std::vector<uint8_t> payload;
  WritePageDocumentOrPayload(Sender, FileName, false, &payload);
  return payload;
}

void TForm1::WritePageDocumentOrPayload(QObject* Sender, const std::string& FileName, bool Commit,
                                        std::vector<uint8_t>* Payload) {
  const std::string folder = ExtractFilePath(FileName);
  const std::string base = SideFileStem(FileName);
  // Files beside the document that this save did not write are left alone, whatever their names
  // (the "P" + number names of an older scheme included): the program writes none of those.
  // Pastes become pictures. A pasted bitmap of this run (its file in the run's temporary folder)
  // gets a side file beside the document under a name no file has; the live tables change only
  // once the document is written, and the temporary files go then. A paste naming any other
  // file (a document's paste, whatever its name) becomes a picture of that file as it is: a
  // document's names never make the program write or delete anything.
  TPictureTable pictures = Pictures;
  TPasteTable pastes = Pastes;
  uint8_t pictureCount = PictureCount;
  std::vector<std::string> converted, written;
  std::vector<std::pair<TPasteRec, TPictureRec>> becamePictures;
  // The side files take the document's permission bits; a recovery copy's are private, as its
  // folder is.
  TSideFiles sides(Commit ? ModeBeside(FileName) : 0600u);
  auto taken = [&](const std::string& n) {
    if (ImageFileNameInUse(n)) return true;
    for (int i = 0; i < pictureCount; ++i)
      if (SameFile(pictures[size_t(i)].Name(), n)) return true;
    return std::find(written.begin(), written.end(), n) != written.end();
  };
  auto copyBeside = [&](const std::string& Source, const std::string& Tag, bool Plain, int First,
                        const std::string& Ext = ".bmp") {
    const std::string side = FreeSideFileName(folder, base, Tag, Plain, First, Ext, taken);
    sides.Write(side, ReadWholeFile(Source));
    written.push_back(side);
    return side;
  };
  // A file of the program's own (this run's temporary folder, a recovery copy) is gone after the
  // run: the document holds a copy of it beside itself, with the file's own extension.
  auto ownFile = [&](const std::string& Name) { return !Name.empty() && IsProgramOwnFile(Name) && FileExists(Name); };
  auto extensionOf = [](const std::string& Name) {
    const std::string ext = LowerCase(ExtractFileExt(Name));
    return ext.empty() ? std::string(".bmp") : ext;
  };
  // A save under a new name: a side file the program wrote for another document the page was
  // opened from or saved as (PageDocuments) is that document's, and goes with it when its files
  // are tidied away. The new document holds its own copy, named after itself, as the first save
  // made one; the earlier document keeps its file. Files the user placed stay linked as they are.
  auto earlierSideFile = [&](const std::string& Name) {
    return Commit && !Name.empty() && IsEarlierSideFile(Name, FileName, PageDocuments) && FileExists(Name);
  };
  for (int i = 0; i < pictureCount; ++i) {
    TPictureRec& pic = pictures[size_t(i)];
    if (ownFile(pic.Name()) || earlierSideFile(pic.Name()))
      pic.SetName(copyBeside(pic.Name(), "", false, i + 1, extensionOf(pic.Name())));
  }
  int kept = 0;
  // A recovery copy keeps the pastes as the page has them, the program's own files copied beside
  // it.
  if (!Commit) {
    for (int k = 0; k < MaxPastes; ++k) {
      TPasteRec& p = pastes[size_t(k)];
      if (!p.NoFile && ownFile(p.Name())) p.SetName(copyBeside(p.Name(), "S", true, k + 1));
    }
    kept = PasteCount;
  }
  for (int k = 0; Commit && k < MaxPastes; ++k) {
    TPasteRec& p = pastes[size_t(k)];
    const std::string name = p.Name();
    if (name.empty() || p.NoFile || !FileExists(name)) continue;
    const bool own = IsProgramOwnFile(name) || earlierSideFile(name);
    if (pictureCount >= MaxPictures - 1) {
      // The picture table is full: the paste stays a paste, with a side file of its own.
      TPasteRec keep = p;
      if (own) keep.SetName(copyBeside(name, "S", true, k + 1));
      p = TPasteRec{};
      pastes[size_t(kept++)] = keep;
      continue;
    }
    std::string target = name;
    if (own) {
      if (IsProgramOwnFile(name)) {
        target = copyBeside(name, "", false, pictureCount);
        converted.push_back(name);
      } else {
        target = copyBeside(name, "", false, pictureCount, extensionOf(name));
      }
    }
    TPictureRec& pic = pictures[size_t(pictureCount)];
    pic = TPictureRec{};
    pic.SetName(target);
    pic.Rect = p.Rect;
    pic.Missing = 0;
    becamePictures.emplace_back(p, pic);
    p = TPasteRec{};
    ++pictureCount;
  }
  // Pastes without a usable file are not saved.
  for (int k = kept; Commit && k < MaxPastes; ++k) pastes[size_t(k)] = TPasteRec{};
  // The image objects' side files: a recovery copy, and a save that does not complete, leave the
  // page's names as they were.
  const TImageRecTable pageImageRecs = ImageRecs;
  struct TUnlessWritten {
    std::function<void()> Undo;
    bool Written = false;
    ~TUnlessWritten() {
      if (!Written) Undo();
    }
  } unlessWritten{[&] {
    ImageRecs = pageImageRecs;
    sides.Drop();
  }};
  // An image object whose file is the program's own is written again from its picture beside the
  // document (one without a picture keeps a copy of its file).
  for (int i = 0; i < ImageCount; ++i) {
    TImageObjectRec& rec = ImageRecs[size_t(i)];
    switch (SideFileSourceOf(*this, i, FileName, Commit)) {
      case TSideFileSource::EarlierDocumentsFile:
        rec.SetName(copyBeside(rec.Name(), "I", true, i + 1, extensionOf(rec.Name())));
        break;
      case TSideFileSource::OwnFile:
        rec.SetName(copyBeside(rec.Name(), "I", false, i + 1, extensionOf(rec.Name())));
        break;
      case TSideFileSource::Picture: rec.SetName(""); break;
      case TSideFileSource::None: break;
    }
  }
  // The pictures written as side files, by name: once the document is written, each object's
  // picture is its side file's (a later save finds the file holding it).
  std::map<std::string, std::pair<int64_t, uint64_t>> pictureSides;
  SaveImageObjectFiles(Sender, FileName, [&](const std::string& Name, const std::vector<uint8_t>& Bytes) {
    sides.Write(Name, Bytes);
    pictureSides[Name] = {int64_t(Bytes.size()), DigestOf(Bytes.data(), Bytes.size())};
  });
  // The record. The text keeps every cell's size within what the record holds.
  static_assert(MaxDocumentFontSize == MostCellFontSize);
  auto doc = std::make_unique<TDocument>();
  for (int i = 0; i < CellCount; ++i) {
    TDocumentCell& c = doc->Cells[size_t(i)];
    if (const TMyFont* f = CharFonts[size_t(i)].get()) {
      c.FontName = f->Name;
      c.Style = f->Style & 0x0F;
      c.Charset = f->Charset;
      c.Size = uint16_t(std::clamp(f->Size(), 0, int(MaxDocumentFontSize)));
      c.Color = uint32_t(f->Color);
    }
    c.Front = CharZOrder[size_t(i)];
    c.Offset = CharOffsets[size_t(i)];
    c.Position = CharPositions[size_t(i)];
    c.Code = CharCodes[size_t(i)];
  }
  if (MainFontDlg) {
    const TFont& mf = MainFontDlg->GetMainFont();
    doc->MainFont = {uint32_t(mf.Color),       mf.Name,    uint16_t(std::clamp(mf.Size(), 1, 1638)),
                     uint8_t(mf.Style & 0x0F), mf.Charset, MainFontDlg->ScriptPercent,
                     MainFontDlg->CustomOffset};
    doc->MainFontSize = uint16_t(std::clamp(MainFontDlg->SpinEdit1->Value(), 0.0, 65535.0));
    doc->FontComboText = MainFontDlg->FontCombo->currentText().toStdString();
    doc->CharsetText = MainFontDlg->Charsets->currentText().toStdString();
  }
  doc->PictureTable = pictures;
  doc->PasteTable = pastes;
  doc->PictureCount = pictureCount;
  doc->PasteCount = uint8_t(kept);
  doc->LineHeight = LineHeight;
  doc->CurrentI = int16_t(CurrentI);
  doc->CaretY = uint16_t(CaretY);
  doc->MetricFlag = Figures && Figures->Metric ? 1 : 0;
  if (PageSetupDialog) {
    // The page's paper and margins, not what the dialog (open, or closed by its close box) holds
    // unapplied.
    const TPageSetupDialog::TSavedSetup setup = PageSetupDialog->SetupToSave(doc->MetricFlag != 0);
    doc->LeftMargin = setup.Left;
    doc->TopMargin = setup.Top;
    doc->BottomMargin = setup.Bottom;
    doc->RightMargin = setup.Right;
    doc->PageStyle = setup.Style;
  }
  doc->SavedPixelsPerInch = uint32_t(ScreenPixelsPerInch());
  doc->ImageCount = ImageCount;
  for (int i = 0; i < ImageCount; ++i)
    if (Images[size_t(i)]) {
      // The records hold page pixels: the controls are children of the page image.
      ImageRecs[size_t(i)].Rect = TStoredRect::From(ImageObjectRect(i));
    }
  doc->ImageRecs = ImageRecs;
  // A recovery copy names the files it holds relative to itself: it comes back whole wherever its
  // folder is, and whatever reads it.
  if (!Commit) {
    const auto relative = [&](auto& Record) {
      const std::string n = Record.Name();
      if (n.size() > folder.size() && n.compare(0, folder.size(), folder) == 0 && n.find('/', folder.size()) == std::string::npos)
        Record.SetName(n.substr(folder.size()));
    };
    for (auto& r : doc->PictureTable) relative(r);
    for (auto& r : doc->PasteTable) relative(r);
    for (auto& r : doc->ImageRecs) relative(r);
  }
  if (Figures) {
    TMemoryStream shapes;
    Figures->SaveToStream(shapes);
    doc->Shapes = std::move(shapes.Data);
  }
  std::vector<uint8_t> payload = BuildDocumentPayload(*doc);
  doc.reset();
  // The payload alone: the side files go and the page's records stay as they were, as after a
  // save that did not complete.
  if (Payload) {
    *Payload = std::move(payload);
    return;
  }
  WriteDocumentFile(FileName, payload, *Compress1, [&] { sides.Name(); });
  unlessWritten.Written = true;
  if (!Commit) {
    ImageRecs = pageImageRecs;
    return;
  }
  for (int i = 0; i < ImageCount; ++i) {
    const auto side = pictureSides.find(ImageRecs[size_t(i)].Name());
    TGraphic* g = Images[size_t(i)] ? Images[size_t(i)]->Picture.Graphic() : nullptr;
    if (side == pictureSides.end() || !g) continue;
    g->Source = WrittenPictureSource(side->first, side->second.first, side->second.second);
    // The side file holds the pixels the page kept of a picture whose file went: they are the
    // picture now.
    if (g->KeptSmaller()) {
      g->FileWidth = g->FileHeight = 0;
      g->MostDecodedPixels = 0;
    }
  }
  // Written: the tables as saved become the page's.
  Pictures = pictures;
  Pastes = pastes;
  PictureCount = pictureCount;
  PasteCount = uint8_t(kept);
  PastesBecamePictures(becamePictures);
  for (const std::string& name : converted)
    if (IsProcessFile(name)) DeleteFile(name);
}

bool TForm1::SaveFile(QObject* Sender, const std::string& FileName) {
  const std::string ext = LowerCase(ExtractFileExt(FileName));
  // A page that holds more than its text (shapes, pictures, formatted text): saving it as its text
  // alone asks first, at every save to a text file (the page's own or another, whatever the door).
  const std::string leftOut = ext == ".txt" ? WhatATextFileLeavesOut(*this) : std::string();
  if (!leftOut.empty() && !AskBeforeSave("The File: " + FileName + " is a text file: it keeps only the text of the " +
                                         "page, not " + leftOut + ". Save the text alone?"))
    return false;
  if ((ext == ".txt" || ext == ".zqv") && !MayReplaceDocument(FileName)) return false;
  // A side file that cannot hold all its picture's file held (alpha, depth) is named first: No
  // writes nothing and the page stays marked.
  if (ext == ".zqv" && !SideFilesMayWriteLess(FileName)) return false;
  EndTypingRun();
  if (ext == ".txt") {
    try {
      const std::string pageText = PageTextAsUtf8(*this);
      std::string text = pageText;
      const bool opened = SameFile(FileName, TextAsOpened.FileName);
      bool asUtf8 = false;
      // The line ends after the last character, as many as the page holds; when nothing says how
      // many, the file's, and the page stays marked.
      const int measured = opened ? LineEndsAfterText(*this, TextAsOpened) : -1;
      const int lineEnds = measured >= 0 ? measured : TextAsOpened.EndingLineEnds;
      if (opened && text == TextAsOpened.PageText && lineEnds == TextAsOpened.EndingLineEnds) {
        // The page as it was opened from this file: the file's own bytes.
        text.assign(TextAsOpened.Bytes.begin(), TextAsOpened.Bytes.end());
      } else if (opened) {
        // Changed: the page's lines in the file's own form.
        TTextAsOpened form = TextAsOpened;
        form.EndingLineEnds = lineEnds;
        bool encodable = true;
        text = PageTextInFileForm(*this, form, encodable);
        if (!encodable) {
          if (!AskBeforeSave("The File: " + FileName + " was read as Windows-1252 text, which cannot hold every " +
                             "character of the page. Save it as UTF-8 text?"))
            return false;
          form.Windows1252 = false;
          text = PageTextInFileForm(*this, form, encodable);
          asUtf8 = true;
        }
      }
      WriteFileAtomically(FileName, text.data(), text.size());
      KnownFileName = FileName;
      KnownFileIdentity = FileIdentityOf(FileName);
      DeletePendingImageFiles(FileName);
      if (opened) {
        // The file now holds this page text as these bytes (UTF-8 from now on when the user chose it).
        TextAsOpened.Bytes.assign(text.begin(), text.end());
        TextAsOpened.PageText = pageText;
        if (asUtf8) TextAsOpened.Windows1252 = false;
        // The page as the file now gives it. A page whose line ends after the last character
        // could not be counted keeps the record it was measured against, and its mark.
        if (measured >= 0) {
          TextAsOpened.EndingLineEnds = measured;
          TextAsOpened.Cells = TextCellsOf(*this);
          TextAsOpened.LastCell = LastTextCell();
        }
        // A page that is its text file and nothing more is saved: no question at New, Close or
        // Exit, no recovery copy. Shapes, pictures or formatting the text file leaves out keep it
        // marked.
        if (measured >= 0 && leftOut.empty()) {
          FileModified = false;
          Modified = false;
          RemoveRecoveryCopy();
        }
      }
      return true;
    } catch (const EDiskFull&) {
      ShowMessage(DiskFullMessage(FileName));
      return false;
    } catch (const std::exception& e) {
      ShowMessage(std::string("Unable to create file stream due to \r") + e.what());
      return false;
    }
  }
  if (ext != ".zqv") {
    ShowMessage(UnsavableExtensionText(FileName));
    return false;
  }
  if (FileName.empty()) return false;
  FileBusy = true;
  bool saved = false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    ProcessMessages();
    // What killed saves left in the folder (temporary side files and documents) goes first.
    RemoveStaleTempFilesIn(ExtractFilePath(FileName));
    // A document is not written that its reader would leave figures out of.
    if (Figures) Figures->RefuseFiguresBeyondBounds();
    WritePageDocument(Sender, FileName, true);
    KnownFileName = FileName;
    KnownFileIdentity = FileIdentityOf(FileName);
    FileModified = false;
    Modified = false;
    saved = true;
    // The work is in its document: a recovery copy kept for it is no longer needed, nor the files
    // of deleted image objects that the user chose to delete and the document no longer names.
    RemoveRecoveryCopy();
    DeletePendingImageFiles(FileName);
  } catch (const std::bad_alloc&) {
    ShowMessage(OutOfMemoryText);
  } catch (const EDiskFull&) {
    ShowMessage(DiskFullMessage(FileName));
  } catch (const EFCreateError& e) {
    ShowMessage(std::string("Unable to create file stream due to \r") + e.what());
  } catch (const EZQVCadBeyondBounds& e) {
    ShowMessage("The file " + FileName + " was not saved.\r" + e.what());
  } catch (const std::exception& e) {
    ShowMessage("Error No: " + std::string(e.what()) + " occurred while trying to " + "save " + FileName +
                "\rIf the problem persists please report it to " + SupportAddress);
  }
  QApplication::restoreOverrideCursor();
  FileBusy = false;
  return saved;
}

bool TForm1::Close1Click(QObject*) {
  const std::string prompt =
      DocFileName.empty() ? std::string("Save Changes to untitled ?") : "Save changes to " + DocFileName + " ?";
  if (DocumentNeedsSave() || Modified) {
    // Escape or the close box: nothing happens (No would empty the page).
    const TModalResult answer = MessageDlg(prompt, mtConfirmation, mbYes | mbNo | mbNoLosesWork, 310);
    if (answer == mrCancel || (answer == mrYes && !_SaveClick(_Save))) return false;
  }
  if (DocFileName.empty() && !Modified) return true;
  if (!DocFileName.empty()) {
    const QList<QAction*> items = Reopen1->actions();
    if (items.isEmpty() || RecentFileOf(items[0]) != DocFileName) {
      AddRecentFile(DocFileName, PageIniName, Reopen1);
      SetLastDocumentFolder(DocFileName);
    }
  }
  if (DocFileName.empty()) return true;
  if (MainImage) MainImage->setEnabled(false);
  PageDisabled = true;
  SetDocumentFileName("");
  // The temporary paste files of this page go with it.
  for (const TPasteRec& p : Pastes)
    if (IsProcessFile(p.Name())) DeleteFile(p.Name());
  // Closing empties the page as New does: no undo step (the undo is reset with it).
  TChangeScope closing(TChangeKind::New);
  ClearDocument(this);
  // An open Page Settings follows the emptied page, as it follows a new one.
  if (PageSetupDialog) PageSetupDialog->PageEmptied(1);
  FillCanvas();
  ResetUndo();
  if (MainImage) {
    MainImage->ComposedWhole();
    MainImage->ComposedBitmap().Image().fill(QApplication::palette().color(QPalette::Button));
    MainImage->Invalidate();
  }
  FileModified = false;
  Modified = false;
  if (MainImage) MainImage->setEnabled(true);
  return true;
}

// ---------------------------------------------------------------- opening

bool TForm1::AskSaveChanges(QObject*, const std::string& Text) {
  const TModalResult r = MessageDlg(Text, mtConfirmation, mbYesNoCancel, 310);
  if (r == mrCancel) return false;
  if (r == mrYes) return _SaveClick(_Save);
  return true;
}

void TForm1::_OpenClick(QObject* Sender) {
  ToolPanel1->setEnabled(false);
  ProcessMessages();
  bool go = true;
  if (Modified || DocumentNeedsSave())
    go = AskSaveChanges(Sender, "Your changes have not been saved. Would you like to save them");
  if (go) {
    const std::string name = AskOpenFileName(this, "Korvalis V Open: *.ZQV,*.TXT", LastDocumentFolder());
    if (!name.empty()) {
      if (!DocFileName.empty()) AddRecentFile(DocFileName, PageIniName, Reopen1);
      // Answered above: the reader does not ask again.
      const bool modified = Modified, fileModified = FileModified;
      Modified = FileModified = false;
      const bool text = SameText(ExtractFileExt(name), ".txt");
      bool whole = false;
      const bool ok = text ? OpenASCIIFile(Sender, name, &whole) : Open_File(Sender, name);
      if (ok) {
        // A page that holds only part of the file is not that file: it stays untitled, so that
        // Save asks for a name instead of writing the part over the whole.
        if (text && whole) {
          SetDocumentFileName(name);
          KnownFileName = name;
          KnownFileIdentity = FileIdentityOf(name);
        } else if (text) {
          ShowMessage("The page could not hold all of the text of " + name +
                      ". It stays untitled, so that saving it does not replace the file.");
        }
        SetLastDocumentFolder(name);
        AddRecentFile(name, PageIniName, Reopen1);
      } else if (PageUntouchedByOpen) {
        // The file was refused before anything of the page changed: the page stays as it was.
        Modified = modified;
        FileModified = fileModified;
      } else {
        ShowMessage("Unable to open file " + name + " Creating new workspace, please wait");
        NewFile(Sender);
      }
    }
  }
  ToolPanel1->setEnabled(true);
}

void TForm1::FirstFileClick(QObject* Sender) {
  ToolPanel1->setEnabled(false);
  auto* item = qobject_cast<QAction*>(Sender);
  std::string name = item ? RecentFileOf(item) : std::string();
  auto open = [&](const std::string& n) {
    const bool ok = SameText(ExtractFileExt(n), ".txt") ? OpenASCIIFile(Sender, n) : Open_File(Sender, n);
    if (ok) {
      SetLastDocumentFolder(n);
      AddRecentFile(n, PageIniName, Reopen1);
    }
  };
  if (!name.empty() && FileExists(name)) {
    open(name);
  } else if (!name.empty()) {
    if (MessageDlg("The File: " + name + " is missing or not in " + "\r" +
                       "the specified directory. Would you like to try and find it?",
                   mtInformation, mbYes | mbNo, 310) == mrYes) {
      try {
        const std::string found = AskOpenFileName(this, "Korvalis V Open: *.ZQV,*.TXT", LastDocumentFolder());
        if (!found.empty()) {
          open(found);
          SetCaretPosition(this, 0, 0);
        }
      } catch (...) {
        ShowMessage("The Open file dialog failed to execute. Sorry :-(");
      }
    }
  }
  ToolPanel1->setEnabled(true);
}

void TForm1::RescaleOffsets(int32_t FileDpi, int32_t ScreenDpi) {
  if (FileDpi == 0 || ScreenDpi == 0 || FileDpi == ScreenDpi) return;
  const long double f = static_cast<long double>(ScreenDpi) / FileDpi;
  for (int32_t& o : CharOffsets)
    if (o != 0) o = RoundHalfEven(o * f);
}

void TForm1::RescalePictureRects(int32_t FileDpi, int32_t ScreenDpi, int32_t LastIndex, TPictureTable& Table) {
  if (FileDpi == 0 || ScreenDpi == 0 || FileDpi == ScreenDpi) return;
  const long double f = static_cast<long double>(ScreenDpi) / FileDpi;
  for (int i = 0; i <= std::min(LastIndex, MaxPictures - 1); ++i) {
    TRect r = Table[size_t(i)].Rect.ToRect();
    ::ScaleRect(r, f);
    Table[size_t(i)].Rect = TStoredRect::From(r);
  }
}

namespace {
// The decoding of an image-object file that is kept: its pixels (a JPEG file's as a bitmap).
// It is kept at the size its objects are drawn at, within the page's budget, judged when the
// decoder is made (before any decoding, on the window's thread). Wanted, for a file no object
// draws yet, is the most it may keep.
TKeptPictures::TDecoder ImageObjectDecoder(TForm1* Form, const std::string& Name, int64_t Wanted = 0) {
  const int64_t most = Form->PixelsWithinBudget(Name, Wanted > 0 ? Wanted : Form->WantedPixels(Name));
  return [Form, Name, most](TStream& Stream) -> std::unique_ptr<TGraphic> {
    if (most <= 0) throw EOutOfMemory(TPagePart::LeftOutText());
    std::unique_ptr<TGraphic> decoded = TForm1::NewImageObjectGraphic(Name);
    decoded->MostDecodedPixels = most;
    LoadPictureFrom(*decoded, Stream);
    if (auto* j = dynamic_cast<TJPEGImage*>(decoded.get())) decoded = Form->JpegAsBitmap(*j);
    KeepDrawable(*decoded);
    return decoded;
  };
}
}  // namespace

std::unique_ptr<TGraphic> TForm1::KeptImageObjectCopy(const std::string& Name) {
  std::unique_ptr<TGraphic> g = CopyOfGraphic(KeptImageObjects.Get(Name, ImageObjectDecoder(this, Name)));
  if (!g) throw EReadError(KeptImageObjects.Problem(Name));
  return g;
}

std::unique_ptr<TGraphic> TForm1::SharedImageObjectPicture(const std::string& Name, int64_t Wanted) {
  const TGraphic* decoded = KeptImageObjects.Get(Name, ImageObjectDecoder(this, Name, Wanted));
  // Kept for other objects at a size far from this one's (a load decodes before the object has its
  // rectangle, an open wants what its objects draw): decoded again at this size, once.
  const int64_t most = PixelsWithinBudget(Name, Wanted > 0 ? Wanted : WantedPixels(Name));
  if (decoded && most > 0 &&
      ((decoded->MostDecodedPixels > most && int64_t(decoded->Width()) * decoded->Height() > 2 * most) ||
       (decoded->KeptSmaller() && decoded->MostDecodedPixels * 2 <= most))) {
    KeptImageObjects.Drop(Name);
    decoded = KeptImageObjects.Get(Name, ImageObjectDecoder(this, Name, Wanted));
  }
  std::unique_ptr<TGraphic> g = CopyOfGraphic(decoded);
  if (!g) throw EReadError(KeptImageObjects.Problem(Name));
  return g;
}

bool TForm1::LoadImageObjectFiles(QObject*) {
  bool dropped = false;
  std::vector<std::string> kept;
  for (int i = 0; i < ImageCount; ++i) {
    TImageObjectRec& rec = ImageRecs[size_t(i)];
    const TRect r = rec.Rect.ToRect();
    delete Images[size_t(i)];
    Images[size_t(i)] = nullptr;
    CreateImageObject(i, r.Left, r.Top, r.Width(), r.Height(), false, true);
    TSizeChangedImage* image = Images[size_t(i)];
    std::string name = rec.Name();
    if (name.empty()) continue;
    // A missing file is offered to be found or replaced, or removed from the page, unless the
    // user chose to keep all the missing files of the document.
    const bool ignored = !FileExists(name) && IgnoredMissingFiles.count(name);
    switch (ignored ? 2 : LocateMissingPicture(name, 255)) {
      case 1:
        // Dropped: no file and no picture; the reader removes the object afterwards.
        rec.SetName("");
        image->Picture.SetGraphic(nullptr);
        dropped = true;
        continue;
      case 2: {
        // Ignored: the object keeps its place and its file name with a blank picture, drawn as
        // nothing.
        auto blank = std::make_unique<TBitmap>(std::max(1, r.Width()), std::max(1, r.Height()), pf24bit);
        blank->Canvas().Brush.Color = clWhite;
        blank->Canvas().FillRect(TRect(0, 0, blank->Width(), blank->Height()));
        blank->Transparent = true;
        image->Picture.SetGraphic(std::move(blank));
        continue;
      }
      default:
        if (name != rec.Name()) rec.SetName(name);
        break;
    }
    std::unique_ptr<TGraphic> g = NewImageObjectGraphic(name);
    try {
      if (!g) throw EInvalidGraphic("Unknown picture format");
      if (!FileExists(name)) throw EFOpenError("Cannot open file " + name);
      // Every kind of picture (a JPEG file's as a bitmap): the decoding of an unchanged file is kept,
      // within the page's budget and counted in it, and each object holds a copy that shares its
      // pixels (a GIF's frames, a bitmap's image).
      kept.push_back(name);
      image->Picture.SetGraphic(SharedImageObjectPicture(name));
      image->Transparent = false;
    } catch (const std::exception& e) {
      // The object keeps its record (and so its file name) with an empty picture; the files that
      // did not load are named together, with their reasons, once the page is composed.
      NoteUnloadedPicture(name, e.what());
    }
  }
  // The kept decodings are those of this document's image objects.
  KeptImageObjects.KeepOnly(kept);
  return dropped;
}

void TForm1::RemoveDroppedImageObjects() {
  // The objects the user chose to drop while the document was read: no file and no picture. An
  // object whose file exists but could not be read keeps its entry, so its file stays referred to.
  for (int i = 0; i < ImageCount;) {
    TSizeChangedImage* image = Images[size_t(i)];
    const bool gone = ImageRecs[size_t(i)].Name().empty() && (!image || !image->Picture.Graphic());
    if (!gone) {
      ++i;
      continue;
    }
    if (aDrag && aDrag->Image() == image) DeselectImage(this, false);
    delete image;
    Images[size_t(i)] = nullptr;
    RemoveImageObjectEntry({ImageRecs, Images, ImageCount, SelectedImage}, i);
  }
  for (int i = 0; i < ImageCount; ++i)
    if (Images[size_t(i)]) Images[size_t(i)]->setProperty("Tag", i);
}

bool TForm1::Open_File(QObject* Sender, const std::string& FileName) {
  PageUntouchedByOpen = true;
  // Putting a document on the page is no undo step (the undo starts afresh with it).
  TChangeScope load(TChangeKind::Load);
  if ((Modified || DocumentNeedsSave()) &&
      !AskSaveChanges(Sender, "Your changes to: " + (DocFileName.empty() ? std::string("Untitled") : DocFileName) +
                                  ". Have not been saved. Would you like to save them"))
    return false;
  FileBusy = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool result = false;
  const int screenDpi = ScreenPixelsPerInch();
  auto doc = std::make_unique<TDocument>();
  TDocReadResult read;
  TFileIdentity identity;
  // Temporary files that killed runs left beside the document and in its folder go.
  RemoveStaleTempFilesBeside(FileName);
  RemoveStaleTempFilesIn(ExtractFilePath(FileName));
  std::vector<uint8_t> raw;
  std::string readError;  // the system's text for a file that could not be read
  UnloadedPictures.clear();
  try {
    raw = ReadWholeFile(FileName, int64_t(MaxDocumentPayload) + 1024);
    identity = FileIdentityOf(FileName);
    read = ReadDocumentBytes(raw, *Compress1, *doc);
    // The shapes are part of the document: shapes the engine would refuse make it damaged, found
    // before the page changes.
    if (read.Status == TDocReadStatus::Ok && doc->Version >= 5 &&
        !ShapesStreamReadable(doc->Shapes.data(), doc->Shapes.size())) {
      read.Status = TDocReadStatus::Damaged;
      read.Detail = "shapes";
    }
  } catch (const std::bad_alloc&) {
    read.Status = TDocReadStatus::Damaged;
    ShowMessage(OutOfMemoryText);
  } catch (const std::exception& e) {
    read.Status = TDocReadStatus::Damaged;
    readError = e.what();
  }
  const std::string shortName = ExtractFileName(FileName);
  // What is wrong with a damaged document: the reader's finding, or the system's text.
  const std::string problem = DocumentProblemText(read);
  const std::string damage = !problem.empty() ? "The file is damaged: " + problem + "." : readError;
  switch (read.Status) {
    case TDocReadStatus::Ok: break;
    case TDocReadStatus::Empty: ShowMessage("Invalid File: " + FileName + " is empty."); break;
    case TDocReadStatus::BadVersion:
      // The version message is for a document of another version; bytes that are no document at
      // all (a picture renamed, random data) are called what they are.
      if (!read.Signed) {
        ShowMessage("The file " + FileName + " is not a " + "Korvalis V" + " document. Exiting File Open");
        break;
      }
      ShowMessage("    The file " + shortName + " is from an incompatable version of " + "Korvalis V" +
                  "\rPlease report this to " + SupportAddress + " quoting\r\"Program File Description: " +
                  std::to_string(DocumentVersion) + " and File Description: " + std::to_string(read.Version) +
                  " and the version number of this program\",\ror obtain a newer version from " + MakerWebAddress);
      break;
    case TDocReadStatus::BadSignature:
      ShowMessage("    The file " + shortName + " has the extension zqv " + "\r" + "but is not an " + "Korvalis V" +
                  " or ZQVWare file. Exiting File Open");
      break;
    case TDocReadStatus::BadChecksum:
      // A file cut short (a copy or a download that did not finish) or changed on the way.
      ShowMessage("The file " + FileName + " is damaged or incomplete: its check sum does not match. Aborting");
      break;
    case TDocReadStatus::DecompressFailure:
      // A container the codec cannot expand is a damaged file, said as one; only running out of
      // memory is not the file's fault.
      if (read.Detail == "memory") {
        ShowMessage(OutOfMemoryText);
        break;
      }
      [[fallthrough]];
    case TDocReadStatus::Damaged: MessageDlg(OpenErrorText(FileName, damage), mtWarning, mbOK, 310); break;
  }
  if (read.Status != TDocReadStatus::Ok) {
    QApplication::restoreOverrideCursor();
    FileBusy = false;
    return false;
  }
  // Only a document that was read whole and passed its checks becomes the backup (a damaged one
  // must not replace the last good backup), with the document's permissions. A link under the
  // backup's name is replaced, never followed: whoever planted it cannot aim the write elsewhere.
  // It is written (and synced to the disk) beside the making of the page; the open ends when it
  // is written.
  TWorkerTask backup = TWorkerThreads::Shared().Start(
      [name = ChangeFileExt(FileName, ".Bak"), bytes = std::move(raw), mode = int(ModeBeside(FileName))] {
        try {
          WriteFileAtomically(name, bytes.data(), bytes.size(), mode, false);
        } catch (...) {
          // The backup is a courtesy: the document opens without it.
        }
      });
  raw = std::vector<uint8_t>();
  // The file is sound: from here on the page becomes the document.
  PageUntouchedByOpen = false;
  PageBeingRead = true;
  bool rescaled = false;
  try {
    PageDisabled = false;
    ClearDocument(Sender);
    const TDocument& d = *doc;
    if (d.Version >= 5 && Figures) {
      auto saved = std::move(Figures->OnBackgroundColorChange);
      Figures->OnBackgroundColorChange = nullptr;
      try {
        TBytesStream shapes(d.Shapes.data(), d.Shapes.size());
        if (!Figures->LoadFromStream(shapes, false)) Figures->Clear();
      } catch (const EZQVCadStreamLoadError& e) {
        ShowMessage("Vector information not loaded from the file " + FileName + ". Error:" + e.what());
        Figures->Clear();
      } catch (const EReadError&) {
        Figures->Clear();
      } catch (...) {
        ShowUnknownError("Open_File, Load Shapes");
        Figures->Clear();
      }
      BackgroundColor = Figures->BackgroundColor;
      Figures->OnBackgroundColorChange = std::move(saved);
    }
    // The cells.
    const TDocumentCell& one = d.Cells[1];
    for (int i = 0; i < CellCount; ++i) {
      const TDocumentCell& c = d.Cells[size_t(i) == 0 ? 1 : size_t(i)];
      TMyFont& f = *CharFonts[size_t(i)];
      f.Name = c.FontName;
      f.Style = c.Style;
      f.Charset = c.Charset;
      f.SetSize(std::max<int>(1, c.Size));
      f.Color = TColor(c.Color);
      if (i > 1 && c.Size == 0) {
        f.SetSize(std::max<int>(1, one.Size));
        f.Name = one.FontName;
      }
      const TDocumentCell& own = d.Cells[size_t(i)];
      CharOffsets[size_t(i)] = own.Offset;
      CharPositions[size_t(i)] = own.Position;
      CharCodes[size_t(i)] = own.Code;
      CharZOrder[size_t(i)] = own.Front;
    }
    LineHeight = d.LineHeight;
    const int fileDpi = d.SavedPixelsPerInch == 0 ? screenDpi : int(d.SavedPixelsPerInch);
    Pictures = d.PictureTable;
    Pastes = d.PasteTable;
    PictureCount = d.PictureCount;
    PasteCount = d.PasteCount;
    CurrentI = d.CurrentI;
    if (PageSetupDialog) {
      const QSignalBlocker b1(PageSetupDialog->Left1), b2(PageSetupDialog->Top1), b3(PageSetupDialog->Bottom1),
          b4(PageSetupDialog->Right1), b5(PageSetupDialog->DefaultMetric1), b6(PageSetupDialog->PageStyles);
      PageSetupDialog->Left1->SetValue(d.LeftMargin);
      PageSetupDialog->Top1->SetValue(d.TopMargin);
      PageSetupDialog->Bottom1->SetValue(d.BottomMargin);
      PageSetupDialog->Right1->SetValue(d.RightMargin);
      PageSetupDialog->SetPageStyle(d.PageStyle);
      PageSetupDialog->DefaultMetric1->setChecked(d.Version >= 4 && Figures && Figures->Metric);
    }
    if (MainFontDlg) {
      if (d.Version < 6) {
        const int index = MainFontDlg->Charsets->findText(QString::fromStdString(d.CharsetText));
        if (index >= 0) MainFontDlg->Charsets->setCurrentIndex(index);
      } else {
        const int p = d.MainFont.ScriptPercent, o = d.MainFont.CustomOffset;
        if (p > 20 && p < 99) MainFontDlg->ScriptPercent = MainFontPercentAtShow = p;
        if (o > -20 && o < 20 && o != 0) MainFontDlg->CustomOffset = MainFontOffsetAtShow = o;
        TFont& mf = MainFontDlg->GetMainFont();
        mf.Name = d.MainFont.Name;
        mf.Style = d.MainFont.Style;
        mf.SetSize(d.MainFont.Size);
        mf.Color = TColor(d.MainFont.Color);
        mf.Charset = d.MainFont.Charset;
        MainFontChanged = false;
      }
    }
    std::vector<uint8_t> oldShapes = d.OldShapes;
    if (d.Version < 3) ScaleOldPenWidths(oldShapes.data(), oldShapes.size());
    if (d.Version < 4) UpgradeOldShapeRecords(oldShapes.data(), oldShapes.size());
    // The page set-up of the document, with the caret at its cell.
    if (PageSetupDialog) PageSetupDialog->PageReplaced(CurrentI);
    if (d.Version < 5 && d.OldShapeCount > 1 && Figures) {
      const int last = std::min<int>(d.OldShapeCount, int(OldShapeRecCount)) - 1;
      ScaleFigureRecords(fileDpi, screenDpi, oldShapes.data(), oldShapes.size(), last, 1);
      if (Figures->Count() > 0) Figures->Clear();
      ImportOldShapes(*Figures, oldShapes.data(), oldShapes.size(), d.OldShapeCount, fileDpi);
    }
    if (fileDpi != screenDpi) {
      rescaled = true;
      LineHeight = uint8_t(std::clamp(MulDiv(LineHeight, screenDpi, fileDpi), 1, 255));
      RescaleOffsets(fileDpi, screenDpi);
      LayoutTextCells();
      RescalePictureRects(fileDpi, screenDpi, PictureCount - 1, Pictures);
      std::span<uint8_t> pastes(reinterpret_cast<uint8_t*>(Pastes.data()), sizeof(TPasteRec) * MaxPastes);
      RescalePasteRects(fileDpi, screenDpi, PasteCount - 1, pastes);
      ImageRecs = d.ImageRecs;
      std::span<uint8_t> images(reinterpret_cast<uint8_t*>(ImageRecs.data()),
                                sizeof(TImageObjectRec) * MaxImageObjects);
      RescaleImageRects(fileDpi, screenDpi, d.ImageCount - 1, images);
    } else {
      ImageRecs = d.ImageRecs;
    }
    ImageCount = d.ImageCount;
    // Relative side-file names are the document's folder's, wherever the editor was started.
    const std::string docFolder = AbsoluteFolderOf(FileName);
    auto settle = [&](auto& Table) {
      for (auto& r : Table)
        if (const std::string n = r.Name(); !n.empty() && n[0] != '/') r.SetName(DocumentSideFile(docFolder, n));
    };
    settle(Pictures);
    settle(Pastes);
    settle(ImageRecs);
    AskAboutMissingFiles(d.Version >= 3);
    bool dropped = false;
    // The files of the pictures, pastes and image objects are decoded side by side before the
    // image objects are made and the page is composed.
    std::vector<TKeptPictures::TAhead> objects;
    for (int i = 0; d.Version >= 3 && i < std::min(ImageCount, int(MaxImageObjects)); ++i)
      if (const std::string n = ImageRecs[size_t(i)].Name(); DecodableAhead(n))
        objects.push_back({&KeptImageObjects, n, ImageObjectDecoder(this, n)});
    DecodePicturesAhead(std::move(objects));
    if (d.Version >= 3) dropped = LoadImageObjectFiles(Sender);
    FileModified = false;
    Modified = false;
    if (dropped) {
      RemoveDroppedImageObjects();
      FileModified = Modified = true;
    }
    // Figures the reader left out (it said how many and why): the page is not the file, and a save
    // writes it without them.
    if (d.Version >= 5 && Figures && Figures->FiguresLeftOut > 0) FileModified = Modified = true;
    if (d.Version >= 3) RestackImageObjects();
    // The page is this document's alone: the side files of the one before it are no longer its.
    PageDocuments.clear();
    SetDocumentFileName(FileName);
    KnownFileName = FileName;
    KnownFileIdentity = identity;
    tbSave->setEnabled(true);
    result = true;
  } catch (const std::exception&) {
    UnloadedPictures.clear();
    ShowMessage("Unable to load text data. Aborting File Open");
    SetDocumentFileName("");
    result = false;
  }
  doc.reset();
  if (result) {
    ResetUndo();
    MoveCaretTo(CharPositions[size_t(std::clamp(CurrentI, 1, MaxCharacters))]);
    // The transform window worked on the figures of the page that is gone.
    if (TransformsWindowOpen && TransformShapes1 && TransformShapes1->isVisible()) TransformShapes1->close();
    ProcessMessages();
    ClearSelectionRect();
    // The reading is over: this composition settles the missing pictures and pastes with the user
    // now, at open, not at the next one.
    FileBusy = false;
    RefreshAllImages(Sender, false);
    FileBusy = true;
    UpdateStyleButtons(this, false, 0);
  }
  backup.Wait();
  QApplication::restoreOverrideCursor();
  if (result && rescaled)
    ShowMessage(
        "This file was created on a machine with a different\rfont size. Some slight mis-alignment of text with "
        "drawn\rshapes may occur. If you wish to view this file as it\rwas created; quit the application without "
        "saving the\rfile and change the font settings on your computer.");
  FileBusy = false;
  PageBeingRead = false;
  return result;
}

int TForm1::TextFileEndingLineEnds() const {
  const int measured = LineEndsAfterText(*this, TextAsOpened);
  return measured >= 0 ? measured : TextAsOpened.EndingLineEnds;
}

void TForm1::TakeTextFileForm(TTextAsOpened Form) {
  Form.PageText = PageTextAsUtf8(*this);
  bool encodable = true;
  const std::string bytes = PageTextInFileForm(*this, Form, encodable);
  // A page with a character the file's encoding has no byte for is never the page as opened
  // (its text is not empty): its save asks before it writes UTF-8.
  if (encodable)
    Form.Bytes.assign(bytes.begin(), bytes.end());
  else
    Form.PageText.clear();
  Form.Cells = TextCellsOf(*this);
  Form.LastCell = LastTextCell();
  TextAsOpened = std::move(Form);
}

bool TForm1::OpenASCIIFile(QObject* Sender, const std::string& FileName, bool* Whole) {
  PageUntouchedByOpen = true;
  if (Whole) *Whole = false;
  if (!SameText(ExtractFileExt(FileName), ".txt")) return true;
  if ((Modified || DocumentNeedsSave()) &&
      !AskSaveChanges(Sender, "Your changes to: " + (DocFileName.empty() ? std::string("Untitled") : DocFileName) +
                                  ". Have not been saved. Would you like to save them"))
    return false;
  if (!FileExists(FileName)) return false;
  RemoveStaleTempFilesBeside(FileName);
  bool result = true;
  FileBusy = true;
  try {
    std::vector<uint8_t> bytes = ReadWholeFile(FileName, 64 << 20);
    TTextAsOpened form;
    const QString text = TextFileAsText(bytes, form.Windows1252);
    PageUntouchedByOpen = false;
    PageBeingRead = true;
    TChangeScope load(TChangeKind::Load);
    NewFile(Sender);
    TextAsOpened = {};
    // The file's form: a file that mixes line ends cannot come back as it was.
    const bool oneLineEnd = TextFileLineEnds(text, form.LineEnd, form.EndingLineEnds);
    form.ByteOrderMark = !form.Windows1252 && bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
    // The plain-text insertion of the clipboard: lines wrapped at the right margin, tabs as tab
    // cells, and the questions about too much text and the bottom margin.
    std::u32string missing;
    const bool whole = LoadASCII(Sender, text, true, &missing) && oneLineEnd;
    ReportMissingCharacters(missing, "read");
    LayoutTextCells();
    RefreshAllImages(Sender, false);
    // The caret cell and the caret's stored place are one: typing goes where the caret shows.
    CurrentI = 1;
    MoveCaretTo(CharPositions[1]);
    SetCaretPosition(Sender, 0, 1);
    // A page that holds the whole file and is named after it is that file as it stands: changed
    // only once the user changes it. Any other page made from a text file is a page no file holds.
    Modified = !(whole && Whole);
    if (whole) {
      form.FileName = FileName;
      form.Bytes = std::move(bytes);
      form.PageText = PageTextAsUtf8(*this);
      form.Cells = TextCellsOf(*this);
      form.LastCell = LastTextCell();
      TextAsOpened = std::move(form);
    }
    if (Whole) *Whole = whole;
    // The page read is where the undo starts, as after a document's Open: the insertion of the
    // text is no step that Undo could take away from a page named after the file.
    ResetUndo();
  } catch (...) {
    ShowUnknownError("OpenASCIIFile");
    result = false;
  }
  FileBusy = false;
  PageBeingRead = false;
  return result;
}
