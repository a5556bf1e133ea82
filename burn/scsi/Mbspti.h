// The program's own SCSI transport ("KXASPI32"): answers ASPI requests over
// the pass-through of the kernel's CD/DVD drives. Drive letters C to Z
// stand for /dev/sr0 to /dev/sr23.
#pragma once

#include <atomic>
#include <string>

#include "platform/aspi/Aspi.h"

namespace Mbspti {

constexpr int kInvalidHandle = -1;
constexpr int kDriveSlots = 27;      // A to Z and one slot after Z
constexpr BYTE kNoAddressLun = 250;  // a drive that gave no SCSI address
constexpr BYTE kNotADriveTarget = 120;

struct TScsiDriveEntry {
  BYTE HaId;
  BYTE Target;
  BYTE Lun;
  BYTE DriveLetter;  // index: 0 = A
  bool Used;
  int DeviceHandle;
  BYTE InqData[40];
};

struct TScsiDrives {
  BYTE NumAdapters;
  TScsiDriveEntry Drive[kDriveSlots];
};

extern bool SPTIAvailable;
extern TScsiDrives ScsiDrives;
extern BYTE tgn;
// Close a drive's handle after each command (true), or keep it open
// between commands (the writer does so for its write loop).
extern std::atomic<bool> CloseFH;
extern BYTE inqData[1025];

// Builds the drive table; the number of drives that answered. 0 without
// doing anything when the table is already built.
BYTE SPTIInit();
// Closes the open handles and empties the table; false when it was not built.
bool SPTIDeInit();

DWORD SendASPI32Command(void* srb);
DWORD GetASPI32SupportInfo();

// The letter of the drive at that address, or the character 127.
char GetDriveLetterKXASPI(BYTE haId, BYTE target, BYTE lun);

// The device path that a drive letter stands for ("/dev/srN"), or empty.
std::string DriveLetterPath(char letter);

}  // namespace Mbspti
