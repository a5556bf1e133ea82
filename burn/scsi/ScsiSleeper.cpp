/*
 * Provides one shared sleeper that waits in real time, built on the first call.
 */
#include "burn/scsi/ScsiSleeper.h"

#include "platform/win32/Clock.h"

namespace {

class RealSleeper final : public TScsiSleeper {
 public:
  // Without the leading :: the method would call itself endlessly.
  void Sleep(DWORD milliseconds) override { ::Sleep(milliseconds); }
  bool WaitFor(AspiEvent& event, DWORD milliseconds) override { return event.Wait(milliseconds); }
};

}  // namespace

std::shared_ptr<TScsiSleeper> RealScsiSleeper() {
  static const std::shared_ptr<TScsiSleeper> real = std::make_shared<RealSleeper>();
  return real;
}
