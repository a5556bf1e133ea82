// The burning progress window: burns existing DVD folders or MPEG files.
#pragma once

#include "platform/vcl/Forms.h"

class TKR_Video_DVD_Disc_Burning_Process_Form : public TForm {
  Q_OBJECT

 public:
  explicit TKR_Video_DVD_Disc_Burning_Process_Form(QWidget* owner = nullptr);
};

extern TKR_Video_DVD_Disc_Burning_Process_Form* KR_Video_DVD_Disc_Burning_Process_Form;
