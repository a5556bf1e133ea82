// The gallery list "Background.ini": menu backgrounds, each a picture in
// "Background/" with the button places designed for it, in a fixed-column
// text layout.
//
// Line 0 holds the number of entries N in characters 23 to 32 (characters
// counted from 1). Entry i takes lines 5i + 1 to 5i + 5: a free line, the
// picture name, the button count M in characters 15 to 24, then the tops
// and the lefts of the buttons, one three-character field per button at
// characters 10 + 5j to 12 + 5j.
#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The most buttons a DVD menu can carry.
inline constexpr int kMaxMenuButtons = 36;

// One gallery entry.
struct BackgroundProperty {
  std::vector<QPoint> Points;  // button tops-left on the 468 x 352 canvas
  int Count = 0;               // the number of points
  QString Name;                // the picture is "Background/" + Name + ".jpg"
};

struct BackgroundList {
  int Announced = -1;  // N as the file gives it; -1 when the file cannot be read
  // The entries in the file's order, so that entry i is the file's entry i.
  std::vector<BackgroundProperty> Entries;
  QStringList Log;  // one line per entry cut short or without a picture, with the reason
};

// The integer of a character range (from and to counted from 1, both
// inclusive): the characters the line has in the range, trimmed of blanks
// and control characters, read as an optional sign and the digits that
// follow it ("12abc" is 12); 0 when no digit follows. Numbers beyond the
// int range are held at its ends.
int FieldNumber(const QString& line, int from, int to);

// Reads the entries from the file's lines, each entry where the file puts
// it. The reading is bounded by what the file holds: entries past its last
// line are left out; an entry's point count is at most the fields present
// on both of its point lines and at most kMaxMenuButtons (none for a
// negative count); points are clamped onto the canvas. An entry whose name
// is a path keeps its place with an empty name (no picture), with a log line.
BackgroundList ParseBackgroundIni(const QStringList& lines);
// The same for the file; Announced -1 and no entries when it cannot be read.
// Lines end in LF or CR LF.
BackgroundList ReadBackgroundIni(const QString& path);
