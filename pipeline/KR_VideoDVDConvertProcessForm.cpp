#include "pipeline/KR_VideoDVDConvertProcessForm.h"

TKR_Video_DVD_Convert_Process_Form* KR_Video_DVD_Convert_Process_Form = nullptr;

TKR_Video_DVD_Convert_Process_Form::TKR_Video_DVD_Convert_Process_Form(QWidget* owner)
    : TForm(owner) {
  setObjectName("KR_Video_DVD_Convert_Process_Form");
  SetClientSize(600, 440);
  suiEdit_WorkingFolder = new TsuiEdit(this);
  suiEdit_WorkingFolder->setObjectName("suiEdit_WorkingFolder");
  Label16 = new QLabel("Convert Engine :", this);
  Label16->setObjectName("Label16");
  suiComboBox_ConvertEngine = new TsuiComboBox(this);
  suiComboBox_ConvertEngine->setObjectName("suiComboBox_ConvertEngine");
}

void TKR_Video_DVD_Convert_Process_Form::ShowEngineChoice(bool shown) {
  Label16->setVisible(shown);
  suiComboBox_ConvertEngine->setVisible(shown);
}

void TKR_Video_DVD_Convert_Process_Form::SetWorkingFolder(const QString& folder) {
  suiEdit_WorkingFolder->setText(folder);
}

bool TKR_Video_DVD_Convert_Process_Form::InitConvertProcess(bool addMenu, int discType) {
  AddMenu = addMenu;
  DiscType = discType;
  return true;
}
