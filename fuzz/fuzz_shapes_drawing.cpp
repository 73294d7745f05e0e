// Fuzz target: draws what the shapes and document readers accept. The first byte chooses how the
// rest is used:
//   0: the bytes are a shapes stream;
//   1: the bytes are patches (u32 offset, byte) applied to a sound shapes stream of one figure,
//      so that every field of the record is reached;
//   2: the bytes are patches applied to a sound version-6 page whose shapes stream is that one;
//      a page the document reader takes has its shapes (or, patched into an older version, its
//      old shape records) loaded into the engine.
// The second byte chooses the zoom level and where on the page the canvas lies, the third the
// kind of the sound figure. Whatever loads is drawn onto a 64-pixel canvas with outlines of at
// most 512 points (as the metafile target).
#include <QGuiApplication>
#include <QImage>
#include <cstdint>
#include <vector>

#include "cad/engine.h"
#include "cad/figure.h"
#include "cad/figure_kinds.h"
#include "cad/node_layout.h"
#include "cad/zoom.h"
#include "codecs/compress.h"
#include "fuzz_options.h"  // IWYU pragma: keep
#include "page/document_format.h"
#include "page/old_documents.h"
#include "platform/canvas.h"
#include "platform/curve_limit.h"
#include "platform/messages.h"
#include "platform/streams.h"

namespace {
void InitDrawing() {
  static int argc = 1;
  static char name[] = "fuzz_shapes_drawing";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(argc, argv);
  }
  static TMessageRecorder recorder;
  static bool installed = (SetMessageService(&recorder), true);
  (void)installed;
  recorder.Calls.clear();
  recorder.DefaultAnswer = mrYes;
}

TZQVCad& Engine() {
  static TZQVCad* engine = [] {
    NodeCount = 16;
    auto* e = new TZQVCad(nullptr, 16, 96, 96);
    e->Ready = true;
    e->BackgroundColor = clWhite;
    return e;
  }();
  return *engine;
}

// For every kind a stream holds, a sound stream of one figure of that kind inside the first inch of
// the page, the odd kinds with their dimensions shown, the wave kinds with waves of a few cycles.
// One figure a stream: the patches of an input all land in its record, and an input draws one
// figure, not fifty.
const std::vector<std::vector<uint8_t>>& SoundShapes() {
  static const std::vector<std::vector<uint8_t>> streams = [] {
    std::vector<std::vector<uint8_t>> all;
    TZQVCad& e = Engine();
    const double n[7][2] = {{0.1, 0.2}, {0.3, 0.5}, {0.5, 0.1}, {0.6, 0.4}, {0.2, 0.6}, {0.4, 0.3}, {0.7, 0.7}};
    for (int kind = 0; kind < MaxFigureKind; ++kind) {
      e.Clear();
      TRealFig f(&e);
      f.Kind = uint8_t(kind);
      f.PenColor = clBlack;
      f.BrushColor = clAqua;
      f.PenWidth = 0.01;
      f.PolygonSides = 6;
      f.Text = "Ab";
      f.WantDimensions = kind % 2 == 1;
      for (int i = 0; i < 7; ++i) f.SetNodePoint(i, {n[i][0], n[i][1], 0});
      f.NodeCountUsed = 7;
      if (WaveKinds.Has(kind)) {
        TWaveRec w = f.Wave;
        w.WaveWidth[0] = 0.2, w.WaveWidth[1] = 0.05;
        w.WaveHeight[0] = 0.1, w.WaveHeight[1] = 0.05;
        w.PulseRise = 10, w.PulseFall = 10;
        f.Wave = w;
      }
      if (kind == fkGrid) f.GridCellsX = f.GridCellsY = 3;
      UpdateFigurePoints(f);
      e.AddFigure(&f);
      TMemoryStream out;
      e.SaveToStream(out);
      all.push_back(out.Data);
    }
    e.Clear();
    return all;
  }();
  return streams;
}

// A sound version-6 page whose shapes stream is the given one.
std::vector<uint8_t> SoundPage(const std::vector<uint8_t>& shapes) {
  TDocument d;
  d.LineHeight = 16;
  d.CurrentI = 1;
  d.MainFont.Name = "Arial";
  d.MainFont.Size = 12;
  d.SavedPixelsPerInch = 96;
  d.Shapes = shapes;
  return BuildDocumentPayload(d);
}

void Draw(TZQVCad& e, uint8_t where) {
  const TCurveDetailLimit curves(512);
  const uint8_t level = where % 12;
  e.SetZoomLevel(level);
  e.Mapping = e.Zoom->GetLevelMapping(level);
  // The canvas lies at one of 16 places across the page's first diagonal.
  const int32_t step = (e.Mapping.PixRight - e.Mapping.PixLeft) / 16;
  const int32_t at = (where / 12) % 16 * step;
  QImage image(64, 64, QImage::Format_RGB32);
  image.fill(Qt::white);
  TCanvas canvas(&image);
  canvas.SetPixelsPerInch(96);
  e.DrawAll(canvas, -at, -at, false);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  AddDefaultOptions(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InitDrawing();
  if (size < 3) return 0;
  const uint8_t mode = data[0] % 3, where = data[1];
  const auto& sound = SoundShapes();
  const std::vector<uint8_t>& stream = sound[data[2] % sound.size()];
  data += 3, size -= 3;
  TZQVCad& e = Engine();
  e.Clear();
  // The patched stream and page, and the document, live across inputs (a page is over half a
  // megabyte): their blocks are reused instead of mapped afresh by the sanitizer's allocator.
  static std::vector<uint8_t> patched;
  static TDocument d;
  static const TDocument blank;
  static TDocumentRec runRecord;
  try {
    if (mode == 0) {
      TBytesStream in(data, size);
      e.LoadFromStream(in, false);
    } else if (mode == 1) {
      patched.assign(stream.begin(), stream.end());
      PatchBytes(patched, data, size, uint32_t(stream.size()) + 64);
      const TGuardedTail guard(patched);
      TBytesStream in(patched.data(), patched.size());
      e.LoadFromStream(in, false);
    } else {
      static std::vector<std::vector<uint8_t>> pages(sound.size());
      std::vector<uint8_t>& page = pages[size_t(&stream - sound.data())];
      if (page.empty()) page = SoundPage(stream);
      patched.assign(page.begin(), page.end());
      PatchBytes(patched, data, size, uint32_t(page.size()) + 64);
      d = blank;
      {
        const TGuardedTail guard(patched);
        if (ReadDocumentPayload(patched, d, runRecord).Status != TDocReadStatus::Ok) return 0;
      }
      if (d.Version >= 5) {
        TBytesStream in(d.Shapes.data(), d.Shapes.size());
        e.LoadFromStream(in, false);
      } else if (d.OldShapeCount > 1) {
        static std::vector<uint8_t> shapes;
        shapes = d.OldShapes;
        if (d.Version < 3) ScaleOldPenWidths(shapes.data(), shapes.size());
        if (d.Version < 4) UpgradeOldShapeRecords(shapes.data(), shapes.size());
        const int fileDpi = d.SavedPixelsPerInch == 0 ? 96 : int(d.SavedPixelsPerInch);
        ImportOldShapes(e, shapes.data(), shapes.size(), d.OldShapeCount, fileDpi);
      }
    }
  } catch (const EZQVCadException&) {
    return 0;
  } catch (const EStreamError&) {
    return 0;
  }
  Draw(e, where);
  return 0;
}
