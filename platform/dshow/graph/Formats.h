// Media types of the graph's streams, in both directions between FFmpeg and
// the media-type records:
//  - compressed streams as the source filter delivers them: the usual
//    VIDEOINFOHEADER or WAVEFORMATEX with the picture size or the sound
//    format, followed by the codec parameters and the codec's extra data;
//  - uncompressed video (I420, YUY2, RGB24 bottom-up with rows padded to
//    4 bytes) and 16-bit PCM sound as decoders, the converter and the
//    renderers exchange them.
#pragma once

#include "platform/dshow/base/MediaType.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <memory>

inline constexpr CLSID CLSID_LumoraFileSource = MakeGuid("714b5b6b-6cb8-4196-8f5a-5cecd93bb5a9");
inline constexpr CLSID CLSID_LumoraDecoder = MakeGuid("1064e74b-69e1-4b8a-a0f0-37b6c6fb4064");
inline constexpr CLSID CLSID_SystemClock = MakeGuid("e436ebb1-524f-11ce-9f53-0020af0ba770");

inline constexpr AVRational kReferenceTimeBase{1, kUnitsPerSecond};

// ---- compressed streams ----------------------------------------------------

// The stream's type as the source delivers it. False for streams that are
// neither audio nor video.
bool MakeStreamType(const AVStream* stream, CMediaType* type);
// True for a type made by MakeStreamType.
bool IsStreamType(const AM_MEDIA_TYPE& type);
struct CodecParametersDeleter {
  void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};
using CodecParametersPtr = std::unique_ptr<AVCodecParameters, CodecParametersDeleter>;
// The codec parameters carried by such a type; null when it is not one.
CodecParametersPtr StreamTypeParameters(const AM_MEDIA_TYPE& type);
// The quarter turns clockwise that show a video stream's pictures upright
// (the container's display rotation); 0 for anything else. The type's
// picture size is the upright one, the codec parameters' the coded one.
int StreamTypeQuarterTurns(const AM_MEDIA_TYPE& type);

// ---- uncompressed video ----------------------------------------------------

enum class RawVideo { I420, YUY2, RGB24 };

// The YUV matrix pictures were made with. Between our filters YUV pictures
// are in limited range (16-235): the decoder brings full-range ones into it.
enum class YuvMatrix { Unknown, Bt601, Bt709, Smpte240m };

struct RawVideoFormat {
  RawVideo kind = RawVideo::I420;
  int width = 0;
  int height = 0;
  REFERENCE_TIME frameTime = 0;  // AvgTimePerFrame, 0 when unknown
  // YUV kinds: the matrix (a known one makes the type a VIDEOINFOHEADER2),
  // whether chroma sits with the even samples of a line (MPEG-2, H.264) or
  // between them (MPEG-1, JPEG), and full range where a type says so.
  YuvMatrix matrix = YuvMatrix::Unknown;
  bool chromaCosited = true;
  bool fullRange = false;
};

// The matrix of a decoded stream: what it says, else BT.709 for high
// definition and BT.601 below.
YuvMatrix MatrixOf(AVColorSpace space, int width, int height);
// The matrix as libswscale names it (SWS_CS_*); BT.601 when unknown.
int SwsColourSpace(YuvMatrix matrix);
// Tells a scaler made for a YUV picture of this format how to read its
// values (matrix and range) when it turns them into RGB.
void SetSourceColours(struct SwsContext* scaler, const RawVideoFormat& format);

// Bytes of a row (RGB24: padded to 4 bytes) and of a whole frame.
int RawVideoStride(RawVideo kind, int width);
long RawVideoFrameBytes(RawVideo kind, int width, int height);
AVPixelFormat RawVideoPixelFormat(RawVideo kind);
void MakeRawVideoType(const RawVideoFormat& format, CMediaType* type);
// Reads a raw video type with a VIDEOINFOHEADER or a VIDEOINFOHEADER2 (with
// its colour information); false for anything else or a picture of no size.
bool ParseRawVideoType(const AM_MEDIA_TYPE& type, RawVideoFormat* format);
// Plane pointers and line sizes of a frame in a buffer of this layout; RGB24
// rows run bottom-up, so its line size is negative.
void RawVideoPlanes(const RawVideoFormat& format, BYTE* buffer, std::uint8_t* data[4],
                    int linesize[4]);
// True when the decoded pixel format is an RGB one (RGB24 is then given
// directly); YUV otherwise.
bool IsRgbPixelFormat(int format);

// ---- PCM -----------------------------------------------------------------

struct PcmFormat {
  int sampleRate = 0;
  int channels = 0;  // 16-bit interleaved
};

void MakePcmType(const PcmFormat& format, CMediaType* type);
bool ParsePcmType(const AM_MEDIA_TYPE& type, PcmFormat* format);

// ---- time ------------------------------------------------------------------

// A stream's length in seconds as the media detector reports it: the
// stream's own duration, else the file's, else 0. The source's duration is
// the longest of its streams' by the same rule, so that a whole clip played
// lasts what the probe said.
double StreamSeconds(const AVFormatContext* format, const AVStream* stream);

// A time stamp in the stream's time base as 100-ns units; AV_NOPTS_VALUE
// stays AV_NOPTS_VALUE.
std::int64_t ToReferenceTime(std::int64_t timestamp, AVRational timeBase);
// The error text of an FFmpeg result.
std::string AvErrorText(int error);
