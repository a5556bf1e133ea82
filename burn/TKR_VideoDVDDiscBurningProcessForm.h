// The burning progress window: the last step of the burn task. For DVD it
// burns the DVD folder of the chosen IFO files through the burning engine;
// for SVCD and VCD it writes the videocd description over the chosen MPEG
// files, has the imaging library build the CUE/BIN image and burns it to a
// CD with the program's own CD-writing units.
//
// The window is a view over its run (BurnTaskRun): at Start it hands the run
// a snapshot of its settings and the chosen files, then shows what the run
// reports; the run's burn step lists its drives and speeds.
#pragma once

#include <QLabel>
#include <QStringList>
#include <memory>

#include "burn/BurnTaskRun.h"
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
  int DiscType = 1;
  // The kind of disc of DiscType.
  ::DiscType Disc() const { return DiscTypeOf(DiscType); }
  QStringList IfoFiles;
  QStringList VobFiles;
  QStringList BupFiles;
  QStringList MpgFiles;

  // --- handlers ---------------------------------------------------------
  void suiImageButton_StartClick();
  void suiImageButton_StopClick();
  void suiImageButton1Click();
  void suiComboBox_DriveChange();
  void suiComboBox_WriteSpeedChange();
  void TimerTimer();
  void FormClose();

  // The run this window shows.
  BurnTaskRun& Run() { return *run_; }

 protected:
  void DoClose(TCloseAction& action) override;
  // Every way of closing asks first while a run is going, then stops the
  // burn.
  bool DoCloseQuery() override;

 private:
  void CreateControls();
  void ConnectHandlers();
  // The settings and the chosen files as Start finds them.
  BurnTaskSettings Snapshot() const;
  RunObserver Reports();
  void Show(const RunDisplay& display);
  // A run is on: Stop shown and the settings locked, or the other way round.
  void ShowRunning(bool running);

  std::unique_ptr<BurnTaskRun> run_;
};

extern TKR_Video_DVD_Disc_Burning_Process_Form* KR_Video_DVD_Disc_Burning_Process_Form;
