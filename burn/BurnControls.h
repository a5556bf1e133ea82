// The controls of a burning window that its burning steps use, and its
// finish step; both burning windows hand theirs to the DVD and CD steps.
#pragma once

#include <functional>

class QComboBox;
class QPlainTextEdit;
class QProgressBar;
class QWidget;

struct BurnControls {
  QWidget* form = nullptr;
  QComboBox* drive = nullptr;
  QComboBox* speed = nullptr;
  QPlainTextEdit* log = nullptr;
  QProgressBar* bar = nullptr;  // the burn bar
  std::function<void(bool finished)> finishProcess;
};
