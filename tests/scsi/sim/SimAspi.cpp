// The test build of WNASPI32.DLL: the two ASPI entry points, served by
// simulated recorders, and SimDrive_Control for the tests.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>

#include "burn/scsi/MmcCommands.h"
#include "platform/aspi/Aspi.h"
#include "platform/win32/Library.h"
#include "tests/scsi/sim/SimRecorder.h"

namespace sim {
namespace {

// Holds the drives and their command logs behind one mutex. The public methods take the lock and
// the private helpers rely on it being held; the mutex is not recursive, so a helper must not call
// a public method.
class Simulator final : public SimControl {
 public:
  // LUMORA_SIM_PACED_SPEED (kilobytes per second) slows the drive down, so
  // that a trial of the program can close or stop a burn while it writes.
  // LUMORA_SIM_WRITTEN_FILE names a file that receives, at each flush, the
  // sectors the drive holds, in address order, so that a trial can compare
  // them with the image it burned.
  Simulator() {
    DriveConfig drive;
    if (const char* paced = std::getenv("LUMORA_SIM_PACED_SPEED")) {
      drive.pacedSpeed = std::uint32_t(std::strtoul(paced, nullptr, 10));
      // The buffer shrinks to 64 KB so that the pace is felt almost at once: it holds 32 sectors
      // of 2048 bytes. A value that is not a number reads as 0, which means no pacing.
      drive.bufferBytes = 65536;
    }
    if (const char* written = std::getenv("LUMORA_SIM_WRITTEN_FILE")) writtenFile_ = written;
    Reset({drive});
  }

  void Reset(const std::vector<DriveConfig>& drives) override {
    std::lock_guard lock(mutex_);
    recorders_.clear();
    // One log for each drive, in the same order, so that one index serves both lists. The old logs
    // go with the old drives.
    logs_.assign(drives.size(), {});
    for (const DriveConfig& config : drives)
      recorders_.push_back(std::make_unique<Recorder>(config));
  }
  void AddFault(int drive, const Fault& fault) override {
    std::lock_guard lock(mutex_);
    // Drive numbers are positions in the list given to Reset(); at() throws for a number outside
    // it.
    recorders_.at(drive)->AddFault(fault);
  }
  void SetMedium(int drive, Medium medium, bool blank) override {
    std::lock_guard lock(mutex_);
    recorders_.at(drive)->SetMedium(medium, blank);
  }
  std::vector<LoggedCommand> Log(int drive) override {
    std::lock_guard lock(mutex_);
    // Returns a copy taken under the lock, so a test can go through it while the program sends
    // more commands.
    return logs_.at(drive);
  }
  void ClearLog(int drive) override {
    std::lock_guard lock(mutex_);
    logs_.at(drive).clear();
  }
  DriveState State(int drive) override {
    std::lock_guard lock(mutex_);
    return recorders_.at(drive)->State();
  }
  std::map<std::int32_t, std::vector<std::uint8_t>> Written(int drive) override {
    std::lock_guard lock(mutex_);
    return recorders_.at(drive)->Written();
  }

  DWORD SupportInfo() {
    std::lock_guard lock(mutex_);
    // The status goes in the second byte and the adapter count in the lowest: drives on adapter 0
    // alone give 0101h. With an empty drive list the count is 0 and the status is still SS_COMP.
    return DWORD(SS_COMP) << 8 | Adapters();
  }

  // Reads the command code from the common header and then treats the block as the matching
  // request type. The lock is held until the command is done, so commands run one at a time for
  // all drives together, and a paced write also holds up State() and Log().
  DWORD Send(void* request) {
    if (request == nullptr) return SS_ERR;
    std::lock_guard lock(mutex_);
    auto* header = static_cast<SRB_Header*>(request);
    switch (header->SRB_Cmd) {
      case SC_HA_INQUIRY:
        return HostAdapterInquiry(*static_cast<SRB_HAInquiry*>(request));
      case SC_GET_DEV_TYPE: {
        auto& srb = *static_cast<SRB_GDEVBlock*>(request);
        const int drive = Find(srb.SRB_HaId, srb.SRB_Target, srb.SRB_Lun);
        // 1Fh is the device type for an address where nothing answers.
        srb.SRB_DeviceType = drive < 0 ? 0x1F : recorders_[drive]->Config().deviceType;
        srb.SRB_Status = drive < 0 ? SS_NO_DEVICE : SS_COMP;
        return srb.SRB_Status;
      }
      case SC_EXEC_SCSI_CMD:
        return Execute(*static_cast<TSRB_ExecSCSICmd*>(request));
      case SC_ABORT_SRB: {
        auto& srb = *static_cast<SRB_Abort*>(request);
        // The request to be aborted is not looked up, so the abort counts on each drive, and a
        // hung request keeps its pending status.
        for (auto& recorder : recorders_) recorder->CountAbort();
        srb.SRB_Status = SS_COMP;
        return SS_COMP;
      }
      default:
        header->SRB_Status = SS_INVALID_SRB;
        return SS_INVALID_SRB;
    }
  }

 private:
  // The highest adapter number plus one, so gaps count: drives on adapters 0 and 2 give 3, and no
  // drives give 0.
  int Adapters() const {
    int adapters = 0;
    for (const auto& r : recorders_) adapters = std::max(adapters, r->Config().adapter + 1);
    return adapters;
  }

  // Returns the position in recorders_, which is also the one in logs_, or -1. If two drives share
  // an address, the first is found.
  int Find(BYTE ha, BYTE target, BYTE lun) const {
    for (std::size_t i = 0; i < recorders_.size(); ++i) {
      const DriveConfig& c = recorders_[i]->Config();
      if (c.adapter == ha && c.target == target && c.lun == lun) return int(i);
    }
    return -1;
  }

  DWORD HostAdapterInquiry(SRB_HAInquiry& srb) {
    // The count is filled in before the check, so a caller learns it even when its adapter number
    // is refused.
    srb.HA_Count = BYTE(Adapters());
    if (srb.SRB_HaId >= srb.HA_Count) {
      srb.SRB_Status = SS_INVALID_HA;
      return SS_INVALID_HA;
    }
    srb.HA_SCSI_ID = 7;
    // The text takes up the full 16 bytes and has no terminating zero.
    std::memcpy(srb.HA_ManagerId, "SIMULATED ASPI  ", 16);
    std::memset(srb.HA_Identifier, 0, 16);
    std::memcpy(srb.HA_Identifier, "SIMBUS", 6);
    srb.SRB_Status = SS_COMP;
    return SS_COMP;
  }

  DWORD Execute(TSRB_ExecSCSICmd& srb) {
    const int drive = Find(srb.SRB_HaId, srb.SRB_Target, srb.SRB_Lun);
    if (drive < 0) {
      // An adapter past the last one and an empty address on an existing adapter give different
      // errors. Neither is logged, since there is no drive to log it for.
      srb.SRB_Status = srb.SRB_HaId >= Adapters() ? SS_INVALID_HA : SS_NO_DEVICE;
      return srb.SRB_Status;
    }
    LoggedCommand entry;
    std::copy(std::begin(srb.CDBByte), std::end(srb.CDBByte), entry.cdb.begin());
    entry.cdbLength = srb.SRB_CDBLen;
    entry.flags = srb.SRB_Flags;
    entry.bufferLength = srb.SRB_BufLen;
    entry.timeOut = SrbTimeOut(srb);
    // Data sent to the drive is kept for the tests, except for WRITE(10), whose sectors the
    // recorder already stores by address.
    if ((srb.SRB_Flags & SRB_DIR_OUT) && srb.SRB_BufPointer != nullptr &&
        srb.CDBByte[0] != mmc::kWrite10)
      entry.dataOut.assign(srb.SRB_BufPointer, srb.SRB_BufPointer + srb.SRB_BufLen);
    const Reply reply = recorders_[drive]->Execute(srb.CDBByte, srb.SRB_BufPointer, srb.SRB_BufLen);
    Complete(reply, srb);
    entry.status = srb.SRB_Status;
    // Logged only after the command has run, so that the entry carries its final status; a hung
    // command is logged as SS_PENDING.
    logs_[drive].push_back(std::move(entry));
    if (srb.CDBByte[0] == mmc::kSynchronizeCache && !writtenFile_.empty())
      WriteSectors(*recorders_[drive]);
    return srb.SRB_Status;
  }

  void WriteSectors(const Recorder& recorder) const {
    // The file is truncated and written anew at each flush, so it holds the whole disc so far and
    // not just the latest sectors. Gaps between addresses are not filled, and sectors at negative
    // addresses come first.
    std::ofstream out(writtenFile_, std::ios::binary | std::ios::trunc);
    for (const auto& [address, bytes] : recorder.Written())
      out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  static void Complete(const Reply& reply, TSRB_ExecSCSICmd& srb) {
    srb.SRB_HaStat = HASTAT_OK;
    srb.SRB_TargStat = STATUS_GOOD;
    switch (reply.kind) {
      case Reply::Good:
        srb.SRB_Status = SS_COMP;
        return;
      // The request stays pending for good, as nothing completes it later; the caller has to give
      // up by its own time-out.
      case Reply::Hang:
        srb.SRB_Status = SS_PENDING;
        return;
      case Reply::Busy:
        srb.SRB_Status = SS_ERR;
        srb.SRB_TargStat = STATUS_BUSY;
        return;
      case Reply::Check: {
        srb.SRB_Status = SS_ERR;
        srb.SRB_TargStat = STATUS_CHKCOND;
        BYTE sense[18] = {0x70, 0, reply.key, 0, 0, 0, 0, 10, 0, 0, 0, 0, reply.asc, reply.ascq};
        // The sense is 18 bytes, the 8 up to the length byte plus the 10 it announces, and is cut
        // to the room the caller gave.
        std::memcpy(srb.SenseArea, sense, std::min<std::size_t>(srb.SRB_SenseLen, sizeof sense));
        return;
      }
    }
  }

  std::mutex mutex_;
  std::vector<std::unique_ptr<Recorder>> recorders_;
  std::vector<std::vector<LoggedCommand>> logs_;
  std::string writtenFile_;
};

Simulator& TheSimulator() {
  // Built when an entry point is first called, so the environment variables are read then and must
  // be set before.
  static Simulator simulator;
  return simulator;
}

}  // namespace
}  // namespace sim

// The caller gets a pointer to the static object: it must not delete it, nor use it after the
// library is unloaded.
LUMORA_EXPORT sim::SimControl* SimDrive_Control() { return &sim::TheSimulator(); }

LUMORA_EXPORT DWORD GetASPI32SupportInfo() { return sim::TheSimulator().SupportInfo(); }

LUMORA_EXPORT DWORD SendASPI32Command(void* srb) { return sim::TheSimulator().Send(srb); }
