/*
 * Starts programs either detached through QProcess or as a supervised child through posix_spawn.
 * For a child, Start builds the pipes, environment and argument vector and records the process id;
 * Wait reads the pipes to their end and then reaps; Terminate signals the process group and leaves
 * the reaping to Wait or the destructor. mutex_ guards the shared state but is not held while Wait
 * reads or Reap blocks, so another thread can call Terminate meanwhile.
 */
#include "platform/win32/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

extern char** environ;

bool StartDetached(const std::string& program, const std::vector<std::string>& args) {
  QStringList list;
  for (const std::string& arg : args) list << QString::fromStdString(arg);
  QProcess process;
  process.setProgram(QString::fromStdString(program));
  process.setArguments(list);
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  return process.startDetached();
}

namespace {

// Reads one pipe's available bytes into its pending text and hands complete
// lines on. Returns false at end of file.
bool Drain(int fd, std::string& pending, bool fromStderr, const ChildProcess::LineHandler& onLine) {
  char buffer[4096];
  ssize_t n = read(fd, buffer, sizeof buffer);
  // An interrupted or empty read says nothing about the pipe's end, so the stream stays open.
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n <= 0) {
    // Output that ends without a line break still delivers its last line.
    if (!pending.empty() && onLine) onLine(pending, fromStderr);
    pending.clear();
    return false;
  }
  for (ssize_t i = 0; i < n; ++i) {
    const char c = buffer[i];
    if (c == '\n' || c == '\r') {
      // Empty lines are dropped, so "\r\n" ends one line, not two. Text without a break waits in
      // pending: reads of "ab\nc" and then "d\n" deliver "ab" and "cd".
      if (!pending.empty() && onLine) onLine(pending, fromStderr);
      pending.clear();
    } else {
      pending.push_back(c);
    }
  }
  return true;
}

}  // namespace

ChildProcess::~ChildProcess() {
  if (Running()) Terminate(std::chrono::milliseconds(500));
  // Terminate does not reap, so this collects the exit status and leaves no zombie behind.
  Reap(true);
  for (int fd : {outFd_, errFd_, callerFd_})
    if (fd >= 0) close(fd);
}

int ChildProcess::TakeOutput() {
  std::lock_guard lock(mutex_);
  // Leaving -1 behind passes ownership on: the destructor no longer closes this descriptor.
  return std::exchange(callerFd_, -1);
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args,
                         const ChildOptions& options) {
  std::lock_guard lock(mutex_);
  // A child that has ended but is not yet reaped still blocks a new start.
  if (!reaped_ || program.empty()) return false;

  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  const std::string inPath = options.stdinPath.empty() ? "/dev/null" : options.stdinPath;
  // O_CLOEXEC, here and on the pipes, keeps these descriptors out of other programs started
  // meanwhile. The dup2 copies made for the child do not carry the flag.
  int inFd = open(inPath.c_str(), O_RDONLY | O_CLOEXEC);
  int outFile = -1;
  if (!options.stdoutPath.empty())
    outFile = open(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  // With the output handed to the caller, standard error stays ours: no one
  // reads a pipe of it while the child runs.
  const bool opened = inFd >= 0 && (options.stdoutPath.empty() || outFile >= 0) &&
                      pipe2(outPipe, O_CLOEXEC) == 0 &&
                      (options.outputPipe || pipe2(errPipe, O_CLOEXEC) == 0);

  // An extra entry replaces an inherited one of the same name: the child's
  // getenv would find the inherited one first.
  auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> envStrings;
  // Whole names are compared: an extra "LANG=C" displaces an inherited "LANG=en_US.UTF-8" but
  // leaves "LANGUAGE=en" alone.
  for (char** e = environ; *e != nullptr; ++e) {
    const bool replaced =
        std::any_of(options.environment.begin(), options.environment.end(),
                    [&](const std::string& extra) { return nameOf(extra) == nameOf(*e); });
    if (!replaced) envStrings.emplace_back(*e);
  }
  for (const std::string& extra : options.environment) envStrings.push_back(extra);
  std::vector<char*> envp;
  // envp points into the strings of envStrings, so that vector must not change until the spawn is
  // done. The same holds for argv and argStrings.
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::vector<std::string> argStrings;
  argStrings.push_back(program);
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  int rc = -1;
  if (opened) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inFd, 0);
    // With an output file the child never receives outPipe's write end. Once the parent closes its
    // copy below, Wait sees end of file on that pipe at once.
    posix_spawn_file_actions_adddup2(&actions, outFile >= 0 ? outFile : outPipe[1], 1);
    if (errPipe[1] >= 0) posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    if (!options.workingFolder.empty())
      posix_spawn_file_actions_addchdir_np(&actions, options.workingFolder.c_str());
    // Default handling and nothing blocked, whatever the calling thread has
    // set: Terminate must end the child, and a closed pipe must stop it.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGTERM, SIGINT}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Group 0 makes the child's own process id its group id, which Terminate relies on when it
    // signals -pid_.
    posix_spawnattr_setpgroup(&attr, 0);
    rc = program.find('/') == std::string::npos
             ? posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data())
             : posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
  }

  // The parent must drop its write ends, or the pipes would never report end of file and Wait
  // would not finish.
  for (int fd : {inFd, outFile, outPipe[1], errPipe[1]})
    if (fd >= 0) close(fd);
  if (rc != 0) {
    for (int fd : {outPipe[0], errPipe[0]})
      if (fd >= 0) close(fd);
    // The file was created or emptied before the spawn, so a failed start removes it.
    if (outFile >= 0) unlink(options.stdoutPath.c_str());
    return false;
  }
  pid_ = pid;
  reaped_ = false;
  status_ = -1;
  if (options.outputPipe) {
    // A larger pipe (where the system allows) evens out the pace at which
    // the child writes and the caller reads.
    fcntl(outPipe[0], F_SETPIPE_SZ, 1 << 20);
    // Wait does not read callerFd_. The caller has to keep reading it, since a child that fills
    // the pipe blocks and does not exit.
    callerFd_ = outPipe[0];
  } else {
    outFd_ = outPipe[0];
  }
  errFd_ = errPipe[0];
  return true;
}

int ChildProcess::Wait(const LineHandler& onLine) {
  int outFd, errFd;
  {
    std::lock_guard lock(mutex_);
    // Nothing to wait for: returns the recorded status, or -1 if no child was ever started.
    if (reaped_ && pid_ < 0) return status_;
    outFd = outFd_;
    errFd = errFd_;
  }
  std::string outPending, errPending;
  bool outOpen = outFd >= 0, errOpen = errFd >= 0;
  while (outOpen || errOpen) {
    // poll ignores negative descriptors, so a stream that has ended drops out while the other is
    // still read.
    pollfd fds[2] = {{outOpen ? outFd : -1, POLLIN, 0}, {errOpen ? errFd : -1, POLLIN, 0}};
    int n = poll(fds, 2, 200);
    if (n < 0 && errno != EINTR) break;
    // A closed write end may show as POLLHUP alone. Drain must still run then, as its read
    // returning 0 is what ends the stream.
    if (outOpen && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
      outOpen = Drain(outFd, outPending, false, onLine);
    if (errOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
      errOpen = Drain(errFd, errPending, true, onLine);
  }
  Reap(true);
  std::lock_guard lock(mutex_);
  return status_;
}

void ChildProcess::Reap(bool block) {
  pid_t pid;
  {
    std::lock_guard lock(mutex_);
    if (reaped_) return;
    pid = pid_;
  }
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  // Only possible with WNOHANG: the child is still running.
  if (r == 0) return;
  std::lock_guard lock(mutex_);
  // Another thread may have recorded the end in the meantime; its result is kept.
  if (reaped_) return;
  reaped_ = true;
  pid_ = -1;
  // An exit with code 3 gives 3; death by a signal or a failed waitpid gives -1.
  status_ = (r > 0 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  ended_.notify_all();
}

void ChildProcess::Terminate(std::chrono::milliseconds grace) {
  std::unique_lock lock(mutex_);
  if (reaped_) return;
  // The child leads its own process group, so its helpers end with it.
  kill(-pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + grace;
  // reaped_ is tested before each further use of pid_: Reap sets pid_ to -1, and -pid_ would then
  // be 1, a different process.
  while (!reaped_) {
    // Look without reaping: the status stays for Wait or the destructor.
    siginfo_t info{};
    // With WNOHANG, waitid also returns 0 when the child has not ended, leaving si_pid 0, so the
    // id must be compared too.
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid_)
      break;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(-pid_, SIGKILL);
      break;
    }
    // Gives up the mutex for up to 20 ms, so Reap can record the end and wake this loop early.
    ended_.wait_for(lock, std::chrono::milliseconds(20));
  }
}

bool ChildProcess::Running() const {
  std::lock_guard lock(mutex_);
  // Stays true after the child has exited until Reap has recorded it.
  return !reaped_;
}
