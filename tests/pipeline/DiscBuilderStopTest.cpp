// Stop and Close at each stage of a disc builder run, the checks of Start,
// Browse, and reports that arrive when no run waits for them: a run that
// ended stays ended, nothing half-made is left as if good, the sources stay
// as they were.
#include <signal.h>

#include <QFileInfo>
#include <QTimer>
#include <filesystem>

#include "core/Burnpubfunction.h"
#include "pipeline/HandleMovieThread.h"
#include "pipeline/MenuStills.h"
#include "platform/win32/Messages.h"
#include "tests/outside/OutsideFixtures.h"
#include "tests/pipeline/DiscBuilderFixture.h"
#include "tests/pipeline/MenuFiles.h"

namespace pipelinetest {
namespace {

namespace fs = std::filesystem;

const char kSubRip[] = "1\r\n00:00:00,200 --> 00:00:01,500\r\nHello\r\n\r\n";

using Awaiting = RunGuard::Awaiting;

bool Exists(const QString& path) { return QFileInfo::exists(path); }

struct StopCase {
  const char* stage;
  int discType;
  bool menu;
  std::function<bool(DiscBuilderTest&)> reached;  // polled while the run goes on
};

class DiscBuilderStopTest : public DiscBuilderTest {
 protected:
  // Starts a run, ends it with Stop or Close once the stage is reached, and
  // checks that it stays ended.
  void EndAt(const StopCase& c, bool close) {
    SCOPED_TRACE(std::string(c.stage) + (close ? " / Close" : " / Stop"));
    AddClip("A clip.mp4", 2.0, "aac", kSubRip);
    AddClip("B clip.avi", 2.0);
    if (c.menu) {
      ASSERT_TRUE(WriteMenuFiles(Res().toStdString(), DesignFor(2, {1, 1, 1, 1})));
      MyDVDChapter.resize(2);
      MyDVDChapter[0].Times = {0.0};
      MyDVDChapter[1].Times = {0.0};
    }
    const std::string sources = SourcesFingerprint();
    Prepare(c.discType, c.menu);
    form_->suiImageButton_StartClick();
    ASSERT_TRUE(form_->RunOn());
    // The stage is watched from a timer, so that also steps that run on the
    // window's thread between their pages are caught in their middle.
    bool ended = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (ended || !c.reached(*this)) return;
      ended = true;
      prompter_->messageAnswers.push_back(mrYes);
      if (close)
        form_->suiImageButton1Click();
      else
        form_->suiImageButton_StopClick();
    });
    watch.start(1);
    ASSERT_TRUE(WaitUntil([&] { return ended; }));
    EXPECT_FALSE(form_->RunOn());
    ASSERT_TRUE(WaitUntil([&] { return !form_->Run().JobsStillRunning(); }));
    // Late reports the ended jobs posted have arrived and been dropped.
    ASSERT_TRUE(HandlePostedMessages());
    const QStringList log = Log();
    EXPECT_EQ(log.count("Process is terminated."), 1) << log.join('\n').toStdString();
    EXPECT_EQ(log.last(), "Process is terminated.") << log.join('\n').toStdString();
    EXPECT_FALSE(log.contains("Process finished."));
    // A library call that could not be interrupted may have finished its
    // product after the Stop; once it has ended, nothing the run made is
    // left: no clip's files, no menu, no DVD folder and no image.
    ASSERT_TRUE(WaitUntil([&] { return !form_->Run().LeftoversPending(); }));
    EXPECT_EQ(outsidetest::NamesIn(Work().toStdString()), std::vector<std::string>{});
    EXPECT_EQ(SourcesFingerprint(), sources);
  }
};

const std::vector<StopCase>& StopCases() {
  static const std::vector<StopCase> cases = {
      {"encoding", 1, false, [](DiscBuilderTest& t) { return t.Awaits(Awaiting::Encoder); }},
      {"multiplexing", 1, false,
       [](DiscBuilderTest& t) { return t.Awaits(Awaiting::Mux) && bool(handleMovieThread); }},
      {"subtitle", 1, false, [](DiscBuilderTest& t) { return t.Awaits(Awaiting::Subtitle); }},
      {"chapter stills", 1, true,
       [](DiscBuilderTest& t) { return Exists(ChapterStillPath(t.Work(), 0)); }},
      {"authoring", 1, false,
       [](DiscBuilderTest&) {
         return handleMovieThread && handleMovieThread->JobCode == JOB_AUTHOR;
       }},
      {"imaging", 3, false,
       [](DiscBuilderTest& t) { return t.Log().contains("Generating Disc Image File..."); }},
  };
  return cases;
}

// Files of an earlier run under this run's names: Start asks once, naming
// them, and No leaves them as they were. A run let go on and stopped while
// its second clip encodes removes what it made, and nothing it had not yet
// replaced.
TEST_F(DiscBuilderStopTest, AnEarlierRunsFilesAreAskedAboutAndOnlyWhatTheRunMadeGoes) {
  AddClip("A clip.mp4", 2.0, "aac");
  AddClip("B clip.avi", 2.0);
  fs::create_directories(Work().toStdString());
  const std::vector<std::string> names = {"SVCD_DISC_1.mpg", "SVCD_DISC_2.mpg", "svcd_disc.cue"};
  QStringList earlier, untouched;
  for (const std::string& name : names) {
    ASSERT_TRUE(testsupport::WriteFile(Work().toStdString() + name, "an earlier run's " + name));
    earlier << Work() + QString::fromStdString(name);
  }
  untouched = earlier.mid(1);
  const std::string before = Fingerprint(earlier), kept = Fingerprint(untouched);
  const QString question =
      "The working folder " + Work() +
      " holds files of an earlier run that this run replaces or deletes:\nSVCD_DISC_1.mpg\n"
      "SVCD_DISC_2.mpg\nsvcd_disc.cue\nDo you want to replace them?";
  Prepare(2, false);
  prompter_->messageAnswers.push_back(mrNo);
  form_->suiImageButton_StartClick();
  EXPECT_FALSE(form_->RunOn());
  EXPECT_EQ(prompter_->Texts(), std::vector<QString>{question});
  EXPECT_TRUE(Log().isEmpty());
  EXPECT_EQ(outsidetest::NamesIn(Work().toStdString()), names);
  EXPECT_EQ(Fingerprint(earlier), before) << "every file kept byte for byte";

  prompter_->messages.clear();
  form_->suiImageButton_StartClick();
  ASSERT_TRUE(form_->RunOn());
  EXPECT_EQ(prompter_->Texts(), std::vector<QString>{question}) << "Yes is the default answer";
  bool stopped = false;
  ASSERT_TRUE(WaitUntil([&] {
    if (!stopped && form_->Run().State().ClipIndex == 1 && Awaits(Awaiting::Encoder)) {
      prompter_->messageAnswers.push_back(mrYes);
      form_->suiImageButton_StopClick();
      stopped = true;
    }
    return stopped;
  })) << Log().join('\n').toStdString();
  EXPECT_FALSE(form_->RunOn());
  ASSERT_TRUE(WaitUntil(
      [&] { return !form_->Run().JobsStillRunning() && !form_->Run().LeftoversPending(); }));
  EXPECT_EQ(outsidetest::NamesIn(Work().toStdString()),
            (std::vector<std::string>{"SVCD_DISC_2.mpg", "svcd_disc.cue"}))
      << "the first clip's file, made by the run, goes; the streams of the second go";
  EXPECT_EQ(Fingerprint(untouched), kept) << "what the run had not replaced stays as it was";
}

TEST_F(DiscBuilderStopTest, StopAtEachStageEndsTheRunForGood) {
  for (const StopCase& c : StopCases()) {
    EndAt(c, false);
    ResetProject();
  }
}

TEST_F(DiscBuilderStopTest, CloseAtEachStageEndsTheRunForGood) {
  for (const StopCase& c : StopCases()) {
    EndAt(c, true);
    EXPECT_TRUE(outsidetest::NamesIn(Res().toStdString()).empty());  // RES emptied on close
    ResetProject();
  }
}

// The program quits after Close while a job of the run still writes: Exit
// ends the imaging tool, and waits under its note for a multiplexer it
// cannot end (here let go once the note is shown); then nothing of the run
// is left running nor in the working folder.
TEST_F(DiscBuilderStopTest, ExitAfterCloseEndsOrAwaitsTheJobsAndLeavesNothing) {
  struct QuitCase {
    const char* stage;
    bool imaging;  // else multiplexing
  };
  for (const QuitCase& c : {QuitCase{"imaging", true}, QuitCase{"multiplexing", false}}) {
    SCOPED_TRACE(c.stage);
    testsupport::TempDir tools;
    outsidetest::Gate gate(tools / "gate");
    const std::string pidFile = tools / "pid";
    ASSERT_TRUE(c.imaging ? burntest::WriteGatedVcdxbuild(tools.Path(), gate.Path(), pidFile)
                          : outsidetest::WriteFakeTool(tools.Path(),
                                                       {"mplex", {}, 4096, "-o", gate.Path(), 0}));
    const outsidetest::PathScope path(tools.Path(), false);
    AddClip("A clip.mp4", 2.0);
    AddClip("B clip.avi", 2.0);
    Prepare(3, false);
    form_->suiImageButton_StartClick();
    // The tool has begun to write its output and waits.
    ASSERT_TRUE(WaitUntil([&] {
      if (c.imaging) return !testsupport::ReadFile(pidFile).empty();
      for (const std::string& name : outsidetest::NamesIn(Work().toStdString())) {
        std::error_code error;
        const auto size = fs::file_size(Work().toStdString() + name, error);
        if (name.starts_with(".mplex-") && !error && size > 0) return true;
      }
      return false;
    })) << Log().join('\n').toStdString();
    prompter_->messageAnswers.push_back(mrYes);
    form_->suiImageButton1Click();
    EXPECT_FALSE(form_->RunOn());
    ASSERT_TRUE(form_->Run().JobsStillRunning()) << "the job still writes";

    KR_Video_DVD_Disc_Builder_Form = form_.get();
    EXPECT_TRUE(burntest::ExitProgram([&] {
      if (!c.imaging) gate.Open();
    }));
    KR_Video_DVD_Disc_Builder_Form = nullptr;
    EXPECT_FALSE(form_->Run().JobsStillRunning());
    EXPECT_FALSE(form_->Run().LeftoversPending());
    if (c.imaging) {
      EXPECT_NE(kill(std::stoi(testsupport::ReadFile(pidFile)), 0), 0) << "the tool no longer runs";
    }
    EXPECT_EQ(outsidetest::NamesIn(Work().toStdString()), std::vector<std::string>{});
    ResetProject();
  }
}

}  // namespace
}  // namespace pipelinetest
