// The SCSI/MMC commands by name: operation code, the name the debug line
// shows, and for the commands the units send their command length, data
// direction and time-out. The device's command operations, the
// command-name texts and the simulated recorder of the tests share this one
// table.
#pragma once

#include <cstdint>

namespace mmc {

enum Opcode : std::uint8_t {
  kTestUnitReady = 0x00,
  kRezeroUnit = 0x01,
  kRequestSense = 0x03,
  kFormatUnit = 0x04,
  kInquiry = 0x12,
  kStartStopUnit = 0x1B,
  kPreventAllowRemoval = 0x1E,
  kReadFormatCapacities = 0x23,
  kReadCapacity = 0x25,
  kRead10 = 0x28,
  kWrite10 = 0x2A,
  kSeek10 = 0x2B,
  kWriteAndVerify10 = 0x2E,
  kVerify10 = 0x2F,
  kSynchronizeCache = 0x35,
  kReadSubChannel = 0x42,
  kReadTocPmaAtip = 0x43,
  kPlayAudio10 = 0x45,
  kGetConfiguration = 0x46,
  kPlayAudioMsf = 0x47,
  kGetEventStatus = 0x4A,
  kPauseResume = 0x4B,
  kStopPlayScan = 0x4E,
  kReadDiscInformation = 0x51,
  kReadTrackInformation = 0x52,
  kReserveTrack = 0x53,
  kSendOpcInformation = 0x54,
  kModeSelect10 = 0x55,
  kRepairTrack = 0x58,
  kModeSense10 = 0x5A,
  kCloseTrackSession = 0x5B,
  kReadBufferCapacity = 0x5C,
  kSendCueSheet = 0x5D,
  kBlank = 0xA1,
  kSendEvent = 0xA2,
  kSendKey = 0xA3,
  kReportKey = 0xA4,
  kPlayAudio12 = 0xA5,
  kLoadUnload = 0xA6,
  kSetReadAhead = 0xA7,
  kRead12 = 0xA8,
  kWrite12 = 0xAA,
  kGetPerformance = 0xAC,
  kReadDvdStructure = 0xAD,
  kSetStreaming = 0xB6,
  kReadCdMsf = 0xB9,
  kScan = 0xBA,
  kSetCdSpeed = 0xBB,
  kMechanismStatus = 0xBD,
  kReadCd = 0xBE,
  kSendDvdStructure = 0xBF,
};

// How a command moves data: request flags of the execute block (data in,
// data out or none, each with event notification).
enum Direction : std::uint8_t { kNone = 0x40, kIn = 0x48, kOut = 0x50 };

// Time-out that the caller of the operation gives.
inline constexpr std::uint32_t kCallersTimeOut = 0;

struct CommandSpec {
  Opcode opcode;
  const char* name;
  // Sent by the units: command length (0 for a command they never send),
  // data direction and time-out in milliseconds.
  std::uint8_t length = 0;
  Direction direction = kNone;
  std::uint32_t timeOutMs = kCallersTimeOut;
  // A failure of it as a device's first command is expected while drives
  // are probed, and gets no debug line.
  bool quietFirst = false;
};

inline constexpr CommandSpec kCommands[] = {
    {kTestUnitReady, "TEST UNIT READY", 6, kNone, kCallersTimeOut, true},
    {kRezeroUnit, "REWIND UNIT", 6, kNone, 10000, true},
    {kRequestSense, "REQUEST SENSE", 6, kIn, 10000},
    {kFormatUnit, "FORMAT UNIT", 6, kOut, 10000, true},
    {kInquiry, "INQUIRY", 6, kIn, 10000, true},
    {kStartStopUnit, "START STOP UNIT", 6, kNone, 20000, true},
    {kPreventAllowRemoval, "PREVENT/ALLOW REMOVAL", 6, kNone, 10000, true},
    {kReadFormatCapacities, "READ FORMAT CAPACITIES", 10, kIn, 10000, true},
    {kReadCapacity, "READ CAPACITY", 10, kIn, 10000},
    {kRead10, "READ (10)", 10, kIn, 10000},
    {kWrite10, "WRITE (10)", 10, kOut, 120000},
    {kSeek10, "SEEK (10)"},
    {kWriteAndVerify10, "WRITE AND VERIFY (10)"},
    {kVerify10, "VERIFY (10)"},
    {kSynchronizeCache, "SYNCHRONIZE CACHE", 10, kNone, kCallersTimeOut, true},
    {kReadSubChannel, "READ SUB-CHANNEL"},
    {kReadTocPmaAtip, "READ TOC/PMA/ATIP", 10, kIn, 10000, true},
    {kPlayAudio10, "PLAY AUDIO (10)"},
    {kGetConfiguration, "GET CONFIGURATION", 10, kIn, 30000, true},
    {kPlayAudioMsf, "PLAY AUDIO MSF"},
    {kGetEventStatus, "GET EVENT/STATUS NOTIF"},
    {kPauseResume, "PAUSE/RESUME"},
    {kStopPlayScan, "STOP PLAY/SCAN"},
    {kReadDiscInformation, "READ DISC INFORMATION", 10, kIn, 10000, true},
    {kReadTrackInformation, "READ TRACK INFORMATION", 10, kIn, 60000, true},
    {kReserveTrack, "RESERVE TRACK", 12, kNone, 10000},
    {kSendOpcInformation, "SEND OPC INFORMATION", 10, kNone, 150000},
    {kModeSelect10, "MODE SELECT (10)", 10, kOut, 10000, true},
    {kRepairTrack, "REPAIR TRACK"},
    {kModeSense10, "MODE SENSE (10)", 10, kIn, 20000, true},
    {kCloseTrackSession, "CLOSE TRACK/SESSION", 10, kNone, 180000},
    {kReadBufferCapacity, "READ BUFFER CAPACITY", 10, kIn, 10000, true},
    {kSendCueSheet, "SEND CUE SHEET", 10, kOut, 30000},
    {kBlank, "BLANK", 12, kNone, kCallersTimeOut},
    {kSendEvent, "SEND EVENT"},
    {kSendKey, "SEND KEY"},
    {kReportKey, "REPORT KEY"},
    {kPlayAudio12, "PLAY AUDIO (12)"},
    {kLoadUnload, "LOAD/UNLOAD CD/DVD"},
    {kSetReadAhead, "SET READ AHEAD"},
    {kRead12, "READ (12)"},
    {kWrite12, "WRITE (12)"},
    {kGetPerformance, "GET PERFORMANCE"},
    {kReadDvdStructure, "READ DVD STRUCTURE", 12, kIn, 10000},
    {kSetStreaming, "SET STREAMING", 12, kOut, 10000, true},
    {kReadCdMsf, "READ CD MSF"},
    {kScan, "SCAN"},
    {kSetCdSpeed, "SET CD SPEED", 12, kNone, 10000, true},
    {kMechanismStatus, "MECHANISM STATUS"},
    {kReadCd, "READ CD", 12, kIn, 10000},
    {kSendDvdStructure, "SEND DVD STRUCTURE", 12, kOut, 10000},
};

// The table's entry for an operation code; null for a code it does not name.
constexpr const CommandSpec* Find(std::uint8_t opcode) {
  for (const CommandSpec& spec : kCommands)
    if (spec.opcode == opcode) return &spec;
  return nullptr;
}

// The entry of a command the units send (its length is set).
constexpr const CommandSpec& Spec(Opcode opcode) { return *Find(opcode); }

}  // namespace mmc
