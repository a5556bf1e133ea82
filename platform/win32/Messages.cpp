/*
 * Routes numbered messages to registered MessageTarget objects through one mutex-guarded registry.
 * Both ways of sending end in Deliver, which looks the handle up, offers the message to the filter
 * and then calls Dispatch. PostMessage queues that step on the application object; SendMessage
 * runs it directly on the GUI thread or blocks until the GUI thread has done so.
 */
#include "platform/win32/Messages.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <map>
#include <mutex>

namespace {

// The live message targets. Targets register and unregister on the GUI
// thread, and delivery looks a target up on the GUI thread too, so a target
// found there stays alive for the whole of its Dispatch.
class TargetRegistry {
 public:
  HWND Add(MessageTarget* target) {
    std::lock_guard lock(mutex_);
    // Counting starts at 1, so 0 can stand for no window. Remove does not give numbers back, so an
    // old handle does not come to name a newer target.
    HWND handle = ++last_;
    targets_[handle] = target;
    return handle;
  }
  void Remove(HWND handle) {
    std::lock_guard lock(mutex_);
    targets_.erase(handle);
  }
  MessageTarget* Find(HWND handle) {
    std::lock_guard lock(mutex_);
    auto it = targets_.find(handle);
    return it == targets_.end() ? nullptr : it->second;
  }
  void SetFilter(std::function<bool(TMessage&)> filter) {
    std::lock_guard lock(mutex_);
    filter_ = std::move(filter);
  }
  std::function<bool(TMessage&)> Filter() {
    std::lock_guard lock(mutex_);
    // Returns a copy so that the filter runs without the mutex; it may then post messages or
    // replace the filter, which lock it again.
    return filter_;
  }
  UINT MessageNumber(const std::string& name) {
    std::lock_guard lock(mutex_);
    // The size is taken before the insertion and a known name keeps its number: the first name
    // gets 0xC000, the second 0xC001, and asking for the first again gives 0xC000.
    auto [it, added] = names_.try_emplace(name, 0xC000 + static_cast<UINT>(names_.size()));
    return it->second;
  }

 private:
  std::mutex mutex_;
  HWND last_ = 0;
  std::map<HWND, MessageTarget*> targets_;
  std::map<std::string, UINT> names_;
  std::function<bool(TMessage&)> filter_;
};

TargetRegistry& Registry() {
  static TargetRegistry registry;
  return registry;
}

LRESULT Deliver(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  MessageTarget* target = Registry().Find(window);
  if (target == nullptr) return 0;
  TMessage message{msg, wParam, lParam, 0};
  // The filter works on the same TMessage that Dispatch would get, so a Result it sets is what the
  // sender receives.
  if (auto filter = Registry().Filter(); filter && filter(message)) return message.Result;
  target->Dispatch(message);
  return message.Result;
}

}  // namespace

MessageTarget::MessageTarget() : handle_(Registry().Add(this)) {}

MessageTarget::~MessageTarget() { Registry().Remove(handle_); }

bool PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || Registry().Find(window) == nullptr) return false;
  // Captures by value because the caller has moved on when this runs. Deliver looks the handle up
  // again, since the target may have gone meanwhile.
  return QMetaObject::invokeMethod(
      app, [=] { Deliver(window, msg, wParam, lParam); }, Qt::QueuedConnection);
}

LRESULT SendMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A blocking queued call from the GUI thread to itself would deadlock, so that case is delivered
  // directly.
  if (IsGuiThread()) return Deliver(window, msg, wParam, lParam);
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || Registry().Find(window) == nullptr) return 0;
  LRESULT result = 0;
  QMetaObject::invokeMethod(
      app, [&] { result = Deliver(window, msg, wParam, lParam); }, Qt::BlockingQueuedConnection);
  return result;
}

bool IsWindow(HWND window) { return window != 0 && Registry().Find(window) != nullptr; }

UINT RegisterWindowMessage(const std::string& name) { return Registry().MessageNumber(name); }

void SetMessageFilter(std::function<bool(TMessage&)> filter) {
  Registry().SetFilter(std::move(filter));
}

bool IsGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

void ProcessMessages() {
  // Queued messages and thread callbacks can run inside this call, so the caller's state may have
  // changed when it returns.
  if (IsGuiThread()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}
