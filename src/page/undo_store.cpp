// The undo store: text, picture and paste snapshots in three files of this process, the stack of
// undo kinds, shape entries that stay in step with the CAD engine's own undo, and the guard on the
// disk space the files take.
#include <sys/statvfs.h>

#include <QStorageInfo>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>

#include "cad/engine.h"
#include "helpers/error_report.h"
#include "page/page_part.h"
#include "page/process_files.h"
#include "page/table_changes.h"
#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/numeric.h"
#include "platform/streams.h"
#include "text/cell_changes.h"
#include "text/page_geometry.h"
#include "text/text_page.h"

int TextUndoCount = 0;

namespace {
const char* const UndoFileNames[3] = {"TextStm.tmp", "PicStm.tmp", "PstStm.tmp"};
const size_t RecordSizes[3] = {TextUndoRecSize, PictureUndoRecSize, PasteUndoRecSize};
const char* const CreateFailureTexts[3] = {
    "The temporary file for undoing text failed to open, \rUndo text operations will not be available. Sorry :-(",
    "The temporary file for undoing pictures failed to open, \rUndo picture operations will not be available. Sorry "
    ":-(",
    "The temporary file for undoing pasted images failed to open, \rUndo paste operations will not be available. Sorry "
    ":-("};
// Said after the disk-full sentence when an undo record finds no room.
const char* const OlderStepsLostTexts[3] = {"Earlier text operations can no longer be undone.",
                                            "Earlier picture operations can no longer be undone.",
                                            "Earlier paste operations can no longer be undone."};

int& KindCounter(TUndoState& s, int kind) {
  switch (kind) {
    case ukText: return TextUndoCount;
    case ukPicture: return s.PictureUndoCount;
    default: return s.PasteUndoCount;
  }
}

void PutI16(uint8_t* p, int16_t v) { std::memcpy(p, &v, 2); }
int16_t GetI16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// Free bytes on the drive of a folder for this user; -1 when they cannot be read. Asked of the
// file system directly: a storage description reads the whole mount table first, a quarter of a
// millisecond each time the undo files are made anew (every open and new page).
int64_t FreeSpaceOf(const std::string& folder) {
  struct statvfs st {};
  if (statvfs(folder.empty() ? "." : folder.c_str(), &st) != 0) return -1;
  return int64_t(st.f_bavail) * int64_t(st.f_frsize);
}

// A font as a text snapshot of this run took it. The record is the clipboard's, whose reader
// brings a size outside 1..1638 points into that range (records from outside); a snapshot gives
// back the size the cell had, whatever it was, so that one undo restores exactly the page before.
void SnapshotToFont(const TFontRec& Rec, TFont& Font) {
  RecordToFont(Rec, Font);
  Font.SetSize(Rec.Size);
}

// The drive letter the messages name: the root of the folder's file system on this platform.
std::string DriveOf(const std::string& folder) {
  QStorageInfo info(QString::fromStdString(folder));
  return info.isValid() ? info.rootPath().toStdString() : std::string("/");
}
}  // namespace

int ShapeUndoCount(const TUndoState& s) { return int(s.ShapeDepths.size()); }

std::vector<uint8_t> TUndoFile::TakeSpare() {
  if (Spares.empty()) return {};
  std::vector<uint8_t> record = std::move(Spares.back());
  Spares.pop_back();
  return record;
}

void TUndoFile::KeepSpare(std::vector<uint8_t>&& Record) {
  if (Record.capacity() == 0 || Spares.size() >= 2) return;
  Spares.push_back(std::move(Record));
  Record = {};
}

void TPagePart::EnableUndoButton() { SetButtonEnabled(TextButton::tbUndo, UndoState.UndoKindCount > 0); }

void TPagePart::SyncFontStyleButtons() {
  if (!TypingFont) return;
  TFontStyles s = 0;
  if (ButtonDown(TextButton::tbBold)) s |= fsBold;
  if (ButtonDown(TextButton::tbItalics)) s |= fsItalic;
  if (ButtonDown(TextButton::tbUnderline)) s |= fsUnderline;
  if (ButtonDown(TextButton::tbStrikeOut)) s |= fsStrikeOut;
  TypingFont->Style = s;
}

void TPagePart::TakeSnapshot(int Kind, std::vector<uint8_t>& Out) {
  Out.assign(RecordSizes[Kind - 1], 0);
  uint8_t* r = Out.data();
  TTextPage& t = PageText;
  if (Kind == ukText) {
    // A cell whose font equals the font of the cell before it has that cell's record.
    const TFont* previous = nullptr;
    TFontRec previousRec;
    for (int i = 0; i < CellCount; ++i) {
      TFontRec fr;
      if (const TFont* font = t.CharFonts[size_t(i)].get()) {
        if (previous && *font == *previous) {
          fr = previousRec;
        } else {
          FontToRecord(*font, fr);
          previous = font;
          previousRec = fr;
        }
      }
      std::memcpy(r + TextUndoFonts + size_t(i) * 64, &fr, 64);
      std::memcpy(r + TextUndoOffsets + size_t(i) * 4, &t.CharOffsets[size_t(i)], 4);
      r[TextUndoCodes + size_t(i)] = t.CharCodes[size_t(i)];
      r[TextUndoLayers + size_t(i)] = t.CharZOrder[size_t(i)] ? 1 : 0;
    }
    r[TextUndoLineHeight] = LineHeight;
    PutI16(r + TextUndoMargins, lMargin);
    PutI16(r + TextUndoMargins + 2, tMargin);
    PutI16(r + TextUndoMargins + 4, bMargin);
    PutI16(r + TextUndoMargins + 6, rMargin);
    PutI16(r + TextUndoCurrentI, int16_t(t.CurrentI));
    TFontRec fr;
    if (TypingFont) FontToRecord(*TypingFont, fr);
    std::memcpy(r + TextUndoTypingFont, &fr, 64);
  } else if (Kind == ukPicture) {
    std::memcpy(r, Pictures.data(), sizeof(TPictureRec) * MaxPictures);
    const uint32_t n = PictureCount;
    std::memcpy(r + sizeof(TPictureRec) * MaxPictures, &n, 4);
  } else {
    std::memcpy(r, Pastes.data(), sizeof(TPasteRec) * MaxPastes);
    const uint32_t n = PasteCount;
    std::memcpy(r + sizeof(TPasteRec) * MaxPastes, &n, 4);
  }
}

void TPagePart::RestoreSnapshot(int Kind, const std::vector<uint8_t>& In) {
  if (In.size() != RecordSizes[Kind - 1]) return;
  const uint8_t* r = In.data();
  TTextPage& t = PageText;
  if (Kind == ukText) {
    TextCellChanges.Note(&t.CharCodes);
    for (int i = 0; i < CellCount; ++i) {
      TFontRec fr;
      std::memcpy(&fr, r + TextUndoFonts + size_t(i) * 64, 64);
      if (t.CharFonts[size_t(i)]) SnapshotToFont(fr, *t.CharFonts[size_t(i)]);
      std::memcpy(&t.CharOffsets[size_t(i)], r + TextUndoOffsets + size_t(i) * 4, 4);
      t.CharCodes[size_t(i)] = r[TextUndoCodes + size_t(i)];
      t.CharZOrder[size_t(i)] = r[TextUndoLayers + size_t(i)] != 0;
    }
    LineHeight = r[TextUndoLineHeight];
    // The margin lines kept with the step are not put back: they belong to the page's set-up,
    // which no text step changes, and the page may have been set up again since the step (a
    // narrower or wider paper): the text is laid out on the lines of the page shown.
    t.CurrentI = std::clamp<int32_t>(GetI16(r + TextUndoCurrentI), 1, MaxCharacters);
    TFontRec fr;
    std::memcpy(&fr, r + TextUndoTypingFont, 64);
    if (TypingFont) SnapshotToFont(fr, *TypingFont);
  } else if (Kind == ukPicture) {
    PictureChanges.Note(&Pictures);
    std::memcpy(Pictures.data(), r, sizeof(TPictureRec) * MaxPictures);
    uint32_t n;
    std::memcpy(&n, r + sizeof(TPictureRec) * MaxPictures, 4);
    PictureCount = uint8_t(std::min<uint32_t>(n, MaxPictures - 1));
  } else {
    PasteChanges.Note(&Pastes);
    std::memcpy(Pastes.data(), r, sizeof(TPasteRec) * MaxPastes);
    uint32_t n;
    std::memcpy(&n, r + sizeof(TPasteRec) * MaxPastes, 4);
    PasteCount = uint8_t(std::min<uint32_t>(n, MaxPastes - 1));
  }
}

void TPagePart::ForgetOldestUndo() {
  TUndoState& s = UndoState;
  if (s.UndoKindCount <= 0) return;
  const uint8_t oldest = s.UndoKinds[0];
  std::move(s.UndoKinds.begin() + 1, s.UndoKinds.begin() + s.UndoKindCount, s.UndoKinds.begin());
  s.UndoKinds[size_t(--s.UndoKindCount)] = 0;
  if (oldest == ukShape && !s.ShapeDepths.empty()) s.ShapeDepths.erase(s.ShapeDepths.begin());
  if (oldest == ukImageObject && !s.ImageEntries.empty()) s.ImageEntries.erase(s.ImageEntries.begin());
}

void TPagePart::PushKind(uint8_t Kind) {
  TUndoState& s = UndoState;
  // A full stack forgets its oldest entry, so the newest change can always be taken back.
  if (s.UndoKindCount >= MaxUndoKinds) ForgetOldestUndo();
  s.UndoKinds[size_t(s.UndoKindCount++)] = Kind;
  ++s.Serial;
}

bool TPagePart::PushSnapshotOf(int Kind, std::vector<uint8_t> Before, QObject* Sender) {
  TUndoState& s = UndoState;
  TUndoFile& file = s.Files[Kind - 1];
  if (!file.Stream) return false;
  const size_t size = RecordSizes[Kind - 1];
  int& counter = KindCounter(s, Kind);
  // The state before the newest step is held in memory; the one before the step under it goes to
  // the file now. With no step of this kind held, nothing older is kept and nothing is written.
  if (counter <= 0) {
    counter = 0;
    file.Position = 0;
  } else {
    if (file.Held.size() != size) file.Held.assign(size, 0);
    errno = 0;
    const bool written =
        file.Stream->seek(file.Position) &&
        file.Stream->write(reinterpret_cast<const char*>(file.Held.data()), qint64(size)) == qint64(size) &&
        file.Stream->flush();
    const int error = errno;
    if (written) {
      file.Position += int64_t(size);
      // Room has come back once a record reaches as far as the one that found none.
      if (file.Position >= file.ShortOfRoomAt) file.ShortOfRoomAt = 0;
    } else {
      // No room for the record (a full disk, or a write past the process's limit of a file's
      // size): the older steps of this kind, whose records the file holds below it, are
      // forgotten, and the newest step is kept in memory as the only one: the page stays as it
      // is and its newest change can still be taken back. Told once, until a record reaches as
      // far into the file again (under a limit of a file's size the steps begin again from the
      // start of the file and find no room at the same place: nothing new to tell).
      const int64_t end = file.Position + int64_t(size);
      ForgetUndoSteps(Kind);
      if (file.ShortOfRoomAt == 0) {
        file.ShortOfRoomAt = end;
        ShowMessage(IsSpaceError(error) ? NoSpaceToSaveText(file.Name) + "\r" + OlderStepsLostTexts[Kind - 1]
                                        : std::string(CreateFailureTexts[Kind - 1]));
      }
    }
  }
  file.KeepSpare(std::move(file.Held));
  file.Held = std::move(Before);
  if (Kind == ukText) ++s.TextPushes;
  SetUndoItemsEnabled(TUndoKind(Kind), true);
  PushKind(uint8_t(Kind));
  ++counter;
  EnableUndoButton();
  std::string sizeText;
  CheckUndoSpace(Sender, sizeText);
  return true;
}

void TPagePart::ForgetUndoSteps(int Kind) {
  TUndoState& s = UndoState;
  const auto end = s.UndoKinds.begin() + s.UndoKindCount;
  const auto kept = std::remove(s.UndoKinds.begin(), end, uint8_t(Kind));
  std::fill(kept, end, uint8_t(0));
  s.UndoKindCount = int(kept - s.UndoKinds.begin());
  // An image object's step made with one of them takes back its objects alone.
  for (TImageObjectsEntry& entry : s.ImageEntries)
    if (entry.JoinedKind == Kind) entry.JoinedKind = 0;
  KindCounter(s, Kind) = 0;
  s.Files[Kind - 1].Position = 0;
  NewerThanSaves(Kind, 0);
  // A text step under way counts its own pushes from none.
  if (Kind == ukText && s.TextChangeDepth > 0) s.TextChangeHeld = 0;
  SetUndoItemsEnabled(TUndoKind(Kind), false);
}

void TPagePart::PushSnapshot(int Kind, QObject* Sender) {
  if (!UndoState.Files[Kind - 1].Stream) return;
  std::vector<uint8_t> now = UndoState.Files[Kind - 1].TakeSpare();
  TakeSnapshot(Kind, now);
  PushSnapshotOf(Kind, std::move(now), Sender);
}

namespace {
// The kinds the open text steps' change scopes closed over, innermost last.
std::vector<TChangeKind> TextStepScopes;
}  // namespace

namespace {
// Whether two text snapshots hold the same page: every cell but cell 0, the line height and the
// margins.
bool SameTextCells(const std::vector<uint8_t>& A, const std::vector<uint8_t>& B) {
  const size_t ranges[][2] = {{TextUndoFonts + 64, TextUndoOffsets},
                              {TextUndoOffsets + 4, TextUndoCodes},
                              {TextUndoCodes + 1, TextUndoLayers},
                              {TextUndoLayers + 1, TextUndoCurrentI}};
  for (const auto& r : ranges)
    if (!std::equal(A.begin() + ptrdiff_t(r[0]), A.begin() + ptrdiff_t(r[1]), B.begin() + ptrdiff_t(r[0])))
      return false;
  return true;
}
}  // namespace

void TPagePart::BeginTextChange() {
  TextStepScopes.push_back(TChangeScope::Open(TChangeKind::Edit));
  TUndoState& s = UndoState;
  if (s.TextChangeDepth++ > 0) return;
  if (s.TextChangeBefore.capacity() == 0) s.TextChangeBefore = s.Files[ukText - 1].TakeSpare();
  TakeSnapshot(ukText, s.TextChangeBefore);
  s.TextChangePushes = s.TextPushes;
  s.TextChangeMarks = TDocumentMark::Now();
  s.TextChangeNotes = TextCellChanges.Count();
  s.TextChangeHeld = KindCounter(s, ukText);
  s.TextChangeSerial = s.Serial;
}

bool TPagePart::EndTextChange(QObject* Sender, bool Record) {
  // The step's change scope closes when the step has been recorded.
  struct TCloseScope {
    ~TCloseScope() {
      if (TextStepScopes.empty()) return;
      TChangeScope::Close(TextStepScopes.back());
      TextStepScopes.pop_back();
    }
  } close;
  TUndoState& s = UndoState;
  if (s.TextChangeDepth <= 0 || --s.TextChangeDepth > 0) return false;
  TUndoFile& file = s.Files[ukText - 1];
  std::vector<uint8_t> now = file.TakeSpare();
  TakeSnapshot(ukText, now);
  // The records the step no longer needs go back to the spares when it ends.
  struct TGiveBack {
    TUndoFile& File;
    std::vector<uint8_t>& Now;
    std::vector<uint8_t>& Before;
    ~TGiveBack() {
      File.KeepSpare(std::move(Now));
      File.KeepSpare(std::move(Before));
    }
  };
  // The cells, the line height and the margins; the caret cell and the typing font are not a
  // change of the page, and neither is cell 0, the layout's own cell before the first (a layout
  // gives it the first cell's font; no document keeps it).
  std::vector<uint8_t> before = std::move(s.TextChangeBefore);
  s.TextChangeBefore.clear();
  const TGiveBack giveBack{file, now, before};
  if (before.size() != now.size() || SameTextCells(before, now)) {
    // The text is as it was: a snapshot the step pushed on the way is no step (a paste that
    // pasted nothing), and when the text's notes were all the step's marking changes, they go
    // from the mark again (a style given to cells that had it already).
    const bool dropped = KindCounter(s, ukText) > s.TextChangeHeld;
    try {
      while (KindCounter(s, ukText) > s.TextChangeHeld && UndoSnapshot(ukText)) RemoveUndoKind(ukText);
    } catch (const EStreamError&) {
      // An unreadable older record: what is held stays as it is.
    }
    if (dropped) s.Serial = s.TextChangeSerial;
    if (TDocumentMark::NotedSince(s.TextChangeMarks) == TextCellChanges.Count() - s.TextChangeNotes)
      TDocumentMark::TakeBack(s.TextChangeMarks);
    return false;
  }
  if (Record && s.TextPushes == s.TextChangePushes) PushSnapshotOf(ukText, std::move(before), Sender);
  // The text differs from the note (a cell, the line height or a margin): a change of the text,
  // made in this step's scope, whichever routine made it.
  TextCellChanges.Note(&PageText.CharCodes);
  return true;
}

void TPagePart::PushTextUndo(QObject* Sender) { PushSnapshot(ukText, Sender); }

void TPagePart::PushTypingUndo(QObject* Sender, int CaretCell) {
  const TUndoState& s = UndoState;
  if (s.Serial != s.TypingSerial || CaretCell != s.TypingCell || TDocumentMark::Changes() != s.TypingMarks)
    PushTextUndo(Sender);
}

void TPagePart::TypingDone(int CaretCell) {
  UndoState.TypingSerial = UndoState.Serial;
  UndoState.TypingCell = CaretCell;
  UndoState.TypingMarks = TDocumentMark::Changes();
}
void TPagePart::PushPictureUndo(QObject* Sender) { PushSnapshot(ukPicture, Sender); }
void TPagePart::PushPasteUndo(QObject* Sender) { PushSnapshot(ukPaste, Sender); }

void TPagePart::PushShapeUndo() {
  TUndoState& s = UndoState;
  const int depth = Figures ? Figures->UndoDepth() : 0;
  // The command has ended: its engine records take their After copies.
  if (Figures) Figures->SealUndoRecords();
  if (depth <= s.ShapeDepthMark) {
    // The engine recorded nothing (or dropped entries): nothing to take back.
    s.ShapeDepthMark = depth;
    return;
  }
  PushKind(ukShape);
  s.ShapeDepths.push_back(s.ShapeDepthMark);
  s.ShapeDepthMark = depth;
  SetUndoItemsEnabled(ukShape, true);
  EnableUndoButton();
}

void TPagePart::PushImageObjectUndo(TImageObjectsEntry Entry) {
  UndoState.ImageEntries.push_back(std::move(Entry));
  PushKind(ukImageObject);
  // The history's pictures are bounded in bytes as well as in entries: past the bound the oldest
  // entries go first (the newest change can always be taken back).
  while (UndoState.ImageEntries.size() > 1 && UndoState.UndoKindCount > 1 && ImageUndoBytes() > MaxUndoPictureBytes)
    ForgetOldestUndo();
  SetUndoItemsEnabled(ukImageObject, true);
  EnableUndoButton();
}

void TPagePart::UndoImageObject(QObject* Sender) {
  TUndoState& s = UndoState;
  if (s.ImageEntries.empty()) return;
  TChangeScope undo(TChangeKind::Undo);
  ++s.Serial;
  TImageObjectsEntry entry = std::move(s.ImageEntries.back());
  s.ImageEntries.pop_back();
  if (s.ImageEntries.empty()) SetUndoItemsEnabled(ukImageObject, false);
  RestoreImageObjects(entry);
  // The picture or paste the same command made goes with it.
  if (entry.JoinedKind == ukPicture || entry.JoinedKind == ukPaste) {
    RemoveUndoKind(entry.JoinedKind);
    if (entry.JoinedKind == ukPicture)
      UndoPicture(Sender);
    else
      UndoPaste(Sender);
  }
  RefreshAllImages(Sender, false);
  EnableUndoButton();
}

bool TPagePart::UndoSnapshot(int Kind) {
  TUndoFile& file = UndoState.Files[Kind - 1];
  if (!file.Stream) return false;
  TChangeScope undo(TChangeKind::Undo);
  int& counter = KindCounter(UndoState, Kind);
  if (counter <= 0) return false;
  const size_t size = RecordSizes[Kind - 1];
  ++UndoState.Serial;
  RestoreSnapshot(Kind, file.Held);
  FollowSavedPastes(Kind, counter);
  if (file.Position >= int64_t(size)) {
    file.Position -= int64_t(size);
    std::vector<uint8_t> older = file.TakeSpare();
    older.assign(size, 0);
    if (!file.Stream->seek(file.Position) ||
        file.Stream->read(reinterpret_cast<char*>(older.data()), qint64(size)) != qint64(size)) {
      // An unreadable record ends this kind's undo: nothing older can be given back. The change
      // itself was taken back; the caller is told so that the undo files can be made afresh.
      counter = 0;
      SetUndoItemsEnabled(TUndoKind(Kind), false);
      NewerThanSaves(Kind, 0);
      throw EReadError("Stream read error");
    } else {
      file.KeepSpare(std::move(file.Held));
      file.Held = std::move(older);
      --counter;
    }
  } else {
    counter = 0;
  }
  if (counter == 0) SetUndoItemsEnabled(TUndoKind(Kind), false);
  NewerThanSaves(Kind, counter);
  return true;
}

void TPagePart::NewerThanSaves(int Kind, int Count) {
  for (TSavedPaste& saved : UndoState.SavedPastes) {
    if (Kind == ukPaste) saved.PastesBefore = std::min(saved.PastesBefore, Count);
    if (Kind == ukPicture) saved.PicturesBefore = std::min(saved.PicturesBefore, Count);
  }
}

namespace {
// Takes entry At out of the first Count entries of a table, the later ones moving up.
template <typename Table>
void RemoveEntry(Table& Entries, uint8_t& Count, int At) {
  std::move(Entries.begin() + At + 1, Entries.begin() + Count, Entries.begin() + At);
  Entries[size_t(--Count)] = {};
}
// Where a picture stands in the table (by its file and rectangle: a picture found missing keeps
// both), or -1.
int FindPicture(const TPictureRec& Picture, int Count) {
  for (int i = 0; i < Count; ++i)
    if (Pictures[size_t(i)].Name() == Picture.Name() && Pictures[size_t(i)].Rect == Picture.Rect) return i;
  return -1;
}
int FindPaste(const TPasteRec& Paste, int Count) {
  for (int i = 0; i < Count; ++i) {
    const TPasteRec& p = Pastes[size_t(i)];
    if (p.Name() == Paste.Name() && p.Rect == Paste.Rect && p.X == Paste.X && p.Y == Paste.Y) return i;
  }
  return -1;
}
}  // namespace

void TPagePart::FollowSavedPastes(int Kind, int Copy) {
  if (Kind != ukPaste && Kind != ukPicture) return;
  auto removePicture = [this](const TPictureRec& Picture) {
    const int at = FindPicture(Picture, PictureCount);
    if (at < 0) return;
    PictureChanges.Note(&Pictures);
    RemoveEntry(Pictures, PictureCount, at);
  };
  auto addPicture = [this](const TPictureRec& Picture) {
    if (FindPicture(Picture, PictureCount) >= 0 || PictureCount >= MaxPictures - 1) return;
    PictureChanges.Note(&Pictures);
    Pictures[size_t(PictureCount++)] = Picture;
  };
  for (TSavedPaste& saved : UndoState.SavedPastes) {
    if (Kind == ukPaste) {
      // A copy newer than the save never holds the paste: the save had taken it off.
      if (Copy > saved.PastesBefore) continue;
      const int at = FindPaste(saved.Paste, PasteCount);
      saved.PasteKept = at >= 0;
      if (at >= 0) {
        // The page as it was after the paste: the paste stands as the picture it became.
        RemoveEntry(Pastes, PasteCount, at);
        addPicture(saved.Picture);
      } else {
        // Back to before the paste.
        removePicture(saved.Picture);
      }
    } else if (!saved.PasteKept) {
      removePicture(saved.Picture);
    } else if (Copy <= saved.PicturesBefore) {
      // A copy older than the save lacks the picture the paste became.
      addPicture(saved.Picture);
    }
  }
}

void TPagePart::PastesBecamePictures(const std::vector<std::pair<TPasteRec, TPictureRec>>& Saved) {
  TUndoState& s = UndoState;
  for (const auto& [paste, picture] : Saved) {
    TSavedPaste saved;
    saved.Paste = paste;
    saved.Picture = picture;
    saved.PastesBefore = s.PasteUndoCount;
    saved.PicturesBefore = s.PictureUndoCount;
    s.SavedPastes.push_back(saved);
  }
}

namespace {
// Runs an undo of one kind; a record that could not be read is reported to the caller only after
// the page shows the change that was taken back.
template <typename Redraw>
void UndoThenRedraw(const std::function<bool()>& Undo, Redraw redraw) {
  std::exception_ptr failure;
  bool done = false;
  try {
    done = Undo();
  } catch (const EStreamError&) {
    failure = std::current_exception();
    done = true;
  }
  if (done) redraw();
  if (failure) std::rethrow_exception(failure);
}
}  // namespace

void TPagePart::UndoText(QObject* Sender) {
  UndoThenRedraw([this] { return UndoSnapshot(ukText); },
                 [this, Sender] {
                   TTextPage& t = PageText;
                   t.ClearSelectionRange();
                   t.LayoutTextCells();
                   CaretPos = t.CharPositions[size_t(t.CurrentI)];
                   CaretY = int16_t(CaretPos.Y);
                   RefreshAllImages(Sender, false);
                   SyncFontStyleButtons();
                   EnableUndoButton();
                 });
}

void TPagePart::UndoPicture(QObject* Sender) {
  UndoThenRedraw([this] { return UndoSnapshot(ukPicture); }, [this, Sender] { RefreshAllImages(Sender, false); });
  EnableUndoButton();
}

void TPagePart::UndoPaste(QObject* Sender) {
  UndoThenRedraw([this] { return UndoSnapshot(ukPaste); }, [this, Sender] { RefreshAllImages(Sender, false); });
  EnableUndoButton();
}

void TPagePart::UndoShape() {
  TUndoState& s = UndoState;
  if (s.ShapeDepths.empty()) return;
  TChangeScope undo(TChangeKind::Undo);
  const int target = s.ShapeDepths.back();
  s.ShapeDepths.pop_back();
  ++s.Serial;
  if (Figures) {
    // Every engine entry above the target is taken back, deletes included (the engine's undo
    // answers false for a delete, which says what it undid, not that it failed).
    while (Figures->UndoDepth() > target) {
      const int before = Figures->UndoDepth();
      Figures->Undo();
      if (Figures->UndoDepth() >= before) break;
    }
    s.ShapeDepthMark = Figures->UndoDepth();
  }
  if (s.ShapeDepths.empty()) SetUndoItemsEnabled(ukShape, false);
  EnableUndoButton();
}

void TPagePart::RemoveUndoKind(uint8_t Kind) {
  TUndoState& s = UndoState;
  for (int i = s.UndoKindCount - 1; i >= 0; --i) {
    if (s.UndoKinds[size_t(i)] != Kind) continue;
    std::move(s.UndoKinds.begin() + i + 1, s.UndoKinds.begin() + s.UndoKindCount, s.UndoKinds.begin() + i);
    s.UndoKinds[size_t(--s.UndoKindCount)] = 0;
    break;
  }
  EnableUndoButton();
}

namespace {
// The kind UndoLast takes back: outside the text tool the newest change to the figures or the
// image objects (text changes wait for the text tool), else the newest of any kind; 0 for none.
uint8_t NextUndoKind(const TUndoState& s, bool ShapesOnly) {
  if (!ShapesOnly) return s.UndoKindCount > 0 ? s.UndoKinds[size_t(s.UndoKindCount - 1)] : 0;
  for (int i = s.UndoKindCount - 1; i >= 0; --i)
    if (s.UndoKinds[size_t(i)] == ukShape || s.UndoKinds[size_t(i)] == ukImageObject) return s.UndoKinds[size_t(i)];
  return 0;
}
}  // namespace

bool TPagePart::NextUndoTakesShapes(bool ShapesOnly) const {
  return NextUndoKind(UndoState, ShapesOnly) == ukShape && !UndoState.ShapeDepths.empty();
}

void TPagePart::UndoLast(QObject* Sender, bool ShapesOnly) {
  TUndoState& s = UndoState;
  if (ShapesOnly) {
    const uint8_t newest = NextUndoKind(s, true);
    if (newest == ukImageObject) {
      RemoveUndoKind(ukImageObject);
      UndoImageObject(Sender);
    } else if (newest == ukShape && !s.ShapeDepths.empty()) {
      UndoShape();
      RemoveUndoKind(ukShape);
      RefreshAllImages(Sender, false);
    }
    EnableUndoButton();
    return;
  }
  if (s.UndoKindCount <= 0) return;
  const uint8_t kind = s.UndoKinds[size_t(--s.UndoKindCount)];
  s.UndoKinds[size_t(s.UndoKindCount)] = 0;
  switch (kind) {
    case ukText: UndoText(Sender); break;
    case ukPicture: UndoPicture(Sender); break;
    case ukPaste: UndoPaste(Sender); break;
    case ukShape:
      // A shape entry is taken back like any other, so the page and the engine stay in step.
      UndoShape();
      RefreshAllImages(Sender, false);
      break;
    case ukImageObject: UndoImageObject(Sender); break;
    default: break;
  }
  EnableUndoButton();
}

int64_t TPagePart::UndoStreamSize(const TUndoFile& File) { return File.Stream ? File.Stream->size() : 0; }

void TPagePart::CheckUndoSpace(QObject* Sender, std::string& SizeText) {
  TUndoState& s = UndoState;
  int64_t total = 0;
  for (const TUndoFile& f : s.Files) total += UndoStreamSize(f);
  SizeText = std::to_string(total);
  int count = 0;
  for (int i = 0; i < s.UndoKindCount; ++i)
    if (s.UndoKinds[size_t(i)] != ukShape) ++count;
  std::string percentText = "O/F";
  if (s.StartUpFreeSpace > 0) percentText = std::to_string(std::llrint(100.0L * total / s.StartUpFreeSpace)) + "%";
  const std::string folder = ProcessTempFolder();
  const int64_t free = FreeSpaceOf(folder);
  if (free < 0) {
    if (!s.FreeSpaceWarned) {
      s.FreeSpaceWarned = true;
      ShowMessage(
          "Unable to get free disk space. Warnings would normally be given \rwhen 10% of disk space is in use by "
          "undo files. If you have  \rless than 10Mb of free space this may be a problem. You will \rbe warned by "
          "the operating system when space gets seriously low \rbut this may iterfere with your work. The only "
          "solution is to \rrecover or acquire some more space.");
    }
    return;
  }
  const std::string drive = DriveOf(folder);
  int answer = 0;
  if (free < UndoDangerFreeSpace)
    answer = MessageBox("The free space on: " + drive + " is dangerously low. (" + FormatFixed(free / 1000000.0, 2) +
                            "Mb)" + "\r" + "You must free some space or allow the application to delete " + "\r" +
                            "the undo files. Do you wish to save your work before deleting " + "\r" + "these files",
                        "Korvalis V", MB_YESNOCANCEL | MB_ICONSTOP);
  if (count >= MaxUndoKinds - 1)
    answer = MessageBox("The undo limit for Korvalis V of " + std::to_string(MaxUndoKinds) + " has been reached" +
                            "\r" + "The undo files must be reset." + "\r" + "\r" +
                            "Do you wish to save your work before deleting these files",
                        "Korvalis V", MB_YESNO | MB_ICONSTOP);
  if (answer == IDYES) SaveBeforeUndoReset(Sender);
  if (answer == IDYES || answer == IDNO) {
    const bool ok = DeleteUndoFiles() && CreateUndoFiles();
    SetUndoMenuEnabled(ok);
    SetButtonEnabled(TextButton::tbUndo, false);
    return;
  }
  if (s.StartUpFreeSpace <= 0) return;
  // Interval warnings: each band of 10 % of the start-up free space warns once; the last band
  // (90 % and more) warns whatever the interval setting.
  for (int band = 1; band <= 9; ++band) {
    const int64_t low = std::llrint(s.StartUpFreeSpace * (band / 10.0L));
    const int64_t high = band < 9 ? std::llrint(s.StartUpFreeSpace * ((band + 1) / 10.0L)) : INT64_MAX;
    if (band < 9 && !s.IntervalWarnings) continue;
    if (total >= low && total <= high && !s.BandWarned[size_t(band - 1)]) {
      s.BandWarned[size_t(band - 1)] = true;
      AskRecoverUndoSpace(drive, percentText);
    }
  }
}

void TPagePart::AskRecoverUndoSpace(const std::string& Drive, const std::string& PercentText) {
  if (MessageBox("The free space on drive: " + Drive + " is running low. " + "\r" + PercentText +
                     " of this is in use by undo files. Would you like to " +
                     "recover this space. Undo operations will start from scratch.",
                 "Korvalis V", MB_YESNO | MB_ICONSTOP) == IDYES) {
    DeleteUndoFiles();
    CreateUndoFiles();
    return;
  }
  UndoState.IntervalWarnings =
      MessageBox(
          "Warn again? (a warning will be given at 90% anyway.)\rAnswering yes will give warnings at at 10% "
          "intervals",
          "Korvalis V", MB_YESNO) == IDYES;
}

bool TPagePart::CreateUndoFiles() {
  TUndoState& s = UndoState;
  bool ok = true;
  const std::string folder = ProcessTempFolder();
  for (int k = 0; k < 3; ++k) {
    TUndoFile& f = s.Files[k];
    f.Stream.reset();
    f.Position = 0;
    f.ShortOfRoomAt = 0;  // a new file: its lack of room is told anew
    f.Name = folder.empty() ? std::string() : folder + UndoFileNames[k];
    SetUndoItemsEnabled(TUndoKind(k + 1), false);
    if (f.Name.empty()) {
      ok = false;
      continue;
    }
    QFile::remove(QString::fromStdString(f.Name));
    auto stream = std::make_unique<QFile>(QString::fromStdString(f.Name));
    if (!stream->open(QIODevice::ReadWrite | QIODevice::NewOnly)) {
      ok = false;
      if (!s.CreateFailureShown) ShowMessage(CreateFailureTexts[k]);
      continue;
    }
    f.Stream = std::move(stream);
  }
  if (!ok) s.CreateFailureShown = true;
  TextUndoCount = 0;
  s.PictureUndoCount = s.PasteUndoCount = 0;
  s.UndoKindCount = 0;
  s.UndoKinds.fill(0);
  s.ShapeDepths.clear();
  s.ImageEntries.clear();
  s.DeletedImageFiles.clear();
  s.SavedPastes.clear();
  ++s.Serial;
  SetUndoItemsEnabled(ukImageObject, false);
  s.ShapeDepthMark = Figures ? Figures->UndoDepth() : 0;
  SetUndoItemsEnabled(ukShape, false);
  SetButtonEnabled(TextButton::tbUndo, false);
  s.IntervalWarnings = true;
  s.StartUpFreeSpace = std::max<int64_t>(0, FreeSpaceOf(folder));
  s.BandWarned.fill(false);
  return ok;
}

bool TPagePart::DeleteUndoFiles() {
  bool ok = true;
  for (TUndoFile& f : UndoState.Files) {
    f.Stream.reset();
    ok = f.Name.empty() || !QFile::exists(QString::fromStdString(f.Name)) ||
         QFile::remove(QString::fromStdString(f.Name));
  }
  return ok;
}

void TPagePart::InitUndoFiles() { CreateUndoFiles(); }

void TPagePart::ResetUndo() {
  DeleteUndoFiles();
  CreateUndoFiles();
  SetUndoMenuEnabled(true);
}
