/*
 * Translates between FFmpeg's stream descriptions and DirectShow media types. A compressed type
 * starts from a codec-numbered subtype and gets one format block: the usual header, a fixed
 * trailer, then the extra data. Both readers of such types go through the same check of that block
 * before they use an offset into it. For raw video, the row and frame size rules serve the type
 * maker and the plane layout alike, so a buffer sized by one fits the other. The functions keep no
 * state between calls.
 */
#include "platform/dshow/graph/Formats.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// ReadTrailer refuses a block that lacks this value, even when the subtype matches.
constexpr std::uint32_t kTrailerMagic = 0x5346464Cu;  // "LFFS"

// The codec parameters after the format header of a compressed stream type.
struct StreamTrailer {
  // The struct travels as raw bytes, padding included, so writer and reader need the same layout.
  // The seven 4-byte fields up to level end at 28; where 64-bit integers align to 8, bitRate
  // starts at 32. Adding or moving a field shifts the extra data behind it.
  std::uint32_t magic;
  std::int32_t codecType;
  std::int32_t codecId;
  std::uint32_t codecTag;
  std::int32_t format;
  std::int32_t profile;
  std::int32_t level;
  std::int64_t bitRate;
  std::int32_t bitsPerCodedSample;
  std::int32_t bitsPerRawSample;
  std::int32_t width;
  std::int32_t height;
  std::int32_t sampleAspectNum;
  std::int32_t sampleAspectDen;
  std::int32_t fieldOrder;
  std::int32_t colorRange;
  std::int32_t colorPrimaries;
  std::int32_t colorTrc;
  std::int32_t colorSpace;
  std::int32_t chromaLocation;
  std::int32_t videoDelay;
  std::int32_t sampleRate;
  std::int32_t channels;
  std::uint64_t channelMask;  // 0: the default layout of the channel count
  std::int32_t blockAlign;
  std::int32_t frameSize;
  std::int32_t initialPadding;
  std::int32_t trailingPadding;
  std::int32_t seekPreroll;
  std::int32_t quarterTurns;  // clockwise, to show the picture upright
  std::int32_t extradataSize;
};

// Data1 carries the codec identifier.
constexpr GUID kStreamSubtypeBase = MakeGuid("00000000-8d52-46aa-9080-8ec00ae94945");

// Copies values only. The extra data's bytes are added by SetStreamFormat, and quarterTurns stays
// 0 here because the rotation belongs to the stream's side data, not to its codec parameters.
StreamTrailer TrailerOf(const AVCodecParameters& p) {
  StreamTrailer t{};
  t.magic = kTrailerMagic;
  t.codecType = p.codec_type;
  t.codecId = p.codec_id;
  t.codecTag = p.codec_tag;
  t.format = p.format;
  t.profile = p.profile;
  t.level = p.level;
  t.bitRate = p.bit_rate;
  t.bitsPerCodedSample = p.bits_per_coded_sample;
  t.bitsPerRawSample = p.bits_per_raw_sample;
  t.width = p.width;
  t.height = p.height;
  t.sampleAspectNum = p.sample_aspect_ratio.num;
  t.sampleAspectDen = p.sample_aspect_ratio.den;
  t.fieldOrder = p.field_order;
  t.colorRange = p.color_range;
  t.colorPrimaries = p.color_primaries;
  t.colorTrc = p.color_trc;
  t.colorSpace = p.color_space;
  t.chromaLocation = p.chroma_location;
  t.videoDelay = p.video_delay;
  t.sampleRate = p.sample_rate;
  t.channels = p.ch_layout.nb_channels;
  // Only a native-order layout has a plain speaker mask, such as 0x3 for stereo. For other orders
  // the count alone survives, and FillParameters turns it into the default layout of that count.
  t.channelMask = p.ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? p.ch_layout.u.mask : 0;
  t.blockAlign = p.block_align;
  t.frameSize = p.frame_size;
  t.initialPadding = p.initial_padding;
  t.trailingPadding = p.trailing_padding;
  t.seekPreroll = p.seek_preroll;
  t.extradataSize = p.extradata_size;
  return t;
}

// The quarter turns clockwise that the stream's display matrix asks for,
// rounded as players round it.
int QuarterTurnsOf(const AVStream* stream) {
  const auto* matrix = reinterpret_cast<const std::int32_t*>(
      av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
  // No display matrix means the picture is already upright.
  if (matrix == nullptr) return 0;
  const double angle = av_display_rotation_get(matrix);
  // av_display_rotation_get gives NaN for a matrix it can't read an angle from; rounding that
  // would give no usable number.
  if (std::isnan(angle)) return 0;
  // FFmpeg's angle is counterclockwise, hence the minus sign: -90 gives 1 turn, 90 gives -1.
  // Angles in between go to the nearest quarter, so -80 also gives 1.
  const long turns = std::lround(-angle / 90.0);
  // The remainder keeps the sign of its left side in C++, so 4 is added before the second one: -1
  // becomes 3 and -2 becomes 2. The result is always 0 to 3.
  return static_cast<int>(((turns % 4) + 4) % 4);
}

// The reverse of TrailerOf, meant for freshly allocated parameters: what the trailer doesn't carry
// keeps FFmpeg's defaults. The extra data size is left out on purpose, since it may only be set
// together with a buffer.
void FillParameters(const StreamTrailer& t, AVCodecParameters* p) {
  p->codec_type = static_cast<AVMediaType>(t.codecType);
  p->codec_id = static_cast<AVCodecID>(t.codecId);
  p->codec_tag = t.codecTag;
  p->format = t.format;
  p->profile = t.profile;
  p->level = t.level;
  p->bit_rate = t.bitRate;
  p->bits_per_coded_sample = t.bitsPerCodedSample;
  p->bits_per_raw_sample = t.bitsPerRawSample;
  p->width = t.width;
  p->height = t.height;
  p->sample_aspect_ratio = AVRational{t.sampleAspectNum, t.sampleAspectDen};
  p->field_order = static_cast<AVFieldOrder>(t.fieldOrder);
  p->color_range = static_cast<AVColorRange>(t.colorRange);
  p->color_primaries = static_cast<AVColorPrimaries>(t.colorPrimaries);
  p->color_trc = static_cast<AVColorTransferCharacteristic>(t.colorTrc);
  p->color_space = static_cast<AVColorSpace>(t.colorSpace);
  p->chroma_location = static_cast<AVChromaLocation>(t.chromaLocation);
  p->video_delay = t.videoDelay;
  p->sample_rate = t.sampleRate;
  // The mask wins because it also fixes the channel count: 0x3 gives two channels. With neither
  // mask nor count, as for video, the layout stays as allocated.
  if (t.channelMask != 0) {
    av_channel_layout_from_mask(&p->ch_layout, t.channelMask);
  } else if (t.channels > 0) {
    av_channel_layout_default(&p->ch_layout, t.channels);
  }
  p->block_align = t.blockAlign;
  p->frame_size = t.frameSize;
  p->initial_padding = t.initialPadding;
  p->trailing_padding = t.trailingPadding;
  p->seek_preroll = t.seekPreroll;
}

// Inverts the frame rate into 100-ns units, rounded to the nearest: 30000/1001 gives 333667. The
// average rate is preferred, r_frame_rate is the fallback, and 0 stands for unknown, which also
// avoids dividing by zero.
REFERENCE_TIME FrameTimeOf(const AVStream* stream) {
  AVRational rate = stream->avg_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) return 0;
  return av_rescale(kUnitsPerSecond, rate.den, rate.num);
}

// The header, the trailer and the extra data in one format block.
bool SetStreamFormat(const void* header, ULONG headerSize, const AVCodecParameters& p,
                     int quarterTurns, CMediaType* type) {
  StreamTrailer trailer = TrailerOf(p);
  trailer.quarterTurns = quarterTurns;
  const ULONG extra = p.extradata_size > 0 ? static_cast<ULONG>(p.extradata_size) : 0;
  // With the usual 88-byte VIDEOINFOHEADER and a 144-byte trailer, 40 bytes of extra data make a
  // block of 272 bytes and start at offset 232. The block belongs to the type.
  BYTE* block = type->AllocFormatBuffer(headerSize + sizeof trailer + extra);
  if (block == nullptr) return false;
  std::memcpy(block, header, headerSize);
  // Copied as bytes because the end of the header need not be aligned for a StreamTrailer.
  std::memcpy(block + headerSize, &trailer, sizeof trailer);
  if (extra != 0) std::memcpy(block + headerSize + sizeof trailer, p.extradata, extra);
  return true;
}

bool MakeVideoStreamType(const AVStream* stream, CMediaType* type) {
  const AVCodecParameters& p = *stream->codecpar;
  VIDEOINFOHEADER header{};
  // The bit rate has 64 bits and the field 32. Clamping turns 5,000,000,000 into 4,294,967,295,
  // where a bare cast would wrap to 705,032,704.
  header.dwBitRate = static_cast<DWORD>(std::clamp<std::int64_t>(p.bit_rate, 0, UINT32_MAX));
  header.AvgTimePerFrame = FrameTimeOf(stream);
  header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  // The picture's size as it is shown, turned upright.
  const int turns = QuarterTurnsOf(stream);
  // An odd number of quarter turns swaps the sides: coded 1920x1080 with one turn is announced as
  // 1080x1920. The trailer keeps the coded size, which a decoder needs, and the turns that link
  // the two.
  header.bmiHeader.biWidth = turns % 2 == 0 ? p.width : p.height;
  header.bmiHeader.biHeight = turns % 2 == 0 ? p.height : p.width;
  header.bmiHeader.biPlanes = 1;
  header.bmiHeader.biBitCount = 24;
  header.bmiHeader.biCompression = p.codec_tag;
  type->SetType(MEDIATYPE_Video);
  type->SetFormatType(FORMAT_VideoInfo);
  return SetStreamFormat(&header, sizeof header, p, turns, type);
}

bool MakeAudioStreamType(const AVStream* stream, CMediaType* type) {
  const AVCodecParameters& p = *stream->codecpar;
  WAVEFORMATEX header{};
  // Never a PCM tag: the data is the container's, for a decoder to read.
  header.wFormatTag = 0;
  header.nChannels = static_cast<WORD>(std::clamp(p.ch_layout.nb_channels, 0, 0xFFFF));
  header.nSamplesPerSec = static_cast<DWORD>(std::max(p.sample_rate, 0));
  // Bits to bytes: 128,000 bits per second become 16,000.
  header.nAvgBytesPerSec =
      static_cast<DWORD>(std::clamp<std::int64_t>(p.bit_rate / 8, 0, UINT32_MAX));
  header.nBlockAlign = static_cast<WORD>(std::clamp(p.block_align, 0, 0xFFFF));
  header.wBitsPerSample = static_cast<WORD>(std::clamp(p.bits_per_coded_sample, 0, 0xFFFF));
  // cbSize counts everything behind the header, so the trailer is included. The field has 16 bits;
  // with a 144-byte trailer, extra data above 65,391 bytes makes the type fail instead of storing
  // a truncated size.
  const std::int64_t extra = std::int64_t(sizeof(StreamTrailer)) + std::max(p.extradata_size, 0);
  if (extra > 0xFFFF) return false;
  header.cbSize = static_cast<WORD>(extra);
  type->SetType(MEDIATYPE_Audio);
  type->SetFormatType(FORMAT_WaveFormatEx);
  return SetStreamFormat(&header, sizeof header, p, 0, type);
}

}  // namespace

// Clears the type, fills what sound and video share, then lets the helper for the codec type add
// the rest. On false the type may be partly filled, so callers must look at the result before
// using it.
bool MakeStreamType(const AVStream* stream, CMediaType* type) {
  *type = CMediaType();
  GUID subtype = kStreamSubtypeBase;
  // Each codec thus gets a subtype of its own while the other GUID fields mark the family: H.264,
  // number 27 in FFmpeg, gives Data1 0x1B.
  subtype.Data1 = static_cast<std::uint32_t>(stream->codecpar->codec_id);
  type->SetSubtype(subtype);
  // Compressed packets differ in length and may depend on earlier ones, so no fixed sample size is
  // promised.
  type->bFixedSizeSamples = FALSE;
  type->bTemporalCompression = TRUE;
  type->lSampleSize = 0;
  switch (stream->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
      return MakeVideoStreamType(stream, type);
    case AVMEDIA_TYPE_AUDIO:
      return MakeAudioStreamType(stream, type);
    default:
      return false;
  }
}

// The base has a zero Data1, so clearing that field compares just the family part and accepts any
// codec number. The format block isn't looked at; ReadTrailer does that.
bool IsStreamType(const AM_MEDIA_TYPE& type) {
  GUID base = type.subtype;
  base.Data1 = 0;
  return base == kStreamSubtypeBase;
}

namespace {

// The trailer of a stream type and where its extra data starts; false when
// the type is not one or is cut short.
bool ReadTrailer(const AM_MEDIA_TYPE& type, StreamTrailer* trailer, ULONG* extraAt) {
  // Both outputs may be written before the last check fails, so they count only when the result is
  // true.
  if (!IsStreamType(type) || type.pbFormat == nullptr) return false;
  ULONG header = 0;
  if (type.formattype == FORMAT_VideoInfo) {
    header = sizeof(VIDEOINFOHEADER);
  } else if (type.formattype == FORMAT_WaveFormatEx) {
    header = sizeof(WAVEFORMATEX);
  } else {
    return false;
  }
  // Must come before the copy, which would otherwise read past the end of a short block.
  if (type.cbFormat < header + sizeof(StreamTrailer)) return false;
  std::memcpy(trailer, type.pbFormat + header, sizeof *trailer);
  *extraAt = header + sizeof *trailer;
  // The sign test has to precede the cast. As a 32-bit ULONG, -1 becomes 4,294,967,295, and adding
  // it to an offset of 232 wraps to 231, which would pass the length test.
  return trailer->magic == kTrailerMagic && trailer->extradataSize >= 0 &&
         type.cbFormat >= *extraAt + static_cast<ULONG>(trailer->extradataSize);
}

}  // namespace

// Builds a new set of parameters that the caller owns and that shares no memory with the type.
// Null can also mean that an allocation failed.
CodecParametersPtr StreamTypeParameters(const AM_MEDIA_TYPE& type) {
  StreamTrailer trailer;
  ULONG extraAt = 0;
  if (!ReadTrailer(type, &trailer, &extraAt)) return nullptr;
  CodecParametersPtr parameters(avcodec_parameters_alloc());
  if (!parameters) return nullptr;
  FillParameters(trailer, parameters.get());
  if (trailer.extradataSize > 0) {
    // FFmpeg's bit readers may run past the end of the data, so it wants zeroed padding there. The
    // buffer must come from the av_malloc family because avcodec_parameters_free releases it.
    parameters->extradata = static_cast<std::uint8_t*>(
        av_mallocz(static_cast<std::size_t>(trailer.extradataSize) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (parameters->extradata == nullptr) return nullptr;
    std::memcpy(parameters->extradata, type.pbFormat + extraAt,
                static_cast<std::size_t>(trailer.extradataSize));
    // Set only once the buffer exists and is filled, so size and pointer agree on the early
    // returns as well.
    parameters->extradata_size = trailer.extradataSize;
  }
  return parameters;
}

int StreamTypeQuarterTurns(const AM_MEDIA_TYPE& type) {
  StreamTrailer trailer;
  ULONG extraAt = 0;
  if (!ReadTrailer(type, &trailer, &extraAt)) return 0;
  // A value outside 0 to 3 counts as no rotation, so callers can use the result without a range
  // check.
  return trailer.quarterTurns >= 0 && trailer.quarterTurns < 4 ? trailer.quarterTurns : 0;
}

int RawVideoStride(RawVideo kind, int width) {
  switch (kind) {
    case RawVideo::I420:
      // The stride of the luma plane only; RawVideoPlanes works out the chroma rows itself.
      return width;
    case RawVideo::YUY2:
      // Two pixels share 4 bytes, so an odd width is rounded up to a whole pair: 5 pixels take 12
      // bytes.
      return (width + 1) / 2 * 4;
    case RawVideo::RGB24:
      // Adding 3 and clearing the two low bits rounds up to a multiple of 4: 5 pixels are 15
      // bytes, padded to 16.
      return (width * 3 + 3) & ~3;
  }
  return 0;
}

long RawVideoFrameBytes(RawVideo kind, int width, int height) {
  if (kind == RawVideo::I420) {
    // Each chroma plane halves both sides, rounding up so that an odd last column or row keeps its
    // colour. 5x3 gives 15 + 2 * 3 * 2 = 27 bytes.
    return long(width) * height + 2L * ((width + 1) / 2) * ((height + 1) / 2);
  }
  return long(RawVideoStride(kind, width)) * height;
}

AVPixelFormat RawVideoPixelFormat(RawVideo kind) {
  switch (kind) {
    case RawVideo::I420:
      return AV_PIX_FMT_YUV420P;
    case RawVideo::YUY2:
      return AV_PIX_FMT_YUYV422;
    case RawVideo::RGB24:
      return AV_PIX_FMT_BGR24;  // B, G, R in memory
  }
  return AV_PIX_FMT_NONE;
}

YuvMatrix MatrixOf(AVColorSpace space, int width, int height) {
  switch (space) {
    case AVCOL_SPC_BT709:
      return YuvMatrix::Bt709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
      return YuvMatrix::Bt601;
    case AVCOL_SPC_SMPTE240M:
      return YuvMatrix::Smpte240m;
    default:
      // An unspecified or unlisted colour space is judged by size, and one side over the limit is
      // enough: 1024x576 is still BT.601, 1280x720 is BT.709.
      return width > 1024 || height > 576 ? YuvMatrix::Bt709 : YuvMatrix::Bt601;
  }
}

int SwsColourSpace(YuvMatrix matrix) {
  switch (matrix) {
    case YuvMatrix::Bt709:
      return SWS_CS_ITU709;
    case YuvMatrix::Smpte240m:
      return SWS_CS_SMPTE240M;
    default:
      return SWS_CS_ITU601;
  }
}

void SetSourceColours(SwsContext* scaler, const RawVideoFormat& format) {
  // RGB pictures have no YUV matrix or range to explain.
  if (format.kind == RawVideo::RGB24) return;
  // The output is set to full range. The last three values are neutral: brightness 0, contrast and
  // saturation 1.0 in 16.16 fixed point.
  sws_setColorspaceDetails(scaler, sws_getCoefficients(SwsColourSpace(format.matrix)),
                           format.fullRange ? 1 : 0, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                           1 << 16, 1 << 16);
}

namespace {

// The colour information of a VIDEOINFOHEADER2 (see DShow.h).
DWORD ColourFlags(const RawVideoFormat& format) {
  const DWORD siting =
      format.chromaCosited ? DXVA_ChromaSubsampling_MPEG2 : DXVA_ChromaSubsampling_MPEG1;
  const DWORD range = format.fullRange ? DXVA_NominalRange_0_255 : DXVA_NominalRange_16_235;
  DWORD matrix = DXVA_VideoTransferMatrix_BT601;
  if (format.matrix == YuvMatrix::Bt709) matrix = DXVA_VideoTransferMatrix_BT709;
  if (format.matrix == YuvMatrix::Smpte240m) matrix = DXVA_VideoTransferMatrix_SMPTE240M;
  // Siting takes bits 8 to 11, range 12 to 14, matrix 15 to 17, the places ReadColourFlags reads.
  // With the standard DXVA values, cosited limited-range BT.709 is 0x500 + 0x2000 + 0x8000, plus
  // the two flag bits in the low byte.
  return AMCONTROL_USED | AMCONTROL_COLORINFO_PRESENT | siting << 8 | range << 12 | matrix << 15;
}

void ReadColourFlags(DWORD flags, RawVideoFormat* format) {
  // Without this flag the upper bits mean nothing, so the format keeps its defaults.
  if ((flags & AMCONTROL_COLORINFO_PRESENT) == 0) return;
  const DWORD siting = (flags >> 8) & 0xF;
  // Bit 0x4 says that chroma is horizontally cosited; it is set in the MPEG-2 siting and clear in
  // the MPEG-1 one. Zero means unknown and leaves the default.
  if (siting != 0) format->chromaCosited = (siting & 0x4) != 0;
  // An unknown range counts as limited, the form the filters exchange.
  format->fullRange = ((flags >> 12) & 0x7) == DXVA_NominalRange_0_255;
  switch ((flags >> 15) & 0x7) {
    case DXVA_VideoTransferMatrix_BT709:
      format->matrix = YuvMatrix::Bt709;
      break;
    case DXVA_VideoTransferMatrix_BT601:
      format->matrix = YuvMatrix::Bt601;
      break;
    case DXVA_VideoTransferMatrix_SMPTE240M:
      format->matrix = YuvMatrix::Smpte240m;
      break;
    default:
      break;
  }
}

// A template because VIDEOINFOHEADER and VIDEOINFOHEADER2 are unrelated structs that share these
// field names.
template <typename Header>
void FillPictureHeader(const RawVideoFormat& format, long bytes, Header* header) {
  // Both tables are indexed by the value of RawVideo, as is kSubtypes in MakeRawVideoType.
  // Reordering or extending the enum means changing all three.
  static constexpr WORD kBits[] = {12, 16, 24};
  static constexpr DWORD kCompression[] = {0x30323449u, 0x32595559u, BI_RGB};
  const int index = static_cast<int>(format.kind);
  header->rcSource = RECT{0, 0, format.width, format.height};
  header->rcTarget = header->rcSource;
  header->AvgTimePerFrame = format.frameTime;
  header->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  header->bmiHeader.biWidth = format.width;
  header->bmiHeader.biHeight = format.height;  // RGB: bottom-up rows
  header->bmiHeader.biPlanes = 1;
  header->bmiHeader.biBitCount = kBits[index];
  header->bmiHeader.biCompression = kCompression[index];
  header->bmiHeader.biSizeImage = static_cast<DWORD>(bytes);
}

}  // namespace

void MakeRawVideoType(const RawVideoFormat& format, CMediaType* type) {
  *type = CMediaType(MEDIATYPE_Video);
  static constexpr GUID kSubtypes[] = {MEDIASUBTYPE_I420, MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB24};
  type->SetSubtype(kSubtypes[static_cast<int>(format.kind)]);
  type->bFixedSizeSamples = TRUE;
  type->bTemporalCompression = FALSE;
  const long bytes = RawVideoFrameBytes(format.kind, format.width, format.height);
  type->lSampleSize = static_cast<ULONG>(bytes);
  // Only VIDEOINFOHEADER2 has room for colour flags. With an unknown matrix the plain header is
  // used, so siting and range aren't passed on either.
  if (format.kind != RawVideo::RGB24 && format.matrix != YuvMatrix::Unknown) {
    type->SetFormatType(FORMAT_VideoInfo2);
    auto* header =
        reinterpret_cast<VIDEOINFOHEADER2*>(type->AllocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
    if (header == nullptr) return;
    FillPictureHeader(format, bytes, header);
    header->dwControlFlags = ColourFlags(format);
    return;
  }
  type->SetFormatType(FORMAT_VideoInfo);
  auto* header =
      reinterpret_cast<VIDEOINFOHEADER*>(type->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  if (header != nullptr) FillPictureHeader(format, bytes, header);
}

bool ParseRawVideoType(const AM_MEDIA_TYPE& type, RawVideoFormat* format) {
  if (!(type.majortype == MEDIATYPE_Video) || type.pbFormat == nullptr) return false;
  // Filled locally and copied out at the end, so the caller's format is untouched when the type is
  // refused.
  RawVideoFormat result;
  const BITMAPINFOHEADER* bitmap = nullptr;
  // The size is tested along with the format type, before the block is read as that header.
  if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    const auto* header = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
    bitmap = &header->bmiHeader;
    result.frameTime = header->AvgTimePerFrame;
  } else if (type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    const auto* header = reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat);
    bitmap = &header->bmiHeader;
    result.frameTime = header->AvgTimePerFrame;
    ReadColourFlags(header->dwControlFlags, &result);
  } else {
    return false;
  }
  if (type.subtype == MEDIASUBTYPE_I420) {
    result.kind = RawVideo::I420;
  } else if (type.subtype == MEDIASUBTYPE_YUY2) {
    result.kind = RawVideo::YUY2;
  } else if (type.subtype == MEDIASUBTYPE_RGB24) {
    result.kind = RawVideo::RGB24;
  } else {
    return false;
  }
  // The limit of 16384 a side keeps later size sums in range: the largest RGB24 frame is
  // 805,306,368 bytes, which fits a 32-bit long.
  result.width = bitmap->biWidth;
  result.height = bitmap->biHeight;
  // Top-down RGB (a negative height) is not produced here.
  if (result.width <= 0 || result.height <= 0 || result.width > 16384 || result.height > 16384) {
    return false;
  }
  *format = result;
  return true;
}

// The pointers point into the caller's buffer, which must hold RawVideoFrameBytes for this format
// and outlive their use.
void RawVideoPlanes(const RawVideoFormat& format, BYTE* buffer, std::uint8_t* data[4],
                    int linesize[4]) {
  // libswscale takes arrays of four planes, so the unused entries must be null and zero.
  for (int i = 0; i < 4; ++i) {
    data[i] = nullptr;
    linesize[i] = 0;
  }
  const int stride = RawVideoStride(format.kind, format.width);
  switch (format.kind) {
    case RawVideo::I420: {
      const int chromaWidth = (format.width + 1) / 2;
      const long lumaBytes = long(format.width) * format.height;
      const long chromaBytes = long(chromaWidth) * ((format.height + 1) / 2);
      data[0] = buffer;
      // The planes follow each other without gaps. For 4x2 luma takes 8 bytes and each chroma
      // plane 2, so they start at 8 and 10.
      data[1] = buffer + lumaBytes;
      data[2] = buffer + lumaBytes + chromaBytes;
      linesize[0] = format.width;
      linesize[1] = linesize[2] = chromaWidth;
      break;
    }
    case RawVideo::YUY2:
      data[0] = buffer;
      linesize[0] = stride;
      break;
    case RawVideo::RGB24:
      // The picture's top row is stored last, so the pointer starts there and the negative line
      // size walks back. For 5x3 the stride is 16: start at 32, then 16, then 0.
      data[0] = buffer + long(stride) * (format.height - 1);
      linesize[0] = -stride;
      break;
  }
}

bool IsRgbPixelFormat(int format) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
  if (descriptor == nullptr) return false;
  // Paletted formats count as RGB because their palette entries are RGB colours.
  return (descriptor->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) != 0;
}

void MakePcmType(const PcmFormat& format, CMediaType* type) {
  *type = CMediaType(MEDIATYPE_Audio);
  type->SetSubtype(MEDIASUBTYPE_PCM);
  type->SetFormatType(FORMAT_WaveFormatEx);
  type->bFixedSizeSamples = TRUE;
  type->bTemporalCompression = FALSE;
  // One sample is a 16-bit value for every channel: 4 bytes for stereo.
  type->lSampleSize = static_cast<ULONG>(format.channels * 2);
  auto* wave = reinterpret_cast<WAVEFORMATEX*>(type->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  if (wave == nullptr) return;
  wave->wFormatTag = WAVE_FORMAT_PCM;
  wave->nChannels = static_cast<WORD>(format.channels);
  wave->nSamplesPerSec = static_cast<DWORD>(format.sampleRate);
  wave->nBlockAlign = static_cast<WORD>(format.channels * 2);
  // Needs the two fields set above: 48,000 * 4 = 192,000 bytes per second for stereo.
  wave->nAvgBytesPerSec = wave->nSamplesPerSec * wave->nBlockAlign;
  wave->wBitsPerSample = 16;
  wave->cbSize = 0;
}

bool ParsePcmType(const AM_MEDIA_TYPE& type, PcmFormat* format) {
  if (!(type.majortype == MEDIATYPE_Audio) || !(type.formattype == FORMAT_WaveFormatEx) ||
      type.cbFormat < sizeof(WAVEFORMATEX) || type.pbFormat == nullptr) {
    return false;
  }
  WAVEFORMATEX wave;
  // Copied out, so the block's alignment doesn't matter.
  std::memcpy(&wave, type.pbFormat, sizeof wave);
  if ((wave.wFormatTag != WAVE_FORMAT_PCM && wave.wFormatTag != WAVE_FORMAT_EXTENSIBLE) ||
      wave.wBitsPerSample != 16 || wave.nChannels < 1 || wave.nChannels > 8 ||
      wave.nSamplesPerSec < 1000 || wave.nSamplesPerSec > 384000) {
    return false;
  }
  format->sampleRate = static_cast<int>(wave.nSamplesPerSec);
  format->channels = wave.nChannels;
  return true;
}

double StreamSeconds(const AVFormatContext* format, const AVStream* stream) {
  if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
    // Stream durations count in the stream's own time base, the file's in microseconds: 180,000 at
    // 1/90000 is 2 seconds.
    return static_cast<double>(stream->duration) * av_q2d(stream->time_base);
  }
  if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
    return static_cast<double>(format->duration) / AV_TIME_BASE;
  }
  return 0.0;
}

std::int64_t ToReferenceTime(std::int64_t timestamp, AVRational timeBase) {
  // AV_NOPTS_VALUE is an ordinary integer to av_rescale_q, which would turn it into a wrong but
  // plausible time.
  if (timestamp == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
  return av_rescale_q(timestamp, timeBase, kReferenceTimeBase);
}

std::string AvErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  // av_strerror writes a generic text for codes it doesn't know, so its result needn't be checked.
  av_strerror(error, text, sizeof text);
  return text;
}
