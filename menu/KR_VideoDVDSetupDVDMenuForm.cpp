/*
 * Runs the DVD menu designer window, from creating its controls to handing the written menu on to
 * burning or converting. Menu state lives in model_: a handler changes the model first and then
 * has canvas_ show the part that changed. InitMenu() chooses the route and wires Back and Next;
 * FormShow() sets Shown, which the timer, the loader reports and the grabbing loops test, and
 * FormClose() clears it. Clips are widgets held in MyMovieImage, whose indices serve as button and
 * page numbers. Chapter frames are grabbed on the window's own thread while messages are pumped,
 * with building_ set.
 */
#include "menu/KR_VideoDVDSetupDVDMenuForm.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QThread>
#include <cmath>

#include "core/Burnpubfunction.h"
#include "core/KR_GraphGroupClass.h"
#include "core/KR_LoadFileThread.h"
#include "core/Kr_pubfunction.h"
#include "core/PreviewGraph.h"
#include "menu/ChapterRules.h"
#include "menu/KR_VideoDVDClipPropertyForm.h"
#include "menu/KR_VideoDVDSetupChapterForm.h"
#include "menu/KR_VideoDVDTextPropertyForm.h"
#include "menu/MenuFiles.h"
#include "pipeline/HandleMovieThread.h"
#include "pipeline/KR_VideoDVDConvertProcessForm.h"
#include "pipeline/KR_VideoDVDDiscBuilderForm.h"
#include "platform/skin/FormControls.h"
#include "platform/vcl/ControlHandle.h"
#include "platform/vcl/Graphics.h"
#include "platform/win32/FileSystem.h"

TKR_Video_DVD_Setup_DVD_Menu_Form* KR_Video_DVD_Setup_DVD_Menu_Form = nullptr;

namespace {

constexpr int kWidth = 809;
constexpr int kHeight = 627;
// Thumbnails stand 120 pixels apart from y = 30, so four of them start at 30, 150, 270 and 390; a
// fifth would start at 510, below the panel's height of 502.
constexpr int kThumbsShown = 4;
// How long a chapter's graph may take to run, and then its frame to arrive.
constexpr int kRunWaitMilliseconds = 1000;
constexpr int kFrameWaitMilliseconds = 800;

void Inform(const QString& text) { MessageDlg(text, TMsgDlgType::mtInformation, mbOK); }

QPoint ScreenPoint(const QMouseEvent* event) { return event->globalPosition().toPoint(); }

// A frame saved by a graph, or a null picture; the file of an earlier save
// never stands in for it.
QImage SaveFrame(GraphGroup& graph, const QString& path) {
  QFile::remove(path);
  graph.SaveFrameAsBitmap(path);
  return LoadBitmapFile(path);
}

// A gallery thumbnail: a picture that reports a click.
class Thumbnail : public QLabel {
 public:
  Thumbnail(QWidget* parent, std::function<void(QLabel*)> onClick)
      : QLabel(parent), onClick_(std::move(onClick)) {
    setScaledContents(true);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A release outside the picture cancels the click, as with a push button. The label passes
    // itself on, and BackgroundThumbClick() finds its index from that.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
      onClick_(this);
  }

 private:
  std::function<void(QLabel*)> onClick_;
};

}  // namespace

TKR_Video_DVD_Setup_DVD_Menu_Form::TKR_Video_DVD_Setup_DVD_Menu_Form(QWidget* owner)
    : TForm(owner),
      model_(MyDVDChapter, LoadMenuGallery(ProgramFolderPath()),
             LoadBackButtonArt(ProgramFolderPath() + "BMP/"),
             LoadBitmapFile(ProgramFolderPath() + "BMP/VideoP.bmp")) {
  setObjectName("KR_Video_DVD_Setup_DVD_Menu_Form");
  setWindowTitle("Setup DVD Menu");
  SetClientSize(kWidth, kHeight);
  CreateControls();
  ConnectHandlers();
  // The view is given pointers to the controls, so CreateControls() has to come before it. It must
  // itself exist before LoadBackgroundList(), which applies the first background and shows it
  // through canvas_.
  canvas_ = std::make_unique<MenuCanvasView>(
      MenuCanvasView::Controls{suiImagePanel_Preview, Image, Label_Title, Label_BackGround}, model_,
      [this](TKR_Image* button) { WireChapterButton(button); });
  canvas_->ShowPage();
  BackgroundCount = LoadBackgroundList();
  Panel_Progress->move(255, 267);
  FormCreate();
}

TKR_Video_DVD_Setup_DVD_Menu_Form::~TKR_Video_DVD_Setup_DVD_Menu_Form() {
  // Probes still running are joined here; their late reports go nowhere.
  LoadThread.reset();
  retiredLoaders_.clear();
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::CreateControls() {
  suiSkinForm1 = new TsuiSkinForm(this, "MenuForm.png");
  suiSkinForm1->SetCaption("Setup DVD Menu");
  CreateCanvas();
  CreateGallery();
  CreateButtons();
  CreateProgressPanel();
  Label1 = MakeLabel(this, "Label1", "Select audio language :", QRect(60, 510, 0, 0));
  suiComboBox_Language =
      Placed(new TsuiComboBox(this), "suiComboBox_Language", QRect(200, 506, 160, 22));
  const DiscUsageControls usage =
      MakeDiscUsageControls(this, "suiProgressBar", QPoint(36, 72), 480);
  suiProgressBar = usage.bar;
  suiProgressBar->setRange(0, 100);
  usage.scale->show();
  Timer = new TTimer(this, 1000);
  PopupMenu = new TsuiPopupMenu(this);
  PopupMenu->setObjectName("PopupMenu");
  CreateChpaterbyManual1 = PopupMenu->addAction("Create Chpater by Manual");
  CreateChpaterbyManual1->setObjectName("CreateChpaterbyManual1");
  N1 = PopupMenu->addSeparator();
  N1->setObjectName("N1");
  DeleteChapter1 = PopupMenu->addAction("Delete Selected Chapter");
  DeleteChapter1->setObjectName("DeleteChapter1");
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::CreateCanvas() {
  suiImagePanel_Preview =
      Placed(new TsuiImagePanel(this), "suiImagePanel_Preview", QRect(60, 72, 468, 351));
  // A widget derived from QWidget paints a style sheet background only with this attribute set.
  // The #name selector limits the style to this panel, so the buttons and labels placed on it do
  // not inherit it.
  suiImagePanel_Preview->setAttribute(Qt::WA_StyledBackground);
  suiImagePanel_Preview->setStyleSheet("#suiImagePanel_Preview { background: black; }");
  Image = Placed(new QLabel(suiImagePanel_Preview), "Image", QRect(0, 0, 468, 352));
  // The picture is stretched to the label, whatever its own size.
  Image->setScaledContents(true);
  Label_Title =
      Placed(new QLabel("My Title", suiImagePanel_Preview), "Label_Title", QRect(112, 24, 0, 0));
  Label_Title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label_Title->setAttribute(Qt::WA_TranslucentBackground);
  Label_Title->setCursor(Qt::SizeAllCursor);
  // Sends the label's mouse events through eventFilter(), which turns them into the Label_Title
  // handlers.
  Label_Title->installEventFilter(this);
  Label_BackGround = MakeLabel(this, "Label_BackGround", "", QRect(216, 460, 300, 16));
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::CreateGallery() {
  suiImagePanel_Background =
      Placed(new TsuiImagePanel(this), "suiImagePanel_Background", QRect(567, 68, 106, 502));
  suiImagePanel_Background->setAttribute(Qt::WA_StyledBackground);
  suiImagePanel_Background->setStyleSheet("#suiImagePanel_Background { background: #24303f; }");
  suiTrackBar_Image = Placed(new TsuiTrackBar(this), "suiTrackBar_Image", QRect(676, 81, 18, 469));
  suiTrackBar_Image->setOrientation(Qt::Vertical);
  // A vertical slider has its minimum at the bottom by default; inverted, 0 is at the top, so
  // pulling the handle down moves on through the gallery.
  suiTrackBar_Image->setInvertedAppearance(true);
  // There is nothing to scroll until LoadBackgroundList() knows the number of thumbnails and sets
  // the maximum.
  suiTrackBar_Image->setRange(0, 0);
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::CreateButtons() {
  suiImageButton_LoadImage = MakeImageButton(this, "suiImageButton_LoadImage", "MenuPicture.png",
                                             QRect(706, 81, 44, 44), "Add background picture");
  suiImageButton_AddVOB = MakeImageButton(this, "suiImageButton_AddVOB", "ClipAdd.png",
                                          QRect(60, 428, 36, 36), "Add video clip");
  suiImageButton_DeleteVOB = MakeImageButton(this, "suiImageButton_DeleteVOB", "ClipDelete.png",
                                             QRect(104, 428, 36, 36), "Remove video clip");
  suiImageButton_Preview = MakeImageButton(this, "suiImageButton_Preview", "PreviewPlay.png",
                                           QRect(232, 426, 36, 36), "Preview");
  suiImageButton_Stop = MakeImageButton(this, "suiImageButton_Stop", "PreviewStop.png",
                                        QRect(296, 426, 36, 36), "Stop");
  suiImageButton_PreviousChapter =
      MakeImageButton(this, "suiImageButton_PreviousChapter", "PagePrevious.png",
                      QRect(452, 430, 32, 32), "Main menu");
  suiImageButton_NextChapter = MakeImageButton(this, "suiImageButton_NextChapter", "PageNext.png",
                                               QRect(492, 430, 32, 32), "Chapter menu");
  // Both page buttons stay off until BuildChapterMenus() has made chapter pages to turn to.
  suiImageButton_PreviousChapter->setEnabled(false);
  suiImageButton_NextChapter->setEnabled(false);
  suiImageButton_Back =
      MakeImageButton(this, "suiImageButton_Back", "ButtonBack.png",
                      QRect(kWidth - 234, kHeight - 50, 100, 40), "Previous step");
  suiImageButton_Next = MakeImageButton(this, "suiImageButton_Next", "ButtonNext.png",
                                        QRect(kWidth - 124, kHeight - 50, 100, 40), "Next step");
  suiImageButton_Exit = MakeImageButton(this, "suiImageButton_Exit", "ButtonClose.png",
                                        QRect(kWidth - 36, 7, 20, 20), "Close");
  SetButtonModalResult(this, suiImageButton_Exit, kMenuResultExit);
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::CreateProgressPanel() {
  Panel_Progress = Placed(new QWidget(this), "Panel_Progress", QRect(255, 267, 289, 65));
  Panel_Progress->setAttribute(Qt::WA_StyledBackground);
  Panel_Progress->setStyleSheet(
      "#Panel_Progress { background: #e9f0f8; border: 1px solid #1d3f6e; border-radius: 4px; }");
  Label13 = MakeLabel(Panel_Progress, "Label13", "Creating chapter image, please waitting...",
                      QRect(12, 8, 265, 18));
  suiProgressBar1 =
      Placed(new TsuiProgressBar(Panel_Progress), "suiProgressBar1", QRect(12, 34, 265, 20));
  suiProgressBar1->setRange(0, 100);
  suiProgressBar1->setTextVisible(true);
  // Hidden until EnterBusyState() shows it for the time of a build.
  Panel_Progress->hide();
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::ConnectHandlers() {
  using Self = TKR_Video_DVD_Setup_DVD_Menu_Form;
  // Back and Next are left out of this table because InitMenu() connects them anew on each call,
  // according to the route.
  const std::pair<QAbstractButton*, void (Self::*)()> clicks[] = {
      {suiImageButton_LoadImage, &Self::suiImageButton_LoadImageClick},
      {suiImageButton_AddVOB, &Self::suiImageButton_AddVOBClick},
      {suiImageButton_DeleteVOB, &Self::suiImageButton_DeleteVOBClick},
      {suiImageButton_Preview, &Self::suiImageButton_PreviewClick},
      {suiImageButton_Stop, &Self::suiImageButton_StopClick},
      {suiImageButton_PreviousChapter, &Self::suiImageButton_PreviousChapterClick},
      {suiImageButton_NextChapter, &Self::suiImageButton_NextChapterClick}};
  for (const auto& [button, handler] : clicks)
    connect(button, &QAbstractButton::clicked, this, handler);
  connect(suiTrackBar_Image, &QSlider::valueChanged, this, [this] { suiTrackBar_ImageChange(); });
  // This signal also fires when code changes the index, which is why FormCreate() and InitMenu()
  // block it while they fill or reset the box.
  connect(suiComboBox_Language, &QComboBox::currentIndexChanged, this,
          [this] { suiComboBox_LanguageChange(); });
  connect(CreateChpaterbyManual1, &QAction::triggered, this, &Self::CreateChpaterbyManual1Click);
  connect(DeleteChapter1, &QAction::triggered, this, &Self::DeleteChapter1Click);
  Timer->OnTimer = [this] { TimerTimer(); };
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::FormCreate() {
  // clear(), addItems() and setCurrentIndex() can each report an index change. Blocked here, they
  // do not refit the title while the window is still being set up.
  const QSignalBlocker quiet(suiComboBox_Language);
  suiComboBox_Language->clear();
  suiComboBox_Language->addItems(RegionLanguage);
  suiComboBox_Language->setCurrentIndex(g_i_LanguageIndex);
}

// --- set-up -----------------------------------------------------------------

void TKR_Video_DVD_Setup_DVD_Menu_Form::WireClipButton(TKR_MovieImage* clip) {
  // A change of parent hides a widget in Qt, so the show() at the end is needed for clips that
  // come from elsewhere.
  clip->setParent(suiImagePanel_Preview);
  clip->OnClick = [this](TKR_MovieImage* c) { ClipButtonClick(c); };
  clip->OnMouseDown = [this](TKR_MovieImage* c, QMouseEvent* e) { ClipButtonMouseDown(c, e); };
  clip->OnMouseMove = [this](TKR_MovieImage* c, QMouseEvent* e) { ClipButtonMouseMove(c, e); };
  clip->OnMouseUp = [this](TKR_MovieImage* c, QMouseEvent* e) { ClipButtonMouseUp(c, e); };
  clip->OnDblClick = [this](TKR_MovieImage* c) { ClipButtonDblClick(c); };
  clip->MenuButton = true;
  clip->setCursor(Qt::PointingHandCursor);
  clip->show();
}

// Handed to canvas_ in the constructor as a callback, so that the view can connect a chapter
// button without knowing this form's handlers.
void TKR_Video_DVD_Setup_DVD_Menu_Form::WireChapterButton(TKR_Image* button) {
  button->OnMouseDown = [this](TKR_Image* b, QMouseEvent* e) { ChapterButtonMouseDown(b, e); };
  button->OnMouseMove = [this](TKR_Image* b, QMouseEvent* e) { ChapterButtonMouseMove(b, e); };
  button->OnMouseUp = [this](TKR_Image* b, QMouseEvent* e) { ChapterButtonMouseUp(b, e); };
  button->OnDblClick = [this](TKR_Image* b) { ChapterButtonDblClick(b); };
}

// Prepares one of two routes. With the clip list, the clips already in MyMovieImage become menu
// buttons and Next leads to burning. Without it, the list is emptied, the user adds VOB files by
// hand and Next leads to converting.
bool TKR_Video_DVD_Setup_DVD_Menu_Form::InitMenu(bool WithClipList) {
  suiImageButton_AddVOB->setVisible(!WithClipList);
  suiImageButton_DeleteVOB->setVisible(!WithClipList);
  std::vector<QRect> places;
  // The places are copied out before ClearButtons() drops them; KeepPlaces() needs them further
  // down when there is no gallery.
  for (const MenuButton& button : model_.Main.Buttons) places.push_back(button.Place);
  model_.ClearButtons();
  // InitMenu() can run more than once. Without this disconnect, the handlers of an earlier call
  // would stay attached and one click on Next could start both routes.
  suiImageButton_Next->disconnect(this);
  suiImageButton_Back->disconnect(this);
  if (WithClipList) {
    SetDefaultButton(suiImageButton_Next);
    for (int i = 0; i < MyMovieImage.Count(); ++i) {
      TKR_MovieImage* clip = MyMovieImage[i];
      if (clip == nullptr) continue;
      WireClipButton(clip);
      // The index is written again here, since the drag handlers and the page buttons use
      // ListIndex to find the clip's button and page.
      clip->ListIndex = i;
      // completeBaseName() drops only the last extension: "trip.part1.vob" gives the caption
      // "trip.part1".
      model_.AddButton(QFileInfo(clip->ClipName).completeBaseName(), clip->Frame);
    }
    SetButtonModalResult(this, suiImageButton_Back, kMenuResultBack);
    connect(suiImageButton_Next, &QAbstractButton::clicked, this, [this] { NextToBurnClick(); });
    // With a gallery, the buttons start on the points of its first background.
    if (BackgroundCount > 0 && !model_.Gallery().MyBackground.empty()) {
      PlaceClipButtons(model_.Gallery().MyBackground[0].Points);
    } else {
      // Without a gallery the buttons keep the places they had in the menu;
      // a clip new to it has none (its place in the clip list lies off the
      // canvas) and takes its cell of the grid.
      model_.KeepPlaces(places);
      canvas_->ShowButtons();
    }
  } else {
    SetDefaultButton(suiImageButton_AddVOB);
    // The probe is given up before the list is emptied, because its slot number refers to the list
    // as it stands now. The global selection is nulled afterwards, as its clip has gone with the
    // list.
    AbandonLoading();
    MyMovieImage.Clear();
    ::OldMovieImage = nullptr;
    connect(suiImageButton_Back, &QAbstractButton::clicked, this, [this] { BackCloseClick(); });
    connect(suiImageButton_Next, &QAbstractButton::clicked, this, [this] { NextToConvertClick(); });
    suiProgressBar->setValue(0);
  }
  // Chapter pages of an earlier set-up go, and the page buttons go off with them until a new build
  // has run.
  model_.RemoveChapterPages();
  model_.StartMainPage();
  suiImageButton_PreviousChapter->setEnabled(false);
  suiImageButton_NextChapter->setEnabled(false);
  // A worker left from an earlier run is asked to end, not waited for.
  handleMovieThread.EndHeld();
  {
    // The box is reset silently; the title is shown by ShowPage() below in any case.
    const QSignalBlocker quiet(suiComboBox_Language);
    suiComboBox_Language->setCurrentIndex(g_i_LanguageIndex);
  }
  // Page -1 is the main menu; pages from 0 upwards belong to the clips of the same index.
  model_.ShowPage(-1);
  canvas_->ShowPage();
  return true;
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::FormShow() {
  Shown = true;
  EnableControls();
  Panel_Progress->hide();
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::EnableControls() {
  // The blanket enable comes first, as it would otherwise switch the page buttons back on for a
  // menu that has no chapter pages.
  EnableControlTree(true, this);
  suiImageButton_PreviousChapter->setEnabled(!model_.Chapters.empty());
  suiImageButton_NextChapter->setEnabled(!model_.Chapters.empty());
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::FormClose() {
  Shown = false;
  // Pages are built for a window that is shown: a tick still due goes.
  Timer->SetEnabled(false);
  AbandonLoading();
  // The preview draws into this window's panel, so its graph is freed when the window closes.
  suiImageButton_StopClick();
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::DoClose(TCloseAction&) { FormClose(); }

void TKR_Video_DVD_Setup_DVD_Menu_Form::keyPressEvent(QKeyEvent* event) {
  // The window's default button takes Return.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      defaultButton_ != nullptr && defaultButton_->isVisible() && defaultButton_->isEnabled()) {
    // A default button that is hidden or disabled does not get here, so Return cannot start the
    // next step during a chapter build, when EnterBusyState() has disabled the form.
    event->accept();
    defaultButton_->click();
    return;
  }
  TForm::keyPressEvent(event);
}

// --- Next -----------------------------------------------------------------------

bool TKR_Video_DVD_Setup_DVD_Menu_Form::WriteMenuFilesToRes() {
  QString failed;
  // The text filled into failed is shown to the user. Both Next handlers stop on false, so the
  // following step never opens after a failed write.
  if (WriteMenuFiles(ResFolder(), model_, &failed)) return true;
  MessageDlg("Can not write the menu files:\n" + failed, TMsgDlgType::mtError, mbOK);
  return false;
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::NextToBurnClick() {
  // ShowModal() runs its own event loop, in which a second click on Next could arrive. The guard
  // covers the whole call, early returns included.
  if (routeBusy_) return;
  RouteGuard guard(routeBusy_);
  auto* builder = KR_Video_DVD_Disc_Builder_Form;
  // The builder is prepared before the preview is stopped, so a refusal here leaves the designer
  // as it was, with the preview still running.
  if (!builder->InitDiscBuilder(0)) {
    Inform("Can not initialize burning system!");
    return;
  }
  suiImageButton_StopClick();
  // The builder takes the menu files it finds: it opens only over a menu
  // written whole.
  if (!WriteMenuFilesToRes()) return;
  builder->MenuLanguage = suiComboBox_Language->currentIndex();
  builder->ShowModal();
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::NextToConvertClick() {
  if (routeBusy_) return;
  RouteGuard guard(routeBusy_);
  auto* convert = KR_Video_DVD_Convert_Process_Form;
  // Asked first, as in NextToBurnClick(): on a refusal neither the preview nor the menu files have
  // been touched.
  if (!convert->InitConvertProcess(true, 0)) {
    Inform("Can not initialize convert system!");
    return;
  }
  suiImageButton_StopClick();
  if (!WriteMenuFilesToRes()) return;
  // The settings that set this route apart: the input is the VOB list, and the dialog opens
  // without its choice of engine.
  convert->VobInput = true;
  convert->MenuLanguage = suiComboBox_Language->currentIndex();
  convert->ShowEngineChoice(false);
  convert->ShowModal();
}

// --- preview ------------------------------------------------------------------

void TKR_Video_DVD_Setup_DVD_Menu_Form::suiImageButton_PreviewClick() {
  TKR_MovieImage* clip = ::OldMovieImage;
  // A clip whose file has gone since it was added is passed over without a message.
  if (clip == nullptr || !FileExists(clip->FileName.toStdString())) return;
  // The graph of an earlier preview is freed before a new one is made, so that two previews never
  // share the panel.
  FreePreviewGraph();
  repaint();
  GraphGroup* graph = NewPreviewGraph();
  graph->BuildGraph();
  graph->OpenFile(clip->WideFileName);
  if (clip->Seekable) graph->Seek(1000000);
  graph->SetVideoWindow(ControlHandle(suiImagePanel_Preview), 0, 0, suiImagePanel_Preview->width(),
                        suiImagePanel_Preview->height());
  graph->Run();
  graph->StartPositionThread();
  // Messages come back to this window; OnGraphPosition() uses the position reports to end the
  // preview.
  graph->SetNotifyWindow(Handle(), WM_GRAPH_NOTIFY, 0);
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::suiImageButton_StopClick() { FreePreviewGraph(); }

// --- the VOB list -------------------------------------------------------------

void TKR_Video_DVD_Setup_DVD_Menu_Form::suiImageButton_AddVOBClick() {
  // One probe at a time: LoadThread stays set until the result is taken in or the load is
  // abandoned.
  if (LoadThread != nullptr) return;
  OpenDialog.Filter = "VOB File (*.vob,*.VOB)|*.vob";
  if (!OpenDialog.Execute()) return;
  // The slot is made before the probe starts, so that its number can travel with the probe and
  // come back in WParam. It stays empty until TakeLoadResult() fills it.
  const int slot = MyMovieImage.AppendEmpty();
  // The form stays disabled while the probe runs, which keeps the clip list from changing under
  // the slot number. AddLoadedVOB() or AbandonLoading() enables it again.
  EnableControlTree(false, this);
  // Each load gets a new token, which IsCurrentReport() compares with the one in the message.
  LoadThread =
      std::make_unique<TKR_LoadFile>(false, OpenDialog.FileName, slot, ++loadToken_, Handle());
  OpenDialog.FileName.clear();
}

bool TKR_Video_DVD_Setup_DVD_Menu_Form::IsCurrentReport(const TMessage& message) const {
  // The slot number alone does not identify a load, because an abandoned slot is removed and its
  // number used again. If load 4 was abandoned and load 5 is running, a late message with LParam 4
  // is dropped even though both had slot 2.
  return Shown && LoadThread != nullptr && message.LParam == loadToken_ &&
         static_cast<int>(message.WParam) == LoadThread->Index;
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::TakeLoadResult(TMessage& message, bool withClip) {
  if (IsCurrentReport(message)) {
    // The data is taken out before AddLoadedVOB() destroys the loader that holds it.
    std::unique_ptr<MovieClipData> data = withClip ? LoadThread->TakeClip() : nullptr;
    // The DVD folder is built from these files as they are: any other kind
    // of video is refused here, as a file the probe cannot read is.
    if (data != nullptr && !IsDvdVideoFile(data->FileName)) data.reset();
    if (data != nullptr) {
      // The probe hands over plain data and the widget is made here, because Qt allows widgets
      // only on the GUI thread.
      auto clip = std::make_unique<TKR_MovieImage>(suiImagePanel_Preview, std::move(*data));
      FitFrameToThumbnail(clip.get());
      MyMovieImage.Set(static_cast<int>(message.WParam), std::move(clip));
    }
    // Called in the failed case too: a slot that is still empty tells AddLoadedVOB() to remove it
    // and inform the user.
    AddLoadedVOB();
  }
  // Probes given up earlier are joined once they have ended.
  std::erase_if(retiredLoaders_,
                [](const std::unique_ptr<TKR_LoadFile>& loader) { return loader->Finished(); });
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::AddLoadedVOB() {
  // Clears the mark that a load is running, so the user can add the next file even if this one
  // failed.
  LoadThread.reset();
  EnableControlTree(true, this);
  // The new clip is in the last slot, since suiImageButton_AddVOBClick() appended it and the list
  // could not change while the form was disabled.
  const int last = MyMovieImage.Count() - 1;
  TKR_MovieImage* clip = MyMovieImage[last];
  if (clip == nullptr) {
    // A failed load must not leave an empty slot behind, or slots and menu buttons would no longer
    // have the same numbers.
    MyMovieImage.RemoveAt(last);
    MessageDlg("Can not load this file", TMsgDlgType::mtWarning, mbOK);
    return;
  }
  WireClipButton(clip);
  clip->ListIndex = last;
  clip->OutputName = clip->ClipName;
  // The last four characters, the extension with its dot, are cut off for the caption:
  // "holiday.vob" becomes "holiday".
  model_.AddButton(clip->ClipName.left(clip->ClipName.size() - 4), clip->Frame);
  // The first clip is selected by itself when nothing is, so Preview, Delete and the page buttons
  // have something to work on.
  if (::OldMovieImage == nullptr) ClipButtonClick(MyMovieImage[0]);
  // All buttons are laid out again, not just the new one, because their places depend on how many
  // there are.
  PlaceVobButtons();
  CheckDVDSize(true);
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::PlaceVobButtons() {
  // Without a gallery entry for the shown picture there are no points to use, and the default grid
  // takes over.
  if (const BackgroundProperty* entry = model_.ShownEntry())
    PlaceClipButtons(entry->Points);
  else
    PlaceClipButtonsDefault();
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::AbandonLoading() {
  if (LoadThread == nullptr) return;
  // The probe ends without a report and is joined once it has; its slot
  // goes, so no empty slot is left behind.
  LoadThread->RequestEnd();
  // The slot number is read before the move below, which leaves LoadThread null.
  const int slot = LoadThread->Index;
  // The loader is kept and not destroyed, because destroying it would wait for the thread and hold
  // up the window. TakeLoadResult() removes it once it has finished; the destructor joins what is
  // left.
  retiredLoaders_.push_back(std::move(LoadThread));
  // The slot is removed only while it is empty, so a clip that has already arrived is not lost.
  if (slot >= 0 && slot < MyMovieImage.Count() && MyMovieImage[slot] == nullptr)
    MyMovieImage.RemoveAt(slot);
  EnableControls();
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::suiImageButton_DeleteVOBClick() {
  if (MyMovieImage.Empty() || ::OldMovieImage == nullptr) return;
  // The preview may be playing the very clip that is about to go, so it is stopped first.
  suiImageButton_StopClick();
  const int index = std::clamp(CurrentClipIndex, 0, MyMovieImage.Count() - 1);
  MyMovieImage.RemoveAt(index);
  // The clip list and the model drop the same index, which keeps clip n and button n together.
  model_.RemoveButton(index);
  // The clips behind the gap move up and need their new numbers: after removing 1 from 0, 1, 2,
  // the old clip 2 becomes 1.
  for (int i = 0; i < MyMovieImage.Count(); ++i)
    if (TKR_MovieImage* clip = MyMovieImage[i]) clip->ListIndex = i;
  ::OldMovieImage = nullptr;
  // The global was nulled above so that ClipButtonClick() does not touch the removed clip. The
  // clip that moved into the gap is selected, or the last one: removing index 2 of three leaves
  // two, and index 1 is chosen.
  if (!MyMovieImage.Empty())
    ClipButtonClick(MyMovieImage[std::min(index, MyMovieImage.Count() - 1)]);
  else
    ClipButtonClick(nullptr);
  PlaceVobButtons();
  CheckDVDSize(false);
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::CheckDVDSize(bool Quiet) {
  // A clip counts with the longer of its two streams: 61 seconds of audio over 60 of video are
  // taken as 61. Empty slots are left out.
  std::vector<double> lengths;
  for (int i = 0; i < MyMovieImage.Count(); ++i)
    if (const TKR_MovieImage* clip = MyMovieImage[i])
      lengths.push_back(std::max(clip->AudioLength, clip->VideoLength));
  const VobDiscUsage usage = VobListUsage(lengths);
  // Quiet holds back the message only; the usage bar is brought up to date either way.
  if (usage.TooLarge && !Quiet)
    Inform("Exceeding the DVD media limite size, can not burn to one disc!");
  suiProgressBar->setValue(usage.Percent);
}

// --- messages -------------------------------------------------------------------

void TKR_Video_DVD_Setup_DVD_Menu_Form::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case WM_GRAPH_POSITION:
      OnGraphPosition(message);
      return;
    case WM_LOADFILE_FAILED:
      OnLoadFileFailed(message);
      return;
    case WM_LOADFILE_NO_SNAPSHOT:
      OnLoadFileNoSnapshot(message);
      return;
    case WM_LOADFILE_DONE:
      OnLoadFileDone(message);
      return;
    default:
      TForm::Dispatch(message);
  }
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::OnGraphPosition(TMessage& message) {
  // Ends the preview once it has played to 100 percent. A position message may still be in the
  // queue after the graph was freed, hence the test of GRAPH.
  if (GRAPH != nullptr && message.WParam == 0 && GRAPH->Percent == 100) suiImageButton_StopClick();
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::OnLoadFileFailed(TMessage& message) {
  TakeLoadResult(message, false);
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::OnLoadFileNoSnapshot(TMessage& message) {
  // A missing snapshot does not cost the user the clip: its data is taken in just as after a
  // complete load.
  TakeLoadResult(message, true);
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::OnLoadFileDone(TMessage& message) {
  TakeLoadResult(message, true);
}

// --- the gallery ----------------------------------------------------------------

int TKR_Video_DVD_Setup_DVD_Menu_Form::LoadBackgroundList() {
  const MenuGallery& gallery = model_.Gallery();
  for (const QString& line : gallery.Log) qWarning("%s", qPrintable(line));
  // The result goes into BackgroundCount: -1 for a list that gave no count, 0 for an empty one,
  // otherwise the announced number. InitMenu() uses the gallery only when it is above 0.
  if (gallery.Announced < 0) return -1;
  if (gallery.Announced < 1) return 0;
  // One thumbnail per entry, an empty one where the picture cannot be read:
  // it still takes clicks, and the entries keep the file's numbering.
  for (const QImage& picture : gallery.Thumbs) {
    auto* thumb = new Thumbnail(suiImagePanel_Background,
                                [this](QLabel* clicked) { BackgroundThumbClick(clicked); });
    // All thumbnails start at the same spot; LayoutBackgroundThumbs() spreads them out below.
    thumb->setGeometry(3, 30, kThumbnailWidth, kThumbnailHeight);
    if (!picture.isNull()) thumb->setPixmap(QPixmap::fromImage(picture));
    BackgroundThumb.push_back(thumb);
  }
  const int count = static_cast<int>(BackgroundThumb.size());
  // The slider value is the index of the topmost thumbnail, so its last step shows the final four:
  // 10 entries give a maximum of 6, and 4 or fewer give 0.
  suiTrackBar_Image->setMaximum(count > kThumbsShown ? count - kThumbsShown : 0);
  LayoutBackgroundThumbs();
  ApplyBackground(0);
  if (!gallery.AnyPicture())
    MessageDlg("Can not load background picture.\nPlease reinstall software to fix it!",
               TMsgDlgType::mtInformation, mbOK);
  return gallery.Announced;
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::LayoutBackgroundThumbs() {
  const int first = suiTrackBar_Image->value();
  // Thumbnails above the first visible one are put at y = 510, below the panel's edge, instead of
  // being hidden. With first = 2, thumbnail 2 is at 30, thumbnail 3 at 150, and thumbnail 6 again
  // at 510, out of sight.
  for (int i = 0; i < static_cast<int>(BackgroundThumb.size()); ++i)
    BackgroundThumb[static_cast<size_t>(i)]->move(3, i < first ? 510 : 30 + 120 * (i - first));
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::BackgroundThumbClick(QLabel* thumb) {
  const auto found = std::find(BackgroundThumb.begin(), BackgroundThumb.end(), thumb);
  // The position in BackgroundThumb is the gallery index, which holds because LoadBackgroundList()
  // adds one thumbnail per entry, even for an unreadable picture.
  if (found == BackgroundThumb.end()) return;
  model_.ChooseBackground(static_cast<int>(found - BackgroundThumb.begin()));
  // A click shows the buttons again as well as the picture, while ApplyBackground() redraws the
  // picture alone.
  canvas_->ShowButtons();
  canvas_->ShowPicture();
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::ApplyBackground(int Index) {
  if (model_.ApplyBackground(Index)) canvas_->ShowPicture();
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::suiImageButton_LoadImageClick() {
  OpenDialog.Filter =
      "Image File|*.jpg;*.bmp|Bitmap File (*.bmp,*.BMP)|*.bmp|Jpeg File (*.jpg,*.JPG)|*.jpg";
  OpenDialog.FileName.clear();
  if (!OpenDialog.Execute() || OpenDialog.FileName.isEmpty()) return;
  const QString path = OpenDialog.FileName;
  const QImage picture = LoadMenuPicture(path);
  // Nothing has been changed at this point, so an unreadable file leaves the menu with the
  // background it had.
  if (picture.isNull()) {
    Inform("Can not load this bitmap file.Please reinstall...");
    return;
  }
  model_.UsePicture(picture, path);
  canvas_->ShowPicture();
}

// --- drags on the canvas --------------------------------------------------------------

bool TKR_Video_DVD_Setup_DVD_Menu_Form::eventFilter(QObject* watched, QEvent* event) {
  // The filter is installed on the title label alone; anything else goes to TForm. True is
  // returned for the mouse events so that the label does not process them a second time.
  if (watched != Label_Title) return TForm::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      Label_TitleMouseDown(static_cast<QMouseEvent*>(event));
      return true;
    case QEvent::MouseMove:
      Label_TitleMouseMove(static_cast<QMouseEvent*>(event));
      return true;
    case QEvent::MouseButtonRelease:
      Label_TitleMouseUp(static_cast<QMouseEvent*>(event));
      return true;
    case QEvent::MouseButtonDblClick:
      Label_TitleDblClick();
      return true;
    default:
      return TForm::eventFilter(watched, event);
  }
}

bool TKR_Video_DVD_Setup_DVD_Menu_Form::StartDrag(CanvasItem item, QWidget* control,
                                                  QMouseEvent* event) {
  // A double click opens a dialog and sets this flag, and the next press on the title, a clip or a
  // chapter is swallowed. False tells the caller that no drag has begun; the model then has none
  // either, so the moves that follow do nothing to the item.
  if (IgnoreMouseDown) {
    IgnoreMouseDown = false;
    return false;
  }
  // A button is lifted above its neighbours so that it stays visible while it crosses them; the
  // title keeps its place in the stack.
  if (item.Kind != CanvasItemKind::Title) control->raise();
  model_.StartDrag(item, event->position().toPoint());
  // The model gets the point inside the control, but the steps are measured on the screen, where
  // the control's own movement does not disturb them.
  LastCursor = ScreenPoint(event);
  return true;
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::ContinueDrag(QMouseEvent* event) {
  // A move can arrive with no drag under way, for instance after a swallowed press.
  if (!model_.Drag()) return;
  const QPoint cursor = ScreenPoint(event);
  // The model receives only the step since the last event: a cursor going from (500,300) to
  // (507,296) passes on (7,-4). LastCursor must follow it, or steps would add up more than once.
  model_.DragBy(cursor - LastCursor, event->position().toPoint());
  LastCursor = cursor;
  // The model holds the new geometry, so just the dragged item is drawn again, not the whole page.
  ShowItem(model_.Drag()->Item);
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::ShowItem(CanvasItem item) {
  // With no default case, the compiler can point out a kind of item that is added later and not
  // handled here.
  switch (item.Kind) {
    case CanvasItemKind::Title:
      canvas_->ShowTitle();
      return;
    case CanvasItemKind::Button:
      canvas_->ShowButton(item.Index);
      return;
    case CanvasItemKind::Chapter:
      canvas_->ShowChapter(item.Index);
      return;
  }
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::FollowCursorShape(QWidget* button, QPoint inside) {
  // The cursor changes at the edges to announce a resize along that axis; elsewhere the hand
  // stands for a click or a move.
  const DragEdge edge = EdgeAt(inside, button->size());
  if (edge == DragEdge::None)
    button->setCursor(Qt::PointingHandCursor);
  else
    button->setCursor(IsVertical(edge) ? Qt::SizeVerCursor : Qt::SizeHorCursor);
}

// --- the title -------------------------------------------------------------------

void TKR_Video_DVD_Setup_DVD_Menu_Form::Label_TitleMouseDown(QMouseEvent* event) {
  // There is only one title, so its index is 0 by convention; the move and release handlers must
  // use the same pair to match this drag.
  StartDrag({CanvasItemKind::Title, 0}, Label_Title, event);
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::Label_TitleMouseMove(QMouseEvent* event) {
  if (model_.Dragging({CanvasItemKind::Title, 0})) ContinueDrag(event);
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::Label_TitleMouseUp(QMouseEvent*) {
  // The model decides where the title comes to rest, and the label is then drawn from the model,
  // whether or not a drag was under way.
  model_.Drop({CanvasItemKind::Title, 0});
  canvas_->ShowTitle();
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::Label_TitleDblClick() {
  auto* dialog = KR_Video_DVD_Text_Property_Form;
  // The dialog starts from the model's font and text, not from the label, since the model is what
  // gets written to the menu files.
  dialog->SetTextFont(model_.Main.Title.Font, model_.Main.Title.Text);
  if (dialog->ShowModal() == mrOk) {
    TFont font;
    QString text;
    dialog->GetTextFont(font, text);
    model_.SetTitle(text, font);
    canvas_->ShowTitle();
  }
  // Set after Cancel as well as OK, since the double click has happened in both cases.
  IgnoreMouseDown = true;
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::suiComboBox_LanguageChange() {
  // A new language changes neither text nor font; only the title's width is worked out again.
  model_.FitTitleWidth();
  canvas_->ShowTitle();
}

// --- the clip buttons ----------------------------------------------------------------

void TKR_Video_DVD_Setup_DVD_Menu_Form::ClipButtonClick(TKR_MovieImage* button) {
  // A second click on the selected clip changes nothing. Null is let through so that the deletion
  // of the last clip can reset CurrentClipIndex to -1.
  if (button != nullptr && button == ::OldMovieImage) return;
  // Uses the earlier clip, so the global must be null by now if that clip has been removed;
  // suiImageButton_DeleteVOBClick() sees to it.
  if (::OldMovieImage != nullptr) ::OldMovieImage->SetSelected(false);
  ::OldMovieImage = button;
  if (button == nullptr) {
    CurrentClipIndex = -1;
    return;
  }
  button->SetSelected(true);
  CurrentClipIndex = button->ListIndex;
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::ClipButtonMouseDown(TKR_MovieImage* button,
                                                            QMouseEvent* event) {
  // The index, not the widget, identifies the dragged item, so ListIndex has to match the button's
  // position in the model.
  StartDrag({CanvasItemKind::Button, button->ListIndex}, button, event);
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::ClipButtonMouseMove(TKR_MovieImage* button,
                                                            QMouseEvent* event) {
  // Without a drag of this very button, a move is only a hover and changes the cursor shape.
  if (model_.Dragging({CanvasItemKind::Button, button->ListIndex}))
    ContinueDrag(event);
  else
    FollowCursorShape(button, event->position().toPoint());
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::ClipButtonMouseUp(TKR_MovieImage* button, QMouseEvent*) {
  // Drop() yields nothing when this button was not being dragged, so a release after a swallowed
  // press is ignored.
  if (const auto dropped = model_.Drop({CanvasItemKind::Button, button->ListIndex}))
    canvas_->ShowButton(dropped->Index);
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::ClipButtonDblClick(TKR_MovieImage* button) {
  const int index = button->ListIndex;
  auto* dialog = KR_Video_DVD_Clip_Property_Form;
  if (!dialog->OpenPreview(index)) return;
  // A copy, so the values stay valid while the modal dialog runs its own event loop. at() throws
  // on an index that has no button instead of reading past the end.
  const MenuButton shown = model_.Main.Buttons.at(static_cast<size_t>(index));
  dialog->SetTextFont(shown.CaptionFont, shown.Caption);
  dialog->ShowFontControls(true);
  if (dialog->ShowModal() == mrOk) {
    repaint();
    TFont font = shown.CaptionFont;
    QString text;
    dialog->GetTextFont(font, text);
    // The caption is stored before the frame is fetched, so it takes effect even if the snapshot
    // below fails and the button keeps its old picture.
    model_.SetCaption(index, text, font);
    canvas_->ShowButton(index);
    // The picture comes from the preview graph, so it has to be saved before ClosePreview() is
    // called.
    if (GRAPH != nullptr) {
      const QImage frame = SaveFrame(*GRAPH, SnapshotFolder() + "t-1.bmp");
      if (frame.isNull()) {
        dialog->ClosePreview();
        return;
      }
      model_.SetButtonFrame(index, frame);
      canvas_->ShowButton(index);
    }
    dialog->ClosePreview();
  }
  IgnoreMouseDown = true;
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::PlaceClipButtons(const std::vector<QPoint>& points) {
  model_.PlaceButtons(points);
  canvas_->ShowButtons();
}

// An empty list stands for the default grid, as there are no background points to follow.
void TKR_Video_DVD_Setup_DVD_Menu_Form::PlaceClipButtonsDefault() { PlaceClipButtons({}); }

// --- the chapter pages -------------------------------------------------------------------

void TKR_Video_DVD_Setup_DVD_Menu_Form::TimerTimer() {
  // Works as a one-shot: the build pumps messages, so a timer left running could tick again in the
  // middle of it. building_ also keeps out a tick during a build by hand.
  Timer->SetEnabled(false);
  if (MyMovieImage.Empty() || building_ || !Shown) return;
  EnterBusyState();
  BuildChapterMenus();
  LeaveBusyState();
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::EnterBusyState() {
  building_ = true;
  // First everything off, then the exceptions on. The canvas and the progress panel stay live, and
  // so does Exit, because closing the window is the way to break off the build.
  EnableControlTree(false, this);
  EnableControlTree(true, suiImagePanel_Preview);
  EnableControlTree(true, Panel_Progress);
  suiImageButton_Exit->setEnabled(true);
  suiProgressBar1->setValue(0);
  Panel_Progress->show();
  Panel_Progress->raise();
  // Painted at once, since the build starts on this thread right after and the panel might
  // otherwise appear late.
  repaint();
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::LeaveBusyState() {
  Panel_Progress->hide();
  EnableControlTree(true, this);
  building_ = false;
}

std::vector<double> TKR_Video_DVD_Setup_DVD_Menu_Form::ChapterTimesOf(int clip) const {
  const TKR_MovieImage* c = MyMovieImage[clip];
  // An empty slot still gets a page, with a single chapter at 0.
  if (c == nullptr) return {0.0};
  return AutoChapterTimes(c->StartTime, c->EndTime, c->Seekable, ChapterInterval);
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::BuildChapterMenus() {
  const int pages = MyMovieImage.Count();
  // One page per clip slot, so that page n and clip n belong together throughout.
  model_.SetPageCount(pages);
  ChapterTotal = ChapterDone = 0;
  std::vector<int> counts;
  for (int i = 0; i < pages; ++i) {
    // The counts are summed before the first page is built, because the progress bar needs the
    // total from the start: 5, 1 and 12 chapters make 18.
    counts.push_back(static_cast<int>(ChapterTimesOf(i).size()));
    ChapterTotal += counts.back();
  }
  for (int page = 0; page < pages; ++page) {
    // Old chapters are cleared on each page even after the window has closed; only the building of
    // new ones stops.
    model_.ClearChapterPage(page);
    canvas_->ShowPage();
    // A window closed meanwhile ends the build; its pages go with the next set-up.
    if (Shown) BuildChapterPage(page, counts[static_cast<size_t>(page)]);
  }
  suiImageButton_PreviousChapter->setEnabled(true);
  suiImageButton_NextChapter->setEnabled(true);
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::BuildChapterPage(int Page, int Count) {
  std::vector<double> times = ChapterTimesOf(Page);
  // The list is cut to Count but never lengthened: 12 times with a Count of 5 leave 5, and a
  // negative Count leaves none.
  times.resize(std::min(times.size(), static_cast<size_t>(std::max(Count, 0))));
  model_.BuildChapterPage(Page, times);
  // The page is shown with its buttons before the slow grabbing, which then fills in the pictures
  // one at a time.
  canvas_->ShowPage();
  GrabChapterFrames(Page);
}

QImage TKR_Video_DVD_Setup_DVD_Menu_Form::WaitForChapterFrame(GraphGroup& graph,
                                                              std::uint64_t before,
                                                              const QString& path) {
  // Up to a second for the graph to run, then up to 800 ms more for a
  // frame that came after the seek; a frame grabbed before it would be
  // the chapter before's.
  QElapsedTimer clock;
  clock.start();
  qint64 runningAt = -1;
  while (Shown) {
    // Notes once when the graph was first seen running; the frame's time limit is counted from
    // then, not from the call.
    if (runningAt < 0 && graph.State == 0) runningAt = clock.elapsed();
    if (runningAt >= 0 && graph.Grabbed().count > before) break;
    // While the graph has not started, the limit is 1000 ms. If it is seen running at 300 ms, the
    // limit becomes 300 + 800 = 1100 ms.
    const qint64 limit = runningAt < 0 ? kRunWaitMilliseconds : runningAt + kFrameWaitMilliseconds;
    // On a time-out the null picture tells GrabChapterFrames() to leave the chapter's picture as
    // it is.
    if (clock.elapsed() >= limit) return QImage();
    // Messages must run here, both for the progress bar to be painted and for a click on Exit to
    // clear Shown and end the loop.
    ProcessMessages();
    QThread::msleep(10);
  }
  return Shown ? SaveFrame(graph, path) : QImage();
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::GrabChapterFrames(int Page) {
  const TKR_MovieImage* clip = MyMovieImage[Page];
  if (clip == nullptr) return;
  const QString snapshot = SnapshotFolder() + "s-chapter.bmp";
  // The number of chapters is read afresh each time: the canvas stays live during the wait, so the
  // user can delete a chapter from the popup menu while the loop is running.
  const auto chapters = [&] { return model_.Chapters[static_cast<size_t>(Page)].Times.size(); };
  // One graph serves all chapters of the page, which saves opening the file each time. The price
  // is that frames of the previous chapter may still be counted, and the before value below deals
  // with that.
  GraphGroup graph;
  graph.GrabVideo = true;
  graph.MuteAudio = true;
  graph.BuildGraph();
  graph.OpenFile(clip->WideFileName);
  graph.SetVideoVisible(false);
  // Zero size and hidden, so that the grabbing does not cover the canvas. The result also starts
  // off last, which stands for the seek result of a clip that cannot seek.
  HRESULT last = graph.SetVideoWindow(ControlHandle(suiImagePanel_Preview), 0, 0, 0, 0);
  graph.SetVideoVisible(false);
  for (size_t j = 0; j < chapters() && Shown; ++j) {
    const double start = std::trunc(model_.Chapters[static_cast<size_t>(Page)].Times[j]);
    // Whole seconds are turned into units of 100 nanoseconds: 90 becomes 900,000,000. Without
    // seeking, the result of the previous graph call decides whether the chapter is tried.
    const HRESULT seek =
        clip->Seekable ? graph.Seek(static_cast<REFERENCE_TIME>(start * kUnitsPerSecond)) : last;
    // Frames counted from here on come from the new position.
    const std::uint64_t before = graph.Grabbed().count;
    const HRESULT run = graph.Run();
    // A chapter that fails keeps its picture and is left out of the progress. For a clip that
    // cannot seek, the failure is carried on in last and rules out the chapters after it too.
    if (FAILED(seek) || FAILED(run)) {
      last = FAILED(run) ? run : seek;
      continue;
    }
    const QImage frame = WaitForChapterFrame(graph, before, snapshot);
    // The count is tested again because the wait may have seen a chapter deleted, and j could now
    // be past the end.
    if (!frame.isNull() && j < chapters()) model_.SetChapterFrame(Page, static_cast<int>(j), frame);
    // The graph is paused between chapters, so it does not play on while the next position is
    // being set.
    last = graph.Pause();
    // The user may be looking at another page; its buttons must not be redrawn with an index meant
    // for this one.
    if (Page == model_.CurrentPage) canvas_->ShowChapter(static_cast<int>(j));
    ++ChapterDone;
    // Whole percent, rounded down: 5 of 8 gives 62. The total covers all pages of an automatic
    // build, or the one page made by hand.
    if (ChapterTotal > 0) suiProgressBar1->setValue(ChapterDone * 100 / ChapterTotal);
  }
  graph.Stop();
  graph.ReleaseGraph();
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::ShowMenuPage(int Page) {
  // The view is redrawn only if the model accepts the page number.
  if (model_.ShowPage(Page)) canvas_->ShowPage();
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::suiImageButton_NextChapterClick() {
  // The selected clip decides which chapter page opens: its ListIndex is the page number. If that
  // page is already shown, nothing is redrawn.
  if (::OldMovieImage != nullptr && model_.CurrentPage != ::OldMovieImage->ListIndex)
    ShowMenuPage(::OldMovieImage->ListIndex);
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::suiImageButton_PreviousChapterClick() {
  // Leads back to the main menu from a chapter page; on the main menu, where the page is -1, it
  // does nothing.
  if (::OldMovieImage != nullptr && model_.CurrentPage >= 0) ShowMenuPage(-1);
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::ChapterButtonMouseDown(TKR_Image* button,
                                                               QMouseEvent* event) {
  // A button that is not on the shown page has no index and starts no drag.
  const int chapter = canvas_->ChapterIndexOf(button);
  if (chapter >= 0) StartDrag({CanvasItemKind::Chapter, chapter}, button, event);
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::ChapterButtonMouseMove(TKR_Image* button,
                                                               QMouseEvent* event) {
  // Whichever chapter button reports the move, a chapter drag under way is continued; the hover
  // cursor is for the time when there is none.
  const std::optional<CanvasDrag>& drag = model_.Drag();
  if (drag && drag->Item.Kind == CanvasItemKind::Chapter)
    ContinueDrag(event);
  else
    FollowCursorShape(button, event->position().toPoint());
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::ChapterButtonMouseUp(TKR_Image* button,
                                                             QMouseEvent* event) {
  // A right click goes through the same drag and drop as a left one, so a press that was swallowed
  // opens no menu either.
  const auto dropped = model_.Drop({CanvasItemKind::Chapter, canvas_->ChapterIndexOf(button)});
  if (!dropped) return;
  canvas_->ShowChapter(dropped->Index);
  if (event->button() == Qt::RightButton) {
    // Stored before the menu opens, since popup() returns at once and DeleteChapter1Click() reads
    // the value later.
    SelectedChapter = dropped->Index;
    PopupMenu->popup(event->globalPosition().toPoint());
  }
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::ChapterButtonDblClick(TKR_Image* button) {
  // Noted before the modal dialog, so that picture and time go to the page on which the double
  // click was made. The page number is also the clip's index for OpenPreview().
  const int page = model_.CurrentPage;
  auto* dialog = KR_Video_DVD_Clip_Property_Form;
  if (page < 0 || !dialog->OpenPreview(page)) return;
  dialog->ShowFontControls(false);
  if (dialog->ShowModal() == mrOk) {
    repaint();
    // Looked up after the dialog has closed, as a button no longer on the shown page gives -1 and
    // is then left alone.
    const int index = canvas_->ChapterIndexOf(button);
    if (GRAPH != nullptr && index >= 0) {
      const QImage frame = SaveFrame(*GRAPH, SnapshotFolder() + "t-1.bmp");
      // Without a readable frame neither the picture nor the start time changes, so the two cannot
      // drift apart.
      if (!frame.isNull()) {
        model_.SetChapterFrame(page, index, frame);
        // The first chapter always starts where the clip does.
        if (index != 0) model_.SetChapterTime(page, index, dialog->ChosenTime);
        canvas_->ShowChapter(index);
      }
    }
    dialog->ClosePreview();
  }
  IgnoreMouseDown = true;
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::DeleteChapter1Click() {
  if (MessageDlg("Delete operation can not get back.\nSure to delete?", TMsgDlgType::mtWarning,
                 mbYes | mbNo) != mrYes)
    return;
  // The model checks the rules and reports the outcome. Both refusals come back as a result to be
  // told to the user, and the canvas is redrawn only after a real deletion.
  switch (model_.DeleteChapter(SelectedChapter)) {
    case ChapterDeletion::FirstChapter:
      Inform("Can not delete the first chapter!");
      return;
    case ChapterDeletion::LastChapter:
      Inform("The menu must has one chapter at least!");
      return;
    case ChapterDeletion::Deleted:
      canvas_->ShowChapters();
      return;
  }
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::CreateChpaterbyManual1Click() {
  const int p = model_.CurrentPage;
  // The main menu has the page number -1 and no chapters to edit.
  if (p < 0 || p >= static_cast<int>(model_.Chapters.size())) return;
  const TKR_MovieImage* clip = MyMovieImage[p];
  // Chapters at chosen times need a seek for each picture, so a clip without it is refused before
  // the editor opens.
  if (clip == nullptr || !clip->Seekable) {
    Inform("Can not create DVD chapter because this clip can't support seek!");
    return;
  }
  auto* editor = KR_Video_DVD_Setup_Chapter_Form;
  editor->InitChapterEditor(p);
  if (editor->ShowModal() != mrOk) return;
  // The count is kept between 1 and the page's maximum. An empty list from the editor gives one
  // chapter at the clip's start in whole seconds: a start of 12.7 gives 12.
  const int count = std::clamp(editor->ChapterCount, 1, kMaxChapterCount);
  std::vector<double> times;
  for (int j = 0; j < count; ++j)
    times.push_back(editor->ChapterCount > 0 ? editor->ChapterTimes[static_cast<size_t>(j)]
                                             : std::trunc(clip->StartTime));
  // The old chapters are replaced only now, after OK, so a cancelled editor leaves the page
  // untouched.
  model_.ReplaceChapters(p, times);
  EnterBusyState();
  // Shows the new buttons before their pictures are grabbed.
  canvas_->ShowPage();
  ChapterDone = 0;
  // The counters cover this page alone, so the bar runs its full length for a page made by hand.
  ChapterTotal = count;
  GrabChapterFrames(p);
  LeaveBusyState();
}
