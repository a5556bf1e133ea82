#include "pipeline/ConvertRun.h"

#include <QFileInfo>

#include "core/Burnpubfunction.h"
#include "core/DiscFiles.h"
#include "core/Kr_pubfunction.h"
#include "pipeline/AuthorXml.h"
#include "pipeline/DiscBuilderRules.h"
#include "pipeline/HandleMovieThread.h"
#include "pipeline/MenuStills.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Numeric.h"
#include "platform/win32/WholeFile.h"

using Awaiting = RunGuard::Awaiting;

ConvertRun::ConvertRun(RunObserver observer)
    : PipelineRun(std::move(observer), {"Please set the working folder.", 1.1},
                  [this](TMessage& message) { Dispatch(message); }) {}

ConvertRun::~ConvertRun() {
  guard_.End();
  if (state_.Encoding || skippedEncoding_) Encoder->Stop();
  handleMovieThread.JoinAll();
  SweepLeftovers();
}

// --- Start ----------------------------------------------------------------

void ConvertRun::Start(const RunSettings& settings) {
  if ((On() && !waiting_) || !NoJobStillEnding(handleMovieThread.JobsRunning())) return;
  if (waiting_) EndWaiting();
  TakeSettings(settings);
  if (!CheckWorkingFolder(settings_.workFolder, settings_.disc, false)) return;
  SettleWorkFolder();
  SaveConvertSettings(work_, settings_.engineIndex, settings_.pal ? 1 : 0);
  if (!CreateFolder(work_, "Can not create working folder.") ||
      !CreateFolder(ResFolder(), "Can not create RES folder."))
    return;
  if (state_.ClipCount == 0) {
    Log("No file to convert.");
    return;
  }
  NameOutputFiles("VOB");
  // What a stopped run left goes before this run writes under its names.
  SweepLeftovers();
  if (!NoSourceAmong(RunPaths())) return;
  if (settings_.vobInput && !VobFilesOfTheStandard()) return;
  if (!ConfirmReplacing(RunPaths())) return;
  destination_.clear();
  CurrentLength = ClipLength(0);
  PrevFps = PrevPosition = 0;
  BeginRun({.totalSeconds = ClampToInt(state_.TotalLength),
            .convertingBar = 0,
            .muxingBar = 0,
            .totalBar = 0});
  if (settings_.vobInput) {
    if (!EncodeMenuStill()) FinishProcess(false);
    return;
  }
  Log("Data preparation. >>>");
  ConvertNextClip();
}

// --- the clip loop --------------------------------------------------------

void ConvertRun::ConvertNextClip() {
  if (!On()) return;
  if (state_.ClipIndex >= state_.ClipCount) {
    Show({.fileName = QString(), .convertingBar = 0, .muxingBar = 0, .totalBar = 100});
    state_.Encoding = false;
    FinishProcess(true);
    return;
  }
  if (state_.ClipIndex > 0) Show({.convertingBar = 0});
  const MovieClipData* clip = ClipAt(state_.ClipIndex);
  if (clip == nullptr) {
    PassOverClip();
    return;
  }
  if (!SetUpEncoder(*clip)) {
    // A path is never cut to fit the encoder's record.
    Log("The path of " + clip->ClipName + " is too long, skip it...");
    PassOverClip();
    return;
  }
  // The set-up has ended a passed-over encoding.
  skippedEncoding_ = false;
  StallCount = 0;
  CurrentLength = ClipLength(state_.ClipIndex);
  Encoder->Run();
}

void ConvertRun::PassOverClip() {
  state_.DoneLength += ClipLength(state_.ClipIndex);
  ++state_.ClipIndex;
  ConvertNextClip();
}

void ConvertRun::MuxCurrentClip() {
  const MovieClipData* clip = ClipAt(state_.ClipIndex);
  if (clip == nullptr) {
    PassOverClip();
    return;
  }
  if (StartMux(*clip)) return;
  ++state_.ClipIndex;
  ConvertNextClip();
}

void ConvertRun::Dispatch(TMessage& message) {
  if (message.Msg == WM_ENCODER_DONE) OnEncoderDone(message);
  if (message.Msg == WM_MUX_DONE) OnMuxDone(message);
  if (message.Msg == WM_AUTHOR_DONE) OnAuthorDone(message);
}

void ConvertRun::OnEncoderDone(const TMessage& message) {
  const std::optional<bool> encoded = TakeEncoderEnd(message);
  if (!encoded) return;
  if (*encoded) {
    MuxCurrentClip();
    return;
  }
  if (const MovieClipData* clip = ClipAt(state_.ClipIndex)) LogEncoderFailure(*clip);
  FinishProcess(false);
}

void ConvertRun::OnMuxDone(const TMessage& message) {
  const std::optional<MuxEnd> end = TakeMuxEnd(message);
  if (!end) return;
  state_.Muxing = false;
  if (*end == MuxEnd::MenuStill) {
    state_.Encoding = false;
    BuildDVDDirectory();
    return;
  }
  if (*end == MuxEnd::ClipFailed) KeepStreamsOf(state_.ClipIndex);
  ++state_.ClipIndex;
  ConvertNextClip();
}

void ConvertRun::KeepStreamsOf(int index) const {
  // The streams are the only copy of the clip's encoding: they stay, for
  // another multiplex, and the user learns where they are.
  const QStringList files = ClipFilesAt(index);
  QStringList kept;
  for (const QString& stream : files.mid(1))
    if (FileExists(stream.toStdString())) kept << QFileInfo(stream).fileName();
  const MovieClipData* clip = ClipAt(index);
  if (clip != nullptr && !kept.isEmpty())
    Log("The streams of " + clip->ClipName + " stay in " + work_ + ": " + kept.join(", ") + ".");
}

// --- progress -------------------------------------------------------------

void ConvertRun::TimerTimer() {
  if (!On()) return;
  ++state_.TimerTicks;
  ReadEncoder();
  const int fps = ClampToInt(state_.EncoderInfo.FramesPerSecond);
  const double position = state_.EncoderInfo.Seconds;
  // The exact reading is compared with the whole seconds kept: an encoder
  // stuck between two whole seconds is never taken for a stalled one.
  if (state_.Encoding && state_.ConvertingClips && !state_.Muxing && fps == PrevFps &&
      position == PrevPosition) {
    if (++StallCount > 10) {
      Show({.usedSeconds = state_.TimerTicks / 2});
      SkipStalledClip();
      return;
    }
  } else {
    StallCount = 0;
  }
  PrevFps = fps;
  PrevPosition = ClampToInt(position);
  Show({.usedSeconds = state_.TimerTicks / 2, .fps = fps});
  ShowProgress(state_.Muxing ? 0.0 : position);
}

void ConvertRun::SkipStalledClip() {
  // The stalled encoding is left alone: the next clip's set-up ends it, or
  // the end of the run when no clip follows; its late end reaches no step.
  state_.Encoding = false;
  skippedEncoding_ = true;
  if (const MovieClipData* clip = ClipAt(state_.ClipIndex))
    Log("Skip to convert " + clip->ClipName + " ...");
  PassOverClip();
}

void ConvertRun::ShowProgress(double position) {
  const double now = position + state_.DoneLength;
  // A length of 0 shows 0 rather than dividing by it.
  const double total = state_.TotalLength;
  RunDisplay display{
      .currentSeconds = ClampToInt(now),
      .convertingBar = CurrentLength > 0 ? ClampPercent(position / CurrentLength * 100) : 0};
  if (state_.ConvertingClips) {
    display.totalBar = total > 0 ? ClampPercent(now / total * 100) : 0;
    if (handleMovieThread && handleMovieThread->MuxBusy)
      if (const auto percent = handleMovieThread->MuxPosition())
        display.muxingBar = ClampPercent(*percent);
  } else if (handleMovieThread) {
    const auto written = handleMovieThread->VobMegabytes();
    display.convertingBar = written ? AuthoringPercent(*written, state_.TotalMB) : 100;
  }
  Show(display);
}

// --- over VOB files -------------------------------------------------------

bool ConvertRun::EncodeMenuStill() {
  const MenuStepResult still = EncodeMainMenuStill(ResFolder(), work_, settings_.pal);
  if (!still.ok()) {
    if (!still.reason.isEmpty()) Log(still.reason);
    // A still the encoder did not write is missed by the authoring job.
    if (still.kind != MenuStepResult::NotWritten) return false;
  }
  PostMessage(guard_.Await(Awaiting::MenuStill), WM_MUX_DONE, MUX_DONE_RAN, MUX_DONE_MENU_STILL);
  return true;
}

void ConvertRun::BuildDVDDirectory() {
  if (!settings_.addMenu) {
    // Without a menu there is nothing to build: the window shows Start
    // again, and the run waits for the user's Start or Close.
    waiting_ = true;
    WaitForTheUser(true);
    return;
  }
  const QString menu = MainMenuDescriptionPath(ResFolder(), settings_.pal);
  if (!FileExists(menu.toStdString())) {
    // Nothing can be built without the menu: the run stays as it is until
    // the user stops it or closes the window.
    Inform("Can not find menu information, skip menu creator.", TMsgDlgType::mtInformation);
    waiting_ = true;
    WaitForTheUser(false);
    return;
  }
  Log("Create \"TitleSub.vob\" >>>");
  const auto name = FreeFolderName(work_, DefaultVolumeOf(DiscType::Dvd),
                                   [](const QString& path) { return QFileInfo::exists(path); });
  const QString destination = work_ + name.value_or(QString());
  if (name) destination_ = destination;
  if (!name || !WriteAuthorXml(destination)) {
    Log("Can not write Author.xml.");
    FinishProcess(false);
    return;
  }
  handleMovieThread.StartNew(guard_.Await(Awaiting::Author),
                             AuthorJob{menu, true, work_, destination});
  Log("Create DVD directory >>>");
}

bool ConvertRun::WriteAuthorXml(const QString& destination) {
  const QString path = AuthorXmlPath(ResFolder());
  DeleteFile(path.toStdString());
  AuthorModel model;
  model.form = AuthorForm::VobInput;
  model.destination = destination;
  model.pal = settings_.pal;
  model.wide = ClipAt(0) != nullptr && ClipAt(0)->AspectIndex == 2;
  model.menuLanguage = settings_.languageCodes.value(settings_.menuLanguage);
  model.mainMenuVob = MainMenuVobPath(work_);
  for (int k = 0; k < state_.ClipCount; ++k)
    if (const MovieClipData* clip = ClipAt(k)) model.titles.push_back({TitleFileOf(*clip)});
  if (!WriteCrlfTextFile(path, AuthorXmlLines(model))) return false;
  state_.ConvertingClips = false;
  state_.TotalMB = 0;
  for (int k = 0; k < state_.ClipCount; ++k)
    if (const MovieClipData* clip = ClipAt(k)) state_.TotalMB += FileSizeMB(clip->FileName);
  return true;
}

QString ConvertRun::TitleFileOf(const MovieClipData& clip) const {
  if (!settings_.vobInput) return TitleVobPath(ClipStem(work_, clip.OutputName));
  // The VOB file the user added, under its own name: on a file system that
  // tells letter cases apart "A.VOB" and "A.vob" are two files.
  if (clip.FileName.endsWith(".vob", Qt::CaseInsensitive)) return clip.FileName;
  return PathWithoutExtension(clip.FileName) + ".vob";
}

void ConvertRun::OnAuthorDone(const TMessage& message) {
  const std::optional<AuthorEnd> end = TakeAuthorEnd(message);
  if (!end) return;
  if (!end->built) {
    Log("Can not create DVD directory!");
    if (!end->reason.isEmpty()) Log(end->reason);
    FinishProcess(false);
    return;
  }
  Show({.currentSeconds = ClampToInt(state_.TotalLength), .convertingBar = 100});
  for (const QString& menu : {MainMenuStillPath(work_), MainMenuVobPath(work_)})
    DeleteFile(menu.toStdString());
  FinishProcess(true);
}

// --- the end of a run, Stop and Close ------------------------------------

QStringList ConvertRun::RunPaths() const {
  if (settings_.vobInput) return {MainMenuStillPath(work_), MainMenuVobPath(work_)};
  QStringList paths;
  for (int i = 0; i < state_.ClipCount; ++i) paths << ClipFilesAt(i);
  return paths;
}

bool ConvertRun::JobsEnding() { return handleMovieThread.JobsRunning(); }

void ConvertRun::FinishProcess(bool ok) {
  // No encoder runs on after its run, not even one that a stall passed over.
  if (skippedEncoding_) Encoder->Stop();
  skippedEncoding_ = waiting_ = false;
  // A successful run leaves nothing of its own in RES/; its subfolders stay.
  if (ok) ClearFolder(ResFolder(), false);
  EndRun(ok);
  if (ok) return;
  if (settings_.vobInput) {
    LeaveNothingOf(RunPaths() << (destination_.isEmpty() ? QString() : destination_ + '/'));
  } else if (state_.ClipIndex < state_.ClipCount) {
    QStringList files = ClipFilesAt(state_.ClipIndex);
    // The clip's program stream of an earlier run stays until this run's
    // multiplexer replaces it.
    if (!state_.Muxing && !files.isEmpty()) files.removeFirst();
    LeaveNothingOf(files);
  }
}

void ConvertRun::Stop() {
  // The run goes on while the question is open and may have ended.
  if (!On()) return;
  StopClipJobs();
  FinishProcess(false);
}

void ConvertRun::EndWaiting() {
  waiting_ = false;
  EndWaitingRun();
  // The menu still over VOB files is of no use to another run.
  LeaveNothingOf(RunPaths());
}

void ConvertRun::Close() {
  if (waiting_) {
    EndWaiting();
    return;
  }
  if (state_.Encoding) {
    if (On()) FinishProcess(false);
    Encoder->Stop();
    state_.Encoding = false;
  }
  handleMovieThread.EndHeld(true);
  if (On()) FinishProcess(false);
}
