// What Qt's file dialog offers, read back from a dialog set up by the
// program: the filter entries as shown, and the files a user can choose.
#pragma once

#include <QStringList>
#include <string>

class QFileDialog;

namespace testsupport {

// The texts of the dialog's filter list, in order.
QStringList ShownFilterEntries(QFileDialog& dialog);
// The files (not folders) of folder that the current filter lets the user
// choose, sorted; waits (bounded) for the dialog to read the folder.
QStringList ChoosableFiles(QFileDialog& dialog, const QString& folder);
// Readable in a failure message.
std::string Joined(const QStringList& texts);

}  // namespace testsupport
