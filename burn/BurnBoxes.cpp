#include "burn/BurnBoxes.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QValidator>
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

namespace {

// Cuts what the user types or pastes so that the text grows no longer than
// the limit or, when the program set a longer text, than that text; the
// characters that do not fit are dropped from the end of the insertion, as a
// length limit does. A text the program sets is taken whole (setText clears
// the box's modified flag), so a longer name made unique stays as it is.
class TypedLength final : public QValidator {
 public:
  TypedLength(QLineEdit& box, int characters) : QValidator(&box), box_(box), limit_(characters) {
    Allow(box.text());
    // Every change, by the user or the program, has been validated when this runs.
    connect(&box, &QLineEdit::textChanged, this, &TypedLength::Allow);
  }
  State validate(QString& input, int& position) const override {
    const qsizetype excess = input.size() - allowed_;
    if (excess > 0 && box_.isModified()) {
      const qsizetype from = std::max<qsizetype>(0, position - excess);
      input.remove(from, excess);
      position = int(from);
    }
    return Acceptable;
  }

 private:
  void Allow(const QString& text) { allowed_ = std::max<qsizetype>(limit_, text.size()); }

  const QLineEdit& box_;
  qsizetype limit_;
  qsizetype allowed_ = 0;
};

}  // namespace

void LimitTypedLength(QLineEdit& box, int characters) {
  box.setValidator(new TypedLength(box, characters));
}
