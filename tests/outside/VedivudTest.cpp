// Vedivud.dll: the mplex-style command line, real multiplexing for every disc
// type checked by the disc tools, progress while it runs, and failures that
// leave nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <future>

#include "outside/vedivud/MplexCommand.h"
#include "outside/vedivud/Vedivud.h"
#include "platform/win32/FileSystem.h"
#include "tests/outside/OutsideFixtures.h"

using namespace outsidetest;
using testsupport::TempDir;

namespace {

// The command line exactly as the multiplex worker builds it: nine
// arguments for DVD, the first seven for SVCD and VCD, paths in zeroed
// 256-byte buffers.
class WorkerCommand {
 public:
  // The disc type picks the value for -f: "8" for DVD, "4" for SVCD and "1" for VCD.
  WorkerCommand(Disc disc, const std::string& output, const Streams& streams)
      : format_(disc == Disc::DVD    ? "8"
                : disc == Disc::SVCD ? "4"
                                     : "1"),
        output_(output),
        video_(streams.video),
        audio_(streams.audio) {
    // These pointers lead into the object's own strings and buffers, so the array is filled in the
    // body, once all of them exist. A copy of the object would still point into the one it was
    // copied from.
    argv_ = {program_.data(), f_.data(),   format_.data(),       o_.data(),     output_.data,
             video_.data,     audio_.data, offsetOption_.data(), offset_.data()};
    // Counting only seven leaves "-O" and "0" out for SVCD and VCD, although their pointers stay
    // in the array.
    argc_ = disc == Disc::DVD ? 9 : 7;
  }
  int Run(MPlexProc mplex) { return mplex(argc_, argv_.data()); }
  char** Argv() { return argv_.data(); }
  int Argc() const { return argc_; }

 private:
  std::string program_ = "LumoraDVDAuthor.exe", f_ = "-f", format_, o_ = "-o";
  std::string offsetOption_ = "-O", offset_ = "0";
  Buffer<256> output_, video_, audio_;
  // There is room for nine pointers and no closing null, so the callee has to go by argc and must
  // not look for an end mark.
  std::array<char*, 9> argv_{};
  int argc_ = 0;
};

// The module is declared first because members are initialised in that order and both entry points
// are looked up through it.
struct Library {
  LoadedLibrary module = LoadOutside("Vedivud.dll");
  MPlexProc mplex = module.Proc<MPlexProc>("MPlex");
  MUXGetPositionProc position = module.Proc<MUXGetPositionProc>("MUXGetPosition");
};

// The first run adds the VOB as a title, the second writes the disc's table of contents with -T.
// The second is not tried when the first fails, and the title's VOB must exist afterwards as well.
bool DvdAuthorAccepts(const std::string& vob, const std::string& folder) {
  // dvdauthor takes the video standard from this environment variable when neither an option nor a
  // description names it.
  const std::vector<std::string> pal = {"VIDEO_FORMAT=PAL"};
  return RunProgram("dvdauthor", {"-o", folder, "-t", vob}, pal).status == 0 &&
         RunProgram("dvdauthor", {"-o", folder, "-T"}, pal).status == 0 &&
         FileExists(folder + "/VIDEO_TS/VTS_01_1.VOB");
}

// Call it for SVCD or VCD only, since any type other than SVCD is built as "vcd2". A missing image
// counts as zero bytes and so fails like an empty one.
bool VcdImagerAccepts(Disc disc, const std::string& mpg, const std::string& folder) {
  const std::string type = disc == Disc::SVCD ? "svcd" : "vcd2";
  return RunProgram("vcdimager",
                    {"-t", type, "-c", folder + "/image.cue", "-b", folder + "/image.bin", mpg})
                 .status == 0 &&
         FileSize(folder + "/image.bin").value_or(0) > 0;
}

}  // namespace

TEST(MplexCommand, ReadsTheWorkersCommandLinesAndRefusesOthers) {
  // For a command that is not usable, only the refusal is checked and the remaining fields are
  // left empty.
  struct Case {
    std::vector<std::string> args;
    bool usable;
    std::string format, offset, output;
    std::vector<std::string> inputs;
  };
  // The first two rows are the worker's nine and seven arguments. Without -O the offset stays
  // empty and does not become "0", as the second and third rows show. Each refused row has one
  // thing wrong, named beside it.
  const std::vector<Case> cases = {
      {{"x.exe", "-f", "8", "-o", "/w/a.vob", "/w/a.mpg", "/w/a.ac3", "-O", "0"},
       true,
       "8",
       "0",
       "/w/a.vob",
       {"/w/a.mpg", "/w/a.ac3"}},
      {{"x.exe", "-f", "4", "-o", "/w/a b.mpg", "/w/v.mpg", "/w/a.mpa"},
       true,
       "4",
       "",
       "/w/a b.mpg",
       {"/w/v.mpg", "/w/a.mpa"}},
      {{"x.exe", "-f", "1", "-o", "/w/o.mpg", "/w/v.mpg"}, true, "1", "", "/w/o.mpg", {"/w/v.mpg"}},
      {{"x.exe", "-f", "8", "-o", "/w/o.vob"}, false, "", "", "", {}},            // no input
      {{"x.exe", "-f", "8", "/w/v.mpg", "/w/a.ac3"}, false, "", "", "", {}},      // no output
      {{"x.exe", "-f", "dvd", "-o", "/w/o", "/w/v"}, false, "", "", "", {}},      // format
      {{"x.exe", "-f", "8", "-o", "/w/o", "/w/v", "-O"}, false, "", "", "", {}},  // no value
      {{"x.exe", "-f", "8", "-r", "900", "-o", "/w/o", "/w/v"}, false, "", "", "", {}},  // unknown
  };
  for (const Case& c : cases) {
    // The pointers borrow from the strings in c.args, which outlive the parse.
    std::vector<const char*> argv;
    for (const std::string& arg : c.args) argv.push_back(arg.c_str());
    const auto command = vedivud::ParseMplexCommand(static_cast<int>(argv.size()), argv.data());
    ASSERT_EQ(command.has_value(), c.usable) << c.args.size() << " arguments, " << c.args[2];
    if (!command) continue;
    EXPECT_EQ(command->format, c.format);
    EXPECT_EQ(command->syncOffset, c.offset);
    EXPECT_EQ(command->output, c.output);
    EXPECT_EQ(command->inputs, c.inputs);
  }
  // A path that fills its whole buffer without a NUL is refused unread.
  std::array<char, 256> full;
  full.fill('a');
  // Apart from the output path this is a usable command with one input, so only the missing NUL
  // can cause the refusal.
  const char* argv[] = {"x.exe", "-f", "8", "-o", full.data(), "/w/v"};
  EXPECT_FALSE(vedivud::ParseMplexCommand(6, argv).has_value());
}

TEST(MPlex, MultiplexesEveryDiscTypeIntoStreamsTheDiscToolsAccept) {
  Library library;
  ASSERT_TRUE(library.mplex && library.position);
  TempDir temp;
  // The spaces and double quotes in the path show whether it reaches the multiplexer as one
  // argument.
  const std::string folder = temp / (kAwkwardName + " \"clips\"/");
  ASSERT_TRUE(ForceDirectories(folder));
  for (Disc disc : {Disc::DVD, Disc::SVCD, Disc::VCD}) {
    SCOPED_TRACE(static_cast<int>(disc));
    const auto streams = MakeStreams(disc, folder, "Clip_1");
    ASSERT_TRUE(streams);
    const std::string output = folder + (disc == Disc::DVD ? "Film 50% \"1\".vob" : "Film_1.mpg");
    // The listing is taken once the streams exist and before the run, so any temporary or log file
    // left by MPlex shows up as an extra name.
    const std::vector<std::string> before = NamesIn(folder);

    WorkerCommand command(disc, output, *streams);
    EXPECT_EQ(command.Run(library.mplex), 0);
    EXPECT_EQ(library.position(), 100);

    std::vector<std::string> expected = before;
    expected.push_back(std::filesystem::path(output).filename().string());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(NamesIn(folder), expected);  // the output and nothing else
    const std::vector<std::string> expectedCodecs =
        disc == Disc::DVD    ? std::vector<std::string>{"ac3", "mpeg2video"}
        : disc == Disc::SVCD ? std::vector<std::string>{"mp2", "mpeg2video"}
                             : std::vector<std::string>{"mp2", "mpeg1video"};
    EXPECT_TRUE(HasCodecs(output, expectedCodecs)) << testing::PrintToString(StreamCodecs(output));
    // The disc tools write into a folder of their own, which keeps their files out of the listing
    // above.
    TempDir check;
    if (disc == Disc::DVD)
      EXPECT_TRUE(DvdAuthorAccepts(output, check.Path()));
    else
      EXPECT_TRUE(VcdImagerAccepts(disc, output, check.Path()));
    // SVCD and VCD share the output name Film_1.mpg, and the streams are made under one stem for
    // all three types, so each round clears its files for the next.
    std::filesystem::remove(output);
    std::filesystem::remove(streams->video);
    std::filesystem::remove(streams->audio);
  }
}

TEST(MPlex, PositionMovesWhileTheMultiplexerRuns) {
  Library library;
  TempDir temp, tools;
  const auto streams = MakeStreams(Disc::DVD, temp.Path(), "clip");
  ASSERT_TRUE(streams);
  const std::size_t inputBytes =
      FileSize(streams->video).value_or(0) + FileSize(streams->audio).value_or(0);
  // A multiplexer that has written half of the program stream and waits.
  Gate gate(tools / "gate");
  // The position is expected to follow the bytes written against the bytes read: half of the input
  // size gives about 50, and the wait below accepts 40 to 60.
  ASSERT_TRUE(WriteFakeTool(tools.Path(), {"mplex", {}, inputBytes / 2, "-o", gate.Path(), 0}));
  PathScope path(tools.Path(), false);

  WorkerCommand command(Disc::DVD, temp / "out.vob", *streams);
  // The call blocks until the multiplexer ends, so it needs its own thread. It borrows command and
  // library by reference; both are declared before run and therefore outlive it, as the future's
  // destructor waits for the call.
  auto run = std::async(std::launch::async, [&] { return command.Run(library.mplex); });
  // Until the call starts, the position is still the last run's.
  EXPECT_TRUE(WaitFor([&] {
    const int position = library.position();
    return position >= 40 && position <= 60;
  }));
  // This is reached even when the wait above fails, because that check is an EXPECT. Returning
  // early would leave the fake tool at the closed gate while the destructor of run waits for it.
  gate.Open();
  EXPECT_EQ(run.get(), 0);
  EXPECT_EQ(library.position(), 100);
}

TEST(MPlex, FailuresReportOneAndLeaveNoOutput) {
  Library library;
  TempDir temp, tools, empty;
  const std::string folder = temp / (kAwkwardName + "/");
  ASSERT_TRUE(ForceDirectories(folder));
  auto streams = MakeStreams(Disc::DVD, folder, "clip");
  ASSERT_TRUE(streams);
  // A single repeated byte can hold no MPEG start code, so the real multiplexer finds no video
  // stream in this file.
  ASSERT_TRUE(testsupport::WriteFile(folder + "junk.m2v", std::string(50000, '\x5a')));
  // This tool writes 70000 bytes of output before it exits with status 1, which leaves a partial
  // file for MPlex to remove.
  ASSERT_TRUE(WriteFakeTool(tools.Path(), {"mplex", {"**ERROR: broken"}, 70000, "-o", "", 1}));
  struct Case {
    const char* what;
    std::string video;
    std::string toolFolder;  // PATH is only this folder when set
  };
  const std::vector<Case> cases = {
      {"missing tool", streams->video, empty.Path()},
      {"tool fails on a broken stream", folder + "junk.m2v", ""},
      {"tool fails after writing", streams->video, tools.Path()},
      {"missing input", folder + "gone.m2v", ""},
  };
  for (const Case& c : cases) {
    // The audio stream is good in each row, so the failure comes from the video path or from the
    // tool.
    WorkerCommand command(Disc::DVD, folder + "out.vob", {c.video, streams->audio});
    ExpectCleanFailure(c.what, c.toolFolder, folder, 1, [&] { return command.Run(library.mplex); });
  }
}
