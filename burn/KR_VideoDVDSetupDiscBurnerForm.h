// The burn-file setup window, first of the burn task: the user collects the
// IFO, VOB and BUP files of a VIDEO_TS folder (DVD) or MPEG files (SVCD,
// VCD), sees their sizes and how full the disc would be, and goes on with
// Next, which checks the set and hands it to the burning progress window.
#pragma once

#include <QLabel>
#include <memory>

#include "burn/BurnFileRules.h"
#include "core/DiscType.h"
#include "platform/skin/Skin.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

class TfsChooseFolder;
class QAction;

class TKR_Video_DVD_Setup_Disc_Burner_Form : public TForm {
  Q_OBJECT

 public:
  explicit TKR_Video_DVD_Setup_Disc_Burner_Form(QWidget* owner = nullptr);
  ~TKR_Video_DVD_Setup_Disc_Burner_Form() override;

  // Prepares the window for the disc type of the burn task (1 DVD, 2 SVCD,
  // 3 VCD). The lists stay until the window closes.
  void InitDiscBurnerSetup(int discType);

  // --- components -------------------------------------------------------
  TsuiSkinForm* suiSkinForm1;
  TsuiStringGrid* suiStringGrid_BurnFileInfo;
  TsuiImageButton* suiImageButton_AddFile;
  TsuiImageButton* suiImageButton2;  // Add directory
  TsuiImageButton* suiImageButton3;  // Next
  TsuiImageButton* suiImageButton4;  // Close
  TsuiProgressBar* suiProgressBar1;  // disc usage
  TOpenDialog OpenDialog;
  TfsChooseFolder* fsChooseFolde;
  TsuiPopupMenu* suiPopupMenu1;
  QAction* Delete1;
  QAction* DeleteAll1;
  QLabel* Image_Vol;
  QLabel* Image_SVCD;
  QLabel* Image_VCD;
  QLabel* Label1;
  TsuiMemo* Memo1;

  // --- state ------------------------------------------------------------
  int DiscType = 1;
  // The kind of disc of DiscType.
  ::DiscType Disc() const { return DiscTypeOf(DiscType); }
  BurnFileLists Files;
  // As the last grid refresh counted them.
  int IfoCount = 0;
  int VobCount = 0;
  int BupCount = 0;
  int MpgCount = 0;
  int FileCount = 0;
  double TotalSizeMB = 0;

  // --- handlers ---------------------------------------------------------
  void suiImageButton_AddFileClick();
  void suiImageButton2Click();
  void suiImageButton3Click();
  void AddDVDFolder(const QString& folder);
  void AddIfoFile(const QString& path) { AddUnique(Files.IfoFiles, path); }
  void AddVobFile(const QString& path) { AddUnique(Files.VobFiles, path); }
  void AddBupFile(const QString& path) { AddUnique(Files.BupFiles, path); }
  void AddMpgFile(const QString& path) { AddUnique(Files.MpgFiles, path); }
  void RefreshBurnFileGrid();
  // A right click at the point (in the grid's viewport) selects the file
  // row under it and opens the menu there; below the listed files nothing
  // opens. True when the menu is to open.
  bool suiStringGrid_BurnFileInfoMouseDown(const QPoint& point);
  void Delete1Click();
  void DeleteAll1Click();
  bool CheckDVDFiles();
  bool CheckMpgFiles();
  void FormClose();

 protected:
  void DoClose(TCloseAction& action) override;

 private:
  void CreateControls();
  void CreateGrid();
  void ConnectHandlers();
};

extern TKR_Video_DVD_Setup_Disc_Burner_Form* KR_Video_DVD_Setup_Disc_Burner_Form;
