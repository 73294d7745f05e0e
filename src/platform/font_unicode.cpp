// The characters a reader sees for the bytes of the symbol fonts: what other programs get when
// page text leaves through the clipboard as Unicode.
#include <array>
#include <span>

#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>

#include "platform/font_unicode.h"

namespace {

// "Symbol": the standard symbol encoding, 0x20 to 0xFE. Letters take their Greek code points
// (not the look-alike signs Ohm, Increment and Micro), so that "W", "D" and "m" read as the Greek
// letters a user typed. Bytes the encoding leaves empty map to 0.
constexpr std::array<char16_t, 224> kSymbolFrom32 = {
    // 0x20
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B, 0x002C, 0x2212,
    0x002E, 0x002F,
    // 0x30
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D,
    0x003E, 0x003F,
    // 0x40
    0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C,
    0x039D, 0x039F,
    // 0x50
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0x005B, 0x2234, 0x005D,
    0x22A5, 0x005F,
    // 0x60
    0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC,
    0x03BD, 0x03BF,
    // 0x70
    0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D,
    0x223C, 0,
    // 0x80, 0x90: empty
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0xA0
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194, 0x2190, 0x2191,
    0x2192, 0x2193,
    // 0xB0
    0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260, 0x2261, 0x2248, 0x2026, 0x23D0,
    0x23AF, 0x21B5,
    // 0xC0
    0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286,
    0x2208, 0x2209,
    // 0xD0
    0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1,
    0x21D2, 0x21D3,
    // 0xE0
    0x25CA, 0x27E8, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C, 0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7, 0x23A8,
    0x23A9, 0x23AA,
    // 0xF0
    0, 0x27E9, 0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F, 0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD,
    0};

// "ZQVRelMath": relations, arrows and operators at 33 to 126 and 151 to 154 (the font's own code
// table, made with the font); every other byte but the space draws nothing.
constexpr std::array<char16_t, 94> kRelMathFrom33 = {
    0x2264, 0x2265, 0x2260, 0x2248, 0x2261, 0x221D, 0x223C,                                          // 33-39
    0x2190, 0x2192, 0x2191, 0x2193, 0x2194, 0x2195, 0x21D0, 0x21D2, 0x21D1, 0x21D3, 0x21D4, 0x21D5,  // 40-51
    0x2196, 0x2197, 0x2198, 0x2199, 0x21A6, 0x21A9, 0x21AA, 0x21CC, 0x21C4, 0x27F6, 0x27F5, 0x27F7,  // 52-63
    0x226A, 0x226B, 0x2272, 0x2273, 0x2243, 0x2245, 0x2250, 0x225C,                                  // 64-71
    0x2208, 0x2209, 0x220B, 0x2282, 0x2283, 0x2286, 0x2287, 0x2284, 0x2285,                          // 72-80
    0x222A, 0x2229, 0x2227, 0x2228, 0x22A5, 0x2225, 0x2226, 0x22A2, 0x22A8,                          // 81-89
    0x21AF,                                                                                          // 90
    0x227A, 0x227B, 0x227C, 0x227D, 0x228F, 0x2290, 0x2291, 0x2292,                                  // 91-98
    0x22B2, 0x22B3, 0x22B4, 0x22B5, 0x224D, 0x224E, 0x224F, 0x2251,                                  // 99-106
    0x2252, 0x2253, 0x2254, 0x2255, 0x2256, 0x2257, 0x2258, 0x2259,                                  // 107-114
    0x225A, 0x225B, 0x225D, 0x225E, 0x225F, 0x22D8, 0x22D9, 0x22DA,                                  // 115-122
    0x22DB, 0x2213, 0x00B1, 0x2234};                                                                 // 123-126

// A byte whose character is given one by one.
struct TByteChar {
  uint8_t Byte;
  char32_t Char;
};

// Bytes 151 to 154 of "ZQVRelMath", and the space.
constexpr TByteChar kRelMathOthers[] = {{32, U' '}, {151, 0x21C7}, {152, 0x21C9}, {153, 0x21C6}, {154, 0x21CB}};

// "ZQVSerif": Windows-1252 text but for the codes given over to the page's special glyphs: the
// micro space (136) and the marker cell (168) draw nothing, 167 and 182 are the over- and
// under-brace, 185 is the tab cell.
constexpr TByteChar kSerifOthers[] = {
    {127, U'('},   {128, U')'},   {136, 0},      {141, U'['},   {142, U']'},   {143, U'{'},   {144, U'}'},
    {157, U'|'},   {158, 0x221A}, {160, 0x2032}, {161, 0x2033}, {162, 0x2034}, {167, 0x23DE}, {168, 0},
    {178, 0x2202}, {182, 0x23DF}, {185, U'\t'},  {209, 0x2207}, {215, 0x22C5}, {216, 0x2234},
};

// How one font's bytes read: a run of consecutive bytes from First on, single bytes, and every
// other byte through Windows-1252 or as nothing.
struct TFontChars {
  const char* Name;
  uint8_t First;
  std::span<const char16_t> Run;
  std::span<const TByteChar> Others;
  bool RestIsWin1252;
};

constexpr TFontChars kFontChars[] = {
    {"Symbol", 32, kSymbolFrom32, {}, false},
    {"ZQVRelMath", 33, kRelMathFrom33, kRelMathOthers, false},
    {"ZQVSerif", 0, {}, kSerifOthers, true},
};

char32_t CharOf(const TFontChars& f, uint8_t b) {
  if (b >= f.First && size_t(b - f.First) < f.Run.size()) return f.Run[size_t(b - f.First)];
  for (const TByteChar& o : f.Others)
    if (o.Byte == b) return o.Char;
  return f.RestIsWin1252 ? Win1252ToUnicode(b) : 0;
}

bool NameIs(const TFont& font, const char* name) {
  if (QString::fromStdString(font.Name).compare(name, Qt::CaseInsensitive) == 0) return true;
  return std::string_view(name) == "Symbol" && IsSymbolFontFamily(font.Name);
}

}  // namespace

namespace {
// A family as the font lists show it may carry its foundry ("Standard Symbols PS [URW ]").
QString WithoutFoundry(QString family) {
  if (const qsizetype at = family.indexOf(QLatin1String(" [")); at > 0 && family.endsWith(QLatin1Char(']')))
    family.truncate(at);
  return family.trimmed();
}
}  // namespace

bool IsSymbolFontFamily(const std::string& Name) {
  const QString family = WithoutFoundry(QString::fromStdString(Name));
  if (family.compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0) return true;
  // The family "Symbol" is drawn with on this system, asked once.
  static const QString drawnAs = [] {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return QString();
    // Only a symbol face: where no such font is installed, "Symbol" falls back to a text font.
    const QString family = WithoutFoundry(QFontInfo(QFont(QStringLiteral("Symbol"))).family());
    return family.contains(QLatin1String("Symbol"), Qt::CaseInsensitive) ? family : QString();
  }();
  return !drawnAs.isEmpty() && family.compare(drawnAs, Qt::CaseInsensitive) == 0;
}

char32_t ByteToVisibleChar(const TFont& font, uint8_t byte) {
  for (const TFontChars& f : kFontChars)
    if (NameIs(font, f.Name)) return CharOf(f, byte);
  return Win1252ToUnicode(byte);
}

bool VisibleCharToByte(const TFont& font, char32_t ch, uint8_t& byte) {
  if (ch == 0) return false;
  for (int b = 0; b < 256; ++b) {
    if (ByteToVisibleChar(font, uint8_t(b)) == ch) {
      byte = uint8_t(b);
      return true;
    }
  }
  return false;
}

TVisibleCell CellForVisibleChar(const TFont& preferred, char32_t ch) {
  TVisibleCell cell;
  if (VisibleCharToByte(preferred, ch, cell.Byte)) {
    cell.Charset = preferred.Charset;
    cell.Found = true;
    return cell;
  }
  for (const TFontChars& f : kFontChars) {
    TFont symbol;
    symbol.Name = f.Name;
    if (VisibleCharToByte(symbol, ch, cell.Byte)) {
      cell.FontName = f.Name;
      cell.Charset = cell.FontName == "Symbol" ? SYMBOL_CHARSET : DEFAULT_CHARSET;
      cell.Found = true;
      return cell;
    }
  }
  cell.Byte = '?';
  cell.Charset = preferred.Charset;
  return cell;
}
