#include "pipeline/ClipEncoding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "core/Burnpubfunction.h"
#include "core/Kr_pubfunction.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Numeric.h"

namespace {

// By DiscType: DVD, SVCD, VCD.
constexpr DiscTypeValues kDiscValues[3] = {
    {720, 576, 480, 6000000, 192, 2, 3, 48000, 30, 4300},
    {480, 576, 480, 2040000, 224, 2, 1, 44100, 22, 600},
    {352, 288, 240, 1150000, 224, 1, 1, 44100, 13, 600},
};

constexpr std::size_t kPathField = 256;

// The clip's path as the record's 8-bit text; false when it does not fit
// the field with its closing NUL.
bool FitsField(const QString& path) { return path.toUtf8().size() < qsizetype(kPathField); }

void CopyPath(char (&field)[kPathField], const QString& path) {
  const QByteArray bytes = path.toUtf8();
  std::memset(field, 0, kPathField);
  std::memcpy(field, bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The letterbox rule works as the encoder's makers defined it: the ratios D,
// T, S, sx and sy are single-precision values, and every expression that
// uses them is evaluated in extended precision from those values.
using Extended = long double;

int Trunc(Extended value) { return ClampToInt(static_cast<double>(value)); }

struct Padding {
  int vertical = 0;
  int horizontal = 0;
};

// The padding that fits the clip into the frame as if the frame's pixels
// were square, then makes up for their shape on a screen of ratio D: where
// the frame is narrower than D (T <= D, every PAL frame) a pixel shows wider
// than tall and the picture loses columns; where it is wider (T > D: an
// NTSC DVD or VCD frame shown at 4:3) a pixel shows taller than wide and the
// picture loses rows. Either way the picture shrinks by B against the side
// it keeps whole. A clip that pads the side that shrinks shrinks its picture
// there, not its padding: scaling the padding instead left a 16:9 clip 396
// rows tall on a 4:3 NTSC DVD (360 keep its shape) and a 4:3 clip 626
// columns wide on a 16:9 one (540 do).
Padding RatioPadding(int W, int H, int w, int h, float D) {
  const float T = static_cast<float>(Extended(W) / H);
  const float S = static_cast<float>(Extended(w) / h);
  Padding pad;
  const bool wide = S > T;
  if (wide)
    pad.vertical = H - (h * W) / w;
  else
    pad.horizontal = W - (w * H) / h;
  if (T > D) {
    if (wide) {
      const int B = Trunc(Extended(W) / D);
      pad.vertical = H - ((H - pad.vertical) * H) / B;
    } else {
      const int B = Trunc(Extended(H) * D);
      pad.vertical = pad.vertical + H - (H * B) / W;
    }
  } else if (!wide) {
    const int B = Trunc(Extended(H) * D);
    pad.horizontal = W - ((W - pad.horizontal) * W) / B;
  } else {
    const int B = Trunc(Extended(W) / D);
    pad.horizontal = pad.horizontal + W - (W * B) / H;
  }
  return pad;
}

LetterboxMargins MarginsFromPadding(int W, int H, const Padding& pad) {
  LetterboxMargins m;
  if (pad.horizontal != 0 && pad.vertical != 0) {
    // Padding on both sides: scale the picture up until one pair goes.
    const int iw = W - pad.horizontal;
    const int ih = H - pad.vertical;
    const float sx = static_cast<float>(Extended(W) / iw);
    const float sy = static_cast<float>(Extended(H) / ih);
    if (sx < sy)
      m.VerticalA = m.VerticalB = Trunc((H - Extended(ih) * sx) * Extended(0.5));
    else
      m.HorizontalA = m.HorizontalB = Trunc((W - Extended(iw) * sy) * Extended(0.5));
  } else {
    m.VerticalA = m.VerticalB = pad.vertical / 2;
    m.HorizontalA = m.HorizontalB = pad.horizontal / 2;
  }
  return m;
}

// The clip's width in square pixels, its shape as it shows: a PAL or NTSC
// recording's stored pixels are narrower or wider than tall, and the rule
// takes a clip's shape from its width and height.
int ShownWidth(const MovieClipData& clip) {
  if (clip.VideoWidth <= 0 || !(clip.PixelAspect > 0.0)) return clip.VideoWidth;
  return std::max(1, ClampToInt(std::round(clip.VideoWidth * clip.PixelAspect)));
}

}  // namespace

const DiscTypeValues& DiscValues(DiscType disc) { return kDiscValues[static_cast<int>(disc)]; }

void AssignOutputNames(const QString& prefix, DiscType disc) {
  for (int i = 0; i < MyMovieImage.Count(); ++i)
    if (TKR_MovieImage* clip = MyMovieImage[i]) clip->OutputName = ClipOutputName(prefix, i, disc);
}

LetterboxMargins LetterboxRule(int W, int H, int w, int h, bool letterbox, int aspectIndex) {
  LetterboxMargins m;
  if (w == 0 || h == 0 || W <= 0 || H <= 0) {
    m.VerticalA = m.VerticalB = 4;
    return m;
  }
  if (!letterbox) return m;
  if (aspectIndex != 1 && aspectIndex != 2) {
    m.VerticalA = m.VerticalB = 4;
    return m;
  }
  const float D = aspectIndex == 1 ? 4.0f / 3.0f : 16.0f / 9.0f;
  m = MarginsFromPadding(W, H, RatioPadding(W, H, w, h, D));
  m.VerticalA = std::max(m.VerticalA, 4);
  m.VerticalB = std::max(m.VerticalB, 4);
  m.HorizontalA = std::max(m.HorizontalA, 0);
  m.HorizontalB = std::max(m.HorizontalB, 0);
  return m;
}

bool FillEncoderParams(const MovieClipData& clip, const EncodeSetup& setup, EncoderParams& params,
                       EncoderAdvValues& adv) {
  const ClipFiles files = ClipFileNames(setup.WorkFolder, clip.OutputName, setup.Disc);
  if (!FitsField(files.Audio) || !FitsField(files.Video) || !FitsField(clip.FileName)) return false;
  for (const QString& stream : {files.Audio, files.Video})
    if (FileExists(stream.toStdString())) DeleteFile(stream.toStdString());

  const DiscTypeValues& v = DiscValues(setup.Disc);
  CopyPath(params.AudioPath, files.Audio);
  CopyPath(params.VideoPath, files.Video);
  CopyPath(params.SourcePath, clip.FileName);
  params.SampleRate = v.SampleRate;
  params.AudioBitRate = v.AudioBitRate;
  params.Reserved776 = 0;
  params.AudioFormat = v.AudioFormat;
  params.MpegVersion = v.MpegVersion;
  params.Width = v.Width;
  params.Height = setup.Pal ? v.HeightPal : v.HeightNtsc;
  params.VideoBitRate = v.VideoBitRate;
  params.FrameRate = setup.Pal ? 25.0f : 29.97f;
  std::memset(params.Reserved804, 0, sizeof params.Reserved804);
  params.Constant836 = 16;
  params.Constant840 = 128;
  params.Constant844 = 128;
  params.EngineMode = setup.EngineIndex + 2;
  params.Constant852 = 1;
  std::memset(params.Reserved856, 0, sizeof params.Reserved856);

  adv = {clip.AspectIndex, 18, 0, 1, 0, 0, 0};
  const LetterboxMargins m = LetterboxRule(params.Width, params.Height, ShownWidth(clip),
                                           clip.VideoHeight, clip.Letterbox, clip.AspectIndex);
  params.VerticalMarginA = m.VerticalA;
  params.VerticalMarginB = m.VerticalB;
  params.HorizontalMarginA = m.HorizontalA;
  params.HorizontalMarginB = m.HorizontalB;
  return true;
}

EncoderRange ClipRange(const MovieClipData& clip) {
  const bool wholeClip =
      clip.EndTime == static_cast<double>(ClampToInt(clip.VideoLength)) && clip.StartTime == 0;
  if (clip.Seekable && !wholeClip) return {clip.StartTime, clip.EndTime};
  return {0, 0};
}

void EncoderLibrary::InitEncoderDLL(HWND window) { D_InitEncoderDLL(window); }
void EncoderLibrary::AdvSettings(const EncoderAdvValues& v) {
  D_AdvSettings(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
}
void EncoderLibrary::CreateParam(const EncoderParams& params) { D_CreateParam(params); }
void EncoderLibrary::BuildEncoder() { D_BuildEncoder(); }
void EncoderLibrary::BuildGraph() { D_BuildGraph(); }
void EncoderLibrary::InitCPU() { D_InitCPU(); }
void EncoderLibrary::SetStartEndTime(double start, double end) { D_SetStartEndTime(start, end); }
// The library does not read the value it is started with.
void EncoderLibrary::Run() { D_Run(1); }
void EncoderLibrary::GetInfo(EncoderInfo* info) { D_GetInfo(info); }
void EncoderLibrary::Stop() { D_Stop(); }
QString EncoderLibrary::LastError() {
  std::array<char, 1024> reason{};
  D_GetLastError(reason.data(), static_cast<std::int32_t>(reason.size()));
  return QString::fromUtf8(reason.data());
}

EncoderLibrary& LinkedEncoder() {
  static EncoderLibrary linked;
  return linked;
}

void ApplyAdvSettings(EncoderLibrary& encoder, const EncoderAdvValues& adv) {
  encoder.AdvSettings(adv);
}

bool SetUpClipEncoder(EncoderLibrary& encoder, HWND window, const MovieClipData& clip,
                      const EncodeSetup& setup, EncoderParams& params, EncoderAdvValues& adv) {
  if (!FillEncoderParams(clip, setup, params, adv)) return false;
  encoder.InitEncoderDLL(window);
  ApplyAdvSettings(encoder, adv);
  encoder.CreateParam(params);
  encoder.BuildEncoder();
  encoder.BuildGraph();
  encoder.InitCPU();
  return true;
}

void SetClipRange(EncoderLibrary& encoder, const MovieClipData& clip) {
  const EncoderRange range = ClipRange(clip);
  encoder.SetStartEndTime(range.Start, range.End);
}
