// The disc builder window's failure paths as a user meets them: menu and
// authoring inputs that are missing, outside libraries without their entry
// points, a subtitle file that is gone, and the authoring progress line.
// Each case runs the window over a clip made at test time and checks the
// box it shows, the log and how the run ends.
#include <filesystem>
#include <functional>

#include "core/Burnpubfunction.h"
#include "tests/outside/OutsideFixtures.h"
#include "tests/pipeline/DiscBuilderFixture.h"
#include "tests/pipeline/MenuFiles.h"
#include "tests/pipeline/PipelineFixtures.h"

namespace pipelinetest {
namespace {

namespace fs = std::filesystem;

struct FailureCase {
  const char* what;
  bool menu;
  bool subtitle;
  std::vector<int> chapterPages;  // chapter buttons per page; empty: no chapter menus
  // Takes something away once the clip and the menu files are in place.
  std::function<void(DiscBuilderTest&)> arrange;
  QString box;        // the one box shown, "@" standing for the program folder
  QStringList lines;  // log lines in this order, the run's end last
};

TEST_F(DiscBuilderTest, EachFailurePathShowsItsMessageAndEndsTheRunAsItShould) {
  const std::vector<FailureCase> cases = {
      {"main menu description missing",
       true,
       false,
       {},
       [](DiscBuilderTest& t) { fs::remove((t.Res() + "Menu_P.xml").toStdString()); },
       "Can not find menu information, skip menu creator.",
       {"Mux A clip.mp4 >>>", "Process is terminated."}},
      {"first-play menu missing",
       true,
       false,
       {1},
       [](DiscBuilderTest& t) { fs::remove(t.program_.Path() + "MainSubP.vob"); },
       "Can not find \"@MainSubP.vob\".",
       {"Create \"TitleSub.vob\" >>>", "Process is terminated."}},
      {"chapter page description missing",
       true,
       false,
       {1},
       [](DiscBuilderTest& t) { fs::remove((t.Res() + "Chapter_0_P.xml").toStdString()); },
       "Can not find chapter information, skip chapter creator.",
       {"Mux A clip.mp4 >>>", "Process is terminated."}},
      {"subtitle file gone",
       false,
       true,
       {},
       [](DiscBuilderTest&) { fs::remove(MyMovieImage[0]->SubtitleFile.toStdString()); },
       "Can not find Subtitle file, progress is skiped.",
       {"Mux A clip.mp4 >>>", "Create DVD directory >>>", "Process finished."}},
  };
  // The program folder's first-play menu, put back after each case.
  const std::string firstPlay = program_.Path() + "MainSubP.vob";
  testsupport::TempDir saved;
  const std::string savedFirstPlay = saved / "MainSubP.vob";
  ASSERT_TRUE(fs::copy_file(firstPlay, savedFirstPlay));
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    ResetProject();
    AddClip("A clip.mp4", 1.0, "aac",
            c.subtitle ? "1\r\n00:00:00,200 --> 00:00:00,800\r\nHello\r\n\r\n" : "");
    if (c.menu) {
      ASSERT_TRUE(WriteMenuFiles(Res().toStdString(), DesignFor(1, c.chapterPages)));
      MyDVDChapter.resize(c.chapterPages.size());
      for (auto& page : MyDVDChapter) page.Times = {0.0};
    }
    c.arrange(*this);
    Prepare(c.menu ? 0 : 1, c.menu);
    ASSERT_TRUE(RunToEnd());

    QString box = c.box;
    box.replace("@", QString::fromStdString(program_.Path()));
    EXPECT_EQ(prompter_->Texts(), std::vector<QString>{box});
    ExpectLogInOrder(c.lines);
    EXPECT_EQ(Log().last(), c.lines.last());
    EXPECT_TRUE(form_->suiImageButton_Start->isVisibleTo(form_.get()));
    if (c.subtitle) {
      // The description follows the clip's subtitle file, whether or not
      // the subtitles could be added.
      const std::string xml = testsupport::ReadFile((Res() + "Author.xml").toStdString());
      EXPECT_NE(xml.find("<subpicture lang="), std::string::npos) << xml;
      EXPECT_NE(xml.find("<pre> subtitle=64; </pre>"), std::string::npos) << xml;
    }
    ASSERT_TRUE(fs::copy_file(savedFirstPlay, firstPlay, fs::copy_options::overwrite_existing));
  }
}

// An authoring library without spumux_main: the chapter page's step says
// so in its box and the run ends. (Outside libraries are replaced in tests of
// their own: a library once loaded stays loaded under its path.)
TEST_F(DiscBuilderTest, AnAuthoringLibraryWithoutSpumuxEndsTheRunAtTheChapterPage) {
  ASSERT_TRUE(ReplaceLibrary(program_.Path(), "dvdauthor.dll", LUMORA_BARE_LIBRARY));
  AddClip("A clip.mp4", 1.0, "aac");
  ASSERT_TRUE(WriteMenuFiles(Res().toStdString(), DesignFor(1, {1})));
  MyDVDChapter.resize(1);
  MyDVDChapter[0].Times = {0.0};
  Prepare(0, true);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(prompter_->Texts(), std::vector<QString>{"Can't GetProaddress"});
  ExpectLogInOrder({"Mux A clip.mp4 >>>", "Process is terminated."});
  EXPECT_EQ(Log().last(), "Process is terminated.");
  EXPECT_FALSE(Log().contains("Create DVD directory >>>"));
}

// A multiplexer library without its entry point: the clip is logged as not
// multiplexed and the run goes on, to find its title missing.
TEST_F(DiscBuilderTest, AMultiplexerWithoutItsEntryIsLoggedThenTheMissingTitleEndsTheRun) {
  ASSERT_TRUE(ReplaceLibrary(program_.Path(), "Vedivud.dll", LUMORA_BARE_LIBRARY));
  AddClip("A clip.mp4", 1.0, "aac");
  Prepare(1, false);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(prompter_->Texts(), std::vector<QString>{"Can not find \n" + Work() +
                                                     "DVD_DISC_1.vob. \nProcess is terminated!"});
  ExpectLogInOrder({"Convert A clip.mp4 >>> DVD_DISC_1.vob", "Loading vedivud.dll wrong.",
                    "Can not mux A clip.mp4!", "Process is terminated."});
  EXPECT_EQ(Log().last(), "Process is terminated.");
}

// "Fix VOB file>>>" tells once per run that the authoring is nearly done,
// however many ticks of the timer see its bar above 95.
TEST_F(DiscBuilderTest, FixVobFileIsLoggedOnceWhileTheAuthoringBarIsAbove95) {
  AddClip("A clip.mp4", 4.0, "aac");
  // Grain makes the title a few megabytes, so that the bar has a total to
  // count against.
  ASSERT_TRUE(testsupport::RunFfmpeg(
      {"-f", "lavfi", "-i", "testsrc=s=320x240:r=25:d=4,noise=alls=80:allf=t+u", "-f", "lavfi",
       "-i", "sine=d=4:sample_rate=48000", "-c:v", "mpeg4", "-q:v", "2", "-c:a", "aac",
       MyMovieImage[0]->FileName.toStdString()}));
  testsupport::TempDir tools;
  outsidetest::Gate gate(tools / "gate");
  ASSERT_TRUE(outsidetest::WriteFakeTool(
      tools.Path(), {"dvdauthor", {"STAT: VOBU 400 at 900MB, 1 PGCs"}, 0, "", gate.Path(), 1}));
  outsidetest::PathScope path(tools.Path(), false);
  Prepare(1, false);
  form_->suiImageButton_StartClick();
  ASSERT_TRUE(WaitUntil([&] { return Log().contains("Fix VOB file>>>") || !form_->RunOn(); },
                        std::chrono::seconds(120)));
  ASSERT_TRUE(form_->RunOn()) << Log().join('\n').toStdString();
  const int ticks = form_->Run().State().TimerTicks;
  ASSERT_TRUE(WaitUntil([&] { return form_->Run().State().TimerTicks >= ticks + 4; }));
  gate.Open();
  ASSERT_TRUE(WaitUntil([&] { return !form_->RunOn(); }));
  EXPECT_EQ(Log().count("Fix VOB file>>>"), 1);
  ExpectLogInOrder({"Create DVD directory >>>", "Fix VOB file>>>", "Process is terminated."});
}

}  // namespace
}  // namespace pipelinetest
