// How drive and medium facts (MMC profile, libburn's disc status, speed
// descriptors) become the engine's medium type, medium status and speed
// list. Free functions, so the tables can be checked without a drive.
#pragma once

#include <string>
#include <vector>

namespace hwe {

// MMC profile numbers (MMC-5, Get Configuration) that the tables use.
enum Profile : int {
  kProfileNone = 0x00,
  kProfileDvdRom = 0x10,
  kProfileDvdMinusR = 0x11,
  kProfileDvdRam = 0x12,
  kProfileDvdMinusRwOverwrite = 0x13,
  kProfileDvdMinusRwSequential = 0x14,
  kProfileDvdMinusRDlSequential = 0x15,
  kProfileDvdMinusRDlJump = 0x16,
  kProfileDvdPlusRw = 0x1a,
  kProfileDvdPlusR = 0x1b,
  kProfileDvdPlusRwDl = 0x2a,
  kProfileDvdPlusRDl = 0x2b,
};

// What the drive says about its medium, in libburn's terms.
enum class DiscState { Unknown, Blank, None, Appendable, Full, Unsuitable };

struct MediumFacts {
  int profile = kProfileNone;  // current profile, 0 = none
  DiscState state = DiscState::Unknown;
  bool holdsData = false;  // overwritable medium known to hold data
};

// The medium type code: the profile number itself (0 = no medium).
int MediumTypeCode(const MediumFacts& facts);
// One of HweMediaStatus (never HWE_MEDIA_NO_WRITER).
int MediumStatusCode(const MediumFacts& facts);
// True for a medium the engine can write a DVD-Video disc to (status
// blank or holds data).
bool MediumWritable(const MediumFacts& facts);
// True for the DVD-RW that must be blanked before a closed disc is written.
bool NeedsBlanking(const MediumFacts& facts);

// One speed report of the drive (libburn's burn_speed_descriptor).
struct SpeedReport {
  int source = 0;          // 1 = capabilities page, 2 = performance list
  int profileLoaded = -1;  // profile current when reported, -1 = none
  int writeSpeed = 0;      // kilobytes (1000 bytes) per second
};

// The write speeds to offer, fastest first, each once: the performance
// list for the loaded profile, else every reported speed, else the drive's
// maximum (when above 0).
std::vector<int> WriteSpeedList(const std::vector<SpeedReport>& reports, int currentProfile,
                                int maxWriteSpeed);

// The speeds a file drive offers: those of a 16x DVD writer.
std::vector<int> FileDriveSpeeds();

// Writes up to count-1 speeds and a 0 end into speeds; returns the number
// of speeds written (0 for a null array or count < 1).
int CopySpeeds(const std::vector<int>& list, int* speeds, int count);

// Progress of sector out of sectors as 0 to 65534; 65535 is kept for a
// finished write.
int ProgressValue(long long sector, long long sectors);

// Copies text into buffer (size bytes) NUL-terminated, cut to fit; false
// when nothing fits.
bool CopyText(const std::string& text, char* buffer, int size);

}  // namespace hwe
