#include "tests/support/Fifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

GuardedFifo::GuardedFifo(std::string path, std::chrono::seconds bound) : path_(std::move(path)) {
  made_ = ::mkfifo(path_.c_str(), 0600) == 0;
  if (made_) guard_ = std::thread([this, bound] { Guard(bound); });
}

GuardedFifo::~GuardedFifo() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  if (guard_.joinable()) guard_.join();
  if (made_) ::unlink(path_.c_str());
}

void GuardedFifo::Guard(std::chrono::seconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  std::unique_lock lock(mutex_);
  while (!ending_) {
    if (wake_.wait_until(lock, deadline) != std::cv_status::timeout) continue;
    // Succeeds only while a reader has the FIFO open (or is opening it);
    // closing it again gives that reader the end of the file.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      released_ = true;
      ::close(fd);
    }
    return;
  }
}

}  // namespace testsupport
