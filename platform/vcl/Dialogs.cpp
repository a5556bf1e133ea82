/*
 * Turns the class library's dialog calls into request structures and sends them to the installed
 * prompter, by default one that shows Qt dialogs. Message calls return a modal result, while file
 * dialogs copy their fields into a request and write the choice back only if there is one. Filter
 * text is converted to Qt's form on the way.
 */
#include "platform/vcl/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include "platform/vcl/Forms.h"

namespace {

struct ButtonInfo {
  TMsgDlgBtn button;
  QMessageBox::StandardButton qt;
  int result;
};

// Read in both directions: request bits select the Qt buttons to add, and the clicked Qt button is
// turned back into a modal result. A new button needs a row here to work either way.
constexpr ButtonInfo kButtons[] = {
    {mbYes, QMessageBox::Yes, mrYes},
    {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},
    {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort},
    {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},
};

QMessageBox::Icon IconFor(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtInformation:
      return QMessageBox::Information;
    case TMsgDlgType::mtWarning:
      return QMessageBox::Warning;
    case TMsgDlgType::mtError:
      return QMessageBox::Critical;
    case TMsgDlgType::mtConfirmation:
      return QMessageBox::Question;
    case TMsgDlgType::mtCustom:
      break;
  }
  return QMessageBox::NoIcon;
}

class QtPrompter final : public Prompter {
 public:
  int Message(const MessageRequest& request) override {
    QMessageBox box(IconFor(request.type),
                    request.caption.isEmpty() ? QApplication::applicationName() : request.caption,
                    request.text, QMessageBox::NoButton, QApplication::activeWindow());
    for (const ButtonInfo& info : kButtons)
      if (request.buttons & info.button) box.addButton(info.qt);
    box.exec();
    // If no button was clicked this is NoButton, which matches no row, so the answer falls through
    // to mrCancel.
    const auto clicked = box.standardButton(box.clickedButton());
    for (const ButtonInfo& info : kButtons)
      if (info.qt == clicked) return info.result;
    return mrCancel;
  }

  QStringList Files(const FileRequest& request) override {
    QFileDialog dialog(QApplication::activeWindow());
    ConfigureFileDialog(dialog, request);
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList chosen = dialog.selectedFiles();
    // Callers asking for a single path get at most one, whatever the dialog returns.
    return request.kind == FileRequest::Kind::OpenMultiple ? chosen : chosen.mid(0, 1);
  }

  void Beep() override { QApplication::beep(); }
};

// Created on first use and returned by reference, so that SetPrompter can exchange the pointer
// itself.
std::unique_ptr<Prompter>& Installed() {
  static std::unique_ptr<Prompter> prompter = std::make_unique<QtPrompter>();
  return prompter;
}

}  // namespace

Prompter& CurrentPrompter() { return *Installed(); }

std::unique_ptr<Prompter> SetPrompter(std::unique_ptr<Prompter> prompter) {
  // Null is replaced before the swap, so the installed pointer is never null and CurrentPrompter
  // can dereference it unchecked.
  if (!prompter) prompter = std::make_unique<QtPrompter>();
  // After the swap the parameter holds the former prompter, and the caller becomes its owner.
  // References obtained earlier from CurrentPrompter are valid only as long as the caller keeps
  // it.
  std::swap(prompter, Installed());
  return prompter;
}

int MessageDlg(const QString& text, TMsgDlgType type, unsigned buttons) {
  return CurrentPrompter().Message({text, QString(), type, buttons});
}

int MessageDlgOver(QWidget& window, const QString& text, TMsgDlgType type, unsigned buttons) {
  const int answer = MessageDlg(text, type, buttons);
  // repaint() draws immediately, whereas update() would wait for the event loop, which a busy
  // window may not reach for a while.
  window.repaint();
  return answer;
}

int MessageBox(const QString& text, const QString& caption, TMsgDlgType type, unsigned buttons) {
  return CurrentPrompter().Message({text, caption, type, buttons});
}

void ShowMessage(const QString& text) {
  CurrentPrompter().Message({text, QString(), TMsgDlgType::mtCustom, mbOK});
}

void Beep() { CurrentPrompter().Beep(); }

void ConfigureFileDialog(QFileDialog& dialog, const FileRequest& request) {
  // Qt's own dialog everywhere: the desktop's dialogs match patterns in one
  // letter case only, and their look of the filter list differs.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setWindowTitle(request.title);
  QString start = request.initialFolder;
  // filePath returns an absolute file name unchanged, so such a name overrides the initial folder.
  if (!request.fileName.isEmpty()) start = QDir(start).filePath(request.fileName);
  // Folder requests finish here, since filters and a proposed file name do not apply to them.
  if (request.kind == FileRequest::Kind::Folder) {
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (!start.isEmpty()) dialog.setDirectory(start);
    return;
  }
  switch (request.kind) {
    case FileRequest::Kind::OpenMultiple:
      dialog.setFileMode(QFileDialog::ExistingFiles);
      break;
    case FileRequest::Kind::Save:
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setFileMode(QFileDialog::AnyFile);
      // Qt adds this suffix when the user types a name without one.
      dialog.setDefaultSuffix(request.defaultExt);
      break;
    default:
      dialog.setFileMode(QFileDialog::ExistingFile);
  }
  // Each entry's own text already names its patterns: they are not shown a
  // second time. A CLIP.AVI is a clip as much as a clip.avi.
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
  const QStringList filters = QtFilterFromVcl(request.filter).split(";;", Qt::SkipEmptyParts);
  dialog.setNameFilters(filters);
  // The index counts from 1: 2 selects filters[1]. A value outside the list leaves Qt's own
  // selection.
  if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
    dialog.selectNameFilter(filters[request.filterIndex - 1]);
  // Without a folder the dialog opens where the user last was.
  const QFileInfo proposed(start);
  if (!request.fileName.isEmpty()) {
    dialog.setDirectory(proposed.absolutePath());
    dialog.selectFile(proposed.fileName());
  } else if (!start.isEmpty()) {
    dialog.setDirectory(start);
  }
}

QString QtFilterFromVcl(const QString& vclFilter) {
  const QStringList parts = vclFilter.split('|');
  QStringList filters;
  // Parts come in pairs of text and patterns, and a last part without a partner is dropped.
  // "Text|*.a;*.b|Other|*.c" becomes "Text (*.a *.b);;Other (*.c)"; an empty filter stays empty.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    filters << parts[i] + " (" + patterns + ")";
  }
  return filters.join(";;");
}

// FileName still holds the previous choice when a dialog object is used again, so that file is
// proposed next time.
FileRequest TFileDialog::Request(FileRequest::Kind kind) const {
  FileRequest request;
  request.kind = kind;
  request.title = Title;
  request.filter = Filter;
  request.filterIndex = FilterIndex;
  request.initialFolder = InitialDir;
  request.fileName = FileName;
  request.defaultExt = DefaultExt;
  return request;
}

bool TOpenDialog::Execute() {
  const QStringList chosen = CurrentPrompter().Files(
      Request(AllowMultiSelect ? FileRequest::Kind::OpenMultiple : FileRequest::Kind::Open));
  // Cancelling leaves FileName and Files as they were.
  if (chosen.isEmpty()) return false;
  Files = chosen;
  FileName = chosen.front();
  return true;
}

bool TSaveDialog::Execute() {
  const QStringList chosen = CurrentPrompter().Files(Request(FileRequest::Kind::Save));
  if (chosen.isEmpty()) return false;
  FileName = chosen.front();
  return true;
}

QString SelectFolder(const QString& title, const QString& initialFolder) {
  FileRequest request;
  request.kind = FileRequest::Kind::Folder;
  request.title = title;
  request.initialFolder = initialFolder;
  const QStringList chosen = CurrentPrompter().Files(request);
  // One empty string stands for a cancelled choice, so callers test the result with isEmpty().
  return chosen.isEmpty() ? QString() : chosen.front();
}
