// Encoding speed: a 60-second 1280x720 H.264/AAC clip made with the ffmpeg
// command, encoded for a PAL DVD by the encoder library (through the filter
// graph and the receivers, as the pipeline runs it) and by
// "ffmpeg -target pal-dvd" on the same file. Prints both wall times and
// their ratio; the library should take at most 1.10 times as long.
//
// Usage: bench_encode [engine mode 2|3|4, default 3] [rounds, default 1]
// With several rounds the two encoders take turns and the fastest run of
// each counts, which keeps other load on the machine out of the ratio.
#include <sys/resource.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "outside/encoder/EncoderDll.h"
#include "platform/win32/Library.h"
#include "platform/win32/Messages.h"
#include "platform/win32/Process.h"

namespace fs = std::filesystem;

namespace {

constexpr double kTargetRatio = 1.10;

class DoneWindow : public MessageTarget {
 public:
  void Dispatch(TMessage& message) override {
    if (message.Msg == WM_ENCODER_DONE) result = message.LParam;
  }
  LPARAM result = 0;
};

bool RunFfmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-hide_banner", "-nostdin", "-v", "error", "-y"};
  all.insert(all.end(), args.begin(), args.end());
  ChildProcess child;
  return child.Start("ffmpeg", all) && child.Wait() == 0;
}

struct Cost {
  double wall = 0.0;
  double cpu = 0.0;  // user and system time of the process or of its children
};

double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

template <typename F>
Cost Measure(int who, F&& work) {
  const auto start = std::chrono::steady_clock::now();
  const double cpu = CpuSeconds(who);
  work();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          CpuSeconds(who) - cpu};
}

// A copy of the program folder with the receivers registered in it, taken as
// the program folder while the bench runs.
bool PrepareProgramFolder(const fs::path& built, const fs::path& copy) {
  std::error_code ec;
  fs::copy(built, copy, fs::copy_options::recursive, ec);
  if (ec) return false;
  setenv("LUMORA_PROGRAM_DIR", (copy.string() + "/").c_str(), 1);
  for (const char* file : {"audio.dll", "video.dll"}) {
    LoadedLibrary library(file);
    auto reg = library.Proc<HRESULT (*)()>("DllRegisterServer");
    if (reg == nullptr || reg() != S_OK) return false;
  }
  return true;
}

void CopyPath(char (&field)[256], const std::string& path) {
  std::strncpy(field, path.c_str(), sizeof field - 1);
}

EncoderParams PalDvdRecord(const std::string& clip, const fs::path& out, int engineMode) {
  EncoderParams p{};
  CopyPath(p.AudioPath, (out / "bench.ac3").string());
  CopyPath(p.VideoPath, (out / "bench.mpg").string());
  CopyPath(p.SourcePath, clip);
  p.SampleRate = 48000;
  p.AudioBitRate = 192;
  p.AudioFormat = 3;
  p.MpegVersion = 2;
  p.Width = 720;
  p.Height = 576;
  p.VideoBitRate = 6000000;
  p.FrameRate = 25.0f;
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

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int engineMode = argc > 1 ? std::atoi(argv[1]) : 3;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
  const fs::path built = fs::path(argv[0]).parent_path().parent_path() / "program";
  std::string pattern = (fs::temp_directory_path() / "lumora-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path work = pattern;
  if (!PrepareProgramFolder(built, work / "program")) {
    std::fprintf(stderr, "cannot prepare a program folder from %s\n", built.c_str());
    return 1;
  }

  const std::string clip = (work / "clip.mp4").string();
  std::printf("making a 60 s 1280x720 H.264/AAC clip...\n");
  if (!RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=60", "-f", "lavfi",
                  "-i", "sine=frequency=440:sample_rate=48000:duration=60", "-c:v", "libx264",
                  "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", clip})) {
    std::fprintf(stderr, "ffmpeg could not make the clip\n");
    return 1;
  }

  bool ffmpegOk = true;
  LPARAM result = ENCODER_DONE_WHOLE;
  Cost ffmpeg{1e9, 0.0};
  Cost library{1e9, 0.0};
  for (int round = 0; round < rounds; ++round) {
    bool ok = false;
    const Cost f = Measure(RUSAGE_CHILDREN, [&] {
      ok = RunFfmpeg({"-i", clip, "-target", "pal-dvd", (work / "ffmpeg.vob").string()});
    });
    ffmpegOk = ffmpegOk && ok;
    if (f.wall < ffmpeg.wall) ffmpeg = f;
    LPARAM done = 0;
    const Cost l = Measure(RUSAGE_SELF,
                           [&] { done = EncodeWithLibrary(PalDvdRecord(clip, work, engineMode)); });
    if (done != ENCODER_DONE_WHOLE) result = done;
    if (l.wall < library.wall) library = l;
  }

  std::printf("ffmpeg -target pal-dvd : %7.2f s wall, %7.2f s CPU%s\n", ffmpeg.wall, ffmpeg.cpu,
              ffmpegOk ? "" : " (failed)");
  std::printf("library, engine mode %d: %7.2f s wall, %7.2f s CPU (WM_ENCODER_DONE %ld)\n",
              engineMode, library.wall, library.cpu, static_cast<long>(result));
  const double ratio = library.wall / ffmpeg.wall;
  std::printf("ratio library / ffmpeg : %7.2fx (target at most %.2fx: %s)\n", ratio, kTargetRatio,
              ratio <= kTargetRatio ? "met" : "not met");
  std::error_code ec;
  fs::remove_all(work, ec);
  return ffmpegOk && result == ENCODER_DONE_WHOLE ? 0 : 1;
}
