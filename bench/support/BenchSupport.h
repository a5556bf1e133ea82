// Helpers of the encoder benchmarks: a program folder the library runs
// from, the ffmpeg command, the cost of a piece of work in wall and CPU
// time, and one clip through the library's entry points as the pipeline
// calls them.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "outside/encoder/EncoderDll.h"

namespace bench {

// A fresh folder under the temporary folder, or empty on failure.
std::filesystem::path MakeWorkFolder();

// Copies the built program folder (beside the benchmark's own folder) and
// takes the copy as the program folder, with the receivers registered in
// it. False with a message on the standard error stream.
bool PrepareProgramFolder(const char* argv0, const std::filesystem::path& copy);

// The ffmpeg command with "-v error -y" and the arguments; true on exit 0.
bool RunFfmpeg(const std::vector<std::string>& args);

struct Cost {
  double wall = 0.0;
  double cpu = 0.0;  // user and system time
};

// The machine's load averages over 1, 5 and 15 minutes as the kernel
// gives them ("2.10 3.05 2.80"), for figures taken on a shared machine.
std::string LoadAverage();

// User and system seconds of this process (RUSAGE_SELF) or of its waited-for
// children (RUSAGE_CHILDREN).
double CpuSeconds(int who);

// Runs the work and returns what it cost in the given account.
template <typename Work>
Cost Measure(int who, Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  const double cpu = CpuSeconds(who);
  work();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          CpuSeconds(who) - cpu};
}

// The pipeline's record for a PAL DVD (table values, vertical margins 4,
// the given engine mode).
EncoderParams PalDvdRecord(const std::string& clip, const std::string& audio,
                           const std::string& video, int engineMode);

// The clip through the library, whole, in the pipeline's call order; waits
// for WM_ENCODER_DONE and returns its lParam. Needs a Qt application.
LPARAM EncodeWithLibrary(const EncoderParams& record);

}  // namespace bench
