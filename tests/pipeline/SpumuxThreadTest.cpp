// A clip's subtitle job: the description's lines, the font of a region, the
// files it names, and the thread running the real spumux over a DVD title
// made at test time, with its report and what it leaves when it fails.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "pipeline/KR_SpumuxThread.h"
#include "platform/win32/Messages.h"
#include "tests/pipeline/PipelineFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::TempDir;
namespace fs = std::filesystem;

// Runs events until the log holds a message or the bound has passed.
bool WaitForMessage(const pipelinetest::MessageLog& log, int milliseconds = 120000) {
  return pipelinetest::WaitForEvents([&] { return !log.messages.empty(); }, milliseconds);
}

const char kSubRip[] =
    "1\r\n00:00:00,100 --> 00:00:01,500\r\nTom & Jerry's \"Süße\" <b>Łódź</b>\r\n\r\n"
    "2\r\n00:00:01,600 --> 00:00:01,900\r\nSecond line\r\n";

TEST(SpumuxThreadTest, DescriptionLinesForEachStandardWithEscapedValues) {
  SubtitleDescription d{"/r/Tom & Jerry's/Subtitle.srt", "ISO-8859-1", 28, "ARIAL.TTF", true};
  const QStringList pal = {
      "<subpictures>",
      "   <stream>",
      "      <textsub filename=\"/r/Tom &amp; Jerry&apos;s/Subtitle.srt\" "
      "characterset=\"ISO-8859-1\"",
      "         fontsize=\"28\" font=\"ARIAL.TTF\" horizontal-alignment=\"center\"",
      "         vertical-alignment=\"bottom\" left-margin=\"60\" right-margin=\"60\"",
      "         top-margin=\"20\" bottom-margin=\"30\"",
      "         subtitle-fps=\"25\" movie-fps=\"25\"",
      "         movie-width=\"720\" movie-height=\"576\"",
      "      />",
      "   </stream>",
      "</subpictures>",
  };
  EXPECT_EQ(SubtitleXmlLines(d), pal);
  d.pal = false;
  const QStringList ntsc = SubtitleXmlLines(d);
  EXPECT_EQ(ntsc[6], "         subtitle-fps=\"29.97\" movie-fps=\"29.97\"");
  EXPECT_EQ(ntsc[7], "         movie-width=\"720\" movie-height=\"480\"");
}

TEST(SpumuxThreadTest, FontFileOfARegionFallsBackToArial) {
  TempDir dir;
  ASSERT_TRUE(testsupport::WriteFile(dir / "Language.ini",
                                     "[RegionFontFileName]\r\nRegion1=0\r\nRegion2=\r\n"
                                     "Region3=TIMES.TTF\r\n"));
  const QString ini = QString::fromStdString(dir / "Language.ini");
  const std::vector<std::pair<int, const char*>> cases = {
      {0, "ARIAL.TTF"}, {1, "ARIAL.TTF"}, {2, "ARIAL.TTF"}, {3, "TIMES.TTF"}};
  for (const auto& [region, font] : cases) EXPECT_EQ(SubtitleFontFile(ini, region), font) << region;
  EXPECT_EQ(SubtitleFontFile(QString::fromStdString(dir / "none.ini"), 3), "ARIAL.TTF");
}

TEST(SpumuxThreadTest, UnicodeSubtitleFilesAreReadAsUtf8) {
  const std::tuple<QByteArray, const char*, const char*> cases[] = {
      {"Plain text\r\n", "ISO-8859-1", "ISO-8859-1"},
      {"S\xc3\xbc\xc3\x9f\r\n", "ISO-8859-1", "UTF-8"},  // UTF-8 "Süß"
      {"S\xfc\xdf\r\n", "ISO-8859-1", "ISO-8859-1"},     // Latin-1 "Süß"
      {"\xc4\xe3\xba\xc3\r\n", "GB2312", "GB2312"},      // GB2312, not UTF-8
      {"", "CP1251", "CP1251"},
  };
  for (const auto& [bytes, region, expected] : cases)
    EXPECT_EQ(SubtitleCharacterSet(bytes, region), expected) << bytes.toHex().toStdString();
}

TEST(SpumuxThreadTest, FileNamesFollowTheClipAndTheSubtitleExtension) {
  const SubtitleFiles srt = SubtitleFileNames("/p/RES/", "/w/DVD_DISC_1", "/s/film.en.srt");
  EXPECT_EQ(srt.description, "/p/RES/subtitle.xml");
  EXPECT_EQ(srt.copy, "/p/RES/Subtitle.srt");
  EXPECT_EQ(srt.input, "/w/DVD_DISC_1.vob");
  EXPECT_EQ(srt.output, "/w/DVD_DISC_1subtitle.vob");
  EXPECT_EQ(SubtitleFileNames("/p/RES/", "/w/A_1", "/s.d/film").copy, "/p/RES/Subtitle");
}

struct Job {
  testsupport::TempProgramFolder program;
  TempDir res;
  TempDir work;
  SubtitleFiles files;
  QString subtitle;

  explicit Job(bool withTitle) {
    const QString folder = QString::fromStdString(work.Path()) + "Tom & Jerry's Süße/";
    const QString resFolder = QString::fromStdString(res.Path()) + "R&D's Süß/";
    fs::create_directories(folder.toStdString());
    fs::create_directories(resFolder.toStdString());
    files = SubtitleFileNames(resFolder, folder + "DVD_DISC_1", folder + "film.srt");
    subtitle = folder + "film.srt";
    testsupport::WriteFile(subtitle.toStdString(), kSubRip);
    if (withTitle) pipelinetest::MakeDvdTitle(files.input.toStdString(), true, false, 2.0);
  }
  SubtitlePrep Prepare(QString* reason) {
    return PrepareSubtitleJob(files, subtitle, {QString(), "UTF-8", 24, "ARIAL.TTF", true}, reason);
  }
};

TEST(SpumuxThreadTest, AClipGetsASubpictureStreamAndTheReportCarriesItsRun) {
  Job job(true);
  QString reason;
  ASSERT_EQ(job.Prepare(&reason), SubtitlePrep::Ready) << reason.toStdString();
  EXPECT_TRUE(fs::exists(job.files.copy.toStdString()));
  EXPECT_NE(testsupport::ReadFile(job.files.description.toStdString()).find("&amp;"),
            std::string::npos);

  pipelinetest::MessageLog window;
  TKR_SpumuxThread thread(window.Handle(), job.files.description, job.files.input, job.files.output,
                          7);
  thread.Resume();
  ASSERT_TRUE(WaitForMessage(window));
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].Msg, WM_SUBTITLE_DONE);
  EXPECT_EQ(window.messages[0].WParam, 7u);
  EXPECT_EQ(window.messages[0].LParam, 1);
  thread.WaitFor();
  EXPECT_TRUE(thread.Succeeded());
  EXPECT_EQ(thread.PercentDone(), 0);
  const auto streams = pipelinetest::ProbeStreams(job.files.output.toStdString());
  EXPECT_NE(std::find(streams.begin(), streams.end(), "dvd_subtitle"), streams.end());
  EXPECT_TRUE(fs::exists(job.files.input.toStdString()));
}

// A job that cannot add the subtitles reports so, says why and writes
// nothing: with no multiplexed file to add them to, and with an authoring
// library that lacks the percent counter, where no spumux runs at all (its
// spumux_main would write the output).
TEST(SpumuxThreadTest, AFailedJobReportsWhyAndWritesNothing) {
  struct Case {
    const char* what;
    bool withTitle;
    const char* library;  // in place of dvdauthor.dll; null for the real one
    const char* reason;   // a part of the reason given
  };
  const Case cases[] = {
      {"no multiplexed file", false, nullptr, "cannot find "},
      {"no percent counter", true, LUMORA_SPUMUX_ONLY_LIBRARY, "getSubtitleMuxPercent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Job job(c.withTitle);
    if (c.library != nullptr) {
      ASSERT_TRUE(pipelinetest::ReplaceLibrary(job.program.Path(), "dvdauthor.dll", c.library));
    }
    QString reason;
    ASSERT_EQ(job.Prepare(&reason), SubtitlePrep::Ready);
    pipelinetest::MessageLog window;
    TKR_SpumuxThread thread(window.Handle(), job.files.description, job.files.input,
                            job.files.output, 3);
    thread.Resume();
    ASSERT_TRUE(WaitForMessage(window));
    EXPECT_EQ(window.messages[0].LParam, 0);
    thread.WaitFor();
    EXPECT_FALSE(thread.Succeeded());
    EXPECT_FALSE(thread.FailureReason().isEmpty());
    EXPECT_TRUE(thread.FailureReason().contains(c.reason)) << thread.FailureReason().toStdString();
    if (!c.withTitle) {
      EXPECT_TRUE(thread.FailureReason().endsWith(job.files.input))
          << thread.FailureReason().toStdString();
    }
    EXPECT_FALSE(fs::exists(job.files.output.toStdString()));
  }
}

TEST(SpumuxThreadTest, AJobWhoseWindowWasClearedReportsToNobody) {
  Job job(true);
  QString reason;
  ASSERT_EQ(job.Prepare(&reason), SubtitlePrep::Ready);
  pipelinetest::MessageLog window;
  TKR_SpumuxThread thread(window.Handle(), job.files.description, job.files.input, job.files.output,
                          1);
  thread.Window = 0;  // as Stop does while the job runs
  thread.Resume();
  thread.WaitFor();
  EXPECT_FALSE(WaitForMessage(window, 1000));
}

TEST(SpumuxThreadTest, AMissingSubtitleFileIsToldAndOldFilesAreGone) {
  Job job(true);
  ASSERT_TRUE(testsupport::WriteFile(job.files.output.toStdString(), "old output"));
  ASSERT_TRUE(testsupport::WriteFile(job.files.description.toStdString(), "old description"));
  fs::remove(job.subtitle.toStdString());
  QString reason;
  EXPECT_EQ(job.Prepare(&reason), SubtitlePrep::SubtitleMissing);
  EXPECT_FALSE(fs::exists(job.files.output.toStdString()));
  EXPECT_FALSE(fs::exists(job.files.description.toStdString()));
  EXPECT_TRUE(fs::exists(job.files.input.toStdString()));
}

}  // namespace
