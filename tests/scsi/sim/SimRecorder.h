// One simulated MMC recorder: answers command blocks from its state.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <vector>

#include "tests/scsi/sim/SimDrive.h"

namespace sim {

// Default-made, it is a success without sense data. key, asc and ascq are the triple SCSI uses to
// explain a check condition.
struct Reply {
  enum Kind { Good, Check, Busy, Hang } kind = Good;
  std::uint8_t key = 0, asc = 0, ascq = 0;
};

// Execute is the one public entry for commands; the private handlers take what they need of its
// three arguments and answer with a Reply. Handlers marked const cannot change the recorder's
// members, so a change of state has to come from the others.
class Recorder {
 public:
  explicit Recorder(const DriveConfig& config);

  const DriveConfig& Config() const { return config_; }
  void AddFault(const Fault& fault) { faults_.push_back(fault); }
  void SetMedium(Medium medium, bool blank);
  // data serves both directions: handlers such as Inquiry fill it, while Write10 and ModeSelect
  // take it as const and only read it.
  Reply Execute(const std::uint8_t* cdb, std::uint8_t* data, std::uint32_t length);
  // A live reference: it shows what later commands change, so copy it to compare before and after.
  const DriveState& State() const { return state_; }
  void CountAbort() { ++state_.aborts; }
  const std::map<std::int32_t, std::vector<std::uint8_t>>& Written() const { return written_; }

 private:
  bool FaultFor(const std::uint8_t* cdb, Reply& reply);
  bool IsCd() const;
  bool IsRewritable() const;
  // A disc in an open tray counts as absent, although config_.medium still names it.
  bool Present() const { return config_.medium != Medium::None && !state_.trayOpen; }
  Reply NotReady() const;
  Reply Busy();

  Reply TestUnitReady();
  Reply RequestSense(std::uint8_t* data, std::uint32_t length);
  Reply Inquiry(std::uint8_t* data, std::uint32_t length) const;
  Reply StartStop(const std::uint8_t* cdb);
  Reply ModeSense(const std::uint8_t* cdb, std::uint8_t* data, std::uint32_t length) const;
  Reply ModeSelect(const std::uint8_t* data, std::uint32_t length);
  Reply GetConfiguration(const std::uint8_t* cdb, std::uint8_t* data, std::uint32_t length) const;
  Reply ReadDiscInformation(std::uint8_t* data, std::uint32_t length);
  Reply ReadTrackInformation(std::uint8_t* data, std::uint32_t length) const;
  Reply ReadToc(const std::uint8_t* cdb, std::uint8_t* data, std::uint32_t length) const;
  Reply ReadCapacity(std::uint8_t* data, std::uint32_t length) const;
  Reply ReadFormatCapacities(std::uint8_t* data, std::uint32_t length) const;
  Reply Read10(const std::uint8_t* cdb, std::uint8_t* data, std::uint32_t length) const;
  Reply SendCueSheet(const std::uint8_t* data, std::uint32_t length);
  Reply Write10(const std::uint8_t* cdb, const std::uint8_t* data, std::uint32_t length);
  Reply Synchronize();
  Reply CloseTrackSession();
  Reply Blank();
  Reply Format(const std::uint8_t* data, std::uint32_t length);
  Reply ReadBufferCapacity(std::uint8_t* data, std::uint32_t length);
  Reply SetSpeed(const std::uint8_t* cdb);

  int SaoBlockSize(std::int32_t address) const;
  int WriteBlockSize(std::int32_t address) const;
  void Pace(std::uint32_t bytes);
  void Store(std::int32_t address, const std::uint8_t* data, int count, int size);
  std::uint32_t WrittenBlocks() const;

  DriveConfig config_;
  DriveState state_;
  std::vector<Fault> faults_;
  // Keyed by signed address, as MMC places the first track's pregap below zero (-150 to -1). Each
  // entry has its own length, so blocks of different sizes can lie side by side.
  std::map<std::int32_t, std::vector<std::uint8_t>> written_;
  int erasePolls_ = 0;
  int sessions_ = 1;
  bool cueSheetSent_ = false;
  std::int32_t nextAddress_ = 0;
  std::int32_t leadOut_ = 0;
  double bufferFill_ = 0;
  std::chrono::steady_clock::time_point lastDrain_;
};

}  // namespace sim
