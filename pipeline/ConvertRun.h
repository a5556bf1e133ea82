// The convert window's run: the project's clips become one VOB (DVD) or
// MPEG (SVCD, VCD) file each in the working folder, clip by clip through the
// encoder library and the worker; over existing VOB files it builds a DVD
// folder with the menu the menu designer made, from the menu still on.
//
// A clip whose streams are missing, whose multiplexing fails or whose
// encoder stalls is logged and passed over; only a failed encoder, a failed
// menu still, Stop and Close end a run early.
#pragma once

#include "pipeline/PipelineRun.h"

class ConvertRun : public PipelineRun {
 public:
  explicit ConvertRun(RunObserver observer);
  // Stops a clip in work and waits for every worker: none outlives the run
  // it reports to.
  ~ConvertRun();

  // Start: the checks in their order, then the first step of the run.
  void Start(const RunSettings& settings);
  // Stop, once the user has confirmed it: the run ends as terminated.
  void Stop();
  // The window closes (after the user's confirmation while a clip is being
  // encoded): a run on ends as terminated.
  void Close();
  // A tick of the window's timer while the run is on: the progress shown,
  // and a clip whose encoder has stalled passed over.
  void TimerTimer();
  // Reports of the run's jobs, from its step addresses or the window's.
  void Dispatch(TMessage& message);

 private:
  // The clip loop.
  void ConvertNextClip();
  void PassOverClip();
  void MuxCurrentClip();
  void OnEncoderDone(const TMessage& message);
  void OnMuxDone(const TMessage& message);
  void SkipStalledClip();
  // A clip whose multiplexing failed: where its streams stay.
  void KeepStreamsOf(int index) const;
  void ShowProgress(double position);
  // Over VOB files: the menu still, the authoring description and the job.
  bool EncodeMenuStill();
  void BuildDVDDirectory();
  bool WriteAuthorXml(const QString& destination);
  void OnAuthorDone(const TMessage& message);
  // The title file of a clip in the authoring description.
  QString TitleFileOf(const MovieClipData& clip) const;
  // What the run deletes or writes in the working folder.
  QStringList RunPaths() const;
  bool JobsEnding() override;
  // A run that did not finish leaves nothing of what it was making: the
  // clip in work's streams and output, or the menu and the DVD folder over
  // VOB files. Clips finished before stay.
  void FinishProcess(bool ok);
  // A run over VOB files without a menu, or whose menu description is
  // missing, waits for the user once its menu still is made; Start (shown
  // without a menu), Stop (shown otherwise) or Close ends it.
  void EndWaiting();

  double CurrentLength = 0;  // seconds of the clip in work
  int PrevFps = 0;           // the encoder's reading at the last tick
  int PrevPosition = 0;
  int StallCount = 0;    // ticks in a row with the same reading
  QString destination_;  // the DVD folder over VOB files, once chosen
  // A clip passed over as stalled may still be encoding.
  bool skippedEncoding_ = false;
  bool waiting_ = false;  // the run waits for the user
};
