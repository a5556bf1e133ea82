// The MMC commands of TSCSIDevice: one operation per command, each filling
// its command block and running it through ExecScsiCommand.
#include <algorithm>
#include <cstring>
#include <ctime>

#include "burn/scsi/ByteOrder.h"
#include "burn/scsi/Mbspti.h"
#include "burn/scsi/mbDrvLib.h"

using namespace mmc;

// Each operation describes its command to Run and passes a small function that fills the command
// block; Run adds what the command table knows, sends the request and reports success only for
// SS_COMP. Several operations pass their data through the shared buf1 or buf2, so bytes left there
// last only until the next command using the same buffer. Answers that later steps need are
// decoded from big-endian into members such as DiscInfo and TrackInfo. Those two are cleared
// before the command goes out, so a failure never leaves values of an earlier disc.
static_assert(kIn == (SRB_DIR_IN | SRB_EVENT_NOTIFY) && kOut == (SRB_DIR_OUT | SRB_EVENT_NOTIFY) &&
              kNone == SRB_EVENT_NOTIFY);

bool TSCSIDevice::Run(const Command& c, const std::function<void(std::uint8_t*)>& fill,
                      std::uint8_t* status) {
  const CommandSpec& spec = Spec(c.opcode);
  TSRB_ExecSCSICmd r{};
  // Zero flags mean "use the table's direction", so a caller cannot ask for a request with no
  // flags at all.
  r.SRB_Flags = c.flags != 0 ? c.flags : std::uint8_t(spec.direction);
  r.SRB_BufLen = c.bufferLength;
  r.SRB_BufPointer = c.buffer;
  r.SRB_CDBLen = spec.length;
  r.CDBByte[0] = c.opcode;
  // The request starts zeroed and the operation code is already in byte 0, so a fill function sets
  // only the bytes that differ from zero.
  if (fill) fill(r.CDBByte);
  // kCallersTimeOut marks a time-out that was not given; any other value replaces the table's.
  ExecScsiCommand(r, c.timeOut != kCallersTimeOut ? c.timeOut : spec.timeOutMs);
  // The status is handed out on failure too, so a caller can tell the kinds of failure apart.
  if (status != nullptr) *status = r.SRB_Status;
  return r.SRB_Status == SS_COMP;
}

bool TSCSIDevice::TestUnitReady(DWORD timeOut) {
  return Run({.opcode = kTestUnitReady, .timeOut = timeOut});
}

// Builds its request by hand because it returns ExecScsiCommand's own result, which Run would
// reduce to a bool.
DWORD TSCSIDevice::Rewind() {
  const CommandSpec& spec = Spec(kRezeroUnit);
  TSRB_ExecSCSICmd r{};
  r.SRB_Flags = spec.direction;
  r.SRB_CDBLen = spec.length;
  r.CDBByte[0] = spec.opcode;
  return ExecScsiCommand(r, spec.timeOutMs);
}

bool TSCSIDevice::RequestSense(std::uint8_t* buffer, std::uint8_t length) {
  // The length goes into both the request and the command block, so the drive is not asked for
  // more than the buffer holds.
  return Run({.opcode = kRequestSense, .buffer = buffer, .bufferLength = length},
             [&](std::uint8_t* cdb) { cdb[4] = length; });
}

bool TSCSIDevice::FormatUnit(std::uint8_t byte1, const std::uint8_t* list, DWORD length) {
  // A list longer than buf1's 512 bytes is cut to fit. The copy also gives the request a writable
  // pointer, and overwrites any answer still in buf1.
  length = std::min<DWORD>(length, DWORD(buf1.size()));
  std::copy_n(list, length, buf1.begin());
  return Run({.opcode = kFormatUnit, .buffer = buf1.data(), .bufferLength = length},
             [&](std::uint8_t* cdb) { cdb[1] = byte1; });
}

bool TSCSIDevice::Inquiry() {
  return Run({.opcode = kInquiry, .buffer = InquiryData.data(), .bufferLength = 128},
             [](std::uint8_t* cdb) { cdb[4] = 128; });
}

bool TSCSIDevice::LoadMedium(bool eject) {
  // The flag is raised for this one command and dropped again whether or not it succeeded, so
  // later commands run without it.
  Mbspti::CloseFH = true;
  // Bit 1 asks for a tray movement and bit 0 for a running disc: 2 stops and ejects, 3 loads and
  // starts.
  const bool ok =
      Run({.opcode = kStartStopUnit}, [&](std::uint8_t* cdb) { cdb[4] = eject ? 2 : 3; });
  Mbspti::CloseFH = false;
  return ok;
}

// True releases the medium and false locks it: byte 4 carries the prevent bit, the inverse of the
// argument.
bool TSCSIDevice::LockMedium(bool allow) {
  if (allow) Mbspti::CloseFH = true;
  const bool ok =
      Run({.opcode = kPreventAllowRemoval}, [&](std::uint8_t* cdb) { cdb[4] = allow ? 0 : 1; });
  Mbspti::CloseFH = false;
  return ok;
}

bool TSCSIDevice::ReadCapacity(std::uint32_t& lastBlock, std::uint32_t& blockLength) {
  // The answer is the address of the last block, not a count, followed by the block length. Both
  // outputs keep their old values on failure.
  if (!Run({.opcode = kReadCapacity, .buffer = buf1.data(), .bufferLength = 8})) return false;
  lastBlock = GetBE32(&buf1[0]);
  blockLength = GetBE32(&buf1[4]);
  return true;
}

bool TSCSIDevice::Read10(std::uint32_t address, std::uint16_t count, std::uint8_t* buffer,
                         DWORD length) {
  // The count is in blocks and the length in bytes; the caller must make them agree, for instance
  // 16 blocks of 2048 bytes with a length of 32768.
  return Run({.opcode = kRead10, .buffer = buffer, .bufferLength = length}, [&](std::uint8_t* cdb) {
    PutBE32(cdb + 2, address);
    PutBE16(cdb + 7, count);
  });
}

bool TSCSIDevice::Write10(std::int32_t address, std::uint16_t count, std::uint8_t* buffer,
                          DWORD length, std::uint8_t flags) {
  // Only a completed command counts: a request that was never sent (no
  // transport, no drive) wrote nothing.
  return Run({.opcode = kWrite10, .buffer = buffer, .bufferLength = length, .flags = flags},
             [&](std::uint8_t* cdb) {
               // The address is signed because blocks before the start of the data area are
               // negative: -150 travels as 0xFFFFFF6A.
               PutBE32(cdb + 2, std::uint32_t(address));
               PutBE16(cdb + 7, count);
             });
}

bool TSCSIDevice::FlushCache(DWORD timeOut, bool immediate) {
  // With the immediate bit the drive answers before the cache is written, so success then means
  // only that the flush was accepted.
  return Run({.opcode = kSynchronizeCache, .timeOut = timeOut},
             [&](std::uint8_t* cdb) { cdb[1] = immediate ? 2 : 0; });
}

bool TSCSIDevice::ReadTOC(std::uint8_t format, std::uint8_t* buffer, DWORD length,
                          std::uint8_t track, bool msf, std::uint8_t control) {
  // The allocation length travels in one byte.
  if (length > 255) return false;
  // A refused length returns before this point without sending anything, so LastError still
  // belongs to an earlier command.
  return Run({.opcode = kReadTocPmaAtip, .buffer = buffer, .bufferLength = length},
             [&](std::uint8_t* cdb) {
               cdb[1] = msf ? 2 : 0;
               cdb[2] = format;
               cdb[6] = track;
               cdb[8] = std::uint8_t(length);
               cdb[9] = control;
             });
}

bool TSCSIDevice::GetConfigData(std::uint8_t rt, std::uint16_t startingFeature,
                                std::uint8_t* buffer, DWORD length) {
  return Run({.opcode = kGetConfiguration, .buffer = buffer, .bufferLength = length},
             [&](std::uint8_t* cdb) {
               cdb[1] = rt;
               // Only the low bytes of the feature number and length are sent, so both must stay
               // below 256; ConfigBuffer's 114 bytes do.
               cdb[3] = std::uint8_t(startingFeature);
               cdb[8] = std::uint8_t(length);
             });
}

bool TSCSIDevice::ReadDiscInformationRaw(std::uint8_t* buffer, DWORD length) {
  return Run({.opcode = kReadDiscInformation, .buffer = buffer, .bufferLength = length},
             [&](std::uint8_t* cdb) { cdb[8] = std::uint8_t(length); });
}

bool TSCSIDevice::ReadDiscInformation() {
  DiscInfo.fill(0);
  if (!ReadDiscInformationRaw(DiscInfo.data(), DWORD(DiscInfo.size()))) return false;
  // Converts in place, so it must run exactly once for each answer. Callers of
  // ReadDiscInformationRaw get the drive's byte order instead.
  DiscInfoFields::ToHostOrder(DiscInfo.data());
  return true;
}

bool TSCSIDevice::ReadTrackInformation(std::uint8_t track) {
  TrackInfo = TTrackInformation{};
  std::uint8_t* raw = TrackInfo.Raw.data();
  if (!Run({.opcode = kReadTrackInformation, .buffer = raw, .bufferLength = 40},
           [&](std::uint8_t* cdb) {
             // The 1 says that byte 5 holds a track number rather than a block address.
             cdb[1] = 1;
             cdb[5] = track;
             cdb[8] = 40;
           }))
    return false;
  // Raw keeps the drive's bytes as they came; the decoded copies stay zero when the command fails.
  TrackInfo.DataLength = GetBE16(raw);
  TrackInfo.TrackStart = GetBE32(raw + 8);
  TrackInfo.NextWritableAddress = GetBE32(raw + 12);
  TrackInfo.FreeBlocks = GetBE32(raw + 16);
  TrackInfo.FixedPacketSize = GetBE32(raw + 20);
  TrackInfo.TrackSize = GetBE32(raw + 24);
  TrackInfo.LastRecordedAddress = GetBE32(raw + 28);
  return true;
}

bool TSCSIDevice::ReserveTrack(std::uint32_t size) {
  return Run({.opcode = kReserveTrack}, [&](std::uint8_t* cdb) { PutBE32(cdb + 5, size); });
}

bool TSCSIDevice::SendOPC() {
  // Bit 0 makes the drive calibrate its laser power itself, so no parameter list is sent.
  return Run({.opcode = kSendOpcInformation}, [](std::uint8_t* cdb) { cdb[1] = 1; });
}

bool TSCSIDevice::ModeSelect10(const std::uint8_t* list, DWORD length) {
  length = std::min<DWORD>(length, DWORD(buf2.size()));
  std::copy_n(list, length, buf2.begin());
  return Run({.opcode = kModeSelect10, .buffer = buf2.data(), .bufferLength = length},
             [&](std::uint8_t* cdb) {
               // This bit says that the list is laid out in standard mode pages.
               cdb[1] = 0x10;
               PutBE16(cdb + 7, std::uint16_t(length));
             });
}

bool TSCSIDevice::ModeSense10(std::uint8_t page, std::span<std::uint8_t> buffer,
                              std::uint16_t length, bool defaults) {
  std::fill(buffer.begin(), buffer.end(), 0);
  // The answer lands in buf2, which holds any 16-bit length, so the requested length may exceed
  // the caller's buffer. On failure that buffer is left all zero.
  std::fill_n(buf2.begin(), length, 0);
  if (!Run({.opcode = kModeSense10, .buffer = buf2.data(), .bufferLength = length},
           [&](std::uint8_t* cdb) {
             // The top two bits choose the page's values: 0 for the current ones, 0x80 for the
             // defaults. Page 0x2A with defaults is sent as 0xAA.
             cdb[2] = std::uint8_t(page | (defaults ? 0x80 : 0));
             PutBE16(cdb + 7, length);
           }))
    return false;
  std::copy_n(buf2.begin(), std::min<std::size_t>(length, buffer.size()), buffer.begin());
  return true;
}

bool TSCSIDevice::CloseTrack(bool track, bool immediate, bool finalize, std::uint8_t) {
  return Run({.opcode = kCloseTrackSession}, [&](std::uint8_t* cdb) {
    cdb[1] = immediate ? 1 : 0;
    // Finalize wins over track: 5 finalizes, 1 closes a track and 2 closes a session.
    cdb[2] = finalize ? 5 : track ? 1 : 2;
    // 0xFF addresses the incomplete track at the end of the disc, so its number need not be known.
    if (track) cdb[5] = 0xFF;
  });
}

bool TSCSIDevice::CloseTrackDVD(bool immediate, std::uint8_t function, std::uint8_t b3,
                                std::uint8_t b4, std::uint8_t b5) {
  // The bytes go out as given; choosing a function and a track number that suit the DVD type is
  // left to the caller.
  return Run({.opcode = kCloseTrackSession}, [&](std::uint8_t* cdb) {
    cdb[1] = immediate ? 1 : 0;
    cdb[2] = function;
    cdb[3] = b3;
    cdb[4] = b4;
    cdb[5] = b5;
  });
}

bool TSCSIDevice::ReadBufferCapacity(std::uint32_t& size, std::uint32_t& free) {
  std::fill_n(buf1.begin(), 32, 0);
  if (!Run({.opcode = kReadBufferCapacity, .buffer = buf1.data(), .bufferLength = 32},
           [](std::uint8_t* cdb) { cdb[8] = 32; })) {
    // The total in DeviceBufferSize keeps its last known value; only the free part is reset.
    DeviceFreeBufferSize = 0;
    return false;
  }
  size = GetBE32(&buf1[4]);
  free = GetBE32(&buf1[8]);
  DeviceBufferSize = size;
  // All ones means that the drive cannot tell how much is free, and the member then counts the
  // whole buffer as free. The caller's output keeps the raw value.
  DeviceFreeBufferSize = free == 0xFFFFFFFFu ? size : free;
  return true;
}

bool TSCSIDevice::SendCueSheet(const std::uint8_t* cueSheet, DWORD length) {
  // The request takes only a writable pointer, hence the cast; the data travels to the drive.
  return Run({.opcode = kSendCueSheet,
              .buffer = const_cast<std::uint8_t*>(cueSheet),
              .bufferLength = length},
             [&](std::uint8_t* cdb) { PutBE16(cdb + 7, std::uint16_t(length)); });
}

bool TSCSIDevice::ReadDVDStructure(std::uint8_t layer, std::uint8_t format, std::uint8_t* buffer,
                                   std::uint16_t length) {
  return Run({.opcode = kReadDvdStructure, .buffer = buffer, .bufferLength = length},
             [&](std::uint8_t* cdb) {
               cdb[6] = layer;
               cdb[7] = format;
               PutBE16(cdb + 8, length);
             });
}

bool TSCSIDevice::SetStreaming(std::uint8_t* descriptor, std::uint16_t length) {
  // The length sits in bytes 9 and 10 here, not in 7 and 8 or 8 and 9 as in the neighbouring
  // commands.
  return Run({.opcode = kSetStreaming, .buffer = descriptor, .bufferLength = length},
             [&](std::uint8_t* cdb) { PutBE16(cdb + 9, length); });
}

bool TSCSIDevice::SetCDSpeed(std::uint16_t readSpeed, std::uint16_t writeSpeed) {
  return Run({.opcode = kSetCdSpeed}, [&](std::uint8_t* cdb) {
    // Zero asks for the highest speed, sent as 0xFFFF. A call with 0 and 706 puts FF FF in bytes 2
    // and 3, and 02 C2 in bytes 4 and 5.
    PutBE16(cdb + 2, readSpeed == 0 ? 0xFFFF : readSpeed);
    PutBE16(cdb + 4, writeSpeed == 0 ? 0xFFFF : writeSpeed);
  });
}

bool TSCSIDevice::ReadCD(std::uint32_t address, std::uint16_t count, std::uint8_t* buffer,
                         DWORD length, std::uint8_t sectorType, std::uint8_t flags,
                         std::uint8_t subChannel) {
  // The length must match what the sector type, flags and sub-channel choice select per block,
  // since these decide how many bytes a block delivers.
  return Run({.opcode = kReadCd, .buffer = buffer, .bufferLength = length}, [&](std::uint8_t* cdb) {
    cdb[1] = sectorType;
    PutBE32(cdb + 2, address);
    PutBE16(cdb + 7, count);
    cdb[9] = flags;
    cdb[10] = subChannel;
  });
}

bool TSCSIDevice::SendDVDStructure(std::uint8_t format, std::uint8_t* buffer,
                                   std::uint16_t length) {
  return Run({.opcode = kSendDvdStructure, .buffer = buffer, .bufferLength = length},
             [&](std::uint8_t* cdb) {
               cdb[7] = format;
               PutBE16(cdb + 8, length);
             });
}

bool TSCSIDevice::SendDVDStructureTimeStamp(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&seconds, &local);
  // Fourteen digits and the terminating zero, which is not copied into the structure.
  char text[15];
  std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
  std::fill_n(buf1.begin(), 22, 0);
  // The length field does not count its own two bytes: 8 header bytes and 14 characters make 22,
  // less 2 is 20, or 0x14.
  buf1[1] = 0x14;
  std::copy_n(text, 14, buf1.begin() + 8);
  return SendDVDStructure(0x0F, buf1.data(), 22);
}

bool TSCSIDevice::Blank(std::uint8_t byte1, DWORD timeOut) {
  // Blanking time depends on the mode in byte 1, so the caller supplies a time-out to match.
  return Run({.opcode = kBlank, .timeOut = timeOut}, [&](std::uint8_t* cdb) { cdb[1] = byte1; });
}
