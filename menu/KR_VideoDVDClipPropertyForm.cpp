/*
 * Shows a clip paused in a small preview and turns the track bar into a chosen time, with optional
 * font and caption controls beside it. OpenPreview replaces the shared GRAPH, then
 * StartPausedAtBegin brings it to a still frame. After that suiTrackBarMouseUp moves the frame and
 * updates ChosenTime, while Dispatch makes the bar follow the position the graph reports. The
 * graph outlives the user's choice, so ClosePreview has to end the preview; the destructor does it
 * if the caller has not.
 */
#include "menu/KR_VideoDVDClipPropertyForm.h"

#include "core/Burnpubfunction.h"
#include "core/KR_GraphGroupClass.h"
#include "core/PreviewGraph.h"
#include "platform/skin/FormControls.h"
#include "platform/vcl/ControlHandle.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Numeric.h"

TKR_Video_DVD_Clip_Property_Form* KR_Video_DVD_Clip_Property_Form = nullptr;

namespace {

constexpr int kWidth = 462;
constexpr int kHeight = 331;

bool Failed(HRESULT result) { return result < 0; }

}  // namespace

TKR_Video_DVD_Clip_Property_Form::TKR_Video_DVD_Clip_Property_Form(QWidget* owner) : TForm(owner) {
  setObjectName("KR_Video_DVD_Clip_Property_Form");
  setWindowTitle("Clip Property");
  SetClientSize(kWidth, kHeight);
  CreateControls();
}

TKR_Video_DVD_Clip_Property_Form::~TKR_Video_DVD_Clip_Property_Form() {
  // GRAPH is shared, so it is released here only while this dialog still counts its preview as
  // open.
  if (PreviewOpen) ClosePreview();
}

void TKR_Video_DVD_Clip_Property_Form::CreateControls() {
  suiSkinForm1 = new TsuiSkinForm(this, "ClipPropertyForm.png");
  suiSkinForm1->SetCaption("Clip Property");
  Panel_Preview = Placed(new QWidget(this), "Panel_Preview", QRect(40, 60, 201, 151));
  Panel_Preview->setAttribute(Qt::WA_StyledBackground);
  Panel_Preview->setStyleSheet("#Panel_Preview { background: black; }");
  suiTrackBar = Placed(new TsuiGrooveTrackBar(this), "suiTrackBar", QRect(40, 213, 201, 20));
  // The bar works in percent of TotalLength, the same scale as GRAPH->Percent.
  suiTrackBar->setRange(0, 100);
  suiTrackBar->setTickPosition(QSlider::NoTicks);
  // Seeking hangs on the mouse release and not on valueChanged, which setValue in Dispatch would
  // raise as well.
  suiTrackBar->OnMouseUp = [this] { suiTrackBarMouseUp(); };
  Label2 = MakeLabel(this, "Label2", "Redefine chapter start :", QRect(127, 40, 0, 0));

  Bevel1 = Placed(new QFrame(this), "Bevel1", QRect(256, 52, 2, 190));
  Bevel1->setFrameShape(QFrame::VLine);
  Bevel1->setFrameShadow(QFrame::Sunken);
  Label1 = MakeLabel(this, "Label1", "Font :", QRect(272, 60, 0, 0));
  suiFontComboBox = Placed(new TsuiFontComboBox(this), "suiFontComboBox", QRect(272, 78, 170, 22));
  Label5 = MakeLabel(this, "Label5", "Size :", QRect(272, 110, 0, 0));
  suiFontSizeComboBox =
      Placed(new TsuiFontSizeComboBox(this), "suiFontSizeComboBox", QRect(272, 128, 70, 22));
  Label6 = MakeLabel(this, "Label6", "Color :", QRect(352, 110, 0, 0));
  suiColorBox = Placed(new TsuiColorBox(this), "suiColorBox", QRect(352, 128, 90, 22));
  Label9 = MakeLabel(this, "Label9", "Input Text :", QRect(272, 162, 0, 0));
  suiEdit_Sample = Placed(new TsuiEdit(this), "suiEdit_Sample", QRect(272, 180, 170, 22));
  // On a new family the size box is set up again with the size already chosen.
  connect(suiFontComboBox, &QFontComboBox::currentFontChanged, this, [this](const QFont& font) {
    SetSizeBoxFont(suiFontSizeComboBox, font.family(), suiFontSizeComboBox->FontSize());
  });

  const DialogButtons buttons = MakeDialogButtons(this, kWidth, kHeight, true);
  suiImageButton2 = buttons.ok;
  suiImageButton1 = buttons.second;
  suiImageButton_Close = buttons.close;
  ShowFontControls(false);
}

bool TKR_Video_DVD_Clip_Property_Form::OpenPreview(int clipIndex) {
  PreviewOpen = true;
  CurrentClip = MyMovieImage[clipIndex];
  if (CurrentClip == nullptr || !FileExists(CurrentClip->FileName.toStdString())) return false;
  suiTrackBar->setValue(0);
  FreePreviewGraph();
  repaint();
  TotalLength = CurrentClip->TotalLength;
  // The time handed back when the user confirms without moving the bar is
  // the frame shown: the clip's begin point.
  ChosenTime = static_cast<float>(CurrentClip->StartTime);
  NewPreviewGraph();
  GRAPH->BuildGraph();
  // The start steps run only if the file opened; a failure in either frees the half-built graph.
  if (Failed(GRAPH->OpenFile(CurrentClip->WideFileName)) || !StartPausedAtBegin()) {
    ClosePreview();
    return false;
  }
  return true;
}

bool TKR_Video_DVD_Clip_Property_Form::StartPausedAtBegin() {
  // An unseekable clip skips the seek, and that is not treated as a failure; seconds are scaled to
  // the graph's time units.
  if (CurrentClip->Seekable &&
      Failed(GRAPH->Seek(ClampToInt64(CurrentClip->StartTime * kUnitsPerSecond))))
    return false;
  if (Failed(GRAPH->SetVideoWindow(ControlHandle(Panel_Preview), 0, 0, Panel_Preview->width(),
                                   Panel_Preview->height())))
    return false;
  if (Failed(GRAPH->Run())) return false;
  GRAPH->StartPositionThread();
  GRAPH->SetNotifyWindow(Handle(), WM_GRAPH_NOTIFY, 0);
  return !Failed(GRAPH->Pause());
}

bool TKR_Video_DVD_Clip_Property_Form::ClosePreview() {
  FreePreviewGraph();
  PreviewOpen = false;
  return true;
}

void TKR_Video_DVD_Clip_Property_Form::ShowFontControls(bool shown) {
  Label2->setVisible(!shown);
  for (QWidget* control :
       std::initializer_list<QWidget*>{suiFontComboBox, Label1, suiFontSizeComboBox, Label5,
                                       suiColorBox, Label6, Label9, suiEdit_Sample, Bevel1})
    control->setVisible(shown);
  const int left = shown ? 40 : 127;
  Panel_Preview->move(left, Panel_Preview->y());
  suiTrackBar->move(left, suiTrackBar->y());
}

void TKR_Video_DVD_Clip_Property_Form::SetTextFont(const TFont& font, const QString& text) {
  // Without the blocker setCurrentFont would run the constructor's handler, which sets up the size
  // box with its old size first.
  const QSignalBlocker quiet(suiFontComboBox);
  suiFontComboBox->setCurrentFont(font.Font);
  SetSizeBoxFont(suiFontSizeComboBox, suiFontComboBox->currentFont().family(),
                 font.Font.pointSize());
  suiColorBox->SetSelected(font.Color);
  suiEdit_Sample->setText(text);
}

void TKR_Video_DVD_Clip_Property_Form::GetTextFont(TFont& font, QString& text) const {
  font.Font.setFamily(suiFontComboBox->currentFont().family());
  font.Color = suiColorBox->Selected();
  // setPointSize takes only sizes above 0, so without a valid size in the box the font keeps its
  // own.
  if (suiFontSizeComboBox->FontSize() > 0) font.Font.setPointSize(suiFontSizeComboBox->FontSize());
  text = suiEdit_Sample->text();
}

void TKR_Video_DVD_Clip_Property_Form::suiTrackBarMouseUp() {
  if (GRAPH == nullptr || CurrentClip == nullptr || !CurrentClip->Seekable) return;
  if (GRAPH->State == 2 &&
      (Failed(GRAPH->Seek(1000000)) || Failed(GRAPH->Run()) || Failed(GRAPH->Pause())))
    return;
  GRAPH->Pause();
  // Percent to seconds and back: with a length of 200 and a range of 20 to 80, bar value 50 gives
  // 100, is held at 80, and puts the bar at 40.
  double t = suiTrackBar->value() * TotalLength * 0.01;
  if (t < CurrentClip->StartTime)
    t = CurrentClip->StartTime;
  else if (t > CurrentClip->EndTime)
    t = CurrentClip->EndTime;
  // Applied after the range limits, so it also wins over them: with a length of 200 no time beyond
  // 198 is used.
  if (t > 0.99 * TotalLength) t = 0.99 * TotalLength;
  if (TotalLength > 0) suiTrackBar->setValue(ClampToInt(t * 100 / TotalLength));
  // Taken from t and not from the bar, which holds whole percents only.
  ChosenTime = static_cast<float>(t);
  GRAPH->Run();
  GRAPH->Seek(ClampToInt64(t * kUnitsPerSecond));
  GRAPH->Pause();
}

void TKR_Video_DVD_Clip_Property_Form::Dispatch(TMessage& message) {
  if (message.Msg != WM_GRAPH_POSITION) {
    TForm::Dispatch(message);
    return;
  }
  // A position message handled after the preview was closed must not touch GRAPH, hence the first
  // two checks; an unchanged percent leaves the bar alone.
  if (PreviewOpen && GRAPH != nullptr && message.WParam == 0 &&
      GRAPH->Percent != suiTrackBar->value())
    suiTrackBar->setValue(GRAPH->Percent);
}
