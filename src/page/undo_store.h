// The undo store's state: the three snapshot files (text, pictures, pastes) with one held
// snapshot per kind, the stack of undo kinds that keeps the order of every undoable change, and
// the per-entry engine depth of shape changes. The routines are those of the page part
// (page_part.h); this header gives the records and the state they work on.
//
// A push writes the held snapshot at the file's position (the top of the stack) and takes a new
// held snapshot from the page; an undo restores the page from the held snapshot and reads the
// record below the position back into it. The files are never truncated: records beyond the
// position are stale and never read.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "page/page_tables.h"
#include "platform/change_scope.h"
#include "platform/graphic.h"
#include "platform/win_types.h"

#include <QFile>

enum TUndoKind : uint8_t { ukText = 1, ukPicture = 2, ukPaste = 3, ukShape = 4, ukImageObject = 5 };

constexpr int MaxUndoKinds = 2000;
// The bytes of pictures the image-object entries may hold beyond the page's own (each picture
// counted once however many entries share it): past it the oldest entries go first.
constexpr int64_t MaxUndoPictureBytes = int64_t(96) << 20;
// Free space below which the guard asks to reset the undo files.
constexpr int64_t UndoDangerFreeSpace = 2230416;

// Sizes and offsets of the snapshot records.
constexpr size_t TextUndoRecSize = 286796;
constexpr size_t TextUndoFonts = 0;
constexpr size_t TextUndoOffsets = 262144;
constexpr size_t TextUndoCodes = 278528;
constexpr size_t TextUndoLayers = 282624;  // the cells' layer flags (kept so undo restores them)
constexpr size_t TextUndoLineHeight = 286720;
constexpr size_t TextUndoMargins = 286722;  // lMargin, tMargin, bMargin, rMargin as i16
constexpr size_t TextUndoCurrentI = 286730;
constexpr size_t TextUndoTypingFont = 286732;
constexpr size_t PictureUndoRecSize = 256 * 276 + 4;
constexpr size_t PasteUndoRecSize = 256 * 280 + 4;

// One kind's snapshot file.
struct TUndoFile {
  std::string Name;
  std::unique_ptr<QFile> Stream;  // null: this kind of undo is unavailable
  std::vector<uint8_t> Held;      // the state before the latest change of this kind
  int64_t Position = 0;           // top of the stack, in bytes
  // Records of this kind no longer in use, kept for the next snapshots (a text record is over a
  // quarter of a megabyte, and a text step takes two): a snapshot is written over one of them
  // instead of over fresh memory. Two at most.
  std::vector<std::vector<uint8_t>> Spares;
  // The end of the record that found no room when the user was told, 0 for none; cleared when a
  // record reaches that far again (the room has come back).
  int64_t ShortOfRoomAt = 0;
  std::vector<uint8_t> TakeSpare();
  void KeepSpare(std::vector<uint8_t>&& Record);
};

// One image object as an undo entry keeps it: its record (with its bounds on the page) and a copy
// of its graphic. The copy is shared by every entry that keeps the object unchanged, and its pixels
// with the page's object (a bitmap's image, a GIF's frames are shared until one side changes them):
// a step holds pixels of its own only for a picture that changed.
struct TKeptImageObject {
  TImageObjectRec Rec{};
  std::shared_ptr<TGraphic> Graphic;
};

// The image objects of the page as they were before a change, in their drawing order, kept in
// memory as one undo entry: undo puts them back as they stand here.
struct TImageObjectsEntry {
  std::vector<TKeptImageObject> Objects;
  int Selected = 0;
  // The kind of the entry the same command pushed just before this one (ukPicture or ukPaste: an
  // object embedded as a picture or a paste), 0 for none: undo takes both back.
  uint8_t JoinedKind = 0;
};

// A paste a save turned into a picture. The undo copies taken before that save hold the paste,
// not the picture: an undo that gives back one of them gives back the picture in its place, and
// one that goes back to before the paste takes the picture away. A copy of a kind is older than
// the save when its number (the count of that kind's copies below it, plus one) is at most the
// count kept here; the count follows undos below it, since copies pushed after them are newer.
struct TSavedPaste {
  TPasteRec Paste;
  TPictureRec Picture;
  int PastesBefore = 0;
  int PicturesBefore = 0;
  bool PasteKept = true;  // its paste's step has not been taken back
};

struct TUndoState {
  TUndoFile Files[3];  // text, pictures, pastes
  std::array<uint8_t, MaxUndoKinds> UndoKinds{};
  int UndoKindCount = 0;
  int PictureUndoCount = 0;
  int PasteUndoCount = 0;
  // Shape entries, oldest first: the engine's undo depth before each change.
  std::vector<int> ShapeDepths;
  // Image-object entries, oldest first, one per image-object entry on the kind stack.
  std::vector<TImageObjectsEntry> ImageEntries;
  // The files deleted with an image object (the user said Yes to deleting the file): an object an
  // undo gives back loses such a name and is saved as a side file again. An object whose file was
  // missing already (kept at open) keeps its name.
  std::set<std::string> DeletedImageFiles;
  // The pastes the saves of this page turned into pictures, oldest first.
  std::vector<TSavedPaste> SavedPastes;
  // The engine's undo depth when the store last looked at it (a push, an undo or a reset).
  int ShapeDepthMark = 0;
  // The open text change (BeginTextChange): its nesting depth, the text as it was when the
  // outermost one opened, and the text snapshots pushed by then.
  int TextChangeDepth = 0;
  std::vector<uint8_t> TextChangeBefore;
  int TextChangePushes = 0;
  // The document's marking changes and the text's changes noted when it opened: a step that left
  // the text as it was takes its own notes of the text back from the mark.
  TDocumentMark::TPoint TextChangeMarks;
  uint64_t TextChangeNotes = 0;
  // The text records held and the store's serial when it opened: snapshots a step that changed
  // nothing pushed go again, and the serial goes back with them.
  int TextChangeHeld = 0;
  uint64_t TextChangeSerial = 0;
  int TextPushes = 0;  // text snapshots pushed so far
  // Counts every entry pushed or taken back and every reset, so that a run of typed characters
  // knows whether anything came between them.
  uint64_t Serial = 0;
  // The serial, the caret cell and the document's marking changes after the last typed
  // character: typing goes on as one step while all three are unchanged, so that any other
  // change between two characters (one that takes no undo step of its own, as the Main Font
  // dialog's rescaled scripts) ends the run.
  uint64_t TypingSerial = ~uint64_t(0);
  int TypingCell = -1;
  uint64_t TypingMarks = 0;
  int64_t StartUpFreeSpace = 0;
  bool IntervalWarnings = true;
  std::array<bool, 9> BandWarned{};
  bool FreeSpaceWarned = false;
  bool CreateFailureShown = false;
};

int ShapeUndoCount(const TUndoState& s);
// Text snapshots that can still be read back (kept as a global: the text engine's tests read it).
extern int TextUndoCount;
