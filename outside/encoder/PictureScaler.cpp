#include "outside/encoder/PictureScaler.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <cstring>

namespace encoder {

namespace {

// Black in limited-range YUV.
constexpr std::uint8_t kBlackLuma = 16;
constexpr std::uint8_t kBlackChroma = 128;

void FillPlane(AVFrame* frame, int plane, int rows, std::uint8_t value) {
  for (int y = 0; y < rows; ++y) {
    std::memset(frame->data[plane] + static_cast<std::ptrdiff_t>(y) * frame->linesize[plane], value,
                static_cast<std::size_t>(frame->linesize[plane]));
  }
}

void FillBlack(AVFrame* frame) {
  FillPlane(frame, 0, frame->height, kBlackLuma);
  FillPlane(frame, 1, frame->height / 2, kBlackChroma);
  FillPlane(frame, 2, frame->height / 2, kBlackChroma);
}

}  // namespace

PictureScaler::PictureScaler(int width, int height, PictureArea area, int threads)
    : width_(width), height_(height), area_(area), threads_(threads) {}

FramePtr PictureScaler::NewFrame() const {
  FramePtr frame(av_frame_alloc());
  if (!frame) return nullptr;
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = width_;
  frame->height = height_;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
  return frame;
}

FramePtr PictureScaler::Black() const {
  FramePtr frame = NewFrame();
  if (frame) FillBlack(frame.get());
  return frame;
}

bool PictureScaler::Prepare(const SourcePicture& picture) {
  if (sws_ && picture.format == sourceFormat_ && picture.width == sourceWidth_ &&
      picture.height == sourceHeight_) {
    return true;
  }
  sws_.reset();
  if (picture.width <= 0 || picture.height <= 0 || av_pix_fmt_desc_get(picture.format) == nullptr) {
    return false;
  }
  SwsPtr sws(sws_alloc_context());
  if (!sws) return false;
  av_opt_set_int(sws.get(), "srcw", picture.width, 0);
  av_opt_set_int(sws.get(), "srch", picture.height, 0);
  av_opt_set_int(sws.get(), "src_format", picture.format, 0);
  av_opt_set_int(sws.get(), "dstw", area_.width, 0);
  av_opt_set_int(sws.get(), "dsth", area_.height, 0);
  av_opt_set_int(sws.get(), "dst_format", AV_PIX_FMT_YUV420P, 0);
  // Shrinking averages over the source either way; enlarging gains from the
  // sharper cubic filter, which costs half as much again.
  const bool shrinking = picture.width >= area_.width && picture.height >= area_.height;
  av_opt_set_int(sws.get(), "sws_flags", shrinking ? SWS_BILINEAR : SWS_BICUBIC, 0);
  av_opt_set_int(sws.get(), "threads", threads_, 0);
  if (sws_init_context(sws.get(), nullptr, nullptr) < 0) return false;
  sws_ = std::move(sws);
  sourceFormat_ = picture.format;
  sourceWidth_ = picture.width;
  sourceHeight_ = picture.height;
  return true;
}

FramePtr PictureScaler::Scale(const SourcePicture& picture) {
  if (!Prepare(picture)) return nullptr;
  FramePtr frame = NewFrame();
  if (!frame) return nullptr;
  const bool fullFrame = area_.width == width_ && area_.height == height_;
  if (!fullFrame) FillBlack(frame.get());

  // The scaler writes straight into the picture area of the frame.
  std::uint8_t* target[4] = {};
  int strides[4] = {};
  for (int plane = 0; plane < 3; ++plane) {
    const int shift = plane == 0 ? 0 : 1;
    target[plane] = frame->data[plane] +
                    static_cast<std::ptrdiff_t>(area_.y >> shift) * frame->linesize[plane] +
                    (area_.x >> shift);
    strides[plane] = frame->linesize[plane];
  }
  const int rows =
      sws_scale(sws_.get(), picture.planes, picture.strides, 0, picture.height, target, strides);
  if (rows <= 0) return nullptr;
  return frame;
}

}  // namespace encoder
