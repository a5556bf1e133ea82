// The simulated MMC recorder behind our test build of WNASPI32.DLL: one or
// more CD/DVD recorders with a tray, a medium, mode pages 2Ah and 05h, disc
// and track information, a drive buffer, a parsed cue sheet, WRITE(10)
// payloads stored by address, and scripted faults. Tests reach it through
// the library's extra entry point SimDrive_Control.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sim {

enum class Medium {
  None,
  CDROM,
  CDR,
  CDRW,
  DVDROM,
  DVDR,
  DVDRAM,
  DVDRWRestricted,
  DVDRWSequential,
  DVDPlusRW,
  DVDPlusR
};

struct DriveConfig {
  std::uint8_t adapter = 0;
  std::uint8_t target = 1;
  std::uint8_t lun = 0;
  std::uint8_t deviceType = 5;
  std::string vendor = "LUMORA";
  std::string product = "SIM RECORDER";
  std::string revision = "1.00";
  Medium medium = Medium::CDR;
  bool blank = true;
  bool trayOpen = false;
  std::uint32_t capacity = 359849;     // blocks of a 80-minute CD-R
  std::uint16_t maxWriteSpeed = 9152;  // kilobytes per second (52x)
  std::uint16_t maxReadSpeed = 8467;
  bool blockDescriptor = false;  // MODE SENSE answers carry a block descriptor
  bool getConfiguration = true;  // GET CONFIGURATION is supported
  bool underrunProtection = true;
  std::uint32_t bufferBytes = 2 * 1024 * 1024;
  int erasePolls = 3;                 // "operation in progress" answers after BLANK/FORMAT
  std::uint32_t isoVolumeBlocks = 0;  // an ISO 9660 volume on a DVD of that many blocks
  bool hashOnly = false;              // keep a hash of each written sector, not its bytes
  std::uint32_t pacedSpeed = 0;       // kilobytes per second the buffer drains at; 0: at once
};

enum class FaultKind { Busy, Sense, Hang };

// Answers a command with a fault: after `skip` matching commands, the next
// `times` ones. A WRITE(10) fault may name the block address it waits for.
struct Fault {
  std::uint8_t opcode = 0;
  int skip = 0;
  int times = 1;
  bool anyAddress = true;
  std::int32_t address = 0;
  FaultKind kind = FaultKind::Sense;
  std::uint8_t key = 0, asc = 0, ascq = 0;
};

struct LoggedCommand {
  std::array<std::uint8_t, 16> cdb{};
  std::uint8_t cdbLength = 0;
  std::uint8_t flags = 0;
  std::uint32_t bufferLength = 0;
  std::uint32_t timeOut = 0;
  std::uint8_t status = 0;
  std::vector<std::uint8_t> dataOut;  // the bytes sent, for data-out commands
};

struct DriveState {
  bool trayOpen = false;
  bool locked = false;
  int discStatus = 0;  // 0 blank, 1 incomplete, 2 complete
  std::uint16_t readSpeed = 0;
  std::uint16_t writeSpeed = 0;
  std::array<std::uint8_t, 52> writeParameters{};
  std::vector<std::uint8_t> cueSheet;
  int formats = 0;
  int blanks = 0;
  int aborts = 0;
  double firstWriteSeconds = 0;  // steady clock of the first and last WRITE(10)
  double lastWriteSeconds = 0;
  std::uint64_t bytesWritten = 0;
};

class SimControl {
 public:
  virtual ~SimControl() = default;
  // Replaces every drive; each starts from its configuration.
  virtual void Reset(const std::vector<DriveConfig>& drives) = 0;
  virtual void AddFault(int drive, const Fault& fault) = 0;
  virtual void SetMedium(int drive, Medium medium, bool blank) = 0;
  virtual std::vector<LoggedCommand> Log(int drive) = 0;
  virtual void ClearLog(int drive) = 0;
  virtual DriveState State(int drive) = 0;
  // Written sectors by block address: their bytes, or with hashOnly an
  // 8-byte hash (FNV-1a 64) of them.
  virtual std::map<std::int32_t, std::vector<std::uint8_t>> Written(int drive) = 0;
};

inline std::uint64_t Fnv1a(const std::uint8_t* data, std::size_t size) {
  std::uint64_t hash = 1469598103934665603ull;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
  return hash;
}

}  // namespace sim

extern "C" sim::SimControl* SimDrive_Control();
