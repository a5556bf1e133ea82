// The clip list's loading queue with real files probed by the real probe.
#include <QDir>
#include <QFileDialog>

#include "core/ClipListRules.h"
#include "core/KR_LoadFileThread.h"
#include "core/ProductInfo.h"
#include "tests/clips/ClipsFixture.h"
#include "tests/support/FileDialogs.h"

namespace {

using ClipLoad = clipstest::ClipWindow;
using clipstest::WaitFor;
using testsupport::ChoosableFiles;
using testsupport::Joined;
using testsupport::ShownFilterEntries;

TEST_F(ClipLoad, AFileThatIsNotMediaIsLeftOutAndNamed) {
  const QString a = Clip("first.avi"), b = NotMedia("second.avi"), c = Clip("third.mkv");
  ASSERT_TRUE(form->InitSourceClips(false, 1));
  Show([&] {
    AddAndWait({a, b, c});
    EXPECT_EQ(Names(), (QStringList{"first.avi", "third.mkv"}));
    ASSERT_EQ(MyMovieImage.Count(), 2);
    EXPECT_EQ(MyMovieImage[1]->FileName, c);
    EXPECT_EQ(::OldMovieImage, MyMovieImage[1]) << "the last clip is selected";
    EXPECT_GT(MyMovieImage[0]->TotalLength, 0.5);
    EXPECT_FALSE(MyMovieImage[0]->Frame.isNull());
    ASSERT_EQ(prompter->messages.size(), 1u);
    EXPECT_EQ(prompter->messages[0].text, CodecMessage({b}, CodecDownloadAddress()));
    EXPECT_EQ(prompter->messages[0].type, TMsgDlgType::mtWarning);
    ASSERT_EQ(prompter->fileRequests.size(), 1u);
    EXPECT_EQ(prompter->fileRequests[0].kind, FileRequest::Kind::OpenMultiple);
    EXPECT_EQ(prompter->fileRequests[0].title, "Add Clip");
    // The Add dialog's entries as a user meets them: each shown once, any
    // letter case, the QuickTime and Flash families with today's files.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(media / "add")));
    for (const char* name : {"CLIP.AVI", "film.Mp4", "phone.m4v", "old.FLV", "x.swf", "a.txt"})
      testsupport::WriteFile(media / "add/" + name, "x");
    FileRequest request = prompter->fileRequests[0];
    request.initialFolder = QString::fromStdString(media / "add");
    const std::pair<int, QStringList> rows[] = {
        {1, {"CLIP.AVI", "film.Mp4", "old.FLV", "phone.m4v", "x.swf"}},
        {2, {"CLIP.AVI"}},
        {9, {"film.Mp4", "phone.m4v"}},
        {10, {"old.FLV", "x.swf"}},
    };
    for (const auto& [entry, names] : rows) {
      request.filterIndex = entry;
      QFileDialog dialog;
      ConfigureFileDialog(dialog, request);
      EXPECT_EQ(Joined(ChoosableFiles(dialog, request.initialFolder)), Joined(names)) << entry;
      const QStringList shown = ShownFilterEntries(dialog);
      ASSERT_EQ(shown.size(), 10);
      EXPECT_EQ(shown[0], "All Supported Video Media Format");
      EXPECT_EQ(shown[1], "AVI (*.avi)");
      EXPECT_EQ(shown[8], "Quick Time Format (*.mov,*.mp4,*.m4v)");
      EXPECT_EQ(shown[9], "Flash Format (*.swf,*.flv)");
    }

    prompter->messages.clear();
    prompter->fileAnswers.push_back({});  // a cancelled Add changes nothing
    form->suiImageButton_AddClick();
    EXPECT_FALSE(Loading());
    AddAndWait({b, NotMedia("notes.txt")});  // all fail: the list stays
    EXPECT_EQ(Names(), (QStringList{"first.avi", "third.mkv"}));
    ASSERT_EQ(prompter->messages.size(), 1u);
    EXPECT_TRUE(prompter->messages[0].text.contains(b + "\n" +
                                                    QString::fromStdString(media / "notes.txt")));

    // A short file with sound only comes with the default pictures and
    // counts one video stream as long as its sound; a long one, whose
    // snapshot steps find no picture, keeps an empty frame.
    testsupport::ClipSpec tone;
    tone.video = false;
    ASSERT_TRUE(testsupport::MakeClip(media / "tone.mp3", tone));
    tone.seconds = 50;
    ASSERT_TRUE(testsupport::MakeClip(media / "long tone.mp3", tone));
    prompter->messages.clear();
    AddAndWait({QString::fromStdString(media / "tone.mp3"),
                QString::fromStdString(media / "long tone.mp3")});
    ASSERT_EQ(MyMovieImage.Count(), 4);
    EXPECT_FALSE(MyMovieImage[2]->Frame.isNull());
    EXPECT_EQ(MyMovieImage[2]->VideoStreams, 1);
    EXPECT_EQ(MyMovieImage[2]->VideoLength, MyMovieImage[2]->AudioLength);
    EXPECT_TRUE(MyMovieImage[3]->Frame.isNull());
    EXPECT_EQ(MyMovieImage[3]->VideoStreams, 0);
    EXPECT_EQ(form->Label8->text(), "Video Channels : 0");
    EXPECT_TRUE(form->Image_Logo->pixmap().isNull());
    EXPECT_TRUE(prompter->messages.empty());
  });
}

TEST_F(ClipLoad, RepeatedSourcesGetNumberedNamesAndTheStripShowsTheEnd) {
  const QString a = Clip("a.avi"), mpg = Clip("a.mpg");
  ASSERT_TRUE(form->InitSourceClips(false, 1));
  Show([&] {
    AddAndWait({a, a, a});
    AddAndWait({mpg, Clip("b.avi"), Clip("c.avi"), Clip("d.avi")});
    EXPECT_EQ(Names(),
              (QStringList{"a.avi", "a_1.avi", "a_2.avi", "a_3.mpg", "b.avi", "c.avi", "d.avi"}));
    EXPECT_EQ(form->suiTrackBar_Image->maximum(), 2);
    EXPECT_EQ(form->suiTrackBar_Image->value(), 2);
    EXPECT_EQ(form->CurrentClipIndex, 6);
    EXPECT_EQ(form->ThumbnailCaptions[4]->text(), "d.avi");
    EXPECT_TRUE(prompter->messages.empty());
    EXPECT_GT(form->suiProgressBar->value(), -1);
  });
}

TEST_F(ClipLoad, LeavingDuringALoadKeepsWhatCameAndTakesNoLateReport) {
  const QString a = Clip("a.avi"), b = Clip("b.avi"), c = Clip("c.avi");
  ASSERT_TRUE(form->InitSourceClips(false, 1));
  LPARAM oldTag = -1;
  Show([&] {
    prompter->fileAnswers.push_back({a, b, c});
    form->suiImageButton_AddClick();
    ASSERT_TRUE(WaitFor([] { return MyMovieImage[0] != nullptr; }));
    ASSERT_NE(form->Loader, nullptr);
    oldTag = form->Loader->Tag;
    form->suiImageButton_ExitClick();
  });
  EXPECT_EQ(form->StepResult, kStepExit);
  EXPECT_EQ(Names(), QStringList{"a.avi"}) << "the clips that came stay, without empty slots";
  EXPECT_EQ(form->Loader, nullptr);

  const QString d = Clip("d.avi");
  Show([&] {
    EXPECT_EQ(form->CurrentClipIndex, 0);
    prompter->fileAnswers.push_back({d});
    form->suiImageButton_AddClick();
    ASSERT_NE(form->Loader, nullptr);
    // A report of the abandoned load for the slot of this one is not taken.
    PostMessage(form->Handle(), WM_LOADFILE_FAILED, static_cast<WPARAM>(form->Loader->Index),
                oldTag);
    ASSERT_TRUE(WaitFor([this] { return !Loading(); }));
    EXPECT_EQ(Names(), (QStringList{"a.avi", "d.avi"}));
    EXPECT_TRUE(prompter->messages.empty()) << "nothing counted as failed";
  });
}

// The preview buttons on each show: enabled with every control while the
// list is empty, where the snapshot button asks for a preview first, and
// off for a list with clips until a preview runs; also after a load was
// left by closing the window or by Exit.
TEST_F(ClipLoad, PreviewButtonsOnEachShowAlsoAfterALoadIsLeft) {
  const QString a = Clip("a.avi"), b = Clip("b.avi");
  const auto previewButtons = [this] {
    return std::vector<bool>{form->suiImageButton_SetBegin->isEnabled(),
                             form->suiImageButton_SetEnd->isEnabled(),
                             form->suiImageButton_SavePic->isEnabled()};
  };
  const std::vector<bool> all(3, true), none(3, false);
  // Closed by the window's frame and by Exit, each while a file is probed.
  for (const bool byExit : {false, true}) {
    SCOPED_TRACE(byExit ? "Exit" : "closed");
    ASSERT_TRUE(form->InitSourceClips(false, 1));
    Show([&] {
      EXPECT_EQ(previewButtons(), all) << "an empty list";
      prompter->fileAnswers.push_back({a, b});
      form->suiImageButton_AddClick();
      ASSERT_NE(form->Loader, nullptr);
      if (byExit) form->suiImageButton_ExitClick();
    });
    // The task opened again: the list is emptied and nothing previews.
    ASSERT_TRUE(form->InitSourceClips(false, 1));
    Show([&] {
      EXPECT_EQ(MyMovieImage.Count(), 0);
      EXPECT_EQ(previewButtons(), all);
      prompter->messages.clear();
      form->suiImageButton_SavePic->click();
      EXPECT_EQ(prompter->Texts(),
                std::vector<QString>{"Please preview a video clip to snapshoot!"});
      AddAndWait({a});
      EXPECT_EQ(previewButtons(), none) << "a loaded clip before its preview";
      form->suiImageButton_PreviewClick();
      EXPECT_EQ(previewButtons(), std::vector<bool>(3, true)) << "while it previews";
    });
  }
}

}  // namespace
