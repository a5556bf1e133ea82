#include "burn/BurnBoxes.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QValidator>
#include <QWidget>
#include <algorithm>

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

void ShowBurnBar(QProgressBar& bar, const BarValue& value) {
  bar.setRange(0, value.maximum);
  bar.setValue(value.value);
}

int AskOver(QWidget& window, const MessageRequest& question) {
  const int answer = MessageDlg(question.text, question.type, question.buttons);
  window.repaint();
  return answer;
}

namespace {

// Refuses an edit that makes the text longer than the limit or, when the
// program set a longer text, than that text: setText is not validated, so a
// longer name the program sets stays whole, and the user can still shorten
// it.
class TypedLength final : public QValidator {
 public:
  TypedLength(QLineEdit& box, int characters) : QValidator(&box), limit_(characters) {
    Allow(box.text());
    // Every change, by the user or the program, has passed when this runs.
    connect(&box, &QLineEdit::textChanged, this, &TypedLength::Allow);
  }
  State validate(QString& input, int&) const override {
    return input.size() <= allowed_ ? Acceptable : Invalid;
  }

 private:
  void Allow(const QString& text) { allowed_ = std::max<qsizetype>(limit_, text.size()); }

  qsizetype limit_;
  qsizetype allowed_ = 0;
};

}  // namespace

void LimitTypedLength(QLineEdit& box, int characters) {
  box.setValidator(new TypedLength(box, characters));
}
