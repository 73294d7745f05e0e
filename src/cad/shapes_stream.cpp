// Shapes streams and files: a header, then figure records; loading with its checks of data
// version, units and node count.
#include <algorithm>
#include <cstring>
#include <string>

#include "cad/engine.h"
#include "cad/figure_transforms.h"
#include "cad/node_layout.h"
#include "cad/wave_data.h"
#include "helpers/error_report.h"
#include "platform/clipboard_formats.h"
#include "platform/messages.h"
#include "platform/streams.h"

const char* const InchShapesFormatName = "ZQVWare Inch shapes";
const char* const CentimetreShapesFormatName = "ZQVWare Centimetre shapes";

namespace {
// Registered at start in this order, so the inch format always has the lower id.
const unsigned InchFormatId = RegisterClipboardFormat(InchShapesFormatName);
const unsigned CentimetreFormatId = RegisterClipboardFormat(CentimetreShapesFormatName);

template <typename T>
void PutStreamField(uint8_t* out, size_t at, T v) {
  std::memcpy(out + at, &v, sizeof v);
}
template <typename T>
T Get(const uint8_t* in, size_t at) {
  T v;
  std::memcpy(&v, in + at, sizeof v);
  return v;
}
}  // namespace

uint16_t InchShapesFormat() { return uint16_t(InchFormatId); }
uint16_t CentimetreShapesFormat() { return uint16_t(CentimetreFormatId); }

void WriteShapesHeader(TStream& Stream, const TShapesHeader& h) {
  uint8_t out[ShapesHeaderSize] = {};
  PutStreamField(out, 0, h.DataVersion);
  PutStreamField(out, 4, h.FigureCount);
  PutStreamField(out, 8, h.Metric);
  PutStreamField(out, 9, h.Marker);
  PutStreamField(out, 10, h.ReferenceX);
  PutStreamField(out, 18, h.ReferenceY);
  PutStreamField(out, 26, h.ClipboardFormat);
  PutStreamField(out, 28, h.BackgroundColor);
  PutStreamField(out, 32, h.NodeCount);
  Stream.WriteBuffer(out, ShapesHeaderSize);
}

TShapesHeader ReadShapesHeader(TStream& Stream) {
  uint8_t in[ShapesHeaderSize];
  Stream.ReadBuffer(in, ShapesHeaderSize);
  TShapesHeader h;
  h.DataVersion = Get<uint32_t>(in, 0);
  h.FigureCount = Get<uint32_t>(in, 4);
  h.Metric = Get<uint8_t>(in, 8);
  h.Marker = Get<uint8_t>(in, 9);
  h.ReferenceX = Get<double>(in, 10);
  h.ReferenceY = Get<double>(in, 18);
  h.ClipboardFormat = Get<uint16_t>(in, 26);
  h.BackgroundColor = Get<uint32_t>(in, 28);
  h.NodeCount = Get<uint32_t>(in, 32);
  return h;
}

bool ShapesStreamReadable(const uint8_t* Data, size_t Size) {
  // No stream at all is a page without figures.
  if (Size == 0) return true;
  try {
    TBytesStream s(Data, Size);
    TShapesHeader h = ReadShapesHeader(s);
    if (h.NodeCount == 0) h.NodeCount = 16;
    if (h.DataVersion > CurrentDataVersion || h.FigureCount > uint32_t(MaxFigureCount) ||
        int64_t(h.FigureCount) * MinFigureRecordSize > s.Remaining())
      return false;
    // The engine says so itself and reads nothing.
    if (h.NodeCount > uint32_t(MaxNodeCount)) return true;
    // Records of as many nodes as the engine takes once it has raised its node count.
    struct TNodeCountBack {
      int Saved;
      ~TNodeCountBack() { NodeCount = Saved; }
    } back{NodeCount};
    NodeCount = std::max(NodeCount, int(h.NodeCount));
    TRealFig f(nullptr);
    for (uint32_t i = 0; i < h.FigureCount; ++i) {
      try {
        f.LoadFromStream(s, int(h.DataVersion), h.Metric != 0);
      } catch (const EZQVCadBeyondBounds&) {
        // A whole record whose figure the engine leaves out, saying so: the rest reads.
      }
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

TClipboardFormatRec TZQVCad::GetClipboardFormat() const {
  return Metric ? TClipboardFormatRec{CentimetreShapesFormat(), CentimetreShapesFormatName}
                : TClipboardFormatRec{InchShapesFormat(), InchShapesFormatName};
}

void TZQVCad::GetShapesHeader(TShapesHeader& Header) const { GetShapesHeader(Header, 0, 0); }

void TZQVCad::GetShapesHeader(TShapesHeader& Header, double ReferenceX, double ReferenceY) const {
  Header = TShapesHeader();
  Header.DataVersion = uint32_t(DataVersion);
  Header.FigureCount = uint32_t(Count());
  Header.Metric = Metric ? 1 : 0;
  Header.Marker = 1;
  Header.ReferenceX = ReferenceX;
  Header.ReferenceY = ReferenceY;
  Header.ClipboardFormat = GetClipboardFormat().FormatId;
  Header.BackgroundColor = uint32_t(BackgroundColor);
  Header.NodeCount = uint32_t(NodeCount);
}

void TZQVCad::SaveToStream(TStream& Stream) const {
  TShapesHeader h;
  GetShapesHeader(h);
  WriteShapesHeader(Stream, h);
  for (const auto& f : FigureList) f->SaveToStream(&Stream);
}

void TZQVCad::SaveSelectedToStream(TStream& Stream) const {
  std::vector<const TRealFig*> chosen;
  for (int32_t i : Selection)
    if (i >= 0 && i < Count()) chosen.push_back(FigureList[size_t(i)].get());
  if (chosen.empty()) return;
  TShapesHeader h;
  GetShapesHeader(h);
  h.FigureCount = uint32_t(chosen.size());
  WriteShapesHeader(Stream, h);
  for (const TRealFig* f : chosen) f->SaveToStream(&Stream);
}

void TZQVCad::SaveShapesFile(const std::string& FileName) const {
  RefuseFiguresBeyondBounds();
  TMemoryStream m;
  m.Data.reserve(ShapesHeaderSize + FigureList.size() * (4 + 5 * 24 + 734));
  SaveToStream(m);
  WriteFileAtomically(ChangeFileExt(FileName, ".zqs"), m.Memory(), m.Data.size());
}

void TZQVCad::SaveSelectedShapesFile(const std::string& FileName) const {
  RefuseFiguresBeyondBounds();
  TMemoryStream m;
  SaveSelectedToStream(m);
  if (m.Data.empty()) return;
  WriteFileAtomically(ChangeFileExt(FileName, ".zqs"), m.Memory(), m.Data.size());
}

bool TZQVCad::LoadShapesFile(const std::string& FileName, bool Merge) {
  // The file is judged by what it holds, not by its name: a shapes file under any name loads (the
  // backup Clear Shapes writes is "Shapes Backup.bak"); anything else is refused by its header,
  // before it is read whole. Read first: a file that cannot be opened or read leaves the page as
  // it was.
  TMemoryStream file;
  {
    TFileStream f(FileName, fmOpenRead);
    const int64_t size = f.Size();
    bool shapes = size >= int64_t(ShapesHeaderSize);
    bool none = false;
    if (shapes) {
      const TShapesHeader h = ReadShapesHeader(f);
      // The units are a flag (a data version the engine does not read is named as such by the
      // loader; records that do not read are damage).
      shapes = h.Metric <= 1;
      none = h.DataVersion <= CurrentDataVersion && h.FigureCount == 0;
    }
    if (!shapes)
      throw EZQVCadStreamLoadError("The file " + FileName + " is not a shapes file. No shapes were loaded from it.");
    // A file of no figures would add nothing: every door that loads one says so, and the page is
    // left as it was.
    if (none)
      throw EZQVCadStreamLoadError("The shapes file " + FileName + " holds no shapes. No shapes were loaded from it.");
    file.Data.resize(size_t(size));
    f.SetPosition(0);
    f.ReadBuffer(file.Data.data(), size);
  }
  // A record that cannot be read, or a file cut short before its first record, is damage.
  try {
    return LoadFromStream(file, Merge, !Merge);
  } catch (const EZQVCadVersionError&) {
    // A version this engine does not write: a newer program's file or a damaged one. Said with
    // the file and its version, like damage, so that every door shows it as the program's own
    // message (before, it came as an unknown error to report).
    file.SetPosition(0);
    const uint32_t version = ReadShapesHeader(file).DataVersion;
    throw EZQVCadStreamLoadError("The shapes file " + FileName + " is of data version " + std::to_string(version) +
                                 ", which this program does not read (it reads versions up to " +
                                 std::to_string(CurrentDataVersion) +
                                 "): it was written by a newer program or is damaged. No shapes were loaded from it.");
  } catch (const EZQVCadStreamLoadError&) {
  } catch (const EReadError&) {}
  throw EZQVCadStreamLoadError("The shapes file " + FileName + " is damaged. No shapes were loaded from it.");
}


bool TZQVCad::LoadFromStream(TStream& Stream, bool Merge, bool Replace) {
  // A stream refused for any reason (a short or damaged header, a newer version, a declined
  // conversion, a record that cannot be read) leaves the workspace as it was, its node count
  // included, and raises no change event.
  bool loaded = false;
  const bool wasUpdating = Updating;
  Updating = true;
  struct TEnd {
    TZQVCad* E;
    bool Was;
    bool& Loaded;
    ~TEnd() {
      E->DataVersion = int32_t(CurrentDataVersion);
      E->Updating = Was;
      if (Loaded) E->Changed();
    }
  } end{this, wasUpdating, loaded};

  TShapesHeader h = ReadShapesHeader(Stream);
  if (h.NodeCount == 0) h.NodeCount = 16;
  if (h.DataVersion > CurrentDataVersion)
    throw EZQVCadVersionError("ZQVCad data version error. Please update your software");

  bool convert = false;
  const bool incomingMetric = h.Metric != 0;
  if (Merge && incomingMetric != Metric) {
    const std::string text = std::string("Dimension format ") + (incomingMetric ? "(Metric)" : "(English/US)") +
                             " is incompatible with current workspace." + "\r" +
                             "The application can try and convert the shapes if you wish or you can" + "\r" +
                             "exit the application and change your settings in the Page Setup" + "\r" +
                             "dialog, File>Page Settings. Changing the settings is preferred." + "\r" +
                             "\rClick Yes to let the application convert the shapes";
    if (MessageDlg(text, mtConfirmation, mbYes | mbNo, 70) != mrYes) return false;
    convert = true;
  }
  if (h.NodeCount > uint32_t(MaxNodeCount)) {
    ShowMessage(
        "The incoming vectors appear to be from a different version\rof the ZQVWare CAD engine which allows a "
        "higher node count\rUpdating your software will probably resolve the issue. If\ryou need further "
        "information please contact " +
        std::string(SupportAddress) + "\r\rAborting vector load");
    return false;
  }
  // Only a larger node count needs a change: records with fewer nodes fit as they are. The
  // records are read with the larger count, and the workspace takes it only once they all read.
  const bool raiseNodes = h.NodeCount > uint32_t(NodeCount);

  // Every record is read before the workspace changes: a stream with a record that cannot be
  // read is refused whole, with the workspace (units, selection, figures) as it was.
  DataVersion = int32_t(h.DataVersion);
  std::vector<std::unique_ptr<TRealFig>> read;
  FiguresLeftOut = 0;
  LeftOutBreach = TFigureBreach::None;
  struct TLeftOut {
    int Count = 0;
    TFigureBreach First = TFigureBreach::None;
    void Note(TFigureBreach b) {
      if (Count++ == 0) First = b;
    }
  } leftOut;
  struct TNodeCountBack {
    int Saved;
    ~TNodeCountBack() { NodeCount = Saved; }
  } nodesBack{NodeCount};
  if (raiseNodes) NodeCount = int(h.NodeCount);
  try {
    // Every record takes at least MinFigureRecordSize bytes: a count the stream cannot hold is
    // refused before anything is read.
    if (int64_t(h.FigureCount) * MinFigureRecordSize > Stream.Remaining() ||
        int64_t(h.FigureCount) + Count() > FigureLimit)
      throw EZQVCadStreamLoadError("Can't load from data stream");
    read.reserve(h.FigureCount);
    for (uint32_t i = 0; i < h.FigureCount; ++i) {
      auto f = std::make_unique<TRealFig>(this);
      // A whole record whose figure holds values beyond the bounds of a figure (or would, in the
      // page's units) is left out, and counted; the rest of the stream reads on.
      try {
        f->LoadFromStream(Stream, DataVersion, incomingMetric);
      } catch (const EZQVCadBeyondBounds& e) {
        leftOut.Note(e.Breach);
        continue;
      }
      if (convert) {
        // The bounds are the same lengths on the paper in both units: a figure within them in the
        // file's unit stays within them converted.
        ConvertFigureUnits(*f, incomingMetric ? 1 / 2.54 : 2.54);
        if (const TFigureBreach b = FigureBeyondBounds(*f, Metric); b != TFigureBreach::None) {
          leftOut.Note(b);
          continue;
        }
      }
      read.push_back(std::move(f));
    }
  } catch (const EZQVCadVersionError&) {
    throw;
  } catch (const std::exception&) {
    throw EZQVCadStreamLoadError("Can't load from data stream");  // nothing changed: no change event
  }
  FiguresLeftOut = leftOut.Count;
  LeftOutBreach = leftOut.First;
  const auto sayLeftOut = [&] {
    if (leftOut.Count > 0) ShowMessage(FiguresLeftOutText(leftOut.Count, leftOut.First, Metric));
  };
  // A stream of nothing but figures left out changes nothing.
  if (read.empty() && leftOut.Count > 0) {
    sayLeftOut();
    return false;
  }
  NodeCount = nodesBack.Saved;
  if (raiseNodes) {
    if (!SetNodeCount(int(h.NodeCount))) {
      ShowMessage("Unable to load vectors due to incompatible node count");
      return false;
    }
    nodesBack.Saved = NodeCount;
    ShowMessage("Node count reset to " + std::to_string(NodeCount));
  }
  if (!Merge && Replace && !FigureList.empty()) {
    FigureList.clear();
    ClearUndo();
    ListShrunk();
  }
  if (!Merge) {
    SetMetric(incomingMetric);
    SetupPage(PaperIndex, incomingMetric);
  }
  ClearSelection();
  const int groupStart = Count();
  for (const auto& f : read) {
    AddFigure(f.get());
    if (Merge) Selection.push_back(Count() - 1);
  }
  if (Count() > groupStart) {
    AddGroups.Add(groupStart);
    AddGroupOriginals.emplace_back();
    UndoList->Push(ukAdd);
  }
  Measure.LastIndex = Count() - 1;
  if (!Merge) {
    BackgroundColor = TColor(h.BackgroundColor);
    if (OnBackgroundColorChange) OnBackgroundColorChange(this);
  }
  loaded = true;
  sayLeftOut();
  return true;
}

void TZQVCad::Clear() {
  const bool hadFigures = !FigureList.empty();
  FigureList.clear();
  ClearUndo();
  ListShrunk();
  Measure.LastIndex = -1;
  if (CurrentFigure && Template) CurrentFigure->Assign(*Template);
  if (hadFigures) Changed();
}
