#include "platform/win32/WholeFile.h"

#include <QSaveFile>

bool WriteWholeFile(const QString& path, const QByteArray& bytes) {
  // QSaveFile writes beside the destination and renames on commit; it never
  // falls back to writing the destination in place unless asked to.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

QByteArray CrlfText(const QStringList& lines) {
  QByteArray bytes;
  for (const QString& line : lines) bytes += line.toUtf8() + "\r\n";
  return bytes;
}

bool WriteCrlfTextFile(const QString& path, const QStringList& lines) {
  return WriteWholeFile(path, CrlfText(lines));
}
