// Documents written for a test as another program or an older run may have written them.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "cad/engine.h"
#include "cad/node_layout.h"
#include "codecs/compress.h"
#include "page/document_format.h"
#include "platform/streams.h"

// A document of one line of Text, at 96 pixels per inch, and whatever tables Fill puts in.
inline void WriteTestDocument(const std::string& name, const std::string& text,
                              const std::function<void(TDocument&)>& Fill) {
  auto d = std::make_unique<TDocument>();
  for (size_t i = 0; i <= text.size(); ++i) {
    TDocumentCell& c = d->Cells[i];
    c.FontName = "Times New Roman";
    c.Size = 12;
    c.Position = TPoint(10 + 8 * int(i), 28);
    c.Code = i == 0 ? 0 : uint8_t(text[i - 1]);
  }
  d->LineHeight = 16;
  d->CurrentI = int16_t(text.size() + 1);
  d->MainFont.Name = "Times New Roman";
  d->MainFont.Size = 12;
  d->SavedPixelsPerInch = 96;
  Fill(*d);
  TCompress compress;
  WriteDocumentFile(name, BuildDocumentPayload(*d), compress);
}

// A shapes stream of Count lines (in centimetres when Metric), a quarter unit apart, as the engine
// writes them; the line at Beyond has a node past the bounds a figure keeps (as a figure made by
// no door of the program, or by an older one that let it pass them).
inline std::vector<uint8_t> ShapesWithOneBeyondTheBounds(int Count, int Beyond, bool Metric = false) {
  TZQVCad e(nullptr, NodeCount, 96, 96);
  e.SetMetric(Metric);
  for (int i = 0; i < Count; ++i) {
    TRealFig f(&e);
    f.Kind = fkLine;
    const double y = 8 - 0.25 * i;
    f.SetNodePoint(0, {1, y, 0});
    f.SetNodePoint(2, {3, y, 0});
    UpdateFigurePoints(f);
    if (i == Beyond) f.Nodes[0].X = 30000;  // beyond the bound in either unit
    e.AddFigure(&f);
  }
  TMemoryStream m;
  e.SaveToStream(m);
  return m.Data;
}

// How many figures the engine's reader takes from a shapes stream (a document's, a recovery
// copy's), or -1 when it refuses the stream or leaves any figure out.
inline int FiguresReadWhole(const std::vector<uint8_t>& Shapes) {
  if (Shapes.empty()) return 0;
  if (!ShapesStreamReadable(Shapes.data(), Shapes.size())) return -1;
  TZQVCad e(nullptr, NodeCount, 96, 96);
  TBytesStream in(Shapes.data(), Shapes.size());
  try {
    if (!e.LoadFromStream(in, false)) return -1;
  } catch (const std::exception&) {
    return -1;
  }
  return e.FiguresLeftOut > 0 ? -1 : e.Count();
}
