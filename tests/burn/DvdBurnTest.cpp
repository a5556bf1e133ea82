// The burning progress window burning a DVD folder, driven through its
// handlers against a scripted stand-in engine loaded by name from the
// program folder: what its boxes, buttons, bar, timer and log show at
// set-up, Start, the medium question, the engine's events and Close. The
// session's own rules are tested without a window (DvdSessionTest).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <deque>
#include <functional>

#include "burn/TKR_VideoDVDDiscBurningProcessForm.h"
#include "core/Burnpubfunction.h"
#include "tests/burn/BurnTestSupport.h"
#include "tests/burn/fake/FakeHwe.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestSupport.h"

namespace {

using fakehwe::FakeHweControl;
using testsupport::ScopedPrompter;
using testsupport::TempDir;
using testsupport::TempProgramFolder;
using Form = TKR_Video_DVD_Disc_Burning_Process_Form;

const QString kInsertDvd =
    "No matched disc in burner, insert blank DVD disc and click \n\"Yes\".\nClick \"Cancel\" to "
    "cancel progress!";

class DvdBurnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s_WorkFolderPath = QString::fromStdString(work.Path());
    fake->SetScript(script);
    form = std::make_unique<Form>();
  }
  void TearDown() override {
    form.reset();
    s_WorkFolderPath.clear();
  }

  FakeHweControl* Fake(const LoadedLibrary& library) {
    return library.Proc<FakeHweControl* (*)()>("FakeHwe_Control")();
  }
  QStringList Log() const { return form->Memo1->toPlainText().split('\n'); }
  // A DVD folder with the IFO, VOB and BUP files a burn task chooses.
  void ChooseDvdFolder(const std::string& name) {
    const std::string videoTs = work / (name + "/VIDEO_TS/");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(videoTs)));
    for (const char* file : {"VIDEO_TS.IFO", "VIDEO_TS.VOB", "VIDEO_TS.BUP"})
      ASSERT_TRUE(testsupport::WriteFile(videoTs + file, "dvd"));
    form->IfoFiles = {QString::fromStdString(videoTs + "VIDEO_TS.IFO")};
  }
  // Sets up for DVD and starts a burn with an accepted medium in place.
  void StartWriting() {
    ASSERT_TRUE(form->InitBurningProcess(1));
    ChooseDvdFolder("My Disc");
    form->suiImageButton_StartClick();
    ASSERT_EQ(fake->Folder(), work / "My Disc");
    ASSERT_TRUE(form->suiImageButton_Start->isHidden());
  }
  void Fire(int event, int value) { burntest::FireAndHandle(*fake, event, value); }
  // Seconds pass on the window's timer.
  void Tick(int seconds) {
    for (int i = 0; i < seconds; ++i) form->TimerTimer();
  }
  int CallsNamed(const std::string& name) { return burntest::CallsNamed(*fake, name); }

  TempProgramFolder program;
  TempDir work;
  ScopedPrompter prompter;
  LoadedLibrary engine =
      burntest::PlaceLibrary(program.Path(), burntest::FakeHweLibrary(), "hwe_engine.dll");
  FakeHweControl* fake = Fake(engine);
  fakehwe::Script script;
  std::unique_ptr<Form> form;
};

}  // namespace

TEST_F(DvdBurnTest, BringUpFillsTheDriveAndSpeedBoxes) {
  ASSERT_TRUE(form->InitBurningProcess(1));
  EXPECT_EQ(form->suiComboBox_Drive->count(), 1);
  EXPECT_EQ(form->suiComboBox_Drive->itemText(0), "LUMORA DVD WRITER");
  EXPECT_EQ(form->suiComboBox_Drive->currentIndex(), 0);
  QStringList labels;
  for (int i = 0; i < form->suiComboBox_WriteSpeed->count(); ++i)
    labels << form->suiComboBox_WriteSpeed->itemText(i);
  EXPECT_EQ(labels, (QStringList{"DVD-16 X", "DVD-8 X", "DVD-4 X", "DVD-2 X"}));
  EXPECT_EQ(form->suiComboBox_WriteSpeed->currentIndex(), 0);
  EXPECT_TRUE(form->suiComboBox_WriteSpeed->isEnabled());
  EXPECT_EQ(form->suiEdit_VolumeName->text(), "DVD_DISC");
  EXPECT_EQ(CallsNamed("Hwe_RegisterCallback"), 1);
  EXPECT_TRUE(prompter->messages.empty());

  // The drive box's change asks for the speeds of the drive chosen.
  script.writers = {"FIRST", "SECOND"};
  fake->SetScript(script);
  ASSERT_TRUE(form->InitBurningProcess(1));
  form->suiComboBox_Drive->setCurrentIndex(1);
  fake->ClearCalls();
  form->suiComboBox_DriveChange();
  EXPECT_EQ(fake->Calls(),
            (std::vector<std::string>{"Hwe_SetWriter(7, 1)", "Hwe_GetWriteSpeeds(7, 50)"}));

  // Set up again: the volume name steps past folders of the working folder.
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(work / "DVD_DISC")));
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(work / "DVD_DISC_1")));
  ASSERT_TRUE(form->InitBurningProcess(1));
  EXPECT_EQ(form->suiEdit_VolumeName->text(), "DVD_DISC_2");
}

TEST_F(DvdBurnTest, BringUpFailuresAndAMachineWithoutADvdWriter) {
  struct Case {
    const char* what;
    int initResult;
    std::vector<std::string> writers;
    bool opens;
    QString log;
    std::vector<QString> messages;
  };
  const Case cases[] = {
      {"no DVD writer", 2, {}, true, "No DVD writer.", {}},
      {"init failed",
       1,
       {},
       false,
       "",
       {"Disc burner initialize wrong. \nPlease reinstall software to fix it!"}},
      {"no writer listed", 0, {}, false, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    form = std::make_unique<Form>();
    prompter->messages.clear();
    script.initResult = c.initResult;
    script.writers = c.writers;
    fake->SetScript(script);
    EXPECT_EQ(form->InitBurningProcess(1), c.opens);
    EXPECT_EQ(form->Memo1->toPlainText(), c.log);
    EXPECT_EQ(prompter->Texts(), c.messages);
    EXPECT_EQ(form->suiComboBox_Drive->count(), 0);
    if (!c.opens) continue;
    // The window opens with no drive and no speeds, and Start refuses.
    EXPECT_EQ(form->suiComboBox_WriteSpeed->count(), 1);
    EXPECT_EQ(form->suiComboBox_WriteSpeed->currentText(), "No Support!");
    EXPECT_FALSE(form->suiComboBox_WriteSpeed->isEnabled());
    ChooseDvdFolder("My Disc");
    form->suiImageButton_StartClick();
    EXPECT_EQ(prompter->Texts(),
              std::vector<QString>{"Can not find burning device, process is terminated."});
    EXPECT_FALSE(form->Timer->Enabled());
  }
}

TEST_F(DvdBurnTest, AnAcceptedMediumInPlaceBurnsWhatTheBoxesSay) {
  ASSERT_TRUE(form->InitBurningProcess(1));
  ChooseDvdFolder("My Disc");
  form->suiComboBox_WriteSpeed->setCurrentIndex(2);
  form->suiEdit_VolumeName->setText("Holiday 2024");
  fake->ClearCalls();
  form->suiImageButton_StartClick();
  EXPECT_EQ(Log(), (QStringList{"Checking disc volume...", "Starting to burn...",
                                "Getting disc type...", "Loading files ...",
                                "Setting DVD speed >>> ", "Set write speed is : 5540 Kbps.",
                                "Writing the stuff to the DVD disc >>>"}));
  EXPECT_TRUE(burntest::HasCall(*fake, "Hwe_SetWriteSpeed(7, 5540)"));
  EXPECT_EQ(fake->Folder(), work / "My Disc");
  EXPECT_EQ(fake->Label(), "Holiday 2024");
  EXPECT_TRUE(form->Timer->Enabled());
  EXPECT_TRUE(form->suiImageButton_Start->isHidden());
  EXPECT_FALSE(form->suiImageButton_Stop->isHidden());
  EXPECT_FALSE(form->suiComboBox_Drive->isEnabled());
  EXPECT_FALSE(form->suiComboBox_WriteSpeed->isEnabled());
  EXPECT_FALSE(form->suiEdit_VolumeName->isEnabled());
  EXPECT_TRUE(prompter->messages.empty());

  // A box changed once writing runs changes nothing of the burn.
  form->suiEdit_VolumeName->setText("Other");
  Fire(HWE_EVENT_WRITE_STATUS, HWE_WRITE_COMPLETE);
  EXPECT_EQ(fake->Label(), "Holiday 2024");
}

// A DVD's volume is the disc's label and names no file: what an SVCD or VCD
// refuses, as it would name the image's files elsewhere, is burned as it is.
TEST_F(DvdBurnTest, ADvdVolumeNamesNoFileAndIsNotRefused) {
  ASSERT_TRUE(form->InitBurningProcess(1));
  ChooseDvdFolder("My Disc");
  form->suiEdit_VolumeName->setText("../A/B");
  form->suiImageButton_StartClick();
  EXPECT_TRUE(prompter->messages.empty());
  EXPECT_EQ(CallsNamed("Hwe_StartWriting"), 1);
  EXPECT_EQ(fake->Label(), "../A/B");
}

// A volume of blanks only labels a disc no differently from an empty one:
// it is asked about like one, and Yes burns the disc without a label.
TEST_F(DvdBurnTest, ABlankVolumeIsAskedAboutAndYesBurnsNoLabel) {
  for (const QString volume : {"   ", "\t"}) {
    for (const int answer : {mrYes, mrNo}) {
      SCOPED_TRACE("volume \"" + volume.toStdString() + (answer == mrYes ? "\", Yes" : "\", No"));
      form = std::make_unique<Form>();
      ASSERT_TRUE(form->InitBurningProcess(1));
      ChooseDvdFolder("My Disc");
      form->suiEdit_VolumeName->setText(volume);
      prompter->messages.clear();
      prompter->messageAnswers = {answer};
      fake->ClearCalls();
      form->suiImageButton_StartClick();
      EXPECT_EQ(prompter->Texts(),
                std::vector<QString>{"No valid volume for new disc. \nSure to continue?"});
      EXPECT_EQ(CallsNamed("Hwe_StartWriting"), answer == mrYes ? 1 : 0);
      if (answer == mrYes) {
        EXPECT_EQ(fake->Label(), "");
      }
      EXPECT_EQ(form->Timer->Enabled(), answer == mrYes);
    }
  }
}

TEST_F(DvdBurnTest, StartRefusesWhatItCannotBurn) {
  struct Case {
    const char* what;
    QStringList ifo;
    QString message;
  };
  const Case cases[] = {
      {"nothing chosen", {}, "No file to burn!"},
      {"not in VIDEO_TS",
       {QString::fromStdString(work / "VIDEO_TS_old/VIDEO_TS.IFO")},
       "The DVD files to burn must lie in a folder named VIDEO_TS!"},
  };
  ASSERT_TRUE(form->InitBurningProcess(1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prompter->messages.clear();
    fake->ClearCalls();
    form->IfoFiles = c.ifo;
    form->suiImageButton_StartClick();
    EXPECT_EQ(prompter->Texts(), std::vector<QString>{c.message});
    EXPECT_FALSE(form->Timer->Enabled());
    EXPECT_FALSE(form->suiImageButton_Start->isHidden());
    EXPECT_EQ(CallsNamed("Hwe_StartWriting"), 0);
  }
  // Without a drive nothing at all happens.
  form->suiComboBox_Drive->clear();
  prompter->messages.clear();
  fake->ClearCalls();
  form->Memo1->clear();
  form->suiImageButton_StartClick();
  EXPECT_EQ(prompter->Texts(),
            std::vector<QString>{"Can not find burning device, process is terminated."});
  EXPECT_TRUE(fake->Calls().empty());
  EXPECT_EQ(form->Memo1->toPlainText(), "");
}

TEST_F(DvdBurnTest, AMissingMediumIsAskedForUntilOneIsLoaded) {
  script.mediaType = 0;
  script.mediumAfterTray = 27;
  script.speeds = {};
  fake->SetScript(script);
  ASSERT_TRUE(form->InitBurningProcess(1));
  ASSERT_EQ(form->suiComboBox_WriteSpeed->currentText(), "No Support!");
  ChooseDvdFolder("My Disc");
  script.speeds = {11080, 5540};
  fake->SetSpeeds(script.speeds);
  form->suiImageButton_StartClick();
  // The check before the run asks first, then the burn asks for a disc.
  EXPECT_EQ(prompter->Texts(), (std::vector<QString>{NoMatchedDiscQuestion(), kInsertDvd}));
  EXPECT_EQ(Log().mid(3),
            (QStringList{"Inserted media : DVD+R", "Empty (re)writable media inserted",
                         "Loading files ...", "Setting DVD speed >>> ", "Set Max. write speed. ",
                         "Writing the stuff to the DVD disc >>>"}));
  EXPECT_EQ(fake->Folder(), work / "My Disc");
  // The medium's speeds reached the box, which the burn then locked.
  EXPECT_EQ(form->suiComboBox_WriteSpeed->count(), 2);
  EXPECT_EQ(form->suiComboBox_WriteSpeed->itemText(0), "DVD-8 X");
  EXPECT_FALSE(form->suiComboBox_WriteSpeed->isEnabled());
  EXPECT_TRUE(form->suiImageButton_Start->isHidden());
}

TEST_F(DvdBurnTest, CancelAtTheMediumQuestionEndsTheRunAsNotDone) {
  script.mediaType = 9;  // a CD-R, and again after the tray closed
  script.mediumAfterTray = 9;
  fake->SetScript(script);
  ASSERT_TRUE(form->InitBurningProcess(1));
  ChooseDvdFolder("My Disc");
  prompter->messageAnswers = {mrYes, mrYes, mrCancel};
  form->suiImageButton_StartClick();
  EXPECT_EQ(prompter->Texts(),
            (std::vector<QString>{NoMatchedDiscQuestion(), kInsertDvd, kInsertDvd}));
  EXPECT_EQ(Log().mid(Log().size() - 2),
            (QStringList{"No matched disk infomation to burn.", "Process is terminated."}));
  EXPECT_EQ(CallsNamed("Hwe_StartWriting"), 0);
  EXPECT_FALSE(form->Timer->Enabled());
  EXPECT_FALSE(form->suiImageButton_Start->isHidden());
  EXPECT_TRUE(form->suiImageButton_Stop->isHidden());
  EXPECT_TRUE(form->suiComboBox_Drive->isEnabled());
  EXPECT_TRUE(form->suiEdit_VolumeName->isEnabled());
}

TEST_F(DvdBurnTest, WriteStatusesEndTheRunAsTheyShould) {
  struct Case {
    int status;
    QStringList tail;
    std::vector<QString> messages;
    int bar;
    bool ejected;
    bool running;
  };
  const Case cases[] = {
      {0, {"Write init ok - write process has started."}, {}, 0, false, true},
      {17,
       {"Write is complete and sucessful.", "Ejecting the disc >>>", "Process finished."},
       {},
       100,
       true,
       false},
      {15,
       {"Write maybe good but Finalization process has failed.", "Ejecting the disc >>>",
        "Process is terminated."},
       {"The disc was written but could not be finalized, so it may not play."},
       100,
       true,
       false},
      {5,
       {"Process is terminated."},
       {"DVD disc wrong, burning process is terminated!"},
       0,
       false,
       false},
      {6,
       {"Process is terminated."},
       {"DVD disc wrong, burning process is terminated!"},
       0,
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    form = std::make_unique<Form>();
    StartWriting();
    ASSERT_TRUE(testsupport::WriteFile(program.Path() + "RES/Author.xml", "x"));
    prompter->messages.clear();
    fake->ClearCalls();
    const int before = int(Log().size());
    Fire(HWE_EVENT_WRITE_STATUS, c.status);
    EXPECT_EQ(Log().mid(before), c.tail);
    EXPECT_EQ(prompter->Texts(), c.messages);
    EXPECT_EQ(form->suiProgressBar->value(), c.bar);
    EXPECT_EQ(CallsNamed("Hwe_OpenTray"), c.ejected ? 1 : 0);
    EXPECT_EQ(form->Timer->Enabled(), c.running);
    EXPECT_EQ(form->suiImageButton_Start->isHidden(), c.running);
    // Only a finished run empties RES/.
    EXPECT_EQ(QFile::exists(QString::fromStdString(program.Path() + "RES/Author.xml")),
              c.status != 17);
  }
}

TEST_F(DvdBurnTest, AWriteTheEngineRefusesEndsTheRun) {
  script.refuseWriting = true;
  fake->SetScript(script);
  ASSERT_TRUE(form->InitBurningProcess(1));
  ChooseDvdFolder("My Disc");
  form->suiImageButton_StartClick();
  ASSERT_TRUE(burntest::PumpUntil([&] { return !form->Timer->Enabled(); }));
  EXPECT_EQ(CallsNamed("Hwe_StartWriting"), 1);
  EXPECT_EQ(prompter->Texts(),
            std::vector<QString>{"DVD disc wrong, burning process is terminated!"});
  EXPECT_EQ(Log().mid(Log().size() - 2),
            (QStringList{"Writing the stuff to the DVD disc >>>", "Process is terminated."}));
  EXPECT_FALSE(form->suiImageButton_Start->isHidden());
}

TEST_F(DvdBurnTest, ProgressFillsTheBarAndTheRemainingTimeNeverRises) {
  StartWriting();
  // The seconds are the test's ticks alone.
  form->Timer->SetInterval(3600000);
  // The first tick shows no time used, the second one second.
  form->TimerTimer();
  EXPECT_EQ(form->Label_UsedTime->text(), "00:00:00");
  form->TimerTimer();
  EXPECT_EQ(form->Label_UsedTime->text(), "00:00:01");
  // 60 s at 25 %: 180 s; a later estimate above it keeps 180 s.
  Tick(58);
  Fire(HWE_EVENT_PROGRESS, 65535 / 4 + 1);
  EXPECT_EQ(form->suiProgressBar->value(), 25);
  EXPECT_EQ(form->Label_RemainTime->text(), "00:03:00");
  Tick(140);
  Fire(HWE_EVENT_PROGRESS, 65535 / 2 + 1);
  EXPECT_EQ(form->suiProgressBar->value(), 50);
  EXPECT_EQ(form->Label_RemainTime->text(), "00:03:00");

  const std::pair<int, int> bars[] = {{65535, 100}, {655, 0}, {656, 1}, {32768, 50}};
  for (const auto& [value, bar] : bars) {
    Fire(HWE_EVENT_PROGRESS, value);
    EXPECT_EQ(form->suiProgressBar->value(), bar) << value;
    EXPECT_EQ(form->suiProgressBar->maximum(), 100);
  }
  for (int i = 0; i < 3; ++i) Fire(HWE_EVENT_CLOSING, 0);
  EXPECT_EQ(Log().count("Closing session >>>"), 1);
  Fire(HWE_EVENT_WRITE_STATUS, HWE_WRITE_COMPLETE);
  // The next burn logs it again.
  form->Memo1->clear();
  form->suiImageButton_StartClick();
  Fire(HWE_EVENT_CLOSING, 0);
  EXPECT_EQ(Log().count("Closing session >>>"), 1);
}

TEST_F(DvdBurnTest, ProgressAtZeroEstimatesFromTheTicks) {
  StartWriting();
  form->Timer->SetInterval(3600000);
  // Progress within the first second leaves the estimate open.
  Fire(HWE_EVENT_PROGRESS, 65535 / 20);
  EXPECT_EQ(form->Label_RemainTime->text(), "00:00:00");
  EXPECT_EQ(form->Run().RemainSeconds(), 86399);
  Tick(10);
  Fire(HWE_EVENT_PROGRESS, 0);
  EXPECT_EQ(form->Run().RemainSeconds(), 990);
  EXPECT_EQ(form->Label_RemainTime->text(), "00:16:30");
}

// The end of a write moves the bar to its end; the time still to go stays
// as the last progress message left it.
TEST_F(DvdBurnTest, TheEndOfAWriteLeavesTheRemainingTimeAsTheLastProgressLeftIt) {
  for (const int status : {HWE_WRITE_COMPLETE, HWE_WRITE_FINALIZE_FAILED}) {
    SCOPED_TRACE(status);
    form = std::make_unique<Form>();
    StartWriting();
    form->Timer->SetInterval(3600000);
    Tick(60);
    Fire(HWE_EVENT_PROGRESS, 65535 / 4 + 1);
    ASSERT_EQ(form->Label_RemainTime->text(), "00:03:00");
    Fire(HWE_EVENT_WRITE_STATUS, status);
    EXPECT_EQ(form->suiProgressBar->value(), 100);
    EXPECT_EQ(form->Label_RemainTime->text(), "00:03:00");
    EXPECT_EQ(form->Run().RemainSeconds(), 180);
    EXPECT_FALSE(form->Timer->Enabled());
  }
}

// The time used counts from the check of the volume name on, the question
// about an empty one included; a No there stops the timer again and leaves
// the window idle.
TEST_F(DvdBurnTest, TheTimeUsedCountsFromTheVolumeCheck) {
  const QString question = "No valid volume for new disc. \nSure to continue?";
  for (const int answer : {mrYes, mrNo}) {
    SCOPED_TRACE(answer);
    form = std::make_unique<Form>();
    ASSERT_TRUE(form->InitBurningProcess(1));
    ChooseDvdFolder("My Disc");
    form->suiEdit_VolumeName->clear();
    prompter->messages.clear();
    prompter->messageAnswers = {answer};
    fake->ClearCalls();
    bool timing = false;
    // Three seconds pass while the user thinks about the question.
    prompter->onMessage = [&](const MessageRequest& request) {
      if (request.text != question) return;
      timing = form->Timer->Enabled();
      Tick(3);
    };
    form->suiImageButton_StartClick();
    prompter->onMessage = nullptr;
    EXPECT_EQ(prompter->Texts(), std::vector<QString>{question});
    EXPECT_TRUE(timing);
    EXPECT_EQ(form->Label_UsedTime->text(), "00:00:02");
    EXPECT_EQ(form->Run().TimerTicks(), 3);
    if (answer == mrYes) {
      EXPECT_TRUE(form->Timer->Enabled());
      EXPECT_EQ(CallsNamed("Hwe_StartWriting"), 1);
      Tick(1);
      EXPECT_EQ(form->Label_UsedTime->text(), "00:00:03");
      continue;
    }
    EXPECT_FALSE(form->Timer->Enabled());
    EXPECT_FALSE(form->suiImageButton_Start->isHidden());
    EXPECT_TRUE(form->suiImageButton_Stop->isHidden());
    EXPECT_TRUE(form->suiEdit_VolumeName->isEnabled());
    EXPECT_EQ(Log(), QStringList{"Checking disc volume..."});
    EXPECT_EQ(CallsNamed("Hwe_StartWriting"), 0);
    // A tick that was already queued counts nothing more.
    Tick(1);
    EXPECT_EQ(form->Run().TimerTicks(), 3);
  }
}

TEST_F(DvdBurnTest, CloseDuringAWriteAsksThenAbortsAndReleasesTheEngine) {
  StartWriting();
  prompter->messageAnswers = {mrNo};
  fake->ClearCalls();
  form->suiImageButton1Click();
  EXPECT_EQ(prompter->Texts(), std::vector<QString>{"Sure to close?\nDisc may be damaged!"});
  EXPECT_TRUE(fake->Calls().empty());
  EXPECT_TRUE(form->Timer->Enabled());

  // Close is clicked again while the question is open: it neither asks
  // again nor aborts, closes the tray or frees the engine twice.
  prompter->messageAnswers = {mrYes};
  const auto second = burntest::CloseAgainWhileClosing(
      *prompter, form.get(), [this] { form->suiImageButton1Click(); }, false);
  form->suiImageButton1Click();
  EXPECT_EQ(second->clicks, 1);
  EXPECT_EQ(prompter->Texts(), (std::vector<QString>{"Sure to close?\nDisc may be damaged!",
                                                     "Sure to close?\nDisc may be damaged!"}));
  EXPECT_EQ(fake->Calls(),
            (std::vector<std::string>{"Hwe_AbortWrite(7)", "Hwe_CloseTray(7)", "Hwe_Free(7)"}));
  EXPECT_EQ(Log().last(), "Process is terminated.");
  EXPECT_EQ(Log().count("Process is terminated."), 1);
  EXPECT_FALSE(form->Timer->Enabled());

  // What the engine had queued before it was freed is dropped, without a
  // call into the freed engine.
  fake->ClearCalls();
  PostMessage(form->Run().Burn().Address(), WM_BURN_WRITE_STATUS, HWE_WRITE_ABORTED, 0);
  PostMessage(form->Run().Burn().Address(), WM_BURN_MEDIA, 26, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(prompter->Texts(), (std::vector<QString>{"Sure to close?\nDisc may be damaged!",
                                                     "Sure to close?\nDisc may be damaged!"}));
  EXPECT_EQ(Log().last(), "Process is terminated.");
  EXPECT_TRUE(fake->Calls().empty());
}

TEST_F(DvdBurnTest, ClosingDuringTheMediumWaitEndsTheWaitWithoutAnotherEngineCall) {
  script.mediaType = 0;
  fake->SetScript(script);
  ASSERT_TRUE(form->InitBurningProcess(1));
  ChooseDvdFolder("My Disc");
  bool closed = false;
  // Once the wait runs, the user closes the window.
  QTimer::singleShot(50, form.get(), [&] {
    fake->ClearCalls();
    form->suiImageButton1Click();
    closed = true;
  });
  form->suiImageButton_StartClick();
  ASSERT_TRUE(closed);
  EXPECT_EQ(fake->Calls(),
            (std::vector<std::string>{"Hwe_AbortWrite(7)", "Hwe_CloseTray(7)", "Hwe_Free(7)"}));
  EXPECT_EQ(Log().last(), "Process is terminated.");
}

TEST_F(DvdBurnTest, StopCannotInterruptABurnAndCloseWhileIdleAsksNothing) {
  StartWriting();
  form->suiImageButton_StopClick();
  EXPECT_EQ(prompter->Texts(), std::vector<QString>{"Can not stop burning process!"});
  EXPECT_TRUE(form->Timer->Enabled());
  Fire(HWE_EVENT_WRITE_STATUS, HWE_WRITE_COMPLETE);
  prompter->messages.clear();
  fake->ClearCalls();
  form->suiImageButton1Click();
  EXPECT_TRUE(prompter->messages.empty());
  EXPECT_EQ(fake->Calls(),
            (std::vector<std::string>{"Hwe_AbortWrite(7)", "Hwe_CloseTray(7)", "Hwe_Free(7)"}));
}

// However a run ends, the window shows Start again; Stop is hidden and,
// clicked all the same, says nothing.
TEST_F(DvdBurnTest, AfterEveryEndStartIsShownAndStopSaysNothing) {
  struct Case {
    const char* what;
    int mediaType;  // in the drive at Start
    std::deque<int> answers;
    std::function<void()> end;  // once writing runs
  };
  const Case cases[] = {
      {"written", 26, {}, [this] { Fire(HWE_EVENT_WRITE_STATUS, HWE_WRITE_COMPLETE); }},
      {"not finalized", 26, {}, [this] { Fire(HWE_EVENT_WRITE_STATUS, 15); }},
      {"failed", 26, {}, [this] { Fire(HWE_EVENT_WRITE_STATUS, 5); }},
      {"no disc, Cancel", 9, {mrYes, mrCancel}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script.mediaType = c.mediaType;
    fake->SetScript(script);
    form = std::make_unique<Form>();
    ASSERT_TRUE(form->InitBurningProcess(1));
    ChooseDvdFolder("My Disc");
    prompter->messageAnswers = c.answers;
    form->suiImageButton_StartClick();
    if (c.end) c.end();
    EXPECT_FALSE(form->Timer->Enabled());
    EXPECT_FALSE(form->suiImageButton_Start->isHidden());
    EXPECT_TRUE(form->suiImageButton_Stop->isHidden());
    prompter->messages.clear();
    form->suiImageButton_StopClick();
    EXPECT_TRUE(prompter->messages.empty());
  }
}
