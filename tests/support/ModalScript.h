// Drives a chain of modal windows in tests: each time a window is shown
// modally, the next scripted action runs on it (queued, so the window's own
// show handler has run first).
#pragma once

#include <QObject>
#include <QStringList>
#include <deque>
#include <functional>

#include "platform/vcl/Forms.h"

namespace testsupport {

class ModalScript : public QObject {
 public:
  using Action = std::function<void(TForm*)>;

  ModalScript();
  ~ModalScript() override;

  // The next modal window must have this object name; the action then runs
  // on it and must end its modal show.
  void Expect(const QString& objectName, Action action);

  // The object names of the windows shown modally, in order.
  QStringList shown;
  bool AllUsed() const { return expected_.empty(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::deque<std::pair<QString, Action>> expected_;
};

}  // namespace testsupport
