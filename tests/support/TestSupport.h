// Helpers shared by the test programs.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// The program folder the build laid out (read-only for tests).
std::string BuiltProgramFolder();
// The source tree (for golden files).
std::string SourceFolder();

// A fresh temporary folder, removed with everything in it when it goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // Ends in "/".
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

// A temporary copy of the built program folder that the program code under
// test takes as its own (through LUMORA_PROGRAM_DIR) while this object lives.
// What a run leaves there (Config.ini, RES/, Snapshot/, the registry file)
// is not copied.
class TempProgramFolder {
 public:
  TempProgramFolder();
  ~TempProgramFolder();
  // Ends in "/".
  const std::string& Path() const { return dir_.Path(); }

 private:
  TempDir dir_;
  std::string previous_;
  bool hadPrevious_ = false;
};

// Runs the ffmpeg command with "-v error -y" and the given arguments; true
// on exit status 0.
bool RunFfmpeg(const std::vector<std::string>& args);

struct ClipSpec {
  double seconds = 1.0;
  int width = 320;
  int height = 240;
  int fps = 25;
  bool video = true;
  bool audio = true;
  int sampleRate = 48000;
  std::string videoCodec = "mpeg4";  // as ffmpeg names it
  std::string audioCodec = "mp3";    // libmp3lame where available
};

// Makes a clip from ffmpeg's test sources (a moving test pattern and a
// tone); the container follows the path's extension. True on success.
bool MakeClip(const std::string& path, const ClipSpec& spec);

// A copy of an MP4 file (its index before its data: "-movflags +faststart")
// cut inside its media data after `share` of it, as a download that stopped
// there leaves it: the header still states the whole length. False when
// the media data box gives no 32-bit length of its own.
bool CutMediaData(const std::string& from, const std::string& to, double share);

// An MP4 clip made as MakeClip makes it, index first, then cut inside its
// media data after `share` of it by CutMediaData.
bool MakeCutClip(const std::string& path, const ClipSpec& spec, double share);

// A Video CD's track file (AVSEQ01.DAT as a disc's file system shows it):
// a PAL VCD program stream of the given length in raw 2352-byte Mode 2
// sectors behind a RIFF/CDXA header.
bool MakeVcdDat(const std::string& path, double seconds);

// Checks the condition every millisecond until it holds or the bound has
// passed; whether it held. Tests wait for what they expect this way, never
// for a fixed time, and fail with their own message when the bound passes.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds bound = std::chrono::seconds(60));

// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::string& data);

}  // namespace testsupport
