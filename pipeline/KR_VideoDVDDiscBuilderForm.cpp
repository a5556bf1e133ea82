#include "pipeline/KR_VideoDVDDiscBuilderForm.h"

#include <QDir>

#include "core/Burnpubfunction.h"
#include "core/DiscFiles.h"
#include "core/Kr_pubfunction.h"
#include "core/fsChooseFolder.h"
#include "pipeline/ClipEncoding.h"
#include "pipeline/DiscBuilderRules.h"
#include "pipeline/HandleMovieThread.h"
#include "pipeline/MenuStills.h"
#include "platform/skin/FormControls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Numeric.h"

TKR_Video_DVD_Disc_Builder_Form* KR_Video_DVD_Disc_Builder_Form = nullptr;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 550;

}  // namespace

TKR_Video_DVD_Disc_Builder_Form::TKR_Video_DVD_Disc_Builder_Form(QWidget* owner)
    : TForm(owner), Encoder(&LinkedEncoder()), FreeMegabytes(FreeMegabytesFor) {
  setObjectName("KR_Video_DVD_Disc_Builder_Form");
  setWindowTitle("Video DVD Disc Builder");
  SetClientSize(kWidth, kHeight);
  CreateControls();
  CreateBurners();
  ConnectHandlers();
  // Floating-point exceptions stay masked on this platform; nothing to do.
}

TKR_Video_DVD_Disc_Builder_Form::~TKR_Video_DVD_Disc_Builder_Form() {
  // Jobs still running are ended and joined; their late reports go nowhere.
  StopJobs();
  endingSubtitleJobs_.clear();
}

void TKR_Video_DVD_Disc_Builder_Form::CreateControls() {
  suiSkinForm1 = new TsuiSkinForm(this, "BuilderForm.png");
  suiSkinForm1->SetCaption("Video DVD Disc Builder");
  suiImageButton1 = MakeImageButton(this, "suiImageButton1", "ButtonClose.png",
                                    QRect(kWidth - 36, 7, 20, 20), "Close");

  suiGroupBox2 =
      Placed(new TsuiGroupBox("Working Folder", this), "suiGroupBox2", QRect(20, 44, 600, 80));
  Label1 = MakeLabel(suiGroupBox2, "Label1", "Free Space must > 5 GB", QRect(12, 20, 0, 0));
  suiEdit_WorkingFolder =
      Placed(new TsuiEdit(suiGroupBox2), "suiEdit_WorkingFolder", QRect(12, 42, 460, 24));
  suiEdit_WorkingFolder->setReadOnly(true);
  suiImageButton_Browse = MakeImageButton(suiGroupBox2, "suiImageButton_Browse", "ButtonBrowse.png",
                                          QRect(486, 36, 100, 36), "Browse");
  suiImageButton_Check = MakeButton(suiGroupBox2, "suiImageButton_Check", "C", QRect(0, 0, 0, 0));
  suiImageButton_Check->hide();

  suiGroupBox3 =
      Placed(new TsuiGroupBox("Output Setup", this), "suiGroupBox3", QRect(20, 132, 140, 108));
  Label4 = Placed(new TsuiCheckBox("PAL", suiGroupBox3), "Label4", QRect(16, 32, 100, 22));
  Label4->setChecked(true);
  Label5 = Placed(new TsuiCheckBox("NTSC", suiGroupBox3), "Label5", QRect(16, 64, 100, 22));

  suiGroupBox4 =
      Placed(new TsuiGroupBox("Burner Device", this), "suiGroupBox4", QRect(170, 132, 450, 108));
  Label6 = MakeLabel(suiGroupBox4, "Label6", "Device Name :", QRect(12, 26, 0, 0));
  suiComboBox_Drive =
      Placed(new TsuiComboBox(suiGroupBox4), "suiComboBox_Drive", QRect(120, 22, 316, 24));
  Label7 = MakeLabel(suiGroupBox4, "Label7", "Write Speed :", QRect(12, 54, 0, 0));
  suiComboBox_WriteSpeed =
      Placed(new TsuiComboBox(suiGroupBox4), "suiComboBox_WriteSpeed", QRect(120, 50, 160, 24));
  Label8 = MakeLabel(suiGroupBox4, "Label8", "Disc Volume :", QRect(12, 82, 0, 0));
  suiEdit_VolumeName = Placed(new TsuiEdit(DefaultVolumeOf(::DiscType::Dvd), suiGroupBox4),
                              "suiEdit_VolumeName", QRect(120, 78, 160, 24));
  suiEdit_VolumeName->setMaxLength(12);

  Label16 = MakeLabel(this, "Label16", "Convert Engine :", QRect(20, 252, 0, 0));
  suiComboBox_ConvertEngine =
      Placed(new TsuiComboBox(this), "suiComboBox_ConvertEngine", QRect(130, 248, 490, 24));
  suiComboBox_ConvertEngine->addItems({"Preference by picture quality (much bigger output size)",
                                       "Preference by converting speed",
                                       "Preference by max speed and min size"});
  Label_FileName = MakeLabel(this, "Label_FileName", QString(), QRect(20, 280, 600, 18));
  CreateProgressControls();

  suiImageButton_Start = MakeImageButton(this, "suiImageButton_Start", "ButtonStart.png",
                                         QRect(520, 494, 100, 40), "Start");
  suiImageButton_Stop = MakeImageButton(this, "suiImageButton_Stop", "ButtonStop.png",
                                        QRect(520, 494, 100, 40), "Stop");
  suiImageButton_Stop->hide();
  Timer = new TTimer(this, 500);
  fsChooseFolde = new TfsChooseFolder(this);
  fsChooseFolde->Title = "Slect a folder as the working folder";
}

void TKR_Video_DVD_Disc_Builder_Form::CreateProgressControls() {
  const std::tuple<QLabel**, const char*, const char*, QLabel**, const char*, QRect> times[] = {
      {&Label9, "Label9", "Total Time :", &Label_TotalTime, "Label_TotalTime",
       QRect(20, 304, 300, 18)},
      {&Label11, "Label11", "Current Time :", &Label_CurrentFame, "Label_CurrentFame",
       QRect(20, 324, 300, 18)},
      {&Label12, "Label12", "Time Used :", &Label_UsedTime, "Label_UsedTime",
       QRect(330, 304, 290, 18)},
      {&Label10, "Label10", "Frames per second :", &Label_FPS, "Label_FPS",
       QRect(330, 324, 290, 18)}};
  for (const auto& [caption, name, text, value, valueName, place] : times) {
    *caption = MakeLabel(this, name, text, QRect(place.left(), place.top(), 140, 18));
    *value = MakeLabel(this, valueName, "00:00:00",
                       QRect(place.left() + 140, place.top(), place.width() - 140, 18));
  }
  const std::tuple<QLabel**, const char*, const char*, TsuiProgressBar**, const char*, int> bars[] =
      {{&Label13, "Label13", "Converting Process :", &suiProgressBar1, "suiProgressBar1", 352},
       {&Label15, "Label15", "Muxing Process :", &suiProgressBar2, "suiProgressBar2", 376},
       {&Label14, "Label14", "Burning Process :", &suiProgressBar, "suiProgressBar", 400}};
  for (const auto& [caption, name, text, bar, barName, top] : bars) {
    *caption = MakeLabel(this, name, text, QRect(20, top, 140, 18));
    *bar = Placed(new TsuiProgressBar(this), barName, QRect(160, top, 460, 18));
    (*bar)->setRange(0, 100);
  }
  Memo1 = Placed(new TsuiMemo(this), "Memo1", QRect(20, 428, 486, 106));
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void TKR_Video_DVD_Disc_Builder_Form::ConnectHandlers() {
  using Self = TKR_Video_DVD_Disc_Builder_Form;
  const std::pair<QAbstractButton*, void (Self::*)()> clicks[] = {
      {suiImageButton_Start, &Self::suiImageButton_StartClick},
      {suiImageButton_Stop, &Self::suiImageButton_StopClick},
      {suiImageButton1, &Self::suiImageButton1Click},
      {suiImageButton_Browse, &Self::suiImageButton_BrowseClick},
      {suiImageButton_Check, &Self::suiImageButton_CheckClick},
      {Label4, &Self::Label4Click},
      {Label5, &Self::Label5Click}};
  for (const auto& [button, handler] : clicks)
    connect(button, &QAbstractButton::clicked, this,
            [this, handler = handler] { (this->*handler)(); });
  Timer->OnTimer = [this] { TimerTimer(); };
}

bool TKR_Video_DVD_Disc_Builder_Form::Pal() const { return Label4->isChecked(); }

void TKR_Video_DVD_Disc_Builder_Form::Log(const QString& line) { Memo1->appendPlainText(line); }

// The type's volume name, made unique against the folder's contents.
void TKR_Video_DVD_Disc_Builder_Form::ShowDefaultVolume(const QString& folder) {
  DefaultVolumeName = DefaultVolumeOf(Disc());
  const auto exists = [](const QString& path) { return QFileInfo::exists(path); };
  suiEdit_VolumeName->setText(
      FreeFolderName(folder, DefaultVolumeName, exists).value_or(DefaultVolumeName));
}

bool TKR_Video_DVD_Disc_Builder_Form::InitDiscBuilder(int discType) {
  Label_FileName->clear();
  suiComboBox_ConvertEngine->setCurrentIndex(ReadConvertEngine());
  Label4->setChecked(ReadOutputSetup());
  suiEdit_WorkingFolder->setText(GetWorkingFolder());
  Label5->setChecked(!Label4->isChecked());
  for (TsuiProgressBar* bar : {suiProgressBar1, suiProgressBar2, suiProgressBar}) bar->setValue(0);
  TimerTicks = 0;
  suiComboBox_Drive->clear();
  suiComboBox_WriteSpeed->clear();
  suiImageButton_Start->setFocus();
  Timer->SetEnabled(false);
  Encoding = false;
  CueBurnerDoburn->CDBurning = false;
  AddMenu = true;
  for (QLabel* label : {Label_UsedTime, Label_TotalTime, Label_CurrentFame})
    label->setText(SecondsToTimeText(0));
  Label_FPS->setText("0");
  Memo1->clear();
  ClipIndex = 0;
  DiscType = discType;
  ShowDefaultVolume(s_WorkFolderPath);
  SpumuxThread.reset();
  return InitBurner(discType);
}

void TKR_Video_DVD_Disc_Builder_Form::Label4Click() { Label5->setChecked(!Label4->isChecked()); }

void TKR_Video_DVD_Disc_Builder_Form::Label5Click() { Label4->setChecked(!Label5->isChecked()); }

void TKR_Video_DVD_Disc_Builder_Form::suiImageButton_BrowseClick() {
  if (!fsChooseFolde->Execute()) return;
  QString chosen = fsChooseFolde->FolderName();
  if (!chosen.isEmpty()) {
    if (!chosen.endsWith('/')) chosen += '/';
    const QString old = suiEdit_WorkingFolder->text();
    suiEdit_WorkingFolder->setText(chosen);
    if (!CheckWorkingFolder(true)) suiEdit_WorkingFolder->setText(old);
  }
  // The name is made unique against the chosen folder, even when the box
  // got its old folder back.
  ShowDefaultVolume(chosen.isEmpty() ? suiEdit_WorkingFolder->text() : chosen);
}

void TKR_Video_DVD_Disc_Builder_Form::suiImageButton_CheckClick() { CheckWorkingFolder(true); }

bool TKR_Video_DVD_Disc_Builder_Form::CheckWorkingFolder(bool quiet) {
  const QString folder = suiEdit_WorkingFolder->text();
  if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) {
    MessageDlg("Please input or select a valid path to work.", TMsgDlgType::mtInformation, mbOK);
    return false;
  }
  const std::int64_t freeMB = FreeMegabytes(folder).value_or(0);
  const DiscTypeValues& values = DiscValues(Disc());
  const std::int64_t needed = NeededMegabytes(values.MegabytesPerMinute, TotalLength);
  if (needed > values.CapacityMB &&
      MessageDlg("Exceeding the disc media limite size.\nDo you want to continue?",
                 TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
    return false;
  if (RoomForRun(needed, freeMB, 2.1)) return true;
  if (quiet) return false;
  return MessageDlg("No enough free hard disk space to work.\nDo you want to continue?",
                    TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes;
}

void TKR_Video_DVD_Disc_Builder_Form::FinishProcess(bool ok) {
  Timer->SetEnabled(false);
  suiImageButton_Start->show();
  suiImageButton_Start->setFocus();
  suiImageButton_Stop->hide();
  for (QWidget* control : std::initializer_list<QWidget*>{suiComboBox_ConvertEngine, suiGroupBox2,
                                                          suiGroupBox3, suiGroupBox4})
    control->setEnabled(true);
  suiEdit_VolumeName->setText(DefaultVolumeName);
  Log(ok ? "Process finished." : "Process is terminated.");
  awaiting_ = Awaiting::Nothing;
}

void TKR_Video_DVD_Disc_Builder_Form::Dispatch(TMessage& message) {
  if (DispatchBurnMessage(message)) return;
  switch (message.Msg) {
    case WM_AUTHOR_DONE:
      OnAuthorDone(message);
      return;
    case WM_MUX_DONE:
      OnMuxDone(message);
      return;
    case WM_SUBTITLE_DONE:
      OnSubtitleDone(message);
      return;
    case WM_ENCODER_DONE:
      OnEncoderDone(message);
      return;
    default:
      TForm::Dispatch(message);
  }
}

bool TKR_Video_DVD_Disc_Builder_Form::JobsStillRunning() {
  ReapEndedJobs();
  return guiSteps_ > 0 || handleMovieThread.JobsRunning() || imageStep_.HasJobs() ||
         !endingSubtitleJobs_.empty();
}

void TKR_Video_DVD_Disc_Builder_Form::ReapEndedJobs() {
  // A subtitle job of an ended run finishes unseen; its output is not used.
  std::erase_if(endingSubtitleJobs_, [](const std::unique_ptr<TKR_SpumuxThread>& job) {
    if (!job->Finished()) return false;
    job->WaitFor();
    RemoveStaleFile(job->OutputFile);
    return true;
  });
}

bool TKR_Video_DVD_Disc_Builder_Form::StartChecks() {
  if (suiComboBox_Drive->currentIndex() < 0) {
    MessageDlg("Can not find burning device, process is terminated.", TMsgDlgType::mtWarning, mbOK);
    return false;
  }
  if (JobsStillRunning()) {
    MessageDlg("The last run is still ending one of its steps.\nPlease try again in a moment.",
               TMsgDlgType::mtInformation, mbOK);
    return false;
  }
  TotalLength = DoneLength = 0;
  ClipCount = MyMovieImage.Count();
  std::vector<const MovieClipData*> clips;
  for (int i = 0; i < ClipCount; ++i)
    if (const TKR_MovieImage* clip = MyMovieImage[i]) {
      TotalLength += std::max(clip->AudioLength, clip->VideoLength);
      clips.push_back(clip);
    }
  if (!CheckWorkingFolder(false)) return false;
  if (const QString refusal = VolumeRefusal(suiEdit_VolumeName->text()); !refusal.isEmpty()) {
    Timer->SetEnabled(false);
    MessageDlg(refusal, TMsgDlgType::mtWarning, mbOK);
    return false;
  }
  if (ClipCount == 0) {
    Log("No file to convert.");
    return false;
  }
  const bool dvdMenu = AddMenu && IsDvd(Disc());
  const QString refusal = ClipListRefusal(Disc(), dvdMenu, dvdMenu && !MyDVDChapter.empty(), clips);
  if (!refusal.isEmpty() || static_cast<int>(clips.size()) != ClipCount) {
    MessageDlg(refusal.isEmpty() ? "A clip is still loading." : refusal, TMsgDlgType::mtWarning,
               mbOK);
    return false;
  }
  return CheckDiscInBurner();
}

bool TKR_Video_DVD_Disc_Builder_Form::PrepareFolders() {
  QString work = suiEdit_WorkingFolder->text();
  if (!work.endsWith('/')) work += '/';
  suiEdit_WorkingFolder->setText(work);
  s_WorkFolderPath = work;
  if (!ForceDirectories(work.toStdString())) {
    MessageDlg("Can not create working folder.", TMsgDlgType::mtError, mbOK);
    return false;
  }
  const auto exists = [](const QString& path) { return QFileInfo::exists(path); };
  const QString volume = suiEdit_VolumeName->text();
  suiEdit_VolumeName->setText(FreeFolderName(work, volume, exists).value_or(volume));
  AssignOutputNames(suiEdit_VolumeName->text(), Disc());
  if (!ForceDirectories(ResFolder().toStdString())) {
    MessageDlg("Can not create RES folder.", TMsgDlgType::mtError, mbOK);
    return false;
  }
  return true;
}

void TKR_Video_DVD_Disc_Builder_Form::BeginRun() {
  Label_TotalTime->setText(SecondsToTimeText(ClampToInt(TotalLength)));
  SaveConvertSettings(suiEdit_WorkingFolder->text(), suiComboBox_ConvertEngine->currentIndex(),
                      Pal() ? 1 : 0);
  ClipIndex = 0;
  TimerTicks = 0;
  Timer->SetEnabled(true);
  FixVobLogOnce = true;
  for (TsuiProgressBar* bar : {suiProgressBar1, suiProgressBar2, suiProgressBar}) bar->setValue(0);
  Converting = ConvertingClips = true;
  suiImageButton_Stop->show();
  suiImageButton_Stop->setFocus();
  suiImageButton_Start->hide();
  for (QWidget* control : std::initializer_list<QWidget*>{suiComboBox_ConvertEngine, suiGroupBox2,
                                                          suiGroupBox3, suiGroupBox4})
    control->setEnabled(false);
  Memo1->clear();
  repaint();
  ++run_;
  subtitled_.assign(static_cast<std::size_t>(ClipCount), false);
  destination_.clear();
  awaiting_ = Awaiting::Step;
  ConvertNextClip();
}

void TKR_Video_DVD_Disc_Builder_Form::suiImageButton_StartClick() {
  if (RunOn()) return;
  if (!StartChecks() || !PrepareFolders()) return;
  BeginRun();
}

void TKR_Video_DVD_Disc_Builder_Form::StopJobs() {
  if (Encoding) Encoder->Stop();
  Encoding = false;
  handleMovieThread.EndHeld(true);
  if (SpumuxThread) {
    SpumuxThread->Window = 0;
    endingSubtitleJobs_.push_back(std::move(SpumuxThread));
  }
  imageStep_.Abandon();
}

void TKR_Video_DVD_Disc_Builder_Form::suiImageButton_StopClick() {
  if (MessageDlg("Sure to stop?", TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes) return;
  if (!RunOn()) return;
  if (!Converting) {
    MessageDlg("Can not stop burning process!", TMsgDlgType::mtInformation, mbOK);
    return;
  }
  StopJobs();
  FinishProcess(false);
}

// Ends the run for a closing window; false when the user keeps it open.
bool TKR_Video_DVD_Disc_Builder_Form::CloseRun() {
  if (suiImageButton_Start->isHidden() &&
      MessageDlg("Sure to close?", TMsgDlgType::mtWarning, mbYes | mbNo) != mrYes)
    return false;
  repaint();
  if (Converting) StopJobs();
  CloseBurner();
  if (RunOn()) FinishProcess(false);
  return true;
}

void TKR_Video_DVD_Disc_Builder_Form::suiImageButton1Click() {
  if (!CloseRun()) return;
  closing_ = true;
  Close();
  closing_ = false;
}

bool TKR_Video_DVD_Disc_Builder_Form::DoCloseQuery() { return closing_ || CloseRun(); }

void TKR_Video_DVD_Disc_Builder_Form::DoClose(TCloseAction& action) {
  (void)action;
  ReleaseBurner();
  ClearFolder(ResFolder(), false);
  if (RunOn()) FinishProcess(false);
}

void TKR_Video_DVD_Disc_Builder_Form::TimerTimer() {
  ++TimerTicks;
  Label_UsedTime->setText(SecondsToTimeText(TimerTicks / 2));
  if (CueBurnerDoburn->CDBurning) {
    BurnTimerTick();
    return;
  }
  if (ConvertingClips && !Muxing) Encoder->GetInfo(&EncoderInfo);
  Label_FPS->setText(QString::number(ClampToInt(EncoderInfo.FramesPerSecond)));
  const double pos = Muxing ? 0.0 : EncoderInfo.Seconds;
  const double now = std::min(pos + DoneLength, TotalLength);
  Label_CurrentFame->setText(SecondsToTimeText(ClampToInt(now)));
  if (ConvertingClips) {
    suiProgressBar1->setValue(TotalLength > 0 ? ClampPercent(now / TotalLength * 100) : 0);
    if (SpumuxThread) suiProgressBar2->setValue(ClampPercent(SpumuxThread->PercentDone()));
    if (handleMovieThread)
      if (const auto position = handleMovieThread->MuxPosition())
        suiProgressBar2->setValue(ClampPercent(*position));
    return;
  }
  if (handleMovieThread) {
    const auto written = handleMovieThread->VobMegabytes();
    if (!written) {
      suiProgressBar1->setValue(100);
      return;
    }
    suiProgressBar1->setValue(AuthoringPercent(*written, TotalMB));
    if (suiProgressBar1->value() > 95 && FixVobLogOnce) {
      FixVobLogOnce = false;
      Log("Fix VOB file>>>");
    }
    return;
  }
  if (imageStep_.Building()) suiProgressBar1->setValue(ClampPercent(imageStep_.Progress()));
}
