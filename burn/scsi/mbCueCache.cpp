/*
 * Reads the queued image files ahead on a separate thread, so that a slow file read need not
 * starve the burn. Execute walks the queue, cuts each entry into blocks and appends them to a
 * list, from whose front GetFirst hands them out. One mutex guards the list and the error text,
 * while flags and byte counters are atomics. A failure, an abort or the end of the data sets
 * finished_, after which an empty list gives 0 instead of -1.
 */
#include "burn/scsi/mbCueCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "burn/scsi/Mbconst.h"

namespace {

constexpr std::int64_t kBlockBytes = 65856;
constexpr std::int32_t kRawSector = 2352;
enum { kIdle = 0, kLowest = 1, kLower = 2, kNormal = 3 };

// An open image file, closed when it goes.
class ImageFile {
 public:
  explicit ImageFile(const std::string& name) {
    fd_ = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd_ >= 0 && (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~ImageFile() {
    if (fd_ >= 0) close(fd_);
  }
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_ = -1;
};

// Reads up to count bytes at the position; the bytes read, or -1 on error.
std::int64_t ReadAt(int fd, std::uint8_t* into, std::int64_t count, std::int64_t position) {
  std::int64_t done = 0;
  // A short read is continued and an interrupted one retried, so a result below count means the
  // file ended.
  while (done < count) {
    const ssize_t n = pread(fd, into + done, std::size_t(count - done), off_t(position + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += n;
  }
  return done;
}

}  // namespace

// The thread is resumed only after the members are set, as it uses them at once. Capacity is at
// least 2: with 1, WaitForRoom's test count + 1 >= n would hold even for an empty list. A cache of
// 4194304 bytes gives 63 blocks.
TCueCacheThread::TCueCacheThread(std::int64_t cacheSize, std::vector<TFilesQue> queue, std::int64_t,
                                 std::int64_t totalBytes, std::shared_ptr<TScsiSleeper> sleeper)
    : capacity_(int(std::max<std::int64_t>(2, cacheSize / kBlockBytes))),
      queue_(std::move(queue)),
      remaining_(totalBytes),
      sleeper_(std::move(sleeper)) {
  Resume();
}

std::string TCueCacheThread::ErrorText() const {
  std::lock_guard lock(mutex_);
  return errorText_;
}

std::string TCueCacheThread::CurrentFile() const {
  std::lock_guard lock(mutex_);
  return currentFile_;
}

// The reason is stored before the flag is raised, so StopOnAbort finds it and does not put
// ERR_ABORTED in its place.
void TCueCacheThread::AbortWith(const std::string& errorText) {
  {
    std::lock_guard lock(mutex_);
    errorText_ = errorText;
  }
  abort_ = true;
}

std::int32_t TCueCacheThread::GetFirst(std::unique_ptr<TCacheBlock>& block) {
  std::lock_guard lock(mutex_);
  if (remaining_ <= 0 && finished_ && blocks_.empty()) return 0;
  if (blocks_.empty()) {
    if (finished_) return 0;
    // Counts only real stalls: not the wait for the first block, nor an empty list once the whole
    // queue is read.
    if (firstTaken_ && !allRead_) ++emptyTakes_;
    return -1;
  }
  if (abort_) return 0;
  block = std::move(blocks_.front());
  blocks_.pop_front();
  firstTaken_ = true;
  buffered_ -= block->Length;
  remaining_ -= block->Length;
  return block->Length;
}

void TCueCacheThread::Fail(const std::string& errorText) {
  std::lock_guard lock(mutex_);
  if (errorText_.empty()) errorText_ = errorText;
  finished_ = true;
}

void TCueCacheThread::StopOnAbort() {
  std::lock_guard lock(mutex_);
  blocks_.clear();
  buffered_ = 0;
  if (errorText_.empty()) errorText_ = LoadResString(ERR_ABORTED);
  finished_ = true;
}

void TCueCacheThread::SetPriority(int code) {
  // The priority is kept as a hint: an unprivileged Linux process can lower
  // a thread's priority but never raise it back, which would starve the
  // cache once it had been idle.
  if (priority_ != code) priority_ = code;
}

void TCueCacheThread::WaitForRoom(std::size_t count) {
  const std::size_t n = std::size_t(capacity_);
  if (count < n / 4)
    SetPriority(kNormal);
  else if (count < n / 2)
    SetPriority(kLower);
  else
    SetPriority(kLowest);
  // With a capacity of 63 the reader waits from 62 blocks on. The mutex is released at the end of
  // each pass, before the next sleep, so GetFirst can make room meanwhile.
  while (count + 1 >= n && !abort_ && !Terminated()) {
    SetPriority(kIdle);
    ready_ = true;
    sleeper_->Sleep(1);
    std::lock_guard lock(mutex_);
    count = blocks_.size();
  }
}

bool TCueCacheThread::ReadChunk(int file, const TFilesQue& entry, std::int64_t position,
                                std::int32_t chunk, bool lastChunk, TCacheBlock& block) {
  // No descriptor means an unnamed entry, written as zeros; ReadEntry has already stopped on a
  // file that failed to open.
  if (file < 0) {
    std::memset(block.Data.data(), 0, std::size_t(chunk));
    return true;
  }
  if (chunk < TCacheBlock::kReadBytes) std::memset(block.Data.data(), 0, TCacheBlock::kReadBytes);
  // A last chunk of 7056 bytes with 5000 left in the file is 2056 short, under one sector, so it
  // passes with its tail zeroed.
  const std::int64_t got = ReadAt(file, block.Data.data(), chunk, entry.Offset + position);
  // Only the last sector of an image may be partial; its missing bytes are
  // zeros. Any other short read means the image changed or cannot be read.
  if (got == chunk || (got >= 0 && lastChunk && chunk - got < kRawSector)) return true;
  Fail(FormatResString(ERR_FILEREAD, {entry.FileName}));
  return false;
}

bool TCueCacheThread::ReadEntry(const TFilesQue& entry) {
  {
    std::lock_guard lock(mutex_);
    currentFile_ = entry.FileName;
  }
  std::unique_ptr<ImageFile> file;
  if (!entry.FileName.empty()) {
    file = std::make_unique<ImageFile>(entry.FileName);
    if (file->Get() < 0) {
      Fail(FormatResString(ERR_FILEINUSE, {entry.FileName}));
      return false;
    }
  }
  std::int64_t position = 0;
  while (position < entry.Size) {
    auto block = std::make_unique<TCacheBlock>();
    const auto chunk =
        std::int32_t(std::min<std::int64_t>(TCacheBlock::kReadBytes, entry.Size - position));
    const bool last = position + chunk >= entry.Size;
    if (!ReadChunk(file ? file->Get() : -1, entry, position, chunk, last, *block)) return false;
    if (abort_ || Terminated()) {
      StopOnAbort();
      return false;
    }
    block->Length = chunk;
    // Only an entry's closing block carries its tags; earlier blocks keep the TCacheBlock
    // defaults.
    if (last) {
      block->Kind = entry.FileType;
      block->Type = entry.TrackType;
      block->EndOfTrack = entry.EndOfTrack;
    }
    position += chunk;
    std::size_t count;
    {
      std::lock_guard lock(mutex_);
      blocks_.push_back(std::move(block));
      buffered_ += chunk;
      count = blocks_.size();
    }
    WaitForRoom(count);
  }
  return true;
}

void TCueCacheThread::AfterLastEntry() {
  allRead_ = true;
  // A queue too small to fill the cache never reaches the wait in WaitForRoom, so readiness is
  // also reported here.
  ready_ = true;
  for (;;) {
    sleeper_->Sleep(20);
    if (remaining_ <= 0) {
      finished_ = true;
      sleeper_->Sleep(1000);
      return;
    }
    if (abort_ || Terminated()) {
      finished_ = true;
      return;
    }
    std::lock_guard lock(mutex_);
    // If the total given exceeds what was queued, an empty list zeroes the rest, and the next pass
    // finishes.
    if (blocks_.empty()) remaining_ = 0;
  }
}

void TCueCacheThread::Execute() {
  buffered_ = 0;
  for (const TFilesQue& entry : queue_)
    if (!ReadEntry(entry)) return;
  AfterLastEntry();
}
