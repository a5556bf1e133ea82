// A FIFO for tests of readers that must not block on one: made in a folder,
// with a guard that, after a bound, opens the writing end once so that a
// reader stuck in open() or read() returns, and tells whether it had to.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

class GuardedFifo {
 public:
  // Makes the FIFO at path; Made() tells whether that worked.
  explicit GuardedFifo(std::string path, std::chrono::seconds bound = std::chrono::seconds(20));
  ~GuardedFifo();
  GuardedFifo(const GuardedFifo&) = delete;
  GuardedFifo& operator=(const GuardedFifo&) = delete;

  bool Made() const { return made_; }
  const std::string& Path() const { return path_; }
  // True when a reader blocked until the guard released it.
  bool ReaderWasStuck() const { return released_; }

 private:
  void Guard(std::chrono::seconds bound);

  std::string path_;
  bool made_ = false;
  std::atomic<bool> released_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool ending_ = false;
  std::thread guard_;
};

}  // namespace testsupport
