// The files one step of the program leaves for another, named in one place
// so that the step that writes a file and the step that reads it always
// agree: the menu designer's pictures and subpicture descriptions in "RES/"
// that the pipeline turns into menus, the descriptions the pipeline and the
// burning window write for the outside libraries, and the working folder's
// files of the clips, the menus, the DVD folder and the CD image.
//
// `res` is the program's "RES/" folder and `work` the working folder, both
// ending in "/"; j is a chapter page, counted from 0.
#pragma once

#include <QString>

#include "core/DiscType.h"

// --- RES/ -----------------------------------------------------------------

// The authoring description: dvdauthor XML for a DVD folder, videocd XML
// for an SVCD or VCD image. "Author.xml".
QString AuthorXmlPath(const QString& res);

// A clip's text-subtitle description "subtitle.xml", and the copy of its
// subtitle file that the description names: "Subtitle" with the file's
// suffix, when it has one.
QString SubtitleXmlPath(const QString& res);
QString SubtitleCopyPath(const QString& res, const QString& suffix);

// The menu pictures the stills are encoded from: the main menu's
// "backbitmap_P.bmp" (720 x 576) or "backbitmap_N.bmp" (720 x 480), and a
// chapter page's "Chapter_<j>_backbitmap.bmp" (720 x 576).
QString MainMenuPicturePath(const QString& res, bool pal);
QString ChapterPicturePath(const QString& res, int j);

// The names of one menu page's subpicture files: its two descriptions
// ("Menu_P.xml", "Chapter_<j>_N.xml" ...) and the highlight and select
// images they name ("highlight_P.png", "Chapter_<j>_select_N.png" ...).
struct SubpictureNames {
  QString ImagePrefix;        // "" for the main menu, "Chapter_" j "_" for a chapter page
  QString DescriptionPrefix;  // "Menu_" or "Chapter_" j "_"
  static SubpictureNames MainMenu();
  static SubpictureNames ChapterPage(int j);
  QString Description(bool pal) const;
  // pass: "highlight" or "select".
  QString Image(const char* pass, bool pal) const;
};
QString MainMenuDescriptionPath(const QString& res, bool pal);
QString ChapterDescriptionPath(const QString& res, int j, bool pal);

// --- the working folder: menus ---------------------------------------------

QString MainMenuStillPath(const QString& work);        // "Title.vob"
QString MainMenuVobPath(const QString& work);          // "TitleSub.vob", with its buttons
QString ChapterStillPath(const QString& work, int j);  // "Chapter_<j>.vob"
QString ChapterMenuPath(const QString& work, int j);   // "ChapterSub_<j>.vob", with its buttons

// --- the working folder: a clip's files, named from its output name --------

// The output name of the clip at index (from 0): prefix + "_" + its number
// from 1 + ".vob" for DVD or ".mpg" for SVCD and VCD.
QString ClipOutputName(const QString& prefix, int index, DiscType disc);

// The stem of a clip's files: the working folder + its output name without
// its extension.
QString ClipStem(const QString& work, const QString& outputName);

// The clip's multiplexed program stream and the elementary streams it is
// made from: ".vob", ".mpg" and ".ac3" for DVD; ".mpg", "_vid.mpg" and
// "_aud.mpa" for SVCD and VCD.
struct ClipFiles {
  QString Output;
  QString Video;
  QString Audio;
};
ClipFiles ClipFileNames(const QString& work, const QString& outputName, DiscType disc);

// A DVD clip's title, stem + ".vob" (its program stream), and the subtitled
// title spumux makes from it, stem + "subtitle.vob".
QString TitleVobPath(const QString& stem);
QString SubtitledVobPath(const QString& stem);

// --- the working folder: what a run makes ------------------------------------

// The volume name a run proposes, which also names the DVD folder:
// "DVD_DISC", "SVCD_DISC" or "VCD_DISC".
QString DefaultVolumeOf(DiscType disc);

// The CD image of an SVCD or VCD run: work + volume id + ".cue" or ".bin".
// A disc without a volume id (the user agreed to none) names its image by
// its type's default volume instead, so that the files are never named by
// their extension alone, which would hide them.
QString ImageCuePath(const QString& work, const QString& volumeId, DiscType disc);
QString ImageBinPath(const QString& work, const QString& volumeId, DiscType disc);

// True when the file exists and holds at least one byte.
bool NonEmptyFile(const QString& path);
// Removes a file an earlier run or a failed tool left, also when it is
// read-only.
void RemoveStaleFile(const QString& path);
