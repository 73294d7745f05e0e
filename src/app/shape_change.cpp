#include "app/shape_change.h"

#include <QCryptographicHash>

#include "app/main_window.h"
#include "cad/engine.h"
#include "platform/change_scope.h"
#include "platform/streams.h"

namespace {
int OpenShapeScopes = 0;
// The kinds the open steps' change scopes closed over, innermost last.
std::vector<TChangeKind> OuterKinds;
}  // namespace

TShapeChange::TShapeChange(TForm1& Form, QObject* Sender)
    : Form(Form), Sender(Sender), Depth(Figures ? Figures->UndoDepth() : 0), Outermost(OpenShapeScopes == 0) {
  ++OpenShapeScopes;
  OuterKinds.push_back(TChangeScope::Open(TChangeKind::Edit));
}

TShapeChange::~TShapeChange() {
  TChangeScope::Close(OuterKinds.back());
  OuterKinds.pop_back();
  --OpenShapeScopes;
  if (!Outermost || !Figures) return;
  const int now = Figures->UndoDepth();
  if (now == Depth) return;
  // The engine's mutators noted the change of the figures, which marks the document.
  if (now > Depth) Form.PushShapeUndo(Sender, Depth);
}

bool TShapeChange::Changed() const { return Figures && Figures->UndoDepth() != Depth; }

void EditFiguresUndoably(TForm1& Form, QObject* Sender, const std::vector<int32_t>& Indexes,
                         const std::function<void()>& Edit) {
  if (!Figures) {
    Edit();
    return;
  }
  const std::vector<uint8_t> before = StoredFiguresDigest();
  const TFigureMarks marks;
  {
    TShapeChange change(Form, Sender);
    const int depth = Figures->UndoDepth();
    Figures->RecordMoveUndo(Indexes, 0, 0, -1, 1);
    Edit();
    if (StoredFiguresDigest() != before) return;
    // Nothing changed: the entry goes again.
    if (Figures->UndoDepth() > depth) Figures->Undo();
  }
  // And so do the engine's notes of a change, once the step's scope has closed.
  marks.TakeBack();
}

void RunShapeStep(TForm1& Form, QObject* Sender, const std::function<void()>& Edit) {
  const std::vector<uint8_t> before = StoredFiguresDigest();
  const TFigureMarks marks;
  bool recorded = false;
  {
    TShapeChange change(Form, Sender);
    Edit();
    recorded = change.Changed();
  }
  if (recorded) {
    DropShapeStepIfUnchanged(Form, before, marks);
  } else if (StoredFiguresDigest() == before) {
    // Nothing recorded and nothing changed: the engine's notes of a change go from the mark again.
    marks.TakeBack();
  }
}

std::vector<uint8_t> StoredFiguresDigest() {
  if (!Figures) return {};
  TMemoryStream m;
  Figures->SaveToStream(m);
  const QByteArray digest = QCryptographicHash::hash(
      QByteArrayView(reinterpret_cast<const char*>(m.Data.data()), qsizetype(m.Data.size())), QCryptographicHash::Sha256);
  return std::vector<uint8_t>(digest.begin(), digest.end());
}

void DropShapeStepIfUnchanged(TForm1& Form, const std::vector<uint8_t>& Before, const TFigureMarks& Marks) {
  if (!Figures || StoredFiguresDigest() != Before) return;
  const TUndoState& s = Form.UndoState;
  // The figures look as they did: the entry goes without a repaint.
  if (s.UndoKindCount > 0 && s.UndoKinds[size_t(s.UndoKindCount - 1)] == ukShape) {
    // The store's count of entries goes back as well: for the typing, nothing came between.
    const uint64_t serial = s.Serial - 1;
    Form.TPagePart::UndoShape();
    Form.RemoveUndoKind(ukShape);
    Form.UndoState.Serial = serial;
  }
  Marks.TakeBack();
}
