/*
 * Turns times, sizes and paths into display text, looks into folders, sorts integers and switches
 * control trees on or off. The functions stand alone except that both time texts are built from
 * TwoDigitText and IsVideoTsFolder relies on FileNamePart. Whatever concerns files is asked of the
 * disk at each call, so an answer can be out of date by the time it is used. Bad input gives a
 * plain substitute value or no change.
 */
#include "core/Kr_pubfunction.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QWidget>
#include <algorithm>
#include <cmath>

QString TwoDigitText(int n) {
  if (n > 9) return QString::number(n);
  return "0" + QString::number(n);
}

QString SecondsToTimeText(int seconds) {
  // Exactly 86400 still passes and gives "24:00:00". For 3661 the parts are 3661 / 3600 = 1, 61 /
  // 60 = 1 and 3661 % 60 = 1, so "01:01:01".
  if (seconds < 0) seconds = 0;
  if (seconds > 86400) return "More than 1 day";
  return TwoDigitText(seconds / 3600) + ":" + TwoDigitText(seconds % 3600 / 60) + ":" +
         TwoDigitText(seconds % 60);
}

QString SecondsToFrameTimeText(double seconds) {
  // NaN needs its own test because it compares false with everything and would slip past both
  // range checks. The upper bound also keeps the frame product small: 86400 * 24 = 2073600 fits an
  // int.
  if (std::isnan(seconds) || seconds > 86400.0) return "00:00:00:00";
  if (seconds < 0) seconds = 0;
  const int t = ClampToInt(seconds);
  const int frames = ClampToInt(seconds * 24) % 24;
  return TwoDigitText(t / 3600) + ":" + TwoDigitText(t % 3600 / 60) + ":" + TwoDigitText(t % 60) +
         ":" + TwoDigitText(frames);
}

QString FileSizeText(const QString& path) {
  QFileInfo info(path);
  if (!info.isFile() || !info.isReadable()) return "Unknow";
  // The floor makes even an empty file show as "0.01" instead of "0.00".
  const double megabytes = std::max(static_cast<double>(info.size()) / 1024 / 1024, 0.01);
  return QString::number(megabytes, 'f', 2);
}

bool CanMakeFileIn(const QString& folder) {
  // The X's become a unique name, so no existing file is touched, and the probe file is deleted
  // when the object goes out of scope.
  QTemporaryFile probe(folder + "/.lumora-XXXXXX");
  return probe.open();
}

int FileSizeMB(const QString& path) {
  QFileInfo info(path);
  if (!info.isFile() || !info.isReadable()) return 0;
  return static_cast<int>(info.size() / 1024 / 1024);
}

// Without a slash lastIndexOf gives -1, so mid starts at 0 and returns the whole text.
QString FileNamePart(const QString& path) { return path.mid(path.lastIndexOf('/') + 1); }

QString PathWithoutExtension(const QString& path) {
  const int slash = path.lastIndexOf('/');
  const int dot = path.lastIndexOf('.');
  // Covers a path with no dot and one whose last dot is in a folder name: "/a.b/c" has slash 4 and
  // dot 2 and stays whole.
  if (dot <= slash) return path;
  return path.left(dot);
}

bool IsVideoTsFolder(const QString& path) {
  return FileNamePart(path).compare("VIDEO_TS", Qt::CaseInsensitive) == 0;
}

void ListFilesByExtension(const QString& folder, const QString& extension, QStringList& out) {
  out.clear();
  QDir dir(folder);
  const QFileInfoList entries =
      dir.entryInfoList({"*." + extension}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  const QString base = folder.endsWith('/') ? folder : folder + "/";
  // QDir::System also lets FIFOs, sockets and broken links through; isFile drops them.
  for (const QFileInfo& entry : entries)
    if (entry.isFile()) out << base + entry.fileName();
}

bool ListSubfolders(const QString& folder, QStringList& out) {
  out.clear();
  QDir dir(folder);
  if (!dir.exists() || !QFileInfo(folder).isReadable()) return true;
  out = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
  return false;
}

void DeleteStringAt(int index, QStringList& list) {
  if (index >= 0 && index < list.size()) list.removeAt(index);
}

bool IsUsableSnapshot(const QString& path) {
  if (!QFileInfo(path).isFile()) return false;
  return !QImage(path).isNull();
}

void QuickSortInts(std::vector<int>& values, int first, int last) {
  if (first >= last || first < 0 || last >= static_cast<int>(values.size())) return;
  // std::sort excludes its end, hence last + 1: with first 1 and last 3, {9,5,4,3} becomes
  // {9,3,4,5}.
  std::sort(values.begin() + first, values.begin() + last + 1);
}

namespace {

// A control whose child widgets are its own parts (the edit of a spin box or
// a combo box, the viewport and scroll bars of a list or a text box, the bar
// and pages of tabs): enabled or disabled as a whole, never part by part.
bool IsSingleControl(const QWidget* control) {
  return qobject_cast<const QAbstractButton*>(control) ||
         qobject_cast<const QAbstractSpinBox*>(control) ||
         qobject_cast<const QComboBox*>(control) || qobject_cast<const QLineEdit*>(control) ||
         qobject_cast<const QAbstractScrollArea*>(control) ||
         qobject_cast<const QAbstractSlider*>(control) ||
         qobject_cast<const QTabWidget*>(control) || qobject_cast<const QTabBar*>(control);
}

}  // namespace

void EnableControlTree(bool enabled, QWidget* control) {
  if (control == nullptr) return;
  // Direct children are enough, since the recursion reaches the deeper ones. Qt keeps children of
  // a disabled container disabled, whatever value is passed down here.
  const QList<QWidget*> children =
      control->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  if (children.isEmpty() || IsSingleControl(control)) {
    control->setEnabled(enabled);
    return;
  }
  for (QWidget* child : children) EnableControlTree(enabled, child);
}

QString UniqueVolumeName(const QString& workFolder, const QString& name) {
  // Folder and name are simply joined, so workFolder must bring its own "/". With "Disc" and
  // "Disc_1" present the result is "Disc_2"; the folder is not created, so the name is not
  // reserved.
  if (!QFileInfo(workFolder + name).isDir()) return name;
  for (int n = 1;; ++n) {
    const QString candidate = name + "_" + QString::number(n);
    if (!QFileInfo(workFolder + candidate).isDir()) return candidate;
  }
}
