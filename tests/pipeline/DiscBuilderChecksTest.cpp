// The disc builder's set-up and its checks before a run: what Start refuses
// and with which message, the volume name made unique, Browse with too
// little room, PAL and NTSC, and reports that arrive when no run waits.
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <algorithm>
#include <filesystem>

#include "core/Burnpubfunction.h"
#include "pipeline/HandleMovieThread.h"
#include "pipeline/KR_SpumuxThread.h"
#include "platform/vcl/IniFile.h"
#include "platform/win32/Messages.h"
#include "tests/outside/OutsideFixtures.h"
#include "tests/pipeline/DiscBuilderFixture.h"

namespace pipelinetest {
namespace {

namespace fs = std::filesystem;

// Two folders with the default name are already there, so the set-up has to count past both to
// reach SVCD_DISC_2. The old memo line is planted for the same reason: an empty memo afterwards
// proves that the set-up cleared it.
TEST_F(DiscBuilderTest, SetUpShowsTheTypesVolumeNameMadeUniqueAndResetsTheWindow) {
  fs::create_directories((Work() + "SVCD_DISC").toStdString());
  fs::create_directories((Work() + "SVCD_DISC_1").toStdString());
  form_->Memo1->appendPlainText("old line");
  Prepare(2, false);
  EXPECT_EQ(form_->suiEdit_VolumeName->text(), "SVCD_DISC_2");
  // The default keeps the bare name without the number, so only the edit box carries the suffix.
  EXPECT_EQ(form_->DefaultVolumeName, "SVCD_DISC");
  EXPECT_TRUE(form_->Memo1->toPlainText().isEmpty());
  EXPECT_EQ(form_->Label_UsedTime->text(), "00:00:00");
  EXPECT_EQ(form_->Label_FPS->text(), "0");
  EXPECT_FALSE(form_->Timer->Enabled());
  EXPECT_EQ(form_->suiComboBox_ConvertEngine->count(), 3);

  // The two choices exclude each other. Clicking away from Label4 first makes the second click a
  // real change back, not a repeat of the state already shown.
  form_->Label5->click();  // NTSC
  EXPECT_FALSE(form_->Label4->isChecked());
  form_->Label4->click();
  EXPECT_TRUE(form_->Label4->isChecked());
  EXPECT_FALSE(form_->Label5->isChecked());
}

// A name the set-up makes unique may be longer than the 12 characters the
// user can type: the box keeps it whole, and the clips are named after it.
TEST_F(DiscBuilderTest, AVolumeNameTheSetUpMakesIsNeverCut) {
  fs::create_directories((Work() + "SVCD_DISC").toStdString());
  // With the bare name and the suffixes 1 to 99 taken, the first free name is SVCD_DISC_100. That
  // is 13 characters, one more than can be typed.
  for (int n = 1; n < 100; ++n)
    fs::create_directories((Work() + "SVCD_DISC_" + QString::number(n)).toStdString());
  AddClip("A.mp4", 1.0);
  Prepare(2, false);
  EXPECT_EQ(form_->suiEdit_VolumeName->text(), "SVCD_DISC_100");
  form_->suiImageButton_StartClick();
  ASSERT_TRUE(form_->RunOn()) << Log().join('\n').toStdString();
  EXPECT_EQ(MyMovieImage[0]->OutputName, "SVCD_DISC_100_1.mpg");
  // Stop asks before it ends the run, so the Yes has to be in place before the click.
  prompter_->messageAnswers = {mrYes};
  form_->suiImageButton_StopClick();
  EXPECT_FALSE(form_->RunOn());

  form_->suiEdit_VolumeName->clear();
  // The text goes in as typed input, not through setText, because the limit applies to typing: 17
  // characters go in and the first 12 stay.
  burntest::TypeInto(*form_->suiEdit_VolumeName, "Summer Holiday 24");
  EXPECT_EQ(form_->suiEdit_VolumeName->text(), "Summer Holid");
}

// Start and Stop are in turn the window's default button: Return clicks
// the one shown.
TEST_F(DiscBuilderTest, ReturnClicksStartOrStopWhicheverIsShown) {
  AddClip("A.mp4", 1.0);
  Prepare(1, false);
  // The key goes to the window itself, not to a button, so the window decides which button Return
  // clicks. sendEvent returns only after the key is handled, so the result can be checked at once.
  const auto pressReturn = [this] {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(form_.get(), &key);
  };
  pressReturn();
  ASSERT_TRUE(form_->RunOn());
  EXPECT_TRUE(form_->suiImageButton_Start->isHidden());
  prompter_->messageAnswers = {mrYes};
  // The same key now has to reach Stop, since Start is hidden. The question it brings up is the
  // proof.
  pressReturn();
  EXPECT_EQ(prompter_->Texts(), std::vector<QString>{"Sure to stop?"});
  EXPECT_FALSE(form_->RunOn());
  EXPECT_FALSE(form_->suiImageButton_Start->isHidden());
}

// Each case spoils one thing in a set-up that is otherwise ready to run. Start must then give
// exactly one message or one log line, leave the run and the timer off, and not create the working
// folder.
TEST_F(DiscBuilderTest, StartRefusesWithAMessageAndStartsNothing) {
  struct Case {
    const char* what;
    // Runs after Prepare, so that the set-up does not overwrite what the case changes.
    std::function<void(DiscBuilderTest&)> arrange;
    QString message;  // empty: a log line instead
    QString logLine;
  };
  const std::vector<Case> cases = {
      {"no burning device",
       [](DiscBuilderTest& t) { t.form_->suiComboBox_Drive->clear(); },
       "Can not find burning device, process is terminated.",
       {}},
      {"empty volume and the user says No",
       [](DiscBuilderTest& t) {
         t.form_->suiEdit_VolumeName->setText("");
         t.prompter_->messageAnswers = {mrNo};
       },
       "No valid volume for new disc. \nSure to continue?",
       {}},
      {"volume that would name another folder",
       [](DiscBuilderTest& t) { t.form_->suiEdit_VolumeName->setText("../x"); },
       "The disc volume can not be \".\" or \"..\" nor hold \"/\" or control characters.",
       {}},
      {"no clips", [](DiscBuilderTest&) { MyMovieImage.Clear(); }, {}, "No file to convert."},
      {"working folder not absolute",
       [](DiscBuilderTest& t) { t.form_->suiEdit_WorkingFolder->setText("relative/folder"); },
       "Please input or select a valid path to work.",
       {}},
      {"titles of different ratios",
       [](DiscBuilderTest&) { MyMovieImage[0]->AspectIndex = 2; },
       "The clips of a DVD must all have the same image ratio: set every clip to 16:9, or none "
       "of them.",
       {}},
  };
  // Two clips are needed for the ratio case: it changes only the first, which then differs from
  // the second.
  AddClip("A.mp4", 1.0);
  AddClip("B.mp4", 1.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Prepare(1, false);
    c.arrange(*this);
    // Drops whatever was asked before Start, so that the count below is of Start's own messages.
    prompter_->messages.clear();
    form_->suiImageButton_StartClick();
    EXPECT_FALSE(form_->RunOn());
    EXPECT_FALSE(form_->Timer->Enabled());
    if (c.message.isEmpty()) {
      EXPECT_TRUE(prompter_->messages.empty());
      EXPECT_EQ(Log(), QStringList{c.logLine});
    } else {
      ASSERT_EQ(prompter_->messages.size(), 1u);
      EXPECT_EQ(prompter_->messages[0].text, c.message);
      EXPECT_TRUE(Log().isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(Work()));
    // The clip list is shared by all cases and the "no clips" case empties it. Without the refill,
    // the index 0 below would reach into an empty list.
    if (MyMovieImage.Empty()) {
      AddClip("A.mp4", 1.0);
      AddClip("B.mp4", 1.0);
    }
    // Takes back the ratio case's change, so that a case added after it starts from equal ratios.
    MyMovieImage[0]->AspectIndex = 1;
  }
}

TEST_F(DiscBuilderTest, TooLittleRoomOrTooMuchForTheDiscIsTheUsersCall) {
  AddClip("A.mp4", 1.0);
  MyMovieImage[0]->VideoLength = 600;  // 300 MB at DVD rates
  Prepare(1, false);
  // The free space comes from this replaceable function, so the test does not depend on the real
  // disk. Zero is below the 300 MB needed, which brings up the question.
  form_->Run().FreeMegabytes = [](const QString&) { return std::optional<std::int64_t>(0); };
  prompter_->messageAnswers = {mrNo};
  form_->suiImageButton_StartClick();
  ASSERT_EQ(prompter_->messages.size(), 1u);
  EXPECT_EQ(prompter_->messages[0].text,
            "No enough free hard disk space to work.\nDo you want to continue?");
  EXPECT_FALSE(form_->RunOn());

  // Browse to a folder without room puts the previous folder back without
  // asking; the volume box gets the type's name made unique for the folder.
  const QString other = QString::fromStdString(root_.Path()) + "other";
  fs::create_directories((other + "/DVD_DISC").toStdString());
  prompter_->messages.clear();
  prompter_->fileAnswers = {{other}};
  // A name of the user's own shows that Browse replaces it even when the folder is refused.
  // DVD_DISC exists in the other folder, so the box ends with DVD_DISC_1 although the working
  // folder is the old one again.
  form_->suiEdit_VolumeName->setText("MINE");
  form_->suiImageButton_BrowseClick();
  EXPECT_TRUE(prompter_->messages.empty());
  EXPECT_EQ(form_->suiEdit_WorkingFolder->text(), Work());
  EXPECT_EQ(form_->suiEdit_VolumeName->text(), "DVD_DISC_1");

  form_->Run().FreeMegabytes = [](const QString&) { return std::optional<std::int64_t>(1 << 30); };
  prompter_->fileAnswers = {{other}};
  form_->suiImageButton_BrowseClick();
  // The box takes the chosen folder with a slash added at its end.
  EXPECT_EQ(form_->suiEdit_WorkingFolder->text(), other + "/");

  // More than a DVD holds: Start asks, and so does the quiet check of the
  // working folder, with the clips of that Start.
  MyMovieImage[0]->VideoLength = 10 * 3600;
  // Ten hours at the rate above, 300 MB for 600 seconds, come to 18000 MB. Free space is plentiful
  // by now, so the disc's size is the only thing left to ask about, once for each way of checking.
  for (const auto& check :
       {std::function<void()>([this] { form_->suiImageButton_StartClick(); }),
        std::function<void()>([this] { form_->suiImageButton_CheckClick(); })}) {
    prompter_->messages.clear();
    prompter_->messageAnswers = {mrNo};
    check();
    EXPECT_EQ(
        prompter_->Texts(),
        std::vector<QString>{"Exceeding the disc media limite size.\nDo you want to continue?"});
    EXPECT_FALSE(form_->RunOn());
  }
}

TEST_F(DiscBuilderTest, ReportsThatNoRunWaitsForChangeNothing) {
  AddClip("A.mp4", 1.0);
  Prepare(1, false);
  const std::pair<UINT, LPARAM> reports[] = {{WM_ENCODER_DONE, 888},
                                             {WM_MUX_DONE, 9},
                                             {WM_MUX_DONE, 6},
                                             {WM_SUBTITLE_DONE, 1},
                                             {WM_AUTHOR_DONE, 0}};
  // PostMessage only queues the reports. They reach the window in HandlePostedMessages, without
  // which the checks below would pass with nothing handled.
  for (const auto& [message, lParam] : reports) PostMessage(form_->Handle(), message, 1, lParam);
  ASSERT_TRUE(HandlePostedMessages());
  EXPECT_TRUE(Log().isEmpty());
  EXPECT_FALSE(form_->RunOn());
  EXPECT_FALSE(handleMovieThread);
  EXPECT_FALSE(QFileInfo::exists(Work()));
}

// The working folder is the clips' own folder, so an output name equal to a clip's name would
// overwrite the source. The fingerprint and the folder listing show that Start refuses before it
// touches anything.
TEST_F(DiscBuilderTest, AClipThatTheRunWouldWriteOverIsRefusedAndLeftAlone) {
  struct Case {
    const char* what;
    int discType;
    // The clashing clip comes last, as the expected message is built from the last name.
    // DVD_DISC_2.mpg clashes only as the second clip, so A.mp4 takes the first place.
    std::vector<std::string> clips;
    bool throughLink;  // the working folder names the clips' folder by a link
  };
  const Case cases[] = {
      {"a VCD clip named as the run's first output", 3, {"VCD_DISC_1.mpg"}, false},
      {"a DVD clip named as the second clip's video stream", 1, {"A.mp4", "DVD_DISC_2.mpg"}, false},
      {"the clips' folder under another name", 3, {"VCD_DISC_1.mpg"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetProject();
    for (const std::string& clip : c.clips) AddClip(clip, 1.0);
    const std::string before = SourcesFingerprint();
    QString folder = clips_;
    if (c.throughLink) {
      folder = QString::fromStdString(root_.Path()) + "link to clips/";
      // The final slash is cut off because a path ending in one names the folder behind the link,
      // not the link itself. Removing a link that is not there does no harm.
      fs::remove(folder.chopped(1).toStdString());
      fs::create_directory_symlink(clips_.chopped(1).toStdString(),
                                   folder.chopped(1).toStdString());
    }
    Prepare(c.discType, false);
    // Set after Prepare, so that the volume name stays the one the set-up gave and the output
    // names clash as the case intends.
    form_->suiEdit_WorkingFolder->setText(folder);
    prompter_->messages.clear();
    form_->suiImageButton_StartClick();
    EXPECT_FALSE(form_->RunOn());
    const QString clipName = QString::fromStdString(c.clips.back());
    ASSERT_EQ(prompter_->messages.size(), 1u) << Log().join('\n').toStdString();
    // The clip is named by its real path and the working folder as the user entered it. In the
    // link case the two differ, so comparing the paths as text would miss the clash.
    EXPECT_EQ(prompter_->messages[0].text,
              "The clip " + clipName + " (" + clips_ + clipName +
                  ") has the name of a file that this run writes in the working folder " + folder +
                  ".\nPlease choose another working folder, or rename the clip's file.");
    EXPECT_TRUE(Log().isEmpty());
    EXPECT_EQ(SourcesFingerprint(), before);
    std::vector<std::string> names;
    for (const std::string& clip : c.clips) names.push_back(clip);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(outsidetest::NamesIn(clips_.toStdString()), names) << "nothing made or removed";
  }
}

// A refused folder must not be remembered either: the saved setting stays as it was after Start,
// and Browse puts the box's earlier folder back.
TEST_F(DiscBuilderTest, AWorkingFolderThatCannotBeWrittenIsRefusedAndNotKept) {
  AddClip("A.mp4", 1.0);
  // A file where a folder of the path should be, and a file system that
  // takes no files: both refuse also the administrator.
  const QString file = QString::fromStdString(root_.Path()) + "a file";
  ASSERT_TRUE(testsupport::WriteFile(file.toStdString(), "x"));
  const QString config = ConfigIniPath();
  for (const QString& folder : {file + "/work/", QString("/proc/lumora work/")}) {
    SCOPED_TRACE(folder.toStdString());
    Prepare(1, false);
    const QString text =
        "Can not write to the working folder " + folder + ".\nPlease choose another folder.";
    // Read after Prepare and just before Start, so that a later difference could only come from
    // the refused Start.
    const QString kept = TIniFile(config).ReadString("Config", "Working Folder", "");
    form_->suiEdit_WorkingFolder->setText(folder);
    prompter_->messages.clear();
    form_->suiImageButton_StartClick();
    EXPECT_FALSE(form_->RunOn());
    EXPECT_EQ(prompter_->Texts(), std::vector<QString>{text});
    EXPECT_EQ(TIniFile(config).ReadString("Config", "Working Folder", ""), kept);
    EXPECT_TRUE(Log().isEmpty());

    // Browse to it keeps the folder the box had.
    form_->suiEdit_WorkingFolder->setText(Work());
    prompter_->messages.clear();
    prompter_->fileAnswers = {{folder}};
    form_->suiImageButton_BrowseClick();
    EXPECT_EQ(prompter_->Texts(), std::vector<QString>{text});
    EXPECT_EQ(form_->suiEdit_WorkingFolder->text(), Work());
  }
}

}  // namespace
}  // namespace pipelinetest
