#include "app/shape_change.h"

#include "app/main_window.h"
#include "cad/engine.h"
#include "platform/change_scope.h"
#include "platform/streams.h"

namespace {
int OpenScopes = 0;
// The kinds the open steps' change scopes closed over, innermost last.
std::vector<TChangeKind> OuterKinds;
}  // namespace

TShapeChange::TShapeChange(TForm1& Form, QObject* Sender)
    : Form(Form), Sender(Sender), Depth(Figures ? Figures->UndoDepth() : 0), Outermost(OpenScopes == 0) {
  ++OpenScopes;
  OuterKinds.push_back(TChangeScope::Open(TChangeKind::Edit));
}

TShapeChange::~TShapeChange() {
  TChangeScope::Close(OuterKinds.back());
  OuterKinds.pop_back();
  --OpenScopes;
  if (!Outermost || !Figures) return;
  const int now = Figures->UndoDepth();
  if (now == Depth) return;
  if (now > Depth) Form.PushShapeUndo(Sender, Depth);
  Form.SetDocumentModified();
}

bool TShapeChange::Changed() const { return Figures && Figures->UndoDepth() != Depth; }

void EditFiguresUndoably(TForm1& Form, QObject* Sender, const std::vector<int32_t>& Indexes,
                         const std::function<void()>& Edit) {
  if (!Figures) {
    Edit();
    return;
  }
  auto shapes = [] {
    TMemoryStream m;
    Figures->SaveToStream(m);
    return m.Data;
  };
  const std::vector<uint8_t> before = shapes();
  const bool modified = Form.Modified, fileModified = Form.FileModified;
  TShapeChange change(Form, Sender);
  const int depth = Figures->UndoDepth();
  Figures->RecordMoveUndo(Indexes, 0, 0, -1, 1);
  Edit();
  if (shapes() == before) {
    // Nothing changed: the entry goes again, and so does the engine's mark of a change.
    if (Figures->UndoDepth() > depth) Figures->Undo();
    Form.Modified = modified;
    Form.FileModified = fileModified;
  }
}
