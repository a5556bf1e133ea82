// The dvdauthor description in each of its forms against golden files, each
// golden file fed to the real dvdauthor over titles and menus made at test
// time; chapter marks, free folder names and the title-file check.
//
// The golden files are written by hand from what the description must say,
// never from the code's output, so that they hold the code to the format.
#include <gtest/gtest.h>

#include <QString>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "core/XmlEscape.h"
#include "pipeline/AuthorXml.h"
#include "platform/win32/WholeFile.h"
#include "tests/pipeline/PipelineFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::TempDir;

// The folder every golden model works in; the tests put a real folder in
// place of the marker. Its name needs every escape there is.
const QString kMarker = "@WORK@";
const QString kAwkward = "Tom & Jerry's \"<Süß>\"";

struct GoldenCase {
  const char* file;
  AuthorForm form;
  bool pal;
  bool wide;
  std::vector<bool> subtitles;  // per title
  // Chapter starts per title as the designer keeps them (ChapterMenus only).
  std::vector<std::vector<double>> starts;
  std::vector<int> expectedChapters;  // per title in the built folder
};

const std::vector<GoldenCase>& GoldenCases() {
  static const std::vector<GoldenCase> cases = {
      {"author_no_menu.xml", AuthorForm::NoMenu, true, false, {false, true, false}, {}, {1, 1, 1}},
      {"author_main_menu.xml", AuthorForm::MainMenu, false, true, {false, false}, {}, {1, 1}},
      {"author_chapter_menus.xml",
       AuthorForm::ChapterMenus,
       true,
       false,
       {true, false},
       {{0.0, 1.52}, {0.0}},
       {2, 1}},
      {"author_vob_input.xml", AuthorForm::VobInput, true, false, {true, false}, {}, {1, 1}},
  };
  return cases;
}

QString WorkOf(const QString& root) { return root + "/" + kAwkward + "/"; }

AuthorModel ModelFor(const GoldenCase& c, const QString& root) {
  const QString work = WorkOf(root);
  AuthorModel m;
  m.form = c.form;
  m.destination = work + "DVD_DISC";
  m.pal = c.pal;
  m.wide = c.wide;
  m.menuLanguage = "EN";
  m.subtitleLanguage = "FR";
  m.mainMenuVob = work + "TitleSub.vob";
  m.firstPlayVob = work + "MainSubP.vob";
  for (std::size_t k = 0; k < c.subtitles.size(); ++k) {
    AuthorTitle title;
    title.vob = c.form == AuthorForm::VobInput ? work + QString("My clip %1.vob").arg(k + 1)
                                               : work + QString("DVD_DISC_%1.vob").arg(k + 1);
    title.subtitle = c.subtitles[k];
    if (c.form == AuthorForm::ChapterMenus) {
      const TitleChapters chapters = ChapterMarks(c.starts[k], 0.0, 2.0);
      title.marks = chapters.marks;
      m.chapterMenus.push_back(
          {work + QString("ChapterSub_%1.vob").arg(k), chapters.buttonChapters});
    }
    m.titles.push_back(title);
  }
  return m;
}

std::string GoldenPath(const char* file) {
  return testsupport::SourceFolder() + "/tests/pipeline/golden/" + file;
}

QStringList GoldenLines(const char* file) {
  const QString text = QString::fromStdString(testsupport::ReadFile(GoldenPath(file)));
  QStringList lines = text.split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// Every differing line, numbered, for the failure message.
std::string Diff(const QStringList& want, const QStringList& got) {
  std::ostringstream out;
  for (qsizetype i = 0; i < std::max(want.size(), got.size()); ++i) {
    const QString w = i < want.size() ? want[i] : "(none)";
    const QString g = i < got.size() ? got[i] : "(none)";
    if (w != g)
      out << "line " << i + 1 << "\n  golden: " << w.toStdString()
          << "\n  built:  " << g.toStdString() << "\n";
  }
  return out.str();
}

TEST(AuthorXmlTest, EachFormMatchesItsGoldenFileByteForByte) {
  TempDir dir;
  for (const GoldenCase& c : GoldenCases()) {
    SCOPED_TRACE(c.file);
    const QStringList built = AuthorXmlLines(ModelFor(c, kMarker));
    const QStringList golden = GoldenLines(c.file);
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(golden, built) << Diff(golden, built);

    // On disk: UTF-8 without byte-order mark, every line ended by CR LF.
    const std::string saved = dir / "Author.xml";
    ASSERT_TRUE(WriteCrlfTextFile(QString::fromStdString(saved), built));
    EXPECT_EQ(testsupport::ReadFile(saved), (golden.join("\r\n") + "\r\n").toUtf8().toStdString());
  }
}

// Makes every file a golden description names, in the root folder.
bool MakeInputs(const GoldenCase& c, const QString& root) {
  const AuthorModel m = ModelFor(c, root);
  std::filesystem::create_directories(WorkOf(root).toStdString());
  for (const AuthorTitle& title : m.titles)
    if (!pipelinetest::MakeDvdTitle(title.vob.toStdString(), c.pal, c.wide, 2.0)) return false;
  if (c.form == AuthorForm::NoMenu) return true;
  const int titles = static_cast<int>(m.titles.size());
  const bool chapters = c.form == AuthorForm::ChapterMenus;
  // With chapter menus every menu lists a back button first.
  if (!pipelinetest::MakeButtonMenu(m.mainMenuVob.toStdString(), c.pal,
                                    titles + (chapters ? 1 : 0)))
    return false;
  if (!chapters) return true;
  if (!pipelinetest::MakeButtonMenu(m.firstPlayVob.toStdString(), c.pal, 2)) return false;
  for (const AuthorChapterMenu& page : m.chapterMenus)
    if (!pipelinetest::MakeButtonMenu(page.vob.toStdString(), c.pal,
                                      1 + static_cast<int>(page.buttonChapters.size())))
      return false;
  return true;
}

TEST(AuthorXmlTest, DvdauthorBuildsAFolderFromEachGoldenFile) {
  for (const GoldenCase& c : GoldenCases()) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    const QString root = QString::fromStdString(dir.Path()).chopped(1);
    ASSERT_TRUE(MakeInputs(c, root));
    QString text = QString::fromStdString(testsupport::ReadFile(GoldenPath(c.file)));
    text.replace(kMarker, XmlEscape(root));
    const std::string description = dir / "Author.xml";
    ASSERT_TRUE(testsupport::WriteFile(description, text.toStdString()));

    const pipelinetest::ToolRun run = pipelinetest::RunDvdauthor(description, c.pal);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("ERR:"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("WARN:"), std::string::npos) << run.output;

    const auto layout = pipelinetest::ReadDvdLayout((WorkOf(root) + "DVD_DISC").toStdString());
    ASSERT_TRUE(layout.readable);
    EXPECT_EQ(layout.titleSets, 1);
    EXPECT_EQ(layout.chaptersPerTitle, c.expectedChapters);
    EXPECT_EQ(layout.widescreen, c.wide);
    const bool subpicture =
        c.form != AuthorForm::VobInput &&
        std::find(c.subtitles.begin(), c.subtitles.end(), true) != c.subtitles.end();
    EXPECT_EQ(layout.subpicturesPerTitleSet, std::vector<int>{subpicture ? 1 : 0});
  }
}

TEST(AuthorXmlTest, ChapterMarksAreWholeSecondsRelativeSortedUniqueAndInsideTheTitle) {
  struct Case {
    const char* what;
    std::vector<double> starts;
    double begin;
    double length;
    std::vector<int> marks;
    std::vector<int> buttons;
  };
  const std::vector<Case> cases = {
      {"one chapter", {0.0}, 0.0, 10.0, {0}, {1}},
      {"no chapter", {}, 0.0, 10.0, {}, {}},
      {"unsorted with a repeat",
       {0.0, 1320.0, 600.5, 600.5},
       0.0,
       2000.0,
       {0, 600, 1320},
       {1, 3, 2, 2}},
      {"an automatic chapter at 7.52 s is truncated", {0.0, 7.52}, 0.0, 60.0, {0, 7}, {1, 2}},
      {"starts in one second are one mark", {0.0, 12.3, 12.9}, 0.0, 60.0, {0, 12}, {1, 2, 2}},
      {"relative to the begin point", {100.0, 130.0}, 100.0, 50.0, {0, 30}, {1, 2}},
      {"a start before the begin point plays chapter 1", {100.0, 75.0}, 100.0, 50.0, {0}, {1, 1}},
      {"a start past the end plays the last chapter",
       {0.0, 30.0, 90.0},
       0.0,
       60.0,
       {0, 30},
       {1, 2, 2}},
      {"longer than a day", {0.0, 90000.0}, 0.0, 100000.0, {0, 90000}, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TitleChapters got = ChapterMarks(c.starts, c.begin, c.length);
    EXPECT_EQ(got.marks, c.marks);
    EXPECT_EQ(got.buttonChapters, c.buttons);
  }
}

// "00:00:00.00" for one chapter, else "0" and the later marks in whole
// seconds; past a day the hours count on where the program's time text
// would say "More than 1 day", which dvdauthor cannot read.
TEST(AuthorXmlTest, ChaptersAttributeText) {
  const std::vector<std::pair<std::vector<int>, const char*>> cases = {
      {{0}, "00:00:00.00"},           {{}, "0"},
      {{0, 600}, "0, 00:10:00.00"},   {{0, 600, 1320}, "0, 00:10:00.00, 00:22:00.00"},
      {{0, 7}, "0, 00:00:07.00"},     {{0, 3661}, "0, 01:01:01.00"},
      {{0, 86400}, "0, 24:00:00.00"}, {{0, 90000}, "0, 25:00:00.00"},
  };
  for (const auto& [marks, text] : cases) EXPECT_EQ(ChaptersText(marks), text) << text;
}

TEST(AuthorXmlTest, FreeFolderNameTakesTheSmallestFreeNumber) {
  const std::set<QString> taken = {"/w/DVD_DISC", "/w/DVD_DISC_1", "/w/DVD_DISC_3"};
  const auto exists = [&](const QString& path) { return taken.count(path) > 0; };
  EXPECT_EQ(FreeFolderName("/w/", "DVD_DISC", exists), QString("DVD_DISC_2"));
  EXPECT_EQ(FreeFolderName("/w/", "VCD_DISC", exists), QString("VCD_DISC"));
  EXPECT_EQ(FreeFolderName("/w/", "X", [](const QString&) { return true; }), std::nullopt);
}

TEST(AuthorXmlTest, TitleFilesCheckNamesTheFirstMissingFileOrAddsWholeMegabytes) {
  TempDir dir;
  ASSERT_TRUE(testsupport::WriteFile(dir / "a.vob", std::string(3 * 1024 * 1024 - 1, 'a')));
  ASSERT_TRUE(testsupport::WriteFile(dir / "b.vob", std::string(2 * 1024 * 1024, 'b')));
  AuthorModel m;
  m.titles = {{QString::fromStdString(dir / "a.vob")}, {QString::fromStdString(dir / "b.vob")}};
  TitleFilesCheck check = CheckTitleFiles(m);
  EXPECT_TRUE(check.missing.isEmpty());
  EXPECT_EQ(check.totalMB, 2 + 2);

  m.titles.insert(m.titles.begin() + 1, {QString::fromStdString(dir / "gone.vob")});
  check = CheckTitleFiles(m);
  EXPECT_EQ(check.missing, QString::fromStdString(dir / "gone.vob"));
}

}  // namespace
