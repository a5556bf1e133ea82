/*
 * Passes title, quit, minimise and open requests to Qt, and holds off the screen saver over the
 * D-Bus session bus. The inhibitor gets a cookie when constructed and hands it back when
 * destroyed; if a step on the way fails, the cookie stays 0 and there is nothing to release.
 */
#include "platform/vcl/Application.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <QWidget>

void SetApplicationTitle(const QString& title) {
  QApplication::setApplicationName(title);
  QApplication::setApplicationDisplayName(title);
}

QString ApplicationTitle() { return QApplication::applicationName(); }

void TerminateApplication() { QCoreApplication::quit(); }

void MinimizeApplication() {
  // Hidden windows are skipped, as showMinimized would make them appear.
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->isVisible()) widget->showMinimized();
}

bool ShellOpen(const QString& target) {
  // An absolute path is taken literally, so a '#' in a file name does not start a URL fragment.
  const QUrl url =
      QFileInfo(target).isAbsolute() ? QUrl::fromLocalFile(target) : QUrl::fromUserInput(target);
  return QDesktopServices::openUrl(url);
}

namespace {

const char kService[] = "org.freedesktop.ScreenSaver";
const char kPath[] = "/org/freedesktop/ScreenSaver";

}  // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusInterface saver(kService, kPath, kService, bus);
  if (!saver.isValid()) return;
  QDBusReply<unsigned> reply =
      saver.call("Inhibit", ApplicationTitle(), QStringLiteral("Authoring a disc"));
  if (reply.isValid()) cookie_ = reply.value();
}

ScreenSaverInhibitor::~ScreenSaverInhibitor() {
  if (cookie_ == 0) return;
  QDBusInterface saver(kService, kPath, kService, QDBusConnection::sessionBus());
  if (saver.isValid()) saver.call("UnInhibit", cookie_);
}
