// The videocd description "RES/Author.xml" of an SVCD or VCD image, in the
// published videocd XML format that vcdxbuild reads: one sequence item per
// MPEG file and one playlist that plays them in order.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "core/DiscFiles.h"
#include "core/DiscType.h"

// What the description says.
struct VideoCdModel {
  DiscType discType = DiscType::Vcd;  // the root element is written for SVCD and VCD only
  QString volumeId;                   // as VcdVolumeId makes it
  QStringList mpegFiles;
};

// The volume id of a volume box text: lower case, its first 10 characters,
// then trimmed of blanks and control characters at both ends.
QString VcdVolumeId(const QString& volumeText);

// The description's bytes: UTF-8, CR LF line ends, no byte-order mark.
QByteArray VideoCdXml(const VideoCdModel& model);

// Deletes a file of that name, then writes the description whole; false
// when it cannot be written, and no file of that name is left then.
bool SaveVideoCdXml(const QString& path, const VideoCdModel& model);

// The index of the first of the files that does not exist; -1 when all do.
int FirstMissingFile(const QStringList& files);
// The error text for an MPEG file of the description that is missing.
QString MissingMpegText(const QString& path);

// The volume box's text as a run may use it. The name becomes a folder or
// file names in the working folder, so what would make it another path is
// refused: "/", control characters, "." and "..". Everything else is the
// user's to choose (an empty name is asked about by the run). Empty when it
// is fine, else the message.
QString VolumeRefusal(const QString& volume);
// The message for a working folder that the image cannot be written to.
QString UnwritableWorkFolderText(const QString& folder);
