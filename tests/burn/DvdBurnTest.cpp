// DVD burning through the burning engine in the burning progress window,
// against a scripted stand-in engine loaded by name from the program
// folder: the bring-up, the medium check and wait, the start of writing,
// the engine's events and closing the window during a burn.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include "burn/DvdBurnSteps.h"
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

// Records the messages that reach it.
class MessageLog final : public MessageTarget {
 public:
  void Dispatch(TMessage& message) override { messages.push_back(message); }
  std::vector<TMessage> messages;
};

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

TEST(DvdBurnTables, SpeedLabelsMediaAndStatuses) {
  const std::pair<int, const char*> speeds[] = {
      {0, "DVD-0.5 X"},    {1022, "DVD-0.5 X"}, {1023, "DVD-1 X"},   {2770, "DVD-2 X"},
      {5540, "DVD-4 X"},   {11080, "DVD-8 X"},  {22160, "DVD-16 X"}, {30073, "DVD-20 X"},
      {30074, "DVD-24 X"}, {99999, "DVD-24 X"}};
  for (const auto& [speed, label] : speeds) EXPECT_EQ(SimpleDvdSpeed(speed), label) << speed;

  int accepted = 0;
  for (int type = -1; type < 200; ++type) accepted += IsAcceptedMedium(type);
  EXPECT_EQ(accepted, 10);
  for (int type : {17, 18, 19, 20, 21, 22, 26, 27, 42, 43}) EXPECT_TRUE(IsAcceptedMedium(type));
  EXPECT_EQ(MediaTypeText(9), "Inserted media : CD-R");
  EXPECT_EQ(MediaTypeText(22), "Inserted media : Dual Layer DVD-R Jump Recording");
  EXPECT_EQ(MediaTypeText(130), "Inserted media : HD Burn CD-RW");
  EXPECT_EQ(MediaTypeText(0), "Unknown type media inserted");
  EXPECT_EQ(MediaStatusTexts(-1),
            (QStringList{"No writers selected.", "Please select a writer to continue"}));
  EXPECT_EQ(MediaStatusTexts(4), QStringList{"Media inserted is not a DVD"});
  EXPECT_TRUE(MediaStatusTexts(5).isEmpty());
}

TEST(DvdBurnTables, TheCallbackPostsOnlyTheBurningEvents) {
  MessageLog log;
  for (int event = 0; event <= 10; ++event)
    BurnEngineCallback(fakehwe::kHandle, event, 100 + event, std::intptr_t(log.Handle()));
  ASSERT_TRUE(burntest::PumpUntil([&] { return log.messages.size() == 5; }));
  QCoreApplication::processEvents();
  const std::vector<std::pair<UINT, WPARAM>> expected = {{WM_BURN_MEDIA, 102},
                                                         {WM_BURN_MEDIA, 103},
                                                         {WM_BURN_PROGRESS, 107},
                                                         {WM_BURN_CLOSING, 108},
                                                         {WM_BURN_WRITE_STATUS, 109}};
  ASSERT_EQ(log.messages.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(log.messages[i].Msg, expected[i].first);
    EXPECT_EQ(log.messages[i].WParam, expected[i].second);
    EXPECT_EQ(log.messages[i].LParam, 0);
  }
}

TEST(DvdBurnTables, TheFolderBurnedIsTheParentOfAVideoTsFolder) {
  QString refusal;
  EXPECT_EQ(DvdFolderOfIfo("/w/My Disc/VIDEO_TS/VIDEO_TS.IFO"), "/w/My Disc");
  EXPECT_EQ(DvdFolderOfIfo("/w/disc/video_ts/vts_01_0.ifo"), "/w/disc");
  EXPECT_EQ(DvdFolderOfIfo("/VIDEO_TS/VIDEO_TS.IFO"), "/");
  // Never cut at a "VIDEO_TS" inside another name.
  EXPECT_EQ(DvdFolderOfIfo("/w/VIDEO_TS_old/disc/VIDEO_TS/VIDEO_TS.IFO"), "/w/VIDEO_TS_old/disc");
  for (const char* refused : {"/w/MY_VIDEO_TS/VIDEO_TS.IFO", "/w/disc/VIDEO_TS.IFO"}) {
    refusal.clear();
    EXPECT_FALSE(DvdFolderOfIfo(refused, &refusal)) << refused;
    EXPECT_EQ(refusal, "The DVD files to burn must lie in a folder named VIDEO_TS!");
  }
  const QString deep = "/" + QString(240, 'd') + "/" + QString(20, 'e');
  EXPECT_TRUE(DvdFolderOfIfo("/" + QString(240, 'd') + "/VIDEO_TS/VIDEO_TS.IFO"));
  EXPECT_FALSE(DvdFolderOfIfo(deep + "/VIDEO_TS/VIDEO_TS.IFO", &refusal));
  EXPECT_EQ(refusal, "The path of the DVD folder is too long to burn!");
}

TEST_F(DvdBurnTest, BringUpListsTheWritersAndTheirSpeeds) {
  ASSERT_TRUE(form->InitBurningProcess(1));
  EXPECT_TRUE(form->Burner->BurnEngineReady);
  EXPECT_EQ(form->suiComboBox_Drive->count(), 1);
  EXPECT_EQ(form->suiComboBox_Drive->itemText(0), "LUMORA DVD WRITER");
  EXPECT_EQ(form->suiComboBox_Drive->currentIndex(), 0);
  QStringList labels;
  for (int i = 0; i < form->suiComboBox_WriteSpeed->count(); ++i)
    labels << form->suiComboBox_WriteSpeed->itemText(i);
  EXPECT_EQ(labels, (QStringList{"DVD-16 X", "DVD-8 X", "DVD-4 X", "DVD-2 X"}));
  EXPECT_TRUE(form->suiComboBox_WriteSpeed->isEnabled());
  EXPECT_EQ(form->suiEdit_VolumeName->text(), "DVD_DISC");
  EXPECT_EQ(fake->Calls(),
            (std::vector<std::string>{"Hwe_Init(0, 0)", "Hwe_RegisterCallback(7)",
                                      "Hwe_GetDvdWritersCount(7)",
                                      "Hwe_GetDvdWriterName(7, 0, 260)", "Hwe_SetWriter(7, 0)",
                                      "Hwe_SetWriter(7, 0)", "Hwe_GetWriteSpeeds(7, 50)"}));
  EXPECT_TRUE(prompter->messages.empty());

  // Set up again: the first binding is released first, the volume name
  // steps past folders of the working folder.
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(work / "DVD_DISC")));
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(work / "DVD_DISC_1")));
  fake->ClearCalls();
  ASSERT_TRUE(form->InitBurningProcess(1));
  EXPECT_EQ(fake->Calls().front(), "Hwe_Free(7)");
  EXPECT_EQ(form->suiEdit_VolumeName->text(), "DVD_DISC_2");
}

TEST_F(DvdBurnTest, BringUpFailuresAndWritersWithoutSpeeds) {
  struct Case {
    const char* what;
    int initResult;
    std::vector<std::string> writers;
    std::vector<int> speeds;
    bool result;
    QStringList log;
    QString message;
    QStringList speedItems;
    bool freed;
  };
  std::vector<int> fifty(50);
  for (int i = 0; i < 50; ++i) fifty[size_t(i)] = 30000 - i * 500;
  const Case cases[] = {
      {"no DVD writer", 2, {}, {}, true, {"No DVD writer."}, "", {"No Support!"}, false},
      {"init failed",
       1,
       {},
       {},
       false,
       {""},
       "Disc burner initialize wrong. \nPlease reinstall software to fix it!",
       {},
       false},
      {"no writer listed", 0, {}, {}, false, {""}, "", {}, true},
      {"no speeds", 0, {"W"}, {}, true, {""}, "", {"No Support!"}, false},
      {"fifty speeds", 0, {"W"}, fifty, true, {""}, "", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    form = std::make_unique<Form>();
    prompter->messages.clear();
    fake->ClearCalls();
    script.initResult = c.initResult;
    script.writers = c.writers;
    script.speeds = c.speeds;
    fake->SetScript(script);
    EXPECT_EQ(form->InitBurningProcess(1), c.result);
    EXPECT_EQ(form->Burner->BurnEngineReady, c.result && c.initResult == 0);
    EXPECT_EQ(Log(), c.log);
    EXPECT_EQ(prompter->Texts(),
              c.message.isEmpty() ? std::vector<QString>{} : std::vector<QString>{c.message});
    EXPECT_EQ(CallsNamed("Hwe_Free"), c.freed ? 1 : 0);
    // Every failure leaves nothing bound.
    EXPECT_EQ(bool(form->Burner->BurnEngineModule), c.result);
    if (!c.speedItems.isEmpty()) {
      EXPECT_EQ(form->suiComboBox_WriteSpeed->itemText(0), c.speedItems[0]);
      EXPECT_EQ(form->suiComboBox_WriteSpeed->count(), 1);
      EXPECT_FALSE(form->suiComboBox_WriteSpeed->isEnabled());
    }
    if (c.speeds.size() == 50) {
      EXPECT_EQ(form->suiComboBox_WriteSpeed->count(), 50);
      EXPECT_EQ(form->suiComboBox_WriteSpeed->itemText(49), SimpleDvdSpeed(fifty[49]));
    }
  }
}

TEST_F(DvdBurnTest, AnEngineWithoutAnEntryPointIsNotBound) {
  TempProgramFolder other;
  LoadedLibrary partial =
      burntest::PlaceLibrary(other.Path(), burntest::FakeHweWithoutAbort(), "hwe_engine.dll");
  form = std::make_unique<Form>();
  EXPECT_FALSE(form->InitBurningProcess(1));
  EXPECT_FALSE(form->Burner->BurnEngineModule);
  EXPECT_EQ(form->Burner->Hwe_Init, nullptr);
  EXPECT_TRUE(Fake(partial)->Calls().empty());
  EXPECT_TRUE(prompter->messages.empty());
}

TEST_F(DvdBurnTest, AnAcceptedMediumInPlaceBurnsAtTheChosenSpeed) {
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
  EXPECT_EQ(fake->Calls(),
            (std::vector<std::string>{"Hwe_GetMediaType(7)", "Hwe_GetMediaType(7)",
                                      "Hwe_SetWriteSpeed(7, 5540)", "Hwe_StartWriting(7)"}));
  EXPECT_EQ(fake->Folder(), work / "My Disc");
  EXPECT_EQ(fake->Label(), "Holiday 2024");
  EXPECT_TRUE(form->Timer->Enabled());
  EXPECT_TRUE(form->suiImageButton_Start->isHidden());
  EXPECT_FALSE(form->suiImageButton_Stop->isHidden());
  EXPECT_FALSE(form->suiComboBox_Drive->isEnabled());
  EXPECT_FALSE(form->suiEdit_VolumeName->isEnabled());
  EXPECT_TRUE(prompter->messages.empty());
}

TEST_F(DvdBurnTest, AWriterWithoutSpeedsBurnsAtTheDrivesOwnSpeed) {
  script.speeds = {};
  fake->SetScript(script);
  ASSERT_TRUE(form->InitBurningProcess(1));
  ASSERT_EQ(form->suiComboBox_WriteSpeed->currentText(), "No Support!");
  ChooseDvdFolder("My Disc");
  fake->ClearCalls();
  form->suiImageButton_StartClick();
  EXPECT_TRUE(Log().contains("Set write speed is : 0 Kbps."));
  const auto calls = fake->Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "Hwe_SetWriteSpeed(7, 0)"), calls.end());
  EXPECT_EQ(CallsNamed("Hwe_StartWriting"), 1);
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
  fake->SetScript(script);
  ASSERT_TRUE(form->InitBurningProcess(1));
  ChooseDvdFolder("My Disc");
  form->suiImageButton_StartClick();
  // The check before the run asks first, then the burn asks for a disc.
  EXPECT_EQ(prompter->Texts(), (std::vector<QString>{NoMatchedDiscQuestion(), kInsertDvd}));
  EXPECT_EQ(Log().mid(3),
            (QStringList{"Inserted media : DVD+R", "Empty (re)writable media inserted",
                         "Loading files ...", "Setting DVD speed >>> ", "Set Max. write speed. ",
                         "Writing the stuff to the DVD disc >>>"}));
  EXPECT_EQ(fake->Folder(), work / "My Disc");
  EXPECT_EQ(CallsNamed("Hwe_OpenTray"), 1);
  EXPECT_EQ(CallsNamed("Hwe_CloseTray"), 1);
  const auto calls = fake->Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "Hwe_SetWriteSpeed(7, 22160)"), calls.end());
}

TEST_F(DvdBurnTest, CancelAtTheMediumQuestionEndsTheRunAsNotDone) {
  script.mediaType = 9;  // a CD-R
  fake->SetScript(script);
  ASSERT_TRUE(form->InitBurningProcess(1));
  ChooseDvdFolder("My Disc");
  // A short tick, so that a wait without a medium event ends soon.
  form->Timer->SetInterval(5);
  prompter->messageAnswers = {mrYes, mrYes, mrCancel};
  form->suiImageButton_StartClick();
  EXPECT_EQ(prompter->Texts(),
            (std::vector<QString>{NoMatchedDiscQuestion(), kInsertDvd, kInsertDvd}));
  EXPECT_EQ(Log().mid(Log().size() - 2),
            (QStringList{"No matched disk infomation to burn.", "Process is terminated."}));
  EXPECT_EQ(CallsNamed("Hwe_OpenTray"), 2);
  EXPECT_EQ(CallsNamed("Hwe_CloseTray"), 2);
  EXPECT_EQ(CallsNamed("Hwe_StartWriting"), 0);
  EXPECT_FALSE(form->Timer->Enabled());
  EXPECT_FALSE(form->suiImageButton_Start->isHidden());
  EXPECT_TRUE(form->suiImageButton_Stop->isHidden());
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

TEST_F(DvdBurnTest, ProgressClosingAndTheRemainingTime) {
  StartWriting();
  // 60 ticks at 25 %: 180 s; a later estimate above it keeps 180 s.
  form->TimerTicks = 60;
  Fire(HWE_EVENT_PROGRESS, 65535 / 4 + 1);
  EXPECT_EQ(form->RemainSeconds, 180);
  EXPECT_EQ(form->Label_RemainTime->text(), "00:03:00");
  form->TimerTicks = 200;
  Fire(HWE_EVENT_PROGRESS, 65535 / 2 + 1);
  EXPECT_EQ(form->Label_RemainTime->text(), "00:03:00");

  const std::pair<int, int> bars[] = {{65535, 100}, {655, 0}, {656, 1}, {32768, 50}};
  for (const auto& [value, bar] : bars) {
    Fire(HWE_EVENT_PROGRESS, value);
    EXPECT_EQ(form->suiProgressBar->value(), bar) << value;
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
  // Progress within the first second leaves the estimate open.
  form->TimerTicks = 0;
  Fire(HWE_EVENT_PROGRESS, 65535 / 20);
  EXPECT_EQ(form->RemainSeconds, 86399);
  EXPECT_EQ(form->Label_RemainTime->text(), "00:00:00");
  form->TimerTicks = 10;
  Fire(HWE_EVENT_PROGRESS, 0);
  EXPECT_EQ(form->RemainSeconds, 990);
}

TEST_F(DvdBurnTest, CloseDuringAWriteAsksThenAbortsAndReleasesTheEngine) {
  StartWriting();
  prompter->messageAnswers = {mrNo};
  fake->ClearCalls();
  form->suiImageButton1Click();
  EXPECT_EQ(prompter->Texts(), std::vector<QString>{"Sure to close?\nDisc may be damaged!"});
  EXPECT_TRUE(fake->Calls().empty());
  EXPECT_TRUE(form->Timer->Enabled());

  prompter->messageAnswers = {mrYes};
  form->suiImageButton1Click();
  EXPECT_EQ(fake->Calls(),
            (std::vector<std::string>{"Hwe_AbortWrite(7)", "Hwe_CloseTray(7)", "Hwe_Free(7)"}));
  EXPECT_EQ(Log().last(), "Process is terminated.");
  EXPECT_FALSE(form->Burner->BurnEngineModule);
  EXPECT_EQ(form->Burner->BurnEngineHandle, 0);

  // A status the engine had queued before it was freed is dropped.
  fake->ClearCalls();
  PostMessage(form->Handle(), WM_BURN_WRITE_STATUS, HWE_WRITE_ABORTED, 0);
  PostMessage(form->Handle(), WM_BURN_MEDIA, 26, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(prompter->Texts().size(), 2u);
  EXPECT_EQ(Log().last(), "Process is terminated.");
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
