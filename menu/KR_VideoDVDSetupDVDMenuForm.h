// The menu designer: the user lays out the DVD main menu (a background from
// the gallery or a picture of his own, a movable title, one movable and
// resizable button per clip) and, with chapter menus, one chapter page per
// clip; Next writes the menu files into "RES/" and opens the disc builder
// (the project's clips) or the convert window (VOB files added here).
//
// The window's parts live in units beside this one: the gallery
// (KR_VideoDVDSetupDVDMenuGallery), the canvas with the title and the clip
// buttons (...Canvas), the chapter pages (...Chapters) and the menu files
// (...Output); the rules they follow are in BackgroundIni, MenuCanvasRules,
// ChapterRules and MenuFiles.
#pragma once

#include <QAction>
#include <QLabel>
#include <QMouseEvent>
#include <QPoint>
#include <QRect>
#include <memory>
#include <vector>

#include "core/KR_MovieImage.h"
#include "menu/BackgroundIni.h"
#include "menu/MenuCanvasRules.h"
#include "menu/MenuFiles.h"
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
  QPoint LastCursor;  // screen position at the previous event of a drag
  bool TitleDragging = false;
  std::vector<QLabel*> ButtonCaption;  // one per clip, same index
  std::vector<BackgroundProperty> MyBackground;
  std::vector<QLabel*> BackgroundThumb;
  int BackgroundIndex = 0;  // -1 after the user's own picture
  int BackgroundCount = 0;  // entries of the gallery; -1 when Background.ini cannot be read
  bool IgnoreMouseDown = false;
  std::unique_ptr<TKR_LoadFile> LoadThread;
  QImage MenuBackground;  // the main page's picture at its own size
  bool Shown = false;
  int CurrentPage = -1;  // -1 the main page, else the clip whose chapter page is shown
  TKR_Image* DragChapter = nullptr;
  bool DragMove = false;
  int ChapterTotal = 0;
  int ChapterDone = 0;
  int SelectedChapter = 0;
  bool HasBackButton = false;
  QRect BackButtonRect;
  int BackPngHeight = 20;
  int CurrentClipIndex = -1;
  double ChapterInterval = 600;  // seconds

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

  // --- the window (KR_VideoDVDSetupDVDMenuForm) -------------------------------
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

  // --- the gallery (...Gallery) ----------------------------------------------
  int LoadBackgroundList();
  void LayoutBackgroundThumbs();
  void suiTrackBar_ImageChange() { LayoutBackgroundThumbs(); }
  void BackgroundThumbClick(QLabel* thumb);
  void ApplyBackground(int Index);
  void suiImageButton_LoadImageClick();
  // The canvas shows the picture stretched to 468 x 352 (a null picture
  // clears it).
  void ShowOnCanvas(const QImage& picture);

  // --- the canvas (...Canvas) -------------------------------------------------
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
  void PlaceClipButtons(int Count, const std::vector<QPoint>& points);
  void PlaceClipButtonsDefault();
  void PlaceButtonCaption(int Index);
  void ClampSelectedButton();

  // --- the chapter pages (...Chapters) ----------------------------------------
  void TimerTimer();
  void BuildChapterMenus();
  void BuildChapterPage(int Page, int Count);
  void GrabChapterFrames(int Page);
  void RenderChapterThumb(int Page, int Chapter);
  void ClearChapterPage(int Page);
  void ShowMenuPage(int Page);
  void suiImageButton_NextChapterClick();
  void suiImageButton_PreviousChapterClick();
  void ChapterButtonMouseDown(TKR_Image* button, QMouseEvent* event);
  void ChapterButtonMouseMove(TKR_Image* button, QMouseEvent* event);
  void ChapterButtonMouseUp(TKR_Image* button, QMouseEvent* event);
  void ChapterButtonDblClick(TKR_Image* button);
  void ClampChapterButton();
  void DeleteChapter1Click();
  void CreateChpaterbyManual1Click();

  // --- the menu files (...Output) ----------------------------------------------
  bool WriteMenuBackground();
  bool WriteMenuSubpictures();
  bool WriteChapterBackgrounds();
  bool WriteChapterSubpictures();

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
  // Enables every control; the page buttons only while there are chapter pages.
  void EnableControls();
  // Gives a clip the designer's events and puts it on the canvas.
  void WireClipButton(TKR_MovieImage* clip);
  // A caption label for a clip.
  QLabel* NewCaption(const QString& text);
  void FreeCaptions();
  // The VOB list: the probe's result taken, or an abandoned probe.
  void TakeLoadResult(TMessage& message, bool withClip);
  void AddLoadedVOB();
  void AbandonLoading();
  void LayOutVobButtons();
  bool IsCurrentReport(const TMessage& message) const;
  // The canvas: a drag of a button or a chapter button.
  void StartDrag(QWidget* button, QMouseEvent* event);
  void ContinueDrag(QWidget* button, QMouseEvent* event);
  // The button's geometry after the drop: clamped, or back where it was
  // when it would meet another button of the page.
  void SettleDrop(QWidget* button, const std::vector<QRect>& others);
  void FollowCursorShape(QWidget* button, QPoint inside);
  std::vector<QRect> ClipButtonPlaces(const TKR_MovieImage* except) const;
  std::vector<QRect> ChapterButtonPlaces(int page, const TKR_Image* except) const;
  // The chapter pages: busy state, one chapter's controls.
  void EnterBusyState();
  void LeaveBusyState();
  void MakeChapter(int page, int chapter, double start);
  QString ChapterCaption(double start) const;
  void SetChapterTime(int page, int chapter, double start);
  int ChapterIndexOnShownPage(const TKR_Image* button) const;
  // The first frame a new graph's grabber receives, saved as the file; null
  // when none comes within a few seconds or the window closes meanwhile.
  // Window messages are processed while it waits.
  QImage WaitForChapterFrame(class GraphGroup& graph, const QString& path);
  // Parks a control off the canvas (the page it belongs to is not shown).
  void Park(QWidget* control);
  void ShowOnCurrentPage(QWidget* control);
  void ApplyCaptionFont(QLabel* caption, const TFont& font);
  // A new chapter page's picture: gallery entry 1 when there are more than
  // two, else entry 0; black without a gallery.
  QImage ChapterPageBackground() const;
  MenuPage MainMenuPage() const;
  MenuPage ChapterMenuPage(int page) const;

  QWidget* pageStore_ = nullptr;  // holds the controls of the pages not shown
  TsuiImageButton* defaultButton_ = nullptr;
  BackButtonArt backArt_;
  // A drag: the edge pressed (None moves) and the geometry before it.
  DragEdge dragEdge_ = DragEdge::None;
  QRect dragStart_;
  bool routeBusy_ = false;
  bool building_ = false;
  int loadToken_ = 0;
  std::vector<std::unique_ptr<TKR_LoadFile>> retiredLoaders_;
};

extern TKR_Video_DVD_Setup_DVD_Menu_Form* KR_Video_DVD_Setup_DVD_Menu_Form;
