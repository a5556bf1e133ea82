// Whole runs of the disc builder window over clips made at test time, with
// the real encoder, multiplexer, spumux, dvdauthor and vcdxbuild: a DVD
// folder without a menu (subtitles included), a DVD with the main menu and
// chapter menus from menu files in the designer's form, SVCD and VCD images
// that the burner's cue reader and vcd-info read. Each run ends with its
// disc burned: the DVD by the real burning engine to a file drive, read
// back with isoinfo; the image to the simulated recorder, sector for
// sector.
#include <sys/stat.h>

#include <QFileInfo>
#include <filesystem>
#include <optional>

#include "burn/scsi/mbCueBurner.h"
#include "core/Burnpubfunction.h"
#include "pipeline/HandleMovieThread.h"
#include "tests/burn/BurnTestSupport.h"
#include "tests/outside/OutsideFixtures.h"
#include "tests/pipeline/DiscBuilderFixture.h"
#include "tests/pipeline/MenuFiles.h"
#include "tests/pipeline/PipelineFixtures.h"

namespace pipelinetest {
namespace {

namespace fs = std::filesystem;

const char kSubRip[] =
    "1\r\n00:00:00,200 --> 00:00:01,500\r\nTom & Jerry's \"Süße\" <Łódź>\r\n\r\n";

bool Has(const std::vector<std::string>& streams, const std::string& wanted) {
  return std::find(streams.begin(), streams.end(), wanted) != streams.end();
}

TEST_F(DiscBuilderTest, DvdWithoutMenuFromTwoContainersWithSubtitles) {
  AddClip("First clip.mp4", 2.0, "aac");
  AddClip("Zweiter Film & Ton.avi", 2.0, "mp3", kSubRip, 352, 288);
  const std::string sources = SourcesFingerprint();
  Prepare(1, false);
  // Folders of earlier discs stay; the run takes the next free name.
  fs::create_directories((Work() + "DVD_DISC").toStdString());
  fs::create_directories((Work() + "DVD_DISC_1").toStdString());
  ASSERT_TRUE(RunToEnd());

  ExpectLogInOrder(
      {"Convert First clip.mp4 >>> DVD_DISC_2_1.vob", "Mux First clip.mp4 >>>",
       "Convert Zweiter Film & Ton.avi >>> DVD_DISC_2_2.vob", "Mux Zweiter Film & Ton.avi >>>",
       "Add subtitle to Zweiter Film & Ton.avi >>>", "Create DVD directory >>>",
       "Starting to burn...", "Getting disc type...", "Loading files ...", "Setting DVD speed >>> ",
       "Writing the stuff to the DVD disc >>>", "Write init ok - write process has started.",
       "Closing session >>>", "Write is complete and sucessful.", "Ejecting the disc >>>",
       "Process finished."});
  EXPECT_EQ(Log().count("Process finished."), 1);
  EXPECT_TRUE(prompter_->messages.empty()) << prompter_->Texts().front().toStdString();
  EXPECT_EQ(form_->suiProgressBar->value(), 100);
  // The subtitle file is UTF-8, and spumux is told so.
  EXPECT_NE(
      testsupport::ReadFile((Res() + "subtitle.xml").toStdString()).find("characterset=\"UTF-8\""),
      std::string::npos);
  const std::string dvd = (Work() + "DVD_DISC_2").toStdString();
  const DvdLayout layout = ReadDvdLayout(dvd);
  ASSERT_TRUE(layout.readable);
  EXPECT_EQ(layout.chaptersPerTitle, (std::vector<int>{1, 1}));
  EXPECT_EQ(layout.subpicturesPerTitleSet, std::vector<int>{1});
  EXPECT_FALSE(layout.widescreen);
  const auto streams = ProbeStreams(dvd + "/VIDEO_TS/VTS_01_1.VOB");
  EXPECT_TRUE(Has(streams, "mpeg2video 720x576"));
  EXPECT_TRUE(Has(streams, "ac3"));
  // The second title's subpicture stream is in the title set's VOB.
  EXPECT_TRUE(Has(streams, "dvd_subtitle"));
  // The disc holds the folder under the run's volume name, file for file.
  EXPECT_EQ(burntest::DvdImageMismatch(dvdImage_, dvd, "DVD_DISC_2"), "");

  // Only the DVD folder is left in the working folder; the sources are as
  // they were; the volume box shows the type's name again.
  EXPECT_EQ(outsidetest::NamesIn(Work().toStdString()),
            (std::vector<std::string>{"DVD_DISC", "DVD_DISC_1", "DVD_DISC_2"}));
  EXPECT_EQ(SourcesFingerprint(), sources);
  EXPECT_EQ(form_->suiEdit_VolumeName->text(), "DVD_DISC");
  EXPECT_EQ(form_->suiProgressBar1->value(), 0);
  EXPECT_TRUE(form_->suiImageButton_Start->isVisibleTo(form_.get()));
}

TEST_F(DiscBuilderTest, DvdWithMainMenuAndChapterMenus) {
  AddClip("One.mp4", 3.0, "aac");
  AddClip("Two.mkv", 2.0);
  ASSERT_TRUE(WriteMenuFiles(Res().toStdString(), DesignFor(2, {3, 1})));
  // The designer's chapter starts: out of order, one repeated.
  MyDVDChapter.resize(2);
  MyDVDChapter[0].Times = {0.0, 2.0, 1.0};
  MyDVDChapter[1].Times = {0.0};
  Prepare(0, true);
  ASSERT_TRUE(RunToEnd());

  ExpectLogInOrder({"Mux Two.mkv >>>", "Create \"TitleSub.vob\" >>>", "Create DVD directory >>>",
                    "Process finished."});
  const std::string dvd = (Work() + "DVD_DISC").toStdString();
  const DvdLayout layout = ReadDvdLayout(dvd);
  ASSERT_TRUE(layout.readable);
  EXPECT_EQ(layout.chaptersPerTitle, (std::vector<int>{3, 1}));
  EXPECT_GT(fs::file_size(dvd + "/VIDEO_TS/VIDEO_TS.VOB"), 0u);  // the first-play menu
  EXPECT_GT(fs::file_size(dvd + "/VIDEO_TS/VTS_01_0.VOB"), 0u);  // main and chapter menus
  // The description names the chapter buttons by the chapter they play.
  const std::string xml = testsupport::ReadFile((Res() + "Author.xml").toStdString());
  EXPECT_NE(xml.find("jump title 1 chapter 3 ;"), std::string::npos) << xml;
  EXPECT_NE(xml.find("chapters=\"0, 00:00:01.00, 00:00:02.00\""), std::string::npos) << xml;
  EXPECT_EQ(outsidetest::NamesIn(Work().toStdString()), std::vector<std::string>{"DVD_DISC"});
  EXPECT_EQ(burntest::DvdImageMismatch(dvdImage_, dvd, "DVD_DISC"), "");
}

// A clip whose file ends half way through its stated 10 seconds is logged
// with the time where it ends, and its title is what the file holds: the
// chapter mark past the end is dropped and the chapter menu's button for it
// plays the last chapter that exists.
TEST_F(DiscBuilderTest, AClipCutShortIsLoggedAndItsTitleHasItsRealLength) {
  AddCutClip("Cut download.mp4", 10.0);
  ASSERT_TRUE(WriteMenuFiles(Res().toStdString(), DesignFor(1, {3})));
  MyDVDChapter.resize(1);
  MyDVDChapter[0].Times = {0.0, 3.0, 8.0};
  Prepare(0, true);
  ASSERT_TRUE(RunToEnd());

  ExpectLogInOrder({"Convert Cut download.mp4 >>> DVD_DISC_1.vob", "Mux Cut download.mp4 >>>",
                    "Create DVD directory >>>", "Process finished."});
  const QStringList early = Log().filter("Cut download.mp4 ends early, at ");
  ASSERT_EQ(early.size(), 1) << Log().join('\n').toStdString();
  EXPECT_TRUE(early[0] == "Cut download.mp4 ends early, at 00:00:05 instead of 00:00:10." ||
              early[0] == "Cut download.mp4 ends early, at 00:00:04 instead of 00:00:10.")
      << early[0].toStdString();
  const std::string xml = testsupport::ReadFile((Res() + "Author.xml").toStdString());
  EXPECT_NE(xml.find("chapters=\"0, 00:00:03.00\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("jump title 1 chapter 2 ;"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("chapter 3"), std::string::npos) << xml;
  const std::string dvd = (Work() + "DVD_DISC").toStdString();
  const DvdLayout layout = ReadDvdLayout(dvd);
  ASSERT_TRUE(layout.readable);
  EXPECT_EQ(layout.chaptersPerTitle, std::vector<int>{2});
  const double seconds = ProbeSeconds(dvd + "/VIDEO_TS/VTS_01_1.VOB");
  EXPECT_GT(seconds, 4.0);
  EXPECT_LT(seconds, 6.0);
}

TEST_F(DiscBuilderTest, SvcdAndVcdImagesThatTheCueReaderAndVcdInfoReadAreBurned) {
  AddClip("Holiday.mp4", 2.0, "aac");
  AddClip("Beach.avi", 2.0);
  for (int disc : {2, 3}) {
    SCOPED_TRACE(disc);
    sim_->Reset({sim::DriveConfig{}});
    Prepare(disc, false);
    // Typed: the box takes the first 12 characters.
    form_->suiEdit_VolumeName->clear();
    burntest::TypeInto(*form_->suiEdit_VolumeName, "Summer Holiday");
    form_->suiImageButton_StartClick();
    // The image as the burn starts: a finished burn deletes it.
    ASSERT_TRUE(WaitUntil([&] {
      return (Log().contains("Burning disc image,Please waiting...") &&
              !Log().contains("Burn Done !")) ||
             !form_->RunOn();
    }));
    EXPECT_EQ(outsidetest::NamesIn(Work().toStdString()),
              (std::vector<std::string>{"Summer Holid_1.mpg", "Summer Holid_2.mpg",
                                        "summer hol.bin", "summer hol.cue"}));
    const fs::path kept = root_ / "kept";
    fs::create_directories(kept);
    for (const char* name : {"summer hol.bin", "summer hol.cue"})
      fs::copy_file((Work() + name).toStdString(), kept / name,
                    fs::copy_options::overwrite_existing);
    ASSERT_TRUE(WaitUntil([&] { return !form_->RunOn(); }));
    ExpectLogInOrder({"Mux Beach.avi >>>", "Generating Disc Image File...", "Starting to burn...",
                      "Getting disc type...", "CD-R disc..", "Check disc free space...",
                      "Burning disc image,Please waiting...", "Burn Done !", "Process finished."});
    EXPECT_TRUE(prompter_->messages.empty());
    EXPECT_EQ(form_->suiProgressBar->value(), form_->suiProgressBar->maximum());
    EXPECT_EQ(outsidetest::NamesIn(Work().toStdString()),
              (std::vector<std::string>{"Summer Holid_1.mpg", "Summer Holid_2.mpg"}));

    const std::string image = testsupport::ReadFile(kept / "summer hol.bin");
    EXPECT_EQ(burntest::CdWriteMismatch(sim_->Written(0), image), "");
    const std::string cue = kept / "summer hol.cue";
    TCueBurner burner;
    ASSERT_TRUE(burner.LoadCueFile(cue)) << burner.ErrorText << testsupport::ReadFile(cue);
    ASSERT_EQ(burner.Files().size(), 1u);
    EXPECT_EQ(burner.Files()[0]->Tracks.size(), 3u);  // the data track and one per clip
    const auto info =
        outsidetest::RunProgram("vcd-info", {"--no-banner", "--show-format", "--cue-file=" + cue});
    EXPECT_EQ(info.status, 0) << info.output;
    EXPECT_NE(info.output.find(disc == 2 ? "SVCD detected" : "VCD 2.0 detected"), std::string::npos)
        << info.output;

    // The burned disc stays in the drive, closed: set up again, the window
    // offers no speed for it; a blank disc in its place offers them again.
    const auto speeds = [&] {
      QStringList items;
      for (int i = 0; i < form_->suiComboBox_WriteSpeed->count(); ++i)
        items << form_->suiComboBox_WriteSpeed->itemText(i);
      return items;
    };
    Prepare(disc, false);
    EXPECT_EQ(speeds(), QStringList{"No Support!"});
    EXPECT_FALSE(form_->suiComboBox_WriteSpeed->isEnabled());
    sim_->Reset({sim::DriveConfig{}});
    Prepare(disc, false);
    EXPECT_EQ(speeds().size(), 9);
    EXPECT_EQ(form_->suiComboBox_WriteSpeed->currentText(), "Max.");
    fs::remove_all(Work().toStdString());
  }
}

// A subtitle step that fails is logged with the tool's words and the clip
// goes on the disc without subtitles: on a DVD when spumux fails, on SVCD
// and VCD because spumux finds no DVD title of the clip to add them to.
TEST_F(DiscBuilderTest, AFailedSubtitleStepIsLoggedAndTheDiscIsBuiltWithoutSubtitles) {
  struct Case {
    int discType;                   // a DVD (1) runs a spumux that fails
    std::vector<std::string> left;  // what the working folder holds after
  };
  const std::vector<Case> cases = {
      {1, {"DVD_DISC"}}, {2, {"SVCD_DISC_1.mpg"}}, {3, {"VCD_DISC_1.mpg"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.discType);
    ResetProject();
    AddClip("Holiday.mp4", 1.0, "aac", kSubRip);
    testsupport::TempDir tools;
    std::optional<outsidetest::PathScope> path;
    if (c.discType == 1) {
      ASSERT_TRUE(outsidetest::WriteFakeTool(
          tools.Path(),
          {"spumux", {"ERR: cannot render the subtitle font"}, 4096, "stdout", "", 1}));
      path.emplace(tools.Path(), false);
    }
    Prepare(c.discType, false);
    ASSERT_TRUE(RunToEnd());

    ExpectLogInOrder({"Add subtitle to Holiday.mp4 >>>", "Process finished."});
    const QStringList failed = Log().filter("Can not add subtitle to Holiday.mp4: ");
    ASSERT_EQ(failed.size(), 1) << Log().join('\n').toStdString();
    if (c.discType == 1) {
      EXPECT_EQ(failed[0],
                "Can not add subtitle to Holiday.mp4: ERR: cannot render the subtitle font");
    }
    EXPECT_TRUE(prompter_->messages.empty()) << prompter_->Texts().front().toStdString();
    EXPECT_EQ(outsidetest::NamesIn(Work().toStdString()), c.left);
    if (c.discType == 1) {
      const DvdLayout layout = ReadDvdLayout((Work() + "DVD_DISC").toStdString());
      ASSERT_TRUE(layout.readable);
      // The title set has the subpicture stream the clip's subtitle file
      // asks for, empty.
      EXPECT_EQ(layout.subpicturesPerTitleSet, std::vector<int>{1});
    }
  }
}

// A failing authoring or imaging tool is logged with the tool's own words,
// and the run ends where a missing DVD folder or image ends it: at the burn
// step. Nothing the run made is left: neither what the tool half wrote nor
// the clips' files.
TEST_F(DiscBuilderTest, AFailedToolEndsTheRunWithItsReasonAndLeavesNoPartialOutput) {
  struct Case {
    const char* stage;
    int discType;
    outsidetest::FakeTool tool;
    QString reasonLine;             // the log line that gives the tool's reason
    QString box;                    // the message then shown; empty for none
    std::vector<std::string> left;  // what the working folder holds after
  };
  const std::vector<Case> cases = {
      {"authoring",
       1,
       {"dvdauthor", {"ERR: cannot open the VOB file"}, 0, "", "", 1},
       "Can not build the DVD folder @DVD_DISC: ERR: cannot open the VOB file",
       "No DVD directory in working folder!\nPlease try again!",
       {}},
      {"imaging",
       3,
       {"vcdxbuild", {"ERR: cannot open the MPEG track"}, 0, "", "", 1},
       "Can not build the disc image @vcd_disc.cue: ERR: cannot open the MPEG track",
       "Can't find \n@vcd_disc.cue",
       {}},
      // A multiplexer that gives up part way, as on a full disk: the run
      // ends at the missing track, and the clip's streams go with it.
      {"multiplexing",
       3,
       {"mplex", {"**ERROR: [mplex] no room left"}, 4096, "-o", "", 1},
       "**ERROR: [mplex] no room left",
       "Can not find \n@VCD_DISC_1.mpg. \nProcess is terminated!",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    ResetProject();
    AddClip("Holiday.mp4", 1.0, "aac");
    const std::string sources = SourcesFingerprint();
    testsupport::TempDir tools;
    ASSERT_TRUE(outsidetest::WriteFakeTool(tools.Path(), c.tool));
    outsidetest::PathScope path(tools.Path(), false);
    Prepare(c.discType, false);
    ASSERT_TRUE(RunToEnd());

    QString reason = c.reasonLine;
    ExpectLogInOrder({reason.replace("@", Work()), "Process is terminated."});
    EXPECT_FALSE(Log().contains("Process finished."));
    QString box = c.box;
    EXPECT_EQ(prompter_->Texts(), box.isEmpty() ? std::vector<QString>{}
                                                : std::vector<QString>{box.replace("@", Work())});
    EXPECT_EQ(outsidetest::NamesIn(Work().toStdString()), c.left);
    EXPECT_EQ(SourcesFingerprint(), sources);
  }
}

// A menu step whose outside call writes nothing, or dvdauthor failing, is
// logged with the reason; the run goes on as with a menu it made, and ends
// at the burn step, which finds no DVD folder. Nothing the run made is left.
TEST_F(DiscBuilderTest, AFailedMenuOrAuthoringStepEndsTheRunAtTheBurnStep) {
  struct Case {
    const char* stage;
    std::vector<int> chapterPages;  // chapter buttons per page
    outsidetest::FakeTool tool;     // none when its name is empty
    bool stillBlocked;              // a folder stands where the main menu's still goes
    QString reasonLine;             // "@" standing for the working folder
    std::vector<std::string> left;
  };
  const std::vector<Case> cases = {
      {"main menu still",
       {},
       {},
       true,
       "Can not encode the menu picture " + Res() + "backbitmap_P.bmp.",
       {"Title.vob"}},
      {"chapter menu",
       {1},
       {"spumux", {"ERR: cannot read the chapter picture"}, 0, "", "", 1},
       false,
       "ERR: cannot read the chapter picture",
       {}},
      {"authoring",
       {},
       {"dvdauthor", {"ERR: cannot open the menu"}, 0, "", "", 1},
       false,
       "Can not build the DVD folder @DVD_DISC: ERR: cannot open the menu",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    ResetProject();
    AddClip("Holiday.mp4", 1.0, "aac");
    ASSERT_TRUE(WriteMenuFiles(Res().toStdString(), DesignFor(1, c.chapterPages)));
    MyDVDChapter.resize(c.chapterPages.size());
    for (auto& page : MyDVDChapter) page.Times = {0.0};
    if (c.stillBlocked) {
      ASSERT_TRUE(fs::create_directories(Work().toStdString() + "Title.vob"));
      ASSERT_TRUE(testsupport::WriteFile(Work().toStdString() + "Title.vob/kept", "x"));
    }
    testsupport::TempDir tools;
    std::optional<outsidetest::PathScope> path;
    if (!c.tool.name.empty()) {
      ASSERT_TRUE(outsidetest::WriteFakeTool(tools.Path(), c.tool));
      path.emplace(tools.Path(), false);
    }
    Prepare(0, true);
    ASSERT_TRUE(RunToEnd());

    QString reason = c.reasonLine;
    EXPECT_TRUE(Log().contains(reason.replace("@", Work()))) << Log().join('\n').toStdString();
    ExpectLogInOrder({"Create DVD directory >>>", "Starting to burn...", "Process is terminated."});
    EXPECT_EQ(prompter_->Texts(),
              std::vector<QString>{"No DVD directory in working folder!\nPlease try again!"});
    ASSERT_TRUE(WaitUntil([&] { return !form_->Run().LeftoversPending(); }));
    EXPECT_EQ(outsidetest::NamesIn(Work().toStdString()), c.left);
  }
}

// A clip whose multiplexing fails part way, as on a disk that fills: the run
// goes on to its end, where the missing file ends it, and then leaves none
// of what it made, the clips that were multiplexed before included.
TEST_F(DiscBuilderTest, ARunThatFailsAtItsEndLeavesNothingItMade) {
  AddClip("Holiday.mp4", 1.0, "aac");
  AddClip("Beach.mp4", 1.0, "aac");
  testsupport::TempDir tools;
  // The multiplexer runs out of room on the second clip.
  ASSERT_TRUE(
      testsupport::WriteFile(tools / "mplex",
                             "#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in *_2_vid.mpg)\n"
                             "  echo '**ERROR: [mplex] no room left' >&2; exit 1;; esac; done\n"
                             "exec /usr/bin/mplex \"$@\"\n"));
  ASSERT_EQ(chmod((tools / "mplex").c_str(), 0755), 0);
  outsidetest::PathScope path(tools.Path(), false);
  const std::string sources = SourcesFingerprint();
  Prepare(3, false);
  ASSERT_TRUE(RunToEnd());
  ExpectLogInOrder({"Mux Holiday.mp4 >>>", "Mux Beach.mp4 >>>", "Can not mux Beach.mp4!",
                    "**ERROR: [mplex] no room left", "Process is terminated."});
  EXPECT_EQ(prompter_->Texts(), std::vector<QString>{"Can not find \n" + Work() +
                                                     "VCD_DISC_2.mpg. \nProcess is terminated!"});
  ASSERT_TRUE(WaitUntil([&] { return !form_->Run().LeftoversPending(); }));
  EXPECT_EQ(outsidetest::NamesIn(Work().toStdString()), std::vector<std::string>{});
  EXPECT_EQ(SourcesFingerprint(), sources);
}

}  // namespace
}  // namespace pipelinetest
