// Waiting in tests for what a window's own events bring about.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <functional>

namespace testsupport {

// Processes events until the condition holds; false after the time-out.
// The thread sleeps until the next event rather than spinning, which would
// take a core from the work the test waits for; a timer wakes it now and
// then to look at conditions that no event announces.
inline bool WaitFor(const std::function<bool()>& done, int milliseconds = 60000) {
  QDeadlineTimer deadline(milliseconds);
  QTimer tick;
  tick.start(20);
  while (!done() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return done();
}

}  // namespace testsupport
