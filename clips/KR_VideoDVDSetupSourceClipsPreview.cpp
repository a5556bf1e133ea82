// The clip list's preview panel: plays the selected clip, moves through it
// with the track bar, takes the position as the clip's begin or end point,
// and saves the current frame as a bitmap file.
#include <QPainter>

#include "clips/KR_VideoDVDSetupSourceClipsForm.h"
#include "core/Burnpubfunction.h"
#include "core/ClipListRules.h"
#include "core/KR_GraphGroupClass.h"
#include "core/Kr_pubfunction.h"
#include "core/PreviewGraph.h"
#include "platform/vcl/ControlHandle.h"
#include "platform/win32/FileSystem.h"

namespace {

// A null clip counts as not seekable, so callers can pass the selection without testing it.
bool Seekable(const TKR_MovieImage* clip) { return clip != nullptr && clip->Seekable; }

}  // namespace

void TKR_Video_DVD_Setup_Source_Clips_Form::suiImageButton_PreviewClick() {
  StartPreview(::OldMovieImage);
}

// The file is checked before the old graph is freed, so a missing file leaves a running preview
// alone. Placement and the seek controls go by OldMovieImage, so clip is expected to be the
// selected one.
void TKR_Video_DVD_Setup_Source_Clips_Form::StartPreview(TKR_MovieImage* clip) {
  if (clip == nullptr || !FileExists(clip->FileName.toStdString())) return;
  FreePreviewGraph();
  repaint();
  PreviewLength = clip->TotalLength;
  NewPreviewGraph();
  GRAPH->BuildGraph();
  GRAPH->OpenFile(clip->WideFileName);
  Image_Logo->hide();
  PlacePreviewWindow();
  GRAPH->Run();
  StartPositionPolling();
  const bool seekable = Seekable(::OldMovieImage);
  suiImageButton_SetBegin->setEnabled(seekable);
  suiImageButton_SetEnd->setEnabled(seekable);
  suiTrackBar->setEnabled(seekable);
  // A clip with sound only has no picture to save: its snapshot button stays
  // off rather than open a save dialog that can write nothing.
  suiImageButton_SavePic->setEnabled(PreviewGivesPictures());
}

// Without a selected clip the picture size passed on is 0 by 0.
void TKR_Video_DVD_Setup_Source_Clips_Form::PlacePreviewWindow() {
  if (GRAPH == nullptr) return;
  const TKR_MovieImage* clip = ::OldMovieImage;
  const QRect place = PreviewRect(clip ? clip->VideoWidth : 0, clip ? clip->VideoHeight : 0);
  GRAPH->SetVideoWindow(ControlHandle(Panel_Preview), place.x(), place.y(), place.width(),
                        place.height());
}

QRect TKR_Video_DVD_Setup_Source_Clips_Form::PreviewRect(int width, int height) const {
  return PreviewRectFor(width, height, Panel_Preview->size(), suiCheckBox->isChecked());
}

// The notify window is set only once the position thread has started. StartPreview ignores the
// result, so playback goes on even if polling fails.
long TKR_Video_DVD_Setup_Source_Clips_Form::StartPositionPolling() {
  if (GRAPH == nullptr) return E_POINTER;
  if (GRAPH->StartPositionThread() != 0) return E_FAIL;
  GRAPH->SetNotifyWindow(Handle(), WM_GRAPH_NOTIFY, 0);
  return 0;
}

void TKR_Video_DVD_Setup_Source_Clips_Form::suiImageButton_StopClick() {
  if (GRAPH == nullptr) return;
  FreePreviewGraph();
  Image_Logo->show();
  suiTrackBar->setValue(0);
  SetPreviewButtonsEnabled(false);
}

// Position messages can still arrive after the preview or the window has closed; the first test
// drops them.
void TKR_Video_DVD_Setup_Source_Clips_Form::HandleGraphPosition(TMessage& message) {
  if (!IsOpen || GRAPH == nullptr) return;
  switch (message.WParam) {
    case 0:  // running
      PreviewPosition = GRAPH->Position;
      PreviewPercent = GRAPH->Percent;
      update();
      if (PreviewPercent > 99) suiImageButton_StopClick();
      if (suiTrackBar->value() != PreviewPercent) suiTrackBar->setValue(PreviewPercent);
      break;
    case 1:  // paused
      PreviewPercent = GRAPH->Percent;
      update();
      break;
    default:  // stopped
      PreviewPercent = 0;
      suiTrackBar->setValue(0);
  }
}

// Pausing keeps the thumb under the user's hand: the paused case of HandleGraphPosition leaves the
// track bar alone, while the running case would move it.
void TKR_Video_DVD_Setup_Source_Clips_Form::suiTrackBarMouseDown() {
  if (GRAPH != nullptr && GRAPH->State != 2 && Seekable(::OldMovieImage)) GRAPH->Pause();
}

void TKR_Video_DVD_Setup_Source_Clips_Form::suiTrackBarMouseUp() {
  if (GRAPH == nullptr || GRAPH->State == 2 || !Seekable(::OldMovieImage)) return;
  // The track bar holds a percentage: value 25 in a clip of 200 seconds gives 50 seconds, which
  // the next line scales to the graph's units.
  const double seconds = suiTrackBar->value() * PreviewLength * 0.01;
  GRAPH->Seek(ClampToInt64(kUnitsPerSecond * seconds));
  GRAPH->Run();
}

// Both point buttons share this handler, and any sender other than Set Begin sets the end. The
// point is the last polled position, not the track bar's value. The labels are read back from the
// clip, so they stay right when the user declines.
void TKR_Video_DVD_Setup_Source_Clips_Form::suiImageButton_SetBeginClick(QObject* sender) {
  TKR_MovieImage* clip = ::OldMovieImage;
  if (GRAPH == nullptr || !Seekable(clip)) return;
  if (sender == suiImageButton_SetBegin)
    SetBeginPoint(clip, PreviewPosition);
  else
    SetEndPoint(clip, PreviewPosition);
  Label9->setText("Start Point : " + SecondsToFrameTimeText(clip->StartTime));
  Label10->setText("End Point : " + SecondsToFrameTimeText(clip->EndTime));
  DrawRangeOnTrackBar(clip);
}

namespace {

bool Confirmed(const QString& question) {
  return MessageDlg(question, TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes;
}

}  // namespace

// Keeps StartTime at or before EndTime. With the end at 40 and the position at 55, Yes puts the
// start at 40, not 55, which leaves an empty range; any other answer changes nothing.
void TKR_Video_DVD_Setup_Source_Clips_Form::SetBeginPoint(TKR_MovieImage* clip, double seconds) {
  if (seconds <= clip->EndTime) {
    clip->StartTime = seconds;
  } else if (Confirmed("Set Begin wrong, and there will be an unknowable error!\n"
                       "Do you want to continue anyway?")) {
    clip->StartTime = clip->EndTime;
  }
}

// The mirror case: with the start at 30 and the position at 12, Yes moves the end to 30.
void TKR_Video_DVD_Setup_Source_Clips_Form::SetEndPoint(TKR_MovieImage* clip, double seconds) {
  if (seconds >= clip->StartTime) {
    clip->EndTime = seconds;
  } else if (Confirmed("Set End wrong, and there will be an unknowable error!\n"
                       "Do you want to continue anyway?")) {
    clip->EndTime = clip->StartTime;
  }
}

// Paints straight into the groove picture, which keeps its content between calls. The grey line
// therefore goes first, to wipe the former range; with a null clip it is all that is drawn.
void TKR_Video_DVD_Setup_Source_Clips_Form::DrawRangeOnTrackBar(TKR_MovieImage* clip) {
  QImage& groove = suiTrackBar->GroovePicture();
  const int width = suiTrackBar->width();
  QPainter painter(&groove);
  painter.setPen(QPen(QColor(128, 128, 128), 2, Qt::SolidLine, Qt::FlatCap));
  painter.drawLine(1, 1, width - 1, 1);
  if (clip != nullptr) {
    const auto [from, to] = RangeLineSpan(clip->StartTime, clip->EndTime, clip->TotalLength, width);
    if (from <= to) {
      painter.setPen(QPen(Qt::blue, 2, Qt::SolidLine, Qt::FlatCap));
      painter.drawLine(from, 1, to, 1);
    }
  }
  // The painter has to let go of the image before the track bar repaints from it.
  painter.end();
  suiTrackBar->update();
}

void TKR_Video_DVD_Setup_Source_Clips_Form::suiImageButton_SavePicClick() {
  if (GRAPH == nullptr) {
    Beep();
    MessageDlg("Please preview a video clip to snapshoot!", TMsgDlgType::mtInformation, mbOK);
    return;
  }
  // Pausing holds the picture while the dialog is open, so the frame saved is the one the user
  // stopped at.
  GRAPH->Pause();
  SaveDialog.Filter = "Bitmap File(*.bmp)|*.bmp";
  const bool chosen = SaveDialog.Execute();
  // Messages are still handled while the dialog is open, so the preview may have ended in the
  // meantime and the graph is tested again.
  if (GRAPH == nullptr) return;
  if (chosen) {
    const QString path = SnapshotSaveName(SaveDialog.FileName);
    SaveDialog.FileName.clear();
    // A frame that cannot be saved leaves no file, as the graph reports.
    GRAPH->SaveFrameAsBitmap(path);
  }
  // Playback resumes whether the user saved or cancelled.
  GRAPH->Run();
}
