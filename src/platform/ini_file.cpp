/*
 * Settings files held whole in memory: TMemIniFile splits a file's bytes into lines grouped by
 * section, and keeps hash indexes from case-folded names to positions, one for sections and one
 * per section for keys. Reads and writes go through those indexes, and UpdateFile joins the lines
 * with CR LF and writes the whole text back. TCustomIniFile builds integer, Boolean, float and
 * colour forms on ReadString and WriteString, checking text and ranges so that bad values fall
 * back to the caller's default. Names, keys and values pass through the Safe functions both when
 * written and when looked up, so each entry stays one line and is found under the name it was
 * written with. The indexes store positions, so they are rebuilt after any erase.
 */
#include "platform/ini_file.h"

#include <QString>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/exceptions.h"
#include "platform/streams.h"

// The byte-exact test is tried first; names that differ in length or fail it are compared by Qt as
// UTF-8 text without regard to case, so non-ASCII letters match too.
bool SameIniName(const std::string& a, const std::string& b) {
  if (a.size() == b.size() && SameText(a, b)) return true;
  return QString::compare(QString::fromUtf8(a), QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

namespace {
// Bytes 0 to 31 except tab, and 127; bytes of 128 and up, as in UTF-8, pass unchanged.
bool IsControl(char c) { return (uint8_t(c) < 32 && c != '\t') || uint8_t(c) == 127; }
}  // namespace

std::string SafeIniValue(const std::string& value) {
  std::string s = value;
  for (char& c : s)
    if (IsControl(c)) c = '?';
  return s;
}

std::string SafeIniKey(const std::string& ident) {
  std::string s = SafeIniValue(ident);
  for (char& c : s)
    if (c == '=') c = '?';
  // Example: "[x=1" first becomes "[x?1" and then "?x?1".
  if (!s.empty() && (s.front() == '[' || s.front() == ';')) s.front() = '?';
  return s;
}

// "[" name "]" reads back as the same name whatever the name holds between them, so only the
// line breaks and other control characters need replacing.
std::string SafeIniSection(const std::string& section) { return SafeIniValue(section); }

// Trims spaces and tabs at both ends, takes an optional sign, then reads digits in base 10 or 16;
// any other character, or no digits at all, gives false and leaves value untouched.
bool TryStrToInt(const std::string& text, int& value) {
  std::string s = text;
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.erase(s.begin());
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  if (s.empty()) return false;
  bool negative = false;
  size_t i = 0;
  if (s[i] == '-' || s[i] == '+') negative = s[i++] == '-';
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  } else if (s.size() - i > 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    v = v * base + d;
    // Checked after each digit, so v never exceeds 0xFFFFFFFF * 16 + 15 and the int64 cannot
    // overflow; the decimal limit is 2147483648 so that "-2147483648" still reads.
    if (v > (base == 16 ? int64_t(0xFFFFFFFF) : int64_t(2147483648LL))) return false;
  }
  // Example: "$FFFFFFFF" gives -1 and "0x80000000" gives INT32_MIN; signed hexadecimal must fit
  // int instead, so "-$FFFFFFFF" fails.
  if (base == 16 && !negative) {
    value = int32_t(uint32_t(v));  // hexadecimal text covers the whole 32-bit pattern
    return true;
  }
  if (negative) v = -v;
  // Example: "2147483648" passes the digit limit but fails here, while "-2147483648" fits.
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = int(v);
  return true;
}

// ---- TCustomIniFile value forms

int TCustomIniFile::ReadInteger(const std::string& section, const std::string& ident, int def) {
  int v;
  // A missing key and unreadable text both give def, since the empty string never parses.
  return TryStrToInt(ReadString(section, ident, ""), v) ? v : def;
}

int TCustomIniFile::ReadInteger(const std::string& section, const std::string& ident, int def, int min, int max) {
  const int v = ReadInteger(section, ident, def);
  // def is returned as it is, even when it lies outside [min, max]. Example: "70" with range 0..50
  // gives def.
  return v >= min && v <= max ? v : def;
}

double TCustomIniFile::ReadFloat(const std::string& section, const std::string& ident, double def, double min,
                                 double max) {
  const double v = ReadFloat(section, ident, def);
  // from_chars accepts "inf" and "nan"; isfinite turns those into def even when the range would
  // admit infinity.
  return std::isfinite(v) && v >= min && v <= max ? v : def;
}

int TCustomIniFile::ReadColor(const std::string& section, const std::string& ident, int def) {
  // Read as an integer, so "$00FF00" works; the cast to unsigned puts negative values in the
  // top-bit range. Example: 0x01000000 is neither RGB nor top-bit and gives def.
  const uint32_t v = uint32_t(ReadInteger(section, ident, def));
  // System colours (the top bit set) resolve through the system colour table, an index beyond it
  // to black.
  const bool valid = v <= 0xFFFFFFu || v >= 0x80000000u || v == 0x1FFFFFFFu || v == 0x20000000u;
  return valid ? int(v) : def;
}

void TCustomIniFile::WriteInteger(const std::string& section, const std::string& ident, int value) {
  WriteString(section, ident, std::to_string(value));
}

bool TCustomIniFile::ReadBool(const std::string& section, const std::string& ident, bool def) {
  // Any nonzero integer reads as true; text such as "true" is no integer and gives def.
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

double TCustomIniFile::ReadFloat(const std::string& section, const std::string& ident, double def) {
  const std::string s = ReadString(section, ident, "");
  if (s.empty()) return def;
  double v = 0;
  const char* first = s.data();
  const char* last = s.data() + s.size();
  while (first < last && *first == ' ') ++first;
  // from_chars ignores the locale, so only a point is taken as the decimal separator here.
  auto [end, ec] = std::from_chars(first, last, v);
  if (ec == std::errc() && end == last) return v;
  // Written where the decimal separator is a comma: one comma and no point reads the same.
  std::string dotted(first, last);
  const size_t comma = dotted.find(',');
  // Example: "1,5" reads as 1.5, while "1,000,5" and "1,5.0" give def.
  if (comma == std::string::npos || dotted.find(',', comma + 1) != std::string::npos ||
      dotted.find('.') != std::string::npos)
    return def;
  dotted[comma] = '.';
  auto [end2, ec2] = std::from_chars(dotted.data(), dotted.data() + dotted.size(), v);
  if (ec2 != std::errc() || end2 != dotted.data() + dotted.size()) return def;
  return v;
}

void TCustomIniFile::WriteFloat(const std::string& section, const std::string& ident, double value) {
  // Shortest text that reads back as the same value.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  WriteString(section, ident, ec == std::errc() ? std::string(buf, end) : std::to_string(value));
}

bool TCustomIniFile::SectionExists(const std::string& section) {
  std::vector<std::string> names;
  // Goes through the full name list with SameIniName, not an index, so it holds for any subclass's
  // ReadSections.
  ReadSections(names);
  for (const auto& n : names)
    if (SameIniName(n, section)) return true;
  return false;
}

bool TCustomIniFile::ValueExists(const std::string& section, const std::string& ident) {
  std::vector<std::string> names;
  ReadSection(section, names);
  for (const auto& n : names)
    if (SameIniName(n, ident)) return true;
  return false;
}

// ---- TMemIniFile

namespace {
// Lines without "=" give an empty name; otherwise everything before the first "=", untrimmed.
std::string NameOf(const std::string& line) {
  const auto eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(0, eq);
}
}  // namespace

TMemIniFile::TMemIniFile(const std::string& fileName, bool keepComments)
    : TCustomIniFile(fileName), KeepComments(keepComments) {
  if (fileName.empty() || !FileExists(fileName)) return;
  // Settings files are small; a huge file is no settings file and is not read.
  const auto bytes = ReadWholeFile(fileName, 16 << 20);
  LoadFromBytes(bytes.data(), bytes.size());
}

// Splits on LF and drops one CR before it, so "a\r\nb" gives "a" and "b"; bytes are kept
// undecoded, and a final line without LF is kept unless it is empty.
void TMemIniFile::LoadFromBytes(const uint8_t* data, size_t size) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t b = data[i];
    if (b == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(std::move(line));
      line.clear();
    } else {
      line.push_back(char(b));
    }
  }
  if (!line.empty()) {
    if (line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  SetStrings(lines);
}

// ASCII names go through UpperCase; a name with any byte of 128 or more is case folded whole by
// Qt, so both sides of every lookup must pass through this function.
std::string IniNameKey(const std::string& name) {
  bool ascii = true;
  for (char c : name) ascii = ascii && uint8_t(c) < 0x80;
  if (ascii) return UpperCase(name);
  return QString::fromUtf8(name).toCaseFolded().toUtf8().toStdString();
}

TMemIniFile::TSection* TMemIniFile::FindSection(const std::string& name) {
  // The name is made safe first, as AddSection stores it, so a name with control characters is
  // found again.
  const auto it = Index.find(IniNameKey(SafeIniSection(name)));
  return it == Index.end() ? nullptr : &Sections[it->second];
}

// The returned reference, like pointers from FindSection, stays valid only until the next
// AddSection, since push_back can move the sections.
TMemIniFile::TSection& TMemIniFile::AddSection(const std::string& name) {
  Sections.push_back({SafeIniSection(name), {}, {}});
  // A name that is there already keeps finding its first section, as a search from the top would.
  Index.emplace(IniNameKey(Sections.back().Name), Sections.size() - 1);
  return Sections.back();
}

// Lines without "=" (kept comments) are stored but not indexed.
void TMemIniFile::TSection::Append(std::string Line) {
  const auto eq = Line.find('=');
  // A key that is there already keeps finding its first line, as a search from the top would.
  if (eq != std::string::npos) Keys.emplace(IniNameKey(Line.substr(0, eq)), Lines.size());
  Lines.push_back(std::move(Line));
}

void TMemIniFile::TSection::ReindexKeys() {
  // Positions shift when a line is erased, so the map is rebuilt from scratch; emplace again keeps
  // the first line of a duplicate key.
  Keys.clear();
  for (size_t i = 0; i < Lines.size(); ++i) {
    const auto eq = Lines[i].find('=');
    if (eq != std::string::npos) Keys.emplace(IniNameKey(Lines[i].substr(0, eq)), i);
  }
}

// The pointer goes into Lines and is invalidated by Append.
std::string* TMemIniFile::TSection::Find(const std::string& Key) {
  const auto it = Keys.find(IniNameKey(Key));
  return it == Keys.end() ? nullptr : &Lines[it->second];
}

// Needed after a section is erased, since every later section's position drops by one.
void TMemIniFile::Reindex() {
  Index.clear();
  for (size_t i = 0; i < Sections.size(); ++i) Index.emplace(IniNameKey(Sections[i].Name), i);
}

void TMemIniFile::SetStrings(const std::vector<std::string>& lines) {
  Clear();
  // Sections are found by index (the vector of sections grows while they are added).
  size_t current = SIZE_MAX;
  for (const auto& line : lines) {
    if (line.empty()) continue;
    // A header needs "[" as the very first and "]" as the very last character, so " [A]" is a line
    // of the current section and "[]" names a section with an empty name.
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      AddSection(line.substr(1, line.size() - 2));
      current = Sections.size() - 1;
      continue;
    }
    // Lines before the first header belong to no section and are dropped.
    if (current == SIZE_MAX) continue;
    // Comments dropped here never come back through GetStrings.
    if (!KeepComments && line.front() == ';') continue;
    Sections[current].Append(line);
  }
}

void TMemIniFile::GetStrings(std::vector<std::string>& lines) const {
  lines.clear();
  for (const auto& s : Sections) {
    // Each section is followed by a blank line, which SetStrings skips, so the text reads back as
    // the same sections.
    lines.push_back("[" + s.Name + "]");
    for (const auto& l : s.Lines) lines.push_back(l);
    lines.push_back("");
  }
}

std::string TMemIniFile::ReadString(const std::string& section, const std::string& ident, const std::string& def) {
  TSection* s = FindSection(section);
  if (!s) return def;
  const std::string* line = s->Find(SafeIniKey(ident));
  // The value is all text after the first "=", untrimmed: the line "a=b=c" gives "b=c" for key
  // "a".
  return line ? line->substr(line->find('=') + 1) : def;
}

void TMemIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
  TSection* s = FindSection(section);
  // AddSection may move the sections, but s is not used after this point.
  TSection& target = s ? *s : AddSection(section);
  const std::string key = SafeIniKey(ident);
  std::string line = key + "=" + SafeIniValue(value);
  // An existing key's first line is replaced in place, so its position is kept; later duplicate
  // lines of the key stay as they are.
  if (std::string* found = target.Find(key)) {
    *found = std::move(line);
    return;
  }
  target.Append(std::move(line));
}

void TMemIniFile::ReadSection(const std::string& section, std::vector<std::string>& names) {
  names.clear();
  if (TSection* s = FindSection(section))
    for (const auto& l : s->Lines) names.push_back(NameOf(l));
}

void TMemIniFile::ReadSections(std::vector<std::string>& sections) {
  sections.clear();
  for (const auto& s : Sections) sections.push_back(s.Name);
}

void TMemIniFile::ReadSectionValues(const std::string& section, std::vector<std::string>& lines) {
  lines.clear();
  // Copies whole lines, including kept comments.
  if (TSection* s = FindSection(section)) lines = s->Lines;
}

void TMemIniFile::EraseSection(const std::string& section) {
  // Only the indexed, first section of the name goes; Reindex then makes a later section of the
  // same name the one found.
  const auto it = Index.find(IniNameKey(SafeIniSection(section)));
  if (it == Index.end()) return;
  Sections.erase(Sections.begin() + std::ptrdiff_t(it->second));
  Reindex();
}

void TMemIniFile::DeleteKey(const std::string& section, const std::string& ident) {
  TSection* s = FindSection(section);
  if (!s) return;
  if (std::string* found = s->Find(SafeIniKey(ident))) {
    // The position is the pointer's offset in Lines; after ReindexKeys a later duplicate of the
    // key becomes the one found.
    s->Lines.erase(s->Lines.begin() + (found - s->Lines.data()));
    s->ReindexKeys();
  }
}

void TMemIniFile::UpdateFile() {
  std::vector<std::string> lines;
  GetStrings(lines);
  std::string text;
  // Every line, the blank after the last section included, ends in CR LF; an object with no
  // sections gives empty text.
  for (const auto& l : lines) text += l + "\r\n";
  WriteFileAtomically(FileName, text.data(), text.size());
}
