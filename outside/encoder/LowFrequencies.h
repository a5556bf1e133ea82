// The last resort of the rate control: a picture whose finest detail costs
// more than the decoder's buffer can hold, even at the coarsest quantiser,
// loses that detail before it is coded again.
#pragma once

#include "outside/encoder/AvHandles.h"

namespace encoder {

// A copy of a 4:2:0 frame in which every 8x8 block of the three planes, the
// blocks the MPEG encoder transforms, keeps only its first `coefficients`
// (1 to 64) cosine coefficients in zig-zag order. An intra-coded block then
// holds no more than those; at 1 each block is flat (its mean), which costs
// a few bits per block. Null when out of memory.
FramePtr KeepLowFrequencies(const AVFrame& frame, int coefficients);

}  // namespace encoder
