/*
 * Drives the disc selection window through its modal loop and checks the type it reports, the
 * description it displays and the captions it takes from the task. Each test sets Task before the
 * show, acts inside the loop through Run, and compares the DiscType left in the form afterwards.
 */
#include <gtest/gtest.h>

#include "app/TKR_VideoDVDSelectForm.h"
#include "tests/support/ModalScript.h"
#include "tests/support/TestSupport.h"

using testsupport::ModalScript;

namespace {

struct SelectFixture : ::testing::Test {
  testsupport::TempProgramFolder program;
  TKR_Video_DVD_Select_Form form;
  ModalScript script;

  // ShowModal blocks until the window closes, so the action must be queued first and must itself
  // close the window. DiscType is read only after the loop has ended.
  int Run(ModalScript::Action action) {
    script.Expect("KR_Video_DVD_Select_Form", std::move(action));
    form.ShowModal();
    EXPECT_TRUE(script.AllUsed());
    return form.DiscType;
  }
  QString Box() const { return form.Memo1->toPlainText(); }
};

TEST_F(SelectFixture, ConfirmingAtOnceReportsDvd) {
  form.Task = kTaskAuthor;
  EXPECT_EQ(Run([this](TForm*) {
              EXPECT_EQ(Box(), DiscDescription(kTaskAuthor, kDiscDVD));
              EXPECT_EQ(form.Label_SVCD->text(), "SVCD Disc");
              // This button's position follows the choice: x is 96 for DVD and 274 once SVCD is
              // chosen.
              EXPECT_EQ(form.suiImageButton6->x(), 96);
              form.suiImageButton2->click();
            }),
            kDiscDVD);
}

TEST_F(SelectFixture, ChoosePreviewAndBackground) {
  form.Task = kTaskConvert;
  EXPECT_EQ(Run([this](TForm*) {
              form.suiImageButton4->click();  // SVCD by its radio button
              EXPECT_EQ(form.suiImageButton6->x(), 274);
              EXPECT_EQ(Box(), DiscDescription(kTaskConvert, kDiscSVCD));
              // Hovering previews VCD in the box and in DescriptionShown, while DiscType stays
              // SVCD. Moving over the background brings the chosen type's text back.
              form.suiImageButton_SelectVCDMouseMove();
              EXPECT_EQ(Box(), DiscDescription(kTaskConvert, kDiscVCD));
              EXPECT_TRUE(form.DescriptionShown[kDiscVCD]);
              EXPECT_FALSE(form.DescriptionShown[kDiscSVCD]);
              EXPECT_EQ(form.DiscType, kDiscSVCD);
              form.suiSkinForm1MouseMove();
              EXPECT_EQ(Box(), DiscDescription(kTaskConvert, kDiscSVCD));
              form.suiImageButton2->click();
            }),
            kDiscSVCD);
}

// Cancel and the close button report none; a window closed any other way
// (the window manager's close) keeps the type chosen so far.
TEST_F(SelectFixture, CancelAndCloseReportNoneOtherWaysOutKeepTheChoice) {
  // VCD is picked before each way out, so a kept choice cannot be mistaken for the DVD that every
  // show starts with.
  const std::tuple<const char*, std::function<void(TKR_Video_DVD_Select_Form&)>, int> ways[] = {
      {"cancel", [](TKR_Video_DVD_Select_Form& f) { f.suiImageButton1->click(); }, kDiscNone},
      {"close button", [](TKR_Video_DVD_Select_Form& f) { f.suiImageButton_Close->click(); },
       kDiscNone},
      {"window close", [](TKR_Video_DVD_Select_Form& f) { f.close(); }, kDiscVCD},
  };
  for (const auto& [name, leave, reported] : ways) {
    // The init capture gives the lambda its own copy of leave; before C++20 a structured binding
    // cannot be captured by name.
    EXPECT_EQ(Run([this, leave = leave](TForm*) {
                form.suiImageButton_SelectVCDClick();
                leave(form);
              }),
              reported)
        << name;
  }
}

TEST_F(SelectFixture, EachShowStartsAgainFromDvdWithTheTaskCaptions) {
  form.Task = kTaskBurn;
  // The first run leaves VCD in the form. The second confirms without picking, so it reports DVD
  // only if the show resets the choice.
  Run([this](TForm*) {
    form.suiImageButton_SelectVCDClick();
    form.suiImageButton2Click();
  });
  EXPECT_EQ(Run([this](TForm*) {
              EXPECT_EQ(form.Label_DVD->text(), "Burn DVD Disc");
              EXPECT_EQ(form.Label_SVCD->text(), "Burn SVCD Disc");
              EXPECT_EQ(form.Label_VCD->text(), "Burn VCD Disc");
              EXPECT_EQ(Box(), DiscDescription(kTaskBurn, kDiscDVD));
              form.suiImageButton2Click();
            }),
            kDiscDVD);
}

}  // namespace
