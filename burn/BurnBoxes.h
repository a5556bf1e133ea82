// How a burning window shows what its burn session returns and reports: the
// drives and the speeds of the selected drive in its two boxes, the log, the
// burn bar and the session's questions. Both burning windows show them alike.
#pragma once

#include <QStringList>
#include <functional>
#include <optional>

#include "burn/BurnObserver.h"

class QComboBox;
class QPlainTextEdit;
class QProgressBar;

// The drive box lists the drives, the first selected (none when empty).
void ShowDrives(QComboBox& box, const QStringList& drives);
// The speed box shows the choice; nothing leaves it as it is.
void ShowSpeeds(QComboBox& box, const std::optional<SpeedChoice>& speeds);
// Both boxes after a set-up; the set-up's ok.
bool ShowSetUp(QComboBox& drives, QComboBox& speeds, const BurnSetUp& setUp);

// A burning window's observer: the session's log lines go to the log, the
// burn bar to the bar, its questions to the window's ask, which shows the
// box, the speeds of a medium event to the speed box, and the end of the run
// to finished.
class BurnView : public BurnObserver {
 public:
  BurnView() = default;
  BurnView(std::function<int(const BurnQuestion& question)> ask, QPlainTextEdit* log,
           QProgressBar* bar, QComboBox* speeds, std::function<void(bool finished)> finished,
           std::function<void(int value, int maximum)> progressed = {})
      : ask_(std::move(ask)),
        log_(log),
        bar_(bar),
        speeds_(speeds),
        finished_(std::move(finished)),
        progressed_(std::move(progressed)) {}

  void Log(const QString& line) override;
  void Progress(int value, int maximum) override;
  int Ask(const BurnQuestion& question) override;
  void SpeedsChanged(const SpeedChoice& speeds) override;
  void Finished(bool finished) override;

 private:
  std::function<int(const BurnQuestion&)> ask_;
  QPlainTextEdit* log_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QComboBox* speeds_ = nullptr;
  std::function<void(bool)> finished_;
  // What the window shows besides the bar as the burn moves on.
  std::function<void(int, int)> progressed_;
};
