/*
 * Holds independent calculations for the clip list that work only from their arguments and keep no
 * state. NameExtension is the shared piece: unique clip names and snapshot names both split at the
 * last dot through it. Out-of-range input gets an ordinary fallback result, not an error.
 */
#include "core/ClipListRules.h"

#include "core/Kr_pubfunction.h"

// Only the last dot counts: "a.b.avi" gives ".avi", and a name that starts with its only dot is
// all extension.
QString NameExtension(const QString& name) {
  const auto dot = name.lastIndexOf('.');
  return dot < 0 ? QString() : name.mid(dot);
}

namespace {

QString WithoutExtension(const QString& name) {
  return name.left(name.size() - NameExtension(name).size());
}

}  // namespace

QString UniqueClipName(const QString& clipName, const QStringList& earlierOutputNames) {
  const QString base = WithoutExtension(clipName);
  QString candidate = base;
  int n = 1;
  for (const QString& earlier : earlierOutputNames) {
    if (WithoutExtension(earlier) != candidate) continue;
    // Built from the base, not from the last candidate, so a second match gives "a_2" and not
    // "a_1_2".
    candidate = base + "_" + QString::number(n);
    ++n;
  }
  return candidate + NameExtension(clipName);
}

// Lengths of 90.7 and 30.6 seconds sum to 90 and then 120; at 30 megabytes a minute that is 60
// megabytes, or 10 percent of a 600 megabyte disc.
DiscUsage MeasureDiscUsage(const std::vector<double>& lengths, int sizePerMin, int discSize) {
  int total = 0;
  for (double length : lengths) total = ClampToInt(total + length);
  const float megabytes = static_cast<float>(sizePerMin) * static_cast<float>(total) / 60.0f;
  if (discSize < 1) return megabytes > 0 ? DiscUsage{100, false} : DiscUsage{0, true};
  if (static_cast<float>(discSize) >= megabytes)
    return {ClampToInt(megabytes * 100.0f / static_cast<float>(discSize)), true};
  // An exactly full disc also reports 100 percent, so only the flag tells the two apart.
  return {100, false};
}

// The wider shape decides which side is filled. In a 400 x 300 panel a 200 x 100 picture becomes
// 400 x 200 at y 50, and a 100 x 200 one becomes 150 x 300 at x 125.
QRect PreviewRectFor(int w, int h, const QSize& panel, bool letterbox) {
  const int PW = panel.width(), PH = panel.height();
  if (!letterbox || w <= 0 || h <= 0 || PH <= 0) return {0, 0, PW, PH};
  const float a = static_cast<float>(w) / static_cast<float>(h);
  int width = PW, height = PH;
  if (a > static_cast<float>(PW) / static_cast<float>(PH))
    height = ClampToInt(static_cast<float>(PW) / a);
  else
    width = ClampToInt(a * static_cast<float>(PH));
  return {(PW - width) / 2, (PH - height) / 2, width, height};
}

// Maps 0 to x 1 and the total to width - 2, keeping a pixel free at each end. With a width of 103,
// 50 to 100 of 200 seconds gives 26 to 51.
std::pair<int, int> RangeLineSpan(double start, double end, double total, int width) {
  if (!(total > 0)) return {1, 0};
  const double span = width - 3;
  return {ClampToInt(start / total * span + 1), ClampToInt(end / total * span + 1)};
}

// Another extension is kept: "shot.jpg" becomes "shot.jpg.bmp".
QString SnapshotSaveName(const QString& chosen) {
  return NameExtension(chosen).compare(".bmp", Qt::CaseInsensitive) == 0 ? chosen : chosen + ".bmp";
}

QString CodecMessage(const QStringList& failed, const QString& codecAddress) {
  const QString stars(30, '*');
  QStringList lines = {"No matched codecs in you system, this file maybe can't be conveted!",
                       "You need to install some codec,",
                       "please see Help File or visite:",
                       codecAddress,
                       "to download codecs.",
                       "",
                       "Can not load following file(s):",
                       stars,
                       ""};
  lines << failed << "" << stars;
  return lines.join('\n');
}

QString ClipNameInPanel(const QString& name, int averageCharWidth) {
  constexpr qsizetype kRoom = 160;
  if (averageCharWidth < 1 || name.size() * averageCharWidth <= kRoom) return name;
  // Whole division rounds down to stay within the room: at 7 pixels a character, 22 characters are
  // kept.
  return name.left(kRoom / averageCharWidth);
}

double ChapterIntervalFor(int item) {
  switch (item) {
    case 1:
      return 900;
    case 2:
      return 1200;
    // Item 0 and the -1 of a box with no selection both land here.
    default:
      return 600;
  }
}

// The first clip sets the ratio the others must match; the pointers must not be null.
QString ImageRatioRefusal(DiscType disc, const std::vector<const MovieClipData*>& clips) {
  if (!IsDvd(disc) || clips.empty()) return QString();
  const bool firstWide = clips.front()->AspectIndex == 2;
  for (const MovieClipData* clip : clips)
    if ((clip->AspectIndex == 2) != firstWide)
      return "The clips of a DVD must all have the same image ratio: set every clip to 16:9, "
             "or none of them.";
  return QString();
}
