// Message texts, command names, sense decoding and the failed-command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "burn/scsi/Mbconst.h"
#include "burn/scsi/mbDrvLib.h"

namespace {

TEST(MessageTexts, NamesLoadTheirTexts) {
  EXPECT_EQ(LoadResString(ERR_NONE), "");
  EXPECT_EQ(LoadResString(ERR_ABORTED), "OPERATION ABORTED BY USER");
  // The arguments fill the text's places in order and are inserted as they are, including spaces
  // inside or at the end.
  EXPECT_EQ(FormatResString(ERR_FILEINUSE, {"/tmp/a b.bin"}),
            "CAN'T OPEN FILE \"/tmp/a b.bin\" OR FILE IS IN USES BY OTHER SOFTWARE");
  EXPECT_EQ(FormatResString(MSG_WRITESTART, {"CD-R", "8448X "}),
            "STARTING WRITE PROCESS ON CD-R AT 8448X ");
  EXPECT_EQ(LoadResString(ERR_AS_30_10), "MEDIUM NOT FORMATTED");
  EXPECT_EQ(LoadResString(ERR_AS_5D_FF), "FAILURE PREDICTION THRESHOLD EXCEEDED (FALSE)");
  int pairs = 0;
  // Goes through the full 65,536 code pairs, so an entry lost from the table or added to it shows
  // up in the count.
  for (int asc = 0; asc < 256; ++asc)
    for (int ascq = 0; ascq < 256; ++ascq)
      pairs += AdditionalSenseMessage(BYTE(asc), BYTE(ascq)).has_value();
  EXPECT_EQ(pairs, 256);
  for (BYTE ascq = 0x0A; ascq <= 0x0F; ++ascq) EXPECT_FALSE(AdditionalSenseMessage(0x30, ascq));
}

// A named command is padded to 22 characters, which keeps the columns of the failed-command line
// aligned. An opcode without a name shows as its two hex digits, so a size of 22 tells the two
// kinds apart.
TEST(MessageTexts, CommandNamesCoverEveryOpcode) {
  EXPECT_EQ(CommandName[0x5A], "MODE SENSE (10)       ");
  EXPECT_EQ(CommandName[0x5A].size(), 22u);
  EXPECT_EQ(CommandName[0x99], "99");
  EXPECT_EQ(CommandName[0xFF], "FF");
  EXPECT_EQ(CommandName[0xBF], "SEND DVD STRUCTURE    ");
  EXPECT_EQ(std::count_if(CommandName.begin(), CommandName.end(),
                          [](const std::string& name) { return name.size() == 22; }),
            51)
      << "every named command once";
  EXPECT_STREQ(DiscTypeName(10), "DVD+RW");
  // A number outside the table must give a text too.
  EXPECT_STREQ(DiscTypeName(200), "UNKNOWN");
}

// One row: the status bytes and sense a request comes back with, and the LastError text and
// TargetBusy flag that DecodeSense() must leave behind.
struct SenseCase {
  const char* name;
  BYTE status, haStat, targStat;
  std::vector<BYTE> sense;
  std::string text;
  bool busy = false;
};

// Builds 18 bytes of sense data. Byte 0 gives the format (70h current, 71h deferred, 72h
// descriptor) and byte 7 the number of bytes that follow it. With that length at 0 the additional
// code must be ignored: key 3 with 0Ch then reads just "MEDIUM ERROR".
std::vector<BYTE> Fixed(BYTE key, BYTE asc, BYTE ascq, BYTE length = 10, BYTE first = 0x70) {
  std::vector<BYTE> s(18, 0);
  s[0] = first;
  s[2] = key;
  s[7] = length;
  s[12] = asc;
  s[13] = ascq;
  return s;
}

TEST(SenseDecoding, RequestStatusAndSenseGiveTheFailureText) {
  // A pair without a text is shown in decimal, so 55h/01h becomes (85,1). In the filemark row 80h
  // is a flag bit above the key, and the key itself is 0.
  const SenseCase cases[] = {
      {"no medium", SS_ERR, 0, 2, Fixed(2, 0x3A, 0x01),
       "NOT READY (MEDIUM NOT PRESENT - TRAY CLOSED)"},
      {"pair without text", SS_ERR, 0, 2, Fixed(5, 0x55, 0x01), "ILLEGAL REQUEST (85,1)"},
      {"no additional length", SS_ERR, 0, 2, Fixed(3, 0x0C, 0x00, 0), "MEDIUM ERROR"},
      {"deferred error", SS_ERR, 0, 2, Fixed(6, 0x28, 0x00, 10, 0x71),
       "UNIT ATTENTION (NOT READY TO READY CHANGE, MEDIUM MAY HAVE CHANGED)"},
      {"filemark", SS_ERR, 0, 2, Fixed(0x80, 0, 0, 0), "FILEMARK"},
      {"key 9 keeps check condition", SS_ERR, 0, 2, Fixed(9, 0, 0, 0), "CHECK CONDITION"},
      {"descriptor sense", SS_ERR, 0, 2, Fixed(5, 0x24, 0, 0, 0x72), "UNKNOWN"},
      {"no sense bytes", SS_ERR, 0, 2, std::vector<BYTE>(18, 0), ""},
      {"busy", SS_ERR, 0, STATUS_BUSY, {}, "TARGET BUSY", true},
      {"reservation", SS_ERR, 0, 0x18, {}, "TARGET RESERVATION CONFLICT"},
      {"host time-out", SS_ERR, 0x09, 0, {}, "COMMAND TIMEOUT"},
      {"selection time-out", SS_ERR, 0x11, 0, {}, "SELECTION TIMEOUT"},
      {"unknown host status", SS_ERR, 0xFF, 0, {}, "UNKNOWN"},
      {"aborted by the system",
       SS_ERR,
       HASTAT_SYSTEM_ABORT,
       0,
       {},
       "COMMAND ABORTED BY THE SYSTEM"},
      {"no device", SS_NO_DEVICE, 0, 0, {}, "NO DEVICE"},
      {"aborted", SS_ABORTED, 0, 0, {}, "OPERATION ABORTED BY USER"},
      {"buffer too big", 0xE6, 0, 0, {}, "BUFFER TOO BIG"},
  };
  // One device decodes the rows in turn, so each must overwrite what the last one left: the
  // reservation row expects TargetBusy to be false right after the busy row set it.
  TSCSIDevice device;
  for (const SenseCase& c : cases) {
    SCOPED_TRACE(c.name);
    TSRB_ExecSCSICmd srb{};
    srb.SRB_Status = c.status;
    srb.SRB_HaStat = c.haStat;
    srb.SRB_TargStat = c.targStat;
    // A row without sense leaves the zeros of the new request in place.
    std::copy(c.sense.begin(), c.sense.end(), srb.SenseArea);
    const std::string keyText = device.DecodeSense(srb);
    EXPECT_EQ(device.LastError, c.text);
    // A search limited to position 0 is a test for a prefix: the returned key text must begin the
    // full message.
    EXPECT_EQ(c.text.rfind(keyText, 0), 0u) << "the key's text leads";
    EXPECT_EQ(device.TargetBusy, c.busy);
    EXPECT_EQ(std::memcmp(device.LastSense.data(), srb.SenseArea, SENSE_AREA_LEN), 0);
  }
}

TEST(SenseDecoding, FailedCommandLine) {
  BYTE data[4] = {0xDE, 0xAD, 0xBE, 0xEF};
  TSRB_ExecSCSICmd srb{};
  srb.SRB_Status = SS_ERR;
  srb.SRB_HaId = 1;
  srb.SRB_Target = 0xB;
  srb.SRB_Lun = 0;
  srb.SRB_Flags = 0x50;
  srb.SRB_CDBLen = 10;
  // The length is one less than the array, so the line must stop after BE and not show EF.
  srb.SRB_BufLen = 3;
  srb.SRB_BufPointer = data;
  srb.SRB_TargStat = 2;
  const BYTE cdb[10] = {0x2A, 0, 0, 0, 0x10, 0, 0, 0, 0x1B, 0};
  std::memcpy(srb.CDBByte, cdb, sizeof cdb);
  srb.SenseArea[0] = 0x70;
  srb.SenseArea[2] = 3;
  srb.SenseArea[12] = 0x0C;
  // In order: name and opcode, flags and CDB length, address in hex, request status, buffer
  // length, the 15 CDB bytes after the opcode, and the data. After the equals sign come host
  // status, target status, sense byte 0 and sense byte 2, so "00 02 70 03" is a check condition
  // with key 3.
  EXPECT_EQ(FailedCommandLine(srb, "MEDIUM ERROR"),
            "<<< WRITE (10)             (2A) {50|0A} - 1:B:0 <04> [00003] "
            "00 00 00 10 00 00 00 1B 00 00 00 00 00 00 00  |DE AD BE "
            "= 00 02 70 03 ASC:0C,ASQ:00 MEDIUM ERROR");
}

TEST(ByteOrder, SwapsSixteenAndThirtyTwoBits) {
  EXPECT_EQ(L2MW(0x1234), 0x3412);
  EXPECT_EQ(L2MDW(0x12345678u), 0x78563412u);
}

}  // namespace
