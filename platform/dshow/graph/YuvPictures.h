// Decoded 8-bit 4:2:0 pictures into the decoder's YUV output layouts (I420,
// YUY2), in limited range and in BT.601, the matrix standard-definition
// pictures are read with: a high-definition source keeps its colours on
// the way to a disc and in the previews.
//
// YUY2 keeps a chroma value per line: each is interpolated between the two
// 4:2:0 rows around the line (a 4:2:0 row lies between two lines), not
// repeated, so that colour edges keep their place. Where the matrix
// changes, each luma sample takes the chroma interpolated at its own
// position, as a player would show it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/dshow/graph/Formats.h"

// True for full-range YUV: a JPEG pixel format or a frame that says so.
bool IsFullRange(const AVFrame& frame);

struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// Makes frame a picture of this format and size with its own buffers,
// keeping the ones it has when they fit. False when out of memory.
bool FitFrame(FramePtr& frame, AVPixelFormat format, int width, int height);

// Writes the picture turned clockwise by quarter turns (1 to 3) into out,
// a frame of the same format with the turned size. Knows 8-bit 4:2:0
// (yuv420p, yuvj420p) and packed BGR; false for anything else.
bool TurnPicture(const AVFrame& in, int quarterTurns, AVFrame* out);

class Yuv420Converter {
 public:
  // from: the matrix the pictures were made with; cosited: chroma with the
  // even samples of a line (else between two samples).
  Yuv420Converter(YuvMatrix from, bool cosited);

  // Writes a yuv420p or yuvj420p frame into an I420 or YUY2 picture of its
  // size. False (nothing written) for any other frame or layout.
  bool Convert(const AVFrame& frame, const RawVideoFormat& out, std::uint8_t* const planes[4],
               const int linesizes[4]);

 private:
  // The line's chroma from sample `from` on (with the spare at the end).
  void ChromaOfLine(const AVFrame& frame, int y, bool full, int from = 0);
  // Whether YUY2 lines can be made in one pass (the matrix changes, the
  // chroma is cosited and the processor has the vector unit for it).
  bool OnePassFits() const;
  void OnePassYuy2Line(const AVFrame& frame, int y, bool full, std::uint8_t* out);
  void Yuy2Line(const std::uint8_t* luma, int width, bool full, std::uint8_t* out);
  void LumaLine(const std::uint8_t* luma, int width, bool full, std::uint8_t* out);
  const std::uint8_t* LimitedLuma(const std::uint8_t* luma, int width, bool full);
  void ChromaRow(const std::uint8_t* cb, const std::uint8_t* cr, int width, bool full,
                 std::uint8_t* outCb, std::uint8_t* outCr) const;

  bool changes_ = false;  // the matrix is not BT.601
  bool cosited_ = true;
  // BT.601 from the source matrix, 16 fraction bits: luma from Cb and Cr
  // (in luma's steps), and chroma from chroma.
  int lumaCb_ = 0;
  int lumaCr_ = 0;
  int cbCb_ = 1 << 16;
  int cbCr_ = 0;
  int crCb_ = 0;
  int crCr_ = 1 << 16;
  // The chroma of the current line, four times its value, one spare at the end.
  std::vector<int> cb4_;
  std::vector<int> cr4_;
  // A line's luma in limited range (or with its last sample repeated).
  std::vector<std::uint8_t> limitedLuma_;
  // The two chroma rows of a full-range line in limited range, Cb then Cr.
  std::vector<std::uint8_t> limitedChroma_;
};
