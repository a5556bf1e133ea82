// The burn-file setup window: the user chooses existing DVD or MPEG files
// to burn.
#pragma once

#include "platform/vcl/Forms.h"

class TKR_Video_DVD_Setup_Disc_Burner_Form : public TForm {
  Q_OBJECT

 public:
  explicit TKR_Video_DVD_Setup_Disc_Burner_Form(QWidget* owner = nullptr);

  // Prepares the window for the disc type of the burn task.
  void InitDiscBurnerSetup(int discType);

  int DiscType = 1;
};

extern TKR_Video_DVD_Setup_Disc_Burner_Form* KR_Video_DVD_Setup_Disc_Burner_Form;
