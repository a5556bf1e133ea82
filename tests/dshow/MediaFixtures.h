// Tiny clips for the graph's tests, made with the ffmpeg command.
#pragma once

#include <string>

#include "tests/support/TestSupport.h"

namespace fixtures {

// 2 s, 160 x 120 at 25 frames per second: red for the first second, blue
// for the second, one key frame only (a seek has to decode its way to the
// target); a 440 Hz tone; MPEG-4 and MP3 in AVI.
bool MakeRedThenBlue(const std::string& path);
// 1 s, width x height: the top half red, the bottom half blue; no sound.
// codec "rawvideo" with pixel format "bgr24" gives a clip whose decoder
// delivers RGB.
bool MakeRedOverBlue(const std::string& path, int width, int height,
                     const std::string& codec = "mpeg4",
                     const std::string& pixelFormat = "yuv420p");

}  // namespace fixtures
