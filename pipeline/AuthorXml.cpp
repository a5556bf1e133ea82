#include "pipeline/AuthorXml.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "core/Kr_pubfunction.h"
#include "core/XmlEscape.h"
#include "platform/win32/Numeric.h"

namespace {

// Builds the description line by line: each line opens with its blanks.
class Lines {
 public:
  void Add(int blanks, const QString& text) { lines_ << QString(blanks, ' ') + text; }
  QStringList Take() { return std::move(lines_); }

 private:
  QStringList lines_;
};

QString Quoted(const QString& value) { return '"' + XmlEscape(value) + '"'; }

QString Format(const AuthorModel& m) { return m.pal ? "pal" : "ntsc"; }
QString Resolution(const AuthorModel& m) { return m.pal ? "720x576" : "720x480"; }

// The video line of titles or menus. dvdauthor refuses a widescreen mode on
// 4:3 video, so it is named only for 16:9 titles.
void AddVideo(Lines& out, const AuthorModel& m, bool wide) {
  out.Add(9, "<video format=" + Quoted(Format(m)) + " aspect=" + Quoted(wide ? "16:9" : "4:3"));
  if (wide) {
    out.Add(16, "resolution=" + Quoted(Resolution(m)));
    out.Add(16, "widescreen=\"nopanscan\" />");
  } else {
    out.Add(16, "resolution=" + Quoted(Resolution(m)) + " />");
  }
}

void AddAudio(Lines& out, const AuthorModel& m) {
  out.Add(9, "<audio format=\"ac3\"");
  out.Add(16, "quant=\"16bps\" dolby=\"surround\"");
  out.Add(16, "samplerate=\"48khz\" lang=" + Quoted(m.menuLanguage) + "/>");
}

// The opening of a menus element with its stream attributes (always 4:3).
void AddMenuStreams(Lines& out, const AuthorModel& m) {
  out.Add(6, "<menus lang=" + Quoted(m.menuLanguage) + ">");
  AddVideo(out, m, false);
  AddAudio(out, m);
  out.Add(9, "<subpicture lang=" + Quoted(m.menuLanguage) + "/>");
}

bool ShowsSubtitles(const AuthorModel& m) {
  if (m.form == AuthorForm::VobInput) return false;
  return std::any_of(m.titles.begin(), m.titles.end(), [](const auto& t) { return t.subtitle; });
}

// <titles> with its stream attributes.
void AddTitlesHead(Lines& out, const AuthorModel& m) {
  out.Add(6, "<titles>");
  AddVideo(out, m, m.wide);
  AddAudio(out, m);
  if (ShowsSubtitles(m)) out.Add(10, "<subpicture lang=" + Quoted(m.subtitleLanguage) + "/>");
}

constexpr int kSecondsPerDay = 86400;

// "hh:mm:ss.00". Past a day the time text of the program reads "More than
// 1 day", which dvdauthor cannot parse; the hours then simply count on.
QString ChapterTimeText(int seconds) {
  if (seconds <= kSecondsPerDay) return SecondsToTimeText(seconds) + ".00";
  return QString("%1:%2:%3.00")
      .arg(seconds / 3600)
      .arg(seconds / 60 % 60, 2, 10, QChar('0'))
      .arg(seconds % 60, 2, 10, QChar('0'));
}

// One title's program chain; the last title returns to the disc's menu.
void AddTitle(Lines& out, const AuthorModel& m, std::size_t k) {
  const AuthorTitle& title = m.titles[k];
  out.Add(8, "<pgc>");
  if (title.subtitle && m.form != AuthorForm::VobInput) out.Add(10, "<pre> subtitle=64; </pre>");
  out.Add(10, "<vob file=" + Quoted(title.vob) + " chapters=" + Quoted(ChaptersText(title.marks)) +
                  " />");
  // The chapter-menu form has always written a blank before the semicolon.
  const char* next = m.form == AuthorForm::ChapterMenus ? "<post>jump title %1 ;</post>"
                                                        : "<post>jump title %1;</post>";
  if (k + 1 < m.titles.size())
    out.Add(10, QString(next).arg(k + 2));
  else
    out.Add(10, "<post>call vmgm menu;</post>");
  out.Add(8, "</pgc>");
}

void AddTitlesAndEnd(Lines& out, const AuthorModel& m) {
  AddTitlesHead(out, m);
  for (std::size_t k = 0; k < m.titles.size(); ++k) AddTitle(out, m, k);
  out.Add(6, "</titles>");
  out.Add(2, "</titleset>");
  out.Add(0, "</dvdauthor>");
}

// The main menu with one button per title: in the video manager as the
// title menu, in the title set as its menu. `highlightFirst` starts it with
// button 1 highlighted.
void AddMainMenu(Lines& out, const AuthorModel& m, bool titleEntry, bool highlightFirst = true) {
  AddMenuStreams(out, m);
  out.Add(9, titleEntry ? "<pgc entry=\"title\">" : "<pgc>");
  if (highlightFirst) out.Add(9, "<pre> button = 1024; </pre>");
  out.Add(8, "<vob file=" + Quoted(m.mainMenuVob) + " pause=\"inf\"/>");
  for (std::size_t k = 0; k < m.titles.size(); ++k)
    out.Add(8, QString("<button> jump title %1 ; </button>").arg(k + 1));
  out.Add(9, "</pgc>");
  out.Add(6, "</menus>");
}

QStringList NoMenuOrMainMenu(const AuthorModel& m) {
  Lines out;
  const bool menu = m.form == AuthorForm::MainMenu;
  out.Add(0, "<dvdauthor dest=" + Quoted(m.destination) + ">");
  out.Add(2, "<vmgm>");
  if (menu) AddMainMenu(out, m, true);
  out.Add(2, "</vmgm>");
  out.Add(2, "<titleset>");
  if (menu) AddMainMenu(out, m, false);
  AddTitlesAndEnd(out, m);
  return out.Take();
}

// The video manager of a disc with chapter menus: the first-play menu that
// plays the first title or opens the title set's menu.
void AddFirstPlayManager(Lines& out, const AuthorModel& m) {
  out.Add(2, "<vmgm>");
  AddMenuStreams(out, m);
  out.Add(9, "<pgc entry=\"title\">");
  out.Add(9, "<pre> button = 1024; </pre>");
  out.Add(8, "<vob file=" + Quoted(m.firstPlayVob) + " pause=\"10\"/>");
  out.Add(10, "<post> jump titleset 1 menu ; </post>");
  out.Add(8, "<button> jump title 1 ;</button>");
  out.Add(8, "<button> jump titleset 1 menu ;</button>");
  out.Add(9, "</pgc>");
  out.Add(6, "</menus>");
  out.Add(2, "</vmgm>");
}

// The title set's menus: the main menu (back button first, then one button
// per chapter menu) and each title's chapter menu (back button first).
void AddChapterMenus(Lines& out, const AuthorModel& m) {
  out.Add(6, "<menus lang=" + Quoted(m.menuLanguage) + ">");
  out.Add(9, "<subpicture lang=" + Quoted(m.menuLanguage) + "/>");
  out.Add(9, "<pgc entry=\"root\">");
  out.Add(9, "<pre> button = 2048; </pre>");
  out.Add(8, "<vob file=" + Quoted(m.mainMenuVob) + " pause=\"inf\"/>");
  out.Add(10, "<button> jump vmgm menu ; </button>");
  for (std::size_t k = 0; k < m.titles.size(); ++k)
    out.Add(8, QString("<button> jump menu %1; </button>").arg(k + 2));
  out.Add(9, "</pgc>");
  for (std::size_t j = 0; j < m.chapterMenus.size(); ++j) {
    const AuthorChapterMenu& page = m.chapterMenus[j];
    out.Add(9, "<pgc>");
    out.Add(10, "<pre> button = 2048; </pre>");
    out.Add(8, "<vob file=" + Quoted(page.vob) + " pause=\"inf\"/>");
    out.Add(10, "<button> jump menu 1 ; </button>");
    for (int chapter : page.buttonChapters)
      out.Add(8, QString("<button> jump title %1 chapter %2 ; </button>").arg(j + 1).arg(chapter));
    out.Add(9, "</pgc>");
  }
  out.Add(6, "</menus>");
}

QStringList WithChapterMenus(const AuthorModel& m) {
  Lines out;
  out.Add(0, "<dvdauthor dest=" + Quoted(m.destination) + ">");
  AddFirstPlayManager(out, m);
  out.Add(2, "<titleset>");
  AddChapterMenus(out, m);
  AddTitlesAndEnd(out, m);
  return out.Take();
}

QStringList OverVobFiles(const AuthorModel& m) {
  Lines out;
  out.Add(0, "<dvdauthor dest=" + Quoted(m.destination) + ">");
  out.Add(2, "<vmgm>");
  AddMainMenu(out, m, true, false);
  out.Add(2, "</vmgm>");
  out.Add(2, "<titleset>");
  AddMenuStreams(out, m);
  out.Add(9, "<pgc>");
  for (std::size_t k = 0; k < m.titles.size(); ++k)
    out.Add(8, QString("<button> jump title %1 chapter  1; </button>").arg(k + 1));
  out.Add(7, "<vob file=" + Quoted(m.mainMenuVob) + " pause=\"inf\"/>");
  out.Add(6, "</pgc>");
  out.Add(4, "</menus>");
  AddTitlesAndEnd(out, m);
  return out.Take();
}

}  // namespace

QStringList AuthorXmlLines(const AuthorModel& model) {
  switch (model.form) {
    case AuthorForm::NoMenu:
    case AuthorForm::MainMenu:
      return NoMenuOrMainMenu(model);
    case AuthorForm::ChapterMenus:
      return WithChapterMenus(model);
    case AuthorForm::VobInput:
      return OverVobFiles(model);
  }
  return {};
}

QString ChaptersText(const std::vector<int>& marks) {
  if (marks.empty()) return "0";
  if (marks.size() == 1) return "00:00:00.00";
  QString text = "0";
  for (std::size_t i = 1; i < marks.size(); ++i) text += ", " + ChapterTimeText(marks[i]);
  return text;
}

TitleChapters ChapterMarks(const std::vector<double>& sourceStarts, double begin, double length) {
  TitleChapters result;
  if (sourceStarts.empty()) return result;
  // Whole seconds into the title, as the marks are written; a start before
  // the title counts as its beginning.
  std::vector<int> relative;
  for (double start : sourceStarts)
    relative.push_back(start > begin ? ClampToInt(std::trunc(start - begin)) : 0);
  result.marks.push_back(0);
  for (int r : relative)
    if (r < length) result.marks.push_back(r);
  std::sort(result.marks.begin(), result.marks.end());
  result.marks.erase(std::unique(result.marks.begin(), result.marks.end()), result.marks.end());
  for (int r : relative) {
    // The chapter holding r: the last mark at or before it.
    const auto after = std::upper_bound(result.marks.begin(), result.marks.end(), r);
    result.buttonChapters.push_back(static_cast<int>(after - result.marks.begin()));
  }
  return result;
}

std::optional<QString> FreeFolderName(const QString& folder, const QString& name,
                                      const std::function<bool(const QString&)>& exists) {
  if (!exists(folder + name)) return name;
  for (int n = 1; n < 100000; ++n) {
    const QString candidate = name + "_" + QString::number(n);
    if (!exists(folder + candidate)) return candidate;
  }
  return std::nullopt;
}

TitleFilesCheck CheckTitleFiles(const AuthorModel& model) {
  TitleFilesCheck check;
  for (const AuthorTitle& title : model.titles) {
    const QFileInfo info(title.vob);
    if (!info.isFile()) {
      check.missing = title.vob;
      return check;
    }
    check.totalMB += info.size() / (1024 * 1024);
  }
  return check;
}
