/*
 * Names the window and gives it a 420 by 360 client area.
 */
#include "app/KR_VideoDVDSetupChapterForm.h"

TKR_Video_DVD_Setup_Chapter_Form* KR_Video_DVD_Setup_Chapter_Form = nullptr;

TKR_Video_DVD_Setup_Chapter_Form::TKR_Video_DVD_Setup_Chapter_Form(QWidget* owner) : TForm(owner) {
  setObjectName("KR_Video_DVD_Setup_Chapter_Form");
  SetClientSize(420, 360);
}
