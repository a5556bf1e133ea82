/*
 * Runs command-line tools as child processes and supplies their callers with progress counters,
 * temporary paths and failure texts. RunTool starts a child, keeps it in g_running while it waits,
 * and passes the output lines both to the caller and to small buffers from which the failure text
 * is chosen. That text is thread-local, so it must be read on the thread that made the call. Files
 * take another path: a TempPath reserves a hidden name, the data is written there, and PublishAs
 * renames it over the target, while an early return deletes it through the destructor.
 */
#include "outside/toolrun/ToolRun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/win32/FileSystem.h"

namespace outside {

namespace fs = std::filesystem;

void StoreCounter(Counter& counter, int value) {
  // Relaxed order keeps the number itself whole but orders nothing else: a reader that sees a new
  // count may not assume that other data written before it is visible.
  std::atomic_ref<int>(counter).store(value, std::memory_order_relaxed);
}

int LoadCounter(const Counter& counter) {
  return std::atomic_ref<int>(const_cast<Counter&>(counter)).load(std::memory_order_relaxed);
}

namespace {
// Each library links its own copy, and a caller asks on the thread that made
// the call, so concurrent calls keep their reasons apart.
thread_local std::string t_failure;
}  // namespace

void ClearFailure() { t_failure.clear(); }

// The pointer leads into the thread's own string, so a later ClearFailure, Complain or failed
// RunTool on that thread can invalidate it.
const char* LastFailure() { return t_failure.c_str(); }

void Complain(const char* who, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", who, text.c_str());
  t_failure = text;
}

std::optional<std::string> ReadBuffer(const char* buffer, std::size_t capacity) {
  if (buffer == nullptr) return std::nullopt;
  const std::size_t length = strnlen(buffer, capacity);
  // strnlen returns capacity when it finds no NUL: with capacity 4, "abc" passes with length 3 and
  // "abcd" is refused.
  if (length == capacity) return std::nullopt;
  return std::string(buffer, length);
}

std::string AbsolutePath(const std::string& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(fs::path(path), error);
  if (error) return path;
  // Works on the text alone: "/a/link/../b" becomes "/a/b" even where link is a symbolic link.
  return absolute.lexically_normal().string();
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // For "/c.vob" the substr below would give an empty string instead of the root.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

std::string RandomTag() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 generator(std::random_device{}());
  // The bounds are inclusive and sizeof counts the NUL: 36 characters make sizeof 37, so the last
  // index is 35.
  std::uniform_int_distribution<int> pick(0, sizeof kLetters - 2);
  std::string tag(6, 'x');
  for (char& c : tag) c = kLetters[pick(generator)];
  return tag;
}

// Tries fresh names until `create` makes one that did not exist.
template <typename Create>
std::optional<std::string> FreshName(const std::string& folder, const std::string& stem,
                                     const std::string& suffix, Create create) {
  // create must leave errno set when it fails. Only EEXIST is worth another name; an error such as
  // a missing folder would meet the next name too.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = WithTrailingSlash(folder) + "." + stem + "-" + RandomTag() + suffix;
    if (create(path)) return path;
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

TempPath::~TempPath() { Remove(); }

TempPath::TempPath(TempPath&& other) noexcept : path_(std::move(other.path_)) {
  // A moved-from string has an unspecified value; without the clear, other's destructor could
  // delete the path that now belongs here.
  other.path_.clear();
}

TempPath& TempPath::operator=(TempPath&& other) noexcept {
  if (this != &other) {
    Remove();
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

std::optional<TempPath> TempPath::NewFile(const std::string& folder, const std::string& stem,
                                          const std::string& suffix) {
  auto path = FreshName(folder, stem, suffix, [](const std::string& p) {
    // O_EXCL makes the test for an existing name and the creation one step, so two processes
    // cannot both get the same name. The descriptor is closed at once because only the name is
    // needed.
    const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    close(fd);
    return true;
  });
  if (!path) return std::nullopt;
  return TempPath(*path);
}

std::optional<TempPath> TempPath::NewFolder(const std::string& folder, const std::string& stem) {
  auto path =
      FreshName(folder, stem, "", [](const std::string& p) { return mkdir(p.c_str(), 0777) == 0; });
  if (!path) return std::nullopt;
  return TempPath(*path);
}

std::optional<TempPath> TempPath::NewPrivateFolder() {
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  std::string pattern = (error ? std::string("/tmp") : base.string()) + "/lumora-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return std::nullopt;
  return TempPath(pattern);
}

bool TempPath::PublishAs(const std::string& target) {
  // rename works only within one file system, so the temporary path must lie on the target's.
  // Clearing path_ afterwards disarms the destructor.
  if (path_.empty() || std::rename(path_.c_str(), target.c_str()) != 0) return false;
  path_.clear();
  return true;
}

void TempPath::Remove() {
  if (path_.empty()) return;
  // With an error code remove_all reports failure without throwing, which the destructor needs;
  // the path is forgotten even if something could not be removed.
  std::error_code error;
  fs::remove_all(path_, error);
  path_.clear();
}

Ticker::Ticker(std::chrono::milliseconds period, std::function<void()> callback) {
  thread_ = std::thread([this, period, callback = std::move(callback)] {
    std::unique_lock lock(mutex_);
    // wait_for returns the predicate's value: false after a full period, which runs the callback,
    // and true once stop_ is set, which ends the thread. The first callback thus comes one period
    // after the start.
    while (!wake_.wait_for(lock, period, [this] { return stop_; })) {
      // Unlocked during the callback, so that the destructor can set stop_ meanwhile; the loop
      // then sees it before waiting again.
      lock.unlock();
      callback();
      lock.lock();
    }
  });
}

// Waits for a callback in progress, so a Ticker must not be destroyed from its own callback or
// under a lock that the callback takes.
Ticker::~Ticker() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

namespace {

// The tools RunTool runs now, so that EndRunningTools can reach them from
// another thread.
std::mutex g_runningMutex;
std::vector<ChildProcess*> g_running;

// Keeps a started tool listed while it runs.
class RunningTool {
 public:
  explicit RunningTool(ChildProcess& child) : child_(child) {
    std::lock_guard lock(g_runningMutex);
    g_running.push_back(&child_);
  }
  ~RunningTool() {
    std::lock_guard lock(g_runningMutex);
    std::erase(g_running, &child_);
  }
  RunningTool(const RunningTool&) = delete;
  RunningTool& operator=(const RunningTool&) = delete;

 private:
  ChildProcess& child_;
};

}  // namespace

void EndRunningTools(std::chrono::milliseconds grace) {
  // Held through the Terminate calls: a RunTool that is finishing blocks in ~RunningTool, so its
  // child cannot be destroyed while it is used here.
  std::lock_guard lock(g_runningMutex);
  for (ChildProcess* child : g_running) child->Terminate(grace);
}

ToolResult RunTool(const char* who, const std::string& program,
                   const std::vector<std::string>& args, const ChildOptions& options,
                   const std::function<void(std::string_view)>& onLine) {
  ToolResult result;
  ChildProcess child;
  if (!child.Start(program, args, options)) {
    Complain(who, "cannot start " + program);
    return result;
  }
  // Declared after child and therefore destroyed first, which takes the pointer off the list while
  // the child still exists.
  const RunningTool listed(child);
  result.started = true;
  // The last lines explain a failure; errors are kept apart so that a long
  // tail of progress lines cannot push them out. Lines marked "**ERROR"
  // (mplex, vcdxbuild) explain it too, though they alone fail no run; the
  // tool's standard output and error arrive in no fixed order, so the tail
  // alone could name a later warning instead.
  std::deque<std::string> tail;
  std::vector<std::string> errors;
  std::string marked;
  result.exitStatus = child.Wait([&](std::string_view line, bool) {
    if (line.starts_with("ERR:")) {
      // This alone makes Succeeded() false, even with exit status 0.
      result.errorLine = true;
      if (errors.size() < 20) errors.emplace_back(line);
    }
    if (marked.empty() && line.starts_with("**ERROR")) marked = line;
    tail.emplace_back(line);
    if (tail.size() > 8) tail.pop_front();
    if (onLine) onLine(line);
  });
  if (!result.Succeeded()) {
    std::fprintf(stderr, "%s: %s failed (exit status %d)\n", who, program.c_str(),
                 result.exitStatus);
    for (const std::string& line : errors) std::fprintf(stderr, "  %s\n", line.c_str());
    for (const std::string& line : tail) std::fprintf(stderr, "  %s\n", line.c_str());
    // From most to least telling: with the lines "**ERROR: x" and then "warning y" and exit status
    // 1, the failure is "**ERROR: x".
    if (!errors.empty())
      t_failure = errors.front();
    else if (!marked.empty())
      t_failure = marked;
    else if (!tail.empty())
      t_failure = tail.back();
    else
      t_failure = program + " failed (exit status " + std::to_string(result.exitStatus) + ")";
  }
  return result;
}

bool WriteFileAtomically(const std::string& path, std::string_view data) {
  auto temp = TempPath::NewFile(FolderOf(path), NameOf(path), ".part");
  if (!temp) return false;
  {
    std::ofstream out(temp->Path(), std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    // Brings write errors still hidden in the buffer into the stream's state before the check. The
    // block then closes the file before it is renamed.
    out.flush();
    if (!out) return false;
  }
  return temp->PublishAs(path);
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  // Only the input is checked: inserting an empty file sets the fail bit of text, yet an empty
  // file is a valid result.
  if (in.bad()) return std::nullopt;
  return text.str();
}

std::uint64_t SizeOf(const std::string& path) { return FileSize(path).value_or(0); }

int RunningPercent(std::uint64_t done, std::uint64_t total) {
  if (total == 0) return 0;
  // 1 of 3 gives 33; 250 of 200 gives 100, which the next line lowers to 99.
  const std::uint64_t percent = done >= total ? 100 : done * 100 / total;
  return static_cast<int>(percent > 99 ? 99 : percent);
}

}  // namespace outside
