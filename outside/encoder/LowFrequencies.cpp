/*
 * Removes fine detail from a picture by taking each whole 8x8 block of its planes through a cosine
 * transform, clearing the coefficients past a given count and transforming back.
 * KeepLowFrequencies works on a copy, prepares one mask of the coefficients to keep and hands
 * block after block to FilterBlock, which rewrites the pixels in place. The two matrices are
 * computed on first use and shared by later calls.
 */
#include "outside/encoder/LowFrequencies.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace encoder {

namespace {

constexpr int kBlock = 8;

// Position (row x 8 + column) of each coefficient in zig-zag order.
constexpr std::array<int, 64> kZigZag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

using Matrix = std::array<std::array<float, kBlock>, kBlock>;

// The orthonormal 8-point cosine transform: row u is basis function u.
Matrix Basis() {
  Matrix m{};
  for (int u = 0; u < kBlock; ++u) {
    // These scales give each row unit length, so the transpose is also the inverse; FilterBlock
    // relies on that to get back to pixels.
    const double scale = u == 0 ? std::sqrt(1.0 / kBlock) : std::sqrt(2.0 / kBlock);
    for (int x = 0; x < kBlock; ++x) {
      m[u][x] = static_cast<float>(scale * std::cos((2 * x + 1) * u * std::numbers::pi / 16));
    }
  }
  return m;
}

// out = a x b, or a transposed x b.
Matrix Multiply(const Matrix& a, const Matrix& b, bool transposeA) {
  Matrix out{};
  for (int i = 0; i < kBlock; ++i) {
    for (int j = 0; j < kBlock; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < kBlock; ++k) sum += (transposeA ? a[k][i] : a[i][k]) * b[k][j];
      out[i][j] = sum;
    }
  }
  return out;
}

Matrix Transpose(const Matrix& m) {
  Matrix t{};
  for (int i = 0; i < kBlock; ++i)
    for (int j = 0; j < kBlock; ++j) t[i][j] = m[j][i];
  return t;
}

void FilterBlock(std::uint8_t* pixels, int stride, const Matrix& basis, const Matrix& basisT,
                 const std::array<bool, 64>& keep) {
  Matrix block{};
  for (int y = 0; y < kBlock; ++y)
    for (int x = 0; x < kBlock; ++x) block[y][x] = pixels[y * stride + x];
  // Coefficients = basis x block x basis transposed.
  Matrix coefficients = Multiply(Multiply(basis, block, false), basisT, false);
  // The mask is indexed like kZigZag: entry 16 is row 2, column 0.
  for (int i = 0; i < 64; ++i)
    if (!keep[i]) coefficients[i / kBlock][i % kBlock] = 0.0f;
  // Back: basis transposed x coefficients x basis.
  const Matrix back = Multiply(Multiply(basis, coefficients, true), basis, false);
  for (int y = 0; y < kBlock; ++y) {
    for (int x = 0; x < kBlock; ++x) {
      // Without its higher coefficients a block can overshoot the byte range, and a bare cast
      // would wrap a value such as 260 to 4.
      pixels[y * stride + x] =
          static_cast<std::uint8_t>(std::clamp(std::lround(back[y][x]), 0L, 255L));
    }
  }
}

}  // namespace

FramePtr KeepLowFrequencies(const AVFrame& frame, int coefficients) {
  FramePtr copy(av_frame_clone(&frame));
  // The clone shares its pixel buffers with the source frame, which filtering in place would
  // otherwise change.
  if (!copy || av_frame_make_writable(copy.get()) < 0) return nullptr;
  coefficients = std::clamp(coefficients, 1, 64);
  if (coefficients == 64) return copy;
  std::array<bool, 64> keep{};
  // A count of 3 keeps positions 0, 1 and 8: the mean and the lowest frequency each way.
  for (int i = 0; i < coefficients; ++i) keep[kZigZag[i]] = true;
  static const Matrix basis = Basis();
  static const Matrix basisT = Transpose(basis);
  for (int plane = 0; plane < 3; ++plane) {
    const int shift = plane == 0 ? 0 : 1;
    const int width = copy->width >> shift;
    const int height = copy->height >> shift;
    // Only whole blocks are filtered: of 486 rows, the last 6 stay as they were.
    for (int y = 0; y + kBlock <= height; y += kBlock) {
      for (int x = 0; x + kBlock <= width; x += kBlock) {
        std::uint8_t* block =
            copy->data[plane] + static_cast<std::ptrdiff_t>(y) * copy->linesize[plane] + x;
        FilterBlock(block, copy->linesize[plane], basis, basisT, keep);
      }
    }
  }
  return copy;
}

}  // namespace encoder
