// The menu designer with every program window around it: clips put into
// the project directly or made with the ffmpeg command, mouse events sent
// to the canvas controls as the window system sends them, and bounded waits
// for the window's own events.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <functional>

#include "app/StarUp.h"
#include "core/Burnpubfunction.h"
#include "menu/KR_VideoDVDSetupDVDMenuForm.h"
#include "tests/menu/MenuPlaces.h"
#include "tests/support/EventWait.h"
#include "tests/support/ModalScript.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestSupport.h"

namespace menutest {

using testsupport::WaitFor;

// A mouse event at a point of the widget, sent to it.
inline void SendMouse(QWidget* widget, QEvent::Type type, QPoint local,
                      Qt::MouseButton button = Qt::LeftButton) {
  const QPointF global = widget->mapToGlobal(QPointF(local));
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
  QMouseEvent event(type, QPointF(local), global, type == QEvent::MouseMove ? Qt::NoButton : button,
                    held, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

// A press at a point of the widget, moves by the delta in steps (the
// widget may move under the pointer), and the release.
inline void Drag(QWidget* widget, QPoint from, QPoint delta, int steps = 10,
                 Qt::MouseButton button = Qt::LeftButton) {
  const QPoint start = widget->mapToGlobal(from);
  SendMouse(widget, QEvent::MouseButtonPress, from, button);
  for (int i = 1; i <= steps; ++i) {
    const QPoint global = start + delta * i / steps;
    const QPoint local = widget->mapFromGlobal(global);
    QMouseEvent event(QEvent::MouseMove, QPointF(local), QPointF(global), Qt::NoButton, button,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }
  SendMouse(widget, QEvent::MouseButtonRelease, widget->mapFromGlobal(start + delta), button);
}

// The buttons' places in the designer's menu.
inline std::vector<QRect> ButtonPlacesOf(const TKR_Video_DVD_Setup_DVD_Menu_Form& designer) {
  return ButtonPlacesOf(designer.Model());
}

struct MenuDesigner : ::testing::Test {
  testsupport::TempProgramFolder program;
  testsupport::TempDir media;
  testsupport::ScopedPrompter prompter;
  ProgramWindows windows;
  testsupport::ModalScript script;
  TKR_Video_DVD_Setup_DVD_Menu_Form* form = KR_Video_DVD_Setup_DVD_Menu_Form;

  void TearDown() override {
    EXPECT_TRUE(script.AllUsed()) << script.shown.join(",").toStdString();
    MyDVDChapter.clear();
    MyMovieImage.Clear();
    ::OldMovieImage = nullptr;
  }

  // A clip of the project as the probe describes it.
  TKR_MovieImage* AddClip(const QString& name, double seconds, const QString& file = {}) {
    MovieClipData data(MyMovieImage.Count());
    data.ClipName = data.OutputName = name;
    data.FileName = data.WideFileName = file.isEmpty() ? "/no/such/folder/" + name : file;
    data.AudioLength = data.VideoLength = data.TotalLength = data.EndTime = seconds;
    data.Frame = QImage(320, 240, QImage::Format_RGB32);
    data.Frame.fill(QColor::fromHsv(MyMovieImage.Count() * 60 % 360, 200, 200));
    data.VideoWidth = 320;
    data.VideoHeight = 240;
    data.AudioStreams = data.VideoStreams = 1;
    MyMovieImage.Append(std::make_unique<TKR_MovieImage>(nullptr, std::move(data)));
    return MyMovieImage.Last();
  }
  // A clip file made at test time.
  QString MakeMedia(const std::string& name, double seconds, const std::string& codec = "mpeg4") {
    testsupport::ClipSpec spec;
    spec.seconds = seconds;
    spec.width = 320;
    spec.height = 240;
    spec.videoCodec = codec;
    EXPECT_TRUE(testsupport::MakeClip(media / name, spec)) << name;
    return QString::fromStdString(media / name);
  }
  // Runs the action while the designer is shown, then closes it unless the
  // action did; returns the modal result.
  int WhileShown(std::function<void()> action) {
    script.Expect("KR_Video_DVD_Setup_DVD_Menu_Form", [action](TForm* f) {
      action();
      if (f->isVisible()) f->Close();
    });
    return form->ShowModal();
  }
  // The buttons' places in the menu as designed.
  std::vector<QRect> ButtonPlaces() const { return ButtonPlacesOf(*form); }
  // The designer opened on a new menu of two clips, a.avi and b.avi, a
  // minute each.
  void OpenWithTwoClips(TKR_Video_DVD_Setup_DVD_Menu_Form& designer) {
    ASSERT_TRUE(designer.InitMenu(false));
    AddClip("a.avi", 60);
    AddClip("b.avi", 60);
    ASSERT_TRUE(designer.InitMenu(true));
  }
  // The user chooses the file as the menu's own picture.
  void LoadPicture(TKR_Video_DVD_Setup_DVD_Menu_Form& designer, const QString& file) {
    prompter->fileAnswers.push_back({file});
    designer.suiImageButton_LoadImageClick();
  }
  QString OwnBitmap() const { return QString::fromStdString(media / "own.bmp"); }
  // A picture of one colour saved as OwnBitmap() and chosen as the menu's.
  void LoadOwnBitmap(TKR_Video_DVD_Setup_DVD_Menu_Form& designer, QSize size, QColor colour) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    ASSERT_TRUE(picture.save(OwnBitmap(), "BMP"));
    LoadPicture(designer, OwnBitmap());
  }
  // Adds a VOB file as the user does, and waits for its probe: the window's
  // controls are enabled again once the result is taken.
  void AddVob(const QString& file) { AddVobTo(*form, file); }
  // The same on a designer of the test's own, which must be marked shown.
  void AddVobTo(TKR_Video_DVD_Setup_DVD_Menu_Form& designer, const QString& file) {
    prompter->fileAnswers.push_back({file});
    designer.suiImageButton_AddVOBClick();
    ASSERT_FALSE(designer.suiImageButton_AddVOB->isEnabled()) << "the probe runs";
    ASSERT_TRUE(WaitFor([&] { return designer.suiImageButton_AddVOB->isEnabled(); }))
        << "the probe reports";
  }
  QString Res(const QString& name) const { return ResFolder() + name; }
};

}  // namespace menutest
