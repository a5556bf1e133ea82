// The writer thread of a CD burn: sends the cue sheet, writes the cache's
// blocks with WRITE(10), retrying while the drive is busy, then flushes and
// closes, and raises the burner's OnWriteDone once with the outcome.
#pragma once

#include <memory>
#include <string>

#include "burn/scsi/mbCueBurner.h"
#include "platform/vcl/Thread.h"

class TCueCacheThread;
struct TCacheBlock;

class TThreadedWrite : public TThread {
 public:
  TThreadedWrite(TCueBurner* burner, TCueCacheThread* cache);
  ~TThreadedWrite() override { EndAndJoin(); }

 protected:
  void Execute() override;

 private:
  enum class WriteOutcome { Written, Stopped };
  void Prepare();
  bool StartDiscAtOnce();
  void StartTrackAtOnce();
  std::int32_t TakeBlock(std::unique_ptr<TCacheBlock>& block);
  WriteOutcome WriteBlock(TCacheBlock& block);
  void NextTrack(const TCacheBlock& block);
  void StopCache(const std::string& errorText);
  std::string Finish();
  bool CloseSession();
  void Report(const std::string& errorText);

  TCueBurner& b_;
  TCueCacheThread& cache_;
  std::int32_t address_ = 0;
  int sectorSize_ = 2352;
  int blocksWritten_ = 0;
};
