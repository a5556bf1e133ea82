// The CD burn session without a window: a scripted observer in the window's
// place and the simulated recorder loaded as WNASPI32.DLL from a temporary
// program folder. Drive list and speeds, the checks and questions before a
// burn, a small image burned and compared sector by sector, and the ends of
// a burn: done, failed, aborted.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <filesystem>

#include "burn/CdBurnSession.h"
#include "burn/scsi/mbASPI.h"
#include "burn/scsi/mbCueBurner.h"
#include "platform/aspi/OpticalDrives.h"
#include "platform/vcl/Forms.h"
#include "tests/burn/BurnSessionSupport.h"
#include "tests/burn/BurnTestSupport.h"
#include "tests/scsi/sim/SimDrive.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::TempDir;

// Asked again after each Yes for as long as the disc in the drive does not match, so a case that
// answers Yes and then Cancel sees this text twice.
const QString kInsertCd =
    "No matched disc in burner, insert blank CD disc and click \n\"Yes\".\nClick \"Cancel\" to "
    "cancel progress!";

// A little over 1 MB: the size question compares whole megabytes.
constexpr int kSectors = 500;

// Gives each test one simulated drive, a small image on disk and a session that has not been set
// up yet, so a test can still change the drive before it calls InitBurner. The members are public
// because the case tables hold lambdas that take a CdSessionTest&; a test body is a derived class
// and could not reach protected members through a reference to the base.
class CdSessionTest : public ::testing::Test {
 public:
  // Some tests call this again for each case, after TearDown, to get the image files, the
  // simulator and the session back to their first state.
  void SetUp() override {
    sim().Reset({drive});
    burntest::MakeCdImage(work.Path(), "vcd_disc", kSectors);
    cue = QString::fromStdString(work / "vcd_disc.cue");
    bin = QString::fromStdString(work / "vcd_disc.bin");
    // Read up front because a burn that succeeds deletes the bin file, and the comparison with the
    // written sectors comes after that.
    image = testsupport::ReadFile(bin.toStdString());
    session = std::make_unique<CdBurnSession>(observer, sleeper);
  }
  // The session goes first, while the transport it burns through is still initialised.
  void TearDown() override {
    session.reset();
    mbASPI::_DeInitializeASPI();
  }

  sim::SimControl& sim() { return *control; }
  // Sets up and burns the image at the speed item; true once the run ended.
  bool BurnToEnd(int speedIndex = -1) {
    // True says only that the run ended, not that it succeeded: finished holds false after a
    // failed burn, so callers check its value themselves.
    if (!session->InitBurner().ok) return false;
    session->BurnDiscImage({cue, bin, speedIndex, "VCD_DISC"});
    return burntest::PumpUntil([&] { return !observer.finished.empty(); });
  }

  // Members are initialised in the order they are declared, and these depend on it: the folder
  // must exist before the library is placed in it, and the library must be loaded before its
  // control function can be looked up.
  testsupport::TempProgramFolder program;
  LoadedLibrary aspi =
      burntest::PlaceLibrary(program.Path(), burntest::SimulatedAspi(), "WNASPI32.DLL");
  // Points into the loaded library, so it is usable only while aspi keeps that library loaded.
  sim::SimControl* control = aspi.Proc<sim::SimControl* (*)()>("SimDrive_Control")();
  // Reset receives a copy of this. A test that changes a field has to call Reset again before the
  // simulator sees the change.
  sim::DriveConfig drive;
  TempDir work;
  QString cue, bin;
  std::string image;  // the bin file's bytes
  burntest::ScriptedObserver observer;
  std::shared_ptr<burntest::QuickSleeper> sleeper = std::make_shared<burntest::QuickSleeper>();
  // Declared after the observer and the sleeper it is given, so it is destroyed before them.
  std::unique_ptr<CdBurnSession> session;
};

}  // namespace

// Speeds are in units of 176 for 1x. A maximum of 7040 is 40x, which has no item of its own, so
// the list stops at 32x and "Max." stands for the rest; 9152 is exactly 52 x 176. A drive that
// reaches only 1x gets no list at all.
TEST(CdSpeeds, ItemsFollowTheDrivesMaximumSpeed) {
  struct Case {
    int max;
    QStringList items;
  };
  const Case cases[] = {
      {0, {}},
      {176, {}},
      {352, {"CD-1 X", "CD-2 X", "Max."}},
      {7040, {"CD-1 X", "CD-2 X", "CD-4 X", "CD-8 X", "CD-16 X", "CD-32 X", "Max."}},
      {9152,
       {"CD-1 X", "CD-2 X", "CD-4 X", "CD-8 X", "CD-16 X", "CD-32 X", "CD-48 X", "CD-52 X",
        "Max."}},
  };
  for (const Case& c : cases) EXPECT_EQ(CdSpeedItems(c.max), c.items) << c.max;
  // Item 4 of seven is "CD-16 X", and 16 x 176 = 2816. The item count is passed along because the
  // last item means the drive's own maximum: item 6 of seven gives 7040, not a multiple taken from
  // a label.
  EXPECT_EQ(CdSpeedOfItem(4, 7, 7040), 2816);
  EXPECT_EQ(CdSpeedOfItem(6, 7, 7040), 7040);
  EXPECT_EQ(CdSpeedOfItem(0, 1, 176), 176);
}

TEST_F(CdSessionTest, SetUpListsTheDrivesAndTheSpeedsOfTheOneAsked) {
  sim::DriveConfig slower = drive;
  slower.target = 2;
  slower.product = "SLOW RECORDER";
  slower.maxWriteSpeed = 7040;
  sim().Reset({drive, slower});
  const BurnSetUp setUp = session->InitBurner();
  ASSERT_TRUE(setUp.ok);
  ASSERT_EQ(setUp.drives.size(), 2);
  EXPECT_NE(setUp.drives[0].indexOf("SIM RECORDER"), -1);
  EXPECT_NE(setUp.drives[1].indexOf("SLOW RECORDER"), -1);
  ASSERT_TRUE(setUp.speeds);
  EXPECT_EQ(setUp.speeds->items, CdSpeedItems(9152));
  // Nine items for 9152, so index 8 is "Max.", the choice made at set-up. The slower drive has
  // seven items and gets index 6 below for the same reason.
  EXPECT_EQ(setUp.speeds->selected, 8);
  EXPECT_TRUE(setUp.speeds->enabled);
  EXPECT_TRUE(observer.questions.empty());

  // The drive asked for, not the first.
  const std::optional<SpeedChoice> second = session->FillWriteSpeeds(1);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->items, CdSpeedItems(7040));
  EXPECT_EQ(second->selected, 6);
  // An index that names no drive gives no choice at all, which differs from NoSupport, the answer
  // for a drive that exists but has no writable disc.
  EXPECT_EQ(session->FillWriteSpeeds(-1), std::nullopt);

  // No writable disc while the list is filled: no speeds, even at 52x.
  sim().SetMedium(0, sim::Medium::CDR, false);
  EXPECT_EQ(session->FillWriteSpeeds(0), SpeedChoice::NoSupport());
}

TEST_F(CdSessionTest, SetUpWithoutATransportOrADrive) {
  struct Case {
    const char* what;
    bool recorder;  // else an ASPI library without its entry points
    QString message;
  };
  const Case cases[] = {
      {"no transport", false,
       "VCD SVCD burner can't used for your Writer Device,you need to install the ASPI "
       "layer.\nPlease download it "},
      {"no drive", true,
       "New Burner Devices Can't be used by your CD/DVD Writer. Please see help file content !"},
  };
  const burntest::ScopedNoDrives noDrives;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    observer.Clear();
    // The transport is shared by all sessions rather than owned by one, so it is dropped before
    // each case puts its own library in place, and again at the end of the case.
    mbASPI::_DeInitializeASPI();
    // Hides the fixture's folder of the same name. It is declared before the library, so the
    // library object is destroyed first.
    testsupport::TempProgramFolder program;
    LoadedLibrary library = burntest::PlaceLibrary(
        program.Path(), c.recorder ? burntest::SimulatedAspi() : burntest::FakeVcdLibrary(),
        "WNASPI32.DLL");
    // Resetting with an empty list leaves a working transport that reports no drives, which
    // separates this case from the one without a transport.
    if (c.recorder) library.Proc<sim::SimControl* (*)()>("SimDrive_Control")()->Reset({});
    CdBurnSession fresh(observer);
    const BurnSetUp setUp = fresh.InitBurner();
    EXPECT_FALSE(setUp.ok);
    EXPECT_TRUE(setUp.drives.isEmpty());
    ASSERT_EQ(observer.questions.size(), 1u);
    // Only the start is compared, since the message for a missing transport goes on after the
    // words in the table.
    EXPECT_TRUE(observer.questions[0].text.startsWith(c.message))
        << observer.Texts()[0].toStdString();
    EXPECT_EQ(observer.questions[0].type, TMsgDlgType::mtCustom);
    mbASPI::_DeInitializeASPI();
  }
}

TEST_F(CdSessionTest, AnImageIsBurnedSectorForSectorAtTheChosenSpeed) {
  ASSERT_TRUE(BurnToEnd(4));  // "CD-16 X"
  // Comparing the whole vector checks two things at once: the run succeeded, and its end was
  // reported exactly once.
  EXPECT_EQ(observer.finished, std::vector<bool>{true});
  EXPECT_EQ(observer.log, (QStringList{"Starting to burn...", "Getting disc type...", "CD-R disc..",
                                       "Check disc free space...",
                                       "Burning disc image,Please waiting...", "Burn Done !"}));
  EXPECT_TRUE(observer.questions.empty());
  // The bar counts the image's kilobytes, and is full at the end.
  ASSERT_FALSE(observer.progress.empty());
  const int kilobytes = observer.progress.front().second;
  // 500 x 2352 / 1024 is 1148 in whole kilobytes. This is a lower bound, so a total that also
  // counts more than the raw image still passes.
  EXPECT_GE(kilobytes, kSectors * 2352 / 1024);
  EXPECT_EQ(observer.progress.front().first, 0);
  EXPECT_EQ(observer.progress.back(), std::make_pair(kilobytes, kilobytes));
  EXPECT_FALSE(session->Writing());
  EXPECT_FALSE(session->CDBurning());

  EXPECT_EQ(burntest::CdWriteMismatch(sim().Written(0), image), "");
  EXPECT_EQ(session->Burner().CDTitle, "VCD_DISC") << "the volume name is the disc's title";
  const sim::DriveState state = sim().State(0);
  // Item 4 was chosen, and 16 x 176 = 2816 is what the drive was told.
  EXPECT_EQ(state.writeSpeed, 2816);
  EXPECT_TRUE(state.trayOpen);
  EXPECT_FALSE(state.locked);
  // A burn that is done leaves no image behind.
  EXPECT_FALSE(QFile::exists(cue));
  EXPECT_FALSE(QFile::exists(bin));
}

TEST_F(CdSessionTest, TheTimerFollowsTheBytesWrittenUntilTheImageIsWritten) {
  // The image is about 1148 kilobytes, so at this speed writing it lasts roughly three quarters of
  // a second, long enough for several timer ticks.
  drive.pacedSpeed = 1500;  // kilobytes per second: the burn takes a moment
  drive.bufferBytes = 65536;
  sim().Reset({drive});
  ASSERT_TRUE(session->InitBurner().ok);
  session->BurnDiscImage({cue, bin, -1, "VCD_DISC"});
  ASSERT_TRUE(session->CDBurning());
  // Relies on BurnDiscImage having reported progress before it returns. The total seen here must
  // then stay the same for the whole burn.
  const int maximum = observer.progress.back().second;
  // Ticks only while the image is being written. CDBurning can turn false before the run has
  // ended, which is why a second wait for the end follows.
  ASSERT_TRUE(burntest::PumpUntil([&] {
    session->TimerTick();
    return !session->CDBurning() || !observer.finished.empty();
  }));
  for (const auto& [value, top] : observer.progress) {
    EXPECT_LE(value, top);
    EXPECT_EQ(top, maximum);
  }
  ASSERT_TRUE(burntest::PumpUntil([&] { return !observer.finished.empty(); }));
  EXPECT_EQ(observer.finished, std::vector<bool>{true});
}

TEST_F(CdSessionTest, ChecksBeforeTheBurnEndTheRunWithTheirMessages) {
  struct Case {
    const char* what;
    // Runs after SetUp and before InitBurner, so it can remove files or change the medium of a
    // session that is otherwise ready.
    std::function<void(CdSessionTest&)> arrange;
    std::deque<int> answers;
    QStringList questions;
    // Only the last log lines are compared; they show how far the checks got before the run ended.
    QStringList logTail;
  };
  const QString tooBig =
      "The size of disc image file larger than blank disc's, this means it \nwill damage blank "
      "disc.\nDo you want to continue?\nClick \"Yes\" to continue, and click \"No\" to stop it!";
  const Case cases[] = {
      {"no disc, Cancel",
       [](CdSessionTest& t) { t.sim().SetMedium(0, sim::Medium::None, true); },
       {mrCancel},
       {kInsertCd},
       {"Starting to burn..."}},
      {"a written disc, Yes then Cancel",
       [](CdSessionTest& t) { t.sim().SetMedium(0, sim::Medium::CDR, false); },
       {mrYes, mrCancel},
       {kInsertCd, kInsertCd},
       {"Getting disc type..."}},
      {"a DVD",
       [](CdSessionTest& t) { t.sim().SetMedium(0, sim::Medium::DVDR, true); },
       {},
       {},
       {"No matched disk infomation to burn.", "Burning progress is terminated."}},
      {"no cue file",
       [](CdSessionTest& t) { std::filesystem::remove(t.cue.toStdString()); },
       {},
       {"Can't find \n" + QString()},
       {"CD-R disc.."}},
      {"no bin file",
       [](CdSessionTest& t) { std::filesystem::remove(t.bin.toStdString()); },
       {},
       {"Can't find \n" + QString()},
       {"CD-R disc.."}},
      {"an unreadable cue file",
       [](CdSessionTest& t) {
         testsupport::WriteFile(t.cue.toStdString(), "TRACK 01 NONSENSE\r\n");
       },
       {},
       {"Can't load \n" + QString()},
       {"CD-R disc.."}},
      {"an image larger than the disc, No",
       [](CdSessionTest& t) {
         // 100 blocks of 2048 bytes are 0 whole megabytes and the 500-sector image is 1, so the
         // size question is asked.
         t.drive.capacity = 100;
         t.sim().Reset({t.drive});
       },
       {mrNo},
       {tooBig},
       {"Check disc free space..."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case needs a fresh start: earlier ones delete or overwrite the image files, and the
    // last one shrinks the drive. Putting the default drive back before SetUp matters, because
    // SetUp hands it to the simulator.
    TearDown();
    drive = sim::DriveConfig();
    observer.Clear();
    SetUp();
    c.arrange(*this);
    ASSERT_TRUE(session->InitBurner().ok);
    observer.answers = c.answers;
    session->BurnDiscImage({cue, bin, -1, "VCD_DISC"});
    // No event pumping is needed here: a run stopped by these checks has already reported its end
    // when BurnDiscImage returns.
    EXPECT_EQ(observer.finished, std::vector<bool>{false});
    QStringList texts = observer.Texts();
    // The notice ends with a path in a temporary folder, which the table cannot know. Each such
    // text is cut just after its line break, so "Can't find \n" plus a path becomes "Can't find
    // \n"; the path is checked separately below.
    for (QString& text : texts)
      if (text.startsWith("Can't ")) text = text.left(text.indexOf('\n') + 1);
    EXPECT_EQ(texts, c.questions);
    // Keeps the start position passed to mid from going negative when the log is shorter than
    // expected.
    ASSERT_GE(observer.log.size(), c.logTail.size());
    EXPECT_EQ(observer.log.mid(observer.log.size() - c.logTail.size()), c.logTail);
    // The notice comes after the run has ended and names the file.
    for (const BurnQuestion& q : observer.questions)
      if (q.text.startsWith("Can't ")) {
        // Converting one side to std::string compares the characters instead of two pointers. Only
        // the missing bin file is reported by the bin's name; a missing and an unreadable cue file
        // both name the cue.
        EXPECT_TRUE(q.text.endsWith(c.what == std::string("no bin file") ? bin : cue));
        EXPECT_EQ(q.type, TMsgDlgType::mtCustom);
      }
    EXPECT_TRUE(sim().Written(0).empty());
    EXPECT_FALSE(session->Writing());
  }
}

TEST_F(CdSessionTest, ADiscThatCannotBeWrittenWhenTheBurnStartsIsEjected) {
  // The disc goes bad between the checks and the burn.
  drive.capacity = 100;
  sim().Reset({drive});
  // The small capacity is there to force the size question, which gives the test a moment after
  // the disc checks and before the burn at which to add the fault.
  observer.onAsk = [this](const BurnQuestion&) {
    sim().AddFault(0, sim::Fault{.opcode = 0x51, .times = 100, .key = 5, .asc = 0x24});
  };
  ASSERT_TRUE(session->InitBurner().ok);
  session->BurnDiscImage({cue, bin, -1, "VCD_DISC"});
  EXPECT_EQ(observer.finished, std::vector<bool>{false});
  // The first is the size question, the second the error notice.
  ASSERT_EQ(observer.questions.size(), 2u);
  EXPECT_EQ(observer.questions[1],
            (BurnQuestion{"Error,Disc is not writable.", TMsgDlgType::mtCustom, mbOK}));
  EXPECT_EQ(observer.log.last(), "Burning disc image,Please waiting...");
  EXPECT_TRUE(sim().State(0).trayOpen);
  EXPECT_TRUE(QFile::exists(bin));
}

// The disc is fine; the image cannot be laid out as a cue sheet: its
// tracks cannot go in one sheet, or its file's first index point lies past
// the file's start. The notice names that, not the disc, and nothing is
// written.
TEST_F(CdSessionTest, AnImageWhoseCueSheetCannotBeBuiltSaysSo) {
  // Shared start of both cue sheets. 00:02:00 is 2 x 75 = 150 sectors, well inside the 500-sector
  // image, so the index positions themselves are within the file.
  const std::string file = "FILE \"vcd_disc.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n";
  const std::pair<const char*, std::string> images[] = {
      {"sector forms that differ in one session",
       file + "    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n    INDEX 01 00:02:00\r\n"},
      {"INDEX 01 at 00:02:00 with nothing before it", file + "    INDEX 01 00:02:00\r\n"},
  };
  ASSERT_TRUE(session->InitBurner().ok);
  for (const auto& [name, text] : images) {
    SCOPED_TRACE(name);
    sim().Reset({drive});
    // Without this the second image would find the first one's end and notice still recorded, and
    // both exact comparisons below would fail.
    observer.Clear();
    testsupport::WriteFile(cue.toStdString(), text);
    session->BurnDiscImage({cue, bin, -1, "VCD_DISC"});
    EXPECT_EQ(observer.finished, std::vector<bool>{false});
    // Joined into one string so that an extra notice fails the comparison and shows up in the
    // output.
    EXPECT_EQ(observer.Texts().join('|').toStdString(), "BUILD CUE SHEET FAILED");
    EXPECT_TRUE(sim().Written(0).empty());
    EXPECT_TRUE(QFile::exists(bin));
  }
}

TEST_F(CdSessionTest, AWriteErrorEndsTheRunOnceAndKeepsTheImage) {
  sim().AddFault(0, sim::Fault{.opcode = 0x2A, .skip = 5, .times = 100, .key = 3, .asc = 0x0C});
  ASSERT_TRUE(BurnToEnd());
  // Delivers whatever is still queued, so a second report of the end would be caught by the exact
  // comparison that follows.
  QCoreApplication::processEvents();
  EXPECT_EQ(observer.finished, std::vector<bool>{false});
  EXPECT_EQ(observer.log.filter("WRITER ERROR").size(), 1) << observer.log.join('|').toStdString();
  EXPECT_FALSE(observer.log.contains("Burn Done !"));
  EXPECT_TRUE(QFile::exists(cue));
  EXPECT_TRUE(QFile::exists(bin));
  EXPECT_TRUE(sim().State(0).trayOpen);
  EXPECT_FALSE(session->Writing());
}

TEST_F(CdSessionTest, AbortAndWaitEndsABurnBeforeItReturns) {
  // At 200 kilobytes per second the image would take more than five seconds, so the burn is still
  // under way when it is aborted.
  drive.pacedSpeed = 200;
  drive.bufferBytes = 65536;
  sim().Reset({drive});
  ASSERT_TRUE(session->InitBurner().ok);
  session->BurnDiscImage({cue, bin, -1, "VCD_DISC"});
  // Waits for real data to reach the disc, so the abort hits the write itself and not the checks
  // before it.
  ASSERT_TRUE(burntest::PumpUntil([&] { return sim().State(0).bytesWritten > 0; }));
  ASSERT_TRUE(session->Writing());
  session->AbortAndWait();
  EXPECT_FALSE(session->Writing());
  // Checked without pumping events first: the end must have been reported by the time AbortAndWait
  // returns.
  EXPECT_EQ(observer.finished, std::vector<bool>{false});
  EXPECT_EQ(observer.log.filter("OPERATION ABORTED BY USER").size(), 1);
  EXPECT_TRUE(QFile::exists(bin));
  QCoreApplication::processEvents();
  EXPECT_EQ(observer.finished.size(), 1u);
  // Without a burn there is nothing to wait for.
  session->AbortAndWait();
  EXPECT_EQ(observer.finished.size(), 1u);
}

// The size question compares whole megabytes: the image file's against the
// free 2048-byte blocks', so a raw image a little larger in megabytes than
// the free space asks even where its sectors would fit (as a 700 MB image
// with 650 MB free does).
TEST_F(CdSessionTest, TheSizeQuestionComparesWholeMegabytes) {
  const QString tooBig =
      "The size of disc image file larger than blank disc's, this means it \nwill damage blank "
      "disc.\nDo you want to continue?\nClick \"Yes\" to continue, and click \"No\" to stop it!";
  struct Case {
    std::uint32_t freeBlocks;
    bool asks;
  };
  // 2000 raw sectors are 4 MB (4.49); 2000 blocks are 3 MB (3.91).
  const Case cases[] = {{2000, true}, {1536, true}, {2048, false}, {4096, false}};
  // The image is larger only if its whole megabytes exceed the disc's. 1536 blocks are exactly 3
  // MB, so 4 against 3 asks; 2048 blocks are exactly 4 MB, and 4 against 4 does not.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.freeBlocks);
    TearDown();
    drive = sim::DriveConfig();
    drive.capacity = c.freeBlocks;
    observer.Clear();
    SetUp();
    // Replaces the 500-sector image that SetUp has just made, so it has to come after it. The
    // image member still holds the old bytes.
    burntest::MakeCdImage(work.Path(), "vcd_disc", 2000);
    ASSERT_TRUE(session->InitBurner().ok);
    // Scripted for every case, but used only where the question is asked.
    observer.answers = {mrNo};
    session->BurnDiscImage({cue, bin, -1, "VCD_DISC"});
    EXPECT_EQ(observer.Texts(), c.asks ? QStringList{tooBig} : QStringList{});
    // A No ends the run inside BurnDiscImage, while a burn that goes ahead finishes later and has
    // to be waited for.
    if (!c.asks) {
      ASSERT_TRUE(burntest::PumpUntil([&] { return !observer.finished.empty(); }));
    }
    EXPECT_EQ(observer.finished, std::vector<bool>{!c.asks});
  }
}
