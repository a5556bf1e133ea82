#include "outside/encoder/EncodeSettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace encoder {

namespace {

// Limits that keep the streams within what DVD, SVCD and VCD players (and the
// multiplexing and imaging tools) accept: peak video rate and the video
// buffer size of the decoder model, in bits.
constexpr std::int64_t kDvdMaxRate = 9000000;
constexpr std::int64_t kSvcdMaxRate = 2400000;
constexpr std::int64_t kVcdRate = 1150000;
constexpr int kMpeg2VbvBits = 224 * 1024 * 8;
constexpr int kVcdVbvBits = 40 * 1024 * 8;
// The multiplexer lets the decoder start once it has sent about half of its
// own video buffer: 0.10 s (NTSC) or 0.12 s (PAL) of a DVD, a third of a
// second of an SVCD, 0.2 s of a VCD. The first pictures may not need more
// than arrives by then at the stream's peak rate, less what the sound and the
// packet headers take meanwhile; a buffer assumed fuller at the start makes
// a first picture that comes too late ("under-runs"). Milliseconds.
constexpr int kDvdStartMs = 90;
constexpr int kSvcdStartMs = 300;
constexpr int kVcdStartMs = 180;

bool CopyText(const char (&field)[256], std::string* out) {
  const std::size_t length = strnlen(field, sizeof field);
  if (length == 0 || length == sizeof field) return false;
  out->assign(field, length);
  return true;
}

bool Fail(std::string* error, const char* reason) {
  if (error != nullptr) *error = reason;
  return false;
}

bool PickDisc(const EncoderParams& params, EncodeSettings* s, std::string* error) {
  if (params.MpegVersion == 2 && params.Width == 720)
    s->disc = DiscKind::Dvd;
  else if (params.MpegVersion == 2 && params.Width == 480)
    s->disc = DiscKind::Svcd;
  else if (params.MpegVersion == 1 && params.Width == 352)
    s->disc = DiscKind::Vcd;
  else
    return Fail(error, "no disc type has this MPEG version and frame width");
  s->mpeg1 = s->disc == DiscKind::Vcd;
  s->width = params.Width;
  s->height = params.Height;

  const bool pal = std::fabs(params.FrameRate - 25.0f) < 0.01f;
  const bool ntsc = std::fabs(params.FrameRate - 29.97f) < 0.01f;
  if (!pal && !ntsc) return Fail(error, "the frame rate is neither 25 nor 29.97");
  const int lines = s->disc == DiscKind::Vcd ? (pal ? 288 : 240) : (pal ? 576 : 480);
  if (params.Height != lines) return Fail(error, "the frame height does not fit the frame rate");
  s->frameRate = pal ? AVRational{25, 1} : AVRational{30000, 1001};
  s->gopSize = pal ? 15 : 18;
  return true;
}

bool PickVideoRates(const EncoderParams& params, EncodeSettings* s, std::string* error) {
  if (params.VideoBitRate <= 0) return Fail(error, "no video bit rate");
  s->vbvBufferBits = kMpeg2VbvBits;
  switch (s->disc) {
    case DiscKind::Dvd:
      s->maxBitRate = kDvdMaxRate;
      break;
    case DiscKind::Svcd:
      s->maxBitRate = kSvcdMaxRate;
      s->svcdScanOffset = true;
      break;
    case DiscKind::Vcd:
      // A VCD carries video at one constant rate.
      s->maxBitRate = kVcdRate;
      s->minBitRate = kVcdRate;
      s->vbvBufferBits = kVcdVbvBits;
      break;
  }
  s->videoBitRate = std::min<std::int64_t>(params.VideoBitRate, s->maxBitRate);
  if (s->disc == DiscKind::Vcd) s->videoBitRate = kVcdRate;
  const int startMs = s->disc == DiscKind::Dvd    ? kDvdStartMs
                      : s->disc == DiscKind::Svcd ? kSvcdStartMs
                                                  : kVcdStartMs;
  s->vbvStartBits = static_cast<int>(s->maxBitRate * startMs / 1000);
  // Engine modes: 2 prefers picture quality, 3 speed, 4 speed and a smaller
  // stream (a quarter less average rate where the rate is variable).
  // Bidirectional pictures cost time; the low rates of SVCD and VCD need
  // them always, a DVD's rate only where quality comes first. Where quality
  // comes first, MPEG-2 also keeps each block's mean at 10 bits, which
  // smooths the steps of dark, flat scenes for a few more bits (the stream
  // writer goes back to 8 bits for a clip too hard for its rate). Slow
  // rate-distortion macroblock decisions are not used for video: at equal
  // size they gained nothing measurable and cost a quarter more time.
  const bool quality = params.EngineMode == 2;
  s->maxBFrames = quality || s->disc != DiscKind::Dvd ? 2 : 0;
  s->intraDcBits = quality && !s->mpeg1 ? 10 : 8;
  if (params.EngineMode == 4 && s->disc != DiscKind::Vcd) s->videoBitRate = s->videoBitRate * 3 / 4;
  return true;
}

bool PickAudio(const EncoderParams& params, EncodeSettings* s, std::string* error) {
  s->ac3 = params.AudioFormat == 3;
  if (params.AudioFormat != 3 && params.AudioFormat != 1)
    return Fail(error, "unknown audio format");
  // AC-3 belongs to DVD at 48 kHz; layer II to SVCD and VCD at 44.1 kHz.
  if (s->ac3 != (s->disc == DiscKind::Dvd))
    return Fail(error, "audio format does not fit the disc");
  const int rate = s->ac3 ? 48000 : 44100;
  if (params.SampleRate != rate) return Fail(error, "audio sample rate does not fit the disc");
  if (params.AudioBitRate < 32 || params.AudioBitRate > (s->ac3 ? 640 : 384)) {
    return Fail(error, "audio bit rate out of range");
  }
  s->sampleRate = rate;
  s->audioBitRate = params.AudioBitRate * 1000;
  return true;
}

}  // namespace

VideoBufferLimits BufferLimits(const EncodeSettings& settings) {
  VideoBufferLimits limits;
  limits.rate = settings.maxBitRate;
  limits.size = settings.vbvBufferBits;
  limits.start = settings.vbvStartBits > 0 ? settings.vbvStartBits : settings.vbvBufferBits * 3 / 4;
  limits.constantRate = settings.minBitRate > 0 && settings.minBitRate == settings.maxBitRate;
  limits.frameRate = settings.frameRate;
  return limits;
}

// Waking the coding threads for every picture costs processor time, more
// the more threads there are: on a 720p clip one thread took a tenth less
// than four for the same stream. A source larger than the disc's frame
// takes longer to decode and scale than its pictures take to code, so one
// thread keeps up and the clip is done as soon. A smaller source decodes
// quickly and the coding sets the pace: two threads, which code a 40 s
// PAL MPEG-2 clip in 1.6 s against 1.4 s with four, for 5% less processor
// time.
int CodingThreads(const EncodeSettings& settings, int cores, int sourceWidth, int sourceHeight) {
  constexpr int kThreadsForSmallSources = 2;
  const std::int64_t source = std::int64_t{sourceWidth} * sourceHeight;
  if (source > std::int64_t{settings.width} * settings.height) return 1;
  return std::clamp(std::min(cores, kThreadsForSmallSources), 1, std::max(1, settings.slices));
}

PictureArea AreaInsideMargins(int width, int height, int top, int bottom, int left, int right) {
  auto span = [](int size, int before, int after, int* offset, int* length) {
    const int limit = std::max(0, (size - 16) / 2);
    before = std::clamp(before, 0, limit) & ~1;
    after = std::clamp(after, 0, limit) & ~1;
    *offset = before;
    *length = size - before - after;
  };
  PictureArea area;
  span(width, left, right, &area.x, &area.width);
  span(height, top, bottom, &area.y, &area.height);
  return area;
}

std::optional<EncodeSettings> SettingsFromRecord(const EncoderParams& params, int aspectIndex,
                                                 std::string* error) {
  EncodeSettings s;
  if (!CopyText(params.SourcePath, &s.sourcePath) || !CopyText(params.AudioPath, &s.audioPath) ||
      !CopyText(params.VideoPath, &s.videoPath)) {
    Fail(error, "a path is empty or does not end within its field");
    return std::nullopt;
  }
  if (!PickDisc(params, &s, error) || !PickVideoRates(params, &s, error) ||
      !PickAudio(params, &s, error)) {
    return std::nullopt;
  }
  // The 1:1 ratio keeps the frame's own shape; discs show it as 4:3.
  s.displayAspect = aspectIndex == Aspect16x9 ? AVRational{16, 9} : AVRational{4, 3};
  s.picture = AreaInsideMargins(s.width, s.height, params.VerticalMarginA, params.VerticalMarginB,
                                params.HorizontalMarginA, params.HorizontalMarginB);
  return s;
}

}  // namespace encoder
