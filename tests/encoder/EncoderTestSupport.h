// Helpers of the encoder tests: records for each disc type, a decoder that
// feeds a clip into the engine the way the receivers would, and a reader
// that tells what a written stream holds.
#pragma once

#include "outside/encoder/ClipEncoder.h"
#include "outside/encoder/EncoderDll.h"

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/pixfmt.h>
}

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace encodertest {

enum class Disc { DvdPal, DvdNtsc, Svcd, Vcd };

// The stream files the pipeline names for a clip: stem + ".ac3" and ".mpg"
// for a DVD, stem + "_aud.mpa" and "_vid.mpg" for an SVCD or VCD.
struct StreamPaths {
  std::string audio;
  std::string video;
};
StreamPaths PathsFor(const std::string& stem, Disc disc);

// What each disc type's streams must be.
struct DiscFacts {
  const char* name;
  Disc disc;
  AVCodecID videoCodec;
  int width;
  int height;
  double fps;
  AVCodecID audioCodec;
  int sampleRate;
  double audioFrameSeconds;  // the last audio frame may run past the end by this
};
extern const DiscFacts kDiscTable[4];

// Checks (with test expectations) that the two files are the disc type's
// streams, `seconds` long, with a 4:3 picture; and, when firstLuma is not
// negative, that the first picture has that mean brightness.
void ExpectDiscStreams(const DiscFacts& disc, const StreamPaths& paths, double seconds,
                       int firstLuma);

// The record the pipeline fills for a disc type (table values), with the
// given paths and no margins.
EncoderParams RecordFor(Disc disc, const std::string& source, const std::string& audio,
                        const std::string& video);

// A clip (AVI, 160x120, with layer II sound) whose brightness grows with
// time: luma = 16 + 100 x seconds. The first picture of an encoding tells
// which moment of the source it shows.
bool MakeRampClip(const std::string& path, double seconds, int fps);

struct FeedOptions {
  double start = 0.0;  // seconds of the source
  double end = 0.0;    // 0 = to the end
  // The receivers hand over YUY2 or RGB24 (bottom-up) pictures.
  AVPixelFormat pictureFormat = AV_PIX_FMT_YUYV422;
  int sampleRate = 48000;
};

// Decodes the clip and pushes its pictures and samples (16-bit, at the
// options' rate) into the engine with times counted from `start`. False when
// the clip cannot be decoded or the engine refused.
bool FeedClip(encoder::ClipEncoder& engine, const std::string& path, const FeedOptions& options);

// The settings the library derives from a record, with two encoding
// threads (test expectation on a refused record).
encoder::EncodeSettings SettingsFor(const EncoderParams& params, int aspect);

// Encodes the clip (from start to end of the source; end 0 = whole) into
// the settings' outputs with the given length (negative: where the source
// ends); true when both streams were completed.
bool EncodeClip(const encoder::EncodeSettings& settings, const std::string& path, FeedOptions feed,
                double length, bool picturesExpected = true);

struct StreamFacts {
  AVCodecID codec = AV_CODEC_ID_NONE;
  int width = 0;
  int height = 0;
  double frameRate = 0.0;
  double displayAspect = 0.0;  // width / height as shown
  std::int64_t frames = 0;     // decoded pictures
  int sampleRate = 0;
  int channels = 0;
  std::int64_t samples = 0;  // decoded samples per channel
  std::int64_t bitRate = 0;  // as the stream header says
  std::string pictureTypes;  // "IBBP..." in the order the pictures are shown
  double Seconds() const;
};

// What the first video or audio stream of the file holds (decoded to count
// frames and samples); codec NONE when the file cannot be read.
StreamFacts ReadVideoFacts(const std::string& path);
StreamFacts ReadAudioFacts(const std::string& path);

// The length a file's header states (its container's duration), in
// seconds; 0 when it cannot be read.
double StatedSeconds(const std::string& path);

// The luma plane of the n-th decoded picture (empty when there is none).
struct LumaPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  std::uint8_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
LumaPicture DecodeLuma(const std::string& path, int index);

// The three planes of the n-th decoded 4:2:0 picture (empty when there is
// none or it is not 4:2:0).
struct YuvPicture {
  LumaPicture planes[3];  // Y, then Cb and Cr at half width and height
  // The mean of each plane over the luma square of the given half side
  // around (x, y), its chroma over the same part of the picture.
  std::array<double, 3> MeanAround(int x, int y, int half) const;
};
YuvPicture DecodeYuv(const std::string& path, int index);
// The mean luma of a picture; -1 for none.
int MeanLuma(const LumaPicture& picture);

// The precision of intra DC coefficients (8 to 10 bits) that every picture
// of an MPEG video stream states; 8 for MPEG-1, which has no choice; 0 when
// the pictures disagree or the file cannot be read.
int IntraDcBits(const std::string& path);

}  // namespace encodertest
