// The clip list's loading queue: the files the user adds are probed one at
// a time, each into the empty slot kept for it in MyMovieImage.
#include "clips/KR_VideoDVDSetupSourceClipsForm.h"
#include "core/Burnpubfunction.h"
#include "core/ClipListRules.h"
#include "core/KR_GraphGroupClass.h"
#include "core/KR_LoadFileThread.h"
#include "core/Kr_pubfunction.h"
#include "core/ProductInfo.h"

namespace {

// The QuickTime and Flash entries also take the files those families are
// found in today (.mp4 and .m4v, .flv), which the probe plays alike.
const char* const kAddFilter =
    "All Supported Video Media Format|*.avi;*.divx;*.div;*.mpeg;*.mpg;*.wmv;*.rm;*rmvb;*.dat;"
    "*.asf;*.mov;*.mp4;*.m4v;*.swf;*.flv"
    "|AVI (*.avi)|*.avi"
    "|Divx (*.divx,*.div)|*.divx;*.div"
    "|Mpeg (*.mpeg,*.mpg)|*.mpeg;*.mpg"
    "|WMV (*.wmv)|*.wmv"
    "|Real Player Format (*.rm,*rmvb)|*.rm;*rmvb"
    "|VCD Format (*.dat)|*.dat"
    "|ASF (*.asf)|*.asf"
    "|Quick Time Format (*.mov,*.mp4,*.m4v)|*.mov;*.mp4;*.m4v"
    "|Flash Format (*.swf,*.flv)|*.swf;*.flv";

}  // namespace

// One empty slot per chosen file is appended before any probe starts, so a file's slot is
// FirstNewIndex plus its place in ChosenFiles. With 4 clips in the list and 3 files chosen, the
// slots are 4, 5 and 6.
void TKR_Video_DVD_Setup_Source_Clips_Form::suiImageButton_AddClick() {
  if (loading_) return;
  OpenDialog.Filter = kAddFilter;
  if (!OpenDialog.Execute()) return;
  repaint();
  FailedFiles.clear();
  ChosenFiles = OpenDialog.Files;
  ChosenCount = static_cast<int>(ChosenFiles.size());
  StartedCount = 0;
  FirstNewIndex = MyMovieImage.Count();
  for (int i = 0; i < ChosenCount; ++i) MyMovieImage.AppendEmpty();
  suiProgressBar1->setValue(0);
  Panel_Progress->show();
  Panel_Progress->raise();
  // The whole window is switched off first and a few parts are switched on again after it; in the
  // reverse order this call would undo them. Exit stays usable so that the user can leave during a
  // load.
  EnableControlTree(false, this);
  for (QWidget* panel : {Panel_Progress, static_cast<QWidget*>(suiImagePanel_Info), Panel_Image})
    EnableControlTree(true, panel);
  suiTrackBar_Image->setEnabled(false);
  suiImageButton_Exit->setEnabled(true);
  for (QWidget* label : {Label11, Label12, Label14, Label_Clipname}) label->setEnabled(true);
  suiButton_LoadSubtitle->setEnabled(false);
  Loader.reset();
  loading_ = true;
  ++loadToken_;
  LoadNextFile();
  OpenDialog.FileName.clear();
}

// Both report handlers end here, which keeps the chain going with one probe at a time. The
// previous probe is destroyed first, so its clip must have been taken before this call.
void TKR_Video_DVD_Setup_Source_Clips_Form::LoadNextFile() {
  Loader.reset();
  ReapRetiredLoaders();
  if (StartedCount >= ChosenCount) {
    FinishLoading();
    return;
  }
  Loader = std::make_unique<TKR_LoadFile>(false, ChosenFiles[StartedCount],
                                          FirstNewIndex + StartedCount, loadToken_, Handle());
  ++StartedCount;
}

// The null test must stand before Loader->Index is read. A report counts only if both its token
// and its slot match the running probe.
bool TKR_Video_DVD_Setup_Source_Clips_Form::IsCurrentReport(const TMessage& message) const {
  return loading_ && Loader != nullptr && message.LParam == loadToken_ &&
         static_cast<int>(message.WParam) == Loader->Index;
}

// The slot stays empty here and goes away in SettleNewClips. StartedCount already includes this
// file, so the first of three files sets the bar to 33 and the last to 100.
void TKR_Video_DVD_Setup_Source_Clips_Form::HandleLoadFileFailed(TMessage& message) {
  const int position = static_cast<int>(message.WParam) - FirstNewIndex;
  if (position >= 0 && position < ChosenFiles.size()) FailedFiles << ChosenFiles[position];
  suiProgressBar1->setValue(ChosenCount > 0 ? StartedCount * 100 / ChosenCount : 0);
  LoadNextFile();
}

// Loader is used unchecked because Dispatch calls this only after IsCurrentReport. A probe that
// reports success but hands over no clip is counted as a failed file.
void TKR_Video_DVD_Setup_Source_Clips_Form::HandleLoadFileDone(TMessage& message) {
  std::unique_ptr<MovieClipData> data = Loader->TakeClip();
  if (data == nullptr) {
    HandleLoadFileFailed(message);
    return;
  }
  MyMovieImage.Set(static_cast<int>(message.WParam),
                   std::make_unique<TKR_MovieImage>(Panel_Image, std::move(*data)));
  suiProgressBar1->setValue(ChosenCount > 0 ? StartedCount * 100 / ChosenCount : 0);
  LoadNextFile();
}

// Compacting comes first because numbers and names depend on the final index. If slot 5 of 4, 5
// and 6 failed, the new clips end up at 4 and 5, and the loop from FirstNewIndex still meets both.
void TKR_Video_DVD_Setup_Source_Clips_Form::SettleNewClips() {
  MyMovieImage.Compact();
  RenumberClips();
  for (int i = FirstNewIndex; i < MyMovieImage.Count(); ++i) {
    TKR_MovieImage* clip = MyMovieImage[i];
    FitFrameToThumbnail(clip);
    AdoptClip(clip, i);
    clip->OutputName = MakeUniqueClipName(i);
  }
}

void TKR_Video_DVD_Setup_Source_Clips_Form::FinishLoading() {
  if (Loader != nullptr) return;
  loading_ = false;
  EnableControlTree(true, this);
  suiTrackBar_Image->setEnabled(true);
  Panel_Progress->hide();
  suiProgressBar1->setValue(0);
  // The names are copied so that the member can be emptied now, while the warning waits until the
  // list and the controls are settled.
  const QStringList failed = FailedFiles;
  FailedFiles.clear();
  SettleNewClips();
  if (!MyMovieImage.Empty()) SelectClip(MyMovieImage.Last());
  ScrollStripToEnd();
  CheckDiscSize(true);
  // EnableControlTree above also switched on the preview buttons, so they are set back here.
  SetPreviewButtonsEnabled(false);
  if (!failed.isEmpty())
    MessageDlg(CodecMessage(failed, CodecDownloadAddress()), TMsgDlgType::mtWarning, mbOK);
}

void TKR_Video_DVD_Setup_Source_Clips_Form::AbandonLoading() {
  if (!loading_) return;
  // Clearing the flag first makes IsCurrentReport refuse a report that is already queued.
  loading_ = false;
  if (Loader != nullptr) {
    // It ends without a report; it is joined once it has.
    Loader->RequestEnd();
    retiredLoaders_.push_back(std::move(Loader));
  }
  FailedFiles.clear();
  SettleNewClips();
  Panel_Progress->hide();
  suiProgressBar1->setValue(0);
  EnableControlTree(true, this);
  if (MyMovieImage.IndexOf(::OldMovieImage) < 0 && !MyMovieImage.Empty())
    CurrentClipIndex = MyMovieImage.Count() - 1;
}

// Probes that still run stay in the list and are looked at again on the next probe message or the
// next file started.
void TKR_Video_DVD_Setup_Source_Clips_Form::ReapRetiredLoaders() {
  std::erase_if(retiredLoaders_,
                [](const std::unique_ptr<TKR_LoadFile>& loader) { return loader->Finished(); });
}

void TKR_Video_DVD_Setup_Source_Clips_Form::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case WM_GRAPH_POSITION:
      HandleGraphPosition(message);
      return;
    case WM_LOADFILE_FAILED:
      if (IsOpen && IsCurrentReport(message)) HandleLoadFileFailed(message);
      ReapRetiredLoaders();
      return;
    // A clip without a snapshot is taken into the list just like a complete one.
    case WM_LOADFILE_NO_SNAPSHOT:
    case WM_LOADFILE_DONE:
      if (IsOpen && IsCurrentReport(message)) HandleLoadFileDone(message);
      ReapRetiredLoaders();
      return;
    default:
      TForm::Dispatch(message);
  }
}
