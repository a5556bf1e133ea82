#include "outside/encoder/PictureScaler.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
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

// YUY2 pictures reach the encoder from 4:2:0 ones: the decoder gives each
// line the chroma of the two 4:2:0 rows around it, 3/4 of the nearer and
// 1/4 of the farther, as players show 4:2:0. Taking that back to 4:2:0
// with the scaler's low-pass filter blurred chroma a second time (on heavy
// grain the chroma lost 11 dB before any encoding). Instead the
// interpolation is undone: the row between lines 2i and 2i+1 is 3/4 of
// each of them less 1/4 of each outer neighbour, which gives the row back
// exactly from exact lines. The lines were rounded to the nearest step,
// upward by an eighth of a step on average; rounding the sum with a bias
// of one quarter instead of two takes that off, and leaves most rows exact
// and every row within one step. Lines beyond the picture repeat its edge
// lines, as the interpolation repeated its edge rows. Chroma that was not
// interpolated comes out a little sharpened, never shifted.
//
// Pairs j and on of a row, one pair (Y0 Cb Y1 Cr) at a time.
void UninterpolatePairs(const std::uint8_t* above, const std::uint8_t* first,
                        const std::uint8_t* second, const std::uint8_t* below, int j, int pairs,
                        std::uint8_t* lumaFirst, std::uint8_t* lumaSecond, std::uint8_t* cb,
                        std::uint8_t* cr) {
  auto chroma = [&](int at) {
    const int sum = 3 * (first[at] + second[at]) - above[at] - below[at];
    return static_cast<std::uint8_t>(std::clamp((sum + 1) >> 2, 0, 255));
  };
  for (; j < pairs; ++j) {
    lumaFirst[2 * j] = first[4 * j];
    lumaFirst[2 * j + 1] = first[4 * j + 2];
    lumaSecond[2 * j] = second[4 * j];
    lumaSecond[2 * j + 1] = second[4 * j + 2];
    cb[j] = chroma(4 * j + 1);
    cr[j] = chroma(4 * j + 3);
  }
}

#if defined(__x86_64__)
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Load32(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Sixteen pairs at a time where the processor has AVX2. Its packing works
// within each half of a register, so the packed halves are put back in
// order afterwards.
[[gnu::target("avx2")]] int UninterpolateSixteens(const std::uint8_t* above,
                                                  const std::uint8_t* first,
                                                  const std::uint8_t* second,
                                                  const std::uint8_t* below, int pairs,
                                                  std::uint8_t* lumaFirst, std::uint8_t* lumaSecond,
                                                  std::uint8_t* cb, std::uint8_t* cr) {
  const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
  const __m256i one = _mm256_set1_epi16(1);
  constexpr int kInOrder = 0xD8;  // 64-bit quarters 0, 2, 1, 3
  int j = 0;
  for (; j + 16 <= pairs; j += 16) {
    const int at = 4 * j;
    const __m256i y1 = _mm256_permute4x64_epi64(
        _mm256_packus_epi16(_mm256_and_si256(Load32(first + at), lowBytes),
                            _mm256_and_si256(Load32(first + at + 32), lowBytes)),
        kInOrder);
    const __m256i y2 = _mm256_permute4x64_epi64(
        _mm256_packus_epi16(_mm256_and_si256(Load32(second + at), lowBytes),
                            _mm256_and_si256(Load32(second + at + 32), lowBytes)),
        kInOrder);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lumaFirst + 2 * j), y1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lumaSecond + 2 * j), y2);
    __m256i sums[2];
    for (int half = 0; half < 2; ++half) {
      const int from = at + 32 * half;
      const __m256i middle = _mm256_add_epi16(_mm256_srli_epi16(Load32(first + from), 8),
                                              _mm256_srli_epi16(Load32(second + from), 8));
      const __m256i outer = _mm256_add_epi16(_mm256_srli_epi16(Load32(above + from), 8),
                                             _mm256_srli_epi16(Load32(below + from), 8));
      const __m256i sum =
          _mm256_sub_epi16(_mm256_add_epi16(_mm256_add_epi16(middle, middle), middle), outer);
      sums[half] = _mm256_srai_epi16(_mm256_add_epi16(sum, one), 2);
    }
    // Cb Cr of sixteen pairs in order, then Cb of all and Cr of all.
    const __m256i both = _mm256_permute4x64_epi64(_mm256_packus_epi16(sums[0], sums[1]), kInOrder);
    const __m256i split = _mm256_permute4x64_epi64(
        _mm256_packus_epi16(_mm256_and_si256(both, lowBytes), _mm256_srli_epi16(both, 8)),
        kInOrder);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cb + j), _mm256_castsi256_si128(split));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cr + j), _mm256_extracti128_si256(split, 1));
  }
  return j;
}
#endif

// Every line of every picture passes here: sixteen or eight pairs at a time
// in 16-bit lanes (the sum stays within -510 and 1531; the packing
// saturates to the byte range), the rest one pair at a time.
void UninterpolateRow(const std::uint8_t* above, const std::uint8_t* first,
                      const std::uint8_t* second, const std::uint8_t* below, int pairs,
                      std::uint8_t* lumaFirst, std::uint8_t* lumaSecond, std::uint8_t* cb,
                      std::uint8_t* cr) {
  int j = 0;
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) {
    j = UninterpolateSixteens(above, first, second, below, pairs, lumaFirst, lumaSecond, cb, cr);
  }
#endif
#if defined(__SSE2__)
  const __m128i lowBytes = _mm_set1_epi16(0x00FF);
  const __m128i one = _mm_set1_epi16(1);
  auto load = [](const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  };
  auto luma = [&](const std::uint8_t* line) {
    return _mm_packus_epi16(_mm_and_si128(load(line), lowBytes),
                            _mm_and_si128(load(line + 16), lowBytes));
  };
  // Cb and Cr of four pairs, alternating, in 16-bit lanes.
  auto chroma = [&](int at) {
    auto c = [&](const std::uint8_t* line) { return _mm_srli_epi16(load(line + at), 8); };
    const __m128i middle = _mm_add_epi16(c(first), c(second));
    const __m128i sum = _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(middle, middle), middle),
                                      _mm_add_epi16(c(above), c(below)));
    return _mm_srai_epi16(_mm_add_epi16(sum, one), 2);
  };
  for (; j + 8 <= pairs; j += 8) {
    const int at = 4 * j;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lumaFirst + 2 * j), luma(first + at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lumaSecond + 2 * j), luma(second + at));
    const __m128i both = _mm_packus_epi16(chroma(at), chroma(at + 16));
    const __m128i blue = _mm_packus_epi16(_mm_and_si128(both, lowBytes), _mm_setzero_si128());
    const __m128i red = _mm_packus_epi16(_mm_srli_epi16(both, 8), _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cb + j), blue);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cr + j), red);
  }
#endif
  UninterpolatePairs(above, first, second, below, j, pairs, lumaFirst, lumaSecond, cb, cr);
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

bool PictureScaler::Unpack(const SourcePicture& picture, SourcePicture* planar) {
  *planar = picture;
  if (picture.format != AV_PIX_FMT_YUYV422) return true;
  if (picture.width <= 0 || picture.height <= 0 || picture.planes[0] == nullptr) return false;
  // Odd sizes: the last pair's second luma and an odd line's own row are
  // padding, written but not read by the scaler.
  const int pairs = (picture.width + 1) / 2;
  const int rows = (picture.height + 1) / 2;
  if (!planar_ || planar_->width != 2 * pairs || planar_->height != 2 * rows) {
    planar_.reset(av_frame_alloc());
    if (!planar_) return false;
    planar_->format = AV_PIX_FMT_YUV420P;
    planar_->width = 2 * pairs;
    planar_->height = 2 * rows;
    if (av_frame_get_buffer(planar_.get(), 0) < 0) {
      planar_.reset();
      return false;
    }
  }
  auto line = [&](int y) {
    y = std::clamp(y, 0, picture.height - 1);
    return picture.planes[0] + static_cast<std::ptrdiff_t>(y) * picture.strides[0];
  };
  AVFrame* out = planar_.get();
  for (int i = 0; i < rows; ++i) {
    UninterpolateRow(line(2 * i - 1), line(2 * i), line(2 * i + 1), line(2 * i + 2), pairs,
                     out->data[0] + static_cast<std::ptrdiff_t>(2 * i) * out->linesize[0],
                     out->data[0] + static_cast<std::ptrdiff_t>(2 * i + 1) * out->linesize[0],
                     out->data[1] + static_cast<std::ptrdiff_t>(i) * out->linesize[1],
                     out->data[2] + static_cast<std::ptrdiff_t>(i) * out->linesize[2]);
  }
  planar->format = AV_PIX_FMT_YUV420P;
  for (int plane = 0; plane < 4; ++plane) {
    planar->planes[plane] = out->data[plane];
    planar->strides[plane] = out->linesize[plane];
  }
  return true;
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
  av_opt_set_int(c, "src_v_chr_pos", 128, 0);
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

FramePtr PictureScaler::Scale(const SourcePicture& original) {
  SourcePicture picture;
  if (!Unpack(original, &picture) || !Prepare(picture)) return nullptr;
  FramePtr frame = NewFrame();
  if (!frame) return nullptr;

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
  // The bars come after the picture: the scaler writes its lines in blocks
  // of several samples and runs past the right edge of an area whose width
  // is not a multiple of them, into the bar beside it.
  FillBars(frame.get(), area_);
  return frame;
}

}  // namespace encoder
