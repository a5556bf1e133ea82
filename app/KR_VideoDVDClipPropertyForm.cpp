/*
 * Names the window and gives it a 520 by 420 client area.
 */
#include "app/KR_VideoDVDClipPropertyForm.h"

TKR_Video_DVD_Clip_Property_Form* KR_Video_DVD_Clip_Property_Form = nullptr;

TKR_Video_DVD_Clip_Property_Form::TKR_Video_DVD_Clip_Property_Form(QWidget* owner) : TForm(owner) {
  setObjectName("KR_Video_DVD_Clip_Property_Form");
  SetClientSize(520, 420);
}
