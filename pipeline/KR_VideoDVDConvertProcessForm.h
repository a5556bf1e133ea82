// The convert window: converts the project's clips (or existing VOB files)
// into VOB or MPEG files in the working folder.
#pragma once

#include <QLabel>

#include "platform/skin/Skin.h"
#include "platform/vcl/Forms.h"

class TKR_Video_DVD_Convert_Process_Form : public TForm {
  Q_OBJECT

 public:
  explicit TKR_Video_DVD_Convert_Process_Form(QWidget* owner = nullptr);

  // Prepares a run; false when it cannot be prepared.
  bool InitConvertProcess(bool addMenu, int discType);

  bool AddMenu = false;
  int DiscType = 1;
  bool VobInput = false;
  int MenuLanguage = 0;
  // What the opener hands over before the modal show: the engine choice is
  // offered for the clip list's clips and hidden for VOB files; the clip
  // list's DVD route also fills in the working folder.
  void ShowEngineChoice(bool shown);
  void SetWorkingFolder(const QString& folder);

  TsuiEdit* suiEdit_WorkingFolder;
  QLabel* Label16;
  TsuiComboBox* suiComboBox_ConvertEngine;
};

extern TKR_Video_DVD_Convert_Process_Form* KR_Video_DVD_Convert_Process_Form;
