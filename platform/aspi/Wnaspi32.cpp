// WNASPI32.DLL: the two ASPI entry points over the kernel's optical drives.
// Each drive keeps the SCSI address the kernel gives it; its handle is
// opened on first use and kept.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/aspi/Aspi.h"
#include "platform/aspi/OpticalDrives.h"
#include "platform/win32/Library.h"

namespace {

// Used when the block's own time-out is 0; two minutes.
constexpr DWORD kDefaultTimeOutMs = 120000;

struct Drive {
  int number = 0;
  ScsiAddress address;
  int handle = -1;
};

// One mutex covers the scan and every request, and it is held while a command runs, so a long
// command on one drive delays callers of the others.
class Server {
 public:
  ~Server() {
    for (Drive& drive : drives_) SystemOpticalDrives().Close(drive.handle);
  }

  DWORD SupportInfo() {
    std::lock_guard lock(mutex_);
    Scan();
    if (adapters_ == 0) return DWORD(SS_NO_ADAPTERS) << 8;
    // The status sits in the second byte and the adapter count in the lowest: two adapters give
    // 0x0102, none gives 0xE800.
    return DWORD(SS_COMP) << 8 | adapters_;
  }

  DWORD Send(void* request) {
    if (request == nullptr) return SS_ERR;
    std::lock_guard lock(mutex_);
    Scan();
    // All request blocks begin with the same header fields, so the command can be read before the
    // block's real type is known.
    auto* header = static_cast<SRB_Header*>(request);
    switch (header->SRB_Cmd) {
      case SC_HA_INQUIRY:
        return HostAdapterInquiry(*static_cast<SRB_HAInquiry*>(request));
      case SC_GET_DEV_TYPE:
        return DeviceType(*static_cast<SRB_GDEVBlock*>(request));
      case SC_EXEC_SCSI_CMD:
        return Execute(*static_cast<TSRB_ExecSCSICmd*>(request));
      case SC_ABORT_SRB:
        // Every request completes before its call returns: nothing to abort.
        header->SRB_Status = SS_COMP;
        return SS_COMP;
      default:
        header->SRB_Status = SS_INVALID_CMD;
        return SS_INVALID_CMD;
    }
  }

 private:
  void Scan() {
    if (scanned_) return;
    // Set before the loop, so the scan runs once even if it finds nothing; drives attached later
    // are not picked up.
    scanned_ = true;
    OpticalDrives& kernel = SystemOpticalDrives();
    for (int n = 0; n < OpticalDrives::kCount; ++n) {
      if (!kernel.Exists(n)) continue;
      int handle = kernel.Open(n, true);
      // A drive that refuses write access is still served through a read-only handle.
      if (handle < 0) handle = kernel.Open(n, false);
      if (handle < 0) continue;
      if (const auto address = kernel.Address(handle)) {
        drives_.push_back(Drive{n, *address, handle});
        // This is the highest port plus one, not the number of drives: two drives on port 0 count
        // as one adapter.
        adapters_ = std::max<int>(adapters_, address->Port + 1);
      } else {
        kernel.Close(handle);
      }
    }
  }

  // PathId takes no part, as the request blocks have no field for it; the first drive scanned that
  // matches is returned.
  Drive* Find(BYTE ha, BYTE target, BYTE lun) {
    for (Drive& drive : drives_) {
      const ScsiAddress& a = drive.address;
      if (a.Port == ha && a.TargetId == target && a.Lun == lun) return &drive;
    }
    return nullptr;
  }

  DWORD HostAdapterInquiry(SRB_HAInquiry& srb) {
    // Filled in before the check, so a caller with an invalid adapter number still learns the
    // count.
    srb.HA_Count = BYTE(adapters_);
    if (srb.SRB_HaId >= adapters_) {
      srb.SRB_Status = SS_INVALID_HA;
      return SS_INVALID_HA;
    }
    srb.HA_SCSI_ID = 7;
    std::memset(srb.HA_ManagerId, ' ', sizeof srb.HA_ManagerId);
    std::memcpy(srb.HA_ManagerId, "WNASPI32 SG_IO", 14);
    std::memset(srb.HA_Identifier, 0, sizeof srb.HA_Identifier);
    std::memcpy(srb.HA_Identifier, "SG_IO", 5);
    std::memset(srb.HA_Unique, 0, sizeof srb.HA_Unique);
    srb.HA_Unique[0] = 7;  // buffer alignment mask
    srb.HA_Unique[3] = 8;  // targets
    const DWORD maxTransfer = 0x10000;
    // Bytes 4 to 7 hold the largest transfer, 65536 bytes, in the machine's own byte order.
    std::memcpy(srb.HA_Unique + 4, &maxTransfer, 4);
    srb.SRB_Status = SS_COMP;
    return SS_COMP;
  }

  DWORD DeviceType(SRB_GDEVBlock& srb) {
    const bool found = Find(srb.SRB_HaId, srb.SRB_Target, srb.SRB_Lun) != nullptr;
    // SCSI device types: 5 is a CD/DVD drive, 0x1F is unknown or no device.
    srb.SRB_DeviceType = found ? 5 : 0x1F;
    srb.SRB_Status = found ? SS_COMP : SS_NO_DEVICE;
    return srb.SRB_Status;
  }

  DWORD Execute(TSRB_ExecSCSICmd& srb) {
    if (srb.SRB_HaId >= adapters_) {
      srb.SRB_Status = SS_INVALID_HA;
      return SS_INVALID_HA;
    }
    Drive* drive = Find(srb.SRB_HaId, srb.SRB_Target, srb.SRB_Lun);
    if (drive == nullptr) {
      srb.SRB_Status = SS_NO_DEVICE;
      return SS_NO_DEVICE;
    }
    const PassThroughRequest request = ExecRequestFromSrb(srb, kDefaultTimeOutMs);
    // Blocks until the command ends, so the status returned is final, either SS_COMP or SS_ERR.
    // SRB_PostProc is not touched, even when the caller asked for notification.
    CompleteExecRequest(SystemOpticalDrives().Execute(drive->handle, request), srb);
    return srb.SRB_Status;
  }

  std::mutex mutex_;
  bool scanned_ = false;
  int adapters_ = 0;
  // Filled by Scan alone and unchanged afterwards, which keeps the pointers from Find valid.
  std::vector<Drive> drives_;
};

Server& TheServer() {
  // Built on the first call to either entry point; the drives are opened by the first request that
  // scans.
  static Server server;
  return server;
}

}  // namespace

LUMORA_EXPORT DWORD GetASPI32SupportInfo() { return TheServer().SupportInfo(); }

LUMORA_EXPORT DWORD SendASPI32Command(void* srb) { return TheServer().Send(srb); }
