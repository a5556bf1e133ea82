// The main window: prepares the program's folders and settings when it is
// made, and offers the program's four tasks, each a chain of modal windows.
#pragma once

#include <QAction>
#include <memory>

#include "platform/skin/Skin.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Forms.h"

// Marks the screen-saver command as handled so that it reaches no window.
bool SwallowScreenSaver(TMessage& message);

class TKR_Video_DVD_Author_Form : public TForm {
  Q_OBJECT

 public:
  explicit TKR_Video_DVD_Author_Form(QWidget* owner = nullptr);
  ~TKR_Video_DVD_Author_Form() override;

  // False when the system folders could not be made: the program must end
  // without creating its other windows.
  bool SystemFoldersReady() const { return systemFoldersReady_; }

  TsuiSkinForm* suiSkinForm1;
  TsuiImageButton* Button_VideoDVDDiscBuilder;
  TsuiImageButton* Button_ConvertVideoCliptovob;
  TsuiImageButton* Button_DVDMenuCreator;
  TsuiImageButton* Button_DiscBurner;
  TsuiImageButton* Button_About;
  TsuiImageButton* Button_Exit;
  TsuiImageButton* Button_Help;
  TsuiImageButton* Button_Home;
  TsuiImageButton* Button_Min;
  TsuiPopupMenu* suiPopupMenu1;
  QAction* KRDVDAuthorHelp1;
  QAction* DownloadCodecs1;

  void FormCreate();
  void Button_VideoDVDDiscBuilderClick();
  void Button_ConvertVideoCliptovobClick();
  void Button_DVDMenuCreatorClick();
  void Button_DiscBurnerClick();
  void Button_ExitClick();
  void Button_MinClick();
  void Button_AboutClick();
  void Button_HomeClick();
  void Button_HelpClick();
  void KRDVDAuthorHelp1Click();
  void DownloadCodecs1Click();

 protected:
  void DoClose(TCloseAction& action) override;

 private:
  void CreateControls();
  void RegisterFilters();
  // The authoring chain after the disc type is known.
  void RunAuthoringChain(int discType);
  // Before the program ends: what the runs of the burning windows left
  // running (an image still being written, a multiplex...) is ended where
  // its tool can be, waited for otherwise under a note, and what it wrote
  // goes; no tool is left running without a window.
  void EndJobsOfEndedRuns();

  bool systemFoldersReady_ = true;
  // Exit is under way: a second one from the wait's events does nothing.
  bool quitting_ = false;
  std::unique_ptr<ScreenSaverInhibitor> screenSaver_;
};

extern TKR_Video_DVD_Author_Form* KR_Video_DVD_Author_Form;
