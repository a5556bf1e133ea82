// The folder chooser: a non-visual component over the desktop's folder
// dialog. Its owner window sets a title and a few options, calls Execute
// and reads FolderName.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "platform/win32/Win32Types.h"

// Flags of the browse parameters, in the shell's values.
inline constexpr unsigned BIF_DONTGOBELOWDOMAIN = 0x2;
inline constexpr unsigned BIF_STATUSTEXT = 0x4;
inline constexpr unsigned BIF_EDITBOX = 0x10;
inline constexpr unsigned BIF_VALIDATE = 0x20;
inline constexpr unsigned BIF_NEWDIALOGSTYLE = 0x40;
inline constexpr unsigned BIF_BROWSEFORCOMPUTER = 0x1000;
// The browse callback's message when the dialog opens.
inline constexpr UINT BFFM_INITIALIZED = 1;

class TfsChooseFolder : public QObject {
 public:
  // The new chooser becomes the one that BrowseCallbackProc forwards to.
  explicit TfsChooseFolder(QObject* owner);
  ~TfsChooseFolder() override;

  // True when the user chose a folder; false when the dialog was cancelled
  // (FolderName and DisplayName then keep their values) or when the owner
  // is not a window ("Component has no parent." is shown).
  bool Execute();

  // The browse parameters handed to the dialog.
  struct BrowseInfo {
    HWND hwndOwner = 0;
    QString pszDisplayName;
    QString lpszTitle;
    unsigned ulFlags = 0;
    LPARAM lParam = 0;
    int iImage = 0;
  };
  // The flags word that the options give.
  unsigned BrowseFlags() const;

  // Published properties.
  QString Title;
  bool ShowStatus() const { return showStatus_; }
  bool NewUI() const { return newUI_; }
  bool HandleCallBack() const { return handleCallBack_; }
  const QString& FolderName() const { return folderName_; }
  bool NoNetWork() const { return noNetWork_; }
  bool OnlyComputer() const { return onlyComputer_; }
  const QString& DisplayName() const { return displayName_; }
  std::function<void(HWND hwnd, UINT uMsg, LPARAM lParam, LPARAM lpData)> OnCallBack;

  // The new dialog style excludes NoNetWork and OnlyComputer; ShowStatus
  // and HandleCallBack switch it on.
  void SetNewUI(bool value);
  void SetShowStatus(bool value);
  void SetHandleCallBack(bool value);
  void SetNoNetWork(bool value);
  void SetOnlyComputer(bool value);

  // The dialog's callback: forwards to OnCallBack of the chooser made last
  // when it handles callbacks; always 0.
  static int BrowseCallbackProc(HWND hwnd, UINT uMsg, LPARAM lParam, LPARAM lpData);

 private:
  BrowseInfo browseInfo_;
  bool newUI_ = false;
  bool handleCallBack_ = false;
  bool showStatus_ = false;
  QString folderName_;
  bool noNetWork_ = false;
  bool onlyComputer_ = false;
  QString displayName_;
};
