/*
 * Holds the limits, conversions and data mapping behind a disc builder run, as functions that keep
 * no state between calls. Room is computed in whole megabytes, from clip length to need and from
 * folder to free space, and the two are then compared. The refusal functions return a message for
 * the first rule broken and an empty string when none is. DiscAuthorModel turns a run's clips into
 * titles in list order, with one chapter menu per title when the form asks for them.
 */
#include "pipeline/DiscBuilderRules.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "core/ClipListRules.h"
#include "pipeline/ClipEncoding.h"
#include "pipeline/MenuStills.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Numeric.h"

namespace {

// A DVD holds 99 titles; a menu 36 buttons (a menu with chapter pages spends
// one on its back button); a CD 99 tracks, the first of them data.
constexpr int kDvdTitles = 99;
constexpr int kMenuButtons = 36;
constexpr int kCdTracks = 98;

}  // namespace

std::int64_t NeededMegabytes(int megabytesPerMinute, double totalSeconds) {
  // Written as a negation so that a NaN length gives 0 too.
  if (!(totalSeconds > 0)) return 0;
  // At 25 MB a minute, 100 seconds come to 41.67 and give 41.
  return ClampToInt64(megabytesPerMinute * totalSeconds * (1.0 / 60.0));
}

std::optional<std::int64_t> FreeMegabytesFor(const QString& folder) {
  QFileInfo at(QDir::cleanPath(folder));
  // Climbs to the parent until something exists: with only D:/a present, D:/a/b/c is measured at
  // D:/a. The last test ends the loop where a path is its own parent.
  while (!at.exists() && !at.isRoot() && at.absolutePath() != at.absoluteFilePath())
    at = QFileInfo(at.absolutePath());
  const auto bytes = FreeBytes(at.absoluteFilePath().toStdString());
  if (!bytes) return std::nullopt;
  return static_cast<std::int64_t>(*bytes / (1024 * 1024));
}

bool RoomForRun(std::int64_t neededMB, std::int64_t freeMB, double factor) {
  // 1001 MB at a factor of 2.1 is 2102.1, so 2102 MB free is just enough.
  return ClampToInt64(static_cast<double>(neededMB) * factor) <= freeMB;
}

QString ClipListRefusal(DiscType disc, bool menu, bool chapterMenus,
                        const std::vector<const MovieClipData*>& clips) {
  const int count = static_cast<int>(clips.size());
  // A CD answers here, so the menu and image ratio rules below apply to DVDs only.
  if (IsCd(disc)) {
    if (count > kCdTracks)
      return QString("Too many clips: a Video CD holds at most %1 clips.").arg(kCdTracks);
    return QString();
  }
  if (count > kDvdTitles)
    return QString("Too many clips: a DVD holds at most %1 titles.").arg(kDvdTitles);
  // With chapter menus 35 buttons are left for clips. Without any menu up to 99 clips pass this
  // point.
  const int buttons = kMenuButtons - (chapterMenus ? 1 : 0);
  if (menu && count > buttons)
    return QString("Too many clips for the DVD menu: one menu holds at most %1 clip buttons.")
        .arg(buttons);
  return ImageRatioRefusal(disc, clips);
}

namespace {

// The picture sizes a DVD title of the standard may have.
bool DvdFrameSize(bool pal, int width, int height) {
  const int full = pal ? 576 : 480;
  return ((width == 720 || width == 704 || width == 352) && height == full) ||
         (width == 352 && height == full / 2);
}

bool DvdFrameRate(bool pal, double rate) {
  // The tolerance accepts a rounded 29.97 for 30000/1001 but keeps 24.0 apart from 24000/1001,
  // which is about 0.024 away.
  const auto near = [rate](double standard) { return std::abs(rate - standard) < 0.01; };
  return pal ? near(25.0) : near(30000.0 / 1001.0) || near(24000.0 / 1001.0);
}

QString StandardText(bool pal) {
  return pal ? "PAL (720x576 at 25 frames per second)"
             : "NTSC (720x480 at 29.97 frames per second)";
}

}  // namespace

QString VobStandardRefusal(bool pal, const std::vector<const MovieClipData*>& clips) {
  for (const MovieClipData* clip : clips) {
    const bool sizeKnown = clip->VideoWidth > 0 && clip->VideoHeight > 0;
    const bool rateKnown = clip->FrameRate > 0;
    // A clip with neither value known passes here, so the message below has at least one value to
    // name.
    if ((!sizeKnown || DvdFrameSize(pal, clip->VideoWidth, clip->VideoHeight)) &&
        (!rateKnown || DvdFrameRate(pal, clip->FrameRate)))
      continue;
    QStringList what;
    if (sizeKnown) what << QString("%1x%2").arg(clip->VideoWidth).arg(clip->VideoHeight);
    if (rateKnown) what << QString::number(clip->FrameRate, 'g', 4) + " frames per second";
    return "The VOB file " + clip->ClipName + " (" + clip->FileName + ") is " + what.join(" at ") +
           ", which is not " + StandardText(pal) +
           ".\nA DVD holds titles of one standard: please tick the standard of the VOB files, or "
           "leave out those of another.";
  }
  return QString();
}

TitleSpan ClipSpan(const MovieClipData& clip) {
  const EncoderRange range = ClipRange(clip);
  // Both ends at 0 mean that no range is set. The longer of the two streams then gives the length.
  if (range.Start == 0 && range.End == 0)
    return {0.0, std::max(clip.AudioLength, clip.VideoLength)};
  return {range.Start, range.End - range.Start};
}

AuthorModel DiscAuthorModel(const AuthorRun& run) {
  AuthorModel m;
  m.form = run.form;
  m.destination = run.destination;
  m.pal = run.pal;
  // One flag serves the whole disc and comes from the first clip; an empty list gives false.
  m.wide = !run.clips.empty() && run.clips.front().wide;
  m.menuLanguage = run.menuLanguage;
  m.mainMenuVob = MainMenuVobPath(run.workFolder);
  m.firstPlayVob = run.firstPlay;
  for (const AuthorClip& clip : run.clips) {
    AuthorTitle title;
    title.vob = clip.vob;
    title.subtitle = clip.subtitle;
    // The first subtitled clip with a language sets it for the disc; later ones do not change it.
    if (clip.subtitle && m.subtitleLanguage.isEmpty()) m.subtitleLanguage = clip.subtitleLanguage;
    if (run.form == AuthorForm::ChapterMenus) {
      const TitleChapters chapters =
          ChapterMarks(clip.chapterStarts, clip.span.begin, clip.span.length);
      title.marks = chapters.marks;
      // One menu is added per title in this form, so j is also the clip's index.
      const int j = static_cast<int>(m.chapterMenus.size());
      m.chapterMenus.push_back({ChapterMenuPath(run.workFolder, j), chapters.buttonChapters});
    }
    m.titles.push_back(title);
  }
  return m;
}

int ClampPercent(double value) {
  if (!(value > 0)) return 0;
  // The upper bound is tested before the cast, so a value too large for an int is not converted.
  return value >= 100 ? 100 : static_cast<int>(value);
}

int AuthoringPercent(int writtenMB, std::int64_t totalMB) {
  if (totalMB <= 0) return 0;
  return ClampPercent(static_cast<double>(writtenMB) * 100.0 / static_cast<double>(totalMB));
}
