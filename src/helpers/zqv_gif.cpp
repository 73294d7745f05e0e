/*
 * Decides whether GIF LZW coding may be written by comparing the local wall-clock time with a
 * cut-off for the system locale's region, and registers the ".zqg" picture format. GifLzwAllowed
 * chains the three helpers: region code, current time as a day number, then the table lookup.
 * TZQVGif takes the answer at construction and switches to RLE coding when LZW is not allowed.
 * Registration runs once, from a static object at start-up.
 */
#include "helpers/zqv_gif.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>

#include "platform/streams.h"

namespace {
struct TCutOff {
  const char* Country;
  double Value;
};
// Local date-times after which LZW coding may be written in each region.
constexpr double CanadaCutOff = 38148.997;     // 10 June 2004, 23:55:40.8
constexpr double JapanCutOff = 38131.915;      // 24 May 2004, 21:57:36
constexpr double EuropeanCutOff = 38129.9805;  // 22 May 2004, 23:31:55.2
// Looked up by three-letter code; a code not in this table, such as "USA", finds no entry, so LZW
// stays allowed.
const TCutOff CutOffs[] = {{"CAN", CanadaCutOff},   {"JPN", JapanCutOff},    {"AUT", EuropeanCutOff},
                           {"BEL", EuropeanCutOff}, {"DEU", EuropeanCutOff}, {"DNK", EuropeanCutOff},
                           {"GRC", EuropeanCutOff}, {"ESP", EuropeanCutOff}, {"FIN", EuropeanCutOff},
                           {"FRA", EuropeanCutOff}, {"GBR", EuropeanCutOff}, {"IRL", EuropeanCutOff},
                           {"ITA", EuropeanCutOff}, {"LUX", EuropeanCutOff}, {"NLD", EuropeanCutOff},
                           {"PRT", EuropeanCutOff}, {"SWE", EuropeanCutOff}};

// Two-letter territory codes of the regions above and their three-letter abbreviations.
const char* const Alpha3[][2] = {{"CA", "CAN"}, {"JP", "JPN"}, {"AT", "AUT"}, {"BE", "BEL"}, {"DE", "DEU"},
                                 {"DK", "DNK"}, {"GR", "GRC"}, {"ES", "ESP"}, {"FI", "FIN"}, {"FR", "FRA"},
                                 {"GB", "GBR"}, {"IE", "IRL"}, {"IT", "ITA"}, {"LU", "LUX"}, {"NL", "NLD"},
                                 {"PT", "PRT"}, {"SE", "SWE"}, {"US", "USA"}};
}  // namespace

// Gives the three-letter code when Alpha3 lists the Qt two-letter code, else the two-letter code
// as Qt gives it, and an empty string when the locale has no territory.
std::string SystemLocaleCountryAbbrev() {
  const QLocale locale = QLocale::system();
  if (locale.territory() == QLocale::AnyTerritory) return {};
  const std::string code = QLocale::territoryToCode(locale.territory()).toStdString();
  for (const auto& pair : Alpha3)
    if (code == pair[0]) return pair[1];
  return code;
}

double LocalNowAsDateTime() {
  const QDateTime now = QDateTime::currentDateTime();
  // Whole days since 30 Dec 1899 plus the elapsed fraction of today, in local time: noon one day
  // after that base gives 1 + 43200000/86400000 = 1.5.
  return double(QDate(1899, 12, 30).daysTo(now.date())) + now.time().msecsSinceStartOfDay() / 86400000.0;
}

bool GifLzwAllowedAt(const std::string& country, double localNow) {
  if (country.empty()) return true;
  for (const TCutOff& c : CutOffs)
    if (SameText(country, c.Country)) return localNow > c.Value;
  return true;
}

bool GifLzwAllowed() { return GifLzwAllowedAt(SystemLocaleCountryAbbrev(), LocalNowAsDateTime()); }

TZQVGif::TZQVGif(bool lzwAllowed) {
  // Only the refusal is set here; otherwise Coding keeps the value it was initialised with.
  if (!lzwAllowed) Coding = gcRLE;
  ReductionBits = 8;
  ColorReduction = rmOctreeWindows;
  DitherMode = dkNearest;
}

void RegisterZQVGif() {
  // Guards against a second registration when this is called both by the static object below and
  // explicitly.
  static bool done = false;
  if (done) return;
  done = true;
  RegisterFileFormat(".zqg", "ZQVWare picture file", [] { return std::make_unique<TZQVGif>(); });
}

namespace {
// Its constructor runs during static initialisation, so the format is registered before main
// starts.
struct TZQVGifRegistration {
  TZQVGifRegistration() { RegisterZQVGif(); }
} ZQVGifRegistration;
}  // namespace
