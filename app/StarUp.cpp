/*
 * Starts the program: a splash window fades in, the program's windows are built while it stays
 * visible, it fades out, and the main window takes over in the event loop. ProgramWindows owns the
 * windows, while the global pointers only refer to them. The main window comes first because its
 * constructor prepares the system folders, and the rest are created only if that succeeded.
 */
#include "app/StarUp.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <exception>

#include "app/About.h"
#include "app/KR_VideoDVDAuthorForm.h"
#include "app/TKR_VideoDVDSelectForm.h"
#include "burn/KR_VideoDVDSetupDiscBurnerForm.h"
#include "burn/TKR_VideoDVDDiscBurningProcessForm.h"
#include "clips/KR_VideoDVDSetupSourceClipsForm.h"
#include "clips/KR_VideoDVDSubtitlePropertyForm.h"
#include "core/Burnpubfunction.h"
#include "core/ProductInfo.h"
#include "menu/KR_VideoDVDClipPropertyForm.h"
#include "menu/KR_VideoDVDSetupChapterForm.h"
#include "menu/KR_VideoDVDSetupDVDMenuForm.h"
#include "menu/KR_VideoDVDTextPropertyForm.h"
#include "pipeline/KR_VideoDVDConvertProcessForm.h"
#include "pipeline/KR_VideoDVDDiscBuilderForm.h"
#include "platform/skin/Skin.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win32/Clock.h"
#include "platform/win32/Messages.h"

TForm1::TForm1()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setFixedSize(488, 241);
  Image1 = new QLabel(this);
  Image1->setGeometry(0, 0, 488, 241);
  Image1->setPixmap(QPixmap::fromImage(LoadSkinPicture("Splash.png")));
  Image1->setScaledContents(true);
  // Starts fully transparent, so that show() does not flash the picture before FadeSplash raises
  // the opacity.
  setWindowOpacity(0.0);
  // Half of 488 by 241 is taken from the screen's centre to get the top left corner. Without a
  // primary screen the position is left to the system.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(244, 120));
}

void TForm1::FadeSplash() {
  // The fade blocks its caller, so pending messages are handled here or the window would not be
  // repainted. A fade has 25 such steps, at least half a second in all.
  auto step = [this](int alpha) {
    setWindowOpacity(alpha / 255.0);
    Sleep(20);
    ProcessMessages();
  };
  if (FadeIn) {
    while (AlphaValue < 255) {
      AlphaValue += 10;
      // After 250 the next value is 260, which is cut to 255 and set without a further pause.
      // Clearing FadeIn makes the next call fade out.
      if (AlphaValue >= 256) {
        AlphaValue = 255;
        setWindowOpacity(1.0);
        FadeIn = false;
        return;
      }
      step(AlphaValue);
    }
  } else {
    while (AlphaValue > 0) {
      AlphaValue -= 10;
      // Counting down from 255 passes 5 and reaches -5, which is cut to 0.
      if (AlphaValue < 0) {
        AlphaValue = 0;
        setWindowOpacity(0.0);
        FadeIn = false;
        return;
      }
      step(AlphaValue);
    }
  }
}

namespace {

template <typename Form>
void Create(std::vector<std::unique_ptr<TForm>>& windows, Form*& global) {
  // The vector may move its unique_ptrs as it grows, but the form stays where it is, so the global
  // pointer remains valid. The global is set only after the form's constructor has returned, so
  // that constructor cannot use it.
  auto form = std::make_unique<Form>();
  global = form.get();
  windows.push_back(std::move(form));
}

}  // namespace

ProgramWindows::ProgramWindows() {
  UseProgramFont();
  Create(windows_, KR_Video_DVD_Author_Form);
  // Returning here leaves ready_ false and the main window in the vector, where the destructor
  // still finds it.
  if (!KR_Video_DVD_Author_Form->SystemFoldersReady()) return;
  Create(windows_, KR_Video_DVD_Text_Property_Form);
  Create(windows_, KR_Video_DVD_Disc_Builder_Form);
  Create(windows_, KR_Video_DVD_Disc_Burning_Process_Form);
  Create(windows_, KR_Video_DVD_Setup_Source_Clips_Form);
  Create(windows_, KR_Video_DVD_Setup_DVD_Menu_Form);
  Create(windows_, KR_Video_DVD_Setup_Disc_Burner_Form);
  Create(windows_, KR_Video_DVD_Convert_Process_Form);
  Create(windows_, KR_Video_DVD_Clip_Property_Form);
  Create(windows_, KR_Video_DVD_Select_Form);
  Create(windows_, Form_About);
  Create(windows_, KR_Video_DVD_Subtitle_Property_Form);
  Create(windows_, KR_Video_DVD_Setup_Chapter_Form);
  ready_ = true;
}

ProgramWindows::~ProgramWindows() {
  // The clips may sit in a window's controls: they go first, then the
  // windows in the reverse order of their creation.
  OldMovieImage = nullptr;
  MyMovieImage.Clear();
  MyDVDChapter.clear();
  while (!windows_.empty()) windows_.pop_back();
  // The windows are gone, so the globals are cleared rather than left pointing at freed objects.
  // Those never created are null already.
  KR_Video_DVD_Author_Form = nullptr;
  KR_Video_DVD_Text_Property_Form = nullptr;
  KR_Video_DVD_Disc_Builder_Form = nullptr;
  KR_Video_DVD_Disc_Burning_Process_Form = nullptr;
  KR_Video_DVD_Setup_Source_Clips_Form = nullptr;
  KR_Video_DVD_Setup_DVD_Menu_Form = nullptr;
  KR_Video_DVD_Setup_Disc_Burner_Form = nullptr;
  KR_Video_DVD_Convert_Process_Form = nullptr;
  KR_Video_DVD_Clip_Property_Form = nullptr;
  KR_Video_DVD_Select_Form = nullptr;
  Form_About = nullptr;
  KR_Video_DVD_Subtitle_Property_Form = nullptr;
  KR_Video_DVD_Setup_Chapter_Form = nullptr;
}

int RunLumoraDVDAuthor(int argc, char** argv) {
  QApplication app(argc, argv);
  SetApplicationTitle(ProductName());
  // The main window hides during a task; only Exit ends the program.
  QApplication::setQuitOnLastWindowClosed(false);
  try {
    // Held by pointer so that it can be destroyed before the main window appears, rather than at
    // the end of the block.
    auto splash = std::make_unique<TForm1>();
    splash->show();
    splash->repaint();
    splash->FadeSplash();
    // Declared inside the block and after app, so the windows are destroyed while the QApplication
    // still exists, as Qt requires of widgets.
    ProgramWindows windows;
    splash->FadeSplash();
    splash.reset();
    // The program ends when its system folders cannot be made.
    if (!windows.Ready()) return 1;
    KR_Video_DVD_Author_Form->show();
    QApplication::exec();
  } catch (const std::exception& error) {
    // The splash and the program's windows have been unwound by now, but app lives outside the try
    // block, so a dialog can still be shown.
    MessageDlg(QString::fromLocal8Bit(error.what()), TMsgDlgType::mtError, mbOK);
  }
  return 0;
}
