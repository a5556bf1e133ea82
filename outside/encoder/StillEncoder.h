// A menu still: one picture as a short MPEG-2 program stream ready for DVD
// authoring (4:3, the picture for one group of pictures, silent AC-3 sound).
#pragma once

#include <string>

namespace encoder {

// The picture is 720 x 576 (PAL) or 720 x 480 (NTSC): rows from the top,
// blue-green-red, 720 x 3 bytes each. False with a reason, and no file, when
// the stream cannot be written.
bool EncodeStill(const unsigned char* rows, bool pal, const std::string& path, std::string* error);

}  // namespace encoder
