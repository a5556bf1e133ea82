// The burn task from the main window as a user runs it: the disc type, the
// VIDEO_TS folder chosen in the setup window, Next, Start in the burning
// window, with the real burning engine writing to a file drive. The image
// it leaves is read back with isoinfo.
#include <gtest/gtest.h>

#include "app/KR_VideoDVDAuthorForm.h"
#include "app/StarUp.h"
#include "app/TKR_VideoDVDSelectForm.h"
#include "burn/KR_VideoDVDSetupDiscBurnerForm.h"
#include "burn/TKR_VideoDVDDiscBurningProcessForm.h"
#include "core/Burnpubfunction.h"
#include "tests/burn/BurnTestSupport.h"
#include "tests/outside/OutsideFixtures.h"
#include "tests/support/ModalScript.h"
#include "tests/support/ScriptedPrompter.h"

namespace {

using testsupport::TempDir;

// Prepares a real DVD folder and a drive that writes to a file. Members are initialised in
// declaration order: disc needs media, image needs work, and the file drive needs image, so they
// cannot be reordered freely.
class BurnTask : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WriteDefaultConfig());
    SaveConvertSettings(QString::fromStdString(work.Path()), 0, 1);
    // A DVD folder as an earlier authoring left it.
    const std::string clip = media / "clip.mpg";
    // One second of test picture and tone is enough to make a valid PAL title.
    ASSERT_TRUE(testsupport::RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=352x288:rate=25", "-f",
                                        "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t",
                                        "1", "-target", "pal-dvd", "-s", "352x288", clip}));
    const std::vector<std::string> pal = {"VIDEO_FORMAT=PAL"};
    // dvdauthor needs two runs: the first adds the title set, the second, with -T, writes the
    // disc's table of contents over it.
    ASSERT_EQ(outsidetest::RunProgram("dvdauthor", {"-o", disc, "-t", clip}, pal).status, 0);
    ASSERT_EQ(outsidetest::RunProgram("dvdauthor", {"-o", disc, "-T"}, pal).status, 0);
  }
  void TearDown() override {
    EXPECT_TRUE(script.AllUsed()) << script.shown.join(",").toStdString();
  }

  testsupport::TempProgramFolder program;
  TempDir work;
  TempDir media;
  // The spaces and the ampersand make the path go through every step that has to quote or pass on
  // a name.
  const std::string disc = media / "Our Holiday & Co";
  const std::string image = work / "disc.iso";
  burntest::ScopedFileDrive fileDrive{image};
  testsupport::ScopedPrompter prompter;
  ProgramWindows windows;
  testsupport::ModalScript script;
};

}  // namespace

TEST_F(BurnTask, AnExistingVideoTsFolderIsBurnedWhole) {
  ASSERT_TRUE(windows.Ready());
  script.Expect("KR_Video_DVD_Select_Form", [](TForm* f) {
    auto* select = static_cast<TKR_Video_DVD_Select_Form*>(f);
    select->suiImageButton_SelectDVDClick();
    select->suiImageButton2Click();
  });
  script.Expect("KR_Video_DVD_Setup_Disc_Burner_Form", [&](TForm* f) {
    auto* setup = static_cast<TKR_Video_DVD_Setup_Disc_Burner_Form*>(f);
    // The folder dialog is answered from this list, so it is filled before the click that opens
    // the dialog.
    prompter->fileAnswers = {{QString::fromStdString(disc)}};
    setup->suiImageButton2Click();
    // One IFO file for the disc as a whole and one for its single title set.
    EXPECT_EQ(setup->Files.IfoFiles.size(), 2);
    setup->suiImageButton3Click();
    setup->Close();
  });
  script.Expect("KR_Video_DVD_Disc_Burning_Process_Form", [&](TForm* f) {
    auto* burning = static_cast<TKR_Video_DVD_Disc_Burning_Process_Form*>(f);
    const int drive =
        burning->suiComboBox_Drive->findText(QString::fromStdString("File: " + image));
    // findText gives -1 when the file drive is not in the list.
    ASSERT_GE(drive, 0);
    burning->suiComboBox_Drive->setCurrentIndex(drive);
    // The handler is called directly after the index is set, so the form has taken up the drive
    // before Start.
    burning->suiComboBox_DriveChange();
    burning->suiEdit_VolumeName->setText("HOLIDAY_24");
    burning->suiImageButton_StartClick();
    // Burning goes on after the click returns. Events are pumped until the form's timer stops, and
    // only then are the log and the progress bar final.
    EXPECT_TRUE(burntest::PumpUntil([&] { return !burning->Timer->Enabled(); }));
    EXPECT_EQ(burning->Memo1->toPlainText().split('\n').last(), "Process finished.")
        << burning->Memo1->toPlainText().toStdString();
    EXPECT_EQ(burning->suiProgressBar->value(), 100);
    burning->Close();
  });
  KR_Video_DVD_Author_Form->Button_DiscBurnerClick();
  // The streamed text is evaluated only on failure, when there is a first message to take.
  EXPECT_TRUE(prompter->messages.empty()) << prompter->Texts().front().toStdString();

  // An empty result means no difference between the image and the source folder, with the volume
  // name typed above.
  EXPECT_EQ(burntest::DvdImageMismatch(image, disc, "HOLIDAY_24"), "");
}
