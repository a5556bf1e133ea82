/*
 * Shows the conversion window and passes what the user does on to a ConvertRun, which does the
 * work. Start takes a snapshot of the settings and hands it to the run; the run answers through
 * the observer made in Reports(), which switches the timer and the Start and Stop buttons. While
 * the timer is on, its ticks let the run refresh the progress, and job reports that reach the
 * window are forwarded to the run. Closing goes through DoCloseQuery, which ends the run before
 * the window goes.
 */
#include "pipeline/KR_VideoDVDConvertProcessForm.h"

#include <QKeyEvent>

#include "core/Burnpubfunction.h"
#include "core/Kr_pubfunction.h"
#include "pipeline/HandleMovieThread.h"
#include "platform/skin/FormControls.h"
#include "platform/vcl/Dialogs.h"

TKR_Video_DVD_Convert_Process_Form* KR_Video_DVD_Convert_Process_Form = nullptr;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 530;

TsuiProgressBar* Bar(QWidget* parent, const char* name, int top) {
  auto* bar = Placed(new TsuiProgressBar(parent), name, QRect(170, top, 450, 20));
  bar->setRange(0, 100);
  bar->setTextVisible(true);
  return bar;
}

}  // namespace

// The run is made before any control exists. The callbacks written in Reports() hold only this and
// reach for the timer and the buttons when they are called, so none of them may be called before
// CreateControls is done.
TKR_Video_DVD_Convert_Process_Form::TKR_Video_DVD_Convert_Process_Form(QWidget* owner)
    : TForm(owner), run_(std::make_unique<ConvertRun>(Reports())) {
  setObjectName("KR_Video_DVD_Convert_Process_Form");
  setWindowTitle("Convert Process");
  SetClientSize(kWidth, kHeight);
  CreateControls();
  ConnectHandlers();
}

// The run goes first: no worker outlives the window it reports to.
TKR_Video_DVD_Convert_Process_Form::~TKR_Video_DVD_Convert_Process_Form() { run_.reset(); }

void TKR_Video_DVD_Convert_Process_Form::CreateControls() {
  suiSkinForm1 = new TsuiSkinForm(this, "ConvertForm.png");
  suiSkinForm1->SetCaption("Convert Process");
  suiImageButton1 = MakeImageButton(this, "suiImageButton1", "ButtonClose.png",
                                    QRect(kWidth - 36, 7, 20, 20), "Close");

  suiGroupBox2 =
      Placed(new TsuiGroupBox("Working Folder", this), "suiGroupBox2", QRect(20, 44, 412, 92));
  suiEdit_WorkingFolder =
      Placed(new TsuiEdit(suiGroupBox2), "suiEdit_WorkingFolder", QRect(12, 26, 280, 26));
  // The path cannot be typed: it comes from the stored settings, from SetWorkingFolder or from
  // Browse.
  suiEdit_WorkingFolder->setReadOnly(true);
  suiImageButton_Browse = MakeImageButton(suiGroupBox2, "suiImageButton_Browse", "ButtonBrowse.png",
                                          QRect(300, 22, 100, 36), "Browse");
  suiImageButton_Check = MakeImageButton(suiGroupBox2, "suiImageButton_Check", QString(),
                                         QRect(300, 60, 20, 20), "Check");
  suiImageButton_Check->setText("C");
  suiImageButton_Check->hide();
  Label1 = MakeLabel(suiGroupBox2, "Label1", "Free Space must > 5 GB", QRect(12, 60, 280, 20));

  suiGroupBox3 =
      Placed(new TsuiGroupBox("Output Setup", this), "suiGroupBox3", QRect(444, 44, 176, 92));
  // These two check boxes act as a pair of which one is checked; the click handlers below keep
  // them opposite.
  Label4 = Placed(new TsuiCheckBox("PAL", suiGroupBox3), "Label4", QRect(18, 40, 70, 24));
  Label5 = Placed(new TsuiCheckBox("NTSC", suiGroupBox3), "Label5", QRect(92, 40, 76, 24));
  Label4->setChecked(true);

  Label16 = MakeLabel(this, "Label16", "Convert Engine :", QRect(20, 150, 130, 22));
  suiComboBox_ConvertEngine =
      Placed(new TsuiComboBox(this), "suiComboBox_ConvertEngine", QRect(150, 148, 470, 26));
  suiComboBox_ConvertEngine->addItems({"Preference by picture quality (much bigger output size)",
                                       "Preference by converting speed"});
  Label_FileName = MakeLabel(this, "Label_FileName", "", QRect(20, 184, 600, 20));
  // The labels and bars made here go into view_ below, so this call has to come before it is
  // filled.
  CreateProgressControls();

  Memo1 = Placed(new TsuiMemo(this), "Memo1", QRect(20, 352, 600, 112));
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  suiImageButton_Start = MakeImageButton(this, "suiImageButton_Start", "ButtonStart.png",
                                         QRect((kWidth - 100) / 2, 476, 100, 40), "Start");
  // Stop lies on exactly the same rectangle as Start, so only one of the two may be visible at a
  // time; ShowStart switches them.
  suiImageButton_Stop = MakeImageButton(this, "suiImageButton_Stop", "ButtonStop.png",
                                        QRect((kWidth - 100) / 2, 476, 100, 40), "Stop");
  suiImageButton_Stop->hide();
  Timer = new TTimer(this, 500);
  fsChooseFolde = new TfsChooseFolder(this);
  fsChooseFolde->Title = "Slect a folder as the working folder";
  // The entries are matched by position, so each control must keep its place, with nullptr in the
  // place this window has no control for. The pointers are taken as they are now, so every control
  // listed must already have been made.
  view_ = {
      Label_FileName,  Label_TotalTime, Label_CurrentFame,
      Label_UsedTime,  Label_FPS,       suiProgressBar1,
      suiProgressBar2, suiProgressBar,  suiEdit_WorkingFolder,
      nullptr,         Memo1,           {suiComboBox_ConvertEngine, suiGroupBox2, suiGroupBox3}};
}

// The numbers in the bars' names do not follow the total: suiProgressBar1 is the conversion,
// suiProgressBar2 the multiplexing, and suiProgressBar without a number the whole run.
void TKR_Video_DVD_Convert_Process_Form::CreateProgressControls() {
  Label2 = MakeLabel(this, "Label2", "Total Time :", QRect(20, 214, 140, 20));
  Label_TotalTime = MakeLabel(this, "Label_TotalTime", "00:00:00", QRect(170, 214, 140, 20));
  Label3 = MakeLabel(this, "Label3", "Current Time :", QRect(330, 214, 150, 20));
  Label_CurrentFame = MakeLabel(this, "Label_CurrentFame", "00:00:00", QRect(480, 214, 140, 20));
  Label6 = MakeLabel(this, "Label6", "Time Used :", QRect(20, 240, 140, 20));
  Label_UsedTime = MakeLabel(this, "Label_UsedTime", "00:00:00", QRect(170, 240, 140, 20));
  Label7 = MakeLabel(this, "Label7", "Frames per second :", QRect(330, 240, 150, 20));
  Label_FPS = MakeLabel(this, "Label_FPS", "0", QRect(480, 240, 140, 20));
  Label8 = MakeLabel(this, "Label8", "Converting Process :", QRect(20, 270, 150, 20));
  suiProgressBar1 = Bar(this, "suiProgressBar1", 270);
  Label9 = MakeLabel(this, "Label9", "Muxing Process :", QRect(20, 296, 150, 20));
  suiProgressBar2 = Bar(this, "suiProgressBar2", 296);
  Label10 = MakeLabel(this, "Label10", "Total Process :", QRect(20, 322, 150, 20));
  suiProgressBar = Bar(this, "suiProgressBar", 322);
}

void TKR_Video_DVD_Convert_Process_Form::ConnectHandlers() {
  using Form = TKR_Video_DVD_Convert_Process_Form;
  connect(suiImageButton_Start, &QAbstractButton::clicked, this, &Form::suiImageButton_StartClick);
  connect(suiImageButton_Stop, &QAbstractButton::clicked, this, &Form::suiImageButton_StopClick);
  connect(suiImageButton1, &QAbstractButton::clicked, this, &Form::suiImageButton1Click);
  connect(suiImageButton_Browse, &QAbstractButton::clicked, this,
          &Form::suiImageButton_BrowseClick);
  connect(suiImageButton_Check, &QAbstractButton::clicked, this, &Form::suiImageButton_CheckClick);
  // The boxes are connected by clicked, which setChecked does not emit, so one handler setting the
  // other box does not set off the other handler.
  connect(Label4, &QAbstractButton::clicked, this, &Form::Label4Click);
  connect(Label5, &QAbstractButton::clicked, this, &Form::Label5Click);
  Timer->OnTimer = [this] { TimerTimer(); };
}

// --- set-up and hand-over -------------------------------------------------

bool TKR_Video_DVD_Convert_Process_Form::InitConvertProcess(bool addMenu, int discType) {
  // Puts the window back to its state before a run, with the timer off and Start shown, then loads
  // the engine, the video standard and the folder from the stored settings. The result is always
  // true.
  Label_FileName->clear();
  Timer->SetEnabled(false);
  ShowStart(true);
  view_.Clear();
  DiscType = discType;
  AddMenu = addMenu;
  suiComboBox_ConvertEngine->setCurrentIndex(ReadConvertEngine());
  Label4->setChecked(ReadOutputSetup());
  suiEdit_WorkingFolder->setText(GetWorkingFolder());
  // Taken from the PAL box and not read separately, so the pair starts out opposite whatever was
  // stored.
  Label5->setChecked(!Label4->isChecked());
  return true;
}

void TKR_Video_DVD_Convert_Process_Form::ShowEngineChoice(bool shown) {
  Label16->setVisible(shown);
  suiComboBox_ConvertEngine->setVisible(shown);
}

void TKR_Video_DVD_Convert_Process_Form::SetWorkingFolder(const QString& folder) {
  // The folder is taken as given: unlike Browse, this adds no closing slash and makes no check.
  suiEdit_WorkingFolder->setText(folder);
}

// --- settings -------------------------------------------------------------

void TKR_Video_DVD_Convert_Process_Form::Label4Click() { Label5->setChecked(!Label4->isChecked()); }

// The clicked box has already changed when this runs, so the other takes the opposite value.
// Clicking a checked NTSC box clears it and checks PAL, so the two are never both on or both off.
void TKR_Video_DVD_Convert_Process_Form::Label5Click() { Label4->setChecked(!Label5->isChecked()); }

void TKR_Video_DVD_Convert_Process_Form::suiImageButton_BrowseClick() {
  if (!fsChooseFolde->Execute()) return;
  QString folder = fsChooseFolde->FolderName();
  if (folder.isEmpty()) return;
  // The folder is kept with a closing slash: "D:/Work" becomes "D:/Work/", and a root such as
  // "D:/" stays as it is.
  if (!folder.endsWith('/')) folder += '/';
  const QString old = suiEdit_WorkingFolder->text();
  // CheckWorkingFolder reads the path from this box, so the new folder has to be in it before the
  // check; when the check fails, the old one is put back.
  suiEdit_WorkingFolder->setText(folder);
  if (!CheckWorkingFolder(true)) suiEdit_WorkingFolder->setText(old);
}

void TKR_Video_DVD_Convert_Process_Form::suiImageButton_CheckClick() { CheckWorkingFolder(true); }

bool TKR_Video_DVD_Convert_Process_Form::CheckWorkingFolder(bool quiet) {
  return run_->CheckWorkingFolder(suiEdit_WorkingFolder->text(), Disc(), quiet);
}

// --- the run ---------------------------------------------------------------

RunSettings TKR_Video_DVD_Convert_Process_Form::Snapshot() const {
  // Gathered anew at each click of Start, so the run gets what the window shows at that moment.
  // The VOB input is not among the arguments of ProjectSettings and is added afterwards.
  RunSettings settings =
      ProjectSettings(Disc(), Label4->isChecked(), suiComboBox_ConvertEngine->currentIndex(),
                      suiEdit_WorkingFolder->text(), AddMenu, MenuLanguage);
  settings.vobInput = VobInput;
  return settings;
}

RunObserver TKR_Video_DVD_Convert_Process_Form::Reports() {
  const auto ask = [](const MessageRequest& question) {
    return MessageDlg(question.text, question.type, question.buttons);
  };
  RunObserver observer = view_.Observer(
      [this] {
        // The timer and the Stop button come on together, and the callback further down turns both
        // off again.
        Timer->SetEnabled(true);
        ShowStart(false);
        // repaint() draws at once instead of waiting for the event loop, so Stop is on screen even
        // if the run keeps this thread busy right after.
        repaint();
      },
      ask,
      [this] {
        Timer->SetEnabled(false);
        ShowStart(true);
      });
  // This one changes only the buttons and leaves the timer as it is, unlike the callback above,
  // which also stops the ticks.
  observer.startShown = [this] { ShowStart(true); };
  return observer;
}

// The run decides whether it can start: not while one is on, unless that
// one waits for the user.
void TKR_Video_DVD_Convert_Process_Form::suiImageButton_StartClick() { run_->Start(Snapshot()); }

void TKR_Video_DVD_Convert_Process_Form::TimerTimer() { run_->TimerTimer(); }

void TKR_Video_DVD_Convert_Process_Form::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case WM_AUTHOR_DONE:
    case WM_MUX_DONE:
    case WM_ENCODER_DONE:
      // The reports are not interpreted here. A new kind of job message must be added to the cases
      // above, or it goes to TForm and the run does not get it from this window.
      run_->Dispatch(message);
      break;
    default:
      TForm::Dispatch(message);
  }
}

void TKR_Video_DVD_Convert_Process_Form::suiImageButton_StopClick() {
  // Any answer but Yes leaves the run going.
  if (MessageDlg("Sure to stop?", TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes) return;
  run_->Stop();
}

void TKR_Video_DVD_Convert_Process_Form::suiImageButton1Click() { Close(); }

bool TKR_Video_DVD_Convert_Process_Form::DoCloseQuery() {
  // Every way of closing the window ends a run first, asking while a clip
  // is being encoded.
  if (run_->State().Encoding &&
      MessageDlg("Sure to close?", TMsgDlgType::mtWarning, mbYes | mbNo) != mrYes)
    return false;
  // Reached without a question when no clip is being encoded, so whatever else the run is doing
  // then is ended unasked. After a No, neither the run nor the window is touched.
  run_->Close();
  return true;
}

void TKR_Video_DVD_Convert_Process_Form::DoClose(TCloseAction&) { FormClose(); }

void TKR_Video_DVD_Convert_Process_Form::FormClose() {
  // The run has been closed in DoCloseQuery by now, so only the timer and the buttons are left to
  // put back for the next time the window is shown.
  Timer->SetEnabled(false);
  ShowStart(true);
}

void TKR_Video_DVD_Convert_Process_Form::keyPressEvent(QKeyEvent* event) {
  // The key goes on to TForm only when the helper has not used it for one of the two buttons.
  if (!ReturnClicksRunButton(*event, *suiImageButton_Start, *suiImageButton_Stop))
    TForm::keyPressEvent(event);
}

// --- small helpers --------------------------------------------------------

void TKR_Video_DVD_Convert_Process_Form::ShowStart(bool start) {
  // The two calls take opposite values, so exactly one button is set to be shown.
  suiImageButton_Start->setVisible(start);
  suiImageButton_Stop->setVisible(!start);
}
