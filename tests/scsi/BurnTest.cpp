// End-to-end CUE/BIN burns through TCueBurner to the simulated recorder,
// loaded as WNASPI32.DLL from the program folder, with the units' waits in
// virtual time.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "burn/scsi/mbCueBurner.h"
#include "tests/scsi/ScsiTestSupport.h"

namespace {

using scsitest::SimulatedDrives;
using scsitest::VirtualSleeper;

constexpr std::uint32_t kSectors = 1500;
constexpr std::int64_t kSmallCache = 2097152;  // 31 blocks: less than the image

class BurnTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { drives_ = std::make_unique<SimulatedDrives>(); }
  static void TearDownTestSuite() { drives_.reset(); }

  void SetUp() override {
    Control().Reset({sim::DriveConfig{}});
    cue_ = scsitest::MakeMode2Image(dir_.Path(), "vcd", kSectors);
    burner_ = std::make_unique<TCueBurner>();
    burner_->SetSleeper(sleeper_);
    // As the burning windows set the component up.
    burner_->UnderrunProtection = true;
    burner_->WriteMethod = wmDAO;
    burner_->SetCacheSize(kSmallCache);
    // In place before any writer starts, which reads it.
    burner_->OnWriteDone = [this](TCueBurner* burner, const std::string& error) {
      std::lock_guard lock(mutex_);
      writtenAtReport_ = burner->BytesWritten();
      done_.push_back(error);
      changed_.notify_all();
    };
    ASSERT_TRUE(scsitest::SelectFirstDrive(*burner_));
    ASSERT_TRUE(burner_->LoadCueFile(cue_)) << burner_->ErrorText;
  }

  static sim::SimControl& Control() { return drives_->Control(); }

  // Waits for the burn's report (a failure when none comes within the
  // bound); whether it came.
  bool WaitForReport() {
    std::unique_lock lock(mutex_);
    const bool came =
        changed_.wait_for(lock, std::chrono::seconds(60), [this] { return !done_.empty(); });
    EXPECT_TRUE(came) << "the burn never reported its end";
    return came;
  }

  // Waits for the burn's report, then for the burn's threads to end; the
  // reports that came.
  std::vector<std::string> FinishBurn() {
    WaitForReport();
    burner_.reset();
    std::lock_guard lock(mutex_);
    return done_;
  }

  // Runs one case of a table: a fresh drive and burner (the case before
  // ended its burn), the fault scripted, the burn to its end. Its reports.
  std::vector<std::string> BurnWithFault(const sim::Fault& fault) {
    if (!burner_) SetUp();
    Control().AddFault(0, fault);
    if (!burner_->BurnCD()) {
      ADD_FAILURE() << "the burn did not start";
      burner_.reset();
      return {};
    }
    std::vector<std::string> reports = FinishBurn();
    done_.clear();
    return reports;
  }

  std::vector<sim::LoggedCommand> Commands(std::uint8_t opcode) {
    return scsitest::CommandsWith(Control(), opcode);
  }

  // The written sectors equal the image's from -150 up to (not including)
  // `end`, and nothing else was written. The pre-gap's 150 sectors go in
  // blocks of 27 and one of 15, then the image in blocks of 27.
  void ExpectWrittenPrefix(std::int32_t end, std::size_t from = 16) {
    const auto written = Control().Written(0);
    ASSERT_EQ(written.size(), std::size_t(end + 150));
    std::vector<std::uint8_t> raw(2352), zeros(2352 - from, 0);
    std::int32_t expected = -150;
    for (const auto& [address, bytes] : written) {
      ASSERT_EQ(address, expected++);
      if (address < 0) {
        ASSERT_EQ(bytes, zeros) << "pre-gap sector " << address;
        continue;
      }
      scsitest::StampSector(raw.data(), std::uint32_t(address));
      ASSERT_EQ(bytes, std::vector<std::uint8_t>(raw.begin() + std::ptrdiff_t(from), raw.end()))
          << "sector " << address;
    }
  }

  static std::unique_ptr<SimulatedDrives> drives_;
  testsupport::TempDir dir_;
  std::string cue_;
  std::shared_ptr<VirtualSleeper> sleeper_ = std::make_shared<VirtualSleeper>();
  std::unique_ptr<TCueBurner> burner_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> done_;
  std::int64_t writtenAtReport_ = -1;
};

std::unique_ptr<SimulatedDrives> BurnTest::drives_;

TEST_F(BurnTest, ImageBurnsByteExactAndReportsSuccessOnce) {
  const std::int64_t expectedBytes = (kSectors + 150) * 2352;
  ASSERT_TRUE(burner_->BurnCD());
  EXPECT_EQ(burner_->TotalBytes(), expectedBytes);
  EXPECT_EQ(FinishBurn(), std::vector<std::string>{""});
  EXPECT_EQ(writtenAtReport_, expectedBytes);
  ExpectWrittenPrefix(kSectors);
  const std::vector<std::uint8_t> sheet = {0x41, 0x00, 0x00, 0x24, 0, 0, 0,  0,   //
                                           0x41, 0x01, 0x00, 0x20, 0, 0, 0,  0,   //
                                           0x41, 0x01, 0x01, 0x20, 0, 0, 2,  0,   //
                                           0x41, 0xAA, 0x01, 0x24, 0, 0, 22, 0};  // 1650
  const sim::DriveState state = Control().State(0);
  EXPECT_EQ(state.cueSheet, sheet);
  EXPECT_EQ(state.discStatus, 2);
  EXPECT_EQ(state.writeParameters[2] & 0x0F, 1) << "write parameters reset after the burn";
  EXPECT_FALSE(state.locked);
  EXPECT_EQ(Commands(0x35).size(), 1u);
}

TEST_F(BurnTest, WaveAudioBurnsFromAfterItsHeader) {
  constexpr std::uint32_t kAudioSectors = 400;
  std::vector<std::uint8_t> wave(44 + kAudioSectors * 2352);
  const std::uint32_t rate = 44100, dataBytes = kAudioSectors * 2352;
  std::memcpy(&wave[0], "RIFF", 4);
  std::memcpy(&wave[8], "WAVEfmt ", 8);
  wave[16] = 16;
  wave[20] = 1;
  wave[22] = 2;
  std::memcpy(&wave[24], &rate, 4);
  wave[34] = 16;
  std::memcpy(&wave[36], "data", 4);
  std::memcpy(&wave[40], &dataBytes, 4);
  for (std::uint32_t n = 0; n < kAudioSectors; ++n) scsitest::StampSector(&wave[44 + n * 2352], n);
  testsupport::WriteFile(dir_ / "song.wav", std::string(wave.begin(), wave.end()));
  testsupport::WriteFile(dir_ / "song.cue",
                         "FILE \"song.wav\" WAVE\r\nTRACK 01 AUDIO\r\nINDEX 01 00:00:00\r\n");
  ASSERT_TRUE(burner_->LoadCueFile(dir_ / "song.cue")) << burner_->ErrorText;
  ASSERT_TRUE(burner_->BurnCD());
  EXPECT_EQ(FinishBurn(), std::vector<std::string>{""});
  ExpectWrittenPrefix(kAudioSectors, 0);
  const std::vector<std::uint8_t> sheet = {0x01, 0x00, 0x00, 0x01, 0, 0, 0, 0,    //
                                           0x01, 0x01, 0x00, 0x00, 0, 0, 0, 0,    //
                                           0x01, 0x01, 0x01, 0x00, 0, 0, 2, 0,    //
                                           0x01, 0xAA, 0x01, 0x01, 0, 0, 7, 25};  // 550
  EXPECT_EQ(Control().State(0).cueSheet, sheet);
}

TEST_F(BurnTest, TrackAtOnceWritesTheModeTwoSectorsFromAddressZero) {
  burner_->WriteMethod = wmTAO;
  ASSERT_TRUE(burner_->LoadCueFile(cue_));
  ASSERT_TRUE(burner_->BurnCD());
  EXPECT_EQ(FinishBurn(), std::vector<std::string>{""});
  const auto written = Control().Written(0);
  ASSERT_EQ(written.size(), std::size_t(kSectors));
  std::vector<std::uint8_t> raw(2352);
  for (const auto& [address, bytes] : written) {
    scsitest::StampSector(raw.data(), std::uint32_t(address));
    ASSERT_EQ(bytes, std::vector<std::uint8_t>(raw.begin() + 16, raw.begin() + 16 + 2332))
        << address;
  }
  EXPECT_EQ(Commands(0x5B).size(), 1u) << "the session is closed";
  EXPECT_EQ(Control().State(0).discStatus, 1) << "left open for another session";
}

// Track at once leaves out a later track's pre-gap index point, whatever its
// length: each track goes from its INDEX 01 to its end, no sector twice and
// none lost, whether the track lies in the same FILE as the one before or
// names its file again; a track with only its start, or whose pre-gap the
// drive makes, goes whole. The byte count the writer checks at the end
// follows what is queued.
TEST_F(BurnTest, TrackAtOnceLeavesOutPreGapsOfAnyLength) {
  constexpr std::uint32_t kSecond = 500, kThird = 1100, kShort = 300;
  scsitest::MakeMode2Image(dir_.Path(), "short", kShort);
  const auto msf = [](std::uint32_t sector) { return TCueBurner::LBA2MSFStr(sector); };
  for (const std::uint32_t gap : {75u, 150u, 160u}) {
    struct Layout {
      const char* name;
      std::string cue;
      std::vector<std::pair<std::uint32_t, std::uint32_t>> written;  // file sectors, in order
    };
    const Layout layouts[] = {
        {"one file",
         "FILE \"vcd.bin\" BINARY\r\n"
         "  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n"
         "  TRACK 02 MODE2/2352\r\n    INDEX 00 " +
             msf(kSecond) + "\r\n    INDEX 01 " + msf(kSecond + gap) +
             "\r\n"
             "  TRACK 03 MODE2/2352\r\n    INDEX 01 " +
             msf(kThird) + "\r\n",
         {{0, kSecond}, {kSecond + gap, kThird}, {kThird, kSectors}}},
        {"the file named again",
         "FILE \"short.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n"
         "FILE \"short.bin\" BINARY\r\n  TRACK 02 MODE2/2352\r\n    INDEX 00 00:00:00\r\n"
         "    INDEX 01 " +
             msf(gap) + "\r\n",
         {{0, kShort}, {gap, kShort}}},
        // A pre-gap made by the drive: the INDEX 01 is the track's first
        // point, and the one after it is data too.
        {"PREGAP and a second index point",
         "FILE \"vcd.bin\" BINARY\r\n"
         "  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n"
         "  TRACK 02 MODE2/2352\r\n    PREGAP 00:02:00\r\n    INDEX 01 " +
             msf(kSecond) + "\r\n    INDEX 02 " + msf(kSecond + gap) + "\r\n",
         {{0, kSectors}}},
    };
    for (const Layout& layout : layouts) {
      SCOPED_TRACE(std::string(layout.name) + ", pre-gap " + std::to_string(gap));
      if (!burner_) SetUp();
      testsupport::WriteFile(dir_ / "gap.cue", layout.cue);
      burner_->WriteMethod = wmTAO;
      ASSERT_TRUE(burner_->LoadCueFile(dir_ / "gap.cue")) << burner_->ErrorText;
      ASSERT_TRUE(burner_->BurnCD());
      const std::int64_t total = burner_->TotalBytes();
      EXPECT_EQ(FinishBurn(), std::vector<std::string>{""});
      done_.clear();
      EXPECT_EQ(writtenAtReport_, total);
      std::vector<std::uint32_t> expected;
      for (const auto& [from, to] : layout.written)
        for (std::uint32_t n = from; n < to; ++n) expected.push_back(n);
      EXPECT_EQ(total, std::int64_t(expected.size() + 150) * 2352);
      const auto sectors = Control().Written(0);
      if (sectors.size() != expected.size()) {
        ADD_FAILURE() << sectors.size() << " sectors written, " << expected.size() << " expected";
        continue;
      }
      std::vector<std::uint8_t> raw(2352);
      auto n = expected.begin();
      for (const auto& [address, bytes] : sectors) {
        scsitest::StampSector(raw.data(), *n++);
        ASSERT_EQ(bytes, std::vector<std::uint8_t>(raw.begin() + 16, raw.begin() + 16 + 2332))
            << "address " << address;
      }
    }
  }
}

TEST_F(BurnTest, BusyAndNotReadyAnswersAreRetriedWithoutLosingABlock) {
  Control().AddFault(0, {.opcode = 0x2A, .skip = 5, .times = 3, .kind = sim::FaultKind::Busy});
  Control().AddFault(0, {.opcode = 0x2A,
                         .skip = 9,
                         .times = 2,
                         .kind = sim::FaultKind::Sense,
                         .key = 2,
                         .asc = 0x04,
                         .ascq = 0x08});
  ASSERT_TRUE(burner_->BurnCD());
  EXPECT_EQ(FinishBurn(), std::vector<std::string>{""});
  ExpectWrittenPrefix(kSectors);
  const auto writes = Commands(0x2A);
  int failed = 0;
  for (const auto& w : writes) failed += w.status != 1;
  EXPECT_EQ(failed, 5);
  // Blocks of 27 sectors: the refused block went again at the same address.
  EXPECT_EQ(std::memcmp(&writes[5].cdb[2], &writes[8].cdb[2], 4), 0);
}

// What a drive answers a WRITE(10) with while it cannot take the data yet:
// each answer, twice in the middle of the image, is retried at the same
// address and the disc still holds the whole image. A not-ready answer of
// another kind ends the burn at once.
TEST_F(BurnTest, EachWaitingAnswerToAWriteIsRetried) {
  struct Case {
    const char* name;
    sim::Fault fault;
    std::string text;  // empty: the burn must succeed
  };
  const auto sense = [](std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
    return sim::Fault{.opcode = 0x2A, .skip = 9, .times = 2, .key = key, .asc = asc, .ascq = ascq};
  };
  const Case cases[] = {
      {"target busy", {.opcode = 0x2A, .skip = 9, .times = 2, .kind = sim::FaultKind::Busy}, ""},
      {"not ready, cause not reportable", sense(2, 0x04, 0x00), ""},
      {"becoming ready", sense(2, 0x04, 0x01), ""},
      {"format in progress", sense(2, 0x04, 0x04), ""},
      {"long write in progress", sense(2, 0x04, 0x08), ""},
      {"no additional sense", sense(2, 0x00, 0x00), ""},
      {"aborted without a reason", sense(0x0B, 0x00, 0x00), ""},
      {"does not respond", sense(2, 0x05, 0x00),
       "WRITER ERROR [NOT READY (LOGICAL UNIT DOES NOT RESPOND TO SELECTION)]"},
      // No sense came back at all: not a drive asking to wait.
      {"never answered",
       {.opcode = 0x2A, .skip = 9, .times = 2, .kind = sim::FaultKind::Hang},
       "WRITER ERROR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BurnWithFault(c.fault), std::vector<std::string>{c.text});
    const auto writes = Commands(0x2A);
    if (!c.text.empty()) {
      ExpectWrittenPrefix((9 - 6) * 27);
      EXPECT_EQ(writes.size(), 10u) << "no write after the refused one";
      continue;
    }
    ExpectWrittenPrefix(kSectors);
    if (writes.size() < 12) {
      ADD_FAILURE() << "the refused block was not written again";
      continue;
    }
    for (int i : {9, 10}) EXPECT_NE(writes[std::size_t(i)].status, 1) << "write " << i;
    EXPECT_EQ(std::memcmp(&writes[9].cdb[2], &writes[11].cdb[2], 4), 0)
        << "the refused block went again at the same address";
  }
}

TEST_F(BurnTest, WriteErrorEndsTheBurnWithTheDrivesText) {
  Control().AddFault(0, {.opcode = 0x2A,
                         .skip = 10,
                         .kind = sim::FaultKind::Sense,
                         .key = 3,
                         .asc = 0x0C,
                         .ascq = 0x00});
  ASSERT_TRUE(burner_->BurnCD());
  EXPECT_EQ(FinishBurn(), std::vector<std::string>{"WRITER ERROR [MEDIUM ERROR (WRITE ERROR)]"});
  ExpectWrittenPrefix((10 - 6) * 27);
  EXPECT_EQ(Commands(0x35).size(), 1u) << "the end sequence still flushes";
  EXPECT_FALSE(Control().State(0).locked);
}

TEST_F(BurnTest, AbortDuringTheWriteStopsAndStillFlushes) {
  Control().AddFault(0,
                     {.opcode = 0x2A, .skip = 12, .times = 1000000, .kind = sim::FaultKind::Busy});
  ASSERT_TRUE(burner_->BurnCD());
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Commands(0x2A).size() >= 20; }))
      << "the writer never came to its busy block";
  burner_->Abort();
  EXPECT_EQ(FinishBurn(), std::vector<std::string>{"OPERATION ABORTED BY USER"});
  ExpectWrittenPrefix((12 - 6) * 27);
  EXPECT_EQ(Commands(0x35).size(), 1u);
}

// A sleeper that aborts the burn the first time BurnCD waits for the cache.
class AbortingSleeper final : public TScsiSleeper {
 public:
  TCueBurner* burner = nullptr;
  void Sleep(DWORD ms) override {
    if (ms == 100 && burner != nullptr) std::exchange(burner, nullptr)->Abort();
    inner_.Sleep(ms);
  }
  bool WaitFor(AspiEvent& event, DWORD ms) override { return inner_.WaitFor(event, ms); }

 private:
  VirtualSleeper inner_;
};

TEST_F(BurnTest, AbortWhileTheCacheFillsIsNotLost) {
  auto sleeper = std::make_shared<AbortingSleeper>();
  sleeper->burner = burner_.get();
  burner_->SetSleeper(sleeper);
  ASSERT_TRUE(burner_->BurnCD());
  EXPECT_EQ(FinishBurn(), std::vector<std::string>{"OPERATION ABORTED BY USER"});
  EXPECT_TRUE(Control().Written(0).empty());
}

TEST_F(BurnTest, FailuresBeforeAndAfterTheDataEndWithTheirTexts) {
  struct Case {
    const char* name;
    sim::Fault fault;
    std::string text;
  };
  const Case cases[] = {
      {"cue sheet refused",
       {.opcode = 0x5D, .key = 5, .asc = 0x26, .ascq = 0},
       "SEND CUE SHEET FAILED"},
      {"medium gone",
       {.opcode = 0x2A, .skip = 3, .key = 2, .asc = 0x3A, .ascq = 0},
       "WRITER ERROR [NOT READY (MEDIUM NOT PRESENT)]"},
      {"flush fails",
       {.opcode = 0x35, .key = 3, .asc = 0x0C, .ascq = 0},
       "WRITER ERROR [MEDIUM ERROR (WRITE ERROR)]"},
      {"drive never ready",
       {.opcode = 0x51, .skip = 2, .times = 1000000, .key = 2, .asc = 4, .ascq = 8},
       "WRITER ERROR [NOT READY (LOGICAL UNIT NOT READY, LONG WRITE IN PROGRESS)]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BurnWithFault(c.fault), std::vector<std::string>{c.text});
  }
}

// A refused cue sheet ends the burn before anything was written: no end
// sequence runs, and the report comes without the burner's lock held.
TEST_F(BurnTest, RefusedCueSheetReportsWithoutTheEndSequence) {
  Control().AddFault(0, {.opcode = 0x5D, .key = 5, .asc = 0x26, .ascq = 0});
  // Another thread takes the burner's lock while the report runs.
  std::promise<void> taken;
  std::future<void> lockTaken = taken.get_future();
  std::thread other;
  bool lockFree = false;
  burner_->OnWriteDone = [&](TCueBurner* burner, const std::string& error) {
    other = std::thread([burner, &taken] {
      burner->Lock();
      burner->Unlock();
      taken.set_value();
    });
    std::lock_guard lock(mutex_);
    lockFree = lockTaken.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    done_.push_back(error);
    changed_.notify_all();
  };
  ASSERT_TRUE(burner_->BurnCD());
  ASSERT_TRUE(WaitForReport());
  other.join();
  EXPECT_EQ(FinishBurn(), std::vector<std::string>{"SEND CUE SHEET FAILED"});
  EXPECT_TRUE(lockFree) << "the report held the burner's lock";
  // Writes, the flush and the medium's release belong to the end sequence.
  for (std::uint8_t opcode : {0x2A, 0x35, 0x1E})
    EXPECT_TRUE(Commands(opcode).empty()) << std::hex << int(opcode);
}

TEST_F(BurnTest, NoMediumOrAClosedDiscIsNotWritable) {
  for (const auto& [medium, blank] :
       {std::pair{sim::Medium::None, true}, {sim::Medium::CDR, false}}) {
    Control().SetMedium(0, medium, blank);
    EXPECT_FALSE(burner_->BurnCD());
    EXPECT_EQ(burner_->StartError(), "") << "the disc, not the image, is the reason";
  }
  EXPECT_TRUE(done_.empty());
  EXPECT_TRUE(Commands(0x2A).empty());
}

// An image that loads but cannot be laid out as a cue sheet starts no burn
// and says so in its own words; a burn started after it has no such text.
TEST_F(BurnTest, ImageWhoseCueSheetCannotBeBuiltSaysSo) {
  const std::pair<const char*, std::string> images[] = {
      {"nothing to write", ""},
      {"sector forms that differ in one session",
       "FILE \"vcd.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n"
       "  TRACK 02 AUDIO\r\n    INDEX 01 00:10:00\r\n"},
  };
  for (const auto& [name, text] : images) {
    SCOPED_TRACE(name);
    testsupport::WriteFile(dir_ / "odd.cue", text);
    ASSERT_TRUE(burner_->LoadCueFile(dir_ / "odd.cue")) << burner_->ErrorText;
    EXPECT_FALSE(burner_->BurnCD());
    EXPECT_EQ(burner_->StartError(), "BUILD CUE SHEET FAILED");
  }
  EXPECT_TRUE(done_.empty()) << "no burn to report the end of";
  EXPECT_TRUE(Commands(0x2A).empty());
  ASSERT_TRUE(burner_->LoadCueFile(cue_));
  ASSERT_TRUE(burner_->BurnCD());
  EXPECT_EQ(burner_->StartError(), "");
  EXPECT_EQ(FinishBurn(), std::vector<std::string>{""});
}

// The queue reads each file from its first sector, while the sheet counts
// every sector of a file up to the lead-out. A file whose first index point
// lies past its start (an INDEX 01 at 00:02:00 with nothing before it) is
// refused before the drive is written to, under both write methods, with
// the text the burning windows show. Files whose points start at their
// first sector still burn sector for sector, a pre-gap kept in the file
// included; disc at once writes up to the sheet's lead-out.
TEST_F(BurnTest, AFileWhoseIndexPointsStartPastItsFirstSectorIsRefusedBeforeAnyWrite) {
  constexpr std::uint32_t kShort = 300;
  scsitest::MakeMode2Image(dir_.Path(), "short", kShort);
  const std::string whole =
      "FILE \"vcd.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n";
  const std::string shortFile = "FILE \"short.bin\" BINARY\r\n";
  using Sectors = std::vector<std::pair<std::uint32_t, std::uint32_t>>;  // file sectors, in order
  struct Layout {
    const char* name;
    std::string cue;
    Sectors dao, tao;  // what each method writes; none: refused
  };
  const Layout layouts[] = {
      {"INDEX 01 at 00:02:00 with nothing before it",
       shortFile + "  TRACK 01 MODE2/2352\r\n    INDEX 01 00:02:00\r\n",
       {},
       {}},
      {"INDEX 00 past the file's start",
       shortFile + "  TRACK 01 MODE2/2352\r\n    INDEX 00 00:01:00\r\n    INDEX 01 00:02:00\r\n",
       {},
       {}},
      {"a second file whose INDEX 01 lies past its start",
       whole + shortFile + "  TRACK 02 MODE2/2352\r\n    INDEX 01 00:02:00\r\n",
       {},
       {}},
      {"INDEX 01 at the file's start",
       shortFile + "  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n",
       {{0, kShort}},
       {{0, kShort}}},
      {"a pre-gap in the file before the first INDEX 01",
       shortFile + "  TRACK 01 MODE2/2352\r\n    INDEX 00 00:00:00\r\n    INDEX 01 00:02:00\r\n",
       {{0, kShort}},
       {{0, kShort}}},
      {"a second file with its pre-gap in it",
       whole + shortFile +
           "  TRACK 02 MODE2/2352\r\n    INDEX 00 00:00:00\r\n    INDEX 01 00:02:00\r\n",
       {{0, kSectors}, {0, kShort}},
       {{0, kSectors}, {150, kShort}}},
  };
  for (const Layout& layout : layouts) {
    for (const TWriteMethod method : {wmDAO, wmTAO}) {
      const bool dao = method == wmDAO;
      SCOPED_TRACE(std::string(layout.name) + (dao ? ", disc at once" : ", track at once"));
      burner_.reset();
      done_.clear();
      SetUp();
      testsupport::WriteFile(dir_ / "layout.cue", layout.cue);
      burner_->WriteMethod = method;
      ASSERT_TRUE(burner_->LoadCueFile(dir_ / "layout.cue")) << burner_->ErrorText;
      const Sectors& sectors = dao ? layout.dao : layout.tao;
      const bool started = burner_->BurnCD();
      const std::vector<std::string> reports = started ? FinishBurn() : done_;
      if (sectors.empty()) {
        EXPECT_FALSE(started) << "the burn started";
        EXPECT_EQ(burner_ ? burner_->StartError() : std::string(), "BUILD CUE SHEET FAILED");
        EXPECT_TRUE(reports.empty()) << "no burn to report the end of";
        for (std::uint8_t opcode : {0x5D, 0x2A})
          EXPECT_TRUE(Commands(opcode).empty()) << std::hex << int(opcode);
        continue;
      }
      ASSERT_TRUE(started) << burner_->StartError();
      EXPECT_EQ(reports, std::vector<std::string>{""});
      // Disc at once writes the 150 zero sectors of the first pre-gap first,
      // 2336 bytes of each sector; track at once from address 0, 2332.
      std::vector<std::int64_t> expected(dao ? 150 : 0, -1);
      for (const auto& [from, to] : sectors)
        for (std::uint32_t n = from; n < to; ++n) expected.push_back(n);
      const auto written = Control().Written(0);
      ASSERT_EQ(written.size(), expected.size());
      if (dao) {
        const std::vector<std::uint8_t> sheet = Control().State(0).cueSheet;
        ASSERT_GE(sheet.size(), 8u);
        const std::uint8_t* leadOut = &sheet[sheet.size() - 8];
        EXPECT_EQ(leadOut[1], 0xAA);
        EXPECT_EQ(leadOut[5] * 4500 + leadOut[6] * 75 + leadOut[7], std::int64_t(expected.size()))
            << "the lead-out follows the last sector written";
      }
      const std::size_t bytes = dao ? 2336 : 2332;
      std::vector<std::uint8_t> raw(2352);
      std::int32_t address = dao ? -150 : 0;
      auto n = expected.begin();
      for (const auto& [at, data] : written) {
        ASSERT_EQ(at, address++);
        if (*n < 0)
          std::fill(raw.begin(), raw.end(), 0);
        else
          scsitest::StampSector(raw.data(), std::uint32_t(*n));
        ++n;
        ASSERT_EQ(data, std::vector<std::uint8_t>(raw.begin() + 16,
                                                  raw.begin() + 16 + std::ptrdiff_t(bytes)))
            << "address " << at;
      }
    }
  }
}

TEST_F(BurnTest, ImageThatCannotBeReadFailsWithItsName) {
  const std::string bin = dir_.Path() + "vcd.bin";
  std::filesystem::remove(bin);
  EXPECT_FALSE(burner_->BurnCD());
  EXPECT_EQ(done_, std::vector<std::string>{"CAN'T OPEN FILE \"" + bin +
                                            "\" OR FILE IS IN USES BY OTHER SOFTWARE"});
  EXPECT_TRUE(Commands(0x2A).empty());

  done_.clear();
  ASSERT_TRUE(burner_->LoadCueFile(cue_ = scsitest::MakeMode2Image(dir_.Path(), "vcd", kSectors)));
  std::filesystem::resize_file(bin, 1000 * 2352);
  ASSERT_TRUE(burner_->BurnCD());
  EXPECT_EQ(FinishBurn(), std::vector<std::string>{"CAN'T READ FILE \"" + bin + "\""});
}

TEST_F(BurnTest, SecondBurnSendsTheSameCueSheet) {
  ASSERT_TRUE(burner_->BurnCD());
  ASSERT_TRUE(WaitForReport());
  {
    std::lock_guard lock(mutex_);
    done_.clear();
  }
  const std::vector<std::uint8_t> first = Control().State(0).cueSheet;
  Control().SetMedium(0, sim::Medium::CDRW, true);
  // The first burn's writer may still be ending after its report.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return burner_->BurnCD(); }))
      << "the second burn never started";
  EXPECT_EQ(FinishBurn(), std::vector<std::string>{""});
  EXPECT_EQ(Control().State(0).cueSheet, first);
  EXPECT_EQ(first.size(), 32u);
}

}  // namespace
