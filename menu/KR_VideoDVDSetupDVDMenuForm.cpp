#include "menu/KR_VideoDVDSetupDVDMenuForm.h"

#include "core/Burnpubfunction.h"

TKR_Video_DVD_Setup_DVD_Menu_Form* KR_Video_DVD_Setup_DVD_Menu_Form = nullptr;

TKR_Video_DVD_Setup_DVD_Menu_Form::TKR_Video_DVD_Setup_DVD_Menu_Form(QWidget* owner)
    : TForm(owner) {
  setObjectName("KR_Video_DVD_Setup_DVD_Menu_Form");
  SetClientSize(760, 560);
  suiProgressBar = new TsuiProgressBar(this);
  suiProgressBar->setObjectName("suiProgressBar");
  suiProgressBar->setGeometry(20, 520, 400, 16);
  Timer = new TTimer(this, 100);
  Timer->OnTimer = [this] { Timer->SetEnabled(false); };
}

bool TKR_Video_DVD_Setup_DVD_Menu_Form::InitMenu(bool useClipList) {
  MyDVDChapter.clear();
  if (!useClipList) {
    OldMovieImage = nullptr;
    MyMovieImage.Clear();
  }
  return true;
}
