// CD burn benchmark: a CUE/BIN image (700 MB unless told otherwise) burned
// through TCueBurner to the simulated recorder, which drains its buffer at
// the drive's speed (52x unless told otherwise; 0 = as fast as it comes).
// Prints MB/s, the CD x-rate (1x = 176,400 bytes/s of raw sectors), how
// often the writer found the read-ahead cache empty and its lowest fill.
//
// Usage: cdburn_bench [--mb N] [--speed KB/s]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "burn/scsi/mbASPI.h"
#include "burn/scsi/mbCueBurner.h"
#include "platform/win32/Library.h"
#include "tests/scsi/sim/SimDrive.h"

using namespace mbASPI;

namespace fs = std::filesystem;

namespace {

constexpr double kOneX = 176400.0;
// The default 9152 KB/s is 52 times 176, just above this mark; a drive paced below 48x ends in
// FAIL however full the cache stays.
constexpr double kTargetX = 48.0;

// Fills a raw sector with 294 pairs of its number and the masked offset, so a sector that is
// misplaced, shifted or damaged no longer matches. MakeImage and Mismatches both rely on this
// pattern.
void Stamp(std::uint8_t* sector, std::uint32_t n) {
  for (int i = 0; i < 2352; i += 8) {
    const std::uint32_t word[2] = {n, std::uint32_t(i) ^ 0x5A5A5A5Au};
    std::memcpy(sector + i, word, 8);
  }
}

// Rounds down to whole sectors: 700 MB gives 734,003,200 / 2352 = 312,076 of them, written in
// chunks of 256 with a last chunk of 12.
std::uint32_t MakeImage(const fs::path& folder, std::uint64_t megabytes) {
  const auto sectors = std::uint32_t(megabytes * 1024 * 1024 / 2352);
  std::ofstream bin(folder / "bench.bin", std::ios::binary);
  std::vector<std::uint8_t> chunk(2352 * 256);
  for (std::uint32_t n = 0; n < sectors; n += 256) {
    const std::uint32_t count = std::min<std::uint32_t>(256, sectors - n);
    for (std::uint32_t i = 0; i < count; ++i) Stamp(&chunk[i * 2352], n + i);
    bin.write(reinterpret_cast<const char*>(chunk.data()), std::streamsize(count * 2352));
  }
  // The temporary stream closes at the end of the statement, so the cue sheet is complete before
  // anyone opens it.
  std::ofstream(folder / "bench.cue", std::ios::binary)
      << "FILE \"bench.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n";
  return sectors;
}

// A scratch copy of the program folder whose WNASPI32.DLL is the simulator.
fs::path PrepareProgramFolder(const fs::path& scratch) {
  const fs::path folder = scratch / "program";
  fs::copy(LUMORA_PROGRAM_DIR, folder, fs::copy_options::recursive);
  // The recursive copy may already have brought a file of this name, and without the overwrite
  // option copy_file would then fail.
  fs::copy_file(LUMORA_SIM_ASPI, folder / "WNASPI32.DLL", fs::copy_options::overwrite_existing);
  setenv("LUMORA_PROGRAM_DIR", (folder.string() + "/").c_str(), 1);
  return folder;
}

// Makes each expected sector again from its address and compares hashes, so the image need not be
// kept in memory. A wrong sector total adds just one to the result, however many are absent.
std::uint32_t Mismatches(const std::map<std::int32_t, std::vector<std::uint8_t>>& written,
                         std::uint32_t sectors) {
  // The extra 150 sectors are the two-second pregap at 75 sectors a second. They lie at negative
  // addresses and are counted here but not compared below.
  std::uint32_t bad = written.size() == sectors + 150 ? 0 : 1;
  std::vector<std::uint8_t> raw(2352);
  for (const auto& [address, hash] : written) {
    if (address < 0) continue;
    Stamp(raw.data(), std::uint32_t(address));
    // The first 16 bytes, sync and header, stay out of the hash because the image holds the stamp
    // there instead of real sync and header values.
    const std::uint64_t expected = sim::Fnv1a(raw.data() + 16, 2336);
    bad += hash.size() != 8 || std::memcmp(hash.data(), &expected, 8) != 0;
  }
  return bad;
}

}  // namespace

// Exits with 0 for PASS, 1 for FAIL and 2 when the setup or the start of the burn fails.
int main(int argc, char** argv) {
  std::uint64_t megabytes = 700;
  std::uint32_t speed = 9152;
  // Options are read as name and value pairs; an unknown name is skipped with its value, and a
  // last name without a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--mb") megabytes = std::strtoull(argv[i + 1], nullptr, 10);
    if (std::string(argv[i]) == "--speed")
      speed = std::uint32_t(std::strtoul(argv[i + 1], nullptr, 10));
  }
  char pattern[] = "/tmp/lumora-cdburn-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 2;
  const fs::path scratch = pattern;
  const fs::path program = PrepareProgramFolder(scratch);
  std::printf("making a %llu MB image...\n", static_cast<unsigned long long>(megabytes));
  const std::uint32_t sectors = MakeImage(scratch, megabytes);

  LoadedLibrary simulator((program / "WNASPI32.DLL").string());
  sim::SimControl& control = *simulator.Proc<sim::SimControl* (*)()>("SimDrive_Control")();
  sim::DriveConfig config;
  // Mismatches expects an 8-byte hash per sector, not the sector data.
  config.hashOnly = true;
  config.pacedSpeed = speed;
  // Keeps the drive's maximum at 9152 or more, also for --speed 0, which would otherwise give a
  // maximum of 0.
  config.maxWriteSpeed = std::uint16_t(std::max<std::uint32_t>(speed, 9152));
  control.Reset({config});

  int result = 1;
  {
    TCueBurner burner;
    burner.WriteMethod = wmDAO;
    // Four MiB last about 0.46 s at 52x, so a longer stall of the reader empties the cache.
    burner.SetCacheSize(4194304);
    std::atomic<bool> done{false};
    std::string error;
    // The text is stored before done is set, so the loop below finds it complete even if the
    // callback runs on another thread.
    burner.OnWriteDone = [&](TCueBurner*, const std::string& text) {
      error = text;
      done = true;
    };
    if (!burner.InitializeASPI(false, "") || burner.DeviceList().empty()) return 2;
    burner.SetDeviceID(burner.DeviceList().front());
    if (!burner.LoadCueFile((scratch / "bench.cue").string())) return 2;
    burner.SetWriteSpeed(std::uint16_t(speed));
    if (!burner.BurnCD()) return 2;
    // Stays at 100 if no sample qualifies, as with an image no larger than the cache.
    int lowestFill = 100;
    while (!done) {
      // Once the reader has read the whole image the cache drains by design.
      if (burner.BytesWritten() > 0 &&
          burner.TotalBytes() - burner.BytesWritten() > burner.CacheSize())
        lowestFill = std::min(lowestFill, burner.BufferProgress());
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Timing runs between the drive's own first and last writes, so making the image and starting
    // up don't count.
    const sim::DriveState state = control.State(0);
    const double seconds = state.lastWriteSeconds - state.firstWriteSeconds;
    // The pregap is written too and counts: 312,226 sectors are 734,355,552 bytes, about 80 s at
    // 52x.
    const double rawBytes = double(sectors + 150) * 2352.0;
    const double x = rawBytes / seconds / kOneX;
    const std::uint32_t bad = Mismatches(control.Written(0), sectors);
    const std::int64_t empty = burner.CacheEmptyTakes();
    std::printf("image            %u sectors (%.1f MB)\n", sectors, rawBytes / 1e6);
    std::printf("write time       %.2f s (drive speed %u KB/s%s)\n", seconds, speed,
                speed == 0 ? ", unpaced" : "");
    std::printf("throughput       %.2f MB/s = %.1fx\n", rawBytes / seconds / 1e6, x);
    std::printf("cache empty      %lld times; lowest fill %d%%\n", static_cast<long long>(empty),
                lowestFill);
    std::printf("result           \"%s\", %u sectors differ\n", error.c_str(), bad);
    result = (error.empty() && bad == 0 && empty == 0 && x >= kTargetX) ? 0 : 1;
    std::printf("%s (target: at least %.0fx with the cache never running dry)\n",
                result == 0 ? "PASS" : "FAIL", kTargetX);
  }
  // Comes after the inner block so that the burner is destroyed first.
  _DeInitializeASPI();
  std::error_code ec;
  fs::remove_all(scratch, ec);
  return result;
}
