// The engine as the program sees it: loaded by name, bound by entry point
// names, driven through file drives that write real DVD-Video images.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "outside/hwe/HweEngine.h"
#include "platform/win32/Library.h"
#include "platform/win32/Process.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

constexpr const char* kFileDrives = "LUMORA_HWE_FILE_DRIVES";

// Every entry point, bound by name as the program binds them.
struct Engine {
  LoadedLibrary module;
  Hwe_InitFn Init = nullptr;
  Hwe_RegisterCallbackFn RegisterCallback = nullptr;
  Hwe_HandleFn GetDvdWritersCount = nullptr;
  Hwe_GetDvdWriterNameFn GetDvdWriterName = nullptr;
  Hwe_HandleIntFn SetWriter = nullptr;
  Hwe_GetWriteSpeedsFn GetWriteSpeeds = nullptr;
  Hwe_HandleIntFn SetWriteSpeed = nullptr;
  Hwe_HandleFn GetMediaType = nullptr;
  Hwe_HandleFn GetMediaStatus = nullptr;
  Hwe_StartWritingFn StartWriting = nullptr;
  Hwe_HandleFn OpenTray = nullptr;
  Hwe_HandleFn CloseTray = nullptr;
  Hwe_HandleFn AbortWrite = nullptr;
  Hwe_HandleFn Free = nullptr;

  bool Load() {
    module = LoadedLibrary(testsupport::BuiltProgramFolder() + "hwe_engine.dll");
    if (!module) return false;
    Init = module.Proc<Hwe_InitFn>("Hwe_Init");
    RegisterCallback = module.Proc<Hwe_RegisterCallbackFn>("Hwe_RegisterCallback");
    GetDvdWritersCount = module.Proc<Hwe_HandleFn>("Hwe_GetDvdWritersCount");
    GetDvdWriterName = module.Proc<Hwe_GetDvdWriterNameFn>("Hwe_GetDvdWriterName");
    SetWriter = module.Proc<Hwe_HandleIntFn>("Hwe_SetWriter");
    GetWriteSpeeds = module.Proc<Hwe_GetWriteSpeedsFn>("Hwe_GetWriteSpeeds");
    SetWriteSpeed = module.Proc<Hwe_HandleIntFn>("Hwe_SetWriteSpeed");
    GetMediaType = module.Proc<Hwe_HandleFn>("Hwe_GetMediaType");
    GetMediaStatus = module.Proc<Hwe_HandleFn>("Hwe_GetMediaStatus");
    StartWriting = module.Proc<Hwe_StartWritingFn>("Hwe_StartWriting");
    OpenTray = module.Proc<Hwe_HandleFn>("Hwe_OpenTray");
    CloseTray = module.Proc<Hwe_HandleFn>("Hwe_CloseTray");
    AbortWrite = module.Proc<Hwe_HandleFn>("Hwe_AbortWrite");
    Free = module.Proc<Hwe_HandleFn>("Hwe_Free");
    return Init && RegisterCallback && GetDvdWritersCount && GetDvdWriterName && SetWriter &&
           GetWriteSpeeds && SetWriteSpeed && GetMediaType && GetMediaStatus && StartWriting &&
           OpenTray && CloseTray && AbortWrite && Free;
  }
};

struct Event {
  int event;
  int value;
  bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Event& e) {
  return out << "(" << e.event << ", " << e.value << ")";
}

// Records the callback's events; the user data is a pointer to it.
class EventLog {
 public:
  static void Callback(int, int event, int value, std::intptr_t userData) {
    reinterpret_cast<EventLog*>(userData)->Add(event, value);
  }
  std::intptr_t UserData() { return reinterpret_cast<std::intptr_t>(this); }

  void Add(int event, int value) {
    std::lock_guard lock(mutex_);
    events_.push_back({event, value});
    changed_.notify_all();
  }
  std::vector<Event> Events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Waits for an event that matches; false after the time-out.
  template <typename Match>
  bool WaitFor(Match match, std::chrono::seconds timeout = 120s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      for (const Event& e : events_)
        if (match(e)) return true;
      return false;
    });
  }
  bool WaitForFinalStatus() {
    return WaitFor([](const Event& e) { return IsFinal(e); });
  }
  static bool IsFinal(const Event& e) {
    return e.event == HWE_EVENT_WRITE_STATUS && e.value != HWE_WRITE_STARTED;
  }
  std::vector<Event> FinalStatuses() const {
    std::vector<Event> finals;
    for (const Event& e : Events())
      if (IsFinal(e)) finals.push_back(e);
    return finals;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

// Runs a program and keeps its standard output in a file; true on exit 0.
bool RunTool(const std::string& program, const std::vector<std::string>& args,
             const std::string& outputFile = {}, std::vector<std::string> environment = {}) {
  ChildOptions options;
  options.stdoutPath = outputFile;
  options.environment = std::move(environment);
  ChildProcess child;
  return child.Start(program, args, options) && child.Wait() == 0;
}

class EngineTest : public testing::Test {
 protected:
  // One small DVD folder for all tests: a 1 s PAL DVD program stream
  // authored by dvdauthor.
  static void SetUpTestSuite() {
    fixture_ = std::make_unique<TempDir>();
    const std::string clip = *fixture_ / "clip.mpg";
    dvd_ = *fixture_ / "dvd";
    const std::vector<std::string> pal = {"VIDEO_FORMAT=PAL"};
    fixtureMade_ =
        testsupport::RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=352x288:rate=25", "-f", "lavfi",
                                "-i", "sine=frequency=440:sample_rate=48000", "-t", "1", "-target",
                                "pal-dvd", "-s", "352x288", clip}) &&
        RunTool("dvdauthor", {"-o", dvd_, "-t", clip}, {}, pal) &&
        RunTool("dvdauthor", {"-o", dvd_, "-T"}, {}, pal);
  }
  static void TearDownTestSuite() { fixture_.reset(); }

  void SetUp() override {
    ASSERT_TRUE(fixtureMade_);
    ASSERT_TRUE(engine_.Load());
  }
  void TearDown() override {
    if (handle_ != 0) engine_.Free(handle_);
    unsetenv(kFileDrives);
  }

  // Starts an instance with the given file drives and the log as callback;
  // returns the index of the first file drive.
  int StartWithFileDrives(const std::string& setting) {
    setenv(kFileDrives, setting.c_str(), 1);
    EXPECT_EQ(engine_.Init(0, 0, &handle_), HWE_INIT_READY);
    engine_.RegisterCallback(handle_, &EventLog::Callback, log_.UserData());
    return engine_.GetDvdWritersCount(handle_) -
           static_cast<int>(std::count(setting.begin(), setting.end(), ':')) - 1;
  }

  // The writer's name as the program reads it.
  std::string Name(int index) {
    char buffer[260];
    engine_.GetDvdWriterName(handle_, index, buffer, sizeof buffer);
    return buffer;
  }

  static std::unique_ptr<TempDir> fixture_;
  static std::string dvd_;
  static bool fixtureMade_;

  Engine engine_;
  int handle_ = 0;
  EventLog log_;
  TempDir dir_;
};

std::unique_ptr<TempDir> EngineTest::fixture_;
std::string EngineTest::dvd_;
bool EngineTest::fixtureMade_ = false;

std::string IsoLine(const std::string& image, const std::string& prefix) {
  TempDir dir;
  if (!RunTool("isoinfo", {"-d", "-i", image}, dir / "info.txt")) return "(isoinfo failed)";
  const std::string info = ReadFile(dir / "info.txt");
  const size_t at = info.find(prefix);
  if (at == std::string::npos) return "(missing)";
  return info.substr(at + prefix.size(), info.find('\n', at) - at - prefix.size());
}

std::string IsoFile(const std::string& image, const std::string& name) {
  TempDir dir;
  if (!RunTool("isoinfo", {"-i", image, "-x", name}, dir / "file")) return "(isoinfo failed)";
  return ReadFile(dir / "file");
}

TEST_F(EngineTest, WritersAreTheFileDrivesOfTheSettingAfterTheOpticalOnes) {
  const std::string a = dir_ / "a.iso", b = dir_ / "with space.iso";
  const std::string folder = dir_ / "folder", noFolder = dir_ / "missing/c.iso";
  std::filesystem::create_directory(folder);
  const int first = StartWithFileDrives(a + ":" + b + ":" + folder + ":" + noFolder);
  ASSERT_GE(first, 0);
  EXPECT_EQ(Name(first), "File: " + a);
  EXPECT_EQ(Name(first + 1), "File: " + b);
  char small[8];
  EXPECT_EQ(engine_.GetDvdWriterName(handle_, first, small, sizeof small), 1);
  EXPECT_STREQ(small, "File: /");
  EXPECT_EQ(engine_.GetDvdWriterName(handle_, first + 4, small, sizeof small), 0);
  EXPECT_STREQ(small, "");
  // Drives that can never take an image cannot be selected.
  EXPECT_EQ(engine_.SetWriter(handle_, first + 2), 0);
  EXPECT_EQ(engine_.SetWriter(handle_, first + 3), 0);

  // Nothing selected yet.
  int speeds[50] = {7};
  EXPECT_EQ(engine_.GetMediaStatus(handle_), HWE_MEDIA_NO_WRITER);
  EXPECT_EQ(engine_.GetMediaType(handle_), 0);
  EXPECT_EQ(engine_.GetWriteSpeeds(handle_, speeds, 50), 0);
  EXPECT_EQ(speeds[0], 0);
  EXPECT_EQ(engine_.SetWriter(handle_, first + 4), 0);

  // A file drive holds a DVD+RW, blank until its file holds data.
  ASSERT_NE(engine_.SetWriter(handle_, first), 0);
  EXPECT_EQ(engine_.GetMediaType(handle_), 26);
  EXPECT_EQ(engine_.GetMediaStatus(handle_), HWE_MEDIA_BLANK);
  ASSERT_NE(engine_.GetWriteSpeeds(handle_, speeds, 50), 0);
  EXPECT_EQ(std::vector<int>(speeds, speeds + 5), (std::vector<int>{22160, 11080, 5540, 2770, 0}));
  ASSERT_TRUE(WriteFile(a, "old data"));
  EXPECT_EQ(engine_.GetMediaStatus(handle_), HWE_MEDIA_HOLDS_DATA);

  // A file drive has no tray to open; loading it reports the medium.
  EXPECT_NE(engine_.OpenTray(handle_), 0);
  EXPECT_NE(engine_.CloseTray(handle_), 0);
  EXPECT_TRUE(log_.WaitFor([](const Event& e) { return e.event == HWE_EVENT_MEDIUM_PRESENT; }));
  EXPECT_EQ(log_.Events(), (std::vector<Event>{{HWE_EVENT_MEDIUM_PRESENT, 26}}));
}

TEST_F(EngineTest, WithoutFileDrivesOnlyOpticalWritersAreListed) {
  unsetenv(kFileDrives);
  const int result = engine_.Init(0, 0, &handle_);
  ASSERT_NE(handle_, 0);
  const int count = engine_.GetDvdWritersCount(handle_);
  // A machine without DVD writers (as in CI) reports "no DVD writer".
  EXPECT_EQ(result, count == 0 ? HWE_INIT_NO_WRITER : HWE_INIT_READY);
  for (int i = 0; i < count; ++i) EXPECT_EQ(Name(i).find("File: "), std::string::npos);
}

TEST_F(EngineTest, AFolderIsWrittenAsADvdVideoDiscWithItsEventsInOrder) {
  const std::string image = dir_ / "disc.iso";
  // An older, longer image in the file is replaced, not overwritten in part.
  ASSERT_TRUE(WriteFile(image, std::string(3 << 20, '\xff')));
  const int drive = StartWithFileDrives(image);
  ASSERT_NE(engine_.SetWriter(handle_, drive), 0);
  int speeds[50];
  ASSERT_NE(engine_.GetWriteSpeeds(handle_, speeds, 50), 0);
  engine_.SetWriteSpeed(handle_, speeds[0]);
  // The label reaches the image maker as it stands, never as an option.
  const char* label = "-o LUMORA;$(x)";
  ASSERT_NE(engine_.StartWriting(handle_, dvd_.c_str(), label), 0);
  ASSERT_TRUE(log_.WaitForFinalStatus());

  // Started, progress rising from 0 to 65535, closing, complete.
  const std::vector<Event> events = log_.Events();
  ASSERT_GE(events.size(), 5u);
  EXPECT_EQ(events.front(), (Event{HWE_EVENT_WRITE_STATUS, HWE_WRITE_STARTED}));
  EXPECT_EQ(events[1], (Event{HWE_EVENT_PROGRESS, 0}));
  EXPECT_EQ(events[events.size() - 3], (Event{HWE_EVENT_PROGRESS, 65535}));
  EXPECT_EQ(events[events.size() - 2].event, HWE_EVENT_CLOSING);
  EXPECT_EQ(events.back(), (Event{HWE_EVENT_WRITE_STATUS, HWE_WRITE_COMPLETE}));
  for (size_t i = 2; i + 2 < events.size(); ++i) {
    EXPECT_EQ(events[i].event, HWE_EVENT_PROGRESS);
    EXPECT_GT(events[i].value, events[i - 1].value);
  }

  EXPECT_EQ(IsoLine(image, "Volume id: "), label);
  for (const char* name :
       {"VIDEO_TS.IFO", "VIDEO_TS.BUP", "VTS_01_0.IFO", "VTS_01_0.BUP", "VTS_01_1.VOB"}) {
    SCOPED_TRACE(name);
    const std::string original = ReadFile(dvd_ + "/VIDEO_TS/" + name);
    ASSERT_FALSE(original.empty());
    EXPECT_EQ(IsoFile(image, std::string("/VIDEO_TS/") + name + ";1"), original);
  }
  const auto size = std::filesystem::file_size(image);
  EXPECT_LT(size, 3u << 20);
  EXPECT_EQ(size % 2048, 0u);
  EXPECT_EQ(engine_.GetMediaStatus(handle_), HWE_MEDIA_HOLDS_DATA);
}

// What libburn says on standard error while f runs (it reports its
// refusals there, and the engine lets them through).
template <typename F>
std::string StandardErrorOf(F f) {
  TempDir dir;
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int file = open((dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(file, STDERR_FILENO);
  close(file);
  f();
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  return ReadFile(dir / "stderr");
}

// An abort ends the write at once: libburn's write thread then fails the
// run and still works for a while after it reports the drive idle. Free must
// wait for that thread, or the library it uses (and the pipe it reads) goes
// from under it. Several rounds give the race its chances; the sanitizer
// build sees any use after the free.
TEST_F(EngineTest, AnAbortedWriteEndsOnceAndFreeWaitsForIt) {
  const std::string image = dir_ / "slow.iso";
  setenv(kFileDrives, image.c_str(), 1);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    EventLog log;
    int handle = 0;
    ASSERT_EQ(engine_.Init(0, 0, &handle), HWE_INIT_READY);
    engine_.RegisterCallback(handle, &EventLog::Callback, log.UserData());
    const int drive = engine_.GetDvdWritersCount(handle) - 1;
    ASSERT_NE(engine_.SetWriter(handle, drive), 0);
    // A file drive keeps the chosen speed: about 10 s for this image.
    engine_.SetWriteSpeed(handle, 100);
    ASSERT_NE(engine_.StartWriting(handle, dvd_.c_str(), "SLOW"), 0);
    ASSERT_TRUE(
        log.WaitFor([](const Event& e) { return e.event == HWE_EVENT_PROGRESS && e.value > 0; }));
    // A second write is refused with a final status of its own, so that a
    // caller that does not read the result still learns its end.
    EXPECT_EQ(engine_.StartWriting(handle, dvd_.c_str(), "SECOND"), 0);
    EXPECT_EQ(log.FinalStatuses(),
              (std::vector<Event>{{HWE_EVENT_WRITE_STATUS, HWE_WRITE_FAILED}}));

    EXPECT_EQ(engine_.AbortWrite(handle), 1);
    EXPECT_EQ(engine_.Free(handle), 1);
    // The final status came before Free returned.
    const std::vector<Event> seen = log.Events();
    EXPECT_EQ(log.FinalStatuses(),
              (std::vector<Event>{{HWE_EVENT_WRITE_STATUS, HWE_WRITE_FAILED},
                                  {HWE_EVENT_WRITE_STATUS, HWE_WRITE_ABORTED}}));
    for (const Event& e : seen) EXPECT_NE(e.value, 65535);

    // The next instance finds no drive operation still going on, and the
    // file drive free.
    int again = 0;
    const std::string said =
        StandardErrorOf([&] { EXPECT_EQ(engine_.Init(0, 0, &again), HWE_INIT_READY); });
    EXPECT_EQ(said.find("still going on"), std::string::npos) << said;
    EXPECT_NE(engine_.SetWriter(again, drive), 0);
    engine_.Free(again);
    // Nothing came to the freed instance's callback meanwhile.
    EXPECT_EQ(log.Events(), seen);
  }
}

TEST_F(EngineTest, WritesThatCannotStartReportOneFailureStatus) {
  const std::string image = dir_ / "unused.iso";
  const std::string noVideoTs = dir_ / "plain", emptyVideoTs = dir_ / "empty";
  std::filesystem::create_directories(noVideoTs);
  std::filesystem::create_directories(emptyVideoTs + "/VIDEO_TS");
  const int drive = StartWithFileDrives(image);
  struct Case {
    std::string folder;
    int status;
  } cases[] = {
      {dir_ / "missing", HWE_WRITE_NO_DVD_FOLDER},
      {"", HWE_WRITE_NO_DVD_FOLDER},
      {noVideoTs, HWE_WRITE_NO_DVD_FOLDER},
      {emptyVideoTs, HWE_WRITE_IMAGE_FAILED},
  };
  // No writer selected yet. The callback cannot free its own instance:
  // that would wait for itself.
  static Hwe_HandleFn freeFromCallback;
  static int freedInCallback;
  freeFromCallback = engine_.Free;
  freedInCallback = -1;
  engine_.RegisterCallback(
      handle_,
      [](int handle, int event, int value, std::intptr_t log) {
        freedInCallback = freeFromCallback(handle);
        EventLog::Callback(handle, event, value, log);
      },
      log_.UserData());
  ASSERT_NE(engine_.StartWriting(handle_, dvd_.c_str(), "X"), 0);
  ASSERT_TRUE(log_.WaitForFinalStatus());
  EXPECT_EQ(log_.Events(), (std::vector<Event>{{HWE_EVENT_WRITE_STATUS, HWE_WRITE_NO_WRITER}}));
  EXPECT_EQ(freedInCallback, 0);

  ASSERT_NE(engine_.SetWriter(handle_, drive), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EventLog log;
    engine_.RegisterCallback(handle_, &EventLog::Callback, log.UserData());
    ASSERT_NE(engine_.StartWriting(handle_, c.folder.c_str(), "X"), 0);
    ASSERT_TRUE(log.WaitForFinalStatus());
    EXPECT_EQ(log.Events(), (std::vector<Event>{{HWE_EVENT_WRITE_STATUS, c.status}}));
    engine_.RegisterCallback(handle_, nullptr, 0);
  }
  EXPECT_FALSE(std::filesystem::exists(image));
}

TEST_F(EngineTest, UnknownHandlesAndBadArgumentsAreRefused) {
  EXPECT_EQ(engine_.Init(0, 0, nullptr), HWE_INIT_FAILED);
  const int unknown = 4242;
  char name[16] = "x";
  int speeds[4] = {9};
  EXPECT_EQ(engine_.GetDvdWritersCount(unknown), 0);
  EXPECT_EQ(engine_.GetDvdWriterName(unknown, 0, name, sizeof name), 0);
  EXPECT_EQ(engine_.GetWriteSpeeds(unknown, speeds, 4), 0);
  EXPECT_EQ(speeds[0], 0);
  EXPECT_EQ(engine_.GetMediaStatus(unknown), HWE_MEDIA_NO_WRITER);
  EXPECT_EQ(engine_.StartWriting(unknown, dvd_.c_str(), "X"), 0);
  EXPECT_EQ(engine_.AbortWrite(unknown), 0);
  EXPECT_EQ(engine_.Free(unknown), 0);
}

}  // namespace
