/*
 * Derives chapter counts, start times and button places by plain arithmetic; AutoChapterTimes
 * takes its count from AutoChapterCount, so the two agree.
 */
#include "menu/ChapterRules.h"

#include <algorithm>
#include <cmath>

int AutoChapterCount(double start, double end, bool seekable, double interval) {
  if (!seekable) return 1;
  const double length = end - start;
  if (!(interval > 0) || length < interval) return length * 0.5 < 1.0 ? 1 : 2;
  return static_cast<int>(std::min<double>(std::trunc(length / interval), kMaxChapterCount));
}

std::vector<double> AutoChapterTimes(double start, double end, bool seekable, double interval) {
  const int count = AutoChapterCount(start, end, seekable, interval);
  std::vector<double> times{start};
  for (int j = 1; j < count; ++j) {
    const double t = start + j * interval;
    // For 10 to 40 seconds at interval 60 the count is 2 and t is 70, past the end, so the second
    // start is 10 + 15 = 25.
    times.push_back(t > end || !(interval > 0) ? start + (end - start) * 0.5 : t);
  }
  return times;
}

QPoint ChapterGridPlace(int chapter) {
  static constexpr int kLefts[4] = {50, 140, 230, 320};
  return QPoint(kLefts[chapter % 4], 45 + 90 * (chapter / 4));
}
