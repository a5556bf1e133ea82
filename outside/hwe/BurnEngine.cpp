/*
 * Lets a program's threads and one worker share a single claimed drive. Writes and tray moves are
 * queued to the worker, which runs them in order and holds driveMutex_ while it uses the drive.
 * Medium queries only try that lock and otherwise answer from the last medium read, kept under
 * stateMutex_. Where both locks are needed, driveMutex_ is taken first. Results go out through the
 * callback, and Shutdown ends the worker before it lets go of the drive.
 */
#include "outside/hwe/BurnEngine.h"

namespace hwe {

namespace {

std::vector<WriterInfo> WritersOf(const LibburnSession& session) {
  return session.Ok() ? ListWriters() : std::vector<WriterInfo>();
}

}  // namespace

// Members are built in the order the class declares them, so session_ starts libburn before the
// writers are listed. The thread starts in the body, when everything Run touches exists. Without a
// session there is no worker, and Enqueue refuses every job.
BurnEngine::BurnEngine(int handle) : handle_(handle), writers_(WritersOf(session_)) {
  if (session_.Ok()) worker_ = std::thread([this] { Run(); });
}

BurnEngine::~BurnEngine() { Shutdown(); }

bool BurnEngine::OnWorkerThread() const { return std::this_thread::get_id() == worker_.get_id(); }

void BurnEngine::SetCallback(HweCallback callback, std::intptr_t userData) {
  std::lock_guard lock(callbackMutex_);
  callback_ = callback;
  userData_ = userData;
}

bool BurnEngine::WriterName(int index, char* buffer, int size) const {
  if (index < 0 || index >= WriterCount()) {
    CopyText("", buffer, size);
    return false;
  }
  return CopyText(writers_[static_cast<size_t>(index)].name, buffer, size);
}

bool BurnEngine::SelectWriter(int index) {
  if (index < 0 || index >= WriterCount()) return false;
  // The worker may hold this lock for a whole disc, so the caller gives up instead of waiting.
  std::unique_lock lock(driveMutex_, std::try_to_lock);
  if (!lock || closed_) return false;
  if (index != selected_) {
    drive_.reset();
    selected_ = index;
  }
  if (!EnsureClaimedLocked(false)) {
    // A failed claim also unselects the writer and clears the cache, so that queries don't go on
    // reporting the former medium.
    selected_ = -1;
    std::lock_guard state(stateMutex_);
    medium_ = Medium{};
    return false;
  }
  ReadMediumLocked();
  return true;
}

bool BurnEngine::EnsureClaimedLocked(bool load) {
  if (drive_) return true;
  if (selected_ < 0 || closed_) return false;
  drive_ = Drive::Claim(writers_[static_cast<size_t>(selected_)], load);
  return drive_ != nullptr;
}

BurnEngine::Medium BurnEngine::ReadMediumLocked() {
  const MediumFacts facts = drive_->ReadMedium();
  Medium medium{MediumTypeCode(facts), MediumStatusCode(facts), drive_->Speeds()};
  std::lock_guard lock(stateMutex_);
  medium_ = medium;
  return medium;
}

BurnEngine::Medium BurnEngine::CachedMedium() const {
  std::lock_guard lock(stateMutex_);
  return medium_;
}

BurnEngine::Medium BurnEngine::CurrentMedium() {
  std::unique_lock lock(driveMutex_, std::try_to_lock);
  if (lock && EnsureClaimedLocked(false)) return ReadMediumLocked();
  return CachedMedium();
}

std::vector<int> BurnEngine::WriteSpeeds() { return CurrentMedium().speeds; }

int BurnEngine::MediaType() { return CurrentMedium().type; }

int BurnEngine::MediaStatus() { return CurrentMedium().status; }

void BurnEngine::SetWriteSpeed(int kilobytesPerSecond) {
  std::lock_guard lock(stateMutex_);
  speed_ = kilobytesPerSecond;
}

bool BurnEngine::StartWriting(std::string folder, std::string label) {
  WriteRequest request{std::move(folder), std::move(label), 0};
  bool queued = false;
  {
    // AbortWrite takes the same lock: an abort that finds writeQueued_ set comes after the signal
    // was cleared, so it isn't lost even while the write still waits in the queue.
    std::lock_guard lock(stateMutex_);
    if (!writeQueued_) {
      writeQueued_ = true;
      abort_.Reset();
      request.speed = speed_;
      queued = true;
    }
  }
  if (queued) {
    if (Enqueue([this, request] { WriteJob(request); })) return true;
    std::lock_guard lock(stateMutex_);
    writeQueued_ = false;
  }
  // A caller that waits for the write's end without reading the result
  // would otherwise wait for ever.
  Emit(HWE_EVENT_WRITE_STATUS, HWE_WRITE_FAILED);
  return false;
}

bool BurnEngine::AbortWrite() {
  std::lock_guard lock(stateMutex_);
  if (writeQueued_) abort_.Abort();
  return writeQueued_;
}

void BurnEngine::OpenTray() {
  Enqueue([this] { OpenTrayJob(); });
}

void BurnEngine::CloseTray() {
  Enqueue([this] { CloseTrayJob(); });
}

void BurnEngine::Shutdown() {
  {
    // Must come before AbortWrite: a write queued earlier already has writeQueued_ set and gets
    // the signal, and a later one is refused by Enqueue.
    std::lock_guard lock(queueMutex_);
    stopping_ = true;
  }
  // A write still queued or running ends as aborted; tray jobs still run.
  AbortWrite();
  queueChanged_.notify_all();
  if (worker_.joinable()) worker_.join();
  {
    std::lock_guard lock(driveMutex_);
    closed_ = true;
    drive_.reset();
    selected_ = -1;
  }
  SetCallback(nullptr, 0);
}

bool BurnEngine::Enqueue(std::function<void()> job) {
  {
    std::lock_guard lock(queueMutex_);
    if (stopping_ || !worker_.joinable()) return false;
    queue_.push_back(std::move(job));
  }
  queueChanged_.notify_one();
  return true;
}

void BurnEngine::Run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(queueMutex_);
      queueChanged_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // The wait ends with an empty queue only when stopping, so jobs queued before that are still
      // run.
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      job();
    } catch (...) {
      // A tray job that failed leaves the drive as it was.
    }
  }
}

void BurnEngine::Emit(int event, int value) {
  std::lock_guard lock(callbackMutex_);
  if (callback_ != nullptr) callback_(handle_, event, value, userData_);
}

void BurnEngine::WriteJob(const WriteRequest& request) {
  int status = HWE_WRITE_NO_WRITER;
  try {
    std::lock_guard lock(driveMutex_);
    if (EnsureClaimedLocked(false)) {
      status = WriteDvdFolder(*drive_, request, abort_,
                              [this](int event, int value) { Emit(event, value); });
      // The medium has changed: written, or blanked before a failure.
      ReadMediumLocked();
    }
  } catch (...) {
    status = HWE_WRITE_FAILED;
  }
  {
    // Cleared before the final event, so that a program told of the result can queue its next
    // write at once.
    std::lock_guard lock(stateMutex_);
    writeQueued_ = false;
  }
  Emit(HWE_EVENT_WRITE_STATUS, status);
}

void BurnEngine::OpenTrayJob() {
  std::lock_guard lock(driveMutex_);
  if (selected_ < 0 || writers_[static_cast<size_t>(selected_)].IsFile()) return;
  if (!EnsureClaimedLocked(false)) return;
  // The Drive ends with this call, and its destructor releases it with the tray out. drive_ is
  // then null, so the medium is set by hand.
  Drive::Eject(std::move(drive_));
  std::lock_guard state(stateMutex_);
  medium_ = Medium{0, HWE_MEDIA_NONE, {}};
}

void BurnEngine::CloseTrayJob() {
  Medium medium;
  {
    std::lock_guard lock(driveMutex_);
    if (selected_ < 0) return;
    // An optical drive loads its tray when it is claimed afresh.
    if (!writers_[static_cast<size_t>(selected_)].IsFile()) drive_.reset();
    // When the claim fails, type stays 0 and the event says there is no medium.
    if (EnsureClaimedLocked(true)) medium = ReadMediumLocked();
  }
  if (medium.type != 0)
    Emit(HWE_EVENT_MEDIUM_PRESENT, medium.type);
  else
    Emit(HWE_EVENT_NO_MEDIUM, 0);
}

}  // namespace hwe
