// One page undo step for one shape command. A command opens a TShapeChange before it asks the CAD
// engine to change the figures; when the scope closes, whatever the engine recorded in between
// (one entry or several) becomes one page undo entry, and the document is marked modified. When
// the engine recorded nothing, the page records nothing and the document keeps its mark. Scopes
// may nest (a command calling another): only the outermost one records.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cad/figure_changes.h"
#include "platform/change_scope.h"

class QObject;
class TForm1;

class TShapeChange {
public:
  TShapeChange(TForm1& Form, QObject* Sender);
  ~TShapeChange();
  TShapeChange(const TShapeChange&) = delete;
  TShapeChange& operator=(const TShapeChange&) = delete;

  // Whether the engine has recorded anything since the scope opened.
  bool Changed() const;

private:
  TForm1& Form;
  QObject* Sender;
  int Depth;
  bool Outermost;
};

// Runs an edit of the figures at Indexes that the engine records no undo of (a property applied to
// the selection, a node added or removed) as one shape step: the figures are kept as a change
// record, so that undo gives back the edit alone. An edit that changed nothing leaves no entry and
// the document's mark as it was.
void EditFiguresUndoably(TForm1& Form, QObject* Sender, const std::vector<int32_t>& Indexes,
                         const std::function<void()>& Edit);

// Runs Edit as one shape step. An edit that left every figure as it was (a figure brought to the
// front that was already there, a conversion of what is drawn as lines already) takes no entry and
// leaves the document's mark as it was.
void RunShapeStep(TForm1& Form, QObject* Sender, const std::function<void()>& Edit);

// The document's marking changes and the figures' notes when a shape step starts: a step that
// left the figures as they were takes its notes of them back from the mark, so the mark is what it
// was and a run of typing goes on over it (a change another part made meanwhile keeps its mark).
struct TFigureMarks {
  TDocumentMark::TPoint Marks = TDocumentMark::Now();
  uint64_t Notes = FigureChanges.Count();
  void TakeBack() const {
    if (TDocumentMark::NotedSince(Marks) == FigureChanges.Count() - Notes) TDocumentMark::TakeBack(Marks);
  }
};

// A digest (SHA-256) of the figures as a document stores them: equal digests, the same figures.
// What a step keeps to tell whether it changed the figures, instead of a copy of them (the copy a
// Transforms operation kept of a 240,000-figure array held 200 MB after its Undo).
std::vector<uint8_t> StoredFiguresDigest();
// After a shape step that recorded an entry but may have changed nothing (a drag that ended where
// it began): when the figures are still Before, the entry goes again and the step's notes of the
// figures go from the document's mark (Marks, taken when the step started).
void DropShapeStepIfUnchanged(TForm1& Form, const std::vector<uint8_t>& Before, const TFigureMarks& Marks);
