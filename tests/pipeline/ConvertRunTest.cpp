// The convert window's run without a window: a recorder keeps what it
// reports and a scripted encoder stands in for the library, so that its
// logic is driven tick by tick: the stall rule, late reports of every kind,
// a clip the library fails, the bars, and a run over VOB files after a run
// that encoded.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/Burnpubfunction.h"
#include "pipeline/ConvertRun.h"
#include "pipeline/HandleMovieThread.h"
#include "platform/win32/FileSystem.h"
#include "tests/pipeline/MenuFiles.h"
#include "tests/pipeline/PipelineFixtures.h"
#include "tests/pipeline/RunRecorder.h"
#include "tests/pipeline/ScriptedEncoder.h"

namespace pipelinetest {
namespace {

class ConvertRunTest : public ::testing::Test {
 protected:
  ConvertRunTest() { ScriptRun(run, encoder); }
  ~ConvertRunTest() override { handleMovieThread.JoinAll(); }

  // The convert route's settings for clips of these lengths, named a.avi,
  // b.avi and so on.
  RunSettings Settings(DiscType disc, const std::vector<double>& lengths) const {
    RunSettings settings;
    settings.disc = disc;
    settings.workFolder = QString::fromStdString(work);
    settings.languageCodes = {"EN"};
    for (std::size_t i = 0; i < lengths.size(); ++i) {
      MovieClipData clip(static_cast<int>(i));
      clip.ClipName = QString("%1.avi").arg(QChar('a' + static_cast<char>(i)));
      clip.FileName = "/clips/" + clip.ClipName;
      clip.AudioLength = clip.VideoLength = lengths[i];
      clip.VideoWidth = 320;
      clip.VideoHeight = 240;
      settings.clips.emplace_back(clip);
    }
    return settings;
  }

  testsupport::TempProgramFolder program;
  testsupport::TempDir workDir;
  const std::string work = workDir / "out/";
  RunRecorder window;
  ScriptedEncoder encoder;
  ConvertRun run{window.Observer()};
};

TEST_F(ConvertRunTest, AnEncoderShowingNoProgressIsSkippedAtTheEleventhSameReading) {
  struct Case {
    double seconds;
    int ticks;      // timer ticks given
    int skippedAt;  // the tick that skips the clip, 0 for none
  };
  const Case cases[] = {{0.0, 11, 11}, {12.5, 30, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    encoder.calls.clear();
    encoder.info = {};
    encoder.info.Seconds = c.seconds;
    run.Start(Settings(DiscType::Dvd, {20.0, 20.0}));
    ASSERT_TRUE(run.State().Encoding);
    const HWND firstClip = run.StepAddress();
    int skippedAt = 0;
    for (int tick = 1; tick <= c.ticks && skippedAt == 0; ++tick) {
      run.TimerTimer();
      if (run.State().ClipIndex == 1) skippedAt = tick;
    }
    EXPECT_EQ(skippedAt, c.skippedAt);
    if (c.skippedAt != 0) {
      EXPECT_TRUE(window.log.contains("Skip to convert a.avi ..."));
      EXPECT_EQ(encoder.Count("Stop"), 0) << "the stalled encoding is not stopped";
      EXPECT_EQ(encoder.Count("InitEncoderDLL"), 2) << "the next clip started";
      EXPECT_TRUE(run.State().Encoding);
      // A report of the skipped clip goes nowhere.
      EXPECT_FALSE(IsWindow(firstClip));
      EXPECT_FALSE(PostMessage(firstClip, WM_ENCODER_DONE, 0, 888));
    } else {
      EXPECT_EQ(run.State().ClipIndex, 0);
      EXPECT_EQ(encoder.Count("Stop"), 0);
    }
    run.Stop();
    EXPECT_FALSE(run.On());
  }
}

TEST_F(ConvertRunTest, LateReportsNeverStartAStep) {
  // Reports reach a run at its step's address, or through the window's
  // own address, whose messages the window hands to the run.
  const auto report = [&](HWND to, UINT message, WPARAM wParam, LPARAM lParam) {
    if (to != 0) {
      PostMessage(to, message, wParam, lParam);
      return;
    }
    TMessage posted{message, wParam, lParam, 0};
    run.Dispatch(posted);
  };
  // Run 1 ends by Stop while its clip is being encoded.
  run.Start(Settings(DiscType::Dvd, {1.0}));
  const HWND runOne = run.StepAddress();
  run.Stop();
  const QStringList ended = window.log;
  const std::size_t calls = encoder.calls.size();
  for (HWND to : {runOne, HWND(0)}) {
    report(to, WM_ENCODER_DONE, 0, 888);
    report(to, WM_MUX_DONE, 1, 9);
    report(to, WM_MUX_DONE, 1, 6);
    report(to, WM_AUTHOR_DONE, 1, 0);
  }
  DrainEvents();
  EXPECT_EQ(window.log, ended);
  EXPECT_EQ(encoder.calls.size(), calls);
  EXPECT_FALSE(run.On());

  // Run 2 encodes its clip; reports of run 1 and reports of steps that are
  // not under way change nothing.
  window.log.clear();
  run.Start(Settings(DiscType::Dvd, {1.0}));
  ASSERT_TRUE(run.State().Encoding);
  report(runOne, WM_ENCODER_DONE, 0, 888);
  for (HWND to : {run.StepAddress(), HWND(0)}) {
    report(to, WM_MUX_DONE, 1, 9);
    report(to, WM_MUX_DONE, 1, 6);
    report(to, WM_AUTHOR_DONE, 1, 0);
  }
  DrainEvents();
  EXPECT_TRUE(run.State().Encoding);
  EXPECT_EQ(run.State().ClipIndex, 0);
  EXPECT_EQ(window.log, (QStringList{"Data preparation. >>>", "Convert a.avi >>> VOB_1.vob"}));
  run.Stop();
}

TEST_F(ConvertRunTest, BarsStayInRangeWhateverTheEncoderReports) {
  struct Case {
    double length;  // of the one clip
    double seconds;
    int bar;  // the clip's and the total bar
  };
  const Case cases[] = {{0.0, 3.0, 0}, {10.0, 5.0, 50}, {2.0, 5.0, 100}, {10.0, -1.0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " " << c.seconds);
    encoder.info = {};
    encoder.info.Seconds = c.seconds;
    encoder.info.FramesPerSecond = 25;
    run.Start(Settings(DiscType::Dvd, {c.length}));
    run.TimerTimer();
    EXPECT_EQ(window.shown.convertingBar, c.bar);
    EXPECT_EQ(window.shown.totalBar, c.bar);
    EXPECT_EQ(window.shown.fps, 25);
    run.Stop();
  }
}

// A clip the library fails to convert ends the run there, before the next
// clip; the log gives the library's reason, or ends the sentence when the
// library has none.
TEST_F(ConvertRunTest, AClipTheEncoderFailsEndsTheRunWithTheLibrarysReason) {
  struct Case {
    QString failure;
    QString line;
  };
  const Case cases[] = {{"the disk is full", "Can not convert a.avi: the disk is full"},
                        {"", "Can not convert a.avi."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    encoder.failure = c.failure;
    encoder.calls.clear();
    window.log.clear();
    run.Start(Settings(DiscType::Dvd, {1.0, 1.0}));
    ASSERT_TRUE(run.State().Encoding);
    PostMessage(run.StepAddress(), WM_ENCODER_DONE, 0, ENCODER_FAILED);
    ASSERT_TRUE(WaitForEvents([&] { return !run.On(); }));
    EXPECT_EQ(window.log, (QStringList{"Data preparation. >>>", "Convert a.avi >>> VOB_1.vob",
                                       c.line, "Process is terminated."}));
    EXPECT_EQ(encoder.Count("Run"), 1) << "the next clip is not started";
  }
}

// The time shown is the one the timer's last tick read from the encoder:
// the end of the run does not move it on.
TEST_F(ConvertRunTest, AFinishedRunKeepsTheTimeOfTheLastTick) {
  encoder.info.Seconds = 1.0;
  encoder.info.FramesPerSecond = 25;
  run.Start(Settings(DiscType::Dvd, {3.0, 2.0}));
  run.TimerTimer();
  ASSERT_EQ(window.shown.currentSeconds, 1);
  // Each clip ends with no streams, so the run passes over it to the end.
  for (int clip = 0; clip < 2; ++clip) {
    ASSERT_TRUE(run.State().Encoding);
    PostMessage(run.StepAddress(), WM_ENCODER_DONE, 0, 888);
    const int next = clip + 1;
    ASSERT_TRUE(WaitForEvents([&] { return run.State().ClipIndex == next; }));
  }
  ASSERT_FALSE(run.On());
  EXPECT_TRUE(window.log.endsWith("Process finished."));
  EXPECT_EQ(window.shown.totalBar, 100);
  EXPECT_EQ(window.shown.currentSeconds, 1);
}

TEST_F(ConvertRunTest, ARunOverVobFilesShowsNoReadingOfAnEarlierRunsEncoder) {
  // An earlier run leaves the library answering with the last clip it
  // encoded.
  encoder.info.Seconds = 44.0;
  encoder.info.FramesPerSecond = 169;
  run.Start(Settings(DiscType::Dvd, {60.0}));
  run.TimerTimer();
  ASSERT_EQ(window.shown.fps, 169);
  run.Stop();

  RunSettings vobFiles = Settings(DiscType::Dvd, {1.0, 1.0});
  for (std::size_t i = 0; i < vobFiles.clips.size(); ++i) {
    const std::string path = workDir / ("Holiday part " + std::to_string(i + 1) + ".vob");
    ASSERT_TRUE(MakeDvdTitle(path, true, false, 1.0));
    vobFiles.clips[i]->FileName = QString::fromStdString(path);
    vobFiles.clips[i]->VideoWidth = 720;
    vobFiles.clips[i]->VideoHeight = 576;
  }
  vobFiles.vobInput = vobFiles.addMenu = true;
  ASSERT_TRUE(WriteMenuFiles(ResFolder().toStdString(), DesignFor(2)));
  encoder.calls.clear();
  window.log.clear();
  run.Start(vobFiles);
  ASSERT_TRUE(run.On());
  run.TimerTimer();
  EXPECT_EQ(window.shown.fps, 0);
  EXPECT_EQ(window.shown.currentSeconds, 0);
  ASSERT_TRUE(WaitForEvents([&] { return !run.On(); }));
  EXPECT_EQ(window.log, (QStringList{"Create \"TitleSub.vob\" >>>", "Create DVD directory >>>",
                                     "Process finished."}));
  EXPECT_TRUE(encoder.calls.empty()) << "nothing is encoded over VOB files";
  EXPECT_TRUE(FileExists(work + "DVD_DISC/VIDEO_TS/VIDEO_TS.IFO"));
}

}  // namespace
}  // namespace pipelinetest
