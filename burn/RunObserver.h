// How a run reports to the window that shows it: the convert window's and
// the disc builder's runs, the burn task's run and the burn step they end
// with all report alike.
//
// A run is a view-free object: it reads no widget and shows no box. It tells
// its window what to show, and asks its questions, through a RunObserver.
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "burn/BurnObserver.h"
#include "platform/vcl/Dialogs.h"

// A bar's position out of its maximum (a DVD burn counts percent, a CD
// burn the image's kilobytes).
struct BarValue {
  int value = 0;
  int maximum = 100;
  bool operator==(const BarValue&) const = default;
};

// What a run shows in its window besides the log. A field that is set
// replaces what the window shows there; one that is not leaves it alone,
// and a window without such a control ignores it.
struct RunDisplay {
  std::optional<QString> fileName{};    // the clip in work, source and destination
  std::optional<int> totalSeconds{};    // "Total Time"
  std::optional<int> currentSeconds{};  // "Current Time"
  std::optional<int> usedSeconds{};     // "Time Used"
  std::optional<int> remainSeconds{};   // "Remain Time"
  std::optional<int> fps{};             // "Frames per second"
  std::optional<int> convertingBar{};   // "Converting Process"
  std::optional<int> muxingBar{};       // "Muxing Process"
  std::optional<int> totalBar{};        // the convert window's "Total Process"
  std::optional<BarValue> burnBar{};    // "Burning Process"
  std::optional<QString> workFolder{};  // the working-folder box
  std::optional<QString> volume{};      // the volume box
  // What the selected drive offers now (a medium event changed it).
  std::optional<SpeedChoice> speeds{};
};

// How a run reports to its window; every report comes on the GUI thread.
struct RunObserver {
  // A run is on: the window locks its settings and shows Stop.
  std::function<void()> started;
  // The run's timer: a run that counts its time from before its last
  // questions turns it on there, and off again when one of them refuses.
  // Not set: the timer runs from `started` to `finished`.
  std::function<void(bool on)> timer;
  std::function<void(const QString& line)> log;
  std::function<void(const RunDisplay& display)> show;
  // A message box; the modal result of the button chosen (mrYes, mrNo,
  // mrOk ...).
  std::function<int(const MessageRequest& question)> ask;
  // The run has ended: the window unlocks its settings and shows Start. The
  // run then logs how it ended.
  std::function<void(bool finished)> finished;
  // The run waits for the user with nothing left to do: the window shows
  // Start again and changes nothing else. Start then begins a new run.
  std::function<void()> startShown;
};
