// Changes to the page and the scopes they are made in.
//
// Every part of the page (the text cells, the figures, the pictures, the pastes, the image
// objects) has a TChangeCounter, declared in its own folder, and notes each change where it is
// made: the count is cheap and always kept. A door that changes the page (a command, a key, the mouse, a paste, a drop,
// a dialog's result) does so inside a TChangeScope: the text and shape steps (TTextChange, TShapeChange) open one, and
// so do loading a document, New and undo, each in a kind of its own, since those change the page without being undo
// steps.
//
// The window marks its page's parts as watched. In test builds (KV_CHANGE_CHECK) a watched part
// that changes while no scope is open is a fault: it is reported on the error output with
// the part and the mutator, and kept until TakeChangeFaults, which the test programs call after
// every test (with KV_STRICT_CHANGES=1 a test with a fault fails). Elsewhere the count is all
// that is kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class TChangeKind : uint8_t {
  Edit,  // a user's change: one undo step
  Load,  // a document, shapes file or start-up state put on the page
  New,   // the page cleared for a new document
  Undo,  // an undo step taken back
};

class TChangeScope {
public:
  explicit TChangeScope(TChangeKind Kind = TChangeKind::Edit) : Outer(Open(Kind)) {}
  ~TChangeScope() { Close(Outer); }
  TChangeScope(const TChangeScope&) = delete;
  TChangeScope& operator=(const TChangeScope&) = delete;

  // Whether a scope is open, and the kind of the innermost one (Edit when none is).
  static bool AnyOpen();
  static TChangeKind Innermost();
  // For scopes whose opening and closing are calls of their own (the text and shape steps): Open
  // gives the kind that Close must be handed back.
  static TChangeKind Open(TChangeKind Kind);
  static void Close(TChangeKind Outer);

private:
  TChangeKind Outer;
};

// The document's mark: whether the watched page differs from what was last taken as the saved one
// (New, Open, Save). Every change a watched part notes inside a scope of kind Edit or Undo, or
// outside every scope, marks it; a change inside a Load or New scope puts a page up and does not.
// The mark is read from the parts' own notes, so no door sets it by hand. Assigning false takes
// the page as it stands for the saved one; assigning true marks it whatever the parts say (a
// recovered copy, a mark put back by a step that found it changed nothing).
//
// Each marking change puts the page in a state of its own, named by a number never given before
// (the count of marking changes, which only grows). The saved point is the state the page was in
// when it was saved, and the page is marked while its state is another one. A step that finds the
// page as it was when it began (a Cancel that puts a unit back, a command with nothing to do)
// puts the state back to the one it began in (TakeBack), never the count: a save made meanwhile
// (the page saved while a modeless window was open) has the state after the change as its saved
// point, so the page taken back differs from it and is marked, and so is every later change.
class TDocumentMark {
public:
  TDocumentMark() : CleanAt(State) {}
  operator bool() const { return Forced || State != CleanAt; }
  TDocumentMark& operator=(bool On) {
    Forced = On;
    if (!On) CleanAt = State;
    return *this;
  }
  TDocumentMark(const TDocumentMark&) = delete;
  TDocumentMark& operator=(const TDocumentMark&) = delete;
  // Where the page stands: its state, and the marking changes noted so far.
  struct TPoint {
    uint64_t State = 0;
    uint64_t Noted = 0;
  };
  // Called by the counters for each change that marks: a state the page was never in.
  static void Count() { State = ++Noted; }
  // The page's state: two equal answers mean that every marking change between them was taken
  // back (the page is as it was).
  static uint64_t Changes() { return State; }
  static TPoint Now() { return {State, Noted}; }
  // The marking changes noted since At (taken-back ones too: the count only grows).
  static uint64_t NotedSince(const TPoint& At) { return Noted - At.Noted; }
  // A step that found the page as it was at At puts the page's state back to At's.
  static void TakeBack(const TPoint& At) { State = At.State; }

private:
  static inline uint64_t Noted = 0;
  static inline uint64_t State = 0;
  uint64_t CleanAt;
  bool Forced = false;
};

// The changes of one part of the page. Its mutators note every change with the object they
// change (an engine, a text page, a page); only the changes of the watched object, the one the
// window shows, are counted and checked: engines made for a file or the clipboard, and the parts
// a test makes alone, are not watched.
class TChangeCounter {
public:
  explicit TChangeCounter(const char* Part) : Part(Part) {}
  TChangeCounter(const TChangeCounter&) = delete;
  TChangeCounter& operator=(const TChangeCounter&) = delete;

  // The place of the call names the mutator in a report (the compiler's builtins, which every
  // compiler the project builds with has; std::source_location is missing from older clangs).
  void Note(const void* Of, const char* File = __builtin_FILE(), unsigned Line = __builtin_LINE(),
            const char* Function = __builtin_FUNCTION()) {
    if (Of == nullptr || Of != Watched) return;
    ++Changes;
    const TChangeKind kind = TChangeScope::Innermost();
    if (kind == TChangeKind::Edit || kind == TChangeKind::Undo) TDocumentMark::Count();
    if (!TChangeScope::AnyOpen()) ReportChangeOutsideScope(Part, File, Line, Function);
  }
  uint64_t Count() const { return Changes; }
  const char* Name() const { return Part; }
  // Of: the page's object, or null for none; an object going away stops being watched (Unwatch).
  void Watch(const void* Of) { Watched = Of; }
  void Unwatch(const void* Of) {
    if (Watched == Of) Watched = nullptr;
  }

private:
  static void ReportChangeOutsideScope(const char* Part, const char* File, unsigned Line, const char* Function);
  const char* Part;
  const void* Watched = nullptr;
  uint64_t Changes = 0;
};

// Whether this build checks changes (the test builds do).
bool ChangeCheckEnabled();
// The faults reported since the last call, oldest first (empty when the check is off).
std::vector<std::string> TakeChangeFaults();
