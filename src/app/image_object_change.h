// One page undo step for one change of the image objects. A command opens a TImageObjectChange
// before it places, moves, resizes, turns, recolours, restacks or deletes image objects; the scope
// keeps the objects as they are (records, bounds and copies of their graphics). When it closes and
// the objects differ, the kept objects become one image-object undo entry and the document is
// marked modified; when nothing changed, no entry is made and the notes the command made of the
// objects go from the document's mark again (so the mark is what it was before the command, and a
// run of typing goes on). Scopes may nest: only the outermost one records. Each is a change scope too.
#pragma once

#include <memory>

#include "page/undo_store.h"
#include "platform/change_scope.h"

class QObject;
class TForm1;
class TGraphic;

class TImageObjectChange {
public:
  TImageObjectChange(TForm1& Form, QObject* Sender);
  ~TImageObjectChange();
  TImageObjectChange(const TImageObjectChange&) = delete;
  TImageObjectChange& operator=(const TImageObjectChange&) = delete;
  // The command also pushed an entry of that kind (a picture or a paste) just before the change
  // closes: one undo takes both back.
  void Joins(uint8_t Kind) { Before.JoinedKind = Kind; }

private:
  TChangeScope Scope;  // opened first, closed last
  TForm1& Form;
  QObject* Sender;
  bool Outermost;
  TImageObjectsEntry Before;
  // The document's marking changes and the image objects' changes noted when the scope opened:
  // a command that left the objects as they were takes its own notes of them back from the mark.
  TDocumentMark::TPoint MarksAtOpen;
  uint64_t NotesAtOpen = 0;
};

// A copy of a graphic of any class an image object holds (sharing its pixels, frames or records,
// and carrying what the picture is: see TPictureFacts); null for none. The undo steps, their
// restore and each object's share of a kept decoding are made here.
std::unique_ptr<TGraphic> CopyOfGraphic(const TGraphic* Graphic);
// True when B is A unchanged: the same class and size, sharing A's pixels (a metafile: its records).
// False proves nothing.
bool SameGraphic(const TGraphic& A, const TGraphic& B);
// The image objects as they stand, kept as an undo entry keeps them.
TImageObjectsEntry KeepImageObjects(TForm1& Form);
// Whether the page's image objects are those kept.
bool SameImageObjects(TForm1& Form, const TImageObjectsEntry& Kept);
