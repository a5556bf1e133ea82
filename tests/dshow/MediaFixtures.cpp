#include "tests/dshow/MediaFixtures.h"

namespace fixtures {

bool MakeRedThenBlue(const std::string& path) {
  return testsupport::RunFfmpeg({"-f",
                                 "lavfi",
                                 "-i",
                                 "color=c=red:s=160x120:r=25:d=1",
                                 "-f",
                                 "lavfi",
                                 "-i",
                                 "color=c=blue:s=160x120:r=25:d=1",
                                 "-f",
                                 "lavfi",
                                 "-i",
                                 "sine=frequency=440:duration=2",
                                 "-filter_complex",
                                 "[0:v][1:v]concat=n=2:v=1:a=0[v]",
                                 "-map",
                                 "[v]",
                                 "-map",
                                 "2:a",
                                 "-c:v",
                                 "mpeg4",
                                 "-g",
                                 "100",
                                 "-sc_threshold",
                                 "1000000000",
                                 "-pix_fmt",
                                 "yuv420p",
                                 "-c:a",
                                 "mp3",
                                 path});
}

bool MakeRedOverBlue(const std::string& path, int width, int height, const std::string& codec,
                     const std::string& pixelFormat) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string box = "drawbox=x=0:y=" + std::to_string(height / 2) +
                          ":w=" + std::to_string(width) +
                          ":h=" + std::to_string(height - height / 2) + ":color=blue:t=fill";
  return testsupport::RunFfmpeg({"-f", "lavfi", "-i", "color=c=red:s=" + size + ":r=25:d=1", "-vf",
                                 box, "-c:v", codec, "-pix_fmt", pixelFormat, path});
}

}  // namespace fixtures
