// The chapter editor: the chapter start times of one clip.
#pragma once

#include "platform/vcl/Forms.h"

class TKR_Video_DVD_Setup_Chapter_Form : public TForm {
  Q_OBJECT

 public:
  explicit TKR_Video_DVD_Setup_Chapter_Form(QWidget* owner = nullptr);
};

extern TKR_Video_DVD_Setup_Chapter_Form* KR_Video_DVD_Setup_Chapter_Form;
