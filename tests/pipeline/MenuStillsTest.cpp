// Menu stills and chapter menus from menu files in the designer's form,
// through the real encoder library and spumux: what each step writes, what it
// deletes, and what it leaves when a step fails.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <filesystem>

#include "pipeline/MenuStills.h"
#include "tests/pipeline/MenuFiles.h"
#include "tests/pipeline/PipelineFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::TempDir;
namespace fs = std::filesystem;

bool Has(const std::vector<std::string>& streams, const std::string& wanted) {
  return std::find(streams.begin(), streams.end(), wanted) != streams.end();
}

struct MenuFolders {
  testsupport::TempProgramFolder program;
  TempDir resDir;
  TempDir workDir;
  QString res = QString::fromStdString(resDir.Path());
  QString work = QString::fromStdString(workDir.Path());
};

TEST(MenuStillsTest, StillsAndChapterMenusForBothStandards) {
  for (bool pal : {true, false}) {
    SCOPED_TRACE(pal ? "PAL" : "NTSC");
    MenuFolders f;
    ASSERT_TRUE(pipelinetest::WriteMenuFiles(f.resDir.Path(), pipelinetest::DesignFor(2, {3, 1})));
    const std::string size = pal ? "mpeg2video 720x576" : "mpeg2video 720x480";

    ASSERT_TRUE(EncodeMainMenuStill(f.res, f.work, pal).ok());
    EXPECT_TRUE(Has(pipelinetest::ProbeStreams((f.work + "Title.vob").toStdString()), size));

    int pagesAsked = 0;
    ASSERT_TRUE(EncodeChapterStills(f.res, f.work, pal, 2, [&] { return ++pagesAsked > 0; }).ok());
    EXPECT_EQ(pagesAsked, 2);
    // Chapter pictures exist at PAL size only; NTSC stills are stretched.
    for (int j : {0, 1})
      EXPECT_TRUE(Has(pipelinetest::ProbeStreams(ChapterStillPath(f.work, j).toStdString()), size));

    for (int j : {0, 1}) {
      SCOPED_TRACE(j);
      const MenuStepResult result = MuxChapterMenu(f.res, f.work, pal, j);
      ASSERT_TRUE(result.ok()) << result.reason.toStdString();
      const auto streams = pipelinetest::ProbeStreams(ChapterMenuPath(f.work, j).toStdString());
      EXPECT_TRUE(Has(streams, size));
      EXPECT_TRUE(Has(streams, "dvd_subtitle"));
      EXPECT_FALSE(fs::exists(ChapterStillPath(f.work, j).toStdString()));
    }
  }
}

TEST(MenuStillsTest, FailedStepsLeaveNoOutput) {
  MenuFolders f;
  ASSERT_TRUE(pipelinetest::WriteMenuFiles(f.resDir.Path(), pipelinetest::DesignFor(1, {2, 2})));
  ASSERT_TRUE(EncodeChapterStills(f.res, f.work, true, 2, {}).ok());

  // A stale read-only menu of an earlier run is replaced.
  const std::string stale = ChapterMenuPath(f.work, 0).toStdString();
  ASSERT_TRUE(testsupport::WriteFile(stale, "old"));
  fs::permissions(stale, fs::perms::owner_read);
  ASSERT_TRUE(MuxChapterMenu(f.res, f.work, true, 0).ok());
  EXPECT_GT(fs::file_size(stale), 3u);

  // A page without its description: the earlier page's menu stays.
  QFile::remove(ChapterDescriptionPath(f.res, 1, false));
  const MenuStepResult missing = MuxChapterMenu(f.res, f.work, false, 1);
  EXPECT_EQ(missing.kind, MenuStepResult::MissingDescription);
  EXPECT_TRUE(fs::exists(stale));

  // spumux failing (its highlight picture is gone): no menu, and the still
  // has had its turn.
  QFile::remove(f.res + "Chapter_1_highlight_P.png");
  const MenuStepResult failed = MuxChapterMenu(f.res, f.work, true, 1);
  EXPECT_EQ(failed.kind, MenuStepResult::NotWritten);
  EXPECT_FALSE(failed.reason.isEmpty());
  EXPECT_FALSE(fs::exists(ChapterMenuPath(f.work, 1).toStdString()));
  EXPECT_FALSE(fs::exists(ChapterStillPath(f.work, 1).toStdString()));

  // A picture that cannot be loaded: no still.
  QFile::remove(f.res + "backbitmap_N.bmp");
  const MenuStepResult noPicture = EncodeMainMenuStill(f.res, f.work, false);
  EXPECT_EQ(noPicture.kind, MenuStepResult::Failed);
  EXPECT_TRUE(noPicture.reason.contains("backbitmap_N.bmp"));
  EXPECT_FALSE(fs::exists((f.work + "Title.vob").toStdString()));

  // A path that does not fit the library's buffer is refused, not cut.
  const MenuStepResult tooLong =
      RunSpumux(ChapterDescriptionPath(f.res, 0, true), ChapterStillPath(f.work, 0),
                f.work + QString(600, 'x') + ".vob");
  EXPECT_EQ(tooLong.kind, MenuStepResult::Failed);

  // A still the encoder cannot write (a folder stands at its name) is passed
  // over with its reason, and the next page's still is made.
  fs::remove(ChapterStillPath(f.work, 0).toStdString());
  fs::remove(ChapterStillPath(f.work, 1).toStdString());
  fs::create_directory(ChapterStillPath(f.work, 0).toStdString());
  const MenuStepResult passed = EncodeChapterStills(f.res, f.work, true, 2, {});
  EXPECT_EQ(passed.kind, MenuStepResult::NotWritten);
  EXPECT_TRUE(passed.reason.contains("Chapter_0_backbitmap.bmp")) << passed.reason.toStdString();
  EXPECT_TRUE(fs::is_regular_file(ChapterStillPath(f.work, 1).toStdString()));
}

TEST(MenuStillsTest, StoppingBetweenPagesKeepsTheStillsMadeSoFar) {
  MenuFolders f;
  ASSERT_TRUE(pipelinetest::WriteMenuFiles(f.resDir.Path(), pipelinetest::DesignFor(3, {1, 1, 1})));
  int page = 0;
  const MenuStepResult result =
      EncodeChapterStills(f.res, f.work, true, 3, [&] { return page++ < 1; });
  EXPECT_FALSE(result.ok());
  EXPECT_TRUE(fs::exists(ChapterStillPath(f.work, 0).toStdString()));
  EXPECT_FALSE(fs::exists(ChapterStillPath(f.work, 1).toStdString()));
}

TEST(MenuStillsTest, PicturesReachTheEncoderAtTheFrameSizeAsBlueGreenRedRows) {
  TempDir dir;
  QImage small(2, 2, QImage::Format_RGB32);
  small.setPixel(0, 0, qRgb(10, 20, 30));
  small.setPixel(1, 0, qRgb(40, 50, 60));
  small.setPixel(0, 1, qRgb(70, 80, 90));
  small.setPixel(1, 1, qRgb(100, 110, 120));
  const std::vector<unsigned char> rows = StillRows(small);
  ASSERT_EQ(rows.size(), 2u * 2u * 3u + 100u);
  EXPECT_EQ(std::vector<unsigned char>(rows.begin(), rows.begin() + 12),
            (std::vector<unsigned char>{30, 20, 10, 60, 50, 40, 90, 80, 70, 120, 110, 100}));

  ASSERT_TRUE(small.save(QString::fromStdString(dir / "small.bmp"), "BMP"));
  for (bool pal : {true, false}) {
    const auto picture = LoadMenuPicture(QString::fromStdString(dir / "small.bmp"), pal);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->size(), QSize(720, pal ? 576 : 480));
    EXPECT_EQ(picture->pixel(0, 0), qRgb(10, 20, 30));
    EXPECT_EQ(picture->pixel(719, pal ? 575 : 479), qRgb(100, 110, 120));
  }
  EXPECT_FALSE(LoadMenuPicture(QString::fromStdString(dir / "none.bmp"), true).has_value());
}

TEST(MenuStillsTest, AnAuthoringLibraryWithoutSpumuxIsNamed) {
  MenuFolders f;
  ASSERT_TRUE(pipelinetest::ReplaceLibrary(f.program.Path(), "dvdauthor.dll", LUMORA_BARE_LIBRARY));
  ASSERT_TRUE(pipelinetest::WriteMenuFiles(f.resDir.Path(), pipelinetest::DesignFor(1, {1})));
  ASSERT_TRUE(EncodeChapterStills(f.res, f.work, true, 1, {}).ok());
  EXPECT_EQ(MuxChapterMenu(f.res, f.work, true, 0).kind, MenuStepResult::MissingEntry);
  EXPECT_TRUE(fs::exists(ChapterStillPath(f.work, 0).toStdString()));
}

}  // namespace
