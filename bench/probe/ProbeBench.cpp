// Probe and thumbnail of a 1080p H.264 clip, in one run:
//  - ours: the media detector reads the streams, then a muted snapshot graph
//    with the sample grabber pauses on the first frame and writes it as a
//    bitmap (the work of the probing thread, without its fixed waits);
//  - theirs: ffprobe on the file, then ffmpeg grabbing one frame to a bitmap.
// Each side runs several times; the medians and their ratio are printed.
// Target: ours at most 1.2 times theirs.
//
// Usage: bench_probe [clip]   (without a clip, a 2 s 1920x1080 H.264/AAC
// clip is made in a temporary folder with the ffmpeg command)
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/KR_GraphGroupClass.h"
#include "platform/win32/Process.h"

namespace {

using Clock = std::chrono::steady_clock;

bool Run(const std::vector<std::string>& args) {
  ChildProcess child;
  if (!child.Start(args.front(), std::vector<std::string>(args.begin() + 1, args.end()))) {
    return false;
  }
  return child.Wait() == 0;
}

bool ProbeWithOurCode(const QString& clip, const QString& bitmap) {
  CoInitialize(nullptr);
  bool ok = false;
  {
    ComPtr<IMediaDet> detector;
    long streams = 0;
    ok = SUCCEEDED(CoCreate(CLSID_MediaDet, &detector)) &&
         SUCCEEDED(detector->put_Filename(reinterpret_cast<LPCWSTR>(clip.utf16()))) &&
         SUCCEEDED(detector->get_OutputStreams(&streams));
    for (long i = 0; ok && i < streams; ++i) {
      GUID major;
      double length = 0;
      detector->put_CurrentStream(i);
      ok = SUCCEEDED(detector->get_StreamType(&major)) &&
           SUCCEEDED(detector->get_StreamLength(&length));
    }
  }
  GraphGroup graph;
  graph.GrabVideo = true;
  graph.MuteAudio = true;
  ok = ok && SUCCEEDED(graph.BuildGraph()) && SUCCEEDED(graph.OpenFile(clip)) &&
       SUCCEEDED(graph.Pause());
  OAFilterState state;
  ok = ok && graph.MediaControl->GetState(10000, &state) == S_OK &&
       graph.SaveFrameAsBitmap(bitmap) == 0;
  graph.Stop();
  graph.ReleaseGraph();
  CoUninitialize();
  return ok;
}

bool ProbeWithTools(const std::string& clip, const std::string& bitmap) {
  return Run({"ffprobe", "-v", "error", "-show_format", "-show_streams", "-of", "compact", clip}) &&
         Run({"ffmpeg", "-v", "error", "-y", "-i", clip, "-frames:v", "1", bitmap});
}

template <typename Work>
double MedianSeconds(int rounds, Work work) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    if (!work()) return -1;
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir temporary;
  std::string clip = argc > 1 ? argv[1] : "";
  if (clip.empty()) {
    clip = QDir(temporary.path()).filePath("clip1080.mp4").toStdString();
    std::printf("making a 2 s 1920x1080 H.264 clip ...\n");
    if (!Run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
              "testsrc2=size=1920x1080:rate=25:duration=2", "-f", "lavfi", "-i",
              "sine=frequency=440:duration=2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a",
              "aac", clip})) {
      std::fprintf(stderr, "cannot make the clip\n");
      return 1;
    }
  }
  const QString ourBitmap = QDir(temporary.path()).filePath("ours.bmp");
  const std::string theirBitmap = QDir(temporary.path()).filePath("theirs.bmp").toStdString();
  constexpr int kRounds = 7;
  // One round each first, so that both read the file from the cache.
  ProbeWithOurCode(QString::fromStdString(clip), ourBitmap);
  ProbeWithTools(clip, theirBitmap);
  const double ours = MedianSeconds(
      kRounds, [&] { return ProbeWithOurCode(QString::fromStdString(clip), ourBitmap); });
  const double theirs = MedianSeconds(kRounds, [&] { return ProbeWithTools(clip, theirBitmap); });
  if (ours < 0 || theirs < 0) {
    std::fprintf(stderr, "a probe failed (ours %s, theirs %s)\n", ours < 0 ? "failed" : "ok",
                 theirs < 0 ? "failed" : "ok");
    return 1;
  }
  std::printf(
      "probe + thumbnail, median of %d: ours %.3f s, ffprobe + ffmpeg %.3f s, ratio %.2f "
      "(target at most 1.20)\n",
      kRounds, ours, theirs, ours / theirs);
  return 0;
}
