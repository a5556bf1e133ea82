/*
 * Runs SCSI commands on Linux optical drives and translates between ASPI execute blocks and the
 * kernel's SG_IO header. ExecRequestFromSrb turns a block into a request, the current
 * OpticalDrives object executes it, and CompleteExecRequest writes the outcome into the block. The
 * request points into the block and its data buffer instead of copying them, so both must stay in
 * place until the command returns.
 */
#include "platform/aspi/OpticalDrives.h"

#include <fcntl.h>
#include <scsi/scsi.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

namespace {

// Linux host byte (DID_*) values.
constexpr WORD kDidNoConnect = 0x01;
constexpr WORD kDidBusBusy = 0x02;
constexpr WORD kDidTimeOut = 0x03;
constexpr WORD kDidBadTarget = 0x04;
constexpr WORD kDidAbort = 0x05;
constexpr WORD kDidParity = 0x06;
constexpr WORD kDidReset = 0x08;
// Linux driver byte: time-out.
constexpr WORD kDriverTimeOut = 0x06;

// The kernel host number of drive N from sysfs ("H:C:T:L"), or -1.
int SysfsHost(int number) {
  std::error_code ec;
  // The link resolves to a directory named after the SCSI address, so "2:0:0:0" gives host 2. A
  // drive that is absent fails here and yields -1.
  const auto link =
      std::filesystem::canonical("/sys/block/sr" + std::to_string(number) + "/device", ec);
  if (ec) return -1;
  const std::string name = link.filename().string();
  const auto colon = name.find(':');
  if (colon == std::string::npos || colon == 0) return -1;
  return std::atoi(name.substr(0, colon).c_str());
}

// The port is the host's position in the sorted set of hosts: with drives on hosts 1 and 4, host 4
// becomes port 1. Drives on one host share a port. The set is built afresh on each call, so a port
// can change when drives come or go.
BYTE DensePort(int host) {
  std::set<int> hosts;
  for (int n = 0; n < OpticalDrives::kCount; ++n) {
    const int h = SysfsHost(n);
    if (h >= 0) hosts.insert(h);
  }
  const auto it = hosts.find(host);
  // A host that sysfs does not list keeps its own number, cut to one byte.
  if (it == hosts.end()) return BYTE(host);
  return BYTE(std::distance(hosts.begin(), it));
}

class KernelOpticalDrives final : public OpticalDrives {
 public:
  bool Exists(int number) override {
    struct stat st {};
    return stat(OpticalDrivePath(number).c_str(), &st) == 0 && S_ISBLK(st.st_mode);
  }

  int Open(int number, bool readWrite) override {
    const int mode = readWrite ? O_RDWR : O_RDONLY;
    // O_NONBLOCK lets the open succeed with no disc in the drive; O_CLOEXEC keeps the handle out
    // of programs started later.
    return open(OpticalDrivePath(number).c_str(), mode | O_NONBLOCK | O_CLOEXEC);
  }

  void Close(int handle) override {
    if (handle >= 0) close(handle);
  }

  std::optional<ScsiAddress> Address(int handle) override {
    struct {
      int devId;
      int hostUniqueId;
    } idlun{};
    int host = 0;
    if (ioctl(handle, SCSI_IOCTL_GET_IDLUN, &idlun) != 0) return std::nullopt;
    // devId packs target, LUN, channel and host from the lowest byte up: 0x02000100 means host 2,
    // channel 0, LUN 1, target 0. Its host byte serves only when the full bus number cannot be
    // had.
    if (ioctl(handle, SCSI_IOCTL_GET_BUS_NUMBER, &host) != 0) host = (idlun.devId >> 24) & 0xFF;
    ScsiAddress address;
    address.Port = DensePort(host);
    address.PathId = BYTE(idlun.devId >> 16);
    address.TargetId = BYTE(idlun.devId);
    address.Lun = BYTE(idlun.devId >> 8);
    return address;
  }

  PassThroughResult Execute(int handle, const PassThroughRequest& request) override {
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.dxfer_direction = request.direction == DataDirection::In    ? SG_DXFER_FROM_DEV
                         : request.direction == DataDirection::Out ? SG_DXFER_TO_DEV
                                                                   : SG_DXFER_NONE;
    // Without a buffer the command goes out as one with no data, whatever direction was asked, and
    // the transfer length stays 0.
    if (request.direction == DataDirection::None || request.data == nullptr) {
      io.dxfer_direction = SG_DXFER_NONE;
    } else {
      io.dxfer_len = request.length;
      io.dxferp = request.data;
    }
    io.cmd_len = request.cdbLength;
    io.cmdp = const_cast<unsigned char*>(request.cdb);
    io.mx_sb_len = request.senseLength;
    io.sbp = request.sense;
    io.timeout = request.timeoutMs;
    PassThroughResult result;
    // A failure here means the kernel did not carry the request. A command that the drive itself
    // rejects still gets past this point and shows in the status fields below.
    if (ioctl(handle, SG_IO, &io) != 0) {
      result.error = errno;
      return result;
    }
    result.sent = true;
    result.scsiStatus = io.status;
    result.hostStatus = io.host_status;
    result.driverStatus = io.driver_status;
    result.senseWritten = io.sb_len_wr;
    result.residual = io.resid;
    return result;
  }
};

// Not owned: whoever sets a replacement keeps it alive until it is taken out again.
OpticalDrives* g_replacement = nullptr;

// Expects a non-zero host status. An abort does not reach this switch, because CompleteExecRequest
// handles it first.
BYTE HostToAspi(WORD host) {
  switch (host) {
    case kDidNoConnect:
    case kDidBadTarget:
      return HASTAT_SEL_TO;
    case kDidBusBusy:
      return HASTAT_BUS_FREE;
    case kDidTimeOut:
      return HASTAT_TIMEOUT;
    case kDidParity:
      return HASTAT_PARITY_ERROR;
    case kDidReset:
      return HASTAT_BUS_RESET;
    default:
      return HASTAT_UNKNOWN;
  }
}

}  // namespace

std::string OpticalDrivePath(int number) { return "/dev/sr" + std::to_string(number); }

OpticalDrives& SystemOpticalDrives() {
  static KernelOpticalDrives kernel;
  return g_replacement != nullptr ? *g_replacement : kernel;
}

void SetSystemOpticalDrives(OpticalDrives* drives) { g_replacement = drives; }

PassThroughRequest ExecRequestFromSrb(TSRB_ExecSCSICmd& srb, DWORD defaultTimeoutMs) {
  PassThroughRequest request;
  request.cdb = srb.CDBByte;
  // Both this length and the sense length are capped at the size of their arrays in the block, so
  // an oversized value cannot make the kernel go past them.
  request.cdbLength = std::min<BYTE>(srb.SRB_CDBLen, sizeof srb.CDBByte);
  // SRB_DIR_IN wins when both direction flags are set.
  request.direction = (srb.SRB_Flags & SRB_DIR_IN)    ? DataDirection::In
                      : (srb.SRB_Flags & SRB_DIR_OUT) ? DataDirection::Out
                                                      : DataDirection::None;
  request.data = srb.SRB_BufPointer;
  request.length = srb.SRB_BufPointer != nullptr ? srb.SRB_BufLen : 0;
  const DWORD timeOut = SrbTimeOut(srb);
  request.timeoutMs = timeOut != 0 ? timeOut : defaultTimeoutMs;
  request.sense = srb.SenseArea;
  request.senseLength = BYTE(std::min<std::size_t>(srb.SRB_SenseLen, SENSE_AREA_LEN));
  return request;
}

void CompleteExecRequest(const PassThroughResult& result, TSRB_ExecSCSICmd& srb) {
  srb.SRB_HaStat = HASTAT_OK;
  srb.SRB_TargStat = STATUS_GOOD;
  if (result.Clean()) {
    srb.SRB_Status = SS_COMP;
    return;
  }
  srb.SRB_Status = SS_ERR;
  if (!result.sent) {
    // ENODEV and ENXIO mean the device is gone, which ASPI reports as a selection time-out.
    srb.SRB_HaStat =
        (result.error == ENODEV || result.error == ENXIO) ? HASTAT_SEL_TO : HASTAT_UNKNOWN;
    return;
  }
  // The sense bytes need no copy, since the request pointed at SenseArea. Host status outranks
  // driver status below. A check condition with SCSI status 0x02 and driver status 0x08 (sense
  // present) ends as SS_ERR with target status 0x02 and host status HASTAT_OK.
  srb.SRB_TargStat = result.scsiStatus;
  // A command the kernel aborted failed; no user asked for it.
  if (result.hostStatus == kDidAbort)
    srb.SRB_HaStat = HASTAT_SYSTEM_ABORT;
  else if (result.hostStatus != 0)
    srb.SRB_HaStat = HostToAspi(result.hostStatus);
  else if ((result.driverStatus & 0x0F) == kDriverTimeOut)
    srb.SRB_HaStat = HASTAT_TIMEOUT;
  else if ((result.driverStatus & 0x0F) != 0 && (result.driverStatus & 0x0F) != 0x08 &&
           result.scsiStatus == STATUS_GOOD)
    srb.SRB_HaStat = HASTAT_UNKNOWN;
}
