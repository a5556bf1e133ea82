// The disc builder's pipeline steps: the clip loop (encode, multiplex,
// subtitles), the menu stills and chapter menus, the DVD folder, the CD
// image, and the hand-over to the burning steps.
#include <QFile>
#include <QFileInfo>

#include "burn/VcdXml.h"
#include "core/Burnpubfunction.h"
#include "core/DiscFiles.h"
#include "core/Kr_pubfunction.h"
#include "pipeline/ClipEncoding.h"
#include "pipeline/DiscBuilderRules.h"
#include "pipeline/HandleMovieThread.h"
#include "pipeline/KR_VideoDVDDiscBuilderForm.h"
#include "pipeline/MenuStills.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/WholeFile.h"

namespace {

// Counts a step that lets the window's events run in its middle, so that no
// new run starts before it has returned.
class StepOnGuiThread {
 public:
  // The counter is held by reference, so it must outlive the guard. Lowering it in the destructor
  // covers each early return of the step as well as its normal end.
  explicit StepOnGuiThread(int& count) : count_(count) { ++count_; }
  ~StepOnGuiThread() { --count_; }
  StepOnGuiThread(const StepOnGuiThread&) = delete;
  StepOnGuiThread& operator=(const StepOnGuiThread&) = delete;

 private:
  int& count_;
};

// The clip's DVD title in the working folder.
QString TitleVobOf(const TKR_MovieImage& clip) {
  return TitleVobPath(ClipStem(s_WorkFolderPath, clip.OutputName));
}

// Gives a start and a length, not a start and an end: a range of 10 to 25 becomes {10, 15}. A
// range of 0 to 0 stands for the whole clip, whose length is the longer of its two streams, so
// audio 61 and video 60 give {0, 61}.
TitleSpan SpanOf(const MovieClipData& clip) {
  const EncoderRange range = ClipRange(clip);
  if (range.Start == 0 && range.End == 0)
    return {0.0, std::max(clip.AudioLength, clip.VideoLength)};
  return {range.Start, range.End - range.Start};
}

}  // namespace

// Head of the clip loop. It starts one encode and returns; OnEncoderDone, OnMuxDone and
// OnSubtitleDone carry the clip on, and whichever step finishes it raises ClipIndex before calling
// here again. Once ClipIndex reaches ClipCount, control passes to the disc steps.
void TKR_Video_DVD_Disc_Builder_Form::ConvertNextClip() {
  if (!RunOn()) return;
  // While the state is Step, the completion handlers drop whatever message reaches them, so a late
  // one cannot drive the loop a second time.
  awaiting_ = Awaiting::Step;
  if (ClipIndex >= ClipCount) {
    Label_FileName->clear();
    suiProgressBar1->setValue(0);
    suiProgressBar2->setValue(0);
    Muxing = false;
    Timer->SetEnabled(true);
    // WriteVCDXml ends the run itself when it fails, while EncodeMenuStill leaves that to this
    // caller by returning false. RunOn is asked again because the user may have stopped the run
    // between chapter pages, and a run that is over must not be finished twice.
    if (IsCd(Disc()))
      WriteVCDXml();
    else if (!EncodeMenuStill() && RunOn())
      FinishProcess(false);
    return;
  }
  const TKR_MovieImage* clip = MyMovieImage[ClipIndex];
  const EncodeSetup setup{Disc(), Pal(), suiComboBox_ConvertEngine->currentIndex(),
                          s_WorkFolderPath};
  // The null test has to come first, since the set-up takes the clip by dereferencing it.
  if (clip == nullptr ||
      !SetUpClipEncoder(*Encoder, Handle(), *clip, setup, EncoderParams, EncoderAdvSettings)) {
    Log("The paths of clip " + QString::number(ClipIndex + 1) + " are too long for the encoder.");
    FinishProcess(false);
    return;
  }
  Encoding = true;
  SetClipRange(*Encoder, *clip);
  Log("Convert " + clip->ClipName + " >>> " + clip->OutputName);
  Label_FileName->setText("Source File : " + clip->ClipName +
                          " --> Destination File : " + clip->OutputName);
  Muxing = false;
  Timer->SetEnabled(true);
  // Set before Run, because OnEncoderDone accepts its message only in this state and with Encoding
  // true.
  awaiting_ = Awaiting::Encoder;
  Encoder->Run();
}

// Takes one completion per encode: the first message moves the state on, so a repeated one is
// dropped at the test. Any result other than a whole or a range encode ends the entire run, not
// just this clip.
void TKR_Video_DVD_Disc_Builder_Form::OnEncoderDone(TMessage& message) {
  if (awaiting_ != Awaiting::Encoder || !Encoding) return;
  awaiting_ = Awaiting::Step;
  Encoding = false;
  Timer->SetEnabled(false);
  if (message.LParam == ENCODER_DONE_WHOLE || message.LParam == ENCODER_DONE_RANGE) {
    MuxCurrentClip();
    return;
  }
  Log("Can not convert " + MyMovieImage[ClipIndex]->ClipName + ".");
  FinishProcess(false);
}

// Hands the clip's encoded video and audio to the worker, whose answer arrives in OnMuxDone. If
// either stream is missing, the clip is passed over and the loop goes on.
void TKR_Video_DVD_Disc_Builder_Form::MuxCurrentClip() {
  const TKR_MovieImage& clip = *MyMovieImage[ClipIndex];
  Muxing = true;
  // Adds the clip's full length, the longer of its streams, even when only a range was encoded. It
  // is added before the files are checked, so a skipped clip counts as done too.
  DoneLength += std::max(clip.AudioLength, clip.VideoLength);
  const ClipFiles files = ClipFileNames(s_WorkFolderPath, clip.OutputName, Disc());
  if (!FileExists(files.Video.toStdString()) || !FileExists(files.Audio.toStdString())) {
    Log("Mux current file wrong, skip it...");
    ++ClipIndex;
    ConvertNextClip();
    return;
  }
  Log("Mux " + clip.ClipName + " >>>");
  Timer->SetEnabled(true);
  awaiting_ = Awaiting::Mux;
  handleMovieThread.StartNew(Handle(), MuxJob{Disc(), files.Output, files.Video, files.Audio});
}

// Serves two messages: the worker's answer for a clip, and the one EncodeMenuStill posts once the
// stills are encoded. LParam tells them apart and decides which state must be waiting, so neither
// can be taken for the other.
void TKR_Video_DVD_Disc_Builder_Form::OnMuxDone(TMessage& message) {
  const bool menuStill = message.LParam == MUX_DONE_MENU_STILL;
  if (awaiting_ != (menuStill ? Awaiting::MenuStill : Awaiting::Mux)) return;
  awaiting_ = Awaiting::Step;
  // Copied out before EndHeld, because the text belongs to the worker that EndHeld finishes with.
  const QString reason = handleMovieThread ? handleMovieThread->FailureReason() : QString();
  handleMovieThread.EndHeld();
  Timer->SetEnabled(false);
  suiProgressBar2->setValue(0);
  if (menuStill) {
    Timer->SetEnabled(true);
    Encoding = false;
    if (!MyDVDChapter.empty() && !MuxChapterMenus()) {
      // MuxChapterMenus also returns false when the user stopped the run between pages; that run
      // has already ended.
      if (RunOn()) FinishProcess(false);
      return;
    }
    // MuxChapterMenus leaves the index at the number of pages, so it is set back to the first one.
    ChapterIndex = 0;
    if (!BuildDVDDirectory() && RunOn()) FinishProcess(false);
    return;
  }
  const TKR_MovieImage& clip = *MyMovieImage[ClipIndex];
  const ClipFiles files = ClipFileNames(s_WorkFolderPath, clip.OutputName, Disc());
  // A failed multiplex is only logged and the loop moves to the next clip. The missing file is met
  // later, when SaveAuthorModel or WriteVCDXml checks the list of clip files and ends the run.
  if (message.WParam == MUX_DONE_NOT_RUN) {
    Log("Loading vedivud.dll wrong.");
    if (message.LParam == MUX_ARGC_DVD) Log("Can not mux " + clip.ClipName + "!");
  } else if (!NonEmptyFile(files.Output)) {
    Log("Can not mux " + clip.ClipName + ": " + (reason.isEmpty() ? "no output." : reason));
  } else if (!clip.SubtitleFile.isEmpty() && IsDvd(Disc())) {
    // Subtitles are DVD subpictures; SVCD and VCD clips keep their file.
    Timer->SetEnabled(true);
    // Returns without raising ClipIndex, since MuxSubtitle or OnSubtitleDone does that; raising it
    // here as well would skip a clip.
    MuxSubtitle(ClipIndex);
    return;
  }
  ++ClipIndex;
  ConvertNextClip();
}

// Prepares the subtitle job and starts its thread. A missing subtitle file costs only the
// subtitles: the clip stays as multiplexed and the loop goes on. A failed preparation ends the
// run.
void TKR_Video_DVD_Disc_Builder_Form::MuxSubtitle(int index) {
  const TKR_MovieImage& clip = *MyMovieImage[index];
  const SubtitleFiles files = SubtitleFileNames(
      ResFolder(), ClipStem(s_WorkFolderPath, clip.OutputName), clip.SubtitleFile);
  // A language without an entry in the character set table is read as ISO-8859-1.
  const SubtitleDescription description{
      QString(), CharacterSet.value(clip.SubtitleLanguage, "ISO-8859-1"), clip.SubtitleFontSize,
      SubtitleFontFile(LanguageIniPath(), clip.SubtitleLanguage), Pal()};
  QString reason;
  switch (PrepareSubtitleJob(files, clip.SubtitleFile, description, &reason)) {
    case SubtitlePrep::SubtitleMissing:
      MessageDlg("Can not find Subtitle file, progress is skiped.", TMsgDlgType::mtWarning, mbOK);
      ++ClipIndex;
      ConvertNextClip();
      return;
    case SubtitlePrep::Failed:
      Log(reason);
      FinishProcess(false);
      return;
    case SubtitlePrep::Ready:
      break;
  }
  Log("Add subtitle to " + clip.ClipName + " >>>");
  // The run number travels with the job, so that OnSubtitleDone can refuse a message belonging to
  // an earlier run.
  SpumuxThread = std::make_unique<TKR_SpumuxThread>(Handle(), files.description, files.input,
                                                    files.output, run_);
  awaiting_ = Awaiting::Subtitle;
  SpumuxThread->Resume();
}

// Swaps the subtitled file in for the clip's file. The old file is removed first because
// QFile::rename does not overwrite an existing one, and the short-circuit order means nothing is
// removed unless the job succeeded and its output is not empty.
void TKR_Video_DVD_Disc_Builder_Form::OnSubtitleDone(TMessage& message) {
  if (awaiting_ != Awaiting::Subtitle || !SpumuxThread ||
      message.WParam != static_cast<WPARAM>(run_))
    return;
  awaiting_ = Awaiting::Step;
  Timer->SetEnabled(false);
  // The message can arrive while the thread is still finishing, so its results are read only after
  // the wait.
  SpumuxThread->WaitFor();
  // Moving the job out empties SpumuxThread before the next clip may need it, and frees the job on
  // every return below.
  const std::unique_ptr<TKR_SpumuxThread> job = std::move(SpumuxThread);
  const QString& name = MyMovieImage[ClipIndex]->ClipName;
  // The subtitled file takes the clip file's place only once it is whole.
  if (!job->Succeeded() || !NonEmptyFile(job->OutputFile) || !QFile::remove(job->InputFile) ||
      !QFile::rename(job->OutputFile, job->InputFile)) {
    Log("Can not add subtitle to " + name + ": " + job->FailureReason());
    FinishProcess(false);
    return;
  }
  // SaveAuthorModel reads this flag with at(), so the clip's entry must already exist.
  subtitled_[static_cast<std::size_t>(ClipIndex)] = true;
  ++ClipIndex;
  suiProgressBar2->setValue(0);
  ConvertNextClip();
}

// True means the run is taken care of, even if building the DVD folder failed, because that case
// is finished here. False leaves it to the caller to end the run.
bool TKR_Video_DVD_Disc_Builder_Form::EncodeMenuStill() {
  if (!AddMenu) {
    if (!BuildDVDDirectory() && RunOn()) FinishProcess(false);
    return true;
  }
  const MenuStepResult still = EncodeMainMenuStill(ResFolder(), s_WorkFolderPath, Pal());
  if (!still.ok()) {
    Log(still.reason);
    return false;
  }
  if (!MyDVDChapter.empty()) {
    ChapterIndex = 0;
    if (!EncodeChapterStills()) return false;
  }
  awaiting_ = Awaiting::MenuStill;
  // Posted rather than called, so this step returns first and the chapter menus are built from the
  // message loop, in OnMuxDone.
  PostMessage(Handle(), WM_MUX_DONE, MUX_DONE_RAN, MUX_DONE_MENU_STILL);
  return true;
}

bool TKR_Video_DVD_Disc_Builder_Form::EncodeChapterStills() {
  const int pages = static_cast<int>(MyDVDChapter.size());
  if (ChapterIndex >= pages) return false;
  // Between pages the window's events run, so Stop and Close work.
  const StepOnGuiThread busy(guiSteps_);
  const MenuStepResult result =
      ::EncodeChapterStills(ResFolder(), s_WorkFolderPath, Pal(), pages, [this] {
        ProcessMessages();
        return RunOn();
      });
  // An empty reason marks a stop asked for by the callback, which is no error to log. The result
  // is still false.
  if (!result.ok() && !result.reason.isEmpty()) Log(result.reason);
  return result.ok();
}

bool TKR_Video_DVD_Disc_Builder_Form::MuxChapterMenus() {
  const int pages = static_cast<int>(MyDVDChapter.size());
  if (ChapterIndex >= pages) return true;
  handleMovieThread.EndHeld();
  const StepOnGuiThread busy(guiSteps_);
  // The page is chosen by ChapterIndex, not n, so the index must be 0 on entry, as EncodeMenuStill
  // leaves it. With 3 pages it runs 0, 1, 2 and ends at 3; starting at 1 would fail on the third
  // turn.
  for (int n = 0; n < pages; ++n) {
    ProcessMessages();
    if (!RunOn() || !MuxChapterMenu()) return false;
    ++ChapterIndex;
  }
  return true;
}

bool TKR_Video_DVD_Disc_Builder_Form::MuxChapterMenu() {
  if (ChapterIndex >= static_cast<int>(MyDVDChapter.size())) return false;
  const MenuStepResult result =
      ::MuxChapterMenu(ResFolder(), s_WorkFolderPath, Pal(), ChapterIndex);
  switch (result.kind) {
    case MenuStepResult::Ok:
      return true;
    case MenuStepResult::MissingDescription:
      MessageDlg("Can not find chapter information, skip chapter creator.",
                 TMsgDlgType::mtInformation, mbOK);
      return false;
    case MenuStepResult::MissingEntry:
      MessageDlg("Can't GetProaddress", TMsgDlgType::mtError, mbOK);
      return false;
    case MenuStepResult::Failed:
      Log(result.reason);
      return false;
  }
  return false;
}

// False means nothing was handed to the worker and the caller must end the run. The author XML has
// to be written first, since that step also sets the destination_ the worker is given.
bool TKR_Video_DVD_Disc_Builder_Form::BuildDVDDirectory() {
  awaiting_ = Awaiting::Step;
  QString menuXml;
  if (AddMenu) {
    menuXml = MainMenuDescriptionPath(ResFolder(), Pal());
    if (!QFileInfo(menuXml).isFile()) {
      MessageDlg("Can not find menu information, skip menu creator.", TMsgDlgType::mtInformation,
                 mbOK);
      return false;
    }
    RemoveStaleFile(MainMenuVobPath(s_WorkFolderPath));
    Log("Create \"TitleSub.vob\" >>>");
    if (!(MyDVDChapter.empty() ? WriteAuthorXml() : WriteChapterAuthorXml())) return false;
  } else if (!WriteAuthorXml()) {
    return false;
  }
  HandOverToAuthoring(menuXml);
  Log("Create DVD directory >>>");
  return true;
}

void TKR_Video_DVD_Disc_Builder_Form::HandOverToAuthoring(const QString& menuXml) {
  handleMovieThread.EndHeld();
  Timer->SetEnabled(true);
  awaiting_ = Awaiting::Author;
  handleMovieThread.StartNew(
      Handle(), AuthorJob{menuXml, !menuXml.isEmpty(), s_WorkFolderPath, destination_});
}

bool TKR_Video_DVD_Disc_Builder_Form::WriteAuthorXml() {
  return SaveAuthorModel(AddMenu ? AuthorForm::MainMenu : AuthorForm::NoMenu);
}

bool TKR_Video_DVD_Disc_Builder_Form::WriteChapterAuthorXml() {
  return SaveAuthorModel(AuthorForm::ChapterMenus);
}

// The DVD folder of the run: the volume name in the working folder, made
// unique; the volume box follows, since the burn looks for the folder by it.
QString TKR_Video_DVD_Disc_Builder_Form::Destination() {
  const auto exists = [](const QString& path) { return QFileInfo::exists(path); };
  const QString volume = suiEdit_VolumeName->text();
  // When no free name is found, the typed name is kept.
  suiEdit_VolumeName->setText(FreeFolderName(s_WorkFolderPath, volume, exists).value_or(volume));
  // Joined without a separator, so the working folder path must end in one.
  return s_WorkFolderPath + suiEdit_VolumeName->text();
}

bool TKR_Video_DVD_Disc_Builder_Form::SaveAuthorModel(AuthorForm form) {
  const QString xml = AuthorXmlPath(ResFolder());
  RemoveStaleFile(xml);
  // Called once per run and kept, because it may change the volume box. The worker and
  // OnAuthorDone must use the same folder the XML names.
  destination_ = Destination();
  AuthorRun run{form,
                destination_,
                Pal(),
                LanguageCode.value(MenuLanguage, "EN"),
                s_WorkFolderPath,
                ProgramFolderPath() + (Pal() ? "MainSubP.vob" : "MainSubN.vob"),
                {}};
  for (int k = 0; k < ClipCount; ++k) {
    const TKR_MovieImage& clip = *MyMovieImage[k];
    const auto page = static_cast<std::size_t>(k);
    // Clip and chapter page share the index k. With 3 clips and 2 pages, the third clip gets an
    // empty list of chapter times.
    run.clips.push_back(
        {TitleVobOf(clip), subtitled_.at(page), LanguageCode.value(clip.SubtitleLanguage, "EN"),
         clip.AspectIndex == 2, SpanOf(clip),
         page < MyDVDChapter.size() ? MyDVDChapter[page].Times : std::vector<double>{}});
  }
  if (form == AuthorForm::ChapterMenus && !QFileInfo(run.firstPlay).isFile()) {
    MessageDlg("Can not find \"" + run.firstPlay + "\".", TMsgDlgType::mtError, mbOK);
    return false;
  }
  const AuthorModel model = DiscAuthorModel(run);
  if (!WriteCrlfTextFile(xml, AuthorXmlLines(model))) {
    Log("Can not write " + xml + ".");
    return false;
  }
  ConvertingClips = false;
  // Cleared before the check, so a run that ends on missing titles leaves no total from an earlier
  // one.
  TotalMB = 0;
  const TitleFilesCheck check = CheckTitleFiles(model);
  if (!check.missing.isEmpty()) {
    MessageDlg("Can not find \n" + check.missing + ". \nProcess is terminated!",
               TMsgDlgType::mtError, mbOK);
    return false;
  }
  TotalMB = check.totalMB;
  return true;
}

void TKR_Video_DVD_Disc_Builder_Form::WriteVCDXml() {
  awaiting_ = Awaiting::Step;
  QStringList mpegFiles;
  for (int k = 0; k < ClipCount; ++k)
    mpegFiles << ClipFileNames(s_WorkFolderPath, MyMovieImage[k]->OutputName, Disc()).Output;
  const QString xml = AuthorXmlPath(ResFolder());
  if (!SaveVideoCdXml(xml, {Disc(), VcdVolumeId(suiEdit_VolumeName->text()), mpegFiles})) {
    Log("Can not write " + xml + ".");
    FinishProcess(false);
    return;
  }
  ConvertingClips = false;
  // The result is an index, so 0 is a real find (the first clip) and only a negative value means
  // that all files are there.
  if (const int missing = FirstMissingFile(mpegFiles); missing >= 0) {
    MessageDlg(MissingMpegText(mpegFiles[missing]), TMsgDlgType::mtError, mbOK);
    FinishProcess(false);
    return;
  }
  MakeDiscImage();
}

void TKR_Video_DVD_Disc_Builder_Form::MakeDiscImage() {
  const QString volumeId = VcdVolumeId(suiEdit_VolumeName->text());
  // These are references to the burner's own fields: assigning them tells the burner which image
  // to use, and ImageBuilt reads them back.
  QString& cue = CueBurnerDoburn->CueFileName;
  QString& bin = CueBurnerDoburn->BinFileName;
  cue = ImageCuePath(s_WorkFolderPath, volumeId);
  bin = ImageBinPath(s_WorkFolderPath, volumeId);
  // ImageBuilt judges success by the files alone, so an image left from an earlier run would pass
  // for this one.
  RemoveStaleFile(cue);
  RemoveStaleFile(bin);
  Log("Generating Disc Image File...");
  // Copied by value into the callback, which can then be compared with run_ when it fires; reading
  // run_ there would always match.
  const int run = run_;
  awaiting_ = Awaiting::Image;
  const VcdImageStep::Result result = imageStep_.Begin(Handle(), AuthorXmlPath(ResFolder()), cue,
                                                       bin, [this, run] { ImageBuilt(run); });
  if (result != VcdImageStep::Result::Started) {
    Log(VcdImageStep::FailureText(result));
    FinishProcess(false);
  }
}

void TKR_Video_DVD_Disc_Builder_Form::ImageBuilt(int run) {
  if (run != run_ || awaiting_ != Awaiting::Image) return;
  awaiting_ = Awaiting::Step;
  const QString& cue = CueBurnerDoburn->CueFileName;
  if (!NonEmptyFile(cue) || !NonEmptyFile(CueBurnerDoburn->BinFileName)) {
    const QString reason = imageStep_.LastFailure();
    Log("Can not build the disc image " + cue + ": " +
        (reason.isEmpty() ? "vcdxbuild wrote no image." : reason));
    FinishProcess(false);
    return;
  }
  BurnDiscImage();
}

void TKR_Video_DVD_Disc_Builder_Form::OnAuthorDone(TMessage& message) {
  if (awaiting_ != Awaiting::Author) return;
  awaiting_ = Awaiting::Step;
  const QString reason = handleMovieThread ? handleMovieThread->FailureReason() : QString();
  handleMovieThread.EndHeld();
  // Both are required: the worker's report of success and the index file actually on disk.
  if (message.WParam != AUTHOR_DONE_BUILT ||
      !FileExists((destination_ + "/VIDEO_TS/VIDEO_TS.IFO").toStdString())) {
    Log("Can not build the DVD folder " + destination_ + ": " +
        (reason.isEmpty() ? "dvdauthor wrote no VIDEO_TS." : reason));
    FinishProcess(false);
    return;
  }
  // The folder is there: the titles and menus it was built from go.
  for (int i = 0; i < ClipCount; ++i) {
    // The results are ignored, since a file that never existed, such as the menu of a clip without
    // chapters, just makes remove return false.
    QFile::remove(TitleVobOf(*MyMovieImage[i]));
    QFile::remove(ChapterMenuPath(s_WorkFolderPath, i));
  }
  QFile::remove(MainMenuVobPath(s_WorkFolderPath));
  QFile::remove(MainMenuStillPath(s_WorkFolderPath));
  Label_CurrentFame->setText(SecondsToTimeText(ClampToInt(TotalLength)));
  suiProgressBar1->setValue(0);
  suiProgressBar2->setValue(0);
  Converting = false;
  StartDVDBurn();
}
