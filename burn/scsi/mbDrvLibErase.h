// The thread of a disc erase: waits for the drive to finish blanking or
// formatting, keeps a progress estimate in percent, restores the drive's
// settings and reports the end through OnEraseDone on the GUI thread.
#pragma once

#include <atomic>

#include "burn/scsi/mbDrvLib.h"
#include "platform/vcl/Thread.h"

class TEraseThread : public TThread {
 public:
  TEraseThread(TSCSIDevice* device, std::uint8_t medium, std::uint16_t expectedSteps,
               bool withError);
  ~TEraseThread() override { EndAndJoin(); }

  std::int32_t Progress() const { return progress_; }

 protected:
  void Execute() override;

 private:
  void SetProgress();
  bool NotReady() const { return device_->LastSense[12] == 0x04; }
  void WaitWithTestUnitReady(int step, DWORD pause);
  void EraseDoneEvent();

  std::atomic<std::int32_t> progress_{0};
  std::uint8_t medium_;
  TSCSIDevice* device_;
  std::uint16_t expected_;
  bool withError_;
  int steps_ = 0;
};
