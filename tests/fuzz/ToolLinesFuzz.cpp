// The output lines of the outside tools, split as the tool runner splits
// them: dvdauthor's and spumux's progress, vcdxbuild's progress and
// genisoimage's size pass.
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "outside/dvdauthor/Progress.h"
#include "outside/hwe/ImageMaker.h"
#include "outside/vcdimager/VcdProgress.h"
#include "tests/fuzz/FuzzFiles.h"

namespace {

// Splits at either CR or LF and drops empty pieces: "a\r\nb" gives "a" at the CR, nothing at the
// LF since start already equals i, then "b" at the end. The views point into text, which must
// outlive them.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // The extra step at i == size closes a last line that has no line end.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\n' && text[i] != '\r') continue;
    if (i > start) lines.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  return lines;
}

bool Percent(int value) { return value >= 0 && value <= 100; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  dvdauthor::VobProgress vob;
  // Both trackers get the same lines, one constructed with 0 and one with 1048576, so the
  // percentage rule is tested for either start value.
  vcdimager::VcdProgress ownTotals(0);
  vcdimager::VcdProgress givenTotal(1 << 20);
  int lastMegabytes = 0;
  for (std::string_view line : Lines(text)) {
    vob.Line(line);
    fuzzfiles::Require(vob.Megabytes() >= lastMegabytes, "authoring progress never falls");
    lastMegabytes = vob.Megabytes();
    // The result is dropped; the call only has to survive any line.
    dvdauthor::SpumuxBytesWritten(line);
    for (vcdimager::VcdProgress* progress : {&ownTotals, &givenTotal}) {
      progress->Line(line);
      fuzzfiles::Require(Percent(progress->Scanned()) && Percent(progress->Written()),
                         "imaging progress stays a percentage");
    }
  }
  // Takes the whole input at once, not line by line.
  fuzzfiles::Require(hwe::ParseSectors(std::string(text)) >= 0, "a sector count is not negative");
  return 0;
}
