// Picture quality at equal size, and the cost of it: the encoder library
// (through the filter graph and the receivers, as the pipeline runs it, for
// a PAL DVD at the given engine mode) against ffmpeg's MPEG-2 encoder given
// the same picture area, GOP, B pictures and buffer limits, the same turn of
// a BT.709 source into BT.601, and the bit rate that makes its stream as
// large as the library's. Four clips made with ffmpeg's test sources: the
// encode benchmark's 1280x720 test pattern, fine detail panning at
// 1920x1080, a dark, low-contrast, grainy 640x480 scene, and heavy moving
// grain at 720x576 asked for at the disc's maximum rate, where both
// encoders are held by the same buffer and peak rate and the rate control
// decides the quality. For each: PSNR of Y, U and V and SSIM of Y against
// the source scaled the same way for both (frames matched by time, the bars
// left out), the stream sizes, and both encoders' wall and CPU time.
//
// Usage: bench_quality [engine mode 2|3|4, default 2] [rounds, default 3]
//        bench_quality --compare STREAM SOURCE   (scores of one stream)
//        bench_quality --library SOURCE [mode [rate]]  (one encoding by the
//                                     library alone at the given bit rate,
//                                     for a profiler)
// With several rounds each encoder's cheapest run counts, which keeps
// other load on the machine out of the times; the load is printed with
// the figures. The last line reads
// "worst PSNR difference D dB, CPU ratio C, wall ratio W": D the worst of
// the library's PSNR minus ffmpeg's over the clips and planes, C and W the
// library's CPU and wall time over ffmpeg's. Targets: D >= 0.0, C <= 0.90,
// W <= 0.70 on 8 cores.
#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/quality/PictureCompare.h"
#include "bench/support/BenchSupport.h"
#include "outside/encoder/EncodeSettings.h"

namespace fs = std::filesystem;

namespace {

constexpr double kWallTarget = 0.70;
constexpr double kCpuTarget = 0.90;
// A DVD's peak video rate; the grain clip asks for all of it.
constexpr int kDvdMaxRate = 9000000;
// ffmpeg's stream counts as the same size within this share.
constexpr double kSizeTolerance = 0.02;
const bench::PictureArea kArea{0, 4, 720, 568};  // inside the record's margins of 4 lines

struct Clip {
  const char* name;
  const char* what;
  double seconds;
  bool bt709;                     // the source's matrix; a disc wants BT.601
  std::vector<std::string> make;  // ffmpeg arguments before the output file
  int videoBitRate = 0;           // asked of the library; 0: the disc table's rate
};

std::string Tone(double seconds) {
  return "sine=frequency=440:sample_rate=48000:duration=" + std::to_string(seconds);
}

std::vector<Clip> Clips(const fs::path& work) {
  const std::string still = (work / "detail.png").string();
  const std::vector<std::string> hd = {"-colorspace", "bt709", "-color_primaries", "bt709",
                                       "-color_trc",  "bt709", "-color_range",     "tv",
                                       "-c:a",        "aac"};
  std::vector<Clip> clips = {
      {"bench",
       "testsrc2 1280x720 25/s, H.264 BT.709",
       60.0,
       true,
       {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=60,format=rgb24", "-f",
        "lavfi", "-i", Tone(60), "-vf", "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p",
        "-c:v", "libx264", "-preset", "veryfast"}},
      {"detail",
       "fractal detail panning 1920x1080 25/s, H.264 BT.709",
       30.0,
       true,
       {"-loop",
        "1",
        "-framerate",
        "25",
        "-i",
        still,
        "-f",
        "lavfi",
        "-i",
        Tone(30),
        "-t",
        "30",
        "-vf",
        "crop=1920:1080:x='mod(n*3,1280)':y='mod(n*2,720)',"
        "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p",
        "-c:v",
        "libx264",
        "-preset",
        "veryfast",
        "-crf",
        "18"}},
      {"dark",
       "dark low-contrast grain 640x480 25/s, H.264 BT.601",
       30.0,
       false,
       {"-f",
        "lavfi",
        "-i",
        // A fixed seed: the gradients filter draws its points at random,
        // and the clip would change from run to run.
        "gradients=s=640x480:rate=25:speed=0.02:duration=30:n=4:seed=1:c0=0x141a20:c1=0x262018:"
        "c2=0x1a2a22:c3=0x302830",
        "-f",
        "lavfi",
        "-i",
        Tone(30),
        "-vf",
        "scale=out_color_matrix=bt601:out_range=tv,format=yuv420p,noise=alls=3:allf=t",
        "-colorspace",
        "smpte170m",
        "-color_primaries",
        "smpte170m",
        "-color_trc",
        "smpte170m",
        "-color_range",
        "tv",
        "-c:v",
        "libx264",
        "-preset",
        "veryfast",
        "-crf",
        "18",
        "-c:a",
        "aac"}},
      {"grain",
       "heavy moving grain 720x576 25/s, H.264 BT.601, at the maximum rate",
       10.0,
       false,
       {"-f",   "lavfi", "-i",       "testsrc2=size=720x576:rate=25,noise=alls=60:allf=t+u",
        "-f",   "lavfi", "-i",       "sine=sample_rate=48000",
        "-t",   "10",    "-c:v",     "libx264",
        "-crf", "16",    "-pix_fmt", "yuv420p",
        "-c:a", "aac",   "-ac",      "2"},
       kDvdMaxRate},
  };
  for (Clip& clip : clips) {
    if (clip.bt709) clip.make.insert(clip.make.end(), hd.begin(), hd.end());
  }
  return clips;
}

bool MakeClips(const fs::path& work, const std::vector<Clip>& clips) {
  // One large fractal still, panned over for the detail clip.
  if (!bench::RunFfmpeg({"-f", "lavfi", "-i",
                         "mandelbrot=size=3200x1800:maxiter=1024:outer=normalized_iteration_count:"
                         "start_scale=0.02:end_scale=0.02",
                         "-frames:v", "1", (work / "detail.png").string()})) {
    return false;
  }
  for (const Clip& clip : clips) {
    std::vector<std::string> args = clip.make;
    args.push_back((work / (std::string(clip.name) + ".mp4")).string());
    if (!bench::RunFfmpeg(args)) {
      std::fprintf(stderr, "ffmpeg could not make the %s clip\n", clip.name);
      return false;
    }
  }
  return true;
}

struct Result {
  bench::Cost cost{1e9, 1e9};
  long long bytes = 0;
  bench::PictureScores scores;
};

std::uintmax_t SizeOf(const fs::path& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

// ffmpeg with the library's picture area, GOP, B pictures and buffer, at the
// bit rate that should give the same stream size. Both streams are to show
// their colours on a disc player, which reads every DVD picture as BT.601:
// ffmpeg turns a BT.709 source into BT.601 too, with its fast matrix filter,
// so that both encoders do the same work and are measured against the
// same reference.
bool RunFfmpegEncoder(const Clip& clip, const std::string& source, const fs::path& video,
                      const fs::path& audio, long long bitRate,
                      const encoder::EncodeSettings& settings) {
  const std::string picture = std::string("scale=720:568,") +
                              (clip.bt709 ? "colorspace=all=bt601-6-625:iall=bt709:fast=1," : "") +
                              "pad=720:576:0:4";
  return bench::RunFfmpeg({"-threads",
                           "0",
                           "-i",
                           source,
                           "-map",
                           "0:v:0",
                           "-vf",
                           picture,
                           "-r",
                           "25",
                           "-pix_fmt",
                           "yuv420p",
                           "-aspect",
                           "4:3",
                           "-c:v",
                           "mpeg2video",
                           "-b:v",
                           std::to_string(bitRate),
                           "-maxrate",
                           std::to_string(settings.maxBitRate),
                           "-bufsize",
                           std::to_string(settings.vbvBufferBits),
                           "-g",
                           std::to_string(settings.gopSize),
                           "-bf",
                           std::to_string(settings.maxBFrames),
                           "-f",
                           "mpeg2video",
                           video.string(),
                           "-map",
                           "0:a:0",
                           "-c:a",
                           "ac3",
                           "-b:a",
                           "192k",
                           "-ar",
                           "48000",
                           "-ac",
                           "2",
                           "-f",
                           "ac3",
                           audio.string()});
}

struct ClipResults {
  Result library;
  Result ffmpeg;
  bool ok = true;
};

ClipResults RunClip(const fs::path& work, const Clip& clip, int engineMode, int rounds) {
  ClipResults r;
  const std::string source = (work / (std::string(clip.name) + ".mp4")).string();
  const fs::path ours = work / (std::string(clip.name) + "_lib.m2v");
  const fs::path theirs = work / (std::string(clip.name) + "_ff.m2v");
  EncoderParams record =
      bench::PalDvdRecord(source, (work / "lib.ac3").string(), ours.string(), engineMode);
  if (clip.videoBitRate > 0) record.VideoBitRate = clip.videoBitRate;
  std::string error;
  const auto settings = encoder::SettingsFromRecord(record, Aspect4x3, &error);
  if (!settings) {
    std::fprintf(stderr, "the record is refused: %s\n", error.c_str());
    r.ok = false;
    return r;
  }
  long long bitRate = 0;
  for (int round = 0; round < rounds && r.ok; ++round) {
    LPARAM done = 0;
    const bench::Cost lib =
        bench::Measure(RUSAGE_SELF, [&] { done = bench::EncodeWithLibrary(record); });
    r.ok = done == ENCODER_DONE_WHOLE;
    if (lib.cpu < r.library.cost.cpu) r.library.cost = lib;
    r.library.bytes = static_cast<long long>(SizeOf(ours));
    // ffmpeg refuses an average above the peak rate.
    if (bitRate == 0) {
      bitRate = std::min(static_cast<long long>(r.library.bytes * 8 / clip.seconds),
                         static_cast<long long>(settings->maxBitRate));
    }
    // The size is matched on the first round; later rounds run at that
    // rate. Each run's cost counts, the cheapest standing.
    for (int attempt = 0; attempt < (round == 0 ? 4 : 1) && r.ok; ++attempt) {
      bool ran = false;
      const bench::Cost ff = bench::Measure(RUSAGE_CHILDREN, [&] {
        ran = RunFfmpegEncoder(clip, source, theirs, work / "ff.ac3", bitRate, *settings);
      });
      r.ok = ran;
      r.ffmpeg.bytes = static_cast<long long>(SizeOf(theirs));
      if (ff.cpu < r.ffmpeg.cost.cpu) r.ffmpeg.cost = ff;
      const double ratio = static_cast<double>(r.library.bytes) / std::max(1LL, r.ffmpeg.bytes);
      // A stream at the encoder's finest quantizer cannot grow any more.
      if (std::abs(ratio - 1.0) <= kSizeTolerance || round > 0) break;
      bitRate = std::min(static_cast<long long>(bitRate * ratio),
                         static_cast<long long>(settings->maxBitRate));
    }
  }
  if (!r.ok) return r;
  r.library.scores = bench::CompareWithSource(ours.string(), source, kArea);
  r.ffmpeg.scores = bench::CompareWithSource(theirs.string(), source, kArea);
  r.ok = r.library.scores.frames > 0 && r.ffmpeg.scores.frames > 0;
  return r;
}

void PrintRow(const char* clip, const char* encoder, const Result& r) {
  std::printf("%-7s %-8s %8.2f %7.2f %7.2f %7.2f %7.4f %7.2f %7.2f %6lld\n", clip, encoder,
              r.bytes / 1e6, r.scores.psnr[0], r.scores.psnr[1], r.scores.psnr[2], r.scores.ssim,
              r.cost.wall, r.cost.cpu, r.scores.frames);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc == 4 && std::string(argv[1]) == "--compare") {
    // One stream against its source, as the benchmark measures it.
    const bench::PictureScores scores = bench::CompareWithSource(argv[2], argv[3], kArea);
    std::printf("Y %.3f U %.3f V %.3f SSIM-Y %.4f frames %lld\n", scores.psnr[0], scores.psnr[1],
                scores.psnr[2], scores.ssim, scores.frames);
    return scores.frames > 0 ? 0 : 1;
  }
  if (argc >= 3 && argc <= 5 && std::string(argv[1]) == "--library") {
    const fs::path work = bench::MakeWorkFolder();
    if (work.empty() || !bench::PrepareProgramFolder(argv[0], work / "program")) return 1;
    EncoderParams record =
        bench::PalDvdRecord(argv[2], (work / "lib.ac3").string(), (work / "lib.m2v").string(),
                            argc >= 4 ? std::atoi(argv[3]) : 2);
    if (argc == 5) record.VideoBitRate = std::atoi(argv[4]);
    LPARAM done = 0;
    const bench::Cost cost =
        bench::Measure(RUSAGE_SELF, [&] { done = bench::EncodeWithLibrary(record); });
    std::printf("%.2f s wall %.2f s CPU, %.2f MB\n", cost.wall, cost.cpu,
                SizeOf(work / "lib.m2v") / 1e6);
    std::error_code ec;
    fs::remove_all(work, ec);
    return done == ENCODER_DONE_WHOLE ? 0 : 1;
  }
  const int engineMode = argc > 1 ? std::atoi(argv[1]) : 2;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const fs::path work = bench::MakeWorkFolder();
  if (work.empty() || !bench::PrepareProgramFolder(argv[0], work / "program")) return 1;
  const std::vector<Clip> clips = Clips(work);
  std::printf("making the clips...\n");
  for (const Clip& clip : clips)
    std::printf("  %-7s %s, %.0f s\n", clip.name, clip.what, clip.seconds);
  if (!MakeClips(work, clips)) return 1;

  std::printf("engine mode %d, %d round(s); PSNR in dB, sizes of the video streams\n", engineMode,
              rounds);
  std::printf("load average before: %s\n", bench::LoadAverage().c_str());
  std::printf("%-7s %-8s %8s %7s %7s %7s %7s %7s %7s %6s\n", "clip", "encoder", "MB", "Y", "U", "V",
              "SSIM-Y", "wall s", "CPU s", "frames");
  double worst = 1e9;
  bench::Cost library;
  bench::Cost ffmpeg;
  bool ok = true;
  for (const Clip& clip : clips) {
    const ClipResults r = RunClip(work, clip, engineMode, rounds);
    if (!r.ok) {
      std::fprintf(stderr, "the %s clip could not be encoded or compared\n", clip.name);
      ok = false;
      continue;
    }
    PrintRow(clip.name, "library", r.library);
    PrintRow("", "ffmpeg", r.ffmpeg);
    double difference[3];
    for (int plane = 0; plane < 3; ++plane) {
      difference[plane] = r.library.scores.psnr[plane] - r.ffmpeg.scores.psnr[plane];
      worst = std::min(worst, difference[plane]);
    }
    std::printf("%-7s %-8s %8s %+7.2f %+7.2f %+7.2f\n", "", "diff", "", difference[0],
                difference[1], difference[2]);
    library.wall += r.library.cost.wall;
    library.cpu += r.library.cost.cpu;
    ffmpeg.wall += r.ffmpeg.cost.wall;
    ffmpeg.cpu += r.ffmpeg.cost.cpu;
  }
  std::error_code ec;
  if (std::getenv("LUMORA_BENCH_KEEP") == nullptr) {
    fs::remove_all(work, ec);
  } else {
    std::printf("clips and streams kept in %s\n", work.c_str());
  }
  if (!ok) return 1;
  const double wallRatio = library.wall / ffmpeg.wall;
  const double cpuRatio = library.cpu / ffmpeg.cpu;
  std::printf("total   library %7.2f s wall %7.2f s CPU; ffmpeg %7.2f s wall %7.2f s CPU\n",
              library.wall, library.cpu, ffmpeg.wall, ffmpeg.cpu);
  std::printf("load average after: %s, on %u cores\n", bench::LoadAverage().c_str(),
              std::thread::hardware_concurrency());
  std::printf(
      "targets: PSNR difference >= 0.0 dB on every clip %s, CPU ratio %.2f <= %.2f %s, "
      "wall ratio %.2f <= %.2f %s\n",
      worst >= 0.0 ? "met" : "not met", cpuRatio, kCpuTarget,
      cpuRatio <= kCpuTarget ? "met" : "not met", wallRatio, kWallTarget,
      wallRatio <= kWallTarget ? "met" : "not met");
  std::printf("worst PSNR difference %.2f dB, CPU ratio %.2f, wall ratio %.2f\n", worst, cpuRatio,
              wallRatio);
  return 0;
}
