// The threads libburn starts for a drive operation (a write, an erase).
// libburn offers no way to wait for them, and may report its drive idle
// while such a thread still works: after a failed write it pauses, reports
// the failure and only then leaves. What that thread uses (the track's data
// source, the library's own state) must outlive it, so the engine waits for
// it to end before it frees them or finishes the library.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <set>

namespace hwe {

// Finds the threads as those that appeared in this process while the
// operation started.
class OperationThreads {
 public:
  // Notes the threads that run before the operation starts.
  OperationThreads();
  // Notes the threads that appeared since; called right after the call that
  // starts the operation (which starts its thread before it returns).
  void Started();
  // Waits until they have all ended; false when one still runs after the
  // bound.
  bool WaitForEnd(std::chrono::milliseconds bound) const;

 private:
  std::set<pid_t> before_;
  std::set<pid_t> started_;
};

}  // namespace hwe
