/*
 * Drives a run from the clip list to a burnt disc as a chain of steps, most of which start a job
 * and go on when its done message reaches Dispatch. Each clip is encoded, multiplexed and, if it
 * has a subtitle file, subtitled before ClipIndex moves on. After the last clip a DVD gets its
 * menus, its authoring description and its folder, while a CD gets an image; both then go to
 * burn_. guard_ records which end is awaited, made_ which files to remove if the run fails, and
 * converting_ whether the disc is still being built. FinishProcess is the common end of a run.
 */
#include "pipeline/DiscBuilderRun.h"

#include <QFile>
#include <QFileInfo>

#include "burn/RunChecks.h"
#include "burn/VcdXml.h"
#include "core/Burnpubfunction.h"
#include "core/DiscFiles.h"
#include "pipeline/DiscBuilderRules.h"
#include "pipeline/HandleMovieThread.h"
#include "pipeline/MenuStills.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Numeric.h"
#include "platform/win32/WholeFile.h"

using Awaiting = RunGuard::Awaiting;

namespace {

// Counts a step that lets the window's events run in its middle, so that no
// new run starts before it has returned.
class StepOnGuiThread {
 public:
  explicit StepOnGuiThread(int& count) : count_(count) { ++count_; }
  ~StepOnGuiThread() { --count_; }
  StepOnGuiThread(const StepOnGuiThread&) = delete;
  StepOnGuiThread& operator=(const StepOnGuiThread&) = delete;

 private:
  // A reference to the run's own counter, so that JobsStillRunning sees the step for as long as
  // this object lives.
  int& count_;
};

bool Exists(const QString& path) { return QFileInfo::exists(path); }

// The file that tells a DVD folder is built, under the folder.
const QString kVideoTsIfo = "/VIDEO_TS/VIDEO_TS.IFO";

}  // namespace

// The base is built before burn_, so it gets the observer by name and only burn_ takes it by move.
DiscBuilderRun::DiscBuilderRun(RunObserver observer)
    : PipelineRun(observer, {"Please input or select a valid path to work.", 2.1},
                  [this](TMessage& message) { Dispatch(message); }),
      burn_(std::move(observer), {"Set Max. writing speed. ", "Auto set writing speed. "}) {}

DiscBuilderRun::~DiscBuilderRun() {
  // Goes first because it moves a running subtitle job into endingSubtitleJobs_, which is emptied
  // below. The sweep goes last, after the jobs have been joined or dropped, so that it also finds
  // what they left.
  StopJobs();
  guard_.End();
  handleMovieThread.JoinAll();
  endingSubtitleJobs_.clear();
  SweepLeftovers();
}

// --- Start ----------------------------------------------------------------

void DiscBuilderRun::Start(const RunSettings& settings) {
  if (On()) return;
  // Both tests come before TakeSettings, so a start refused here leaves the settings of the last
  // run as they were.
  if (!BurnerSelected(Observer(), settings.burnerSelected) || !NoJobStillEnding(JobsStillRunning()))
    return;
  TakeSettings(settings);
  // The checks and the folders work on settings_, so the new settings must be in place by now.
  // Nothing is converted until both have agreed.
  if (!StartChecks() || !PrepareFolders()) return;
  BeginRun();
}

bool DiscBuilderRun::StartChecks() {
  if (!CheckWorkingFolder(settings_.workFolder, settings_.disc, false)) return false;
  // An empty name is the user's call; the working folder itself then
  // exists under it, so the disc is named "_1".
  const std::optional<QString> volume = AcceptedVolume(Observer(), settings_.volume, true);
  if (!volume) return false;
  settings_.volume = *volume;
  if (state_.ClipCount == 0) {
    Log("No file to convert.");
    return false;
  }
  const std::vector<const MovieClipData*> clips = LoadedClips();
  // Chapter pages count only together with a DVD menu; for a CD both flags passed below are false.
  const bool dvdMenu = settings_.addMenu && IsDvd(settings_.disc);
  const QString refusal =
      ClipListRefusal(settings_.disc, dvdMenu, dvdMenu && !settings_.chapterPages.empty(), clips);
  // LoadedClips can return fewer clips than ClipCount, which means that one is still loading. A
  // refusal of the clips at hand is reported first.
  if (!refusal.isEmpty() || static_cast<int>(clips.size()) != state_.ClipCount) {
    Inform(refusal.isEmpty() ? "A clip is still loading." : refusal, TMsgDlgType::mtWarning);
    return false;
  }
  // The burner is asked last, once the clip list is known to fit the disc.
  return burn_.CheckDiscInBurner();
}

bool DiscBuilderRun::PrepareFolders() {
  SettleWorkFolder();
  if (!CreateFolder(work_, "Can not create working folder.")) return false;
  // If no free name is found, the wanted name is used as it is.
  volume_ = FreeFolderName(work_, settings_.volume, Exists).value_or(settings_.volume);
  Show({.volume = volume_});
  NameOutputFiles(volume_);
  // Both paths stay empty for a DVD. Close relies on this when it tells an image from a folder.
  const bool image = IsCd(settings_.disc);
  cueFile_ = image ? ImageCuePath(work_, VcdVolumeId(volume_), settings_.disc) : QString();
  binFile_ = image ? ImageBinPath(work_, VcdVolumeId(volume_), settings_.disc) : QString();
  // What a stopped run left goes before this run writes under its names.
  SweepLeftovers();
  // The order matters: a clash with a source file ends the start before the user is asked about
  // replacing files, and the RES folder is made only after the user has agreed.
  return NoSourceAmong(RunPaths()) && ConfirmReplacing(ReplacedPaths()) &&
         CreateFolder(ResFolder(), "Can not create RES folder.");
}

// Lists each path a run could write, whatever the disc type and options, so that a source file
// lying under one of them is noticed. ReplacedPaths is narrower, so that the user is asked only
// about files that these settings touch.
QStringList DiscBuilderRun::RunPaths() const {
  QStringList paths;
  for (int i = 0; i < state_.ClipCount; ++i) {
    paths << ClipFilesAt(i);
    // ClipAt can return null, so a clip without data adds no subtitle path.
    if (const MovieClipData* clip = ClipAt(i))
      paths << SubtitledVobPath(ClipStem(work_, clip->OutputName));
  }
  paths << MainMenuStillPath(work_) << MainMenuVobPath(work_);
  for (int j = 0; j < static_cast<int>(settings_.chapterPages.size()); ++j)
    paths << ChapterStillPath(work_, j) << ChapterMenuPath(work_, j);
  const QString volumeId = VcdVolumeId(volume_);
  return paths << ImageCuePath(work_, volumeId, settings_.disc)
               << ImageBinPath(work_, volumeId, settings_.disc) << work_ + volume_;
}

QStringList DiscBuilderRun::ReplacedPaths() const {
  QStringList paths;
  for (int i = 0; i < state_.ClipCount; ++i) {
    paths << ClipFilesAt(i);
    // The subtitled copy is written only for a clip with a subtitle file, so the others do not
    // raise the question.
    if (const MovieClipData* clip = ClipAt(i); clip != nullptr && !clip->SubtitleFile.isEmpty())
      paths << SubtitledVobPath(ClipStem(work_, clip->OutputName));
  }
  if (IsCd(settings_.disc)) return paths << cueFile_ << binFile_;
  // The authoring job deletes the main menu with its buttons also without
  // a menu.
  if (settings_.addMenu) paths << MainMenuStillPath(work_);
  paths << MainMenuVobPath(work_);
  if (!settings_.addMenu) return paths;
  for (int j = 0; j < static_cast<int>(settings_.chapterPages.size()); ++j)
    paths << ChapterStillPath(work_, j) << ChapterMenuPath(work_, j);
  return paths;
}

// Records paths that a failed run must remove, each of them once. A path ending in "/" stands for
// a folder, which OnAuthorDone leaves alone when it clears the single files.
void DiscBuilderRun::Made(const QStringList& paths) {
  for (const QString& path : paths)
    if (!made_.contains(path)) made_ << path;
}

bool DiscBuilderRun::DiscBuilt() const {
  // A cue file without its data, or the reverse, is no image, so both must have content.
  if (IsCd(settings_.disc)) return NonEmptyFile(cueFile_) && NonEmptyFile(binFile_);
  // destination_ is empty until the authoring description is saved. Without this test the path
  // would begin at the root of the drive.
  return !destination_.isEmpty() && FileExists((destination_ + kVideoTsIfo).toStdString());
}

bool DiscBuilderRun::JobsEnding() { return JobsStillRunning(); }

void DiscBuilderRun::BeginRun() {
  SaveConvertSettings(work_, settings_.engineIndex, settings_.pal ? 1 : 0);
  FixVobLogOnce = true;
  converting_ = true;
  // Cleared before the run begins, so that DiscBuilt does not answer for the previous run's folder
  // and a failure does not delete the previous run's files.
  destination_.clear();
  made_.clear();
  PipelineRun::BeginRun({.totalSeconds = ClampToInt(state_.TotalLength),
                         .convertingBar = 0,
                         .muxingBar = 0,
                         .totalBar = 0});
  ConvertNextClip();
}

// --- Stop, Close and the end of a run ------------------------------------

void DiscBuilderRun::FinishProcess(bool ok) {
  // Several paths can end the same run, for example Stop during a menu step and then that step's
  // caller. The second call must do nothing.
  if (!On()) return;
  // A burn still under way ends with the run and reports nothing more.
  burn_.Abandon();
  EndRun(ok);
  // A run that did not make its disc, stopped or failed, leaves nothing of
  // what it made: its next run makes everything again. A folder or an image
  // built and handed to the burn stays.
  if (!ok && (converting_ || !DiscBuilt())) LeaveNothingOf(made_);
}

bool DiscBuilderRun::JobsStillRunning() {
  // Finished subtitle jobs are dropped first, so that they do not hold up a new start.
  ReapEndedJobs();
  return guiSteps_ > 0 || handleMovieThread.JobsRunning() || burn_.HasJobs() ||
         !endingSubtitleJobs_.empty();
}

bool DiscBuilderRun::EndJobsForQuit() {
  // False means that something is still ending or a leftover could not be removed yet. Files are
  // swept only when no job is running.
  if (!burn_.EndJobsForQuit() || JobsStillRunning()) return false;
  SweepLeftovers();
  return !LeftoversPending();
}

void DiscBuilderRun::ReapEndedJobs() {
  // A subtitle job of an ended run finishes unseen; its output is not used.
  std::erase_if(endingSubtitleJobs_, [](const std::unique_ptr<TKR_SpumuxThread>& job) {
    if (!job->Finished()) return false;
    // The thread is joined before its output is removed, since Windows does not normally delete a
    // file that is still held open.
    job->WaitFor();
    RemoveStaleFile(job->OutputFile);
    return true;
  });
}

void DiscBuilderRun::StopJobs() {
  StopClipJobs();
  if (SpumuxThread) {
    // The job is set aside instead of waited for, so stopping does not block the window.
    // SpumuxThread is null afterwards, which makes OnSubtitleDone ignore a late message;
    // ReapEndedJobs removes the output.
    SpumuxThread->Window = 0;
    endingSubtitleJobs_.push_back(std::move(SpumuxThread));
  }
  burn_.Abandon();
}

void DiscBuilderRun::Stop() {
  if (!On()) return;
  // Once converting_ is false the disc is with the burner, and the run goes on unchanged.
  if (!converting_) {
    Inform("Can not stop burning process!", TMsgDlgType::mtInformation);
    return;
  }
  // The jobs are stopped before FinishProcess, which deletes the files they write.
  StopJobs();
  FinishProcess(false);
}

void DiscBuilderRun::Close() {
  // Conversion jobs are stopped only while the disc is being built. The steps of burn_ are closed
  // even when no run is on.
  if (converting_) StopJobs();
  burn_.CloseSteps(!converting_);
  if (!On()) return;
  // FinishProcess keeps a disc that was already built, even though it is told that the run failed,
  // so the log says where it lies.
  if (!converting_ && DiscBuilt())
    Log(cueFile_.isEmpty() ? "The DVD folder stays in " + destination_ + "."
                           : "The disc image stays in " + cueFile_ + ".");
  FinishProcess(false);
}

void DiscBuilderRun::Closed() {
  ClearFolder(ResFolder(), false);
  if (On()) FinishProcess(false);
}

// The message number only picks the handler. Each handler then decides whether the message belongs
// to the step now awaited. WM_MUX_DONE ends a clip's multiplex and also the main menu still.
void DiscBuilderRun::Dispatch(TMessage& message) {
  if (message.Msg == WM_ENCODER_DONE) OnEncoderDone(message);
  if (message.Msg == WM_MUX_DONE) OnMuxDone(message);
  if (message.Msg == WM_SUBTITLE_DONE) OnSubtitleDone(message);
  if (message.Msg == WM_AUTHOR_DONE) OnAuthorDone(message);
}

// --- progress -------------------------------------------------------------

void DiscBuilderRun::TimerTimer() {
  if (!On()) return;
  ++state_.TimerTicks;
  // Two ticks count as one second, so 7 ticks show 3.
  Show({.usedSeconds = state_.TimerTicks / 2});
  // While the disc is burning, burn_ handles the tick and the conversion bars are left alone.
  if (burn_.CDBurning()) {
    burn_.TimerTick();
    return;
  }
  ReadEncoder();
  ShowProgress();
}

void DiscBuilderRun::ShowProgress() {
  // The encoder's position is left out while a clip is multiplexed. With 60 seconds done, 30 into
  // the current clip and 120 in total, now is 90 and the bar shows 75. The cap keeps now from
  // passing the total.
  const double pos = state_.Muxing ? 0.0 : state_.EncoderInfo.Seconds;
  const double now = std::min(pos + state_.DoneLength, state_.TotalLength);
  RunDisplay display{.currentSeconds = ClampToInt(now),
                     .fps = ClampToInt(state_.EncoderInfo.FramesPerSecond)};
  // The bars follow one of three phases: clips, then authoring for a DVD or imaging for a CD.
  // SaveAuthorModel and WriteVCDXml clear ConvertingClips and so end the first.
  if (state_.ConvertingClips) {
    display.convertingBar =
        state_.TotalLength > 0 ? ClampPercent(now / state_.TotalLength * 100) : 0;
    if (SpumuxThread) display.muxingBar = ClampPercent(SpumuxThread->PercentDone());
    // A multiplex position, when there is one, replaces the subtitle percentage on the same bar.
    if (handleMovieThread)
      if (const auto position = handleMovieThread->MuxPosition())
        display.muxingBar = ClampPercent(*position);
  } else if (handleMovieThread) {
    const auto written = handleMovieThread->VobMegabytes();
    // Without a megabyte count the bar shows 100, but the log line below needs a real count.
    display.convertingBar = written ? AuthoringPercent(*written, state_.TotalMB) : 100;
    // True from 96 percent on, and once per run, because BeginRun sets the flag and the first hit
    // clears it.
    if (written && *display.convertingBar > 95 && FixVobLogOnce) {
      Show(display);
      FixVobLogOnce = false;
      Log("Fix VOB file>>>");
      return;
    }
  } else if (burn_.Imaging()) {
    display.convertingBar = ClampPercent(burn_.ImageProgress());
  }
  Show(display);
}

// --- the clip loop --------------------------------------------------------

void DiscBuilderRun::ConvertNextClip() {
  if (!On()) return;
  guard_.Step();
  // ClipIndex counts from 0 and is moved on by whichever step finishes a clip, so reaching
  // ClipCount means that all are through.
  if (state_.ClipIndex >= state_.ClipCount) {
    Show({.fileName = QString(), .convertingBar = 0, .muxingBar = 0});
    state_.Muxing = false;
    if (IsCd(settings_.disc))
      WriteVCDXml();
    else if (!EncodeMenuStill() && On())
      FinishProcess(false);
    return;
  }
  const MovieClipData* clip = ClipAt(state_.ClipIndex);
  if (clip == nullptr || !SetUpEncoder(*clip)) {
    Log("The paths of clip " + QString::number(state_.ClipIndex + 1) +
        " are too long for the encoder.");
    FinishProcess(false);
    return;
  }
  // The set-up has deleted the streams of an earlier run.
  Made(ClipFilesAt(state_.ClipIndex).mid(1));
  state_.Muxing = false;
  // The loop pauses here; OnEncoderDone takes it up again.
  Encoder->Run();
}

void DiscBuilderRun::OnEncoderDone(const TMessage& message) {
  const std::optional<bool> encoded = TakeEncoderEnd(message);
  // An empty result means that the message is not one to act on. The other Take functions are used
  // in the same way.
  if (!encoded) return;
  if (*encoded) {
    MuxCurrentClip();
    return;
  }
  // An encoder failure ends the whole run, whereas a failed multiplex or subtitle job lets the
  // clip loop go on.
  LogEncoderFailure(*ClipAt(state_.ClipIndex));
  FinishProcess(false);
}

void DiscBuilderRun::MuxCurrentClip() {
  // A clip counts as in multiplexing until the next clip starts, its
  // subtitle step included.
  state_.Muxing = true;
  if (StartMux(*ClipAt(state_.ClipIndex))) {
    // The first path of the clip's list is recorded only once the multiplexer has started;
    // ConvertNextClip has recorded the rest. A run stopped earlier therefore leaves an older file
    // of that name alone.
    Made(ClipFilesAt(state_.ClipIndex).mid(0, 1));
    return;
  }
  // No multiplex was started, so no done message will move the loop on, and this must do it. For a
  // DVD, a title file that is missing ends the run later, in SaveAuthorModel.
  ++state_.ClipIndex;
  ConvertNextClip();
}

void DiscBuilderRun::OnMuxDone(const TMessage& message) {
  const std::optional<MuxEnd> end = TakeMuxEnd(message);
  if (!end) return;
  // EncodeMenuStill posts this end itself after the last clip, so ClipIndex is past the list and
  // must not be used in this branch.
  if (*end == MuxEnd::MenuStill) {
    state_.Encoding = false;
    if (!settings_.chapterPages.empty() && !MuxChapterMenus()) {
      // The menu steps let the window's events run, so Stop may already have ended the run.
      if (On()) FinishProcess(false);
      return;
    }
    ChapterIndex = 0;
    if (!BuildDVDDirectory() && On()) FinishProcess(false);
    return;
  }
  // A clip that could not be multiplexed keeps its streams; they go with
  // everything else the run made when it ends.
  // Every clip with a subtitle file goes through the subtitle step, also
  // after a failed multiplex; a step that cannot add the subtitles leaves
  // the clip as it is and says why.
  if (!ClipAt(state_.ClipIndex)->SubtitleFile.isEmpty()) {
    // ClipIndex stays on this clip until SubtitleStepEnded, since OnSubtitleDone looks the clip up
    // by it.
    MuxSubtitle(state_.ClipIndex);
    return;
  }
  ++state_.ClipIndex;
  ConvertNextClip();
}

void DiscBuilderRun::SubtitleStepEnded() {
  ++state_.ClipIndex;
  Show({.muxingBar = 0});
  ConvertNextClip();
}

void DiscBuilderRun::MuxSubtitle(int index) {
  const MovieClipData& clip = *ClipAt(index);
  const SubtitleFiles files =
      SubtitleFileNames(ResFolder(), ClipStem(work_, clip.OutputName), clip.SubtitleFile);
  // A language without an entry in characterSets is read as ISO-8859-1.
  const SubtitleDescription description{
      QString(), settings_.characterSets.value(clip.SubtitleLanguage, "ISO-8859-1"),
      clip.SubtitleFontSize, SubtitleFontFile(LanguageIniPath(), clip.SubtitleLanguage),
      settings_.pal};
  QString reason;
  // Recorded before the job exists, so that a partly written output goes with a failed run.
  Made({files.output});
  switch (PrepareSubtitleJob(files, clip.SubtitleFile, description, &reason)) {
    case SubtitlePrep::SubtitleMissing:
      // No job runs in this case or the next, so the step is ended by hand and the clip keeps its
      // file without subtitles.
      Inform("Can not find Subtitle file, progress is skiped.", TMsgDlgType::mtWarning);
      SubtitleStepEnded();
      return;
    case SubtitlePrep::Failed:
      Log("Can not add subtitle to " + clip.ClipName + ": " + reason);
      SubtitleStepEnded();
      return;
    case SubtitlePrep::Ready:
      break;
  }
  Log("Add subtitle to " + clip.ClipName + " >>>");
  // The job carries the guard's number, and OnSubtitleDone compares it with the message to tell
  // this run's job from an older one. The member is set before Resume, so the job is in place when
  // its end arrives.
  SpumuxThread =
      std::make_unique<TKR_SpumuxThread>(guard_.Await(Awaiting::Subtitle), files.description,
                                         files.input, files.output, guard_.Number());
  SpumuxThread->Resume();
}

void DiscBuilderRun::OnSubtitleDone(const TMessage& message) {
  // guard_.Take is tried last, so a message without a job or with another number does not reach
  // it.
  if (!SpumuxThread || message.WParam != static_cast<WPARAM>(guard_.Number()) ||
      !guard_.Take(Awaiting::Subtitle))
    return;
  SpumuxThread->WaitFor();
  // Emptying the member stops ShowProgress from reading this job. The local keeps its file names
  // and reason until the step is over.
  const std::unique_ptr<TKR_SpumuxThread> job = std::move(SpumuxThread);
  const QString& name = ClipAt(state_.ClipIndex)->ClipName;
  // The subtitled file takes the clip file's place only once it is whole;
  // without it the clip goes on the disc without subtitles.
  if (!job->Succeeded() || !NonEmptyFile(job->OutputFile)) {
    RemoveStaleFile(job->OutputFile);
    const QString reason = job->FailureReason();
    Log("Can not add subtitle to " + name + ": " +
        (reason.isEmpty() ? "spumux wrote no " + job->OutputFile + "." : reason));
    SubtitleStepEnded();
    return;
  }
  // QFile::rename does not overwrite, so the clip file must go first. A failure can leave the
  // title without its file, and that is why it ends the run.
  if (!QFile::remove(job->InputFile) || !QFile::rename(job->OutputFile, job->InputFile)) {
    Log("Can not put " + job->OutputFile + " in the place of " + job->InputFile + ".");
    FinishProcess(false);
    return;
  }
  SubtitleStepEnded();
}

// --- a DVD: menus, the description and the authoring job -----------------

bool DiscBuilderRun::EncodeMenuStill() {
  // Without a menu the folder is built at once. The result is true even if that fails, because the
  // run has then been ended here; false leaves the ending to ConvertNextClip.
  if (!settings_.addMenu) {
    if (!BuildDVDDirectory() && On()) FinishProcess(false);
    return true;
  }
  Made({MainMenuStillPath(work_)});
  const MenuStepResult still = EncodeMainMenuStill(ResFolder(), work_, settings_.pal);
  if (!still.ok()) {
    Log(still.reason);
    // A still the encoder did not write is missed where it is used.
    if (still.kind != MenuStepResult::NotWritten) return false;
  }
  if (!settings_.chapterPages.empty()) {
    ChapterIndex = 0;
    if (!EncodeChapterStills()) return false;
  }
  // The end is posted, not called, so this step returns before OnMuxDone starts on the chapter
  // menus.
  PostMessage(guard_.Await(Awaiting::MenuStill), WM_MUX_DONE, MUX_DONE_RAN, MUX_DONE_MENU_STILL);
  return true;
}

bool DiscBuilderRun::EncodeChapterStills() {
  const int pages = static_cast<int>(settings_.chapterPages.size());
  if (ChapterIndex >= pages) return false;
  // Between pages the window's events run, so Stop and Close work.
  const StepOnGuiThread busy(guiSteps_);
  const MenuStepResult result =
      ::EncodeChapterStills(ResFolder(), work_, settings_.pal, pages, [this, j = 0]() mutable {
        // Events come first and On() is read after them, since they may have stopped the run. A
        // still is recorded only for a run that is still on, and the returned value tells the
        // encoder whether to continue.
        ProcessMessages();
        if (On()) Made({ChapterStillPath(work_, j++)});
        return On();
      });
  if (!result.ok() && !result.reason.isEmpty())
    for (const QString& line : result.reason.split('\n')) Log(line);
  // Stills that were not written do not end the step, just as for the main menu.
  return result.ok() || result.kind == MenuStepResult::NotWritten;
}

bool DiscBuilderRun::MuxChapterMenus() {
  const int pages = static_cast<int>(settings_.chapterPages.size());
  // ChapterIndex was set to 0 by EncodeMenuStill. With 3 pages it runs through 0, 1 and 2 and ends
  // at 3, and OnMuxDone then resets it.
  if (ChapterIndex >= pages) return true;
  handleMovieThread.EndHeld();
  const StepOnGuiThread busy(guiSteps_);
  for (int n = 0; n < pages; ++n) {
    ProcessMessages();
    // The run is tested after the events and before each menu, so a stop takes effect between two
    // pages.
    if (!On() || !MuxChapterMenu()) return false;
    ++ChapterIndex;
  }
  return true;
}

bool DiscBuilderRun::MuxChapterMenu() {
  if (ChapterIndex >= static_cast<int>(settings_.chapterPages.size())) return false;
  Made({ChapterMenuPath(work_, ChapterIndex)});
  // The leading colons pick the free function, which the member of the same name would otherwise
  // hide.
  const MenuStepResult result = ::MuxChapterMenu(ResFolder(), work_, settings_.pal, ChapterIndex);
  switch (result.kind) {
    case MenuStepResult::Ok:
      return true;
    case MenuStepResult::NotWritten:
      // The menu is missed where the disc is authored.
      Log(result.reason);
      return true;
    case MenuStepResult::MissingDescription:
      Inform("Can not find chapter information, skip chapter creator.", TMsgDlgType::mtInformation);
      return false;
    case MenuStepResult::MissingEntry:
      Inform("Can't GetProaddress", TMsgDlgType::mtError);
      return false;
    case MenuStepResult::Failed:
      Log(result.reason);
      return false;
  }
  return false;
}

// False means that no authoring job was started, so no done message will follow and the caller has
// to end the run.
bool DiscBuilderRun::BuildDVDDirectory() {
  guard_.Step();
  QString menuXml;
  if (settings_.addMenu) {
    menuXml = MainMenuDescriptionPath(ResFolder(), settings_.pal);
    if (!QFileInfo(menuXml).isFile()) {
      Inform("Can not find menu information, skip menu creator.", TMsgDlgType::mtInformation);
      return false;
    }
    Made({MainMenuVobPath(work_)});
    // An old menu file is removed so that it cannot pass for the one this run makes.
    RemoveStaleFile(MainMenuVobPath(work_));
    Log("Create \"TitleSub.vob\" >>>");
    if (!(settings_.chapterPages.empty() ? WriteAuthorXml() : WriteChapterAuthorXml()))
      return false;
  } else if (!WriteAuthorXml()) {
    return false;
  }
  // Comes after the description is saved, because SaveAuthorModel sets the destination_ that the
  // job is given.
  HandOverToAuthoring(menuXml);
  Log("Create DVD directory >>>");
  return true;
}

void DiscBuilderRun::HandOverToAuthoring(const QString& menuXml) {
  // The closing "/" marks the DVD folder as a folder in made_: a failed run removes it, while the
  // clean-up after authoring passes over it.
  Made({MainMenuVobPath(work_), destination_ + '/'});
  handleMovieThread.EndHeld();
  handleMovieThread.StartNew(guard_.Await(Awaiting::Author),
                             AuthorJob{menuXml, !menuXml.isEmpty(), work_, destination_});
}

bool DiscBuilderRun::WriteAuthorXml() {
  return SaveAuthorModel(settings_.addMenu ? AuthorForm::MainMenu : AuthorForm::NoMenu);
}

bool DiscBuilderRun::WriteChapterAuthorXml() { return SaveAuthorModel(AuthorForm::ChapterMenus); }

// The DVD folder of the run: the volume name in the working folder, made
// unique; the volume box follows, since the burn looks for the folder by it.
QString DiscBuilderRun::Destination() {
  // PrepareFolders found this name free, but a folder of that name can have appeared while the
  // clips were encoded.
  volume_ = FreeFolderName(work_, volume_, Exists).value_or(volume_);
  Show({.volume = volume_});
  return work_ + volume_;
}

// Writes the description for the given form, then checks that the files it names exist. A false
// result has already been reported to the user.
bool DiscBuilderRun::SaveAuthorModel(AuthorForm form) {
  const QString xml = AuthorXmlPath(ResFolder());
  // With the old description gone, a failed write cannot leave the settings of an earlier run in
  // its place.
  RemoveStaleFile(xml);
  destination_ = Destination();
  // An index outside the list gives "EN", for the menu as for the subtitles.
  const QStringList& codes = settings_.languageCodes;
  AuthorRun run{form,
                destination_,
                settings_.pal,
                codes.value(settings_.menuLanguage, "EN"),
                work_,
                ProgramFolderPath() + (settings_.pal ? "MainSubP.vob" : "MainSubN.vob"),
                {}};
  for (int k = 0; k < state_.ClipCount; ++k) {
    const MovieClipData& clip = *ClipAt(k);
    // Pages match clips by position. A clip beyond the last page gets no chapter starts.
    const auto page = static_cast<std::size_t>(k);
    // The title shows subtitles when the clip has a subtitle file, also
    // when they could not be added: it then has an empty stream.
    run.clips.push_back({TitleVobPath(ClipStem(work_, clip.OutputName)),
                         !clip.SubtitleFile.isEmpty(), codes.value(clip.SubtitleLanguage, "EN"),
                         clip.AspectIndex == 2, TitleSpanOf(k),
                         page < settings_.chapterPages.size() ? settings_.chapterPages[page]
                                                              : std::vector<double>{}});
  }
  // The first-play file is required only for the form with chapter menus.
  if (form == AuthorForm::ChapterMenus && !QFileInfo(run.firstPlay).isFile()) {
    Inform("Can not find \"" + run.firstPlay + "\".", TMsgDlgType::mtError);
    return false;
  }
  const AuthorModel model = DiscAuthorModel(run);
  if (!WriteCrlfTextFile(xml, AuthorXmlLines(model))) {
    Log("Can not write " + xml + ".");
    return false;
  }
  // Switches ShowProgress from clips to authoring. A total of 0 holds that bar at 0 until the
  // sizes are known.
  state_.ConvertingClips = false;
  state_.TotalMB = 0;
  const TitleFilesCheck check = CheckTitleFiles(model);
  if (!check.missing.isEmpty()) {
    Inform("Can not find \n" + check.missing + ". \nProcess is terminated!", TMsgDlgType::mtError);
    return false;
  }
  state_.TotalMB = check.totalMB;
  return true;
}

void DiscBuilderRun::OnAuthorDone(const TMessage& message) {
  const std::optional<AuthorEnd> end = TakeAuthorEnd(message);
  if (!end) return;
  // A folder that could not be built is missed by the burn, which ends the
  // run.
  if (!end->built || !FileExists((destination_ + kVideoTsIfo).toStdString()))
    Log("Can not build the DVD folder " + destination_ + ": " +
        (end->reason.isEmpty() ? "dvdauthor wrote no VIDEO_TS." : end->reason));
  // The titles and menus the folder was built from go.
  for (const QString& path : made_)
    if (!path.endsWith('/')) QFile::remove(path);
  Show({.currentSeconds = ClampToInt(state_.TotalLength), .convertingBar = 0, .muxingBar = 0});
  // Set before the burn starts: from here Stop refuses, and FinishProcess keeps a folder that was
  // built even if the burn fails.
  converting_ = false;
  StartDVDBurn();
}

void DiscBuilderRun::StartDVDBurn() {
  Log("Starting to burn...");
  Log("Getting disc type...");
  // The wait is registered before the burn starts, so BurnEnded finds it even if the callback
  // comes during the call.
  guard_.Await(Awaiting::Burn);
  DvdBurnRequest request;
  request.volumeLabel = volume_;
  request.ifoPath = destination_ + kVideoTsIfo;
  request.missingFolderText = "No DVD directory in working folder!\nPlease try again!";
  burn_.StartDVDBurn(request, [this](bool finished) { BurnEnded(finished); });
}

void DiscBuilderRun::BurnEnded(bool finished) {
  // A CD run waits for its image until ImageBuilt and for the burn after it, so an end can come in
  // either state. With neither awaited, the callback is late and changes nothing.
  if (guard_.Take(Awaiting::Image) || guard_.Take(Awaiting::Burn)) FinishProcess(finished);
}

// --- an SVCD or VCD: the description, the image, its burn ----------------

void DiscBuilderRun::WriteVCDXml() {
  // The empty braces are the file list, which the loop fills in clip order. The callback tells
  // this run when the image is done and the burn takes over.
  ImageRequest request{settings_.disc, volume_, {}, work_, [this] { ImageBuilt(); }};
  for (int k = 0; k < state_.ClipCount; ++k)
    request.mpegFiles << ClipFileNames(work_, ClipAt(k)->OutputName, settings_.disc).Output;
  state_.ConvertingClips = false;
  // Registered before the call for the same reason as in StartDVDBurn. A failure while imaging
  // ends the run through this wait.
  guard_.Await(Awaiting::Image);
  burn_.WriteVCDXml(request, [this](bool finished) { BurnEnded(finished); });
}

void DiscBuilderRun::ImageBuilt() {
  Show({.convertingBar = 100, .muxingBar = 0});
  // The same turning point as in OnAuthorDone: the image now counts as built, so a failed burn
  // leaves it in the working folder.
  converting_ = false;
  guard_.Await(Awaiting::Burn);
}
