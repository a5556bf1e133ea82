// The convert window's edge cases: an empty list, missing streams, a stalled
// encoder, a missing multiplexer, the working-folder checks, Stop and Close
// at every stage, late reports, and bars that stay in range. The encoder is
// scripted where a case needs it to stall or to finish at once; multiplexing
// is always real.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <utility>

#include "core/Burnpubfunction.h"
#include "platform/vcl/IniFile.h"
#include "platform/win32/FileSystem.h"
#include "tests/pipeline/ConvertFixture.h"

using converttest::ConvertWindow;
using converttest::WriteStreams;
using outsidetest::Disc;
using outsidetest::NamesIn;
using pipelinetest::WaitForEvents;

namespace {

namespace fs = std::filesystem;

// Real elementary streams of the disc type, made once per test.
outsidetest::Streams SourceStreams(Disc disc, const testsupport::TempDir& dir) {
  // MakeStreams can fail, and gtest's ASSERT macros need a function that returns void. The failure
  // is therefore only recorded here, and the caller goes on with an empty Streams value instead of
  // reading an empty optional.
  const auto streams = outsidetest::MakeStreams(disc, dir.Path(), "source");
  EXPECT_TRUE(streams);
  return streams.value_or(outsidetest::Streams{});
}

// No clip is put in the list before Prepare, so Start has nothing to work on. It must leave one
// log line and otherwise a window as before: the timer off, the Start button still showing and no
// call made to the encoder.
TEST_F(ConvertWindow, StartWithoutClipsConvertsNothing) {
  Prepare(1, true);
  convert->suiImageButton_StartClick();
  EXPECT_EQ(LogLines(), QStringList{"No file to convert."});
  EXPECT_FALSE(convert->Running());
  EXPECT_FALSE(convert->Timer->Enabled());
  EXPECT_FALSE(convert->suiImageButton_Start->isHidden());
  EXPECT_TRUE(scripted.calls.empty());
}

// The encoder reports both clips as done, but only the first has streams behind it. The second
// clip's multiplex step finds nothing, logs the skip and lets the run reach its normal end instead
// of stopping it.
TEST_F(ConvertWindow, AClipWhoseStreamsAreMissingIsPassedOver) {
  testsupport::TempDir sources;
  const auto streams = SourceStreams(Disc::DVD, sources);
  Put("/clips/a.avi", 1.0);
  Put("/clips/b.avi", 1.0);
  Prepare(1, true);
  // The flag lives inside the mutable lambda, so it keeps its value from one encoder call to the
  // next: the first call writes real streams, and the second only posts the done message.
  scripted.onRun = [&, first = true](const EncoderParams& params, HWND window) mutable {
    if (first)
      WriteStreams(streams)(params, window);
    else
      PostMessage(window, WM_ENCODER_DONE, 0, 888);
    first = false;
  };
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(LogLines(), (QStringList{"Data preparation. >>>", "Convert a.avi >>> VOB_1.vob",
                                     "Mux a.avi >>>", "Convert b.avi >>> VOB_2.vob",
                                     "Mux current file wrong, skip it...", "Process finished."}));
  // VOB_1.vob alone also shows that the first clip's streams were deleted once they had been
  // multiplexed, and that the skipped clip left no half-made file.
  EXPECT_EQ(NamesIn(work), std::vector<std::string>{"VOB_1.vob"});
  EXPECT_FALSE(convert->Run().State().Muxing);
}

// The log has to give the cause in order: the clip's name, the tool's own last line, the full
// disk, and where the streams were left. The run still ends with "Process finished." since a
// failed multiplex is no reason to terminate it.
TEST_F(ConvertWindow, AFailedMultiplexIsLoggedWithTheToolsLastLineAndKeepsOnlyTheStreams) {
  testsupport::TempDir sources, tools;
  Put("/clips/a.avi", 1.0);
  Prepare(3, true);
  scripted.onRun = WriteStreams(SourceStreams(Disc::VCD, sources));
  // The multiplexer gives up part way, as on a disk that fills after Start.
  ASSERT_TRUE(outsidetest::WriteFakeTool(
      tools.Path(), {"mplex", {"**ERROR: [mplex] no room left"}, 4096, "-o", "", 1}));
  // The answer depends on whether the run has begun. Start's own check sees 100000 MB and passes
  // without a question; the check after the failed multiplex sees 0 MB, which is the figure in the
  // expected log.
  convert->Run().FreeMegabytes = [&](const QString&) -> std::optional<std::int64_t> {
    return convert->Running() ? 0 : 100000;
  };
  outsidetest::PathScope path(tools.Path(), false);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(LogLines(),
            (QStringList{"Data preparation. >>>", "Convert a.avi >>> VOB_1.mpg", "Mux a.avi >>>",
                         "Can not mux a.avi!", "**ERROR: [mplex] no room left",
                         "The disk of the working folder " + QString::fromStdString(work) +
                             " is full: 0 MB free, the clip needs about 1 MB.",
                         "The streams of a.avi stay in " + QString::fromStdString(work) +
                             ": VOB_1_vid.mpg, VOB_1_aud.mpa.",
                         "Process finished."}));
  // The unfinished VOB_1.mpg must be gone, while both streams stay so that the encoding is not
  // lost.
  EXPECT_EQ(NamesIn(work), (std::vector<std::string>{"VOB_1_aud.mpa", "VOB_1_vid.mpg"}));
}

TEST_F(ConvertWindow, AMissingMultiplexerIsLoggedAndTheStreamsStay) {
  // The library is replaced before any run, so encoding works as usual and the failure first shows
  // when the multiplex step loads it.
  ASSERT_TRUE(pipelinetest::ReplaceLibrary(program.Path(), "Vedivud.dll", LUMORA_BARE_LIBRARY));
  struct Case {
    int discType;
    Disc disc;
    QStringList lines;
  };
  // The two disc types word the same failure differently: type 1 adds a "Can not mux" line after
  // the loading error, type 2 logs the loading error alone.
  const Case cases[] = {
      {1, Disc::DVD, {"Loading vedivud.dll wrong.", "Can not mux a.avi!"}},
      {2, Disc::SVCD, {"Loading vedivud.dll wrong."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.discType);
    testsupport::TempDir sources;
    // The first case leaves its two streams behind on purpose. Without this removal they would
    // still be there for the second case and be counted among its files.
    fs::remove_all(work);
    MyMovieImage.Clear();
    Put("/clips/a.avi", 1.0);
    Prepare(c.discType, true);
    scripted.onRun = WriteStreams(SourceStreams(c.disc, sources));
    ASSERT_TRUE(RunToEnd());
    QStringList expected = {"Data preparation. >>>",
                            "Convert a.avi >>> VOB_1" + QString(c.discType == 1 ? ".vob" : ".mpg"),
                            "Mux a.avi >>>"};
    // The names of the streams depend on the disc type as well: type 1 gives VOB_1.mpg and
    // VOB_1.ac3, type 2 gives VOB_1_vid.mpg and VOB_1_aud.mpa.
    expected << c.lines
             << "The streams of a.avi stay in " + QString::fromStdString(work) + ": " +
                    (c.discType == 1 ? "VOB_1.mpg, VOB_1.ac3." : "VOB_1_vid.mpg, VOB_1_aud.mpa.")
             << "Process finished.";
    EXPECT_EQ(LogLines(), expected);
    EXPECT_EQ(NamesIn(work).size(), 2u) << "the two streams";
  }
}

// An encoder that stalls on the last clip is passed over, and the run then
// ends: the encoding it passed over is stopped with it, so that no encoder
// runs on after "Process finished.".
TEST_F(ConvertWindow, AStalledLastClipsEncodingIsStoppedWhenTheRunEnds) {
  testsupport::TempDir sources;
  const auto streams = SourceStreams(Disc::DVD, sources);
  Put(Clip("a.avi"), 1.0);
  Put(Clip("b.avi"), 1.0);
  Prepare(1, true);
  // The second clip's encoding never ends and never moves.
  scripted.onRun = [&, clip = 0](const EncoderParams& params, HWND window) mutable {
    // For the second clip the callback returns without writing or posting anything, so the window
    // is left with an encoding that is neither moving nor done.
    if (clip++ == 0) WriteStreams(streams)(params, window);
  };
  convert->suiImageButton_StartClick();
  // Held by reference, so the wait below reads the state as it changes; a copy would keep the
  // values from just after Start.
  const RunState& run = convert->Run().State();
  ASSERT_TRUE(WaitForEvents([&] { return run.ClipIndex == 1 && run.Encoding; }));
  // The timer's ticks, as the window's timer gives them.
  for (int tick = 0; tick < 20 && convert->Running(); ++tick) convert->TimerTimer();
  // The loop above gives at most 20 ticks. A run that does not give up on the stalled clip
  // therefore fails here rather than hanging the test.
  EXPECT_FALSE(convert->Running());
  EXPECT_EQ(LogLines(), (QStringList{"Data preparation. >>>", "Convert a.avi >>> VOB_1.vob",
                                     "Mux a.avi >>>", "Convert b.avi >>> VOB_2.vob",
                                     "Skip to convert b.avi ...", "Process finished."}));
  // The first clip's encoding ended by itself and needs no Stop, so the one call counted belongs
  // to the second clip.
  EXPECT_EQ(scripted.Count("Stop"), 1) << "the passed-over encoding ends with the run";
  EXPECT_EQ(scripted.calls.back(), "Stop");
}

// Start asks once about every file of an earlier run that the run would
// write over or delete, naming the first five and counting the others.
TEST_F(ConvertWindow, TheQuestionNamesTheFirstFilesOfAnEarlierRunAndCountsTheRest) {
  // Three clips with three files each make nine names. VOB_3.ac3 is then turned into a folder,
  // which leaves eight: the question lists five, up to VOB_2.mpg, and counts "3 more".
  for (const char* clip : {"/clips/a.avi", "/clips/b.avi", "/clips/c.avi"}) Put(clip, 1.0);
  Prepare(1, true);
  QStringList earlier;
  for (int n = 1; n <= 3; ++n)
    for (const char* extension : {".vob", ".mpg", ".ac3"}) {
      const std::string name = "VOB_" + std::to_string(n) + extension;
      ASSERT_TRUE(testsupport::WriteFile(work + name, "earlier " + name));
      earlier << QString::fromStdString(work + name);
    }
  // A folder under a stream's name is no file to replace.
  fs::remove(work + "VOB_3.ac3");
  // VOB_3.ac3 was appended last, so dropping the last entry keeps the list equal to the files that
  // really exist. The fingerprint below is taken over those eight.
  earlier.removeLast();
  fs::create_directory(work + "VOB_3.ac3");
  const std::string before = pipelinetest::Fingerprint(earlier);
  prompter->messageAnswers.push_back(mrNo);
  convert->suiImageButton_StartClick();
  EXPECT_EQ(prompter->Texts(),
            std::vector<QString>{"The working folder " + QString::fromStdString(work) +
                                 " holds files of an earlier run that this run replaces or "
                                 "deletes:\nVOB_1.vob\nVOB_1.mpg\nVOB_1.ac3\nVOB_2.vob\nVOB_2."
                                 "mpg\nand 3 more.\nDo you want to replace them?"});
  EXPECT_FALSE(convert->Running());
  EXPECT_TRUE(scripted.calls.empty());
  EXPECT_TRUE(LogLines().isEmpty());
  // Answering No must leave the contents as they were, not just the names, hence the comparison of
  // fingerprints from before and after Start.
  EXPECT_EQ(pipelinetest::Fingerprint(earlier), before);
}

TEST_F(ConvertWindow, TheWorkingFolderMustBeAbsoluteAndHaveRoom) {
  const std::string small = workDir / "small/", roomy = workDir / "roomy/";
  // Free space is decided by the folder's name alone: 10 MB under small and 1000000 MB anywhere
  // else. The 330 MB that the two clips need is thus missing in just one place, whatever the real
  // disk holds.
  convert->Run().FreeMegabytes = [&](const QString& folder) -> std::optional<std::int64_t> {
    return folder.startsWith(QString::fromStdString(small)) ? 10 : 1000000;
  };
  Put("/clips/a.avi", 300.0);
  Put("/clips/b.avi", 300.0);  // 600 s of DVD: 300 MB, 330 with the margin
  Prepare(1, true);

  // Start on a folder without room asks, and No starts nothing.
  convert->SetWorkingFolder(QString::fromStdString(small));
  prompter->messageAnswers.push_back(mrNo);
  convert->suiImageButton_StartClick();
  EXPECT_EQ(
      prompter->Texts(),
      std::vector<QString>{"No enough free hard disk space to work.\nDo you want to continue?"});
  EXPECT_FALSE(convert->Running());
  EXPECT_TRUE(scripted.calls.empty());

  // Browse, with the clips of that Start: a folder without room is refused
  // without a question.
  prompter->messages.clear();
  convert->SetWorkingFolder(QString::fromStdString(work));
  prompter->fileAnswers.push_back({QString::fromStdString(small)});
  convert->suiImageButton_BrowseClick();
  EXPECT_EQ(convert->suiEdit_WorkingFolder->text().toStdString(), work);
  EXPECT_TRUE(prompter->messages.empty());
  // The folder is picked without a trailing slash, and the edit box must show it with one, since
  // file names are appended directly to the working folder.
  prompter->fileAnswers.push_back({QString::fromStdString(workDir / "roomy")});
  convert->suiImageButton_BrowseClick();
  EXPECT_EQ(convert->suiEdit_WorkingFolder->text().toStdString(), roomy);

  // More than a disc holds is asked about by Start, and by Browse too.
  MyMovieImage.Clear();
  Put("/clips/long.avi", 9000.0);  // 4500 MB of DVD
  // Room is no longer the issue, as roomy reports 1000000 MB free. The 4500 MB for a single disc
  // is what raises the question now.
  prompter->messageAnswers.push_back(mrNo);
  convert->suiImageButton_StartClick();
  EXPECT_FALSE(convert->Running());
  prompter->messages.clear();
  prompter->fileAnswers.push_back({QString::fromStdString(workDir / "other")});
  prompter->messageAnswers.push_back(mrNo);
  convert->suiImageButton_BrowseClick();
  EXPECT_EQ(
      prompter->Texts(),
      std::vector<QString>{"Exceeding the disc media limite size.\nDo you want to continue?"});
  // After the No, the folder offered by Browse is dropped and the box still shows roomy.
  EXPECT_EQ(convert->suiEdit_WorkingFolder->text().toStdString(), roomy);

  // The oversized clip is still in the list, yet only the message about the folder appears. The
  // folder's form is therefore checked before any size, for an empty path and a relative one
  // alike.
  for (const char* folder : {"", "relative/folder/"}) {
    prompter->messages.clear();
    convert->SetWorkingFolder(folder);
    convert->suiImageButton_StartClick();
    EXPECT_EQ(prompter->Texts(), std::vector<QString>{"Please set the working folder."}) << folder;
    EXPECT_FALSE(convert->Running());
  }
  EXPECT_TRUE(scripted.calls.empty());
}

TEST_F(ConvertWindow, StopWhileEncodingEndsTheRunAndLeavesNothing) {
  // This run uses the real encoder, so the clip is 20 seconds long to leave time for the Stop to
  // arrive while it is still being encoded.
  const QString clip = Clip("long.avi", 20.0, 640, 360);
  Put(clip, 20.0, 640, 360);
  Prepare(1, false);
  convert->suiImageButton_StartClick();
  const RunState& run = convert->Run().State();
  // The wait also ends if the encoding does, so a clip that finishes too early or fails is caught
  // by the next line instead of running into the timeout.
  ASSERT_TRUE(WaitForEvents([&] { return run.EncoderInfo.Seconds > 0 || !run.Encoding; }));
  ASSERT_TRUE(run.Encoding) << "the clip is still being encoded";
  // The address is read before the Stop because it is the old window that must be gone afterwards.
  const HWND step = convert->Run().StepAddress();
  convert->suiImageButton_StopClick();
  EXPECT_EQ(prompter->Texts(), std::vector<QString>{"Sure to stop?"});
  EXPECT_FALSE(convert->Running());
  EXPECT_FALSE(run.Encoding);
  EXPECT_FALSE(IsWindow(step)) << "the encoder's address is gone with the run";
  // Workers are settled before the log is read, so a report that was still on its way would show
  // up as an extra line. Three lines are expected: the preparation, the conversion and the
  // termination.
  ASSERT_TRUE(SettleWorkers());
  EXPECT_EQ(LogLines().last(), "Process is terminated.");
  EXPECT_EQ(LogLines().size(), 3);
  EXPECT_TRUE(NamesIn(work).empty()) << "no stream of the stopped clip is left";
}

TEST_F(ConvertWindow, StopWhileMultiplexingLetsTheJobFinishSilently) {
  testsupport::TempDir sources, tools;
  const auto streams = SourceStreams(Disc::DVD, sources);
  Put("/clips/a.avi", 1.0);
  Put("/clips/b.avi", 1.0);
  Prepare(1, true);
  scripted.onRun = WriteStreams(streams);
  // The fake multiplexer waits at this gate, which keeps its job busy for as long as the test
  // needs and makes the Stop land in the middle of it.
  outsidetest::Gate gate(tools / "gate");
  ASSERT_TRUE(outsidetest::WriteFakeTool(tools.Path(), {"mplex", {}, 4096, "-o", gate.Path(), 0}));
  {
    outsidetest::PathScope path(tools.Path(), false);
    convert->suiImageButton_StartClick();
    // Muxing is the window's view, MuxBusy the worker's. Waiting for both makes sure that the job
    // has really begun when Stop is pressed.
    ASSERT_TRUE(WaitForEvents([&] {
      return convert->Run().State().Muxing && handleMovieThread && handleMovieThread->MuxBusy;
    }));
    convert->suiImageButton_StopClick();
    EXPECT_EQ(scripted.Count("Stop"), 0) << "the encoder is not running";
    EXPECT_EQ(LogLines().last(), "Process is terminated.");

    // A new run waits for the ended job, which still uses this run's files.
    prompter->messages.clear();
    convert->suiImageButton_StartClick();
    EXPECT_EQ(
        prompter->Texts(),
        std::vector<QString>{"The last job is still ending. Please start again in a moment."});
    EXPECT_FALSE(convert->Running());
    // The log is copied after the refused Start and before the gate opens, so anything the ended
    // job reports later would make the two differ.
    const QStringList stopped = LogLines();
    gate.Open();
    ASSERT_TRUE(SettleWorkers());
    EXPECT_EQ(LogLines(), stopped) << "no report of the ended job reaches the window";
    // The stopped clip's files can only be deleted once the job has let go of them, so this
    // happens some time after the Stop and has to be waited for.
    EXPECT_TRUE(WaitForEvents([&] { return !convert->Run().LeftoversPending(); }, 60000));
    EXPECT_TRUE(NamesIn(work).empty())
        << "the job finished the stopped clip's file after the Stop, and it went with its streams";
  }
  // With the old job gone and its files cleared, the same window must be able to convert both
  // clips from the beginning.
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(LogLines().last(), "Process finished.");
  EXPECT_EQ(NamesIn(work), (std::vector<std::string>{"VOB_1.vob", "VOB_2.vob"}));
}

TEST_F(ConvertWindow, CloseDuringARunEndsItOnce) {
  testsupport::TempDir sources, tools;
  const auto streams = SourceStreams(Disc::VCD, sources);
  struct Case {
    const char* what;
    bool encoding;  // else multiplexing
    std::vector<QString> questions;
  };
  // The order matters. The multiplexing case leaves its job held at the gate, and a Start while a
  // job is still ending is refused, so it has to come last for each way of closing.
  const Case cases[] = {{"encoding", true, {"Sure to close?"}}, {"multiplexing", false, {}}};
  // The Close button and the window system's close go the same way.
  const std::pair<const char*, std::function<void(TKR_Video_DVD_Convert_Process_Form&)>> closes[] =
      {{"Close button", [](auto& form) { form.suiImageButton1Click(); }},
       {"window system", [](auto& form) { form.close(); }}};
  outsidetest::PathScope path(tools.Path(), false);
  for (const auto& [how, closeWindow] : closes) {
    SCOPED_TRACE(how);
    // Each way of closing gets a gate of its own name, because the one from the pass before has
    // already been opened and would hold nothing.
    outsidetest::Gate gate(tools / (std::string("gate ") + how));
    ASSERT_TRUE(
        outsidetest::WriteFakeTool(tools.Path(), {"mplex", {}, 4096, "-o", gate.Path(), 0}));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      MyMovieImage.Clear();
      scripted.calls.clear();
      prompter->messages.clear();
      Put("/clips/a.avi", 1.0);
      Prepare(3, true);
      // Without a callback the scripted encoder reports nothing, so the run stays in its encoding
      // step until the window is closed.
      scripted.onRun = c.encoding ? nullptr : WriteStreams(streams);
      convert->show();
      convert->suiImageButton_StartClick();
      if (!c.encoding) {
        ASSERT_TRUE(WaitForEvents([&] { return handleMovieThread && handleMovieThread->MuxBusy; }));
      }
      closeWindow(*convert);
      // Closing asks only while a clip is being encoded; during multiplexing the run ends without
      // a question. In both cases the termination is logged exactly once.
      EXPECT_EQ(prompter->Texts(), c.questions);
      EXPECT_EQ(LogLines().count("Process is terminated."), 1);
      EXPECT_EQ(scripted.Count("Stop"), c.encoding ? 1 : 0);
      EXPECT_FALSE(convert->Running());
      EXPECT_FALSE(convert->isVisible());
      EXPECT_FALSE(convert->Timer->Enabled());
    }
    // The held job must end before the next way of closing starts its first run, which would
    // otherwise be turned away.
    gate.Open();
    ASSERT_TRUE(SettleWorkers());
  }
}

// Only disc type 1 ends the worker that was running before the convert window opens. With types 2
// and 3 the very same worker must still be there.
TEST_F(ConvertWindow, TheClipListsDvdRouteEndsAHeldWorkerAndTheOthersDoNot) {
  struct Case {
    int discType;
    bool ended;
  };
  for (const Case c : {Case{1, true}, Case{2, false}, Case{3, false}}) {
    SCOPED_TRACE("disc type " + std::to_string(c.discType));
    ASSERT_TRUE(form->InitSourceClips(false, c.discType));
    // The pointer serves only for comparison and is not followed, as for disc type 1 the worker
    // has ended by the time the convert window shows.
    const HandleMovieThread* held = &handleMovieThread.StartNew(0);
    // Hidden beforehand, so that finding the logo visible later proves that the route brought it
    // back.
    form->Image_Logo->hide();
    script.Expect("KR_Video_DVD_Setup_Source_Clips_Form", [&](TForm* f) {
      form->suiImageButton_Burn->click();
      if (f->isVisible()) f->Close();
    });
    script.Expect("KR_Video_DVD_Convert_Process_Form", [&](TForm* f) {
      if (c.ended) {
        EXPECT_FALSE(handleMovieThread);
        EXPECT_FALSE(form->Image_Logo->isHidden()) << "the logo shows where the preview was";
      } else {
        EXPECT_EQ(handleMovieThread.get(), held);
      }
      f->Close();
    });
    form->ShowModal();
    // Types 2 and 3 leave the worker alive, so it is joined here before the next pass starts a new
    // one.
    handleMovieThread.JoinAll();
  }
}

// Answers every question with Yes after the run has gone on meanwhile, as
// it does while a question is open.
class SlowAnswers : public testsupport::ScriptedPrompter {
 public:
  // Runs before the question is passed on to the scripted prompter, so the run has already changed
  // when the caller gets its answer. It may be left empty.
  std::function<void()> meanwhile;
  int Message(const MessageRequest& request) override {
    if (meanwhile) meanwhile();
    return ScriptedPrompter::Message(request);
  }
};

// Stop and Close look at the run again after the question. If it has ended by then, a Yes must not
// stop the encoder or add "Process is terminated." to a finished log.
TEST_F(ConvertWindow, ARunThatEndsWhileStopOrCloseAsksStaysFinished) {
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "Close" : "Stop");
    MyMovieImage.Clear();
    scripted.calls.clear();
    Put("/clips/a.avi", 1.0);
    Prepare(1, true);
    convert->show();
    convert->suiImageButton_StartClick();
    ASSERT_TRUE(convert->Run().State().Encoding);
    std::unique_ptr<Prompter> answers = std::make_unique<SlowAnswers>();
    // SetPrompter takes over the ownership, so this plain pointer is kept to reach the prompter.
    // It stays valid below because the second SetPrompter call hands the object back to answers
    // before its texts are read.
    auto* slow = static_cast<SlowAnswers*>(answers.get());
    // The clip ends; its streams are missing, so the run finishes at once.
    slow->meanwhile = [&] {
      PostMessage(convert->Run().StepAddress(), WM_ENCODER_DONE, 0, 888);
      pipelinetest::DrainEvents();
    };
    auto scriptedAnswers = SetPrompter(std::move(answers));
    if (close)
      convert->suiImageButton1Click();
    else
      convert->suiImageButton_StopClick();
    answers = SetPrompter(std::move(scriptedAnswers));
    EXPECT_EQ(slow->Texts().size(), 1u);
    EXPECT_EQ(LogLines().last(), "Process finished.");
    EXPECT_FALSE(LogLines().contains("Process is terminated."));
    EXPECT_EQ(scripted.Count("Stop"), 0);
    EXPECT_FALSE(convert->Running());
  }
}

TEST_F(ConvertWindow, ASourceThatTheRunWouldWriteOverIsRefusedAndLeftAlone) {
  // A Video CD converted first; then a DVD from its files in the same
  // working folder, whose video streams carry the same names.
  Put(Clip("a.avi"), 1.0);
  Put(Clip("b.avi"), 1.0);
  Prepare(3, false);
  ASSERT_TRUE(RunToEnd());
  // The run ends before its last job has let go of the files; the second
  // Start is to meet the clash, not that wait.
  ASSERT_TRUE(SettleWorkers());
  ASSERT_EQ(NamesIn(work), (std::vector<std::string>{"VOB_1.mpg", "VOB_2.mpg"}));
  // These two files are outputs of the first run and sources of the second. A DVD run would write
  // its video streams to the same names and destroy them while reading.
  const QStringList written = {QString::fromStdString(work + "VOB_1.mpg"),
                               QString::fromStdString(work + "VOB_2.mpg")};
  const std::string before = pipelinetest::Fingerprint(written);
  MyMovieImage.Clear();
  for (const char* name : {"VOB_1.mpg", "VOB_2.mpg"}) Put(QString::fromStdString(work + name), 1.0);
  Prepare(1, true);
  convert->Memo1->clear();
  prompter->messages.clear();
  convert->suiImageButton_StartClick();
  EXPECT_FALSE(convert->Running());
  // Both clips clash, but the refusal names only the first one.
  EXPECT_EQ(prompter->Texts(),
            std::vector<QString>{"The clip VOB_1.mpg (" + QString::fromStdString(work) +
                                 "VOB_1.mpg) has the name of a file that this run writes in the "
                                 "working folder " +
                                 QString::fromStdString(work) +
                                 ".\nPlease choose another working folder, or rename the clip's "
                                 "file."});
  EXPECT_TRUE(scripted.calls.empty()) << "nothing was encoded";
  EXPECT_TRUE(LogLines().isEmpty());
  EXPECT_EQ(NamesIn(work), (std::vector<std::string>{"VOB_1.mpg", "VOB_2.mpg"}));
  EXPECT_EQ(pipelinetest::Fingerprint(written), before);
}

TEST_F(ConvertWindow, AWorkingFolderThatCannotBeWrittenIsRefusedAndNotKept) {
  Put("/clips/a.avi", 1.0);
  const std::string file = workDir / "a file";
  ASSERT_TRUE(testsupport::WriteFile(file, "x"));
  // Two paths that cannot be created: one leads through an ordinary file, the other lies in /proc,
  // where Linux lets no program make folders.
  for (const QString& folder :
       {QString::fromStdString(file) + "/work/", QString("/proc/lumora work/")}) {
    SCOPED_TRACE(folder.toStdString());
    Prepare(1, true);
    const QString text =
        "Can not write to the working folder " + folder + ".\nPlease choose another folder.";
    // The stored setting is read before the refused Start and compared after it, so a folder that
    // cannot be used does not come back the next time.
    const QString kept = TIniFile(ConfigIniPath()).ReadString("Config", "Working Folder", "");
    convert->SetWorkingFolder(folder);
    prompter->messages.clear();
    convert->suiImageButton_StartClick();
    EXPECT_FALSE(convert->Running());
    EXPECT_EQ(prompter->Texts(), std::vector<QString>{text});
    EXPECT_EQ(TIniFile(ConfigIniPath()).ReadString("Config", "Working Folder", ""), kept);
    EXPECT_TRUE(scripted.calls.empty());

    convert->SetWorkingFolder(QString::fromStdString(work));
    prompter->messages.clear();
    // Browse must refuse the same folder with the same text and leave the earlier one in the box.
    prompter->fileAnswers.push_back({folder});
    convert->suiImageButton_BrowseClick();
    EXPECT_EQ(prompter->Texts(), std::vector<QString>{text});
    EXPECT_EQ(convert->suiEdit_WorkingFolder->text().toStdString(), work);
  }
}

TEST_F(ConvertWindow, TheEncodersReasonIsLoggedWithTheClipsName) {
  struct Case {
    const char* what;
    std::function<void(ConvertWindow&)> arrange;
    QString line;
  };
  // Both cases use the real encoder. The first fails on opening its source, the second on creating
  // an output, and each reason must reach the log behind the clip's name.
  const Case cases[] = {
      {"a source that cannot be opened",
       [](ConvertWindow& t) { t.Put(t.NotMedia("broken.avi"), 1.0); },
       "Can not convert broken.avi: the file cannot be opened"},
      {"a stream that cannot be created",
       [](ConvertWindow& t) {
         t.Put(t.Clip("a.avi"), 1.0);
         // A folder stands where the clip's audio stream is to be written.
         fs::create_directories(t.work + "VOB_1.ac3/inside");
       },
       "Can not convert a.avi: cannot create " + QString::fromStdString(work) +
           "VOB_1.ac3: Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MyMovieImage.Clear();
    // The folder that blocks the audio stream would outlast its case, so the working folder is
    // emptied. It is made again at once because arrange runs before Prepare.
    fs::remove_all(work);
    ForceDirectories(work);
    c.arrange(*this);
    Prepare(1, false);
    convert->Memo1->clear();
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(LogLines(), (QStringList{"Data preparation. >>>",
                                       "Convert " + MyMovieImage[0]->ClipName + " >>> VOB_1.vob",
                                       c.line, "Process is terminated."}));
  }
}

}  // namespace
