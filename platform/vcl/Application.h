// The application object's services that the windows use.
#pragma once

#include <QString>

// The title shown by message boxes and the task bar.
void SetApplicationTitle(const QString& title);
QString ApplicationTitle();

// Ends the message loop (the class library's Application->Terminate).
void TerminateApplication();
// Minimises every top-level window of the program.
void MinimizeApplication();

// Opens a web address or a file with the desktop's handler (the shell's
// "open" verb). False when nothing could take it.
bool ShellOpen(const QString& target);

// Holds off the desktop's screen saver while it lives, through the
// desktop's inhibit service where there is one.
class ScreenSaverInhibitor {
 public:
  ScreenSaverInhibitor();
  ~ScreenSaverInhibitor();
  ScreenSaverInhibitor(const ScreenSaverInhibitor&) = delete;
  ScreenSaverInhibitor& operator=(const ScreenSaverInhibitor&) = delete;
  bool Active() const { return cookie_ != 0; }

 private:
  unsigned cookie_ = 0;
};
