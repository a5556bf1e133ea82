// Shared pieces of the CD-writing tests: a sleeper that runs waits in
// virtual time, the simulated recorder put where the program looks for
// WNASPI32.DLL, and CUE/BIN images made at test time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "burn/scsi/ScsiSleeper.h"
#include "platform/win32/Library.h"
#include "tests/scsi/sim/SimDrive.h"
#include "tests/support/TestSupport.h"

class TSCSIDevice;

namespace scsitest {

// Adds each wait to a virtual clock and yields for a moment of real time.
class VirtualSleeper final : public TScsiSleeper {
 public:
  void Sleep(DWORD milliseconds) override;
  bool WaitFor(AspiEvent& event, DWORD milliseconds) override;
  std::uint64_t Elapsed() const { return elapsed_; }

 private:
  std::atomic<std::uint64_t> elapsed_{0};
};

// A temporary program folder whose WNASPI32.DLL is the simulated recorder,
// with the recorder's control loaded. The transport is taken down when it
// goes.
class SimulatedDrives {
 public:
  SimulatedDrives();
  ~SimulatedDrives();
  sim::SimControl& Control() { return *control_; }
  const std::string& Folder() const { return folder_.Path(); }

 private:
  testsupport::TempProgramFolder folder_;
  LoadedLibrary library_;
  sim::SimControl* control_ = nullptr;
};

// The commands of that opcode the first simulated drive received.
std::vector<sim::LoggedCommand> CommandsWith(sim::SimControl& control, std::uint8_t opcode);

// Brings the transport up on the simulated drives and selects the first
// drive of the device list; false when either fails.
bool SelectFirstDrive(TSCSIDevice& device);

// The bytes of sector n of a test image: the number stamped in every
// 8-byte word, so that any misplaced byte shows.
void StampSector(std::uint8_t* sector, std::uint32_t n);
// Writes name.bin with that many stamped 2352-byte sectors and name.cue
// with one MODE2/2352 track; returns the cue path.
std::string MakeMode2Image(const std::string& folder, const std::string& name,
                           std::uint32_t sectors);

}  // namespace scsitest
