// The disc builder's burner: the run's burn step brought up by disc type,
// its drives and speeds shown in the window's boxes, the speed the user
// chooses, and the burning engine released when the window closes.
#include <QComboBox>

#include "burn/BurnBoxes.h"
#include "pipeline/KR_VideoDVDDiscBuilderForm.h"

void TKR_Video_DVD_Disc_Builder_Form::ConnectBurner() {
  connect(suiComboBox_Drive, &QComboBox::activated, this, [this] { suiComboBox_DriveChange(); });
  connect(suiComboBox_WriteSpeed, &QComboBox::currentIndexChanged, this,
          [this] { suiComboBox_WriteSpeedChange(); });
}

bool TKR_Video_DVD_Disc_Builder_Form::InitBurner(int discType) {
  return ShowSetUp(*suiComboBox_Drive, *suiComboBox_WriteSpeed, run_->Burn().InitBurner(discType));
}

void TKR_Video_DVD_Disc_Builder_Form::suiComboBox_DriveChange() {
  ShowSpeeds(*suiComboBox_WriteSpeed,
             run_->Burn().FillWriteSpeeds(suiComboBox_Drive->currentIndex()));
}

void TKR_Video_DVD_Disc_Builder_Form::suiComboBox_WriteSpeedChange() {
  run_->Burn().SelectSpeed(suiComboBox_WriteSpeed->currentIndex());
}

void TKR_Video_DVD_Disc_Builder_Form::ReleaseBurner() { run_->Burn().ReleaseStep(); }
