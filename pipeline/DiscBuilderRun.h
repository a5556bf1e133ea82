// The disc builder's run: every clip of the project is encoded, multiplexed
// and given its subtitles; then a DVD folder is built (without a menu, or
// with the main menu and chapter menus the menu designer left in RES/) or
// an SVCD/VCD CUE/BIN image, and the run ends with the burn step, which
// burns the folder or makes the image and burns it.
//
// Every failure ends the run as terminated, with the reason in the log; a
// menu still, a chapter menu or a DVD folder that its tool did not write is
// logged and missed further on, at the latest by the burn. A run that does
// not make its disc leaves nothing of what it made, and removes no file it
// had not yet written over. A run that Stop or Close has ended stays ended: a job that cannot be
// interrupted (the worker's job, a subtitle job, the image thread, a
// chapter page on the GUI thread) finishes unseen, and its end moves the
// run on to no next step and no burn.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "burn/BurnStep.h"
#include "pipeline/AuthorXml.h"
#include "pipeline/KR_SpumuxThread.h"
#include "pipeline/PipelineRun.h"

class DiscBuilderRun : public PipelineRun {
 public:
  // The run reports to the observer, and so does its burn step.
  explicit DiscBuilderRun(RunObserver observer);
  // Jobs still running are ended and joined; their late reports go nowhere.
  ~DiscBuilderRun();

  // Start: the checks in their order, the folders, then the first clip.
  void Start(const RunSettings& settings);
  // Stop, once the user has confirmed it: the run ends as terminated, or,
  // while a burn writes, goes on after telling the user.
  void Stop();
  // The window's Close, once the user has confirmed it: the run's jobs and
  // the burner stopped, a run on ended as terminated.
  void Close();
  // The window has closed: RES/ is emptied and a run still on ends.
  void Closed();
  // A tick of the window's timer while the run is on: the progress shown.
  void TimerTimer();
  // Reports of the run's jobs, from its step addresses or the window's.
  void Dispatch(TMessage& message);
  // The end of the run, also the burning steps' end of it.
  void FinishProcess(bool ok);

  // The burn step: the window sets its burner up and lists its speeds.
  BurnStep& Burn() { return burn_; }

  // True while jobs of an ended run still write its files; a new run waits.
  bool JobsStillRunning();
  // The program quits, the window closed: the imaging tool of an ended run
  // is ended, its other jobs (which cannot be) are waited for, and what
  // they leave goes. True once no job is left and nothing of an ended run
  // remains; asked again until then.
  bool EndJobsForQuit();
  // The stage before the burn: set by Start, cleared when burning starts.
  bool Converting() const { return converting_; }

 private:
  bool StartChecks();
  bool PrepareFolders();
  // What the run deletes or writes in the working folder (every clip's
  // files, the menus and the image), and a folder of its volume name.
  QStringList RunPaths() const;
  // The files of the working folder that the run writes over or deletes.
  QStringList ReplacedPaths() const;
  // The run has begun to write, or has deleted, these files or folders.
  void Made(const QStringList& paths);
  // The DVD folder or the CD image of the run is there.
  bool DiscBuilt() const;
  bool JobsEnding() override;
  void BeginRun();
  // Ends every job of the run in work so that none reports any more.
  void StopJobs();
  void ReapEndedJobs();

  // The clip loop and the clips' subtitles.
  void ConvertNextClip();
  void OnEncoderDone(const TMessage& message);
  void MuxCurrentClip();
  void OnMuxDone(const TMessage& message);
  void MuxSubtitle(int index);
  void OnSubtitleDone(const TMessage& message);
  // The clip's subtitle step is over, with or without subtitles: the next
  // clip.
  void SubtitleStepEnded();

  // A DVD: the menu stills, the chapter menus, the description and the job.
  bool EncodeMenuStill();
  bool EncodeChapterStills();
  bool MuxChapterMenus();
  bool MuxChapterMenu();
  bool BuildDVDDirectory();
  bool WriteAuthorXml();
  bool WriteChapterAuthorXml();
  bool SaveAuthorModel(AuthorForm form);
  QString Destination();
  void HandOverToAuthoring(const QString& menuXml);
  void OnAuthorDone(const TMessage& message);
  void StartDVDBurn();

  // An SVCD or VCD: the burn step writes the description, makes the image
  // and burns it.
  void WriteVCDXml();
  // The image is built: the burn starts, and Stop can no longer end it.
  void ImageBuilt();
  // The burn step's end of the run, taken while the run waits for it.
  void BurnEnded(bool finished);

  void ShowProgress();

  BurnStep burn_;
  bool converting_ = false;
  bool FixVobLogOnce = false;  // "Fix VOB file>>>" is still to be logged
  int ChapterIndex = 0;        // the chapter page in work
  // The volume name of the run, made unique in the working folder.
  QString volume_;
  // The DVD folder of the run.
  QString destination_;
  // The image of an SVCD or VCD run, named at Start; empty for a DVD.
  QString cueFile_, binFile_;
  // What the run has begun to write or has deleted in the working folder,
  // in order; a folder ends in "/".
  QStringList made_;
  std::unique_ptr<TKR_SpumuxThread> SpumuxThread;
  std::vector<std::unique_ptr<TKR_SpumuxThread>> endingSubtitleJobs_;
  // Steps under way that let the window's events run between their pages.
  int guiSteps_ = 0;
};
