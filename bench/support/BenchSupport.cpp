/*
 * Supports the encoder benchmarks: it sets up a scratch folder and a private copy of the program,
 * runs ffmpeg, reads CPU time and load, and drives one encoding through the library.
 * PrepareProgramFolder has to succeed before EncodeWithLibrary is used, since it sets the program
 * folder and registers both receivers. PalDvdRecord builds the record that EncodeWithLibrary
 * takes, and callers may change fields in between.
 */
#include "bench/support/BenchSupport.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/win32/Library.h"
#include "platform/win32/Messages.h"
#include "platform/win32/Process.h"

namespace fs = std::filesystem;

namespace bench {

namespace {

class DoneWindow : public MessageTarget {
 public:
  void Dispatch(TMessage& message) override {
    if (message.Msg == WM_ENCODER_DONE) result = message.LParam;
  }
  // 0 means that no message has arrived yet; EncodeWithLibrary waits until this is nonzero.
  LPARAM result = 0;
};

// Copies at most 255 characters and cuts a longer path. The last byte is not written, so the field
// must be zeroed beforehand, as PalDvdRecord does with its empty initializer.
void CopyPath(char (&field)[256], const std::string& path) {
  std::strncpy(field, path.c_str(), sizeof field - 1);
}

}  // namespace

fs::path MakeWorkFolder() {
  std::string pattern = (fs::temp_directory_path() / "lumora-bench-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so pattern then holds the real folder name.
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

bool PrepareProgramFolder(const char* argv0, const fs::path& copy) {
  // Two levels up, then down: build/bench/bench_quality gives build/program.
  const fs::path built = fs::path(argv0).parent_path().parent_path() / "program";
  std::error_code ec;
  fs::copy(built, copy, fs::copy_options::recursive, ec);
  if (ec) {
    std::fprintf(stderr, "cannot copy the program folder %s\n", built.c_str());
    return false;
  }
  setenv("LUMORA_PROGRAM_DIR", (copy.string() + "/").c_str(), 1);
  for (const char* file : {"audio.dll", "video.dll"}) {
    LoadedLibrary library(file);
    auto reg = library.Proc<HRESULT (*)()>("DllRegisterServer");
    if (reg == nullptr || reg() != S_OK) {
      std::fprintf(stderr, "cannot register %s\n", file);
      return false;
    }
  }
  return true;
}

bool RunFfmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-hide_banner", "-nostdin", "-v", "error", "-y"};
  all.insert(all.end(), args.begin(), args.end());
  ChildProcess child;
  // RUSAGE_CHILDREN counts a child only once it has been waited for, so Measure would miss
  // ffmpeg's CPU time without this wait.
  return child.Start("ffmpeg", all) && child.Wait() == 0;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  if (!(in >> one >> five >> fifteen)) return "unknown";
  return one + " " + five + " " + fifteen;
}

double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

EncoderParams PalDvdRecord(const std::string& clip, const std::string& audio,
                           const std::string& video, int engineMode) {
  EncoderParams p{};
  CopyPath(p.AudioPath, audio);
  CopyPath(p.VideoPath, video);
  CopyPath(p.SourcePath, clip);
  p.SampleRate = 48000;
  p.AudioBitRate = 192;
  p.AudioFormat = 3;
  p.MpegVersion = 2;
  p.Width = 720;
  p.Height = 576;
  p.VideoBitRate = 6000000;
  p.FrameRate = 25.0f;
  // 576 - 4 - 4 leaves 568 picture lines, which must agree with kArea and the ffmpeg scale and pad
  // in QualityBench.cpp.
  p.VerticalMarginA = p.VerticalMarginB = 4;
  p.Constant836 = 16;
  p.Constant840 = p.Constant844 = 128;
  p.EngineMode = engineMode;
  p.Constant852 = 1;
  return p;
}

LPARAM EncodeWithLibrary(const EncoderParams& record) {
  DoneWindow window;
  D_InitEncoderDLL(window.Handle());
  D_AdvSettings(Aspect4x3, 18, 0, 1, 0, 0, 0);
  D_CreateParam(record);
  D_BuildEncoder();
  D_BuildGraph();
  D_InitCPU();
  D_SetStartEndTime(0.0, 0.0);
  D_Run(0);
  // Sleeps until the library's message arrives.
  while (window.result == 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  D_Stop();
  return window.result;
}

}  // namespace bench
