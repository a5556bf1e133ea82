/*
 * Runs real programs through ChildProcess and checks what comes back: output lines, exit status,
 * redirected files, environment, signal state and a pipe handed to the caller. Start launches the
 * program; Wait passes its lines to a callback, with a flag that is true for stderr, and returns
 * the exit status or -1. Terminate may be called from another thread while Wait is still running.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "platform/win32/Process.h"
#include "tests/support/TestSupport.h"

using namespace std::chrono_literals;

TEST(ChildProcess, ArgumentsArePassedVerbatimAndLinesAreSplit) {
  ChildProcess child;
  // A shell metacharacter in an argument must stay a plain character.
  ASSERT_TRUE(child.Start("printf", {"%s\\r%s\\n%s", "a;b", "$(echo x)", "tail"}));
  // printf itself turns the \r and \n of the format into line ends, so CR and LF each split a
  // line, and "tail" arrives although no line end follows it.
  std::vector<std::string> lines;
  EXPECT_EQ(child.Wait([&](std::string_view line, bool err) {
    if (!err) lines.emplace_back(line);
  }),
            0);
  EXPECT_EQ(lines, (std::vector<std::string>{"a;b", "$(echo x)", "tail"}));
}

TEST(ChildProcess, ExitStatusStderrAndRedirection) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "in.txt", "hello\n");
  ChildOptions options;
  options.stdinPath = dir / "in.txt";
  options.stdoutPath = dir / "out.txt";
  ChildProcess cat;
  ASSERT_TRUE(cat.Start("cat", {}, options));
  EXPECT_EQ(cat.Wait(), 0);
  EXPECT_EQ(testsupport::ReadFile(dir / "out.txt"), "hello\n");

  ChildProcess failing;
  ASSERT_TRUE(failing.Start("sh", {"-c", "echo oops >&2; exit 3"}));
  std::string err;
  EXPECT_EQ(failing.Wait([&](std::string_view line, bool fromErr) {
    if (fromErr) err = line;
  }),
            3);
  EXPECT_EQ(err, "oops");
}

TEST(ChildProcess, ExtraEnvironmentReplacesTheInheritedValue) {
  setenv("LUMORA_PROCESS_TEST", "inherited", 1);
  ChildOptions options;
  options.environment = {"LUMORA_PROCESS_TEST=given"};
  ChildProcess child;
  ASSERT_TRUE(child.Start("printenv", {"LUMORA_PROCESS_TEST"}, options));
  std::string value;
  EXPECT_EQ(child.Wait([&](std::string_view line, bool) { value = line; }), 0);
  EXPECT_EQ(value, "given");
  unsetenv("LUMORA_PROCESS_TEST");
}

TEST(ChildProcess, MissingProgramOrInputIsACleanFailure) {
  ChildProcess missing;
  EXPECT_FALSE(missing.Start("no-such-program-lumora", {}));
  EXPECT_EQ(missing.Wait(), -1);
  ChildOptions options;
  options.stdinPath = "/nonexistent/input";
  ChildProcess noInput;
  EXPECT_FALSE(noInput.Start("cat", {}, options));
}

TEST(ChildProcess, TerminateFromAnotherThreadEndsAStubbornChildAndItsGroup) {
  ChildProcess child;
  // Ignores SIGTERM, so the kill after the grace time must end it; its own
  // child must end with it.
  ASSERT_TRUE(child.Start("sh", {"-c", "trap '' TERM; sleep 300 & echo $!; wait"}));
  // Guards helper, which the callback writes on the waiter thread while this one polls it.
  std::mutex mutex;
  std::string helper;
  std::thread waiter([&] {
    EXPECT_EQ(child.Wait([&](std::string_view line, bool) {
      std::lock_guard lock(mutex);
      helper = line;
    }),
              -1)
        << "ended by the kill, not after its sleep";
  });
  const auto helperStarted = [&] {
    std::lock_guard lock(mutex);
    return !helper.empty();
  };
  // The shell sets its trap before it prints the helper's pid, so once the pid arrives SIGTERM is
  // already ignored. The sleep inherits that, so it too needs the kill.
  EXPECT_TRUE(testsupport::WaitUntil(helperStarted)) << "the child never started its own";
  child.Terminate(200ms);
  waiter.join();
  EXPECT_FALSE(child.Running());
  ASSERT_TRUE(helperStarted());
  // The helper is gone, or a zombie waiting for its new parent.
  const std::string stat = "/proc/" + helper + "/stat";
  // The state follows the bracketed name in the stat line, so ") Z " means a zombie; an empty text
  // means the entry is gone.
  EXPECT_TRUE(testsupport::WaitUntil([&] {
    const std::string text = testsupport::ReadFile(stat);
    return text.empty() || text.find(") Z ") != std::string::npos;
  })) << "the child's own child still runs";
}

// A child starts with default signal handling and nothing blocked, whatever
// the starting thread has set: Terminate must reach it, and a closed pipe
// must stop it.
TEST(ChildProcess, ChildStartsWithDefaultSignalsAndItsOutputCanBeAPipe) {
  std::string status;
  // The signal mask belongs to this thread and ends with it, but ignoring SIGPIPE holds for the
  // whole process, so the old action is put back at the end.
  std::thread starter([&] {
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    sigaction(SIGPIPE, &ignore, &before);
    ChildOptions options;
    options.outputPipe = true;
    ChildProcess child;
    if (child.Start("grep", {"-E", "^Sig(Blk|Ign)", "/proc/self/status"}, options)) {
      int lines = 0;
      // The child ends before its pipe is read, which works because two short lines fit in the
      // pipe's buffer; a much larger output could block the child here.
      EXPECT_EQ(child.Wait([&](std::string_view, bool) { ++lines; }), 0);
      EXPECT_EQ(lines, 0) << "the output went to the caller's pipe";
      const int fd = child.TakeOutput();
      EXPECT_GE(fd, 0);
      EXPECT_EQ(child.TakeOutput(), -1) << "handed over once";
      char buffer[256];
      ssize_t n;
      while ((n = read(fd, buffer, sizeof buffer)) > 0) status.append(buffer, std::size_t(n));
      // TakeOutput gave up the descriptor, so closing it falls to this test.
      close(fd);
    }
    sigaction(SIGPIPE, &before, nullptr);
  });
  starter.join();
  EXPECT_NE(status.find("SigBlk:\t0000000000000000"), std::string::npos) << status;
  // SIGPIPE is signal 13: bit 12 of the ignored set.
  const std::size_t ignored = status.find("SigIgn:\t");
  ASSERT_NE(ignored, std::string::npos) << status;
  // The label with its tab is 8 characters, and 16 hex digits follow. An inherited SIGPIPE ignore
  // would show as 0x1000.
  const unsigned long long mask = std::stoull(status.substr(ignored + 8, 16), nullptr, 16);
  EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u) << status;
}
