// The encoder library scripted for tests of the pipeline's runs and
// windows, and what a run of it may do: write real elementary streams
// where the encoder would and report the clip's end.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "pipeline/PipelineRun.h"
#include "platform/win32/Messages.h"
#include "tests/outside/OutsideFixtures.h"

namespace pipelinetest {

// Stands in for the encoder library: keeps the calls, answers D_GetInfo with
// `info`, and on D_Run does what `onRun` says with the clip's record and the
// address that is to receive WM_ENCODER_DONE.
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
  // What the library says of a failed clip.
  QString failure;
  QString LastError() override { return failure; }
  int Count(const std::string& call) const;
};

// Real elementary streams of a disc type, copied to where the encoder would
// write a clip's streams; the run then reports `done`.
std::function<void(const EncoderParams&, HWND)> WriteStreams(const outsidetest::Streams& streams,
                                                             LPARAM done = 888);

// A run driven by the scripted encoder, on a file system with room for any
// run.
void ScriptRun(PipelineRun& run, ScriptedEncoder& encoder);

}  // namespace pipelinetest
