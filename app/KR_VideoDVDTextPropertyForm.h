// The text property dialog: font, size, colour and style of a menu text.
#pragma once

#include "platform/vcl/Forms.h"

class TKR_Video_DVD_Text_Property_Form : public TForm {
  Q_OBJECT

 public:
  explicit TKR_Video_DVD_Text_Property_Form(QWidget* owner = nullptr);
};

extern TKR_Video_DVD_Text_Property_Form* KR_Video_DVD_Text_Property_Form;
