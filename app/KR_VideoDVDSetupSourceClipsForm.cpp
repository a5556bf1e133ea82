/*
 * Creates the clip window's usage bar and option boxes, and prepares them for a new or a continued
 * project. InitSourceClips has to run before each showing, since it sets the disc type and decides
 * whether the shared clip list is emptied.
 */
#include "app/KR_VideoDVDSetupSourceClipsForm.h"

#include "app/Burnpubfunction.h"
#include "platform/vcl/Dialogs.h"

TKR_Video_DVD_Setup_Source_Clips_Form* KR_Video_DVD_Setup_Source_Clips_Form = nullptr;

TKR_Video_DVD_Setup_Source_Clips_Form::TKR_Video_DVD_Setup_Source_Clips_Form(QWidget* owner)
    : TForm(owner) {
  setObjectName("KR_Video_DVD_Setup_Source_Clips_Form");
  SetClientSize(760, 560);
  suiProgressBar = new TsuiProgressBar(this);
  suiProgressBar->setObjectName("suiProgressBar");
  suiProgressBar->setOrientation(Qt::Vertical);
  suiProgressBar->setGeometry(700, 40, 20, 400);
  suiCheckBox_Chapter = new TsuiCheckBox("Auto split DVD chapter", this);
  suiCheckBox_Chapter->setObjectName("suiCheckBox_Chapter");
  suiCheckBox_Chapter->setGeometry(330, 460, 180, 20);
  suiCheckBox1 = new TsuiCheckBox("Add DVD menu.", this);
  suiCheckBox1->setObjectName("suiCheckBox1");
  suiCheckBox1->setGeometry(330, 484, 180, 20);
  suiCheckBox1->setChecked(true);
  s_WorkFolderPath = GetWorkingFolder();
  ReadDiscSizes();
}

bool TKR_Video_DVD_Setup_Source_Clips_Form::InitSourceClips(bool authorMode, int discType) {
  // A new project drops the clips before the disc type is checked, so a call with type 4, for
  // example, returns false with the list already empty and DiscType unchanged.
  if (!authorMode) {
    OldMovieImage = nullptr;
    MyMovieImage.Clear();
    suiProgressBar->setValue(0);
  }
  if (discType < 1 || discType > 3) {
    MessageDlg("Convert mode error!", TMsgDlgType::mtError, mbOK);
    return false;
  }
  DiscType = discType;
  // Continuing with type 1 ticks both boxes again, whatever the user left there; types 2 and 3
  // keep them as they are.
  if (authorMode && discType == 1) {
    suiCheckBox1->setChecked(true);
    suiCheckBox_Chapter->setChecked(true);
  }
  return true;
}
