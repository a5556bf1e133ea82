// The disc builder window: encodes every clip of the project, multiplexes
// each through the worker, adds a clip's subtitles, then builds a DVD folder
// (with or without the main menu and chapter menus) or an SVCD/VCD CUE/BIN
// image, and hands the result to the burning steps.
//
// The window owns its run: every job it starts (encoder, worker, subtitle
// thread, image thread) reports back with a message that the window accepts
// only while it waits for that report in the same run, so a late report
// after Stop, Close or a new Start changes nothing.
#pragma once

#include <QLabel>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "burn/CdImageBurn.h"
#include "burn/DvdBurnSteps.h"
#include "burn/ThreadVCDImager.h"
#include "core/DiscType.h"
#include "outside/encoder/EncoderDll.h"
#include "pipeline/AuthorXml.h"
#include "pipeline/KR_SpumuxThread.h"
#include "platform/skin/Skin.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Timer.h"

class TfsChooseFolder;
class EncoderLibrary;
struct MovieClipData;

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

  // Members of the run.
  int TimerTicks = 0;
  int ClipCount = 0;
  int ClipIndex = 0;
  double TotalLength = 0;
  double DoneLength = 0;
  int ChapterIndex = 0;
  ::EncoderInfo EncoderInfo{};
  std::array<std::int32_t, 7> EncoderAdvSettings{};
  ::EncoderParams EncoderParams{};
  bool Converting = false;
  bool ConvertingClips = false;
  std::int64_t TotalMB = 0;
  bool Encoding = false;
  bool Muxing = false;
  bool FixVobLogOnce = false;
  int DiscType = 1;
  // The kind of disc of DiscType.
  ::DiscType Disc() const { return DiscTypeOf(DiscType); }
  QString DefaultVolumeName;
  std::unique_ptr<TKR_SpumuxThread> SpumuxThread;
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

  void Dispatch(TMessage& message) override;

  bool CheckWorkingFolder(bool quiet);
  void FinishProcess(bool ok);

  // The pipeline's steps (KR_VideoDVDDiscBuilderSteps.cpp).
  void ConvertNextClip();
  void OnEncoderDone(TMessage& message);
  void MuxCurrentClip();
  void OnMuxDone(TMessage& message);
  void MuxSubtitle(int index);
  void OnSubtitleDone(TMessage& message);
  bool EncodeMenuStill();
  bool EncodeChapterStills();
  bool MuxChapterMenus();
  bool MuxChapterMenu();
  bool BuildDVDDirectory();
  bool WriteAuthorXml();
  bool WriteChapterAuthorXml();
  void WriteVCDXml();
  void MakeDiscImage();
  void OnAuthorDone(TMessage& message);

  // The burners: the DVD burning engine's binding with its speeds and
  // flags, and the CD burner with the image's files and its CDBurning.
  std::unique_ptr<DvdBurnSteps> Burner;
  std::unique_ptr<CdImageBurn> CueBurnerDoburn;

  // The burning steps' part of the window (KR_VideoDVDDiscBuilderBurn.cpp):
  // set-up, the check before a run, the burn of a built DVD folder or CD
  // image, and the engine's part of closing.
  bool InitBurner(int discType);
  void suiComboBox_DriveChange();
  bool CheckDiscInBurner();
  void StartDVDBurn();
  void BurnDiscImage();
  // The timer's part while a CD burn writes.
  void BurnTimerTick();
  // Close: aborts a DVD write and closes the drive's tray.
  void CloseBurner();
  // The window closes: releases the burning engine.
  void ReleaseBurner();
  // The burning engine's messages, taken while the run burns.
  bool DispatchBurnMessage(TMessage& message);

  // The encoder library the window drives; tests put in a scripted one.
  EncoderLibrary* Encoder;
  // Free megabytes of the working folder's file system; tests put in a
  // function of their own.
  std::function<std::optional<std::int64_t>(const QString& folder)> FreeMegabytes;

  // True while jobs of an ended run still write its files; a new run waits.
  bool JobsStillRunning();
  // True while a run is on (from Start until FinishProcess).
  bool RunOn() const { return awaiting_ != Awaiting::Nothing; }
  int RunNumber() const { return run_; }

 protected:
  void DoClose(TCloseAction& action) override;
  bool DoCloseQuery() override;

 private:
  // The report the run waits for; anything else that arrives is late.
  enum class Awaiting { Nothing, Step, Encoder, Mux, MenuStill, Subtitle, Author, Image, Burn };

  void CreateControls();
  void CreateProgressControls();
  void ConnectHandlers();
  bool Pal() const;
  void Log(const QString& line);
  void ShowDefaultVolume(const QString& folder);
  // Start's checks, in order; false when the run does not start.
  bool StartChecks();
  bool PrepareFolders();
  void BeginRun();
  // Ends every job of the run in work so that none reports any more.
  void StopJobs();
  bool CloseRun();
  void ReapEndedJobs();
  void ShowProgress();
  void ImageBuilt(int run);
  void HandOverToAuthoring(const QString& menuXml);
  bool SaveAuthorModel(AuthorForm form);
  QString Destination();
  void CreateBurners();

  Awaiting awaiting_ = Awaiting::Nothing;
  int run_ = 0;
  // The Close button has ended the run and closes the window.
  bool closing_ = false;
  // Steps under way that let the window's events run between their pages.
  int guiSteps_ = 0;
  // The clips whose subtitles were added in this run.
  std::vector<bool> subtitled_;
  // The DVD folder of the run.
  QString destination_;
  std::vector<std::unique_ptr<TKR_SpumuxThread>> endingSubtitleJobs_;
  VcdImageStep imageStep_;
};

extern TKR_Video_DVD_Disc_Builder_Form* KR_Video_DVD_Disc_Builder_Form;
