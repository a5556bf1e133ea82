/*
 * Implements a manual-reset event, where one Set releases all waiters and stays in force until
 * Reset, and keeps an execute block's time-out in its reserved bytes.
 */
#include "platform/aspi/AspiEvent.h"

#include <chrono>
#include <cstring>

#include "platform/aspi/Aspi.h"

void AspiEvent::Set() {
  {
    std::lock_guard lock(mutex_);
    set_ = true;
  }
  changed_.notify_all();
}

void AspiEvent::Reset() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

bool AspiEvent::IsSet() const {
  std::lock_guard lock(mutex_);
  return set_;
}

bool AspiEvent::Wait(DWORD milliseconds) {
  std::unique_lock lock(mutex_);
  // The predicate makes an earlier Set count and ignores spurious wake-ups.
  return changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return set_; });
}

DWORD SrbTimeOut(const TSRB_ExecSCSICmd& srb) {
  const BYTE* b = srb.SRB_Rsvd2;
  return DWORD(b[0]) | DWORD(b[1]) << 8 | DWORD(b[2]) << 16 | DWORD(b[3]) << 24;
}

void SetSrbTimeOut(TSRB_ExecSCSICmd& srb, DWORD milliseconds) {
  // Lowest byte first: 120000 (0x0001D4C0) is stored as C0 D4 01 00.
  for (int i = 0; i < 4; ++i) srb.SRB_Rsvd2[i] = BYTE(milliseconds >> (8 * i));
}
