// The clip-encoding steps that both pipeline windows run for every clip:
// the per-disc-type values, the names of a clip's files, the encoder's
// records filled for a clip (frame size, rates, letterbox margins), the
// range to encode and the set-up sequence of the encoder library.
//
// Each window keeps its own records; the code that fills them and drives the
// library lives here once.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

#include "core/DiscFiles.h"
#include "core/DiscType.h"
#include "core/KR_MovieImage.h"
#include "outside/encoder/EncoderDll.h"

// What a disc type asks of the encoder and of the working folder.
struct DiscTypeValues {
  int Width;
  int HeightPal;
  int HeightNtsc;
  int VideoBitRate;  // bit/s
  int AudioBitRate;  // kbit/s
  int MpegVersion;
  int AudioFormat;  // 3 AC-3, 1 MPEG audio
  int SampleRate;   // Hz
  int MegabytesPerMinute;
  int CapacityMB;
};

const DiscTypeValues& DiscValues(DiscType disc);

// Names every clip of the project as ClipOutputName does, replacing the
// names the clip list showed.
void AssignOutputNames(const QString& prefix, DiscType disc);

// Black rows above and below and columns left and right of the picture.
struct LetterboxMargins {
  int VerticalA = 0;
  int VerticalB = 0;
  int HorizontalA = 0;
  int HorizontalB = 0;
  bool operator==(const LetterboxMargins&) const = default;
};
// The margins that keep a clip of w x h with the image ratio aspectIndex
// (0 1:1, 1 4:3, 2 16:9) in shape on a W x H frame. Without letterbox the
// picture fills the frame; otherwise the rows above and below are never
// fewer than 4.
LetterboxMargins LetterboxRule(int W, int H, int w, int h, bool letterbox, int aspectIndex);

// The seven values handed to D_AdvSettings: the image ratio and six values
// of fixed meaning.
using EncoderAdvValues = std::array<std::int32_t, 7>;

// What a window's controls say for the encoding of its clips.
struct EncodeSetup {
  DiscType Disc = DiscType::Dvd;
  bool Pal = true;
  int EngineIndex = 0;  // item of the window's engine box
  QString WorkFolder;   // ends in "/"
};

// Fills the records for the clip and deletes stream files left under its
// names by an earlier run, so that a later check sees only what this
// encoding writes. False, with nothing deleted and the records unchanged,
// when a path does not fit its 256-byte field: a path is never cut.
bool FillEncoderParams(const MovieClipData& clip, const EncodeSetup& setup, EncoderParams& params,
                       EncoderAdvValues& adv);

// The range handed to D_SetStartEndTime: the clip's begin and end points
// when it can seek and they differ from the whole clip, else 0 and 0 (the
// whole file).
struct EncoderRange {
  double Start = 0;
  double End = 0;
};
EncoderRange ClipRange(const MovieClipData& clip);

// The encoder library's entry points as the windows call them. The program
// uses the linked library; tests put in one that scripts the library's
// answers.
class EncoderLibrary {
 public:
  virtual ~EncoderLibrary() = default;
  virtual void InitEncoderDLL(HWND window);
  virtual void AdvSettings(const EncoderAdvValues& values);
  virtual void CreateParam(const EncoderParams& params);
  virtual void BuildEncoder();
  virtual void BuildGraph();
  virtual void InitCPU();
  virtual void SetStartEndTime(double start, double end);
  virtual void Run();
  virtual void GetInfo(EncoderInfo* info);
  virtual void Stop();
  // Why the last clip failed, in the library's words; empty when unknown.
  virtual QString LastError();
};
// The linked library; it keeps no state of its own.
EncoderLibrary& LinkedEncoder();

// D_AdvSettings with the seven values.
void ApplyAdvSettings(EncoderLibrary& encoder, const EncoderAdvValues& adv);

// Sets the library up for the clip: D_InitEncoderDLL with the window that
// is to receive WM_ENCODER_DONE, the records filled, D_AdvSettings,
// D_CreateParam, D_BuildEncoder, D_BuildGraph and D_InitCPU, in this order.
// False, with nothing called, when the clip's paths do not fit the record.
bool SetUpClipEncoder(EncoderLibrary& encoder, HWND window, const MovieClipData& clip,
                      const EncodeSetup& setup, EncoderParams& params, EncoderAdvValues& adv);
// D_SetStartEndTime with the clip's range.
void SetClipRange(EncoderLibrary& encoder, const MovieClipData& clip);
