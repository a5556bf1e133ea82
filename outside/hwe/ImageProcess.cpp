#include "outside/hwe/ImageProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace hwe {

std::vector<std::string> ImageArguments(const std::string& folder, const std::string& label,
                                        bool printSize) {
  std::vector<std::string> args = {"genisoimage", "-quiet"};
  if (printSize) args.push_back("-print-size");
  // The folder comes last and is absolute, so it is never read as an option.
  args.insert(args.end(), {"-dvd-video", "-udf", "-V", label, folder});
  return args;
}

long long ParseSectors(const std::string& output) {
  // The size is the last number printed.
  const size_t end = output.find_last_of("0123456789");
  if (end == std::string::npos) return 0;
  size_t begin = end;
  while (begin > 0 && output[begin - 1] >= '0' && output[begin - 1] <= '9') --begin;
  return std::strtoll(output.substr(begin, end - begin + 1).c_str(), nullptr, 10);
}

ImageProcess::~ImageProcess() {
  Terminate();
  Wait();
  if (output_ >= 0) close(output_);
}

bool ImageProcess::Start(const std::vector<std::string>& args) {
  std::lock_guard lock(mutex_);
  if (pid_ >= 0 || args.empty()) return false;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;

  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  // The child starts with default signal handling and nothing blocked,
  // whatever the calling thread has set, so that Terminate ends it and a
  // closed pipe stops it.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (rc != 0) {
    close(pipeFds[0]);
    return false;
  }
  // A larger pipe (where the system allows) evens out the pace at which
  // the image is read from the disk and written.
  fcntl(pipeFds[0], F_SETPIPE_SZ, 1 << 20);
  pid_ = pid;
  output_ = pipeFds[0];
  status_ = -1;
  return true;
}

int ImageProcess::TakeOutput() {
  std::lock_guard lock(mutex_);
  const int fd = output_;
  output_ = -1;
  return fd;
}

std::string ImageProcess::ReadOutput() {
  const int fd = TakeOutput();
  std::string text;
  if (fd < 0) return text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return text;
}

void ImageProcess::Terminate() {
  std::lock_guard lock(mutex_);
  if (pid_ >= 0) kill(pid_, SIGTERM);
}

int ImageProcess::Wait() {
  pid_t pid;
  {
    std::lock_guard lock(mutex_);
    if (pid_ < 0) return status_;
    pid = pid_;
  }
  // Wait without reaping, so the process id stays ours while Terminate may
  // still use it; reap under the lock.
  siginfo_t info{};
  while (waitid(P_PID, pid, &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  std::lock_guard lock(mutex_);
  int raw = 0;
  if (pid_ == pid && waitpid(pid, &raw, 0) == pid) status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  pid_ = -1;
  return status_;
}

}  // namespace hwe
