// The clip list's rules that need no window: display names of repeated
// sources, the disc-usage measure, the preview rectangle, the range line on
// the track bar, snapshot file names and the codec message.
#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "core/DiscType.h"
#include "core/KR_MovieImage.h"

// The part of a name from its last dot on, dot included ("" without a dot).
QString NameExtension(const QString& name);

// The display name of a clip: its file name, or, while an earlier clip's
// output name (less its extension) equals the candidate, the file name less
// its extension with "_" and 1, 2 ... and the extension. The earlier names
// are looked at once each, in order: a.avi, a.avi, a.avi give a.avi,
// a_1.avi, a_2.avi; a.mpg after a.avi gives a_1.mpg.
QString UniqueClipName(const QString& clipName, const QStringList& earlierOutputNames);

struct DiscUsage {
  int percent = 0;   // the disc-usage bar; below 0 for a size per minute below 0
  bool fits = true;  // false: more than one disc
};
// Each clip's whole length in seconds (truncated as it is summed), at
// sizePerMin megabytes a minute, on a disc of discSize megabytes. A disc
// size below 1 holds nothing.
DiscUsage MeasureDiscUsage(const std::vector<double>& lengths, int sizePerMin, int discSize);

// Where a picture of w x h goes in a panel: with letterbox, as large as it
// fits with its ratio kept and centred; otherwise the whole panel.
QRect PreviewRectFor(int w, int h, const QSize& panel, bool letterbox);

// The x range of the begin-to-end line on a groove of the given width;
// none (first > second) when the clip has no length.
std::pair<int, int> RangeLineSpan(double start, double end, double total, int width);

// The snapshot file for the name the user chose: ".bmp" appended unless the
// name's extension already is ".bmp" in any case.
QString SnapshotSaveName(const QString& chosen);

// The warning about files that could not be loaded, naming each.
QString CodecMessage(const QStringList& failed, const QString& codecAddress);

// The clip's name as the information panel shows it: when its length in
// characters times the average character width of the window's font passes
// 160 pixels, only its first 160 / average width characters. A width below
// 1 measures nothing: the name is shown whole.
QString ClipNameInPanel(const QString& name, int averageCharWidth);

// The auto-chapter interval in seconds for an item of the interval box.
double ChapterIntervalFor(int item);

// Why the clips cannot make one DVD's titles: one title set has one image
// ratio, so 16:9 clips and others cannot be mixed. Empty when they can, and
// for SVCD and VCD.
QString ImageRatioRefusal(DiscType disc, const std::vector<const MovieClipData*>& clips);
