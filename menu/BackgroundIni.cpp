/*
 * Turns the fixed-column text of a background list into entries with clamped button points.
 * ReadBackgroundIni loads and splits the file, ParseBackgroundIni works out how many entries are
 * really there, and ReadEntry builds each one from its five lines. Numbers go through FieldNumber,
 * which yields 0 for text without digits, so a damaged field does not stop the reading. Shortened
 * or unusable data is reported in the list's log.
 */
#include "menu/BackgroundIni.h"

#include <QFile>
#include <algorithm>
#include <climits>

namespace {

constexpr int kCanvasWidth = 468;
constexpr int kCanvasHeight = 352;

// Columns count from 1 while mid counts from 0: range 15 to 24 becomes mid(14, 10), which gives
// fewer characters when the line ends earlier.
QString TrimmedRange(const QString& line, int from, int to) {
  if (from > line.size()) return QString();
  QString text = line.mid(from - 1, to - from + 1);
  // Blanks and control characters at both ends, as the class library trims.
  qsizetype first = 0, last = text.size();
  while (first < last && text[first].unicode() <= 0x20) ++first;
  while (last > first && text[last - 1].unicode() <= 0x20) --last;
  return text.mid(first, last - first);
}

// Fields present on a point line: those whose first character exists.
int FieldsPresent(const QString& line) {
  const int length = static_cast<int>(line.size());
  // Fields start every five characters from character 10: a length of 19 gives 9 / 5 + 1 = 2, and
  // the third field appears at length 20.
  return length < 10 ? 0 : (length - 10) / 5 + 1;
}

QString LineAt(const QStringList& lines, int index) {
  return index < lines.size() ? lines[index] : QString();
}

bool PathLike(const QString& name) {
  return name.contains('/') || name.contains('\\') || name == "." || name == "..";
}

BackgroundProperty ReadEntry(const QStringList& lines, int i, QStringList& log) {
  BackgroundProperty entry;
  entry.Name = TrimmedRange(LineAt(lines, 5 * i + 2), 1, 1 << 20);
  // The name goes into a path under "Background/": one that leads elsewhere
  // names no picture.
  if (PathLike(entry.Name)) {
    log << QString("Background.ini: background %1 has no usable picture name").arg(i + 1);
    entry.Name.clear();
  }
  const int announced = FieldNumber(LineAt(lines, 5 * i + 3), 15, 24);
  const QString tops = LineAt(lines, 5 * i + 4);
  const QString lefts = LineAt(lines, 5 * i + 5);
  // With 5 announced, 4 tops and 3 lefts the count is 3, so each point has both coordinates; the
  // outer max turns a negative announcement into 0.
  const int count = std::max(
      0, std::min({announced, FieldsPresent(tops), FieldsPresent(lefts), kMaxMenuButtons}));
  if (count < announced)
    log << QString("Background.ini: background %1 has %2 of its %3 button places")
               .arg(i + 1)
               .arg(count)
               .arg(announced);
  for (int j = 0; j < count; ++j) {
    const int y = FieldNumber(tops, 10 + 5 * j, 12 + 5 * j);
    const int x = FieldNumber(lefts, 10 + 5 * j, 12 + 5 * j);
    entry.Points.emplace_back(std::clamp(x, 0, kCanvasWidth - 1),
                              std::clamp(y, 0, kCanvasHeight - 1));
  }
  entry.Count = count;
  return entry;
}

}  // namespace

int FieldNumber(const QString& line, int from, int to) {
  const QString text = TrimmedRange(line, from, to);
  const qsizetype sign = text.startsWith('-') || text.startsWith('+') ? 1 : 0;
  qsizetype end = sign;
  while (end < text.size() && text[end].unicode() >= '0' && text[end].unicode() <= '9') ++end;
  if (end == sign) return 0;
  // At most ten digits fit the widest field, so the value fits 64 bits.
  const qlonglong value = text.left(end).toLongLong();
  return static_cast<int>(std::clamp<qlonglong>(value, INT_MIN, INT_MAX));
}

BackgroundList ParseBackgroundIni(const QStringList& lines) {
  BackgroundList list;
  list.Announced = FieldNumber(LineAt(lines, 0), 23, 32);
  const int present = lines.isEmpty() ? 0 : static_cast<int>((lines.size() - 1) / 5);
  const int count = std::max(0, list.Announced);
  if (count > present)
    list.Log
        << QString("Background.ini: %1 backgrounds announced, %2 present").arg(count).arg(present);
  for (int i = 0; i < std::min(count, present); ++i)
    list.Entries.push_back(ReadEntry(lines, i, list.Log));
  return list;
}

BackgroundList ReadBackgroundIni(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return BackgroundList{};
  QString text = QString::fromUtf8(file.readAll());
  text.replace("\r\n", "\n");
  QStringList lines = text.split('\n');
  // A final newline makes split return an extra empty line; left in, five real lines would count
  // as six and pass for a complete entry.
  if (text.endsWith('\n')) lines.removeLast();
  if (text.isEmpty()) lines.clear();
  return ParseBackgroundIni(lines);
}
