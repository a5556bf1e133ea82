#include "platform/win32/Process.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

TEST(ChildProcess, ArgumentsArePassedVerbatimAndLinesAreSplit) {
  ChildProcess child;
  // A shell metacharacter in an argument must stay a plain character.
  ASSERT_TRUE(child.Start("printf", {"%s\\r%s\\n%s", "a;b", "$(echo x)", "tail"}));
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

TEST(ChildProcess, TerminateFromAnotherThreadEndsAStubbornChild) {
  ChildProcess child;
  // Ignores SIGTERM, so the kill after the grace time must end it.
  ASSERT_TRUE(child.Start("sh", {"-c", "trap '' TERM; sleep 30"}));
  std::thread stopper([&] {
    std::this_thread::sleep_for(100ms);
    child.Terminate(200ms);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(child.Wait(), -1);
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_FALSE(child.Running());
}
