// The class library's form: a dialog window that also receives the
// program's window messages (one Dispatch per window), with the modal
// results of the class library.
#pragma once

#include <QDialog>

#include "platform/win32/Messages.h"

enum TModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
};

enum class TCloseAction { caNone, caHide, caFree, caMinimize };

class TForm : public QDialog, public MessageTarget {
  Q_OBJECT

 public:
  explicit TForm(QWidget* owner = nullptr);
  ~TForm() override;

  // Shows the window modally and returns its modal result once a handler
  // has set one (or mrCancel when the window was closed otherwise).
  int ShowModal();
  // Setting a result other than mrNone ends a modal show.
  void SetModalResult(int result);
  int ModalResult() const { return modalResult_; }
  // Closes the window as the class library does: a modal window ends with
  // mrCancel unless a result is already set.
  void Close();

  // Sets the size of the client area and centres the window on the screen.
  void SetClientSize(int width, int height);
  void CentreOnScreen();

  void Dispatch(TMessage& message) override;

 protected:
  // Hooks for the window's own handlers (FormShow, FormClose, ...).
  virtual void DoShow() {}
  virtual void DoClose(TCloseAction& action) { (void)action; }
  // False keeps the window open.
  virtual bool DoCloseQuery() { return true; }

  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void done(int result) override;

 private:
  bool CloseQueryAndClose();

  int modalResult_ = mrNone;
  bool inModal_ = false;
};
