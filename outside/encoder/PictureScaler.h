// Source pictures into disc frames: scaled into the picture area of the
// frame, black around it, as limited-range 4:2:0 YUV in BT.601 with chroma
// where MPEG-2 (or, for MPEG-1, MPEG-1) places it. YUV sources come in
// BT.601 (the graph's decoder converts other matrices); YUY2 ones are taken
// back to the 4:2:0 they were made from before they are scaled.
#pragma once

#include <cstdint>
#include <memory>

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
  // YUV pictures (in BT.601): their range and where their chroma lies.
  bool fullRange = false;
  bool chromaCosited = true;  // with the even samples of a line, else between
  // Keeps the planes' memory for as long as it is held; empty when the
  // memory is the giver's only for the call that hands the picture over.
  std::shared_ptr<const void> keep;
};

class PictureScaler {
 public:
  // mpeg1: chroma placed as MPEG-1 places it.
  PictureScaler(int width, int height, PictureArea area, bool mpeg1);

  // A new frame with the picture scaled into the area; null when the picture
  // cannot be converted (unknown format, no size).
  FramePtr Scale(const SourcePicture& picture);
  // A new frame that is black all over.
  FramePtr Black() const;

 private:
  FramePtr NewFrame() const;
  // The picture the scaler reads: a YUY2 one as the 4:2:0 picture it was
  // interpolated from (in planar_), any other as it is.
  bool Unpack(const SourcePicture& picture, SourcePicture* planar);
  bool Prepare(const SourcePicture& picture);
  bool SameSource(const SourcePicture& picture) const;

  int width_;
  int height_;
  PictureArea area_;
  bool mpeg1_;
  SwsPtr sws_;
  SourcePicture source_;  // the kind of picture sws_ was made for (no planes)
  FramePtr planar_;       // a YUY2 picture's 4:2:0 planes
};

}  // namespace encoder
