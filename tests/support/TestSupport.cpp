#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/win32/Process.h"

namespace fs = std::filesystem;

namespace testsupport {

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string Slash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

}  // namespace

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::string BuiltProgramFolder() { return Slash(Env("LUMORA_BUILD_PROGRAM_DIR")); }

std::string SourceFolder() { return Slash(Env("LUMORA_SOURCE_DIR")); }

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "lumora-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = Slash(pattern);
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

TempProgramFolder::TempProgramFolder() {
  std::error_code ec;
  fs::copy(BuiltProgramFolder(), dir_.Path(),
           fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  // What a run of the program leaves in its folder is not part of the build.
  for (const char* runtime : {"Config.ini", "RES", "Snapshot", "Registry.reg", "Registry.lock"})
    fs::remove_all(dir_.Path() + runtime, ec);
  if (const char* previous = std::getenv("LUMORA_PROGRAM_DIR")) {
    hadPrevious_ = true;
    previous_ = previous;
  }
  setenv("LUMORA_PROGRAM_DIR", dir_.Path().c_str(), 1);
}

TempProgramFolder::~TempProgramFolder() {
  if (hadPrevious_)
    setenv("LUMORA_PROGRAM_DIR", previous_.c_str(), 1);
  else
    unsetenv("LUMORA_PROGRAM_DIR");
}

bool RunFfmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-hide_banner", "-nostdin", "-v", "error", "-y"};
  all.insert(all.end(), args.begin(), args.end());
  ChildProcess child;
  if (!child.Start("ffmpeg", all)) return false;
  return child.Wait() == 0;
}

bool MakeClip(const std::string& path, const ClipSpec& spec) {
  std::vector<std::string> args;
  const std::string duration = std::to_string(spec.seconds);
  if (spec.video) {
    std::ostringstream src;
    src << "testsrc=size=" << spec.width << "x" << spec.height << ":rate=" << spec.fps
        << ":duration=" << duration;
    args.insert(args.end(), {"-f", "lavfi", "-i", src.str()});
  }
  if (spec.audio) {
    std::ostringstream src;
    src << "sine=frequency=440:sample_rate=" << spec.sampleRate << ":duration=" << duration;
    args.insert(args.end(), {"-f", "lavfi", "-i", src.str()});
  }
  if (spec.video) args.insert(args.end(), {"-c:v", spec.videoCodec, "-pix_fmt", "yuv420p"});
  if (spec.audio) args.insert(args.end(), {"-c:a", spec.audioCodec});
  args.push_back(path);
  return RunFfmpeg(args);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
  return static_cast<bool>(out);
}

}  // namespace testsupport
