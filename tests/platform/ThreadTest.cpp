/*
 * Checks TThread from the GUI side: Resume starts the worker, Terminate asks it to stop, and
 * WaitFor returns its ReturnValue while serving its Synchronize calls. OnTerminate comes later,
 * from the event loop, so a test that expects it must process events after the wait.
 */
#include "platform/vcl/Thread.h"

#include "platform/win32/Messages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>

namespace {

class CountingThread : public TThread {
 public:
  // Joins here and not in the base destructor, since Execute uses loops and synchronizedOnGui,
  // which are gone by then.
  ~CountingThread() override { EndAndJoin(); }
  std::atomic<int> loops{0};
  bool synchronizedOnGui = false;

 protected:
  void Execute() override {
    Synchronize([this] { synchronizedOnGui = IsGuiThread(); });
    while (!Terminated()) {
      ++loops;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ReturnValue = 7;
  }
};

}  // namespace

TEST(Thread, RunsWhenResumedEndsOnRequestAndReportsOnTheGuiThread) {
  CountingThread thread;
  bool endHandlerOnGui = false;
  int endCalls = 0;
  thread.OnTerminate = [&](TThread*) {
    ++endCalls;
    endHandlerOnGui = IsGuiThread();
  };
  EXPECT_FALSE(thread.Started());
  thread.Resume();
  // The worker synchronizes with the GUI thread while the GUI thread waits
  // for it to end: the wait must serve it rather than deadlock.
  QElapsedTimer timer;
  timer.start();
  while (thread.loops < 3 && timer.elapsed() < 5000) QCoreApplication::processEvents();
  thread.Terminate();
  EXPECT_EQ(thread.WaitFor(), 7);
  EXPECT_TRUE(thread.Finished());
  EXPECT_TRUE(thread.synchronizedOnGui);
  while (endCalls == 0 && timer.elapsed() < 5000) QCoreApplication::processEvents();
  EXPECT_EQ(endCalls, 1);
  EXPECT_TRUE(endHandlerOnGui);
}

TEST(Thread, JoinServesSynchronizeOfAThreadThatHasNotReachedItYet) {
  CountingThread thread;
  thread.Resume();
  // Synchronize comes before the first look at Terminated, so the call is made even when the end
  // is requested this early.
  thread.Terminate();
  thread.WaitFor();  // no event loop runs here; the wait itself must serve
  EXPECT_TRUE(thread.synchronizedOnGui);
}

TEST(Thread, DeletingBeforeTheEndHandlerRunsDropsIt) {
  // Declared outside the block so that a late handler would still have a live counter to raise.
  int endCalls = 0;
  {
    CountingThread thread;
    thread.OnTerminate = [&](TThread*) { ++endCalls; };
    thread.Resume();
    thread.Terminate();
    thread.WaitFor();
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(endCalls, 0);
}
