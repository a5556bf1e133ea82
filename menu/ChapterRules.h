// The rules of the chapter pages: how many chapters a clip gets and where
// they start, and where a new page puts its chapter buttons.
#pragma once

#include <QPoint>
#include <QSize>
#include <vector>

inline constexpr int kMaxChapterCount = 12;
inline constexpr QSize kChapterButtonSize{80, 60};

// The chapter count of a clip whose range is start..end seconds: 1 when it
// cannot be sought; 2 when the range is shorter than the interval (1 when
// it is shorter than 2 seconds, too short for a second chapter); otherwise
// one per whole interval, at most 12.
int AutoChapterCount(double start, double end, bool seekable, double interval);

// The chapter starts (seconds in the source) of that clip: from its begin
// point at the interval's pitch, and never past its end point; when the
// range is shorter than the interval, the second chapter starts in its
// middle.
std::vector<double> AutoChapterTimes(double start, double end, bool seekable, double interval);

// A new page's place of chapter j: four columns at 50, 140, 230 and 320,
// rows 90 pixels apart from 45.
QPoint ChapterGridPlace(int chapter);
