/*
 * Builds the disc builder's window and passes its work to a DiscBuilderRun. InitDiscBuilder fills
 * the controls for one disc type; Start then gives the run a snapshot of them, and timer ticks and
 * the done messages of its steps are forwarded to it. The run answers through the observer from
 * Reports, which uses the widgets gathered in view_ and swaps Start and Stop. The Close button and
 * the window's own close both pass through CloseRun, and FormClose then releases the burner.
 */
#include "pipeline/KR_VideoDVDDiscBuilderForm.h"

#include <QFileInfo>

#include "burn/BurnBoxes.h"
#include "core/Burnpubfunction.h"
#include "core/DiscFiles.h"
#include "core/Kr_pubfunction.h"
#include "core/fsChooseFolder.h"
#include "pipeline/AuthorXml.h"
#include "pipeline/HandleMovieThread.h"
#include "platform/skin/FormControls.h"
#include "platform/vcl/Dialogs.h"

TKR_Video_DVD_Disc_Builder_Form* KR_Video_DVD_Disc_Builder_Form = nullptr;

namespace {

// The controls are placed by fixed coordinates inside this client area, so a change of size means
// moving them too.
constexpr int kWidth = 640;
constexpr int kHeight = 550;

}  // namespace

TKR_Video_DVD_Disc_Builder_Form::TKR_Video_DVD_Disc_Builder_Form(QWidget* owner) : TForm(owner) {
  setObjectName("KR_Video_DVD_Disc_Builder_Form");
  setWindowTitle("Video DVD Disc Builder");
  SetClientSize(kWidth, kHeight);
  CreateControls();
  // Reports draws on view_, which is filled at the end of CreateControls, and ConnectBurner needs
  // the drive and speed boxes, so the controls come first.
  run_ = std::make_unique<DiscBuilderRun>(Reports());
  ConnectHandlers();
  ConnectBurner();
  // Floating-point exceptions stay masked on this platform; nothing to do.
}

// The run goes first: its jobs are ended and joined while the widgets it
// reports to are still there.
TKR_Video_DVD_Disc_Builder_Form::~TKR_Video_DVD_Disc_Builder_Form() { run_.reset(); }

// Each widget gets a parent, and Qt deletes it along with that parent. Places inside a group box
// count from the box: the folder edit at 42 in a box at 44 lies 86 below the window's top.
void TKR_Video_DVD_Disc_Builder_Form::CreateControls() {
  suiSkinForm1 = new TsuiSkinForm(this, "BuilderForm.png");
  suiSkinForm1->SetCaption("Video DVD Disc Builder");
  suiImageButton1 = MakeImageButton(this, "suiImageButton1", "ButtonClose.png",
                                    QRect(kWidth - 36, 7, 20, 20), "Close");

  suiGroupBox2 =
      Placed(new TsuiGroupBox("Working Folder", this), "suiGroupBox2", QRect(20, 44, 600, 80));
  Label1 = MakeLabel(suiGroupBox2, "Label1", "Free Space must > 5 GB", QRect(12, 20, 0, 0));
  suiEdit_WorkingFolder =
      Placed(new TsuiEdit(suiGroupBox2), "suiEdit_WorkingFolder", QRect(12, 42, 460, 24));
  // Typing is shut out, so a folder the user picks comes through Browse, which adds the closing
  // slash and checks it.
  suiEdit_WorkingFolder->setReadOnly(true);
  suiImageButton_Browse = MakeImageButton(suiGroupBox2, "suiImageButton_Browse", "ButtonBrowse.png",
                                          QRect(486, 36, 100, 36), "Browse");
  suiImageButton_Check = MakeButton(suiGroupBox2, "suiImageButton_Check", "C", QRect(0, 0, 0, 0));
  suiImageButton_Check->hide();

  suiGroupBox3 =
      Placed(new TsuiGroupBox("Output Setup", this), "suiGroupBox3", QRect(20, 132, 140, 108));
  Label4 = Placed(new TsuiCheckBox("PAL", suiGroupBox3), "Label4", QRect(16, 32, 100, 22));
  Label4->setChecked(true);
  Label5 = Placed(new TsuiCheckBox("NTSC", suiGroupBox3), "Label5", QRect(16, 64, 100, 22));

  suiGroupBox4 =
      Placed(new TsuiGroupBox("Burner Device", this), "suiGroupBox4", QRect(170, 132, 450, 108));
  Label6 = MakeLabel(suiGroupBox4, "Label6", "Device Name :", QRect(12, 26, 0, 0));
  suiComboBox_Drive =
      Placed(new TsuiComboBox(suiGroupBox4), "suiComboBox_Drive", QRect(120, 22, 316, 24));
  Label7 = MakeLabel(suiGroupBox4, "Label7", "Write Speed :", QRect(12, 54, 0, 0));
  suiComboBox_WriteSpeed =
      Placed(new TsuiComboBox(suiGroupBox4), "suiComboBox_WriteSpeed", QRect(120, 50, 160, 24));
  Label8 = MakeLabel(suiGroupBox4, "Label8", "Disc Volume :", QRect(12, 82, 0, 0));
  suiEdit_VolumeName = Placed(new TsuiEdit(DefaultVolumeOf(::DiscType::Dvd), suiGroupBox4),
                              "suiEdit_VolumeName", QRect(120, 78, 160, 24));
  LimitTypedLength(*suiEdit_VolumeName, kVolumeTyped);

  Label16 = MakeLabel(this, "Label16", "Convert Engine :", QRect(20, 252, 0, 0));
  suiComboBox_ConvertEngine =
      Placed(new TsuiComboBox(this), "suiComboBox_ConvertEngine", QRect(130, 248, 490, 24));
  // The order of these entries carries meaning: the index is what ReadConvertEngine restores and
  // what Snapshot hands to the run.
  suiComboBox_ConvertEngine->addItems({"Preference by picture quality (much bigger output size)",
                                       "Preference by converting speed",
                                       "Preference by max speed and min size"});
  Label_FileName = MakeLabel(this, "Label_FileName", QString(), QRect(20, 280, 600, 18));
  CreateProgressControls();

  suiImageButton_Start = MakeImageButton(this, "suiImageButton_Start", "ButtonStart.png",
                                         QRect(520, 494, 100, 40), "Start");
  // Stop lies exactly over Start, so just one of the two may be visible. CloseRun also relies on
  // this and reads a hidden Start as a run in progress.
  suiImageButton_Stop = MakeImageButton(this, "suiImageButton_Stop", "ButtonStop.png",
                                        QRect(520, 494, 100, 40), "Stop");
  suiImageButton_Stop->hide();
  Timer = new TTimer(this, 500);
  fsChooseFolde = new TfsChooseFolder(this);
  fsChooseFolde->Title = "Slect a folder as the working folder";
}

void TKR_Video_DVD_Disc_Builder_Form::CreateProgressControls() {
  // Each row holds the addresses of the member pointers, and the loop stores the new labels
  // through them. The rectangle covers caption and value together: the caption takes the first 140
  // pixels, so a place at 330 with width 290 puts the value at 470 with width 150.
  const std::tuple<QLabel**, const char*, const char*, QLabel**, const char*, QRect> times[] = {
      {&Label9, "Label9", "Total Time :", &Label_TotalTime, "Label_TotalTime",
       QRect(20, 304, 300, 18)},
      {&Label11, "Label11", "Current Time :", &Label_CurrentFame, "Label_CurrentFame",
       QRect(20, 324, 300, 18)},
      {&Label12, "Label12", "Time Used :", &Label_UsedTime, "Label_UsedTime",
       QRect(330, 304, 290, 18)},
      {&Label10, "Label10", "Frames per second :", &Label_FPS, "Label_FPS",
       QRect(330, 324, 290, 18)}};
  for (const auto& [caption, name, text, value, valueName, place] : times) {
    *caption = MakeLabel(this, name, text, QRect(place.left(), place.top(), 140, 18));
    *value = MakeLabel(this, valueName, "00:00:00",
                       QRect(place.left() + 140, place.top(), place.width() - 140, 18));
  }
  const std::tuple<QLabel**, const char*, const char*, TsuiProgressBar**, const char*, int> bars[] =
      {{&Label13, "Label13", "Converting Process :", &suiProgressBar1, "suiProgressBar1", 352},
       {&Label15, "Label15", "Muxing Process :", &suiProgressBar2, "suiProgressBar2", 376},
       {&Label14, "Label14", "Burning Process :", &suiProgressBar, "suiProgressBar", 400}};
  for (const auto& [caption, name, text, bar, barName, top] : bars) {
    *caption = MakeLabel(this, name, text, QRect(20, top, 140, 18));
    *bar = Placed(new TsuiProgressBar(this), barName, QRect(160, top, 460, 18));
    (*bar)->setRange(0, 100);
  }
  Memo1 = Placed(new TsuiMemo(this), "Memo1", QRect(20, 428, 486, 106));
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Filled by position from pointers that must already exist, hence at the very end. Swapping two
  // labels here would still compile but send the run's readings to the wrong place.
  view_ = {Label_FileName,
           Label_TotalTime,
           Label_CurrentFame,
           Label_UsedTime,
           Label_FPS,
           suiProgressBar1,
           suiProgressBar2,
           suiProgressBar,
           suiEdit_WorkingFolder,
           suiEdit_VolumeName,
           Memo1,
           {suiComboBox_ConvertEngine, suiGroupBox2, suiGroupBox3, suiGroupBox4},
           suiComboBox_WriteSpeed};
}

void TKR_Video_DVD_Disc_Builder_Form::ConnectHandlers() {
  using Self = TKR_Video_DVD_Disc_Builder_Form;
  const std::pair<QAbstractButton*, void (Self::*)()> clicks[] = {
      {suiImageButton_Start, &Self::suiImageButton_StartClick},
      {suiImageButton_Stop, &Self::suiImageButton_StopClick},
      {suiImageButton1, &Self::suiImageButton1Click},
      {suiImageButton_Browse, &Self::suiImageButton_BrowseClick},
      {suiImageButton_Check, &Self::suiImageButton_CheckClick},
      {Label4, &Self::Label4Click},
      {Label5, &Self::Label5Click}};
  // The handler is copied into each lambda, because the connection outlives this table and its
  // loop variable.
  for (const auto& [button, handler] : clicks)
    connect(button, &QAbstractButton::clicked, this,
            [this, handler = handler] { (this->*handler)(); });
  Timer->OnTimer = [this] { TimerTimer(); };
}

// The type's volume name, made unique against the folder's contents.
void TKR_Video_DVD_Disc_Builder_Form::ShowDefaultVolume(const QString& folder) {
  // The plain name is kept apart from the unique one shown in the box, because the end of a run
  // puts the plain one back. If no free name is found, the box shows the plain name as well.
  DefaultVolumeName = DefaultVolumeOf(Disc());
  const auto exists = [](const QString& path) { return QFileInfo::exists(path); };
  suiEdit_VolumeName->setText(
      FreeFolderName(folder, DefaultVolumeName, exists).value_or(DefaultVolumeName));
}

// Prepares the window for a disc type before it is used; the result is that of InitBurner. The
// drive and speed boxes are emptied first, as InitBurner fills them again.
bool TKR_Video_DVD_Disc_Builder_Form::InitDiscBuilder(int discType) {
  Label_FileName->clear();
  suiComboBox_ConvertEngine->setCurrentIndex(ReadConvertEngine());
  Label4->setChecked(ReadOutputSetup());
  suiEdit_WorkingFolder->setText(GetWorkingFolder());
  Label5->setChecked(!Label4->isChecked());
  suiComboBox_Drive->clear();
  suiComboBox_WriteSpeed->clear();
  suiImageButton_Start->setFocus();
  Timer->SetEnabled(false);
  AddMenu = true;
  view_.Clear();
  // The type has to be set before ShowDefaultVolume, which picks the volume name by Disc().
  DiscType = discType;
  ShowDefaultVolume(s_WorkFolderPath);
  return InitBurner(discType);
}

// Keeps exactly one of PAL and NTSC checked: clicking a checked PAL clears it and checks NTSC.
// Setting a box from code emits no clicked signal, so the two handlers do not call each other.
void TKR_Video_DVD_Disc_Builder_Form::Label4Click() { Label5->setChecked(!Label4->isChecked()); }

void TKR_Video_DVD_Disc_Builder_Form::Label5Click() { Label4->setChecked(!Label5->isChecked()); }

void TKR_Video_DVD_Disc_Builder_Form::suiImageButton_BrowseClick() {
  if (!fsChooseFolde->Execute()) return;
  QString chosen = fsChooseFolde->FolderName();
  if (!chosen.isEmpty()) {
    if (!chosen.endsWith('/')) chosen += '/';
    const QString old = suiEdit_WorkingFolder->text();
    // The new folder goes into the box before the check, because CheckWorkingFolder reads the box;
    // a refusal puts the old text back.
    suiEdit_WorkingFolder->setText(chosen);
    if (!CheckWorkingFolder(true)) suiEdit_WorkingFolder->setText(old);
  }
  // The name is made unique against the chosen folder, even when the box
  // got its old folder back.
  ShowDefaultVolume(chosen.isEmpty() ? suiEdit_WorkingFolder->text() : chosen);
}

void TKR_Video_DVD_Disc_Builder_Form::suiImageButton_CheckClick() { CheckWorkingFolder(true); }

bool TKR_Video_DVD_Disc_Builder_Form::CheckWorkingFolder(bool quiet) {
  return run_->CheckWorkingFolder(suiEdit_WorkingFolder->text(), Disc(), quiet);
}

// --- the run ---------------------------------------------------------------

RunSettings TKR_Video_DVD_Disc_Builder_Form::Snapshot() const {
  // The run gets values rather than widgets. Volume and burner are added here, on top of the
  // settings built by ProjectSettings.
  RunSettings settings =
      ProjectSettings(Disc(), Label4->isChecked(), suiComboBox_ConvertEngine->currentIndex(),
                      suiEdit_WorkingFolder->text(), AddMenu, MenuLanguage);
  settings.volume = suiEdit_VolumeName->text();
  // A combo box with nothing selected, such as an empty drive list, has index -1.
  settings.burnerSelected = suiComboBox_Drive->currentIndex() >= 0;
  return settings;
}

RunObserver TKR_Video_DVD_Disc_Builder_Form::Reports() {
  // The callbacks are, in order, for the start of a run, a question to the user, whose answer goes
  // back to the run, and the end of a run.
  return view_.Observer(
      [this] {
        Timer->SetEnabled(true);
        suiImageButton_Stop->show();
        // A button is shown before it takes the focus and before the other one is hidden;
        // otherwise Qt would pass the focus to some other control. The end of the run follows the
        // same order.
        suiImageButton_Stop->setFocus();
        suiImageButton_Start->hide();
        // Draws the new state at once, without waiting for control to return to the event loop.
        repaint();
      },
      [this](const MessageRequest& question) {
        return MessageDlgOver(*this, question.text, question.type, question.buttons);
      },
      [this] {
        Timer->SetEnabled(false);
        suiImageButton_Start->show();
        suiImageButton_Start->setFocus();
        suiImageButton_Stop->hide();
        suiEdit_VolumeName->setText(DefaultVolumeName);
      });
}

void TKR_Video_DVD_Disc_Builder_Form::suiImageButton_StartClick() {
  // The snapshot is taken only when no run is on, so a second Start can't replace the settings of
  // a running one.
  if (!run_->On()) run_->Start(Snapshot());
}

void TKR_Video_DVD_Disc_Builder_Form::TimerTimer() { run_->TimerTimer(); }

// The done messages of the run's steps go to the run alone; everything else keeps the form's usual
// handling.
void TKR_Video_DVD_Disc_Builder_Form::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case WM_AUTHOR_DONE:
    case WM_MUX_DONE:
    case WM_SUBTITLE_DONE:
    case WM_ENCODER_DONE:
      run_->Dispatch(message);
      return;
    default:
      TForm::Dispatch(message);
  }
}

void TKR_Video_DVD_Disc_Builder_Form::suiImageButton_StopClick() {
  // Stop belongs to a run: once it has ended there is nothing to stop.
  if (!run_->On()) return;
  // Any answer but Yes, including dismissing the question, lets the run continue.
  if (MessageDlg("Sure to stop?", TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes) return;
  run_->Stop();
}

bool TKR_Video_DVD_Disc_Builder_Form::CloseRun() {
  // A second Close while the first asks or waits for the CD writer does
  // nothing.
  const auto closing = run_->Burn().BeginClose();
  // False tells both callers to keep the window open.
  if (!closing) return false;
  // Start is hidden from the start callback to the end callback, so an idle window closes without
  // a question.
  if (suiImageButton_Start->isHidden() &&
      MessageDlg("Sure to close?", TMsgDlgType::mtWarning, mbYes | mbNo) != mrYes)
    return false;
  // Clears away the traces of the question before Close, which can keep the window from redrawing.
  repaint();
  run_->Close();
  return true;
}

void TKR_Video_DVD_Disc_Builder_Form::suiImageButton1Click() {
  if (!CloseRun()) return;
  // Close asks DoCloseQuery, which would run CloseRun a second time; the flag lets it through. It
  // is reset afterwards so that the next close of this window asks again.
  closing_ = true;
  Close();
  closing_ = false;
}

// For a close that did not come from the Close button, this is where the run is asked about and
// closed.
bool TKR_Video_DVD_Disc_Builder_Form::DoCloseQuery() { return closing_ || CloseRun(); }

void TKR_Video_DVD_Disc_Builder_Form::keyPressEvent(QKeyEvent* event) {
  // Return is offered to the Start and Stop pair first, and a key not used there keeps its normal
  // effect.
  if (!ReturnClicksRunButton(*event, *suiImageButton_Start, *suiImageButton_Stop))
    TForm::keyPressEvent(event);
}

// The action is left as the caller set it.
void TKR_Video_DVD_Disc_Builder_Form::DoClose(TCloseAction&) { FormClose(); }

// The burner belongs to the run's burn step, so it is released before the run is told that the
// window has closed.
void TKR_Video_DVD_Disc_Builder_Form::FormClose() {
  ReleaseBurner();
  run_->Closed();
}
