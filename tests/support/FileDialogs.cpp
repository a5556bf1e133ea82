/*
 * Looks up the child objects inside a Qt file dialog and reads the filter texts and enabled files
 * from them, so the results show what the dialog offers rather than what it was told.
 */
#include "tests/support/FileDialogs.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>

namespace testsupport {

QStringList ShownFilterEntries(QFileDialog& dialog) {
  auto* box = dialog.findChild<QComboBox*>("fileTypeCombo");
  QStringList entries;
  for (int i = 0; box != nullptr && i < box->count(); ++i) entries << box->itemText(i);
  return entries;
}

QStringList ChoosableFiles(QFileDialog& dialog, const QString& folder) {
  auto* model = dialog.findChild<QFileSystemModel*>();
  if (model == nullptr) return {"(no file list)"};
  QElapsedTimer clock;
  clock.start();
  QModelIndex root = model->index(folder);
  // The model fills from a background thread through queued events, so they must be processed
  // here; an empty folder uses up the whole 20 seconds.
  while (model->rowCount(root) == 0 && clock.elapsed() < 20000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    root = model->index(folder);
  }
  QStringList names;
  for (int i = 0; i < model->rowCount(root); ++i) {
    const QModelIndex item = model->index(i, 0, root);
    // Qt can list filtered-out files as disabled rows, so being listed is not enough.
    if (!model->isDir(item) && (model->flags(item) & Qt::ItemIsEnabled))
      names << model->fileName(item);
  }
  names.sort();
  return names;
}

std::string Joined(const QStringList& texts) { return texts.join(" | ").toStdString(); }

}  // namespace testsupport
