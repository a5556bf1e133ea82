/*
 * Gives widgets numeric handles and finds widgets by them. A message target's own handle comes
 * first; other widgets receive a number on first request, kept as a dynamic property, so repeated
 * calls agree. Lookup scans the live widgets, which is why a destroyed one is no longer found.
 */
#include "platform/vcl/ControlHandle.h"

#include <QApplication>
#include <QVariant>
#include <QWidget>
#include <atomic>

#include "platform/win32/Messages.h"

namespace {

constexpr const char* kHandleProperty = "lumoraControlHandle";
// Message targets count up from 1; control handles start far above them.
constexpr HWND kFirstControlHandle = 0x40000000;

HWND TargetHandle(QWidget* widget) {
  auto* target = dynamic_cast<MessageTarget*>(widget);
  return target != nullptr ? target->Handle() : 0;
}

}  // namespace

HWND ControlHandle(QWidget* widget) {
  if (widget == nullptr) return 0;
  if (HWND handle = TargetHandle(widget)) return handle;
  const QVariant stored = widget->property(kHandleProperty);
  if (stored.isValid()) return static_cast<HWND>(stored.toLongLong());
  // The counter only rises, so a destroyed widget's number is not handed to the next: 0x40000000,
  // then 0x40000001.
  static std::atomic<HWND> next{kFirstControlHandle};
  const HWND handle = next++;
  widget->setProperty(kHandleProperty, QVariant::fromValue<qlonglong>(handle));
  return handle;
}

QWidget* FindControl(HWND handle) {
  if (handle == 0 || QApplication::instance() == nullptr) return nullptr;
  for (QWidget* widget : QApplication::allWidgets()) {
    if (TargetHandle(widget) == handle) return widget;
    const QVariant stored = widget->property(kHandleProperty);
    if (stored.isValid() && static_cast<HWND>(stored.toLongLong()) == handle) return widget;
  }
  return nullptr;
}
