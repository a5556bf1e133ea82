/*
 * Measures how close an encoded video stream is to its source, as PSNR for each plane and mean
 * SSIM for luma, within the area of the frame that holds the picture. CompareWithSource decodes
 * both files side by side and pairs each encoded frame with the source picture due at that time.
 * ReferenceMaker turns that picture into 4:2:0 planes of the area's size in the stream's colour
 * space, and the error functions compare the two sample by sample. Errors add up over the whole
 * stream and become scores at the end. A VideoDecoder has to be opened successfully before its
 * other methods are called.
 */
#include "bench/quality/PictureCompare.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <cmath>
#include <cstdint>
#include <vector>

#include "outside/encoder/AvHandles.h"

namespace bench {

namespace {

using encoder::CodecPtr;
using encoder::FramePtr;
using encoder::PacketPtr;
using encoder::SwsPtr;

// avformat_close_input closes the file as well as freeing the context; it wants the pointer's
// address, and here it clears only the local copy.
struct InputFree {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputFree>;

// The main video stream of a file, decoded picture by picture.
class VideoDecoder {
 public:
  bool Open(const std::string& path) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return false;
    // Ownership passes to input_ at once, so the early returns below still close the file.
    input_.reset(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0) return false;
    index_ = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index_ < 0) return false;
    const AVStream* stream = raw->streams[index_];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    // With a null codec FFmpeg would still allocate a context, so the missing decoder is turned
    // into a null codec_ here and caught by the next check.
    codec_.reset(codec != nullptr ? avcodec_alloc_context3(codec) : nullptr);
    if (!codec_ || avcodec_parameters_to_context(codec_.get(), stream->codecpar) < 0) return false;
    // Gives the decoder the unit of the packet times, which TimeOf later uses to read the frame
    // times.
    codec_->pkt_timebase = stream->time_base;
    // Zero lets FFmpeg choose the number of threads.
    codec_->thread_count = 0;
    packet_.reset(av_packet_alloc());
    return packet_ && avcodec_open2(codec_.get(), codec, nullptr) >= 0;
  }

  // The next picture into frame (replacing what it held); false at the end.
  bool Next(AVFrame* frame) {
    av_frame_unref(frame);
    for (;;) {
      // Asks for a picture before reading on, since one packet may yield several pictures or none.
      // EAGAIN means the decoder needs more input; any other failure, the end included, stops the
      // loop.
      const int got = avcodec_receive_frame(codec_.get(), frame);
      if (got == 0) return true;
      if (got != AVERROR(EAGAIN) || ended_) return false;
      if (av_read_frame(input_.get(), packet_.get()) < 0) {
        ended_ = true;
        // A null packet starts the flush: pictures held back for reordering still come out on the
        // next rounds, until the decoder reports the end.
        avcodec_send_packet(codec_.get(), nullptr);
        continue;
      }
      if (packet_->stream_index == index_) avcodec_send_packet(codec_.get(), packet_.get());
      // Each packet read holds a reference, also one from another stream, and has to release it
      // before the next read.
      av_packet_unref(packet_.get());
    }
  }

  // Seconds from the file's start, as the library's source counts them.
  double TimeOf(const AVFrame* frame) const {
    // The frame time is in the stream's units and the start time in microseconds, so both become
    // seconds first. With a 1/90000 time base, a start of 2 s and a pts of 183600 the result is
    // 2.04 - 2 = 0.04. A frame without a time counts as 0 and so is due at once.
    const AVStream* stream = input_->streams[index_];
    const std::int64_t pts = frame->best_effort_timestamp;
    const double start = input_->start_time != AV_NOPTS_VALUE
                             ? static_cast<double>(input_->start_time) / AV_TIME_BASE
                             : 0.0;
    return pts == AV_NOPTS_VALUE ? 0.0 : pts * av_q2d(stream->time_base) - start;
  }
  double FrameRate() const { return av_q2d(input_->streams[index_]->r_frame_rate); }
  bool Mpeg1() const { return codec_->codec_id == AV_CODEC_ID_MPEG1VIDEO; }

 private:
  InputPtr input_;
  CodecPtr codec_;
  PacketPtr packet_;
  int index_ = -1;
  bool ended_ = false;
};

// Maps the colour tag to the matrix swscale should use. The height decides only for tags not
// listed: 720 lines give BT.709, 576 give BT.601.
int SwsSpace(AVColorSpace space, int height) {
  switch (space) {
    case AVCOL_SPC_BT709:
      return SWS_CS_ITU709;
    case AVCOL_SPC_FCC:
      return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M:
      return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
      return SWS_CS_BT2020;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
      return SWS_CS_ITU601;
    default:
      // Untagged pictures: high definition is BT.709, the rest BT.601.
      return height > 576 ? SWS_CS_ITU709 : SWS_CS_ITU601;
  }
}

// The YUVJ formats mean full range by themselves, even when the frame's range tag is not set.
bool FullRange(const AVFrame* frame) {
  const auto format = static_cast<AVPixelFormat>(frame->format);
  return frame->color_range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P ||
         format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P;
}

// Chroma positions in 1/256 of a luma sample, as swscale takes them.
struct ChromaSiting {
  // The defaults put chroma level with the left luma sample and halfway between two lines, 128/256
  // being half a sample.
  int h = 0;
  int v = 128;
};

ChromaSiting SitingOf(AVChromaLocation location) {
  switch (location) {
    case AVCHROMA_LOC_CENTER:
      return {128, 128};
    case AVCHROMA_LOC_TOPLEFT:
      return {0, 0};
    default:
      return {0, 128};  // MPEG-2 and H.264 place chroma left, between lines
  }
}

// One conversion for MakeScaler. There is no range flag for the destination because MakeScaler
// always passes 0, limited range for YUV output.
struct ScalerSetup {
  int srcWidth, srcHeight;
  AVPixelFormat srcFormat;
  int dstWidth, dstHeight;
  AVPixelFormat dstFormat;
  ChromaSiting srcSiting, dstSiting;
  int srcSpace, dstSpace;
  bool srcFull;
};

// Returns null if the context can't be allocated or set up. Sizes, formats, flags and chroma
// positions have to be set before sws_init_context, which builds the filters from them.
SwsPtr MakeScaler(const ScalerSetup& s) {
  SwsPtr sws(sws_alloc_context());
  if (!sws) return nullptr;
  SwsContext* c = sws.get();
  av_opt_set_int(c, "srcw", s.srcWidth, 0);
  av_opt_set_int(c, "srch", s.srcHeight, 0);
  av_opt_set_int(c, "src_format", s.srcFormat, 0);
  av_opt_set_int(c, "dstw", s.dstWidth, 0);
  av_opt_set_int(c, "dsth", s.dstHeight, 0);
  av_opt_set_int(c, "dst_format", s.dstFormat, 0);
  // Slow but precise settings, so that the reference loses little in scaling and the scores
  // reflect the encoder.
  av_opt_set_int(c, "sws_flags",
                 SWS_LANCZOS | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP, 0);
  av_opt_set_int(c, "src_h_chr_pos", s.srcSiting.h, 0);
  av_opt_set_int(c, "src_v_chr_pos", s.srcSiting.v, 0);
  av_opt_set_int(c, "dst_h_chr_pos", s.dstSiting.h, 0);
  av_opt_set_int(c, "dst_v_chr_pos", s.dstSiting.v, 0);
  if (sws_init_context(c, nullptr, nullptr) < 0) return nullptr;
  // Brightness 0 with contrast and saturation 1 << 16, which is 1.0 in 16.16 fixed point, leaves
  // the picture's levels unadjusted.
  sws_setColorspaceDetails(c, sws_getCoefficients(s.srcSpace), s.srcFull ? 1 : 0,
                           sws_getCoefficients(s.dstSpace), 0, 0, 1 << 16, 1 << 16);
  return sws;
}

// A picture in three planes (4:2:0).
struct Planes {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> plane[3];
  // These point into the vectors above, so a copied Planes would still point at the original's
  // samples. The fourth entry stays null because swscale takes arrays of four.
  std::uint8_t* data[4] = {};
  int linesize[4] = {};

  // Rows are packed without padding. An area of 720 x 576 gets one plane of that size and two of
  // 360 x 288; the halves are exact only for even sizes.
  void Allocate(int w, int h) {
    width = w;
    height = h;
    for (int i = 0; i < 3; ++i) {
      const int pw = i == 0 ? w : w / 2;
      const int ph = i == 0 ? h : h / 2;
      plane[i].assign(static_cast<std::size_t>(pw) * ph, 0);
      data[i] = plane[i].data();
      linesize[i] = pw;
    }
  }
};

// The source picture as the reference: scaled into the area in the
// stream's colour space. Where the matrices differ, the way goes through
// 16-bit RGB at the area's size, so that nothing is lost on the way.
class ReferenceMaker {
 public:
  ReferenceMaker(int width, int height, int streamSpace, ChromaSiting streamSiting)
      : width_(width), height_(height), streamSpace_(streamSpace), streamSiting_(streamSiting) {
    out_.Allocate(width, height);
  }

  // The returned planes belong to this object and are overwritten by the next call. The scalers
  // are set up from the first picture, so later ones need the same size, format and colour tags.
  // Null means the setup failed, and the caller stops there.
  const Planes* Make(const AVFrame* source) {
    if (!scaler_ && !Prepare(source)) return nullptr;
    if (!through_) {
      sws_scale(scaler_.get(), source->data, source->linesize, 0, source->height, out_.data,
                out_.linesize);
      return &out_;
    }
    sws_scale(scaler_.get(), source->data, source->linesize, 0, source->height, rgb_->data,
              rgb_->linesize);
    // The height is the area's, not the source's, because the first step has already scaled the
    // picture.
    sws_scale(back_.get(), rgb_->data, rgb_->linesize, 0, height_, out_.data, out_.linesize);
    return &out_;
  }

 private:
  // Chooses the route once. A 720-line BT.709 source against a BT.601 stream takes two steps, YUV
  // to RGB with the source's matrix and RGB to YUV with the stream's; equal matrices need only one
  // scaler.
  bool Prepare(const AVFrame* source) {
    const auto format = static_cast<AVPixelFormat>(source->format);
    const int space = SwsSpace(source->colorspace, source->height);
    const ScalerSetup direct{source->width,
                             source->height,
                             format,
                             width_,
                             height_,
                             AV_PIX_FMT_YUV420P,
                             SitingOf(source->chroma_location),
                             streamSiting_,
                             space,
                             streamSpace_,
                             FullRange(source)};
    if (space == streamSpace_) {
      scaler_ = MakeScaler(direct);
      return scaler_ != nullptr;
    }
    through_ = true;
    rgb_.reset(av_frame_alloc());
    // av_frame_get_buffer works out the plane sizes from the format, width and height, so they are
    // set first.
    rgb_->format = AV_PIX_FMT_GBRP16;
    rgb_->width = width_;
    rgb_->height = height_;
    if (av_frame_get_buffer(rgb_.get(), 0) < 0) return false;
    ScalerSetup toRgb = direct;
    toRgb.dstFormat = AV_PIX_FMT_GBRP16;
    toRgb.dstSpace = space;
    scaler_ = MakeScaler(toRgb);
    // RGB has no subsampled chroma, so its siting is left at the default, and its samples span the
    // full range, hence the final true.
    const ScalerSetup toStream{
        width_,         height_,       AV_PIX_FMT_GBRP16, width_,       height_, AV_PIX_FMT_YUV420P,
        ChromaSiting{}, streamSiting_, streamSpace_,      streamSpace_, true};
    back_ = MakeScaler(toStream);
    return scaler_ && back_;
  }

  int width_;
  int height_;
  int streamSpace_;
  ChromaSiting streamSiting_;
  SwsPtr scaler_;
  SwsPtr back_;
  FramePtr rgb_;
  bool through_ = false;
  Planes out_;
};

// SSIM of one 8 x 8 window from its sums (as x264 and FFmpeg compute it).
double WindowSsim(double s1, double s2, double ss, double s12) {
  // The constants keep the divisor above zero for flat black windows. Identical windows score
  // exactly 1: s1 equals s2 and ss is twice s12, so vars equals 2 * covar and both halves of the
  // fraction match.
  constexpr double kC1 = 0.01 * 0.01 * 255 * 255 * 64;
  constexpr double kC2 = 0.03 * 0.03 * 255 * 255 * 64 * 63;
  const double vars = ss * 64 - s1 * s1 - s2 * s2;
  const double covar = s12 * 64 - s1 * s2;
  return (2 * s1 * s2 + kC1) * (2 * covar + kC2) / ((s1 * s1 + s2 * s2 + kC1) * (vars + kC2));
}

// Windows start every 4 samples and so overlap by half; 720 x 576 gives 179 x 143 = 25,597 of
// them. Columns or rows left over at the right and bottom are not covered, and a picture under 8
// samples either way scores 0.
double LumaSsim(const std::uint8_t* a, int aStride, const std::uint8_t* b, int bStride, int width,
                int height) {
  double total = 0.0;
  long long windows = 0;
  for (int y = 0; y + 8 <= height; y += 4) {
    for (int x = 0; x + 8 <= width; x += 4) {
      double s1 = 0, s2 = 0, ss = 0, s12 = 0;
      for (int j = 0; j < 8; ++j) {
        const std::uint8_t* pa = a + static_cast<std::ptrdiff_t>(y + j) * aStride + x;
        const std::uint8_t* pb = b + static_cast<std::ptrdiff_t>(y + j) * bStride + x;
        for (int i = 0; i < 8; ++i) {
          s1 += pa[i];
          s2 += pb[i];
          ss += pa[i] * pa[i] + pb[i] * pb[i];
          s12 += pa[i] * pb[i];
        }
      }
      total += WindowSsim(s1, s2, ss, s12);
      ++windows;
    }
  }
  return windows > 0 ? total / windows : 0.0;
}

// Squared errors of a plane of the decoded frame (from its area) against
// the reference plane.
double SquaredError(const AVFrame* frame, int plane, const PictureArea& area, const Planes& ref) {
  const int shift = plane == 0 ? 0 : 1;
  const int width = ref.width >> shift;
  const int height = ref.height >> shift;
  double sum = 0.0;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* got =
        frame->data[plane] +
        static_cast<std::ptrdiff_t>((area.y >> shift) + y) * frame->linesize[plane] +
        (area.x >> shift);
    const std::uint8_t* want =
        ref.data[plane] + static_cast<std::ptrdiff_t>(y) * ref.linesize[plane];
    for (int x = 0; x < width; ++x) {
      const int d = got[x] - want[x];
      sum += d * d;
    }
  }
  return sum;
}

// A mean squared error of 1 gives about 48.1 dB. Equal pictures would give infinity and are
// reported as 99 instead; no samples give 0.
double Psnr(double squaredError, double samples) {
  if (samples <= 0) return 0.0;
  const double mse = squaredError / samples;
  return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace

// If a file can't be opened, the source has no picture or the scaler setup fails, the scores come
// back as default-constructed.
PictureScores CompareWithSource(const std::string& stream, const std::string& source,
                                const PictureArea& area) {
  PictureScores scores;
  VideoDecoder encoded;
  VideoDecoder original;
  if (!encoded.Open(stream) || !original.Open(source)) return scores;
  FramePtr picture(av_frame_alloc());
  FramePtr current(av_frame_alloc());
  FramePtr next(av_frame_alloc());
  if (!original.Next(next.get())) return scores;
  bool haveNext = true;
  bool haveCurrent = false;
  std::unique_ptr<ReferenceMaker> maker;
  const Planes* reference = nullptr;
  double squared[3] = {};
  double samples[3] = {};
  double ssim = 0.0;
  const double fps = encoded.FrameRate();
  for (long long k = 0; encoded.Next(picture.get()); ++k) {
    if (!maker) {
      const ChromaSiting siting = encoded.Mpeg1() ? ChromaSiting{128, 128} : ChromaSiting{0, 128};
      // Waits for the first decoded frame, whose colour tag and height choose the matrix. MPEG-1
      // centres its chroma samples, while the other streams are taken as left-sited.
      maker = std::make_unique<ReferenceMaker>(
          area.width, area.height, SwsSpace(picture->colorspace, picture->height), siting);
    }
    // The source picture shown at this frame's time: the last that starts
    // before it (a quarter frame of slack for rounded times).
    const double time = k / fps;
    bool changed = false;
    // At 25 frames a second, frame 1 is due at 0.04 s and the limit is 0.05 s, so a source picture
    // at 0.04 is taken and one at 0.08 waits. From a 50 fps source, 0.02 and 0.04 are both
    // consumed and the later one is kept. The first picture is taken whatever its time, so there
    // is always something to compare.
    while (haveNext && (!haveCurrent || original.TimeOf(next.get()) <= time + 0.25 / fps)) {
      // Only the pointers change places; the old current frame becomes the buffer that the next
      // decode fills.
      std::swap(current, next);
      haveCurrent = changed = true;
      haveNext = original.Next(next.get());
    }
    // A source picture shown for several encoded frames is scaled once. When the source ends
    // first, its last picture stays the reference.
    if (changed) reference = maker->Make(current.get());
    if (reference == nullptr) return PictureScores{};
    for (int plane = 0; plane < 3; ++plane) {
      squared[plane] += SquaredError(picture.get(), plane, area, *reference);
      samples[plane] += static_cast<double>(reference->width >> (plane ? 1 : 0)) *
                        (reference->height >> (plane ? 1 : 0));
    }
    ssim += LumaSsim(
        picture->data[0] + static_cast<std::ptrdiff_t>(area.y) * picture->linesize[0] + area.x,
        picture->linesize[0], reference->data[0], reference->linesize[0], area.width, area.height);
    ++scores.frames;
  }
  // PSNR comes from the errors summed over all frames, not from a mean of per-frame values, so bad
  // frames weigh fully.
  for (int plane = 0; plane < 3; ++plane) scores.psnr[plane] = Psnr(squared[plane], samples[plane]);
  scores.ssim = scores.frames > 0 ? ssim / scores.frames : 0.0;
  return scores;
}

}  // namespace bench
