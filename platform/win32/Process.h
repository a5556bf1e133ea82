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
  std::string workingFolder;             // empty: the caller's
  std::string stdinPath;                 // empty: /dev/null
  std::string stdoutPath;                // empty: read through Wait's line handler
  std::vector<std::string> environment;  // extra "NAME=value" entries
  // The child's standard output goes to a pipe whose read end the caller
  // takes (TakeOutput) instead of through Wait's line handler; its standard
  // error then goes to ours.
  bool outputPipe = false;
};

// One child process with its output read line by line (or handed to the
// caller as a pipe). The child starts with default signal handling and
// nothing blocked, whatever the starting thread has set, and leads its own
// process group. Wait and Terminate may run on different threads; the
// destructor ends and reaps a child that still runs.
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

  // With outputPipe: hands over the read end of the output pipe (the
  // caller closes it); -1 when there is none or it was taken.
  int TakeOutput();

  // Reads the child's output until it ends, handing every line (split at
  // "\n" and "\r") to the handler, then reaps it. Returns its exit status,
  // or -1 when it was not started or ended through a signal.
  int Wait(const LineHandler& onLine = {});

  // Asks the child and its process group to end (SIGTERM) and kills them
  // (SIGKILL) when the child has not ended within the grace time. Safe from
  // any thread at any time: a reaped child's id is never signalled.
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
  int callerFd_ = -1;  // the output pipe's read end until the caller takes it
};
