#include "outside/hwe/AbortSignal.h"

namespace hwe {

namespace {

// genisoimage ends at once on SIGTERM; the kill after it is for a stuck one.
constexpr std::chrono::milliseconds kImageGrace(500);

}  // namespace

void AbortSignal::Reset() {
  std::lock_guard lock(mutex_);
  aborted_ = false;
}

void AbortSignal::Abort() {
  std::lock_guard lock(mutex_);
  aborted_ = true;
  if (image_ != nullptr) image_->Terminate(kImageGrace);
  changed_.notify_all();
}

bool AbortSignal::Aborted() const {
  std::lock_guard lock(mutex_);
  return aborted_;
}

bool AbortSignal::WaitFor(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return aborted_; });
}

void AbortSignal::Attach(ChildProcess* image) {
  std::lock_guard lock(mutex_);
  image_ = image;
  if (image_ != nullptr && aborted_) image_->Terminate(kImageGrace);
}

}  // namespace hwe
