// A clip's subtitle job: the description's lines, the font of a region, the
// files it names, and the thread running the real spumux over a DVD title
// made at test time, with its report and what it leaves when it fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "core/Burnpubfunction.h"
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

// The first subpicture of a file's subpicture stream as libavcodec decodes
// it: which pixels are drawn (not transparent), within the smallest
// rectangle that holds them all.
struct Subpicture {
  int width = 0;
  int height = 0;
  std::vector<bool> drawn;  // row by row
  // The widest run of neighbouring columns whose ink is the same band of at
  // most `thickness` rows: the line a missing character is drawn as.
  int WidestBar(int thickness) const {
    int widest = 0, run = 0, runTop = -1, runBottom = -1;
    for (int x = 0; x < width; ++x) {
      int top = -1, bottom = -1;
      for (int y = 0; y < height; ++y)
        if (drawn[static_cast<std::size_t>(y * width + x)]) {
          if (top < 0) top = y;
          bottom = y;
        }
      const bool thin = top >= 0 && bottom - top < thickness;
      run = thin && top == runTop && bottom == runBottom ? run + 1 : (thin ? 1 : 0);
      runTop = top;
      runBottom = bottom;
      widest = std::max(widest, run);
    }
    return widest;
  }
};

// Closes what avformat_open_input opened.
struct OpenedInput {
  AVFormatContext* format = nullptr;
  ~OpenedInput() { avformat_close_input(&format); }
};

std::optional<Subpicture> FirstSubpicture(const std::string& path) {
  OpenedInput input;
  if (avformat_open_input(&input.format, path.c_str(), nullptr, nullptr) < 0) return std::nullopt;
  AVFormatContext* opened = input.format;
  if (avformat_find_stream_info(opened, nullptr) < 0) return std::nullopt;
  const AVCodec* codec = nullptr;
  const int stream = av_find_best_stream(opened, AVMEDIA_TYPE_SUBTITLE, -1, -1, &codec, 0);
  if (stream < 0 || codec == nullptr) return std::nullopt;
  const std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> context(
      avcodec_alloc_context3(codec), [](AVCodecContext* c) { avcodec_free_context(&c); });
  if (!context ||
      avcodec_parameters_to_context(context.get(), opened->streams[stream]->codecpar) < 0 ||
      avcodec_open2(context.get(), codec, nullptr) < 0)
    return std::nullopt;
  const std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(
      av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
  while (packet && av_read_frame(opened, packet.get()) >= 0) {
    AVSubtitle decoded{};
    int got = 0;
    if (packet->stream_index == stream &&
        avcodec_decode_subtitle2(context.get(), &decoded, &got, packet.get()) >= 0 && got != 0) {
      std::optional<Subpicture> picture;
      if (decoded.num_rects > 0 && decoded.rects[0]->type == SUBTITLE_BITMAP) {
        const AVSubtitleRect& rect = *decoded.rects[0];
        const auto* palette = reinterpret_cast<const std::uint32_t*>(rect.data[1]);
        picture = Subpicture{rect.w, rect.h, {}};
        for (int y = 0; y < rect.h; ++y)
          for (int x = 0; x < rect.w; ++x)
            picture->drawn.push_back((palette[rect.data[0][y * rect.linesize[0] + x]] >> 24) != 0);
      }
      avsubtitle_free(&decoded);
      if (picture) return picture;
    }
    av_packet_unref(packet.get());
  }
  return std::nullopt;
}

// Japanese and Chinese subtitles are drawn in their script: the region's
// font from the program's Language.ini goes into the description as the
// disc builder writes it, the authoring library resolves it to a font file
// that holds the script, and the real spumux draws the line, from a UTF-8
// file and from a file in the region's own character set. A character the
// font lacks comes out as an underscore: a flat line at the foot of the
// text, as wide as half the font size or more.
TEST(SpumuxThreadTest, JapaneseAndChineseLinesAreDrawnWithTheGlyphsOfTheirScript) {
  struct Case {
    const char* what;
    int region;
    QByteArray text;           // the cue's line in the file
    const char* characterSet;  // what spumux is told the file is in
  };
  const Case cases[] = {
      {"Japanese, UTF-8", 8, "日本語の字幕です", "UTF-8"},
      {"Japanese, Shift_JIS", 8, "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x8e\x9a\x96\x8b\x82\xc5\x82\xb7",
       "SHIFT_JIS"},
      {"Chinese, UTF-8", 9, "这是简体中文字幕", "UTF-8"},
      {"Chinese, GB2312", 9, "\xd5\xe2\xca\xc7\xbc\xf2\xcc\xe5\xd6\xd0\xce\xc4\xd7\xd6\xc4\xbb",
       "GB2312"},
      // As Windows writes Shift_JIS and GB2312: with characters (a circled
      // number, a rarer ideograph) that the strict character sets lack.
      {"Japanese, Shift_JIS of Windows", 8,
       "\x87\x40\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x8e\x9a\x96\x8b\x82\xc5\x82\xb7\x81\x60",
       "SHIFT_JIS"},
      {"Chinese, GB2312 of Windows", 9, "\xe9\x46\xd5\xe2\xca\xc7\xbc\xf2\xcc\xe5\xd6\xd0\xce\xc4",
       "GB2312"},
  };
  constexpr int kFontSize = 24;
  Job job(true);
  LoadLanguageIni();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(testsupport::WriteFile(
        job.subtitle.toStdString(),
        ("1\r\n00:00:00,100 --> 00:00:01,500\r\n" + c.text + "\r\n").toStdString()));
    const SubtitleDescription description{QString(), CharacterSet.value(c.region), kFontSize,
                                          SubtitleFontFile(LanguageIniPath(), c.region), true};
    QString reason;
    ASSERT_EQ(PrepareSubtitleJob(job.files, job.subtitle, description, &reason),
              SubtitlePrep::Ready)
        << reason.toStdString();
    EXPECT_NE(testsupport::ReadFile(job.files.description.toStdString())
                  .find(std::string("characterset=\"") + c.characterSet + "\""),
              std::string::npos);
    pipelinetest::MessageLog window;
    TKR_SpumuxThread thread(window.Handle(), job.files.description, job.files.input,
                            job.files.output);
    thread.Resume();
    ASSERT_TRUE(WaitForMessage(window));
    thread.WaitFor();
    ASSERT_TRUE(thread.Succeeded()) << thread.FailureReason().toStdString();

    const auto picture = FirstSubpicture(job.files.output.toStdString());
    ASSERT_TRUE(picture);
    // Glyphs as tall as the font, with no line where one is missing.
    EXPECT_GE(picture->height, kFontSize * 3 / 4) << picture->width << "x" << picture->height;
    EXPECT_LT(picture->WidestBar(kFontSize / 4), kFontSize / 2);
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
