/*
 * Parses an ini file into a list of lines and answers lookups by scanning that list, with no index
 * or cache beside it. Reads go from Load through FindSection and FindKey to Value. TIniFile's
 * reads build a temporary IniContents for each call, so they see the file as it is at that moment.
 * Writes load the lines, change the list and hand it to Save, which writes the whole file again
 * from the stored bytes.
 */
#include "platform/vcl/IniFile.h"

#include <QFile>
#include <optional>

#include "platform/win32/WholeFile.h"

namespace {

using Lines = std::vector<IniLine>;

// Decoding replaces bytes that are not valid UTF-8, so the text cannot be turned back into the
// original line. That is why the bytes are kept beside it.
IniLine MakeLine(const QByteArray& bytes, const QByteArray& end) {
  return IniLine{bytes, end, QString::fromUtf8(bytes)};
}

// A line the program writes: UTF-8 with CR LF.
IniLine NewLine(const QString& text) { return IniLine{text.toUtf8(), "\r\n", text}; }

// Splits the file at CR LF, a lone LF or a lone CR. A file that cannot be opened gives no lines,
// which lets WriteString start a new file.
Lines Load(const QString& fileName) {
  Lines lines;
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return lines;
  const QByteArray data = file.readAll();
  qsizetype start = 0;
  while (start < data.size()) {
    qsizetype stop = start;
    while (stop < data.size() && data[stop] != '\r' && data[stop] != '\n') ++stop;
    // For "a=1\r\nb=2" the first line has stop 3 and next 5, so its end is "\r\n"; the second has
    // stop and next 8, so its end is empty. A line end at the end of the file adds no extra blank
    // line.
    qsizetype next = stop;
    if (next < data.size() && data[next] == '\r') ++next;
    if (next < data.size() && data[next] == '\n' && (next == stop || data[stop] == '\r')) ++next;
    lines.push_back(MakeLine(data.mid(start, stop - start), data.mid(stop, next - stop)));
    start = next;
  }
  return lines;
}

bool Save(const QString& fileName, Lines& lines) {
  QByteArray data;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A last line without a line end gets one once another follows it.
    if (lines[i].end.isEmpty() && i + 1 < lines.size()) lines[i].end = "\r\n";
    // Only the bytes are written, never the text, so a changed line must have its bytes set too.
    data += lines[i].bytes + lines[i].end;
  }
  return WriteWholeFile(fileName, data);
}

// The section name of a "[name]" line, or nothing.
std::optional<QString> SectionName(const QString& line) {
  const QString t = line.trimmed();
  if (!t.startsWith('[')) return std::nullopt;
  const int close = t.indexOf(']');
  if (close < 0) return std::nullopt;
  // Anything after the first "]" is ignored: "[ Main ] ; note" gives "Main".
  return t.mid(1, close - 1).trimmed();
}

// The key of a "key=value" line, or nothing (comments and blank lines).
std::optional<QString> KeyName(const QString& line) {
  const int eq = line.indexOf('=');
  if (eq < 0) return std::nullopt;
  const QString key = line.left(eq).trimmed();
  if (key.isEmpty() || key.startsWith(';')) return std::nullopt;
  return key;
}

// Expects a line KeyName accepted. The first "=" splits it, so "a=b=c" has the value "b=c".
QString Value(const QString& line) {
  QString v = line.mid(line.indexOf('=') + 1).trimmed();
  // The size check keeps a lone quote character from counting as both ends. One matching pair is
  // removed after trimming, so spaces inside the quotes survive.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.mid(1, v.size() - 2);
  return v;
}

bool Same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The indexes hold only until a line is inserted or erased.
struct SectionRange {
  int header = -1;  // index of the "[name]" line
  int end = -1;     // one past the last line of the section
};

// A section runs to the next header or the end of the file. With the lines "[A]", "x=1", "" and
// "[B]", section A is {0, 3}. A later section of the same name is not merged in.
std::optional<SectionRange> FindSection(const Lines& lines, const QString& section) {
  const int n = static_cast<int>(lines.size());
  for (int i = 0; i < n; ++i) {
    auto name = SectionName(lines[i].text);
    if (!name || !Same(*name, section.trimmed())) continue;
    int end = i + 1;
    while (end < n && !SectionName(lines[end].text)) ++end;
    return SectionRange{i, end};
  }
  return std::nullopt;
}

int FindKey(const Lines& lines, const SectionRange& range, const QString& key) {
  for (int i = range.header + 1; i < range.end; ++i) {
    auto name = KeyName(lines[i].text);
    if (name && Same(*name, key.trimmed())) return i;
  }
  return -1;
}

std::optional<QString> Lookup(const Lines& lines, const QString& section, const QString& key) {
  auto range = FindSection(lines, section);
  if (!range) return std::nullopt;
  const int line = FindKey(lines, *range, key);
  if (line < 0) return std::nullopt;
  return Value(lines[line].text);
}

// Hexadecimal is read as unsigned and then cast, so "$FFFFFFFF" gives -1. Digits that do not fit
// 32 bits, or a prefix without digits, give nothing.
std::optional<int> ParseInteger(const QString& text) {
  bool ok = false;
  int value = 0;
  if (text.startsWith('$')) {
    value = static_cast<int>(text.mid(1).toUInt(&ok, 16));
  } else if (text.startsWith("0x", Qt::CaseInsensitive)) {
    value = static_cast<int>(text.mid(2).toUInt(&ok, 16));
  } else {
    value = text.toInt(&ok, 10);
  }
  if (!ok) return std::nullopt;
  return value;
}

}  // namespace

IniContents::IniContents(const QString& fileName) : lines_(Load(fileName)) {}

QString IniContents::ReadString(const QString& section, const QString& key,
                                const QString& def) const {
  // A key with an empty value counts as found, so "k=" returns an empty string and not the
  // default.
  return Lookup(lines_, section, key).value_or(def);
}

int IniContents::ReadInteger(const QString& section, const QString& key, int def) const {
  auto text = Lookup(lines_, section, key);
  if (!text) return def;
  return ParseInteger(*text).value_or(def);
}

bool IniContents::ReadBool(const QString& section, const QString& key, bool def) const {
  // The default travels as 1 or 0, so a word such as "true", which is no number, also falls back
  // to it.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool IniContents::SectionExists(const QString& section) const {
  return FindSection(lines_, section).has_value();
}

bool IniContents::ValueExists(const QString& section, const QString& key) const {
  return Lookup(lines_, section, key).has_value();
}

// A key that occurs twice is listed twice, though lookups use the first one.
QStringList IniContents::ReadSection(const QString& section) const {
  QStringList keys;
  if (auto range = FindSection(lines_, section)) {
    for (int i = range->header + 1; i < range->end; ++i)
      if (auto key = KeyName(lines_[i].text)) keys << *key;
  }
  return keys;
}

QStringList IniContents::ReadSections() const {
  QStringList names;
  for (const IniLine& line : lines_)
    if (auto name = SectionName(line.text)) names << *name;
  return names;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
  return IniContents(fileName_).ReadString(section, key, def);
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const {
  return IniContents(fileName_).ReadInteger(section, key, def);
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const {
  return IniContents(fileName_).ReadBool(section, key, def);
}

// Replaces the first matching key, else adds the key to the section, else appends a new section
// with the key at the end of the file.
bool TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  Lines lines = Load(fileName_);
  const IniLine line = NewLine(key.trimmed() + "=" + value);
  if (auto range = FindSection(lines, section)) {
    const int at = FindKey(lines, *range, key);
    if (at >= 0) {
      // The replaced line keeps its own line end.
      lines[at] = IniLine{line.bytes, lines[at].end, line.text};
    } else {
      // After the section's last non-blank line, so blank separators stay.
      int insert = range->end;
      while (insert > range->header + 1 && lines[insert - 1].text.trimmed().isEmpty()) --insert;
      // With "[A]", "x=1", "" and "[B]", insert goes from 3 to 2, so the new key lands right under
      // "x=1". The loop stops below the header, even when the section holds only blank lines.
      lines.insert(lines.begin() + insert, line);
    }
  } else {
    lines.push_back(NewLine("[" + section.trimmed() + "]"));
    lines.push_back(line);
  }
  return Save(fileName_, lines);
}

bool TIniFile::WriteInteger(const QString& section, const QString& key, int value) {
  // Written in decimal, even where the replaced value was hexadecimal.
  return WriteString(section, key, QString::number(value));
}

bool TIniFile::WriteBool(const QString& section, const QString& key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::SectionExists(const QString& section) const {
  return IniContents(fileName_).SectionExists(section);
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const {
  return IniContents(fileName_).ValueExists(section, key);
}

QStringList TIniFile::ReadSection(const QString& section) const {
  return IniContents(fileName_).ReadSection(section);
}

QStringList TIniFile::ReadSections() const { return IniContents(fileName_).ReadSections(); }

// Removes the first matching section with its comments and trailing blank lines, up to the next
// header. A missing section counts as success and the file is not rewritten.
bool TIniFile::EraseSection(const QString& section) {
  Lines lines = Load(fileName_);
  auto range = FindSection(lines, section);
  if (!range) return true;
  lines.erase(lines.begin() + range->header, lines.begin() + range->end);
  return Save(fileName_, lines);
}

// Removes only the first match; if the section repeats the key, later reads find the next one. A
// missing section or key is success without a write.
bool TIniFile::DeleteKey(const QString& section, const QString& key) {
  Lines lines = Load(fileName_);
  auto range = FindSection(lines, section);
  if (!range) return true;
  const int at = FindKey(lines, *range, key);
  if (at < 0) return true;
  lines.erase(lines.begin() + at);
  return Save(fileName_, lines);
}
