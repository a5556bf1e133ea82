// What one clip is encoded into: the disc's picture, rates and stream
// layout, derived from the caller's parameter record and image ratio.
#pragma once

#include "outside/encoder/EncoderDll.h"
#include "outside/encoder/VideoBuffer.h"

extern "C" {
#include <libavutil/rational.h>
}

#include <cstdint>
#include <optional>
#include <string>

namespace encoder {

enum class DiscKind { Dvd, Svcd, Vcd };

// Where the source picture goes inside the frame; everything around it is
// black. All values are even so that the 4:2:0 chroma planes line up.
struct PictureArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct EncodeSettings {
  std::string sourcePath;
  std::string audioPath;
  std::string videoPath;
  DiscKind disc = DiscKind::Dvd;

  bool mpeg1 = false;  // MPEG-1 video (VCD), else MPEG-2
  int width = 0;
  int height = 0;
  AVRational frameRate{25, 1};
  AVRational displayAspect{4, 3};
  PictureArea picture;
  std::int64_t videoBitRate = 0;  // average, bit/s
  std::int64_t maxBitRate = 0;
  std::int64_t minBitRate = 0;  // equal to the maximum for constant rate
  int vbvBufferBits = 0;
  // What the decoder's buffer holds when the first picture is decoded; 0
  // leaves the encoder's own choice (three quarters full).
  int vbvStartBits = 0;
  int gopSize = 0;
  int maxBFrames = 0;
  bool rateDistortion = false;  // slower macroblock decisions (stills)
  int intraDcBits = 8;          // precision of intra DC coefficients (MPEG-2: up to 10)
  int maxQuantizer = 0;         // 0: the encoder's own limit
  bool svcdScanOffset = false;

  bool ac3 = false;  // AC-3 (DVD), else MPEG audio layer II
  int sampleRate = 0;
  int audioBitRate = 0;  // bit/s

  // The threads coding a picture's `slices` bands of macroblock rows, as
  // many at once as there are threads for them (see CodingThreads). A fixed
  // number of bands keeps the stream the same on every machine and for any
  // number of threads.
  int threads = 1;
  int slices = 4;
};

// Checks the record (paths present and not truncated, a frame size, rate and
// audio format of one of the three disc types) and derives the settings.
// Empty with a reason in *error when the record cannot make a compliant
// stream.
std::optional<EncodeSettings> SettingsFromRecord(const EncoderParams& params, int aspectIndex,
                                                 std::string* error);

// The frame area that the margins leave for the picture, rounded to even
// values and never smaller than 16 x 16.
PictureArea AreaInsideMargins(int width, int height, int top, int bottom, int left, int right);

// The decoder buffer the video stream must keep to (the limits its sequence
// header states).
VideoBufferLimits BufferLimits(const EncodeSettings& settings);

// How many threads code the pictures of a source of sourceWidth x
// sourceHeight (0 x 0 when not known) on a machine with `cores` cores.
int CodingThreads(const EncodeSettings& settings, int cores, int sourceWidth, int sourceHeight);

// Frames per second as a number.
inline double Fps(const EncodeSettings& settings) { return av_q2d(settings.frameRate); }

}  // namespace encoder
