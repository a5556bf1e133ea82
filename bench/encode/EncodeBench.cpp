// Encoding speed: a 60-second 1280x720 H.264/AAC clip made with the ffmpeg
// command, encoded for a PAL DVD by the encoder library (through the filter
// graph and the receivers, as the pipeline runs it) and by
// "ffmpeg -target pal-dvd" on the same file. Prints both wall times and
// their ratio; the library should take at most 1.10 times as long.
//
// Usage: bench_encode [engine mode 2|3|4, default 3] [rounds, default 1]
// With several rounds the two encoders take turns and the fastest run of
// each counts, which keeps other load on the machine out of the ratio.
#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/support/BenchSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr double kTargetRatio = 1.10;

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int engineMode = argc > 1 ? std::atoi(argv[1]) : 3;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
  const fs::path work = bench::MakeWorkFolder();
  if (work.empty() || !bench::PrepareProgramFolder(argv[0], work / "program")) return 1;

  const std::string clip = (work / "clip.mp4").string();
  std::printf("making a 60 s 1280x720 H.264/AAC clip...\n");
  if (!bench::RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=60", "-f",
                         "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=60", "-c:v",
                         "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                         clip})) {
    std::fprintf(stderr, "ffmpeg could not make the clip\n");
    return 1;
  }

  bool ffmpegOk = true;
  LPARAM result = ENCODER_DONE_WHOLE;
  bench::Cost ffmpeg{1e9, 0.0};
  bench::Cost library{1e9, 0.0};
  for (int round = 0; round < rounds; ++round) {
    bool ok = false;
    const bench::Cost f = bench::Measure(RUSAGE_CHILDREN, [&] {
      ok = bench::RunFfmpeg({"-i", clip, "-target", "pal-dvd", (work / "ffmpeg.vob").string()});
    });
    ffmpegOk = ffmpegOk && ok;
    if (f.wall < ffmpeg.wall) ffmpeg = f;
    LPARAM done = 0;
    const bench::Cost l = bench::Measure(RUSAGE_SELF, [&] {
      done = bench::EncodeWithLibrary(bench::PalDvdRecord(
          clip, (work / "bench.ac3").string(), (work / "bench.mpg").string(), engineMode));
    });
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
