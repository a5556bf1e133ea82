#include "burn/BurnBoxes.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QProgressBar>

void ShowDrives(QComboBox& box, const QStringList& drives) {
  box.clear();
  box.addItems(drives);
  box.setCurrentIndex(drives.isEmpty() ? -1 : 0);
}

void ShowSpeeds(QComboBox& box, const std::optional<SpeedChoice>& speeds) {
  if (!speeds) return;
  box.clear();
  box.addItems(speeds->items);
  box.setCurrentIndex(speeds->selected);
  box.setEnabled(speeds->enabled);
}

bool ShowSetUp(QComboBox& drives, QComboBox& speeds, const BurnSetUp& setUp) {
  ShowDrives(drives, setUp.drives);
  ShowSpeeds(speeds, setUp.speeds);
  return setUp.ok;
}

void BurnView::Log(const QString& line) { log_->appendPlainText(line); }

void BurnView::Progress(int value, int maximum) {
  bar_->setRange(0, maximum);
  bar_->setValue(value);
  if (progressed_) progressed_(value, maximum);
}

int BurnView::Ask(const BurnQuestion& question) { return ask_(question); }

void BurnView::SpeedsChanged(const SpeedChoice& speeds) { ShowSpeeds(*speeds_, speeds); }

void BurnView::Finished(bool finished) { finished_(finished); }
