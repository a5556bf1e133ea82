#include "burn/BurnTaskRun.h"

#include <algorithm>

#include "burn/RunChecks.h"
#include "burn/VcdXml.h"
#include "core/Burnpubfunction.h"
#include "core/Kr_pubfunction.h"
#include "platform/vcl/Forms.h"

namespace {

// The estimate before any: 23:59:59.
constexpr int kNoEstimate = 86399;

}  // namespace

BurnTaskRun::BurnTaskRun(RunObserver observer)
    : observer_(observer), burn_(observer, {"Set Max. write speed. ", "Auto set write speed. "}) {
  // A DVD write's progress tells the time still to go.
  burn_.OnWriteProgress([this](int percent) { ShowRemainingTime(percent); });
}

void BurnTaskRun::Inform(const QString& text, TMsgDlgType type) const {
  ::Inform(observer_, text, type);
}

void BurnTaskRun::SetUp() { remainSeconds_ = kNoEstimate; }

// --- Start ----------------------------------------------------------------

void BurnTaskRun::Start(const BurnTaskSettings& settings) {
  if (on_) return;
  // An image of an ended run may still be written under this run's names.
  if (!BurnerSelected(observer_, settings.driveSelected) ||
      !NoJobStillEnding(observer_, burn_.HasJobs()) || !burn_.CheckDiscInBurner())
    return;
  settings_ = settings;
  // The time used counts from here: the questions still to come are part
  // of the run's time.
  SetTiming(true);
  timerTicks_ = 0;
  Log("Checking disc volume...");
  const bool cd = IsCd(settings_.disc);
  // The volume of an SVCD or VCD names the image's files.
  const std::optional<QString> volume =
      cd || CheckDvd() ? AcceptedVolume(observer_, settings_.volume, cd) : std::nullopt;
  if (!volume) {
    SetTiming(false);
    return;
  }
  settings_.volume = *volume;
  BeginRun();
  if (cd)
    BurnImage();
  else
    BurnFolder();
}

void BurnTaskRun::SetTiming(bool on) {
  timing_ = on;
  if (observer_.timer) observer_.timer(on);
}

bool BurnTaskRun::CheckDvd() {
  if (settings_.ifoFiles.isEmpty()) {
    Inform("No file to burn!", TMsgDlgType::mtInformation);
    return false;
  }
  // The engine burns the folder that holds VIDEO_TS: the files must lie in
  // one, or some other folder (or a whole drive) would be burned.
  QString refusal;
  if (!DvdFolderOfIfo(settings_.ifoFiles.first(), &refusal)) {
    Inform(refusal, TMsgDlgType::mtError);
    return false;
  }
  return CreateFolder(observer_, ResFolder(), "Can not create RES folder.");
}

void BurnTaskRun::BeginRun() {
  on_ = true;
  observer_.started();
}

void BurnTaskRun::BurnImage() {
  QString work = settings_.workFolder;
  if (!work.endsWith('/')) work += '/';
  if (!CreateFolder(observer_, ResFolder(), "Can not create RES folder.") ||
      !CreateFolder(observer_, work, "Can not create working folder.")) {
    FinishProcess(false);
    return;
  }
  // This window has no working-folder box: a folder the image cannot be
  // written to is named here, or the burn would only miss the image.
  if (!CanMakeFileIn(work)) {
    Inform(UnwritableWorkFolderText(work), TMsgDlgType::mtError);
    FinishProcess(false);
    return;
  }
  s_WorkFolderPath = work;
  burn_.WriteVCDXml({settings_.disc, settings_.volume, settings_.mpegFiles, work, nullptr},
                    [this](bool finished) { FinishProcess(finished); });
}

void BurnTaskRun::BurnFolder() {
  Log("Starting to burn...");
  Log("Getting disc type...");
  DvdBurnRequest request;
  request.volumeLabel = settings_.volume;
  request.ifoPath = settings_.ifoFiles.first();
  burn_.StartDVDBurn(request, [this](bool finished) { FinishProcess(finished); });
}

// --- during a run -----------------------------------------------------------

void BurnTaskRun::TimerTimer() {
  if (!timing_) return;
  observer_.show({.usedSeconds = timerTicks_});
  ++timerTicks_;
  if (burn_.CDBurning()) burn_.TimerTick();
  if (burn_.Imaging()) observer_.show({.burnBar = BarValue{burn_.ImageProgress(), 100}});
}

void BurnTaskRun::ShowRemainingTime(int percent) {
  // Before the first second has passed there is nothing to estimate from:
  // the estimate would be 0 and, as it never rises, stay 0 for the burn.
  if (timerTicks_ == 0) return;
  const int estimate = timerTicks_ * 100 / std::max(percent, 1) - timerTicks_;
  remainSeconds_ = std::min(estimate, remainSeconds_);
  observer_.show({.remainSeconds = remainSeconds_});
}

void BurnTaskRun::Stop() {
  if (on_) Inform("Can not stop burning process!", TMsgDlgType::mtInformation);
}

// --- the end of a run -------------------------------------------------------

void BurnTaskRun::FinishProcess(bool finished) {
  if (!on_) return;
  on_ = false;
  SetTiming(false);
  // A burn still under way ends with the run: an image in the making goes.
  burn_.Abandon();
  observer_.finished(finished);
  if (finished) {
    ClearFolder(ResFolder(), false);
    Log("Process finished.");
  } else {
    Log("Process is terminated.");
  }
}

void BurnTaskRun::Close() { burn_.CloseSteps(true); }

void BurnTaskRun::Closed() {
  burn_.ReleaseStep();
  FinishProcess(false);
}
