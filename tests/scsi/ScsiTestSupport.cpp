/*
 * Lets the tests drive the SCSI code without hardware or real waiting. SimulatedDrives loads a
 * simulated ASPI library from its own folder and fetches the control object through which tests
 * configure drives and read logs. SelectFirstDrive then connects a device to the first drive
 * listed, while VirtualSleeper counts the device's waits. The remaining helpers filter the log and
 * write disc images with recognizable sectors.
 */
#include "tests/scsi/ScsiTestSupport.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "burn/scsi/mbASPI.h"
#include "burn/scsi/mbDrvLib.h"

using namespace mbASPI;

namespace scsitest {

void VirtualSleeper::Sleep(DWORD milliseconds) {
  elapsed_ += milliseconds;
  // A short real pause, so that other threads can proceed while virtual time runs.
  std::this_thread::sleep_for(std::chrono::microseconds(20));
}

bool VirtualSleeper::WaitFor(AspiEvent& event, DWORD milliseconds) {
  if (event.IsSet()) return true;
  // An event not yet set counts as a full time-out at once.
  elapsed_ += milliseconds;
  return false;
}

SimulatedDrives::SimulatedDrives() {
  std::filesystem::copy_file(LUMORA_SIM_ASPI, folder_.Path() + "WNASPI32.DLL",
                             std::filesystem::copy_options::overwrite_existing);
  library_ = LoadedLibrary(folder_.Path() + "WNASPI32.DLL");
  control_ = library_.Proc<sim::SimControl* (*)()>("SimDrive_Control")();
}

// Runs before the members are destroyed, so ASPI is shut down while the library is still loaded.
SimulatedDrives::~SimulatedDrives() { _DeInitializeASPI(); }

std::vector<sim::LoggedCommand> CommandsWith(sim::SimControl& control, std::uint8_t opcode) {
  std::vector<sim::LoggedCommand> found;
  for (const auto& c : control.Log(0))
    if (c.cdb[0] == opcode) found.push_back(c);
  return found;
}

bool SelectFirstDrive(TSCSIDevice& device) {
  if (!device.InitializeASPI(false, std::string()) || device.DeviceList().empty()) return false;
  device.SetDeviceID(device.DeviceList().front());
  // Device type 5 is a CD or DVD drive.
  return device.DeviceType == 5;
}

void StampSector(std::uint8_t* sector, std::uint32_t n) {
  // Each group of 8 bytes holds the sector number and its own offset in disguise, so misplaced or
  // shifted data shows; 2352 is exactly 294 groups.
  for (int i = 0; i < 2352; i += 8) {
    const std::uint32_t word[2] = {n, std::uint32_t(i) ^ 0xA5A5A5A5u};
    std::memcpy(sector + i, word, 8);
  }
}

std::string MakeMode2Image(const std::string& folder, const std::string& name,
                           std::uint32_t sectors) {
  std::ofstream bin(folder + name + ".bin", std::ios::binary);
  std::vector<std::uint8_t> sector(2352);
  for (std::uint32_t n = 0; n < sectors; ++n) {
    StampSector(sector.data(), n);
    bin.write(reinterpret_cast<const char*>(sector.data()), std::streamsize(sector.size()));
  }
  std::ofstream cue(folder + name + ".cue", std::ios::binary);
  cue << "FILE \"" << name << ".bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n";
  return folder + name + ".cue";
}

}  // namespace scsitest
