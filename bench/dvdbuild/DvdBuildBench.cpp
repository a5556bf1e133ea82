// The whole DVD build: a 60-second 1280x720 H.264/AAC clip made with the
// ffmpeg command becomes a VIDEO_TS folder through the disc builder window's
// own steps (encoder library, multiplexer library, dvdauthor library), run
// in the real window offscreen, and through "ffmpeg -target pal-dvd"
// followed by the dvdauthor command on the same clip. Prints both wall times
// and, last, their ratio; the window should take at most 0.90 times as
// long. The window's time ends where its folder is built, when it logs
// "Starting to burn..."; the burn that follows, to a file standing in for
// the drive at the drive's pace, has no part in the commands' work and is
// printed on its own.
//
// Usage: bench_dvdbuild [rounds, default 3]
// The two builds take turns and the fastest run of each counts, which keeps
// other load on the machine out of the ratio; the load is printed with the
// figures.
#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchSupport.h"
#include "core/Burnpubfunction.h"
#include "pipeline/HandleMovieThread.h"
#include "pipeline/KR_VideoDVDDiscBuilderForm.h"
#include "platform/win32/Library.h"
#include "platform/win32/Messages.h"
#include "platform/win32/Process.h"

namespace fs = std::filesystem;

namespace {

constexpr double kTargetRatio = 0.90;
constexpr double kSeconds = 60.0;

bool Run(const std::string& program, const std::vector<std::string>& args,
         const std::vector<std::string>& environment = {}) {
  ChildOptions options;
  options.environment = environment;
  ChildProcess child;
  return child.Start(program, args, options) && child.Wait() == 0;
}

bool Ffmpeg(std::vector<std::string> args) {
  args.insert(args.begin(), {"-hide_banner", "-nostdin", "-v", "error", "-y"});
  return Run("ffmpeg", args);
}

template <typename F>
double WallSeconds(F&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A copy of the program folder taken as the program's own, with the
// receivers registered as the program's start-up registers them.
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
  return CreateSystemFolders();
}

void UseClip(const std::string& path) {
  MovieClipData data(0);
  data.FileName = data.WideFileName = QString::fromStdString(path);
  data.ClipName = data.OutputName = QString::fromStdString(fs::path(path).filename().string());
  data.FrameRate = 25;
  data.AudioLength = data.VideoLength = data.TotalLength = kSeconds;
  data.EndTime = kSeconds;
  data.AudioStreams = data.VideoStreams = 1;
  data.VideoWidth = 1280;
  data.VideoHeight = 720;
  data.AspectIndex = 2;
  MyMovieImage.Clear();
  MyMovieImage.Append(std::make_unique<TKR_MovieImage>(nullptr, data));
}

struct WindowTimes {
  double folder = 0;  // from Start to the built folder
  double whole = 0;   // from Start to the end of the burn
};

// The window's run for a DVD without a menu; true when it built the folder
// and burnt it.
bool BuildWithWindow(TKR_Video_DVD_Disc_Builder_Form& form, const fs::path& work,
                     WindowTimes* times) {
  fs::remove_all(work);
  s_WorkFolderPath = QString::fromStdString(work.string() + "/");
  if (!form.InitDiscBuilder(1)) return false;
  form.AddMenu = false;
  form.Label4->setChecked(true);
  form.Label5->setChecked(false);
  form.suiComboBox_ConvertEngine->setCurrentIndex(1);
  form.suiEdit_WorkingFolder->setText(s_WorkFolderPath);
  const auto start = std::chrono::steady_clock::now();
  auto since = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  times->folder = 0;
  const QMetaObject::Connection watch =
      QObject::connect(form.Memo1, &QPlainTextEdit::textChanged, [&] {
        if (times->folder == 0 && form.Memo1->toPlainText().contains("Starting to burn...")) {
          times->folder = since();
        }
      });
  form.suiImageButton_StartClick();
  // The thread sleeps between events (a timed processEvents would return at
  // once when nothing is pending and spin a core the run needs); the timer
  // makes sure it looks again now and then.
  QTimer tick;
  tick.start(100);
  while (form.RunOn()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  times->whole = since();
  QObject::disconnect(watch);
  return times->folder > 0 && form.Memo1->toPlainText().contains("Process finished.") &&
         fs::exists(work / "DVD_DISC/VIDEO_TS/VIDEO_TS.IFO");
}

bool BuildWithCommands(const std::string& clip, const fs::path& work) {
  fs::remove_all(work);
  fs::create_directories(work);
  const std::string vob = (work / "title.vob").string();
  const std::string dvd = (work / "DVD").string();
  const std::vector<std::string> pal = {"VIDEO_FORMAT=PAL"};
  return Ffmpeg({"-i", clip, "-target", "pal-dvd", "-aspect", "16:9", vob}) &&
         Run("dvdauthor", {"-o", dvd, "-t", vob}, pal) && Run("dvdauthor", {"-o", dvd, "-T"}, pal);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const fs::path built = fs::path(argv[0]).parent_path().parent_path() / "program";
  std::string pattern = (fs::temp_directory_path() / "lumora-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path root = pattern;
  if (!PrepareProgramFolder(built, root / "program")) {
    std::fprintf(stderr, "cannot prepare a program folder from %s\n", built.c_str());
    return 1;
  }
  const std::string clip = (root / "clip.mp4").string();
  std::printf("making a 60 s 1280x720 H.264/AAC clip...\n");
  if (!Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=60", "-f", "lavfi",
               "-i", "sine=frequency=440:sample_rate=48000:duration=60", "-c:v", "libx264",
               "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", clip})) {
    std::fprintf(stderr, "ffmpeg could not make the clip\n");
    return 1;
  }
  UseClip(clip);
  // The window insists on a writer even when it only builds the folder; a
  // file-backed drive stands in where the machine has none.
  const std::string drive = (root / "drive.iso").string();
  setenv("LUMORA_HWE_FILE_DRIVES", drive.c_str(), 0);
  int result = 0;
  {
    TKR_Video_DVD_Disc_Builder_Form form;
    const std::string load = bench::LoadAverage();
    double window = 1e9, whole = 1e9, commands = 1e9;
    bool windowOk = true, commandsOk = true;
    for (int round = 0; round < rounds; ++round) {
      bool ok = false;
      commands =
          std::min(commands, WallSeconds([&] { ok = BuildWithCommands(clip, root / "cmd"); }));
      commandsOk = commandsOk && ok;
      WindowTimes times;
      ok = BuildWithWindow(form, root / "work", &times);
      // A round that failed has no time to count.
      if (ok) {
        window = std::min(window, times.folder);
        whole = std::min(whole, times.whole);
      }
      windowOk = windowOk && ok;
    }
    std::printf("load average before: %s\n", load.c_str());
    std::printf("ffmpeg -target pal-dvd + dvdauthor : %7.2f s wall%s\n", commands,
                commandsOk ? "" : " (failed)");
    std::printf("disc builder window (encode, multiplex, author): %7.2f s wall%s\n", window,
                windowOk ? "" : " (failed)");
    std::printf("  and with its burn to the file drive: %7.2f s wall (%.2fx the commands)\n", whole,
                whole / commands);
    std::printf("load average after: %s, on %u cores\n", bench::LoadAverage().c_str(),
                std::thread::hardware_concurrency());
    const double ratio = window / commands;
    std::printf("ratio window / commands : %.2fx (target at most %.2fx: %s)\n", ratio, kTargetRatio,
                ratio <= kTargetRatio ? "met" : "not met");
    result = windowOk && commandsOk ? 0 : 1;
  }
  handleMovieThread.JoinAll();
  MyMovieImage.Clear();
  std::error_code ec;
  fs::remove_all(root, ec);
  return result;
}
