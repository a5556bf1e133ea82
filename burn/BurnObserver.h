// What a burn session tells the burn step that owns it.
//
// A session holds a burn's logic and state: it takes what it needs when a
// burn starts, never reads a widget and never shows a box. It logs, reports
// the burn bar, asks its questions and reports the end of the burn through
// its observer; the step passes them on to the window of its run, which
// shows the box and returns the answer, and fills its drive and speed boxes
// from the lists the session returns.
#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

#include "platform/vcl/Dialogs.h"

// A box the session needs shown: a question (Yes and No or Cancel) or a
// notice (OK); mtCustom is a plain box without an icon.
struct BurnQuestion {
  QString text;
  TMsgDlgType type = TMsgDlgType::mtInformation;
  unsigned buttons = mbOK;
  bool operator==(const BurnQuestion&) const = default;
};

// What a write-speed box offers: its items, the item selected, and whether
// the user may choose.
struct SpeedChoice {
  QStringList items;
  int selected = 0;
  bool enabled = false;
  // The lone "No Support!" item, disabled: the drive offers no speeds.
  static SpeedChoice NoSupport() { return {{"No Support!"}, 0, false}; }
  bool operator==(const SpeedChoice&) const = default;
};

// What a burner's set-up found: whether the window can open, the drives
// for its drive box (the first one selected) and the speeds of that drive
// (nothing leaves the speed box as it is).
struct BurnSetUp {
  bool ok = false;
  QStringList drives;
  std::optional<SpeedChoice> speeds;
};

// The window's side of a session. Every call comes on the GUI thread.
class BurnObserver {
 public:
  virtual ~BurnObserver() = default;
  // One line of the run's log.
  virtual void Log(const QString& line) = 0;
  // The burn bar: value out of maximum (a DVD counts percent, a CD the
  // image's kilobytes).
  virtual void Progress(int value, int maximum) = 0;
  // A progress message of a DVD write: the bar at that percent. The bar
  // also goes to its end when a write ends, which is no progress message:
  // what is estimated from the write's progress is estimated from these.
  virtual void WriteProgress(int percent) { Progress(percent, 100); }
  // Shows the box and returns the modal result of the button chosen
  // (mrYes, mrNo, mrCancel, mrOk).
  virtual int Ask(const BurnQuestion& question) = 0;
  // A medium event changed what the selected drive offers.
  virtual void SpeedsChanged(const SpeedChoice& speeds) = 0;
  // The session has ended the run: finished, or terminated.
  virtual void Finished(bool finished) = 0;
};

// The time the medium waits are measured in: the machine's monotonic clock
// in the program, a clock of their own in tests.
class BurnClock {
 public:
  virtual ~BurnClock() = default;
  virtual std::chrono::milliseconds Now() const = 0;
};

const BurnClock& SteadyBurnClock();
