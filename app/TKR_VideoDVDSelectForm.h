// The task and disc-type selection window: the user picks DVD, SVCD or VCD
// for the task the caller names; the window reports the disc type, or 0.
#pragma once

#include <QLabel>

#include "platform/skin/Skin.h"
#include "platform/vcl/Forms.h"

// Task codes the caller sets before the show.
enum SelectTask { kTaskAuthor = 0, kTaskConvert = 1, kTaskBurn = 2 };
// Disc type codes; 0 means none (cancelled). Tables indexed by disc type
// have four entries, entry 0 equal to the DVD one.
enum DiscTypeCode { kDiscNone = 0, kDiscDVD = 1, kDiscSVCD = 2, kDiscVCD = 3 };

// The caption and the description of a disc type (1..3) for a task (0..2).
QString DiscCaption(int task, int discType);
QString DiscDescription(int task, int discType);

class TKR_Video_DVD_Select_Form : public TForm {
  Q_OBJECT

 public:
  explicit TKR_Video_DVD_Select_Form(QWidget* owner = nullptr);

  // Which disc type's description the box shows (index 1..3; 0 unused).
  bool DescriptionShown[4] = {false, false, false, false};
  int DiscType = kDiscDVD;
  int Task = kTaskAuthor;

  TsuiSkinForm* suiSkinForm1;
  TsuiImageButton* suiImageButton_SelectDVD;
  TsuiImageButton* suiImageButton_SelectSVCD;
  TsuiImageButton* suiImageButton_SelectVCD;
  QLabel* Label_DVD;
  QLabel* Label_SVCD;
  QLabel* Label_VCD;
  TsuiImageButton* suiImageButton3;
  TsuiImageButton* suiImageButton4;
  TsuiImageButton* suiImageButton5;
  TsuiImageButton* suiImageButton6;  // the marker on the chosen type
  TsuiMemo* Memo1;
  TsuiImageButton* suiImageButton1;  // cancel
  TsuiImageButton* suiImageButton2;  // confirm
  TsuiImageButton* suiImageButton_Close;

  void FormShow();
  void suiImageButton_SelectDVDClick() { ChooseType(kDiscDVD); }
  void suiImageButton3Click() { ChooseType(kDiscDVD); }
  void suiImageButton_SelectSVCDClick() { ChooseType(kDiscSVCD); }
  void suiImageButton4Click() { ChooseType(kDiscSVCD); }
  void suiImageButton_SelectVCDClick() { ChooseType(kDiscVCD); }
  void suiImageButton5Click() { ChooseType(kDiscVCD); }
  void suiImageButton_SelectDVDMouseMove() { PreviewType(kDiscDVD); }
  void suiImageButton3MouseMove() { PreviewType(kDiscDVD); }
  void suiImageButton_SelectSVCDMouseMove() { PreviewType(kDiscSVCD); }
  void suiImageButton4MouseMove() { PreviewType(kDiscSVCD); }
  void suiImageButton_SelectVCDMouseMove() { PreviewType(kDiscVCD); }
  void suiImageButton5MouseMove() { PreviewType(kDiscVCD); }
  void suiSkinForm1MouseMove();
  void suiImageButton_CloseClick() { Cancel(); }
  void suiImageButton1Click() { Cancel(); }
  void suiImageButton2Click();

 protected:
  void DoShow() override { FormShow(); }

 private:
  void ShowDescription(int discType);
  void ChooseType(int discType);
  void PreviewType(int discType);
  // Cancel and the close button report none; closing the window any other
  // way keeps the type chosen so far.
  void Cancel();
};

extern TKR_Video_DVD_Select_Form* KR_Video_DVD_Select_Form;
