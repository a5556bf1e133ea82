// SVCD and VCD burns in the burning progress window: MPEG files made at
// test time become a CUE/BIN image through the real imaging library, which
// the window burns to the simulated recorder (loaded as WNASPI32.DLL from
// the program folder); the written sectors are compared with the image.
#include <gtest/gtest.h>
#include <signal.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <filesystem>

#include "burn/TKR_VideoDVDDiscBurningProcessForm.h"
#include "burn/VcdXml.h"
#include "burn/scsi/mbASPI.h"
#include "core/Burnpubfunction.h"
#include "tests/burn/BurnTestSupport.h"
#include "tests/burn/fake/FakeVcd.h"
#include "tests/outside/OutsideFixtures.h"
#include "tests/scsi/sim/SimDrive.h"
#include "tests/support/ScriptedPrompter.h"

namespace {

using outsidetest::Disc;
using testsupport::TempDir;
using testsupport::TempProgramFolder;
using Form = TKR_Video_DVD_Disc_Burning_Process_Form;

class CdBurnTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media_ = std::make_unique<TempDir>();
    for (const char* stem : {"First clip", "Second & last"}) {
      const auto made = outsidetest::MakeProgramStream(Disc::VCD, media_->Path(), stem, 1.5);
      if (made) mpegs_ << QString::fromStdString(*made);
    }
  }
  static void TearDownTestSuite() { media_.reset(); }

  void SetUp() override {
    ASSERT_EQ(mpegs_.size(), 2);
    sim = aspi.Proc<sim::SimControl* (*)()>("SimDrive_Control")();
    sim->Reset({drive});
    ASSERT_TRUE(WriteDefaultConfig());
    SaveConvertSettings(QString::fromStdString(work.Path()), 0, 1);
    s_WorkFolderPath = QString::fromStdString(work.Path());
    form = std::make_unique<Form>();
    form->MpgFiles = mpegs_;
  }
  void TearDown() override {
    form.reset();
    mbASPI::_DeInitializeASPI();
    s_WorkFolderPath.clear();
  }

  QStringList Log() const { return form->Memo1->toPlainText().split('\n'); }
  QString Cue() const { return QString::fromStdString(work / "vcd_disc.cue"); }
  QString Bin() const { return QString::fromStdString(work / "vcd_disc.bin"); }
  // Starts a VCD burn; true once the run has ended.
  bool RunToEnd() {
    form->suiImageButton_StartClick();
    return burntest::PumpUntil([&] { return !form->Timer->Enabled(); });
  }
  // Keeps a copy of the image as its burn starts.
  void CopyImageWhenBurning(std::string& image) {
    QObject::connect(form->Memo1, &QPlainTextEdit::textChanged, form.get(), [this, &image] {
      if (image.empty() && Log().last() == "Burning disc image,Please waiting...")
        image = testsupport::ReadFile(Bin().toStdString());
    });
  }

  // Exit in the main window, with this window as the program's burning
  // window; see burntest::ExitProgram.
  bool ExitProgram(const std::function<void()>& noteShown) {
    KR_Video_DVD_Disc_Burning_Process_Form = form.get();
    const bool shown = burntest::ExitProgram(noteShown);
    KR_Video_DVD_Disc_Burning_Process_Form = nullptr;
    return shown;
  }

  // A run whose image fails: the reason logged, no file left, no burn.
  void ExpectFailedImage(const QString& reason) {
    ASSERT_TRUE(form->InitBurningProcess(3));
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(Log().contains("Can not build the disc image " + Cue() + ": " + reason))
        << Log().join('\n').toStdString();
    EXPECT_EQ(prompter->Texts(), std::vector<QString>{"Can't find \n" + Cue()});
    EXPECT_EQ(Log().last(), "Process is terminated.");
    EXPECT_FALSE(QFile::exists(Cue()));
    EXPECT_FALSE(QFile::exists(Bin()));
    EXPECT_TRUE(sim->Written(0).empty());
  }

  static std::unique_ptr<TempDir> media_;
  static QStringList mpegs_;

  TempProgramFolder program;
  TempDir work;
  LoadedLibrary aspi =
      burntest::PlaceLibrary(program.Path(), burntest::SimulatedAspi(), "WNASPI32.DLL");
  sim::SimControl* sim = nullptr;
  sim::DriveConfig drive;
  testsupport::ScopedPrompter prompter;
  std::unique_ptr<Form> form;
};

std::unique_ptr<TempDir> CdBurnTest::media_;
QStringList CdBurnTest::mpegs_;

}  // namespace

TEST_F(CdBurnTest, SetUpListsTheDriveAndItsSpeedsWithAWritableDisc) {
  ASSERT_TRUE(form->InitBurningProcess(3));
  ASSERT_EQ(form->suiComboBox_Drive->count(), 1);
  EXPECT_NE(form->suiComboBox_Drive->itemText(0).indexOf("LUMORA"), -1);
  EXPECT_EQ(form->suiComboBox_WriteSpeed->count(), 9);
  EXPECT_EQ(form->suiComboBox_WriteSpeed->currentText(), "Max.");
  EXPECT_TRUE(form->suiComboBox_WriteSpeed->isEnabled());
  EXPECT_EQ(form->suiEdit_VolumeName->text(), "VCD_DISC");

  // No writable disc while the list is filled: no speeds, even at 52x.
  sim->SetMedium(0, sim::Medium::CDR, false);
  form->suiComboBox_DriveChange();
  EXPECT_EQ(form->suiComboBox_WriteSpeed->count(), 1);
  EXPECT_EQ(form->suiComboBox_WriteSpeed->currentText(), "No Support!");
  EXPECT_FALSE(form->suiComboBox_WriteSpeed->isEnabled());
}

TEST_F(CdBurnTest, MpegFilesBecomeAnImageThatIsBurnedSectorForSector) {
  ASSERT_TRUE(form->InitBurningProcess(3));
  std::string image;
  CopyImageWhenBurning(image);
  ASSERT_TRUE(RunToEnd());
  ASSERT_FALSE(image.empty());
  EXPECT_EQ(Log().last(), "Process finished.");
  EXPECT_EQ(Log().count("Burn Done !"), 1);
  EXPECT_EQ(Log().mid(0, 9),
            (QStringList{"Checking disc volume...", "Generating Disc Image File...",
                         "Starting to burn...", "Getting disc type...", "CD-R disc..",
                         "Check disc free space...", "Burning disc image,Please waiting...",
                         "Burn Done !", "Process finished."}));
  EXPECT_TRUE(prompter->messages.empty());
  EXPECT_EQ(form->suiProgressBar->value(), form->suiProgressBar->maximum());
  // A finished burn removes its image and empties RES/.
  EXPECT_FALSE(QFile::exists(Cue()));
  EXPECT_FALSE(QFile::exists(Bin()));
  EXPECT_TRUE(QDir(QString::fromStdString(program.Path() + "RES")).isEmpty(QDir::Files));
  EXPECT_FALSE(form->suiImageButton_Start->isHidden());

  // Every sector of the image went to the disc at its address, after the
  // pre-gap, and nothing else did.
  EXPECT_EQ(burntest::CdWriteMismatch(sim->Written(0), image), "");
  const sim::DriveState state = sim->State(0);
  EXPECT_EQ(state.discStatus, 2);
  EXPECT_TRUE(state.trayOpen);
  EXPECT_EQ(state.writeSpeed, 9152);
}

TEST_F(CdBurnTest, AWriteErrorEndsTheRunOnceAndKeepsTheImage) {
  sim->AddFault(0, sim::Fault{.opcode = 0x2A, .skip = 5, .times = 100, .key = 3, .asc = 0x0C});
  ASSERT_TRUE(form->InitBurningProcess(3));
  ASSERT_TRUE(RunToEnd());
  QCoreApplication::processEvents();
  EXPECT_EQ(Log().last(), "Process is terminated.");
  EXPECT_EQ(Log().count("Process is terminated."), 1);
  EXPECT_EQ(Log().filter("WRITER ERROR").size(), 1) << Log().join('|').toStdString();
  EXPECT_EQ(Log().count("Burn Done !"), 0);
  EXPECT_TRUE(QFile::exists(Cue()));
  EXPECT_TRUE(QFile::exists(Bin()));
  EXPECT_TRUE(sim->State(0).trayOpen);
  EXPECT_FALSE(form->suiImageButton_Start->isHidden());
}

TEST_F(CdBurnTest, ACacheFailureEndsTheRunOnceWithTheBurnersText) {
  // A disc too small for the image: its question comes just before the
  // burn, and the image is cut short then.
  drive.capacity = 100;
  sim->Reset({drive});
  prompter->onMessage = [this](const MessageRequest& request) {
    if (request.text.startsWith("The size of disc image file"))
      std::filesystem::resize_file(Bin().toStdString(), 0);
  };
  ASSERT_TRUE(form->InitBurningProcess(3));
  ASSERT_TRUE(RunToEnd());
  QCoreApplication::processEvents();
  EXPECT_EQ(prompter->messages.size(), 1u);
  // No "Error,Disc is not writable." box: the burner's own report ends it.
  EXPECT_EQ(Log().mid(Log().size() - 3),
            (QStringList{"Burning disc image,Please waiting...",
                         "CAN'T READ FILE \"" + Bin() + "\"", "Process is terminated."}));
  EXPECT_TRUE(sim->Written(0).empty());
  EXPECT_FALSE(form->suiImageButton_Start->isHidden());
}

TEST_F(CdBurnTest, CloseDuringABurnAbortsAndWaitsForTheWriter) {
  drive.pacedSpeed = 200;  // kilobytes per second: the burn takes a while
  drive.bufferBytes = 65536;
  sim->Reset({drive});
  ASSERT_TRUE(form->InitBurningProcess(3));
  form->suiImageButton_StartClick();
  ASSERT_TRUE(burntest::PumpUntil([&] { return sim->State(0).bytesWritten > 0; }));
  ASSERT_FALSE(Log().contains("Burn Done !"));
  prompter->messageAnswers = {mrYes};
  const auto second = burntest::CloseAgainWhileClosing(
      *prompter, form.get(), [this] { form->suiImageButton1Click(); }, true);
  form->suiImageButton1Click();
  // The Close clicked again while the question was open and while the
  // writer's end was awaited neither asked again nor closed a second time.
  EXPECT_EQ(second->clicks, 2);
  EXPECT_EQ(prompter->Texts(), std::vector<QString>{"Sure to close?\nDisc may be damaged!"});
  // The writer's end ends the run; the window's closing ends it no second
  // time.
  EXPECT_EQ(Log().count("Process is terminated."), 1);
  // The writer has ended and its end was handled before the window closed.
  EXPECT_EQ(Log().last(), "Process is terminated.");
  EXPECT_EQ(Log().filter("OPERATION ABORTED BY USER").size(), 1);
  EXPECT_EQ(Log().count("Burn Done !"), 0);
  EXPECT_FALSE(sim->State(0).trayOpen);
  EXPECT_TRUE(QFile::exists(Bin()));
  QCoreApplication::processEvents();
  EXPECT_EQ(Log().filter("OPERATION ABORTED BY USER").size(), 1);
}

TEST_F(CdBurnTest, MissingMpegFilesAndUnsafeVolumeNamesAreRefused) {
  ASSERT_TRUE(form->InitBurningProcess(2));
  form->MpgFiles = {mpegs_[0], QString::fromStdString(work / "gone.mpg")};
  form->suiImageButton_StartClick();
  EXPECT_EQ(prompter->Texts(),
            std::vector<QString>{MissingMpegText(QString::fromStdString(work / "gone.mpg"))});
  EXPECT_EQ(Log().last(), "Process is terminated.");
  EXPECT_FALSE(form->Timer->Enabled());
  // The description stays written.
  EXPECT_TRUE(QFile::exists(QString::fromStdString(program.Path() + "RES/Author.xml")));

  prompter->messages.clear();
  form->suiEdit_VolumeName->setText("../up");
  form->suiImageButton_StartClick();
  EXPECT_EQ(prompter->Texts(), std::vector<QString>{VolumeRefusal("../up")});
  EXPECT_FALSE(form->Timer->Enabled());
  EXPECT_FALSE(form->suiImageButton_Start->isHidden());
}

TEST_F(CdBurnTest, TheVolumeBoxKeepsTheWholeNameTheSetUpMakes) {
  // SVCD_DISC and SVCD_DISC_1 to SVCD_DISC_99 are taken.
  std::filesystem::create_directories(work / "SVCD_DISC");
  for (int n = 1; n < 100; ++n)
    std::filesystem::create_directories(work / ("SVCD_DISC_" + std::to_string(n)));
  ASSERT_TRUE(form->InitBurningProcess(2));
  EXPECT_EQ(form->suiEdit_VolumeName->text(), "SVCD_DISC_100");
}

TEST_F(CdBurnTest, AWorkingFolderTheImageCannotBeWrittenToIsNamed) {
  // Nothing can be made in /proc, not even by root.
  SaveConvertSettings("/proc/", 0, 1);
  ASSERT_TRUE(form->InitBurningProcess(3));
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(prompter->Texts(), std::vector<QString>{UnwritableWorkFolderText("/proc/")});
  EXPECT_EQ(Log().last(), "Process is terminated.");
  EXPECT_FALSE(Log().contains("Generating Disc Image File..."));
  EXPECT_TRUE(sim->Written(0).empty());
}

// The burn task's image step is the disc builder's: a failed image is
// logged with its reason, what the library left of it goes, and the burn
// then stops at the missing cue file.
TEST_F(CdBurnTest, TheImagingToolsReasonIsLogged) {
  TempDir tools;
  const QString reason = "ERR: cannot open the MPEG track";
  ASSERT_TRUE(outsidetest::WriteFakeTool(tools.Path(),
                                         {"vcdxbuild", {reason.toStdString()}, 0, "", "", 1}));
  const outsidetest::PathScope path(tools.Path(), false);
  ExpectFailedImage(reason);
}

TEST_F(CdBurnTest, EmptyFilesTheLibraryLeavesGo) {
  const LoadedLibrary library =
      burntest::PlaceLibrary(program.Path(), burntest::FakeVcdLibrary(), "OstrelVCDDLL.dll");
  ExpectFailedImage("vcdxbuild wrote no image.");
}

TEST_F(CdBurnTest, CloseWhileTheImageIsMadeLeavesNoImage) {
  const LoadedLibrary library =
      burntest::PlaceLibrary(program.Path(), burntest::FakeVcdLibrary(), "OstrelVCDDLL.dll");
  auto* fake = library.Proc<fakevcd::FakeVcdControl* (*)()>("FakeVcd_Control")();
  fake->Hold();
  ASSERT_TRUE(form->InitBurningProcess(3));
  form->suiImageButton_StartClick();
  ASSERT_TRUE(burntest::PumpUntil([&] { return fake->Waiting(); }));
  prompter->messageAnswers = {mrYes};
  form->suiImageButton1Click();
  EXPECT_EQ(prompter->Texts(), std::vector<QString>{"Sure to close?\nDisc may be damaged!"});
  EXPECT_EQ(Log().last(), "Process is terminated.");
  // The library call cannot be interrupted: what it leaves goes once it
  // has returned, and no burn follows.
  fake->Release();
  ASSERT_TRUE(burntest::PumpUntil([&] { return !form->Run().Burn().HasJobs(); }));
  QCoreApplication::processEvents();
  EXPECT_FALSE(QFile::exists(Cue()));
  EXPECT_FALSE(QFile::exists(Bin()));
  EXPECT_EQ(Log().count("Process is terminated."), 1);
  EXPECT_FALSE(Log().contains("Starting to burn..."));
  EXPECT_TRUE(sim->Written(0).empty());
}

// The program quits while the image of a closed run is still being made:
// Exit ends the imaging tool, under a note while it waits for the thread,
// and nothing is left running nor in the working folder, not even what the
// tool had begun to write.
TEST_F(CdBurnTest, ExitEndsTheImagingToolOfAClosedRunAndLeavesNothing) {
  TempDir tools;
  outsidetest::Gate gate(tools / "gate");
  const std::string pidFile = tools / "pid";
  ASSERT_TRUE(burntest::WriteGatedVcdxbuild(tools.Path(), gate.Path(), pidFile));
  const outsidetest::PathScope path(tools.Path(), false);
  ASSERT_TRUE(form->InitBurningProcess(3));
  form->suiImageButton_StartClick();
  ASSERT_TRUE(burntest::PumpUntil([&] { return !testsupport::ReadFile(pidFile).empty(); }));
  const pid_t tool = std::stoi(testsupport::ReadFile(pidFile));
  prompter->messageAnswers = {mrYes};
  form->suiImageButton1Click();
  EXPECT_EQ(Log().last(), "Process is terminated.");
  ASSERT_TRUE(form->Run().Burn().HasJobs()) << "the image is still being made";

  EXPECT_TRUE(ExitProgram({}));
  EXPECT_FALSE(form->Run().Burn().HasJobs());
  EXPECT_NE(kill(tool, 0), 0) << "the tool no longer runs";
  EXPECT_EQ(outsidetest::NamesIn(work.Path()), std::vector<std::string>{});
  EXPECT_TRUE(sim->Written(0).empty());
}

// An imaging library that cannot end its tool is waited for under the note;
// the image it leaves then goes before the program ends.
TEST_F(CdBurnTest, ExitWaitsForAnImageItCannotEndAndRemovesIt) {
  const LoadedLibrary library =
      burntest::PlaceLibrary(program.Path(), burntest::FakeVcdLibrary(), "OstrelVCDDLL.dll");
  auto* fake = library.Proc<fakevcd::FakeVcdControl* (*)()>("FakeVcd_Control")();
  fake->Hold();
  // A held build is let go whatever happens, so that the window can go.
  const std::shared_ptr<void> release(nullptr, [fake](void*) { fake->Release(); });
  ASSERT_TRUE(form->InitBurningProcess(3));
  form->suiImageButton_StartClick();
  ASSERT_TRUE(burntest::PumpUntil([&] { return fake->Waiting(); }));
  prompter->messageAnswers = {mrYes};
  form->suiImageButton1Click();
  ASSERT_TRUE(form->Run().Burn().HasJobs());

  // The build ends while the note is shown, and leaves its two files.
  EXPECT_TRUE(ExitProgram([fake] { fake->Release(); }));
  EXPECT_FALSE(form->Run().Burn().HasJobs());
  EXPECT_FALSE(QFile::exists(Cue()));
  EXPECT_FALSE(QFile::exists(Bin()));
  EXPECT_EQ(outsidetest::NamesIn(work.Path()), std::vector<std::string>{});
  EXPECT_FALSE(Log().contains("Starting to burn..."));
}

// An empty volume, or one of blanks only, is the user's call. No makes
// nothing; Yes makes and burns a disc without a volume id, whose image is
// named by the disc type instead of by its extension alone.
TEST_F(CdBurnTest, ABlankVolumeIsAskedAndItsImageIsNamedByTheDiscType) {
  struct Case {
    QString volume;
    int discType;
    int answer;
    std::string stem;  // of the image's files, with Yes
  };
  const Case cases[] = {
      {"", 2, mrYes, "SVCD_DISC"}, {"   ", 3, mrYes, "VCD_DISC"}, {"\t", 2, mrYes, "SVCD_DISC"},
      {"", 3, mrNo, ""},           {"   ", 2, mrNo, ""},          {"\t", 3, mrNo, ""},
  };
  // What the working folder and RES/ hold, and the image, when the burn
  // starts.
  std::vector<std::string> names;
  std::string image, xml;
  QObject::connect(form->Memo1, &QPlainTextEdit::textChanged, form.get(), [&] {
    if (!names.empty() || Log().last() != "Burning disc image,Please waiting...") return;
    names = outsidetest::NamesIn(work.Path());
    for (const std::string& name : names)
      if (name.ends_with(".bin")) image = testsupport::ReadFile(work / name);
    xml = testsupport::ReadFile(program.Path() + "RES/Author.xml");
  });
  for (const Case& c : cases) {
    SCOPED_TRACE("volume \"" + c.volume.toStdString() + "\", disc type " +
                 std::to_string(c.discType) + (c.answer == mrYes ? ", Yes" : ", No"));
    names.clear();
    image.clear();
    sim->Reset({drive});
    ASSERT_TRUE(form->InitBurningProcess(c.discType));
    form->suiEdit_VolumeName->setText(c.volume);
    prompter->messages.clear();
    prompter->messageAnswers = {c.answer};
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(prompter->Texts(),
              std::vector<QString>{"No valid volume for new disc. \nSure to continue?"});
    if (c.answer == mrNo) {
      EXPECT_EQ(Log(), QStringList{"Checking disc volume..."});
      EXPECT_EQ(outsidetest::NamesIn(work.Path()), std::vector<std::string>{});
      EXPECT_TRUE(sim->Written(0).empty());
      continue;
    }
    EXPECT_EQ(Log().last(), "Process finished.") << Log().join('\n').toStdString();
    EXPECT_EQ(names, (std::vector<std::string>{c.stem + ".bin", c.stem + ".cue"}));
    EXPECT_NE(xml.find("<volume-id></volume-id>"), std::string::npos) << xml;
    // The volume id of the disc's primary volume descriptor (sector 16 of
    // its first track, a Mode 2 Form 1 sector) is all blanks.
    constexpr std::size_t kVolumeId = 16 * 2352 + 24 + 40;
    ASSERT_GT(image.size(), kVolumeId + 32);
    EXPECT_EQ(image.substr(kVolumeId - 39, 5), "CD001");
    EXPECT_EQ(image.substr(kVolumeId, 32), std::string(32, ' '));
    EXPECT_EQ(burntest::CdWriteMismatch(sim->Written(0), image), "");
  }
}

// The disc builder's rule for volume names: only what would name another
// path is refused; the user types at most 12 characters.
TEST_F(CdBurnTest, AVolumeNameTheDiscBuilderTakesIsTakenAndTypingStopsAt12) {
  const LoadedLibrary library =
      burntest::PlaceLibrary(program.Path(), burntest::FakeVcdLibrary(), "OstrelVCDDLL.dll");
  ASSERT_TRUE(form->InitBurningProcess(2));
  form->suiEdit_VolumeName->setText("Tom & Jerry's");
  ASSERT_TRUE(RunToEnd());
  const QString cue = QString::fromStdString(work / "tom & jerr.cue");
  EXPECT_EQ(prompter->Texts(), std::vector<QString>{"Can't find \n" + cue});
  EXPECT_TRUE(Log().contains("Generating Disc Image File..."));
  const std::string xml = testsupport::ReadFile(program.Path() + "RES/Author.xml");
  EXPECT_NE(xml.find("<volume-id>tom &amp; jerr</volume-id>"), std::string::npos) << xml;

  QLineEdit& box = *form->suiEdit_VolumeName;
  box.clear();
  burntest::TypeInto(box, "Summer Holiday 24");
  EXPECT_EQ(box.text(), "Summer Holid");

  // A paste that would pass the limit keeps what fits, as typing does; a
  // longer name the program set is kept and grows no further.
  struct Paste {
    QString before, pasted, after;
  };
  for (const Paste& p :
       {Paste{"", "Summer Holiday 24", "Summer Holid"}, Paste{"ABCDEFGHIJ", "xyz", "ABCDEFGHIJxy"},
        Paste{"SVCD_DISC_100", "x", "SVCD_DISC_100"}}) {
    box.setText(p.before);
    QGuiApplication::clipboard()->setText(p.pasted);
    box.paste();
    EXPECT_EQ(box.text(), p.after) << p.before.toStdString() << " + " << p.pasted.toStdString();
  }
}
