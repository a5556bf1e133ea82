// The disc builder window: encodes every clip of the project, multiplexes
// each through the worker, adds a clip's subtitles, then builds a DVD folder
// (with or without the main menu and chapter menus) or an SVCD/VCD CUE/BIN
// image, and hands the result to the burning steps.
//
// The window is a view over its run (DiscBuilderRun): at Start it hands the
// run a snapshot of its settings and the project, then shows what the run
// reports; the run's burn step lists its drives and speeds.
#pragma once

#include <QLabel>
#include <memory>

#include "core/DiscType.h"
#include "pipeline/DiscBuilderRun.h"
#include "pipeline/RunView.h"
#include "platform/skin/Skin.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Timer.h"

class TfsChooseFolder;

class TKR_Video_DVD_Disc_Builder_Form : public TForm {
  Q_OBJECT

 public:
  explicit TKR_Video_DVD_Disc_Builder_Form(QWidget* owner = nullptr);
  ~TKR_Video_DVD_Disc_Builder_Form() override;

  // Prepares the window for a run of the disc type; false when the burner
  // cannot be set up.
  bool InitDiscBuilder(int discType);

  // Published components.
  TsuiSkinForm* suiSkinForm1;
  TsuiGroupBox* suiGroupBox2;
  QLabel* Label1;
  TsuiEdit* suiEdit_WorkingFolder;
  TsuiImageButton* suiImageButton_Browse;
  TsuiButton* suiImageButton_Check;
  TsuiGroupBox* suiGroupBox3;
  TsuiCheckBox* Label4;  // "PAL"
  TsuiCheckBox* Label5;  // "NTSC"
  TsuiGroupBox* suiGroupBox4;
  QLabel* Label6;
  TsuiComboBox* suiComboBox_Drive;
  QLabel* Label7;
  TsuiComboBox* suiComboBox_WriteSpeed;
  QLabel* Label8;
  TsuiEdit* suiEdit_VolumeName;
  QLabel* Label16;
  TsuiComboBox* suiComboBox_ConvertEngine;
  QLabel* Label_FileName;
  QLabel* Label9;
  QLabel* Label_TotalTime;
  QLabel* Label11;
  QLabel* Label_CurrentFame;
  QLabel* Label12;
  QLabel* Label_UsedTime;
  QLabel* Label10;
  QLabel* Label_FPS;
  QLabel* Label13;
  TsuiProgressBar* suiProgressBar1;  // "Converting Process"
  QLabel* Label15;
  TsuiProgressBar* suiProgressBar2;  // "Muxing Process"
  QLabel* Label14;
  TsuiProgressBar* suiProgressBar;  // "Burning Process"
  TsuiMemo* Memo1;
  TsuiImageButton* suiImageButton_Start;
  TsuiImageButton* suiImageButton_Stop;
  TsuiImageButton* suiImageButton1;  // Close
  TTimer* Timer;
  TfsChooseFolder* fsChooseFolde;

  // Set by the set-up and the opener.
  int DiscType = 1;
  // The kind of disc of DiscType.
  ::DiscType Disc() const { return DiscTypeOf(DiscType); }
  QString DefaultVolumeName;
  int MenuLanguage = 0;
  bool AddMenu = false;

  // Handlers.
  void suiImageButton_StartClick();
  void suiImageButton_StopClick();
  void suiImageButton1Click();
  void suiImageButton_BrowseClick();
  void suiImageButton_CheckClick();
  void Label4Click();
  void Label5Click();
  void TimerTimer();
  // Every close of the window: the burning engine released, RES/ emptied
  // and a run still on ended.
  void FormClose();

  void Dispatch(TMessage& message) override;

  // The working folder the box shows is set, absolute, and has room for
  // the run; quiet leaves out the question about free space and answers no.
  bool CheckWorkingFolder(bool quiet);

  // The burner's part of the window (KR_VideoDVDDiscBuilderBurn.cpp): the
  // run's burn step set up by disc type (the DVD burning engine or the CD
  // burner), its drives and speeds in the boxes, the speed chosen, and the
  // engine released when the window closes.
  bool InitBurner(int discType);
  void suiComboBox_DriveChange();
  void suiComboBox_WriteSpeedChange();
  void ReleaseBurner();

  // The run this window shows; its encoder and free-space reader are the
  // seams tests script.
  DiscBuilderRun& Run() { return *run_; }
  // True while a run is on (from Start until its end).
  bool RunOn() const { return run_->On(); }

 protected:
  void DoClose(TCloseAction& action) override;
  bool DoCloseQuery() override;
  // Return clicks Start or Stop, whichever is shown.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CreateControls();
  void CreateProgressControls();
  void ConnectHandlers();
  void ShowDefaultVolume(const QString& folder);
  // The settings and the project as Start finds them.
  RunSettings Snapshot() const;
  RunObserver Reports();
  // Ends the run for a closing window; false when the user keeps it open.
  bool CloseRun();
  void ConnectBurner();

  RunView view_;
  std::unique_ptr<DiscBuilderRun> run_;
  // The Close button has ended the run and closes the window.
  bool closing_ = false;
};

extern TKR_Video_DVD_Disc_Builder_Form* KR_Video_DVD_Disc_Builder_Form;
