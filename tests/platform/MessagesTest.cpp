/*
 * Checks the window message calls against a MessageTarget that records what it gets. Posted
 * messages wait until the GUI thread processes events and then arrive in order, while a sent one
 * returns the result of Dispatch. The test's main thread acts as the GUI thread, so it must pump
 * events whenever another thread depends on it.
 */
#include "platform/win32/Messages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <memory>
#include <thread>
#include <vector>

namespace {

class Recorder : public MessageTarget {
 public:
  // Doubles WParam as the result, so a sender can tell the answer to its own message: 21 gives 42.
  void Dispatch(TMessage& message) override {
    received.push_back(message);
    message.Result = static_cast<LRESULT>(message.WParam) * 2;
  }
  std::vector<TMessage> received;
};

// Gives up after 5 seconds without saying so; callers must check the condition themselves
// afterwards.
void PumpUntil(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace

TEST(Messages, PostedFromOtherThreadsArriveInOrderOnTheGuiThread) {
  Recorder target;
  std::thread worker([h = target.Handle()] {
    for (int i = 0; i < 100; ++i) PostMessage(h, WM_USER + 1, static_cast<WPARAM>(i), -i);
  });
  worker.join();
  EXPECT_TRUE(target.received.empty()) << "posting must not deliver synchronously";
  PumpUntil([&] { return target.received.size() == 100; });
  ASSERT_EQ(target.received.size(), 100u);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(target.received[i].Msg, WM_USER + 1);
    EXPECT_EQ(target.received[i].WParam, static_cast<WPARAM>(i));
    EXPECT_EQ(target.received[i].LParam, -i);
  }
}

TEST(Messages, PostAfterTheTargetIsGoneIsDropped) {
  auto target = std::make_unique<Recorder>();
  const HWND h = target->Handle();
  EXPECT_TRUE(PostMessage(h, WM_USER, 1, 0));  // queued while alive...
  target.reset();                              // ...then the window goes
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(PostMessage(h, WM_USER, 2, 0));
  QCoreApplication::processEvents();  // the queued one must not crash
  EXPECT_EQ(SendMessage(h, WM_USER, 3, 0), 0);
  EXPECT_FALSE(PostMessage(0, WM_USER, 0, 0));
}

TEST(Messages, SendRunsDispatchOnTheGuiThreadAndReturnsItsResult) {
  Recorder target;
  EXPECT_EQ(SendMessage(target.Handle(), WM_USER, 21, 0), 42);
  LRESULT fromWorker = 0;
  std::thread worker([&] { fromWorker = SendMessage(target.Handle(), WM_USER, 5, 0); });
  // The worker's send is served by this pumping; joining first would leave both threads waiting.
  // The count is 2 because the direct send above was recorded too.
  PumpUntil([&] { return target.received.size() == 2; });
  worker.join();
  EXPECT_EQ(fromWorker, 10);
}

TEST(Messages, RegisteredMessageNumbersAreStablePerName) {
  const UINT a = RegisterWindowMessage("msg_a");
  // Registered messages are numbered from 0xC000 up, clear of the WM_USER range.
  EXPECT_GE(a, 0xC000u);
  EXPECT_EQ(RegisterWindowMessage("msg_a"), a);
  EXPECT_NE(RegisterWindowMessage("msg_b"), a);
}
