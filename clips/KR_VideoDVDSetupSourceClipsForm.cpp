/*
 * Runs the form on which the user collects source clips, sets options for them and for the disc,
 * and goes on to the next step. Its state is the list MyMovieImage, the selected clip
 * ::OldMovieImage and CurrentClipIndex; a removal or swap renumbers the clips, then brings the
 * selection and strip back in line. InitSourceClips comes before showing the form: it prepares the
 * list, stores DiscType and binds nextRoute_, which the Next button calls. The menu checkbox may
 * bind another route later. Closing stops the preview and abandons loading; the destructor joins
 * what still runs.
 */
#include "clips/KR_VideoDVDSetupSourceClipsForm.h"

#include "clips/KR_VideoDVDSubtitlePropertyForm.h"
#include "core/Burnpubfunction.h"
#include "core/ClipListRules.h"
#include "core/KR_LoadFileThread.h"
#include "core/Kr_pubfunction.h"
#include "pipeline/HandleMovieThread.h"
#include "pipeline/KR_VideoDVDConvertProcessForm.h"
#include "pipeline/KR_VideoDVDDiscBuilderForm.h"
#include "platform/skin/FormControls.h"
#include "platform/vcl/Application.h"

TKR_Video_DVD_Setup_Source_Clips_Form* KR_Video_DVD_Setup_Source_Clips_Form = nullptr;

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
// The strip shows this many clips, 100 pixels apart. The scroll bar's maximum is the number of
// clips beyond it, so 8 clips give 3 and up to 5 clips give 0.
constexpr int kStripSlots = 5;

// The captions of the information panel: Label_Clipname, Label1 .. Label10.
const char* const kInfoCaptions[] = {
    "Clip name : ",           "Frames Rate : ",      "Audio Play Duration : ",
    "Video Play Duration : ", "Resolution Width : ", "Resolution Height : ",
    "Support Seek : ",        "Audio Channels : ",   "Video Channels : ",
    "Start Point : ",         "End Point : "};

// A plain panel with a background colour of its own.
QWidget* Panel(QWidget* parent, const char* name, const QRect& place, const char* background) {
  auto* panel = Placed(new QWidget(parent), name, place);
  panel->setAttribute(Qt::WA_StyledBackground);
  // The #name selector keeps the colour to the panel itself; a bare rule would pass to its child
  // widgets too.
  panel->setStyleSheet(QString("#%1 { background: %2; }").arg(name, background));
  return panel;
}

QString SubtitleCaption(const TKR_MovieImage* clip) {
  return clip->SubtitleFile.isEmpty() ? "Subtitle : None" : "Subtitle : " + clip->SubtitleFile;
}

}  // namespace

TKR_Video_DVD_Setup_Source_Clips_Form::TKR_Video_DVD_Setup_Source_Clips_Form(QWidget* owner)
    : TForm(owner) {
  setObjectName("KR_Video_DVD_Setup_Source_Clips_Form");
  setWindowTitle("Setup Source Clips");
  SetClientSize(kWidth, kHeight);
  // ConnectHandlers needs the widgets, and the captions below need Panel_Image, so the controls
  // come first. Values set while they are being created reach no handler, because nothing is
  // connected yet.
  CreateControls();
  ConnectHandlers();
  for (int i = 0; i < kStripSlots; ++i) {
    // Each caption sits 83 pixels below the top of its slot's thumbnail: for slot 1 the thumbnail
    // starts at 110 and the caption at 193.
    auto* caption = Placed(new QLabel(Panel_Image), "", QRect(3, 93 + 100 * i, 106, 14));
    caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    caption->setStyleSheet("color: white; background: transparent;");
    ThumbnailCaptions[static_cast<size_t>(i)] = caption;
  }
  ShowClipInfo(-1);
  s_WorkFolderPath = GetWorkingFolder();
  ::OldMovieImage = nullptr;
  Panel_Progress->move(255, 267);
  // Matches the first entry, 10 minutes, in seconds. The combo box took that entry before its
  // handler was connected, so the handler has not set this.
  ChapterInterval = 600;
  ReadDiscSizes();
}

TKR_Video_DVD_Setup_Source_Clips_Form::~TKR_Video_DVD_Setup_Source_Clips_Form() {
  // Probes still running are joined here; their late reports go nowhere.
  Loader.reset();
  retiredLoaders_.clear();
}

void TKR_Video_DVD_Setup_Source_Clips_Form::CreateControls() {
  suiSkinForm1 = new TsuiSkinForm(this, "ClipsForm.png");
  suiSkinForm1->SetCaption("Setup Source Clips");
  CreateStripControls();
  CreatePreviewControls();
  CreateOptionControls();
  CreateInfoPanel();
  suiImageButton_Exit = MakeImageButton(this, "suiImageButton_Exit", "ButtonClose.png",
                                        QRect(kWidth - 36, 7, 20, 20), "Close");
  suiImageButton_Min = MakeImageButton(this, "suiImageButton_Min", "ButtonMin.png",
                                       QRect(kWidth - 62, 7, 20, 20), "Minimize");
  suiImageButton_Min->hide();
  suiImageButton_Burn = MakeImageButton(this, "suiImageButton_Burn", "ButtonNext.png",
                                        QRect(kWidth - 124, kHeight - 58, 100, 40), "Next step");
  // Qt draws later siblings above earlier ones; this panel overlaps the preview controls and has
  // to come after them to be seen while files load.
  Panel_Progress = Panel(this, "Panel_Progress", QRect(255, 267, 260, 64), "#e9f0f8");
  Panel_Progress->setStyleSheet(
      "#Panel_Progress { background: #e9f0f8; border: 1px solid #1d3f6e; border-radius: 4px; }");
  Label13 = MakeLabel(Panel_Progress, "Label13", "Loading file, please waitting...",
                      QRect(12, 8, 236, 18));
  suiProgressBar1 =
      Placed(new TsuiProgressBar(Panel_Progress), "suiProgressBar1", QRect(12, 32, 236, 18));
  Panel_Progress->hide();
  OpenDialog.Title = "Add Clip";
  OpenDialog.AllowMultiSelect = true;
}

void TKR_Video_DVD_Setup_Source_Clips_Form::CreateStripControls() {
  Panel_Image = Panel(this, "Panel_Image", QRect(20, 48, 111, 508), "#24303f");
  suiTrackBar_Image = Placed(new TsuiTrackBar(this), "suiTrackBar_Image", QRect(134, 48, 20, 508));
  suiTrackBar_Image->setOrientation(Qt::Vertical);
  // Puts 0 at the top; a vertical Qt slider otherwise has its minimum at the bottom.
  suiTrackBar_Image->setInvertedAppearance(true);
  suiTrackBar_Image->setRange(0, 0);
  // The table holds the addresses of the member pointers, so the loop can fill each field with the
  // button it makes.
  const std::tuple<TsuiImageButton**, const char*, const char*, int, const char*> buttons[] = {
      {&suiImageButton_Add, "suiImageButton_Add", "ClipAdd.png", 48, "Add video file clip"},
      {&suiImageButton_Delete, "suiImageButton_Delete", "ClipDelete.png", 98,
       "Remove video file clip"},
      {&suiImageButton_Up, "suiImageButton_Up", "ClipUp.png", 148, "Move the clip up"},
      {&suiImageButton_Down, "suiImageButton_Down", "ClipDown.png", 198, "Move the clip down"}};
  for (const auto& [field, name, picture, top, hint] : buttons)
    *field = MakeImageButton(this, name, picture, QRect(162, top, 44, 44), hint);
}

void TKR_Video_DVD_Setup_Source_Clips_Form::CreatePreviewControls() {
  Panel_Preview = Panel(this, "Panel_Preview", QRect(216, 48, 297, 222), "black");
  Image_Logo = Placed(new QLabel(Panel_Preview), "Image_Logo", QRect(0, 0, 297, 222));
  Image_Logo->setScaledContents(true);
  suiTrackBar = Placed(new TsuiGrooveTrackBar(this), "suiTrackBar", QRect(217, 274, 295, 22));
  suiTrackBar->setRange(0, 100);
  const std::tuple<TsuiImageButton**, const char*, const char*, int, const char*> buttons[] = {
      {&suiImageButton_Preview, "suiImageButton_Preview", "PreviewPlay.png", 216, "Preview"},
      {&suiImageButton_Stop, "suiImageButton_Stop", "PreviewStop.png", 256, "Stop"},
      {&suiImageButton_SetBegin, "suiImageButton_SetBegin", "PreviewBegin.png", 310,
       "Set begin point"},
      {&suiImageButton_SetEnd, "suiImageButton_SetEnd", "PreviewEnd.png", 350, "Set end point"},
      {&suiImageButton_SavePic, "suiImageButton_SavePic", "PreviewSnapshot.png", 404, "Snapshot"}};
  for (const auto& [field, name, picture, left, hint] : buttons)
    *field = MakeImageButton(this, name, picture, QRect(left, 302, 36, 36), hint);
}

void TKR_Video_DVD_Setup_Source_Clips_Form::CreateOptionControls() {
  suiRadioGroup = Placed(
      new TsuiRadioGroup(
          "Image Ratio Setting",
          {"1:1  For square pixels", "4:3  For standard TV", "16:9 For wide screen TV"}, this),
      "suiRadioGroup", QRect(216, 352, 210, 88));
  suiCheckBox = Placed(new TsuiCheckBox("Auto add letter box.", this), "suiCheckBox",
                       QRect(440, 356, 200, 20));
  Label11 =
      MakeLabel(this, "Label11", "Add letter box to keep the original", QRect(460, 380, 0, 0));
  Label12 = MakeLabel(this, "Label12", "image scale.", QRect(460, 396, 0, 0));
  suiCheckBox_Chapter = Placed(new TsuiCheckBox("Auto split DVD chapter", this),
                               "suiCheckBox_Chapter", QRect(216, 456, 170, 20));
  Label14 = MakeLabel(this, "Label14", "every ", QRect(390, 459, 0, 0));
  suiComboBox_ChapterInterval =
      Placed(new TsuiComboBox(this), "suiComboBox_ChapterInterval", QRect(428, 455, 110, 22));
  suiComboBox_ChapterInterval->addItems({"10 minutes", "15 minutes", "20 minutes"});
  suiCheckBox1 =
      Placed(new TsuiCheckBox("Add DVD menu.", this), "suiCheckBox1", QRect(216, 484, 170, 20));
  suiCheckBox1->setChecked(true);
  const DiscUsageControls usage =
      MakeDiscUsageControls(this, "suiProgressBar", QPoint(766, 48), 310);
  suiProgressBar = usage.bar;
  Image_Vol = usage.scale;
  Image_SVCD = usage.svcd;
  Image_VCD = usage.vcd;
}

void TKR_Video_DVD_Setup_Source_Clips_Form::CreateInfoPanel() {
  suiImagePanel_Info =
      Placed(new TsuiImagePanel(this), "suiImagePanel_Info", QRect(522, 48, 214, 310));
  suiImagePanel_Info->SetPicture(QPixmap::fromImage(LoadSkinPicture("InfoPanel.png")));
  QLabel** fields[] = {&Label_Clipname, &Label1, &Label2, &Label3, &Label4, &Label5,
                       &Label6,         &Label7, &Label8, &Label9, &Label10};
  // Rows are 21 pixels apart from y 10, so the eleven labels end with the row at 220 and the
  // subtitle line takes 241.
  for (int i = 0; i < 11; ++i) {
    const QByteArray name = i == 0 ? "Label_Clipname" : "Label" + QByteArray::number(i);
    *fields[i] =
        MakeLabel(suiImagePanel_Info, name.constData(), QString(), QRect(10, 10 + 21 * i, 196, 18));
  }
  Label_SubTitle =
      MakeLabel(suiImagePanel_Info, "Label_SubTitle", QString(), QRect(10, 241, 196, 18));
  suiButton_LoadSubtitle = MakeButton(suiImagePanel_Info, "suiButton_LoadSubtitle",
                                      "Setup Subtitle", QRect(10, 270, 110, 26));
}

// The order must match kInfoCaptions and the values in ShowClipInfo: text is joined to labels by
// index alone.
std::array<QLabel*, 11> TKR_Video_DVD_Setup_Source_Clips_Form::InfoLabels() const {
  return {Label_Clipname, Label1, Label2, Label3, Label4, Label5,
          Label6,         Label7, Label8, Label9, Label10};
}

void TKR_Video_DVD_Setup_Source_Clips_Form::ConnectHandlers() {
  const std::pair<QAbstractButton*, void (TKR_Video_DVD_Setup_Source_Clips_Form::*)()> clicks[] = {
      {suiImageButton_Add, &TKR_Video_DVD_Setup_Source_Clips_Form::suiImageButton_AddClick},
      {suiImageButton_Delete, &TKR_Video_DVD_Setup_Source_Clips_Form::suiImageButton_DeleteClick},
      {suiImageButton_Up, &TKR_Video_DVD_Setup_Source_Clips_Form::suiImageButton_UpClick},
      {suiImageButton_Down, &TKR_Video_DVD_Setup_Source_Clips_Form::suiImageButton_DownClick},
      {suiImageButton_Exit, &TKR_Video_DVD_Setup_Source_Clips_Form::suiImageButton_ExitClick},
      {suiImageButton_Min, &TKR_Video_DVD_Setup_Source_Clips_Form::suiImageButton_MinClick},
      {suiImageButton_Preview, &TKR_Video_DVD_Setup_Source_Clips_Form::suiImageButton_PreviewClick},
      {suiImageButton_Stop, &TKR_Video_DVD_Setup_Source_Clips_Form::suiImageButton_StopClick},
      {suiImageButton_SavePic, &TKR_Video_DVD_Setup_Source_Clips_Form::suiImageButton_SavePicClick},
      {suiCheckBox, &TKR_Video_DVD_Setup_Source_Clips_Form::suiCheckBoxClick},
      {suiCheckBox1, &TKR_Video_DVD_Setup_Source_Clips_Form::suiCheckBox1Click},
      {suiCheckBox_Chapter, &TKR_Video_DVD_Setup_Source_Clips_Form::suiCheckBox_ChapterClick},
      {suiButton_LoadSubtitle,
       &TKR_Video_DVD_Setup_Source_Clips_Form::suiButton_LoadSubtitleClick}};
  for (const auto& [button, handler] : clicks)
    connect(button, &QAbstractButton::clicked, this, handler);
  // Both buttons share one handler, which gets the pressed button as its argument to tell them
  // apart.
  for (QAbstractButton* button : {suiImageButton_SetBegin, suiImageButton_SetEnd})
    connect(button, &QAbstractButton::clicked, this,
            [this, button] { suiImageButton_SetBeginClick(button); });
  // The route is looked up at the moment of the click, so BindNext can change it without
  // reconnecting; an empty route makes the click do nothing.
  connect(suiImageButton_Burn, &QAbstractButton::clicked, this, [this] {
    if (nextRoute_) nextRoute_();
  });
  connect(suiTrackBar_Image, &QSlider::valueChanged, this, [this] { suiTrackBar_ImageChange(); });
  connect(suiComboBox_ChapterInterval, &QComboBox::currentIndexChanged, this,
          [this] { suiComboBox_ChapterIntervalChange(); });
  suiRadioGroup->OnClick = [this] { suiRadioGroupClick(); };
  suiTrackBar->OnMouseDown = [this] { suiTrackBarMouseDown(); };
  suiTrackBar->OnMouseUp = [this] { suiTrackBarMouseUp(); };
}

// --- set-up ---------------------------------------------------------------

bool TKR_Video_DVD_Setup_Source_Clips_Form::InitSourceClips(bool authorMode, int discType) {
  // Authoring keeps the clips already in the list, other modes start empty. Both calls also bind a
  // Next route, so they must come before the cases below, which may replace it.
  if (authorMode)
    KeepClipsForAuthoring();
  else
    ResetClipList();
  ShowDvdOnlyControls(authorMode && discType == 1);
  Image_Logo->show();
  DiscType = discType;
  Image_VCD->hide();
  Image_SVCD->hide();
  Image_Vol->hide();
  switch (discType) {
    case 1:
      if (authorMode) {
        suiCheckBox1->setChecked(true);
        // setChecked does not raise the clicked signal, so the handlers are called by hand. This
        // one also ticks the chapter box and binds Next to the menu designer.
        suiCheckBox1Click();
        suiCheckBox_Chapter->setChecked(true);
        suiCheckBox_ChapterClick();
      }
      break;
    case 2:
    case 3:
      BindNext(authorMode ? &TKR_Video_DVD_Setup_Source_Clips_Form::StartDiscBuilder
                          : &TKR_Video_DVD_Setup_Source_Clips_Form::StartConvert);
      Image_Vol->show();
      (discType == 2 ? Image_SVCD : Image_VCD)->show();
      break;
    default:
      MessageDlg("Convert mode error!", TMsgDlgType::mtError, mbOK);
      return false;
  }
  OpenDialog.FileName.clear();
  return true;
}

void TKR_Video_DVD_Setup_Source_Clips_Form::KeepClipsForAuthoring() {
  for (int i = 0; i < MyMovieImage.Count(); ++i)
    if (TKR_MovieImage* clip = MyMovieImage[i]) AdoptClip(clip, i);
  const int count = MyMovieImage.Count();
  suiTrackBar_Image->setMaximum(count > kStripSlots ? count - kStripSlots : 0);
  // Runs after setMaximum, which can lower the scroll position that the layout reads.
  LayoutClipStrip();
  BindNext(&TKR_Video_DVD_Setup_Source_Clips_Form::GoToMenuDesigner);
}

void TKR_Video_DVD_Setup_Source_Clips_Form::ResetClipList() {
  // The preview is stopped while the selected clip is still in the list; the selection is nulled
  // once the list is cleared.
  suiImageButton_StopClick();
  MyMovieImage.Clear();
  ::OldMovieImage = nullptr;
  for (QLabel* caption : ThumbnailCaptions) caption->clear();
  ShowClipInfo(-1);
  suiProgressBar->setValue(0);
  BindNext(&TKR_Video_DVD_Setup_Source_Clips_Form::suiImageButton_BurnClick);
}

// Takes over a clip that another form may have used: its parent, place, size and mouse handlers
// are set again for the strip, where a click selects it.
void TKR_Video_DVD_Setup_Source_Clips_Form::AdoptClip(TKR_MovieImage* clip, int index) {
  // Qt hides a widget when its parent changes, which is why the method ends with show.
  if (clip->parentWidget() != Panel_Image) clip->setParent(Panel_Image);
  clip->move(5, clip->y());
  clip->OnClick = [this](TKR_MovieImage* c) { SelectClip(c); };
  clip->OnMouseDown = nullptr;
  clip->OnMouseMove = nullptr;
  clip->OnMouseUp = nullptr;
  clip->OnDblClick = nullptr;
  clip->MenuButton = false;
  clip->unsetCursor();
  // The frame is fitted again only after a change of size.
  if (clip->size() != QSize(kThumbnailWidth, kThumbnailHeight)) {
    clip->resize(kThumbnailWidth, kThumbnailHeight);
    FitFrameToThumbnail(clip);
  }
  clip->ListIndex = index;
  clip->show();
}

void TKR_Video_DVD_Setup_Source_Clips_Form::BindNext(
    void (TKR_Video_DVD_Setup_Source_Clips_Form::*route)()) {
  nextRoute_ = [this, route] { (this->*route)(); };
}

void TKR_Video_DVD_Setup_Source_Clips_Form::ShowDvdOnlyControls(bool shown) {
  for (QWidget* control :
       std::initializer_list<QWidget*>{suiCheckBox1, Label_SubTitle, suiButton_LoadSubtitle,
                                       suiCheckBox_Chapter, Label14, suiComboBox_ChapterInterval})
    control->setVisible(shown);
}

void TKR_Video_DVD_Setup_Source_Clips_Form::FormShow() {
  Image_Logo->clear();
  EnableControlTree(true, this);
  suiTrackBar_Image->setEnabled(true);
  Panel_Progress->hide();
  IsOpen = true;
  // With no clip the preview buttons stay enabled: the snapshot button then
  // tells the user to preview a clip first.
  if (MyMovieImage.Empty()) return;
  // The menu designer shares the selection and may leave another (or no)
  // clip selected: the current index names the clip shown here.
  int index = CurrentClipIndex;
  // An index outside the list is replaced by the position of the selected clip, and by 0 if that
  // clip isn't in the list either. The list is known not to be empty here.
  if (index < 0 || index >= MyMovieImage.Count())
    index = std::max(0, MyMovieImage.IndexOf(::OldMovieImage));
  ::OldMovieImage = MyMovieImage[index];
  CurrentClipIndex = index;
  // Sets the mark on every clip, not just the chosen one, because another form may have left its
  // mark elsewhere.
  for (int i = 0; i < MyMovieImage.Count(); ++i)
    if (TKR_MovieImage* clip = MyMovieImage[i]) clip->SetSelected(clip == ::OldMovieImage);
  if (::OldMovieImage != nullptr) Image_Logo->setPixmap(QPixmap::fromImage(::OldMovieImage->Frame));
  ShowClipInfo(CurrentClipIndex);
  SetPreviewButtonsEnabled(false);
}

void TKR_Video_DVD_Setup_Source_Clips_Form::FormClose() {
  // Reached through DoClose, so a Next route that closes the form ends loading and preview as Exit
  // does.
  IsOpen = false;
  AbandonLoading();
  suiImageButton_StopClick();
}

void TKR_Video_DVD_Setup_Source_Clips_Form::DoClose(TCloseAction&) { FormClose(); }

void TKR_Video_DVD_Setup_Source_Clips_Form::SetPreviewButtonsEnabled(bool enabled) {
  suiImageButton_SetBegin->setEnabled(enabled);
  suiImageButton_SetEnd->setEnabled(enabled);
  suiImageButton_SavePic->setEnabled(enabled);
}

// --- the clip strip and the information panel ------------------------------

void TKR_Video_DVD_Setup_Source_Clips_Form::LayoutClipStrip() {
  // All captions are emptied first, since with fewer clips than slots some get no new text.
  for (QLabel* caption : ThumbnailCaptions) caption->clear();
  const int first = suiTrackBar_Image->value();
  for (int i = 0; i < MyMovieImage.Count(); ++i) {
    TKR_MovieImage* clip = MyMovieImage[i];
    if (clip == nullptr) continue;
    const int slot = i - first;
    // Clips aren't hidden, only moved out of sight: those above the window go to -100, and slot 5
    // starts at 510, below the panel's 508 pixels.
    clip->move(5, slot < 0 ? -100 : 10 + 100 * slot);
    if (slot >= 0 && slot < kStripSlots)
      ThumbnailCaptions[static_cast<size_t>(slot)]->setText(clip->ClipName);
  }
}

void TKR_Video_DVD_Setup_Source_Clips_Form::SelectClip(TKR_MovieImage* clip) {
  // A click on the selected clip changes nothing and leaves a running preview alone. Null gets
  // past this test, so callers can use it to clear the preview picture and the panel.
  if (clip != nullptr && clip == ::OldMovieImage) return;
  if (::OldMovieImage != nullptr) ::OldMovieImage->SetSelected(false);
  ::OldMovieImage = clip;
  if (clip != nullptr) {
    clip->SetSelected(true);
    CurrentClipIndex = clip->ListIndex;
    Image_Logo->setPixmap(QPixmap::fromImage(clip->Frame));
  } else {
    CurrentClipIndex = -1;
    Image_Logo->clear();
  }
  suiImageButton_StopClick();
  ShowClipInfo(CurrentClipIndex);
}

void TKR_Video_DVD_Setup_Source_Clips_Form::ShowClipInfo(int index) {
  // An index with no clip, such as -1 for no selection, must come back null here; the panel then
  // shows bare captions and ratio item 1.
  const TKR_MovieImage* clip = MyMovieImage[index];
  if (clip == nullptr) {
    const auto labels = InfoLabels();
    for (size_t i = 0; i < labels.size(); ++i) labels[i]->setText(kInfoCaptions[i]);
    Label_SubTitle->setText("Subtitle : ");
    suiRadioGroup->SetItemIndex(1);
    DrawRangeOnTrackBar(nullptr);
    return;
  }
  // Applies the style sheet first, so that the font measured for the clip name is the one in use.
  ensurePolished();
  const QString values[] = {ClipNameInPanel(clip->ClipName, fontMetrics().averageCharWidth()),
                            QString::number(clip->FrameRate, 'f', 2),
                            SecondsToFrameTimeText(clip->AudioLength),
                            SecondsToFrameTimeText(clip->VideoLength),
                            QString::number(clip->VideoWidth),
                            QString::number(clip->VideoHeight),
                            clip->Seekable ? "Yes" : "No",
                            QString::number(clip->AudioStreams),
                            QString::number(clip->VideoStreams),
                            SecondsToFrameTimeText(clip->StartTime),
                            SecondsToFrameTimeText(clip->EndTime)};
  const auto labels = InfoLabels();
  for (size_t i = 0; i < labels.size(); ++i) labels[i]->setText(kInfoCaptions[i] + values[i]);
  Label_SubTitle->setText(SubtitleCaption(clip));
  DrawRangeOnTrackBar(MyMovieImage[index]);
  // Setting the box from code raises no clicked signal, so suiCheckBoxClick does not write the
  // value back.
  suiCheckBox->setChecked(clip->Letterbox);
  suiRadioGroup->SetItemIndex(clip->AspectIndex);
}

// --- adding, deleting and ordering -----------------------------------------

void TKR_Video_DVD_Setup_Source_Clips_Form::RenumberClips() {
  // ListIndex must equal the position in the list, because SelectClip copies it to
  // CurrentClipIndex; so this runs after a removal or swap and before the next selection.
  for (int i = 0; i < MyMovieImage.Count(); ++i)
    if (TKR_MovieImage* clip = MyMovieImage[i]) clip->ListIndex = i;
}

QString TKR_Video_DVD_Setup_Source_Clips_Form::MakeUniqueClipName(int index) const {
  const TKR_MovieImage* clip = MyMovieImage[index];
  if (clip == nullptr) return QString();
  QStringList earlier;
  // Only clips before this one are compared, by OutputName, so names have to be given in list
  // order: a clip must have its OutputName before a later one is checked.
  for (int j = 0; j < index; ++j)
    if (const TKR_MovieImage* other = MyMovieImage[j]) earlier << other->OutputName;
  return UniqueClipName(clip->ClipName, earlier);
}

void TKR_Video_DVD_Setup_Source_Clips_Form::suiImageButton_DeleteClick() {
  const int count = MyMovieImage.Count();
  if (count == 0 || ::OldMovieImage == nullptr) return;
  // Uses the count after the removal: with 7 clips, 6 remain and the maximum becomes 1.
  suiTrackBar_Image->setMaximum(count - 1 > kStripSlots ? count - 1 - kStripSlots : 0);
  suiImageButton_StopClick();
  CurrentClipIndex = std::clamp(CurrentClipIndex, 0, count - 1);
  MyMovieImage.RemoveAt(CurrentClipIndex);
  RenumberClips();
  ::OldMovieImage = nullptr;
  // The clip that moved into the gap is selected, or the new last one: after removing index 3 of 4
  // clips, index 2. The selection was nulled before, so SelectClip neither touches the removed
  // clip nor returns early.
  if (!MyMovieImage.Empty())
    SelectClip(MyMovieImage[std::min(CurrentClipIndex, MyMovieImage.Count() - 1)]);
  else
    SelectClip(nullptr);
  LayoutClipStrip();
  // Refreshes the usage bar for the shorter list without a warning.
  CheckDiscSize(false);
}

void TKR_Video_DVD_Setup_Source_Clips_Form::SwapWithNeighbour(int offset) {
  const int from = CurrentClipIndex;
  const int to = from + offset;
  // Also covers no selection (-1), the first clip moved up and the last moved down.
  if (from < 0 || to < 0 || from >= MyMovieImage.Count() || to >= MyMovieImage.Count()) return;
  MyMovieImage.Swap(from, to);
  RenumberClips();
  LayoutClipStrip();
  // The moved clip stays selected, so only the index changes; ::OldMovieImage still points to it.
  CurrentClipIndex = to;
  const int position = suiTrackBar_Image->value();
  // Scrolls just far enough to show the moved clip: at position 0, a clip moved to index 5 sets
  // the bar to 1.
  if (position > to)
    suiTrackBar_Image->setValue(to);
  else if (position + kStripSlots - 1 < to)
    suiTrackBar_Image->setValue(to - (kStripSlots - 1));
}

void TKR_Video_DVD_Setup_Source_Clips_Form::suiImageButton_UpClick() { SwapWithNeighbour(-1); }

void TKR_Video_DVD_Setup_Source_Clips_Form::suiImageButton_DownClick() { SwapWithNeighbour(1); }

void TKR_Video_DVD_Setup_Source_Clips_Form::ScrollStripToEnd() {
  const int count = MyMovieImage.Count();
  suiTrackBar_Image->setMaximum(count > kStripSlots ? count - kStripSlots : 0);
  suiTrackBar_Image->setValue(suiTrackBar_Image->maximum());
  // The layout is called directly because setValue raises no signal when the value stays the same,
  // as with five clips or fewer.
  LayoutClipStrip();
}

// --- per-clip settings and options -----------------------------------------

void TKR_Video_DVD_Setup_Source_Clips_Form::suiCheckBoxClick() {
  TKR_MovieImage* clip = ::OldMovieImage;
  if (clip == nullptr) return;
  clip->Letterbox = suiCheckBox->isChecked();
  PlacePreviewWindow();
}

void TKR_Video_DVD_Setup_Source_Clips_Form::suiRadioGroupClick() {
  if (::OldMovieImage != nullptr) ::OldMovieImage->AspectIndex = suiRadioGroup->ItemIndex();
}

void TKR_Video_DVD_Setup_Source_Clips_Form::suiButton_LoadSubtitleClick() {
  TKR_MovieImage* clip = ::OldMovieImage;
  if (clip == nullptr) return;
  // The dialog is skipped when its preparation fails; the caption is refreshed either way.
  if (KR_Video_DVD_Subtitle_Property_Form->InitSubtitleProperty(clip, DiscType))
    KR_Video_DVD_Subtitle_Property_Form->ShowModal();
  Label_SubTitle->setText(SubtitleCaption(clip));
}

void TKR_Video_DVD_Setup_Source_Clips_Form::suiCheckBox1Click() {
  AddDVDMenu = suiCheckBox1->isChecked();
  // Chapters follow the menu option. The box is changed from code, which doesn't run
  // suiCheckBox_ChapterClick, so the interval list is enabled or disabled here as well.
  suiCheckBox_Chapter->setChecked(AddDVDMenu);
  suiCheckBox_Chapter->setEnabled(AddDVDMenu);
  suiComboBox_ChapterInterval->setEnabled(AddDVDMenu);
  WriteAddDVDMenu(AddDVDMenu);
  // Without a menu, Next skips the menu designer and goes straight to the disc builder.
  BindNext(AddDVDMenu ? &TKR_Video_DVD_Setup_Source_Clips_Form::GoToMenuDesigner
                      : &TKR_Video_DVD_Setup_Source_Clips_Form::StartDiscBuilder);
}

void TKR_Video_DVD_Setup_Source_Clips_Form::suiCheckBox_ChapterClick() {
  suiComboBox_ChapterInterval->setEnabled(suiCheckBox_Chapter->isChecked());
}

void TKR_Video_DVD_Setup_Source_Clips_Form::suiComboBox_ChapterIntervalChange() {
  ChapterInterval = ChapterIntervalFor(suiComboBox_ChapterInterval->currentIndex());
}

// Updates the usage bar and returns false only when the clips don't fit and warn is true. With
// warn false the result is true even for an overfull disc, so it can't serve as a test.
bool TKR_Video_DVD_Setup_Source_Clips_Form::CheckDiscSize(bool warn) {
  std::vector<double> lengths;
  // The longer of the two streams counts: 58 seconds of video with 60 of audio takes 60.
  for (int i = 0; i < MyMovieImage.Count(); ++i)
    if (const TKR_MovieImage* clip = MyMovieImage[i])
      lengths.push_back(std::max(clip->AudioLength, clip->VideoLength));
  // Both tables are indexed by the type, so it is held to 0 to 3.
  const int type = std::clamp(DiscType, 0, 3);
  const DiscUsage usage = MeasureDiscUsage(lengths, i_SizePerMin[type], i_FileSize[type]);
  // A share below 0 (a size per minute below 0) is shown at the bar's start:
  // a Qt bar would ignore a value outside its range and keep the last one.
  suiProgressBar->setValue(std::clamp(usage.percent, 0, 100));
  if (usage.fits || !warn) return true;
  MessageDlg("Exceeding the disc media limite size, can not burn to one disc!",
             TMsgDlgType::mtWarning, mbOK);
  return false;
}

// --- Next and Exit ----------------------------------------------------------

void TKR_Video_DVD_Setup_Source_Clips_Form::GoToMenuDesigner() {
  suiImageButton_StopClick();
  // Set before Close so that it is in place when the form's caller goes on.
  StepResult = kStepToMenuDesigner;
  Close();
}

void TKR_Video_DVD_Setup_Source_Clips_Form::StartDiscBuilder() {
  // ShowModal runs an event loop, so a second call could arrive before the first returns;
  // builderBusy_ turns it away. The convert routes use flags of their own.
  if (builderBusy_) return;
  RouteGuard guard(builderBusy_);
  auto* builder = KR_Video_DVD_Disc_Builder_Form;
  if (!builder->InitDiscBuilder(DiscType)) {
    MessageDlg("Can not initialize burning system!", TMsgDlgType::mtInformation, mbOK);
    return;
  }
  // Only reached when the builder is ready, so a failed start leaves a running preview alone.
  suiImageButton_StopClick();
  builder->MenuLanguage = g_i_LanguageIndex;
  builder->AddMenu = false;  // a disc built from the clip list has no menu
  builder->ShowModal();
}

void TKR_Video_DVD_Setup_Source_Clips_Form::StartConvert() {
  if (convertBusy_) return;
  RouteGuard guard(convertBusy_);
  auto* convert = KR_Video_DVD_Convert_Process_Form;
  if (!convert->InitConvertProcess(false, DiscType)) {
    MessageDlg("Can not initialize convert system!", TMsgDlgType::mtInformation, mbOK);
    return;
  }
  suiImageButton_StopClick();
  convert->VobInput = false;
  convert->ShowEngineChoice(true);
  convert->ShowModal();
}

void TKR_Video_DVD_Setup_Source_Clips_Form::suiImageButton_BurnClick() {
  // Like StartConvert, but it also ends a movie thread that is still held and hands the form the
  // working folder. ResetClipList binds it, and for disc type 1 outside authoring it stays bound.
  if (dvdConvertBusy_) return;
  RouteGuard guard(dvdConvertBusy_);
  auto* convert = KR_Video_DVD_Convert_Process_Form;
  if (!convert->InitConvertProcess(false, DiscType)) {
    MessageDlg("Can not start burning method. Please try again.", TMsgDlgType::mtInformation, mbOK);
    return;
  }
  if (handleMovieThread) {
    handleMovieThread.EndHeld();
    Image_Logo->show();
  }
  suiImageButton_StopClick();
  convert->SetWorkingFolder(GetWorkingFolder());
  convert->VobInput = false;
  convert->ShowEngineChoice(true);
  convert->ShowModal();
}

void TKR_Video_DVD_Setup_Source_Clips_Form::suiImageButton_ExitClick() {
  // FormClose repeats these two steps when Close gets there, so AbandonLoading has to bear being
  // called twice.
  IsOpen = false;
  AbandonLoading();
  FailedFiles.clear();
  StepResult = kStepExit;
  ::OldMovieImage = nullptr;
  Close();
}

void TKR_Video_DVD_Setup_Source_Clips_Form::suiImageButton_MinClick() { MinimizeApplication(); }
