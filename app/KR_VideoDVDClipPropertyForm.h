// The clip property dialog: picks a frame and a caption of a clip.
#pragma once

#include "platform/vcl/Forms.h"

class TKR_Video_DVD_Clip_Property_Form : public TForm {
  Q_OBJECT

 public:
  explicit TKR_Video_DVD_Clip_Property_Form(QWidget* owner = nullptr);
};

extern TKR_Video_DVD_Clip_Property_Form* KR_Video_DVD_Clip_Property_Form;
