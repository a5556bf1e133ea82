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
// The filter: Lanczos, the sharpest of libswscale's, where the source is no
// larger than the picture area, which is where sharpness is most missed and
// the filter costs least; bicubic for larger (high-definition) sources,
// where Lanczos costs half as much again for every picture for little gain.
// Exact rounding stays: the faster rounding lifts chroma by one step where
// a picture shrinks a lot, a cast over every grey of the picture.
int ScalerFlags(int width, int height, const PictureArea& area) {
  const int filter = width <= area.width && height <= area.height ? SWS_LANCZOS : SWS_BICUBIC;
  return filter | SWS_ACCURATE_RND;
}

// Black around the area; the area itself is written by the scaler.
void FillBars(AVFrame* frame, const PictureArea& area) {
  for (int plane = 0; plane < 3; ++plane) {
    const int shift = plane == 0 ? 0 : 1;
    const std::uint8_t value = plane == 0 ? kBlackLuma : kBlackChroma;
    const int rows = frame->height >> shift;
    const int top = area.y >> shift;
    const int bottom = (area.y + area.height) >> shift;
    const int left = area.x >> shift;
    const int right = (area.x + area.width) >> shift;
    const int width = frame->width >> shift;
    for (int y = 0; y < rows; ++y) {
      std::uint8_t* line =
          frame->data[plane] + static_cast<std::ptrdiff_t>(y) * frame->linesize[plane];
      if (y < top || y >= bottom) {
        std::memset(line, value, static_cast<std::size_t>(width));
        continue;
      }
      std::memset(line, value, static_cast<std::size_t>(left));
      std::memset(line + right, value, static_cast<std::size_t>(width - right));
    }
  }
}

bool IsYuv(AVPixelFormat format) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
  return descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_RGB) == 0 &&
         descriptor->nb_components >= 3;
}

}  // namespace

PictureScaler::PictureScaler(int width, int height, PictureArea area, bool mpeg1)
    : width_(width), height_(height), area_(area), mpeg1_(mpeg1) {}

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
  if (frame) FillBars(frame.get(), PictureArea{0, 0, 0, 0});
  return frame;
}

bool PictureScaler::SameSource(const SourcePicture& picture) const {
  return picture.format == source_.format && picture.width == source_.width &&
         picture.height == source_.height && picture.fullRange == source_.fullRange &&
         picture.chromaCosited == source_.chromaCosited;
}

// One scaler for each kind of source picture: chroma read where the source
// has it and written where the disc's MPEG places it, limited range out,
// RGB turned into BT.601. It runs on one thread: the pictures come one at a
// time from the decoder, and waking helper threads for each of them cost
// more processor time than they saved in waiting.
bool PictureScaler::Prepare(const SourcePicture& picture) {
  if (sws_ && SameSource(picture)) return true;
  sws_.reset();
  if (picture.width <= 0 || picture.height <= 0 || av_pix_fmt_desc_get(picture.format) == nullptr) {
    return false;
  }
  SwsPtr sws(sws_alloc_context());
  if (!sws) return false;
  SwsContext* c = sws.get();
  av_opt_set_int(c, "srcw", picture.width, 0);
  av_opt_set_int(c, "srch", picture.height, 0);
  av_opt_set_int(c, "src_format", picture.format, 0);
  av_opt_set_int(c, "dstw", area_.width, 0);
  av_opt_set_int(c, "dsth", area_.height, 0);
  av_opt_set_int(c, "dst_format", AV_PIX_FMT_YUV420P, 0);
  av_opt_set_int(c, "sws_flags", ScalerFlags(picture.width, picture.height, area_), 0);
  // Chroma positions in 1/256 of a luma sample.
  av_opt_set_int(c, "src_h_chr_pos", picture.chromaCosited ? 0 : 128, 0);
  av_opt_set_int(c, "dst_h_chr_pos", mpeg1_ ? 128 : 0, 0);
  av_opt_set_int(c, "dst_v_chr_pos", 128, 0);
  av_opt_set_int(c, "threads", 1, 0);
  if (sws_init_context(c, nullptr, nullptr) < 0) return false;
  const bool yuv = IsYuv(picture.format);
  sws_setColorspaceDetails(c, sws_getCoefficients(SWS_CS_ITU601), yuv && picture.fullRange ? 1 : 0,
                           sws_getCoefficients(SWS_CS_ITU601), 0, 0, 1 << 16, 1 << 16);
  sws_ = std::move(sws);
  source_ = SourcePicture{};
  source_.format = picture.format;
  source_.width = picture.width;
  source_.height = picture.height;
  source_.fullRange = picture.fullRange;
  source_.chromaCosited = picture.chromaCosited;
  return true;
}

FramePtr PictureScaler::Scale(const SourcePicture& picture) {
  if (!Prepare(picture)) return nullptr;
  FramePtr frame = NewFrame();
  if (!frame) return nullptr;
  FillBars(frame.get(), area_);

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
