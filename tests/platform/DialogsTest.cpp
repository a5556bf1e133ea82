/*
 * Checks how ConfigureFileDialog turns a FileRequest into the settings of a QFileDialog. Each test
 * fills a request, configures a fresh dialog and reads the settings back, so no user has to act.
 * The filter test works on real files in a temporary folder, because it asks which names an entry
 * lets through.
 */
#include <gtest/gtest.h>

#include <QFileDialog>

#include "platform/vcl/Dialogs.h"
#include "tests/support/FileDialogs.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ChoosableFiles;
using testsupport::Joined;
using testsupport::ShownFilterEntries;

TEST(FileDialog, EntriesShownOnceAndMatchedInAnyLetterCase) {
  testsupport::TempDir dir;
  // Three spellings of the same extension show that matching ignores letter case even where file
  // names are case-sensitive; notes.txt fits no entry and must not turn up.
  for (const char* name : {"clip.avi", "CLIP2.AVI", "Trip.Avi", "film.MPG", "notes.txt"})
    ASSERT_TRUE(testsupport::WriteFile(dir / name, "x"));
  const QString folder = QString::fromStdString(dir.Path()).chopped(1);
  FileRequest request;
  request.kind = FileRequest::Kind::OpenMultiple;
  request.title = "Add Clip";
  // Labels and patterns alternate between the bars, giving three entries. filterIndex counts them
  // from 1: 2 picks the AVI entry, which lets through three of the five files.
  request.filter =
      "All (*.avi,*.mpg)|*.avi;*.mpg|AVI (*.avi)|*.avi|Mpeg (*.mpeg,*.mpg)|*.mpeg;*.mpg";
  request.initialFolder = folder;

  // Each row: the entry chosen, the names it lets the user choose.
  const std::pair<int, QStringList> rows[] = {
      {1, {"CLIP2.AVI", "Trip.Avi", "clip.avi", "film.MPG"}},
      {2, {"CLIP2.AVI", "Trip.Avi", "clip.avi"}},
      {3, {"film.MPG"}},
  };
  for (const auto& [index, names] : rows) {
    request.filterIndex = index;
    QFileDialog dialog;
    ConfigureFileDialog(dialog, request);
    EXPECT_EQ(Joined(ShownFilterEntries(dialog)),
              "All (*.avi,*.mpg) | AVI (*.avi) | Mpeg (*.mpeg,*.mpg)");
    EXPECT_EQ(Joined(ChoosableFiles(dialog, folder)), Joined(names)) << index;
    EXPECT_EQ(dialog.windowTitle(), "Add Clip");
    EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFiles);
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
  }
}

TEST(FileDialog, KindsAndProposedNames) {
  testsupport::TempDir dir;
  // The last character, the closing slash, is dropped because QDir::absolutePath gives folders
  // without one and the comparisons below are exact.
  const QString folder = QString::fromStdString(dir.Path()).chopped(1);
  FileRequest save;
  save.kind = FileRequest::Kind::Save;
  save.filter = "Bitmap File(*.bmp)|*.bmp";
  save.initialFolder = folder;
  save.fileName = "frame.bmp";
  save.defaultExt = "bmp";
  QFileDialog saving;
  ConfigureFileDialog(saving, save);
  EXPECT_EQ(saving.acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(saving.defaultSuffix(), "bmp");
  EXPECT_EQ(saving.directory().absolutePath(), folder);
  // No frame.bmp was written to the folder, so the proposed name must be kept for a file that does
  // not exist yet.
  EXPECT_EQ(Joined(saving.selectedFiles()), (folder + "/frame.bmp").toStdString());

  FileRequest open;
  // The kind is left at its default, which must open a single existing file. The two patterns
  // differ only in letter case.
  open.filter = "Subtitle File (*.srt, *.SRT)|*.srt;*.SRT";
  open.initialFolder = folder;
  QFileDialog opening;
  ConfigureFileDialog(opening, open);
  EXPECT_EQ(opening.fileMode(), QFileDialog::ExistingFile);
  EXPECT_EQ(opening.acceptMode(), QFileDialog::AcceptOpen);
  EXPECT_EQ(Joined(ShownFilterEntries(opening)), "Subtitle File (*.srt, *.SRT)");

  FileRequest pick;
  pick.kind = FileRequest::Kind::Folder;
  pick.initialFolder = folder;
  QFileDialog picking;
  ConfigureFileDialog(picking, pick);
  EXPECT_EQ(picking.fileMode(), QFileDialog::Directory);
  EXPECT_EQ(picking.directory().absolutePath(), folder);
}

}  // namespace
