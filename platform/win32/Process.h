// Starting other programs, always with an argument vector (never a shell).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// Starts a program hidden and does not wait for it (WinExec with SW_HIDE).
// The result says only whether it could be started.
bool StartDetached(const std::string& program, const std::vector<std::string>& args);

struct ChildOptions {
  std::string workingFolder;  // empty: the caller's
  std::string stdinPath;      // empty: /dev/null
  std::string stdoutPath;     // empty: read through Wait's line handler
  std::vector<std::string> environment;  // extra "NAME=value" entries
};

// One child process with its output read line by line. Wait and Terminate
// may run on different threads; the destructor ends and reaps a child that
// still runs.
class ChildProcess {
 public:
  using LineHandler = std::function<void(std::string_view line, bool fromStderr)>;

  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The program is looked up on PATH when it holds no "/". False when it
  // cannot be started (missing program, unreadable input, unwritable output).
  bool Start(const std::string& program, const std::vector<std::string>& args,
             const ChildOptions& options = {});

  // Reads the child's output until it ends, handing every line (split at
  // "\n" and "\r") to the handler, then reaps it. Returns its exit status,
  // or -1 when it was not started or ended through a signal.
  int Wait(const LineHandler& onLine = {});

  // Asks the child to end (SIGTERM) and kills it (SIGKILL) when it has not
  // ended within the grace time.
  void Terminate(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

  bool Running() const;

 private:
  void Reap(bool block);

  mutable std::mutex mutex_;
  std::condition_variable ended_;
  pid_t pid_ = -1;
  bool reaped_ = true;
  int status_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
};
