// dvdauthor.dll on the real tools: SubRip subtitles and menu buttons added by
// spumux_main, DVD folders built by author_main from descriptions in the form
// the program writes, counters that move, and failures that leave nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>

#include "outside/dvdauthor/DvdAuthor.h"
#include "platform/win32/FileSystem.h"
#include "tests/outside/DvdDescriptions.h"
#include "tests/outside/OutsideFixtures.h"

using namespace outsidetest;
using testsupport::TempDir;

namespace {

struct Library {
  // Members are initialised in the order they are declared, so the module has to come before the
  // pointers looked up in it. It also has to stay loaded for as long as they are called.
  LoadedLibrary module = LoadOutside("dvdauthor.dll");
  spumux_main_proc spumux = module.Proc<spumux_main_proc>("spumux_main");
  author_main_proc author = module.Proc<author_main_proc>("author_main");
  getVOBsMB_proc vobsMB = module.Proc<getVOBsMB_proc>("getVOBsMB");
  getSubtitleMuxPercent_proc percent =
      module.Proc<getSubtitleMuxPercent_proc>("getSubtitleMuxPercent");

  // As the callers do: each path in its own zeroed 512-byte buffer.
  int Spumux(const std::string& xml, const std::string& input, const std::string& output) {
    Buffer<512> a(xml), b(input), c(output);
    return spumux(a.data, b.data, c.data);
  }
  int Author(const std::string& xml) {
    Buffer<512> a(xml);
    return author(a.data);
  }
  // The getters return the address of a counter and not its value. CountersMoveWhileTheToolsRun
  // reads it while another thread is inside the library, and atomic_ref keeps that read from being
  // a data race.
  int Megabytes() { return std::atomic_ref<int>(*vobsMB()).load(); }
  int Percent() { return std::atomic_ref<int>(*percent()).load(); }
};

// The text-subtitle description the subtitle step writes (PAL).
std::string SubtitleDescription(const std::string& copy) {
  // The path goes into the attribute as it is, without XML escaping. The 576 in movie-height is
  // the value from which the video standard can be told as PAL.
  return CrLf({
      "<subpictures>",
      Line(3, "<stream>"),
      Line(6, "<textsub filename=\"" + copy + "\" characterset=\"ISO-8859-1\""),
      Line(9, "fontsize=\"24\" font=\"ARIAL.TTF\" horizontal-alignment=\"center\""),
      Line(9, "vertical-alignment=\"bottom\" left-margin=\"60\" right-margin=\"60\""),
      Line(9, "top-margin=\"20\" bottom-margin=\"30\""),
      Line(9, "subtitle-fps=\"25\" movie-fps=\"25\""),
      Line(9, "movie-width=\"720\" movie-height=\"576\""),
      Line(6, "/>"),
      Line(3, "</stream>"),
      "</subpictures>",
  });
}

// Both cues end by 0.9 seconds, so they fit inside the fixture's one-second clip. The ampersand
// belongs to the subtitle text, where XML rules do not apply.
const std::string kSubRip = CrLf({"1", "00:00:00,100 --> 00:00:00,500", "Tom & Jerry", "", "2",
                                  "00:00:00,600 --> 00:00:00,900", "Second cue", ""});

// A working folder and a program folder with "RES/", both under names
// users give their folders.
struct Folders {
  // The two paths below are built from temp, so it has to be declared before them.
  TempDir temp;
  std::string work = temp / (kAwkwardName + " work/");
  std::string res = temp / (kAwkwardName + " program/RES/");
  Folders() {
    ForceDirectories(work);
    ForceDirectories(res);
  }
  // The subtitle step's files in RES/: the copy of the SubRip file and the
  // description (named `name`) that names `srt` there.
  bool WriteSubtitleJob(const std::string& name, const std::string& srt = "Subtitle.srt") {
    // The SubRip copy keeps its name whatever srt says. Passing "Gone.srt" therefore gives a
    // well-formed description of a file that does not exist, which the failure test relies on.
    return testsupport::WriteFile(res + "Subtitle.srt", kSubRip) &&
           testsupport::WriteFile(res + name, SubtitleDescription(res + srt));
  }
};

// The library, the folders and a one-second DVD clip "DVD_DISC_1.vob" in the
// working folder with its subtitle job "subtitle.xml".
class DvdAuthorLibrary : public testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so the tests can use the entry points and
  // the clip without checking them again.
  void SetUp() override {
    ASSERT_TRUE(library.spumux && library.author && library.vobsMB && library.percent);
    const auto made = MakeProgramStream(Disc::DVD, folders.work, "DVD_DISC_1");
    ASSERT_TRUE(made);
    vob = *made;
    ASSERT_TRUE(folders.WriteSubtitleJob("subtitle.xml"));
  }

  Library library;
  Folders folders;
  TempDir tools;  // for fake tools, or as an empty PATH
  std::string vob;
};

}  // namespace

TEST_F(DvdAuthorLibrary, SpumuxAddsTwoSubRipCuesToAClipAsASubpictureStream) {
  const std::string output = folders.work + "DVD_DISC_1subtitle.vob";
  // Taken before the run, to show afterwards that the output has grown by the subtitles while the
  // input kept its size.
  const auto inputSize = FileSize(vob);

  EXPECT_EQ(library.Spumux(folders.res + "subtitle.xml", vob, output), 0);
  EXPECT_EQ(library.Percent(), 100);
  EXPECT_TRUE(HasCodecs(output, {"dvd_subtitle", "mpeg2video", "ac3"}))
      << testing::PrintToString(StreamCodecs(output));
  EXPECT_GT(FileSize(output), inputSize);
  EXPECT_EQ(FileSize(vob), inputSize);
  // An exact listing, so a temporary file left in the working folder would fail the test too.
  EXPECT_EQ(NamesIn(folders.work),
            (std::vector<std::string>{"DVD_DISC_1.vob", "DVD_DISC_1subtitle.vob"}));
}

TEST(SpumuxMainAndAuthorMain, BuildADvdFolderWithAMainMenu) {
  Library library;
  Folders folders;
  const auto title = MakeProgramStream(Disc::DVD, folders.work, "Title", 0.5);
  const auto clip = MakeProgramStream(Disc::DVD, folders.work, "DVD_DISC_1", 2.0, 8000);
  ASSERT_TRUE(title && clip);
  ASSERT_TRUE(WriteSubpictureImages(folders.res));
  ASSERT_TRUE(testsupport::WriteFile(folders.res + "Menu_P.xml", MenuDescription(folders.res)));

  // This has to succeed first, so that the menu clip with its buttons lies in the working folder
  // before author_main starts.
  ASSERT_EQ(library.Spumux(folders.res + "Menu_P.xml", *title, folders.work + "TitleSub.vob"), 0);
  EXPECT_TRUE(HasCodecs(folders.work + "TitleSub.vob", {"dvd_subtitle"}));

  const std::string dest = folders.work + "DVD_DISC";
  // The working folder as third argument brings the menu into the description; the test without a
  // menu leaves it out.
  ASSERT_TRUE(
      testsupport::WriteFile(folders.res + "Author.xml", AuthorXml(dest, {{*clip}}, folders.work)));
  EXPECT_EQ(library.Author(folders.res + "Author.xml"), 0);
  EXPECT_GE(library.Megabytes(), 1);
  // On a DVD, VIDEO_TS.VOB and VTS_01_0.VOB hold menus, which is why they are expected here and
  // not in the test without a menu. VTS_01_1.VOB holds the title's own video.
  for (const char* file : {"VIDEO_TS.IFO", "VIDEO_TS.BUP", "VIDEO_TS.VOB", "VTS_01_0.IFO",
                           "VTS_01_0.VOB", "VTS_01_1.VOB"})
    EXPECT_TRUE(FileExists(dest + "/VIDEO_TS/" + file)) << file;
}

TEST(AuthorMain, BuildsADvdFolderWithoutMenuFromTheProgramsDescription) {
  Library library;
  // This test does not use the fixture, so it checks the pointers itself before the first call.
  ASSERT_TRUE(library.author && library.vobsMB);
  Folders folders;
  const auto first = MakeProgramStream(Disc::DVD, folders.work, "DVD_DISC_1", 2.0, 8000);
  const auto second = MakeProgramStream(Disc::DVD, folders.work, "DVD_DISC_2");
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(folders.WriteSubtitleJob("subtitle.xml"));
  const std::string subtitled = folders.work + "DVD_DISC_2subtitle.vob";
  // Only the second clip gets subtitles, so the DVD joins a title without a subtitle stream and
  // one with it.
  ASSERT_EQ(library.Spumux(folders.res + "subtitle.xml", *second, subtitled), 0);

  const std::string dest = folders.work + "DVD_DISC";
  const std::string xml = AuthorXml(dest, {{*first}, {subtitled, true}});
  ASSERT_TRUE(testsupport::WriteFile(folders.res + "Author.xml", xml));
  // Listed after all the input files are written, so that the DVD folder is the one name
  // author_main may add.
  const std::vector<std::string> before = NamesIn(folders.work);

  EXPECT_EQ(library.Author(folders.res + "Author.xml"), 0);
  EXPECT_GE(library.Megabytes(), 1);
  for (const char* file : {"VIDEO_TS.IFO", "VTS_01_0.IFO", "VTS_01_0.BUP", "VTS_01_1.VOB"})
    EXPECT_TRUE(FileExists(dest + "/VIDEO_TS/" + file)) << file;
  // The subtitle stream has to survive authoring, although the first title does not have one.
  EXPECT_TRUE(HasCodecs(dest + "/VIDEO_TS/VTS_01_1.VOB", {"dvd_subtitle", "mpeg2video", "ac3"}));
  std::vector<std::string> after = before;
  after.push_back("DVD_DISC");
  std::sort(after.begin(), after.end());
  EXPECT_EQ(NamesIn(folders.work), after);  // no work folder left beside it
  // The library adjusts the description before the tool reads it, but the file the program wrote
  // must stay as it was.
  EXPECT_EQ(testsupport::ReadFile(folders.res + "Author.xml"), xml);
}

TEST_F(DvdAuthorLibrary, AuthorFillsAnExistingDestinationOnlyWhenItHoldsNoDvd) {
  const std::string empty = folders.work + "Empty", taken = folders.work + "Taken";
  // Both destinations exist. What sets them apart is the VIDEO_TS.IFO in Taken, since a folder
  // with nothing in it may be filled.
  ASSERT_TRUE(ForceDirectories(empty) && ForceDirectories(taken + "/VIDEO_TS"));
  ASSERT_TRUE(testsupport::WriteFile(taken + "/VIDEO_TS/VIDEO_TS.IFO", "the user's"));

  ASSERT_TRUE(testsupport::WriteFile(folders.res + "Author.xml", AuthorXml(empty, {{vob}})));
  EXPECT_EQ(library.Author(folders.res + "Author.xml"), 0);
  EXPECT_TRUE(FileExists(empty + "/VIDEO_TS/VTS_01_1.VOB"));

  ASSERT_TRUE(testsupport::WriteFile(folders.res + "Author.xml", AuthorXml(taken, {{vob}})));
  EXPECT_EQ(library.Author(folders.res + "Author.xml"), 1);
  // The refusal must come before anything is written: no file joins the user's own, and its
  // content is unchanged.
  EXPECT_EQ(NamesIn(taken + "/VIDEO_TS"), std::vector<std::string>{"VIDEO_TS.IFO"});
  EXPECT_EQ(testsupport::ReadFile(taken + "/VIDEO_TS/VIDEO_TS.IFO"), "the user's");
  // Neither the run that worked nor the refused one may leave a work folder beside the
  // destinations.
  EXPECT_EQ(NamesIn(folders.work), (std::vector<std::string>{"DVD_DISC_1.vob", "Empty", "Taken"}));
}

TEST_F(DvdAuthorLibrary, AuthorFailuresReportOneAndLeaveNoFolder) {
  const std::string dest = folders.work + "DVD_DISC";
  ASSERT_TRUE(testsupport::WriteFile(folders.res + "Good.xml", AuthorXml(dest, {{vob}})));
  // The first title is there and only the second is missing, so one good file must not be enough
  // to start a DVD.
  ASSERT_TRUE(testsupport::WriteFile(folders.res + "Gone.xml",
                                     AuthorXml(dest, {{vob}, {folders.work + "gone.vob"}})));
  ASSERT_TRUE(testsupport::WriteFile(folders.res + "NoDest.xml",
                                     "<dvdauthor>\r\n  <vmgm>\r\n  </vmgm>\r\n</dvdauthor>\r\n"));
  struct Case {
    const char* what;
    std::string xml;
    std::string toolFolder;
  };
  // Only the last row names a tool folder. Nothing has been put in it, so dvdauthor cannot be
  // found although Good.xml itself is in order.
  const std::vector<Case> cases = {
      {"missing description", folders.res + "Missing.xml", ""},
      {"missing title file", folders.res + "Gone.xml", ""},
      {"no destination", folders.res + "NoDest.xml", ""},
      {"missing tool", folders.res + "Good.xml", tools.Path()},
  };
  for (const Case& c : cases)
    ExpectCleanFailure(c.what, c.toolFolder, folders.work, 1,
                       [&] { return library.Author(c.xml); });
}

TEST_F(DvdAuthorLibrary, SpumuxFailuresReportOneAndLeaveNoOutput) {
  // The description itself can be read and only the subtitle file it names is absent, so this
  // failure comes from the tool and not from a missing argument file.
  ASSERT_TRUE(folders.WriteSubtitleJob("nosrt.xml", "Gone.srt"));
  const std::string output = folders.work + "DVD_DISC_1subtitle.vob";
  struct Case {
    const char* what;
    std::string xml, input;
    std::string toolFolder;
  };
  const std::vector<Case> cases = {
      {"missing input", folders.res + "subtitle.xml", folders.work + "DVD_DISC_9.vob", ""},
      {"missing description", folders.res + "none.xml", vob, ""},
      {"tool fails on a missing subtitle file", folders.res + "nosrt.xml", vob, ""},
      {"missing tool", folders.res + "subtitle.xml", vob, tools.Path()},
  };
  for (const Case& c : cases)
    ExpectCleanFailure(c.what, c.toolFolder, folders.work, 1,
                       [&] { return library.Spumux(c.xml, c.input, output); });
  // A path that fills its whole buffer without a NUL is refused unread.
  Buffer<512> xml(folders.res + "subtitle.xml"), out(output);
  // Library::Spumux copies its arguments into zeroed buffers, so the exported function is called
  // directly here. With 512 letters and no NUL, treating the array as a C string would read past
  // its end; the call has to stop at 512 and return 1.
  std::array<char, 512> in;
  in.fill('a');
  ExpectCleanFailure("input path too long for its buffer", "", folders.work, 1,
                     [&] { return library.spumux(xml.data, in.data(), out.data); });
}

TEST_F(DvdAuthorLibrary, CountersMoveWhileTheToolsRun) {
  ASSERT_TRUE(testsupport::WriteFile(folders.res + "Author.xml",
                                     AuthorXml(folders.work + "DVD_DISC", {{vob}})));
  // Half the input size makes the expected figure exact: for a clip of 2,048,000 bytes the fake
  // reports 1,024,000 written, which is 50 percent.
  const std::string half = std::to_string(FileSize(vob).value_or(0) / 2);
  // The gates hold each fake tool after its progress line. Without them the tool could end before
  // the test had seen the counter in mid-run.
  Gate spumuxGate(tools / "spumux-gate"), dvdauthorGate(tools / "dvdauthor-gate");
  ASSERT_TRUE(WriteFakeTool(tools.Path(), {"spumux",
                                           {"INFO: " + half + " bytes of data written"},
                                           4096,
                                           "stdout",
                                           spumuxGate.Path(),
                                           0}));
  ASSERT_TRUE(WriteFakeTool(
      tools.Path(),
      {"dvdauthor", {"STAT: VOBU 10 at 3MB, 1 PGCs"}, 0, "", dvdauthorGate.Path(), 0}));
  // From here on the tools are looked up among the fakes. The clip was already made in SetUp, so
  // nothing below needs the real ones.
  PathScope path(tools.Path(), false);

  // The async policy forces a thread of its own. A deferred call would not start until get(), and
  // the wait for 50 percent would be in vain.
  auto spumux = std::async(std::launch::async, [&] {
    return library.Spumux(folders.res + "subtitle.xml", vob, folders.work + "out.vob");
  });
  // EXPECT and not ASSERT: leaving the test here would skip Open, and the future's destructor
  // would then wait for a tool still held at its gate.
  EXPECT_TRUE(WaitFor([&] { return library.Percent() == 50; }));
  spumuxGate.Open();
  EXPECT_EQ(spumux.get(), 0);
  // Success sets the counter to 100, although the last line the tool printed stood for half.
  EXPECT_EQ(library.Percent(), 100);

  auto author =
      std::async(std::launch::async, [&] { return library.Author(folders.res + "Author.xml"); });
  // The 3 comes from the fake's "at 3MB" line, seen while author_main is still running.
  EXPECT_TRUE(WaitFor([&] { return library.Megabytes() == 3; }));
  dvdauthorGate.Open();
  EXPECT_EQ(author.get(), 1);  // the fake wrote no DVD folder
  // The failed run must not leave an empty destination behind, which could pass for a finished
  // DVD.
  EXPECT_FALSE(DirectoryExists(folders.work + "DVD_DISC"));
}
