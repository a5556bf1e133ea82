// Disc erase against the simulated recorder: BLANK for CD-RW, FORMAT UNIT
// and zero writes for DVD+RW and DVD-RAM, the end event on the GUI thread.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "burn/scsi/mbDrvLib.h"
#include "platform/win32/Messages.h"
#include "tests/scsi/ScsiTestSupport.h"

namespace {

using scsitest::SimulatedDrives;

// Runs an erase to its end event and then judges it by the commands in the drive's log. The
// simulated library is shared by the suite.
class EraseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { drives_ = std::make_unique<SimulatedDrives>(); }
  static void TearDownTestSuite() { drives_.reset(); }

  void Start(sim::Medium medium) {
    sim::DriveConfig config;
    config.medium = medium;
    // A written disc, so that the erase has something to remove.
    config.blank = false;
    Control().Reset({config});
    device_ = std::make_unique<TSCSIDevice>();
    device_->SetSleeper(std::make_shared<scsitest::VirtualSleeper>());
    // The event must arrive on the GUI thread, and Erasing() must be false by the time the handler
    // runs.
    device_->OnEraseDone = [this](TSCSIDevice* d, bool withError) {
      EXPECT_TRUE(IsGuiThread());
      EXPECT_FALSE(d->Erasing());
      result_ = withError;
    };
    ASSERT_TRUE(scsitest::SelectFirstDrive(*device_));
    Control().ClearLog(0);
  }

  // The erase's end event, pumping the GUI thread's events meanwhile.
  std::optional<bool> WaitForEnd() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!result_ && std::chrono::steady_clock::now() < until) ProcessMessages();
    device_.reset();
    return result_;
  }

  std::vector<sim::LoggedCommand> Commands(std::uint8_t opcode) {
    return scsitest::CommandsWith(Control(), opcode);
  }

  static sim::SimControl& Control() { return drives_->Control(); }

  static std::unique_ptr<SimulatedDrives> drives_;
  std::unique_ptr<TSCSIDevice> device_;
  // Empty as long as no end event has come; true then means that the erase failed.
  std::optional<bool> result_;
};

std::unique_ptr<SimulatedDrives> EraseTest::drives_;

TEST_F(EraseTest, QuickBlankOfACdRw) {
  Start(sim::Medium::CDRW);
  ASSERT_TRUE(device_->EraseDisc(1));
  EXPECT_TRUE(device_->Erasing());
  // An empty optional does not equal false, so an event that never comes fails here too.
  EXPECT_EQ(WaitForEnd(), false);
  const auto blanks = Commands(0xA1);
  ASSERT_EQ(blanks.size(), 1u);
  // 0x10 asks the drive to return at once, and 1 is the minimal blank.
  EXPECT_EQ(blanks[0].cdb[1], 0x11);
  EXPECT_EQ(Control().State(0).discStatus, 0);
  EXPECT_FALSE(Control().State(0).locked);
}

TEST_F(EraseTest, DvdPlusRwIsFormattedThenOverwritten) {
  Start(sim::Medium::DVDPlusRW);
  ASSERT_TRUE(device_->EraseDisc(1));
  EXPECT_EQ(WaitForEnd(), false);
  const auto formats = Commands(0x04);
  ASSERT_EQ(formats.size(), 1u);
  // The header announces 8 bytes of descriptor. Its first four bytes, 0x00230540, are the capacity
  // of 2295104 blocks, and 0x98 is format type 0x26 shifted left by two.
  EXPECT_EQ(formats[0].dataOut, (std::vector<std::uint8_t>{0x00, 0x82, 0x00, 0x08, 0x00, 0x23, 0x05,
                                                           0x40, 0x98, 0x00, 0x00, 0x00}));
  // The overwriting takes 65 writes of 32 sectors, 2080 in all.
  EXPECT_EQ(Commands(0x2A).size(), 65u);
  EXPECT_EQ(Control().Written(0).size(), 65u * 32u);
  const auto closes = Commands(0x5B);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].cdb[2], 3);
}

TEST_F(EraseTest, DvdPlusRwThatRefusesFormattingReportsAnError) {
  Start(sim::Medium::DVDPlusRW);
  // Two failures cover the first try and the one repeat. The log must show a rezero, 0x01, between
  // them.
  Control().AddFault(0, {.opcode = 0x04, .times = 2, .key = 3, .asc = 0x31, .ascq = 0x01});
  EXPECT_FALSE(device_->EraseDisc(1));
  // The handler has run inside EraseDisc, so there is nothing to wait for.
  EXPECT_EQ(result_, true) << "raised at once";
  EXPECT_FALSE(device_->Erasing());
  std::vector<std::uint8_t> tail;
  for (const auto& c : Control().Log(0))
    if (c.cdb[0] == 0x04 || c.cdb[0] == 0x01) tail.push_back(c.cdb[0]);
  EXPECT_EQ(tail, (std::vector<std::uint8_t>{0x04, 0x01, 0x04}));
}

TEST_F(EraseTest, FailedZeroWritesAreAnError) {
  Start(sim::Medium::DVDPlusRW);
  // Three writes pass and the fourth fails. EraseDisc has returned true by then, so only the end
  // event can report it.
  Control().AddFault(0, {.opcode = 0x2A, .skip = 3, .key = 3, .asc = 0x0C});
  ASSERT_TRUE(device_->EraseDisc(1));
  EXPECT_EQ(WaitForEnd(), true);
  EXPECT_EQ(Commands(0x2A).size(), 4u) << "the first failure ends the writing";
}

// A flush that fails still leaves the format to be closed: CLOSE goes out,
// and the erase reports the failure.
TEST_F(EraseTest, DvdPlusRwIsClosedEvenWhenTheFlushFails) {
  Start(sim::Medium::DVDPlusRW);
  Control().AddFault(0, {.opcode = 0x35, .key = 3, .asc = 0x0C});
  ASSERT_TRUE(device_->EraseDisc(1));
  EXPECT_EQ(WaitForEnd(), true);
  EXPECT_EQ(Commands(0x35).size(), 1u);
  const auto closes = Commands(0x5B);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].cdb[2], 3);
}

TEST_F(EraseTest, DvdRam) {
  Start(sim::Medium::DVDRAM);
  ASSERT_TRUE(device_->EraseDisc(1));
  EXPECT_EQ(WaitForEnd(), false);
  EXPECT_TRUE(Commands(0x04).empty()) << "a quick erase only overwrites";
  // Two runs of zero writes, 11 and 65, make 76 commands.
  EXPECT_EQ(Commands(0x2A).size(), 11u + 65u);

  Start(sim::Medium::DVDRAM);
  ASSERT_TRUE(device_->EraseDisc(0));
  EXPECT_EQ(WaitForEnd(), false);
  const auto formats = Commands(0x04);
  ASSERT_EQ(formats.size(), 1u);
  // Here the block count is 0x00222120, or 2236704, and the last three bytes give the block size,
  // 0x000800 or 2048.
  EXPECT_EQ(formats[0].dataOut, (std::vector<std::uint8_t>{0x00, 0x82, 0x00, 0x08, 0x00, 0x22, 0x21,
                                                           0x20, 0x00, 0x00, 0x08, 0x00}));
  EXPECT_TRUE(Commands(0x2A).empty());
}

// Unlike a refused format, which returns false and also raises the event, a drive that is not
// ready gives the caller the return value alone.
TEST_F(EraseTest, DriveThatIsNeverReadyStartsNothing) {
  Start(sim::Medium::None);
  EXPECT_FALSE(device_->EraseDisc(1));
  EXPECT_FALSE(result_.has_value()) << "no end event";
  EXPECT_TRUE(Commands(0xA1).empty());
  EXPECT_EQ(device_->EraseProgress(), 0);
}

}  // namespace
