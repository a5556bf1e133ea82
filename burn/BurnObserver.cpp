/*
 * Reads steady_clock in milliseconds from an arbitrary zero, so only differences between readings
 * mean anything; the shared clock outlives the call.
 */
#include "burn/BurnObserver.h"

namespace {

class SteadyClock final : public BurnClock {
 public:
  std::chrono::milliseconds Now() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
  }
};

}  // namespace

const BurnClock& SteadyBurnClock() {
  static const SteadyClock clock;
  return clock;
}
