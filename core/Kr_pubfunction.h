// Small helpers shared by every window: time and size texts, path pieces,
// folder listings, the snapshot test, an integer sort and the enabling of a
// control tree. None keeps state.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "platform/win32/Numeric.h"

class QWidget;

// n above 9 in decimal, otherwise "0" followed by n (so -3 gives "0-3").
QString TwoDigitText(int n);
// hh:mm:ss; negative counts as 0; above one day "More than 1 day".
QString SecondsToTimeText(int seconds);
// hh:mm:ss:ff with 24 frames per second; above one day "00:00:00:00".
QString SecondsToFrameTimeText(double seconds);

// Size in megabytes with two decimals (at least 0.01), "Unknow" when the
// file cannot be read.
QString FileSizeText(const QString& path);
// Size in whole megabytes (truncated), 0 when the file cannot be read.
int FileSizeMB(const QString& path);

// True when a file can be made in the existing folder. The rights alone do
// not tell: a read-only file system refuses also the administrator.
bool CanMakeFileIn(const QString& folder);

// The text after the last "/" (the whole text when there is none).
QString FileNamePart(const QString& path);
// The path without the extension of its last component.
QString PathWithoutExtension(const QString& path);
// True when the last path component is "VIDEO_TS" in any case (a path
// ending in "/" is not).
bool IsVideoTsFolder(const QString& path);

// Empties the list, then adds folder + "/" + name for every regular file in
// the folder whose name ends in "." + extension (any case), sorted by name.
void ListFilesByExtension(const QString& folder, const QString& extension, QStringList& out);
// Empties the list, then adds the bare name of every subfolder, sorted.
// Returns true when the folder cannot be listed, false after a listing.
bool ListSubfolders(const QString& folder, QStringList& out);
// Removes the element at index (nothing when out of range).
void DeleteStringAt(int index, QStringList& list);

// True when the file exists and loads as a picture.
bool IsUsableSnapshot(const QString& path);

// Sorts values[first..last] (both inclusive) ascending; a range with first
// not below last, or outside the vector, is left alone.
void QuickSortInts(std::vector<int>& values, int first, int last);

// Sets Enabled on the controls of the tree only: a container with children
// keeps its own state and passes the value on to them. A control made of
// parts of its own (spin box, combo and font box, list, text box, tabs) is
// one control and is set as a whole.
void EnableControlTree(bool enabled, QWidget* control);

// The volume name for a new disc in the working folder (ending in "/"): the
// name itself while no folder of that name is there, else name + "_" + the
// smallest n from 1 up that names no folder.
QString UniqueVolumeName(const QString& workFolder, const QString& name);
