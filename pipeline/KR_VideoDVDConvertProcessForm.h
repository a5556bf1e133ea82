// The convert window: converts the project's clips into VOB (DVD) or MPEG
// (SVCD, VCD) files in the working folder, one file per clip, or, over
// existing VOB files, builds a DVD folder with the menu the menu designer
// made.
//
// A run goes clip by clip: the encoder library makes the clip's elementary
// streams, the worker multiplexes them; a timer shows the progress twice a
// second. Every step reports to a mailbox of its own (StepMailbox), so that a
// report of an earlier step, an earlier run or a stopped run is dropped.
#pragma once

#include <QLabel>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/DiscType.h"
#include "core/fsChooseFolder.h"
#include "pipeline/ClipEncoding.h"
#include "pipeline/StepMailbox.h"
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

  // --- members ----------------------------------------------------------
  int ClipCount = 0;
  int ClipIndex = 0;
  int TimerTicks = 0;
  bool AddMenu = false;
  double TotalLength = 0;
  double DoneLength = 0;
  double CurrentLength = 0;
  EncoderAdvValues EncoderAdvSettings{};
  ::EncoderParams EncoderParams{};
  ::EncoderInfo EncoderInfo{};
  bool ConvertingClips = false;
  std::int64_t TotalMB = 0;
  bool Encoding = false;
  bool Muxing = false;
  int DiscType = 1;
  // The kind of disc of DiscType.
  ::DiscType Disc() const { return DiscTypeOf(DiscType); }
  int PrevFps = 0;
  int PrevPosition = 0;
  int StallCount = 0;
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
  void Dispatch(TMessage& message) override;

  // --- steps ------------------------------------------------------------
  // The working folder is set, absolute, and has room for the run; quiet
  // leaves out the question about free space and answers no.
  bool CheckWorkingFolder(bool quiet);
  void ConvertNextClip();
  void MuxCurrentClip();
  void OnEncoderDone(const TMessage& message);
  void OnMuxDone(const TMessage& message);
  void OnAuthorDone(const TMessage& message);
  void FinishProcess(bool ok);
  // VOB-input mode: the menu still, the authoring description and the job.
  bool EncodeMenuStill();
  void BuildDVDDirectory();
  bool WriteAuthorXml(const QString& destination);

  // True between Start and the end of the run.
  bool Running() const { return running_; }
  // The address the current step reports to (0 when no run is on).
  HWND StepAddress() const { return mailbox_ ? mailbox_->Handle() : 0; }

  // The encoder library and the free space of a folder in megabytes;
  // tests put in scripted ones.
  EncoderLibrary* Encoder;
  std::function<std::optional<std::int64_t>(const QString&)> FreeMegabytes;

 protected:
  bool DoCloseQuery() override;
  void DoClose(TCloseAction& action) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CreateControls();
  void CreateProgressControls();
  void ConnectHandlers();
  void Log(const QString& line);
  void SetSettingsEnabled(bool enabled);
  void ShowStart(bool start);
  void ResetBars();
  // Starts a new step of the run and returns the address it reports to.
  HWND NewStep();
  void StepReport(int run, TMessage& message);
  TKR_MovieImage* ClipAt(int index) const;
  double ClipLength(int index) const;
  EncodeSetup Setup() const;
  // Goes on with the next clip after the one in work was passed over.
  void PassOverClip();
  // The title file of a clip in the authoring description.
  QString TitleFileOf(const TKR_MovieImage& clip) const;
  void BeginRun();
  void SkipStalledClip();
  void ShowProgress(double position);

  bool running_ = false;
  bool menuStillPending_ = false;
  bool authoring_ = false;
  int runNumber_ = 0;
  std::unique_ptr<StepMailbox> mailbox_;
  TsuiImageButton* defaultButton_ = nullptr;
};

extern TKR_Video_DVD_Convert_Process_Form* KR_Video_DVD_Convert_Process_Form;
