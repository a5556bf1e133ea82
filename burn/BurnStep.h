// The last step of every run that burns a disc, the disc builder's after its
// clips are converted and the burn task's over files the user chose: for an
// SVCD or VCD the videocd description over the MPEG files, the CUE/BIN image
// the imaging library builds from it, and the image's burn; for a DVD the
// burn of the folder that holds VIDEO_TS.
//
// The step owns the burn session of its run's window: the burning engine
// reports to the step's own address, and the write speed is the session's
// chosen item (the window's speed box follows it). A burn ends exactly once:
// with its own end, reported to the run, or with the run's end, after which
// the step reports nothing more of it.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "burn/BurnSession.h"
#include "burn/RunObserver.h"
#include "burn/ThreadVCDImager.h"
#include "core/DiscType.h"

// What an SVCD or VCD burn is made from, taken when the run hands over.
struct ImageRequest {
  DiscType disc = DiscType::Vcd;
  // The volume name: the description's volume id and the image's file
  // names are made from it.
  QString volume;
  QStringList mpegFiles;
  // The image is made here; ends in "/".
  QString workFolder;
  // Runs once the image's thread has ended, just before its burn.
  std::function<void()> imageBuilt;
};

class BurnStep : private BurnObserver {
 public:
  // How a burn ended: finished, or terminated.
  using Ended = std::function<void(bool finished)>;

  // Logs, questions and what is shown go to the window; `texts` are the
  // window's own wording of the DVD speed lines.
  BurnStep(RunObserver window, DvdBurnTexts texts, const BurnClock& clock = SteadyBurnClock());
  // An image still being built is waited for.
  ~BurnStep() override;
  BurnStep(const BurnStep&) = delete;
  BurnStep& operator=(const BurnStep&) = delete;

  // The burner's set-up for the window's disc type (0 and 1 DVD, 2 SVCD,
  // 3 VCD): the drives and the first drive's speeds, its first or "Max."
  // item chosen.
  BurnSetUp InitBurner(int discType);
  // The speeds of the drive at that index of the drive list; nothing for an
  // index below 0.
  std::optional<SpeedChoice> FillWriteSpeeds(int driveIndex);
  // Hears each progress message of a DVD write, after the bar has moved.
  void OnWriteProgress(std::function<void(int percent)> listener) {
    writeProgress_ = std::move(listener);
  }
  // The user chose this item of the speed box.
  void SelectSpeed(int item) { speedItem_ = item; }
  // Asked before a run starts: an accepted DVD, or a ready CD drive, or the
  // user's choice to go on without; true goes on.
  bool CheckDiscInBurner() { return session_.CheckDiscInBurner(); }
  // Where the burning engine's events go.
  HWND Address() const;

  // Burns the DVD folder of the request's IFO file at the chosen speed.
  void StartDVDBurn(DvdBurnRequest request, Ended ended);
  // Writes RES/Author.xml over the MPEG files, builds the image in the
  // working folder and burns it at the speed chosen when writing starts.
  void WriteVCDXml(const ImageRequest& request, Ended ended);

  // The image is being built, and how far (0 to 100).
  bool Imaging() const { return image_.Building(); }
  int ImageProgress() const { return image_.Progress(); }
  // A CD burn writes; its tick moves the burn bar.
  bool CDBurning() const { return session_.CDBurning(); }
  void TimerTick() { session_.TimerTick(); }
  // A thread of an image, also one of an ended run, has not ended yet: its
  // files are still being written.
  bool HasJobs() const { return image_.HasJobs(); }
  // The program quits: the imaging tool of every image thread is ended,
  // and the image of an ended run goes once its thread has ended. True
  // once no image thread is left; asked again until then.
  bool EndJobsForQuit() { return image_.EndJobs(); }
  // The run has ended by itself (Stop, Close, a failure of its own): the
  // burn reports nothing more, a DVD medium wait ends, and an image in the
  // making goes once its thread has ended. An image that is built stays.
  void Abandon();

  // The burner's part of a window's Close; see BurnSession.
  std::optional<BurnSession::CloseScope> BeginClose() { return session_.BeginClose(); }
  void CloseSteps(bool abortWrite) { session_.CloseSteps(abortWrite); }
  void ReleaseStep() { session_.ReleaseStep(); }

 private:
  class EngineAddress;

  void MakeDiscImage();
  void ImageBuilt();
  void BurnDiscImage();
  // The burn has ended: the run hears of it once.
  void End(bool finished);

  // What the sessions tell and ask, passed on to the window.
  void Log(const QString& line) override;
  void Progress(int value, int maximum) override;
  void WriteProgress(int percent) override;
  int Ask(const BurnQuestion& question) override;
  void SpeedsChanged(const SpeedChoice& speeds) override;
  void Finished(bool finished) override;

  RunObserver window_;
  BurnSession session_;
  std::unique_ptr<EngineAddress> address_;
  VcdImageStep image_;
  int speedItem_ = -1;
  ImageRequest request_;
  QString cueFile_, binFile_;
  Ended ended_;
  std::function<void(int percent)> writeProgress_;
};
