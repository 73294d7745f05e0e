// Conversion of the shape records of old documents.
#include "page/old_documents.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

#include "cad/engine.h"
#include "cad/figure.h"
#include "cad/mapping.h"
#include "cad/node_layout.h"
#include "cad/old_shape_points.h"
#include "page/document_format.h"
#include "page/page_tables.h"
#include "page/record_fields.h"
#include "platform/font.h"

namespace {
// Powers of ten from 1e-5 to 1e4; UpgradeOldShapeRecords stores the index of a matching value, and
// index 5 stands for 1.
const double MultiplierValues[10] = {1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1, 1e1, 1e2, 1e3, 1e4};
bool IsWaveKind(int k) { return WaveKinds.Has(k); }
// A page-pixel field of an old record within the bounds of the page's other coordinates.
bool OldFieldOnPage(int32_t v) { return v >= -MaxDocumentCoordinate && v <= MaxDocumentCoordinate; }
// What a figure can hold: world lengths within MostCoordinate, wave factors within MostWaveFactor.
double Held(double v, double most) { return std::isfinite(v) ? std::clamp(v, -most, most) : 0; }
}  // namespace

// Unlike the other passes this one starts at record 0. Each width is multiplied in 16 bits, so 3
// becomes 300.
void ScaleOldPenWidths(uint8_t* Records, size_t Size) {
  // Only whole records count; a partial record at the end of the buffer is left alone.
  const size_t n = std::min(Size / OldShapeRecBytes, OldShapeRecCount);
  for (size_t r = 0; r < n; ++r) {
    uint8_t* p = Records + r * OldShapeRecBytes + 128;
    const uint16_t v = uint16_t(GetU16(p) * 100u);
    std::memcpy(p, &v, 2);
  }
}

void UpgradeOldShapeRecords(uint8_t* Records, size_t Size) {
  static const char* const formats[5] = {"0.0", "0.00", "0.000", "0.0000", "0.00000"};
  const size_t n = std::min(Size / OldShapeRecBytes, OldShapeRecCount);
  for (size_t r = 1; r < n; ++r) {
    uint8_t* rec = Records + r * OldShapeRecBytes;
    // The format string is read here, before bytes 205 to 207 are overwritten below.
    const std::string format = GetShortString(rec + 205, 6);
    // A string that matches none of the five formats gets index 2 ("0.000").
    uint8_t index = 2;
    for (uint8_t k = 0; k < 5; ++k)
      if (format == formats[k]) index = k;
    const float unit = GetF32(rec + 212);
    // The unit is rounded to the nearest whole number, and a non-finite unit counts as 0. For
    // example, 1.0 gives flag 0 and 10.0 gives flag 1.
    const long double rounded = std::isfinite(unit) ? std::nearbyintl(unit) : 0;
    const float m = GetF32(rec + 200);
    uint8_t mult = 5;
    for (uint8_t k = 0; k < 10; ++k) {
      const double v = MultiplierValues[k];
      // The sign of the multiplier is ignored, and it matches a power within a tenth of that
      // power. For example, -0.0095 is 0.0005 from 1e-2, which is under 0.001, so it gets index 3.
      // With no match, or a non-finite value, the index stays at 5.
      if (std::isfinite(m) && std::fabs(std::fabs(double(m)) - v) < v / 10) {
        mult = k;
        break;
      }
    }
    // These three bytes overlay the start of the format string's field, so the string can no
    // longer be read once they are written.
    rec[205] = index;
    rec[206] = rounded < 2 ? 0 : 1;
    rec[207] = mult;
    // Each point takes 8 bytes, two 32-bit integers, so P2 starts at offset 16.
    if (rec[145] == 16) std::memcpy(rec + 16, rec, 8);  // P2 := P0
  }
}

// Checking stops at the first fault and returns its message. An empty result means no fault was
// found, and it is also what a Count of 1 or less returns.
std::string CheckOldShapeRecords(const uint8_t* Records, size_t Size, int Count) {
  const int last = std::min<int>(Count, int(std::min(Size / OldShapeRecBytes, OldShapeRecCount)));
  for (int r = 1; r < last; ++r) {
    const uint8_t* rec = Records + size_t(r) * OldShapeRecBytes;
    const int kind = rec[145];
    if (kind > MaxFigureKind) continue;  // skipped when the shapes are read
    // The 15 points (for the waves their values), in page pixels, and the wave's two integers.
    for (int i = 0; i < 2 * OldShapeRecordPoints; ++i)
      if (!OldFieldOnPage(GetI32(rec + i * 4))) return "old drawing point";
    if (IsWaveKind(kind) && (!OldFieldOnPage(GetI32(rec + 120)) || !OldFieldOnPage(GetI32(rec + 124))))
      return "old drawing point";
    if (!OldFieldOnPage(GetI32(rec + 148))) return "old drawing radius";
    if (GetU16(rec + 194) > MaxDocumentFontSize) return "old drawing font size";
    if (kind == fkGrid && (GetI32(rec + 732) < 1 || GetI32(rec + 736) < 1)) return "old grid cells";
    // This is the length byte of the font name's 32-byte field.
    if (rec[160] > 32) return "old drawing text length";
    if (rec[136] > 15 || rec[137] > 6 || rec[144] > 7) return "old drawing pen or brush";
  }
  return {};
}

int ImportOldShapes(TZQVCad& Engine, const uint8_t* Records, size_t Size, int Count, int FileDpi) {
  const int last = std::min<int>(Count, int(std::min(Size / OldShapeRecBytes, OldShapeRecCount)));
  // The DPI divides every length below, so a value of 0 or less imports nothing.
  if (last <= 1 || FileDpi <= 0) return 0;
  const double D = FileDpi;
  const TMappingRec map = Engine.GetMapping();
  // One work figure for all records: a field a record does not set keeps the previous value.
  std::unique_ptr<TRealFig> fig = TRealFig::Create(TFigureClass::RealFig, &Engine);
  int added = 0;
  for (int r = 1; r < last; ++r) {
    const uint8_t* rec = Records + size_t(r) * OldShapeRecBytes;
    const int kind = rec[145];
    if (kind > MaxFigureKind) continue;  // not a figure this program knows
    // Point i is two 32-bit integers at offset i * 8.
    auto pt = [&](int i) { return std::pair<int32_t, int32_t>(GetI32(rec + i * 8), GetI32(rec + i * 8 + 4)); };
    if (IsWaveKind(kind)) {
      // The wave's values are P9 .. P14 and the two integers at 120 and 124: slots 0 and 2 to 7.
      TPoint wp[OldShapeRecordPoints + 1];
      ReadOldShapePointsFromRecord(true, rec, OldShapeRecBytes, wp, std::size(wp));
      TWaveRec w = DefaultWaveRec();  // pulse widths and rotation: the figure defaults
      // Page pixels divided by the file's DPI. For example, 192 pixels at 96 DPI gives 2.
      w.WaveWidth[0] = Held(wp[4].X / D, MostCoordinate);  // P12
      w.WaveWidth[1] = Held(wp[4].Y / D, MostCoordinate);
      // This is a plain factor, so it is not divided by the DPI.
      w.FMIndex = float(Held(wp[2].X, MostWaveFactor));     // P10
      w.WaveHeight[0] = Held(wp[5].X / D, MostCoordinate);  // P13
      w.WaveHeight[1] = Held(wp[5].Y / D, MostCoordinate);
      w.StartAngle[0] = wp[6].X;  // P14
      w.StartAngle[1] = wp[6].Y;
      // The record holds no pulse width, so rise and fall are percentages of the default width.
      // For example, 25 against a width of 50 gives 50. A zero width gives 0.
      const double p = w.PulseWidth[0];
      w.PulseRise = p != 0 ? Held(wp[0].X * 100.0 / p, MostWaveFactor) : 0;  // P9
      w.PulseFall = p != 0 ? Held(wp[0].Y * 100.0 / p, MostWaveFactor) : 0;
      w.Params[0] = wp[3].X;  // P11
      w.Params[1] = wp[3].Y;
      w.PointX = Held(wp[7].X / D, MostCoordinate);  // the integers at 120 and 124
      w.PointY = Held(wp[7].Y / D, MostCoordinate);
      fig->SetWaveRec(w);
    }
    // Offset 120 is clamped to 0 to 15 nodes.
    if (MultiNodeKinds.Has(kind)) fig->SetNodeCountUsed(std::clamp(GetI32(rec + 120), 0, 15));
    if (kind == fkGrid) {
      fig->SetGridCellsX(GetI32(rec + 732));
      fig->SetGridCellsY(GetI32(rec + 736));
    } else if (kind == fkPolygon || kind == fkFilledPolygon) {
      // Polygons read their side count from the same offset a grid uses for its columns.
      fig->SetPolygonSides(GetI32(rec + 732));
    }
    // Every length and size within what a figure read from a shapes stream may hold.
    fig->SetPenWidth(std::min(GetU16(rec + 128) / 100.0 / D, MostPenWidth));
    fig->SetPenColor(TColor(GetU32(rec + 132)));
    fig->SetPenMode(rec[136]);
    fig->SetPenStyle(rec[137]);
    fig->SetBrushColor(TColor(GetU32(rec + 140)));
    fig->SetBrushStyle(rec[144]);
    fig->SetKind(TFigureKind(kind));
    const double radius = Held(GetI32(rec + 148) / D, MostCoordinate);
    fig->SetRectangleRadius(radius);
    const bool wantDims = GetU32(rec + 152) != 0;
    fig->SetWantDimensions(wantDims);
    fig->SetFontColor(TColor(GetU32(rec + 156)));
    fig->SetFontName(FontNameFromStoredBytes(GetShortString(rec + 160, 32)));
    // Sizes are scaled by 10000, and a size of 0 is raised to 10000. For example, 12 becomes
    // 120000.
    fig->SetFontSize(std::clamp<int32_t>(int32_t(GetU16(rec + 194)) * 10000, 10000, MostFigureFontSize));
    fig->SetFontStyle(rec[196] & 0x0F);
    fig->SetFontCharset(rec[197]);
    // The index written by UpgradeOldShapeRecords is capped at 4. Index 2 gives precision 8 and 3
    // digits.
    const uint8_t format = std::min<uint8_t>(rec[205], 4);
    fig->SetPrecision(format + 6);
    fig->SetDigits(format + 1);
    fig->SetNumberFormat(2);
    fig->SetDimMultiplier(std::min<uint8_t>(rec[207], 9));
    // The upgrade writes only 0 or 1 here; a value of 2 is also taken as metric.
    fig->SetMetric(rec[206] == 1 || rec[206] == 2);
    fig->SetDimSuffix(GetShortString(rec + 216, 255));
    fig->SetText(GetShortString(rec + 472, 255));
    fig->SetLegacyFlag(rec[728]);
    // For kinds other than waves, offset 124 holds the opaque-dimensions flag.
    if (!IsWaveKind(kind) && wantDims) fig->SetOpaqueDimensions(GetI32(rec + 124) > 0);
    if (kind == fkHorizontalWavyLine) fig->SetWavyLineHeight(radius);
    if (AngleArcKinds.Has(kind)) fig->SetArcRadius(radius);
    fig->SetRectangleRadius(radius);
    for (int i = 0; i < 15; ++i) {
      const auto [x, y] = pt(i);
      // Points go from page pixels to world coordinates through the engine's mapping, which was
      // read once before the loop.
      fig->SetNodePoint(i, {Held(double(ScreenToWorldX(map, x)), MostCoordinate),
                            Held(double(ScreenToWorldY(map, y)), MostCoordinate), 0});
    }
    if (RegeneratedKinds.Has(kind)) UpdateFigurePoints(*fig);
    const int before = Engine.Count();
    Engine.AddFigure(fig.get());
    // The total is the change in the engine's count, not the number of AddFigure calls.
    added += Engine.Count() - before;
  }
  return added;
}
