// The clip list window: the user adds, orders and edits the project's
// source clips, sees how much of the disc they fill, and goes on with Next
// or leaves with Exit.
#pragma once

#include "platform/skin/Skin.h"
#include "platform/vcl/Forms.h"

class TKR_Video_DVD_Setup_Source_Clips_Form : public TForm {
  Q_OBJECT

 public:
  explicit TKR_Video_DVD_Setup_Source_Clips_Form(QWidget* owner = nullptr);

  // authorMode false empties the clip list (a new project); true keeps the
  // clips for another show. False for a disc type other than 1, 2 and 3.
  bool InitSourceClips(bool authorMode, int discType);

  TsuiProgressBar* suiProgressBar;  // the disc-usage bar
  TsuiCheckBox* suiCheckBox_Chapter;
  TsuiCheckBox* suiCheckBox1;

  int DiscType = 1;
  int StepResult = 0;  // 1 = go on to the menu designer, 3 = exit
  int CurrentClipIndex = -1;
  double ChapterInterval = 600;
};

extern TKR_Video_DVD_Setup_Source_Clips_Form* KR_Video_DVD_Setup_Source_Clips_Form;
