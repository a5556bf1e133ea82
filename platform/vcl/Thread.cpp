/*
 * Runs Execute on a std::thread and gives that thread two ways back to the GUI thread:
 * Synchronize, which blocks until its function has run, and a queued OnTerminate call. Synchronize
 * parks its function in syncPending_, queues a Qt event and wakes syncDone_; the event or Join's
 * wait loop then runs it, whichever comes first. Queued events reach the object through the shared
 * alive_ pointer, which the destructor clears before it joins.
 */
#include "platform/vcl/Thread.h"

#include "platform/win32/Messages.h"

#include <QCoreApplication>

TThread::TThread() : alive_(std::make_shared<std::atomic<TThread*>>(this)) {}

TThread::~TThread() {
  alive_->store(nullptr);
  EndAndJoin();
}

void TThread::EndAndJoin() {
  Terminate();
  Join();
}

void TThread::Join() {
  std::lock_guard lock(joinMutex_);
  if (!thread_.joinable()) return;
  // A std::thread cannot join itself. Detaching leaves thread_ not joinable, so a later Join
  // returns at once.
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
    return;
  }
  // Serve Synchronize calls while waiting, or a thread that synchronizes
  // with the GUI thread would wait for it for ever.
  if (IsGuiThread()) {
    while (!finished_) {
      if (!RunPendingSynchronize()) {
        std::unique_lock syncLock(syncMutex_);
        // Run sets finished_ without a notify, so the 5 ms limit bounds how late this loop sees
        // the end.
        syncDone_.wait_for(syncLock, std::chrono::milliseconds(5));
      }
    }
  }
  thread_.join();
}

bool TThread::RunPendingSynchronize() {
  std::function<void()> function;
  {
    std::lock_guard lock(syncMutex_);
    if (!syncPending_) return false;
    function = syncPending_;
  }
  // Runs without syncMutex_ held. syncPending_ stays set until the function has returned, because
  // its being empty is what releases Synchronize.
  function();
  {
    std::lock_guard lock(syncMutex_);
    syncPending_ = nullptr;
  }
  syncDone_.notify_all();
  return true;
}

void TThread::Resume() {
  bool expected = false;
  if (!started_.compare_exchange_strong(expected, true)) return;
  std::lock_guard lock(joinMutex_);
  thread_ = std::thread([this] { Run(); });
}

int TThread::WaitFor() {
  Join();
  return ReturnValue;
}

void TThread::Run() {
  Execute();
  finished_ = true;
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  // The queued event holds its own reference, so the atomic outlives the thread object.
  std::shared_ptr<std::atomic<TThread*>> alive = alive_;
  QMetaObject::invokeMethod(
      app,
      [alive] {
        TThread* self = alive->load();
        if (self != nullptr && self->OnTerminate) self->OnTerminate(self);
      },
      Qt::QueuedConnection);
}

void TThread::Synchronize(const std::function<void()>& function) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || IsGuiThread()) {
    function();
    return;
  }
  std::unique_lock lock(syncMutex_);
  syncPending_ = function;
  std::shared_ptr<std::atomic<TThread*>> alive = alive_;
  QMetaObject::invokeMethod(
      app,
      [alive] {
        if (TThread* self = alive->load()) self->RunPendingSynchronize();
      },
      Qt::QueuedConnection);
  // Also wake a GUI thread that is joining this thread.
  syncDone_.notify_all();
  // Waiting releases syncMutex_, which RunPendingSynchronize needs to fetch the function.
  syncDone_.wait(lock, [this] { return !syncPending_; });
}
