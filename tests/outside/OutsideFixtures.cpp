/*
 * Makes small media files with ffmpeg and mplex, runs and inspects programs, and stages fake
 * command line tools for the tests of the outside libraries. MakeProgramStream builds on
 * MakeStreams, and both take their encoder settings from one table per disc type. A fake tool is a
 * shell script found through PathScope, and a Gate can hold it until the test lets it go on.
 * Folder arguments must end in a separator wherever a file name is appended to them.
 */
#include "tests/outside/OutsideFixtures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/win32/Process.h"

namespace outsidetest {

namespace {

// Settings for one disc type, kept as text because they go straight onto command lines. The video
// rate is a number since a caller may replace it.
struct DiscFormat {
  const char* size;
  const char* videoCodec;
  const char* videoExt;
  int videoKbps;
  const char* bufsize;
  const char* audioCodec;
  const char* audioExt;
  const char* sampleRate;
  const char* audioRate;
  const char* mplexProfile;
  const char* programExt;
};

// The tables are static, so the returned reference stays valid after the call.
const DiscFormat& FormatOf(Disc disc) {
  static const DiscFormat kDvd{"720x576", "mpeg2video", ".m2v", 4000, "1835k", "ac3",
                               ".ac3",    "48000",      "192k", "8",  ".vob"};
  static const DiscFormat kSvcd{"480x576", "mpeg2video", ".m2v", 2000, "1835k", "mp2",
                                ".mpa",    "44100",      "224k", "4",  ".mpg"};
  static const DiscFormat kVcd{"352x288", "mpeg1video", ".m1v", 1150, "327k", "mp2",
                               ".mpa",    "44100",      "224k", "1",  ".mpg"};
  return disc == Disc::DVD ? kDvd : disc == Disc::SVCD ? kSvcd : kVcd;
}

std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  // A single-quoted shell string cannot contain an apostrophe, so each one closes the string, adds
  // an escaped apostrophe and opens it again: Jerry's becomes 'Jerry'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

std::optional<Streams> MakeStreams(Disc disc, const std::string& folder, const std::string& stem,
                                   double seconds, int kbps) {
  const DiscFormat& f = FormatOf(disc);
  // Zero or a negative rate selects the disc type's own. The same value serves as target, minimum
  // and maximum, which holds the video rate constant.
  const std::string rate = std::to_string(kbps > 0 ? kbps : f.videoKbps) + "k";
  const std::string duration = std::to_string(seconds);
  Streams streams{folder + stem + f.videoExt, folder + stem + f.audioExt};
  const bool video = testsupport::RunFfmpeg(
      {"-f",         "lavfi",
       "-i",         std::string("testsrc=rate=25:size=") + f.size + ":duration=" + duration,
       "-c:v",       f.videoCodec,
       "-pix_fmt",   "yuv420p",
       "-b:v",       rate,
       "-minrate",   rate,
       "-maxrate",   rate,
       "-bufsize",   f.bufsize,
       "-g",         "12",
       "-aspect",    "4:3",
       "-f",         f.videoCodec,
       streams.video});
  const bool audio = testsupport::RunFfmpeg(
      {"-f", "lavfi", "-i",
       std::string("sine=frequency=440:sample_rate=") + f.sampleRate + ":duration=" + duration,
       "-ac", "2", "-c:a", f.audioCodec, "-b:a", f.audioRate, "-f", f.audioCodec, streams.audio});
  // Both encoders have run by now, so a failure of one can leave the other's file in the folder.
  if (!video || !audio) return std::nullopt;
  return streams;
}

std::optional<std::string> MakeProgramStream(Disc disc, const std::string& folder,
                                             const std::string& stem, double seconds, int kbps) {
  const auto streams = MakeStreams(disc, folder, stem + "_es", seconds, kbps);
  if (!streams) return std::nullopt;
  const std::string output = folder + stem + FormatOf(disc).programExt;
  const RunResult mux = RunProgram(
      "mplex", {"-f", FormatOf(disc).mplexProfile, "-o", output, streams->video, streams->audio});
  // The elementary streams go before the status is looked at, so they are removed after a failed
  // multiplex too.
  std::filesystem::remove(streams->video);
  std::filesystem::remove(streams->audio);
  if (mux.status != 0) return std::nullopt;
  return output;
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& environment) {
  RunResult result;
  ChildProcess child;
  ChildOptions options;
  options.environment = environment;
  // A program that cannot start returns the untouched result, with status -1 and no output.
  if (!child.Start(program, args, options)) return result;
  result.status = child.Wait([&](std::string_view line, bool) {
    result.output.append(line);
    result.output.push_back('\n');
  });
  return result;
}

std::vector<std::string> StreamCodecs(const std::string& path) {
  const RunResult probe =
      RunProgram("ffprobe", {"-v", "error", "-probesize", "50M", "-analyzeduration", "100M",
                             "-show_entries", "stream=codec_name", "-of", "csv=p=0", path});
  std::vector<std::string> codecs;
  std::istringstream lines(probe.output);
  // The csv output can leave commas or a CR at the end of a name, which are stripped before the
  // comparison. Two streams with the same codec give two entries.
  for (std::string line; std::getline(lines, line);) {
    while (!line.empty() && (line.back() == ',' || line.back() == '\r')) line.pop_back();
    if (!line.empty()) codecs.push_back(line);
  }
  std::sort(codecs.begin(), codecs.end());
  return codecs;
}

bool HasCodecs(const std::string& path, const std::vector<std::string>& wanted) {
  const std::vector<std::string> codecs = StreamCodecs(path);
  // This tests membership, not number: asking for mp2 twice is met by a single mp2 stream. An
  // empty list is met by any file.
  return std::all_of(wanted.begin(), wanted.end(), [&](const std::string& codec) {
    return std::find(codecs.begin(), codecs.end(), codec) != codecs.end();
  });
}

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // With the error code, a folder that cannot be opened gives an empty list instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

LoadedLibrary LoadOutside(const std::string& fileName) {
  return LoadedLibrary(testsupport::BuiltProgramFolder() + fileName);
}

std::string CrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

PathScope::PathScope(const std::string& folder, bool only) {
  const char* path = std::getenv("PATH");
  // PATH belongs to the whole process, so scopes must end in reverse order of their start. An
  // unset PATH is remembered, and later restored, as an empty one.
  previous_ = path != nullptr ? path : "";
  const std::string next = only ? folder : folder + ":" + previous_;
  setenv("PATH", next.c_str(), 1);
}

PathScope::~PathScope() { setenv("PATH", previous_.c_str(), 1); }

bool WriteFakeTool(const std::string& folder, const FakeTool& tool) {
  std::string script = "#!/bin/sh\nout=\nprev=\n";
  // The loop keeps the previous argument, so for "-c x -o y" out becomes y. Without -o it stays
  // empty.
  script += "for a in \"$@\"; do [ \"$prev\" = -o ] && out=\"$a\"; prev=\"$a\"; done\n";
  // The text is an argument of printf, not its format, so the percent signs in progress lines are
  // printed as they are.
  for (const std::string& line : tool.lines)
    script += "printf '%s\\n' " + ShellQuoted(line) + " >&2\n";
  if (!tool.bytesTo.empty()) {
    const std::string target = tool.bytesTo == "stdout" ? "" : " > \"$out\"";
    // head is named by its full path because PATH may hold only the fake tools' folder.
    script += "/usr/bin/head -c " + std::to_string(tool.bytes) + " /dev/zero" + target + "\n";
  }
  // Opening a named pipe for reading blocks until a writer opens it, and that is what holds the
  // tool here.
  if (!tool.gate.empty()) script += "read go < " + ShellQuoted(tool.gate) + "\n";
  script += "exit " + std::to_string(tool.status) + "\n";
  const std::string path = folder + tool.name;
  return testsupport::WriteFile(path, script) && chmod(path.c_str(), 0755) == 0;
}

Gate::Gate(const std::string& path) : path_(path) { mkfifo(path_.c_str(), 0600); }

Gate::~Gate() {
  // A tool still waiting is let go; one that never came is not waited for.
  if (!opened_) {
    const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) {
      [[maybe_unused]] ssize_t written = write(fd, "go\n", 3);
      close(fd);
    }
  }
  unlink(path_.c_str());
}

void Gate::Open() {
  // Set even if no tool turns up in time, so the destructor does not try the pipe again.
  opened_ = true;
  int fd = -1;
  // Opening for writing without blocking succeeds once the tool reads.
  WaitFor([&] { return (fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }, 20.0);
  if (fd < 0) return;
  const char go[] = "go\n";
  // sizeof counts the closing NUL, so one less sends just the line that the script's read waits
  // for.
  [[maybe_unused]] ssize_t written = write(fd, go, sizeof go - 1);
  close(fd);
}

}  // namespace outsidetest
