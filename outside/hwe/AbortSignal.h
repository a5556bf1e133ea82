// The signal that stops a running write, given from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/win32/Process.h"

namespace hwe {

// Tells a running write to stop: wakes its waits and ends the image maker
// it runs. Usable from any thread.
class AbortSignal {
 public:
  // Clears the signal before a new write.
  void Reset();
  void Abort();
  bool Aborted() const;
  // Waits until aborted or the time has passed; true when aborted.
  bool WaitFor(std::chrono::milliseconds timeout) const;
  // The image maker that Abort ends (null: none); ended at once when the
  // signal is already given.
  void Attach(ChildProcess* image);

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool aborted_ = false;
  ChildProcess* image_ = nullptr;
};

}  // namespace hwe
