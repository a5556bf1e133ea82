// Every wait of the CD-writing units goes through a sleeper, so that tests
// can run the units' waits (retries, readiness polls, pauses) in virtual
// time. A device uses the real one unless it is given another.
#pragma once

#include <memory>

#include "platform/aspi/AspiEvent.h"
#include "platform/win32/Win32Types.h"

class TScsiSleeper {
 public:
  virtual ~TScsiSleeper() = default;
  virtual void Sleep(DWORD milliseconds) = 0;
  // Waits until the event is set or the time has passed; true when set.
  virtual bool WaitFor(AspiEvent& event, DWORD milliseconds) = 0;
};

// Waits in real time.
std::shared_ptr<TScsiSleeper> RealScsiSleeper();
