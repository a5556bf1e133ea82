// Fixtures shared by the tests of the outside libraries: elementary streams
// and program streams made at test time, the libraries loaded from the built
// program folder, fake tools on PATH, and the callers' fixed-size buffers.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/Library.h"
#include "tests/support/TestSupport.h"

namespace outsidetest {

enum class Disc { DVD, SVCD, VCD };

// A folder name with blanks, "&", an apostrophe and non-ASCII letters, as
// users name their folders; every library must pass it through intact.
inline const std::string kAwkwardName = "Tom & Jerry's Süße Łódź 東京";

struct Streams {
  std::string video;
  std::string audio;
};

// Tiny elementary streams that the disc type accepts: MPEG-2 720x576 with
// AC-3 48 kHz (DVD), MPEG-2 480x576 with MP2 44.1 kHz (SVCD), MPEG-1 352x288
// with MP2 (VCD). The video runs at a constant `kbps` so that its size is
// predictable.
std::optional<Streams> MakeStreams(Disc disc, const std::string& folder, const std::string& stem,
                                   double seconds = 1.0, int kbps = 0);

// A program stream for the disc type, multiplexed with the mplex command.
std::optional<std::string> MakeProgramStream(Disc disc, const std::string& folder,
                                             const std::string& stem, double seconds = 1.0,
                                             int kbps = 0);

// Runs a program to its end; its exit status (-1 when it could not start)
// and everything it wrote.
struct RunResult {
  int status = -1;
  std::string output;
};
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& environment = {});

// Codec names of a media file's streams as ffprobe lists them, sorted.
std::vector<std::string> StreamCodecs(const std::string& path);
// True when every wanted codec is among them.
bool HasCodecs(const std::string& path, const std::vector<std::string>& wanted);

// The names in a folder, sorted (hidden ones included).
std::vector<std::string> NamesIn(const std::string& folder);

// An outside library from the built program folder.
LoadedLibrary LoadOutside(const std::string& fileName);

// Lines joined with CR LF after each, as the program writes its files.
std::string CrLf(const std::vector<std::string>& lines);

// A zeroed caller buffer of N bytes holding a text.
template <std::size_t N>
struct Buffer {
  char data[N] = {};
  explicit Buffer(const std::string& text) { std::strncpy(data, text.c_str(), N - 1); }
};

// Puts a folder of fake tools first on PATH, or makes PATH only that folder,
// while it lives.
class PathScope {
 public:
  PathScope(const std::string& folder, bool only);
  ~PathScope();
  PathScope(const PathScope&) = delete;
  PathScope& operator=(const PathScope&) = delete;

 private:
  std::string previous_;
};

// A fake tool in `folder`: it writes `lines` to stderr, then `bytes` zero
// bytes to the file after its "-o" argument (or to stdout with "stdout"), then
// waits until a line arrives on the named pipe `gate` (when not empty), and
// exits with `status`.
struct FakeTool {
  std::string name;
  std::vector<std::string> lines;
  std::size_t bytes = 0;
  std::string bytesTo;  // "-o" or "stdout"; empty writes none
  std::string gate;
  int status = 0;
};
bool WriteFakeTool(const std::string& folder, const FakeTool& tool);

// A named pipe that a fake tool waits on; Open() lets it go on.
class Gate {
 public:
  explicit Gate(const std::string& path);
  ~Gate();
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;
  const std::string& Path() const { return path_; }
  void Open();

 private:
  std::string path_;
  bool opened_ = false;
};

// One failure case: with PATH only `toolFolder` while it runs (unchanged when
// empty), the call must return `failure` and leave `folder` as it was.
template <typename Call>
void ExpectCleanFailure(const std::string& what, const std::string& toolFolder,
                        const std::string& folder, int failure, Call call) {
  SCOPED_TRACE(what);
  const std::vector<std::string> before = NamesIn(folder);
  std::optional<PathScope> path;
  if (!toolFolder.empty()) path.emplace(toolFolder, true);
  EXPECT_EQ(call(), failure);
  EXPECT_EQ(NamesIn(folder), before);
}

// Polls a condition that cannot signal (a counter in a library) for up to
// `seconds`; true when it held.
template <typename Condition>
bool WaitFor(Condition condition, double seconds = 20.0) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace outsidetest
