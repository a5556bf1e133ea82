/*
 * Picks an optical drive on the SCSI transport and sends it commands. A scan or a drive letter
 * yields a text line whose digits give adapter, target and LUN. SetDeviceID turns that line into
 * the current address, runs the inquiry, derives the quirks and notifies the owner. Commands built
 * as an SRB go through ExecScsiCommand, which fills in the current address, waits, and leaves the
 * outcome in LastError, LastSense and TargetBusy for the caller to read before the next command
 * resets them. The transport must be loaded first, because without it nothing is sent.
 */
#include "burn/scsi/mbDrvLib.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "burn/scsi/Mbconst.h"
#include "burn/scsi/Mbspti.h"
#include "burn/scsi/mbASPI.h"
#include "burn/scsi/mbDrvLibErase.h"
#include "platform/aspi/OpticalDrives.h"

using namespace mbASPI;

// One flag for the whole process, not for each device: SetQuirks overwrites it, so the device
// accepted last decides its value.
std::atomic<bool> QuirkSlowReadyGlobal{false};

namespace {

// Returned when a request never reached the transport; ExecScsiCommand returns 1 once it has sent
// one.
constexpr DWORD kNotSent = 226;
constexpr DWORD kMinimumTimeOutMs = 10000;

// Gives each opcode its two-digit hex code as a name first, then overwrites the known ones, so a
// lookup by any byte finds text. Known names are padded or cut to 22 characters to keep the log
// columns aligned.
std::array<std::string, 256> MakeCommandNames() {
  std::array<std::string, 256> names;
  char hex[3];
  for (int code = 0; code < 256; ++code) {
    std::snprintf(hex, sizeof hex, "%02X", code);
    names[code] = hex;
  }
  for (const mmc::CommandSpec& command : mmc::kCommands) {
    std::string padded = command.name;
    padded.resize(22, ' ');
    names[command.opcode] = padded;
  }
  return names;
}

// The digit count is a minimum: Hex(0x5, 2) gives "05", but Hex(0x12345, 2) gives all five digits.
std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// Strips blanks only, not zero bytes, and returns an empty string for a field that is all blanks.
std::string Trimmed(const std::uint8_t* bytes, std::size_t count) {
  std::string text(reinterpret_cast<const char*>(bytes), count);
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// Opcodes whose failure, as the first command of a device, is expected
// while a drive is probed and gets no debug line.
bool QuietOpcode(std::uint8_t opcode) {
  const mmc::CommandSpec* command = mmc::Find(opcode);
  return command != nullptr && command->quietFirst;
}

// Drive quirks, by product (and vendor) name.
struct Quirks {
  bool underrun = false;
  bool linkSize = false;
  bool slowReadyGlobal = false;
  bool slowReady = false;
  bool immediateClose = true;
};

// Compares product with names whose outer blanks are gone, but rawProduct with the full
// 16-character field, so the trailing blank in the two slowReady names is part of the match.
Quirks QuirksOf(const std::string& product, std::string vendor, const std::string& rawProduct) {
  if (vendor.size() < 3) vendor = "     ";
  Quirks q;
  q.underrun = product == "CD-W512EB";
  q.linkSize = product == "CRX175E" || product == "CD-RW  CRX800E";
  q.slowReadyGlobal = product.rfind("UJDA", 0) == 0 || vendor.rfind("TDK", 0) == 0;
  q.immediateClose = product != "CDRW321040X";
  q.slowReady = rawProduct == "DVD-RW  DVR-103 " || rawProduct == "DVD-RW  DVR-104 ";
  if (q.slowReady) q.immediateClose = true;
  return q;
}

}  // namespace

const std::array<std::string, 256> CommandName = MakeCommandNames();

const std::array<const char*, 15> DiscTypeString = {
    "UNKNOWN", "CD-ROM", "CD-R",   "CD-RW", "DVD-ROM",  "DVD-R",  "DVD-RAM", "DVD-RW",
    "DVD-RW",  "DVD-RW", "DVD+RW", "DVD+R", "DDCD-ROM", "DDCD-R", "DDCD-RW"};

// A code beyond the table reads as "UNKNOWN", so an unexpected value cannot index past its end.
const char* DiscTypeName(unsigned code) {
  return code < DiscTypeString.size() ? DiscTypeString[code] : DiscTypeString[0];
}

// Swaps the two bytes, 0x1234 to 0x3412; applying it twice restores the value, so it serves both
// directions.
std::uint16_t L2MW(std::uint16_t value) { return std::uint16_t(value >> 8 | value << 8); }

// Reverses all four bytes: 0x12345678 becomes 0x78563412.
std::uint32_t L2MDW(std::uint32_t value) {
  return value >> 24 | (value >> 8 & 0xFF00u) | (value << 8 & 0xFF0000u) | value << 24;
}

std::string FailedCommandLine(const TSRB_ExecSCSICmd& r, const std::string& lastError) {
  const std::uint8_t opcode = r.CDBByte[0];
  std::string a = std::to_string(r.SRB_HaId) + ":" + Hex(r.SRB_Target, 1) + ":" +
                  std::to_string(r.SRB_Lun) + " <" + Hex(r.SRB_Status, 2) + ">" + " [" +
                  Hex(r.SRB_BufLen, 5) + "]";
  std::string b = "(" + Hex(opcode, 2) + ") {" + Hex(r.SRB_Flags, 2) + "|" + Hex(r.SRB_CDBLen, 2) +
                  "} - " + a + " ";
  for (int i = 1; i < 16; ++i) b += Hex(r.CDBByte[i], 2) + " ";
  std::string c = CommandName[opcode] + " " + b + " " + "|";
  if (r.SRB_BufLen != 0 && r.SRB_BufPointer != nullptr) {
    // The index is inclusive: a 10-byte buffer gives 9 and prints ten bytes, while a large one
    // stops after index 256. The zero-length test above keeps the subtraction from wrapping
    // around.
    const DWORD last = std::min<DWORD>(256, r.SRB_BufLen - 1);
    for (DWORD i = 0; i <= last; ++i) c += Hex(r.SRB_BufPointer[i], 2) + " ";
  }
  return "<<< " + c + "= " + Hex(r.SRB_HaStat, 2) + " " + Hex(r.SRB_TargStat, 2) + " " +
         Hex(r.SenseArea[0], 2) + " " + Hex(r.SenseArea[2], 2) + " " +
         "ASC:" + Hex(r.SenseArea[12], 2) + ",ASQ:" + Hex(r.SenseArea[13], 2) + " " + lastError;
}

TSCSIDevice::TSCSIDevice() : sleeper_(RealScsiSleeper()) {
  if (GetASPIInitialized()) {
    GetHostAdapterInfo(0);
    ScanDevices();
  }
}

// Releases the erase thread object here, while the device's other members still exist.
TSCSIDevice::~TSCSIDevice() { eraseThread_.reset(); }

// A null argument brings the real sleeper back, because ExecScsiCommand calls through sleeper_
// without testing it.
void TSCSIDevice::SetSleeper(std::shared_ptr<TScsiSleeper> sleeper) {
  sleeper_ = sleeper ? std::move(sleeper) : RealScsiSleeper();
}

bool TSCSIDevice::InitializeASPI(bool tryInternalFirst, const std::string& libraryPath) {
  if (!_InitializeASPI(tryInternalFirst, libraryPath)) return false;
  GetHostAdapterInfo(0);
  ScanDevices();
  return true;
}

bool TSCSIDevice::DeInitializeASPI() { return _DeInitializeASPI(); }

bool TSCSIDevice::GetASPIInitialized() const { return ASPIDLLLoaded; }

// The request is zeroed first, so an inquiry that was never sent does not read as complete and
// yields 255.
std::uint8_t TSCSIDevice::GetHostAdapterInfo(std::uint8_t adapter) {
  HAInquiry = SRB_HAInquiry{};
  HAInquiry.SRB_Cmd = SC_HA_INQUIRY;
  HAInquiry.SRB_HaId = adapter;
  if (ASPIDLLLoaded && SendASPI32Command != nullptr) SendASPI32Command(&HAInquiry);
  const std::uint8_t result = HAInquiry.SRB_Status == SS_COMP ? HAInquiry.HA_Count : 255;
  // A reported count of 0 becomes 7, so a scan still tries adapters 0 to 6. The field is signed,
  // so loops over it cast back to an unsigned byte first.
  AdapterCount = std::int8_t(result == 0 ? 7 : result);
  return result;
}

// Tries 8 targets with 8 LUNs on each adapter. Inquiry addresses the device through HaId, Target
// and Lun, so the scan borrows these fields and must restore them, or the selected device would
// change.
void TSCSIDevice::ScanDevices() {
  deviceList_.clear();
  const std::uint8_t savedHa = HaId, savedTarget = Target, savedLun = Lun;
  if (DoDebug) DebugMsg(">>> " + ASPILayerName, 1);
  // Taken once before the loop, because GetHostAdapterInfo rewrites AdapterCount on each pass.
  const unsigned adapters = std::uint8_t(AdapterCount);
  for (unsigned adapter = 0; adapter < adapters; ++adapter) {
    GetHostAdapterInfo(std::uint8_t(adapter));
    if (DoDebug) {
      DebugMsg(">>> " + std::string(reinterpret_cast<const char*>(HAInquiry.HA_ManagerId), 16) +
                   " (" + Trimmed(HAInquiry.HA_Identifier, 16) + ")",
               1);
    }
    for (std::uint8_t t = 0; t < 8; ++t) {
      for (std::uint8_t l = 0; l < 8; ++l) {
        HaId = std::uint8_t(adapter);
        Target = t;
        Lun = l;
        // Cleared so that the previous address's answer cannot be taken for this one's.
        InquiryData.fill(0);
        // Compares the whole first byte, so the qualifier bits above the device type must be zero
        // too: 0x05 is accepted, 0x25 is not.
        if (Inquiry() && (InquiryData[0] == 5 || InquiryData[0] == 4))
          AppendDeviceLine(GetDriveLetter());
      }
    }
  }
  HaId = savedHa;
  Target = savedTarget;
  Lun = savedLun;
  // Probing empty addresses leaves failure texts behind that say nothing about the selected
  // device.
  LastError.clear();
}

std::string TSCSIDevice::DriveName(char letter) const {
  if (letter == 0) return "?:";
  const std::string path = Mbspti::DriveLetterPath(letter);
  return path.empty() ? std::string(1, letter) + ":" : path;
}

// Builds a line such as "1:0:0,D: " followed by the 28 inquiry bytes of vendor, product and
// revision. SetDeviceID reads the address back by position, so the start of this format must not
// shift.
void TSCSIDevice::AppendDeviceLine(char letter) {
  std::string line = std::to_string(HaId) + ":" + std::to_string(Target) + ":" +
                     std::to_string(Lun) + "," + DriveName(letter) + " " +
                     std::string(reinterpret_cast<const char*>(&InquiryData[8]), 28);
  if (InquiryData[0] == 4) line += " (not supported)";
  deviceList_.push_back(line);
}

// 254 marks "no device": ExecScsiCommand sends nothing while HaId holds it.
void TSCSIDevice::ClearDevice() {
  HaId = Target = Lun = 254;
  DeviceID.clear();
  DeviceDescription.clear();
  DeviceType = 127;
}

// Expects single digits at positions 0, 2 and 4 and ignores what separates them, so "1:0:0,D:" and
// "1:0:0 D:" select the same device. An empty line deselects without a message; a malformed one
// also logs an error.
void TSCSIDevice::SetDeviceID(const std::string& line) {
  const auto digit = [&](std::size_t i) { return line[i] >= '0' && line[i] <= '9'; };
  if (line.size() < 5 || !digit(0) || !digit(2) || !digit(4)) {
    if (!line.empty()) DebugMsg(LoadResString(ERR_INVALIDDEVICE), 0);
    ClearDevice();
    return;
  }
  HaId = std::uint8_t(line[0] - '0');
  Target = std::uint8_t(line[2] - '0');
  Lun = std::uint8_t(line[4] - '0');
  DeviceID = line;
  // The address fields must be set by now, since this call sends commands to them.
  DeviceChanged();
  if (DeviceType != 5 && DeviceType != 4) {
    DebugMsg(LoadResString(ERR_INVALIDDEVICE), 0);
    ClearDevice();
    return;
  }
  // Needs the inquiry data just read, and comes before the callback so that the handler sees this
  // drive's flags.
  SetQuirks();
  if (OnDeviceChange) OnDeviceChange(this);
  GetWriteMethods();
}

bool TSCSIDevice::SelectDevice(const std::string& line) {
  SetDeviceID(line);
  return true;
}

void TSCSIDevice::SetQuirks() {
  const Quirks q = QuirksOf(Trimmed(&InquiryData[16], 16), Trimmed(&InquiryData[8], 8),
                            std::string(reinterpret_cast<const char*>(&InquiryData[16]), 16));
  QuirkUnderrun = q.underrun;
  QuirkLinkSize = q.linkSize;
  QuirkSlowReadyGlobal = q.slowReadyGlobal;
  fImmedCT = q.immediateClose;
  QuirkSlowReady = q.slowReady;
}

void TSCSIDevice::DeviceChanged() {
  GetDeviceCapabilities();
  if (!Inquiry()) {
    DeviceDescription = LastError;
    return;
  }
  DeviceType = InquiryData[0];
  // Turns control bytes, zero padding included, into blanks. SetQuirks relies on this, because
  // Trimmed removes only blanks.
  for (int i = 8; i <= 55; ++i)
    if (InquiryData[i] < 32) InquiryData[i] = ' ';
  const char* text = reinterpret_cast<const char*>(InquiryData.data());
  DeviceDescription =
      std::string(text + 8, 8) + " " + std::string(text + 16, 16) + " " + std::string(text + 32, 4);
}

// Asks the system's optical drives for the address first, and falls back to searching the
// transport's disk letters if the drive cannot be opened. True means that an address was found.
bool TSCSIDevice::SetDeviceByDriveLetter(char letter) {
  OpticalDrives& kernel = SystemOpticalDrives();
  const std::string path = Mbspti::DriveLetterPath(letter);
  const int number = path.empty() ? -1 : letter - 'C';
  int handle = number < 0 ? -1 : kernel.Open(number, true);
  if (handle < 0 && number >= 0) handle = kernel.Open(number, false);
  if (handle < 0) {
    for (unsigned a = 0; a < std::uint8_t(AdapterCount); ++a)
      for (std::uint8_t t = 0; t < 8; ++t)
        for (std::uint8_t l = 0; l < 8; ++l) {
          // A disk number of 3 plus 'A' gives 'D'; the no-answer value 128 gives 193, which
          // matches no letter.
          if (GetDiskLetter(std::uint8_t(a), t, l) + 'A' != letter) continue;
          SetDeviceID(std::to_string(a) + ":" + std::to_string(t) + ":" + std::to_string(l) + " " +
                      std::string(1, letter) + ":");
          return true;
        }
    return false;
  }
  const auto address = kernel.Address(handle);
  kernel.Close(handle);
  if (!address) return false;
  SetDeviceID(std::to_string(address->Port) + ":" + std::to_string(address->TargetId) + ":" +
              std::to_string(address->Lun) + " " + DriveName(letter));
  return true;
}

// Returns 0 when no letter is found, which DriveName shows as "?:". The internal layer has its own
// lookup, where 127 means none.
char TSCSIDevice::GetDriveLetter() {
  if (ASPILayerName == kInternalLayerName) {
    const char letter = Mbspti::GetDriveLetterKXASPI(HaId, Target, Lun);
    return letter == char(127) ? char(0) : letter;
  }
  OpticalDrives& kernel = SystemOpticalDrives();
  for (char letter = 'B'; letter <= 'Z'; ++letter) {
    if (Mbspti::DriveLetterPath(letter).empty()) continue;
    const int number = letter - 'C';
    int handle = kernel.Open(number, true);
    if (handle < 0) handle = kernel.Open(number, false);
    if (handle < 0) continue;
    const auto address = kernel.Address(handle);
    kernel.Close(handle);
    if (address && address->Port == HaId && address->TargetId == Target) return letter;
  }
  const std::uint8_t disk = GetDiskLetter(HaId, Target, Lun);
  return disk == 128 ? char(0) : char('A' + disk);
}

std::uint8_t TSCSIDevice::GetDiskLetter(std::uint8_t haId, std::uint8_t target, std::uint8_t lun) {
  SRB_GetDiskInfo request{};
  request.SRB_Cmd = SC_GET_DISK_INFO;
  request.SRB_HaId = haId;
  request.SRB_Target = target;
  request.SRB_Lun = lun;
  if (!ASPIDLLLoaded || SendASPI32Command == nullptr) return 128;
  SendASPI32Command(&request);
  return request.SRB_Status == SS_COMP ? request.SRB_Int13HDriveInfo : 128;
}

bool TSCSIDevice::GetDiskInformation() {
  SRB_GetDiskInfo request{};
  request.SRB_Cmd = SC_GET_DISK_INFO;
  request.SRB_HaId = HaId;
  request.SRB_Target = Target;
  if (!ASPIDLLLoaded || SendASPI32Command == nullptr) return false;
  SendASPI32Command(&request);
  return request.SRB_Status == SS_COMP;
}

// A result of 1 means only that the command was sent; success is SRB_Status equal to SS_COMP.
DWORD TSCSIDevice::ExecScsiCommand(TSRB_ExecSCSICmd& r, DWORD timeOut) {
  LastError.clear();
  TargetBusy = false;
  LastSense.fill(0);
  if (!ASPIDLLLoaded || SendASPI32Command == nullptr || HaId == 254) return kNotSent;
  std::unique_ptr<AspiEvent> event;
  // Without this flag there is no wait below, so a command still pending when the send returns is
  // aborted at once.
  if (r.SRB_Flags & SRB_EVENT_NOTIFY) event = std::make_unique<AspiEvent>();
  r.SRB_PostProc = event.get();
  r.SRB_Cmd = SC_EXEC_SCSI_CMD;
  r.SRB_HaId = HaId;
  r.SRB_Target = Target;
  r.SRB_Lun = Lun;
  r.SRB_SenseLen = 24;
  // Puts the LUN into the top three bits and keeps the lower five: LUN 2 sets 0x40.
  r.CDBByte[1] = std::uint8_t((r.CDBByte[1] & 0x1F) | (Lun << 5));
  // Callers can lengthen the wait but not go below ten seconds: 5000 becomes 10000.
  timeOut = std::max(timeOut, kMinimumTimeOutMs);
  SetSrbTimeOut(r, timeOut);
  SendASPI32Command(&r);
  if (event && r.SRB_Status == SS_PENDING) sleeper_->WaitFor(*event, timeOut);
  if (r.SRB_Status != SS_PENDING && r.SRB_Status != SS_COMP) DecodeSense(r);
  const bool first = !FirstCommandDone;
  FirstCommandDone = true;
  if (first && r.SRB_Status != SS_PENDING && r.SRB_Status != SS_COMP &&
      !QuietOpcode(r.CDBByte[0]) && !(r.SenseArea[12] == 0x04 && r.SenseArea[13] == 0x08))
    DebugMsg(FailedCommandLine(r, LastError), 0);
  // Still pending after the wait: the request is aborted before its status is overwritten.
  // DecodeSense was skipped, so LastSense stays zeroed, which DriveWillAccept takes as a drive
  // that never answered.
  if (r.SRB_Status == SS_PENDING) {
    AbortSCSICommand(r);
    r.SRB_Status = SS_ERR;
    r.SRB_HaStat = HASTAT_TIMEOUT;
  }
  // The event is destroyed on return, so the caller's request must not keep a pointer to it.
  r.SRB_PostProc = nullptr;
  if (reinterpret_cast<std::uintptr_t>(r.SRB_BufPointer) % 4 != 0)
    DebugMsg("aaaa" + std::to_string(reinterpret_cast<std::uintptr_t>(r.SRB_BufPointer)), 0);
  return 1;
}

bool TSCSIDevice::AbortSCSICommand(TSRB_ExecSCSICmd& request) {
  SRB_Abort abort{};
  abort.SRB_Cmd = SC_ABORT_SRB;
  abort.SRB_HaId = HaId;
  abort.SRB_ToAbort = &request;
  if (!ASPIDLLLoaded || SendASPI32Command == nullptr) return false;
  SendASPI32Command(&abort);
  return abort.SRB_Status == SS_COMP;
}

DWORD TSCSIDevice::ScsiReset() {
  SRB_BusDeviceReset reset{};
  reset.SRB_Cmd = SC_RESET_DEV;
  reset.SRB_HaId = HaId;
  reset.SRB_Target = Target;
  reset.SRB_Lun = Lun;
  if (!ASPIDLLLoaded || SendASPI32Command == nullptr) return kNotSent;
  return SendASPI32Command(&reset);
}

// Narrows down in steps: the SRB status decides unless it is SS_ERR, then a nonzero host status,
// and last the target status. It also sets TargetBusy, true only for SS_ERR with host status 0 and
// STATUS_BUSY, which the write loop uses to retry.
std::string TSCSIDevice::GetAspiError(std::uint8_t s, std::uint8_t h, std::uint8_t g) {
  TargetBusy = false;
  switch (s) {
    case SS_PENDING:
    case SS_COMP:
      return LoadResString(ERR_NONE);
    case SS_ABORTED:
    case SS_ABORT_FAIL:
      return LoadResString(ERR_ABORTED);
    case SS_ERR:
      break;
    case SS_INVALID_CMD:
      return LoadResString(ERR_INVALIDREQUEST);
    case SS_INVALID_HA:
      return LoadResString(ERR_INVALIDHA);
    case SS_NO_DEVICE:
      return LoadResString(ERR_NODEVICE);
    case SS_INVALID_SRB:
      return LoadResString(ERR_INVALIDSRB);
    case 0xE1:
      return LoadResString(ERR_BUFFERALIGNMENT);
    case 0xE5:
      return LoadResString(ERR_ASPIBUSY);
    case 0xE6:
      return LoadResString(ERR_BUFFERTOOBIG);
    default:
      return LoadResString(ERR_UNKNOWN);
  }
  if (h == 0) {
    switch (g) {
      case 0x00:
      case STATUS_CHKCOND:
        return LoadResString(ERR_CHECKCONDITION);
      case STATUS_BUSY:
        TargetBusy = true;
        return LoadResString(ERR_TARGETBUSY);
      case 0x18:
        return LoadResString(ERR_TARGETCONFLICT);
      case 0x28:
        return LoadResString(ERR_QUEFULL);
      default:
        return LoadResString(ERR_UNKNOWN);
    }
  }
  static const std::pair<std::uint8_t, TResStringRec> hostTexts[] = {
      {0x09, ERR_TIMEOUT},           {0x0B, ERR_SRBTIMEOUT},
      {0x0D, ERR_MESSAGEREJECT},     {0x0E, ERR_BUSRESET},
      {0x0F, ERR_PARITYERR},         {0x10, ERR_REQUESTSENSEFAILED},
      {0x11, ERR_SELECTIONTIMEOUT},  {0x12, ERR_DATAOVERRUN},
      {0x13, ERR_UNEXPECTEDBUSFREE}, {HASTAT_SYSTEM_ABORT, ERR_SYSTEMABORT}};
  for (const auto& [code, text] : hostTexts)
    if (code == h) return LoadResString(text);
  return LoadResString(ERR_UNKNOWN);
}

std::string TSCSIDevice::DecodeSense(TSRB_ExecSCSICmd& r) {
  std::string text = GetAspiError(r.SRB_Status, r.SRB_HaStat, r.SRB_TargStat);
  // Sense bytes are interpreted only for a check condition, recognised by its text, so that text
  // must stay distinct from the others GetAspiError returns.
  if (text == LoadResString(ERR_CHECKCONDITION)) {
    const std::uint8_t b0 = r.SenseArea[0], b2 = r.SenseArea[2];
    if (b0 == 0) {
      // The mask drops the valid bit and the lowest bit, so 0x70, 0x71, 0xF0 and 0xF1 all pass,
      // while 0x72 does not.
      text = LoadResString(ERR_NONE);
    } else if ((b0 & 0x7E) == 0x70) {
      static const TResStringRec keyTexts[16] = {
          ERR_AS_00_00,       ERR_RECOVEREDERROR, ERR_NOTREADY,      ERR_MEDIUMERROR,
          ERR_HARDWAREERROR,  ERR_ILLEGALREQUEST, ERR_UNITATTENTION, ERR_DATAPROTECT,
          ERR_ERASECHECK,     ERR_CHECKCONDITION, ERR_COPYABORTED,   ERR_ABORTEDCOMMAND,
          ERR_CHECKCONDITION, ERR_VOLUMEOVERFLOW, ERR_MISCOMPARE,    ERR_RESERVED};
      const int key = b2 & 0x0F;
      // With sense key 0 the flag bits say more than the key. They are tested in order, so 0xA0
      // reports a file mark, not an illegal length.
      if (key == 0 && (b2 & 0x80))
        text = LoadResString(ERR_FILEMARK);
      else if (key == 0 && (b2 & 0x40))
        text = LoadResString(ERR_ENDOFMEDIA);
      else if (key == 0 && (b2 & 0x20))
        text = LoadResString(ERR_ILLEGALLENGTH);
      else
        text = LoadResString(keyTexts[key]);
    } else {
      text = LoadResString(ERR_UNKNOWN);
    }
  }
  // Must precede the next call, which appends to LastError; the returned text lacks that addition.
  LastError = text;
  AdditionalSenseInformation(r);
  return text;
}

void TSCSIDevice::AdditionalSenseInformation(const TSRB_ExecSCSICmd& r) {
  std::copy(std::begin(r.SenseArea), std::end(r.SenseArea), LastSense.begin());
  const std::uint8_t asc = r.SenseArea[12], ascq = r.SenseArea[13];
  const auto message = AdditionalSenseMessage(asc, ascq);
  const std::string text =
      message ? LoadResString(*message) : std::to_string(asc) + "," + std::to_string(ascq);
  // Byte 7 is the additional sense length; at zero the drive supplied no code, so none is
  // appended. A pair without a message appears in decimal, 0x3A and 0x02 as "58,2".
  if (r.SenseArea[7] != 0) LastError += " (" + text + ")";
}

void TSCSIDevice::DebugMsg(const std::string& message, std::uint8_t mType) {
  if (OnDebugMessage) OnDebugMessage(this, message, mType);
}

// Sets the same shared flag that TThreadedWrite clears before its writes and sets again in Finish,
// so a call during a burn changes the writer's setting.
void TSCSIDevice::LockDrive(bool flag) { Mbspti::CloseFH = flag; }
