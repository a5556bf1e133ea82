// Ini files with the Windows profile rules: sections and keys compared
// without regard to case, keys and values trimmed, a value's enclosing
// quotes removed, the first matching section and key used. Every call opens
// the file, reads or writes it and closes it again. A write replaces the
// key's line in place or adds it at the end of its section, keeps every other
// line byte for byte as it was (whatever its encoding and line end), and
// writes the lines it makes in UTF-8 with CR LF.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

// One line of an ini file: its bytes as they stand in the file, its line
// end, and its text (decoded as UTF-8) for the comparisons.
struct IniLine {
  QByteArray bytes;
  QByteArray end;  // "\r\n", "\n", "\r", or empty on a last line without one
  QString text;
};

// An ini file as read at one moment. The reads of an operation that asks
// for many keys (a region table of several hundred) go through one of
// these, so that the file is read once for all of them.
class IniContents {
 public:
  // Reads the file once; a missing or unreadable file reads as empty.
  explicit IniContents(const QString& fileName);

  QString ReadString(const QString& section, const QString& key, const QString& def) const;
  // Decimal, or hexadecimal written "$FF" or "0xFF"; anything else (also a
  // missing key) gives the default.
  int ReadInteger(const QString& section, const QString& key, int def) const;
  // "0" is false, any other number true; anything else gives the default.
  bool ReadBool(const QString& section, const QString& key, bool def) const;
  bool SectionExists(const QString& section) const;
  bool ValueExists(const QString& section, const QString& key) const;
  // The keys of a section in file order.
  QStringList ReadSection(const QString& section) const;
  // The section names in file order.
  QStringList ReadSections() const;

  const std::vector<IniLine>& Lines() const { return lines_; }

 private:
  std::vector<IniLine> lines_;
};

class TIniFile {
 public:
  explicit TIniFile(const QString& fileName) : fileName_(fileName) {}

  const QString& FileName() const { return fileName_; }

  QString ReadString(const QString& section, const QString& key, const QString& def) const;
  int ReadInteger(const QString& section, const QString& key, int def) const;
  bool ReadBool(const QString& section, const QString& key, bool def) const;

  // False when the file cannot be written; the file is then unchanged.
  bool WriteString(const QString& section, const QString& key, const QString& value);
  bool WriteInteger(const QString& section, const QString& key, int value);
  bool WriteBool(const QString& section, const QString& key, bool value);

  bool SectionExists(const QString& section) const;
  bool ValueExists(const QString& section, const QString& key) const;
  QStringList ReadSection(const QString& section) const;
  QStringList ReadSections() const;
  bool EraseSection(const QString& section);
  bool DeleteKey(const QString& section, const QString& key);

 private:
  QString fileName_;
};
