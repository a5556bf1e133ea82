// The cue file that goes with the image.
#pragma once

#include <string>
#include <string_view>

namespace vcdimager {

// The cue text with every FILE line naming binPath. The name is quoted, as
// usual; a name holding a double quote cannot be quoted, so it is written
// bare when it has no blanks (cue readers take a bare name up to the next
// blank). Line ends are kept.
std::string CueWithBinary(std::string_view cue, const std::string& binPath);

}  // namespace vcdimager
