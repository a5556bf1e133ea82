#include "platform/vcl/Forms.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

TForm::TForm(QWidget* owner) : QDialog(owner) {}

TForm::~TForm() = default;

int TForm::ShowModal() {
  modalResult_ = mrNone;
  inModal_ = true;
  exec();
  inModal_ = false;
  if (modalResult_ == mrNone) modalResult_ = mrCancel;
  return modalResult_;
}

void TForm::SetModalResult(int result) {
  modalResult_ = result;
  if (result == mrNone || !inModal_) return;
  // As the class library's modal loop does: ask, then close, and stay open
  // when either refuses.
  if (!CloseQueryAndClose()) {
    modalResult_ = mrNone;
    return;
  }
  QDialog::done(result);
}

bool TForm::CloseQueryAndClose() {
  if (!DoCloseQuery()) return false;
  TCloseAction action = TCloseAction::caHide;
  DoClose(action);
  return action != TCloseAction::caNone;
}

void TForm::Close() {
  if (inModal_) {
    SetModalResult(mrCancel);
    return;
  }
  if (CloseQueryAndClose()) hide();
}

void TForm::SetClientSize(int width, int height) {
  setFixedSize(width, height);
  CentreOnScreen();
}

void TForm::CentreOnScreen() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
}

void TForm::Dispatch(TMessage& message) { (void)message; }

void TForm::showEvent(QShowEvent* event) {
  // The class library's buttons react to Return only when they are the
  // window's default button; a dialog's push buttons otherwise all would.
  for (QPushButton* button : findChildren<QPushButton*>()) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  QDialog::showEvent(event);
  DoShow();
}

void TForm::closeEvent(QCloseEvent* event) {
  // The window system's close: the same path as Close().
  event->ignore();
  Close();
}

void TForm::keyPressEvent(QKeyEvent* event) {
  // The class library's forms do not close on Escape.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TForm::done(int result) {
  // Reached only through QDialog's own accept/reject paths.
  if (inModal_ && modalResult_ == mrNone) {
    SetModalResult(result == QDialog::Accepted ? mrOk : mrCancel);
    return;
  }
  QDialog::done(result);
}
