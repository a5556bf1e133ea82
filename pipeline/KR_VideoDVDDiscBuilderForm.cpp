#include "pipeline/KR_VideoDVDDiscBuilderForm.h"

TKR_Video_DVD_Disc_Builder_Form* KR_Video_DVD_Disc_Builder_Form = nullptr;

TKR_Video_DVD_Disc_Builder_Form::TKR_Video_DVD_Disc_Builder_Form(QWidget* owner) : TForm(owner) {
  setObjectName("KR_Video_DVD_Disc_Builder_Form");
  SetClientSize(600, 440);
}

bool TKR_Video_DVD_Disc_Builder_Form::InitDiscBuilder(int discType) {
  DiscType = discType;
  AddMenu = true;
  return true;
}
