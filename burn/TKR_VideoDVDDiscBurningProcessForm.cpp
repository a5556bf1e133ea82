/*
 * Shows one burn run and turns the user's clicks into calls on it. The work is done by run_, which
 * answers through the callbacks made in Reports; these write the log, times, bar and speeds and
 * lock the settings. InitBurningProcess has to succeed before the window is shown. Start then
 * passes a snapshot of the settings to the run, the timer drives it, and closing goes through
 * DoCloseQuery, which ends the run before the window goes.
 */
#include "burn/TKR_VideoDVDDiscBurningProcessForm.h"

#include "burn/BurnBoxes.h"
#include "core/Burnpubfunction.h"
#include "core/DiscFiles.h"
#include "core/Kr_pubfunction.h"
#include "platform/skin/FormControls.h"
#include "platform/vcl/Dialogs.h"

TKR_Video_DVD_Disc_Burning_Process_Form* KR_Video_DVD_Disc_Burning_Process_Form = nullptr;

namespace {

constexpr int kWidth = 540;
constexpr int kHeight = 420;

}  // namespace

TKR_Video_DVD_Disc_Burning_Process_Form::TKR_Video_DVD_Disc_Burning_Process_Form(QWidget* owner)
    : TForm(owner) {
  setObjectName("KR_Video_DVD_Disc_Burning_Process_Form");
  setWindowTitle("Burning Process");
  SetClientSize(kWidth, kHeight);
  CreateControls();
  // Has to sit between the two other steps: the callbacks from Reports write to the controls made
  // above, and the handlers connected below call run_.
  run_ = std::make_unique<BurnTaskRun>(Reports());
  ConnectHandlers();
}

// The run goes first: an image still being built is waited for while the
// widgets it reports to are still there.
TKR_Video_DVD_Disc_Burning_Process_Form::~TKR_Video_DVD_Disc_Burning_Process_Form() {
  run_.reset();
}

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
  LimitTypedLength(*suiEdit_VolumeName, kVolumeTyped);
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
  // The activated signal comes from a choice by the user, so filling the drive box in code does
  // not ask for speeds. The speed box's currentIndexChanged also follows changes made in code, so
  // a refilled list can pass its new selection on to SelectSpeed.
  connect(suiComboBox_Drive, &QComboBox::activated, this, &Form::suiComboBox_DriveChange);
  connect(suiComboBox_WriteSpeed, &QComboBox::currentIndexChanged, this,
          &Form::suiComboBox_WriteSpeedChange);
  Timer->OnTimer = [this] { TimerTimer(); };
}

// --- set-up ---------------------------------------------------------------

bool TKR_Video_DVD_Disc_Burning_Process_Form::InitBurningProcess(int discType) {
  suiComboBox_Drive->clear();
  Label_UsedTime->setText(SecondsToTimeText(0));
  Label_RemainTime->setText(SecondsToTimeText(0));
  // The log is cleared after this call, so a line reported during it would vanish, while lines
  // from InitBurner below stay for the user to read.
  run_->SetUp();
  Memo1->clear();
  suiProgressBar->setRange(0, 100);
  suiProgressBar->setValue(0);
  Timer->SetEnabled(false);
  DiscType = discType;
  suiEdit_VolumeName->setText(UniqueVolumeName(s_WorkFolderPath, DefaultVolumeOf(Disc())));
  // The result decides whether the window opens: on false, Next in the setup window shows a
  // message instead of calling ShowModal.
  return ShowSetUp(*suiComboBox_Drive, *suiComboBox_WriteSpeed, run_->Burn().InitBurner(discType));
}

void TKR_Video_DVD_Disc_Burning_Process_Form::suiComboBox_DriveChange() {
  ShowSpeeds(*suiComboBox_WriteSpeed,
             run_->Burn().FillWriteSpeeds(suiComboBox_Drive->currentIndex()));
}

void TKR_Video_DVD_Disc_Burning_Process_Form::suiComboBox_WriteSpeedChange() {
  run_->Burn().SelectSpeed(suiComboBox_WriteSpeed->currentIndex());
}

// --- the run ----------------------------------------------------------------

BurnTaskSettings TKR_Video_DVD_Disc_Burning_Process_Form::Snapshot() const {
  // The values must keep the order of the fields in BurnTaskSettings. With no drive selected
  // currentIndex() is -1, so the drive flag becomes false.
  return {Disc(),
          IfoFiles,
          MpgFiles,
          suiEdit_VolumeName->text(),
          suiComboBox_Drive->currentIndex() >= 0,
          GetWorkingFolder()};
}

RunObserver TKR_Video_DVD_Disc_Burning_Process_Form::Reports() {
  // The callbacks capture this window, so run_ must not outlive its controls; the destructor sees
  // to that.
  RunObserver observer;
  observer.started = [this] { ShowRunning(true); };
  // With this callback set, the run switches the timer itself and ShowRunning leaves it alone.
  observer.timer = [this](bool on) { Timer->SetEnabled(on); };
  observer.log = [this](const QString& line) { Memo1->appendPlainText(line); };
  observer.show = [this](const RunDisplay& display) { Show(display); };
  // The box opens over this window and its result goes back to the run unchanged, so that Confirm
  // can compare it with mrYes.
  observer.ask = [this](const MessageRequest& question) {
    return MessageDlgOver(*this, question.text, question.type, question.buttons);
  };
  observer.finished = [this](bool) { ShowRunning(false); };
  return observer;
}

void TKR_Video_DVD_Disc_Burning_Process_Form::Show(const RunDisplay& display) {
  if (display.usedSeconds) Label_UsedTime->setText(SecondsToTimeText(*display.usedSeconds));
  if (display.remainSeconds) Label_RemainTime->setText(SecondsToTimeText(*display.remainSeconds));
  if (display.burnBar) ShowBurnBar(*suiProgressBar, *display.burnBar);
  ShowSpeeds(*suiComboBox_WriteSpeed, display.speeds);
  // A medium's speeds change the list; the box stays locked while a run is on.
  if (display.speeds && run_->On()) suiComboBox_WriteSpeed->setEnabled(false);
}

// Called from the started and finished callbacks. The locked controls include those Snapshot
// reads, so the window keeps showing the settings the run was started with.
void TKR_Video_DVD_Disc_Burning_Process_Form::ShowRunning(bool running) {
  suiImageButton_Start->setVisible(!running);
  suiImageButton_Stop->setVisible(running);
  for (QWidget* control : std::initializer_list<QWidget*>{suiComboBox_Drive, suiComboBox_WriteSpeed,
                                                          suiEdit_VolumeName})
    control->setEnabled(!running);
}

void TKR_Video_DVD_Disc_Burning_Process_Form::suiImageButton_StartClick() {
  // The buttons do not change here but when the run reports started, so a start refused before
  // that leaves Start in place.
  run_->Start(Snapshot());
}

void TKR_Video_DVD_Disc_Burning_Process_Form::TimerTimer() { run_->TimerTimer(); }

void TKR_Video_DVD_Disc_Burning_Process_Form::suiImageButton_StopClick() { run_->Stop(); }

// --- closing --------------------------------------------------------------

void TKR_Video_DVD_Disc_Burning_Process_Form::suiImageButton1Click() { Close(); }

bool TKR_Video_DVD_Disc_Burning_Process_Form::DoCloseQuery() {
  // A second Close while the first asks or waits for the CD writer does
  // nothing.
  const auto closing = run_->Burn().BeginClose();
  if (!closing) return false;
  // An idle window closes without a question. During a run any answer but Yes returns false, and
  // the window stays open.
  if (run_->On() && MessageDlg("Sure to close?\nDisc may be damaged!", TMsgDlgType::mtWarning,
                               mbYes | mbNo) != mrYes)
    return false;
  // A CD burn is stopped and its end awaited before the window goes.
  run_->Close();
  return true;
}

// Follows a DoCloseQuery that returned true, so run_->Close() has already been called when
// Closed() is reached.
void TKR_Video_DVD_Disc_Burning_Process_Form::DoClose(TCloseAction&) { FormClose(); }

void TKR_Video_DVD_Disc_Burning_Process_Form::FormClose() { run_->Closed(); }
