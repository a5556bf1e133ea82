// The class library's timer: OnTimer every Interval milliseconds on the GUI
// thread while Enabled.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

class TTimer : public QObject {
 public:
  explicit TTimer(QObject* owner = nullptr, int interval = 1000) : QObject(owner) {
    timer_.setInterval(interval);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
      if (OnTimer) OnTimer();
    });
  }
  bool Enabled() const { return timer_.isActive(); }
  void SetEnabled(bool enabled) {
    if (enabled == timer_.isActive()) return;
    if (enabled)
      timer_.start();
    else
      timer_.stop();
  }
  int Interval() const { return timer_.interval(); }
  // Like the class library: a new interval restarts a running timer.
  void SetInterval(int milliseconds) { timer_.setInterval(milliseconds); }

  std::function<void()> OnTimer;

 private:
  QTimer timer_;
};
