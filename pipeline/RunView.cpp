/*
 * Shows a run's progress in a window's widgets and builds the observer through which the run
 * reaches them. The callbacks made by Observer lead back to Log and Show on the same RunView, with
 * LockSettings called at the start and end. Updates are partial: an unset field of a display
 * leaves its widget as it was.
 */
#include "pipeline/RunView.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>

#include "burn/BurnBoxes.h"
#include "core/Kr_pubfunction.h"

// Start is tried before Stop, and a hidden or disabled button is passed over: with Start hidden
// and Stop enabled, Return clicks Stop. When neither can take the key, the result is false and the
// event is left as it came.
bool ReturnClicksRunButton(QKeyEvent& event, QAbstractButton& start, QAbstractButton& stop) {
  if (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter) return false;
  for (QAbstractButton* button : {&start, &stop}) {
    if (button->isHidden() || !button->isEnabled()) continue;
    event.accept();
    button->click();
    return true;
  }
  return false;
}

void RunView::Show(const RunDisplay& d) const {
  if (d.fileName) fileName->setText(*d.fileName);
  const std::pair<const std::optional<int>&, QLabel*> times[] = {
      {d.totalSeconds, totalTime}, {d.currentSeconds, currentTime}, {d.usedSeconds, usedTime}};
  for (const auto& [seconds, label] : times)
    if (seconds) label->setText(SecondsToTimeText(*seconds));
  if (d.fps) fps->setText(QString::number(*d.fps));
  const std::pair<const std::optional<int>&, QProgressBar*> bars[] = {
      {d.convertingBar, convertingBar}, {d.muxingBar, muxingBar}, {d.totalBar, lastBar}};
  for (const auto& [value, bar] : bars)
    if (value) bar->setValue(*value);
  // totalBar and burnBar both go to lastBar; the burn bar comes second, so it has the last word
  // when a display sets both.
  if (d.burnBar) ShowBurnBar(*lastBar, *d.burnBar);
  if (d.workFolder) workFolder->setText(*d.workFolder);
  if (d.volume && volume != nullptr) volume->setText(*d.volume);
  if (d.speeds && speeds != nullptr) ShowSpeeds(*speeds, d.speeds);
}

void RunView::Log(const QString& line) const { log->appendPlainText(line); }

void RunView::Clear() const {
  for (QLabel* label : {usedTime, totalTime, currentTime}) label->setText(SecondsToTimeText(0));
  fps->setText("0");
  for (QProgressBar* bar : {convertingBar, muxingBar, lastBar}) bar->setValue(0);
  // The burn bar of a CD counted kilobytes.
  lastBar->setRange(0, 100);
  log->clear();
}

void RunView::LockSettings(bool locked) const {
  for (QWidget* control : settings) control->setEnabled(!locked);
}

RunObserver RunView::Observer(std::function<void()> started,
                              std::function<int(const MessageRequest&)> ask,
                              std::function<void()> finished) const {
  RunObserver observer;
  // The callbacks hold a plain pointer to this RunView, so it must outlive the observer and must
  // not move meanwhile.
  observer.started = [this, started = std::move(started)] {
    LockSettings(true);
    log->clear();
    started();
  };
  observer.log = [this](const QString& line) { Log(line); };
  observer.show = [this](const RunDisplay& display) { Show(display); };
  observer.ask = std::move(ask);
  // The flag is ignored, so the settings unlock for either value.
  observer.finished = [this, finished = std::move(finished)](bool) {
    finished();
    LockSettings(false);
  };
  return observer;
}
