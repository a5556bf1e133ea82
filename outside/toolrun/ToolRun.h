// What the outside libraries share: running one Debian tool as a child
// process, progress counters that a GUI timer reads without a lock, output
// written under a temporary name and published only when the tool succeeded,
// and reading the callers' fixed-size text buffers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/win32/Process.h"

namespace outside {

// Progress counters live in the libraries and are handed out as int*; the
// callers' timers read them while a worker thread writes them. Every write
// and read of ours goes through these, as single aligned atomic stores.
using Counter = int;
void StoreCounter(Counter& counter, int value);
int LoadCounter(const Counter& counter);

// A caller's NUL-terminated text in a buffer of the given size. Nothing when
// the pointer is null or no NUL lies within the buffer (a path that did not
// fit), so that nothing is read past the caller's buffer.
std::optional<std::string> ReadBuffer(const char* buffer, std::size_t capacity);

// The path made absolute against the current folder, without "." or "..".
std::string AbsolutePath(const std::string& path);
// The folder part ("/a/b/c.vob" -> "/a/b") and the name part ("c.vob").
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

// A file or folder made under a fresh name and removed (with everything in
// it) when this goes, unless it was published.
class TempPath {
 public:
  TempPath() = default;
  ~TempPath();
  TempPath(TempPath&& other) noexcept;
  TempPath& operator=(TempPath&& other) noexcept;
  TempPath(const TempPath&) = delete;
  TempPath& operator=(const TempPath&) = delete;

  // An empty new file "<folder>/.<stem>-XXXXXX<suffix>"; false when the
  // folder is not writable. The mode follows the umask like any new file.
  static std::optional<TempPath> NewFile(const std::string& folder, const std::string& stem,
                                         const std::string& suffix);
  // A new empty folder "<folder>/.<stem>-XXXXXX".
  static std::optional<TempPath> NewFolder(const std::string& folder, const std::string& stem);
  // A private folder in the system's temporary folder.
  static std::optional<TempPath> NewPrivateFolder();

  const std::string& Path() const { return path_; }
  // Renames it to target (replacing a file there); it is then no longer
  // removed. False (and still owned) when the rename fails.
  bool PublishAs(const std::string& target);
  void Remove();

 private:
  explicit TempPath(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// Runs `callback` every `period` on a thread of its own until destroyed.
class Ticker {
 public:
  Ticker(std::chrono::milliseconds period, std::function<void()> callback);
  ~Ticker();
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

// Why the last call of this library on the calling thread wrote nothing: a
// failed tool's last line or the library's own complaint. Each library keeps
// its own; an entry point clears it when it starts.
void ClearFailure();
const char* LastFailure();
// Writes "who: text" to stderr and keeps text as the failure.
void Complain(const char* who, const std::string& text);

struct ToolResult {
  bool started = false;
  int exitStatus = -1;
  bool errorLine = false;  // the tool wrote a line starting with "ERR:"
  bool Succeeded() const { return started && exitStatus == 0 && !errorLine; }
};

// Runs one tool to its end and hands every line of its output (stdout and
// stderr, split at line feeds and carriage returns) to onLine. When the run
// fails, the tool's last lines go to our stderr under `who`, so that a user
// can see why, and its first error line (else its last line) is kept as the
// failure.
ToolResult RunTool(const char* who, const std::string& program,
                   const std::vector<std::string>& args, const ChildOptions& options,
                   const std::function<void(std::string_view)>& onLine);

// Ends every tool that RunTool runs in this library now, as
// ChildProcess::Terminate does with the given grace; their RunTool calls
// then return a failed run. Safe from any thread. A tool that starts after
// this call runs on: a caller that must see every tool of a job end asks
// again until the job has returned.
void EndRunningTools(std::chrono::milliseconds grace);

// Writes a whole file under a temporary name beside it and renames it into
// place; false (and nothing left behind) on failure.
bool WriteFileAtomically(const std::string& path, std::string_view data);
// Reads a whole file; nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Size of a file in bytes, 0 when it cannot be read.
std::uint64_t SizeOf(const std::string& path);

// Percent of done in total, truncated, held below 100 until the caller
// knows the work has ended (tools' own estimates run past their totals).
int RunningPercent(std::uint64_t done, std::uint64_t total);

}  // namespace outside
