// Disc erase: BLANK for CD-RW and DVD-RW, FORMAT UNIT for DVD+RW and
// DVD-RAM, overwriting with zeros for a quick erase of DVD+RW and DVD-RAM.
#include "burn/scsi/mbDrvLibErase.h"

#include <cmath>
#include <cstdio>

#include "burn/scsi/Mbconst.h"
#include "burn/scsi/mbASPI.h"

using namespace mbASPI;

namespace {

constexpr std::uint8_t kFormatDvdRam[12] = {0x00, 0x82, 0x00, 0x08, 0x00, 0x22,
                                            0x21, 0x20, 0x00, 0x00, 0x08, 0x00};
constexpr std::uint8_t kFormatDvdPlusRw[12] = {0x00, 0x82, 0x00, 0x08, 0x00, 0x23,
                                               0x05, 0x40, 0x98, 0x00, 0x00, 0x00};
constexpr std::uint16_t kZeroBlocks = 32;  // 65536 bytes per WRITE(10)

// Sets the step budget that the erase thread uses both as 100 percent and as the limit of its
// waits. Media numbered below mtDVDROM get 150 steps in mode 1 and 4500 otherwise.
std::uint16_t ExpectedSteps(unsigned medium, std::uint8_t mode) {
  if (medium < mtDVDROM) return mode == 1 ? 150 : 4500;
  return mode == 1 ? 600 : mode == 0 ? 4440 : 8880;
}

// Speed 1385 becomes 1.0X(1,385 KB/s) for media from mtDVDRAM to mtDVDPLUSRW, and 1764 becomes
// 10X(1,764 KB/s) for the rest.
std::string SpeedText(unsigned medium, std::uint16_t speed) {
  char text[64];
  if (medium >= mtDVDRAM && medium <= mtDVDPLUSRW)
    std::snprintf(text, sizeof text, "%.1fX", speed / 1385.0);
  else
    std::snprintf(text, sizeof text, "%.0fX", speed / 176.4);
  const std::string digits = std::to_string(speed);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return std::string(text) + "(" + grouped + " KB/s)";
}

}  // namespace

bool TSCSIDevice::WriteZeroBlocks(std::uint32_t count) {
  std::fill_n(buf2.begin(), 65536, 0);
  bool ok = true;
  // Write10 stands left of && so the later blocks are still written after a failure, which only
  // turns the result false. A count of 11 covers blocks 0 to 351.
  for (std::uint32_t i = 0; i < count; ++i)
    ok = Write10(std::int32_t(i * kZeroBlocks), kZeroBlocks, buf2.data(), 65536,
                 SRB_DIR_OUT | SRB_EVENT_NOTIFY) &&
         ok;
  return ok;
}

// Returns false only when the format or blank command fails. Failed writes on a DVD-RAM in mode 1
// go out through writesFailed instead, and the thread reports them at the end.
bool TSCSIDevice::StartErase(std::uint8_t mode, bool& writesFailed) {
  const unsigned medium = MediumIs;
  if (medium == mtDVDRAM) {
    if (mode != 1) return FormatUnit(0x11, kFormatDvdRam, sizeof kFormatDvdRam);
    writesFailed = !WriteZeroBlocks(11);
    writesFailed = !FlushCache(30000, false) || writesFailed;
    return true;
  }
  if (medium == mtDVDPLUSRW) {
    if (FormatUnit(0x11, kFormatDvdPlusRw, sizeof kFormatDvdPlusRw)) return true;
    // A refused format gets one more try after a rewind and a second's pause; the second answer is
    // final.
    Rewind();
    sleeper_->Sleep(1000);
    return FormatUnit(0x11, kFormatDvdPlusRw, sizeof kFormatDvdPlusRw);
  }
  return Blank(std::uint8_t(mode + 0x10), 4800000);
}

bool TSCSIDevice::EraseDisc(std::uint8_t mode) {
  TestUnitReady(5000);
  LoadMedium(false);
  // WaitForReady branches on MediumIs and the thread reads EraseMode, so both are set before
  // either runs.
  MediumIs = DiscType();
  EraseMode = mode;
  if (!TestUnitReady(5000) && !WaitForReady(30000, 5000)) return false;
  const unsigned medium = MediumIs;
  if (medium != mtDVDRAM) {
    SetCDSpeed(ReadSpeed, writeSpeed_);
    SetWriteParams(false, false, false, medium);
  }
  // Asks the drive again, so the message shows the speed it reports now, not the one requested.
  const std::uint16_t speed = CurrentWriteSpeed();
  if (!TestUnitReady(5000) && !WaitForReady(30000, 5000)) return false;
  DebugMsg(
      ">>> " + FormatResString(MSG_ERASESTART, {DiscTypeName(medium), SpeedText(medium, speed)}),
      1);
  bool writesFailed = false;
  if (!StartErase(mode, writesFailed)) {
    // No thread is started for this attempt, so the handler is called here, with true for an
    // error.
    erasing_ = false;
    if (OnEraseDone) OnEraseDone(this, true);
    return false;
  }
  // Destroying the old thread joins it before its successor is built on the same device.
  eraseThread_.reset();
  eraseThread_ = std::make_unique<TEraseThread>(this, std::uint8_t(medium),
                                                ExpectedSteps(medium, mode), writesFailed);
  // Set before Resume because the thread clears it when done; a later write could leave it true
  // for good.
  erasing_ = true;
  eraseThread_->Resume();
  return true;
}

std::int32_t TSCSIDevice::EraseProgress() const {
  return erasing_ && eraseThread_ ? eraseThread_->Progress() : 0;
}

TEraseThread::TEraseThread(TSCSIDevice* device, std::uint8_t medium, std::uint16_t expectedSteps,
                           bool withError)
    : medium_(medium), device_(device), expected_(expectedSteps), withError_(withError) {}

// With 600 expected steps, 150 steps give 25 percent.
void TEraseThread::SetProgress() {
  progress_ = std::int32_t(std::nearbyint(double(steps_) * 100.0 / expected_));
}

// Polls TEST UNIT READY while the drive reports "not ready", counting
// steps, until the expected length is exceeded.
void TEraseThread::WaitWithTestUnitReady(int step, DWORD pause) {
  do {
    SetProgress();
    // steps_ runs on from one wait to the next, so they share one budget; it counts rounds, not
    // seconds.
    steps_ += step;
    if (!device_->TestUnitReady(5000)) device_->Sleeper().Sleep(pause);
  } while (NotReady() && steps_ <= expected_);
}

void TEraseThread::Execute() {
  TSCSIDevice& d = *device_;
  TScsiSleeper& sleeper = d.Sleeper();
  if (medium_ == mtDVDRWRestricted || medium_ == mtDVDRWSequential) {
    WaitWithTestUnitReady(1, 2000);
    sleeper.Sleep(5000);
    WaitWithTestUnitReady(1, 2000);
  }
  if (medium_ == mtDVDPLUSRW) {
    do {
      sleeper.Sleep(2000);
      steps_ += 2;
      d.ReadDiscInformation();
      SetProgress();
    } while (NotReady() && steps_ <= expected_);
    // 65 commands of 32 blocks clear 2,080 blocks; 71,001 clear 2,272,032. Unlike WriteZeroBlocks,
    // this loop stops at the first failure, and the flush and close are then skipped.
    const std::uint32_t commands = d.EraseMode == 1 ? 65 : 71001;
    std::fill_n(d.buf2.begin(), 65536, 0);
    bool written = true;
    for (std::uint32_t i = 0; i < commands && written; ++i)
      written = d.Write10(std::int32_t(i * kZeroBlocks), kZeroBlocks, d.buf2.data(), 65536,
                          SRB_DIR_OUT | SRB_EVENT_NOTIFY);
    if (written) {
      sleeper.Sleep(300);
      ++steps_;
      SetProgress();
      // The format is closed even when the flush failed.
      const bool flushed = d.FlushCache(30000, false);
      written = d.CloseTrackDVD(false, 3, 0, 0, 0) && flushed;
    }
    withError_ = withError_ || !written;
  }
  if (medium_ == mtDVDRAM && d.EraseMode == 1) {
    // The call stands before || so that it runs even when StartErase already had failed writes.
    withError_ = !d.WriteZeroBlocks(65) || withError_;
    withError_ = !d.FlushCache(30000, false) || withError_;
  }
  if (QuirkSlowReadyGlobal) {
    WaitWithTestUnitReady(2, 2000);
    d.ReadDiscInformation();
    sleeper.Sleep(5000);
  }
  // Entered when either command fails. The drive is then polled by disc information (except
  // DVD-RAM), unit tests and sense requests in turn.
  if (!d.TestUnitReady(5000) || !d.ReadDiscInformation()) {
    if (medium_ != mtDVDRAM) {
      do {
        SetProgress();
        d.ReadDiscInformation();
        steps_ += 5;
        if (NotReady()) sleeper.Sleep(5000);
      } while (NotReady() && steps_ <= expected_);
    }
    WaitWithTestUnitReady(2, 2000);
    do {
      SetProgress();
      d._SenseInfo.fill(0);
      d.RequestSense(d._SenseInfo.data(), 40);
      steps_ += 2;
      // A first byte of 0xF0 is treated as not ready, whatever byte 12 said, so the loop goes on.
      if (d._SenseInfo[0] == 0xF0) d._SenseInfo[12] = 0x04;
      sleeper.Sleep(2000);
      if (d._SenseInfo[12] == 0) break;
    } while (steps_ <= expected_);
  }
  if (ASPILayerName == kInternalLayerName) _ReInitializeASPI();
  progress_ = 100;
  d.SetWriteParams(false, false, false, mtCDROM);
  d.SetCDSpeed(d.MaxReadSpeed(), 2);
  d.Rewind();
  d.LockMedium(true);
  d.LoadMedium(false);
  d.Rewind();
  // The drive must be ready again; an erase it cannot finish is an error.
  withError_ = !d.TestUnitReady(5000) || withError_;
  d.erasing_ = false;
  Synchronize([this] { EraseDoneEvent(); });
}

void TEraseThread::EraseDoneEvent() {
  device_->erasing_ = false;
  if (device_->OnEraseDone) device_->OnEraseDone(device_, withError_);
}
