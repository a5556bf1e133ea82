// The optical drive device against the simulated recorder: command blocks,
// drive list and selection, capabilities, write parameters, medium codes,
// time-outs and disc information.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <functional>

#include "burn/scsi/mbDrvLib.h"
#include "tests/scsi/ScsiTestSupport.h"

namespace {

using scsitest::SimulatedDrives;
using scsitest::VirtualSleeper;

// One simulated recorder library serves the whole suite, while Start resets its drives and builds
// a new device. A test has to call Start before it touches device_, which is empty until then.
class DriveTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { drives_ = std::make_unique<SimulatedDrives>(); }
  // By now the devices of the single tests are gone with their fixtures, so releasing the library
  // pulls nothing from under them.
  static void TearDownTestSuite() { drives_.reset(); }

  // The drives are configured before the device is made, because SelectFirstDrive builds its
  // choice on the list of drives it finds. A second call within one test replaces the device but
  // keeps debug_ and the sleeper's elapsed time, so tests clear the one and take differences of
  // the other.
  void Start(const std::vector<sim::DriveConfig>& configs = {sim::DriveConfig{}}) {
    Control().Reset(configs);
    device_ = std::make_unique<TSCSIDevice>();
    device_->SetSleeper(sleeper_);
    device_->OnDebugMessage = [this](TSCSIDevice*, const std::string& m, std::uint8_t) {
      debug_.push_back(m);
    };
    ASSERT_TRUE(scsitest::SelectFirstDrive(*device_));
    // Whatever the selection sent to the drive is dropped here, so that a test's log begins with
    // its own first command.
    Control().ClearLog(0);
  }

  static sim::SimControl& Control() { return drives_->Control(); }

  std::vector<std::uint8_t> Opcodes() {
    std::vector<std::uint8_t> codes;
    for (const auto& c : Control().Log(0)) codes.push_back(c.cdb[0]);
    return codes;
  }

  static std::unique_ptr<SimulatedDrives> drives_;
  // Shared with the device, so a test can read how much time the device believes it has waited.
  std::shared_ptr<VirtualSleeper> sleeper_ = std::make_shared<VirtualSleeper>();
  std::unique_ptr<TSCSIDevice> device_;
  // Messages pile up over the whole test; clear it before counting those of a single step.
  std::vector<std::string> debug_;
};

std::unique_ptr<SimulatedDrives> DriveTest::drives_;

// One operation and the single log entry it must leave. In the table, flags of 0x40 go with
// commands that move no data, 0x48 with those that read into the buffer and 0x50 with those that
// send it.
struct BlockCase {
  const char* name;
  std::function<void(TSCSIDevice&)> run;
  std::vector<std::uint8_t> cdb;
  std::uint8_t flags;
  std::uint32_t length;
  // Milliseconds as they reach the drive, which can be more than the caller asked for:
  // TestUnitReady(5000) is sent with 10000, while 30000 passes unchanged.
  std::uint32_t timeOut;
};

TEST_F(DriveTest, EachOperationSendsItsCommandBlock) {
  Start();
  // Static, so that lambdas without a capture can use it. The largest transfer in the table is
  // 63072 bytes, 27 blocks of 2336, which fits.
  static std::uint8_t buffer[65536];
  std::array<std::uint8_t, 256> page{};
  // Numbers stand in the block with the high byte first: a length of 300 becomes 0x01, 0x2C, and
  // speed 2822 becomes 0x0B, 0x06. The pre-gap address -150 goes out as its 32-bit two's
  // complement, 0xFFFFFF6A. Two arguments change on the way: speed 0 turns into 0xFFFF, the
  // maximum, and asking for the defaults of mode page 0x2A adds 0x80 to the page code, giving
  // 0xAA.
  const BlockCase cases[] = {
      {"test unit ready",
       [](auto& d) { d.TestUnitReady(5000); },
       {0x00, 0, 0, 0, 0, 0},
       0x40,
       0,
       10000},
      {"long test unit ready",
       [](auto& d) { d.TestUnitReady(30000); },
       {0x00, 0, 0, 0, 0, 0},
       0x40,
       0,
       30000},
      {"rezero", [](auto& d) { d.Rewind(); }, {0x01, 0, 0, 0, 0, 0}, 0x40, 0, 10000},
      {"request sense",
       [](auto& d) { d.RequestSense(buffer, 40); },
       {0x03, 0, 0, 0, 40, 0},
       0x48,
       40,
       10000},
      {"format unit",
       [](auto& d) { d.FormatUnit(0x11, buffer, 12); },
       {0x04, 0x11, 0, 0, 0, 0},
       0x50,
       12,
       10000},
      {"inquiry", [](auto& d) { d.Inquiry(); }, {0x12, 0, 0, 0, 128, 0}, 0x48, 128, 10000},
      {"eject", [](auto& d) { d.LoadMedium(true); }, {0x1B, 0, 0, 0, 2, 0}, 0x40, 0, 20000},
      {"load", [](auto& d) { d.LoadMedium(false); }, {0x1B, 0, 0, 0, 3, 0}, 0x40, 0, 20000},
      {"prevent removal",
       [](auto& d) { d.LockMedium(false); },
       {0x1E, 0, 0, 0, 1, 0},
       0x40,
       0,
       10000},
      {"allow removal", [](auto& d) { d.LockMedium(true); }, {0x1E, 0, 0, 0, 0, 0}, 0x40, 0, 10000},
      {"read format capacities",
       [](auto& d) {
         // The results are dropped, here and in the other capacity cases, since the table checks
         // only what was sent.
         std::uint32_t b, s;
         d.GetFormatCapacity(b, s);
       },
       {0x23, 0, 0, 0, 0, 0, 0, 0, 248, 0},
       0x48,
       248,
       10000},
      {"read capacity",
       [](auto& d) {
         std::uint32_t b, s;
         d.ReadCapacity(b, s);
       },
       {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       0x48,
       8,
       10000},
      {"read (10)",
       [](auto& d) { d.Read10(0x12345678, 2, buffer, 4096); },
       {0x28, 0, 0x12, 0x34, 0x56, 0x78, 0, 0, 2, 0},
       0x48,
       4096,
       10000},
      {"write (10) in the pre-gap",
       [](auto& d) { d.Write10(-150, 27, buffer, 63072, 0x50); },
       {0x2A, 0, 0xFF, 0xFF, 0xFF, 0x6A, 0, 0, 27, 0},
       0x50,
       63072,
       120000},
      {"synchronize cache",
       [](auto& d) { d.FlushCache(120000, true); },
       {0x35, 2, 0, 0, 0, 0, 0, 0, 0, 0},
       0x40,
       0,
       120000},
      {"read ATIP",
       [](auto& d) { d.ReadTOC(4, buffer, 26, 0, true, 0); },
       {0x43, 2, 4, 0, 0, 0, 0, 0, 26, 0},
       0x48,
       26,
       10000},
      {"get configuration",
       [](auto& d) { d.GetConfigData(2, 0x2A, buffer, 114); },
       {0x46, 2, 0, 0x2A, 0, 0, 0, 0, 114, 0},
       0x48,
       114,
       30000},
      {"read disc information",
       [](auto& d) { d.ReadDiscInformation(); },
       {0x51, 0, 0, 0, 0, 0, 0, 0, 56, 0},
       0x48,
       56,
       10000},
      {"read track information",
       [](auto& d) { d.ReadTrackInformation(255); },
       {0x52, 1, 0, 0, 0, 255, 0, 0, 40, 0},
       0x48,
       40,
       60000},
      {"reserve track",
       [](auto& d) { d.ReserveTrack(0x01020304); },
       {0x53, 0, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0},
       0x40,
       0,
       10000},
      {"send OPC",
       [](auto& d) { d.SendOPC(); },
       {0x54, 1, 0, 0, 0, 0, 0, 0, 0, 0},
       0x40,
       0,
       150000},
      {"mode select",
       [](auto& d) { d.ModeSelect10(buffer, 60); },
       {0x55, 0x10, 0, 0, 0, 0, 0, 0, 60, 0},
       0x50,
       60,
       10000},
      {"mode sense defaults",
       [&](auto& d) { d.ModeSense10(0x2A, page, 255, true); },
       {0x5A, 0, 0xAA, 0, 0, 0, 0, 0, 255, 0},
       0x48,
       255,
       20000},
      {"close session",
       [](auto& d) { d.CloseTrack(false, true, false); },
       {0x5B, 1, 2, 0, 0, 0, 0, 0, 0, 0},
       0x40,
       0,
       180000},
      {"close track",
       [](auto& d) { d.CloseTrack(true, false, false); },
       {0x5B, 0, 1, 0, 0, 0xFF, 0, 0, 0, 0},
       0x40,
       0,
       180000},
      {"finalize",
       [](auto& d) { d.CloseTrack(false, false, true); },
       {0x5B, 0, 5, 0, 0, 0, 0, 0, 0, 0},
       0x40,
       0,
       180000},
      {"close DVD",
       [](auto& d) { d.CloseTrackDVD(false, 3, 0, 0, 0); },
       {0x5B, 0, 3, 0, 0, 0, 0, 0, 0, 0},
       0x40,
       0,
       180000},
      {"read buffer capacity",
       [](auto& d) {
         std::uint32_t s, f;
         d.ReadBufferCapacity(s, f);
       },
       {0x5C, 0, 0, 0, 0, 0, 0, 0, 32, 0},
       0x48,
       32,
       10000},
      {"send cue sheet",
       [](auto& d) { d.SendCueSheet(buffer, 32); },
       {0x5D, 0, 0, 0, 0, 0, 0, 0, 32, 0},
       0x50,
       32,
       30000},
      {"read DVD structure",
       [](auto& d) { d.ReadDVDStructure(1, 0x0F, buffer, 300); },
       {0xAD, 0, 0, 0, 0, 0, 1, 0x0F, 1, 0x2C, 0, 0},
       0x48,
       300,
       10000},
      {"set streaming",
       [](auto& d) { d.SetStreaming(buffer, 28); },
       {0xB6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 28, 0},
       0x50,
       28,
       10000},
      {"maximum speeds",
       [](auto& d) { d.SetCDSpeed(0, 0); },
       {0xBB, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0},
       0x40,
       0,
       10000},
      {"speeds",
       [](auto& d) { d.SetCDSpeed(2822, 1408); },
       {0xBB, 0, 0x0B, 0x06, 0x05, 0x80, 0, 0, 0, 0, 0, 0},
       0x40,
       0,
       10000},
      {"read CD",
       [](auto& d) { d.ReadCD(16, 1, buffer, 2352, 0, 0xF8, 0); },
       {0xBE, 0, 0, 0, 0, 16, 0, 0, 1, 0xF8, 0, 0},
       0x48,
       2352,
       10000},
      {"DVD time stamp",
       [](auto& d) { d.SendDVDStructureTimeStamp(std::chrono::system_clock::now()); },
       {0xBF, 0, 0, 0, 0, 0, 0, 0x0F, 0, 22, 0, 0},
       0x50,
       22,
       10000},
      {"blank",
       [](auto& d) { d.Blank(0x11, 4800000); },
       {0xA1, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       0x40,
       0,
       4800000},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case, so that the count below also shows that an operation sends nothing
    // besides its own command, such as a retry or a request for sense.
    Control().ClearLog(0);
    c.run(*device_);
    const auto log = Control().Log(0);
    // Has to stop the test on failure, because front() on an empty log is undefined.
    ASSERT_EQ(log.size(), 1u);
    const sim::LoggedCommand& sent = log.front();
    // Only the first cdbLength bytes are taken, so the comparison covers the length of the block
    // as well: a 6-byte command sent as 10 bytes would fail even with zeros behind it.
    EXPECT_EQ(std::vector<std::uint8_t>(sent.cdb.begin(), sent.cdb.begin() + sent.cdbLength),
              c.cdb);
    EXPECT_EQ(sent.flags, c.flags);
    EXPECT_EQ(sent.bufferLength, c.length);
    EXPECT_EQ(sent.timeOut, c.timeOut);
  }
}

// The block is 22 bytes long: a header of 8 and 14 digits for the date and time. The length in the
// header leaves out its own two bytes, hence 0x14, which is 20.
TEST_F(DriveTest, TimeStampBlockCarriesTheDate) {
  Start();
  std::tm local{};
  // The tm structure counts years from 1900 and months from 0, so month 0 has to come out as "01"
  // in the block.
  local.tm_year = 2024 - 1900;
  local.tm_mon = 0;
  local.tm_mday = 31;
  local.tm_hour = 23;
  local.tm_min = 59;
  local.tm_sec = 59;
  // A negative value lets mktime work out whether daylight saving time applies.
  local.tm_isdst = -1;
  // The fields are read as local time and expected back as local time, so the result does not
  // depend on the time zone of the machine.
  device_->SendDVDStructureTimeStamp(std::chrono::system_clock::from_time_t(std::mktime(&local)));
  const auto sent = Control().Log(0).back().dataOut;
  std::vector<std::uint8_t> expected = {0x00, 0x14, 0, 0, 0, 0, 0, 0};
  for (char c : std::string("20240131235959")) expected.push_back(std::uint8_t(c));
  EXPECT_EQ(sent, expected);
}

// Unsupported devices are listed and can even be selected, but with a mark in their line. A line
// that leads to no CD or DVD drive puts the device into an unselected state, with HaId 254 and
// DeviceType 127.
TEST_F(DriveTest, DriveListAndSelection) {
  sim::DriveConfig writeOnce;
  writeOnce.target = 2;
  writeOnce.deviceType = 4;
  writeOnce.product = "WORM DRIVE";
  Start({sim::DriveConfig{}, writeOnce});
  EXPECT_EQ(device_->DeviceList(),
            (std::vector<std::string>{"0:1:0,?: LUMORA  SIM RECORDER    1.00",
                                      "0:2:0,?: LUMORA  WORM DRIVE      1.00 (not supported)"}));
  EXPECT_EQ(device_->DeviceDescription, "LUMORA   SIM RECORDER     1.00");
  EXPECT_TRUE(device_->WriteMethods.Contains(wmSAO));
  EXPECT_TRUE(device_->WriteMethods.Contains(wmTAO));
  EXPECT_FALSE(device_->WriteMethods.Contains(wmDAO)) << "the recorder refuses raw writing";

  // The complete list line serves as the identifier; target 2 comes from the address at its front.
  device_->SetDeviceID(device_->DeviceList()[1]);
  EXPECT_EQ(device_->Target, 2);
  EXPECT_EQ(device_->DeviceType, 4);

  // The messages of the earlier selections must not count in the checks that follow.
  debug_.clear();
  device_->SetDeviceID("12:0:0,E: X");
  EXPECT_EQ(device_->HaId, 254);
  EXPECT_EQ(device_->DeviceType, 127);
  EXPECT_EQ(debug_, std::vector<std::string>{"INVALID DEVICE ID / NOT A CD OR DVD DRIVE"});
  device_->SetDeviceID("");
  EXPECT_EQ(debug_.size(), 1u) << "an empty line clears silently";
  device_->SetDeviceID("abcdef");
  EXPECT_EQ(debug_.size(), 2u);
  // The address is well formed this time, but no simulated drive sits at target 5, and the outcome
  // is the same as for a malformed line.
  device_->SetDeviceID("0:5:0,?: nothing there");
  EXPECT_EQ(device_->HaId, 254) << "no CD or DVD device at that address";

  // With no drive selected, the return value is what tells the caller, for the status still reads
  // SS_PENDING.
  TSRB_ExecSCSICmd srb{};
  EXPECT_EQ(device_->ExecScsiCommand(srb, 5000), 226u);
  EXPECT_EQ(srb.SRB_Status, SS_PENDING);
}

// A drive may put a block descriptor in front of the mode page. Both layouts must end in the same
// stored page, beginning with its code 0x2A; a fixed offset would pass for one of them and fail
// for the other.
TEST_F(DriveTest, CapabilitiesWithAndWithoutBlockDescriptor) {
  std::array<std::uint8_t, 516> pages[2];
  for (bool descriptor : {false, true}) {
    sim::DriveConfig config;
    config.blockDescriptor = descriptor;
    Start({config});
    EXPECT_EQ(device_->MaxWriteSpeed(), 9152);
    EXPECT_EQ(device_->MaxReadSpeed(), 8467);
    EXPECT_TRUE(device_->Capabilities.Contains(dcWriteCDR));
    EXPECT_TRUE(device_->Capabilities.Contains(dcUnderrunProtection));
    EXPECT_TRUE(device_->Capabilities.Contains(dcWriteDVDPLUSRW));
    // The flag serves as the index: 0 for the run without the descriptor, 1 for the run with it.
    pages[descriptor] = device_->CapabilitiesPage;
  }
  EXPECT_EQ(pages[0], pages[1]);
  EXPECT_EQ(pages[0][0], 0x2A);
  // The speeds stand in host order, where a reader of the page finds them.
  const auto hostOrder = [&](int at) {
    std::uint16_t value = 0;
    std::memcpy(&value, &pages[0][at], 2);
    return value;
  };
  EXPECT_EQ(hostOrder(18), 9152) << "maximum write speed";
  EXPECT_EQ(hostOrder(8), 8467) << "maximum read speed";
  EXPECT_EQ(hostOrder(20), 9152) << "current write speed";

  // A drive that reports a maximum write speed of 0 is given 1385 instead.
  sim::DriveConfig slow;
  slow.maxWriteSpeed = 0;
  Start({slow});
  EXPECT_EQ(device_->MaxWriteSpeed(), 1385);

  // Sense key 5 with code 0x24 is the drive's refusal of a field in the command block, here of the
  // speed command.
  Control().AddFault(0, {.opcode = 0xBB, .key = 5, .asc = 0x24});
  device_->SetWriteSpeed(2816);
  EXPECT_EQ(device_->WriteSpeed(), 2816) << "kept although the drive refused it";
}

// Reads back the mode page that the drive received. Byte 2 joins the write type with flags: 0x41
// is 0x40 for BUFE plus 1 for track at once, and 0x11 is 0x10 for the test write plus 1. In byte
// 3, 0xC0 allows a next session and the low digit is the track mode.
TEST_F(DriveTest, WriteParametersPerMedium) {
  Start();
  // Success without a single command, so a caller need not treat DVD-RAM as a special case.
  EXPECT_TRUE(device_->SetWriteParams(false, true, false, mtDVDRAM));
  EXPECT_TRUE(Control().Log(0).empty()) << "DVD-RAM needs none";

  ASSERT_TRUE(device_->SetWriteParams(false, true, false, mtCDR));
  auto wp = Control().State(0).writeParameters;
  EXPECT_EQ(wp[2], 0x41) << "track at once with BUFE";
  EXPECT_EQ(wp[3], 0xC4) << "next session allowed, track mode 4";
  EXPECT_EQ(wp[4], 8);
  ASSERT_TRUE(device_->SetWriteParams(true, false, false, mtCDR));
  wp = Control().State(0).writeParameters;
  EXPECT_EQ(wp[2], 0x11) << "test write";
  EXPECT_EQ(wp[3], 0x04);
  ASSERT_TRUE(device_->SetWriteParams(false, false, false, mtDVDPLUSR));
  wp = Control().State(0).writeParameters;
  // Here 0x20 marks the link size as valid and 2 is the session-at-once type; the 16 in byte 13 is
  // the packet size in blocks.
  EXPECT_EQ(wp[2], 0x22);
  EXPECT_EQ(wp[3], 0xC4);
  EXPECT_EQ(wp[13], 16);
}

// Follows the ways to a medium code: the profile where the drive answers GET CONFIGURATION, the
// ATIP where it does not, and mtCDROM for a ready drive that yields neither. Only a drive without
// a disc gives mtUnknown.
TEST_F(DriveTest, MediumCodes) {
  struct Case {
    const char* name;
    sim::Medium medium;
    bool getConfiguration;
    bool discInfoFails;
    std::uint8_t code;
  };
  const Case cases[] = {
      {"CD-R by profile", sim::Medium::CDR, true, false, mtCDR},
      {"DVD+RW by profile", sim::Medium::DVDPlusRW, true, false, mtDVDPLUSRW},
      {"DVD-RW sequential", sim::Medium::DVDRWSequential, true, false, mtDVDRWSequential},
      {"CD-RW by ATIP", sim::Medium::CDRW, false, false, mtCDRW},
      {"CD-R by ATIP", sim::Medium::CDR, false, false, mtCDR},
      {"ready, nothing readable", sim::Medium::DVDROM, false, true, mtCDROM},
      {"no disc", sim::Medium::None, false, false, mtUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::DriveConfig config;
    config.medium = c.medium;
    config.getConfiguration = c.getConfiguration;
    Start({config});
    // Nine failures in a row, so that repeated tries for the disc information fail too.
    if (c.discInfoFails) Control().AddFault(0, {.opcode = 0x51, .times = 9, .key = 5, .asc = 0x24});
    EXPECT_EQ(device_->DiscType(), c.code);
  }
}

// The caller's 5000 ms are raised to 10000. Both the wait and the value sent with the command must
// show this, and the hanging command must be aborted exactly once.
TEST_F(DriveTest, UnansweredCommandTimesOutAfterAtLeastTenSeconds) {
  Start();
  Control().AddFault(0, {.opcode = 0x00, .kind = sim::FaultKind::Hang});
  // The sleeper may have counted time during the selection already, so only the difference says
  // anything.
  const std::uint64_t before = sleeper_->Elapsed();
  EXPECT_FALSE(device_->TestUnitReady(5000));
  EXPECT_EQ(sleeper_->Elapsed() - before, 10000u);
  EXPECT_EQ(Control().State(0).aborts, 1);
  // A time-out leaves no error text, since the drive delivered no sense data to make one from.
  EXPECT_EQ(device_->LastError, "");
  EXPECT_EQ(Control().Log(0).back().timeOut, 10000u);
}

TEST_F(DriveTest, WaitForReadyOnDvdRamAsksForSense) {
  sim::DriveConfig config;
  config.medium = sim::Medium::DVDRAM;
  Start({config});
  // WaitForReady chooses its method by MediumIs. For DVD-RAM it must end on a REQUEST SENSE, 0x03,
  // and never send READ DISC INFORMATION, 0x51.
  device_->MediumIs = mtDVDRAM;
  EXPECT_TRUE(device_->WaitForReady(30000, 5000));
  const auto codes = Opcodes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 0x51), 0) << "no disc information loop";
  EXPECT_EQ(codes.back(), 0x03);

  Control().SetMedium(0, sim::Medium::None, true);
  device_->MediumIs = mtCDR;
  EXPECT_FALSE(device_->WaitForReady(30000, 5000));
}

// The source of the free space depends on the medium: a blank CD-R has it all, a finalized one has
// none, and a DVD+RW has its capacity less the ISO volume that it holds.
TEST_F(DriveTest, DiscCapacity) {
  Start();
  EXPECT_EQ(device_->FreeBlocksOnDisc(), 359849u) << "blank CD-R";
  EXPECT_EQ(device_->SessionsOnDisc(), 0);
  ASSERT_TRUE(device_->ReadDiscInformation());
  // Without the swap to host order, a little-endian machine would read 0x2000, or 8192, instead of
  // 32.
  std::uint16_t dataLength = 0;
  std::memcpy(&dataLength, device_->DiscInfo.data(), 2);
  EXPECT_EQ(dataLength, 32) << "the disc information's length in host order";
  Control().SetMedium(0, sim::Medium::CDR, false);
  EXPECT_EQ(device_->FreeBlocksOnDisc(), 0u) << "finalized CD";

  sim::DriveConfig plusRw;
  plusRw.medium = sim::Medium::DVDPlusRW;
  plusRw.capacity = 2295104;
  plusRw.isoVolumeBlocks = 100000;
  Start({plusRw});
  // The volume of 100000 blocks is taken from the capacity, which leaves 2195104.
  EXPECT_EQ(device_->FreeBlocksOnDisc(), 2295104u - 100000u);
  std::uint32_t blocks = 0, size = 0;
  ASSERT_TRUE(device_->GetFormatCapacity(blocks, size));
  EXPECT_EQ(blocks, 2295104u);
  EXPECT_EQ(size, 2048u);

  sim::DriveConfig plusR;
  plusR.medium = sim::Medium::DVDPlusR;
  Start({plusR});
  const TDisc disc = device_->GetDiscInformation();
  EXPECT_TRUE(disc.Present);
  EXPECT_EQ(disc.MediumName, "DVD+R");
  EXPECT_EQ(disc.Profile, 0x1B);
  EXPECT_FALSE(disc.IsErasable);

  Control().SetMedium(0, sim::Medium::None, true);
  const TDisc none = device_->GetDiscInformation();
  EXPECT_FALSE(none.Present);
  // One check for three fields: an absent disc must not carry over sizes from the DVD+R read just
  // before.
  EXPECT_EQ(none.TotalBlocks + none.UsedBlocks + none.BlockSize, 0u);
}

}  // namespace
