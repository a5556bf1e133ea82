#include "pipeline/KR_VideoDVDConvertProcessForm.h"

TKR_Video_DVD_Convert_Process_Form* KR_Video_DVD_Convert_Process_Form = nullptr;

TKR_Video_DVD_Convert_Process_Form::TKR_Video_DVD_Convert_Process_Form(QWidget* owner)
    : TForm(owner) {
  setObjectName("KR_Video_DVD_Convert_Process_Form");
  SetClientSize(600, 440);
}

bool TKR_Video_DVD_Convert_Process_Form::InitConvertProcess(bool addMenu, int discType) {
  AddMenu = addMenu;
  DiscType = discType;
  return true;
}
