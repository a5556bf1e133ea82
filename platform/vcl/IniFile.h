// Ini files with the Windows profile rules: sections and keys compared
// without regard to case, keys and values trimmed, a value's enclosing
// quotes removed, the first matching section and key used. Every call opens
// the file, reads or writes it and closes it again. A write replaces the
// key's line in place or adds it at the end of its section, keeps every other
// line as it was, and writes CR LF line ends in UTF-8.
#pragma once

#include <QString>
#include <QStringList>

class TIniFile {
 public:
  explicit TIniFile(const QString& fileName) : fileName_(fileName) {}

  const QString& FileName() const { return fileName_; }

  QString ReadString(const QString& section, const QString& key, const QString& def) const;
  // Decimal, or hexadecimal written "$FF" or "0xFF"; anything else (also a
  // missing key) gives the default.
  int ReadInteger(const QString& section, const QString& key, int def) const;
  // "0" is false, any other number true; anything else gives the default.
  bool ReadBool(const QString& section, const QString& key, bool def) const;

  // False when the file cannot be written; the file is then unchanged.
  bool WriteString(const QString& section, const QString& key, const QString& value);
  bool WriteInteger(const QString& section, const QString& key, int value);
  bool WriteBool(const QString& section, const QString& key, bool value);

  bool SectionExists(const QString& section) const;
  bool ValueExists(const QString& section, const QString& key) const;
  // The keys of a section in file order.
  QStringList ReadSection(const QString& section) const;
  // The section names in file order.
  QStringList ReadSections() const;
  bool EraseSection(const QString& section);
  bool DeleteKey(const QString& section, const QString& key);

 private:
  QString fileName_;
};
