// The burning progress window: the last step of the burn task. For DVD it
// burns the DVD folder of the chosen IFO files through the burning engine;
// for SVCD and VCD it writes the videocd description over the chosen MPEG
// files, has the imaging library build the CUE/BIN image and burns it to a
// CD with the program's own CD-writing units.
#pragma once

#include <QLabel>
#include <QStringList>
#include <memory>

#include "burn/BurnBoxes.h"
#include "burn/BurnSession.h"
#include "burn/ThreadVCDImager.h"
#include "core/DiscType.h"
#include "platform/skin/Skin.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Timer.h"

class TKR_Video_DVD_Disc_Burning_Process_Form : public TForm {
  Q_OBJECT

 public:
  explicit TKR_Video_DVD_Disc_Burning_Process_Form(QWidget* owner = nullptr);
  ~TKR_Video_DVD_Disc_Burning_Process_Form() override;

  // Sets the window up for the disc type (0 or 1 DVD, 2 SVCD, 3 VCD) after
  // the four file lists were assigned; false when the burner cannot be
  // brought up.
  bool InitBurningProcess(int discType);

  // --- components -------------------------------------------------------
  TsuiSkinForm* suiSkinForm1;
  TsuiMemo* Memo1;
  TTimer* Timer;
  QLabel* Label6;
  TsuiComboBox* suiComboBox_Drive;
  QLabel* Label7;
  TsuiComboBox* suiComboBox_WriteSpeed;
  QLabel* Label8;
  TsuiEdit* suiEdit_VolumeName;
  TsuiImageButton* suiImageButton1;  // Close
  TsuiImageButton* suiImageButton_Stop;
  TsuiImageButton* suiImageButton_Start;
  QLabel* Label12;
  QLabel* Label_UsedTime;
  QLabel* Label11;
  QLabel* Label_RemainTime;
  QLabel* Label14;
  TsuiProgressBar* suiProgressBar;

  // --- state ------------------------------------------------------------
  int TimerTicks = 0;
  int RemainSeconds = 86399;
  int DiscType = 1;
  // The kind of disc of DiscType.
  ::DiscType Disc() const { return DiscTypeOf(DiscType); }
  QStringList IfoFiles;
  QStringList VobFiles;
  QStringList BupFiles;
  QStringList MpgFiles;
  // The image files of SVCD and VCD, and the step that builds them.
  QString CueFileName;
  QString BinFileName;
  VcdImageStep ImageStep;
  // The burn session: the DVD burning engine or the CD burner, set up by
  // disc type.
  std::unique_ptr<BurnSession> Burner;

  // --- handlers ---------------------------------------------------------
  void suiImageButton_StartClick();
  void suiImageButton_StopClick();
  void suiImageButton1Click();
  void suiComboBox_DriveChange();
  void TimerTimer();
  void FormClose();
  // Ends a run: finished empties RES/ and logs "Process finished.".
  void FinishProcess(bool finished);
  // A question of the burn session, in a box over this window.
  int AskBurnQuestion(const BurnQuestion& question);
  void WriteVCDXml();
  void MakeDiscImage();
  // The image thread's end: burns the image.
  void BurnDiscImage();

  void Dispatch(TMessage& message) override;

 protected:
  void DoClose(TCloseAction& action) override;
  // Every way of closing asks first while a run is going, then stops the
  // burn.
  bool DoCloseQuery() override;

 private:
  void CreateControls();
  void ConnectHandlers();
  void Log(const QString& line) { burnView_.Log(line); }
  // True when the user agrees to go on without a volume name (or there is one).
  bool AcceptVolumeName();
  void LockSettings();
  void StartDvd();
  void ShowRemainingTime(int percent);
  bool Running() const;
  // What the burn session tells and asks, shown here.
  BurnView burnView_;
};

extern TKR_Video_DVD_Disc_Burning_Process_Form* KR_Video_DVD_Disc_Burning_Process_Form;
