// The convert window among the program's windows, with the clip list that
// opens it: a working folder under a name users give their folders, clips put
// into the project directly or added through the clip list, and an encoder
// that the edge-case tests script in place of the linked library.
#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/Burnpubfunction.h"
#include "pipeline/HandleMovieThread.h"
#include "pipeline/KR_VideoDVDConvertProcessForm.h"
#include "tests/clips/ClipsFixture.h"
#include "tests/outside/OutsideFixtures.h"
#include "tests/pipeline/PipelineFixtures.h"

// Texts read as texts in test messages.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace converttest {

// Stands in for the encoder library: keeps the calls, answers D_GetInfo with
// `info`, and on D_Run does what `onRun` says with the clip's record and the
// window that is to receive WM_ENCODER_DONE.
class ScriptedEncoder : public EncoderLibrary {
 public:
  std::vector<std::string> calls;
  EncoderInfo info{};
  HWND window = 0;
  EncoderParams params{};
  std::function<void(const EncoderParams&, HWND)> onRun;

  void InitEncoderDLL(HWND w) override {
    window = w;
    calls.push_back("InitEncoderDLL");
  }
  void AdvSettings(const EncoderAdvValues&) override { calls.push_back("AdvSettings"); }
  void CreateParam(const EncoderParams& p) override {
    params = p;
    calls.push_back("CreateParam");
  }
  void BuildEncoder() override { calls.push_back("BuildEncoder"); }
  void BuildGraph() override { calls.push_back("BuildGraph"); }
  void InitCPU() override { calls.push_back("InitCPU"); }
  void SetStartEndTime(double, double) override { calls.push_back("SetStartEndTime"); }
  void Run() override {
    calls.push_back("Run");
    if (onRun) onRun(params, window);
  }
  void GetInfo(EncoderInfo* out) override { *out = info; }
  void Stop() override { calls.push_back("Stop"); }
  int Count(const std::string& call) const;
};

// Real elementary streams of a disc type, copied to where the encoder would
// write a clip's streams; the run then reports `done`.
std::function<void(const EncoderParams&, HWND)> WriteStreams(const outsidetest::Streams& streams,
                                                             LPARAM done = 888);

struct ConvertWindow : clipstest::ClipWindow {
  TKR_Video_DVD_Convert_Process_Form* convert = KR_Video_DVD_Convert_Process_Form;
  testsupport::TempDir workDir;
  std::string work = workDir / (outsidetest::kAwkwardName + " out/");
  ScriptedEncoder scripted;

  void TearDown() override;

  // A clip of the project as the probe would describe it.
  TKR_MovieImage* Put(const QString& path, double seconds, int width = 320, int height = 240);
  // The window set up by the clip list's convert route for the disc type,
  // with the working folder; with the scripted encoder when asked.
  void Prepare(int discType, bool scriptedEncoder);
  // Clicks Start and waits for the run to end; false when it does not.
  bool RunToEnd();
  QStringList LogLines() const;
  // Waits for every worker to end and handles what they posted.
  void SettleWorkers();
};

}  // namespace converttest
