#include "platform/font_text_layer.h"

#include <QChar>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QHash>
#include <QRawFont>
#include <QThread>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "platform/font_unicode.h"

namespace {

constexpr const char* kTwinPrefix = "ZQV Text Layer ";
constexpr const char* kTwinnedFonts[] = {"Symbol", "ZQVSerif", "ZQVRelMath"};

// A twin: its family and, per byte, the character that draws the byte's glyph in it (0: the byte
// is left out of the text, a glyph that draws nothing and takes no room).
struct TTwin {
  QString Family;
  std::array<char16_t, 256> Draw{};
};

QHash<QString, TTwin>& Twins() {
  static QHash<QString, TTwin> twins;
  return twins;
}

QString Key(const std::string& name) { return QString::fromStdString(name).toCaseFolded(); }

// A character the text engine draws as the glyph the font maps it to: no controls, formatting
// characters, private use, line or paragraph separators, and no combining marks (which would be
// moved onto the character before).
bool Drawable(char32_t ch) {
  if (ch < 0x20 || ch > 0xFFFF || (ch >= 0x7F && ch < 0xA0)) return false;
  switch (QChar::category(ch)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
      return false;
    default:
      return true;
  }
}

void Put16(QByteArray& b, int v) {
  b.append(char((v >> 8) & 0xFF));
  b.append(char(v & 0xFF));
}
void Put32(QByteArray& b, uint32_t v) {
  Put16(b, int(v >> 16));
  Put16(b, int(v & 0xFFFF));
}

// A character map of one format 4 table (Unicode BMP) for the Windows and the Unicode platform.
QByteArray CharacterMap(const std::map<uint16_t, uint16_t>& map) {
  struct TSegment {
    uint16_t Start, End, Glyph;
  };
  std::vector<TSegment> segments;
  for (const auto& [code, glyph] : map) {
    if (!segments.empty() && segments.back().End + 1 == code &&
        uint16_t(segments.back().Glyph + (code - segments.back().Start)) == glyph)
      segments.back().End = code;
    else
      segments.push_back({code, code, glyph});
  }
  segments.push_back({0xFFFF, 0xFFFF, 0});
  const int n = int(segments.size());
  int searchRange = 2, entrySelector = 0;
  while (searchRange * 2 <= 2 * n) searchRange *= 2, ++entrySelector;
  QByteArray sub;
  Put16(sub, 4);
  Put16(sub, 16 + 8 * n);
  Put16(sub, 0);  // language
  Put16(sub, 2 * n);
  Put16(sub, searchRange);
  Put16(sub, entrySelector);
  Put16(sub, 2 * n - searchRange);
  for (const TSegment& s : segments) Put16(sub, s.End);
  Put16(sub, 0);
  for (const TSegment& s : segments) Put16(sub, s.Start);
  for (const TSegment& s : segments) Put16(sub, s.Start == 0xFFFF ? 1 : uint16_t(s.Glyph - s.Start));
  for (int k = 0; k < n; ++k) Put16(sub, 0);
  QByteArray cmap;
  Put16(cmap, 0);
  Put16(cmap, 2);
  Put16(cmap, 0), Put16(cmap, 3), Put32(cmap, 20);
  Put16(cmap, 3), Put16(cmap, 1), Put32(cmap, 20);
  return cmap + sub;
}

// A naming table with the family, subfamily "Regular", full name and PostScript name.
QByteArray NamingTable(const QString& family) {
  QString postscript = family;
  postscript.remove(QLatin1Char(' '));
  const std::pair<int, QString> names[] = {{1, family}, {2, QStringLiteral("Regular")}, {4, family}, {6, postscript}};
  QByteArray strings, records;
  for (const auto& [id, text] : names) {
    QByteArray utf16;
    for (QChar c : text) Put16(utf16, c.unicode());
    Put16(records, 3), Put16(records, 1), Put16(records, 0x409), Put16(records, id);
    Put16(records, int(utf16.size())), Put16(records, int(strings.size()));
    strings += utf16;
  }
  QByteArray table;
  Put16(table, 0);
  Put16(table, int(std::size(names)));
  Put16(table, 6 + int(records.size()));
  return table + records + strings;
}

uint32_t TableSum(const QByteArray& t) {
  uint32_t sum = 0;
  for (qsizetype k = 0; k < t.size(); k += 4) {
    uint32_t word = 0;
    for (int j = 0; j < 4; ++j) word = (word << 8) | (k + j < t.size() ? uint8_t(t[k + j]) : 0);
    sum += word;
  }
  return sum;
}

// The font file of raw with its character map and naming table replaced; empty when raw has not
// the tables of an outline font.
QByteArray TwinFile(const QRawFont& raw, const std::map<uint16_t, uint16_t>& map, const QString& family) {
  static const char* const tags[] = {"BASE", "CFF ", "GDEF", "GPOS", "GSUB", "JSTF", "LTSH", "MATH", "OS/2",
                                     "VDMX", "VORG", "cvt ", "fpgm", "gasp", "glyf", "hdmx", "head", "hhea",
                                     "hmtx", "kern", "loca", "maxp", "post", "prep", "vhea", "vmtx"};
  std::map<QByteArray, QByteArray> tables;
  for (const char* tag : tags) {
    const QByteArray t = raw.fontTable(tag);
    if (!t.isEmpty()) tables[QByteArray(tag)] = t;
  }
  const bool cff = tables.count("CFF ");
  for (const char* need : {"head", "hhea", "hmtx", "maxp"})
    if (!tables.count(need)) return {};
  if (!cff && !(tables.count("glyf") && tables.count("loca"))) return {};
  if (tables["head"].size() < 54) return {};
  tables["cmap"] = CharacterMap(map);
  tables["name"] = NamingTable(family);
  // The whole file's sum is set below.
  qToBigEndian<uint32_t>(0, tables["head"].data() + 8);
  const int n = int(tables.size());
  int power = 1, log = 0;
  while (power * 2 <= n) power *= 2, ++log;
  QByteArray file;
  Put32(file, cff ? 0x4F54544F : 0x00010000);
  Put16(file, n);
  Put16(file, power * 16);
  Put16(file, log);
  Put16(file, n * 16 - power * 16);
  uint32_t offset = uint32_t(12 + 16 * n);
  QByteArray body;
  qsizetype headAt = 0;
  for (const auto& [tag, t] : tables) {
    file.append(tag);
    Put32(file, TableSum(t));
    Put32(file, offset + uint32_t(body.size()));
    Put32(file, uint32_t(t.size()));
    if (tag == "head") headAt = qsizetype(offset) + body.size();
    body += t;
    while (body.size() % 4) body.append('\0');
  }
  file += body;
  qToBigEndian<uint32_t>(0xB1B0AFBA - TableSum(file), file.data() + headAt + 8);
  return file;
}

TTwin MakeTwin(const char* name) {
  TFont font;
  font.Name = name;
  font.Charset = QString::fromLatin1(name) == QLatin1String("Symbol") ? SYMBOL_CHARSET : DEFAULT_CHARSET;
  font.SetHeight(-64);
  const QRawFont raw = QRawFont::fromFont(font.ToQFont());
  if (!raw.isValid()) return {};
  // The glyph each byte draws, as the screen draws it.
  std::array<quint32, 256> glyph{};
  for (int b = 0; b < 256; ++b) {
    const char32_t ch = ByteToFontChar(font, uint8_t(b));
    const QList<quint32> g = raw.glyphIndexesForString(QString(QChar(char16_t(ch))));
    if (g.size() == 1 && g[0] <= 0xFFFF) glyph[size_t(b)] = g[0];
  }
  const QString family = QString::fromLatin1(kTwinPrefix) + QString::fromLatin1(name);
  TTwin twin;
  std::map<uint16_t, uint16_t> map;
  for (int b = 0; b < 256; ++b) {
    const char32_t v = ByteToVisibleChar(font, uint8_t(b));
    if (glyph[size_t(b)] == 0 || !Drawable(v) || map.count(uint16_t(v))) continue;
    map[uint16_t(v)] = uint16_t(glyph[size_t(b)]);
    twin.Draw[size_t(b)] = char16_t(v);
  }
  for (int b = 0; b < 256; ++b) {
    if (glyph[size_t(b)] == 0 || twin.Draw[size_t(b)] != 0) continue;
    // A glyph that draws nothing and takes no room (the micro space, the marker cell) is left
    // out: it would read as a private-use character.
    if (ByteToVisibleChar(font, uint8_t(b)) == 0 &&
        raw.advancesForGlyphIndexes(QList<quint32>{glyph[size_t(b)]}).value(0).x() == 0)
      continue;
    map[uint16_t(0xF000 + b)] = uint16_t(glyph[size_t(b)]);
    twin.Draw[size_t(b)] = char16_t(0xF000 + b);
  }
  const QByteArray file = TwinFile(raw, map, family);
  if (file.isEmpty()) return {};
  const int id = QFontDatabase::addApplicationFontFromData(file);
  if (id < 0 || !QFontDatabase::applicationFontFamilies(id).contains(family)) return {};
  twin.Family = family;
  return twin;
}

}  // namespace

void PrepareTextLayerFonts() {
  // The font database is the GUI thread's.
  if (QThread::currentThread() != QCoreApplication::instance()->thread()) return;
  for (const char* name : kTwinnedFonts) {
    const QString key = Key(name);
    if (!Twins().contains(key)) Twins().insert(key, MakeTwin(name));
  }
}

bool TextLayerText(const TFont& font, const QFont& drawn, const QString& fontText, QFont& twinFont, QString& twinText) {
  if (QThread::currentThread() != QCoreApplication::instance()->thread()) return false;
  const auto it = Twins().constFind(IsSymbolFontFamily(font.Name) ? Key("Symbol") : Key(font.Name));
  if (it == Twins().constEnd() || it->Family.isEmpty()) return false;
  twinText.clear();
  for (char b : FontTextToBytes(font, fontText)) {
    const char16_t ch = it->Draw[uint8_t(b)];
    if (ch) twinText.append(QChar(ch));
  }
  twinFont = drawn;
  twinFont.setFamily(it->Family);
  return true;
}

QStringList PageFontFamilies() {
  QStringList families = QFontDatabase::families();
  families.removeIf([](const QString& f) { return f.startsWith(QLatin1String(kTwinPrefix)); });
  return families;
}
