/*
 * Tells which threads an operation started by comparing two listings of the process's threads,
 * then polls until those have gone. Construct the object before the operation, call Started right
 * after it, then WaitForEnd.
 */
#include "outside/hwe/OperationThreads.h"

#include <dirent.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

namespace hwe {

namespace {

// The kernel's ids of this process's threads.
std::set<pid_t> ProcessThreads() {
  std::set<pid_t> threads;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return threads;
  while (const dirent* entry = readdir(dir)) {
    // The entries "." and ".." parse as 0 and are left out.
    const long id = std::strtol(entry->d_name, nullptr, 10);
    if (id > 0) threads.insert(static_cast<pid_t>(id));
  }
  closedir(dir);
  return threads;
}

// Signal 0 delivers nothing and only tests that the thread exists.
bool Ended(pid_t thread) { return syscall(SYS_tgkill, getpid(), thread, 0) != 0 && errno == ESRCH; }

}  // namespace

OperationThreads::OperationThreads() : before_(ProcessThreads()) {}

void OperationThreads::Started() {
  for (pid_t thread : ProcessThreads())
    if (before_.count(thread) == 0) started_.insert(thread);
}

bool OperationThreads::WaitForEnd(std::chrono::milliseconds bound) const {
  // One deadline covers all the threads together, not each in turn.
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (pid_t thread : started_) {
    while (!Ended(thread)) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  return true;
}

}  // namespace hwe
