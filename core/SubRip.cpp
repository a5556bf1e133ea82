#include "core/SubRip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <cerrno>

namespace {

// Closes the descriptor when it goes.
struct FileDescriptor {
  int fd;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

bool ReadSubRipBytes(const QString& path, QByteArray& bytes) {
  bytes.clear();
  // Opened without blocking so that a FIFO with no writer returns at once;
  // the type is then checked on what was opened, not on the name.
  const FileDescriptor file{
      ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (file.fd < 0) return false;
  struct stat info {};
  if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (info.st_size > kSubRipMaxBytes) return false;
  // One byte more than the bound tells a file that grew past it.
  QByteArray buffer(static_cast<qsizetype>(info.st_size) + 1, Qt::Uninitialized);
  qsizetype filled = 0;
  while (filled < buffer.size()) {
    const ssize_t n = ::read(file.fd, buffer.data() + filled, buffer.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    filled += n;
    if (filled > kSubRipMaxBytes) return false;
  }
  buffer.truncate(filled);
  bytes = buffer;
  return true;
}

bool ReadSubRipLines(const QString& path, QStringList& lines) {
  lines.clear();
  QByteArray bytes;
  if (!ReadSubRipBytes(path, bytes)) return false;
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString text = utf8.decode(bytes);
  if (utf8.hasError()) text = QString::fromLatin1(bytes);
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  lines = text.split(QRegularExpression("\r\n|\n|\r"));
  // A final line end starts no further line.
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return true;
}

QString StripSubRipTags(const QString& text) {
  static const QRegularExpression tag("</?(?:b|i|u|s|font)(?:\\s[^<>]*)?>",
                                      QRegularExpression::CaseInsensitiveOption);
  QString plain = text;
  plain.remove(tag);
  return plain;
}

bool CopySubRipWithoutTags(const QString& source, const QString& target) {
  QByteArray bytes;
  if (!ReadSubRipBytes(source, bytes)) return false;
  // Latin-1 maps every byte to one character and back, so the tags (plain
  // ASCII) go and every other byte stays, whatever the file's character set.
  const QByteArray plain = StripSubRipTags(QString::fromLatin1(bytes)).toLatin1();
  QFile file(target);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return file.write(plain) == plain.size() && file.flush();
}
