// SubRip files: read as the subtitle dialog reads them, their lines shown
// without formatting tags, and copied without tags for the subpicture tool.
#include <QString>
#include <QStringList>

#include "core/SubRip.h"
#include "tests/fuzz/FuzzFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzzfiles::WriteInput("fuzz.srt", data, size);
  const QString file = QString::fromStdString(path);
  QByteArray bytes;
  fuzzfiles::Require(ReadSubRipBytes(file, bytes), "a small regular file is read");
  fuzzfiles::Require(std::size_t(bytes.size()) == size, "every byte is read");
  QStringList lines;
  fuzzfiles::Require(ReadSubRipLines(file, lines), "its lines are read");
  for (const QString& line : lines)
    fuzzfiles::Require(StripSubRipTags(line).size() <= line.size(), "stripping only removes");
  const std::string copy = fuzzfiles::Folder() + "copy.srt";
  fuzzfiles::Require(CopySubRipWithoutTags(file, QString::fromStdString(copy)), "the copy is made");
  fuzzfiles::Require(fuzzfiles::ReadFile(copy).size() <= size, "the copy is no longer");
  return 0;
}
