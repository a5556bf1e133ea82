// The widgets in which both pipeline windows show a run: what the run tells
// them to show goes there the same way in each window.
#pragma once

#include <QList>

#include "pipeline/PipelineRun.h"

class QAbstractButton;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QWidget;

// Return in a run window clicks the run button shown: Start while idle,
// Stop while a run is on, each the window's default button in its turn.
// True when the key was Return (or Enter) and a button took it.
bool ReturnClicksRunButton(QKeyEvent& event, QAbstractButton& start, QAbstractButton& stop);

struct RunView {
  QLabel* fileName = nullptr;
  QLabel* totalTime = nullptr;
  QLabel* currentTime = nullptr;
  QLabel* usedTime = nullptr;
  QLabel* fps = nullptr;
  QProgressBar* convertingBar = nullptr;
  QProgressBar* muxingBar = nullptr;
  QProgressBar* lastBar = nullptr;  // "Total Process" or "Burning Process"
  QLineEdit* workFolder = nullptr;
  QLineEdit* volume = nullptr;  // none in the convert window
  QPlainTextEdit* log = nullptr;
  // Locked while a run is on.
  QList<QWidget*> settings;
  QComboBox* speeds = nullptr;  // none in the convert window

  // Every field of the display that is set.
  void Show(const RunDisplay& display) const;
  void Log(const QString& line) const;
  // The times, the speed and the bars at their start, the log emptied.
  void Clear() const;
  void LockSettings(bool locked) const;

  // An observer that shows a run here: a run that starts locks the settings
  // and empties the log, then the window does what `started` says; a run
  // that ends unlocks them, after what `finished` says. `ask` shows the
  // run's questions.
  RunObserver Observer(std::function<void()> started, std::function<int(const MessageRequest&)> ask,
                       std::function<void()> finished) const;
};
