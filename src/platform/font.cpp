/*
 * Converts text between Windows-1252 bytes and Unicode, stores font names in fixed-size byte
 * fields, and defines the TFont value, whose pixel height follows the font's pixels per inch.
 * ToQFont and GetTextMetrics turn a TFont into an unsmoothed, fully hinted QFont and its metrics.
 * Fonts that draw byte glyphs map each byte to U+F000 + byte when the font has that glyph. Which
 * glyphs a font has is probed once per name and style and kept in a cache shared under a mutex.
 * ForgetFontGlyphTables empties that cache, and ClearWhenFontsChange can run such a clear whenever
 * the font database changes.
 */
#include "platform/font.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/numeric.h"
#include "platform/screen.h"

namespace {
// 0x80..0x9F of Windows-1252; 0 marks the five undefined bytes.
constexpr char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

QString CaseFold(const std::string& s) { return QString::fromStdString(s).toCaseFolded(); }

// Which of the 256 byte codes a byte-glyph font has at U+F000 + b; computed once per family.
struct TByteGlyphTable {
  // Every entry starts false; entry b is true when the font has a glyph at U+F000 + b.
  std::array<bool, 256> PrivateUse{};
};

QMutex& GlyphMutex() {
  static QMutex mutex;
  return mutex;
}
QHash<QString, TByteGlyphTable>& GlyphCache() {
  static QHash<QString, TByteGlyphTable> cache;
  return cache;
}

// Copied out under the lock: the cache may be cleared by another caller.
TByteGlyphTable ByteGlyphTable(const TFont& font) {
  QMutex& mutex = GlyphMutex();
  auto& cache = GlyphCache();
  // The key is the case-folded name plus the style, so names differing only in case share one
  // entry; size and charset are not part of it.
  const QString key = QString::fromStdString(font.Name).toCaseFolded() + QChar(u'|') + QString::number(font.Style);
  QMutexLocker lock(&mutex);
  auto it = cache.find(key);
  if (it != cache.end()) return *it;
  TByteGlyphTable table;
  QFont f(QString::fromStdString(font.Name));
  f.setPixelSize(16);
  QFontMetrics fm(f);
  // All 256 probes run while the lock is held, so a concurrent caller asking for the same key
  // waits and then finds the entry.
  for (int b = 0; b < 256; ++b) table.PrivateUse[b] = fm.inFontUcs4(0xF000u + uint(b));
  cache.insert(key, table);
  return table;
}
}  // namespace

// The next ByteGlyphTable call for each key probes the font again.
void ForgetFontGlyphTables() {
  QMutexLocker lock(&GlyphMutex());
  GlyphCache().clear();
}

void ClearWhenFontsChange(std::function<void()> clear) {
  // Nothing is connected unless the application is a QGuiApplication; the connection lives as long
  // as the application object.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    QObject::connect(app, &QGuiApplication::fontDatabaseChanged, app, std::move(clear));
}

// ---- Windows-1252 ---------------------------------------------------------------------------

char32_t Win1252ToUnicode(uint8_t byte) {
  // An undefined byte maps to its own C1 code point, so 0x81 gives U+0081.
  if (byte >= 0x80 && byte < 0xA0) {
    const char16_t c = kHigh[byte - 0x80];
    return c ? char32_t(c) : char32_t(byte);
  }
  return char32_t(byte);
}

uint8_t UnicodeToWin1252(char32_t ch, bool& ok) {
  ok = true;
  // ASCII and 0xA0..0xFF keep their values in both encodings.
  if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) return uint8_t(ch);
  if (ch >= 0x80 && ch < 0xA0) {
    // Only the five undefined bytes come back from their C1 controls.
    if (kHigh[ch - 0x80] == 0) return uint8_t(ch);
    ok = false;
    return '?';
  }
  // A linear search of the 32 table entries; a character found nowhere gives '?' with ok false.
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] != 0 && char32_t(kHigh[i]) == ch) return uint8_t(0x80 + i);
  ok = false;
  return '?';
}

QString Win1252ToQString(std::string_view bytes) {
  QString s;
  s.reserve(qsizetype(bytes.size()));
  // Every table value lies below 0x10000, so each byte becomes exactly one UTF-16 unit.
  for (char c : bytes) s.append(QChar(char16_t(Win1252ToUnicode(uint8_t(c)))));
  return s;
}

std::string QStringToWin1252(const QString& text) {
  std::string out;
  out.reserve(size_t(text.size()));
  for (char32_t ch : text.toUcs4()) {
    bool ok;
    // ok is ignored: a character with no byte becomes '?'.
    out.push_back(char(UnicodeToWin1252(ch, ok)));
  }
  return out;
}

// Picks one of three encodings: ASCII cut to Capacity, Windows-1252 when every character has a
// byte, otherwise UTF-8 cut at a character boundary.
std::string FontNameToStoredBytes(const std::string& Name, size_t Capacity) {
  // ASCII is the same in both encodings, byte for byte.
  if (std::all_of(Name.begin(), Name.end(), [](char c) { return uint8_t(c) < 0x80; }))
    return Name.substr(0, std::min(Name.size(), Capacity));
  // Name is read as UTF-8.
  const std::u32string chars = QString::fromStdString(Name).toStdU32String();
  std::string bytes;
  bool every = true;
  for (char32_t ch : chars) {
    bool ok = false;
    const uint8_t b = UnicodeToWin1252(ch, ok);
    if (!ok) {
      every = false;
      break;
    }
    bytes.push_back(char(b));
  }
  if (every) {
    // Here one byte is one character, so a plain cut never splits a character.
    if (bytes.size() > Capacity) bytes.resize(Capacity);
    return bytes;
  }
  // UTF-8, cut before a character that would not fit whole.
  bytes.clear();
  for (char32_t ch : chars) {
    // Each character is encoded alone to learn its UTF-8 length; with Capacity 5 and three
    // two-byte characters, two fit (4 bytes) and the third is dropped.
    const std::string one = QString::fromStdU32String(std::u32string(1, ch)).toStdString();
    if (bytes.size() + one.size() > Capacity) break;
    bytes += one;
  }
  return bytes;
}

std::string FontNameFromStoredBytes(std::string_view Bytes) {
  // Valid UTF-8 wins over Windows-1252, so Windows-1252 bytes that happen to form valid UTF-8 are
  // read as UTF-8.
  const bool wide = std::any_of(Bytes.begin(), Bytes.end(), [](char c) { return uint8_t(c) >= 0x80; });
  if (!wide) return std::string(Bytes);  // ASCII: the same in both encodings
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8.decode(QByteArrayView(Bytes.data(), qsizetype(Bytes.size())));
  if (!utf8.hasError()) return text.toStdString();
  return Win1252ToQString(Bytes).toStdString();
}

std::string StoredFontName(const std::string& Name, size_t Capacity) {
  // Gives the name exactly as it will read back after storing it in Capacity bytes.
  return FontNameFromStoredBytes(FontNameToStoredBytes(Name, Capacity));
}

// ---- The font value ---------------------------------------------------------------------------

TFont::TFont() : Ppi(ScreenPixelsPerInch()) { SetSize(8); }

TFont::TFont(const std::string& name, int size, TFontStyles style, TColor color, TFontCharset charset)
    : Name(name), Color(color), Style(style), Charset(charset), Ppi(ScreenPixelsPerInch()) {
  SetSize(size);
}

// A negative height is the em height, so at 96 ppi a HeightPx of -11 gives -MulDiv(-11, 72, 96) =
// 8 points.
int TFont::Size() const { return -MulDiv(HeightPx, 72, Ppi); }

// Heights beyond this many pixels are no font anyone can draw; the limit keeps every height and
// its negation, and the sizes derived from it, inside an int.
constexpr int MaxFontHeight = 32767;

void TFont::SetSize(int points) {
  // Rounds half away from zero: 8 points at 96 ppi gives (768 + 36) / 72 = 11, stored as -11; -8
  // points gives a positive cell height of 11.
  const int64_t pixels = (int64_t(points) * Ppi + (points < 0 ? -36 : 36)) / 72;
  // The clamp keeps both the height and its negation inside an int.
  HeightPx = -int(std::clamp<int64_t>(pixels, -MaxFontHeight, MaxFontHeight));
}

void TFont::SetHeight(int pixels) { HeightPx = std::clamp(pixels, -MaxFontHeight, MaxFontHeight); }

void TFont::SetPixelsPerInch(int ppi) {
  if (ppi <= 0 || ppi == Ppi) return;
  // The size in points is kept and the pixel height recomputed; a nonpositive ppi changes nothing.
  const int size = Size();
  Ppi = ppi;
  SetSize(size);
}

void TFont::Assign(const TFont& other) {
  Name = other.Name;
  Color = other.Color;
  Style = other.Style;
  Charset = other.Charset;
  Pitch = other.Pitch;
  Escapement = other.Escapement;
  // Pixels are copied exactly only at equal ppi; otherwise the height is rebuilt from the other
  // font's points.
  if (other.Ppi == Ppi)
    HeightPx = other.HeightPx;
  else
    SetSize(other.Size());
}

bool operator==(const TFont& a, const TFont& b) {
  // Ppi and HeightPx are both compared, so equal point sizes at different resolutions are unequal.
  return a.Name == b.Name && a.Color == b.Color && a.Style == b.Style && a.Charset == b.Charset && a.Pitch == b.Pitch &&
         a.Escapement == b.Escapement && a.HeightPx == b.HeightPx && a.Ppi == b.Ppi;
}

namespace {
QFont BaseQFont(const TFont& font) {
  QFont f(QString::fromStdString(font.Name));
  f.setBold(font.Style & fsBold);
  f.setItalic(font.Style & fsItalic);
  f.setUnderline(font.Style & fsUnderline);
  f.setStrikeOut(font.Style & fsStrikeOut);
  f.setKerning(false);
  f.setHintingPreference(QFont::PreferFullHinting);
  f.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
  if (font.Pitch == fpFixed) f.setFixedPitch(true);
  return f;
}
}  // namespace

int TFont::PixelSize() const {
  if (HeightPx < 0) return -HeightPx;
  // A zero height means 8 points at the font's ppi.
  if (HeightPx == 0) return MulDiv(8, Ppi, 72);  // the platform's default height
  // A positive height is the cell height: find the em size whose ascent + descent fits it.
  QFont f = BaseQFont(*this);
  // Starts at the cell height and rescales by HeightPx / cell, at most 8 times; from the fifth
  // step on, one more pixel is taken off so the loop settles. Example: HeightPx 20 with a cell of
  // 23 at em 20 gives em = MulDiv(20, 20, 23) = 17.
  int em = HeightPx;
  for (int i = 0; i < 8 && em > 1; ++i) {
    f.setPixelSize(em);
    const int cell = QFontMetrics(f).ascent() + QFontMetrics(f).descent();
    if (cell <= HeightPx) break;
    em = std::max(1, MulDiv(em, HeightPx, cell));
    if (i > 3) --em;
  }
  return std::max(1, em);
}

QFont TFont::ToQFont() const {
  QFont f = BaseQFont(*this);
  f.setPixelSize(std::max(1, PixelSize()));
  return f;
}

bool TFont::DrawsByteGlyphs() const {
  // A symbol charset always draws byte glyphs; otherwise only the two named fonts do, compared
  // without case.
  if (Charset == SYMBOL_CHARSET) return true;
  const QString n = CaseFold(Name);
  return n == QString(kZQVSerifFont).toCaseFolded() || n == QString(kZQVRelMathFont).toCaseFolded();
}

TTextMetric GetTextMetrics(const TFont& font) {
  const QFont f = font.ToQFont();
  QFontMetrics fm(f);
  TTextMetric m;
  m.Ascent = fm.ascent();
  m.Descent = fm.descent();
  m.Height = m.Ascent + m.Descent;
  // Internal leading is the cell height minus the em pixel size, floored at zero.
  m.InternalLeading = std::max(0, m.Height - f.pixelSize());
  m.ExternalLeading = std::max(0, fm.leading());
  m.AveCharWidth = fm.averageCharWidth();
  m.MaxCharWidth = fm.maxWidth();
  return m;
}

// ---- Bytes in a font ---------------------------------------------------------------------------

char32_t ByteToFontChar(const TFont& font, uint8_t byte) {
  if (!font.DrawsByteGlyphs()) return Win1252ToUnicode(byte);
  // Without a private-use glyph, the byte is drawn as its Latin-1 code point.
  if (ByteGlyphTable(font).PrivateUse[byte]) return 0xF000u + byte;
  return char32_t(byte);
}

QString BytesToFontText(const TFont& font, std::string_view bytes) {
  if (!font.DrawsByteGlyphs()) return Win1252ToQString(bytes);
  // The table is copied once for the whole string, not once per byte.
  const TByteGlyphTable table = ByteGlyphTable(font);
  QString s;
  s.reserve(qsizetype(bytes.size()));
  for (char c : bytes) {
    const uint8_t b = uint8_t(c);
    s.append(QChar(char16_t(table.PrivateUse[b] ? 0xF000u + b : b)));
  }
  return s;
}

std::string FontTextToBytes(const TFont& font, const QString& text) {
  if (!font.DrawsByteGlyphs()) return QStringToWin1252(text);
  std::string out;
  for (char32_t ch : text.toUcs4()) {
    // Undoes BytesToFontText: private-use characters go back to their byte, Latin-1 passes
    // through, and anything else goes through Windows-1252, with '?' for what it lacks.
    if (ch >= 0xF000 && ch <= 0xF0FF)
      out.push_back(char(ch - 0xF000));
    else if (ch <= 0xFF)
      out.push_back(char(ch));
    else {
      bool ok;
      out.push_back(char(UnicodeToWin1252(ch, ok)));
    }
  }
  return out;
}
