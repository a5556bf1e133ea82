// The convert window end to end with the real encoder, multiplexer and
// authoring libraries: clips added through the clip list become one program
// stream each for DVD, SVCD and VCD; existing VOB files and the menu
// designer's files become a DVD folder with a menu.
#include <gtest/gtest.h>

#include <QFile>
#include <filesystem>
#include <map>
#include <sstream>

#include "menu/KR_VideoDVDSetupDVDMenuForm.h"
#include "pipeline/AuthorXml.h"
#include "platform/win32/FileSystem.h"
#include "tests/pipeline/ConvertFixture.h"
#include "tests/pipeline/MenuFiles.h"

using converttest::ConvertWindow;
using outsidetest::NamesIn;
using pipelinetest::WaitForEvents;

namespace {

namespace fs = std::filesystem;

// What ffprobe says of a program stream: its container, length and streams.
struct ProgramFacts {
  std::string format;
  double seconds = 0;
  std::vector<std::string> streams;  // "mpeg2video 720x576 25/1", "ac3"
};

ProgramFacts Probe(const std::string& path) {
  const auto probe = outsidetest::RunProgram(
      "ffprobe", {"-v", "error", "-probesize", "50M", "-analyzeduration", "100M", "-show_entries",
                  "format=format_name,duration:stream=codec_name,width,height,r_frame_rate", "-of",
                  "default=nw=1", path});
  ProgramFacts facts;
  std::map<std::string, std::string> stream;
  auto flush = [&] {
    if (stream.empty()) return;
    std::string text = stream["codec_name"];
    if (!stream["width"].empty() && stream["width"] != "N/A")
      text += " " + stream["width"] + "x" + stream["height"] + " " + stream["r_frame_rate"];
    facts.streams.push_back(text);
    stream.clear();
  };
  std::istringstream lines(probe.output);
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "format_name") facts.format = value;
    if (key == "duration") facts.seconds = std::atof(value.c_str());
    if (key == "codec_name") flush();
    if (key == "codec_name" || key == "width" || key == "height" || key == "r_frame_rate")
      stream[key] = value;
  }
  flush();
  std::sort(facts.streams.begin(), facts.streams.end());
  return facts;
}

TEST_F(ConvertWindow, TwoClipsFromTheClipListBecomeOneProgramStreamEachForEveryDiscType) {
  const QString first = Clip("first clip.avi", 1.2, 320, 240);
  testsupport::ClipSpec wide;
  wide.seconds = 1.6;
  wide.width = 640;
  wide.height = 360;
  wide.fps = 30;
  ASSERT_TRUE(testsupport::MakeClip(media / "second.mov", wide));
  const QString second = QString::fromStdString(media / "second.mov");

  struct Case {
    int discType;
    bool pal;
    const char* extension;
    std::vector<std::string> streams;
  };
  const Case cases[] = {
      {1, true, ".vob", {"ac3", "dvd_nav_packet", "mpeg2video 720x576 25/1"}},
      {2, false, ".mpg", {"mp2", "mpeg2video 480x480 30000/1001"}},
      {3, true, ".mpg", {"mp2", "mpeg1video 352x288 25/1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("disc type " + std::to_string(c.discType));
    fs::remove_all(work);
    SaveConvertSettings(QString::fromStdString(work), 1, c.pal ? 1 : 0);
    ASSERT_TRUE(ForceDirectories(program.Path() + "RES/kept/"));
    ASSERT_TRUE(testsupport::WriteFile(program.Path() + "RES/leftover.txt", "x"));
    ASSERT_TRUE(testsupport::WriteFile(program.Path() + "RES/kept/file.txt", "x"));
    ASSERT_TRUE(form->InitSourceClips(false, c.discType));
    script.Expect("KR_Video_DVD_Setup_Source_Clips_Form", [&](TForm* f) {
      AddAndWait({first, second});
      form->suiImageButton_Burn->click();
      if (f->isVisible()) f->Close();
    });
    script.Expect("KR_Video_DVD_Convert_Process_Form", [&](TForm* f) {
      EXPECT_FALSE(convert->VobInput);
      EXPECT_FALSE(convert->suiComboBox_ConvertEngine->isHidden());
      EXPECT_EQ(convert->suiEdit_WorkingFolder->text().toStdString(), work);
      EXPECT_EQ(convert->Label4->isChecked(), c.pal);
      EXPECT_TRUE(RunToEnd());
      EXPECT_EQ(convert->suiProgressBar->value(), 100);
      EXPECT_TRUE(convert->suiImageButton_Start->isVisible());
      convert->suiImageButton1->click();
      EXPECT_FALSE(f->isVisible());
    });
    form->ShowModal();

    EXPECT_EQ(LogLines(), (QStringList{"Data preparation. >>>",
                                       "Convert first clip.avi >>> VOB_1" + QString(c.extension),
                                       "Mux first clip.avi >>>",
                                       "Convert second.mov >>> VOB_2" + QString(c.extension),
                                       "Mux second.mov >>>", "Process finished."}));
    const std::string vob1 = work + "VOB_1" + c.extension, vob2 = work + "VOB_2" + c.extension;
    EXPECT_EQ(NamesIn(work), (std::vector<std::string>{fs::path(vob1).filename().string(),
                                                       fs::path(vob2).filename().string()}));
    for (const auto& [path, seconds] : {std::pair{vob1, 1.2}, std::pair{vob2, 1.6}}) {
      const ProgramFacts facts = Probe(path);
      EXPECT_EQ(facts.format, "mpeg") << path;
      EXPECT_EQ(facts.streams, c.streams) << path;
      EXPECT_NEAR(facts.seconds, seconds, 0.25) << path;
    }
    if (c.discType == 1) {
      const std::string dvd = workDir / "check";
      const std::vector<std::string> pal = {"VIDEO_FORMAT=PAL"};
      EXPECT_EQ(
          outsidetest::RunProgram("dvdauthor", {"-o", dvd, "-t", vob1, "-t", vob2}, pal).status, 0);
      EXPECT_EQ(outsidetest::RunProgram("dvdauthor", {"-o", dvd, "-T"}, pal).status, 0);
      EXPECT_EQ(pipelinetest::ReadDvdLayout(dvd).chaptersPerTitle.size(), 2u);
      fs::remove_all(dvd);
    }
    EXPECT_FALSE(FileExists(program.Path() + "RES/leftover.txt")) << "RES/ is emptied";
    EXPECT_TRUE(FileExists(program.Path() + "RES/kept/file.txt")) << "its folders stay";
  }
}

// The files of an earlier run that a run would write over or delete: a
// Video CD's program streams carry a DVD clip's video stream names, and a
// second run of the same disc type writes the first one's names. Start asks
// once, naming them; No leaves every file as it was, Yes lets the run go on.
TEST_F(ConvertWindow, AnEarlierRunsFilesAreReplacedOnlyWhenTheUserSaysSo) {
  const QStringList clips = {Clip("one.avi", 0.6), Clip("two.avi", 0.6), Clip("three.avi", 0.6)};
  struct Case {
    int firstType, secondType;
    std::vector<std::string> earlier;  // what the first run leaves
    std::vector<std::string> after;    // what the second run leaves
  };
  const Case cases[] = {
      {2, 1, {"VOB_1.mpg", "VOB_2.mpg", "VOB_3.mpg"}, {"VOB_1.vob", "VOB_2.vob", "VOB_3.vob"}},
      {1, 1, {"VOB_1.vob", "VOB_2.vob", "VOB_3.vob"}, {"VOB_1.vob", "VOB_2.vob", "VOB_3.vob"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.firstType) + " then " + std::to_string(c.secondType));
    fs::remove_all(work);
    MyMovieImage.Clear();
    for (const QString& clip : clips) Put(clip, 0.6);
    Prepare(c.firstType, false);
    ASSERT_TRUE(RunToEnd());
    ASSERT_TRUE(SettleWorkers());
    ASSERT_EQ(NamesIn(work), c.earlier) << LogLines().join("\n").toStdString();
    QStringList earlier;
    for (const std::string& name : c.earlier) earlier << QString::fromStdString(work + name);
    const std::string before = pipelinetest::Fingerprint(earlier);

    const QString question =
        "The working folder " + QString::fromStdString(work) +
        " holds files of an earlier run that this run replaces or deletes:\n" +
        QString::fromStdString(c.earlier[0] + "\n" + c.earlier[1] + "\n" + c.earlier[2]) +
        "\nDo you want to replace them?";
    Prepare(c.secondType, false);
    convert->Memo1->clear();
    prompter->messages.clear();
    prompter->messageAnswers.push_back(mrNo);
    convert->suiImageButton_StartClick();
    EXPECT_EQ(prompter->Texts(), std::vector<QString>{question});
    EXPECT_FALSE(convert->Running());
    EXPECT_TRUE(LogLines().isEmpty());
    EXPECT_EQ(NamesIn(work), c.earlier) << "nothing was written";
    EXPECT_EQ(pipelinetest::Fingerprint(earlier), before) << "every file kept byte for byte";

    prompter->messages.clear();
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(prompter->Texts(), std::vector<QString>{question}) << "Yes is the default answer";
    EXPECT_EQ(LogLines().last(), "Process finished.");
    ASSERT_TRUE(SettleWorkers());
    EXPECT_EQ(NamesIn(work), c.after);
    if (c.earlier == c.after) {
      EXPECT_NE(pipelinetest::Fingerprint(earlier), before) << "the files were replaced";
    }
  }
}

// A DVD is of one standard. VOB files added in the menu designer that are
// not of the standard ticked in the convert window are named by Start, which
// then builds nothing; files of the ticked standard make the DVD.
TEST_F(ConvertWindow, VobFilesOfAnotherStandardThanTheTickedOneAreRefused) {
  const auto vob = [&](bool pal) {
    const std::string path = media / (pal ? "Beach PAL.vob" : "Party NTSC.vob");
    if (!FileExists(path)) {
      EXPECT_TRUE(pipelinetest::MakeDvdTitle(path, pal, false, 1.0));
    }
    return QString::fromStdString(path);
  };
  const QString pal = vob(true), ntsc = vob(false);
  const QString notNtsc =
      "The VOB file Beach PAL.vob (" + pal +
      ") is 720x576 at 25 frames per second, which is not NTSC (720x480 at 29.97 frames per "
      "second).\nA DVD holds titles of one standard: please tick the standard of the VOB files, "
      "or leave out those of another.";
  const QString notPal =
      "The VOB file Party NTSC.vob (" + ntsc +
      ") is 720x480 at 29.97 frames per second, which is not PAL (720x576 at 25 frames per "
      "second).\nA DVD holds titles of one standard: please tick the standard of the VOB files, "
      "or leave out those of another.";
  struct Case {
    const char* what;
    QStringList files;
    bool palTicked;
    QString refusal;  // empty: the DVD is built
  };
  const Case cases[] = {
      {"PAL files with NTSC ticked", {pal, pal}, false, notNtsc},
      {"an NTSC file among PAL ones", {pal, ntsc, pal}, true, notPal},
      {"NTSC files with NTSC ticked", {ntsc, ntsc}, false, QString()},
  };
  auto* designer = KR_Video_DVD_Setup_DVD_Menu_Form;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(work);
    ForceDirectories(work);
    SaveConvertSettings(QString::fromStdString(work), 0, 1);
    prompter->messages.clear();
    ASSERT_TRUE(designer->InitMenu(false));
    script.Expect("KR_Video_DVD_Setup_DVD_Menu_Form", [&](TForm* shown) {
      for (const QString& file : c.files) {
        prompter->fileAnswers.push_back({file});
        designer->suiImageButton_AddVOBClick();
        ASSERT_TRUE(WaitForEvents([&] { return designer->suiImageButton_AddVOB->isEnabled(); }));
      }
      ASSERT_EQ(MyMovieImage.Count(), c.files.size());
      script.Expect("KR_Video_DVD_Convert_Process_Form", [&](TForm* window) {
        if (convert->Label4->isChecked() != c.palTicked) convert->Label5->click();
        ASSERT_EQ(convert->Label4->isChecked(), c.palTicked);
        convert->suiImageButton_StartClick();
        EXPECT_TRUE(WaitForEvents([&] { return !convert->Running(); }))
            << LogLines().join('\n').toStdString();
        window->Close();
      });
      designer->suiImageButton_Next->click();
      shown->Close();
    });
    designer->ShowModal();
    if (c.refusal.isEmpty()) {
      EXPECT_TRUE(prompter->messages.empty());
      EXPECT_EQ(LogLines().last(), "Process finished.");
      EXPECT_TRUE(pipelinetest::ReadDvdLayout(work + "DVD_DISC").readable);
      continue;
    }
    EXPECT_EQ(prompter->Texts(), std::vector<QString>{c.refusal});
    EXPECT_TRUE(LogLines().isEmpty());
    EXPECT_TRUE(NamesIn(work).empty()) << "nothing was built";
  }
}

// Existing VOB files and the menu designer's files in RES/.
struct VobInputWindow : ConvertWindow {
  void SetUp() override {
    for (const char* name : {"Holiday part 1.vob", "Holiday part 2.VOB"}) {
      const std::string path = media / name;
      ASSERT_TRUE(pipelinetest::MakeDvdTitle(path, true, false, 1.0));
      Put(QString::fromStdString(path), 1.0, 720, 576);
    }
    ForceDirectories(work);
    SaveConvertSettings(QString::fromStdString(work), 0, 1);
  }
  bool WriteMenus() {
    return pipelinetest::WriteMenuFiles(program.Path() + "RES/", pipelinetest::DesignFor(2));
  }
  // The window as the menu designer hands over to it.
  void Open() {
    ASSERT_TRUE(convert->InitConvertProcess(true, 0));
    convert->VobInput = true;
    convert->MenuLanguage = 0;
    convert->ShowEngineChoice(false);
  }
};

TEST_F(VobInputWindow, BuildsADvdFolderWithTheMenuOverTheVobFiles) {
  for (const char* dest : {"DVD_DISC", "DVD_DISC_1"}) {
    SCOPED_TRACE(dest);
    ASSERT_TRUE(WriteMenus());
    Open();
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(LogLines(), (QStringList{"Create \"TitleSub.vob\" >>>", "Create DVD directory >>>",
                                       "Process finished."}));
    const pipelinetest::DvdLayout layout = pipelinetest::ReadDvdLayout(work + dest);
    EXPECT_TRUE(layout.readable);
    EXPECT_EQ(layout.chaptersPerTitle.size(), 2u);
    EXPECT_TRUE(FileExists(work + dest + "/VIDEO_TS/VIDEO_TS.VOB")) << "the main menu";
    EXPECT_EQ(convert->suiProgressBar1->value(), 100);
    EXPECT_FALSE(FileExists(work + "Title.vob") || FileExists(work + "TitleSub.vob"));
    EXPECT_FALSE(FileExists(program.Path() + "RES/Menu_P.xml")) << "RES/ is emptied";
  }
  // The titles are the files the user added, under their own names.
  EXPECT_TRUE(FileExists(media / "Holiday part 2.VOB"));
}

// Over VOB files without a menu there is nothing to build: once the menu
// still is made the window shows Start again and does nothing else. Start
// then begins a new run, and Close ends the one that waits without a word.
TEST_F(VobInputWindow, WithoutAMenuTheWindowShowsStartAgainAndBuildsNothing) {
  ASSERT_TRUE(WriteMenus());
  ASSERT_TRUE(convert->InitConvertProcess(false, 0));
  convert->VobInput = true;
  convert->show();
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    convert->suiImageButton_StartClick();
    ASSERT_TRUE(WaitForEvents([&] { return convert->suiImageButton_Start->isVisible(); }));
    EXPECT_TRUE(convert->suiImageButton_Stop->isHidden());
    EXPECT_TRUE(LogLines().isEmpty()) << "neither finished nor terminated";
    EXPECT_TRUE(convert->Timer->Enabled());
    EXPECT_FALSE(convert->suiGroupBox2->isEnabled()) << "the settings stay as the run set them";
    EXPECT_FALSE(fs::exists(work + "DVD_DISC"));
    EXPECT_FALSE(handleMovieThread) << "no authoring job";
  }
  EXPECT_TRUE(prompter->messages.empty()) << "the run's own menu still is not asked about";
  convert->suiImageButton1->click();
  EXPECT_FALSE(convert->isVisible());
  EXPECT_TRUE(LogLines().isEmpty());
  EXPECT_FALSE(convert->Timer->Enabled());
  EXPECT_TRUE(convert->suiGroupBox2->isEnabled());
  ASSERT_TRUE(pipelinetest::WaitForEvents([&] { return !convert->Run().LeftoversPending(); }));
  EXPECT_TRUE(outsidetest::NamesIn(work).empty()) << "the menu still went with the run";
}

// Without the menu's description nothing can be built: the box tells so and
// the run stays as it is, Stop shown, until the user stops it. A missing
// picture ends the run at once, without a box.
TEST_F(VobInputWindow, AMissingMenuDescriptionWaitsForStopAndAMissingPictureEndsTheRun) {
  ASSERT_TRUE(WriteMenus());
  fs::remove(program.Path() + "RES/Menu_P.xml");
  Open();
  convert->show();
  convert->suiImageButton_StartClick();
  ASSERT_TRUE(pipelinetest::WaitForEvents([&] { return !prompter->messages.empty(); }));
  pipelinetest::DrainEvents();
  EXPECT_EQ(prompter->Texts(),
            std::vector<QString>{"Can not find menu information, skip menu creator."});
  EXPECT_TRUE(convert->Running());
  EXPECT_TRUE(convert->suiImageButton_Stop->isVisible());
  EXPECT_TRUE(LogLines().isEmpty());
  EXPECT_FALSE(handleMovieThread) << "no authoring job";
  convert->suiImageButton_StopClick();
  EXPECT_FALSE(convert->Running());
  EXPECT_EQ(LogLines(), QStringList{"Process is terminated."});
  ASSERT_TRUE(pipelinetest::WaitForEvents([&] { return !convert->Run().LeftoversPending(); }));
  EXPECT_TRUE(outsidetest::NamesIn(work).empty()) << "the menu still went with the run";
  prompter->messages.clear();

  fs::remove(program.Path() + "RES/backbitmap_P.bmp");
  Open();
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(LogLines().last(), "Process is terminated.");
  EXPECT_EQ(prompter->Texts(), std::vector<QString>{}) << "no box for a missing picture";
  EXPECT_FALSE(handleMovieThread) << "no authoring job was started";
}

// A menu still that the encoder does not write is logged and missed by the
// authoring job, whose failure ends the run.
TEST_F(VobInputWindow, AMenuStillTheEncoderDoesNotWriteIsMissedByTheAuthoring) {
  ASSERT_TRUE(WriteMenus());
  // A folder with a file in it stands where the still goes.
  ASSERT_TRUE(ForceDirectories(work + "Title.vob/"));
  ASSERT_TRUE(testsupport::WriteFile(work + "Title.vob/kept", "x"));
  Open();
  ASSERT_TRUE(RunToEnd());
  const QStringList log = LogLines();
  ASSERT_GE(log.size(), 5) << log.join('\n').toStdString();
  EXPECT_EQ(log.mid(0, 4),
            (QStringList{"Can not encode the menu picture " + ResFolder() + "backbitmap_P.bmp.",
                         "Create \"TitleSub.vob\" >>>", "Create DVD directory >>>",
                         "Can not create DVD directory!"}));
  EXPECT_EQ(log.last(), "Process is terminated.");
  ASSERT_TRUE(pipelinetest::WaitForEvents([&] { return !convert->Run().LeftoversPending(); }));
  EXPECT_EQ(outsidetest::NamesIn(work), std::vector<std::string>{"Title.vob"});
}

TEST_F(VobInputWindow, AFailedBuildLeavesNothingBehind) {
  // A file under a VOB file's name that the authoring cannot read.
  ASSERT_TRUE(testsupport::WriteFile(media / "Holiday part 2.VOB", std::string(928, 'x')));
  ASSERT_TRUE(WriteMenus());
  Open();
  ASSERT_TRUE(RunToEnd());
  EXPECT_TRUE(LogLines().contains("Can not create DVD directory!"))
      << LogLines().join('\n').toStdString();
  EXPECT_EQ(LogLines().last(), "Process is terminated.");
  ASSERT_TRUE(pipelinetest::WaitForEvents([&] { return !convert->Run().LeftoversPending(); }));
  EXPECT_TRUE(outsidetest::NamesIn(work).empty()) << "no menu and no part of a DVD folder";
  EXPECT_TRUE(FileExists(media / "Holiday part 1.vob")) << "the user's files stay";
}

}  // namespace
