/*
 * Names the window and gives it a 480 by 400 client area.
 */
#include "app/KR_VideoDVDSubtitlePropertyForm.h"

TKR_Video_DVD_Subtitle_Property_Form* KR_Video_DVD_Subtitle_Property_Form = nullptr;

TKR_Video_DVD_Subtitle_Property_Form::TKR_Video_DVD_Subtitle_Property_Form(QWidget* owner)
    : TForm(owner) {
  setObjectName("KR_Video_DVD_Subtitle_Property_Form");
  SetClientSize(480, 400);
}
