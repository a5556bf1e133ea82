// The clip list window driven through its own handlers, with clips put
// into the project directly (the loading queue has its own tests).
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "app/StarUp.h"
#include "burn/scsi/mbASPI.h"
#include "clips/KR_VideoDVDSetupSourceClipsForm.h"
#include "core/Burnpubfunction.h"
#include "pipeline/KR_VideoDVDConvertProcessForm.h"
#include "pipeline/KR_VideoDVDDiscBuilderForm.h"
#include "platform/vcl/IniFile.h"
#include "tests/burn/BurnTestSupport.h"
#include "tests/support/ModalScript.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestSupport.h"

using testsupport::ModalScript;

namespace {

// Compared letter for letter with the message shown, so the two texts have to change together.
const QString kTooLong = "Exceeding the disc media limite size, can not burn to one disc!";

// Members are built in this order and destroyed in reverse. The library needs the folder of
// program, and form is read from its global pointer after windows has been built, so it has to
// stay below it.
struct ClipList : ::testing::Test {
  testsupport::TempProgramFolder program;
  // A CD recorder, so that the disc builder opens for SVCD and VCD.
  LoadedLibrary aspi =
      burntest::PlaceLibrary(program.Path(), burntest::SimulatedAspi(), "WNASPI32.DLL");
  testsupport::ScopedPrompter prompter;
  ProgramWindows windows;
  ModalScript script;
  TKR_Video_DVD_Setup_Source_Clips_Form* form = KR_Video_DVD_Setup_Source_Clips_Form;

  // A scripted window that did not open fails the test here, with the names of those shown. ASPI
  // is shut down in TearDown because that runs before the members, and with them the placed
  // library, are destroyed.
  void TearDown() override {
    EXPECT_TRUE(script.AllUsed()) << script.shown.join(",").toStdString();
    mbASPI::_DeInitializeASPI();
  }

  // The count before the append is the place the clip will take, and goes in as its index. All
  // lengths and the end point get the same value, so the clip runs in full. The list owns the
  // clip; the returned pointer holds until the clip is deleted from it.
  TKR_MovieImage* AddClip(const QString& name, double seconds) {
    MovieClipData data(MyMovieImage.Count());
    data.ClipName = name;
    data.FileName = "/no/such/folder/" + name;
    data.AudioLength = data.VideoLength = data.TotalLength = data.EndTime = seconds;
    data.Frame = QImage(320, 240, QImage::Format_RGB32);
    data.Frame.fill(Qt::darkCyan);
    data.VideoWidth = 320;
    data.VideoHeight = 240;
    data.FrameRate = 25;
    data.AudioStreams = data.VideoStreams = 1;
    MyMovieImage.Append(std::make_unique<TKR_MovieImage>(nullptr, std::move(data)));
    return MyMovieImage.Last();
  }
  // Clips put into the list, then the window prepared for authoring.
  void Prepare(int discType, int clips) {
    // The first call starts an empty project, and the second, for authoring, keeps the clips added
    // in between. A failed ASSERT leaves this helper only, and the calling test goes on.
    ASSERT_TRUE(form->InitSourceClips(false, discType));
    for (int i = 0; i < clips; ++i) AddClip(QString("clip%1.avi").arg(i), 60);
    ASSERT_TRUE(form->InitSourceClips(true, discType));
  }
  // Runs the action while the window is shown.
  void WhileShown(std::function<void()> action) {
    // The handler is queued before ShowModal, which does not return until the window closes. The
    // action may have closed it already, as Next does, hence the check before Close.
    script.Expect("KR_Video_DVD_Setup_Source_Clips_Form", [action](TForm* f) {
      action();
      if (f->isVisible()) f->Close();
    });
    form->ShowModal();
  }
  QString Info(int label) const {
    const QString name = label == 0 ? "Label_Clipname" : QString("Label%1").arg(label);
    // findChild gives null for an unknown name, so the number has to belong to a label that exists
    // on the panel.
    return form->suiImagePanel_Info->findChild<QLabel*>(name)->text();
  }
  // The clips of Prepare carry their first position in their name: character 4 of "clip3.avi" is
  // 3, which works for up to ten clips. Each clip's ListIndex is checked against its present place
  // along the way.
  std::vector<int> Order() const {
    std::vector<int> order;
    for (int i = 0; i < MyMovieImage.Count(); ++i) {
      EXPECT_EQ(MyMovieImage[i]->ListIndex, i);
      order.push_back(MyMovieImage[i]->ClipName.mid(4, 1).toInt());
    }
    return order;
  }
};

TEST_F(ClipList, DiscUsageBarPerDiscType) {
  ASSERT_TRUE(windows.Ready());
  struct Case {
    int discType;
    std::vector<double> lengths;
    int bar;
    bool warning;
  };
  // The bar shows the share of the disc cut to a whole percent and held at 100: for type 1, 4800
  // of 8600 seconds are 55.8 and show as 55. The warning does not follow from the bar, as 8600
  // seconds give 100 without one and 8601 give 100 with one. The pairs for types 2 and 3 sit one
  // second to either side of their limit.
  const Case cases[] = {
      {1, {2400, 2400}, 55, false}, {1, std::vector<double>(10, 2400), 100, true},
      {1, {8600}, 100, false},    // exactly a full disc
      {1, {8600.9}, 100, false},  // whole seconds count
      {1, {8601}, 100, true},       {2, {1636}, 99, false},
      {2, {1637}, 100, true},       {3, {2769}, 99, false},
      {3, {2770}, 100, true},       {3, {}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "disc " << c.discType << ", " << c.lengths.size());
    // This empties the list, so each case is measured by its own clips alone.
    ASSERT_TRUE(form->InitSourceClips(false, c.discType));
    for (double length : c.lengths) AddClip("a.avi", length);
    prompter->messages.clear();
    EXPECT_EQ(form->CheckDiscSize(true), !c.warning);
    EXPECT_EQ(form->suiProgressBar->value(), c.bar);
    EXPECT_EQ(prompter->Texts(),
              c.warning ? std::vector<QString>{kTooLong} : std::vector<QString>{});
    EXPECT_TRUE(form->CheckDiscSize(false)) << "without warn the result is true";
  }
  // A disc size of 0 in Config.ini holds nothing and divides nothing.
  i_FileSize[1] = 0;
  form->InitSourceClips(false, 1);
  EXPECT_TRUE(form->CheckDiscSize(true));
  EXPECT_EQ(form->suiProgressBar->value(), 0);
  // With no room on the disc, any clip is too much: the bar goes to its end and the check fails,
  // without a division by the size of 0.
  AddClip("a.avi", 10);
  EXPECT_FALSE(form->CheckDiscSize(true));
  EXPECT_EQ(form->suiProgressBar->value(), 100);
  // A size per minute below 0 gives a share below 0, which the bar shows
  // at its start.
  ReadDiscSizes();
  form->InitSourceClips(false, 3);
  AddClip("a.avi", 2769);
  form->CheckDiscSize(true);
  ASSERT_EQ(form->suiProgressBar->value(), 99);
  i_SizePerMin[3] = -13;
  EXPECT_TRUE(form->CheckDiscSize(true));
  EXPECT_EQ(form->suiProgressBar->value(), 0);
  // The sizes are globals that outlive this test, so they are read again for the tests after it.
  ReadDiscSizes();
}

TEST_F(ClipList, NextRoutesByModeAndDiscType) {
  struct Case {
    bool authorMode;
    int discType;
    bool menuTicked;
    const char* window;  // the window Next opens; empty: the clip list closes for the menu
  };
  const Case cases[] = {
      {true, 1, true, ""},
      {true, 1, false, "KR_Video_DVD_Disc_Builder_Form"},
      {true, 2, true, "KR_Video_DVD_Disc_Builder_Form"},
      {true, 3, true, "KR_Video_DVD_Disc_Builder_Form"},
      {false, 1, true, "KR_Video_DVD_Convert_Process_Form"},
      {false, 2, true, "KR_Video_DVD_Convert_Process_Form"},
      {false, 3, true, "KR_Video_DVD_Convert_Process_Form"},
  };
  auto* builder = KR_Video_DVD_Disc_Builder_Form;
  auto* convert = KR_Video_DVD_Convert_Process_Form;
  g_i_LanguageIndex = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.authorMode << " " << c.discType << " " << c.menuTicked);
    ASSERT_TRUE(form->InitSourceClips(false, c.discType));
    AddClip("a.avi", 60);
    if (c.authorMode) {
      ASSERT_TRUE(form->InitSourceClips(true, c.discType));
    }
    // The same window objects serve all cases, so the result of the previous case is cleared
    // first.
    form->StepResult = 0;
    // These values are the opposite of what Next has to set. The checks after the run would
    // otherwise pass even if Next left the two windows as they were.
    convert->VobInput = true;  // as a menu-creator run leaves it
    convert->Label16->hide();
    builder->AddMenu = true;
    const QString window = c.window;
    // The lambda refers to locals of the loop, which is fine because ShowModal below runs it
    // before they go. Preparing for authoring ticks the menu box, so one click unticks it.
    script.Expect("KR_Video_DVD_Setup_Source_Clips_Form", [&](TForm* f) {
      if (!c.menuTicked) {
        form->suiCheckBox1->click();
      }
      form->suiImageButton_Burn->click();
      if (f->isVisible()) f->Close();
    });
    // The second window opens from inside the click on Next, while the first handler is still
    // running, so its entry has to be queued before ShowModal. The menu route opens no second
    // window, and an entry for one would be left over and fail AllUsed.
    if (!window.isEmpty())
      script.Expect(window, [&](TForm* f) {
        form->suiImageButton_Burn->click();  // a second Next while it runs does nothing
        f->SetModalResult(mrOk);
      });
    form->ShowModal();
    EXPECT_TRUE(script.AllUsed());
    // Going to the menu designer is reported through StepResult after the list has closed. Where
    // Next opened a window itself, nothing is left for the caller to do.
    EXPECT_EQ(form->StepResult, window.isEmpty() ? kStepToMenuDesigner : kStepNone);
    if (window == "KR_Video_DVD_Disc_Builder_Form") {
      EXPECT_FALSE(builder->AddMenu) << "a disc built from the clip list has no menu";
      EXPECT_EQ(builder->MenuLanguage, g_i_LanguageIndex);
      EXPECT_EQ(builder->DiscType, c.discType);
    }
    if (window == "KR_Video_DVD_Convert_Process_Form") {
      EXPECT_FALSE(convert->VobInput);
      EXPECT_FALSE(convert->Label16->isHidden());
      EXPECT_FALSE(convert->suiComboBox_ConvertEngine->isHidden());
      EXPECT_EQ(convert->DiscType, c.discType);
    }
    if (!c.authorMode && c.discType == 1) {
      EXPECT_EQ(convert->suiEdit_WorkingFolder->text(), GetWorkingFolder());
    }
  }
  prompter->messages.clear();
  // 0 is not a disc type: the preparation is refused with an error message instead of falling back
  // to some type.
  EXPECT_FALSE(form->InitSourceClips(false, 0));
  EXPECT_EQ(prompter->Texts(), std::vector<QString>{"Convert mode error!"});
  EXPECT_EQ(prompter->messages[0].type, TMsgDlgType::mtError);
}

// Next is held by nothing the clips are: DVD clips of different image ratios
// go on to the menu designer or to the disc builder, whose Start tells the
// user that they cannot make one disc.
TEST_F(ClipList, NextGoesOnWithDvdClipsOfDifferentImageRatios) {
  Prepare(1, 2);
  // A new clip has the image ratio index 1, so 2 on the second clip makes the pair differ.
  MyMovieImage[1]->AspectIndex = 2;
  form->StepResult = 0;
  WhileShown([&] { form->suiImageButton_Burn->click(); });
  EXPECT_EQ(form->StepResult, kStepToMenuDesigner);

  Prepare(1, 2);
  MyMovieImage[1]->AspectIndex = 2;
  script.Expect("KR_Video_DVD_Setup_Source_Clips_Form", [&](TForm* f) {
    form->suiCheckBox1->click();  // no menu: Next opens the disc builder
    form->suiImageButton_Burn->click();
    if (f->isVisible()) f->Close();
  });
  script.Expect("KR_Video_DVD_Disc_Builder_Form", [](TForm* f) { f->SetModalResult(mrOk); });
  form->ShowModal();
  // The list may not have asked or told anything on either route, the one to the menu designer or
  // the one to the disc builder.
  EXPECT_TRUE(prompter->messages.empty());
}

TEST_F(ClipList, MenuAndChapterOptions) {
  Prepare(1, 1);
  EXPECT_TRUE(form->suiCheckBox1->isChecked());
  EXPECT_TRUE(form->suiCheckBox_Chapter->isChecked());
  EXPECT_FALSE(form->suiCheckBox1->isHidden()) << "DVD-only controls shown for DVD";
  WhileShown([this] {
    // Return clicks no button of its own (the subtitle dialog stays shut).
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form, &enter);
    form->suiComboBox_ChapterInterval->setCurrentIndex(2);
    // The interval is stored as a value and not as the index of the entry: entry 2 means 1200.
    EXPECT_EQ(form->ChapterInterval, 1200);
    // The chapter options depend on the menu, so unticking it also unticks and disables them. The
    // choice is in Config.ini at once, while the window is still open.
    form->suiCheckBox1->click();  // untick "Add DVD menu."
    EXPECT_FALSE(form->AddDVDMenu);
    EXPECT_FALSE(form->suiCheckBox_Chapter->isChecked());
    EXPECT_FALSE(form->suiCheckBox_Chapter->isEnabled());
    EXPECT_FALSE(form->suiComboBox_ChapterInterval->isEnabled());
    EXPECT_EQ(TIniFile(ConfigIniPath()).ReadString("Config", "Add DVD Menu", ""), "0");
    // Ticking the menu again brings the chapter box back ticked, not just enabled. Unticking the
    // chapter box by itself then locks its interval and nothing else.
    form->suiCheckBox1->click();
    EXPECT_TRUE(form->suiCheckBox_Chapter->isChecked());
    EXPECT_TRUE(form->suiComboBox_ChapterInterval->isEnabled());
    form->suiCheckBox_Chapter->click();
    EXPECT_FALSE(form->suiComboBox_ChapterInterval->isEnabled());
  });
  // Each preparation for authoring ticks both boxes again.
  form->InitSourceClips(true, 1);
  EXPECT_TRUE(form->suiCheckBox1->isChecked());
  EXPECT_TRUE(form->suiCheckBox_Chapter->isChecked());
  // isHidden is asked because the window is closed here: isVisible would be false for every
  // control on it, whatever its own state.
  form->InitSourceClips(true, 2);
  EXPECT_TRUE(form->suiCheckBox1->isHidden());
  EXPECT_FALSE(form->Image_SVCD->isHidden());
  EXPECT_TRUE(form->Image_VCD->isHidden());
}

TEST_F(ClipList, SelectingOrderingAndDeleting) {
  Prepare(1, 7);
  // The strip has five slots, so seven clips leave 7 - 5 = 2 steps to scroll.
  EXPECT_EQ(form->suiTrackBar_Image->maximum(), 2);
  WhileShown([this] {
    form->SelectClip(MyMovieImage[0]);
    form->suiImageButton_Up->click();  // the first clip cannot go up
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    form->suiImageButton_Down->click();
    EXPECT_EQ(Order(), (std::vector<int>{1, 0, 2, 3, 4, 5, 6}));
    EXPECT_EQ(form->CurrentClipIndex, 1);
    // From place 1, five moves reach the last place, 6.
    for (int i = 0; i < 5; ++i) form->suiImageButton_Down->click();
    EXPECT_EQ(form->CurrentClipIndex, 6);
    EXPECT_EQ(form->suiTrackBar_Image->value(), 2) << "the strip follows the clip";
    form->suiImageButton_Down->click();  // the last clip cannot go down
    EXPECT_EQ(Order(), (std::vector<int>{1, 2, 3, 4, 5, 6, 0}));
    // With the strip scrolled to 2, clip 6 falls into slot 6 - 2 = 4, at 10 + 100 * 4 = 410. Slots
    // are 100 pixels apart.
    EXPECT_EQ(MyMovieImage[6]->y(), 10 + 100 * 4) << "shown in the last slot";
    EXPECT_EQ(form->ThumbnailCaptions[4]->text(), "clip0.avi");
    form->suiImageButton_Up->click();
    // Together with the click before it this makes five moves up, from place 6 to 1. The strip
    // showed places 2 to 6, so it scrolls back by just one step to keep the clip in view.
    for (int i = 0; i < 4; ++i) form->suiImageButton_Up->click();
    EXPECT_EQ(form->CurrentClipIndex, 1);
    EXPECT_EQ(form->suiTrackBar_Image->value(), 1);
    EXPECT_EQ(MyMovieImage[0]->y(), -100) << "scrolled out of view";

    form->SelectClip(MyMovieImage[6]);
    form->suiImageButton_Delete->click();  // the last: the new last is selected
    EXPECT_EQ(MyMovieImage.Count(), 6);
    // OldMovieImage is the global pointer to the selected clip. A deletion destroys that clip, so
    // the pointer has to move on to one that still exists.
    EXPECT_EQ(::OldMovieImage, MyMovieImage[5]);
    EXPECT_EQ(form->CurrentClipIndex, 5);
    form->SelectClip(MyMovieImage[2]);
    // The clip after the deleted one moves into place 2 and becomes the selection there, so the
    // same index now means another clip.
    form->suiImageButton_Delete->click();  // one in the middle: its successor
    EXPECT_EQ(::OldMovieImage, MyMovieImage[2]);
    EXPECT_TRUE(MyMovieImage[2]->Selected);
    while (MyMovieImage.Count() > 0) form->suiImageButton_Delete->click();
    // The loop above ends because each deletion selects another clip for the next click. After the
    // last one the pointer is null and the index -1, and a further click has to cope with that.
    EXPECT_EQ(::OldMovieImage, nullptr);
    EXPECT_EQ(form->CurrentClipIndex, -1);
    EXPECT_EQ(Info(0), "Clip name : ");
    EXPECT_EQ(form->suiProgressBar->value(), 0);
    form->suiImageButton_Delete->click();  // nothing left: nothing happens
  });
}

TEST_F(ClipList, InformationPanelAndPerClipSettings) {
  Prepare(1, 2);
  TKR_MovieImage* clip = MyMovieImage[1];
  clip->ClipName = "a rather long clip name that does not fit the panel.avi";
  clip->FrameRate = 29.97;
  clip->AudioLength = 61.5;
  clip->VideoLength = 61.25;
  clip->StartTime = 1.5;
  clip->Seekable = false;
  clip->VideoWidth = 720;
  clip->VideoHeight = 576;
  clip->AspectIndex = 2;
  clip->Letterbox = false;
  clip->SubtitleFile = "/subs/a.srt";
  WhileShown([this, clip] {
    // The name was changed in the clip itself, behind the window's back, so the strip is laid out
    // again for its captions to take it up.
    form->LayoutClipStrip();
    form->SelectClip(clip);
    // A long name is cut in the panel to the characters that 160 pixels of
    // the window's average character width hold; under the thumbnail every
    // name is given whole.
    const int average = form->fontMetrics().averageCharWidth();
    // The limit is worked out from the font in use, so the test does not rest on one font; a width
    // of 0 would make the division below fail.
    ASSERT_GT(average, 0);
    EXPECT_EQ(Info(0), "Clip name : " + clip->ClipName.left(160 / average))
        << Info(0).toStdString();
    EXPECT_EQ(form->ThumbnailCaptions[1]->text(), clip->ClipName)
        << form->ThumbnailCaptions[1]->text().toStdString();
    EXPECT_EQ(form->ThumbnailCaptions[0]->text(), "clip0.avi");
    // The last field of a time is a count within the second: half a second gives 12 and a quarter
    // gives 6. It does not follow the clip's own 29.97 frames a second, of which half would be
    // nearly 15. The end point is the 60 seconds the clip was added with.
    const QStringList expected = {"Frames Rate : 29.97",
                                  "Audio Play Duration : 00:01:01:12",
                                  "Video Play Duration : 00:01:01:06",
                                  "Resolution Width : 720",
                                  "Resolution Height : 576",
                                  "Support Seek : No",
                                  "Audio Channels : 1",
                                  "Video Channels : 1",
                                  "Start Point : 00:00:01:12",
                                  "End Point : 00:01:00:00"};
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(Info(i), expected[i - 1]);
    EXPECT_EQ(form->Label_SubTitle->text(), "Subtitle : /subs/a.srt");
    EXPECT_EQ(form->suiRadioGroup->ItemIndex(), 2);
    EXPECT_FALSE(form->suiCheckBox->isChecked());

    // A click goes straight into the selected clip; there is no separate step to apply it.
    form->suiCheckBox->click();
    EXPECT_TRUE(clip->Letterbox);
    // Selecting fills the controls from the newly chosen clip. The ratio of 2 set on the other one
    // must not be carried over, so the group shows this clip's own 1.
    form->SelectClip(MyMovieImage[0]);
    EXPECT_EQ(form->suiRadioGroup->ItemIndex(), 1);
    EXPECT_EQ(form->Label_SubTitle->text(), "Subtitle : None");
    form->suiRadioGroup->SetItemIndex(0);
    // The handler is called by hand after the index is set in code. The change has to reach the
    // selected clip and leave the other at 2.
    form->suiRadioGroupClick();
    EXPECT_EQ(MyMovieImage[0]->AspectIndex, 0);
    EXPECT_EQ(clip->AspectIndex, 2);
  });
}

TEST_F(ClipList, BeginAndEndQuestions) {
  Prepare(1, 1);
  TKR_MovieImage* clip = MyMovieImage[0];
  struct Case {
    bool begin;
    double start, end, at;
    int answer;  // 0: no question expected
    double newStart, newEnd;
  };
  // Start may equal end but not pass it. A begin at 50 with the end at 40 raises the question: yes
  // moves the begin to the end, 40, and not to 50, while no leaves both points alone. An end at 20
  // before a start of 30 is held at 30 in the same way. A begin at exactly 40 is taken without
  // asking.
  const Case cases[] = {
      {true, 0, 40, 50, mrYes, 40, 40},   {true, 10, 40, 50, mrNo, 10, 40},
      {true, 10, 40, 40, 0, 40, 40},      {true, 10, 40, 5, 0, 5, 40},
      {false, 30, 60, 20, mrYes, 30, 30}, {false, 30, 60, 20, mrNo, 30, 60},
      {false, 30, 60, 30, 0, 30, 30},     {false, 30, 60, 45, 0, 30, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.begin ? "begin " : "end ") << c.at);
    clip->StartTime = c.start;
    clip->EndTime = c.end;
    prompter->messages.clear();
    // An answer is prepared only where a question is due, so that none is left over for the next
    // case.
    if (c.answer) prompter->messageAnswers = {c.answer};
    if (c.begin)
      form->SetBeginPoint(clip, c.at);
    else
      form->SetEndPoint(clip, c.at);
    EXPECT_EQ(clip->StartTime, c.newStart);
    EXPECT_EQ(clip->EndTime, c.newEnd);
    if (!c.answer) {
      EXPECT_TRUE(prompter->messages.empty());
      continue;
    }
    ASSERT_EQ(prompter->messages.size(), 1u);
    EXPECT_EQ(
        prompter->messages[0].text,
        QString(c.begin ? "Set Begin" : "Set End") +
            " wrong, and there will be an unknowable error!\nDo you want to continue anyway?");
    EXPECT_EQ(prompter->messages[0].type, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(prompter->messages[0].buttons, unsigned(mbYes | mbNo));
  }
}

TEST_F(ClipList, RangeLineOnTheTrackBarGroove) {
  Prepare(1, 1);
  TKR_MovieImage* clip = MyMovieImage[0];
  clip->TotalLength = 100;
  clip->StartTime = 10;
  clip->EndTime = 50;
  // The pixel positions below hold for this width alone.
  ASSERT_EQ(form->suiTrackBar->width(), 295);
  form->DrawRangeOnTrackBar(clip);
  const QImage& groove = form->suiTrackBar->GroovePicture();
  const QRgb grey = qRgb(128, 128, 128), blue = qRgb(0, 0, 255);
  EXPECT_EQ(groove.pixel(5, 1), grey);
  EXPECT_EQ(groove.pixel(28, 1), grey);
  // On 295 pixels, 10 and 50 of 100 seconds fall at 29.5 and 147.5. The pixels tested lie a little
  // to either side, so rounding at the ends of the blue part does not matter.
  EXPECT_EQ(groove.pixel(31, 1), blue);
  EXPECT_EQ(groove.pixel(145, 1), blue);
  EXPECT_EQ(groove.pixel(149, 1), grey);
  EXPECT_EQ(groove.pixel(290, 1), grey);
  form->DrawRangeOnTrackBar(nullptr);
  // Pixel 100 lay in the blue part before, so grey here shows that the old range is wiped when
  // there is no clip.
  EXPECT_EQ(form->suiTrackBar->GroovePicture().pixel(100, 1), grey);
  clip->TotalLength = 0;  // nothing to divide by: the grey line alone
  form->DrawRangeOnTrackBar(clip);
  EXPECT_EQ(form->suiTrackBar->GroovePicture().pixel(100, 1), grey);
}

TEST_F(ClipList, SnapshotWithoutPreviewBeepsAndTells) {
  Prepare(1, 1);
  // With no preview running the handler stops after one beep and one message, before it asks for a
  // file name to save to.
  form->suiImageButton_SavePicClick();
  EXPECT_EQ(prompter->beeps, 1);
  EXPECT_EQ(prompter->Texts(), std::vector<QString>{"Please preview a video clip to snapshoot!"});
  EXPECT_TRUE(prompter->fileRequests.empty());
}

}  // namespace
