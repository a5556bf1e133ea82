// The MPEG encoder library ZUVIVIREZED.DLL, as the program links it.
//
// One clip at a time becomes an audio and a video elementary stream for a
// DVD, SVCD or VCD. The caller sets the library up on its GUI thread in a
// fixed order (D_InitEncoderDLL, D_AdvSettings, D_CreateParam,
// D_BuildEncoder, D_BuildGraph, D_InitCPU, D_SetStartEndTime, D_Run); the
// encoding then runs on the library's own threads and ends with one
// WM_ENCODER_DONE posted to the window given to D_InitEncoderDLL. A run that
// the caller ends with D_Stop posts nothing. MPEG2StillEncode turns one menu
// picture into a short still-menu program stream.
//
// The records below are passed by value or filled through a pointer, so their
// layouts are fixed to the byte (checked at compile time).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32/Library.h"
#include "platform/win32/Win32Types.h"

// Posted to the window of D_InitEncoderDLL when a clip ends.
constexpr UINT WM_ENCODER_DONE = 41657;

// lParam values of WM_ENCODER_DONE.
constexpr LPARAM ENCODER_FAILED = 887;      // nothing usable was written
constexpr LPARAM ENCODER_DONE_WHOLE = 888;  // the whole clip was encoded
constexpr LPARAM ENCODER_DONE_RANGE = 889;  // the set start..end range was encoded

// The parameter record of one clip: 868 bytes, little-endian, no gaps. Text
// fields are NUL-terminated 8-bit strings. Fields without a name in the
// caller's terms carry fixed values the library does not read.
struct EncoderParams {
  char AudioPath[256];
  char VideoPath[256];
  std::int32_t SampleRate;    // Hz
  std::int32_t AudioBitRate;  // kbit/s
  char SourcePath[256];
  std::int32_t Reserved776;
  std::int32_t AudioFormat;  // 3 AC-3, 1 MPEG audio layer II
  std::int32_t MpegVersion;  // 2 or 1
  std::int32_t Width;
  std::int32_t Height;
  std::int32_t VideoBitRate;  // bit/s
  float FrameRate;            // 25.0 or 29.97
  std::int32_t Reserved804[4];
  std::int32_t VerticalMarginA;    // black rows above the picture
  std::int32_t VerticalMarginB;    // black rows below the picture
  std::int32_t HorizontalMarginA;  // black columns left of the picture
  std::int32_t HorizontalMarginB;  // black columns right of the picture
  std::int32_t Constant836;        // 16
  std::int32_t Constant840;        // 128
  std::int32_t Constant844;        // 128
  std::int32_t EngineMode;         // 2 quality, 3 speed, 4 speed and size
  std::int32_t Constant852;        // 1
  std::int32_t Reserved856[3];
};

static_assert(sizeof(EncoderParams) == 868);
static_assert(offsetof(EncoderParams, AudioPath) == 0);
static_assert(offsetof(EncoderParams, VideoPath) == 256);
static_assert(offsetof(EncoderParams, SampleRate) == 512);
static_assert(offsetof(EncoderParams, AudioBitRate) == 516);
static_assert(offsetof(EncoderParams, SourcePath) == 520);
static_assert(offsetof(EncoderParams, Reserved776) == 776);
static_assert(offsetof(EncoderParams, AudioFormat) == 780);
static_assert(offsetof(EncoderParams, MpegVersion) == 784);
static_assert(offsetof(EncoderParams, Width) == 788);
static_assert(offsetof(EncoderParams, Height) == 792);
static_assert(offsetof(EncoderParams, VideoBitRate) == 796);
static_assert(offsetof(EncoderParams, FrameRate) == 800);
static_assert(offsetof(EncoderParams, Reserved804) == 804);
static_assert(offsetof(EncoderParams, VerticalMarginA) == 820);
static_assert(offsetof(EncoderParams, VerticalMarginB) == 824);
static_assert(offsetof(EncoderParams, HorizontalMarginA) == 828);
static_assert(offsetof(EncoderParams, HorizontalMarginB) == 832);
static_assert(offsetof(EncoderParams, Constant836) == 836);
static_assert(offsetof(EncoderParams, Constant840) == 840);
static_assert(offsetof(EncoderParams, Constant844) == 844);
static_assert(offsetof(EncoderParams, EngineMode) == 848);
static_assert(offsetof(EncoderParams, Constant852) == 852);
static_assert(offsetof(EncoderParams, Reserved856) == 856);

// Progress of the running clip, filled by D_GetInfo: 32 bytes.
struct EncoderInfo {
  double Seconds;         // seconds of the clip encoded so far
  float FramesPerSecond;  // encoding speed
  std::int32_t Reserved12;
  std::int32_t Frame;  // frames encoded so far
  std::int32_t Reserved20[3];
};

static_assert(sizeof(EncoderInfo) == 32);
static_assert(offsetof(EncoderInfo, Seconds) == 0);
static_assert(offsetof(EncoderInfo, FramesPerSecond) == 8);
static_assert(offsetof(EncoderInfo, Frame) == 16);

// Image ratio of the clip, the first value of D_AdvSettings.
enum EncoderAspect : std::int32_t { AspectSquare = 0, Aspect4x3 = 1, Aspect16x9 = 2 };

// Every entry point returns 1 when it did its part and 0 otherwise; callers
// may ignore the results, since the outcome of a run arrives with
// WM_ENCODER_DONE.

// The window that receives WM_ENCODER_DONE. Ends a run still going without a
// message (the caller has moved on).
LUMORA_EXPORT std::int32_t D_InitEncoderDLL(HWND window);
// Image ratio and six values of fixed meaning for the next build.
LUMORA_EXPORT std::int32_t D_AdvSettings(std::int32_t aspect, std::int32_t a, std::int32_t b,
                                         std::int32_t c, std::int32_t d, std::int32_t e,
                                         std::int32_t f);
// The clip's record, stored for the next build.
LUMORA_EXPORT std::int32_t D_CreateParam(EncoderParams params);
// Checks the stored settings and prepares the encoders' configuration.
LUMORA_EXPORT std::int32_t D_BuildEncoder();
// Opens the clip in a filter graph ending in the audio and video receivers.
LUMORA_EXPORT std::int32_t D_BuildGraph();
// Counts the cores the encoder may use; each run takes what its clip needs.
LUMORA_EXPORT std::int32_t D_InitCPU();
// The range in seconds of the source; 0 and 0 mean the whole file.
LUMORA_EXPORT std::int32_t D_SetStartEndTime(double start, double end);
// Starts the encoding and returns at once. The argument is not used.
LUMORA_EXPORT std::int32_t D_Run(std::int32_t value);
// Fills the record with the progress of the current or last run; callable at
// any time from the caller's thread. Once WM_ENCODER_DONE has come with 888
// or 889, Seconds is the length of the streams written. That is the set
// range (or the file's length as the source reports it), unless the file's
// pictures and sound both end more than a quarter second earlier (a file
// cut short, whose header still states its whole length): the streams then
// end where the data does, and Seconds says where. A caller that compares
// Seconds with the length it asked for learns where such a clip really ends.
LUMORA_EXPORT std::int32_t D_GetInfo(EncoderInfo* info);
// Ends a running encoding promptly and removes its partial streams. Nothing
// is posted for that run once it returns.
LUMORA_EXPORT std::int32_t D_Stop();
// Why the last run posted 887, in words for the user ("cannot create
// <file>: No space left on device", "the file cannot be opened"): copied
// with its closing NUL into buffer, cut to size - 1 bytes. Returns the
// reason's whole length; 0 (and an empty text) when the last run did not
// fail. Callable once WM_ENCODER_DONE has come.
LUMORA_EXPORT std::int32_t D_GetLastError(char* buffer, std::int32_t size);

// Encodes one 24-bit picture (rows from the top, blue-green-red, width x 3
// bytes each, no gaps) of 720 x 576 (standard 2, PAL) or 720 x 480
// (standard 1, NTSC) into a short 4:3 MPEG-2 program stream for a DVD still
// menu. Returns when the file is written: 1, or 0 with no file left behind.
LUMORA_EXPORT std::int32_t MPEG2StillEncode(const unsigned char* rows, std::int32_t kind,
                                            std::int32_t standard, const char* outputPath);
