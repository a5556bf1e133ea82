/*
 * Gives tests temporary folders, a private copy of the built program, generated media files and
 * small helpers for files and waiting. Clips come from ffmpeg run as a child process: a spec
 * becomes an argument list, and the cut and VCD variants read ffmpeg's output back and rewrite its
 * bytes. Folder paths end in a slash, so names are appended directly. TempProgramFolder changes a
 * process-wide environment variable and restores it, so nested ones must be destroyed in reverse
 * order.
 */
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cstdint>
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

// The condition is tested before the clock, so it gets at least one look even with a zero bound,
// and one that comes true during the last sleep still counts.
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
  // mkdtemp writes the chosen name over the X's in pattern itself.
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
  // The value is copied because setenv may invalidate getenv's pointer; the flag tells a variable
  // that was unset from one set to empty.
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
  // -nostdin keeps ffmpeg off the test's input, and -y lets it replace an existing file without
  // asking.
  std::vector<std::string> all = {"-hide_banner", "-nostdin", "-v", "error", "-y"};
  all.insert(all.end(), args.begin(), args.end());
  ChildProcess child;
  if (!child.Start("ffmpeg", all)) return false;
  return child.Wait() == 0;
}

namespace {

void PutLittle32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Packs two decimal digits into one byte, so value must stay below 100: 59 becomes 0x59.
char Bcd(std::size_t value) { return static_cast<char>((value / 10) << 4 | (value % 10)); }

}  // namespace

bool MakeVcdDat(const std::string& path, double seconds) {
  const std::string mpg = path + ".mpg";
  const std::string length = std::to_string(seconds);
  if (!RunFfmpeg({"-f", "lavfi", "-i", "testsrc=s=352x288:r=25:d=" + length, "-f", "lavfi", "-i",
                  "sine=sample_rate=44100:d=" + length, "-target", "pal-vcd", mpg})) {
    return false;
  }
  const std::string packs = ReadFile(mpg);
  std::error_code ec;
  fs::remove(mpg, ec);
  constexpr std::size_t kData = 2324;  // one pack in each sector
  std::string sectors;
  // A last, shorter pack still fills a sector: 5000 bytes give three, the third with 352 bytes of
  // data and zeros after them.
  for (std::size_t at = 0, n = 0; at < packs.size(); at += kData, ++n) {
    std::string sector(2352, '\0');
    sector.replace(1, 10, 10, '\xFF');  // sync
    // Disc time runs at 75 sectors a second and starts two seconds in, so sector 0 is stamped
    // 00:02:00.
    const std::size_t address = n + 150;
    sector[12] = Bcd(address / 4500);
    sector[13] = Bcd(address / 75 % 60);
    sector[14] = Bcd(address % 75);
    sector[15] = 2;                  // Mode 2
    sector[16] = sector[20] = 1;     // file number
    sector[17] = sector[21] = 1;     // channel
    sector[18] = sector[22] = 0x62;  // form 2, real time, video
    packs.copy(&sector[24], std::min(kData, packs.size() - at), at);
    sectors += sector;
  }
  std::string file = "RIFF";
  // The RIFF size counts everything after itself: 36 bytes of form type, chunk headers and the
  // 16-byte fmt body, then the sectors.
  PutLittle32(file, static_cast<std::uint32_t>(36 + sectors.size()));
  file += "CDXAfmt ";
  PutLittle32(file, 16);
  file += std::string(16, '\0');
  file += "data";
  PutLittle32(file, static_cast<std::uint32_t>(sectors.size()));
  return WriteFile(path, file + sectors);
}

namespace {

// ffmpeg's inputs and codecs for a clip, without its output.
std::vector<std::string> ClipArguments(const ClipSpec& spec) {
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
  // ffmpeg applies options to the next file named, so the codecs must follow both inputs to reach
  // the output.
  if (spec.video) args.insert(args.end(), {"-c:v", spec.videoCodec, "-pix_fmt", "yuv420p"});
  if (spec.audio) args.insert(args.end(), {"-c:a", spec.audioCodec});
  return args;
}

}  // namespace

bool MakeClip(const std::string& path, const ClipSpec& spec) {
  std::vector<std::string> args = ClipArguments(spec);
  args.push_back(path);
  return RunFfmpeg(args);
}

bool MakeCutClip(const std::string& path, const ClipSpec& spec, double share) {
  const std::string whole = path + ".whole.mp4";
  std::vector<std::string> args = ClipArguments(spec);
  // faststart moves the index ahead of the media data, so cutting the tail leaves the index whole.
  args.insert(args.end(), {"-q:v", "5", "-movflags", "+faststart", whole});
  const bool made = RunFfmpeg(args) && CutMediaData(whole, path, share);
  std::error_code ignored;
  std::filesystem::remove(whole, ignored);
  return made;
}

bool CutMediaData(const std::string& from, const std::string& to, double share) {
  const std::string file = ReadFile(from);
  const std::size_t type = file.find("mdat");
  if (type == std::string::npos || type < 4) return false;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(file[i]); };
  // An MP4 box starts with a four-byte big-endian size, just before its type; the size includes
  // these eight bytes.
  const std::size_t box = type - 4;
  const std::size_t size =
      (std::size_t{byte(box)} << 24) | (byte(box + 1) << 16) | (byte(box + 2) << 8) | byte(box + 3);
  // Below 8 the size is no length: 1 sends it to a 64-bit field after the
  // type, 0 runs the box to the end of the file. Cutting by it would keep
  // the whole file.
  if (size < 8) return false;
  // A size of 1008 and a share of 0.25 keep 250 bytes after the type. The size field still says
  // 1008, and boxes after mdat are dropped too.
  const auto keep = static_cast<std::size_t>(static_cast<double>(size - 8) * share);
  return WriteFile(to, file.substr(0, type + 4 + keep));
}

std::string ReadFile(const std::string& path) {
  // A file that cannot be opened reads as an empty string, the same as an empty file.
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
