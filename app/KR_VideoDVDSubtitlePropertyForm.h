// The subtitle property dialog: a clip's subtitle file, font, size and language.
#pragma once

#include "platform/vcl/Forms.h"

class TKR_Video_DVD_Subtitle_Property_Form : public TForm {
  Q_OBJECT

 public:
  explicit TKR_Video_DVD_Subtitle_Property_Form(QWidget* owner = nullptr);
};

extern TKR_Video_DVD_Subtitle_Property_Form* KR_Video_DVD_Subtitle_Property_Form;
