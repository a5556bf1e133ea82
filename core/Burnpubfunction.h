// The state every window shares (exported globals), the settings file
// "Config.ini", the region table "Language.ini" and the program's system
// folders "RES/" and "Snapshot/".
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <vector>

#include "core/KR_MovieImage.h"

class GraphGroup;

// The project's clips in disc order; owns them.
extern MovieImageList MyMovieImage;
// The selected clip of the clip list or button of the menu designer; never owns.
extern TKR_MovieImage* OldMovieImage;
// The working folder, always ending in "/".
extern QString s_WorkFolderPath;
// The one preview graph shown in a window; null when no preview is open.
// Whoever opens a preview first stops, releases and deletes the one here.
extern GraphGroup* GRAPH;
// Chapter pages, one per clip (index = clip index); empty = no chapter menus.
extern std::vector<DVDChapter> MyDVDChapter;
// The selected region: index into the three tables below.
extern int g_i_LanguageIndex;
extern QStringList RegionLanguage;
extern QStringList LanguageCode;
extern QStringList CharacterSet;
// Disc capacity in megabytes and megabytes per minute, by disc type.
extern int i_FileSize[4];
extern int i_SizePerMin[4];

// The program folder's files and folders.
QString ProgramFolderPath();  // ends in "/"
QString ConfigIniPath();
QString LanguageIniPath();
QString ResFolder();       // ends in "/"
QString SnapshotFolder();  // ends in "/"
// The user guide beside the program, an HTML page with its pictures in "Help/".
QString HelpFilePath();

// "Working Folder" as stored, with a trailing "/"; on the first run the
// defaults are written first; "NOFOLDER" and an empty entry give the
// default folder.
QString GetWorkingFolder();
// "DVDTemp/" on the writable local file system with the most free space.
QString DefaultWorkingFolder();
// True (PAL) unless "Output Setup" starts with the number 0 or no number.
bool ReadOutputSetup();
int ReadConvertEngine();
void WriteAddDVDMenu(bool add);
// Writes the nine default keys in their order; false when the file cannot
// be written.
bool WriteDefaultConfig();
void SaveConvertSettings(const QString& folder, int engineIndex, int palFlag);
void ReadDiscSizes();
void LoadLanguageIni();
// The same for a given locale language name: the last region whose name
// equals it (case-sensitive) is selected, else region 1 when there are
// several, else region 0. The region count is kept within 1..256.
void LoadLanguageIniFor(const QString& localeLanguage);
// The English name of a locale language ("English", "German" ...). The C
// (POSIX) locale counts as English, the language its messages are in.
QString LocaleLanguageName(QLocale::Language language);
// LocaleLanguageName of the user's locale.
QString UserLocaleLanguage();
// Creates "RES/" and then "Snapshot/" when missing; false at the first failure.
bool CreateSystemFolders();
// Deletes the files of the folder (and with recurse those of its
// subfolders); folders are never removed and links never followed. An empty
// or relative path is refused.
void ClearFolder(const QString& folder, bool recurse);
