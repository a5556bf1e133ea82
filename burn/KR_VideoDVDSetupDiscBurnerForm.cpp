#include "burn/KR_VideoDVDSetupDiscBurnerForm.h"

TKR_Video_DVD_Setup_Disc_Burner_Form* KR_Video_DVD_Setup_Disc_Burner_Form = nullptr;

TKR_Video_DVD_Setup_Disc_Burner_Form::TKR_Video_DVD_Setup_Disc_Burner_Form(QWidget* owner)
    : TForm(owner) {
  setObjectName("KR_Video_DVD_Setup_Disc_Burner_Form");
  SetClientSize(600, 440);
}

void TKR_Video_DVD_Setup_Disc_Burner_Form::InitDiscBurnerSetup(int discType) {
  DiscType = discType;
}
