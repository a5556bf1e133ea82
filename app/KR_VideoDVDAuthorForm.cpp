/*
 * Shows the task buttons of the main window and runs the chosen task as a series of modal windows
 * while the main window is hidden. The windows pass data through public members of the global form
 * objects: the caller sets inputs such as Task, calls the Init method, shows the window and then
 * reads results such as DiscType or StepResult. Construction prepares folders, language, filters
 * and the screen-saver block in that order. Exit first ends the jobs the burning windows left
 * behind, then empties the work folders and terminates.
 */
#include "app/KR_VideoDVDAuthorForm.h"

#include <QCursor>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>

#include "app/About.h"
#include "app/TKR_VideoDVDSelectForm.h"
#include "burn/KR_VideoDVDSetupDiscBurnerForm.h"
#include "burn/TKR_VideoDVDDiscBurningProcessForm.h"
#include "clips/KR_VideoDVDSetupSourceClipsForm.h"
#include "core/Burnpubfunction.h"
#include "core/ProductInfo.h"
#include "menu/KR_VideoDVDSetupDVDMenuForm.h"
#include "pipeline/KR_VideoDVDDiscBuilderForm.h"
#include "platform/skin/FormControls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Process.h"

TKR_Video_DVD_Author_Form* KR_Video_DVD_Author_Form = nullptr;

namespace {

// A run's jobs are asked again this often while the program waits for them.
constexpr int kQuitPollMs = 50;

// Asks the runs of both burning windows to end what they left running;
// true once nothing is left. Each is asked every time.
bool JobsOfEndedRunsEnded() {
  bool ended = true;
  // The window pointers may be null, and such a window counts as having nothing left.
  // EndJobsForQuit stands to the left of && because on the right it would be skipped once ended is
  // false, and the second run would not be told to end until the first had finished.
  if (auto* burning = KR_Video_DVD_Disc_Burning_Process_Form)
    ended = burning->Run().EndJobsForQuit() && ended;
  if (auto* builder = KR_Video_DVD_Disc_Builder_Form)
    ended = builder->Run().EndJobsForQuit() && ended;
  return ended;
}

// The note shown over the main window while the program waits.
std::unique_ptr<QLabel> ShowQuitNote(const QWidget& over) {
  // The note has no parent, so disabling the main window does not grey it out, and the caller's
  // unique_ptr alone decides how long it stays.
  auto note = std::make_unique<QLabel>("Ending the jobs of the last run. Please wait...");
  note->setObjectName("QuitNote");
  note->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  note->setFrameStyle(QFrame::Box | QFrame::Plain);
  note->setMargin(16);
  note->adjustSize();
  // Subtracting the note's own centre from the window's centre gives the top left corner that
  // centres it. The size must be final by now, hence adjustSize above.
  note->move(over.geometry().center() - note->rect().center());
  note->show();
  // Paints at once instead of waiting for the next turn of an event loop.
  note->repaint();
  return note;
}

}  // namespace

bool SwallowScreenSaver(TMessage& message) {
  return message.Msg == WM_SYSCOMMAND && message.WParam == SC_SCREENSAVE;
}

TKR_Video_DVD_Author_Form::TKR_Video_DVD_Author_Form(QWidget* owner) : TForm(owner) {
  setObjectName("KR_Video_DVD_Author_Form");
  setWindowTitle(ProductName());
  SetClientSize(593, 420);
  CreateControls();
  // On failure the window keeps its controls but gets no language, filters or screen-saver block.
  // ProgramWindows reads the flag through SystemFoldersReady and creates no further window.
  if (!CreateSystemFolders()) {
    MessageDlg("Creating application system directory error!", TMsgDlgType::mtError, mbOK);
    systemFoldersReady_ = false;
    return;
  }
  LoadLanguageIni();
  RegisterFilters();
  FormCreate();
}

// Takes back the filter set in FormCreate; the screen-saver inhibitor goes by itself with its
// unique_ptr. This also runs when the constructor returned early and no filter was set.
TKR_Video_DVD_Author_Form::~TKR_Video_DVD_Author_Form() { SetMessageFilter({}); }

void TKR_Video_DVD_Author_Form::CreateControls() {
  suiSkinForm1 = new TsuiSkinForm(this, "MainForm.png");
  suiSkinForm1->SetCaption(ProductName());
  struct ButtonSpec {
    TsuiImageButton** field;
    const char* name;
    const char* picture;
    QRect place;
    const char* hint;
    void (TKR_Video_DVD_Author_Form::*handler)();
  };
  // Each row holds the address of a button member, because the members have no value until the
  // loop below creates the buttons and stores them there. A new button needs a member, a handler
  // and a row here.
  const ButtonSpec buttons[] = {
      {&Button_VideoDVDDiscBuilder,
       "Button_VideoDVDDiscBuilder",
       "TaskAuthor.png",
       {40, 110, 250, 110},
       "Create a complete DVD disk with DVD Menu",
       &TKR_Video_DVD_Author_Form::Button_VideoDVDDiscBuilderClick},
      {&Button_ConvertVideoCliptovob,
       "Button_ConvertVideoCliptovob",
       "TaskConvert.png",
       {303, 110, 250, 110},
       "Create VOB or MPEG file from avi divx wmv xvid rm, etc",
       &TKR_Video_DVD_Author_Form::Button_ConvertVideoCliptovobClick},
      {&Button_DVDMenuCreator,
       "Button_DVDMenuCreator",
       "TaskMenu.png",
       {40, 240, 250, 110},
       "Create DVD Menu and combine Vob file to DVD directory",
       &TKR_Video_DVD_Author_Form::Button_DVDMenuCreatorClick},
      {&Button_DiscBurner,
       "Button_DiscBurner",
       "TaskBurn.png",
       {303, 240, 250, 110},
       "Burn DVD from the existing compatible MPEG file",
       &TKR_Video_DVD_Author_Form::Button_DiscBurnerClick},
      {&Button_About,
       "Button_About",
       "ButtonAbout.png",
       {40, 372, 80, 26},
       "About",
       &TKR_Video_DVD_Author_Form::Button_AboutClick},
      {&Button_Home,
       "Button_Home",
       "ButtonHome.png",
       {128, 372, 80, 26},
       "Home",
       &TKR_Video_DVD_Author_Form::Button_HomeClick},
      {&Button_Help,
       "Button_Help",
       "ButtonHelp.png",
       {216, 372, 80, 26},
       "Help",
       &TKR_Video_DVD_Author_Form::Button_HelpClick},
      {&Button_Min,
       "Button_Min",
       "ButtonMin.png",
       {530, 12, 20, 20},
       "Minimiaze",
       &TKR_Video_DVD_Author_Form::Button_MinClick},
      {&Button_Exit,
       "Button_Exit",
       "ButtonClose.png",
       {556, 12, 20, 20},
       "Close",
       &TKR_Video_DVD_Author_Form::Button_ExitClick},
  };
  for (const ButtonSpec& spec : buttons) {
    *spec.field = MakeImageButton(this, spec.name, spec.picture, spec.place, spec.hint);
    // The handler is a member function pointer from the row, so the signal calls it on this
    // window.
    connect(*spec.field, &QAbstractButton::clicked, this, spec.handler);
  }
  // This menu is not attached to a button; Button_HelpClick opens it at the mouse position.
  suiPopupMenu1 = new TsuiPopupMenu(this);
  suiPopupMenu1->setObjectName("suiPopupMenu1");
  KRDVDAuthorHelp1 = suiPopupMenu1->addAction("LumoraDVD Author Help");
  KRDVDAuthorHelp1->setObjectName("KRDVDAuthorHelp1");
  suiPopupMenu1->addSeparator();
  DownloadCodecs1 = suiPopupMenu1->addAction("Download Codecs");
  DownloadCodecs1->setObjectName("DownloadCodecs1");
  connect(KRDVDAuthorHelp1, &QAction::triggered, this,
          &TKR_Video_DVD_Author_Form::KRDVDAuthorHelp1Click);
  connect(DownloadCodecs1, &QAction::triggered, this,
          &TKR_Video_DVD_Author_Form::DownloadCodecs1Click);
}

void TKR_Video_DVD_Author_Form::RegisterFilters() {
  // Started hidden and not waited for; their results are not looked at.
  const std::string folder = ProgramFolder();
  // File names are appended to the folder directly, so ProgramFolder has to end with a separator.
  // The processes run side by side, so no entry may rely on an earlier one having finished.
  for (const char* file : {"audio.dll", "video.dll", "YUV2RGBFilter.ax", "RMSP.DLL", "QT.dll",
                           "QVNADec.ax", "QVNVDec.ax"})
    StartDetached(folder + "regsvr32", {"/s", folder + file});
  for (const char* file : {"audio1.reg", "audio2.reg", "video.reg"})
    StartDetached(folder + "reg", {"import", folder + file});
}

void TKR_Video_DVD_Author_Form::FormCreate() {
  // Exit empties the same two folders; doing it here as well removes what a session that did not
  // end through Exit left behind.
  ClearFolder(ResFolder(), false);
  ClearFolder(SnapshotFolder(), false);
  // The filter and the inhibitor both stay in force for the life of this window, not just during a
  // task.
  SetMessageFilter(SwallowScreenSaver);
  screenSaver_ = std::make_unique<ScreenSaverInhibitor>();
}

void TKR_Video_DVD_Author_Form::Button_VideoDVDDiscBuilderClick() {
  hide();
  KR_Video_DVD_Select_Form->Task = kTaskAuthor;
  KR_Video_DVD_Select_Form->ShowModal();
  const int discType = KR_Video_DVD_Select_Form->DiscType;
  // The order of the tests matters: after a cancelled selection neither window is initialised, and
  // the menu is prepared only once the clip window has accepted the disc type. Whatever the
  // outcome, control reaches show() below, or the program would be left running without a visible
  // window.
  if (discType != kDiscNone &&
      KR_Video_DVD_Setup_Source_Clips_Form->InitSourceClips(false, discType) &&
      KR_Video_DVD_Setup_DVD_Menu_Form->InitMenu(false))
    RunAuthoringChain(discType);
  show();
}

void TKR_Video_DVD_Author_Form::RunAuthoringChain(int discType) {
  auto* clips = KR_Video_DVD_Setup_Source_Clips_Form;
  auto* menu = KR_Video_DVD_Setup_DVD_Menu_Form;
  // One round is the clip window followed by the menu window. Back in the menu window starts
  // another round; every other outcome leaves the loop and returns to the main window.
  for (;;) {
    // The selected clip travels both ways: from the menu window to the clip window here, and back
    // again after the clip window closes. This keeps the same clip selected when the user moves
    // between them.
    clips->CurrentClipIndex = menu->CurrentClipIndex;
    clips->InitSourceClips(true, discType);
    // StepResult is a member that survives from round to round. Without this reset, a window
    // closed without setting it would still show the earlier kStepToMenuDesigner and the chain
    // would go on.
    clips->StepResult = kStepNone;
    clips->ShowModal();
    if (clips->StepResult != kStepToMenuDesigner) return;
    menu->CurrentClipIndex = clips->CurrentClipIndex;
    menu->suiProgressBar->setValue(clips->suiProgressBar->value());
    if (!menu->InitMenu(true)) return;
    // The interval is handed over only when automatic chapters are ticked; otherwise the menu
    // window keeps the interval it already has.
    if (clips->suiCheckBox_Chapter->isChecked()) {
      menu->Timer->SetEnabled(true);
      menu->ChapterInterval = clips->ChapterInterval;
    }
    if (menu->ShowModal() != kMenuResultBack) return;
  }
}

void TKR_Video_DVD_Author_Form::Button_ConvertVideoCliptovobClick() {
  hide();
  KR_Video_DVD_Select_Form->Task = kTaskConvert;
  KR_Video_DVD_Select_Form->ShowModal();
  const int discType = KR_Video_DVD_Select_Form->DiscType;
  if (discType != kDiscNone &&
      KR_Video_DVD_Setup_Source_Clips_Form->InitSourceClips(false, discType)) {
    // Conversion has no menu step, so nothing here reads StepResult afterwards; it is cleared so
    // that the clip window does not start with the result of an earlier task.
    KR_Video_DVD_Setup_Source_Clips_Form->StepResult = kStepNone;
    KR_Video_DVD_Setup_Source_Clips_Form->ShowModal();
  }
  show();
}

void TKR_Video_DVD_Author_Form::Button_DVDMenuCreatorClick() {
  hide();
  // This task starts without the disc type selection, and a refused InitMenu leads straight back
  // to the main window.
  if (KR_Video_DVD_Setup_DVD_Menu_Form->InitMenu(false))
    KR_Video_DVD_Setup_DVD_Menu_Form->ShowModal();
  show();
}

void TKR_Video_DVD_Author_Form::Button_DiscBurnerClick() {
  hide();
  KR_Video_DVD_Select_Form->Task = kTaskBurn;
  KR_Video_DVD_Select_Form->ShowModal();
  const int discType = KR_Video_DVD_Select_Form->DiscType;
  if (discType != kDiscNone) {
    // The setup window gets the disc type through this call, so it must come before ShowModal.
    KR_Video_DVD_Setup_Disc_Burner_Form->InitDiscBurnerSetup(discType);
    KR_Video_DVD_Setup_Disc_Burner_Form->ShowModal();
  }
  show();
}

void TKR_Video_DVD_Author_Form::Button_ExitClick() {
  if (quitting_) return;
  // EndJobsOfEndedRuns runs a nested event loop, in which a close of the window can call this
  // method again through DoClose. The flag makes that inner call return, so the cleanup and
  // termination below happen once.
  quitting_ = true;
  EndJobsOfEndedRuns();
  quitting_ = false;
  // The folders are emptied only after the wait, when the jobs of both runs have ended.
  ClearFolder(ResFolder(), false);
  ClearFolder(SnapshotFolder(), false);
  TerminateApplication();
}

void TKR_Video_DVD_Author_Form::EndJobsOfEndedRuns() {
  // With nothing left running the program ends without showing the note. This first call also asks
  // the jobs to end, so the loop below can begin with a wait.
  if (JobsOfEndedRunsEnded()) return;
  const std::unique_ptr<QLabel> note = ShowQuitNote(*this);
  setEnabled(false);
  // Only the jobs' own events run meanwhile: the main window takes no
  // click until the program ends.
  do {
    // Each turn handles events for about 50 ms and then asks again, roughly 20 times a second. A
    // plain sleep would hold up the very events by which the jobs report their end.
    QEventLoop wait;
    QTimer::singleShot(kQuitPollMs, &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
  } while (!JobsOfEndedRunsEnded());
  setEnabled(true);
}

void TKR_Video_DVD_Author_Form::Button_MinClick() { MinimizeApplication(); }

void TKR_Video_DVD_Author_Form::Button_AboutClick() { Form_About->ShowModal(); }

void TKR_Video_DVD_Author_Form::Button_HomeClick() { ShellOpen(HomePageAddress()); }

void TKR_Video_DVD_Author_Form::Button_HelpClick() { suiPopupMenu1->popup(QCursor::pos()); }

void TKR_Video_DVD_Author_Form::KRDVDAuthorHelp1Click() { ShellOpen(HelpFilePath()); }

void TKR_Video_DVD_Author_Form::DownloadCodecs1Click() { ShellOpen(CodecDownloadAddress()); }

void TKR_Video_DVD_Author_Form::DoClose(TCloseAction&) {
  // Closing the main window ends the program, as Exit does.
  Button_ExitClick();
}
