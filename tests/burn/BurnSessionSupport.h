// What burn session tests put in a window's place: an observer that records
// what a session says and answers its questions from a script, a clock the
// test moves, and a message target that routes the burning engine's
// messages to the session, as a window's Dispatch does.
#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "burn/BurnObserver.h"
#include "burn/scsi/ScsiSleeper.h"
#include "platform/win32/Messages.h"

namespace burntest {

class ScriptedObserver final : public BurnObserver {
 public:
  // Answers in order; when none is left, OK or Yes, the first offered.
  std::deque<int> answers;
  // Runs before each question is answered.
  std::function<void(const BurnQuestion&)> onAsk;

  QStringList log;
  std::vector<BurnQuestion> questions;
  std::vector<std::pair<int, int>> progress;
  std::vector<SpeedChoice> speeds;
  std::vector<bool> finished;

  void Log(const QString& line) override { log << line; }
  void Progress(int value, int maximum) override { progress.emplace_back(value, maximum); }
  int Ask(const BurnQuestion& question) override;
  void SpeedsChanged(const SpeedChoice& choice) override { speeds.push_back(choice); }
  void Finished(bool done) override { finished.push_back(done); }

  // The texts of the questions so far.
  QStringList Texts() const;
  void Clear();
};

// A clock that moves by a step each time it is read.
class TestClock final : public BurnClock {
 public:
  std::chrono::milliseconds Now() const override {
    const std::chrono::milliseconds now = now_;
    now_ += step;
    return now;
  }
  // The time now, without a step.
  std::chrono::milliseconds Peek() const { return now_; }
  // A wait no event ends lasts a few polls of the session.
  std::chrono::milliseconds step{std::chrono::seconds(1)};

 private:
  mutable std::chrono::milliseconds now_{1000000};
};

// The CD burner's waits without their time: a pause is a moment, a wait
// for an event looks once more.
class QuickSleeper final : public TScsiSleeper {
 public:
  void Sleep(DWORD milliseconds) override;
  bool WaitFor(AspiEvent& event, DWORD milliseconds) override;
};

// Receives window messages for the session under test.
class SessionHost final : public MessageTarget {
 public:
  explicit SessionHost(std::function<bool(TMessage&)> dispatch) : dispatch_(std::move(dispatch)) {}
  void Dispatch(TMessage& message) override { dispatch_(message); }

 private:
  std::function<bool(TMessage&)> dispatch_;
};

}  // namespace burntest
