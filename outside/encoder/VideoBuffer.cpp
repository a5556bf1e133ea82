/*
 * Follows the decoder's buffer from picture to picture. Room and Floor bound the size of the next
 * picture, and Remove then moves on by one picture period, so both must be asked again after it.
 */
#include "outside/encoder/VideoBuffer.h"

#include <algorithm>

namespace encoder {

VideoBufferModel::VideoBufferModel(const VideoBufferLimits& limits)
    : limits_(limits), held_(Scaled(std::clamp<std::int64_t>(limits.start, 0, limits.size))) {}

std::int64_t VideoBufferModel::Room() const { return Unscaled(held_); }

std::int64_t VideoBufferModel::Floor() const {
  if (!limits_.constantRate) return 0;
  const std::int64_t arriving = limits_.rate * limits_.frameRate.den;
  // At 25/1 and 1,000,000 bit/s, 40,000 bits arrive per picture, so a 300,000-bit buffer holding
  // 280,000 gives a floor of 20,000.
  const std::int64_t excess = held_ + arriving - Scaled(limits_.size);
  // Rounded up: a whole number of bits must make the room.
  return excess > 0 ? (excess + limits_.frameRate.num - 1) / limits_.frameRate.num : 0;
}

bool VideoBufferModel::Remove(std::int64_t bits) {
  const bool arrived = Scaled(bits) <= held_;
  const bool roomLeft = bits >= Floor();
  held_ = std::max<std::int64_t>(0, held_ - Scaled(bits)) + limits_.rate * limits_.frameRate.den;
  held_ = std::min(held_, Scaled(limits_.size));
  return arrived && roomLeft;
}

}  // namespace encoder
