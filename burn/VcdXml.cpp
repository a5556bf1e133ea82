/*
 * Writes the videocd description of an SVCD or VCD image and supplies the checks and messages that
 * surround it. The model is turned into a list of lines, joined with CR LF and written in one go
 * after an older file of that name is deleted. VcdVolumeId prepares the volume id that goes into
 * the model, while the missing-file and volume checks are separate calls that saving does not make
 * itself.
 */
#include "burn/VcdXml.h"

#include <algorithm>

#include "core/XmlEscape.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/WholeFile.h"

namespace {

// The published format's document type and namespace.
constexpr const char* kDocType =
    "<!DOCTYPE videocd PUBLIC \"-//GNU//DTD VideoCD//EN\" "
    "\"http://www.gnu.org/software/vcdimager/videocd.dtd\">";
constexpr const char* kNamespace = "http://www.gnu.org/software/vcdimager/1.0/";

bool IsBlankOrControl(QChar c) { return c.unicode() <= 0x20; }

// Numbers from 1: index 0 gives "seq1-movie". The items and the playlist both use it, so every
// play-item ref matches an item id.
QString SequenceId(int k) { return QString("seq%1-movie").arg(k + 1); }

QStringList DescriptionLines(const VideoCdModel& model) {
  QStringList lines = {"<?xml version=\"1.0\"?>", kDocType};
  if (model.discType == DiscType::Vcd)
    lines << QString("<videocd xmlns=\"%1\" class=\"vcd\" version=\"2.0\">").arg(kNamespace);
  else if (model.discType == DiscType::Svcd)
    lines << QString("<videocd xmlns=\"%1\" class=\"svcd\" version=\"1.0\">").arg(kNamespace);
  lines << " <info>"
        << "  <album-id/>"
        << "  <volume-count>1</volume-count>"
        << "  <volume-number>1</volume-number>"
        << "  <restriction>0</restriction>"
        << " </info>"
        << ""
        << " <pvd>"
        << "  <volume-id>" + XmlEscape(model.volumeId) + "</volume-id>"
        << "  <system-id>CD-RTOS CD-BRIDGE</system-id>"
        << "  <application-id/>"
        << "  <preparer-id/>"
        << "  <publisher-id>Corvinex</publisher-id>"
        << " </pvd>"
        << ""
        << " <sequence-items>";
  // The two-argument arg fills both places in one pass, so a "%2" inside a file name stays as it
  // is.
  for (int k = 0; k < model.mpegFiles.size(); ++k)
    lines << QString("  <sequence-item src=\"%1\" id=\"%2\"/>")
                 .arg(XmlEscape(model.mpegFiles[k]), SequenceId(k));
  lines << " </sequence-items>"
        << " <pbc>"
        << "  <playlist id=\"play-movie1\">"
        << "   <wait>0</wait>";
  for (int k = 0; k < model.mpegFiles.size(); ++k)
    lines << QString("   <play-item ref=\"%1\"/>").arg(SequenceId(k));
  lines << "  </playlist>"
        << " </pbc>"
        << "</videocd>";
  return lines;
}

}  // namespace

QString VcdVolumeId(const QString& volumeText) {
  // Cut first, trimmed second, so the id can be shorter than 10: "  My Holiday Film" is cut to "
  // my holid" and ends as "my holid". A text of blanks gives an empty id.
  QString id = volumeText.toLower().left(10);
  qsizetype first = 0;
  qsizetype last = id.size();
  while (first < last && IsBlankOrControl(id[first])) ++first;
  while (last > first && IsBlankOrControl(id[last - 1])) --last;
  return id.mid(first, last - first);
}

QByteArray VideoCdXml(const VideoCdModel& model) { return CrlfText(DescriptionLines(model)); }

bool SaveVideoCdXml(const QString& path, const VideoCdModel& model) {
  const std::string file = path.toStdString();
  if (FileExists(file) && !DeleteFile(file)) return false;
  return WriteWholeFile(path, VideoCdXml(model));
}

int FirstMissingFile(const QStringList& files) {
  for (int i = 0; i < files.size(); ++i)
    if (!FileExists(files[i].toStdString())) return i;
  return -1;
}

QString MissingMpegText(const QString& path) {
  return "Can not find \n" + path + ". \nProcess is terminated!";
}

QString VolumeRefusal(const QString& volume) {
  // The dots are refused only as the whole name, so "..a" passes. The control category also covers
  // 0x7F to 0x9F, which the trimming of the volume id does not touch.
  const bool pathLike =
      volume == "." || volume == ".." || std::any_of(volume.begin(), volume.end(), [](QChar c) {
        return c == '/' || c.category() == QChar::Other_Control;
      });
  if (!pathLike) return QString();
  return "The disc volume can not be \".\" or \"..\" nor hold \"/\" or control characters.";
}

QString UnwritableWorkFolderText(const QString& folder) {
  return "Can not write the disc image in the working folder\n" + folder +
         "\nPlease choose a working folder that can be written to.";
}
