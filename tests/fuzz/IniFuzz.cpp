// Ini files: every read of any text, then a write of one key, after which
// the key reads back and every other line of the file stands as it was,
// byte for byte.
#include <QByteArray>
#include <QString>

#include "platform/vcl/IniFile.h"
#include "tests/fuzz/FuzzFiles.h"

namespace {

void ReadEverything(const QString& path) {
  const IniContents contents(path);
  for (const QString& section : contents.ReadSections()) {
    for (const QString& key : contents.ReadSection(section)) {
      contents.ReadString(section, key, QString());
      contents.ReadInteger(section, key, 7);
      contents.ReadBool(section, key, true);
      fuzzfiles::Require(contents.ValueExists(section, key), "a listed key exists");
    }
    fuzzfiles::Require(contents.SectionExists(section), "a listed section exists");
  }
}

// What a write may change: one line replaced in place (keeping its line
// end), one line put in, or a new section of two lines at the end; and the
// line end of a last line that had none, once a line follows it.
void CheckUntouched(const std::vector<IniLine>& before, const std::vector<IniLine>& after) {
  fuzzfiles::Require(after.size() >= before.size() && after.size() - before.size() <= 2,
                     "a write adds at most two lines");
  const std::size_t added = after.size() - before.size();
  const auto same = [&](std::size_t i, std::size_t j) {
    const bool lastWithoutEnd = i + 1 == before.size() && before[i].end.isEmpty();
    return before[i].bytes == after[j].bytes &&
           (before[i].end == after[j].end || (lastWithoutEnd && after[j].end == "\r\n"));
  };
  std::size_t p = 0;
  while (p < before.size() && same(p, p)) ++p;
  if (added == 0) {
    for (std::size_t i = p + 1; i < before.size(); ++i)
      fuzzfiles::Require(same(i, i), "only the written line differs");
    if (p < before.size())
      fuzzfiles::Require(before[p].end == after[p].end, "a replaced line keeps its line end");
    return;
  }
  fuzzfiles::Require(added == 1 || p == before.size(), "a new section goes at the end");
  for (std::size_t i = p; i < before.size(); ++i)
    fuzzfiles::Require(same(i, i + added), "lines after the new one stand as they were");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString path = QString::fromStdString(fuzzfiles::WriteInput("fuzz.ini", data, size));
  ReadEverything(path);
  const std::vector<IniLine> before = IniContents(path).Lines();
  TIniFile ini(path);
  fuzzfiles::Require(ini.WriteString("Fuzz", "Key", "Value"), "the ini file can be written");
  fuzzfiles::Require(ini.ReadString("Fuzz", "Key", QString()) == "Value",
                     "a written key reads back");
  CheckUntouched(before, IniContents(path).Lines());
  return 0;
}
