// The burn task's run, which the burning progress window shows: a DVD
// folder the user chose burned through the burning engine, or MPEG files
// the user chose made into an SVCD or VCD image and burned to a CD. Both go
// through the burn step the disc builder's run ends with.
//
// The run takes the window's settings once, at Start; it reads no widget
// and shows no box, and reports through a RunObserver like the other runs.
#pragma once

#include <QString>
#include <QStringList>

#include "burn/BurnStep.h"
#include "burn/RunObserver.h"
#include "core/DiscType.h"

// The window's settings as Start finds them.
struct BurnTaskSettings {
  DiscType disc = DiscType::Dvd;
  // The chosen files: the first IFO file names the DVD folder; the MPEG
  // files go on an SVCD or VCD in their order.
  QStringList ifoFiles;
  QStringList mpegFiles;
  QString volume;
  // A drive is selected in the drive box.
  bool driveSelected = false;
  // Where the image is made (the working folder of Config.ini).
  QString workFolder;
};

class BurnTaskRun {
 public:
  explicit BurnTaskRun(RunObserver observer);
  BurnTaskRun(const BurnTaskRun&) = delete;
  BurnTaskRun& operator=(const BurnTaskRun&) = delete;

  // The burn step: the window sets its burner up and lists its speeds.
  BurnStep& Burn() { return burn_; }
  // True from the checks passed at Start until the run has ended.
  bool On() const { return on_; }

  // A new showing of the window: no remaining time estimated yet.
  void SetUp();
  // Start: the checks in their order, then the burn.
  void Start(const BurnTaskSettings& settings);
  // A burn cannot be stopped: the user is told so while a run is on.
  void Stop();
  // The window's Close, once the user has confirmed it: a DVD write is
  // aborted, a CD burn stopped and its end awaited, the drive's tray closed.
  void Close();
  // The window has closed: the burning engine is released and a run still
  // on ends as terminated.
  void Closed();
  // The program quits, the window closed: an image that an ended run left
  // its thread to finish has its tool ended and goes. True once nothing is
  // left; asked again until then.
  bool EndJobsForQuit() { return burn_.EndJobsForQuit(); }
  // A tick of the window's one-second timer, which runs from the volume
  // check of Start until the run has ended or a Start is refused.
  void TimerTimer();
  // Ends the run, once: finished empties RES/ and logs "Process finished.",
  // otherwise "Process is terminated." is logged.
  void FinishProcess(bool finished);

  // Seconds since the volume check of Start, and the remaining-time estimate shown.
  int TimerTicks() const { return timerTicks_; }
  int RemainSeconds() const { return remainSeconds_; }

 private:
  void Log(const QString& line) const { observer_.log(line); }
  void Inform(const QString& text, TMsgDlgType type) const;
  bool CheckDvd();
  // The window's timer and the count of the time used run, or stop.
  void SetTiming(bool on);
  void BeginRun();
  void BurnImage();
  void BurnFolder();
  // What the burn's progress tells of the time still to go.
  void ShowRemainingTime(int percent);

  RunObserver observer_;
  BurnStep burn_;
  BurnTaskSettings settings_;
  bool on_ = false;
  bool timing_ = false;
  int timerTicks_ = 0;
  int remainSeconds_ = 0;
};
