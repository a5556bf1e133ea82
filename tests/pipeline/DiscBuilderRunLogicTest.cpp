// The disc builder's run without a window: a recorder keeps what it
// reports, a scripted encoder writes real streams that the real multiplexer
// and dvdauthor take on, and the burning steps are scripted, so that the
// run's own logic is seen: the checks of Start in their order, the hand-over
// of the built DVD folder to the burn and the burn's end of the run, Stop
// and Close around a burn, and reports that come too late.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/Burnpubfunction.h"
#include "pipeline/DiscBuilderRun.h"
#include "pipeline/HandleMovieThread.h"
#include "platform/vcl/Forms.h"
#include "platform/win32/FileSystem.h"
#include "tests/pipeline/PipelineFixtures.h"
#include "tests/pipeline/RunRecorder.h"
#include "tests/pipeline/ScriptedEncoder.h"

namespace pipelinetest {
namespace {

namespace fs = std::filesystem;

// The burning steps as the run calls them.
struct ScriptedBurner {
  bool discAccepted = true;
  std::vector<std::string> calls;
  std::optional<DvdBurnRequest> dvd;

  BuilderBurning Steps() {
    BuilderBurning steps;
    steps.checkDisc = [this] {
      calls.push_back("checkDisc");
      return discAccepted;
    };
    steps.burnFolder = [this](const DvdBurnRequest& request) {
      calls.push_back("burnFolder");
      dvd = request;
    };
    steps.burnImage = [this](const CdBurnRequest&) { calls.push_back("burnImage"); };
    steps.cdBurning = [] { return false; };
    steps.burnTick = [] {};
    steps.close = [this](bool abortWrite) {
      calls.push_back(abortWrite ? "close aborting" : "close");
    };
    return steps;
  }
};

class DiscBuilderRunLogicTest : public ::testing::Test {
 protected:
  DiscBuilderRunLogicTest() { ScriptRun(run, encoder); }
  ~DiscBuilderRunLogicTest() override { handleMovieThread.JoinAll(); }

  // A DVD of `clips` one-second clips without a menu, as the clip list's
  // route sets the builder up with a drive selected.
  RunSettings Settings(int clips) const {
    RunSettings settings;
    settings.workFolder = QString::fromStdString(work);
    settings.volume = "DVD_DISC";
    settings.burnerSelected = true;
    settings.speedIndex = 2;
    settings.languageCodes = {"EN"};
    for (int i = 0; i < clips; ++i) {
      MovieClipData clip(i);
      clip.ClipName = QString("clip %1.avi").arg(i + 1);
      clip.FileName = "/clips/" + clip.ClipName;
      clip.AudioLength = clip.VideoLength = 1.0;
      clip.EndTime = 1;
      settings.clips.emplace_back(clip);
    }
    return settings;
  }
  // The encoder writes real DVD streams for every clip and reports each
  // clip's end.
  void EncodeForReal() {
    const auto streams = outsidetest::MakeStreams(outsidetest::Disc::DVD, sources.Path(), "s");
    ASSERT_TRUE(streams);
    encoder.onRun = WriteStreams(*streams);
  }

  testsupport::TempProgramFolder program;
  testsupport::TempDir workDir, sources;
  const std::string work = workDir / "work/";
  RunRecorder window;
  ScriptedEncoder encoder;
  ScriptedBurner burner;
  DiscBuilderRun run{window.Observer(), burner.Steps()};
};

TEST_F(DiscBuilderRunLogicTest, StartRefusesInItsOrderAndLeavesNothingBehind) {
  struct Case {
    const char* what;
    std::function<void(RunSettings&, ScriptedBurner&)> arrange;
    QString question;  // empty: a log line instead
    QString logLine;
    bool discChecked;  // the medium check was reached
  };
  const std::vector<Case> cases = {
      {"no burning device",
       [](RunSettings& s, ScriptedBurner&) { s.burnerSelected = false; },
       "Can not find burning device, process is terminated.",
       {},
       false},
      {"working folder not absolute",
       [](RunSettings& s, ScriptedBurner&) { s.workFolder = "relative/"; },
       "Please input or select a valid path to work.",
       {},
       false},
      {"empty volume and the user says No",
       [](RunSettings& s, ScriptedBurner&) { s.volume.clear(); },
       "No valid volume for new disc. \nSure to continue?",
       {},
       false},
      {"a volume that would name another folder",
       [](RunSettings& s, ScriptedBurner&) { s.volume = ".."; },
       "The disc volume can not be \".\" or \"..\" nor hold \"/\" or control characters.",
       {},
       false},
      {"no clips",
       [](RunSettings& s, ScriptedBurner&) { s.clips.clear(); },
       {},
       "No file to convert.",
       false},
      {"a clip still loading",
       [](RunSettings& s, ScriptedBurner&) { s.clips.emplace_back(std::nullopt); },
       "A clip is still loading.",
       {},
       false},
      {"no medium and the user declines",
       [](RunSettings&, ScriptedBurner& b) { b.discAccepted = false; },
       {},
       {},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunSettings settings = Settings(1);
    burner = {};
    c.arrange(settings, burner);
    window = {};
    window.answers.messageAnswers = {mrNo};
    run.Start(settings);
    EXPECT_FALSE(run.On());
    EXPECT_EQ(window.started, 0);
    EXPECT_EQ(window.Questions(),
              c.question.isEmpty() ? std::vector<QString>{} : std::vector<QString>{c.question});
    EXPECT_EQ(window.log, c.logLine.isEmpty() ? QStringList{} : QStringList{c.logLine});
    EXPECT_EQ(burner.calls,
              c.discChecked ? std::vector<std::string>{"checkDisc"} : std::vector<std::string>{});
    EXPECT_TRUE(encoder.calls.empty());
    EXPECT_FALSE(fs::exists(work));
  }
}

TEST_F(DiscBuilderRunLogicTest, TheBuiltDvdFolderGoesToTheBurnWhichEndsTheRun) {
  EncodeForReal();
  fs::create_directories(work + "DVD_DISC");  // an earlier disc's folder stays
  run.Start(Settings(2));
  ASSERT_TRUE(WaitForEvents([&] { return burner.dvd || !run.On(); }));
  ASSERT_TRUE(run.On()) << window.log.join('\n').toStdString();
  EXPECT_EQ(burner.calls, (std::vector<std::string>{"checkDisc", "burnFolder"}));
  // The burn takes the folder built, the volume shown and the speed chosen
  // at Start.
  EXPECT_EQ(burner.dvd->ifoPath.toStdString(), work + "DVD_DISC_1/VIDEO_TS/VIDEO_TS.IFO");
  EXPECT_EQ(burner.dvd->volumeLabel, "DVD_DISC_1");
  EXPECT_EQ(burner.dvd->speedIndex, 2);
  EXPECT_EQ(window.shown.volume, "DVD_DISC_1") << "the volume box names the folder burned";
  EXPECT_TRUE(fs::exists(work + "DVD_DISC_1/VIDEO_TS/VIDEO_TS.IFO"));
  EXPECT_EQ(outsidetest::NamesIn(work), (std::vector<std::string>{"DVD_DISC", "DVD_DISC_1"}))
      << "the titles the folder was built from are gone";
  EXPECT_EQ(
      window.log.mid(window.log.size() - 3),
      (QStringList{"Create DVD directory >>>", "Starting to burn...", "Getting disc type..."}));
  EXPECT_FALSE(run.Converting());
  EXPECT_EQ(run.Awaited(), RunGuard::Awaiting::Burn);

  // Stop cannot end a burn; the burn ends the run.
  run.Stop();
  EXPECT_EQ(window.Questions(), std::vector<QString>{"Can not stop burning process!"});
  EXPECT_TRUE(run.On());
  run.FinishProcess(true);
  EXPECT_FALSE(run.On());
  EXPECT_EQ(window.finished, std::vector<bool>{true});
  EXPECT_EQ(window.log.last(), "Process finished.");

  // Close after the burn aborts no write of this run's: the burner's Close
  // steps run, and the run, over, is not ended twice.
  run.Close();
  EXPECT_EQ(burner.calls.back(), "close aborting");
  EXPECT_EQ(window.finished.size(), 1u);
}

// An empty volume name is the user's call: once agreed, the disc is named
// "_1" (the working folder itself is taken by the empty name), and so are
// its clips' files.
TEST_F(DiscBuilderRunLogicTest, AnEmptyVolumeTheUserAgreesToNamesTheDiscUnderscoreOne) {
  RunSettings settings = Settings(1);
  settings.volume.clear();
  window.answers.messageAnswers = {mrYes};
  run.Start(settings);
  EXPECT_EQ(window.Questions(),
            std::vector<QString>{"No valid volume for new disc. \nSure to continue?"});
  ASSERT_TRUE(run.On());
  EXPECT_EQ(window.shown.volume, "_1");
  EXPECT_EQ(std::string(encoder.params.VideoPath), work + "_1_1.mpg");
  run.Stop();
  EXPECT_FALSE(run.On());
}

TEST_F(DiscBuilderRunLogicTest, CloseWhileEncodingStopsTheEncoderAndLeavesTheDriveAlone) {
  run.Start(Settings(1));
  ASSERT_TRUE(run.State().Encoding);
  const HWND encoding = run.StepAddress();
  run.Close();
  EXPECT_EQ(encoder.Count("Stop"), 1);
  EXPECT_EQ(burner.calls.back(), "close") << "no write to abort while converting";
  EXPECT_FALSE(run.On());
  EXPECT_EQ(window.log.last(), "Process is terminated.");

  // The stopped clip's end, and reports of steps never started, reach
  // nothing: neither by the stopped step's address nor by the window's.
  const QStringList ended = window.log;
  for (const auto& [message, wParam, lParam] :
       std::vector<std::tuple<UINT, WPARAM, LPARAM>>{{WM_ENCODER_DONE, 0, 888},
                                                     {WM_MUX_DONE, 1, 9},
                                                     {WM_MUX_DONE, 1, 6},
                                                     {WM_SUBTITLE_DONE, 1, 1},
                                                     {WM_AUTHOR_DONE, 1, 0}}) {
    EXPECT_FALSE(PostMessage(encoding, message, wParam, lParam));
    TMessage direct{message, wParam, lParam, 0};
    run.Dispatch(direct);
  }
  DrainEvents();
  EXPECT_EQ(window.log, ended);
  EXPECT_FALSE(handleMovieThread);
  EXPECT_EQ(encoder.Count("InitEncoderDLL"), 1);
}

}  // namespace
}  // namespace pipelinetest
