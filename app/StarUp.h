// Program entry: the fading splash window and the start-up sequence.
#pragma once

#include <QLabel>
#include <memory>
#include <vector>

#include "platform/vcl/Forms.h"

// The splash window: borderless, on top, centred, one picture.
class TForm1 : public QWidget {
 public:
  TForm1();

  bool FadeIn = true;
  int AlphaValue = 0;
  QLabel* Image1;

  // Fades in (opacity 10, 20, ... 250, 255) or out (245 ... 5, 0), 20 ms a
  // step, letting the window system paint between steps.
  void FadeSplash();
};

// The program's windows, created once in their fixed order and destroyed
// in reverse order. The exported window globals point into it.
class ProgramWindows {
 public:
  ProgramWindows();
  ~ProgramWindows();
  ProgramWindows(const ProgramWindows&) = delete;
  ProgramWindows& operator=(const ProgramWindows&) = delete;

  // False when the main window could not prepare the system folders; the
  // other windows are then not created.
  bool Ready() const { return ready_; }

 private:
  std::vector<std::unique_ptr<TForm>> windows_;
  bool ready_ = false;
};

// Runs the whole program; returns its exit code.
int RunLumoraDVDAuthor(int argc, char** argv);
