// How close an encoded video stream comes to its source: PSNR of the three
// planes and SSIM of the luma, over the picture area of every frame.
#pragma once

#include <string>

namespace bench {

// Where the picture lies in the encoded frame; the bars around it are left
// out of the comparison.
struct PictureArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct PictureScores {
  double psnr[3] = {};  // Y, U, V in dB
  double ssim = 0.0;    // luma, 8 x 8 windows every 4 pixels
  long long frames = 0;
};

// Decodes the stream and the source. Each picture of the stream (at its own
// frame rate, from time 0) is compared with the source picture shown at that
// time, scaled into the area by one reference scaler (Lanczos, chroma placed
// where MPEG-2 or MPEG-1 places it, limited range) and expressed in the
// colour matrix the stream declares (BT.601 where it declares none), so that
// each stream is judged in its own terms. frames is 0 when either file
// cannot be decoded.
PictureScores CompareWithSource(const std::string& stream, const std::string& source,
                                const PictureArea& area);

}  // namespace bench
