// The video buffer of the decoder in every disc player, which the
// multiplexer fills for it (the video buffering verifier of MPEG video).
// Bits arrive at the peak rate that the sequence header states, from the
// moment the multiplexer starts sending; each picture, with the headers
// before it, leaves the buffer whole when it is decoded, one picture period
// after the one before. A stream plays only if every picture has wholly
// arrived by then. With a variable rate (DVD, SVCD) arrival pauses while the
// buffer is full; with a constant rate (VCD) it never pauses, so a picture
// too small to make room for what follows must be padded with stuffing.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/rational.h>
}

namespace encoder {

struct VideoBufferLimits {
  std::int64_t rate = 0;   // bit/s
  std::int64_t size = 0;   // bits
  std::int64_t start = 0;  // bits held when the first picture is decoded
  bool constantRate = false;
  AVRational frameRate{25, 1};
};

class VideoBufferModel {
 public:
  VideoBufferModel() = default;
  explicit VideoBufferModel(const VideoBufferLimits& limits);

  // What the buffer holds when the next picture is decoded: the most bits
  // that picture may take.
  std::int64_t Room() const;
  // With a constant rate, the fewest bits the next picture may take without
  // the buffer overflowing before the picture after it; 0 otherwise.
  std::int64_t Floor() const;
  // Takes out the next picture. False when it had not wholly arrived, or at
  // a constant rate left too little room; the model then goes on as a
  // decoder would (empty, or full).
  bool Remove(std::int64_t bits);

  const VideoBufferLimits& Limits() const { return limits_; }

 private:
  // Bits are counted in 1/frameRate.num of a bit, so that what arrives in
  // one picture period (rate x den / num bits) is a whole number.
  std::int64_t Scaled(std::int64_t bits) const { return bits * limits_.frameRate.num; }
  std::int64_t Unscaled(std::int64_t units) const { return units / limits_.frameRate.num; }

  VideoBufferLimits limits_;
  std::int64_t held_ = 0;  // when the next picture is decoded
};

}  // namespace encoder
