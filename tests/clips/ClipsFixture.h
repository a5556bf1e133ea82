// The clip list window with the real probe and the real preview graph:
// fixture clips made with the ffmpeg command, files added through the
// window's own Add, and a wait for the window's own events.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "app/StarUp.h"
#include "clips/KR_VideoDVDSetupSourceClipsForm.h"
#include "core/Burnpubfunction.h"
#include "tests/support/EventWait.h"
#include "tests/support/ModalScript.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestSupport.h"

namespace clipstest {

using testsupport::WaitFor;

// Appends a clip of the file to the project as the probe would describe it.
inline TKR_MovieImage* AppendClip(const QString& path, double seconds, int width, int height) {
  MovieClipData data(MyMovieImage.Count());
  data.FileName = data.WideFileName = path;
  data.ClipName = data.OutputName = path.section('/', -1);
  data.AudioLength = data.VideoLength = data.TotalLength = data.EndTime = seconds;
  data.VideoWidth = width;
  data.VideoHeight = height;
  data.AudioStreams = data.VideoStreams = 1;
  MyMovieImage.Append(std::make_unique<TKR_MovieImage>(nullptr, std::move(data)));
  return MyMovieImage.Last();
}

struct ClipWindow : ::testing::Test {
  testsupport::TempProgramFolder program;
  testsupport::TempDir media;
  testsupport::ScopedPrompter prompter;
  ProgramWindows windows;
  testsupport::ModalScript script;
  TKR_Video_DVD_Setup_Source_Clips_Form* form = KR_Video_DVD_Setup_Source_Clips_Form;

  void TearDown() override {
    EXPECT_TRUE(script.AllUsed()) << script.shown.join(",").toStdString();
  }

  QString Clip(const std::string& name, double seconds = 1.0, int width = 160, int height = 120) {
    testsupport::ClipSpec spec;
    spec.seconds = seconds;
    spec.width = width;
    spec.height = height;
    EXPECT_TRUE(testsupport::MakeClip(media / name, spec)) << name;
    return QString::fromStdString(media / name);
  }
  QString NotMedia(const std::string& name) {
    testsupport::WriteFile(media / name, "this is not a video\n");
    return QString::fromStdString(media / name);
  }
  // A clip of the file as the probe describes it, put into the project
  // directly, and the window prepared for authoring a DVD with it.
  TKR_MovieImage* PrepareWithClip(const QString& path, double seconds, int width, int height) {
    EXPECT_TRUE(form->InitSourceClips(false, 1));
    AppendClip(path, seconds, width, height);
    EXPECT_TRUE(form->InitSourceClips(true, 1));
    return MyMovieImage[0];
  }
  bool Loading() const { return !form->Panel_Progress->isHidden(); }
  // Adds the files while the window is shown and waits for the load to end.
  void AddAndWait(const QStringList& files) {
    prompter->fileAnswers.push_back(files);
    form->suiImageButton_AddClick();
    EXPECT_TRUE(WaitFor([this] { return !Loading(); })) << "the load ends";
  }
  void Show(std::function<void()> action) {
    script.Expect("KR_Video_DVD_Setup_Source_Clips_Form", [action](TForm* f) {
      action();
      if (f->isVisible()) f->Close();
    });
    form->ShowModal();
  }
  QStringList Names() const {
    QStringList names;
    for (int i = 0; i < MyMovieImage.Count(); ++i) {
      const TKR_MovieImage* clip = MyMovieImage[i];
      EXPECT_NE(clip, nullptr) << "no empty slot at " << i;
      if (clip == nullptr) continue;
      EXPECT_EQ(clip->ListIndex, i);
      names << clip->OutputName;
    }
    return names;
  }
};

}  // namespace clipstest
