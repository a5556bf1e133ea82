/*
 * Answers ASPI requests by passing them to the kernel's optical drives, using a table of drives
 * keyed by adapter, target and unit number. SPTIInit must come first: it probes the letters C to Z
 * and fills ScsiDrives. SendASPI32Command then picks a handler by the block's command code, and
 * device requests look their drive up in that table. SCSI commands open the drive on demand, while
 * INQUIRY is answered from the stored copy. SPTIDeInit closes what is still open and clears the
 * table, after which SPTIInit probes afresh.
 */
#include "burn/scsi/Mbspti.h"

#include <algorithm>
#include <cstring>

#include "platform/aspi/OpticalDrives.h"

namespace Mbspti {

bool SPTIAvailable = false;
TScsiDrives ScsiDrives{};
// Next target number for a drive that reports no SCSI address. Nonzero after probing, it also
// tells SPTIInit that such drives still need an adapter number.
BYTE tgn = 0;
std::atomic<bool> CloseFH{true};
BYTE inqData[1025]{};

namespace {

constexpr int kFirstLetter = 2;  // C
constexpr int kLastLetter = 25;  // Z
constexpr DWORD kProbeTimeOutMs = 120000;
constexpr DWORD kDefaultTimeOutMs = 120000;
constexpr BYTE kStoredInquiryBytes = 36;

int DriveNumber(int letterIndex) { return letterIndex - kFirstLetter; }

int OpenDrive(int letterIndex) {
  OpticalDrives& kernel = SystemOpticalDrives();
  int handle = kernel.Open(DriveNumber(letterIndex), true);
  if (handle < 0) handle = kernel.Open(DriveNumber(letterIndex), false);
  return handle;
}

bool ProbeInquiry(int handle) {
  const BYTE cdb[6] = {0x12, 0, 0, 0, 0x60, 0};
  BYTE sense[24]{};
  PassThroughRequest request;
  request.cdb = cdb;
  request.cdbLength = 6;
  request.direction = DataDirection::In;
  request.data = inqData;
  request.length = 96;
  request.timeoutMs = kProbeTimeOutMs;
  request.sense = sense;
  request.senseLength = sizeof sense;
  return SystemOpticalDrives().Execute(handle, request).Clean();
}

void ProbeDrive(int letterIndex) {
  OpticalDrives& kernel = SystemOpticalDrives();
  const int handle = OpenDrive(letterIndex);
  if (handle < 0) return;
  // Clears the previous drive's answer, so that a shorter one from this drive is not followed by
  // leftovers.
  std::memset(inqData, 0, sizeof inqData);
  if (!ProbeInquiry(handle)) {
    kernel.Close(handle);
    return;
  }
  TScsiDriveEntry& entry = ScsiDrives.Drive[letterIndex];
  std::memcpy(entry.InqData, inqData, sizeof entry.InqData);
  entry.Used = true;
  entry.DriveLetter = BYTE(letterIndex);
  entry.DeviceHandle = kInvalidHandle;
  if (const auto address = kernel.Address(handle)) {
    entry.HaId = address->Port;
    entry.Target = address->TargetId;
    entry.Lun = address->Lun;
  } else {
    // An interim address: unit number 250 marks the entry until SPTIInit knows how many adapters
    // the other drives use.
    entry.HaId = 0;
    entry.Target = tgn++;
    entry.Lun = kNoAddressLun;
  }
  kernel.Close(handle);
}

// Highest adapter number in use plus one, so gaps count too: drives on adapters 0 and 3 give 4,
// and a table without drives gives 1.
BYTE CountAdapters() {
  int highest = 0;
  for (int i = 1; i <= kLastLetter; ++i) {
    const TScsiDriveEntry& entry = ScsiDrives.Drive[i];
    if (entry.Used) highest = std::max<int>(highest, entry.HaId);
  }
  return BYTE(highest + 1);
}

TScsiDriveEntry* FindEntry(BYTE haId, BYTE target, BYTE lun) {
  for (int i = kFirstLetter; i <= kLastLetter; ++i) {
    TScsiDriveEntry& entry = ScsiDrives.Drive[i];
    // Used is tested because a cleared entry would otherwise match address 0, 0, 0.
    if (entry.Used && entry.HaId == haId && entry.Target == target && entry.Lun == lun)
      return &entry;
  }
  return nullptr;
}

void FillText(BYTE* field, std::size_t size, const char* text, char pad) {
  std::memset(field, pad, size);
  std::memcpy(field, text, std::min(size, std::strlen(text)));
}

DWORD HostAdapterInquiry(SRB_HAInquiry& srb) {
  srb.HA_Count = ScsiDrives.NumAdapters;
  if (srb.SRB_HaId >= ScsiDrives.NumAdapters) {
    srb.SRB_Status = SS_INVALID_HA;
    return SS_INVALID_HA;
  }
  srb.HA_SCSI_ID = 7;
  FillText(srb.HA_ManagerId, sizeof srb.HA_ManagerId, "LUMORA KXASPI32", ' ');
  // Its number in full, not one digit: Linux numbers its hosts on past 9
  // (a drive plugged in again gets a new one).
  const std::string identifier = "SPTI " + std::to_string(srb.SRB_HaId);
  FillText(srb.HA_Identifier, sizeof srb.HA_Identifier, identifier.c_str(), '\0');
  std::memset(srb.HA_Unique, 0, 13);
  srb.HA_Unique[0] = 7;  // buffer alignment mask
  srb.HA_Unique[3] = 8;  // targets
  const DWORD maxTransfer = 0xFF0000;
  std::memcpy(srb.HA_Unique + 4, &maxTransfer, 4);
  srb.SRB_Status = SS_COMP;
  return SS_COMP;
}

DWORD DeviceType(SRB_GDEVBlock& srb) {
  const bool found = FindEntry(srb.SRB_HaId, srb.SRB_Target, srb.SRB_Lun) != nullptr;
  srb.SRB_Status = found ? SS_COMP : SS_NO_DEVICE;
  srb.SRB_DeviceType = found ? 5 : 0x1F;
  return srb.SRB_Status;
}

DWORD AnswerInquiry(const TScsiDriveEntry& entry, TSRB_ExecSCSICmd& srb) {
  if (srb.SRB_HaId >= ScsiDrives.NumAdapters) {
    srb.SRB_Status = SS_INVALID_HA;
    return SS_INVALID_HA;
  }
  // Copies at most 36 bytes and leaves the rest of a longer buffer untouched; a null buffer still
  // completes with success.
  if (srb.SRB_BufPointer != nullptr)
    std::memcpy(srb.SRB_BufPointer, entry.InqData,
                std::min<DWORD>(srb.SRB_BufLen, kStoredInquiryBytes));
  srb.SRB_Status = SS_COMP;
  return SS_COMP;
}

DWORD Execute(TSRB_ExecSCSICmd& srb) {
  TScsiDriveEntry* entry = FindEntry(srb.SRB_HaId, srb.SRB_Target, srb.SRB_Lun);
  if (entry == nullptr) {
    srb.SRB_Status = SS_NO_DEVICE;
    return SS_NO_DEVICE;
  }
  if (srb.CDBByte[0] == 0x12) return AnswerInquiry(*entry, srb);
  OpticalDrives& kernel = SystemOpticalDrives();
  if (entry->DeviceHandle == kInvalidHandle) entry->DeviceHandle = OpenDrive(entry->DriveLetter);
  if (entry->DeviceHandle == kInvalidHandle) {
    srb.SRB_Status = SS_NO_DEVICE;
    return SS_NO_DEVICE;
  }
  const PassThroughRequest request = ExecRequestFromSrb(srb, kDefaultTimeOutMs);
  CompleteExecRequest(kernel.Execute(entry->DeviceHandle, request), srb);
  // With CloseFH false the handle stays in the entry for the next command, until a command finds
  // CloseFH true or SPTIDeInit closes it.
  if (CloseFH) {
    kernel.Close(entry->DeviceHandle);
    entry->DeviceHandle = kInvalidHandle;
  }
  return srb.SRB_Status;
}

}  // namespace

BYTE SPTIInit() {
  if (SPTIAvailable) return 0;
  tgn = 0;
  std::memset(&ScsiDrives, 0, sizeof ScsiDrives);
  BYTE count = 0;
  // Zero would pass for an open handle, so after the clearing each slot is set to the invalid one.
  for (int i = 0; i < kDriveSlots; ++i) ScsiDrives.Drive[i].DeviceHandle = kInvalidHandle;
  for (int i = kFirstLetter; i <= kLastLetter; ++i) {
    if (!SystemOpticalDrives().Exists(DriveNumber(i))) {
      ScsiDrives.Drive[i].Target = kNotADriveTarget;
      continue;
    }
    ProbeDrive(i);
    if (ScsiDrives.Drive[i].Used) ++count;
  }
  ScsiDrives.NumAdapters = CountAdapters();
  // Drives without an address go together on an adapter number of their own. With addressed drives
  // on adapters 0 and 2 the count is 3, so they get adapter 3 and the count becomes 4.
  if (tgn != 0) {
    for (TScsiDriveEntry& entry : ScsiDrives.Drive) {
      if (!entry.Used || entry.Lun != kNoAddressLun) continue;
      entry.Lun = 0;
      entry.HaId = ScsiDrives.NumAdapters;
    }
    ScsiDrives.NumAdapters = CountAdapters();
  }
  // Set even when no drive answered: a later call then returns 0 without probing until SPTIDeInit
  // has run.
  SPTIAvailable = true;
  return count;
}

bool SPTIDeInit() {
  if (!SPTIAvailable) return false;
  for (TScsiDriveEntry& entry : ScsiDrives.Drive) {
    if (entry.Used && entry.DeviceHandle != kInvalidHandle)
      SystemOpticalDrives().Close(entry.DeviceHandle);
  }
  std::memset(&ScsiDrives, 0, sizeof ScsiDrives);
  SPTIAvailable = false;
  return true;
}

// Status in the high byte, adapter count in the low one: two adapters give 0x0102. Before SPTIInit
// the count is 0 and the status SS_NO_ADAPTERS.
DWORD GetASPI32SupportInfo() {
  const BYTE count = ScsiDrives.NumAdapters;
  return DWORD(count == 0 ? SS_NO_ADAPTERS : SS_COMP) << 8 | count;
}

// The block's real type must match its command code, because the code alone decides the cast.
DWORD SendASPI32Command(void* srb) {
  if (srb == nullptr) return SS_ERR;
  auto* header = static_cast<SRB_Header*>(srb);
  switch (header->SRB_Cmd) {
    case SC_HA_INQUIRY:
      return HostAdapterInquiry(*static_cast<SRB_HAInquiry*>(srb));
    case SC_GET_DEV_TYPE:
      return DeviceType(*static_cast<SRB_GDEVBlock*>(srb));
    case SC_EXEC_SCSI_CMD:
      return Execute(*static_cast<TSRB_ExecSCSICmd*>(srb));
    case SC_GET_DISK_INFO:
      header->SRB_Status = SS_PENDING;
      return SS_ERR;
    default:
      header->SRB_Status = SS_ERR;
      return SS_ERR;
  }
}

char GetDriveLetterKXASPI(BYTE haId, BYTE target, BYTE lun) {
  const TScsiDriveEntry* entry = FindEntry(haId, target, lun);
  return entry == nullptr ? char(127) : char('A' + entry->DriveLetter);
}

// Takes upper-case letters: 'D' is index 3 and gives drive 1, while 'c' comes out as 34 and gives
// an empty path.
std::string DriveLetterPath(char letter) {
  const int index = letter - 'A';
  if (index < kFirstLetter || index > kLastLetter) return std::string();
  return OpticalDrivePath(DriveNumber(index));
}

}  // namespace Mbspti
