// The clip list window: the user adds source video files (probed one at a
// time into clips of MyMovieImage), orders and deletes them, reads each
// clip's properties, sets its image ratio, letterbox and subtitle, previews
// it, sets its begin and end points, takes snapshots, sees how much of the
// disc the clips fill, and goes on with Next or leaves with Exit.
#pragma once

#include <QLabel>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "core/KR_MovieImage.h"
#include "platform/skin/GrooveTrackBar.h"
#include "platform/skin/Skin.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

class TKR_LoadFile;

// How the clip list's show ended (its StepResult): not through either
// route, Next to the menu designer, or Exit.
enum ClipListStep : int { kStepNone = 0, kStepToMenuDesigner = 1, kStepExit = 3 };

class TKR_Video_DVD_Setup_Source_Clips_Form : public TForm {
  Q_OBJECT

 public:
  explicit TKR_Video_DVD_Setup_Source_Clips_Form(QWidget* owner = nullptr);
  ~TKR_Video_DVD_Setup_Source_Clips_Form() override;

  // authorMode false empties the clip list (a new project); true keeps the
  // clips for another show. False for a disc type other than 1, 2 and 3.
  bool InitSourceClips(bool authorMode, int discType);

  // --- components -------------------------------------------------------
  TsuiSkinForm* suiSkinForm1;
  QWidget* Panel_Preview;  // the video window's owner
  QLabel* Image_Logo;      // the selected clip's frame while no preview runs
  TsuiGrooveTrackBar* suiTrackBar;
  TsuiImageButton* suiImageButton_Preview;
  TsuiImageButton* suiImageButton_Stop;
  TsuiImageButton* suiImageButton_SetBegin;
  TsuiImageButton* suiImageButton_SetEnd;
  TsuiImageButton* suiImageButton_SavePic;
  TSaveDialog SaveDialog;
  QWidget* Panel_Image;  // the clip strip
  TsuiTrackBar* suiTrackBar_Image;
  TsuiImageButton* suiImageButton_Add;
  TsuiImageButton* suiImageButton_Delete;
  TsuiImageButton* suiImageButton_Up;
  TsuiImageButton* suiImageButton_Down;
  TsuiImageButton* suiImageButton_Burn;  // Next
  TsuiImageButton* suiImageButton_Exit;
  TsuiImageButton* suiImageButton_Min;
  TsuiRadioGroup* suiRadioGroup;  // image ratio
  TsuiCheckBox* suiCheckBox;      // letterbox
  QLabel* Label11;
  QLabel* Label12;
  TsuiCheckBox* suiCheckBox_Chapter;
  QLabel* Label14;
  TsuiComboBox* suiComboBox_ChapterInterval;
  TsuiCheckBox* suiCheckBox1;  // "Add DVD menu."
  TsuiImagePanel* suiImagePanel_Info;
  QLabel* Label_Clipname;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label5;
  QLabel* Label6;
  QLabel* Label7;
  QLabel* Label8;
  QLabel* Label9;   // "Start Point : "
  QLabel* Label10;  // "End Point : "
  QLabel* Label_SubTitle;
  TsuiButton* suiButton_LoadSubtitle;
  TsuiProgressBar* suiProgressBar;  // the disc-usage bar
  QLabel* Image_Vol;
  QLabel* Image_SVCD;
  QLabel* Image_VCD;
  QWidget* Panel_Progress;
  QLabel* Label13;
  TsuiProgressBar* suiProgressBar1;
  TOpenDialog OpenDialog;

  // --- state ------------------------------------------------------------
  std::array<QLabel*, 5> ThumbnailCaptions;
  bool AddDVDMenu = true;
  int DiscType = 1;
  std::unique_ptr<TKR_LoadFile> Loader;  // the probe of the file being loaded
  QStringList ChosenFiles;
  int ChosenCount = 0;
  int StartedCount = 0;
  int FirstNewIndex = 0;
  QStringList FailedFiles;
  int PreviewPercent = 0;
  bool IsOpen = false;
  double PreviewPosition = 0;  // seconds
  double PreviewLength = 0;    // seconds
  int StepResult = kStepNone;  // read by the main window after the show
  int CurrentClipIndex = -1;
  double ChapterInterval = 600;  // seconds

  // --- handlers ---------------------------------------------------------
  void FormShow();
  void FormClose();
  void suiImageButton_AddClick();
  void suiImageButton_DeleteClick();
  void suiImageButton_UpClick();
  void suiImageButton_DownClick();
  void suiImageButton_ExitClick();
  void suiImageButton_MinClick();
  void suiTrackBar_ImageChange() { LayoutClipStrip(); }
  void suiCheckBoxClick();
  void suiRadioGroupClick();
  void suiCheckBox1Click();
  void suiCheckBox_ChapterClick();
  void suiComboBox_ChapterIntervalChange();
  void suiButton_LoadSubtitleClick();

  // The Next routes; the Next button runs the one bound for the mode and
  // disc type.
  void GoToMenuDesigner();
  void StartDiscBuilder();
  void StartConvert();
  void suiImageButton_BurnClick();

  void SelectClip(TKR_MovieImage* clip);
  void ShowClipInfo(int index);
  void LayoutClipStrip();
  // The disc-usage bar; with warn, a warning when the clips need more than
  // one disc. False then.
  bool CheckDiscSize(bool warn);
  QString MakeUniqueClipName(int index) const;

  // Loading.
  void LoadNextFile();
  void FinishLoading();
  void HandleLoadFileFailed(TMessage& message);
  void HandleLoadFileDone(TMessage& message);

  // Preview, begin and end points, snapshot.
  void StartPreview(TKR_MovieImage* clip);
  void suiImageButton_PreviewClick();
  void suiImageButton_StopClick();
  QRect PreviewRect(int width, int height) const;
  long StartPositionPolling();
  void HandleGraphPosition(TMessage& message);
  void suiTrackBarMouseDown();
  void suiTrackBarMouseUp();
  void suiImageButton_SetBeginClick(QObject* sender);
  void SetBeginPoint(TKR_MovieImage* clip, double seconds);
  void SetEndPoint(TKR_MovieImage* clip, double seconds);
  void DrawRangeOnTrackBar(TKR_MovieImage* clip);
  void suiImageButton_SavePicClick();

  void Dispatch(TMessage& message) override;

 protected:
  void DoShow() override { FormShow(); }
  void DoClose(TCloseAction& action) override;

 private:
  void CreateControls();
  void CreatePreviewControls();
  void CreateStripControls();
  void CreateOptionControls();
  void CreateInfoPanel();
  // Label_Clipname, then Label1 .. Label10.
  std::array<QLabel*, 11> InfoLabels() const;
  void ConnectHandlers();
  void ResetClipList();
  void KeepClipsForAuthoring();
  // The set-up a clip gets once it stands in the list.
  void AdoptClip(TKR_MovieImage* clip, int index);
  void BindNext(void (TKR_Video_DVD_Setup_Source_Clips_Form::*route)());
  void ShowDvdOnlyControls(bool shown);
  void SetPreviewButtonsEnabled(bool enabled);
  // Places the running preview's video window again (PreviewRect).
  void PlacePreviewWindow();
  void ScrollStripToEnd();
  void SwapWithNeighbour(int offset);
  // Ends a load that is still running (the window closes): its probe is
  // kept until it ends, no report of it is taken, and the clips that came
  // in stay, without empty slots.
  void AbandonLoading();
  // Takes the new clips into the list: empty slots removed in order, each
  // new clip set up.
  void SettleNewClips();
  void ReapRetiredLoaders();
  void RenumberClips();
  // True when a probe report belongs to the load in progress.
  bool IsCurrentReport(const TMessage& message) const;

  std::function<void()> nextRoute_;
  // One guard per route that opens a pipeline window: a click while its
  // set-up or window runs does nothing.
  bool builderBusy_ = false;
  bool convertBusy_ = false;
  bool dvdConvertBusy_ = false;
  bool loading_ = false;
  // Each load gets a new token; it is the probes' tag, so that a late
  // report of an abandoned load is never taken for a later one.
  int loadToken_ = 0;
  std::vector<std::unique_ptr<TKR_LoadFile>> retiredLoaders_;
};

extern TKR_Video_DVD_Setup_Source_Clips_Form* KR_Video_DVD_Setup_Source_Clips_Form;
