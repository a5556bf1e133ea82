// Progress read from the output lines of dvdauthor and spumux.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace dvdauthor {

// Megabytes of VOB data dvdauthor has written, from its lines
// "STAT: VOBU 123 at 45MB, 1 PGCs". dvdauthor counts each group of VOB files
// (menus, then each title set) from 0; the total goes on rising across them
// and stops at the largest int rather than wrapping.
class VobProgress {
 public:
  // False for a line that is not such a report.
  bool Line(std::string_view line);
  int Megabytes() const;

 private:
  std::int64_t base_ = 0;
  int current_ = 0;
};

// The bytes spumux reports in its progress lines
// "INFO: 2048 bytes of data written".
std::optional<std::uint64_t> SpumuxBytesWritten(std::string_view line);

}  // namespace dvdauthor
