// The pipeline's worker: multiplex jobs for every disc type through the real
// multiplexer, the command line it hands the library, failures that keep the
// streams, authoring jobs through the real spumux and dvdauthor, progress
// while a job runs, and workers asked to end mid-job or while idle.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "pipeline/HandleMovieThread.h"
#include "platform/win32/FileSystem.h"
#include "tests/outside/DvdDescriptions.h"
#include "tests/outside/OutsideFixtures.h"
#include "tests/pipeline/PipelineFixtures.h"

using namespace outsidetest;
using pipelinetest::MessageLog;
using pipelinetest::ReplaceLibrary;
using pipelinetest::WaitForEvents;
using testsupport::TempDir;

namespace {

namespace fs = std::filesystem;

// Puts a library without entry points in place of the outside library.
bool MakeMissing(const std::string& programFolder, const std::string& library) {
  return ReplaceLibrary(programFolder, library, LUMORA_BARE_LIBRARY);
}

::DiscType DiscOf(Disc disc) {
  // The leading :: picks the pipeline's own DiscType; the test's Disc is mapped here by name, so
  // the two enums need not share an order.
  return disc == Disc::DVD ? DiscType::Dvd : disc == Disc::SVCD ? DiscType::Svcd : DiscType::Vcd;
}
// Appears only in the trace text; the job itself carries the value from DiscOf.
int DiscCode(Disc disc) { return disc == Disc::DVD ? 1 : disc == Disc::SVCD ? 2 : 3; }
// SVCD and VCD share one output name, so a test that runs both in the same folder must clear the
// first result away.
std::string OutputName(Disc disc) { return disc == Disc::DVD ? "VOB_1.vob" : "VOB_1.mpg"; }

// A program folder, a working folder with a blank and non-Latin letters in
// its name, the worker's window and the holder, whose workers are all joined
// when the test ends.
class Worker : public ::testing::Test {
 protected:
  // Runs while window and the temporary folders still exist, so joining here means that no worker
  // outlives the things its job refers to. The variable is unset after the join, when no job can
  // be reading it, and does not reach the next test.
  void TearDown() override {
    handleMovieThread.JoinAll();
    ::unsetenv("LUMORA_FAKE_MPLEX");
  }
  // Starts a worker for the window with a multiplex job.
  HandleMovieThread& Mux(Disc disc, const Streams& streams) {
    // The returned reference is read only while the holder still has that worker; no test touches
    // it after EndHeld or after starting the next one.
    return handleMovieThread.StartNew(
        window.Handle(),
        MuxJob{DiscOf(disc), QString::fromStdString(work + OutputName(disc)),
               QString::fromStdString(streams.video), QString::fromStdString(streams.audio)});
  }
  // Looks through the whole log, so messages must be cleared before another job is started;
  // otherwise the report of the previous job satisfies the wait at once.
  bool Reported(UINT msg) {
    return WaitForEvents([&] { return !window.Of(msg).empty(); });
  }

  testsupport::TempProgramFolder program;
  TempDir temp;
  // Built from temp, so it has to stay declared below it. The blank and the non-Latin letters put
  // every path of a job to the test.
  std::string work = temp / (kAwkwardName + " work/");
  TempDir tools;
  MessageLog window;
  Worker() { ForceDirectories(work); }
};

TEST_F(Worker, MultiplexesEveryDiscTypeAndDeletesTheStreamsAfterwards) {
  for (Disc disc : {Disc::DVD, Disc::SVCD, Disc::VCD}) {
    SCOPED_TRACE(OutputName(disc) + " of disc type " + std::to_string(DiscCode(disc)));
    // Without this, messages[0] below would still be the report of the previous disc type.
    window.messages.clear();
    const auto streams = MakeStreams(disc, work, "VOB_1");
    ASSERT_TRUE(streams);
    HandleMovieThread& worker = Mux(disc, *streams);
    ASSERT_TRUE(Reported(WM_MUX_DONE));
    EXPECT_EQ(window.messages[0].WParam, 1u);
    // LParam is the number of command line arguments: program name, -f, format, -o, output and two
    // streams make 7, and DVD adds "-O" and "0" for 9.
    EXPECT_EQ(window.messages[0].LParam, disc == Disc::DVD ? 9 : 7);
    EXPECT_FALSE(worker.MuxBusy);
    EXPECT_EQ(worker.JobCode, JOB_IDLE);
    EXPECT_TRUE(worker.FailureReason().isEmpty()) << worker.FailureReason().toStdString();
    const std::string output = work + OutputName(disc);
    EXPECT_TRUE(HasCodecs(output, disc == Disc::DVD ? std::vector<std::string>{"ac3", "mpeg2video"}
                                  : disc == Disc::SVCD
                                      ? std::vector<std::string>{"mp2", "mpeg2video"}
                                      : std::vector<std::string>{"mp2", "mpeg1video"}))
        << testing::PrintToString(StreamCodecs(output));
    // The output being the only name left proves that both streams were deleted.
    EXPECT_EQ(NamesIn(work), std::vector<std::string>{OutputName(disc)});
    // Each pass expects an otherwise empty folder: a left VOB_1.vob would spoil the SVCD listing,
    // and the SVCD's VOB_1.mpg would stand at the VCD's output name.
    fs::remove(output);
  }
}

TEST_F(Worker, HandsTheMultiplexerItsCommandLineAndSurvivesARaise) {
  // The fake library takes its orders from LUMORA_FAKE_MPLEX: "record:" with a path writes the
  // arguments down, "raise" makes the call fail.
  ASSERT_TRUE(ReplaceLibrary(program.Path(), "Vedivud.dll", LUMORA_FAKE_VEDIVUD));
  const std::string record = temp / "argv.txt";
  ::setenv("LUMORA_FAKE_MPLEX", ("record:" + record).c_str(), 1);
  for (Disc disc : {Disc::DVD, Disc::SVCD, Disc::VCD}) {
    window.messages.clear();
    // The streams are written anew in every pass because a successful job deletes them. One letter
    // is enough, since the fake does not multiplex.
    const Streams streams{work + "v.mpg", work + "a.ac3"};
    ASSERT_TRUE(testsupport::WriteFile(streams.video, "v") &&
                testsupport::WriteFile(streams.audio, "a"));
    Mux(disc, streams);
    ASSERT_TRUE(Reported(WM_MUX_DONE));
    const std::string format = disc == Disc::DVD ? "8" : disc == Disc::SVCD ? "4" : "1";
    std::vector<std::string> expected = {"LumoraDVDAuthor.exe",   "-f",          format,       "-o",
                                         work + OutputName(disc), streams.video, streams.audio};
    if (disc == Disc::DVD) expected.insert(expected.end(), {"-O", "0"});
    // The record holds the argument count and then one argument per line. As the working folder's
    // name contains a blank, a path split at blanks would change both the count and the lines. For
    // DVD the first line is 9, followed by nine arguments.
    std::string lines = std::to_string(expected.size()) + "\n";
    for (const std::string& arg : expected) lines += arg + "\n";
    EXPECT_EQ(testsupport::ReadFile(record), lines);
    EXPECT_EQ(window.messages[0].WParam, 1u);
    EXPECT_EQ(window.messages[0].LParam, static_cast<LPARAM>(expected.size()));
    EXPECT_FALSE(FileExists(streams.video) || FileExists(streams.audio));
  }

  // A raise inside the library must end in an ordinary report: WParam and LParam are both 0, the
  // worker is no longer busy and the streams are kept. A missing library differs from this by
  // still giving the argument count in LParam.
  window.messages.clear();
  ::setenv("LUMORA_FAKE_MPLEX", "raise", 1);
  const Streams streams{work + "v.mpg", work + "a.ac3"};
  ASSERT_TRUE(testsupport::WriteFile(streams.video, "v") &&
              testsupport::WriteFile(streams.audio, "a"));
  HandleMovieThread& worker = Mux(Disc::DVD, streams);
  ASSERT_TRUE(Reported(WM_MUX_DONE));
  EXPECT_EQ(window.messages[0].WParam, 0u);
  EXPECT_EQ(window.messages[0].LParam, 0);
  EXPECT_FALSE(worker.MuxBusy);
  EXPECT_TRUE(FileExists(streams.video) && FileExists(streams.audio));
}

TEST_F(Worker, AMissingLibraryOrAFailingMultiplexerKeepsTheStreams) {
  const auto streams = MakeStreams(Disc::SVCD, work, "VOB_1");
  ASSERT_TRUE(streams);
  ASSERT_TRUE(
      WriteFakeTool(tools.Path(), {"mplex", {"**ERROR: [mplex] no video stream"}, 0, "", "", 1}));
  {
    // Confined to the block, so that the fake mplex is off the search path before the runs with
    // the missing library.
    PathScope path(tools.Path(), false);
    HandleMovieThread& worker = Mux(Disc::SVCD, *streams);
    ASSERT_TRUE(Reported(WM_MUX_DONE));
    // A multiplexer that fails still reports 1 with its argument count, just as a successful one
    // does. What tells the two apart is FailureReason, which is empty after success, and the
    // streams that remain.
    EXPECT_EQ(window.messages[0].WParam, 1u);
    EXPECT_EQ(window.messages[0].LParam, 7);
    EXPECT_EQ(worker.FailureReason(), "**ERROR: [mplex] no video stream");
  }
  // Two names mean that the streams are there and no partial output is. The same list is compared
  // again at the end, to show that the runs without a library add and delete nothing.
  const std::vector<std::string> kept = NamesIn(work);
  EXPECT_EQ(kept.size(), 2u);
  EXPECT_TRUE(FileExists(streams->video) && FileExists(streams->audio));

  // Takes over from the fixture's program folder for the jobs that follow, so the library is
  // missing only there.
  testsupport::TempProgramFolder withoutMultiplexer;
  ASSERT_TRUE(MakeMissing(withoutMultiplexer.Path(), "Vedivud.dll"));
  // One pair of streams serves both passes, because a job that fails leaves them in place.
  for (Disc disc : {Disc::DVD, Disc::SVCD}) {
    window.messages.clear();
    Mux(disc, *streams);
    ASSERT_TRUE(Reported(WM_MUX_DONE));
    EXPECT_EQ(window.messages[0].WParam, 0u);
    EXPECT_EQ(window.messages[0].LParam, disc == Disc::DVD ? 9 : 7);
  }
  EXPECT_EQ(NamesIn(work), kept);
}

TEST_F(Worker, ProgressMovesAndAWorkerAskedToEndFinishesItsJobFirst) {
  const auto streams = MakeStreams(Disc::DVD, work, "VOB_1");
  ASSERT_TRUE(streams);
  const std::uint64_t inputs = *FileSize(streams->video) + *FileSize(streams->audio);
  // Holds the fake multiplexer in the middle of its job until it is opened, so the checks in
  // between do not race with the job's end.
  Gate gate(tools / "gate");
  // The fake writes half as many bytes as both inputs hold, for example 500000 for inputs of
  // 1000000, which keeps the position above 0 and below 100 while the gate is shut.
  ASSERT_TRUE(WriteFakeTool(tools.Path(), {"mplex", {}, inputs / 2, "-o", gate.Path(), 0}));
  PathScope path(tools.Path(), false);

  HandleMovieThread& worker = Mux(Disc::DVD, *streams);
  EXPECT_FALSE(worker.MuxPosition()) << "no position before the job runs";
  ASSERT_TRUE(WaitForEvents([&] { return worker.MuxPosition().value_or(0) > 0; }));
  EXPECT_TRUE(worker.MuxBusy);
  EXPECT_LT(*worker.MuxPosition(), 100);
  // Ending the worker frees the holder's slot without waiting for the job. Both checks below must
  // come before the gate opens, while the job is certain to be running.
  handleMovieThread.EndHeld();
  EXPECT_FALSE(handleMovieThread) << "the holder's slot is free at once";
  EXPECT_TRUE(handleMovieThread.JobsRunning()) << "the ended worker's job still runs";
  gate.Open();
  ASSERT_TRUE(Reported(WM_MUX_DONE)) << "the job ends and reports before the worker ends";
  EXPECT_EQ(window.messages[0].WParam, 1u);
  // Waited for rather than checked directly, because the report can arrive before the worker
  // itself has ended.
  EXPECT_TRUE(WaitForEvents([] { return !handleMovieThread.JobsRunning(); }));
  EXPECT_EQ(NamesIn(work), std::vector<std::string>{"VOB_1.vob"});
}

TEST_F(Worker, AWorkerEndedSilentlyOrWhileIdleReportsNothing) {
  const auto streams = MakeStreams(Disc::VCD, work, "VOB_1");
  ASSERT_TRUE(streams);
  Gate gate(tools / "gate");
  ASSERT_TRUE(WriteFakeTool(tools.Path(), {"mplex", {}, 1000, "-o", gate.Path(), 0}));
  PathScope path(tools.Path(), false);

  HandleMovieThread& worker = Mux(Disc::VCD, *streams);
  // Makes sure the worker has taken up its job; one ended earlier would be a different case from
  // ending it in the middle.
  ASSERT_TRUE(WaitForEvents([&] { return bool(worker.MuxBusy); }));
  // With true the report is suppressed but the job is not: its output is still expected below.
  handleMovieThread.EndHeld(true);
  // Has to come before JoinAll, which would otherwise wait for a job that is itself waiting at the
  // gate.
  gate.Open();
  handleMovieThread.JoinAll();
  // Delivers whatever is still queued for the window; without it an empty log would prove nothing.
  pipelinetest::DrainEvents();
  EXPECT_TRUE(window.messages.empty());
  EXPECT_EQ(NamesIn(work), std::vector<std::string>{"VOB_1.mpg"}) << "the job still finished";

  // Started without a job, so the worker is idle and ending it has nothing to finish or report.
  handleMovieThread.StartNew(window.Handle());
  EXPECT_FALSE(handleMovieThread.JobsRunning());
  handleMovieThread.EndHeld();
  handleMovieThread.JoinAll();
  pipelinetest::DrainEvents();
  EXPECT_TRUE(window.messages.empty());
}

// RES/ of the program folder with a menu description and its images, and a
// title and menu still in the working folder.
class AuthorWorker : public Worker {
 protected:
  // The one-second title is made once here and is the clip of every Author.xml in these tests.
  void SetUp() override {
    ASSERT_TRUE(ForceDirectories(res));
    const auto clip = MakeProgramStream(Disc::DVD, work, "VOB_1", 1.0);
    ASSERT_TRUE(clip);
    vob = *clip;
  }
  // Reads dest at the time of the call, so a test may point it elsewhere between jobs. The job is
  // not given the path of Author.xml, which must be in the program folder's RES/ beforehand.
  HandleMovieThread& Author(bool spumux, const std::string& menu = "") {
    return handleMovieThread.StartNew(
        window.Handle(), AuthorJob{QString::fromStdString(menu), spumux,
                                   QString::fromStdString(work), QString::fromStdString(dest)});
  }

  std::string res = program.Path() + "RES/";
  // Has no closing slash, unlike work and res, so the paths below add one.
  std::string dest = work + "DVD_DISC";
  std::string vob;
};

TEST_F(AuthorWorker, BuildsTheDvdFolderWithAndWithoutAMainMenu) {
  ASSERT_TRUE(testsupport::WriteFile(res + "Author.xml", AuthorXml(dest, {{vob}})));
  // No menu is asked for in this job, yet a leftover of this name must be gone afterwards.
  ASSERT_TRUE(testsupport::WriteFile(work + "TitleSub.vob", "stale"));
  HandleMovieThread& plain = Author(false);
  ASSERT_TRUE(Reported(WM_AUTHOR_DONE));
  EXPECT_EQ(window.messages[0].WParam, 1u);
  EXPECT_EQ(window.messages[0].LParam, 0);
  EXPECT_FALSE(plain.VobMegabytes()) << "no counter once the job has ended";
  EXPECT_TRUE(FileExists(dest + "/VIDEO_TS/VIDEO_TS.IFO"));
  EXPECT_FALSE(FileExists(work + "TitleSub.vob")) << "deleted before the job";

  window.messages.clear();
  // The first disc already fills the old folder. AuthorXml and the job both take dest, so it is
  // changed before either is made.
  dest = work + "DVD_DISC_1";
  ASSERT_TRUE(MakeProgramStream(Disc::DVD, work, "Title", 0.5));
  ASSERT_TRUE(WriteSubpictureImages(res));
  ASSERT_TRUE(testsupport::WriteFile(res + "Menu_P.xml", MenuDescription(res)));
  ASSERT_TRUE(testsupport::WriteFile(res + "Author.xml", AuthorXml(dest, {{vob}}, work)));
  Author(true, res + "Menu_P.xml");
  ASSERT_TRUE(Reported(WM_AUTHOR_DONE));
  EXPECT_EQ(window.messages[0].WParam, 1u);
  for (const char* file : {"VIDEO_TS.IFO", "VIDEO_TS.VOB", "VTS_01_0.VOB", "VTS_01_1.VOB"})
    EXPECT_TRUE(FileExists(dest + "/VIDEO_TS/" + file)) << file;
  EXPECT_FALSE(FileExists(work + "TitleSub.vob")) << "deleted after the job";
  EXPECT_TRUE(FileExists(work + "Title.vob"));
}

TEST_F(AuthorWorker, CountsMegabytesWhileDvdauthorRunsAndReportsAFailure) {
  ASSERT_TRUE(testsupport::WriteFile(res + "Author.xml", AuthorXml(dest, {{vob}})));
  // Keeps the fake dvdauthor alive after its lines are printed; the counter is empty once a job
  // ends, so 5 could be missed without it.
  Gate gate(tools / "gate");
  ASSERT_TRUE(WriteFakeTool(
      tools.Path(),
      {"dvdauthor", {"STAT: VOBU 7 at 5MB, 1 PGCs", "ERR: no space"}, 0, "", gate.Path(), 1}));
  {
    PathScope path(tools.Path(), false);
    HandleMovieThread& worker = Author(false);
    // The count is the figure before "MB" in the status line, 5, not the VOBU number 7.
    ASSERT_TRUE(WaitForEvents([&] { return worker.VobMegabytes().value_or(0) == 5; }));
    gate.Open();
    ASSERT_TRUE(Reported(WM_AUTHOR_DONE));
    EXPECT_EQ(window.messages[0].WParam, 0u);
    EXPECT_EQ(worker.FailureReason(), "ERR: no space");
    EXPECT_FALSE(worker.VobMegabytes());
  }
  EXPECT_FALSE(fs::exists(dest));

  window.messages.clear();
  // The new folder becomes the program folder, so it needs its own RES/Author.xml; with that
  // present, the missing library is what makes the job fail.
  testsupport::TempProgramFolder withoutAuthoring;
  ASSERT_TRUE(ForceDirectories(withoutAuthoring.Path() + "RES/"));
  ASSERT_TRUE(
      testsupport::WriteFile(withoutAuthoring.Path() + "RES/Author.xml", AuthorXml(dest, {{vob}})));
  ASSERT_TRUE(MakeMissing(withoutAuthoring.Path(), "dvdauthor.dll"));
  Author(false);
  ASSERT_TRUE(Reported(WM_AUTHOR_DONE));
  EXPECT_EQ(window.messages[0].WParam, 0u);
  EXPECT_FALSE(fs::exists(dest));
}

}  // namespace
