// The convert window's run: Start, the clip loop through the encoder library
// and the worker, the timer's progress, and the VOB-input mode's menu still
// and DVD folder.
#include <QFileInfo>

#include "core/Burnpubfunction.h"
#include "core/DiscFiles.h"
#include "core/Kr_pubfunction.h"
#include "pipeline/AuthorXml.h"
#include "pipeline/DiscBuilderRules.h"
#include "pipeline/HandleMovieThread.h"
#include "pipeline/KR_VideoDVDConvertProcessForm.h"
#include "pipeline/MenuStills.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/WholeFile.h"

namespace {

// The paths here are QString while the file helpers take std::string, so each path is converted on
// the way in.
bool Exists(const QString& path) { return FileExists(path.toStdString()); }

}  // namespace

// --- Start ----------------------------------------------------------------

void TKR_Video_DVD_Convert_Process_Form::suiImageButton_StartClick() {
  if (running_) return;
  // A job that an earlier run left to finish still reads and writes files
  // under the names this run would give its own.
  if (handleMovieThread.JobsRunning()) {
    MessageDlg("The last job is still ending. Please start again in a moment.",
               TMsgDlgType::mtInformation, mbOK);
    return;
  }
  // The checks from here to BeginRun run before running_ is set, so each can simply return: no
  // step is under way and the window still shows Start. ClipCount is taken afresh because ClipAt
  // and the loops over the clips are bounded by it.
  TotalLength = 0;
  DoneLength = 0;
  ClipCount = MyMovieImage.Count();
  for (int i = 0; i < ClipCount; ++i) TotalLength += ClipLength(i);
  if (!CheckWorkingFolder(false)) return;
  QString folder = suiEdit_WorkingFolder->text();
  if (!folder.endsWith('/')) folder += '/';
  suiEdit_WorkingFolder->setText(folder);
  // The stored folder always ends in a slash, because later paths are made by plain joining, as in
  // s_WorkFolderPath + name in BuildDVDDirectory.
  s_WorkFolderPath = folder;
  SaveConvertSettings(folder, suiComboBox_ConvertEngine->currentIndex(),
                      Label4->isChecked() ? 1 : 0);
  if (!ForceDirectories(folder.toStdString())) {
    MessageDlg("Can not create working folder.", TMsgDlgType::mtError, mbOK);
    return;
  }
  if (!ForceDirectories(ResFolder().toStdString())) {
    MessageDlg("Can not create RES folder.", TMsgDlgType::mtError, mbOK);
    return;
  }
  // An empty project has to stop here: BeginRun reads the length of clip 0 without a range check.
  if (ClipCount == 0) {
    Log("No file to convert.");
    return;
  }
  // The output names must be settled before the first step, since ClipFileNames derives the stream
  // and output paths of each clip from them.
  AssignOutputNames("VOB", Disc());
  BeginRun();
  if (VobInput) {
    // EncodeMenuStill only reports its failure, so ending the run is left to this caller. On
    // success the run goes on from the message it posts.
    if (!EncodeMenuStill()) FinishProcess(false);
    return;
  }
  Log("Data preparation. >>>");
  ConvertNextClip();
}

// Puts all state of the run back to its beginning. It needs at least one clip and has to come
// before the first NewStep, which stamps the run number on the step's mailbox.
void TKR_Video_DVD_Convert_Process_Form::BeginRun() {
  ++runNumber_;
  running_ = true;
  Encoding = Muxing = menuStillPending_ = authoring_ = false;
  CurrentLength = ClipLength(0);
  // The encoder's last reading belongs to an earlier run.
  EncoderInfo = {};
  PrevFps = PrevPosition = 0;
  ClipIndex = 0;
  TimerTicks = 0;
  Timer->SetEnabled(true);
  Label_TotalTime->setText(SecondsToTimeText(ClampToInt(TotalLength)));
  // This is also set for VOB input. WriteAuthorXml clears it, and from then on the first bar shows
  // the growth of the DVD folder.
  ConvertingClips = true;
  SetSettingsEnabled(false);
  ShowStart(false);
  ResetBars();
  Memo1->clear();
  repaint();
}

// --- the clip loop --------------------------------------------------------

void TKR_Video_DVD_Convert_Process_Form::ConvertNextClip() {
  // Starts the clip at ClipIndex and returns; the loop is driven by messages. OnEncoderDone leads
  // to the mux, OnMuxDone advances the index and calls this again. Whoever finishes or skips a
  // clip advances ClipIndex before the call.
  if (!running_) return;
  // Skipped clips advance the index too, so the run ends here with FinishProcess(true) however
  // many were passed over.
  if (ClipIndex >= ClipCount) {
    suiProgressBar->setValue(100);
    suiProgressBar1->setValue(0);
    suiProgressBar2->setValue(0);
    Label_FileName->clear();
    Encoding = false;
    FinishProcess(true);
    return;
  }
  if (ClipIndex > 0) suiProgressBar1->setValue(0);
  TKR_MovieImage* clip = ClipAt(ClipIndex);
  if (clip == nullptr) {
    PassOverClip();
    return;
  }
  if (!SetUpClipEncoder(*Encoder, NewStep(), *clip, Setup(), EncoderParams, EncoderAdvSettings)) {
    // A path is never cut to fit the encoder's record.
    Log("The path of " + clip->ClipName + " is too long, skip it...");
    PassOverClip();
    return;
  }
  // Encoding is set before Run because OnEncoderDone drops a report that finds it false.
  Encoding = true;
  StallCount = 0;
  SetClipRange(*Encoder, *clip);
  Log("Convert " + clip->ClipName + " >>> " + clip->OutputName);
  CurrentLength = ClipLength(ClipIndex);
  Label_FileName->setText("Source File : " + clip->ClipName +
                          " --> Destination File : " + clip->OutputName);
  Encoder->Run();
}

// Skips a clip but counts its whole length as done, so the total bar still reaches its end. With
// clips of 60, 30 and 90 seconds, passing over the second takes DoneLength from 60 to 90, half of
// 180. ConvertNextClip may call back here, so unusable clips in a row nest their calls.
void TKR_Video_DVD_Convert_Process_Form::PassOverClip() {
  DoneLength += ClipLength(ClipIndex);
  ++ClipIndex;
  ConvertNextClip();
}

void TKR_Video_DVD_Convert_Process_Form::MuxCurrentClip() {
  TKR_MovieImage* clip = ClipAt(ClipIndex);
  if (clip == nullptr) {
    PassOverClip();
    return;
  }
  // The length is added before the streams are checked, so the skip below advances only the index;
  // going through PassOverClip there would count the clip twice.
  DoneLength += ClipLength(ClipIndex);
  const ClipFiles files = ClipFileNames(s_WorkFolderPath, clip->OutputName, Disc());
  if (!Exists(files.Video) || !Exists(files.Audio)) {
    Log("Mux current file wrong, skip it...");
    ++ClipIndex;
    ConvertNextClip();
    return;
  }
  // While this is set the timer leaves the encoder alone and OnMuxDone accepts the report of a
  // clip's mux.
  Muxing = true;
  Log("Mux " + clip->ClipName + " >>>");
  handleMovieThread.StartNew(NewStep(), MuxJob{Disc(), files.Output, files.Video, files.Audio});
}

void TKR_Video_DVD_Convert_Process_Form::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case WM_AUTHOR_DONE:
      OnAuthorDone(message);
      break;
    case WM_MUX_DONE:
      OnMuxDone(message);
      break;
    case WM_ENCODER_DONE:
      OnEncoderDone(message);
      break;
    default:
      TForm::Dispatch(message);
  }
}

// Takes one report per encoded clip, as the flag is cleared at once. A clip encoded whole or over
// its range goes on to the mux; another result ends the whole run, not just this clip.
void TKR_Video_DVD_Convert_Process_Form::OnEncoderDone(const TMessage& message) {
  if (!running_ || !Encoding) return;
  Encoding = false;
  if (message.LParam == ENCODER_DONE_WHOLE || message.LParam == ENCODER_DONE_RANGE)
    MuxCurrentClip();
  else
    FinishProcess(false);
}

void TKR_Video_DVD_Convert_Process_Form::OnMuxDone(const TMessage& message) {
  // LParam has two readings: with MUX_DONE_RAN it can mark the menu still, with MUX_DONE_NOT_RUN
  // it is compared with MUX_ARGC_DVD. Both parameters are therefore tested, and the flag checked
  // next depends on which kind of step this is.
  const bool menuStill = message.WParam == MUX_DONE_RAN && message.LParam == MUX_DONE_MENU_STILL;
  if (!running_ || !(menuStill ? menuStillPending_ : Muxing)) return;
  // The reason is copied out before EndHeld ends the job it is read from. The menu still's message
  // is posted without a mux job, so the holder may be empty.
  const QString reason = handleMovieThread ? handleMovieThread->FailureReason() : QString();
  handleMovieThread.EndHeld();
  const TKR_MovieImage* clip = ClipAt(ClipIndex);
  // MUX_DONE_RAN alone does not prove success: the output file must also be non-empty. A clip that
  // failed either way is logged and the run moves on to the next.
  if (message.WParam == MUX_DONE_NOT_RUN) {
    Log("Loading vedivud.dll wrong.");
    if (message.LParam == MUX_ARGC_DVD && clip != nullptr)
      Log("Can not mux " + clip->ClipName + "!");
  } else if (!menuStill && clip != nullptr &&
             !NonEmptyFile(ClipFileNames(s_WorkFolderPath, clip->OutputName, Disc()).Output)) {
    // The streams stay in the working folder for another try.
    Log("Can not mux " + clip->ClipName + "!");
    if (!reason.isEmpty()) Log(reason);
  }
  Muxing = false;
  suiProgressBar2->setValue(0);
  if (menuStill) {
    menuStillPending_ = false;
    Encoding = false;
    BuildDVDDirectory();
    return;
  }
  // Only the index moves here; MuxCurrentClip has already counted the length.
  ++ClipIndex;
  ConvertNextClip();
}

void TKR_Video_DVD_Convert_Process_Form::OnAuthorDone(const TMessage& message) {
  if (!running_ || !authoring_) return;
  authoring_ = false;
  const QString reason = handleMovieThread ? handleMovieThread->FailureReason() : QString();
  handleMovieThread.EndHeld();
  if (message.WParam != AUTHOR_DONE_BUILT) {
    // The menu still stays: it is the input of a retry.
    Log("Can not create DVD directory!");
    if (!reason.isEmpty()) Log(reason);
    FinishProcess(false);
    return;
  }
  Label_CurrentFame->setText(SecondsToTimeText(ClampToInt(TotalLength)));
  suiProgressBar1->setValue(100);
  for (const QString& menu :
       {MainMenuStillPath(s_WorkFolderPath), MainMenuVobPath(s_WorkFolderPath)})
    DeleteFile(menu.toStdString());
  FinishProcess(true);
}

// --- progress -------------------------------------------------------------

void TKR_Video_DVD_Convert_Process_Form::TimerTimer() {
  if (!running_) return;
  ++TimerTicks;
  // The timer ticks twice a second, so seven ticks show as 3 seconds.
  Label_UsedTime->setText(SecondsToTimeText(TimerTicks / 2));
  // The encoder is read only while it encodes a clip: a VOB-input run
  // encodes none, and the library still answers with its last clip.
  if (Encoding && ConvertingClips && !Muxing) Encoder->GetInfo(&EncoderInfo);
  const int fps = ClampToInt(EncoderInfo.FramesPerSecond);
  const double position = EncoderInfo.Seconds;
  // The exact reading is compared with the whole seconds kept: an encoder
  // stuck between two whole seconds is never taken for a stalled one.
  if (Encoding && ConvertingClips && !Muxing && fps == PrevFps && position == PrevPosition) {
    // The count passes 10 on the eleventh unchanged reading in a row, about five and a half
    // seconds. BeginRun sets the previous readings to 0, so an encoder that delivers nothing from
    // the start is passed over as well.
    if (++StallCount > 10) {
      SkipStalledClip();
      return;
    }
  } else {
    StallCount = 0;
  }
  PrevFps = fps;
  PrevPosition = ClampToInt(position);
  Label_FPS->setText(QString::number(fps));
  // During a mux the clip's length is already in DoneLength, and adding the encoder's last
  // position would count it again.
  ShowProgress(Muxing ? 0.0 : position);
}

void TKR_Video_DVD_Convert_Process_Form::SkipStalledClip() {
  // The library runs one clip at a time: the stalled one ends first.
  Encoder->Stop();
  Encoding = false;
  if (const TKR_MovieImage* clip = ClipAt(ClipIndex))
    Log("Skip to convert " + clip->ClipName + " ...");
  PassOverClip();
}

void TKR_Video_DVD_Convert_Process_Form::ShowProgress(double position) {
  // With 60 seconds done, 15 seconds into a clip of 60 and 150 in total, now is 75: the total bar
  // shows 50 and the file bar 25.
  const double now = position + DoneLength;
  Label_CurrentFame->setText(SecondsToTimeText(ClampToInt(now)));
  // A length of 0 shows 0 rather than dividing by it.
  const int total = TotalLength > 0 ? ClampPercent(now / TotalLength * 100) : 0;
  const int file = CurrentLength > 0 ? ClampPercent(position / CurrentLength * 100) : 0;
  suiProgressBar1->setValue(file);
  if (ConvertingClips) {
    suiProgressBar->setValue(total);
    if (handleMovieThread && handleMovieThread->MuxBusy)
      if (const auto percent = handleMovieThread->MuxPosition())
        suiProgressBar2->setValue(ClampPercent(*percent));
  } else if (handleMovieThread) {
    const auto written = handleMovieThread->VobMegabytes();
    // Replaces the file percentage set above: after the clips this bar measures megabytes written
    // against TotalMB, and a missing reading shows as 100.
    suiProgressBar1->setValue(written ? AuthoringPercent(*written, TotalMB) : 100);
  }
}

// --- VOB-input mode -------------------------------------------------------

bool TKR_Video_DVD_Convert_Process_Form::EncodeMenuStill() {
  const MenuStepResult still =
      EncodeMainMenuStill(ResFolder(), s_WorkFolderPath, Label4->isChecked());
  if (!still.ok()) {
    if (!still.reason.isEmpty()) Log(still.reason);
    return false;
  }
  // Set before the message is posted, since OnMuxDone ignores a menu still that is not pending.
  // Posting lets Start return first and brings the still back through the same path as a finished
  // mux.
  menuStillPending_ = true;
  PostMessage(NewStep(), WM_MUX_DONE, MUX_DONE_RAN, MUX_DONE_MENU_STILL);
  return true;
}

void TKR_Video_DVD_Convert_Process_Form::BuildDVDDirectory() {
  if (!AddMenu) {
    // Nothing to build: the run ends rather than staying open.
    FinishProcess(false);
    return;
  }
  // Off until the menu description is found, so a missing one leaves it off.
  AddMenu = false;
  const QString menu = MainMenuDescriptionPath(ResFolder(), Label4->isChecked());
  if (!Exists(menu)) {
    const QString text = "Can not find menu information, skip menu creator.";
    MessageDlg(text, TMsgDlgType::mtInformation, mbOK);
    Log(text);
    FinishProcess(false);
    return;
  }
  AddMenu = true;
  Log("Create \"TitleSub.vob\" >>>");
  const auto name = FreeFolderName(s_WorkFolderPath, DefaultVolumeOf(::DiscType::Dvd),
                                   [](const QString& path) { return QFileInfo::exists(path); });
  // The empty fallback only lets the string be built: without a free name the test below fails
  // before WriteAuthorXml could be given the bare working folder.
  const QString destination = s_WorkFolderPath + name.value_or(QString());
  if (!name || !WriteAuthorXml(destination)) {
    Log("Can not write Author.xml.");
    FinishProcess(false);
    return;
  }
  handleMovieThread.StartNew(NewStep(), AuthorJob{menu, true, s_WorkFolderPath, destination});
  authoring_ = true;
  Log("Create DVD directory >>>");
}

bool TKR_Video_DVD_Convert_Process_Form::WriteAuthorXml(const QString& destination) {
  const QString path = AuthorXmlPath(ResFolder());
  // The old description goes first, so a failed write can't leave an earlier build's file to be
  // taken for this one.
  DeleteFile(path.toStdString());
  AuthorModel model;
  model.form = AuthorForm::VobInput;
  model.destination = destination;
  model.pal = Label4->isChecked();
  // The first clip alone decides the shape for the whole disc.
  model.wide = ClipAt(0) != nullptr && ClipAt(0)->AspectIndex == 2;
  model.menuLanguage = LanguageCode.value(MenuLanguage);
  model.mainMenuVob = MainMenuVobPath(s_WorkFolderPath);
  for (int k = 0; k < ClipCount; ++k)
    if (const TKR_MovieImage* clip = ClipAt(k)) model.titles.push_back({TitleFileOf(*clip)});
  if (!WriteCrlfTextFile(path, AuthorXmlLines(model))) return false;
  // The switch to the authoring display waits for a successful write. TotalMB then sums the clips'
  // source files: 700 and 300 MB give 1000 as the measure for AuthoringPercent.
  ConvertingClips = false;
  TotalMB = 0;
  for (int k = 0; k < ClipCount; ++k)
    if (const TKR_MovieImage* clip = ClipAt(k)) TotalMB += FileSizeMB(clip->FileName);
  return true;
}

QString TKR_Video_DVD_Convert_Process_Form::TitleFileOf(const TKR_MovieImage& clip) const {
  if (!VobInput) return TitleVobPath(ClipStem(s_WorkFolderPath, clip.OutputName));
  // The VOB file the user added, under its own name: on a file system that
  // tells letter cases apart "A.VOB" and "A.vob" are two files.
  if (clip.FileName.endsWith(".vob", Qt::CaseInsensitive)) return clip.FileName;
  return PathWithoutExtension(clip.FileName) + ".vob";
}

// --- helpers --------------------------------------------------------------

HWND TKR_Video_DVD_Convert_Process_Form::NewStep() {
  // Replacing the mailbox destroys the one of the step before, so one step at a time can report.
  // The run number is fixed when the step begins, not when its report arrives.
  mailbox_ = std::make_unique<StepMailbox>(
      runNumber_, [this](int run, TMessage& message) { StepReport(run, message); });
  return mailbox_->Handle();
}

void TKR_Video_DVD_Convert_Process_Form::StepReport(int run, TMessage& message) {
  // A report stamped with run 3 that arrives during run 4 is dropped, as is one that arrives when
  // no run is on.
  if (run == runNumber_ && running_) Dispatch(message);
}

// Gives null for an index outside the run's clips, and callers also have to expect null from the
// list itself.
TKR_MovieImage* TKR_Video_DVD_Convert_Process_Form::ClipAt(int index) const {
  return index >= 0 && index < ClipCount ? MyMovieImage[index] : nullptr;
}

// Takes the longer stream, so 61.5 seconds of sound over 60 of picture count as 61.5. The index is
// not checked here; a null clip counts as 0.
double TKR_Video_DVD_Convert_Process_Form::ClipLength(int index) const {
  const TKR_MovieImage* clip = MyMovieImage[index];
  return clip != nullptr ? std::max(clip->AudioLength, clip->VideoLength) : 0.0;
}

EncodeSetup TKR_Video_DVD_Convert_Process_Form::Setup() const {
  return {Disc(), Label4->isChecked(), suiComboBox_ConvertEngine->currentIndex(), s_WorkFolderPath};
}
