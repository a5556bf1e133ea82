// The tool runner's rule: a run is good only when the tool ended with exit
// status 0 and wrote no line starting with "ERR:"; a failed run keeps its
// first error line, else its first "**ERROR" line, else its last line, as the
// reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outside/toolrun/ToolRun.h"

namespace {

struct RunCase {
  const char* name;
  std::string script;  // run by sh
  bool good;
  bool errorLine;
  int exitStatus;
  std::string failure;  // the reason kept; empty for a good run
};

TEST(ToolRun, GoodOnlyWithExitStatusZeroAndNoErrorLine) {
  const RunCase cases[] = {
      {"quiet success", "echo working; exit 0", true, false, 0, ""},
      {"error line on standard output", "echo 'ERR: no VOB'; echo done; exit 0", false, true, 0,
       "ERR: no VOB"},
      {"error line on standard error", "echo 'ERR: bad' >&2; exit 0", false, true, 0, "ERR: bad"},
      {"first error line is the reason", "echo 'ERR: first'; echo 'ERR: second'; echo tail", false,
       true, 0, "ERR: first"},
      {"ERR: inside a line does not count", "echo 'WARN: ERR: later'; echo ' ERR: indented'", true,
       false, 0, ""},
      {"exit status", "echo starting; echo 'cannot go on'; exit 2", false, false, 2,
       "cannot go on"},
      {"a **ERROR line before later lines is the reason",
       "echo '**ERROR: could not stat() file' >&2; echo '++ WARN: no scan data'; exit 1", false,
       false, 1, "**ERROR: could not stat() file"},
      {"a **ERROR line alone fails no run", "echo '**ERROR: recovered'; exit 0", true, false, 0,
       ""},
      {"ended by a signal", "kill -KILL $$", false, false, -1, "sh failed (exit status -1)"},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines;
    outside::ClearFailure();
    const outside::ToolResult result =
        outside::RunTool("test", "sh", {"-c", c.script}, {},
                         [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.Succeeded(), c.good);
    EXPECT_EQ(result.errorLine, c.errorLine);
    EXPECT_EQ(result.exitStatus, c.exitStatus);
    EXPECT_EQ(outside::LastFailure(), c.failure);
  }
}

TEST(ToolRun, AToolThatCannotStartFails) {
  outside::ClearFailure();
  const outside::ToolResult result =
      outside::RunTool("test", "no-such-tool-lumora", {}, {}, nullptr);
  EXPECT_FALSE(result.started);
  EXPECT_FALSE(result.Succeeded());
  EXPECT_EQ(std::string(outside::LastFailure()), "cannot start no-such-tool-lumora");
}

}  // namespace
