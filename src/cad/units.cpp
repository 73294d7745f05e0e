/*
 * Converts lengths between inches, centimetres and screen-calibrated centimetres, formats numbers
 * for display, and fills page mappings from a paper table in millimetres. ScreenCmRec is the one
 * piece of shared state: InitializeDrawUnit calibrates it through CalibrateCmFactor, and
 * UnitFactor reads it afterwards. DecimalsFormat builds a pattern whose count of decimals
 * FormatFloat passes on to FormatFixed.
 */
#include "cad/units.h"

#include <QLocale>
#include <cmath>

#include "cad/mapping.h"
#include "platform/numeric.h"

// These defaults stay in use until InitializeDrawUnit calibrates them, and also if calibration
// throws.
TScreenCmRec ScreenCmRec = {2.5L, 2.54L};

const std::array<long double, 10> DimMultiplierTable = {1e-5L, 1e-4L, 1e-3L, 1e-2L, 1e-1L,
                                                        1.0L,  1e1L,  1e2L,  1e3L,  1e4L};

void InitializeDrawUnit() {
  TScreenCmRec previous{};
  try {
    // The old values land in previous and are dropped here; this throws EZeroDivide when the
    // screen DPI divided by 2.54 rounds to zero.
    CalibrateCmFactor(ScreenCmRec, ScreenPixelsPerInch(), previous);
  } catch (...) {
    // The default factors stay.
  }
}

void SetMetricRec(bool Metric, TDefMetricRec& Rec) {
  if (Metric) {
    Rec.Factor = 2.54L;
    Rec.Suffix = "cm";
  } else {
    Rec.Factor = 1.0L;
    Rec.Suffix = "''";
  }
}

long double UnitFactor(bool PageMetric, bool FigureMetric) {
  // A metric page takes the calibrated screen factors; otherwise the factors are the plain 2.54 or
  // 1.
  if (PageMetric) return FigureMetric ? ScreenCmRec[0] : ScreenCmRec[1];
  return FigureMetric ? 2.54L : 1.0L;
}

bool LocaleIsMetric() {
  // The default locale is the user's, unless the program or a test has set another.
  return QLocale().measurementSystem() == QLocale::MetricSystem;
}

bool SameValueEps(long double a, long double b, long double eps) {
  const double da = static_cast<double>(a);
  const double db = static_cast<double>(b);
  // Both values are narrowed to double first, so hi - lo is never negative and a gap exactly equal
  // to eps still counts as equal.
  const long double hi = da > db ? da : db;
  const long double lo = da > db ? db : da;
  return hi - lo <= eps;
}

std::string DecimalsFormat(uint8_t Index) {
  if (Index > 10) Index = 10;
  // Index + 2 zeros follow the dot: Index 2 gives "0.0000", which is four decimals; Index is
  // capped at 10.
  return "0." + std::string(size_t(Index) + 2, '0');
}

std::string StepFormat(uint8_t Index) {
  static const char* const table[10] = {"0.00001", "0.0001", "0.001", "0.01", "0.1", "1", "10", "100", "1000", "10000"};
  // An Index above 9 gives "10000"; the entries match DimMultiplierTable position by position.
  return table[Index > 9 ? 9 : Index];
}

std::string FormatFloat(const std::string& Format, long double Value) {
  const auto dot = Format.find('.');
  // The decimals are the characters after the first dot: "0.0000" gives 4, and a format with no
  // dot gives 0.
  const int decimals = dot == std::string::npos ? 0 : int(Format.size() - dot - 1);
  return FormatFixed(Value, decimals);
}

std::string FormatDimension(uint8_t Precision, const std::string& Suffix, int32_t Numerator, int32_t Denominator,
                            float Scale) {
  // A zero denominator gives an empty string, while a failure inside the try gives a single space.
  if (Denominator == 0) return {};
  try {
    // Numerator 1, Denominator 4 and Scale 2 give 0.5; with Precision 0 the pattern "0.00" yields
    // "0.50" followed by Suffix.
    const long double v = static_cast<long double>(Numerator) / Denominator * Scale;
    return FormatFloat(DecimalsFormat(Precision), v) + Suffix;
  } catch (...) {
    return " ";
  }
}

std::string FormatLength(bool Metric, double Value) {
  return FormatFloat("0.0000", Metric ? static_cast<long double>(Value) * 25.4L : Value);
}

namespace {
struct PaperMm {
  int Width;
  int Height;
};
constexpr PaperMm PaperTable[8] = {{297, 210}, {210, 297}, {210, 148}, {148, 210},
                                   {353, 250}, {250, 353}, {250, 176}, {176, 250}};
}  // namespace

void SetPaperSize(uint8_t Index, int32_t VertDpi, int32_t HorzDpi, bool Metric, TMappingRec& Map) {
  // Only the low seven bits are used, so 129 acts as 1.
  Index &= 127;
  Map.WorldLeft = 0;
  Map.WorldBottom = 0;
  Map.PixLeft = 0;
  Map.PixTop = 0;
  if (Index <= 7) {
    const PaperMm p = PaperTable[Index];
    if (Metric) {
      // Metric world units are centimetres (millimetres / 10); otherwise they are inches
      // (millimetres / 25.4).
      Map.WorldRight = p.Width / 10.0;
      Map.WorldTop = p.Height / 10.0;
    } else {
      Map.WorldRight = p.Width / 25.4;
      Map.WorldTop = p.Height / 25.4;
    }
    // Pixels are dpi * mm / 25.4, with the product cut to int32 first: at 96 dpi a width of 210
    // gives 20160 / 25.4 ≈ 793.7 before rounding.
    Map.PixRight = CadRound(static_cast<long double>(int32_t(HorzDpi * p.Width)) / 25.4L);
    Map.PixBottom = CadRound(static_cast<long double>(int32_t(VertDpi * p.Height)) / 25.4L);
  } else {
    // Not a paper of the table: a 500 by 500 pixel page of five by five units.
    Map.PixRight = 500;
    Map.PixBottom = 500;
    Map.WorldRight = 5;
    Map.WorldTop = 5;
  }
}

void CalibrateCmFactor(TScreenCmRec& Rec, int32_t Dpi, TScreenCmRec& Previous) {
  Previous = Rec;
  // n is pixels per centimetre, rounded to a whole number; at 96 dpi, 37.8 becomes 38, so Rec[0] =
  // 96 / 38 ≈ 2.526 and Rec[1] ≈ 0.995.
  const int32_t n = CadRound(static_cast<long double>(Dpi) / 2.54L);
  if (n == 0) throw EZeroDivide("Floating point division by zero");
  Rec[0] = static_cast<long double>(Dpi) / n;
  Rec[1] = Rec[0] / 2.54L;
}
