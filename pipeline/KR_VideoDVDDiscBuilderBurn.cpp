// The disc builder's burning steps: the burners brought up by disc type,
// the check before a run, the burn of the DVD folder or CD image the run has
// built, the timer's part of a CD burn and the burners' part of closing.
#include <QComboBox>

#include "core/Burnpubfunction.h"
#include "pipeline/KR_VideoDVDDiscBuilderForm.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win32/FileSystem.h"

namespace {

constexpr int kMediumWaitTicks = 40;  // 500 ms ticks

}  // namespace

void TKR_Video_DVD_Disc_Builder_Form::CreateBurners() {
  BurnControls controls;
  controls.form = this;
  controls.drive = suiComboBox_Drive;
  controls.speed = suiComboBox_WriteSpeed;
  controls.log = Memo1;
  controls.bar = suiProgressBar;
  controls.finishProcess = [this](bool ok) { run_->FinishProcess(ok); };
  DvdBurnWindow dvd;
  static_cast<BurnControls&>(dvd) = controls;
  dvd.volume = suiEdit_VolumeName;
  dvd.start = suiImageButton_Start;
  dvd.stop = suiImageButton_Stop;
  dvd.timer = Timer;
  dvd.timerTicks = &run_->State().TimerTicks;
  dvd.mediumWaitTicks = kMediumWaitTicks;
  dvd.maxSpeedLine = "Set Max. writing speed. ";
  dvd.autoSpeedLine = "Auto set writing speed. ";
  Burner = std::make_unique<DvdBurnSteps>(dvd);
  CueBurnerDoburn = std::make_unique<CdImageBurn>(controls);
  connect(suiComboBox_Drive, &QComboBox::activated, this, [this] { suiComboBox_DriveChange(); });
}

bool TKR_Video_DVD_Disc_Builder_Form::InitBurner(int discType) {
  Burner->ResetForSetUp();
  switch (discType) {
    case 0:
    case 1:
      return Burner->InitBurner(Handle());
    case 2:
    case 3:
      return CueBurnerDoburn->InitBurner();
    default:
      MessageDlg("Burning mode error!", TMsgDlgType::mtError, mbOK);
      return false;
  }
}

void TKR_Video_DVD_Disc_Builder_Form::suiComboBox_DriveChange() {
  if (IsDvd(Disc()))
    Burner->FillWriteSpeeds(suiComboBox_Drive->currentIndex());
  else
    CueBurnerDoburn->FillWriteSpeeds(suiComboBox_Drive->currentIndex());
}

bool TKR_Video_DVD_Disc_Builder_Form::CheckDiscInBurner() {
  return ::CheckDiscInBurner(
      *Burner, [this] { return CueBurnerDoburn->UnitReady(); }, this);
}

void TKR_Video_DVD_Disc_Builder_Form::StartDVDBurn(const QString& dvdFolder) {
  Timer->SetEnabled(true);
  const bool writing = Burner->StartDVDBurn([this, dvdFolder]() -> std::optional<QString> {
    const QString ifo = dvdFolder + "/VIDEO_TS/VIDEO_TS.IFO";
    QString refusal = "No DVD directory in working folder!\nPlease try again!";
    const std::optional<QString> folder =
        FileExists(ifo.toStdString()) ? DvdFolderOfIfo(ifo, &refusal) : std::nullopt;
    if (folder) return folder;
    MessageDlg(refusal, TMsgDlgType::mtError, mbOK);
    run_->FinishProcess(false);
    return std::nullopt;
  });
  if (!writing) Timer->SetEnabled(false);
}

void TKR_Video_DVD_Disc_Builder_Form::BurnDiscImage(const QString& cue, const QString& bin) {
  CueBurnerDoburn->CueFileName = cue;
  CueBurnerDoburn->BinFileName = bin;
  CueBurnerDoburn->BurnDiscImage();
}

void TKR_Video_DVD_Disc_Builder_Form::BurnTimerTick() { CueBurnerDoburn->TimerTick(); }

void TKR_Video_DVD_Disc_Builder_Form::CloseBurner(bool abortWrite) {
  if (abortWrite) Burner->AbortStep();
  // A CD burn is stopped and its end awaited before the window goes.
  CueBurnerDoburn->AbortAndWait();
  if (!Burner->TrayStep()) CueBurnerDoburn->LoadMedium(false);
}

void TKR_Video_DVD_Disc_Builder_Form::ReleaseBurner() { Burner->ReleaseStep(); }

bool TKR_Video_DVD_Disc_Builder_Form::DispatchBurnMessage(TMessage& message) {
  switch (message.Msg) {
    case WM_BURN_MEDIA:
      // Medium events only refresh the log and the speeds outside a burn.
      Burner->OnBurnMediaStatus(message);
      return true;
    case WM_BURN_WRITE_STATUS:
    case WM_BURN_CLOSING:
    case WM_BURN_PROGRESS:
      if (run_->Awaited() == RunGuard::Awaiting::Burn) Burner->Dispatch(message);
      return true;
    default:
      return false;
  }
}
