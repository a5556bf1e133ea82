// The event an ASPI caller hands over in SRB_PostProc when it asks for
// notification: a manual-reset event that the serving layer sets when a
// request it left pending completes.
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/win32/Win32Types.h"

class AspiEvent {
 public:
  AspiEvent() = default;
  AspiEvent(const AspiEvent&) = delete;
  AspiEvent& operator=(const AspiEvent&) = delete;

  void Set();
  void Reset();
  bool IsSet() const;
  // Waits until the event is set or the time has passed; true when set.
  bool Wait(DWORD milliseconds);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool set_ = false;
};
