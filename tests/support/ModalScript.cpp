/*
 * Watches the whole application's events for modal forms being shown and matches each against the
 * front of a queue of expected names, then runs its action or fails the test and cancels the
 * window.
 */
#include "tests/support/ModalScript.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>

namespace testsupport {

ModalScript::ModalScript() { qApp->installEventFilter(this); }

ModalScript::~ModalScript() { qApp->removeEventFilter(this); }

void ModalScript::Expect(const QString& objectName, Action action) {
  expected_.emplace_back(objectName, std::move(action));
}

bool ModalScript::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Show) return false;
  auto* form = qobject_cast<TForm*>(watched);
  if (form == nullptr || !form->isModal()) return false;
  shown << form->objectName();
  if (expected_.empty() || expected_.front().first != form->objectName()) {
    ADD_FAILURE() << "unexpected modal window " << form->objectName().toStdString();
    // Cancelling lets the modal loop end, so the test fails instead of hanging.
    QTimer::singleShot(0, form, [form] { form->SetModalResult(mrCancel); });
    return false;
  }
  Action action = std::move(expected_.front().second);
  expected_.pop_front();
  // With form as context, Qt drops the call if the window is destroyed first.
  QTimer::singleShot(0, form, [form, action] { action(form); });
  return false;
}

}  // namespace testsupport
