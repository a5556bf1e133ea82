#include "burn/TKR_VideoDVDDiscBurningProcessForm.h"

#include <QDir>
#include <algorithm>

#include "burn/BurnBoxes.h"
#include "burn/VcdXml.h"
#include "core/Burnpubfunction.h"
#include "core/DiscFiles.h"
#include "core/Kr_pubfunction.h"
#include "platform/skin/FormControls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win32/FileSystem.h"

TKR_Video_DVD_Disc_Burning_Process_Form* KR_Video_DVD_Disc_Burning_Process_Form = nullptr;

namespace {

constexpr int kWidth = 540;
constexpr int kHeight = 420;
constexpr int kNoEstimate = 86399;

}  // namespace

TKR_Video_DVD_Disc_Burning_Process_Form::TKR_Video_DVD_Disc_Burning_Process_Form(QWidget* owner)
    : TForm(owner) {
  setObjectName("KR_Video_DVD_Disc_Burning_Process_Form");
  setWindowTitle("Burning Process");
  SetClientSize(kWidth, kHeight);
  CreateControls();
  burnView_ = {[this](const BurnQuestion& question) { return AskBurnQuestion(question); },
               Memo1,
               suiProgressBar,
               suiComboBox_WriteSpeed,
               [this](bool finished) { FinishProcess(finished); },
               [this](int value, int maximum) {
                 // A DVD burn counts percent: the remaining time follows it.
                 if (IsDvd(Disc()) && maximum == 100) ShowRemainingTime(value);
               }};
  Burner = std::make_unique<BurnSession>(
      burnView_, DvdBurnTexts{"Set Max. write speed. ", "Auto set write speed. "});
  ConnectHandlers();
}

TKR_Video_DVD_Disc_Burning_Process_Form::~TKR_Video_DVD_Disc_Burning_Process_Form() = default;

void TKR_Video_DVD_Disc_Burning_Process_Form::CreateControls() {
  suiSkinForm1 = new TsuiSkinForm(this, "BurnProcessForm.png");
  suiSkinForm1->SetCaption("Burning Process");
  suiImageButton1 = MakeImageButton(this, "suiImageButton1", "ButtonClose.png",
                                    QRect(kWidth - 36, 7, 20, 20), "Close");
  Label6 = MakeLabel(this, "Label6", "Device Name :", QRect(24, 52, 100, 18));
  suiComboBox_Drive = Placed(new TsuiComboBox(this), "suiComboBox_Drive", QRect(130, 48, 386, 24));
  Label7 = MakeLabel(this, "Label7", "Write Speed :", QRect(24, 84, 100, 18));
  suiComboBox_WriteSpeed =
      Placed(new TsuiComboBox(this), "suiComboBox_WriteSpeed", QRect(130, 80, 160, 24));
  Label8 = MakeLabel(this, "Label8", "Disc Volume :", QRect(24, 116, 100, 18));
  suiEdit_VolumeName = Placed(new TsuiEdit(this), "suiEdit_VolumeName", QRect(130, 112, 160, 24));
  suiEdit_VolumeName->setText(DefaultVolumeOf(::DiscType::Dvd));
  Memo1 = Placed(new TsuiMemo(this), "Memo1", QRect(24, 146, 492, 140));
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Label12 = MakeLabel(this, "Label12", "Time Used :", QRect(24, 296, 90, 18));
  Label_UsedTime = MakeLabel(this, "Label_UsedTime", "00:00:00", QRect(114, 296, 120, 18));
  Label11 = MakeLabel(this, "Label11", "Remain Time :", QRect(270, 296, 100, 18));
  Label_RemainTime = MakeLabel(this, "Label_RemainTime", "00:00:00", QRect(370, 296, 146, 18));
  Label14 = MakeLabel(this, "Label14", "Burning Process :", QRect(24, 322, 160, 18));
  suiProgressBar = Placed(new TsuiProgressBar(this), "suiProgressBar", QRect(24, 342, 492, 20));
  suiProgressBar->setRange(0, 100);
  suiProgressBar->setTextVisible(true);
  suiImageButton_Start = MakeImageButton(this, "suiImageButton_Start", "ButtonStart.png",
                                         QRect(kWidth - 124, kHeight - 50, 100, 40), "Start");
  suiImageButton_Stop = MakeImageButton(this, "suiImageButton_Stop", "ButtonStop.png",
                                        QRect(kWidth - 124, kHeight - 50, 100, 40), "Stop");
  suiImageButton_Stop->hide();
  Timer = new TTimer(this, 1000);
}

void TKR_Video_DVD_Disc_Burning_Process_Form::ConnectHandlers() {
  using Form = TKR_Video_DVD_Disc_Burning_Process_Form;
  connect(suiImageButton_Start, &QAbstractButton::clicked, this, &Form::suiImageButton_StartClick);
  connect(suiImageButton_Stop, &QAbstractButton::clicked, this, &Form::suiImageButton_StopClick);
  connect(suiImageButton1, &QAbstractButton::clicked, this, &Form::suiImageButton1Click);
  connect(suiComboBox_Drive, &QComboBox::activated, this, &Form::suiComboBox_DriveChange);
  Timer->OnTimer = [this] { TimerTimer(); };
}

// --- set-up ---------------------------------------------------------------

bool TKR_Video_DVD_Disc_Burning_Process_Form::InitBurningProcess(int discType) {
  suiComboBox_Drive->clear();
  Label_UsedTime->setText(SecondsToTimeText(0));
  Label_RemainTime->setText(SecondsToTimeText(0));
  RemainSeconds = kNoEstimate;
  Memo1->clear();
  suiProgressBar->setRange(0, 100);
  suiProgressBar->setValue(0);
  Timer->SetEnabled(false);
  DiscType = discType;
  CueFileName.clear();
  suiEdit_VolumeName->setText(UniqueVolumeName(s_WorkFolderPath, DefaultVolumeOf(Disc())));
  return ShowSetUp(*suiComboBox_Drive, *suiComboBox_WriteSpeed,
                   Burner->InitBurner(discType, Handle()));
}

void TKR_Video_DVD_Disc_Burning_Process_Form::suiComboBox_DriveChange() {
  ShowSpeeds(*suiComboBox_WriteSpeed, Burner->FillWriteSpeeds(suiComboBox_Drive->currentIndex()));
}

// --- a run ----------------------------------------------------------------

void TKR_Video_DVD_Disc_Burning_Process_Form::suiImageButton_StartClick() {
  if (suiComboBox_Drive->currentIndex() < 0) {
    MessageDlg("Can not find burning device, process is terminated.", TMsgDlgType::mtWarning, mbOK);
    return;
  }
  if (!Burner->CheckDiscInBurner()) return;
  Timer->SetEnabled(true);
  Log("Checking disc volume...");
  TimerTicks = 0;
  if (IsCd(Disc())) {
    if (!AcceptVolumeName()) return;
    LockSettings();
    WriteVCDXml();
    return;
  }
  StartDvd();
}

void TKR_Video_DVD_Disc_Burning_Process_Form::StartDvd() {
  if (IfoFiles.isEmpty()) {
    MessageDlg("No file to burn!", TMsgDlgType::mtInformation, mbOK);
    Timer->SetEnabled(false);
    return;
  }
  // The engine burns the folder that holds VIDEO_TS: the files must lie in
  // one, or some other folder (or a whole drive) would be burned.
  QString refusal;
  const std::optional<QString> folder = DvdFolderOfIfo(IfoFiles.first(), &refusal);
  if (!folder) {
    MessageDlg(refusal, TMsgDlgType::mtError, mbOK);
    Timer->SetEnabled(false);
    return;
  }
  if (!QDir().mkpath(ResFolder())) {
    MessageDlg("Can not create RES folder.", TMsgDlgType::mtError, mbOK);
    Timer->SetEnabled(false);
    return;
  }
  if (!AcceptVolumeName()) return;
  Log("Starting to burn...");
  Log("Getting disc type...");
  LockSettings();
  DvdBurnRequest request;
  request.speedIndex = suiComboBox_WriteSpeed->currentIndex();
  request.volumeLabel = suiEdit_VolumeName->text();
  request.ifoPath = IfoFiles.first();
  if (Burner->StartDVDBurn(request)) LockSettings();
}

bool TKR_Video_DVD_Disc_Burning_Process_Form::AcceptVolumeName() {
  const QString volume = suiEdit_VolumeName->text();
  if (volume.isEmpty() && MessageDlg("No valid volume for new disc. \nSure to continue?",
                                     TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes) {
    Timer->SetEnabled(false);
    return false;
  }
  // The SVCD/VCD volume names the image files in the working folder.
  if (IsCd(Disc()) && !IsSafeVolumeName(volume)) {
    MessageDlg(UnsafeVolumeText(), TMsgDlgType::mtWarning, mbOK);
    Timer->SetEnabled(false);
    return false;
  }
  return true;
}

void TKR_Video_DVD_Disc_Burning_Process_Form::LockSettings() {
  suiImageButton_Start->hide();
  suiImageButton_Stop->show();
  suiComboBox_Drive->setEnabled(false);
  suiComboBox_WriteSpeed->setEnabled(false);
  suiEdit_VolumeName->setEnabled(false);
}

void TKR_Video_DVD_Disc_Burning_Process_Form::WriteVCDXml() {
  if (!QDir().mkpath(ResFolder())) {
    MessageDlg("Can not create RES folder.", TMsgDlgType::mtError, mbOK);
    FinishProcess(false);
    return;
  }
  VideoCdModel model;
  model.discType = Disc();
  model.volumeId = VcdVolumeId(suiEdit_VolumeName->text());
  model.mpegFiles = MpgFiles;
  const QString xml = AuthorXmlPath(ResFolder());
  if (!SaveVideoCdXml(xml, model)) {
    MessageDlg("Can not write \n" + xml, TMsgDlgType::mtError, mbOK);
    FinishProcess(false);
    return;
  }
  const int missing = FirstMissingFile(MpgFiles);
  if (missing >= 0) {
    MessageDlg(MissingMpegText(MpgFiles[missing]), TMsgDlgType::mtError, mbOK);
    FinishProcess(false);
    return;
  }
  MakeDiscImage();
}

void TKR_Video_DVD_Disc_Burning_Process_Form::MakeDiscImage() {
  s_WorkFolderPath = GetWorkingFolder();
  if (!ForceDirectories(s_WorkFolderPath.toStdString())) {
    MessageDlg("Can not create working folder.", TMsgDlgType::mtError, mbOK);
    FinishProcess(false);
    return;
  }
  // This window has no working-folder box: a folder the image cannot be
  // written to is named here, or the burn would only miss the image.
  if (!CanMakeFileIn(s_WorkFolderPath)) {
    MessageDlg(UnwritableWorkFolderText(s_WorkFolderPath), TMsgDlgType::mtError, mbOK);
    FinishProcess(false);
    return;
  }
  const QString volumeId = VcdVolumeId(suiEdit_VolumeName->text());
  CueFileName = ImageCuePath(s_WorkFolderPath, volumeId);
  BinFileName = ImageBinPath(s_WorkFolderPath, volumeId);
  const auto result = ImageStep.Begin(
      Handle(), AuthorXmlPath(ResFolder()), CueFileName, BinFileName, [this] { BurnDiscImage(); },
      [this] {
        DeleteFile(CueFileName.toStdString());
        DeleteFile(BinFileName.toStdString());
        Log("Generating Disc Image File...");
      });
  if (result == VcdImageStep::Result::Started) return;
  Log(VcdImageStep::FailureText(result));
  FinishProcess(false);
}

void TKR_Video_DVD_Disc_Burning_Process_Form::BurnDiscImage() {
  burnView_.Progress(0, 100);
  Burner->BurnDiscImage({CueFileName, BinFileName, suiComboBox_WriteSpeed->currentIndex(),
                         suiEdit_VolumeName->text()});
}

void TKR_Video_DVD_Disc_Burning_Process_Form::TimerTimer() {
  Label_UsedTime->setText(SecondsToTimeText(TimerTicks));
  ++TimerTicks;
  Burner->TimerTick();
  if (ImageStep.Building()) suiProgressBar->setValue(ImageStep.Progress());
}

void TKR_Video_DVD_Disc_Burning_Process_Form::ShowRemainingTime(int percent) {
  // Before the first second has passed there is nothing to estimate from:
  // the estimate would be 0 and, as it never rises, stay 0 for the burn.
  if (TimerTicks == 0) return;
  const int estimate = TimerTicks * 100 / std::max(percent, 1) - TimerTicks;
  RemainSeconds = std::min(estimate, RemainSeconds);
  Label_RemainTime->setText(SecondsToTimeText(RemainSeconds));
}

void TKR_Video_DVD_Disc_Burning_Process_Form::suiImageButton_StopClick() {
  MessageDlg("Can not stop burning process!", TMsgDlgType::mtInformation, mbOK);
}

// --- closing --------------------------------------------------------------

void TKR_Video_DVD_Disc_Burning_Process_Form::suiImageButton1Click() { Close(); }

bool TKR_Video_DVD_Disc_Burning_Process_Form::Running() const {
  return suiImageButton_Start->isHidden();
}

bool TKR_Video_DVD_Disc_Burning_Process_Form::DoCloseQuery() {
  // A second Close while the first asks or waits for the CD writer does
  // nothing.
  const auto closing = Burner->BeginClose();
  if (!closing) return false;
  if (Running() && MessageDlg("Sure to close?\nDisc may be damaged!", TMsgDlgType::mtWarning,
                              mbYes | mbNo) != mrYes)
    return false;
  // A CD burn is stopped and its end awaited before the window goes.
  Burner->CloseSteps(true);
  return true;
}

void TKR_Video_DVD_Disc_Burning_Process_Form::DoClose(TCloseAction&) { FormClose(); }

void TKR_Video_DVD_Disc_Burning_Process_Form::FormClose() {
  Burner->ReleaseStep();
  FinishProcess(false);
}

int TKR_Video_DVD_Disc_Burning_Process_Form::AskBurnQuestion(const BurnQuestion& question) {
  const int answer = MessageDlg(question.text, question.type, question.buttons);
  repaint();
  return answer;
}

void TKR_Video_DVD_Disc_Burning_Process_Form::FinishProcess(bool finished) {
  Timer->SetEnabled(false);
  Burner->EndRun();
  // An image still being built belongs to the run that ends here.
  ImageStep.Abandon();
  suiImageButton_Start->show();
  suiImageButton_Stop->hide();
  suiComboBox_Drive->setEnabled(true);
  suiComboBox_WriteSpeed->setEnabled(true);
  suiEdit_VolumeName->setEnabled(true);
  if (finished) {
    ClearFolder(ResFolder(), false);
    Log("Process finished.");
  } else {
    Log("Process is terminated.");
  }
}

void TKR_Video_DVD_Disc_Burning_Process_Form::Dispatch(TMessage& message) {
  if (!Burner->Dispatch(message)) TForm::Dispatch(message);
}
