// The disc builder's run without a window: a recorder keeps what it
// reports, a scripted encoder writes real streams that the real multiplexer
// and dvdauthor take on, and a scripted burning engine in the program
// folder burns, so that the run's own logic is seen: the checks of Start in
// their order, the hand-over of the built DVD folder to the burn and the
// burn's end of the run, Stop and Close around a burn, and reports that
// come too late.
#include <gtest/gtest.h>

#include <filesystem>

#include "burn/DvdBurnSession.h"
#include "core/Burnpubfunction.h"
#include "core/DiscFiles.h"
#include "pipeline/DiscBuilderRun.h"
#include "pipeline/HandleMovieThread.h"
#include "platform/vcl/Forms.h"
#include "platform/win32/FileSystem.h"
#include "tests/burn/BurnTestSupport.h"
#include "tests/pipeline/PipelineFixtures.h"
#include "tests/pipeline/RunRecorder.h"
#include "tests/pipeline/ScriptedEncoder.h"

namespace pipelinetest {
namespace {

namespace fs = std::filesystem;

class DiscBuilderRunLogicTest : public ::testing::Test {
 protected:
  DiscBuilderRunLogicTest() {
    ScriptRun(run, encoder);
    fake->SetScript({});
    EXPECT_TRUE(run.Burn().InitBurner(1).ok);
    fake->ClearCalls();
  }
  ~DiscBuilderRunLogicTest() override { handleMovieThread.JoinAll(); }

  // A DVD of `clips` one-second clips without a menu, as the clip list's
  // route sets the builder up with a drive selected.
  RunSettings Settings(int clips) const {
    RunSettings settings;
    settings.workFolder = QString::fromStdString(work);
    settings.volume = "DVD_DISC";
    settings.burnerSelected = true;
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

  // The engine was asked whether a medium is in the drive.
  bool DiscChecked() { return burntest::CallsNamed(*fake, "Hwe_GetMediaType") > 0; }

  testsupport::TempProgramFolder program;
  LoadedLibrary engine =
      burntest::PlaceLibrary(program.Path(), burntest::FakeHweLibrary(), "hwe_engine.dll");
  fakehwe::FakeHweControl* fake = engine.Proc<fakehwe::FakeHweControl* (*)()>("FakeHwe_Control")();
  testsupport::TempDir workDir, sources;
  const std::string work = workDir / "work/";
  RunRecorder window;
  ScriptedEncoder encoder;
  DiscBuilderRun run{window.Observer()};
};

TEST_F(DiscBuilderRunLogicTest, StartRefusesInItsOrderAndLeavesNothingBehind) {
  struct Case {
    const char* what;
    std::function<void(RunSettings&)> arrange;
    QString question;  // empty: a log line instead
    QString logLine;
    bool discChecked;  // the medium check was reached
  };
  const std::vector<Case> cases = {
      {"no burning device",
       [](RunSettings& s) { s.burnerSelected = false; },
       "Can not find burning device, process is terminated.",
       {},
       false},
      {"working folder not absolute",
       [](RunSettings& s) { s.workFolder = "relative/"; },
       "Please input or select a valid path to work.",
       {},
       false},
      {"empty volume and the user says No",
       [](RunSettings& s) { s.volume.clear(); },
       "No valid volume for new disc. \nSure to continue?",
       {},
       false},
      {"a volume that would name another folder",
       [](RunSettings& s) { s.volume = ".."; },
       "The disc volume can not be \".\" or \"..\" nor hold \"/\" or control characters.",
       {},
       false},
      {"no clips", [](RunSettings& s) { s.clips.clear(); }, {}, "No file to convert.", false},
      {"a clip still loading",
       [](RunSettings& s) { s.clips.emplace_back(std::nullopt); },
       "A clip is still loading.",
       {},
       false},
      {"no medium and the user declines",
       [this](RunSettings&) { fake->SetMediaType(9); },
       NoMatchedDiscQuestion(),
       {},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunSettings settings = Settings(1);
    fake->SetMediaType(26);
    fake->ClearCalls();
    c.arrange(settings);
    window = {};
    window.answers.messageAnswers = {mrNo};
    run.Start(settings);
    EXPECT_FALSE(run.On());
    EXPECT_EQ(window.started, 0);
    EXPECT_EQ(window.Questions(),
              c.question.isEmpty() ? std::vector<QString>{} : std::vector<QString>{c.question});
    EXPECT_EQ(window.log, c.logLine.isEmpty() ? QStringList{} : QStringList{c.logLine});
    EXPECT_EQ(DiscChecked(), c.discChecked);
    EXPECT_TRUE(encoder.calls.empty());
    EXPECT_FALSE(fs::exists(work));
  }
}

TEST_F(DiscBuilderRunLogicTest, TheBuiltDvdFolderGoesToTheBurnWhichEndsTheRun) {
  EncodeForReal();
  fs::create_directories(work + "DVD_DISC");  // an earlier disc's folder stays
  run.Burn().SelectSpeed(2);
  run.Start(Settings(2));
  EXPECT_TRUE(DiscChecked());
  ASSERT_TRUE(WaitForEvents(
      [&] { return burntest::CallsNamed(*fake, "Hwe_StartWriting") > 0 || !run.On(); }));
  ASSERT_TRUE(run.On()) << window.log.join('\n').toStdString();
  // The burn takes the folder built, the volume shown and the speed chosen.
  EXPECT_EQ(fake->Folder(), work + "DVD_DISC_1");
  EXPECT_EQ(fake->Label(), "DVD_DISC_1");
  EXPECT_TRUE(burntest::HasCall(*fake, "Hwe_SetWriteSpeed(7, 5540)"));
  EXPECT_EQ(window.shown.volume, "DVD_DISC_1") << "the volume box names the folder burned";
  EXPECT_TRUE(fs::exists(work + "DVD_DISC_1/VIDEO_TS/VIDEO_TS.IFO"));
  EXPECT_EQ(outsidetest::NamesIn(work), (std::vector<std::string>{"DVD_DISC", "DVD_DISC_1"}))
      << "the titles the folder was built from are gone";
  EXPECT_EQ(
      window.log.mid(window.log.size() - 7),
      (QStringList{"Create DVD directory >>>", "Starting to burn...", "Getting disc type...",
                   "Loading files ...", "Setting DVD speed >>> ", "Set write speed is : 5540 Kbps.",
                   "Writing the stuff to the DVD disc >>>"}));
  EXPECT_FALSE(run.Converting());
  EXPECT_EQ(run.Awaited(), RunGuard::Awaiting::Burn);

  // Stop cannot end a burn; the burn's end ends the run, once: the run's
  // own end and a second write status change nothing more.
  run.Stop();
  EXPECT_EQ(window.Questions(), std::vector<QString>{"Can not stop burning process!"});
  EXPECT_TRUE(run.On());
  burntest::FireAndHandle(*fake, HWE_EVENT_WRITE_STATUS, HWE_WRITE_COMPLETE);
  EXPECT_FALSE(run.On());
  EXPECT_EQ(window.finished, std::vector<bool>{true});
  EXPECT_EQ(window.log.last(), "Process finished.");
  const QStringList ended = window.log;
  run.FinishProcess(false);
  burntest::FireAndHandle(*fake, HWE_EVENT_WRITE_STATUS, HWE_WRITE_FAILED);
  EXPECT_EQ(window.finished, std::vector<bool>{true});
  EXPECT_EQ(window.log.join('\n').toStdString(), ended.join('\n').toStdString());

  // Close after the burn aborts no write of this run's: the burner's Close
  // steps run, and the run, over, is not ended twice.
  fake->ClearCalls();
  run.Close();
  EXPECT_EQ(fake->Calls(), (std::vector<std::string>{"Hwe_AbortWrite(7)", "Hwe_CloseTray(7)"}));
  EXPECT_EQ(window.finished.size(), 1u);
}

// A clip whose multiplexing fails keeps its streams while the run goes on
// with the next clip; the run, which cannot make its disc without the clip,
// ends at the missing title and takes them with everything else it made.
TEST_F(DiscBuilderRunLogicTest, AFailedMultiplexKeepsTheClipsStreamsUntilTheRunEnds) {
  const auto streams = outsidetest::MakeStreams(outsidetest::Disc::DVD, sources.Path(), "s");
  ASSERT_TRUE(streams);
  const auto write = WriteStreams(*streams);
  const ClipFiles first =
      ClipFileNames(QString::fromStdString(work), "DVD_DISC_1.vob", DiscType::Dvd);
  // Whether the first clip's streams are there as each clip is encoded.
  std::vector<bool> firstStreamsKept;
  encoder.onRun = [&](const EncoderParams& params, HWND address) {
    firstStreamsKept.push_back(FileExists(first.Video.toStdString()) &&
                               FileExists(first.Audio.toStdString()));
    write(params, address);
  };
  testsupport::TempDir tools;
  ASSERT_TRUE(outsidetest::WriteFakeTool(
      tools.Path(), {"mplex", {"**ERROR: [mplex] no room left"}, 0, "", "", 1}));
  outsidetest::PathScope path(tools.Path(), false);
  run.Start(Settings(2));
  ASSERT_TRUE(WaitForEvents([&] { return !run.On(); }));

  EXPECT_EQ(firstStreamsKept, (std::vector<bool>{false, true}));
  EXPECT_EQ(window.log.filter("Can not mux clip 1.avi!").size(), 1)
      << window.log.join('\n').toStdString();
  EXPECT_EQ(window.Questions(),
            std::vector<QString>{"Can not find \n" + first.Output + ". \nProcess is terminated!"});
  EXPECT_EQ(window.log.last(), "Process is terminated.");
  EXPECT_EQ(outsidetest::NamesIn(work), std::vector<std::string>{})
      << "the ended run leaves nothing it made";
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

// A volume of blanks only is asked about as an empty one: No starts
// nothing, Yes names the disc as an empty volume does, not by its blanks.
TEST_F(DiscBuilderRunLogicTest, ABlankVolumeIsAskedAboutAsAnEmptyOne) {
  for (const QString volume : {"   ", "\t"}) {
    for (const int answer : {mrYes, mrNo}) {
      SCOPED_TRACE("volume \"" + volume.toStdString() + (answer == mrYes ? "\", Yes" : "\", No"));
      fs::remove_all(work);
      RunSettings settings = Settings(1);
      settings.volume = volume;
      window = {};
      window.answers.messageAnswers = {answer};
      run.Start(settings);
      EXPECT_EQ(window.Questions(),
                std::vector<QString>{"No valid volume for new disc. \nSure to continue?"});
      EXPECT_EQ(run.On(), answer == mrYes);
      if (answer == mrNo) {
        EXPECT_FALSE(fs::exists(work));
        continue;
      }
      EXPECT_EQ(window.shown.volume, "_1");
      EXPECT_EQ(std::string(encoder.params.VideoPath), work + "_1_1.mpg");
      run.Stop();
      EXPECT_FALSE(run.On());
    }
  }
}

TEST_F(DiscBuilderRunLogicTest, CloseWhileEncodingStopsTheEncoderAndLeavesTheDriveAlone) {
  run.Start(Settings(1));
  ASSERT_TRUE(run.State().Encoding);
  const HWND encoding = run.StepAddress();
  fake->ClearCalls();
  run.Close();
  EXPECT_EQ(encoder.Count("Stop"), 1);
  EXPECT_EQ(fake->Calls(), std::vector<std::string>{"Hwe_CloseTray(7)"})
      << "no write to abort while converting";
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
  EXPECT_EQ(window.log.join('\n').toStdString(), ended.join('\n').toStdString());
  EXPECT_FALSE(handleMovieThread);
  EXPECT_EQ(encoder.Count("InitEncoderDLL"), 1);
}

}  // namespace
}  // namespace pipelinetest
