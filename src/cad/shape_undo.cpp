// Shape undo: recording and taking back adds, deletes, moves, scales, rotations, mirrors and
// z-order moves of figures.
#include "cad/shape_undo.h"

#include <algorithm>
#include <functional>
#include <string>

#include "cad/engine.h"
#include "cad/figure_changes.h"
#include "cad/node_layout.h"
#include "platform/messages.h"

namespace {
std::unique_ptr<TRealFig> CloneFigure(TZQVCad* owner, const TRealFig& src) {
  auto f = std::make_unique<TRealFig>(owner);
  f->Nodes = src.Nodes;
  f->DefaultY = src.DefaultY;
  f->PixelsPerInch = src.PixelsPerInch;
  f->Assign(src);
  return f;
}

// Puts the copies of a change record back in place: each figure gets back what the change did
// to it (GiveBackChange); a record never sealed (the change had not ended) puts its copies back
// whole.
void RestoreFigures(TZQVCad& e, TFigureChangeRecord& r) {
  for (size_t k = 0; k < r.Items.size() && k < r.Before.size(); ++k) {
    const int32_t i = r.Items[k];
    if (i < 0 || i >= e.Count() || !r.Before[k]) continue;
    std::unique_ptr<TRealFig>& current = e.FigureList[size_t(i)];
    const TRealFig* after = k < r.After.size() ? r.After[k].get() : nullptr;
    if (!current || !after || GiveBackChange(*current, *r.Before[k], *after)) {
      current = std::move(r.Before[k]);
      continue;
    }
    // Later changes stay: the points a kind derives from its nodes and parameters follow both.
    if (RegeneratedKinds.Has(current->Kind)) {
      try {
        UpdateFigurePoints(*current);
      } catch (...) {}
    }
  }
}

// Takes back the last change of a move, scale, rotate or mirror list: where and how large its
// figures were.
template <class TRecord>
void UndoLastGeometry(TZQVCad& e, std::vector<TRecord>& List) {
  if (List.empty()) return;
  RestoreFigures(e, List.back());
  List.pop_back();
  e.Changed();
}
}  // namespace

namespace {
bool SameNode(const TRealXYZObj& a, const TRealXYZObj& b) { return a.X == b.X && a.Y == b.Y && a.Z == b.Z; }

// Current's field takes its Before value when it still holds its After value.
template <class T>
void GiveBack(T& Current, const T& Before, const T& After, bool& Untouched) {
  if (Current == After)
    Current = Before;
  else
    Untouched = false;
}
}  // namespace

bool GiveBackChange(TRealFig& Current, const TRealFig& Before, const TRealFig& After) {
  bool untouched = Current.Nodes.size() == After.Nodes.size();
  // Nodes: a node where the change left one goes back where that one was. A node at its own
  // index is looked for first; nodes shifted by an insertion or a removal are found by position.
  const TRealXYZPts now = Current.Nodes;
  for (size_t n = 0; n < now.size(); ++n) {
    size_t match = After.Nodes.size();
    if (n < After.Nodes.size() && SameNode(now[n], After.Nodes[n])) {
      match = n;
    } else {
      untouched = false;
      for (size_t m = 0; m < After.Nodes.size(); ++m)
        if (SameNode(now[n], After.Nodes[m])) {
          match = m;
          break;
        }
    }
    if (match < Before.Nodes.size()) {
      Current.Nodes[n].Assign(Before.Nodes[match]);
      Current.Nodes[n].DefaultY = Before.Nodes[match].DefaultY;
    }
  }
  bool& u = untouched;
  GiveBack(Current.NodeCountUsed, Before.NodeCountUsed, After.NodeCountUsed, u);
  GiveBack(Current.PolygonSides, Before.PolygonSides, After.PolygonSides, u);
  GiveBack(Current.PenWidth, Before.PenWidth, After.PenWidth, u);
  GiveBack(Current.PenColor, Before.PenColor, After.PenColor, u);
  GiveBack(Current.PenMode, Before.PenMode, After.PenMode, u);
  GiveBack(Current.PenStyle, Before.PenStyle, After.PenStyle, u);
  GiveBack(Current.BrushColor, Before.BrushColor, After.BrushColor, u);
  GiveBack(Current.BrushStyle, Before.BrushStyle, After.BrushStyle, u);
  GiveBack(Current.Kind, Before.Kind, After.Kind, u);
  GiveBack(Current.RectangleRadius, Before.RectangleRadius, After.RectangleRadius, u);
  GiveBack(Current.ArcRadius, Before.ArcRadius, After.ArcRadius, u);
  GiveBack(Current.WantDimensions, Before.WantDimensions, After.WantDimensions, u);
  GiveBack(Current.FontColor, Before.FontColor, After.FontColor, u);
  GiveBack(Current.FontName, Before.FontName, After.FontName, u);
  GiveBack(Current.FontSize, Before.FontSize, After.FontSize, u);
  GiveBack(Current.FontStyle, Before.FontStyle, After.FontStyle, u);
  GiveBack(Current.FontCharset, Before.FontCharset, After.FontCharset, u);
  GiveBack(Current.DimMultiplier, Before.DimMultiplier, After.DimMultiplier, u);
  GiveBack(Current.Precision, Before.Precision, After.Precision, u);
  GiveBack(Current.Digits, Before.Digits, After.Digits, u);
  GiveBack(Current.NumberFormat, Before.NumberFormat, After.NumberFormat, u);
  GiveBack(Current.Metric, Before.Metric, After.Metric, u);
  GiveBack(Current.DimSuffix, Before.DimSuffix, After.DimSuffix, u);
  GiveBack(Current.Text, Before.Text, After.Text, u);
  GiveBack(Current.LegacyFlag, Before.LegacyFlag, After.LegacyFlag, u);
  GiveBack(Current.GridCellsX, Before.GridCellsX, After.GridCellsX, u);
  GiveBack(Current.GridCellsY, Before.GridCellsY, After.GridCellsY, u);
  GiveBack(Current.DefaultY, Before.DefaultY, After.DefaultY, u);
  GiveBack(Current.PixelsPerInch, Before.PixelsPerInch, After.PixelsPerInch, u);
  GiveBack(Current.Wave, Before.Wave, After.Wave, u);
  GiveBack(Current.WavyLineHeight, Before.WavyLineHeight, After.WavyLineHeight, u);
  GiveBack(Current.OpaqueDimensions, Before.OpaqueDimensions, After.OpaqueDimensions, u);
  GiveBack(Current.LineDivisions, Before.LineDivisions, After.LineDivisions, u);
  GiveBack(Current.ArrowHeadLength, Before.ArrowHeadLength, After.ArrowHeadLength, u);
  GiveBack(Current.TickLength, Before.TickLength, After.TickLength, u);
  GiveBack(Current.OutlineFonts, Before.OutlineFonts, After.OutlineFonts, u);
  return untouched;
}

bool TUndo::Undo() {
  if (Engine == nullptr) return false;
  if (Count() == 0) {
    ShowMessage("Nothing to Undo");
    return false;
  }
  const uint8_t kind = Last();
  RemoveAt(Count() - 1);
  switch (kind) {
    case ukAdd: Engine->UndoAdd(); return true;
    case ukDelete: Engine->UndoDelete(); return false;
    case ukMove: Engine->UndoMove(); return true;
    case ukScale: Engine->UndoScale(); return true;
    case ukRotate: Engine->UndoRotate(); return true;
    case ukSwop: Engine->UndoSwop(); return true;
    case ukMirror: Engine->UndoMirror(); return true;
    case ukNodeCount: Engine->UndoNodeCount(); return true;
    case ukBackground: Engine->UndoBackground(); return true;
    default: return false;
  }
}

bool TZQVCad::Undo() {
  if (!UndoList) return false;
  FigureChanges.Note(this);
  SealUndoRecords();
  return UndoList->Undo();
}

namespace {
// Takes the After copies of the records whose operation has ended. Records are sealed in the
// order they were made, so the scan stops at the first sealed one from the newest.
template <class TRecord>
void SealRecords(const TZQVCad& e, std::vector<TRecord>& List) {
  for (auto r = List.rbegin(); r != List.rend() && !r->Sealed(); ++r)
    for (size_t k = r->After.size(); k < r->Items.size(); ++k) {
      const int32_t i = r->Items[k];
      r->After.push_back(i >= 0 && i < e.Count() && e.FigureList[size_t(i)]
                             ? CloneFigure(const_cast<TZQVCad*>(&e), *e.FigureList[size_t(i)])
                             : nullptr);
    }
}

}  // namespace

void TZQVCad::SealUndoRecords() {
  SealRecords(*this, MoveUndo);
  SealRecords(*this, ScaleUndo);
  SealRecords(*this, RotateUndo);
  SealRecords(*this, MirrorUndo);
  SealRecords(*this, AddGroupOriginals);
}

void TZQVCad::ForEachUndoCopy(const std::function<void(TRealFig&)>& Visit) const {
  auto records = [&](const auto& List) {
    for (const auto& r : List)
      for (const auto* copies : {&r.Before, &r.After})
        for (const auto& f : *copies)
          if (f) Visit(*f);
  };
  records(MoveUndo);
  records(ScaleUndo);
  records(RotateUndo);
  records(MirrorUndo);
  records(AddGroupOriginals);
  for (const TDeleteGroup& g : DeleteUndo)
    for (const auto& f : g.Figures)
      if (f) Visit(*f);
}

void TZQVCad::RecordAddUndo() {
  SealUndoRecords();
  AddGroups.Add(Count());
  AddGroupOriginals.emplace_back();
  UndoList->Push(ukAdd);
}

void TZQVCad::ClearUndo() {
  if (UndoList) UndoList->Clear();
  AddGroups.Clear();
  AddGroupOriginals.clear();
  MoveUndo.clear();
  ScaleUndo.clear();
  RotateUndo.clear();
  MirrorUndo.clear();
  SwopUndo.clear();
  DeleteUndo.clear();
  NodeCountUndo.clear();
  BackgroundUndo.clear();
}

void TZQVCad::SnapshotFigures(const std::vector<int32_t>& Indexes, TFigureChangeRecord& Record) {
  // A new operation begins: the records before it have ended.
  SealUndoRecords();
  for (int32_t i : Indexes)
    if (i >= 0 && i < Count()) {
      Record.Items.push_back(i);
      Record.Before.push_back(CloneFigure(this, *FigureList[size_t(i)]));
    }
}

// Keeps the recorded indexes valid when figure Index leaves the list, or moves to NewIndex,
// outside the undo records (a delete without undo). An entry whose figure is gone stays on the
// stack as one that does nothing, so the stack keeps its depth.
bool TZQVCad::FixUndoIndexes(int Index, int NewIndex, uint32_t SkipMask) {
  bool changed = false;
  auto fix = [&](TIntegerList& l) {
    for (auto& v : l.Items) {
      if (v == Index) {
        v = NewIndex;
        changed = true;
      } else if (NewIndex < 0 && v > Index) {
        --v;
        changed = true;
      }
    }
  };
  if ((SkipMask & 4) == 0)
    for (auto& r : MoveUndo) fix(r);
  if ((SkipMask & 8) == 0)
    for (auto& r : ScaleUndo) fix(r);
  if ((SkipMask & 16) == 0)
    for (auto& r : RotateUndo) fix(r);
  if ((SkipMask & 64) == 0)
    for (auto& r : MirrorUndo) fix(r);
  if ((SkipMask & 32) == 0)
    for (auto& s : SwopUndo) {
      for (int32_t* v : {&s.NewIndex, &s.OldIndex}) {
        if (*v == Index)
          *v = NewIndex, changed = true;
        else if (NewIndex < 0 && *v > Index)
          --*v, changed = true;
      }
    }
  if (NewIndex < 0 && !DeleteUndo.empty()) {
    // Deleted figures go back between the same neighbours, so a place above the figure now gone
    // comes down by one. Each group's places count in the list as it was right after that group
    // was deleted, that is with the newer groups back in: the index is carried from the newest
    // group to the oldest through their places.
    int32_t x = Index;
    for (auto g = DeleteUndo.rbegin(); g != DeleteUndo.rend(); ++g) {
      // Places were taken highest first; from the lowest, k figures of the group lie below.
      const size_t n = g->Indexes.size();
      int32_t older = x;
      for (size_t k = 0; k < n; ++k)
        if (g->Indexes[n - 1 - k] <= older) ++older;
      for (size_t k = 0; k < n; ++k) {
        int32_t& place = g->Indexes[n - 1 - k];
        if (place - int32_t(k) > x) {
          --place;
          changed = true;
        }
      }
      x = older;
    }
  }
  if ((SkipMask & 1) == 0 && NewIndex < 0) {
    // An add group starts at the index of its first figure: only groups after the deleted
    // figure move down.
    for (auto& g : AddGroups.Items)
      if (g > Index && g > 0) --g, changed = true;
    for (auto& r : AddGroupOriginals) fix(r);
  }
  return changed;
}

void TZQVCad::RestoreFiguresOfLastAddGroup() {
  if (!AddGroupOriginals.empty()) RestoreFigures(*this, AddGroupOriginals.back());
}

void TZQVCad::UndoAdd() {
  if (AddGroups.Count() == 0) return;
  const int32_t g = std::max(0, AddGroups.Items.back());
  const bool wasUpdating = Updating;
  Updating = true;
  const bool shrinks = Count() > g;
  while (Count() > g) FigureList.pop_back();
  RestoreFigures(*this, AddGroupOriginals.back());
  AddGroups.Items.pop_back();
  AddGroupOriginals.pop_back();
  if (shrinks) ListShrunk();
  Measure.LastIndex = Count() - 1;
  Updating = wasUpdating;
  Changed();
}

void TZQVCad::DeleteSelected(bool SaveUndo) {
  std::vector<int32_t> chosen = ValidSelection();
  std::sort(chosen.begin(), chosen.end());
  chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
  if (chosen.empty()) return;
  FigureChanges.Note(this);
  SealUndoRecords();
  const bool wasUpdating = Updating;
  Updating = true;
  TDeleteGroup record;
  for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) {
    const int i = *it;
    if (SaveUndo) {
      record.Indexes.push_back(i);
      record.Figures.push_back(std::move(FigureList[size_t(i)]));
    }
    FigureList.erase(FigureList.begin() + i);
    if (!SaveUndo) FixUndoIndexes(i, -1, 0);
  }
  if (SaveUndo) {
    DeleteUndo.push_back(std::move(record));
    UndoList->Push(ukDelete);
  }
  ListShrunk();
  SelectRect = TRect();
  Measure.LastIndex = Count() - 1;
  Updating = wasUpdating;
  Changed();
  if (OnDeleteSelected) OnDeleteSelected(this, chosen);
}

void TZQVCad::UndoDelete() {
  if (DeleteUndo.empty()) return;
  TDeleteGroup record = std::move(DeleteUndo.back());
  DeleteUndo.pop_back();
  // The figures go back to the places they had, lowest place first; the figures after them move
  // up, so the selection's indexes no longer hold.
  ClearSelection();
  for (size_t k = record.Figures.size(); k-- > 0;) {
    const int32_t pos = std::clamp(record.Indexes[k], 0, Count());
    FigureList.insert(FigureList.begin() + pos, std::move(record.Figures[k]));
  }
  Measure.LastIndex = Count() - 1;
  Changed();
}

void TZQVCad::UndoMove() { UndoLastGeometry(*this, MoveUndo); }

void TZQVCad::UndoScale() { UndoLastGeometry(*this, ScaleUndo); }

void TZQVCad::UndoRotate() { UndoLastGeometry(*this, RotateUndo); }

void TZQVCad::UndoMirror() { UndoLastGeometry(*this, MirrorUndo); }

void TZQVCad::UndoSwop() {
  if (SwopUndo.empty()) return;
  const TSwopIdxs s = SwopUndo.back();
  SwopUndo.pop_back();
  if (s.NewIndex >= 0 && s.OldIndex >= 0 && s.NewIndex < Count() && s.OldIndex < Count() && s.NewIndex != s.OldIndex) {
    Swopping = true;
    MoveFigureInList(s.NewIndex, s.OldIndex);
    Swopping = false;
  }
  Changed();
}

void TZQVCad::RecordNodeCountUndo(int32_t Old) {
  SealUndoRecords();
  NodeCountUndo.push_back(Old);
  UndoList->Push(ukNodeCount);
}

void TZQVCad::UndoNodeCount() {
  if (NodeCountUndo.empty()) return;
  const int32_t old = NodeCountUndo.back();
  NodeCountUndo.pop_back();
  // Checked here so that the engine's own messages for a refused count do not come up.
  if (old == NodeCount || old < MinNodeCount || old > MaxNodeCount || MaxUsedNodeCount() > old) return;
  SetNodeCount(old);
  Changed();
}

void TZQVCad::RecordBackgroundUndo(TColor Old) {
  SealUndoRecords();
  BackgroundUndo.push_back(Old);
  UndoList->Push(ukBackground);
}

void TZQVCad::UndoBackground() {
  if (BackgroundUndo.empty()) return;
  const TColor old = BackgroundUndo.back();
  BackgroundUndo.pop_back();
  SetBackgroundColor(old);
}

void TZQVCad::MoveFigureInList(int From, int To) {
  if (From < 0 || To < 0 || From >= Count() || To >= Count() || From == To) return;
  FigureChanges.Note(this);
  if (!Swopping) SealUndoRecords();
  auto fig = std::move(FigureList[size_t(From)]);
  FigureList.erase(FigureList.begin() + From);
  FigureList.insert(FigureList.begin() + To, std::move(fig));
  if (!Swopping) {
    SwopUndo.push_back(TSwopIdxs{To, From});
    UndoList->Push(ukSwop);
  }
}

void TZQVCad::RecordMoveUndo(const std::vector<int32_t>& Indexes, double Dx, double Dy, int32_t NodeIndex,
                             uint8_t WholeFigure) {
  TMoveIdxList r;
  r.Dx = Dx;
  r.Dy = Dy;
  r.NodeIndex = NodeIndex;
  r.WholeFigure = WholeFigure;
  SnapshotFigures(Indexes, r);
  if (r.Items.empty()) return;
  MoveUndo.push_back(std::move(r));
  UndoList->Push(ukMove);
}

void TZQVCad::MoveSelection(double Dx, double Dy) {
  const std::vector<int32_t> chosen = ValidSelection();
  if (chosen.empty()) return;
  for (int32_t i : chosen) {
    TRealFig f(this);
    f.Nodes = FigureList[size_t(i)]->Nodes;
    f.Assign(*FigureList[size_t(i)]);
    MoveFigure(Mapping, f, Dx, -Dy);
    if (RegeneratedKinds.Has(f.Kind)) UpdateFigurePoints(f);
    if (!ResultKeepsBounds(f)) return;
  }
  RecordMoveUndo(chosen, -Dx, Dy, -1, 1);
  for (int32_t i : chosen) {
    TRealFig& f = *FigureList[size_t(i)];
    MoveFigure(Mapping, f, Dx, -Dy);
    if (RegeneratedKinds.Has(f.Kind)) UpdateFigurePoints(f);
  }
  FireSelectionMoved();
  Changed();
}
