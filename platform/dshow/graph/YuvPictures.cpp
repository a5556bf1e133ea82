#include "platform/dshow/graph/YuvPictures.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

// Full range (0-255) to limited (16-235 luma, 16-240 chroma).
struct RangeTables {
  std::array<std::uint8_t, 256> luma{};
  std::array<std::uint8_t, 256> chroma{};
  RangeTables() {
    for (int v = 0; v < 256; ++v) {
      luma[v] = static_cast<std::uint8_t>(16 + (v * 219 + 127) / 255);
      const int c = ((v - 128) * 224 + (v >= 128 ? 127 : -127)) / 255;
      chroma[v] = static_cast<std::uint8_t>(128 + c);
    }
  }
};

const RangeTables& FullToLimited() {
  static const RangeTables tables;
  return tables;
}

using Matrix = std::array<std::array<double, 3>, 3>;

// Luma weights of red and blue.
struct Weights {
  double kr;
  double kb;
};

Weights WeightsOf(YuvMatrix matrix) {
  switch (matrix) {
    case YuvMatrix::Bt709:
      return {0.2126, 0.0722};
    case YuvMatrix::Smpte240m:
      return {0.212, 0.087};
    default:
      return {0.299, 0.114};
  }
}

// Analog Y, Pb, Pr to R, G, B.
Matrix ToRgb(Weights w) {
  const double kg = 1.0 - w.kr - w.kb;
  return {{{1.0, 0.0, 2.0 * (1.0 - w.kr)},
           {1.0, -2.0 * (1.0 - w.kb) * w.kb / kg, -2.0 * (1.0 - w.kr) * w.kr / kg},
           {1.0, 2.0 * (1.0 - w.kb), 0.0}}};
}

// R, G, B to analog Y, Pb, Pr.
Matrix FromRgb(Weights w) {
  const double kg = 1.0 - w.kr - w.kb;
  return {{{w.kr, kg, w.kb},
           {-w.kr / (2.0 * (1.0 - w.kb)), -kg / (2.0 * (1.0 - w.kb)), 0.5},
           {0.5, -kg / (2.0 * (1.0 - w.kr)), -w.kb / (2.0 * (1.0 - w.kr))}}};
}

Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix c{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 3; ++k) c[i][j] += a[i][k] * b[k][j];
    }
  }
  return c;
}

int Fixed(double value) { return static_cast<int>(std::lround(value * 65536.0)); }

inline std::uint8_t Clip(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

}  // namespace

bool IsFullRange(const AVFrame& frame) {
  const auto format = static_cast<AVPixelFormat>(frame.format);
  return frame.color_range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P ||
         format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P ||
         format == AV_PIX_FMT_YUVJ440P || format == AV_PIX_FMT_YUVJ411P;
}

bool FitFrame(FramePtr& frame, AVPixelFormat format, int width, int height) {
  if (!frame) frame.reset(av_frame_alloc());
  if (!frame) return false;
  if (frame->format == format && frame->width == width && frame->height == height &&
      frame->buf[0] != nullptr) {
    return true;
  }
  av_frame_unref(frame.get());
  frame->format = format;
  frame->width = width;
  frame->height = height;
  return av_frame_get_buffer(frame.get(), 0) >= 0;
}

namespace {

// One plane of size width x height, elements of the given bytes, turned.
void TurnPlane(const std::uint8_t* in, int inStride, int width, int height, int bytes, int turns,
               std::uint8_t* out, int outStride) {
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = in + static_cast<std::ptrdiff_t>(y) * inStride;
    for (int x = 0; x < width; ++x) {
      int tx = x;
      int ty = y;
      if (turns == 1) {
        tx = height - 1 - y;
        ty = x;
      } else if (turns == 2) {
        tx = width - 1 - x;
        ty = height - 1 - y;
      } else {
        tx = y;
        ty = width - 1 - x;
      }
      std::memcpy(out + static_cast<std::ptrdiff_t>(ty) * outStride + tx * bytes, row + x * bytes,
                  static_cast<std::size_t>(bytes));
    }
  }
}

}  // namespace

bool TurnPicture(const AVFrame& in, int quarterTurns, AVFrame* out) {
  const auto format = static_cast<AVPixelFormat>(in.format);
  const bool across = quarterTurns % 2 != 0;
  if (quarterTurns < 1 || quarterTurns > 3 || out->format != in.format ||
      out->width != (across ? in.height : in.width) ||
      out->height != (across ? in.width : in.height)) {
    return false;
  }
  if (format == AV_PIX_FMT_BGR24) {
    TurnPlane(in.data[0], in.linesize[0], in.width, in.height, 3, quarterTurns, out->data[0],
              out->linesize[0]);
    return true;
  }
  if (format != AV_PIX_FMT_YUV420P && format != AV_PIX_FMT_YUVJ420P) return false;
  // An odd size turns its half-size chroma planes as they are.
  for (int plane = 0; plane < 3; ++plane) {
    const int width = plane == 0 ? in.width : (in.width + 1) / 2;
    const int height = plane == 0 ? in.height : (in.height + 1) / 2;
    TurnPlane(in.data[plane], in.linesize[plane], width, height, 1, quarterTurns, out->data[plane],
              out->linesize[plane]);
  }
  return true;
}

Yuv420Converter::Yuv420Converter(YuvMatrix from, bool cosited)
    : changes_(from == YuvMatrix::Bt709 || from == YuvMatrix::Smpte240m), cosited_(cosited) {
  if (!changes_) return;
  const Matrix m = Multiply(FromRgb(WeightsOf(YuvMatrix::Bt601)), ToRgb(WeightsOf(from)));
  // Digital luma spans 219 steps, chroma 224.
  lumaCb_ = Fixed(m[0][1] * 219.0 / 224.0);
  lumaCr_ = Fixed(m[0][2] * 219.0 / 224.0);
  cbCb_ = Fixed(m[1][1]);
  cbCr_ = Fixed(m[1][2]);
  crCb_ = Fixed(m[2][1]);
  crCr_ = Fixed(m[2][2]);
}

namespace {

// The 4:2:0 row i lies between lines 2i and 2i+1: line 2i takes 3/4 of row
// i and 1/4 of row i-1, line 2i+1 3/4 of row i and 1/4 of row i+1. The row
// of the quarter for line y, of `rows` rows, the edge rows repeated.
int OtherRow(int y, int rows) {
  const int row = y >> 1;
  return std::clamp((y & 1) != 0 ? row + 1 : row - 1, 0, rows - 1);
}

}  // namespace

// The line's chroma, kept at four times the value, in limited range.
void Yuv420Converter::ChromaOfLine(const AVFrame& frame, int y, bool full, int from) {
  const int width = (frame.width + 1) / 2;
  const int rows = (frame.height + 1) / 2;
  const int row = y >> 1;
  const int other = OtherRow(y, rows);
  cb4_.resize(static_cast<std::size_t>(width) + 1);
  cr4_.resize(static_cast<std::size_t>(width) + 1);
  const RangeTables& map = FullToLimited();
  for (int plane = 1; plane < 3; ++plane) {
    const std::uint8_t* a =
        frame.data[plane] + static_cast<std::ptrdiff_t>(row) * frame.linesize[plane];
    const std::uint8_t* b =
        frame.data[plane] + static_cast<std::ptrdiff_t>(other) * frame.linesize[plane];
    int* out = plane == 1 ? cb4_.data() : cr4_.data();
    if (full) {
      for (int x = from; x < width; ++x) out[x] = 3 * map.chroma[a[x]] + map.chroma[b[x]];
    } else {
      for (int x = from; x < width; ++x) out[x] = 3 * a[x] + b[x];
    }
    out[width] = out[width - 1];
  }
}

namespace {

// One YUY2 pair as a little-endian word: Y0 Cb Y1 Cr.
inline void StorePair(std::uint8_t* out, unsigned y0, unsigned cb, unsigned y1, unsigned cr) {
  const std::uint32_t word = y0 | cb << 8 | y1 << 16 | cr << 24;
  std::memcpy(out, &word, sizeof word);
}

// BT.601 from another matrix, 16 fraction bits (see the converter's members).
struct MatrixChange {
  int lumaCb, lumaCr, cbCb, cbCr, crCb, crCr;
};

// Every line of every picture passes here, so the loop is kept free of
// branches and calls for the compiler to vectorize it: the range is mapped
// and an odd width's last pair completed beforehand, and the siting is a
// template choice. cb and cr hold four times the line's chroma, one spare
// at the end.
template <bool kCosited>
[[gnu::always_inline]] inline void PackChangedPairs(const std::uint8_t* luma, const int* cb,
                                                    const int* cr, int pairs, const MatrixChange& m,
                                                    std::uint8_t* out) {
  constexpr int kCentre = 16 * 128;
  auto pack = [&](int j, int before) {
    // Chroma at the two luma samples, 16 times its value, centred on 0.
    const int cbEven = (kCosited ? 4 * cb[j] : 3 * cb[j] + cb[before]) - kCentre;
    const int crEven = (kCosited ? 4 * cr[j] : 3 * cr[j] + cr[before]) - kCentre;
    const int cbOdd = (kCosited ? 2 * (cb[j] + cb[j + 1]) : 3 * cb[j] + cb[j + 1]) - kCentre;
    const int crOdd = (kCosited ? 2 * (cr[j] + cr[j + 1]) : 3 * cr[j] + cr[j + 1]) - kCentre;
    const int even = (m.lumaCb * cbEven + m.lumaCr * crEven + (1 << 19)) >> 20;
    const int odd = (m.lumaCb * cbOdd + m.lumaCr * crOdd + (1 << 19)) >> 20;
    const int b = cb[j] - 4 * 128;
    const int r = cr[j] - 4 * 128;
    StorePair(out + 4 * j, Clip(luma[2 * j] + even),
              Clip(128 + ((m.cbCb * b + m.cbCr * r + (1 << 17)) >> 18)),
              Clip(luma[2 * j + 1] + odd),
              Clip(128 + ((m.crCb * b + m.crCr * r + (1 << 17)) >> 18)));
  };
  if (pairs > 0) pack(0, 0);
  for (int j = 1; j < pairs; ++j) pack(j, j - 1);
}

// The multiplications want 32-bit lanes, which the baseline x86-64 vector
// unit lacks; a second copy for processors with AVX2 is chosen at load time.
[[gnu::target_clones("avx2", "default")]] void PackChangedCosited(const std::uint8_t* luma,
                                                                  const int* cb, const int* cr,
                                                                  int pairs, const MatrixChange& m,
                                                                  std::uint8_t* out) {
  PackChangedPairs<true>(luma, cb, cr, pairs, m, out);
}

#if defined(__x86_64__)
// The usual sources (high-definition video, cosited chroma) pass here with
// every picture, so the vector unit gets the same sums in fewer steps: each
// pair of products is one multiply-add of 16-bit numbers into 32 bits. The
// chroma and the coefficients that weigh it fit 16 bits, save the two on
// the diagonal of the chroma change, which lie near one: those are taken as
// 65536 plus a remainder that fits. Exact: the sums are the same integers.
bool FitsMultiplyAdd(const MatrixChange& m) {
  auto fits = [](int c) { return c >= -32768 && c <= 32767; };
  return __builtin_cpu_supports("avx2") && fits(m.lumaCb) && fits(m.lumaCr) && fits(m.cbCr) &&
         fits(m.crCb) && fits(m.cbCb - 65536) && fits(m.crCr - 65536);
}

// Both 16-bit numbers side by side in every 32-bit lane.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Both(int low, int high) {
  return _mm256_set1_epi32(
      static_cast<int>((static_cast<unsigned>(low) & 0xFFFFu) | static_cast<unsigned>(high) << 16));
}

// Four times a line's chroma, 3/4 of its own 4:2:0 row and 1/4 of the
// other, for sixteen samples in 16-bit lanes (at most 1020).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LineChroma16(const std::uint8_t* own,
                                                                        const std::uint8_t* other) {
  const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(own)));
  const __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(other)));
  return _mm256_add_epi16(_mm256_add_epi16(_mm256_add_epi16(a, a), a), b);
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i ClipBytes16(__m256i v) {
  return _mm256_min_epi16(_mm256_max_epi16(v, _mm256_setzero_si256()), _mm256_set1_epi16(0xFF));
}

// (multiply-add of the 16-bit pairs + extra + round) >> shift for the
// sixteen samples whose pairs lo and hi hold, in order again, 16 bits each.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i WeighSixteen(__m256i lo, __m256i hi,
                                                                        __m256i weights,
                                                                        __m256i extraLo,
                                                                        __m256i extraHi, int round,
                                                                        int shift) {
  const __m256i r = _mm256_set1_epi32(round);
  const __m256i low = _mm256_srai_epi32(
      _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(lo, weights), extraLo), r), shift);
  const __m256i high = _mm256_srai_epi32(
      _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(hi, weights), extraHi), r), shift);
  // Packing works within each half of a register, which is where the
  // unpacking put the samples: they come out in order.
  return _mm256_packs_epi32(low, high);
}

// The usual high-definition line (cosited chroma, a matrix to change)
// straight from the two 4:2:0 rows around it, in limited range: the chroma
// of the line is formed, weighed and packed sixteen pairs at a time in
// 16-bit lanes, the same integers as PackChangedPairs gives. Returns the
// pairs done; the next pair's chroma is read, so the last pair is always
// left to the caller.
[[gnu::target("avx2")]] int PackLineChangedCositedAvx2(const std::uint8_t* luma,
                                                       const std::uint8_t* cbOwn,
                                                       const std::uint8_t* cbOther,
                                                       const std::uint8_t* crOwn,
                                                       const std::uint8_t* crOther, int pairs,
                                                       const MatrixChange& m, std::uint8_t* out) {
  const __m256i toLuma = Both(m.lumaCb, m.lumaCr);
  const __m256i toCb = Both(m.cbCb - 65536, m.cbCr);
  const __m256i toCr = Both(m.crCb, m.crCr - 65536);
  const __m256i centre = _mm256_set1_epi16(16 * 128);
  const __m256i chromaCentre = _mm256_set1_epi16(4 * 128);
  const __m256i middle = _mm256_set1_epi16(128);
  const __m256i lowByte = _mm256_set1_epi16(0xFF);
  const __m256i zero = _mm256_setzero_si256();
  int j = 0;
  for (; j + 16 < pairs; j += 16) {
    const __m256i b4 = LineChroma16(cbOwn + j, cbOther + j);
    const __m256i r4 = LineChroma16(crOwn + j, crOther + j);
    const __m256i bNext = LineChroma16(cbOwn + j + 1, cbOther + j + 1);
    const __m256i rNext = LineChroma16(crOwn + j + 1, crOther + j + 1);
    // Sixteen times the chroma at the even and the odd luma sample, centred.
    const __m256i bEven = _mm256_sub_epi16(_mm256_slli_epi16(b4, 2), centre);
    const __m256i rEven = _mm256_sub_epi16(_mm256_slli_epi16(r4, 2), centre);
    const __m256i bOdd =
        _mm256_sub_epi16(_mm256_slli_epi16(_mm256_add_epi16(b4, bNext), 1), centre);
    const __m256i rOdd =
        _mm256_sub_epi16(_mm256_slli_epi16(_mm256_add_epi16(r4, rNext), 1), centre);
    const __m256i even =
        WeighSixteen(_mm256_unpacklo_epi16(bEven, rEven), _mm256_unpackhi_epi16(bEven, rEven),
                     toLuma, zero, zero, 1 << 19, 20);
    const __m256i odd =
        WeighSixteen(_mm256_unpacklo_epi16(bOdd, rOdd), _mm256_unpackhi_epi16(bOdd, rOdd), toLuma,
                     zero, zero, 1 << 19, 20);
    const __m256i b = _mm256_sub_epi16(b4, chromaCentre);
    const __m256i r = _mm256_sub_epi16(r4, chromaCentre);
    const __m256i brLo = _mm256_unpacklo_epi16(b, r);
    const __m256i brHi = _mm256_unpackhi_epi16(b, r);
    // The diagonal's 65536: the chroma itself, shifted into the upper half.
    const __m256i outCb =
        _mm256_add_epi16(middle, WeighSixteen(brLo, brHi, toCb, _mm256_unpacklo_epi16(zero, b),
                                              _mm256_unpackhi_epi16(zero, b), 1 << 17, 18));
    const __m256i outCr =
        _mm256_add_epi16(middle, WeighSixteen(brLo, brHi, toCr, _mm256_unpacklo_epi16(zero, r),
                                              _mm256_unpackhi_epi16(zero, r), 1 << 17, 18));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma + 2 * j));
    const __m256i y0 = ClipBytes16(_mm256_add_epi16(_mm256_and_si256(y, lowByte), even));
    const __m256i y1 = ClipBytes16(_mm256_add_epi16(_mm256_srli_epi16(y, 8), odd));
    // Y0 Cb and Y1 Cr as 16-bit words, then both words of each pair.
    const __m256i first = _mm256_or_si256(y0, _mm256_slli_epi16(ClipBytes16(outCb), 8));
    const __m256i second = _mm256_or_si256(y1, _mm256_slli_epi16(ClipBytes16(outCr), 8));
    const __m256i lo = _mm256_unpacklo_epi16(first, second);
    const __m256i hi = _mm256_unpackhi_epi16(first, second);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * j),
                        _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * j + 32),
                        _mm256_permute2x128_si256(lo, hi, 0x31));
  }
  return j;
}
#endif

[[gnu::target_clones("avx2", "default")]] void PackChangedCentred(const std::uint8_t* luma,
                                                                  const int* cb, const int* cr,
                                                                  int pairs, const MatrixChange& m,
                                                                  std::uint8_t* out) {
  PackChangedPairs<false>(luma, cb, cr, pairs, m, out);
}

}  // namespace

// The line's luma in limited range, with a copy of its last sample after
// it, which completes the last pair of an odd width.
const std::uint8_t* Yuv420Converter::LimitedLuma(const std::uint8_t* luma, int width, bool full) {
  if (!full && width % 2 == 0) return luma;
  limitedLuma_.resize(static_cast<std::size_t>(width) + 1);
  if (full) {
    const RangeTables& map = FullToLimited();
    for (int x = 0; x < width; ++x) limitedLuma_[x] = map.luma[luma[x]];
  } else {
    std::memcpy(limitedLuma_.data(), luma, static_cast<std::size_t>(width));
  }
  limitedLuma_[width] = limitedLuma_[width - 1];
  return limitedLuma_.data();
}

bool Yuv420Converter::OnePassFits() const {
#if defined(__x86_64__)
  return changes_ && cosited_ && FitsMultiplyAdd({lumaCb_, lumaCr_, cbCb_, cbCr_, crCb_, crCr_});
#else
  return false;
#endif
}

void Yuv420Converter::OnePassYuy2Line(const AVFrame& frame, int y, bool full, std::uint8_t* out) {
#if defined(__x86_64__)
  const MatrixChange m{lumaCb_, lumaCr_, cbCb_, cbCr_, crCb_, crCr_};
  const int width = frame.width;
  const int pairs = (width + 1) / 2;
  const int row = y >> 1;
  const int other = OtherRow(y, (frame.height + 1) / 2);
  // The two 4:2:0 rows of each chroma plane, in limited range.
  const std::uint8_t* rows[2][2];
  if (full) limitedChroma_.resize(static_cast<std::size_t>(pairs) * 4);
  for (int plane = 1; plane < 3; ++plane) {
    for (int k = 0; k < 2; ++k) {
      const std::uint8_t* samples =
          frame.data[plane] +
          static_cast<std::ptrdiff_t>(k == 0 ? row : other) * frame.linesize[plane];
      if (full) {
        std::uint8_t* mapped = limitedChroma_.data() + (2 * (plane - 1) + k) * pairs;
        const RangeTables& map = FullToLimited();
        for (int x = 0; x < pairs; ++x) mapped[x] = map.chroma[samples[x]];
        samples = mapped;
      }
      rows[plane - 1][k] = samples;
    }
  }
  const std::uint8_t* luma =
      LimitedLuma(frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0], width, full);
  const int done = PackLineChangedCositedAvx2(luma, rows[0][0], rows[0][1], rows[1][0], rows[1][1],
                                              pairs, m, out);
  // The last pairs as every other line has them.
  ChromaOfLine(frame, y, full, done);
  PackChangedCosited(luma + 2 * done, cb4_.data() + done, cr4_.data() + done, pairs - done, m,
                     out + 4 * done);
#else
  (void)frame;
  (void)y;
  (void)full;
  (void)out;
#endif
}

void Yuv420Converter::Yuy2Line(const std::uint8_t* luma, int width, bool full, std::uint8_t* out) {
  luma = LimitedLuma(luma, width, full);
  const int pairs = (width + 1) / 2;
  if (changes_) {
    const MatrixChange m{lumaCb_, lumaCr_, cbCb_, cbCr_, crCb_, crCr_};
    (cosited_ ? PackChangedCosited : PackChangedCentred)(luma, cb4_.data(), cr4_.data(), pairs, m,
                                                         out);
    return;
  }
  const int* cb = cb4_.data();
  const int* cr = cr4_.data();
  for (int j = 0; j < pairs; ++j) {
    StorePair(out + 4 * j, luma[2 * j], static_cast<unsigned>(cb[j] + 2) >> 2, luma[2 * j + 1],
              static_cast<unsigned>(cr[j] + 2) >> 2);
  }
}

void Yuv420Converter::LumaLine(const std::uint8_t* luma, int width, bool full, std::uint8_t* out) {
  luma = LimitedLuma(luma, width, full);
  if (!changes_) {
    std::memcpy(out, luma, static_cast<std::size_t>(width));
    return;
  }
  constexpr int kCentre = 16 * 128;
  const int* cb = cb4_.data();
  const int* cr = cr4_.data();
  for (int x = 0; x < width; ++x) {
    const int j = x >> 1;
    const bool odd = (x & 1) != 0;
    const int near = odd ? j + 1 : (j > 0 ? j - 1 : 0);
    const int cbHere =
        cosited_ ? (odd ? 2 * (cb[j] + cb[j + 1]) : 4 * cb[j]) : 3 * cb[j] + cb[near];
    const int crHere =
        cosited_ ? (odd ? 2 * (cr[j] + cr[j + 1]) : 4 * cr[j]) : 3 * cr[j] + cr[near];
    const int change =
        (lumaCb_ * (cbHere - kCentre) + lumaCr_ * (crHere - kCentre) + (1 << 19)) >> 20;
    out[x] = Clip(luma[x] + change);
  }
}

void Yuv420Converter::ChromaRow(const std::uint8_t* cb, const std::uint8_t* cr, int width,
                                bool full, std::uint8_t* outCb, std::uint8_t* outCr) const {
  const RangeTables& map = FullToLimited();
  for (int x = 0; x < width; ++x) {
    const int b = (full ? map.chroma[cb[x]] : cb[x]) - 128;
    const int r = (full ? map.chroma[cr[x]] : cr[x]) - 128;
    outCb[x] = Clip(128 + ((cbCb_ * b + cbCr_ * r + (1 << 15)) >> 16));
    outCr[x] = Clip(128 + ((crCb_ * b + crCr_ * r + (1 << 15)) >> 16));
  }
}

bool Yuv420Converter::Convert(const AVFrame& frame, const RawVideoFormat& out,
                              std::uint8_t* const planes[4], const int linesizes[4]) {
  const auto format = static_cast<AVPixelFormat>(frame.format);
  if ((format != AV_PIX_FMT_YUV420P && format != AV_PIX_FMT_YUVJ420P) ||
      out.kind == RawVideo::RGB24 || frame.width != out.width || frame.height != out.height) {
    return false;
  }
  const bool full = IsFullRange(frame);
  const bool onePass = out.kind == RawVideo::YUY2 && OnePassFits();
  const int width = frame.width;
  for (int y = 0; y < frame.height; ++y) {
    const std::uint8_t* luma = frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0];
    std::uint8_t* line = planes[0] + static_cast<std::ptrdiff_t>(y) * linesizes[0];
    if (out.kind == RawVideo::YUY2) {
      if (onePass) {
        OnePassYuy2Line(frame, y, full, line);
        continue;
      }
      ChromaOfLine(frame, y, full);
      Yuy2Line(luma, width, full, line);
    } else if (changes_ || full) {
      if (changes_) ChromaOfLine(frame, y, full);
      LumaLine(luma, width, full, line);
    } else {
      std::memcpy(line, luma, static_cast<std::size_t>(width));
    }
  }
  if (out.kind == RawVideo::YUY2) return true;
  const int chromaWidth = (width + 1) / 2;
  for (int y = 0; y < (frame.height + 1) / 2; ++y) {
    const std::uint8_t* cb = frame.data[1] + static_cast<std::ptrdiff_t>(y) * frame.linesize[1];
    const std::uint8_t* cr = frame.data[2] + static_cast<std::ptrdiff_t>(y) * frame.linesize[2];
    std::uint8_t* outCb = planes[1] + static_cast<std::ptrdiff_t>(y) * linesizes[1];
    std::uint8_t* outCr = planes[2] + static_cast<std::ptrdiff_t>(y) * linesizes[2];
    if (changes_ || full) {
      ChromaRow(cb, cr, chromaWidth, full, outCb, outCr);
    } else {
      std::memcpy(outCb, cb, static_cast<std::size_t>(chromaWidth));
      std::memcpy(outCr, cr, static_cast<std::size_t>(chromaWidth));
    }
  }
  return true;
}
