// The menu designer: the user lays out the DVD main menu (a background from
// the gallery or a picture of his own, a movable title, one movable and
// resizable button per clip) and, with chapter menus, one chapter page per
// clip; Next writes the menu files into "RES/" and opens the disc builder
// (the project's clips) or the convert window (VOB files added here).
//
// The window is a view of the menu model (MenuModel): it turns the user's
// clicks and drags into the model's operations and shows the model through
// the canvas view (MenuCanvasView); Next hands the model to the menu file
// writers (MenuFiles). Frames of the clips are taken here, from the
// preview graphs.
#pragma once

#include <QAction>
#include <QLabel>
#include <QMouseEvent>
#include <QPoint>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/KR_MovieImage.h"
#include "menu/MenuCanvasView.h"
#include "menu/MenuModel.h"
#include "platform/skin/Skin.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Timer.h"

class TKR_LoadFile;

// The modal results of the designer's show besides those of the class
// library: Exit, and Back while it works on the clip list (the main window
// then shows the clip list again).
enum MenuDesignerResult : int { kMenuResultExit = 3, kMenuResultBack = 4 };

class TKR_Video_DVD_Setup_DVD_Menu_Form : public TForm {
  Q_OBJECT

 public:
  explicit TKR_Video_DVD_Setup_DVD_Menu_Form(QWidget* owner = nullptr);
  ~TKR_Video_DVD_Setup_DVD_Menu_Form() override;

  // true: the buttons are the project's clips (Next opens the disc builder);
  // false: VOB files the user adds here (Next opens the convert window).
  // Always true.
  bool InitMenu(bool WithClipList);

  // --- state --------------------------------------------------------------
  QPoint LastCursor;                     // screen position at the previous event of a drag
  std::vector<QLabel*> BackgroundThumb;  // the gallery's entries, same index
  // The entries of the gallery; -1 when Background.ini cannot be read.
  int BackgroundCount = 0;
  // Set after the title, button and chapter dialogs: the next press on the
  // canvas is swallowed.
  bool IgnoreMouseDown = false;
  std::unique_ptr<TKR_LoadFile> LoadThread;
  bool Shown = false;
  int ChapterTotal = 0;
  int ChapterDone = 0;
  int SelectedChapter = 0;
  int CurrentClipIndex = -1;
  double ChapterInterval = 600;  // seconds

  // The menu as designed so far.
  const MenuModel& Model() const { return model_; }
  const MenuCanvasView& Canvas() const { return *canvas_; }

  // --- components -----------------------------------------------------------
  TsuiSkinForm* suiSkinForm1;
  TsuiImagePanel* suiImagePanel_Preview;  // the canvas
  QLabel* Image;                          // the canvas picture, 468 x 352
  QLabel* Label_Title;
  TsuiImagePanel* suiImagePanel_Background;  // the gallery
  TsuiTrackBar* suiTrackBar_Image;
  TsuiImageButton* suiImageButton_LoadImage;
  QLabel* Label_BackGround;
  TsuiImageButton* suiImageButton_AddVOB;
  TsuiImageButton* suiImageButton_DeleteVOB;
  TsuiImageButton* suiImageButton_Preview;
  TsuiImageButton* suiImageButton_Stop;
  TsuiImageButton* suiImageButton_PreviousChapter;
  TsuiImageButton* suiImageButton_NextChapter;
  TsuiComboBox* suiComboBox_Language;
  QLabel* Label1;
  TsuiProgressBar* suiProgressBar;  // the disc usage
  QWidget* Panel_Progress;
  QLabel* Label13;
  TsuiProgressBar* suiProgressBar1;
  TsuiImageButton* suiImageButton_Next;
  TsuiImageButton* suiImageButton_Back;
  TsuiImageButton* suiImageButton_Exit;
  TOpenDialog OpenDialog;
  TTimer* Timer;  // the one-shot start of the automatic chapter pages
  TsuiPopupMenu* PopupMenu;
  QAction* CreateChpaterbyManual1;
  QAction* N1;
  QAction* DeleteChapter1;

  // --- handlers and steps ---------------------------------------------------------
  void FormCreate();
  void FormShow();
  void FormClose();
  void NextToBurnClick();
  void NextToConvertClick();
  void BackCloseClick() { Close(); }
  void suiImageButton_PreviewClick();
  void suiImageButton_StopClick();
  void suiImageButton_AddVOBClick();
  void suiImageButton_DeleteVOBClick();
  void suiImagePanel_PreviewMouseUp() {}
  void CheckDVDSize(bool Quiet);
  void Dispatch(TMessage& message) override;
  // The preview's position: a preview played to its end is stopped.
  void OnGraphPosition(TMessage& message);
  // The probe of a VOB file reports (wParam its slot, lParam its number);
  // a report of a probe that is no longer the running one is dropped.
  void OnLoadFileFailed(TMessage& message);
  void OnLoadFileNoSnapshot(TMessage& message);
  void OnLoadFileDone(TMessage& message);

  // The gallery.
  int LoadBackgroundList();
  void LayoutBackgroundThumbs();
  void suiTrackBar_ImageChange() { LayoutBackgroundThumbs(); }
  void BackgroundThumbClick(QLabel* thumb);
  void ApplyBackground(int Index);
  void suiImageButton_LoadImageClick();

  // The title and the clip buttons.
  void Label_TitleMouseDown(QMouseEvent* event);
  void Label_TitleMouseMove(QMouseEvent* event);
  void Label_TitleMouseUp(QMouseEvent* event);
  void Label_TitleDblClick();
  void suiComboBox_LanguageChange();
  void ClipButtonClick(TKR_MovieImage* button);
  void ClipButtonMouseDown(TKR_MovieImage* button, QMouseEvent* event);
  void ClipButtonMouseMove(TKR_MovieImage* button, QMouseEvent* event);
  void ClipButtonMouseUp(TKR_MovieImage* button, QMouseEvent* event);
  void ClipButtonDblClick(TKR_MovieImage* button);
  // The buttons on the points of a background, the others in the default row.
  void PlaceClipButtons(const std::vector<QPoint>& points);
  void PlaceClipButtonsDefault();

  // The chapter pages.
  void TimerTimer();
  void BuildChapterMenus();
  void BuildChapterPage(int Page, int Count);
  void GrabChapterFrames(int Page);
  void ShowMenuPage(int Page);
  void suiImageButton_NextChapterClick();
  void suiImageButton_PreviousChapterClick();
  void ChapterButtonMouseDown(TKR_Image* button, QMouseEvent* event);
  void ChapterButtonMouseMove(TKR_Image* button, QMouseEvent* event);
  void ChapterButtonMouseUp(TKR_Image* button, QMouseEvent* event);
  void ChapterButtonDblClick(TKR_Image* button);
  void DeleteChapter1Click();
  void CreateChpaterbyManual1Click();

 protected:
  void DoShow() override { FormShow(); }
  void DoClose(TCloseAction& action) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CreateControls();
  void CreateCanvas();
  void CreateGallery();
  void CreateButtons();
  void CreateProgressPanel();
  void ConnectHandlers();
  void SetDefaultButton(TsuiImageButton* button) { defaultButton_ = button; }
  // Enables every control, the page buttons only while there are chapter
  // pages: on a show, and after a probe abandoned while the window was
  // disabled for it.
  void EnableControls();
  // Gives a clip the designer's events and puts it on the canvas.
  void WireClipButton(TKR_MovieImage* clip);
  void WireChapterButton(TKR_Image* button);
  // The VOB list: the probe's report taken, or an abandoned probe.
  void TakeLoadResult(TMessage& message, bool withClip);
  void AddLoadedVOB();
  // Every VOB button laid out again after an addition or a removal: on the
  // points of the gallery background shown, else in the default row.
  void PlaceVobButtons();
  void AbandonLoading();
  bool IsCurrentReport(const TMessage& message) const;
  // The canvas: a press on an item starts its drag, a move drags it, a
  // release drops it; each shows the model again.
  bool StartDrag(CanvasItem item, QWidget* control, QMouseEvent* event);
  void ContinueDrag(QMouseEvent* event);
  void ShowItem(CanvasItem item);
  void FollowCursorShape(QWidget* button, QPoint inside);
  // The chapter pages: busy state, the frame shown in a dialog's preview.
  void EnterBusyState();
  void LeaveBusyState();
  std::vector<double> ChapterTimesOf(int clip) const;
  // The first frame the graph's grabber receives after it had received
  // before frames, saved as the file; null when none comes within about
  // 1.8 s or the window closes meanwhile. Window messages are processed
  // while it waits.
  QImage WaitForChapterFrame(class GraphGroup& graph, std::uint64_t before, const QString& path);
  // Writes the menu files of the model into "RES/"; false, after telling
  // the user which file could not be written, when they are not all there.
  bool WriteMenuFilesToRes();

  MenuModel model_;
  std::unique_ptr<MenuCanvasView> canvas_;
  TsuiImageButton* defaultButton_ = nullptr;
  bool routeBusy_ = false;
  bool building_ = false;
  int loadToken_ = 0;
  std::vector<std::unique_ptr<TKR_LoadFile>> retiredLoaders_;
};

extern TKR_Video_DVD_Setup_DVD_Menu_Form* KR_Video_DVD_Setup_DVD_Menu_Form;
