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

// How the cue file names its bin file: by its bare file name when both lie
// in one folder (readers take such a name from the cue file's folder, and it
// holds no character of the folders above that a FILE line cannot carry),
// else by its full path.
std::string BinNameForCue(const std::string& cuePath, const std::string& binPath);

}  // namespace vcdimager
