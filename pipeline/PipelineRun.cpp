/*
 * Carries the clip loop's shared steps and guards what they write. TakeSettings copies the
 * project, SettleWorkFolder and NameOutputFiles fix the paths, and BeginRun switches the guard on.
 * Each clip then goes through SetUpEncoder, TakeEncoderEnd, StartMux and TakeMuxEnd. The outside
 * jobs report to an address from guard_.Await, and a Take method returns nothing for a report that
 * is not awaited. The steps share state_, whose ClipIndex names the clip in work. Leftover files
 * wait in leftovers_ until JobsEnding is false.
 */
#include "pipeline/PipelineRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <utility>

#include "burn/RunChecks.h"
#include "core/Burnpubfunction.h"
#include "core/DiscFiles.h"
#include "core/Kr_pubfunction.h"
#include "pipeline/DiscBuilderRules.h"
#include "pipeline/HandleMovieThread.h"
#include "pipeline/MenuStills.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Timer.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Numeric.h"

namespace {

// A path as the file system resolves it (links followed), also for a file
// that does not exist yet, so that two names of one file compare equal.
QString CanonicalPath(const QString& path) {
  const QFileInfo info(path);
  if (const QString canonical = info.canonicalFilePath(); !canonical.isEmpty()) return canonical;
  // canonicalFilePath is empty for a path that does not exist, so the folder is resolved and the
  // name put back: if /tmp/w links to /data/w, a new /tmp/w/a.vob becomes /data/w/a.vob. If the
  // folder is missing too, the absolute path is only cleaned.
  const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
  return QDir::cleanPath((folder.isEmpty() ? info.absolutePath() : folder) + '/' + info.fileName());
}

// True when a file can be made in the folder, or in the nearest folder
// above it that exists when it does not yet; a file may stand where a
// folder of the path should be.
bool CanWriteIn(const QString& folder) {
  QFileInfo info(QDir::cleanPath(folder));
  // Climbs to the nearest existing entry: for /data/a/b with only /data there, /data is tested. If
  // /data/a is a plain file the climb ends on it, and isDir below refuses it.
  while (!info.exists() && !info.isRoot()) {
    const QString parent = info.absolutePath();
    if (parent == info.absoluteFilePath()) break;
    info = QFileInfo(parent);
  }
  return info.isDir() && CanMakeFileIn(info.absoluteFilePath());
}

}  // namespace

// vobInput, volume and burnerSelected keep their defaults here; a caller that needs them sets them
// on the result.
RunSettings ProjectSettings(DiscType disc, bool pal, int engineIndex, const QString& workFolder,
                            bool addMenu, int menuLanguage) {
  RunSettings settings{.disc = disc,
                       .pal = pal,
                       .engineIndex = engineIndex,
                       .workFolder = workFolder,
                       .addMenu = addMenu,
                       .menuLanguage = menuLanguage};
  // An empty slot is kept as nothing rather than dropped, so that an index means the same clip in
  // settings_.clips, encodedLengths_ and MyMovieImage.
  for (int i = 0; i < MyMovieImage.Count(); ++i) {
    if (const TKR_MovieImage* clip = MyMovieImage[i])
      settings.clips.emplace_back(static_cast<const MovieClipData&>(*clip));
    else
      settings.clips.emplace_back(std::nullopt);
  }
  for (const DVDChapter& page : MyDVDChapter) settings.chapterPages.push_back(page.Times);
  settings.languageCodes = LanguageCode;
  settings.characterSets = CharacterSet;
  return settings;
}

PipelineRun::PipelineRun(RunObserver observer, FolderRule rule,
                         std::function<void(TMessage& message)> receiver)
    : Encoder(&LinkedEncoder()),
      FreeMegabytes(FreeMegabytesFor),
      guard_(std::move(receiver)),
      observer_(std::move(observer)),
      rule_(std::move(rule)),
      sweepTimer_(std::make_unique<TTimer>(nullptr, 100)) {
  // SweepLeftovers switches this timer itself: on while leftovers wait for a job to end, off
  // otherwise.
  sweepTimer_->OnTimer = [this] { SweepLeftovers(); };
}

// Defined here because the header only declares TTimer, and the unique_ptr needs the complete type
// to delete it.
PipelineRun::~PipelineRun() = default;

void PipelineRun::Log(const QString& line) const { observer_.log(line); }

void PipelineRun::Show(const RunDisplay& display) const { observer_.show(display); }

void PipelineRun::Inform(const QString& text, TMsgDlgType type) const {
  ::Inform(observer_, text, type);
}

bool PipelineRun::Confirm(const QString& text, TMsgDlgType type) const {
  return ::Confirm(observer_, text, type);
}

// The size check uses state_.TotalLength, so at Start TakeSettings has to run first; otherwise the
// folder is measured against the clips of the run before.
bool PipelineRun::CheckWorkingFolder(const QString& folder, DiscType disc, bool quiet) {
  // A POSIX path stands where a drive letter would: it must be absolute.
  if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) {
    Inform(rule_.notSetText, TMsgDlgType::mtInformation);
    return false;
  }
  if (!CanWriteIn(folder)) {
    Inform("Can not write to the working folder " + folder + ".\nPlease choose another folder.",
           TMsgDlgType::mtError);
    return false;
  }
  // Free space that cannot be read counts as 0 MB, so it is treated like a full disk rather than
  // passed over.
  const std::int64_t freeMB = FreeMegabytes(folder).value_or(0);
  const DiscTypeValues& values = DiscValues(disc);
  const std::int64_t needed = NeededMegabytes(values.MegabytesPerMinute, state_.TotalLength);
  if (needed > values.CapacityMB &&
      !Confirm("Exceeding the disc media limite size.\nDo you want to continue?",
               TMsgDlgType::mtConfirmation))
    return false;
  if (RoomForRun(needed, freeMB, rule_.roomFactor)) return true;
  // A quiet check reports too little room as a plain false, without asking.
  if (quiet) return false;
  return Confirm("No enough free hard disk space to work.\nDo you want to continue?",
                 TMsgDlgType::mtConfirmation);
}

bool PipelineRun::NoJobStillEnding(bool ending) const {
  return ::NoJobStillEnding(observer_, ending);
}

void PipelineRun::TakeSettings(const RunSettings& settings) {
  settings_ = settings;
  state_.TotalLength = 0;
  state_.DoneLength = 0;
  state_.ClipCount = static_cast<int>(settings_.clips.size());
  // A slot without a clip counts in ClipCount but adds 0 seconds. A clip with 60 s of audio and
  // 61.5 s of video adds 61.5.
  for (int i = 0; i < state_.ClipCount; ++i) state_.TotalLength += ClipLength(i);
  // One entry per slot, all empty: TitleSpanOf indexes this with the clip's slot, and lengths
  // measured in an earlier run must not carry over.
  encodedLengths_.assign(static_cast<std::size_t>(state_.ClipCount), std::nullopt);
}

void PipelineRun::SettleWorkFolder() {
  work_ = settings_.workFolder;
  // CheckWorkingFolder refuses an empty folder; here it would turn into "/", the root.
  if (!work_.endsWith('/')) work_ += '/';
  s_WorkFolderPath = work_;
  Show({.workFolder = work_});
}

bool PipelineRun::CreateFolder(const QString& folder, const QString& failureText) const {
  return ::CreateFolder(observer_, folder, failureText);
}

// Has to come after TakeSettings, which replaces settings_.clips and the names with it. The name
// is made from the slot index, so an empty slot leaves a gap in the numbering.
void PipelineRun::NameOutputFiles(const QString& prefix) {
  AssignOutputNames(prefix, settings_.disc);
  for (std::size_t i = 0; i < settings_.clips.size(); ++i)
    if (settings_.clips[i])
      settings_.clips[i]->OutputName = ClipOutputName(prefix, static_cast<int>(i), settings_.disc);
}

void PipelineRun::BeginRun(const RunDisplay& display) {
  // The guard goes on before the window hears of the run, so On() is already true inside
  // started(). The lengths are not reset here; TakeSettings has done that.
  guard_.Begin();
  state_.ClipIndex = 0;
  state_.TimerTicks = 0;
  state_.Encoding = state_.Muxing = false;
  state_.ConvertingClips = true;
  // The encoder's last reading belongs to an earlier run.
  state_.EncoderInfo = {};
  Show(display);
  observer_.started();
}

void PipelineRun::EndRun(bool ok) {
  // A second call, also one made from within finished(), does nothing, because the guard is ended
  // before the observer is told.
  if (!guard_.On()) return;
  guard_.End();
  observer_.finished(ok);
  Log(ok ? "Process finished." : "Process is terminated.");
}

void PipelineRun::WaitForTheUser(bool showStart) {
  // The step's address may still exist, but a report that arrives there is refused by Take, since
  // only Step is now awaited.
  guard_.Step();
  if (showStart && observer_.startShown) observer_.startShown();
}

// Unlike EndRun this does not ask whether a run is on: the caller must know that one is waiting,
// or the window is told of an end twice.
void PipelineRun::EndWaitingRun() {
  guard_.End();
  observer_.finished(false);
}

// The pointer leads into settings_.clips and holds only until TakeSettings replaces them.
const MovieClipData* PipelineRun::ClipAt(int index) const {
  if (index < 0 || index >= static_cast<int>(settings_.clips.size())) return nullptr;
  const auto& clip = settings_.clips[static_cast<std::size_t>(index)];
  return clip ? &*clip : nullptr;
}

std::vector<const MovieClipData*> PipelineRun::LoadedClips() const {
  std::vector<const MovieClipData*> clips;
  for (const auto& clip : settings_.clips)
    if (clip) clips.push_back(&*clip);
  return clips;
}

double PipelineRun::ClipLength(int index) const {
  const MovieClipData* clip = ClipAt(index);
  return clip != nullptr ? std::max(clip->AudioLength, clip->VideoLength) : 0.0;
}

bool PipelineRun::SetUpEncoder(const MovieClipData& clip) {
  const EncodeSetup setup{settings_.disc, settings_.pal, settings_.engineIndex, work_};
  // Await makes a new address and drops the previous step's, so a late report for an earlier clip
  // cannot be taken for this one. When the set-up fails no report will come, and Step takes the
  // wait back.
  if (!SetUpClipEncoder(*Encoder, guard_.Await(RunGuard::Awaiting::Encoder), clip, setup,
                        state_.EncoderParams, state_.EncoderAdvSettings)) {
    guard_.Step();
    return false;
  }
  // Set before the caller starts the library, because TakeEncoderEnd ignores an end that arrives
  // while Encoding is false.
  state_.Encoding = true;
  SetClipRange(*Encoder, clip);
  Log("Convert " + clip.ClipName + " >>> " + clip.OutputName);
  Show({.fileName =
            "Source File : " + clip.ClipName + " --> Destination File : " + clip.OutputName});
  return true;
}

std::optional<bool> PipelineRun::TakeEncoderEnd(const TMessage& message) {
  // Encoding is tested first because Take uses up the wait: once it returns true, a second report
  // of the same end is refused.
  if (!state_.Encoding || !guard_.Take(RunGuard::Awaiting::Encoder)) return std::nullopt;
  state_.Encoding = false;
  const bool encoded = message.LParam == ENCODER_DONE_WHOLE || message.LParam == ENCODER_DONE_RANGE;
  // NoteClipEnd reads the clip at ClipIndex, so it must run before the caller moves on to the next
  // clip.
  if (encoded) NoteClipEnd();
  return encoded;
}

void PipelineRun::NoteClipEnd() {
  const MovieClipData* clip = ClipAt(state_.ClipIndex);
  if (clip == nullptr) return;
  // Once a clip is encoded the library's seconds are the length of its
  // streams: shorter than what was asked only when the file's data ends
  // before its stated length (a download cut short).
  Encoder->GetInfo(&state_.EncoderInfo);
  const double written = state_.EncoderInfo.Seconds;
  const TitleSpan asked = ClipSpan(*clip);
  // With 600 s asked for, 599.8 s is within the slack and ignored, while 420 s is kept as the real
  // length. If the range begins at 30 s, the log then gives the end as 450 s instead of 630 s. A
  // reading of 0 or NaN says nothing about the length and is dropped.
  if (!(written > 0) || written >= asked.length - kShortClipSlack) return;
  encodedLengths_[static_cast<std::size_t>(state_.ClipIndex)] = written;
  Log(clip->ClipName + " ends early, at " + SecondsToTimeText(ClampToInt(asked.begin + written)) +
      " instead of " + SecondsToTimeText(ClampToInt(asked.begin + asked.length)) + ".");
}

TitleSpan PipelineRun::TitleSpanOf(int index) const {
  const MovieClipData* clip = ClipAt(index);
  if (clip == nullptr) return {};
  TitleSpan span = ClipSpan(*clip);
  // Only the length is replaced; the beginning stays as asked. The at() cannot throw here, since
  // ClipAt has already turned away an index out of range.
  if (const auto& written = encodedLengths_.at(static_cast<std::size_t>(index)))
    span.length = *written;
  return span;
}

bool PipelineRun::StartMux(const MovieClipData& clip) {
  // Added before the streams are checked, so that a skipped clip moves the total on too. Calling
  // this twice for one clip would count it twice.
  state_.DoneLength += std::max(clip.AudioLength, clip.VideoLength);
  const ClipFiles files = ClipFileNames(work_, clip.OutputName, settings_.disc);
  if (!FileExists(files.Video.toStdString()) || !FileExists(files.Audio.toStdString())) {
    Log("Mux current file wrong, skip it...");
    return false;
  }
  state_.Muxing = true;
  Log("Mux " + clip.ClipName + " >>>");
  handleMovieThread.StartNew(guard_.Await(RunGuard::Awaiting::Mux),
                             MuxJob{settings_.disc, files.Output, files.Video, files.Audio});
  return true;
}

std::optional<PipelineRun::MuxEnd> PipelineRun::TakeMuxEnd(const TMessage& message) {
  // The message itself tells which wait it can answer, so a menu still's report cannot end the
  // wait for a clip, nor the reverse.
  const bool menuStill = message.WParam == MUX_DONE_RAN && message.LParam == MUX_DONE_MENU_STILL;
  if (!guard_.Take(menuStill ? RunGuard::Awaiting::MenuStill : RunGuard::Awaiting::Mux))
    return std::nullopt;
  // Read before EndHeld, which ends the worker that holds the reason.
  const QString reason = handleMovieThread ? handleMovieThread->FailureReason() : QString();
  handleMovieThread.EndHeld();
  Show({.muxingBar = 0});
  if (menuStill) return MuxEnd::MenuStill;
  const MovieClipData* clip = ClipAt(state_.ClipIndex);
  if (clip != nullptr && LogMuxEnd(message, reason, *clip)) return MuxEnd::ClipMade;
  return MuxEnd::ClipFailed;
}

bool PipelineRun::LogMuxEnd(const TMessage& message, const QString& reason,
                            const MovieClipData& clip) const {
  if (message.WParam == MUX_DONE_NOT_RUN) {
    Log("Loading vedivud.dll wrong.");
    if (message.LParam == MUX_ARGC_DVD) Log("Can not mux " + clip.ClipName + "!");
    return false;
  }
  const ClipFiles files = ClipFileNames(work_, clip.OutputName, settings_.disc);
  // The output file decides, not the worker's report: a clip counts as made only when its program
  // stream exists and is not empty.
  if (NonEmptyFile(files.Output)) return true;
  Log("Can not mux " + clip.ClipName + "!");
  if (!reason.isEmpty()) Log(reason);
  // The multiplexer's words do not say that the disk is full; the program
  // stream needs about the room its streams take.
  const std::uint64_t streamBytes = FileSize(files.Video.toStdString()).value_or(0) +
                                    FileSize(files.Audio.toStdString()).value_or(0);
  // The division rounds down and the 1 makes up for it: streams of 1,048,576,000 bytes are 1000 MB
  // and give 1001. A missing stream counts as 0 bytes. If free space cannot be read, the disk is
  // not blamed.
  const auto neededMB = static_cast<std::int64_t>(streamBytes / (1024 * 1024) + 1);
  if (const auto freeMB = FreeMegabytes(work_); freeMB && *freeMB < neededMB)
    Log("The disk of the working folder " + work_ + " is full: " + QString::number(*freeMB) +
        " MB free, the clip needs about " + QString::number(neededMB) + " MB.");
  return false;
}

void PipelineRun::ReadEncoder() {
  // Outside a clip's encoding the last reading stays as it is in state_.
  if (state_.Encoding && state_.ConvertingClips && !state_.Muxing)
    Encoder->GetInfo(&state_.EncoderInfo);
}

std::optional<PipelineRun::AuthorEnd> PipelineRun::TakeAuthorEnd(const TMessage& message) {
  if (!guard_.Take(RunGuard::Awaiting::Author)) return std::nullopt;
  // The reason is copied into the result before EndHeld ends the worker it comes from.
  AuthorEnd end{message.WParam == AUTHOR_DONE_BUILT,
                handleMovieThread ? handleMovieThread->FailureReason() : QString()};
  handleMovieThread.EndHeld();
  return end;
}

void PipelineRun::StopClipJobs() {
  if (state_.Encoding) Encoder->Stop();
  // From here TakeEncoderEnd refuses the stopped clip's report, even if the guard still awaits the
  // encoder. The guard itself is left to the caller.
  state_.Encoding = false;
  handleMovieThread.EndHeld(true);
}

void PipelineRun::LogEncoderFailure(const MovieClipData& clip) const {
  const QString reason = Encoder->LastError();
  Log("Can not convert " + clip.ClipName + (reason.isEmpty() ? "." : ": " + reason));
}

// The paths are right only after SettleWorkFolder and NameOutputFiles, which set the folder and
// the output name they are built from.
QStringList PipelineRun::ClipFilesAt(int index) const {
  const MovieClipData* clip = ClipAt(index);
  if (clip == nullptr) return {};
  const ClipFiles files = ClipFileNames(work_, clip->OutputName, settings_.disc);
  return {files.Output, files.Video, files.Audio};
}

QStringList PipelineRun::SourcePaths() const {
  QStringList sources;
  for (const auto& clip : settings_.clips)
    if (clip) sources << CanonicalPath(clip->FileName);
  return sources;
}

bool PipelineRun::NoSourceAmong(const QStringList& runPaths) const {
  QStringList written;
  // Both sides are resolved before comparing, so a source reached through a link is still
  // recognised as a file the run would write.
  for (const QString& path : runPaths) written << CanonicalPath(path);
  for (const auto& clip : settings_.clips) {
    if (!clip || !written.contains(CanonicalPath(clip->FileName))) continue;
    Inform("The clip " + clip->ClipName + " (" + clip->FileName +
               ") has the name of a file that this run writes in the working folder " + work_ +
               ".\nPlease choose another working folder, or rename the clip's file.",
           TMsgDlgType::mtError);
    return false;
  }
  return true;
}

bool PipelineRun::ConfirmReplacing(const QStringList& runPaths) const {
  QStringList names;
  for (const QString& path : runPaths) {
    const QFileInfo info(path);
    // isFile follows links and is false for one whose target is gone; isSymLink catches that one.
    // A plain folder is not listed.
    if ((info.isFile() || info.isSymLink()) && !names.contains(info.fileName()))
      names << info.fileName();
  }
  if (names.isEmpty()) return true;
  constexpr int kNamed = 5;
  QString list = names.mid(0, kNamed).join('\n');
  // Seven names give five lines and "and 2 more."; exactly five give no such line.
  if (names.size() > kNamed) list += QString("\nand %1 more.").arg(names.size() - kNamed);
  return Confirm("The working folder " + work_ +
                     " holds files of an earlier run that this run replaces or deletes:\n" + list +
                     "\nDo you want to replace them?",
                 TMsgDlgType::mtConfirmation);
}

bool PipelineRun::VobFilesOfTheStandard() const {
  const QString refusal = VobStandardRefusal(settings_.pal, LoadedClips());
  if (refusal.isEmpty()) return true;
  Inform(refusal, TMsgDlgType::mtWarning);
  return false;
}

void PipelineRun::LeaveNothingOf(const QStringList& paths) {
  // Empty and repeated paths are dropped, so callers may pass lists that overlap.
  for (const QString& path : paths)
    if (!path.isEmpty() && !leftovers_.contains(path)) leftovers_ << path;
  SweepLeftovers();
}

void PipelineRun::SweepLeftovers() {
  // While a job may still write, everything stays listed and the timer calls again; removing a
  // file now could let the job make it anew.
  if (leftovers_.isEmpty() || JobsEnding()) {
    sweepTimer_->SetEnabled(!leftovers_.isEmpty());
    return;
  }
  sweepTimer_->SetEnabled(false);
  // A source is never among them (Start refuses such a run); checked again
  // here since removing one would lose what cannot be made again.
  const QStringList sources = SourcePaths();
  // The list is emptied before the loop, so each path is tried once and LeftoversPending turns
  // false even if a removal fails.
  for (const QString& path : std::exchange(leftovers_, {})) {
    if (sources.contains(CanonicalPath(path))) continue;
    const QFileInfo info(path);
    // The trailing "/" chooses between the two removals: "work/x/" goes with its contents, while
    // "work/x" goes only if it is a file or a link, and for a link only the link itself.
    if (path.endsWith('/')) {
      if (info.isDir() && !info.isSymLink()) QDir(path).removeRecursively();
    } else if (!info.isDir() || info.isSymLink()) {
      // A folder under a file's name is not the run's.
      QFile::remove(path);
    }
  }
}
