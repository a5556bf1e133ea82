// The dvdauthor description "Author.xml" of a DVD folder, built from a plain
// model so that every window that authors a disc (the disc builder with or
// without menus, the convert window over existing VOB files) writes it the
// same way: values escaped, UTF-8, CR LF line ends.
//
// Also the pieces of building the folder that need no window: chapter marks
// relative to the title, the destination folder's free name, the check of the
// title files and their size.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// Which form of the description is written.
enum class AuthorForm {
  NoMenu,        // titles only; the video manager stays empty
  MainMenu,      // a main menu (video manager and title set) with one button per title
  ChapterMenus,  // a first-play menu, the main menu and one chapter menu per title
  VobInput,      // the convert window's main menu over existing VOB files
};

struct AuthorTitle {
  QString vob;            // the title's VOB file
  bool subtitle = false;  // the VOB carries a subpicture stream to show
  // Chapter starts in the title, whole seconds, ascending, 0 first; empty
  // for a chapter page that has no times.
  std::vector<int> marks{0};
};

struct AuthorChapterMenu {
  QString vob;  // the chapter menu with its buttons ("ChapterSub_<j>.vob")
  // For each chapter button in the order of the menu's buttons: the chapter
  // (from 1) of the title it plays.
  std::vector<int> buttonChapters;
};

struct AuthorModel {
  AuthorForm form = AuthorForm::NoMenu;
  QString destination;  // the DVD folder dvdauthor makes, no trailing "/"
  bool pal = true;
  bool wide = false;         // the titles are 16:9 (the menus are always 4:3)
  QString menuLanguage;      // two-letter code for menus and audio
  QString subtitleLanguage;  // two-letter code of the titles' subpictures
  QString mainMenuVob;       // the main menu with its buttons ("TitleSub.vob")
  QString firstPlayVob;      // the first-play menu of discs with chapter menus
  std::vector<AuthorTitle> titles;
  std::vector<AuthorChapterMenu> chapterMenus;  // one per title (ChapterMenus only)
};

// The lines of the description, without line ends.
QStringList AuthorXmlLines(const AuthorModel& model);

// Chapter marks of one title. The designer keeps chapter starts as positions
// in the source clip, in any order; the title begins at the clip's begin
// point and lasts `length` seconds. Marks are the starts relative to the
// title in whole seconds (truncated), inside it, ascending and without
// repeats, with 0 first; each chapter button plays the chapter that holds
// its start (a start before the title plays chapter 1, one past its end the
// last chapter). A page without starts has no marks and no buttons.
struct TitleChapters {
  std::vector<int> marks;
  std::vector<int> buttonChapters;  // one per source start, in the given order
};
TitleChapters ChapterMarks(const std::vector<double>& sourceStarts, double begin, double length);

// A title's "chapters" attribute: "00:00:00.00" for a single chapter, else
// "0" and then ", hh:mm:ss.00" for each later mark; "0" without marks.
QString ChaptersText(const std::vector<int>& marks);

// The folder folder + name, or, when that exists, folder + name + "_" + n for
// the smallest n from 1 whose folder does not exist; nothing when none is free
// below a bound. `exists` tells whether a path is taken.
std::optional<QString> FreeFolderName(const QString& folder, const QString& name,
                                      const std::function<bool(const QString&)>& exists);

// The title files of a description: the first missing one, or their total
// size in whole megabytes (each file's size truncated, as the authoring bar
// counts them).
struct TitleFilesCheck {
  QString missing;  // empty when all exist
  std::int64_t totalMB = 0;
};
TitleFilesCheck CheckTitleFiles(const AuthorModel& model);
