// The menu designer: the user lays out the DVD main menu and the chapter
// menus.
#pragma once

#include "platform/skin/Skin.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Timer.h"

// The modal results of the designer's show besides those of the class
// library: Exit, and Back while it works on the clip list (the main window
// then shows the clip list again).
enum MenuDesignerResult : int { kMenuResultExit = 3, kMenuResultBack = 4 };

class TKR_Video_DVD_Setup_DVD_Menu_Form : public TForm {
  Q_OBJECT

 public:
  explicit TKR_Video_DVD_Setup_DVD_Menu_Form(QWidget* owner = nullptr);

  // true works on the project's clips; false on VOB files added in the
  // designer (a new menu project).
  bool InitMenu(bool useClipList);

  TsuiProgressBar* suiProgressBar;  // the disc-usage bar
  TTimer* Timer;                    // the one-shot automatic chapter split
  int CurrentClipIndex = -1;
  double ChapterInterval = 600;
};

extern TKR_Video_DVD_Setup_DVD_Menu_Form* KR_Video_DVD_Setup_DVD_Menu_Form;
