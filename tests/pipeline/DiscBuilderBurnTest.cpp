// The disc builder's burn against a scripted burning engine put in the
// program folder: the medium check at Start, the folder and label the
// authoring run hands to the engine, the engine's events and write
// statuses, Cancel at the medium question, Stop and Close while writing;
// Close while an image burns to the simulated recorder.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <algorithm>
#include <deque>
#include <functional>
#include <optional>

#include "burn/DvdBurnSession.h"
#include "burn/scsi/mbASPI.h"
#include "core/Burnpubfunction.h"
#include "platform/win32/Messages.h"
#include "tests/burn/BurnTestSupport.h"
#include "tests/burn/fake/FakeHwe.h"
#include "tests/outside/OutsideFixtures.h"
#include "tests/pipeline/DiscBuilderFixture.h"

namespace pipelinetest {
namespace {

const QString kInsertDvd =
    "No matched disc in burner, insert blank DVD disc and click \n\"Yes\".\nClick \"Cancel\" to "
    "cancel progress!";

class DiscBuilderBurnTest : public DiscBuilderTest {
 protected:
  DiscBuilderBurnTest()
      : engine_(
            burntest::PlaceLibrary(program_.Path(), burntest::FakeHweLibrary(), "hwe_engine.dll")),
        fake_(engine_.Proc<fakehwe::FakeHweControl* (*)()>("FakeHwe_Control")()) {
    fake_->SetScript(script_);
  }

  // Starts a DVD run of one short clip and waits until the engine has been
  // told to write the folder the run built.
  void RunUntilWriting() {
    if (MyMovieImage.Empty()) AddClip("Clip & Co.mp4", 1.0, "aac");
    Prepare(1, false);
    fake_->ClearCalls();
    form_->suiImageButton_StartClick();
    ASSERT_TRUE(WaitUntil([&] { return CallsNamed("Hwe_StartWriting") > 0 || !form_->RunOn(); }))
        << Log().join('\n').toStdString();
    ASSERT_TRUE(form_->RunOn()) << Log().join('\n').toStdString();
    EXPECT_EQ(fake_->Folder(), (Work() + "DVD_DISC").toStdString());
    EXPECT_EQ(fake_->Label(), "DVD_DISC");
    EXPECT_FALSE(form_->Run().Converting());
    EXPECT_TRUE(form_->suiImageButton_Start->isHidden());
  }
  void Fire(int event, int value) { burntest::FireAndHandle(*fake_, event, value); }
  int CallsNamed(const std::string& name) { return burntest::CallsNamed(*fake_, name); }

  fakehwe::Script script_;
  LoadedLibrary engine_;
  fakehwe::FakeHweControl* fake_;
};

TEST_F(DiscBuilderBurnTest, StartAsksForAMatchingDiscAndCancelStartsNothing) {
  script_.mediaType = 9;  // a CD-R in the DVD writer
  fake_->SetScript(script_);
  AddClip("Clip.mp4", 1.0);
  Prepare(1, false);
  ASSERT_EQ(form_->suiComboBox_Drive->currentText(), "LUMORA DVD WRITER");
  EXPECT_EQ(form_->suiComboBox_WriteSpeed->count(), 4);
  prompter_->messageAnswers = {mrCancel};
  form_->suiImageButton_StartClick();
  EXPECT_EQ(prompter_->Texts(), std::vector<QString>{NoMatchedDiscQuestion()});
  EXPECT_FALSE(form_->RunOn());
  EXPECT_FALSE(form_->Timer->Enabled());
  EXPECT_TRUE(Log().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(Work()));
}

TEST_F(DiscBuilderBurnTest, TheEnginesEventsAndAFinishedWrite) {
  RunUntilWriting();
  ExpectLogInOrder({"Create DVD directory >>>", "Starting to burn...", "Getting disc type...",
                    "Loading files ...", "Setting DVD speed >>> ",
                    "Set write speed is : 22160 Kbps.", "Writing the stuff to the DVD disc >>>"});
  // The titles the folder was built from are gone; the folder stays.
  EXPECT_EQ(outsidetest::NamesIn(Work().toStdString()), std::vector<std::string>{"DVD_DISC"});

  // Stop cannot interrupt writing.
  prompter_->messageAnswers = {mrYes};
  form_->suiImageButton_StopClick();
  EXPECT_EQ(prompter_->Texts(),
            (std::vector<QString>{"Sure to stop?", "Can not stop burning process!"}));
  EXPECT_TRUE(form_->RunOn());

  const std::pair<int, int> bars[] = {{655, 0}, {656, 1}, {32768, 50}, {65535, 100}};
  for (const auto& [value, bar] : bars) {
    Fire(HWE_EVENT_PROGRESS, value);
    EXPECT_EQ(form_->suiProgressBar->value(), bar) << value;
  }
  for (int i = 0; i < 3; ++i) Fire(HWE_EVENT_CLOSING, 0);
  EXPECT_EQ(Log().count("Closing session >>>"), 1);
  Fire(HWE_EVENT_WRITE_STATUS, HWE_WRITE_STARTED);
  EXPECT_EQ(Log().last(), "Write init ok - write process has started.");
  EXPECT_TRUE(form_->Timer->Enabled());

  fake_->ClearCalls();
  Fire(HWE_EVENT_WRITE_STATUS, HWE_WRITE_COMPLETE);
  EXPECT_EQ(Log().mid(Log().size() - 3),
            (QStringList{"Write is complete and sucessful.", "Ejecting the disc >>>",
                         "Process finished."}));
  EXPECT_EQ(fake_->Calls(), std::vector<std::string>{"Hwe_OpenTray(7)"});
  EXPECT_FALSE(form_->RunOn());
  EXPECT_FALSE(form_->Timer->Enabled());
  EXPECT_EQ(form_->suiProgressBar->value(), 100);
  EXPECT_EQ(prompter_->messages.size(), 2u);
  // Start is shown again; Stop is hidden and, clicked all the same, asks
  // nothing.
  EXPECT_FALSE(form_->suiImageButton_Start->isHidden());
  EXPECT_TRUE(form_->suiImageButton_Stop->isHidden());
  form_->suiImageButton_StopClick();
  EXPECT_EQ(prompter_->messages.size(), 2u);

  // A status that comes after the run ended changes nothing.
  PostMessage(form_->Run().Burn().Address(), WM_BURN_WRITE_STATUS, HWE_WRITE_FAILED, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(Log().last(), "Process finished.");
  EXPECT_EQ(prompter_->messages.size(), 2u);
}

// The speed is the one chosen when writing starts: a disc changed while the
// clips are converted lists its own speeds, the first of them chosen.
TEST_F(DiscBuilderBurnTest, AMediumEventDuringTheRunChoosesTheSpeedTheBurnTakes) {
  AddClip("Clip.mp4", 1.0);
  Prepare(1, false);
  form_->suiComboBox_WriteSpeed->setCurrentIndex(2);
  fake_->ClearCalls();
  form_->suiImageButton_StartClick();
  ASSERT_TRUE(form_->RunOn());
  Fire(HWE_EVENT_MEDIUM_PRESENT, 26);
  EXPECT_EQ(form_->suiComboBox_WriteSpeed->currentIndex(), 0);
  ASSERT_TRUE(WaitUntil([&] { return CallsNamed("Hwe_StartWriting") > 0 || !form_->RunOn(); }))
      << Log().join('\n').toStdString();
  EXPECT_TRUE(burntest::HasCall(*fake_, "Hwe_SetWriteSpeed(7, 22160)"))
      << Log().join('\n').toStdString();
}

TEST_F(DiscBuilderBurnTest, FailedAndUnfinishedWritesEndTheRunAsTerminated) {
  struct Case {
    int status;
    QString logLine;  // before "Process is terminated."
    QString message;
    bool ejected;
  };
  const Case cases[] = {
      {HWE_WRITE_FINALIZE_FAILED, "Ejecting the disc >>>",
       "The disc was written but could not be finalized, so it may not play.", true},
      {HWE_WRITE_FAILED, "Writing the stuff to the DVD disc >>>",
       "DVD disc wrong, burning process is terminated!", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    RunUntilWriting();
    prompter_->messages.clear();
    fake_->ClearCalls();
    Fire(HWE_EVENT_WRITE_STATUS, c.status);
    EXPECT_EQ(Log().mid(Log().size() - 2), (QStringList{c.logLine, "Process is terminated."}));
    EXPECT_EQ(prompter_->Texts(), std::vector<QString>{c.message});
    EXPECT_EQ(CallsNamed("Hwe_OpenTray"), c.ejected ? 1 : 0);
    EXPECT_FALSE(form_->RunOn());
    EXPECT_FALSE(form_->Timer->Enabled());
    ResetProject();
  }
}

TEST_F(DiscBuilderBurnTest, AWriteTheEngineRefusesEndsTheRun) {
  script_.refuseWriting = true;
  fake_->SetScript(script_);
  AddClip("Clip.mp4", 1.0);
  Prepare(1, false);
  form_->suiImageButton_StartClick();
  ASSERT_TRUE(WaitUntil([&] { return !form_->RunOn(); }));
  EXPECT_EQ(CallsNamed("Hwe_StartWriting"), 1);
  EXPECT_EQ(prompter_->Texts(),
            std::vector<QString>{"DVD disc wrong, burning process is terminated!"});
  EXPECT_EQ(Log().mid(Log().size() - 2),
            (QStringList{"Writing the stuff to the DVD disc >>>", "Process is terminated."}));
  EXPECT_FALSE(form_->Timer->Enabled());
}

TEST_F(DiscBuilderBurnTest, AnImagingLibraryThatCannotWorkLeavesTheEarlierImage) {
  burntest::PlaceLibrary(program_.Path(), burntest::FakeVcdWithoutProgress(), "OstrelVCDDLL.dll");
  AddClip("Clip.mp4", 0.5);
  Prepare(3, false);
  const QString image[] = {Work() + "vcd_disc.cue", Work() + "vcd_disc.bin"};
  ASSERT_TRUE(QDir().mkpath(Work()));
  for (const QString& file : image)
    ASSERT_TRUE(testsupport::WriteFile(file.toStdString(), "earlier"));
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(Log().mid(Log().size() - 2),
            (QStringList{VcdImageStep::FailureText(VcdImageStep::Result::NoProgressEntry),
                         "Process is terminated."}));
  EXPECT_FALSE(Log().contains("Generating Disc Image File..."));
  for (const QString& file : image) EXPECT_EQ(testsupport::ReadFile(file.toStdString()), "earlier");
}

TEST_F(DiscBuilderBurnTest, CancelAtTheInsertQuestionEndsTheRunAsNotDone) {
  script_.mediaType = 9;
  fake_->SetScript(script_);
  AddClip("Clip.mp4", 1.0);
  Prepare(1, false);
  // Go on without a DVD at Start; decline to insert one when the folder is
  // built.
  prompter_->messageAnswers = {mrYes, mrCancel};
  form_->suiImageButton_StartClick();
  ASSERT_TRUE(WaitUntil([&] { return !form_->RunOn(); }));
  EXPECT_EQ(prompter_->Texts(), (std::vector<QString>{NoMatchedDiscQuestion(), kInsertDvd}));
  EXPECT_EQ(Log().mid(Log().size() - 2),
            (QStringList{"No matched disk infomation to burn.", "Process is terminated."}));
  EXPECT_EQ(CallsNamed("Hwe_OpenTray"), 1);
  EXPECT_EQ(CallsNamed("Hwe_CloseTray"), 1);
  EXPECT_EQ(CallsNamed("Hwe_StartWriting"), 0);
  EXPECT_FALSE(form_->Timer->Enabled());
  // The folder the run built stays for a later burn.
  EXPECT_TRUE(QFileInfo::exists(Work() + "DVD_DISC/VIDEO_TS/VIDEO_TS.IFO"));
}

TEST_F(DiscBuilderBurnTest, CloseDuringAWriteAsksThenAbortsAndReleasesTheEngine) {
  RunUntilWriting();
  fake_->ClearCalls();
  prompter_->messageAnswers = {mrNo};
  form_->suiImageButton1Click();
  EXPECT_EQ(prompter_->Texts(), std::vector<QString>{"Sure to close?"});
  EXPECT_TRUE(fake_->Calls().empty());
  EXPECT_TRUE(form_->RunOn());

  // Close is clicked again while the question is open: it neither asks
  // again nor aborts, closes the tray or frees the engine twice.
  prompter_->messageAnswers = {mrYes};
  const auto second = burntest::CloseAgainWhileClosing(
      *prompter_, form_.get(), [this] { form_->suiImageButton1Click(); }, false);
  form_->suiImageButton1Click();
  EXPECT_EQ(second->clicks, 1);
  EXPECT_EQ(prompter_->Texts(), (std::vector<QString>{"Sure to close?", "Sure to close?"}));
  EXPECT_EQ(fake_->Calls(),
            (std::vector<std::string>{"Hwe_AbortWrite(7)", "Hwe_CloseTray(7)", "Hwe_Free(7)"}));
  EXPECT_EQ(Log().last(), "Process is terminated.");
  EXPECT_EQ(Log().count("Process is terminated."), 1);

  // What the engine had queued before it was freed is dropped.
  fake_->ClearCalls();
  PostMessage(form_->Run().Burn().Address(), WM_BURN_WRITE_STATUS, HWE_WRITE_ABORTED, 0);
  PostMessage(form_->Run().Burn().Address(), WM_BURN_MEDIA, 26, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(prompter_->messages.size(), 2u);
  EXPECT_EQ(Log().last(), "Process is terminated.");
  EXPECT_TRUE(fake_->Calls().empty());
}

TEST_F(DiscBuilderBurnTest, CloseDuringACdBurnAbortsAndWaitsForTheWriter) {
  sim::DriveConfig drive;
  drive.pacedSpeed = 200;  // kilobytes per second: the burn takes a while
  drive.bufferBytes = 65536;
  sim_->Reset({drive});
  AddClip("Clip.mp4", 1.0);
  Prepare(3, false);
  form_->suiImageButton_StartClick();
  ASSERT_TRUE(WaitUntil([&] { return sim_->State(0).bytesWritten > 0 || !form_->RunOn(); }));
  ASSERT_TRUE(form_->RunOn()) << Log().join('\n').toStdString();
  EXPECT_EQ(Log().last(), "Burning disc image,Please waiting...");
  // The burn bar counts the image's kilobytes.
  EXPECT_GT(form_->suiProgressBar->maximum(), 100);

  // Stop cannot interrupt it.
  prompter_->messageAnswers = {mrYes};
  form_->suiImageButton_StopClick();
  EXPECT_EQ(prompter_->Texts().back(), "Can not stop burning process!");
  EXPECT_TRUE(form_->RunOn());

  prompter_->messageAnswers = {mrYes};
  const auto second = burntest::CloseAgainWhileClosing(
      *prompter_, form_.get(), [this] { form_->suiImageButton1Click(); }, true);
  form_->suiImageButton1Click();
  // The Close clicked again while the question was open and while the
  // writer's end was awaited neither asked again nor closed a second time.
  EXPECT_EQ(second->clicks, 2);
  const std::vector<QString> asked = prompter_->Texts();
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "Sure to close?"), 1);
  // The writer has ended and its end was handled before the window closed.
  EXPECT_FALSE(form_->RunOn());
  EXPECT_EQ(Log().filter("OPERATION ABORTED BY USER").size(), 1);
  EXPECT_EQ(Log().count("Burn Done !"), 0);
  EXPECT_EQ(Log().count("Process is terminated."), 1);
  EXPECT_FALSE(sim_->State(0).trayOpen);
  // The image stays for a later burn.
  EXPECT_TRUE(QFileInfo::exists(Work() + "vcd_disc.bin"));
  QCoreApplication::processEvents();
  EXPECT_EQ(Log().count("Process is terminated."), 1);
}

TEST_F(DiscBuilderBurnTest, TheCdBurnsMessagesEndTheRunInTheWindow) {
  const QString insertCd =
      "No matched disc in burner, insert blank CD disc and click \n\"Yes\".\nClick \"Cancel\" to "
      "cancel progress!";
  const QString tooBig =
      "The size of disc image file larger than blank disc's, this means it \nwill damage blank "
      "disc.\nDo you want to continue?\nClick \"Yes\" to continue, and click \"No\" to stop it!";
  const QString cue = Work() + "vcd_disc.cue";
  struct Case {
    const char* what;
    std::function<void()> arrange;  // before Start
    // What happens to the image once the burn asks for the disc's type.
    std::function<void()> atBurn;
    std::deque<int> answers;
    std::vector<QString> questions;
    QString lastBurnLine;  // the burn's last line before "Process is terminated."
  };
  const Case cases[] = {
      {"no disc, Cancel at the insert question",
       [&] { sim_->SetMedium(0, sim::Medium::None, true); },
       {},
       {mrYes, mrCancel},
       {NoMatchedDiscQuestion(), insertCd},
       "Starting to burn..."},
      {"a disc that is neither CD-R nor CD-RW",
       [&] { sim_->SetMedium(0, sim::Medium::DVDR, true); },
       {},
       {},
       {},
       "Burning progress is terminated."},
      {"the cue file gone",
       {},
       [&] { QFile::remove(cue); },
       {},
       {"Can't find \n" + cue},
       "CD-R disc.."},
      {"a cue file the reader refuses",
       {},
       [&] { testsupport::WriteFile(cue.toStdString(), "TRACK 01 NONSENSE\r\n"); },
       {},
       {"Can't load \n" + cue},
       "CD-R disc.."},
      {"a disc that cannot be written when the burn starts",
       [&] {
         sim::DriveConfig small;
         small.capacity = 100;
         sim_->Reset({small});
         prompter_->onMessage = [&](const MessageRequest& request) {
           if (request.text == tooBig)
             sim_->AddFault(0, sim::Fault{.opcode = 0x51, .times = 100, .key = 5, .asc = 0x24});
         };
       },
       {},
       {mrYes},
       {tooBig, "Error,Disc is not writable."},
       "Burning disc image,Please waiting..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim_->Reset({sim::DriveConfig()});
    prompter_->messages.clear();
    prompter_->onMessage = nullptr;
    AddClip("Clip.mp4", 0.5);
    Prepare(3, false);
    if (c.arrange) c.arrange();
    prompter_->messageAnswers = c.answers;
    bool done = false;
    const QMetaObject::Connection hook =
        QObject::connect(form_->Memo1, &QPlainTextEdit::textChanged, form_.get(), [&] {
          if (!done && c.atBurn && Log().endsWith("Getting disc type...")) {
            done = true;
            c.atBurn();
          }
        });
    ASSERT_TRUE(RunToEnd());
    QObject::disconnect(hook);
    EXPECT_EQ(prompter_->Texts(), c.questions);
    ASSERT_GE(Log().size(), 2);
    EXPECT_EQ(Log().mid(Log().size() - 2), (QStringList{c.lastBurnLine, "Process is terminated."}));
    EXPECT_TRUE(sim_->Written(0).empty());
    ResetProject();
  }
  prompter_->onMessage = nullptr;
}

// A CD disc type on a machine where the window finds no transport to a
// writer, or a transport and no drive: the window tells so when it opens.
TEST_F(DiscBuilderBurnTest, ACdDiscWithoutATransportOrADriveIsToldWhenTheWindowOpens) {
  struct Case {
    const char* what;
    bool transport;  // else an ASPI library that serves no entry points
    QString message;
  };
  const Case cases[] = {
      {"no transport", false,
       "VCD SVCD burner can't used for your Writer Device,you need to install the ASPI layer."},
      {"no drive", true,
       "New Burner Devices Can't be used by your CD/DVD Writer. Please see help file content !"},
  };
  const burntest::ScopedNoDrives noDrives;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mbASPI::FinalizeTransport();
    prompter_->messages.clear();
    std::optional<testsupport::TempProgramFolder> bare;
    std::optional<LoadedLibrary> library;
    if (c.transport) {
      sim_->Reset({});
    } else {
      bare.emplace();
      library.emplace(
          burntest::PlaceLibrary(bare->Path(), burntest::FakeVcdLibrary(), "WNASPI32.DLL"));
    }
    s_WorkFolderPath = Work();
    EXPECT_FALSE(form_->InitDiscBuilder(3));
    const std::vector<QString> texts = prompter_->Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts[0].startsWith(c.message)) << texts[0].toStdString();
    EXPECT_EQ(form_->suiComboBox_Drive->count(), 0);
  }
  // With the recorder back, the window finds its drive again.
  mbASPI::FinalizeTransport();
  sim_->Reset({sim::DriveConfig()});
  prompter_->messages.clear();
  EXPECT_TRUE(form_->InitDiscBuilder(3));
  EXPECT_TRUE(prompter_->Texts().empty());
  EXPECT_EQ(form_->suiComboBox_Drive->count(), 1);
}

}  // namespace
}  // namespace pipelinetest
