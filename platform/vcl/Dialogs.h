// Message boxes, beeps and file or folder choosers. Every window asks
// through one Prompter: the program's shows Qt dialogs; tests install a
// scripted one, so that every question and its text can be checked.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QWidget;

class QFileDialog;

enum class TMsgDlgType { mtCustom, mtInformation, mtWarning, mtError, mtConfirmation };

// Buttons of a message box, combined with |.
enum TMsgDlgBtn : unsigned {
  mbOK = 1u << 0,
  mbCancel = 1u << 1,
  mbYes = 1u << 2,
  mbNo = 1u << 3,
  mbAbort = 1u << 4,
  mbRetry = 1u << 5,
  mbIgnore = 1u << 6,
};

struct MessageRequest {
  QString text;
  QString caption;  // empty: the application's title
  TMsgDlgType type = TMsgDlgType::mtInformation;
  unsigned buttons = mbOK;
};

struct FileRequest {
  enum class Kind { Open, OpenMultiple, Save, Folder };
  Kind kind = Kind::Open;
  QString title;
  QString filter;       // the class library's form: "Text|*.a;*.b|Other|*.c"
  int filterIndex = 1;  // from 1
  QString initialFolder;
  QString fileName;    // the proposed name
  QString defaultExt;  // without the dot
};

class Prompter {
 public:
  virtual ~Prompter() = default;
  // Returns the modal result of the button chosen (mrOk, mrYes, ...), or
  // mrCancel when the box is closed without a choice.
  virtual int Message(const MessageRequest& request) = 0;
  // Returns the chosen paths; empty when the user cancels.
  virtual QStringList Files(const FileRequest& request) = 0;
  virtual void Beep() = 0;
};

// The prompter in use (the Qt one unless a test has installed another).
Prompter& CurrentPrompter();
// Installs a prompter and returns the one it replaces; null restores the
// Qt one.
std::unique_ptr<Prompter> SetPrompter(std::unique_ptr<Prompter> prompter);

int MessageDlg(const QString& text, TMsgDlgType type, unsigned buttons);
// A box over a window that goes on working once it is answered: the window
// is repainted at once, so the box leaves no stale patch on it meanwhile.
int MessageDlgOver(QWidget& window, const QString& text, TMsgDlgType type, unsigned buttons);
int MessageBox(const QString& text, const QString& caption, TMsgDlgType type, unsigned buttons);
void ShowMessage(const QString& text);
void Beep();

// Sets up Qt's file dialog for a request: its kind, title, start folder and
// proposed name, and the filter entries, which match in any letter case and
// are each shown with their own text only.
void ConfigureFileDialog(QFileDialog& dialog, const FileRequest& request);

// Qt's file-dialog filter for the class library's filter text.
QString QtFilterFromVcl(const QString& vclFilter);

// What the class library's open and save dialog components share.
class TFileDialog {
 public:
  QString Title;
  QString Filter;
  int FilterIndex = 1;
  QString InitialDir;
  QString FileName;
  QString DefaultExt;

 protected:
  FileRequest Request(FileRequest::Kind kind) const;
};

class TOpenDialog : public TFileDialog {
 public:
  bool AllowMultiSelect = false;
  QStringList Files;

  // True when the user chose; FileName and Files then hold the choice.
  bool Execute();
};

class TSaveDialog : public TFileDialog {
 public:
  // True when the user chose; FileName then holds the choice.
  bool Execute();
};

// The shell's folder browser; empty when cancelled.
QString SelectFolder(const QString& title, const QString& initialFolder);
