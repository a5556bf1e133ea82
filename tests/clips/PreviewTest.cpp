// The clip list's preview, begin and end points and snapshot, and the clip
// property dialog's frame picker, on the real preview graph.
#include <QImageReader>

#include "core/ClipListRules.h"
#include "core/KR_GraphGroupClass.h"
#include "core/Kr_pubfunction.h"
#include "menu/KR_VideoDVDClipPropertyForm.h"
#include "tests/clips/ClipsFixture.h"

namespace {

struct Preview : clipstest::ClipWindow {
  // Where the video window stands in the preview panel.
  QRect VideoPlace() const {
    for (QWidget* child :
         form->Panel_Preview->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (child != form->Image_Logo && !child->isHidden()) return child->geometry();
    return QRect();
  }
};
using clipstest::WaitFor;

// The preview stands paused while the test looks at it, so that however
// slowly the build runs it cannot reach the clip's end meanwhile; it plays
// only to reach the positions the test needs, and is sent to its end with
// the track bar.
TEST_F(Preview, PlaySetBeginAndEndSnapshotAndStopAtTheEnd) {
  TKR_MovieImage* clip = PrepareWithClip(Clip("movie.avi", 6.0, 176, 144), 6.0, 176, 144);
  // Plays on until the window has been told of a position at or past the
  // one given, then pauses; false when the preview ended first.
  const auto playPast = [this](double seconds) {
    GRAPH->Run();
    WaitFor([&] { return GRAPH == nullptr || form->PreviewPosition >= seconds; }, 20000);
    if (GRAPH == nullptr || form->PreviewPosition < seconds) return false;
    GRAPH->Pause();
    return true;
  };
  Show([&] {
    form->suiImageButton_PreviewClick();
    ASSERT_NE(GRAPH, nullptr);
    GRAPH->Pause();
    EXPECT_TRUE(form->Image_Logo->isHidden());
    EXPECT_TRUE(form->suiImageButton_SetBegin->isEnabled());
    EXPECT_TRUE(form->suiImageButton_SavePic->isEnabled());
    // The picture keeps its ratio in the panel while the letterbox is
    // ticked, and fills the panel once it is not.
    EXPECT_TRUE(WaitFor([this] { return VideoPlace() == QRect(13, 0, 271, 222); }, 5000));
    form->suiCheckBox->click();
    EXPECT_FALSE(clip->Letterbox);
    EXPECT_TRUE(WaitFor([this] { return VideoPlace() == QRect(0, 0, 297, 222); }, 5000));

    ASSERT_TRUE(playPast(0.4)) << "the preview plays";
    form->suiImageButton_SetBegin->click();
    const double begin = clip->StartTime;
    EXPECT_GE(begin, 0.4);
    EXPECT_EQ(form->Label9->text(), "Start Point : " + SecondsToFrameTimeText(begin));
    ASSERT_TRUE(playPast(begin + 0.3)) << "the preview plays on";
    form->suiImageButton_SetEnd->click();
    EXPECT_GT(clip->EndTime, begin);
    EXPECT_LT(clip->EndTime, 6.0);
    EXPECT_EQ(form->Label10->text(), "End Point : " + SecondsToFrameTimeText(clip->EndTime));
    const auto [from, to] = RangeLineSpan(begin, clip->EndTime, clip->TotalLength, 295);
    EXPECT_EQ(form->suiTrackBar->GroovePicture().pixel((from + to) / 2, 1), qRgb(0, 0, 255));

    prompter->fileAnswers.push_back({QString::fromStdString(media / "frame")});
    form->suiImageButton_SavePicClick();
    ASSERT_FALSE(prompter->fileRequests.empty()) << "the snapshot asks for a file name";
    EXPECT_EQ(prompter->fileRequests.back().filter, "Bitmap File(*.bmp)|*.bmp");
    const QImage frame(QString::fromStdString(media / "frame.bmp"));
    EXPECT_EQ(frame.size(), QSize(176, 144)) << "the frame is saved as frame.bmp";
    ASSERT_NE(GRAPH, nullptr) << "the preview goes on";

    form->suiTrackBarMouseDown();
    form->suiTrackBar->setValue(95);
    form->suiTrackBarMouseUp();
    ASSERT_TRUE(WaitFor([] { return GRAPH == nullptr; }, 20000)) << "it stops at the end";
    EXPECT_FALSE(form->Image_Logo->isHidden());
    EXPECT_EQ(form->suiTrackBar->value(), 100);
    EXPECT_FALSE(form->suiImageButton_SetBegin->isEnabled());
  });
}

TEST_F(Preview, AClipThatCannotBeSoughtOffersNoPointsAndLeavingStopsThePreview) {
  PrepareWithClip(Clip("movie.avi", 2.0), 2.0, 160, 120)->Seekable = false;
  Show([&] {
    form->suiImageButton_PreviewClick();
    ASSERT_NE(GRAPH, nullptr);
    EXPECT_FALSE(form->suiImageButton_SetBegin->isEnabled());
    EXPECT_FALSE(form->suiImageButton_SetEnd->isEnabled());
    EXPECT_FALSE(form->suiTrackBar->isEnabled());
    EXPECT_TRUE(form->suiImageButton_SavePic->isEnabled());
  });
  EXPECT_EQ(GRAPH, nullptr) << "closing the window stops the preview";
}

TEST_F(Preview, ASoundOnlyClipPreviewsWithoutASnapshot) {
  testsupport::ClipSpec tone;
  tone.video = false;
  tone.seconds = 2.0;
  ASSERT_TRUE(testsupport::MakeClip(media / "tone.mp3", tone));
  PrepareWithClip(QString::fromStdString(media / "tone.mp3"), 2.0, 0, 0);
  Show([&] {
    form->suiImageButton_PreviewClick();
    ASSERT_NE(GRAPH, nullptr);
    EXPECT_TRUE(form->suiImageButton_SetBegin->isEnabled()) << "its points can still be set";
    EXPECT_FALSE(form->suiImageButton_SavePic->isEnabled()) << "there is no picture to save";
  });
}

// A Video CD's .dat file previews to its end and stops there, as other
// clips do.
TEST_F(Preview, AVideoCdTrackFileStopsAtItsEnd) {
  const std::string clip = media / "AVSEQ01.DAT";
  ASSERT_TRUE(testsupport::MakeVcdDat(clip, 2.0));
  PrepareWithClip(QString::fromStdString(clip), 2.0, 352, 288);
  Show([&] {
    form->suiImageButton_PreviewClick();
    ASSERT_NE(GRAPH, nullptr);
    ASSERT_TRUE(WaitFor([] { return GRAPH == nullptr; }, 20000)) << "it stops at the end";
    EXPECT_EQ(form->suiTrackBar->value(), 100);
    EXPECT_FALSE(form->suiImageButton_SetBegin->isEnabled());
  });
}

TEST_F(Preview, ClipPropertyDialogPicksAFrameWithinTheClipRange) {
  TKR_MovieImage* clip = PrepareWithClip(Clip("movie.avi", 2.0), 2.0, 160, 120);
  auto* dialog = KR_Video_DVD_Clip_Property_Form;
  EXPECT_FALSE(dialog->OpenPreview(5)) << "no such clip";

  // The clip's data speak of a 600 s clip trimmed to 60..120 s.
  clip->TotalLength = 600;
  clip->StartTime = 60;
  clip->EndTime = 120;
  dialog->ChosenTime = 333;  // left from an earlier use
  ASSERT_TRUE(dialog->OpenPreview(0));
  EXPECT_EQ(dialog->ChosenTime, 60.0f) << "starts at the begin point";
  EXPECT_NE(GRAPH, nullptr);
  struct Case {
    int released;
    int bar;
    float chosen;
  };
  for (const Case& c : {Case{5, 10, 60}, Case{50, 20, 120}, Case{15, 15, 90}}) {
    dialog->suiTrackBar->setValue(c.released);
    dialog->suiTrackBarMouseUp();
    EXPECT_EQ(dialog->suiTrackBar->value(), c.bar) << c.released;
    EXPECT_EQ(dialog->ChosenTime, c.chosen) << c.released;
  }
  clip->StartTime = 0;
  clip->EndTime = 600;
  GRAPH->Stop();  // released while stopped: restarted first
  dialog->suiTrackBar->setValue(100);
  dialog->suiTrackBarMouseUp();
  EXPECT_EQ(dialog->suiTrackBar->value(), 99);
  EXPECT_FLOAT_EQ(dialog->ChosenTime, 594.0f);
  EXPECT_EQ(GRAPH->State, 1) << "left paused on the chosen frame";

  dialog->ShowFontControls(false);
  EXPECT_EQ(dialog->Panel_Preview->x(), 127);
  EXPECT_EQ(dialog->suiTrackBar->x(), 127);
  EXPECT_FALSE(dialog->Label2->isHidden());
  EXPECT_TRUE(dialog->suiFontComboBox->isHidden());
  dialog->ShowFontControls(true);
  EXPECT_EQ(dialog->Panel_Preview->x(), 40);
  EXPECT_TRUE(dialog->Label2->isHidden());
  EXPECT_FALSE(dialog->suiEdit_Sample->isHidden());

  TFont font{QFont("Liberation Serif", 20), Qt::blue};
  font.Font.setItalic(true);
  dialog->SetTextFont(font, "Chapter One");
  dialog->suiEdit_Sample->setText("Part One");
  dialog->suiColorBox->SetSelected(Qt::red);
  TFont back;
  QString text;
  back.Font.setItalic(true);
  dialog->GetTextFont(back, text);
  EXPECT_EQ(text, "Part One");
  EXPECT_EQ(back.Font.family(), "Liberation Serif");
  EXPECT_EQ(back.Font.pointSize(), 20);
  EXPECT_EQ(back.Color, QColor(Qt::red));
  EXPECT_TRUE(back.Font.italic()) << "the style is the caller's";

  EXPECT_TRUE(dialog->ClosePreview());
  EXPECT_EQ(GRAPH, nullptr);
  EXPECT_FALSE(dialog->PreviewOpen);
}

}  // namespace
