// What the burn-file setup window decides about the files a user chose to
// burn: the grid's rows and the disc usage, which list a grid row names,
// and the checks of a DVD file set and of MPEG files for SVCD and VCD.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "core/DiscType.h"

// The chosen files: full paths in the order added, each path once per list.
struct BurnFileLists {
  QStringList IfoFiles;
  QStringList VobFiles;
  QStringList BupFiles;
  QStringList MpgFiles;

  int Count() const {
    return int(IfoFiles.size() + VobFiles.size() + BupFiles.size() + MpgFiles.size());
  }
  void Clear() { *this = BurnFileLists(); }
};

// Disc capacity in megabytes.
double DiscCapacityMB(DiscType disc);

// Appends the path unless the list holds it (exact comparison); true when added.
bool AddUnique(QStringList& list, const QString& path);

// One listed file of the grid: its path, its type ("IFO", "VOB", "BUP",
// "MPG") and its size text.
struct BurnFileRow {
  QString path;
  QString type;
  QString size;
};
// The grid's file rows from its first: the IFO, VOB and BUP files in turn;
// MPEG files fill rows from the first over whatever stands there.
std::vector<BurnFileRow> BurnFileRows(const BurnFileLists& lists);
// The megabytes of every listed file, each counted as its row is filled,
// so that a DVD row an MPEG row then covers still counts; a size that
// cannot be read counts 0.
double TotalSizeMB(const BurnFileLists& lists);
// How full the disc would be, in whole percent (not limited to 100).
int DiscUsagePercent(double totalMB, DiscType disc);

// Removes the file that the grid row (0 = first file row) of that type
// names, with the list lengths the grid was last filled with.
void RemoveListedFile(BurnFileLists& lists, int row, const QString& type);

// The DVD set check: IFO and BUP files pair up, matched by their sorted
// names without extension, with equal sizes. Empty when they do, else the
// warning to show.
QString CheckDvdFileSet(const BurnFileLists& lists);

// What the media detector found in one MPEG file: its video streams.
struct VideoStreamFacts {
  int width = 0;
  int height = 0;
  double frameRate = 0;
};
// True when MPEG files of these video streams (one list per file) can be
// burned as they are to the disc type: every file has video, all of it of
// the type's width; a PAL or NTSC height comes with its frame rate, and all
// streams of such a height are of one TV standard. A height of neither
// standard is let through.
bool MpegFilesFitDisc(const std::vector<std::vector<VideoStreamFacts>>& files, DiscType disc);
// The video streams of a file as the media detector reads them; false when
// the file cannot be read.
bool ReadVideoStreams(const QString& path, std::vector<VideoStreamFacts>& streams);

inline const QString kIncompatibleMpegText =
    "Uncompatible file, can't burn it directly to Video Disc!";
