// The decoder's 4:2:0 to YUY2 and I420 conversion, which every picture on
// its way to the encoder and the previews passes through, against a plain
// floating-point model of what it promises: limited range out, BT.601 out
// (other matrices changed through R'G'B'), chroma interpolated between the
// 4:2:0 rows around each line and, where the matrix changes, at each luma
// sample's own place. Random pictures with hard edges, every siting and
// range, odd sizes included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/dshow/graph/YuvPictures.h"

namespace {

struct Case {
  YuvMatrix matrix;
  bool full;
  bool cosited;
  int width;
  int height;
};

std::string Name(const Case& c) {
  return std::string(c.matrix == YuvMatrix::Bt709 ? "709" : "601") +
         (c.full ? " full" : " limited") + (c.cosited ? " cosited " : " centred ") +
         std::to_string(c.width) + "x" + std::to_string(c.height);
}

// Luma weights of red and blue.
struct Weights {
  double kr, kb;
};

Weights WeightsOf(YuvMatrix matrix) {
  return matrix == YuvMatrix::Bt709 ? Weights{0.2126, 0.0722} : Weights{0.299, 0.114};
}

// Analog Y, Pb, Pr (0..1, -0.5..0.5) from one matrix into BT.601.
void ToBt601(YuvMatrix from, double* y, double* pb, double* pr) {
  const Weights w = WeightsOf(from);
  const double kg = 1 - w.kr - w.kb;
  const double r = *y + 2 * (1 - w.kr) * *pr;
  const double b = *y + 2 * (1 - w.kb) * *pb;
  const double g = (*y - w.kr * r - w.kb * b) / kg;
  const Weights s = WeightsOf(YuvMatrix::Bt601);
  const double sg = 1 - s.kr - s.kb;
  *y = s.kr * r + sg * g + s.kb * b;
  *pb = (b - *y) / (2 * (1 - s.kb));
  *pr = (r - *y) / (2 * (1 - s.kr));
}

class Picture {
 public:
  Picture(const Case& c, std::mt19937* random) : c_(c) {
    frame_ = av_frame_alloc();
    frame_->format = c.full ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    frame_->width = c.width;
    frame_->height = c.height;
    av_frame_get_buffer(frame_, 0);
    // Flat runs broken by hard edges, as in titles and test patterns.
    for (int plane = 0; plane < 3; ++plane) {
      const int w = plane == 0 ? c.width : (c.width + 1) / 2;
      const int h = plane == 0 ? c.height : (c.height + 1) / 2;
      const int low = c.full ? 0 : 16;
      const int high = c.full ? 255 : (plane == 0 ? 235 : 240);
      std::uniform_int_distribution<int> value(low, high);
      std::uniform_int_distribution<int> run(1, 4);
      for (int y = 0; y < h; ++y) {
        std::uint8_t* line = frame_->data[plane] + y * frame_->linesize[plane];
        for (int x = 0; x < w;) {
          const int v = value(*random);
          for (int n = run(*random); n > 0 && x < w; --n) line[x++] = static_cast<std::uint8_t>(v);
        }
      }
    }
  }
  ~Picture() { av_frame_free(&frame_); }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  const AVFrame& Frame() const { return *frame_; }

  // Limited-range sample values, as doubles.
  double Luma(int x, int y) const {
    const double v = frame_->data[0][y * frame_->linesize[0] + x];
    return c_.full ? 16 + v * 219 / 255 : v;
  }
  double ChromaSample(int plane, int x, int row) const {
    const double v = frame_->data[plane][row * frame_->linesize[plane] + x];
    return c_.full ? 128 + (v - 128) * 224 / 255 : v;
  }
  // The chroma of line y at chroma column x: between the 4:2:0 row the
  // line belongs to and the nearer neighbouring row.
  double LineChroma(int plane, int x, int y) const {
    const int rows = (c_.height + 1) / 2;
    const int columns = (c_.width + 1) / 2;
    x = std::clamp(x, 0, columns - 1);
    const int row = y / 2;
    const int other = std::clamp(y % 2 != 0 ? row + 1 : row - 1, 0, rows - 1);
    return 0.75 * ChromaSample(plane, x, row) + 0.25 * ChromaSample(plane, x, other);
  }
  // The chroma at luma sample x of line y.
  double ChromaAt(int plane, int x, int y) const {
    const int j = x / 2;
    if (x % 2 == 0) {
      return c_.cosited ? LineChroma(plane, j, y)
                        : 0.75 * LineChroma(plane, j, y) + 0.25 * LineChroma(plane, j - 1, y);
    }
    return c_.cosited ? 0.5 * (LineChroma(plane, j, y) + LineChroma(plane, j + 1, y))
                      : 0.75 * LineChroma(plane, j, y) + 0.25 * LineChroma(plane, j + 1, y);
  }

 private:
  Case c_;
  AVFrame* frame_ = nullptr;
};

// Expected Y', Cb, Cr (limited range, BT.601) from limited-range samples.
void Expected(YuvMatrix matrix, double luma, double cb, double cr, double out[3]) {
  double y = (luma - 16) / 219;
  double pb = (cb - 128) / 224;
  double pr = (cr - 128) / 224;
  if (matrix == YuvMatrix::Bt709) ToBt601(matrix, &y, &pb, &pr);
  out[0] = 16 + 219 * y;
  out[1] = 128 + 224 * pb;
  out[2] = 128 + 224 * pr;
}

std::uint8_t Clamped(double v) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

TEST(YuvPictures, YuyTwoAndI420FollowTheModelForEveryMatrixRangeSitingAndSize) {
  std::mt19937 random(1234);
  std::vector<Case> cases;
  for (YuvMatrix matrix : {YuvMatrix::Bt601, YuvMatrix::Bt709}) {
    for (bool full : {false, true}) {
      for (bool cosited : {true, false}) {
        for (auto [w, h] : {std::pair{2, 2}, {7, 5}, {64, 16}, {33, 9}}) {
          cases.push_back({matrix, full, cosited, w, h});
        }
      }
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(Name(c));
    const Picture picture(c, &random);
    Yuv420Converter converter(c.matrix, c.cosited);

    RawVideoFormat yuy2;
    yuy2.kind = RawVideo::YUY2;
    yuy2.width = c.width;
    yuy2.height = c.height;
    const int lineBytes = (c.width + 1) / 2 * 4;
    const int stride = lineBytes + 8;  // bytes after each line that must stay as they are
    std::vector<std::uint8_t> packed(static_cast<std::size_t>(stride) * c.height, 0xAA);
    std::uint8_t* packedPlanes[4] = {packed.data()};
    const int packedStrides[4] = {stride};
    ASSERT_TRUE(converter.Convert(picture.Frame(), yuy2, packedPlanes, packedStrides));

    RawVideoFormat i420 = yuy2;
    i420.kind = RawVideo::I420;
    const int cw = (c.width + 1) / 2;
    const int ch = (c.height + 1) / 2;
    std::vector<std::uint8_t> y(static_cast<std::size_t>(c.width) * c.height);
    std::vector<std::uint8_t> u(static_cast<std::size_t>(cw) * ch);
    std::vector<std::uint8_t> v(static_cast<std::size_t>(cw) * ch);
    std::uint8_t* planes[4] = {y.data(), u.data(), v.data()};
    const int strides[4] = {c.width, cw, cw};
    ASSERT_TRUE(converter.Convert(picture.Frame(), i420, planes, strides));

    int worst = 0;
    for (int line = 0; line < c.height; ++line) {
      const std::uint8_t* row = packed.data() + line * stride;
      for (int x = 0; x < (c.width + 1) / 2 * 2; ++x) {
        // An odd width fills its last pair with a sample past the picture,
        // which nothing reads; its chroma is checked with the pair.
        if (x < c.width) {
          double here[3];
          if (c.matrix == YuvMatrix::Bt601) {
            here[0] = picture.Luma(x, line);
          } else {
            Expected(c.matrix, picture.Luma(x, line), picture.ChromaAt(1, x, line),
                     picture.ChromaAt(2, x, line), here);
          }
          worst = std::max(worst, std::abs(row[2 * x] - Clamped(here[0])));
          worst = std::max(worst, std::abs(y[line * c.width + x] - Clamped(here[0])));
        }
        if (x % 2 != 0) continue;
        // A pair's chroma lies with its first sample's line chroma.
        double pair[3];
        Expected(c.matrix, 128, picture.LineChroma(1, x / 2, line),
                 picture.LineChroma(2, x / 2, line), pair);
        worst = std::max(worst, std::abs(row[2 * x + 1] - Clamped(pair[1])));
        worst = std::max(worst, std::abs(row[2 * x + 3] - Clamped(pair[2])));
      }
      EXPECT_TRUE(
          std::all_of(row + lineBytes, row + stride, [](std::uint8_t b) { return b == 0xAA; }))
          << "written past line " << line;
    }
    EXPECT_LE(worst, 1);
  }
}

}  // namespace
