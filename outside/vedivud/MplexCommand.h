// The mplex-style command line that MPlex receives, taken apart.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vedivud {

struct MplexCommand {
  std::string format;      // mplex's output profile number
  std::string syncOffset;  // empty when not given
  std::string output;
  std::vector<std::string> inputs;
};

// Nothing when an argument is unreadable (null, or no NUL within 256
// bytes), an option is unknown or lacks its value, the format is not a
// number, or the output or every input is missing.
std::optional<MplexCommand> ParseMplexCommand(int argc, const char* const* argv);

}  // namespace vedivud
