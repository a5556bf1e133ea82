/*
 * Collects the options of a folder dialog, runs it and keeps the chosen path. The setters keep the
 * options consistent, BrowseFlags turns them into a flags word, and Execute fills the browse
 * parameters, announces the opening through the callback and then shows the dialog. The callback
 * is static, so it finds its object through one shared pointer to the chooser made last.
 */
#include "core/fsChooseFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

#include "platform/vcl/Dialogs.h"
#include "platform/win32/Messages.h"

namespace {

// The chooser that the dialog's callback forwards to: the one made last.
QPointer<TfsChooseFolder>& CallbackChooser() {
  static QPointer<TfsChooseFolder> chooser;
  return chooser;
}

HWND WindowHandleOf(QWidget* widget) {
  // Climbs from the widget itself to the nearest ancestor that is a MessageTarget; 0 when there is
  // none.
  for (QWidget* w = widget; w != nullptr; w = w->parentWidget())
    if (auto* target = dynamic_cast<MessageTarget*>(w)) return target->Handle();
  return 0;
}

}  // namespace

TfsChooseFolder::TfsChooseFolder(QObject* owner) : QObject(owner) { CallbackChooser() = this; }

// Clears the shared pointer just when it still names this object, so that destroying an older
// chooser does not cut off a newer one.
TfsChooseFolder::~TfsChooseFolder() {
  if (CallbackChooser() == this) CallbackChooser() = nullptr;
}

unsigned TfsChooseFolder::BrowseFlags() const {
  // With the new style and the status text on, the word is 0x20 | 0x40 | 0x10 | 0x4 = 0x74.
  unsigned flags = BIF_VALIDATE;
  if (newUI_) flags |= BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
  if (showStatus_) flags |= BIF_STATUSTEXT;
  if (noNetWork_) flags |= BIF_DONTGOBELOWDOMAIN;
  if (onlyComputer_) flags |= BIF_BROWSEFORCOMPUTER;
  return flags;
}

bool TfsChooseFolder::Execute() {
  auto* owner = qobject_cast<QWidget*>(parent());
  if (owner == nullptr) {
    MessageDlg("Component has no parent.", TMsgDlgType::mtError, mbOK);
    return false;
  }
  browseInfo_ = BrowseInfo{};
  browseInfo_.hwndOwner = WindowHandleOf(owner);
  browseInfo_.lpszTitle = Title;
  browseInfo_.ulFlags = BrowseFlags();
  // Runs before the dialog is shown, and lParam is 0 here because browseInfo_ was just reset.
  BrowseCallbackProc(browseInfo_.hwndOwner, BFFM_INITIALIZED, 0, browseInfo_.lParam);
  const QString chosen = SelectFolder(Title, QDir::homePath());
  if (chosen.isEmpty()) return false;
  folderName_ = QDir::cleanPath(chosen);
  const QString name = QFileInfo(folderName_).fileName();
  // The root "/" has no file name, so the path itself serves as the display name.
  displayName_ = name.isEmpty() ? folderName_ : name;
  browseInfo_.pszDisplayName = displayName_;
  return true;
}

void TfsChooseFolder::SetNewUI(bool value) {
  if (value == newUI_) return;
  newUI_ = value;
  // Keeps two rules: the status text needs the new style, and the new style excludes the two
  // network options. The fields are written directly, so the setters do not call each other in a
  // circle.
  if (!value) {
    showStatus_ = false;
  } else {
    onlyComputer_ = false;
    noNetWork_ = false;
  }
}

void TfsChooseFolder::SetShowStatus(bool value) {
  showStatus_ = value;
  if (value) SetNewUI(true);
}

void TfsChooseFolder::SetHandleCallBack(bool value) {
  handleCallBack_ = value;
  if (value) SetNewUI(true);
}

void TfsChooseFolder::SetNoNetWork(bool value) {
  noNetWork_ = value;
  if (value) SetNewUI(false);
}

void TfsChooseFolder::SetOnlyComputer(bool value) {
  onlyComputer_ = value;
  if (value) SetNewUI(false);
}

int TfsChooseFolder::BrowseCallbackProc(HWND hwnd, UINT uMsg, LPARAM lParam, LPARAM lpData) {
  TfsChooseFolder* chooser = CallbackChooser();
  if (chooser != nullptr && chooser->OnCallBack && chooser->handleCallBack_)
    chooser->OnCallBack(hwnd, uMsg, lParam, lpData);
  return 0;
}
