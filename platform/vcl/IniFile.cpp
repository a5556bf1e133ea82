#include "platform/vcl/IniFile.h"

#include <QFile>
#include <QSaveFile>

#include <optional>
#include <vector>

namespace {

struct IniLines {
  std::vector<QString> lines;
  bool endsWithNewline = true;
};

IniLines Load(const QString& fileName) {
  IniLines ini;
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return ini;
  const QString text = QString::fromUtf8(file.readAll());
  if (text.isEmpty()) return ini;
  ini.endsWithNewline = text.endsWith('\n') || text.endsWith('\r');
  QString current;
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == '\r' || c == '\n') {
      ini.lines.push_back(current);
      current.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      current += c;
    }
  }
  if (!current.isEmpty()) ini.lines.push_back(current);
  return ini;
}

bool Save(const QString& fileName, const IniLines& ini) {
  QByteArray data;
  for (const QString& line : ini.lines) data += line.toUtf8() + "\r\n";
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(data) != data.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

// The section name of a "[name]" line, or nothing.
std::optional<QString> SectionName(const QString& line) {
  const QString t = line.trimmed();
  if (!t.startsWith('[')) return std::nullopt;
  const int close = t.indexOf(']');
  if (close < 0) return std::nullopt;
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

QString Value(const QString& line) {
  QString v = line.mid(line.indexOf('=') + 1).trimmed();
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.mid(1, v.size() - 2);
  return v;
}

bool Same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

struct SectionRange {
  int header = -1;  // index of the "[name]" line
  int end = -1;     // one past the last line of the section
};

std::optional<SectionRange> FindSection(const IniLines& ini, const QString& section) {
  const int n = static_cast<int>(ini.lines.size());
  for (int i = 0; i < n; ++i) {
    auto name = SectionName(ini.lines[i]);
    if (!name || !Same(*name, section.trimmed())) continue;
    int end = i + 1;
    while (end < n && !SectionName(ini.lines[end])) ++end;
    return SectionRange{i, end};
  }
  return std::nullopt;
}

int FindKey(const IniLines& ini, const SectionRange& range, const QString& key) {
  for (int i = range.header + 1; i < range.end; ++i) {
    auto name = KeyName(ini.lines[i]);
    if (name && Same(*name, key.trimmed())) return i;
  }
  return -1;
}

std::optional<QString> Lookup(const QString& fileName, const QString& section, const QString& key) {
  const IniLines ini = Load(fileName);
  auto range = FindSection(ini, section);
  if (!range) return std::nullopt;
  const int line = FindKey(ini, *range, key);
  if (line < 0) return std::nullopt;
  return Value(ini.lines[line]);
}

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

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
  return Lookup(fileName_, section, key).value_or(def);
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const {
  auto text = Lookup(fileName_, section, key);
  if (!text) return def;
  return ParseInteger(*text).value_or(def);
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  IniLines ini = Load(fileName_);
  const QString line = key.trimmed() + "=" + value;
  if (auto range = FindSection(ini, section)) {
    const int at = FindKey(ini, *range, key);
    if (at >= 0) {
      ini.lines[at] = line;
    } else {
      // After the section's last non-blank line, so blank separators stay.
      int insert = range->end;
      while (insert > range->header + 1 && ini.lines[insert - 1].trimmed().isEmpty()) --insert;
      ini.lines.insert(ini.lines.begin() + insert, line);
    }
  } else {
    ini.lines.push_back("[" + section.trimmed() + "]");
    ini.lines.push_back(line);
  }
  return Save(fileName_, ini);
}

bool TIniFile::WriteInteger(const QString& section, const QString& key, int value) {
  return WriteString(section, key, QString::number(value));
}

bool TIniFile::WriteBool(const QString& section, const QString& key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::SectionExists(const QString& section) const {
  return FindSection(Load(fileName_), section).has_value();
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const {
  return Lookup(fileName_, section, key).has_value();
}

QStringList TIniFile::ReadSection(const QString& section) const {
  QStringList keys;
  const IniLines ini = Load(fileName_);
  if (auto range = FindSection(ini, section)) {
    for (int i = range->header + 1; i < range->end; ++i)
      if (auto key = KeyName(ini.lines[i])) keys << *key;
  }
  return keys;
}

QStringList TIniFile::ReadSections() const {
  QStringList names;
  for (const QString& line : Load(fileName_).lines)
    if (auto name = SectionName(line)) names << *name;
  return names;
}

bool TIniFile::EraseSection(const QString& section) {
  IniLines ini = Load(fileName_);
  auto range = FindSection(ini, section);
  if (!range) return true;
  ini.lines.erase(ini.lines.begin() + range->header, ini.lines.begin() + range->end);
  return Save(fileName_, ini);
}

bool TIniFile::DeleteKey(const QString& section, const QString& key) {
  IniLines ini = Load(fileName_);
  auto range = FindSection(ini, section);
  if (!range) return true;
  const int at = FindKey(ini, *range, key);
  if (at < 0) return true;
  ini.lines.erase(ini.lines.begin() + at);
  return Save(fileName_, ini);
}
