/*
 * Joins folder, stem and suffix strings into the paths that the steps share; only the last two
 * functions look at or change the disk. A folder is joined as it stands, so without its closing
 * slash it would run into the file name. A clip's names form a chain: ClipOutputName gives the
 * name, ClipStem drops its extension, and ClipFileNames and SubtitledVobPath add their endings to
 * that stem.
 */
#include "core/DiscFiles.h"

#include <QFile>
#include <QFileInfo>

#include "core/Kr_pubfunction.h"

QString AuthorXmlPath(const QString& res) { return res + "Author.xml"; }

QString SubtitleXmlPath(const QString& res) { return res + "subtitle.xml"; }

// The suffix comes without its dot: "srt" gives "Subtitle.srt", and an empty one gives "Subtitle"
// with no dot left hanging.
QString SubtitleCopyPath(const QString& res, const QString& suffix) {
  return res + "Subtitle" + (suffix.isEmpty() ? "" : "." + suffix);
}

QString MainMenuPicturePath(const QString& res, bool pal) {
  return res + (pal ? "backbitmap_P.bmp" : "backbitmap_N.bmp");
}

QString ChapterPicturePath(const QString& res, int j) {
  return res + QString("Chapter_%1_backbitmap.bmp").arg(j);
}

SubpictureNames SubpictureNames::MainMenu() { return SubpictureNames{"", "Menu_"}; }

// Page 2 gives "Chapter_2_P.xml" and "Chapter_2_highlight_P.png" for PAL. Both prefixes carry the
// page number, so pages do not overwrite each other's files.
SubpictureNames SubpictureNames::ChapterPage(int j) {
  const QString prefix = "Chapter_" + QString::number(j) + "_";
  return SubpictureNames{prefix, prefix};
}

QString SubpictureNames::Description(bool pal) const {
  return DescriptionPrefix + (pal ? "P.xml" : "N.xml");
}

QString SubpictureNames::Image(const char* pass, bool pal) const {
  return ImagePrefix + pass + (pal ? "_P.png" : "_N.png");
}

QString MainMenuDescriptionPath(const QString& res, bool pal) {
  return res + SubpictureNames::MainMenu().Description(pal);
}

QString ChapterDescriptionPath(const QString& res, int j, bool pal) {
  return res + SubpictureNames::ChapterPage(j).Description(pal);
}

QString MainMenuStillPath(const QString& work) { return work + "Title.vob"; }

QString MainMenuVobPath(const QString& work) { return work + "TitleSub.vob"; }

QString ChapterStillPath(const QString& work, int j) {
  return work + QString("Chapter_%1.vob").arg(j);
}

QString ChapterMenuPath(const QString& work, int j) {
  return work + QString("ChapterSub_%1.vob").arg(j);
}

QString ClipOutputName(const QString& prefix, int index, DiscType disc) {
  return prefix + "_" + QString::number(index + 1) + (IsDvd(disc) ? ".vob" : ".mpg");
}

QString ClipStem(const QString& work, const QString& outputName) {
  return PathWithoutExtension(work + outputName);
}

ClipFiles ClipFileNames(const QString& work, const QString& outputName, DiscType disc) {
  const QString stem = ClipStem(work, outputName);
  // The ".mpg" ending changes its meaning with the disc: for DVD it is the video stream alone, for
  // SVCD and VCD the finished program stream.
  if (IsDvd(disc)) return {TitleVobPath(stem), stem + ".mpg", stem + ".ac3"};
  return {stem + ".mpg", stem + "_vid.mpg", stem + "_aud.mpa"};
}

QString TitleVobPath(const QString& stem) { return stem + ".vob"; }

QString SubtitledVobPath(const QString& stem) { return stem + "subtitle.vob"; }

QString DefaultVolumeOf(DiscType disc) {
  switch (disc) {
    case DiscType::Svcd:
      return "SVCD_DISC";
    case DiscType::Vcd:
      return "VCD_DISC";
    case DiscType::Dvd:
      break;
  }
  return "DVD_DISC";
}

namespace {

// Both image paths take their stem here, so the .cue and the .bin of one run differ only in their
// extension.
QString ImageStem(const QString& volumeId, DiscType disc) {
  return volumeId.isEmpty() ? DefaultVolumeOf(disc) : volumeId;
}

}  // namespace

QString ImageCuePath(const QString& work, const QString& volumeId, DiscType disc) {
  return work + ImageStem(volumeId, disc) + ".cue";
}

QString ImageBinPath(const QString& work, const QString& volumeId, DiscType disc) {
  return work + ImageStem(volumeId, disc) + ".bin";
}

bool NonEmptyFile(const QString& path) {
  const QFileInfo info(path);
  return info.isFile() && info.size() > 0;
}

void RemoveStaleFile(const QString& path) {
  if (!QFileInfo::exists(path)) return;
  // Windows refuses to delete a read-only file, so the owner's write permission is added to the
  // existing ones first.
  QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
  QFile::remove(path);
}
