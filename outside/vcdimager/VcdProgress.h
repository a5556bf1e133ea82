// Progress read from the lines vcdxbuild writes with --progress:
// "#scan[seq1-movie]: 2324/206836 ( 1%)" while it reads each MPEG file, then
// "#write[1/3]: 75/708 (11%)" while it writes the image.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace vcdimager {

class VcdProgress {
 public:
  // The bytes of every MPEG file to read, for the reading percentage; when
  // 0, the files' own totals as vcdxbuild reports them are added up.
  explicit VcdProgress(std::uint64_t totalBytes) : totalBytes_(totalBytes) {}

  // False for a line that is not a progress report.
  bool Line(std::string_view line);
  // Percent of the MPEG files read and of the image written, below 100 until
  // the phase has ended (vcdxbuild's own totals are estimates); reading is
  // 100 and writing at least 1 once writing has begun.
  int Scanned() const;
  int Written() const;

 private:
  struct Item {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
  };
  std::uint64_t totalBytes_;
  std::map<std::string, Item, std::less<>> items_;
  bool writing_ = false;
  Item write_;
};

}  // namespace vcdimager
