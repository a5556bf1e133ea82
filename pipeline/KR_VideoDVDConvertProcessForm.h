// The convert window: converts the project's clips into VOB (DVD) or MPEG
// (SVCD, VCD) files in the working folder, one file per clip, or, over
// existing VOB files, builds a DVD folder with the menu the menu designer
// made.
//
// The window is a view over its run (ConvertRun): at Start it hands the run
// a snapshot of its settings and the project, then shows what the run
// reports; its timer asks the run for the progress twice a second.
#pragma once

#include <QLabel>
#include <memory>

#include "core/DiscType.h"
#include "core/fsChooseFolder.h"
#include "pipeline/ConvertRun.h"
#include "pipeline/RunView.h"
#include "platform/skin/Skin.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Timer.h"

class TKR_Video_DVD_Convert_Process_Form : public TForm {
  Q_OBJECT

 public:
  explicit TKR_Video_DVD_Convert_Process_Form(QWidget* owner = nullptr);
  ~TKR_Video_DVD_Convert_Process_Form() override;

  // Prepares the window for a run; always true.
  bool InitConvertProcess(bool addMenu, int discType);
  // What the opener hands over before the modal show: the engine choice is
  // offered for the clip list's clips and hidden for VOB files; the clip
  // list's DVD route also fills in the working folder.
  void ShowEngineChoice(bool shown);
  void SetWorkingFolder(const QString& folder);

  // --- components -------------------------------------------------------
  TsuiSkinForm* suiSkinForm1;
  TsuiGroupBox* suiGroupBox2;  // "Working Folder"
  TsuiEdit* suiEdit_WorkingFolder;
  TsuiImageButton* suiImageButton_Browse;
  TsuiImageButton* suiImageButton_Check;  // "C", not visible
  QLabel* Label1;
  TsuiGroupBox* suiGroupBox3;  // "Output Setup"
  TsuiCheckBox* Label4;        // "PAL"
  TsuiCheckBox* Label5;        // "NTSC"
  QLabel* Label16;
  TsuiComboBox* suiComboBox_ConvertEngine;
  QLabel* Label_FileName;
  QLabel* Label2;  // "Total Time :"
  QLabel* Label_TotalTime;
  QLabel* Label3;  // "Current Time :"
  QLabel* Label_CurrentFame;
  QLabel* Label6;  // "Time Used :"
  QLabel* Label_UsedTime;
  QLabel* Label7;  // "Frames per second :"
  QLabel* Label_FPS;
  QLabel* Label8;  // "Converting Process :"
  TsuiProgressBar* suiProgressBar1;
  QLabel* Label9;  // "Muxing Process :"
  TsuiProgressBar* suiProgressBar2;
  QLabel* Label10;  // "Total Process :"
  TsuiProgressBar* suiProgressBar;
  TsuiMemo* Memo1;
  TsuiImageButton* suiImageButton_Start;
  TsuiImageButton* suiImageButton_Stop;
  TsuiImageButton* suiImageButton1;  // Close
  TTimer* Timer;
  TfsChooseFolder* fsChooseFolde;

  // --- set by the opener ------------------------------------------------
  bool AddMenu = false;
  int DiscType = 1;
  // The kind of disc of DiscType.
  ::DiscType Disc() const { return DiscTypeOf(DiscType); }
  bool VobInput = false;
  int MenuLanguage = 0;

  // --- handlers ---------------------------------------------------------
  void suiImageButton_StartClick();
  void suiImageButton_StopClick();
  void suiImageButton1Click();
  void suiImageButton_BrowseClick();
  void suiImageButton_CheckClick();
  void Label4Click();
  void Label5Click();
  void TimerTimer();
  // Every close of the window: the timer stops and Start shows.
  void FormClose();
  void Dispatch(TMessage& message) override;

  // The working folder the box shows is set, absolute, and has room for
  // the run; quiet leaves out the question about free space and answers no.
  bool CheckWorkingFolder(bool quiet);

  // The run this window shows; its encoder and free-space reader are the
  // seams tests script.
  ConvertRun& Run() { return *run_; }
  // True between Start and the end of the run.
  bool Running() const { return run_->On(); }

 protected:
  bool DoCloseQuery() override;
  void DoClose(TCloseAction& action) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CreateControls();
  void CreateProgressControls();
  void ConnectHandlers();
  // The settings and the project as Start finds them.
  RunSettings Snapshot() const;
  RunObserver Reports();
  void ShowStart(bool start);

  RunView view_;
  std::unique_ptr<ConvertRun> run_;
};

extern TKR_Video_DVD_Convert_Process_Form* KR_Video_DVD_Convert_Process_Form;
