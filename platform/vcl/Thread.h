// The class library's thread class: Execute runs on a thread of its own;
// Terminate asks it to end; WaitFor joins it; OnTerminate runs on the GUI
// thread once Execute has returned.
//
// A thread is always owned: whoever creates it deletes it, and the
// destructor asks it to end and joins it. Threads that would free
// themselves are kept by their owner instead.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class TThread {
 public:
  // Threads are always created suspended: Execute may only start once the
  // derived object is complete. Call Resume (or Start) to run it.
  TThread();
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Starts a thread created suspended; does nothing once started.
  void Resume();
  void Start() { Resume(); }
  // Asks Execute to end; it looks at Terminated().
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  // Joins the thread (never from itself) and returns ReturnValue.
  int WaitFor();
  bool Finished() const { return finished_; }
  bool Started() const { return started_; }

  // Runs on the GUI thread after Execute has returned, unless the thread
  // object is deleted first.
  std::function<void(TThread*)> OnTerminate;

 protected:
  // Must be called by a derived class's destructor when its Execute uses
  // members of the derived class: ends and joins the thread first.
  void EndAndJoin();
  virtual void Execute() = 0;
  // Runs the function on the GUI thread and waits for it.
  void Synchronize(const std::function<void()>& function);

  std::atomic<int> ReturnValue{0};

 private:
  void Run();

  std::thread thread_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> started_{false};
  void Join();
  bool RunPendingSynchronize();

  std::mutex joinMutex_;
  // Functions handed to Synchronize, run by the GUI thread's event loop or,
  // while the GUI thread waits for this thread, by that wait.
  std::mutex syncMutex_;
  std::condition_variable syncDone_;
  std::function<void()> syncPending_;
  // Cleared by the destructor so that a queued OnTerminate that arrives
  // later does nothing.
  std::shared_ptr<std::atomic<TThread*>> alive_;
};
