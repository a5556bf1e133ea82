// Source pictures into disc frames: scaled into the picture area of the
// frame, black around it, as 4:2:0 YUV.
#pragma once

#include <cstdint>

#include "outside/encoder/AvHandles.h"
#include "outside/encoder/EncodeSettings.h"

namespace encoder {

// One uncompressed source picture. A bottom-up picture is given by a pointer
// to its last row and a negative stride.
struct SourcePicture {
  const std::uint8_t* planes[4] = {};
  int strides[4] = {};
  AVPixelFormat format = AV_PIX_FMT_NONE;
  int width = 0;
  int height = 0;
};

class PictureScaler {
 public:
  PictureScaler(int width, int height, PictureArea area, int threads);

  // A new frame with the picture scaled into the area; null when the picture
  // cannot be converted (unknown format, no size).
  FramePtr Scale(const SourcePicture& picture);
  // A new frame that is black all over.
  FramePtr Black() const;

 private:
  FramePtr NewFrame() const;
  bool Prepare(const SourcePicture& picture);

  int width_;
  int height_;
  PictureArea area_;
  int threads_;
  SwsPtr sws_;
  AVPixelFormat sourceFormat_ = AV_PIX_FMT_NONE;
  int sourceWidth_ = 0;
  int sourceHeight_ = 0;
};

}  // namespace encoder
