/*
 * Names the window and gives it a 360 by 260 client area.
 */
#include "app/KR_VideoDVDTextPropertyForm.h"

TKR_Video_DVD_Text_Property_Form* KR_Video_DVD_Text_Property_Form = nullptr;

TKR_Video_DVD_Text_Property_Form::TKR_Video_DVD_Text_Property_Form(QWidget* owner) : TForm(owner) {
  setObjectName("KR_Video_DVD_Text_Property_Form");
  SetClientSize(360, 260);
}
