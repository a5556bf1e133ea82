#include "menu/KR_VideoDVDSetupDVDMenuForm.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <cmath>

#include "core/Burnpubfunction.h"
#include "core/KR_GraphGroupClass.h"
#include "core/KR_LoadFileThread.h"
#include "core/Kr_pubfunction.h"
#include "core/PreviewGraph.h"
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
constexpr double kMegabytesPerSecond = 0.5;
constexpr float kDvdMegabytes = 4300;

void Inform(const QString& text) { MessageDlg(text, TMsgDlgType::mtInformation, mbOK); }

}  // namespace

TKR_Video_DVD_Setup_DVD_Menu_Form::TKR_Video_DVD_Setup_DVD_Menu_Form(QWidget* owner)
    : TForm(owner) {
  setObjectName("KR_Video_DVD_Setup_DVD_Menu_Form");
  setWindowTitle("Setup DVD Menu");
  SetClientSize(kWidth, kHeight);
  CreateControls();
  ConnectHandlers();
  // The back button's strip at the bottom of the canvas stays clear of the
  // buttons and the title.
  backArt_ = LoadBackButtonArt(ProgramFolderPath() + "BMP/");
  BackPngHeight = backArt_.Shape.height();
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
  pageStore_ = new QWidget(this);
  pageStore_->hide();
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
  suiImagePanel_Preview->setAttribute(Qt::WA_StyledBackground);
  suiImagePanel_Preview->setStyleSheet("#suiImagePanel_Preview { background: black; }");
  Image = Placed(new QLabel(suiImagePanel_Preview), "Image", QRect(0, 0, 468, 352));
  Image->setScaledContents(true);
  Label_Title =
      Placed(new QLabel("My Title", suiImagePanel_Preview), "Label_Title", QRect(112, 24, 0, 0));
  Label_Title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label_Title->setAttribute(Qt::WA_TranslucentBackground);
  QFont font("Liberation Sans");
  font.setPointSize(14);
  font.setBold(true);
  ApplyFont(Label_Title, TFont{font, Qt::white});
  Label_Title->adjustSize();
  Label_Title->setCursor(Qt::SizeAllCursor);
  Label_Title->installEventFilter(this);
  Label_BackGround = MakeLabel(this, "Label_BackGround", "", QRect(216, 470, 300, 16));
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
  Panel_Progress->hide();
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::ConnectHandlers() {
  using Self = TKR_Video_DVD_Setup_DVD_Menu_Form;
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
  connect(suiComboBox_Language, &QComboBox::currentIndexChanged, this,
          [this] { suiComboBox_LanguageChange(); });
  connect(CreateChpaterbyManual1, &QAction::triggered, this, &Self::CreateChpaterbyManual1Click);
  connect(DeleteChapter1, &QAction::triggered, this, &Self::DeleteChapter1Click);
  Timer->OnTimer = [this] { TimerTimer(); };
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::FormCreate() {
  const QSignalBlocker quiet(suiComboBox_Language);
  suiComboBox_Language->clear();
  suiComboBox_Language->addItems(RegionLanguage);
  suiComboBox_Language->setCurrentIndex(g_i_LanguageIndex);
}

// --- set-up -----------------------------------------------------------------

QLabel* TKR_Video_DVD_Setup_DVD_Menu_Form::NewCaption(const QString& text) {
  auto* caption = new QLabel(text, suiImagePanel_Preview);
  caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  caption->setAttribute(Qt::WA_TranslucentBackground);
  QFont font("Liberation Sans");
  font.setPointSize(10);
  font.setBold(true);
  ApplyCaptionFont(caption, TFont{font, Qt::white});
  caption->show();
  return caption;
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::ApplyCaptionFont(QLabel* caption, const TFont& font) {
  ApplyFont(caption, font);
  caption->adjustSize();
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::FreeCaptions() {
  for (QLabel* caption : ButtonCaption) delete caption;
  ButtonCaption.clear();
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::WireClipButton(TKR_MovieImage* clip) {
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

bool TKR_Video_DVD_Setup_DVD_Menu_Form::InitMenu(bool WithClipList) {
  suiImageButton_AddVOB->setVisible(!WithClipList);
  suiImageButton_DeleteVOB->setVisible(!WithClipList);
  FreeCaptions();
  suiImageButton_Next->disconnect(this);
  suiImageButton_Back->disconnect(this);
  if (WithClipList) {
    SetDefaultButton(suiImageButton_Next);
    for (int i = 0; i < MyMovieImage.Count(); ++i) {
      TKR_MovieImage* clip = MyMovieImage[i];
      if (clip == nullptr) continue;
      WireClipButton(clip);
      clip->ListIndex = i;
      ButtonCaption.push_back(NewCaption(QFileInfo(clip->ClipName).completeBaseName()));
    }
    SetButtonModalResult(this, suiImageButton_Back, kMenuResultBack);
    connect(suiImageButton_Next, &QAbstractButton::clicked, this, [this] { NextToBurnClick(); });
    // Without a gallery the clips would keep their places in the clip list.
    if (BackgroundCount > 0)
      PlaceClipButtons(MyMovieImage.Count(), MyBackground[0].Points);
    else
      PlaceClipButtonsDefault();
  } else {
    SetDefaultButton(suiImageButton_AddVOB);
    AbandonLoading();
    MyMovieImage.Clear();
    ::OldMovieImage = nullptr;
    connect(suiImageButton_Back, &QAbstractButton::clicked, this, [this] { BackCloseClick(); });
    connect(suiImageButton_Next, &QAbstractButton::clicked, this, [this] { NextToConvertClick(); });
    suiProgressBar->setValue(0);
  }
  for (int page = 0; page < static_cast<int>(MyDVDChapter.size()); ++page) ClearChapterPage(page);
  if (BackgroundCount > 0) {
    Label_BackGround->clear();
    ApplyBackground(0);
  }
  MyDVDChapter.clear();
  suiImageButton_PreviousChapter->setEnabled(false);
  suiImageButton_NextChapter->setEnabled(false);
  // A worker left from an earlier run is asked to end, not waited for.
  handleMovieThread.EndHeld();
  {
    const QSignalBlocker quiet(suiComboBox_Language);
    suiComboBox_Language->setCurrentIndex(g_i_LanguageIndex);
  }
  CurrentPage = -1;
  ShowMenuPage(-1);
  Label_Title->setText("My Title");
  return true;
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::FormShow() {
  Shown = true;
  EnableControls();
  Panel_Progress->hide();
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::EnableControls() {
  EnableControlTree(true, this);
  suiImageButton_PreviousChapter->setEnabled(!MyDVDChapter.empty());
  suiImageButton_NextChapter->setEnabled(!MyDVDChapter.empty());
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::FormClose() {
  Shown = false;
  // Pages are built for a window that is shown: a tick still due goes.
  Timer->SetEnabled(false);
  AbandonLoading();
  suiImageButton_StopClick();
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::DoClose(TCloseAction&) { FormClose(); }

void TKR_Video_DVD_Setup_DVD_Menu_Form::keyPressEvent(QKeyEvent* event) {
  // The window's default button takes Return.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      defaultButton_ != nullptr && defaultButton_->isVisible() && defaultButton_->isEnabled()) {
    event->accept();
    defaultButton_->click();
    return;
  }
  TForm::keyPressEvent(event);
}

// --- Next -----------------------------------------------------------------------

void TKR_Video_DVD_Setup_DVD_Menu_Form::NextToBurnClick() {
  if (routeBusy_) return;
  RouteGuard guard(routeBusy_);
  auto* builder = KR_Video_DVD_Disc_Builder_Form;
  if (!builder->InitDiscBuilder(0)) {
    Inform("Can not initialize burning system!");
    return;
  }
  suiImageButton_StopClick();
  WriteMenuBackground();
  WriteMenuSubpictures();
  if (!MyDVDChapter.empty()) {
    WriteChapterBackgrounds();
    WriteChapterSubpictures();
  }
  builder->MenuLanguage = suiComboBox_Language->currentIndex();
  builder->ShowModal();
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::NextToConvertClick() {
  if (routeBusy_) return;
  RouteGuard guard(routeBusy_);
  auto* convert = KR_Video_DVD_Convert_Process_Form;
  if (!convert->InitConvertProcess(true, 0)) {
    Inform("Can not initialize convert system!");
    return;
  }
  suiImageButton_StopClick();
  WriteMenuBackground();
  WriteMenuSubpictures();
  convert->VobInput = true;
  convert->MenuLanguage = suiComboBox_Language->currentIndex();
  convert->ShowEngineChoice(false);
  convert->ShowModal();
}

// --- preview ------------------------------------------------------------------

void TKR_Video_DVD_Setup_DVD_Menu_Form::suiImageButton_PreviewClick() {
  TKR_MovieImage* clip = ::OldMovieImage;
  if (clip == nullptr || !FileExists(clip->FileName.toStdString())) return;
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
  graph->SetNotifyWindow(Handle(), WM_GRAPH_NOTIFY, 0);
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::suiImageButton_StopClick() { FreePreviewGraph(); }

// --- the VOB list -------------------------------------------------------------

void TKR_Video_DVD_Setup_DVD_Menu_Form::suiImageButton_AddVOBClick() {
  if (LoadThread != nullptr) return;
  OpenDialog.Filter = "VOB File (*.vob,*.VOB)|*.vob";
  if (!OpenDialog.Execute()) return;
  const int slot = MyMovieImage.AppendEmpty();
  EnableControlTree(false, this);
  LoadThread =
      std::make_unique<TKR_LoadFile>(false, OpenDialog.FileName, slot, ++loadToken_, Handle());
  OpenDialog.FileName.clear();
}

bool TKR_Video_DVD_Setup_DVD_Menu_Form::IsCurrentReport(const TMessage& message) const {
  return Shown && LoadThread != nullptr && message.LParam == loadToken_ &&
         static_cast<int>(message.WParam) == LoadThread->Index;
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::TakeLoadResult(TMessage& message, bool withClip) {
  std::unique_ptr<MovieClipData> data = withClip ? LoadThread->TakeClip() : nullptr;
  if (data != nullptr) {
    if (data->Frame.isNull()) data->Frame = LoadBitmapFile(ProgramFolderPath() + "BMP/VideoP.bmp");
    auto clip = std::make_unique<TKR_MovieImage>(suiImagePanel_Preview, std::move(*data));
    FitFrameToThumbnail(clip.get());
    MyMovieImage.Set(static_cast<int>(message.WParam), std::move(clip));
  }
  AddLoadedVOB();
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::AddLoadedVOB() {
  LoadThread.reset();
  EnableControls();
  const int last = MyMovieImage.Count() - 1;
  TKR_MovieImage* clip = MyMovieImage[last];
  if (clip == nullptr) {
    MyMovieImage.RemoveAt(last);
    MessageDlg("Can not load this file", TMsgDlgType::mtWarning, mbOK);
    return;
  }
  WireClipButton(clip);
  clip->ListIndex = last;
  clip->OutputName = clip->ClipName;
  ButtonCaption.push_back(NewCaption(clip->ClipName.left(clip->ClipName.size() - 4)));
  if (::OldMovieImage == nullptr) ClipButtonClick(MyMovieImage[0]);
  LayOutVobButtons();
  CheckDVDSize(true);
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::AbandonLoading() {
  if (LoadThread == nullptr) return;
  // The probe ends without a report and is joined once it has; its slot
  // goes, so no empty slot is left behind.
  LoadThread->RequestEnd();
  const int slot = LoadThread->Index;
  retiredLoaders_.push_back(std::move(LoadThread));
  if (slot >= 0 && slot < MyMovieImage.Count() && MyMovieImage[slot] == nullptr)
    MyMovieImage.RemoveAt(slot);
  EnableControls();
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::LayOutVobButtons() {
  if (BackgroundIndex < 0 || BackgroundIndex >= static_cast<int>(MyBackground.size()))
    PlaceClipButtonsDefault();
  else
    PlaceClipButtons(MyMovieImage.Count(),
                     MyBackground[static_cast<size_t>(BackgroundIndex)].Points);
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::suiImageButton_DeleteVOBClick() {
  if (MyMovieImage.Empty() || ::OldMovieImage == nullptr) return;
  suiImageButton_StopClick();
  const int index = std::clamp(CurrentClipIndex, 0, MyMovieImage.Count() - 1);
  MyMovieImage.RemoveAt(index);
  delete ButtonCaption[static_cast<size_t>(index)];
  ButtonCaption.erase(ButtonCaption.begin() + index);
  for (int i = 0; i < MyMovieImage.Count(); ++i)
    if (TKR_MovieImage* clip = MyMovieImage[i]) clip->ListIndex = i;
  ::OldMovieImage = nullptr;
  if (!MyMovieImage.Empty())
    ClipButtonClick(MyMovieImage[std::min(index, MyMovieImage.Count() - 1)]);
  else
    ClipButtonClick(nullptr);
  LayOutVobButtons();
  CheckDVDSize(false);
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::CheckDVDSize(bool Quiet) {
  double seconds = 0;
  for (int i = 0; i < MyMovieImage.Count(); ++i)
    if (const TKR_MovieImage* clip = MyMovieImage[i])
      seconds = std::trunc(seconds + std::max(clip->AudioLength, clip->VideoLength));
  const float megabytes = static_cast<float>(seconds * kMegabytesPerSecond);
  if (megabytes > kDvdMegabytes) {
    if (!Quiet) Inform("Exceeding the DVD media limite size, can not burn to one disc!");
    suiProgressBar->setValue(100);
  } else {
    suiProgressBar->setValue(static_cast<int>(megabytes / 43));
  }
}

// --- messages -------------------------------------------------------------------

void TKR_Video_DVD_Setup_DVD_Menu_Form::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case WM_GRAPH_POSITION:
      if (GRAPH != nullptr && message.WParam == 0 && GRAPH->Percent == 100)
        suiImageButton_StopClick();
      return;
    case WM_LOADFILE_FAILED:
    case WM_LOADFILE_NO_SNAPSHOT:
    case WM_LOADFILE_DONE:
      if (IsCurrentReport(message)) TakeLoadResult(message, message.Msg != WM_LOADFILE_FAILED);
      std::erase_if(retiredLoaders_,
                    [](const std::unique_ptr<TKR_LoadFile>& loader) { return loader->Finished(); });
      return;
    default:
      TForm::Dispatch(message);
  }
}
