#include "burn/scsi/mbCueWriter.h"

#include <cstdio>
#include <cstring>

#include "burn/scsi/Mbconst.h"
#include "burn/scsi/Mbspti.h"
#include "burn/scsi/mbASPI.h"
#include "burn/scsi/mbCueCache.h"

using namespace mbASPI;

namespace {

constexpr std::int32_t kRawSector = 2352;
constexpr int kBusyAttempts = 5000;
constexpr int kCloseAttempts = 1000;
constexpr std::uint8_t kWriteFlags = SRB_DIR_OUT | SRB_EVENT_NOTIFY;

// The drive may take the block later: target busy, or sense data with any
// "logical unit not ready" (drives give many reasons, often none, while they
// write out their buffer) or with no reason at all. A write the drive never
// answered (time-out, host or driver failure) leaves the sense zeroed, which
// must not read as "no reason": each retry would wait out its own time-out.
bool DriveWillAccept(const TSCSIDevice& d) {
  const bool answered = (d.LastSense[0] & 0x7E) == 0x70;
  const std::uint8_t asc = d.LastSense[12];
  return d.TargetBusy || (answered && (asc == 0x04 || asc == 0x00));
}

bool IsDvdMedium(unsigned medium) {
  return medium == mtDVDR || medium == mtDVDRAM || medium == mtDVDRWRestricted ||
         medium == mtDVDRWSequential || medium == mtDVDPLUSRW;
}

// Replaces each raw 2352-byte sector by its bytes from 16 on, in place.
std::int32_t ConvertSectors(std::uint8_t* data, std::int32_t length, int size) {
  if (size == kRawSector) return length;
  const std::int32_t sectors = length / kRawSector;
  for (std::int32_t i = 0; i < sectors; ++i)
    std::memmove(data + std::size_t(i) * size, data + std::size_t(i) * kRawSector + 16,
                 size_t(size));
  return sectors * size;
}

}  // namespace

TThreadedWrite::TThreadedWrite(TCueBurner* burner, TCueCacheThread* cache)
    : b_(*burner), cache_(*cache) {}

void TThreadedWrite::Prepare() {
  b_.bytesWritten_ = b_.WriteMethod == wmTAO ? TCueBurner::kPreGapBytes : 0;
  b_.MediumIs = b_.DiscType();
  b_.TestUnitReady(5000);
  b_.LoadMedium(false);
  b_.TestUnitReady(5000);
  b_.Rewind();
  b_.SetCDSpeed(b_.ReadSpeed, b_.WriteSpeed());
  const std::uint16_t speed = b_.CurrentWriteSpeed();
  b_.SetWriteParamsAudio(b_.UnderrunProtection, false, 0, false, false, 0x20);
  b_.SetWriteParamsAudio(b_.UnderrunProtection, false, 0, false, false, 0x20);
  b_.ReadDiscInformation();
  b_.DebugMsg(">>> " + FormatResString(MSG_WRITESTART,
                                       {DiscTypeName(b_.MediumIs), std::to_string(speed) + "X "}),
              1);
  if (b_.TestWrite) b_.DebugMsg(">>> " + LoadResString(MSG_TESTWRITE), 1);
}

bool TThreadedWrite::StartDiscAtOnce() {
  b_.ReadTrackInformation(255);
  address_ = -150;
  const TFilesQue& first = b_.Que[0];
  sectorSize_ = SectorForm(b_.WriteMethod, first.FileType, first.TrackType).writtenBytes;
  if (!b_.SendCueSheet(b_.CueSheet[0].data(), DWORD(b_.CueIndex) * 8)) {
    // Nothing was written and the pass-through handle was never kept open:
    // no end sequence runs, the transport is not rebuilt, and the report
    // needs no lock.
    b_.DebugMsg(">>> BURN PROCESS START FAILED", 1);
    if (b_.OnWriteDone) b_.OnWriteDone(&b_, LoadResString(CUESEND_ERR));
    cache_.Abort();
    b_.Sleeper().Sleep(1000);
    return false;
  }
  b_.DebugMsg(">>> BURN PROCESS STARTED", 1);
  return true;
}

void TThreadedWrite::StartTrackAtOnce() {
  const bool wave = b_.Que[0].FileType == ftWave;
  b_.SetWriteParamsAudio(b_.UnderrunProtection, false, 0, wave, false, 0x20);
  sectorSize_ = wave ? kRawSector : 2332;
  address_ = 0;
}

void TThreadedWrite::StopCache(const std::string& errorText) { cache_.AbortWith(errorText); }

// The next block of the cache: its length, or 0 when the loop must end (the
// cache is done or failed, or the burn was aborted).
std::int32_t TThreadedWrite::TakeBlock(std::unique_ptr<TCacheBlock>& block) {
  for (;;) {
    if (b_.AbortWrite) {
      StopCache(LoadResString(ERR_ABORTED));
      return 0;
    }
    const std::int32_t length = cache_.GetFirst(block);
    if (!cache_.ErrorText().empty()) return 0;
    if (length != -1) return length;
    b_.Sleeper().Sleep(1);
  }
}

TThreadedWrite::WriteOutcome TThreadedWrite::WriteBlock(TCacheBlock& block) {
  const std::int32_t length = ConvertSectors(block.Data.data(), block.Length, sectorSize_);
  const auto count = std::uint16_t(length / sectorSize_);
  if (++blocksWritten_ % 5 == 0) {
    std::uint32_t size = 0, free = 0;
    b_.ReadBufferCapacity(size, free);
  }
  for (int attempt = 1;; ++attempt) {
    if (b_.AbortWrite) {
      StopCache(LoadResString(ERR_ABORTED));
      b_.Sleeper().Sleep(100);
      return WriteOutcome::Stopped;
    }
    if (b_.Write10(address_, count, block.Data.data(), DWORD(length), kWriteFlags)) break;
    if (!DriveWillAccept(b_)) {
      // The drive's own failure text says what went wrong; the cue
      // reader's ErrorText has nothing to say about a write.
      std::string text = LoadResString(ERR_WRITEERROR);
      if (!b_.LastError.empty()) text += " [" + b_.LastError + "]";
      StopCache(text);
      return WriteOutcome::Stopped;
    }
    if (attempt >= kBusyAttempts) {
      StopCache(LoadResString(ERR_DEVICEBUSY));
      return WriteOutcome::Stopped;
    }
    b_.Sleeper().Sleep(100);
  }
  address_ += count;
  return WriteOutcome::Written;
}

void TThreadedWrite::NextTrack(const TCacheBlock& block) {
  b_.FlushCache(300000, false);
  b_.TestUnitReady(5000);
  b_.Rewind();
  b_.ReadDiscInformation();
  const bool wave = block.Kind == ftWave;
  if (wave) b_.SetWriteParamsAudio(b_.UnderrunProtection, false, 0, true, false, 0x20);
  if (b_.ReadTrackInformation(255)) address_ = std::int32_t(b_.TrackInfo.NextWritableAddress);
  if (b_.PerformOPC) b_.SendOPC();
  sectorSize_ = wave ? kRawSector : 2332;
}

bool TThreadedWrite::CloseSession() {
  for (int attempt = 0; attempt < kCloseAttempts; ++attempt) {
    if (b_.CloseTrack(false, b_.fImmedCT, false)) return true;
    if (b_.TargetBusy || b_.LastSense[12] == 0x04) {
      b_.Sleeper().Sleep(1000);
      continue;
    }
    return b_.CloseTrack(false, b_.fImmedCT, false);
  }
  return false;
}

// The end sequence: flush, close (track at once), wait for the drive and
// release it. Returns the failure of a step that did not work, or empty.
std::string TThreadedWrite::Finish() {
  const auto failure = [this] {
    return LoadResString(ERR_WRITEERROR) + (b_.LastError.empty() ? "" : " [" + b_.LastError + "]");
  };
  std::string endError;
  Mbspti::CloseFH = true;
  if (!b_.FlushCache(120000, true)) endError = failure();
  if (b_.WriteMethod == wmTAO) {
    b_.SetWriteParamsAudio(b_.UnderrunProtection, !b_.FinalizeDisc, 0, true, false, 0x20);
    if (!CloseSession() && endError.empty()) endError = failure();
  }
  if (!b_.WaitForReady(240000, 5000) && endError.empty()) endError = failure();
  b_.SetWriteParams(false, false, false, mtCDROM);
  b_.LoadMedium(false);
  b_.LockMedium(true);
  if (!IsDvdMedium(b_.MediumIs)) b_.Rewind();
  return endError;
}

void TThreadedWrite::Report(const std::string& errorText) {
  b_.Lock();
  if (ASPILayerName == kInternalLayerName) _ReInitializeASPI();
  if (b_.OnWriteDone) b_.OnWriteDone(&b_, errorText);
  b_.Unlock();
}

void TThreadedWrite::Execute() {
  Prepare();
  if (b_.WriteMethod != wmTAO) {
    if (!StartDiscAtOnce()) return;
  } else {
    StartTrackAtOnce();
  }
  Mbspti::CloseFH = false;
  std::unique_ptr<TCacheBlock> block;
  std::int32_t length = TakeBlock(block);
  if (b_.WriteMethod == wmTAO && b_.PerformOPC) b_.SendOPC();
  while (length > 0) {
    b_.SetCurrentFile(cache_.CurrentFile());
    b_.bytesWritten_ += length;
    if (WriteBlock(*block) == WriteOutcome::Stopped) break;
    if (b_.WriteMethod == wmTAO && block->EndOfTrack) NextTrack(*block);
    block.reset();
    length = TakeBlock(block);
  }
  std::string errorText = cache_.ErrorText();
  const std::string endError = Finish();
  // Success only when every step of the end worked and every byte of the
  // image went to the drive.
  if (errorText.empty()) errorText = endError;
  if (errorText.empty() && b_.bytesWritten_ != b_.totalBytes_)
    errorText = LoadResString(ERR_WRITEERROR);
  Report(errorText);
  cache_.Terminate();
  cache_.WaitFor();
}
