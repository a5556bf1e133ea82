// The kernel's SCSI CD/DVD devices (/dev/sr0 to /dev/sr23) and the SCSI
// pass-through to them over SG_IO: the Linux facility under both ASPI
// servers. Drive number N stands for /dev/srN.
//
// Tests may put a scripted set of drives in place of the kernel's.
#pragma once

#include <optional>
#include <string>

#include "platform/aspi/Aspi.h"

// The drive's SCSI address: Port is the kernel's host adapter, numbered
// densely (0, 1, ...) in ascending order among the hosts that carry optical
// drives, so that the numbers stay small however often drives come and go.
struct ScsiAddress {
  BYTE Port = 0;
  BYTE PathId = 0;
  BYTE TargetId = 0;
  BYTE Lun = 0;
};

enum class DataDirection { None, In, Out };

struct PassThroughRequest {
  const BYTE* cdb = nullptr;
  BYTE cdbLength = 0;
  DataDirection direction = DataDirection::None;
  BYTE* data = nullptr;
  DWORD length = 0;
  DWORD timeoutMs = 0;
  BYTE* sense = nullptr;
  BYTE senseLength = 0;
};

struct PassThroughResult {
  bool sent = false;  // the kernel took the request
  int error = 0;      // errno when it did not
  BYTE scsiStatus = 0;
  WORD hostStatus = 0;
  WORD driverStatus = 0;
  BYTE senseWritten = 0;
  int residual = 0;
  // Done: sent, and SCSI, host and driver status all zero.
  bool Clean() const { return sent && scsiStatus == 0 && hostStatus == 0 && driverStatus == 0; }
};

class OpticalDrives {
 public:
  static constexpr int kCount = 24;
  virtual ~OpticalDrives() = default;
  // True when drive N exists as a device node.
  virtual bool Exists(int number) = 0;
  // An open handle (>= 0), or -1. Read and write access when asked; read
  // access alone is the caller's fallback.
  virtual int Open(int number, bool readWrite) = 0;
  virtual void Close(int handle) = 0;
  virtual std::optional<ScsiAddress> Address(int handle) = 0;
  // Sends one command and waits for it, at most request.timeoutMs.
  virtual PassThroughResult Execute(int handle, const PassThroughRequest& request) = 0;
};

// "/dev/srN".
std::string OpticalDrivePath(int number);

OpticalDrives& SystemOpticalDrives();
// Replaces the kernel's drives (tests); nullptr restores them.
void SetSystemOpticalDrives(OpticalDrives* drives);

// The pass-through request for an execute block (its CDB, direction, data
// and sense space), with the block's time-out or the default when it has
// none.
PassThroughRequest ExecRequestFromSrb(TSRB_ExecSCSICmd& srb, DWORD defaultTimeoutMs);

// Completes an execute block from the kernel's answer: SS_COMP only when the
// answer is clean; otherwise SS_ERR with the host and driver status as ASPI
// host status (HASTAT_SYSTEM_ABORT for a command the kernel aborted), the SCSI status as target
// status and the sense bytes the drive returned.
void CompleteExecRequest(const PassThroughResult& result, TSRB_ExecSCSICmd& srb);
