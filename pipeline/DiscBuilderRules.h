// The disc builder's decisions that need no window: how much room a run
// needs, which clip lists it refuses, the authoring description of a run,
// what its bars show.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/DiscType.h"
#include "core/KR_MovieImage.h"
#include "pipeline/AuthorXml.h"

// Megabytes a run of totalSeconds needs at megabytesPerMinute, truncated;
// 0 for no or a negative length.
std::int64_t NeededMegabytes(int megabytesPerMinute, double totalSeconds);
// Whole megabytes free on the file system that holds the folder, or the
// nearest folder above it that exists; nothing when that cannot be read.
std::optional<std::int64_t> FreeMegabytesFor(const QString& folder);
// The working folder has room for a run that needs neededMB: `factor`
// times that, truncated, is free.
bool RoomForRun(std::int64_t neededMB, std::int64_t freeMB, double factor);

// Why the clips cannot make one disc of the type, or an empty text when they
// can: more titles than the format holds, more buttons than one menu holds,
// or DVD titles of different image ratios (one title set has one ratio).
QString ClipListRefusal(DiscType disc, bool menu, bool chapterMenus,
                        const std::vector<const MovieClipData*>& clips);

// Why VOB files cannot be the titles of one DVD of the ticked standard, or
// an empty text when they can: the first file whose picture size or frame
// rate is not one of the standard's (PAL: 25 frames per second, 576 or 288
// lines; NTSC: 29.97, or 23.976 for film, 480 or 240 lines) is named. A
// size or rate that the probe could not read (0) is not held against a
// file.
QString VobStandardRefusal(bool pal, const std::vector<const MovieClipData*>& clips);

// Where a clip's title lies in its source: the begin point and length of
// what the encoder turns into the title.
struct TitleSpan {
  double begin = 0;
  double length = 0;
};
// The span the encoder is asked for: the clip's range, or the whole clip.
TitleSpan ClipSpan(const MovieClipData& clip);

// One clip as the authoring description sees it.
struct AuthorClip {
  QString vob;
  bool subtitle = false;
  QString subtitleLanguage;
  bool wide = false;
  TitleSpan span;
  std::vector<double> chapterStarts;  // source positions of its chapter page
};

// The description of a disc builder run. Titles get chapter marks only with
// chapter menus; without them every title is one chapter.
struct AuthorRun {
  AuthorForm form = AuthorForm::NoMenu;
  QString destination;
  bool pal = true;
  QString menuLanguage;
  QString workFolder;  // ends in "/"
  QString firstPlay;   // the first-play menu file beside the program
  std::vector<AuthorClip> clips;
};
AuthorModel DiscAuthorModel(const AuthorRun& run);

// What the bars show, always within 0..100.
int ClampPercent(double value);
// The authoring bar: megabytes written of the titles' total; 0 while the
// total is 0.
int AuthoringPercent(int writtenMB, std::int64_t totalMB);
