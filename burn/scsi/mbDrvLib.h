// TSCSIDevice: one CD or DVD drive reached through the chosen SCSI
// transport (unit mbASPI). It lists the drives, selects one by its
// device-list line and executes every SCSI/MMC command of the CD-writing
// code: operations return bool, never raise on a drive error, and keep the
// failure text of the last command in LastError and its sense bytes in
// LastSense.
//
// One thread at a time issues commands: the GUI thread, or during a burn the
// writer thread, or during an erase the erase thread.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "burn/scsi/MmcCommands.h"
#include "burn/scsi/MmcFields.h"
#include "burn/scsi/ScsiSleeper.h"
#include "platform/aspi/Aspi.h"

class TSCSIDevice;
class TEraseThread;

enum TWriteMethod : std::uint8_t { wmDAO, wmSAO, wmTAO };

enum TScsiDeviceCapabilities : std::uint8_t {
  dcReadCDR,
  dcReadCDRW,
  dcReadMethod2,
  dcReadDVD,
  dcReadDVDR,
  dcReadDVDRW,
  dcReadDVDRAM,
  dcReadDVDPLUSR,
  dcReadDVDPLUSRW,
  dcWriteCDR,
  dcWriteCDRW,
  dcWriteTest,
  dcWriteDVDR,
  dcWriteDVDRW,
  dcWriteDVDRAM,
  dcWriteDVDPLUSR,
  dcWriteDVDPLUSRW,
  dcWriteISRC,
  dcUnderrunProtection
};

// A small set over an enumeration with at most 32 members.
template <typename E>
class TSmallSet {
 public:
  bool Contains(E e) const { return (bits_ >> unsigned(e)) & 1u; }
  void Include(E e) { bits_ |= 1u << unsigned(e); }
  void Exclude(E e) { bits_ &= ~(1u << unsigned(e)); }
  void Clear() { bits_ = 0; }
  bool Empty() const { return bits_ == 0; }
  bool operator==(const TSmallSet&) const = default;

 private:
  std::uint32_t bits_ = 0;
};
using TDeviceCapabilities = TSmallSet<TScsiDeviceCapabilities>;
using TWriteMethods = TSmallSet<TWriteMethod>;

// Medium codes of DiscType.
enum : std::uint8_t {
  mtUnknown = 0,
  mtCDROM = 1,
  mtCDR = 2,
  mtCDRW = 3,
  mtDVDROM = 4,
  mtDVDR = 5,
  mtDVDRAM = 6,
  mtDVDRW = 7,
  mtDVDRWRestricted = 8,
  mtDVDRWSequential = 9,
  mtDVDPLUSRW = 10,
  mtDVDPLUSR = 11,
  mtDDCDROM = 12,
  mtDDCDR = 13,
  mtDDCDRW = 14
};

// READ TRACK INFORMATION answer: the raw bytes and its fields in host order.
struct TTrackInformation {
  std::array<std::uint8_t, 40> Raw{};
  std::uint16_t DataLength = 0;
  std::uint32_t TrackStart = 0;
  std::uint32_t NextWritableAddress = 0;
  std::uint32_t FreeBlocks = 0;
  std::uint32_t FixedPacketSize = 0;
  std::uint32_t TrackSize = 0;
  std::uint32_t LastRecordedAddress = 0;
};

struct TDisc {
  bool Present = false;
  std::uint32_t TotalBlocks = 0;
  std::uint32_t UsedBlocks = 0;
  std::uint32_t BlockSize = 0;
  std::uint8_t FirstSession = 0;
  std::uint8_t LastSession = 0;
  std::uint8_t LastSessionState = 0;
  std::uint8_t Status = 0;
  std::uint16_t Profile = 0;
  std::string MediumName;
  bool IsErasable = false;
};

using TDeviceChangedEvent = std::function<void(TSCSIDevice* Sender)>;
using TEraseDoneEvent = std::function<void(TSCSIDevice* Sender, bool WithError)>;
using TOnDebugMsg =
    std::function<void(TSCSIDevice* Sender, const std::string& Message, std::uint8_t mType)>;

// The name of each SCSI operation code, padded to 22 characters, or the
// code as two hexadecimal digits.
extern const std::array<std::string, 256> CommandName;
// The text of each medium code.
extern const std::array<const char*, 15> DiscTypeString;
// The name of a medium code; "UNKNOWN" past the table.
const char* DiscTypeName(unsigned code);

// Slow-ready drive quirk, one for the whole unit.
extern std::atomic<bool> QuirkSlowReadyGlobal;

// Byte swaps of 16 and 32-bit values.
std::uint16_t L2MW(std::uint16_t value);
std::uint32_t L2MDW(std::uint32_t value);

// The debug line of a failed command, from the request and the failure text.
std::string FailedCommandLine(const TSRB_ExecSCSICmd& request, const std::string& lastError);

class TSCSIDevice {
 public:
  TSCSIDevice();
  virtual ~TSCSIDevice();
  TSCSIDevice(const TSCSIDevice&) = delete;
  TSCSIDevice& operator=(const TSCSIDevice&) = delete;

  // Waits go through this sleeper (real time unless set otherwise).
  void SetSleeper(std::shared_ptr<TScsiSleeper> sleeper);
  TScsiSleeper& Sleeper() const { return *sleeper_; }
  std::shared_ptr<TScsiSleeper> SharedSleeper() const { return sleeper_; }

  // Transport and scanning.
  bool InitializeASPI(bool tryInternalFirst, const std::string& libraryPath);
  bool DeInitializeASPI();
  bool GetASPIInitialized() const;
  std::uint8_t GetHostAdapterInfo(std::uint8_t adapter);
  void ScanDevices();
  const std::vector<std::string>& DeviceList() const { return deviceList_; }

  // Selection.
  void SetDeviceID(const std::string& line);
  bool SelectDevice(const std::string& line);
  bool SetDriveLetter(char letter) { return SetDeviceByDriveLetter(letter); }
  bool SetDeviceByDriveLetter(char letter);
  char GetDriveLetter();
  std::uint8_t GetDiskLetter(std::uint8_t haId, std::uint8_t target, std::uint8_t lun);
  bool GetDiskInformation();
  void DeviceChanged();

  // Commands.
  DWORD ExecScsiCommand(TSRB_ExecSCSICmd& request, DWORD timeOut);
  bool AbortSCSICommand(TSRB_ExecSCSICmd& request);
  DWORD ScsiReset();
  std::string GetAspiError(std::uint8_t status, std::uint8_t haStat, std::uint8_t targStat);
  std::string DecodeSense(TSRB_ExecSCSICmd& request);
  void AdditionalSenseInformation(const TSRB_ExecSCSICmd& request);
  void DebugMsg(const std::string& message, std::uint8_t mType);
  void Lock() { lock_.lock(); }
  void Unlock() { lock_.unlock(); }
  void LockDrive(bool flag);

  // MMC commands.
  bool TestUnitReady(DWORD timeOut);
  DWORD Rewind();
  bool RequestSense(std::uint8_t* buffer, std::uint8_t length);
  bool FormatUnit(std::uint8_t byte1, const std::uint8_t* parameterList, DWORD length);
  bool Inquiry();
  bool LoadMedium(bool eject);
  bool LockMedium(bool allow);
  bool ReadCapacity(std::uint32_t& lastBlock, std::uint32_t& blockLength);
  bool Read10(std::uint32_t address, std::uint16_t count, std::uint8_t* buffer, DWORD length);
  bool Write10(std::int32_t address, std::uint16_t count, std::uint8_t* buffer, DWORD length,
               std::uint8_t flags);
  bool FlushCache(DWORD timeOut, bool immediate);
  bool ReadTOC(std::uint8_t format, std::uint8_t* buffer, DWORD length, std::uint8_t track,
               bool msf, std::uint8_t control);
  bool GetConfigData(std::uint8_t rt, std::uint16_t startingFeature, std::uint8_t* buffer,
                     DWORD length);
  bool ReadDiscInformationRaw(std::uint8_t* buffer, DWORD length);
  bool ReadDiscInformation();
  bool ReadTrackInformation(std::uint8_t track);
  bool ReserveTrack(std::uint32_t size);
  bool SendOPC();
  bool ModeSelect10(const std::uint8_t* parameterList, DWORD length);
  bool ModeSense10(std::uint8_t page, std::span<std::uint8_t> buffer, std::uint16_t length,
                   bool defaults);
  bool CloseTrack(bool track, bool immediate, bool finalize, std::uint8_t unused = 0);
  bool CloseTrackDVD(bool immediate, std::uint8_t function, std::uint8_t b3, std::uint8_t b4,
                     std::uint8_t b5);
  bool ReadBufferCapacity(std::uint32_t& size, std::uint32_t& free);
  bool SendCueSheet(const std::uint8_t* cueSheet, DWORD length);
  bool ReadDVDStructure(std::uint8_t layer, std::uint8_t format, std::uint8_t* buffer,
                        std::uint16_t length);
  bool SetStreaming(std::uint8_t* descriptor, std::uint16_t length);
  bool SetCDSpeed(std::uint16_t readSpeed, std::uint16_t writeSpeed);
  bool ReadCD(std::uint32_t address, std::uint16_t count, std::uint8_t* buffer, DWORD length,
              std::uint8_t sectorType, std::uint8_t flags, std::uint8_t subChannel);
  bool SendDVDStructure(std::uint8_t format, std::uint8_t* buffer, std::uint16_t length);
  // The disc's time stamp: the date and time, in local time, as the 14
  // characters "yyyymmddhhnnss".
  bool SendDVDStructureTimeStamp(std::chrono::system_clock::time_point when);
  bool Blank(std::uint8_t byte1, DWORD timeOut);

  // Speeds and capabilities.
  bool GetDeviceCapabilities(bool unused = false);
  std::uint16_t MaxWriteSpeed();
  std::uint16_t MaxReadSpeed();
  std::uint16_t CurrentReadSpeed();
  std::uint16_t CurrentWriteSpeed();
  void SetWriteSpeed(std::uint16_t kilobytesPerSecond);
  std::uint16_t WriteSpeed() const { return writeSpeed_; }
  bool IsJustLinkCapable();

  // Write parameters.
  bool SetWriteParams(bool testWrite, bool underrunProtection, bool finalize, unsigned medium);
  bool CheckWriteMethod(TWriteMethod method);
  bool GetWriteMethods();

  // Medium and readiness.
  std::uint8_t DiscType();
  bool WaitForReady(DWORD timeOut, DWORD interval);

  // Disc information and capacity.
  std::int16_t DiscStatus();
  std::int16_t LastSessionStatus();
  std::uint16_t SessionsOnDisc();
  bool Erasable();
  bool GetFormatCapacity(std::uint32_t& blocks, std::uint32_t& blockSize);
  std::uint32_t GetLastRecordedAddress();
  std::uint32_t FreeBlocksOnDisc();
  std::uint32_t UsedBlocksOnDisc();
  std::uint32_t TotalBlocksOnDisc();
  TDisc GetDiscInformation();

  // Disc erase.
  bool EraseDisc(std::uint8_t mode);
  std::int32_t EraseProgress() const;
  bool Erasing() const { return erasing_; }

  // Address of the selected drive; 254 in all three means none.
  std::uint8_t HaId = 254;
  std::uint8_t Target = 254;
  std::uint8_t Lun = 254;
  std::uint8_t EraseMode = 0;
  std::int8_t AdapterCount = 0;
  // Page 2Ah from its page code on; its speeds and buffer size in host order.
  std::array<std::uint8_t, 516> CapabilitiesPage{};
  std::array<std::uint8_t, 54> WriteParameters{};
  bool UnderrunProtection = false;
  bool TestWrite = false;
  std::string LastError;
  std::string DeviceID;
  std::uint8_t DeviceType = 127;
  std::string DeviceDescription;
  std::array<std::uint8_t, 131> InquiryData{};
  bool DoDebug = false;
  TDeviceCapabilities Capabilities;
  bool TargetBusy = false;
  TDeviceChangedEvent OnDeviceChange;
  TEraseDoneEvent OnEraseDone;
  TDisc DiscRecord;
  TTrackInformation TrackInfo;
  std::array<std::uint8_t, 26> AtipData{};
  std::uint16_t DeviceMaxWriteSpeed = 0;
  std::uint16_t DeviceMaxReadSpeed = 0;
  std::uint32_t DeviceBufferSize = 0;
  std::uint32_t DeviceFreeBufferSize = 0;
  bool FinalizeDisc = false;
  std::array<std::uint8_t, SENSE_AREA_LEN> LastSense{};
  TOnDebugMsg OnDebugMessage;
  TWriteMethod WriteMethod = wmTAO;
  TWriteMethods WriteMethods;
  std::uint16_t ReadSpeed = 0;
  bool QuirkSlowReady = false;
  bool QuirkUnderrun = false;
  bool QuirkLinkSize = false;
  bool FirstCommandDone = false;

  // Transfer buffers and the answers that later steps read.
  std::vector<std::uint8_t> buf1 = std::vector<std::uint8_t>(512);
  std::vector<std::uint8_t> buf2 = std::vector<std::uint8_t>(65536);
  std::vector<std::uint8_t> buf3 = std::vector<std::uint8_t>(256);
  std::array<std::uint8_t, 1024> ModeBuffer{};
  std::array<std::uint8_t, 114> ConfigBuffer{};
  // The last READ DISC INFORMATION answer; its data length in host order.
  std::array<std::uint8_t, 56> DiscInfo{};
  // DiscInfo's and CapabilitiesPage's fields by name.
  DiscInfoFields DiscFields() const { return DiscInfoFields(DiscInfo.data()); }
  CapabilitiesFields CapabilityFields() { return CapabilitiesFields(CapabilitiesPage.data()); }
  std::array<std::uint8_t, 40> _SenseInfo{};
  // Medium code of the disc being written or erased.
  std::atomic<std::uint16_t> MediumIs{0};
  // CLOSE TRACK/SESSION with the immediate bit.
  bool fImmedCT = true;

 protected:
  // Fills the execute request of one command and runs it; true when the
  // drive completed it. Its length, data direction and time-out are the
  // command table's unless given.
  struct Command {
    mmc::Opcode opcode;
    std::uint8_t* buffer = nullptr;
    DWORD bufferLength = 0;
    DWORD timeOut = mmc::kCallersTimeOut;
    std::uint8_t flags = 0;
  };
  bool Run(const Command& command, const std::function<void(std::uint8_t* cdb)>& fill = nullptr,
           std::uint8_t* status = nullptr);

 private:
  friend class TEraseThread;
  std::string DriveName(char letter) const;
  void AppendDeviceLine(char letter);
  void ClearDevice();
  void SetQuirks();
  void ReadCapabilitiesPage(bool defaults, int& headerLength);
  bool ReadWriteParametersPage(int& headerLength, bool allowShortHeader);
  bool SelectWriteParameters(int headerLength, std::uint8_t pageLength);
  bool StartErase(std::uint8_t mode, bool& writesFailed);
  bool WriteZeroBlocks(std::uint32_t count);
  std::uint32_t FreeBlocksOnCD();
  std::uint32_t FreeBlocksOnDVD(std::uint8_t discType);
  std::uint32_t UsedBlocksOnCD();
  std::uint32_t UsedBlocksOnDVD(std::uint8_t discType);
  std::uint32_t TotalBlocksOnCD();
  std::uint8_t PrepareBlockCount();
  void SetClosedDiscParams();
  bool ReadTrackInformationChecked(unsigned track);

  std::shared_ptr<TScsiSleeper> sleeper_;
  std::vector<std::string> deviceList_;
  std::recursive_mutex lock_;
  std::uint16_t writeSpeed_ = 0;
  std::atomic<bool> erasing_{false};
  std::unique_ptr<TEraseThread> eraseThread_;
  SRB_HAInquiry HAInquiry{};
};
