// What the convert window's run and the disc builder's run share: the
// snapshot of a window's settings and of the project taken at Start, the
// reports a run makes to its window, the run guard, the members of a run,
// and the steps of the clip loop that both runs take alike.
//
// A run is a view-free object: it reads no widget and shows no box. It
// takes the settings once, when Start is clicked, so that nothing changed in
// the window or the project while it runs changes the run; it tells its
// window what to show, and asks its questions, through a RunObserver.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "burn/RunObserver.h"
#include "core/DiscType.h"
#include "core/KR_MovieImage.h"
#include "pipeline/ClipEncoding.h"
#include "pipeline/DiscBuilderRules.h"
#include "pipeline/RunGuard.h"
#include "platform/vcl/Dialogs.h"

class TTimer;

// A window's settings and the project as they stand when Start is clicked.
struct RunSettings {
  DiscType disc = DiscType::Dvd;
  bool pal = true;
  int engineIndex = 0;   // item of the "Convert Engine" box
  QString workFolder{};  // the working-folder box as it reads
  bool addMenu = false;
  int menuLanguage = 0;  // index into the region tables
  // The convert window's mode over existing VOB files.
  bool vobInput = false;
  // The disc builder's volume box, and whether its drive box has a drive
  // selected.
  QString volume{};
  bool burnerSelected = false;

  // The project: MyMovieImage slot by slot (nothing for a slot still
  // loading), the chapter start times of each page of MyDVDChapter, and the
  // region tables.
  std::vector<std::optional<MovieClipData>> clips{};
  std::vector<std::vector<double>> chapterPages{};
  QStringList languageCodes{};
  QStringList characterSets{};
};

// The settings that both windows take from their controls at Start, with
// the project's part read from the project state.
RunSettings ProjectSettings(DiscType disc, bool pal, int engineIndex, const QString& workFolder,
                            bool addMenu, int menuLanguage);

// The members of a run, as both windows keep them.
struct RunState {
  int ClipCount = 0;
  int ClipIndex = 0;  // the clip in work, from 0
  // Ticks of the window's 500 ms timer since Start: "Time Used" is half.
  int TimerTicks = 0;
  double TotalLength = 0;  // seconds of all clips
  double DoneLength = 0;   // seconds of the clips handed on or passed over
  EncoderAdvValues EncoderAdvSettings{};
  ::EncoderParams EncoderParams{};
  ::EncoderInfo EncoderInfo{};
  // The clip phase of a run, before the DVD folder or the image is made.
  bool ConvertingClips = false;
  // Megabytes of the titles, which the authoring progress counts against.
  std::int64_t TotalMB = 0;
  bool Encoding = false;
  bool Muxing = false;
};

class PipelineRun {
 public:
  // Free megabytes of the file system that holds a folder; nothing when
  // that cannot be read.
  using FreeSpace = std::function<std::optional<std::int64_t>(const QString& folder)>;

  PipelineRun(const PipelineRun&) = delete;
  PipelineRun& operator=(const PipelineRun&) = delete;

  // The encoder library and the free-space reader; tests put in scripted
  // ones.
  EncoderLibrary* Encoder;
  FreeSpace FreeMegabytes;

  // True from Start until the run has ended.
  bool On() const { return guard_.On(); }
  // What the run waits for.
  RunGuard::Awaiting Awaited() const { return guard_.Awaited(); }
  // The address the step in work reports to; 0 when none.
  HWND StepAddress() const { return guard_.Address(); }
  const RunState& State() const { return state_; }
  // Files and folders an ended run made are still to be removed, once its
  // jobs have ended.
  bool LeftoversPending() const { return !leftovers_.isEmpty(); }

  // The working folder's check, for Browse and the window's check button
  // as for Start: the folder is set and absolute, can be written, and its
  // file system has room for the clips of the last Start. The question about a disc too
  // small is asked also when quiet; the one about free space only when not.
  bool CheckWorkingFolder(const QString& folder, DiscType disc, bool quiet);

 protected:
  // What the two windows' checks of the working folder tell apart: the
  // message for a folder that is not set, and how many times the clips'
  // size the folder must hold.
  struct FolderRule {
    QString notSetText;
    double roomFactor = 1;
  };

  // The guard's reports go to `receiver`, the run's message routing.
  PipelineRun(RunObserver observer, FolderRule rule,
              std::function<void(TMessage& message)> receiver);
  virtual ~PipelineRun();

  void Log(const QString& line) const;
  void Show(const RunDisplay& display) const;
  // A box with OK; the run goes on when it is closed.
  void Inform(const QString& text, TMsgDlgType type) const;
  // A box with Yes and No; true for Yes.
  bool Confirm(const QString& text, TMsgDlgType type) const;

  // A new run may start only when no job of an ended one still uses its
  // files; false after telling the user.
  bool NoJobStillEnding(bool ending) const;
  // What the run reports to, for the checks it shares with other runs.
  const RunObserver& Observer() const { return observer_; }
  // Takes the settings and the clips' lengths: ClipCount, TotalLength, and
  // DoneLength 0.
  void TakeSettings(const RunSettings& settings);
  // The working folder of the run, its box's text with a trailing "/": shown
  // in the box and kept in s_WorkFolderPath.
  void SettleWorkFolder();
  // Creates the folder when missing; false after the error box.
  bool CreateFolder(const QString& folder, const QString& failureText) const;
  // Names the clips' output files from the prefix, in the project and in
  // the run's copy.
  void NameOutputFiles(const QString& prefix);
  // The run is on; the window is told after `display`.
  void BeginRun(const RunDisplay& display);
  // Ends the run, once: nothing more is awaited, the window shows Start
  // again, and the log says how the run ended.
  void EndRun(bool ok);
  // Nothing is awaited, and with showStart the window shows Start; the run
  // stays on until EndWaitingRun, Stop or Close.
  void WaitForTheUser(bool showStart);
  // Ends a run that waits for the user, without a word in the log.
  void EndWaitingRun();

  // The clip of slot i; null for a slot still loading or out of range.
  const MovieClipData* ClipAt(int index) const;
  // The clips of the slots that have one, in their order.
  std::vector<const MovieClipData*> LoadedClips() const;
  // The larger of the clip's audio and video lengths; 0 for no clip.
  double ClipLength(int index) const;
  // The encoder part of the clip loop for the clip in work: the library set
  // up to report to a new step address, the range set, the log line and the
  // file name shown; Encoding is then set and the caller starts the
  // library. False, with nothing started, when a path of the clip does not
  // fit the encoder's record.
  bool SetUpEncoder(const MovieClipData& clip);
  // The end of the clip's encoding: true when it is awaited and the clip
  // was encoded, false when it is awaited and failed; nothing when it is
  // late.
  // A clip whose file ends before its stated length is logged with the
  // time where it ends.
  std::optional<bool> TakeEncoderEnd(const TMessage& message);
  // Where clip i's title lies in its source, with the length its streams
  // really have once it is encoded.
  TitleSpan TitleSpanOf(int index) const;
  // Hands the clip's streams to a new worker: true when the multiplexing
  // started; false after the log line when a stream is missing. Either way
  // the clip counts as done for the total.
  bool StartMux(const MovieClipData& clip);
  // A multiplex report, once awaited, with the worker ended and the muxing
  // bar at 0: the menu still's own report, or the end of the clip's
  // multiplexing, whose failure is logged. Nothing when the report is late.
  enum class MuxEnd { MenuStill, ClipMade, ClipFailed };
  std::optional<MuxEnd> TakeMuxEnd(const TMessage& message);
  // Reads the encoder's progress while it encodes a clip.
  void ReadEncoder();
  // The end of the authoring job, once awaited, with the held worker ended;
  // nothing when the report is late.
  struct AuthorEnd {
    bool built = false;  // the DVD folder is there
    QString reason;      // the tool's words when it is not; may be empty
  };
  std::optional<AuthorEnd> TakeAuthorEnd(const TMessage& message);
  // Stops the encoder and silences and ends the worker of the step in work.
  void StopClipJobs();
  // The clip's failed encoding, with the encoder's reason, in the log.
  void LogEncoderFailure(const MovieClipData& clip) const;

  // The working folder's files of the clip at index: its program stream
  // and its two elementary streams.
  QStringList ClipFilesAt(int index) const;
  // The clips' sources as the file system resolves them.
  QStringList SourcePaths() const;
  // Start's check that no clip's source is among the paths the run deletes
  // or writes: false after the box that names the clip and the folder.
  bool NoSourceAmong(const QStringList& runPaths) const;
  // Start's question when files that the run writes over or deletes are in
  // the working folder already (an earlier run's): true when there are none
  // or the user lets the run replace them.
  bool ConfirmReplacing(const QStringList& runPaths) const;
  // The VOB files of a run over VOB files are of the ticked standard: false
  // after the box that names the first that is not.
  bool VobFilesOfTheStandard() const;
  // True while a job that an ended run left to finish may still write.
  virtual bool JobsEnding() = 0;
  // What an ended run made and leaves to nobody goes: at once when no job
  // of the run still writes, else as soon as the last one has ended (a
  // job that cannot be interrupted may complete its file after a Stop).
  // A folder's path ends in "/"; only those are removed with what they hold.
  void LeaveNothingOf(const QStringList& paths);
  // Removes the leftovers when no job still writes them.
  void SweepLeftovers();

  RunSettings settings_;
  // The run's working folder, ending in "/".
  QString work_;
  RunState state_;
  RunGuard guard_;

 private:
  // The log lines of a clip's failed multiplexing; true when its program
  // stream is there.
  bool LogMuxEnd(const TMessage& message, const QString& reason, const MovieClipData& clip) const;
  void NoteClipEnd();

  // The encoder pads a shortfall up to this many seconds (lengths rounded
  // in headers); beyond it the clip ends where its data does.
  static constexpr double kShortClipSlack = 0.25;
  // Per clip: the length of its streams when they end before the range
  // asked for.
  std::vector<std::optional<double>> encodedLengths_;

  RunObserver observer_;
  FolderRule rule_;
  QStringList leftovers_;
  std::unique_ptr<TTimer> sweepTimer_;
};
