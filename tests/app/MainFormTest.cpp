/*
 * Runs the main window's start-up and its task buttons without a user. ModalScript stands in for
 * the person at each modal window: a test queues a window name with an action, then calls a button
 * handler, and the actions run in turn as the chain shows its windows. The expectations therefore
 * have to be queued before the click. Values are passed between windows through the global form
 * pointers, so the actions both plant values in one form and check that they arrive in the next.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QFileInfo>

#include "app/KR_VideoDVDAuthorForm.h"
#include "app/StarUp.h"
#include "app/TKR_VideoDVDSelectForm.h"
#include "burn/KR_VideoDVDSetupDiscBurnerForm.h"
#include "clips/KR_VideoDVDSetupSourceClipsForm.h"
#include "core/Burnpubfunction.h"
#include "menu/KR_VideoDVDSetupDVDMenuForm.h"
#include "tests/support/ModalScript.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestSupport.h"

using testsupport::ModalScript;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

bool Exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

// Leaves the selection window as a user would. kDiscNone takes the cancel button; SVCD and VCD are
// picked first and then confirmed. kDiscDVD needs no pick, because the window starts from DVD at
// each show.
void Confirm(TForm* form, int discType) {
  auto* select = static_cast<TKR_Video_DVD_Select_Form*>(form);
  if (discType == kDiscNone) {
    select->suiImageButton1Click();
    return;
  }
  if (discType == kDiscSVCD) select->suiImageButton_SelectSVCDClick();
  if (discType == kDiscVCD) select->suiImageButton_SelectVCDClick();
  select->suiImageButton2Click();
}

// Sets the step as well as the modal result, since a form that is merely closed keeps the
// kStepNone it was shown with. Only the step to the menu designer counts as mrOk.
void LeaveClipList(TForm* form, int stepResult) {
  KR_Video_DVD_Setup_Source_Clips_Form->StepResult = stepResult;
  form->SetModalResult(stepResult == kStepToMenuDesigner ? mrOk : mrCancel);
}

// Keeps the message number alone, so two WM_SYSCOMMAND messages with different parameters look the
// same here and only their count tells whether one was held back.
class Recorder : public MessageTarget {
 public:
  void Dispatch(TMessage& message) override { received.push_back(message.Msg); }
  std::vector<UINT> received;
};

}  // namespace

TEST(MainForm, StartUpMakesTheSystemFoldersAndEmptiesOnlyTheirFiles) {
  testsupport::TempProgramFolder program;
  // RES exists beforehand with a file and a filled subfolder, so the constructor has to accept a
  // folder that is already there as well as make the missing Snapshot.
  ASSERT_EQ(mkdir((program.Path() + "RES").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((program.Path() + "RES/keep").c_str(), 0700), 0);
  WriteFile(program.Path() + "RES/old.xml", "x");
  WriteFile(program.Path() + "RES/keep/inner.txt", "x");
  TKR_Video_DVD_Author_Form form;
  EXPECT_TRUE(form.SystemFoldersReady());
  EXPECT_TRUE(Exists(program.Path() + "Snapshot"));
  EXPECT_FALSE(Exists(program.Path() + "RES/old.xml"));
  // Only files directly in RES are removed; the subfolder and its contents stay.
  EXPECT_TRUE(Exists(program.Path() + "RES/keep/inner.txt"));
  EXPECT_FALSE(RegionLanguage.isEmpty()) << "the region table is loaded";

  // The screen-saver command never reaches a window; other messages do.
  Recorder window;
  // Two system commands and one user message are posted, and two messages are expected: the one
  // with SC_SCREENSAVE is dropped and the others keep their order.
  PostMessage(window.Handle(), WM_SYSCOMMAND, SC_SCREENSAVE, 0);
  PostMessage(window.Handle(), WM_SYSCOMMAND, 0xF020, 0);
  PostMessage(window.Handle(), WM_USER + 7, 0, 0);
  // Posted messages wait in the queue, so nothing has been received until the events are
  // processed.
  QCoreApplication::processEvents();
  EXPECT_EQ(window.received, (std::vector<UINT>{WM_SYSCOMMAND, WM_USER + 7}));

  // Written after the form was built, so it can only be the exit click that removes it.
  WriteFile(program.Path() + "Snapshot/clip_0.bmp", "x");
  form.Button_ExitClick();
  EXPECT_FALSE(Exists(program.Path() + "Snapshot/clip_0.bmp"));
}

TEST(MainForm, FoldersThatCannotBeMadeEndTheProgramBeforeTheOtherWindows) {
  testsupport::TempProgramFolder program;
  testsupport::ScopedPrompter prompter;
  // A plain file named RES keeps a folder of that name from being made. It has to be there, and
  // the prompter in place, before ProgramWindows is built.
  WriteFile(program.Path() + "RES", "a file in the way");
  ProgramWindows windows;
  EXPECT_FALSE(windows.Ready());
  EXPECT_EQ(KR_Video_DVD_Select_Form, nullptr);
  ASSERT_EQ(prompter->messages.size(), 1u);
  EXPECT_EQ(prompter->messages[0].text, "Creating application system directory error!");
  EXPECT_EQ(prompter->messages[0].type, TMsgDlgType::mtError);
}

// Members are built in this order and destroyed in reverse, so the windows live entirely within
// the lifetime of the program folder and the prompter. TearDown checks for every chain that no
// scripted window was left unshown and that the main window is visible again.
struct TaskChains : ::testing::Test {
  testsupport::TempProgramFolder program;
  testsupport::ScopedPrompter prompter;
  ProgramWindows windows;
  ModalScript script;

  void TearDown() override {
    EXPECT_TRUE(script.AllUsed()) << script.shown.join(",").toStdString();
    EXPECT_TRUE(KR_Video_DVD_Author_Form->isVisible()) << "the main window comes back";
  }
};

TEST_F(TaskChains, CancellingTheSelectionEndsEveryTaskThatAsksIt) {
  ASSERT_TRUE(windows.Ready());
  KR_Video_DVD_Author_Form->show();
  // The three handlers are called through member pointers, each with one scripted cancel. Three
  // windows shown in total means that no task went on past the selection.
  for (auto task : {&TKR_Video_DVD_Author_Form::Button_VideoDVDDiscBuilderClick,
                    &TKR_Video_DVD_Author_Form::Button_ConvertVideoCliptovobClick,
                    &TKR_Video_DVD_Author_Form::Button_DiscBurnerClick}) {
    script.Expect("KR_Video_DVD_Select_Form", [](TForm* f) { Confirm(f, kDiscNone); });
    (KR_Video_DVD_Author_Form->*task)();
  }
  EXPECT_EQ(script.shown.size(), 3);
}

// Follows one authoring run: selection, clip list, menu designer, back to the clip list, exit. The
// numbers set in one window are arbitrary but distinct, so finding them in the next shows that
// they were carried over.
TEST_F(TaskChains, AuthoringLoopsBetweenClipListAndMenuDesigner) {
  KR_Video_DVD_Author_Form->show();
  script.Expect("KR_Video_DVD_Select_Form", [](TForm* f) {
    EXPECT_EQ(KR_Video_DVD_Select_Form->Task, kTaskAuthor);
    Confirm(f, kDiscDVD);
  });
  script.Expect("KR_Video_DVD_Setup_Source_Clips_Form", [](TForm* f) {
    EXPECT_FALSE(KR_Video_DVD_Author_Form->isVisible());
    KR_Video_DVD_Setup_Source_Clips_Form->CurrentClipIndex = 2;
    KR_Video_DVD_Setup_Source_Clips_Form->suiProgressBar->setValue(37);
    KR_Video_DVD_Setup_Source_Clips_Form->ChapterInterval = 900;
    LeaveClipList(f, kStepToMenuDesigner);
  });
  script.Expect("KR_Video_DVD_Setup_DVD_Menu_Form", [](TForm* f) {
    auto* menu = KR_Video_DVD_Setup_DVD_Menu_Form;
    EXPECT_EQ(menu->CurrentClipIndex, 2);
    EXPECT_EQ(menu->suiProgressBar->value(), 37);
    EXPECT_EQ(menu->ChapterInterval, 900);  // "Auto split DVD chapter" is ticked for DVD
    EXPECT_TRUE(menu->Timer->Enabled());
    // The clip list still holds index 2 from before, so finding 1 there next proves that the
    // designer's index is copied back.
    menu->CurrentClipIndex = 1;
    f->SetModalResult(kMenuResultBack);
  });
  script.Expect("KR_Video_DVD_Setup_Source_Clips_Form", [](TForm* f) {
    EXPECT_EQ(KR_Video_DVD_Setup_Source_Clips_Form->CurrentClipIndex, 1);
    EXPECT_EQ(KR_Video_DVD_Setup_Source_Clips_Form->StepResult, kStepNone)
        << "reset before each show";
    LeaveClipList(f, kStepExit);
  });
  KR_Video_DVD_Author_Form->Button_VideoDVDDiscBuilderClick();
}

// Closing the clip list without a step must end the chain like an exit, so no designer is
// scripted.
TEST_F(TaskChains, ExitInTheClipListSkipsTheMenuDesigner) {
  script.Expect("KR_Video_DVD_Select_Form", [](TForm* f) { Confirm(f, kDiscVCD); });
  script.Expect("KR_Video_DVD_Setup_Source_Clips_Form", [](TForm* f) {
    EXPECT_EQ(KR_Video_DVD_Setup_Source_Clips_Form->DiscType, kDiscVCD);
    f->close();  // closed without a step result
  });
  KR_Video_DVD_Author_Form->Button_VideoDVDDiscBuilderClick();
}

// Runs three tasks one after another on the same windows, which also shows that a disc type from
// one task does not leak into the next: SVCD is chosen for converting, then VCD for burning.
TEST_F(TaskChains, ConvertBurnAndMenuCreatorChains) {
  script.Expect("KR_Video_DVD_Select_Form", [](TForm* f) {
    EXPECT_EQ(KR_Video_DVD_Select_Form->Task, kTaskConvert);
    Confirm(f, kDiscSVCD);
  });
  script.Expect("KR_Video_DVD_Setup_Source_Clips_Form",
                [](TForm* f) { LeaveClipList(f, kStepExit); });
  KR_Video_DVD_Author_Form->Button_ConvertVideoCliptovobClick();

  script.Expect("KR_Video_DVD_Select_Form", [](TForm* f) {
    EXPECT_EQ(KR_Video_DVD_Select_Form->Task, kTaskBurn);
    Confirm(f, kDiscVCD);
  });
  script.Expect("KR_Video_DVD_Setup_Disc_Burner_Form", [](TForm* f) {
    EXPECT_EQ(KR_Video_DVD_Setup_Disc_Burner_Form->DiscType, kDiscVCD);
    f->close();
  });
  KR_Video_DVD_Author_Form->Button_DiscBurnerClick();

  // The menu creator goes straight to the designer, on an empty project.
  MyMovieImage.Append(std::make_unique<TKR_MovieImage>(nullptr, 0));
  script.Expect("KR_Video_DVD_Setup_DVD_Menu_Form", [](TForm* f) {
    // A movie image was appended just before the click, so an empty list here means that the
    // handler cleared it before showing the designer.
    EXPECT_TRUE(MyMovieImage.Empty());
    f->close();
  });
  KR_Video_DVD_Author_Form->Button_DVDMenuCreatorClick();
  // The last entry follows the burner window directly: the menu creator asks for no disc type.
  EXPECT_EQ(script.shown,
            (QStringList{"KR_Video_DVD_Select_Form", "KR_Video_DVD_Setup_Source_Clips_Form",
                         "KR_Video_DVD_Select_Form", "KR_Video_DVD_Setup_Disc_Burner_Form",
                         "KR_Video_DVD_Setup_DVD_Menu_Form"}));
}
