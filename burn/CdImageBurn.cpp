/*
 * Burns a CUE/BIN image to a CD while working directly on the controls of the window that owns the
 * run. Its drive and speed boxes, log, bar and finish step come in through BurnControls.
 * InitBurner fills the boxes; CueFileName and BinFileName must be set before BurnDiscImage, which
 * runs the checks and then StartBurn. From there the burner's threads write, TimerTick moves the
 * bar, and a queued call brings the end to CueBurnerDoburnWriteDone on the GUI thread.
 */
#include "burn/CdImageBurn.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QWidget>

#include "core/ProductInfo.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/win32/FileSystem.h"

namespace {

constexpr DWORD kReadyTimeOut = 5000;
constexpr std::int64_t kCacheBytes = 4194304;
// A raw CD sector as the BIN file stores it; CheckFreeSpace divides the file size by it to compare
// sectors with the disc's free blocks.
constexpr std::int64_t kSectorBytes = 2352;

const char* const kInsertCdQuestion =
    "No matched disc in burner, insert blank CD disc and click \n\"Yes\".\nClick \"Cancel\" to "
    "cancel progress!";

}  // namespace

// The division drops the remainder, so a drive is never offered a factor above its maximum. For
// 4224 the factor is 24: the labels 1 X to 16 X are listed, then "Max.". At 176 or below the list
// is empty, which FillWriteSpeeds shows as "No Support!".
QStringList CdSpeedItems(int maxWriteSpeed) {
  QStringList items;
  if (maxWriteSpeed <= kCdSpeedUnit) return items;
  const int factor = maxWriteSpeed / kCdSpeedUnit;
  for (size_t i = 0; i < CdSpeedFactors.size() && CdSpeedFactors[i] <= factor; ++i)
    items << CdSpeedLabels[i];
  items << "Max.";
  return items;
}

// For the six items of a 4224 drive, index 4 gives 16 * 176 = 2816 and index 5, "Max.", gives
// 4224. A box holding one item gives the maximum too, as index 0 is then the last.
int CdSpeedOfItem(int selectedIndex, int itemCount, int maxWriteSpeed) {
  if (selectedIndex < 0 || selectedIndex >= itemCount - 1 ||
      selectedIndex >= int(CdSpeedFactors.size()))
    return maxWriteSpeed;
  return CdSpeedFactors[size_t(selectedIndex)] * kCdSpeedUnit;
}

CdImageBurn::CdImageBurn(BurnControls window)
    : CueBurnerDoburn(std::make_unique<TCueBurner>()),
      w_(std::move(window)),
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
  // The writer thread raises the completion: it is handled on the GUI
  // thread, with its text, once.
  burner.OnWriteDone = [this, raised = completionRaised_](TCueBurner*, const std::string& error) {
    // The flag goes up before the call is queued; StartBurn reads it to tell a start that failed
    // with a report from one that failed without.
    raised->store(true);
    QMetaObject::invokeMethod(
        this, [this, text = QString::fromStdString(error)] { CueBurnerDoburnWriteDone(text); },
        Qt::QueuedConnection);
  };
}

CdImageBurn::~CdImageBurn() {
  // The burner joins its threads before this object stops taking their
  // completion.
  CueBurnerDoburn->Abort();
  CueBurnerDoburn.reset();
}

bool CdImageBurn::InitBurner() {
  TCueBurner& burner = *CueBurnerDoburn;
  burner.InitializeASPI(false, std::string());
  if (!burner.GetASPIInitialized()) burner.InitializeASPI(true, std::string());
  if (!burner.GetASPIInitialized()) {
    MessageBox(
        "VCD SVCD burner can't used for your Writer Device,you need to install the ASPI "
        "layer.\nPlease download it " +
            AspiDownloadAddress(),
        QString(), TMsgDlgType::mtCustom, mbOK);
    return false;
  }
  if (burner.DeviceList().empty()) {
    MessageBox(
        "New Burner Devices Can't be used by your CD/DVD Writer. Please see help file "
        "content !",
        QString(), TMsgDlgType::mtCustom, mbOK);
    return false;
  }
  // The boxes are touched once a drive is known, so a failed set-up leaves them as they were. The
  // current drive is set before the speeds are filled because FillWriteSpeeds reads the box's
  // text.
  w_.drive->clear();
  for (const std::string& line : burner.DeviceList())
    w_.drive->addItem(QString::fromStdString(line));
  w_.drive->setCurrentIndex(0);
  FillWriteSpeeds(0);
  return true;
}

// The index serves as a guard against an empty selection, which leaves the speed box unchanged;
// the drive itself is taken from the current text of the drive box.
void CdImageBurn::FillWriteSpeeds(int driveIndex) {
  if (driveIndex < 0) return;
  TCueBurner& burner = *CueBurnerDoburn;
  burner.SetDeviceID(w_.drive->currentText().toStdString());
  const int maxSpeed = burner.MaxWriteSpeed();
  w_.speed->clear();
  const QStringList items =
      maxSpeed > kCdSpeedUnit && burner.Writable() ? CdSpeedItems(maxSpeed) : QStringList();
  if (items.isEmpty()) {
    w_.speed->addItem("No Support!");
    w_.speed->setCurrentIndex(0);
    w_.speed->setEnabled(false);
    return;
  }
  w_.speed->addItems(items);
  w_.speed->setCurrentIndex(int(items.size()) - 1);
  w_.speed->setEnabled(true);
}

bool CdImageBurn::UnitReady() { return CueBurnerDoburn->TestUnitReady(kReadyTimeOut); }

void CdImageBurn::LoadMedium(bool eject) { CueBurnerDoburn->LoadMedium(eject); }

void CdImageBurn::BurnDiscImage() {
  Log("Starting to burn...");
  if (!UnitReady() && !AskForDisc()) {
    w_.finishProcess(false);
    return;
  }
  // Each check has already called the finish step when it returns false, so nothing more is
  // reported here.
  if (!CheckDisc() || !CheckImageFiles() || !CheckFreeSpace()) return;
  StartBurn();
}

bool CdImageBurn::AskForDisc() {
  LoadMedium(true);
  const int answer = MessageDlg(kInsertCdQuestion, TMsgDlgType::mtConfirmation, mbYes | mbCancel);
  // repaint() draws at once. A repaint left to the event loop would wait until the tray call has
  // returned.
  w_.form->repaint();
  LoadMedium(false);
  return answer == mrYes;
}

bool CdImageBurn::CheckDisc() {
  Log("Getting disc type...");
  while (!CueBurnerDoburn->Writable()) {
    if (!AskForDisc()) {
      w_.finishProcess(false);
      return false;
    }
  }
  switch (CueBurnerDoburn->DiscType()) {
    case mtCDR:
      Log("CD-R disc..");
      return true;
    case mtCDRW:
      Log("CD-RW disc..");
      return true;
    default:
      Log("No matched disk infomation to burn.");
      Log("Burning progress is terminated.");
      w_.finishProcess(false);
      return false;
  }
}

bool CdImageBurn::CheckImageFiles() {
  for (const QString& path : {CueFileName, BinFileName}) {
    if (FileExists(path.toStdString())) continue;
    // The run is ended before the box opens, so the window has left its running state by the time
    // the user reads the notice.
    w_.finishProcess(false);
    MessageBox("Can't find \n" + path, QString(), TMsgDlgType::mtCustom, mbOK);
    return false;
  }
  if (!CueBurnerDoburn->LoadCueFile(CueFileName.toStdString())) {
    w_.finishProcess(false);
    MessageBox("Can't load \n" + CueFileName, QString(), TMsgDlgType::mtCustom, mbOK);
    return false;
  }
  return true;
}

// 734003200 bytes count as 312076 sectors, the part sector dropped, and pass when at least that
// many blocks are free. A file size that cannot be read counts as 0.
bool CdImageBurn::CheckFreeSpace() {
  Log("Check disc free space...");
  // In sectors, so that neither side is rounded to whole megabytes.
  const std::int64_t imageSectors =
      std::int64_t(FileSize(BinFileName.toStdString()).value_or(0)) / kSectorBytes;
  const std::int64_t freeSectors = CueBurnerDoburn->FreeBlocksOnDisc();
  if (imageSectors <= freeSectors) return true;
  const int answer = MessageDlg(
      "The size of disc image file larger than blank disc's, this means it \nwill damage blank "
      "disc.\nDo you want to continue?\nClick \"Yes\" to continue, and click \"No\" to stop it!",
      TMsgDlgType::mtConfirmation, mbYes | mbNo);
  if (answer == mrYes) return true;
  w_.finishProcess(false);
  return false;
}

void CdImageBurn::StartBurn() {
  TCueBurner& burner = *CueBurnerDoburn;
  const int maxSpeed = burner.MaxWriteSpeed();
  // The speed box is read here, after the checks and questions, so the item selected when writing
  // starts is the one that counts.
  burner.SetWriteSpeed(
      std::uint16_t(CdSpeedOfItem(w_.speed->currentIndex(), w_.speed->count(), maxSpeed)));
  LoadMedium(false);
  Log("Burning disc image,Please waiting...");
  completionRaised_->store(false);
  if (burner.BurnCD()) {
    w_.bar->setMaximum(int(burner.TotalBytes() / 1024));
    w_.bar->setValue(0);
    // Both flags are set after BurnCD, yet no completion is missed: it is queued to this thread
    // and runs when the event loop gets its next turn.
    CDBurning = true;
    writing_ = true;
    return;
  }
  // A cache that failed while the burn started has already reported the
  // burn's end with its own text: that report ends the run.
  if (completionRaised_->load()) {
    // The queued handler returns at once while writing_ is false, so it is set here for the report
    // to end the run.
    writing_ = true;
    return;
  }
  w_.finishProcess(false);
  MessageBox("Error,Disc is not writable.", QString(), TMsgDlgType::mtCustom, mbOK);
  LoadMedium(true);
}

void CdImageBurn::TimerTick() {
  if (!CDBurning) return;
  w_.bar->setValue(int(CueBurnerDoburn->BytesWritten() / 1024));
  // A full bar stops the polling but not the run, which stays open through writing_ until the
  // completion has been handled.
  if (w_.bar->value() >= w_.bar->maximum()) CDBurning = false;
}

void CdImageBurn::AbortAndWait() {
  if (!writing_) return;
  CueBurnerDoburn->Abort();
  // The completion reaches this thread as an event, so a plain wait would never end; processing
  // events lets the handler run and clear writing_.
  while (writing_)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Success and failure both open the tray and end with the finish step. The difference is the
// image: it is deleted after success and kept after an error or an abort.
void CdImageBurn::CueBurnerDoburnWriteDone(const QString& error) {
  if (!writing_) return;
  writing_ = false;
  CDBurning = false;
  TCueBurner& burner = *CueBurnerDoburn;
  if (error.isEmpty()) {
    w_.bar->setValue(w_.bar->maximum());
    Log("Burn Done !");
    burner.LockMedium(true);
    burner.LoadMedium(true);
    DeleteFile(CueFileName.toStdString());
    DeleteFile(BinFileName.toStdString());
    w_.finishProcess(true);
    return;
  }
  Log(error);
  burner.LockMedium(true);
  burner.LoadMedium(true);
  w_.finishProcess(false);
}

void CdImageBurn::Log(const QString& line) { w_.log->appendPlainText(line); }
