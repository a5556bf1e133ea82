/*
 * Burns a CUE/BIN image to a CD and tells a BurnObserver how it goes. InitBurner fills the drive
 * list and has to come before FillWriteSpeeds, which selects the drive the later calls work on.
 * BurnDiscImage then passes the ready test, the medium, file and space checks and StartBurn in
 * that order, and a step that refuses ends the run itself. The burner's end arrives from its
 * thread through a queued call to CueBurnerDoburnWriteDone. Meanwhile writing_ marks a burn whose
 * end is still to be handled, while CDBurning_ just keeps the bar moving.
 */
#include "burn/CdBurnSession.h"

#include <QCoreApplication>

#include "burn/scsi/mbCueBurner.h"
#include "core/Kr_pubfunction.h"
#include "core/ProductInfo.h"
#include "platform/vcl/Forms.h"
#include "platform/win32/FileSystem.h"

namespace {

constexpr DWORD kReadyTimeOut = 5000;
constexpr std::int64_t kCacheBytes = 4194304;

const BurnQuestion kInsertCd{
    "No matched disc in burner, insert blank CD disc and click \n\"Yes\".\nClick \"Cancel\" to "
    "cancel progress!",
    TMsgDlgType::mtConfirmation, mbYes | mbCancel};

BurnQuestion PlainBox(const QString& text) { return {text, TMsgDlgType::mtCustom, mbOK}; }

}  // namespace

// Stops at the first factor above the drive's, so CdSpeedFactors must stay in rising order and in
// step with CdSpeedLabels. A maximum of 7056 gives factor 40: the labels from 1 X to 32 X are
// listed, then "Max.", seven items in all.
QStringList CdSpeedItems(int maxWriteSpeed) {
  QStringList items;
  if (maxWriteSpeed <= kCdSpeedUnit) return items;
  const int factor = maxWriteSpeed / kCdSpeedUnit;
  for (size_t i = 0; i < CdSpeedFactors.size() && CdSpeedFactors[i] <= factor; ++i)
    items << CdSpeedLabels[i];
  items << "Max.";
  return items;
}

// With the seven items of a 7056 drive, index 3 gives 8 * 176 = 1408, while index 6, the last, and
// -1, nothing selected, both give 7056.
int CdSpeedOfItem(int selectedIndex, int itemCount, int maxWriteSpeed) {
  if (selectedIndex < 0 || selectedIndex >= itemCount - 1 ||
      selectedIndex >= int(CdSpeedFactors.size()))
    return maxWriteSpeed;
  return CdSpeedFactors[size_t(selectedIndex)] * kCdSpeedUnit;
}

CdBurnSession::CdBurnSession(BurnObserver& observer, std::shared_ptr<TScsiSleeper> sleeper)
    : observer_(observer),
      CueBurnerDoburn(std::make_unique<TCueBurner>()),
      completionRaised_(std::make_shared<std::atomic<bool>>(false)) {
  TCueBurner& burner = *CueBurnerDoburn;
  burner.UnderrunProtection = true;
  burner.ReadSpeed = 0;
  burner.SetWriteSpeed(0);
  burner.FinalizeDisc = false;
  burner.TestWrite = false;
  burner.WriteMethod = wmDAO;
  burner.PerformOPC = false;
  burner.SetCacheSize(kCacheBytes);
  if (sleeper) burner.SetSleeper(std::move(sleeper));
  // The writer thread raises the completion: it is handled on the GUI
  // thread, with its text, once.
  burner.OnWriteDone = [this, raised = completionRaised_](TCueBurner*, const std::string& error) {
    // Raised before the call is queued, so StartBurn can see on the GUI thread that an end was
    // reported although its handler has not run yet.
    raised->store(true);
    QMetaObject::invokeMethod(
        this, [this, text = QString::fromStdString(error)] { CueBurnerDoburnWriteDone(text); },
        Qt::QueuedConnection);
  };
}

// A completion queued while the burner stops is never handled: Qt drops the calls posted to a
// QObject that is destroyed, so the observer hears nothing from here.
CdBurnSession::~CdBurnSession() {
  // The burner joins its threads before this object stops taking their
  // completion.
  CueBurnerDoburn->Abort();
  CueBurnerDoburn.reset();
}

// --- set-up -----------------------------------------------------------------

BurnSetUp CdBurnSession::InitBurner() {
  TCueBurner& burner = *CueBurnerDoburn;
  BurnSetUp setUp;
  burner.InitializeASPI(false, std::string());
  if (!burner.GetASPIInitialized()) burner.InitializeASPI(true, std::string());
  if (!burner.GetASPIInitialized()) {
    observer_.Ask(
        PlainBox("VCD SVCD burner can't used for your Writer Device,you need to install the ASPI "
                 "layer.\nPlease download it " +
                 AspiDownloadAddress()));
    return setUp;
  }
  // The list is kept because FillWriteSpeeds looks the drive up in it by index; it must be filled
  // before the speeds of drive 0 are asked for below.
  devices_.clear();
  for (const std::string& line : burner.DeviceList()) devices_ << QString::fromStdString(line);
  if (devices_.isEmpty()) {
    observer_.Ask(
        PlainBox("New Burner Devices Can't be used by your CD/DVD Writer. Please see help file "
                 "content !"));
    return setUp;
  }
  setUp.ok = true;
  setUp.drives = devices_;
  setUp.speeds = FillWriteSpeeds(0);
  return setUp;
}

std::optional<SpeedChoice> CdBurnSession::FillWriteSpeeds(int driveIndex) {
  if (driveIndex < 0 || driveIndex >= devices_.size()) return std::nullopt;
  TCueBurner& burner = *CueBurnerDoburn;
  // Selecting the drive is a lasting effect: the ready test, the tray and the burn use this drive
  // until another index is given.
  burner.SetDeviceID(devices_[driveIndex].toStdString());
  const int maxSpeed = burner.MaxWriteSpeed();
  SpeedChoice speeds;
  if (maxSpeed > kCdSpeedUnit && burner.Writable()) speeds.items = CdSpeedItems(maxSpeed);
  if (speeds.items.isEmpty())
    speeds = SpeedChoice::NoSupport();
  else {
    speeds.selected = int(speeds.items.size()) - 1;
    speeds.enabled = true;
  }
  // Kept for StartBurn, which needs the count to tell the last item, "Max.", from a fixed speed.
  speedItems_ = int(speeds.items.size());
  return speeds;
}

bool CdBurnSession::UnitReady() { return CueBurnerDoburn->TestUnitReady(kReadyTimeOut); }

void CdBurnSession::LoadMedium(bool eject) { CueBurnerDoburn->LoadMedium(eject); }

// --- the burn ---------------------------------------------------------------

void CdBurnSession::BurnDiscImage(const CdBurnRequest& request) {
  // Both names are kept as members since the completion handler deletes the files long after the
  // request is gone.
  CueFileName = request.cueFile;
  BinFileName = request.binFile;
  CueBurnerDoburn->CDTitle = request.volumeName.toStdString();
  observer_.Log("Starting to burn...");
  if (!UnitReady() && !AskForDisc()) {
    Terminate();
    return;
  }
  if (!CheckDisc() || !CheckImageFiles() || !CheckFreeSpace()) return;
  StartBurn(request.speedIndex);
}

bool CdBurnSession::AskForDisc() {
  LoadMedium(true);
  const int answer = observer_.Ask(kInsertCd);
  LoadMedium(false);
  return answer == mrYes;
}

bool CdBurnSession::CheckDisc() {
  observer_.Log("Getting disc type...");
  // There is no limit on the rounds: the question comes back until the drive reports a writable
  // disc or the user declines.
  while (!CueBurnerDoburn->Writable()) {
    if (!AskForDisc()) {
      Terminate();
      return false;
    }
  }
  switch (CueBurnerDoburn->DiscType()) {
    case mtCDR:
      observer_.Log("CD-R disc..");
      return true;
    case mtCDRW:
      observer_.Log("CD-RW disc..");
      return true;
    default:
      observer_.Log("No matched disk infomation to burn.");
      observer_.Log("Burning progress is terminated.");
      Terminate();
      return false;
  }
}

bool CdBurnSession::CheckImageFiles() {
  for (const QString& path : {CueFileName, BinFileName}) {
    if (FileExists(path.toStdString())) continue;
    Terminate("Can't find \n" + path);
    return false;
  }
  if (!CueBurnerDoburn->LoadCueFile(CueFileName.toStdString())) {
    Terminate("Can't load \n" + CueFileName);
    return false;
  }
  return true;
}

bool CdBurnSession::CheckFreeSpace() {
  observer_.Log("Check disc free space...");
  // Whole megabytes on both sides: the image file's, and those of the
  // disc's free 2048-byte blocks.
  const std::int64_t imageMB = FileSizeMB(BinFileName);
  const std::int64_t freeMB = CueBurnerDoburn->FreeBlocksOnDisc() / 512;
  if (imageMB <= freeMB) return true;
  // An image larger than the disc is not refused outright: "Yes" goes on to the burn, and another
  // answer ends the run.
  const int answer = observer_.Ask(
      {"The size of disc image file larger than blank disc's, this means it \nwill damage blank "
       "disc.\nDo you want to continue?\nClick \"Yes\" to continue, and click \"No\" to stop it!",
       TMsgDlgType::mtConfirmation, mbYes | mbNo});
  if (answer == mrYes) return true;
  Terminate();
  return false;
}

void CdBurnSession::StartBurn(int speedIndex) {
  TCueBurner& burner = *CueBurnerDoburn;
  burner.SetWriteSpeed(
      std::uint16_t(CdSpeedOfItem(speedIndex, speedItems_, burner.MaxWriteSpeed())));
  LoadMedium(false);
  observer_.Log("Burning disc image,Please waiting...");
  // Cleared before BurnCD, so that a raised flag found below belongs to this attempt and not to an
  // earlier burn.
  completionRaised_->store(false);
  if (burner.BurnCD()) {
    barMaximum_ = int(burner.TotalBytes() / 1024);
    observer_.Progress(0, barMaximum_);
    // The completion is queued to this thread, so it waits until the event loop runs again. By
    // then writing_ must be true, or CueBurnerDoburnWriteDone would ignore it and the run would
    // not end.
    CDBurning_ = true;
    writing_ = true;
    return;
  }
  // A cache that failed while the burn started has already reported the
  // burn's end with its own text: that report ends the run.
  if (completionRaised_->load()) {
    writing_ = true;
    return;
  }
  const std::string reason = burner.StartError();
  Terminate(reason.empty() ? QString("Error,Disc is not writable.")
                           : QString::fromStdString(reason));
  LoadMedium(true);
}

void CdBurnSession::Terminate(const QString& notice) {
  observer_.Finished(false);
  if (!notice.isEmpty()) observer_.Ask(PlainBox(notice));
}

// Counted in kilobytes to stay within int: 734003200 bytes make 716800. Once the count reaches the
// maximum the bar rests, but writing_ stays true until the burner reports its end.
void CdBurnSession::TimerTick() {
  if (!CDBurning_) return;
  const int written = int(CueBurnerDoburn->BytesWritten() / 1024);
  observer_.Progress(std::min(written, barMaximum_), barMaximum_);
  if (written >= barMaximum_) CDBurning_ = false;
}

// Must run on the GUI thread, because the loop ends when the queued completion is delivered there
// and clears writing_. The observer's Finished is therefore called from inside this loop.
void CdBurnSession::AbortAndWait() {
  if (!writing_) return;
  CueBurnerDoburn->Abort();
  while (writing_)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Clearing writing_ first makes a second report a no-op and lets AbortAndWait leave its loop. The
// image files are deleted after a burn without error and stay on disk after a failed or aborted
// one.
void CdBurnSession::CueBurnerDoburnWriteDone(const QString& error) {
  if (!writing_) return;
  writing_ = false;
  CDBurning_ = false;
  TCueBurner& burner = *CueBurnerDoburn;
  // The bar counts the image's kilobytes: a finished burn fills it.
  if (error.isEmpty()) observer_.Progress(barMaximum_, barMaximum_);
  observer_.Log(error.isEmpty() ? QString("Burn Done !") : error);
  burner.LockMedium(true);
  burner.LoadMedium(true);
  if (error.isEmpty()) {
    DeleteFile(CueFileName.toStdString());
    DeleteFile(BinFileName.toStdString());
  }
  observer_.Finished(error.isEmpty());
}
