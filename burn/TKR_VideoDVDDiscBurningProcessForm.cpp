#include "burn/TKR_VideoDVDDiscBurningProcessForm.h"

TKR_Video_DVD_Disc_Burning_Process_Form* KR_Video_DVD_Disc_Burning_Process_Form = nullptr;

TKR_Video_DVD_Disc_Burning_Process_Form::TKR_Video_DVD_Disc_Burning_Process_Form(QWidget* owner)
    : TForm(owner) {
  setObjectName("KR_Video_DVD_Disc_Burning_Process_Form");
  SetClientSize(600, 440);
}
