// The disc builder window: converts the project's clips, authors the disc
// structure and burns it.
#pragma once

#include "platform/vcl/Forms.h"

class TKR_Video_DVD_Disc_Builder_Form : public TForm {
  Q_OBJECT

 public:
  explicit TKR_Video_DVD_Disc_Builder_Form(QWidget* owner = nullptr);

  // Prepares a run for the disc type; false when the burner cannot be set up.
  bool InitDiscBuilder(int discType);

  bool AddMenu = false;
  int DiscType = 1;
  int MenuLanguage = 0;
};

extern TKR_Video_DVD_Disc_Builder_Form* KR_Video_DVD_Disc_Builder_Form;
