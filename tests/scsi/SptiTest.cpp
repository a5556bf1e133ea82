// The built-in pass-through layer ("KXASPI32") over a scripted set of
// kernel drives, and the translation of the kernel's answers.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "burn/scsi/Mbspti.h"
#include "burn/scsi/mbASPI.h"
#include "burn/scsi/mbDrvLib.h"
#include "platform/aspi/OpticalDrives.h"
#include "tests/support/TestSupport.h"

using namespace mbASPI;

namespace {

// Drives 0 (/dev/sr0, letter C) and 2 (/dev/sr2, letter E); drive 2 gives
// no SCSI address.
class ScriptedDrives final : public OpticalDrives {
 public:
  // The keys are drive numbers. ScsiAddress{0, 0, 1, 0} is expected back as adapter 0, target 1,
  // lun 0, while nullopt makes the layer choose an address itself.
  std::map<int, std::optional<ScsiAddress>> drives = {{0, ScsiAddress{0, 0, 1, 0}},
                                                      {2, std::nullopt}};
  int opens = 0;
  int closes = 0;
  PassThroughResult next;  // the answer to the next non-INQUIRY command
  std::vector<BYTE> nextSense;

  bool Exists(int number) override { return drives.count(number) != 0; }
  int Open(int number, bool) override {
    ++opens;
    // A handle is 100 plus the drive number, so Address() and Execute() can tell the drive from
    // the handle alone: 102 is drive 2. A failed open gives -1 but still counts in opens.
    return Exists(number) ? 100 + number : -1;
  }
  void Close(int) override { ++closes; }
  std::optional<ScsiAddress> Address(int handle) override { return drives.at(handle - 100); }
  PassThroughResult Execute(int handle, const PassThroughRequest& request) override {
    // INQUIRY gets a fixed answer and leaves executed and lastTimeOut alone, so those two describe
    // only the commands a test sends on purpose. The identity text fills bytes 8 to 35, so the
    // caller's buffer must hold at least 36 bytes.
    if (request.cdb[0] == 0x12) {
      std::memset(request.data, 0, request.length);
      request.data[0] = 5;
      std::memcpy(request.data + 8,
                  handle == 100 ? "FIRST   DRIVE ZERO      1.00" : "SECOND  DRIVE TWO       2.00",
                  28);
      PassThroughResult ok;
      ok.sent = true;
      return ok;
    }
    std::copy(nextSense.begin(), nextSense.end(), request.sense);
    ++executed;
    lastTimeOut = request.timeoutMs;
    // The answer is not cleared after use; it also serves the commands that follow until a test
    // changes it, as the loop of three commands needs.
    return next;
  }
  int executed = 0;
  DWORD lastTimeOut = 0;
};

// Runs each test on a table freshly built from drives_. The scripted drives must be in place
// before SPTIInit() looks for them, and the table must go before they are taken out again, because
// drives_ dies with the fixture.
class SptiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSystemOpticalDrives(&drives_);
    ASSERT_EQ(Mbspti::SPTIInit(), 2);
  }
  void TearDown() override {
    Mbspti::SPTIDeInit();
    // CloseFH is shared by the whole process, so a test that turned it off must not leave it off
    // for the next one.
    Mbspti::CloseFH = true;
    SetSystemOpticalDrives(nullptr);
  }

  // Sends a six-byte command with the fixture's 64-byte buffer and returns the finished request.
  // Callers read the status at once, so the layer has to complete the request before
  // SendASPI32Command() returns. No time-out is set, which leaves the layer's default in force.
  TSRB_ExecSCSICmd Exec(BYTE ha, BYTE target, BYTE opcode) {
    TSRB_ExecSCSICmd srb{};
    srb.SRB_Cmd = SC_EXEC_SCSI_CMD;
    srb.SRB_HaId = ha;
    srb.SRB_Target = target;
    srb.SRB_BufPointer = buffer_;
    srb.SRB_BufLen = sizeof buffer_;
    srb.SRB_SenseLen = 24;
    srb.SRB_CDBLen = 6;
    srb.CDBByte[0] = opcode;
    Mbspti::SendASPI32Command(&srb);
    return srb;
  }

  ScriptedDrives drives_;
  BYTE buffer_[64]{};
};

TEST_F(SptiTest, DriveWithoutAddressGoesOnAnExtraAdapter) {
  EXPECT_EQ(Mbspti::ScsiDrives.NumAdapters, 2);
  const auto& e = Mbspti::ScsiDrives.Drive['E' - 'A'];
  EXPECT_TRUE(e.Used);
  // Drive 0 takes adapter 0, so the first free adapter number is 1, and the drive without an
  // address becomes 1:0:0 there.
  EXPECT_EQ(e.HaId, 1);
  EXPECT_EQ(e.Target, 0);
  EXPECT_EQ(e.Lun, 0);
  EXPECT_EQ(Mbspti::GetDriveLetterKXASPI(0, 1, 0), 'C');
  EXPECT_EQ(Mbspti::GetDriveLetterKXASPI(1, 0, 0), 'E');
  // An address that holds no drive gives character 127 in place of a letter.
  EXPECT_EQ(Mbspti::GetDriveLetterKXASPI(0, 0, 0), char(127));
  // The status sits in the second byte and the number of adapters in the lowest one.
  EXPECT_EQ(Mbspti::GetASPI32SupportInfo(), DWORD(SS_COMP) << 8 | 2);
  EXPECT_EQ(Mbspti::DriveLetterPath('E'), "/dev/sr2");
}

TEST_F(SptiTest, ProgramEndTearsTheTableDown) {
  // The writer's way: the handle stays open between commands.
  drives_.next.sent = true;
  Mbspti::CloseFH = false;
  EXPECT_EQ(Exec(0, 1, 0x00).SRB_Status, SS_COMP);
  // With CloseFH off the command has left its handle open, so the teardown has exactly one handle
  // to close.
  const int closes = drives_.closes;
  FinalizeTransport();
  EXPECT_EQ(drives_.closes, closes + 1);
  EXPECT_FALSE(Mbspti::SPTIAvailable);
  EXPECT_TRUE(ASPILayerName.empty());
  EXPECT_FALSE(ASPIDLLLoaded);
}

// Each adapter names itself "SPTI" and its number; Linux numbers its hosts
// on past 9 (a drive plugged in again gets a new one).
TEST_F(SptiTest, HostAdapterInquiryNamesEachAdapter) {
  // SetUp() has already built a table from the default drives; it has to go before the map is
  // replaced and scanned again.
  Mbspti::SPTIDeInit();
  drives_.drives = {{0, ScsiAddress{1, 0, 0, 0}}, {1, ScsiAddress{12, 0, 0, 0}}};
  ASSERT_EQ(Mbspti::SPTIInit(), 2);
  const auto inquire = [](BYTE adapter) {
    SRB_HAInquiry srb{};
    srb.SRB_Cmd = SC_HA_INQUIRY;
    srb.SRB_HaId = adapter;
    Mbspti::SendASPI32Command(&srb);
    return srb;
  };
  for (const auto& [adapter, name] : {std::pair<BYTE, std::string>{1, "SPTI 1"}, {12, "SPTI 12"}}) {
    const SRB_HAInquiry srb = inquire(adapter);
    EXPECT_EQ(srb.SRB_Status, SS_COMP);
    // The count is the highest host number plus one, not the number of hosts that have a drive:
    // hosts 1 and 12 give 13.
    EXPECT_EQ(srb.HA_Count, 13);
    // The field is 16 bytes filled up with zeros, so the comparison also catches stray bytes after
    // the name.
    EXPECT_EQ(srb.HA_SCSI_ID, 7);
    std::string identifier(16, '\0');
    identifier.replace(0, name.size(), name);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(srb.HA_Identifier), 16), identifier);
    EXPECT_EQ(srb.HA_Unique[0], 7) << "buffer alignment mask";
    EXPECT_EQ(srb.HA_Unique[3], 8) << "targets";
  }
  // Adapters are numbered from 0, so with a count of 13 the number 13 is the first invalid one.
  EXPECT_EQ(inquire(13).SRB_Status, SS_INVALID_HA);
}

TEST_F(SptiTest, InquiryIsAnsweredFromTheTable) {
  drives_.next.sent = true;
  drives_.next.scsiStatus = STATUS_BUSY;
  const TSRB_ExecSCSICmd srb = Exec(0, 1, 0x12);
  EXPECT_EQ(srb.SRB_Status, SS_COMP);
  EXPECT_EQ(std::memcmp(buffer_ + 8, "FIRST   DRIVE ZERO      1.00", 28), 0);
  EXPECT_EQ(drives_.executed, 0);
  // Adapter 0 exists but has nothing at target 5, so the answer is a missing device and not an
  // invalid adapter.
  EXPECT_EQ(Exec(0, 5, 0x12).SRB_Status, SS_NO_DEVICE);
}

TEST_F(SptiTest, FailingCommandReturnsSenseAndTargetStatus) {
  drives_.next.sent = true;
  drives_.next.scsiStatus = STATUS_CHKCOND;
  // Fixed-format sense: key 2 in byte 2, ten additional bytes announced in byte 7, and code 3Ah in
  // byte 12, which must reach the request's SenseArea at the same offset.
  drives_.nextSense = {0x70, 0, 2, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x3A, 0x00};
  const TSRB_ExecSCSICmd srb = Exec(0, 1, 0x00);
  EXPECT_EQ(srb.SRB_Status, SS_ERR);
  EXPECT_EQ(srb.SRB_TargStat, STATUS_CHKCOND);
  EXPECT_EQ(srb.SenseArea[12], 0x3A);
  EXPECT_EQ(drives_.lastTimeOut, 120000u) << "without a caller's time-out";
}

TEST_F(SptiTest, HandleStaysOpenWhileCloseAfterCommandIsOff) {
  drives_.next.sent = true;
  // The counters are compared as differences, so opens and closes made while the table was built
  // do not matter.
  const int opensBefore = drives_.opens, closesBefore = drives_.closes;
  Mbspti::CloseFH = false;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Exec(0, 1, 0x00).SRB_Status, SS_COMP);
  EXPECT_EQ(drives_.opens - opensBefore, 1);
  EXPECT_EQ(drives_.closes - closesBefore, 0);
  // Turning the flag back on closes nothing by itself; the next command closes the handle once it
  // is done.
  Mbspti::CloseFH = true;
  Exec(0, 1, 0x00);
  EXPECT_EQ(drives_.closes - closesBefore, 1);
}

TEST_F(SptiTest, DeviceListsTheDrivesByDevicePath) {
  // The table from SetUp() is dropped so that _InitializeASPI() brings the layer up by its own
  // path.
  Mbspti::SPTIDeInit();
  ASSERT_TRUE(_InitializeASPI(true, std::string()));
  EXPECT_EQ(ASPILayerName, "KXASPI32");
  TSCSIDevice device;
  // Each entry is adapter:target:lun, the device path, then the vendor, product and revision text
  // of the INQUIRY answer.
  EXPECT_EQ(device.DeviceList(),
            (std::vector<std::string>{"0:1:0,/dev/sr0 FIRST   DRIVE ZERO      1.00",
                                      "1:0:0,/dev/sr2 SECOND  DRIVE TWO       2.00"}));
  // The flag is reset by hand; the fixture's TearDown() takes care of the table.
  ASPIDLLLoaded = false;
}

// One row: the kernel's answer and the three status bytes the request must carry afterwards.
struct KernelCase {
  const char* name;
  PassThroughResult result;
  BYTE status, haStat, targStat;
};

PassThroughResult Kernel(bool sent, BYTE scsi, WORD host, WORD driver, int error = 0) {
  PassThroughResult r;
  r.sent = sent;
  r.scsiStatus = scsi;
  r.hostStatus = host;
  r.driverStatus = driver;
  r.error = error;
  return r;
}

// A SCSI status goes unchanged into the target status with the host status left at 0, while host
// and driver errors become a HASTAT code with the target status at 0. The check condition row also
// carries driver status 08h, which must not turn it into a host error.
TEST(PassThroughAnswers, DoneOnlyWhenEveryStatusIsClean) {
  const KernelCase cases[] = {
      {"clean", Kernel(true, 0, 0, 0), SS_COMP, 0, 0},
      {"check condition", Kernel(true, 2, 0, 0x08), SS_ERR, 0, 2},
      {"busy", Kernel(true, 8, 0, 0), SS_ERR, 0, 8},
      {"host time-out", Kernel(true, 0, 0x03, 0), SS_ERR, HASTAT_TIMEOUT, 0},
      {"no connection", Kernel(true, 0, 0x01, 0), SS_ERR, HASTAT_SEL_TO, 0},
      {"reset", Kernel(true, 0, 0x08, 0), SS_ERR, HASTAT_BUS_RESET, 0},
      // No user asked for it: a failed command with its own text.
      {"aborted by the kernel", Kernel(true, 0, 0x05, 0), SS_ERR, HASTAT_SYSTEM_ABORT, 0},
      {"driver time-out", Kernel(true, 0, 0, 0x06), SS_ERR, HASTAT_TIMEOUT, 0},
      {"driver error", Kernel(true, 0, 0, 0x04), SS_ERR, HASTAT_UNKNOWN, 0},
      {"not sent", Kernel(false, 0, 0, 0, 5), SS_ERR, HASTAT_UNKNOWN, 0},
  };
  for (const KernelCase& c : cases) {
    SCOPED_TRACE(c.name);
    TSRB_ExecSCSICmd srb{};
    CompleteExecRequest(c.result, srb);
    EXPECT_EQ(srb.SRB_Status, c.status);
    EXPECT_EQ(srb.SRB_HaStat, c.haStat);
    EXPECT_EQ(srb.SRB_TargStat, c.targStat);
  }
}

TEST(PassThroughAnswers, CallersTimeOutTravelsWithTheRequest) {
  TSRB_ExecSCSICmd srb{};
  // The event flag is set along with the direction, so the direction has to be picked out of the
  // flags and not compared with the whole byte.
  srb.SRB_Flags = SRB_DIR_OUT | SRB_EVENT_NOTIFY;
  srb.SRB_CDBLen = 10;
  BYTE data[8];
  srb.SRB_BufPointer = data;
  srb.SRB_BufLen = 8;
  srb.SRB_SenseLen = 24;
  SetSrbTimeOut(srb, 4800000);
  // The second argument is the default time-out. The request's own 4800000 ms, or 80 minutes, must
  // win over it.
  const PassThroughRequest request = ExecRequestFromSrb(srb, 120000);
  EXPECT_EQ(request.timeoutMs, 4800000u);
  EXPECT_EQ(request.direction, DataDirection::Out);
  EXPECT_EQ(request.length, 8u);
  EXPECT_EQ(request.senseLength, 24);
}

}  // namespace

namespace {

// Asks the machine the tests run on, so that the tests below can expect the right result both with
// and without a real drive.
bool KernelHasOpticalDrives() {
  for (int n = 0; n < OpticalDrives::kCount; ++n)
    if (SystemOpticalDrives().Exists(n)) return true;
  return false;
}

TEST(OurAspiLibrary, ServesTheKernelsDrivesFromTheProgramFolder) {
  testsupport::TempProgramFolder folder;
  ASSERT_TRUE(_InitializeASPI(false, std::string()));
  EXPECT_EQ(ASPILayerName, "WNASPI32.DLL");
  EXPECT_NE(ASPIDLLHandle, nullptr);
  const DWORD info = GetASPI32SupportInfo();
  // The zeroed request addresses adapter 0, which exists only if the kernel has a drive.
  SRB_HAInquiry inquiry{};
  inquiry.SRB_Cmd = SC_HA_INQUIRY;
  SendASPI32Command(&inquiry);
  if (KernelHasOpticalDrives()) {
    EXPECT_EQ(info >> 8 & 0xFF, SS_COMP);
    EXPECT_EQ(inquiry.SRB_Status, SS_COMP);
  } else {
    EXPECT_EQ(info, DWORD(SS_NO_ADAPTERS) << 8);
    EXPECT_EQ(inquiry.SRB_Status, SS_INVALID_HA);
    TSCSIDevice device;
    EXPECT_TRUE(device.DeviceList().empty());
  }
  EXPECT_TRUE(_DeInitializeASPI());
  EXPECT_FALSE(ASPIDLLLoaded);
}

TEST(OurAspiLibrary, LibraryWithoutTheEntryPointsIsNotUsed) {
  testsupport::TempProgramFolder folder;
  // A library that loads but serves no ASPI entry points.
  const bool up = _InitializeASPI(false, "libz.so.1");
  // The library loads but is turned down for its lack of entry points, which leaves the built-in
  // layer. That one comes up only with a drive, so the result has to equal
  // KernelHasOpticalDrives().
  EXPECT_EQ(up, KernelHasOpticalDrives()) << "only the built-in layer can serve";
  EXPECT_EQ(ASPIDLLHandle, nullptr);
  if (up) {
    EXPECT_EQ(ASPILayerName, "KXASPI32");
  }
  // There is no fixture here, so the shared flag and table are put back by hand, whichever way the
  // test went.
  ASPIDLLLoaded = false;
  Mbspti::SPTIDeInit();
}

}  // namespace
