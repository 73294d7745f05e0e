// Scaling, rotating and mirroring the selected figures, the polar, rectangular and scaled arrays
// of them, and the z-order of figures.
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>

#include "cad/engine.h"
#include "cad/figure_transforms.h"
#include "cad/node_layout.h"
#include "cad/wave_data.h"
#include "helpers/color_table.h"
#include "platform/messages.h"
#include "platform/process_messages.h"

namespace {

int Random(int n) {
  static std::mt19937 generator{std::random_device{}()};
  return n <= 0 ? 0 : int(generator() % unsigned(n));
}

TColor TableColour(int entry) {
  const auto& c = ColorTable[size_t(entry) & 255];
  return TColor(c[0] + c[1] * 256 + c[2] * 65536);
}

void RandomColours(TRealFig& f, int n) {
  f.BrushColor = TableColour(Random(n));
  f.PenColor = TableColour(Random(n));
  f.FontColor = TableColour(Random(n));
}

uint8_t Low8(long v) { return uint8_t(v & 255); }

void GradedColours(TRealFig& f, const TRealRGBVector& v, int c) {
  const TColor colour =
      TColor(Low8(long(std::trunc(c * v.StepR + v.StartR))) | (Low8(long(std::trunc(c * v.StepG + v.StartG))) << 8) |
             (Low8(long(std::trunc(c * v.StepB + v.StartB))) << 16));
  f.BrushColor = colour;
  f.PenColor = colour;
  f.FontColor = colour;
}

// The step of copy k of N in colour mode 2 (up, then back down) or 3 (one way).
int PolarColourStep(int mode, int k, int n) {
  if (mode == 3) return k;
  return k <= n / 2 ? k : std::max(0, 2 * (n / 2) - k);
}

// Dest becomes a copy of Source, every node included.
void TakeFigure(TRealFig& Dest, const TRealFig& Source) {
  Dest.Nodes = Source.Nodes;
  Dest.Assign(Source);
}

constexpr long double DegToRad = std::numbers::pi_v<long double> / 180;

// Regenerates the points of a copy of the kinds whose points follow their parameters, as the
// operations do; one that fails keeps its points there too.
void RegenerateCopy(TRealFig& f) {
  try {
    if (RegeneratedKinds.Has(f.Kind)) UpdateFigurePoints(f);
  } catch (...) {}
}

}  // namespace

// ---- the bounds of a figure ----

bool TZQVCad::ResultKeepsBounds(TFigureBreach Breach) {
  if (Breach == TFigureBreach::None) return true;
  ShowMessage(FigureBoundsRefusal(Breach, Metric, RefusalKeeps));
  return false;
}

bool TZQVCad::ResultKeepsBounds(const TRealFig& Result) {
  return ResultKeepsBounds(FigureBeyondBounds(Result, Metric));
}

TFigureBreach TZQVCad::BreachOnPage(int* Index) const {
  for (size_t i = 0; i < FigureList.size(); ++i)
    if (const TFigureBreach b = FigureBeyondBounds(*FigureList[i], Metric); b != TFigureBreach::None) {
      if (Index) *Index = int(i);
      return b;
    }
  return TFigureBreach::None;
}

void TZQVCad::RefuseFiguresBeyondBounds() const {
  int index = -1;
  if (const TFigureBreach b = BreachOnPage(&index); b != TFigureBreach::None) {
    const TRealFig& f = *FigureList[size_t(index)];
    const std::string kind = f.Kind <= MaxFigureKind ? FigureKindNames[f.Kind] : "shape";
    throw EZQVCadBeyondBounds("Shape " + std::to_string(index + 1) + " of " + std::to_string(Count()) + " (" + kind +
                                  ") is beyond what a shape can hold (" + FigureBoundText(b, Metric) +
                                  "): it cannot be written. Move it back or make it smaller within those bounds, "
                                  "or delete it (Undo may take back what put it there), then save again.",
                              b);
  }
}

std::vector<int32_t> TZQVCad::ValidSelection() const {
  std::vector<int32_t> out;
  for (int32_t i : Selection)
    if (i >= 0 && i < Count()) out.push_back(i);
  return out;
}

// ---- scaling ----

void TZQVCad::ScaleFigure(TRealFig& Figure, TRealPoint Centre, double Fx, double Fy, bool CoordinatesOnly,
                          bool Regenerate) {
  if (Fx == 0 || Fy == 0) return;
  const double m = (Fx + Fy) / 2;
  TRealFig s(this);
  TakeFigure(s, Figure);
  ScaleFigureNodes(s, Centre, Fx, Fy);
  const int kind = s.Kind;
  const bool arcs = AngleArcKinds.Has(kind) || ScaleneKinds.Has(kind);
  if (!CoordinatesOnly) {
    if (arcs) s.ArcRadius = float(s.ArcRadius * m);
    s.PenWidth = std::min(s.PenWidth * m, MostPenWidthIn(Metric));
    if (kind == fkRoundRectangle || kind == fkRoundedSquare) s.RectangleRadius = float(s.RectangleRadius * m);
    const double size = std::round(m * s.FontSize);
    s.FontSize = int32_t(std::clamp(size, 1.0, double(MostFigureFontSize)));
    if (ArrowKinds.Has(kind)) s.ArrowHeadLength = float(s.ArrowHeadLength * m);
    if (SlashKinds.Has(kind)) s.TickLength = float(s.TickLength * m);
  }
  if (arcs && s.ArcRadius == 0) s.ArcRadius = 1e-8f;
  if (s.PenWidth <= 0) s.PenWidth = 1e-11;
  if (WaveKinds.Has(kind)) ScaleWaveRec(s.Wave, Centre, Fx, Fy);
  if (Regenerate) UpdateFigurePoints(s);
  TakeFigure(Figure, s);
}

void TZQVCad::ScaleSelected(bool Copy, TRealPoint Centre, double Fx, double Fy, bool Regenerate) {
  const std::vector<int32_t> chosen = ValidSelection();
  if (chosen.empty() || Fx == 0 || Fy == 0) return;
  for (int32_t i : chosen) {
    TRealFig s(this);
    TakeFigure(s, *FigureList[size_t(i)]);
    ScaleFigure(s, Centre, Fx, Fy, false, Regenerate);
    if (!ResultKeepsBounds(s)) return;
  }
  const bool wasUpdating = Updating;
  Updating = true;
  const int first = Count();
  if (Copy) {
    RecordAddUndo();
    for (int32_t i : chosen) {
      TRealFig s(this);
      TakeFigure(s, *FigureList[size_t(i)]);
      ScaleFigure(s, Centre, Fx, Fy, false, false);
      AddFigure(&s);
    }
    if (Regenerate)
      for (int i = first; i < Count(); ++i) UpdateFigurePoints(*FigureList[size_t(i)]);
  } else {
    TScaleIdxList r;
    r.Fx = 1 / Fx;
    r.Fy = 1 / Fy;
    r.Centre = Centre;
    SnapshotFigures(chosen, r);
    ScaleUndo.push_back(std::move(r));
    UndoList->Push(ukScale);
    for (int32_t i : chosen) ScaleFigure(*FigureList[size_t(i)], Centre, Fx, Fy, false, Regenerate);
  }
  Updating = wasUpdating;
  Changed();
}

void TZQVCad::ScaleInRect(const TRect& Rect, bool Copy, TRealPoint Centre, double Fx, double Fy, bool Regenerate) {
  SelectInRect(Rect);
  if (ValidSelection().empty()) {
    ShowMessage("Nothing to scale");
    return;
  }
  ScaleSelected(Copy, Centre, Fx, Fy, Regenerate);
}

// ---- rotating ----

bool TZQVCad::RotateFigure(TRealFig& Figure, TRealPoint Centre, bool Regenerate, bool MakeMultiline,
                           long double Angle) {
  if (MakeMultiline && MultilineConvertibleKinds.Has(Figure.Kind)) ConvertToMultiline(Figure);
  RotateFigureByKind(Centre, Figure, Angle);
  if (Regenerate && RegeneratedKinds.Has(Figure.Kind)) UpdateFigurePoints(Figure);
  return true;
}

// The first breach of the bounds among the N - 1 turned copies of F an array makes, each Step
// further. Turning keeps a node on its circle about the centre: when every circle lies within the
// bounds, no copy can pass them, and none is made to be judged.
TFigureBreach TZQVCad::PolarCopiesBreach(const TRealFig& F, TRealPoint Centre, int32_t N, long double Step,
                                         bool MakeMultiline) {
  if (const TFigureBreach b = FigureBeyondBounds(F, Metric); b != TFigureBreach::None) return b;
  if (!MakeMultiline) {
    const double reach = MostCoordinateIn(Metric) - std::max(std::fabs(Centre.x), std::fabs(Centre.y));
    bool within = reach > 0;
    const int n = std::min<int>(5, int(F.Nodes.size()));
    for (int i = 0; within && i < (MultiNodeKinds.Has(F.Kind) ? int(F.Nodes.size()) : n); ++i)
      within = std::hypot(F.Nodes[size_t(i)].X - Centre.x, F.Nodes[size_t(i)].Y - Centre.y) <= reach;
    if (within && WaveKinds.Has(F.Kind))
      within = std::hypot(F.Wave.PointX - Centre.x, F.Wave.PointY - Centre.y) <= reach;
    if (within) return TFigureBreach::None;
  }
  for (int k = 1; k < N; ++k) {
    TRealFig s(this);
    TakeFigure(s, F);
    RotateFigure(s, Centre, false, MakeMultiline, k * Step);
    RegenerateCopy(s);
    if (const TFigureBreach b = FigureBeyondBounds(s, Metric); b != TFigureBreach::None) return b;
  }
  return TFigureBreach::None;
}

bool TZQVCad::RotateSelected(TRealPoint Centre, bool MakeMultiline, bool Copy, double AngleDegrees) {
  const std::vector<int32_t> chosen = ValidSelection();
  if (chosen.empty()) return false;
  if (StopRequest) {
    // Stopped before it began: nothing turned, so nothing to take back either.
    StopRequest = false;
    return false;
  }
  const long double angle = AngleDegrees * DegToRad;
  for (int32_t i : chosen) {
    TRealFig s(this);
    TakeFigure(s, *FigureList[size_t(i)]);
    RotateFigure(s, Centre, false, MakeMultiline, angle);
    RegenerateCopy(s);
    if (!ResultKeepsBounds(s)) return false;
  }
  bool result = true;
  Updating = true;
  Busy = true;
  const int first = Count();
  if (Copy) {
    RecordAddUndo();
  } else {
    TRotateIdxList r;
    r.Angle = (-360 - AngleDegrees) * DegToRad;
    r.Centre = Centre;
    SnapshotFigures(chosen, r);
    RotateUndo.push_back(std::move(r));
    UndoList->Push(ukRotate);
  }
  try {
    if (!StopRequest) {
      for (int32_t i : chosen) {
        TRealFig s(this);
        TakeFigure(s, *FigureList[size_t(i)]);
        RotateFigure(s, Centre, false, MakeMultiline, angle);
        if (Copy) {
          AddFigure(&s);
        } else {
          TakeFigure(*FigureList[size_t(i)], s);
        }
      }
      if (Copy)
        for (int i = first; i < Count(); ++i) RegenerateCopy(*FigureList[size_t(i)]);
      else
        for (int32_t i : chosen) RegenerateCopy(*FigureList[size_t(i)]);
    }
  } catch (...) {
    result = false;
  }
  Updating = false;
  Busy = false;
  StopRequest = false;
  Changed();
  return result;
}

bool TZQVCad::RotateInRect(TRealPoint Centre, const TRect& Rect, bool Copy, double AngleDegrees, bool MakeMultiline) {
  Selection.clear();
  FirstSelected = SelectFiguresInRect(Rect);
  if (FirstSelected == nullptr) return false;
  return RotateSelected(Centre, MakeMultiline, Copy, AngleDegrees);
}

// ---- mirroring ----

bool TZQVCad::MirrorSelected(uint8_t Side, bool Copy, TRealPoint Axis) {
  const std::vector<int32_t> chosen = ValidSelection();
  if (chosen.empty()) return false;
  std::vector<int32_t> taking;
  for (int32_t i : chosen)
    if (MirrorApplies(*FigureList[size_t(i)], Side, Axis)) taking.push_back(i);
  for (int32_t i : taking) {
    TRealFig s(this);
    TakeFigure(s, *FigureList[size_t(i)]);
    MirrorFigurePoints(*FigureList[size_t(i)], s, Side, Axis);
    if (!ResultKeepsBounds(s)) return false;
  }
  const bool wasUpdating = Updating;
  Updating = true;
  if (!taking.empty()) {
    if (Copy) {
      RecordAddUndo();
    } else {
      TMirrorIdxList r;
      r.Side = uint8_t(Side ^ 1);
      r.Axis = Axis;
      SnapshotFigures(taking, r);
      MirrorUndo.push_back(std::move(r));
      UndoList->Push(ukMirror);
    }
    for (int32_t i : taking) {
      TRealFig s(this);
      TakeFigure(s, *FigureList[size_t(i)]);
      MirrorFigurePoints(*FigureList[size_t(i)], s, Side, Axis);
      if (Copy) {
        AddFigure(&s);
      } else {
        TakeFigure(*FigureList[size_t(i)], s);
      }
    }
  }
  Updating = wasUpdating;
  Changed();
  return true;
}

bool TZQVCad::MirrorInRect(uint8_t Side, const TRect& Rect, TRealPoint Axis, bool Copy) {
  Selection.clear();
  FirstSelected = SelectFiguresInRect(Rect);
  if (FirstSelected == nullptr) return false;
  return MirrorSelected(Side, Copy, Axis);
}

// ---- arrays ----

void TZQVCad::PolarArray(TRealPoint Centre, bool Positive, int32_t N, bool MakeMultiline, uint8_t ColourMode) {
  if (N < 1) return;
  PolarArrayEx(Centre, Positive, float(360.0 / N), N, MakeMultiline, ColourMode);
}

// Keeps the originals an array is about to recolour, so that undo of its add group restores them.
void TZQVCad::KeepOriginalColours(const std::vector<int32_t>& Chosen) {
  if (!AddGroupOriginals.empty() && AddGroupOriginals.back().Items.empty())
    SnapshotFigures(Chosen, AddGroupOriginals.back());
}

void TZQVCad::DropEmptyAddGroup(int GroupStart) {
  if (Count() > GroupStart || AddGroups.Count() == 0 || UndoList->Last() != ukAdd) return;
  RestoreFiguresOfLastAddGroup();
  AddGroups.Items.pop_back();
  AddGroupOriginals.pop_back();
  UndoList->RemoveAt(UndoList->Count() - 1);
}

namespace {
// The bytes one copy of a figure takes: the figure, its nodes, its texts and the list's pointer,
// each block with the allocator's own few bytes.
int64_t CopyBytes(const TRealFig& f) {
  constexpr int64_t block = 32;
  return int64_t(sizeof(TRealFig)) + block + int64_t(f.Nodes.size() * sizeof(f.Nodes[0])) + block +
         int64_t(f.GetText().size() + f.GetFontName().size() + f.GetDimSuffix().size()) + 3 * block +
         int64_t(sizeof(void*));
}

std::string Megabytes(int64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20); }

// The clock of the running array's event slices; the program is busy while an array runs, so
// that the events let through start no other command.
struct TArraySlices {
  QElapsedTimer Clock;
  std::unique_ptr<TBusyScope> Scope;
};
TArraySlices* ArraySlices = nullptr;

// The slices of one array, from its first copy to its end.
class TArrayRun {
public:
  TArrayRun() : Outer(ArraySlices) {
    if (!Outer) {
      Slices.Scope = std::make_unique<TBusyScope>();
      Slices.Clock.start();
      ArraySlices = &Slices;
    }
  }
  ~TArrayRun() {
    if (!Outer) ArraySlices = nullptr;
  }
  TArrayRun(const TArrayRun&) = delete;
  TArrayRun& operator=(const TArrayRun&) = delete;

private:
  TArraySlices* Outer;
  TArraySlices Slices;
};
}  // namespace

bool TZQVCad::ArrayFits(const std::vector<int32_t>& Chosen, int64_t Copies) {
  if (Copies <= 0) return true;
  const int64_t added = Copies * int64_t(Chosen.size());
  if (int64_t(Count()) + added > int64_t(FigureLimit)) {
    ShowMessage("This array would add " + std::to_string(added) + " shapes to the " + std::to_string(Count()) +
                " on the page.\rMaximum shapes is: " + std::to_string(FigureLimit) +
                ". Please choose fewer copies.");
    return false;
  }
  int64_t bytes = 0;
  for (int32_t i : Chosen) bytes += CopyBytes(*FigureList[size_t(i)]);
  // In floating point: a product near the limits of 64 bits cannot overflow.
  const long double total = (long double)bytes * (long double)Copies;
  if (total > (long double)ArrayMemoryLimit) {
    ShowMessage("This array would add " + std::to_string(added) + " shapes, about " +
                Megabytes(int64_t(std::min<long double>(total, 9e18L))) + " MB of memory.\rOne array may take " +
                Megabytes(ArrayMemoryLimit) + " MB at most. Please choose fewer copies.");
    return false;
  }
  return true;
}

void TZQVCad::LetArrayEventsThrough() {
  if (!ArraySlices || ArraySlices->Clock.elapsed() < ArraySliceMs) return;
  ProcessMessages();
  // What ran meanwhile (a repaint drawing the list) leaves the array busy, and a stop asked for
  // while the program was busy reaches the array whoever handled it, once (an interruption the
  // user then ignores lets the array go on).
  Busy = true;
  if (TakeStopRequest()) StopRequest = true;
  ArraySlices->Clock.restart();
}

// Ends an array whose copies were added from GroupStart on: regenerates the copies of the kinds
// whose points follow their parameters (when asked; a failing one keeps its points), drops the
// add group when no copy was made, and leaves the busy state.
void TZQVCad::EndArray(int GroupStart, bool RegenerateCopies) {
  if (RegenerateCopies)
    for (int i = GroupStart; i < Count(); ++i) {
      LetArrayEventsThrough();
      RegenerateCopy(*FigureList[size_t(i)]);
    }
  DropEmptyAddGroup(GroupStart);
  StopRequest = false;
  Busy = false;
  Updating = false;
  Changed();
}

// Runs the copying of an array. When it fails, the copies made so far stay, undoable as one group,
// the array ends, and the failure is passed on (named by the array, but for want of memory).
void TZQVCad::AddArrayCopies(int GroupStart, const char* Name, const std::function<void()>& AddCopies) {
  try {
    AddCopies();
  } catch (const std::bad_alloc&) {
    EndArray(GroupStart, true);
    throw;
  } catch (const std::exception& e) {
    EndArray(GroupStart, true);
    throw EZQVCadException(std::string("Unable to continue ") + Name + " array due to\r" + e.what());
  }
}

void TZQVCad::PolarArrayEx(TRealPoint Centre, bool Positive, float StepDegrees, int32_t N, bool MakeMultiline,
                           uint8_t ColourMode) {
  const std::vector<int32_t> chosen = ValidSelection();
  const int64_t total = int64_t(chosen.size()) * N;
  if (!ArrayFits(chosen, int64_t(N) - 1)) return;
  if (total > 50000 && MessageDlg("This polar operation could take some time. Do you\rwant to carry on?", mtWarning,
                                  mbYes | mbNo, 825) != mrYes)
    return;
  if (chosen.empty() || N < 1) {
    StopRequest = false;
    Busy = false;
    return;
  }
  const int sign = Positive ? 1 : -1;
  const long double step = StepDegrees * DegToRad;
  for (int32_t i : chosen)
    if (!ResultKeepsBounds(PolarCopiesBreach(*FigureList[size_t(i)], Centre, N, step * sign, MakeMultiline)))
      return;
  const int groupStart = Count();
  bool interrupted = false;
  RecordAddUndo();
  TArrayRun run;
  AddArrayCopies(groupStart, "Polar", [&] {
    Updating = true;
    TRealRGBVectorAR steps;
    if (ColourMode == 2 || ColourMode == 3) {
      KeepOriginalColours(chosen);
      BuildColourSteps(ColourMode, N, steps);
    }
    Busy = true;
    for (size_t j = 0; j < chosen.size() && !interrupted; ++j) {
      for (int k = 1; k < N; ++k) {
        LetArrayEventsThrough();
        // A stop asks the interruption prompt: OK ends the array, Ignore lets it go on.
        if (StopRequest && ConfirmInterrupt("polar array", int(total))) {
          interrupted = true;
          break;
        }
        TRealFig s(nullptr);
        TakeFigure(s, *FigureList[size_t(chosen[j])]);
        if (ColourMode == 1) RandomColours(s, 256);
        if ((ColourMode == 2 || ColourMode == 3) && j < steps.size())
          GradedColours(s, steps[j], PolarColourStep(ColourMode, k, N));
        // The node rotation turns by the full angle, so the copy turns by exactly k steps.
        const long double a = k * step * sign;
        RotateFigure(s, Centre, false, MakeMultiline, a);
        AddFigure(&s);
      }
    }
  });
  EndArray(groupStart, true);
}

bool TZQVCad::RectArray(int32_t Columns, int32_t Rows, bool ByBounds, uint8_t ColourMode, double HSpacing,
                        double VSpacing) {
  const std::vector<int32_t> chosen = ValidSelection();
  const int64_t total = int64_t(Columns) * Rows * int64_t(chosen.size());
  if (Columns >= 1 && Rows >= 1 && !ArrayFits(chosen, int64_t(Columns) * Rows - 1)) return false;
  if (total > 100000 && MessageDlg("This array operation could take some time. Do you\rwant to carry on?", mtWarning,
                                   mbYes | mbNo, 825) != mrYes)
    return false;
  if (chosen.empty() || Columns < 1 || Rows < 1) {
    StopRequest = false;
    return false;
  }
  if (ByBounds) {
    HSpacing = SelectionBottomRight.x - SelectionTopLeft.x;
    VSpacing = SelectionTopLeft.y - SelectionBottomRight.y;
    if (Columns > 1 && std::fabs(HSpacing) < 1e-6) {
      if (MessageDlg("You have chosen to do " + std::to_string(Columns) +
                         " horizontal iterations\rby bounds when the horizontal bounds are almost zero. You will "
                         "\rprobably see no difference at normal zoom levels as items will be\rsuperimposed on "
                         "each other. Do you wish to continue with the \roperation?",
                     mtInformation, mbYes | mbNo, 825) != mrYes)
        return true;
    } else if (Rows > 1 && std::fabs(VSpacing) < 1e-6) {
      if (MessageDlg("You have chosen to do " + std::to_string(Rows) +
                         " vertical iterations\rby bounds when the vertical bounds are almost zero. You will "
                         "\rprobably see no difference at normal zoom levels as items will be\rsuperimposed on "
                         "each other. Do you wish to continue with the \roperation?",
                     mtInformation, mbYes | mbNo, 299) != mrYes)
        return true;
    }
  }
  // The copies are the figures moved: the farthest are those at the corners of the array.
  for (int32_t i : chosen)
    for (const int c : {1, int(Columns)})
      for (const int r : {1, int(Rows)}) {
        TRealFig s(this);
        TakeFigure(s, *FigureList[size_t(i)]);
        MoveFigure(Mapping, s, (c - 1) * HSpacing, (r - 1) * VSpacing);
        RegenerateCopy(s);
        if (!ResultKeepsBounds(s)) return false;
      }
  const int groupStart = Count();
  // The add group opens first, so that undo restores colours given to the originals too.
  RecordAddUndo();
  bool result = true;
  bool cancelled = false;
  const int half = int(std::lround((Columns + Rows) / 2.0));
  TArrayRun run;
  AddArrayCopies(groupStart, "Rectangular", [&] {
    Updating = true;
    Busy = true;
    TRealRGBVectorAR steps;
    if (ColourMode == 2 || ColourMode == 3) {
      KeepOriginalColours(chosen);
      BuildColourSteps(ColourMode, Columns + Rows - 2, steps);
    }
    if (ColourMode == 1) {
      KeepOriginalColours(chosen);
      for (int32_t i : chosen) {
        if (StopRequest && ConfirmInterrupt("rectangular array", int(total))) {
          cancelled = true;
          break;
        }
        RandomColours(*FigureList[size_t(i)], 255);
      }
    }
    for (int r = 1; r <= Rows && !cancelled; ++r) {
      for (int c = 1; c <= Columns && !cancelled; ++c) {
        if (r == 1 && c == 1) continue;
        if (StopRequest && ConfirmInterrupt("rectangular array", int(total))) {
          cancelled = true;
          result = false;
          break;
        }
        for (size_t j = 0; j < chosen.size(); ++j) {
          LetArrayEventsThrough();
          TRealFig s(nullptr);
          TakeFigure(s, *FigureList[size_t(chosen[j])]);
          if ((ColourMode == 2 || ColourMode == 3) && j < steps.size()) {
            int cc = r + c - 2;
            if (ColourMode == 2 && cc >= half) cc = std::max(0, 2 * (half - 1) - cc);
            GradedColours(s, steps[j], cc);
          }
          MoveFigure(Mapping, s, (c - 1) * HSpacing, (r - 1) * VSpacing);
          AddFigure(&s);
        }
      }
    }
  });
  if (cancelled && Count() == groupStart) result = false;
  EndArray(groupStart, true);
  return result;
}

void TZQVCad::ScaledArray(int32_t N, TRealPoint Centre, double FinalFx, double FinalFy, uint8_t ColourMode,
                          bool Regenerate) {
  const std::vector<int32_t> chosen = ValidSelection();
  if (chosen.empty() || N < 1) return;
  // Judged as the other arrays are, before any copy.
  if (!ArrayFits(chosen, N)) return;
  const int64_t total = int64_t(chosen.size()) * N;
  const double stepX = (FinalFx - 1) / N, stepY = (FinalFy - 1) / N;
  // A copy's values follow its scale in a straight line: the first and the last copy are the
  // farthest from the origin.
  for (int32_t i : chosen)
    for (const int k : {1, int(N)}) {
      TRealFig s(this);
      TakeFigure(s, *FigureList[size_t(i)]);
      ScaleFigure(s, Centre, 1 + k * stepX, 1 + k * stepY, false, Regenerate);
      s.PenWidth = FigureList[size_t(i)]->PenWidth;
      if (!ResultKeepsBounds(s)) return;
    }
  const int groupStart = Count();
  RecordAddUndo();
  TArrayRun run;
  AddArrayCopies(groupStart, "Scaled", [&] {
    Updating = true;
    Busy = true;
    TRealRGBVectorAR steps;
    if (ColourMode == 2 || ColourMode == 3) {
      KeepOriginalColours(chosen);
      BuildColourSteps(ColourMode, N, steps);
    }
    // The window repaints while the copies are made, and Escape or STOP ends them after the
    // interruption prompt, as in the other arrays.
    bool interrupted = false;
    for (size_t j = 0; j < chosen.size() && !interrupted; ++j) {
      for (int k = 1; k <= N; ++k) {
        LetArrayEventsThrough();
        if (StopRequest && ConfirmInterrupt("scaled array", int(total))) {
          interrupted = true;
          break;
        }
        TRealFig s(this);
        const TRealFig& original = *FigureList[size_t(chosen[j])];
        TakeFigure(s, original);
        if (ColourMode == 1) RandomColours(s, 256);
        if ((ColourMode == 2 || ColourMode == 3) && j < steps.size())
          GradedColours(s, steps[j], PolarColourStep(ColourMode, k, N));
        ScaleFigure(s, Centre, 1 + k * stepX, 1 + k * stepY, false, Regenerate);
        // Pen widths are not scaled: each copy keeps its own figure's width.
        s.PenWidth = original.PenWidth;
        AddFigure(&s);
      }
    }
  });
  EndArray(groupStart, false);
}

// ---- z-order ----

void TZQVCad::BringToFront(int Index) {
  const int last = Count() - 1;
  Measure.LastIndex = last;
  if (Index != last) {
    MoveFigureInList(Index, last);
    Measure.LastIndex = last;
  }
}

void TZQVCad::SendToBack(int Index) {
  if (Index != 0) {
    MoveFigureInList(Index, 0);
    Measure.LastIndex = 0;
  }
}

void TZQVCad::SelectionToFrontOrBack(uint8_t Mode) {
  std::vector<int32_t> chosen = ValidSelection();
  std::sort(chosen.begin(), chosen.end());
  chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
  const int n = Count();
  const int s = int(chosen.size());
  if (n < 2 || s == n || s == 0 || Mode > 1) return;
  const bool wasUpdating = Updating;
  Updating = true;
  if (Mode == 0) {
    for (int k = 0; k < s; ++k) {
      const int from = chosen[size_t(s - 1 - k)];
      if (from != n - 1 - k) MoveFigureInList(from, n - 1 - k);
    }
  } else {
    for (int j = 0; j < s; ++j) {
      const int from = chosen[size_t(j)];
      if (from != j) MoveFigureInList(from, j);
    }
  }
  ClearSelection();
  Updating = wasUpdating;
  Changed();
}
