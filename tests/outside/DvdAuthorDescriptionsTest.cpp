// dvdauthor.dll's own units: what it changes in the program's descriptions
// before the tools read them, and the progress it reads from their output.
#include <gtest/gtest.h>

#include "outside/dvdauthor/Descriptions.h"
#include "outside/dvdauthor/Progress.h"
#include "outside/toolrun/XmlText.h"
#include "platform/win32/FileSystem.h"
#include "tests/outside/OutsideFixtures.h"

using namespace dvdauthor;
using testsupport::TempDir;

TEST(Descriptions, FontsResolveToTheUsersFontsOrTheirStandIns) {
  TempDir home, fonts, noFonts;
  const FontFolders installed = DefaultFontFolders();
  const std::string liberation = installed.liberation;
  // The cases below expect files in the installed Liberation folder, so the test stops without it.
  // The other two installed folders are only looked at here, because the cases use temporary ones
  // for Japanese and Chinese.
  ASSERT_TRUE(FileExists(liberation + "LiberationSans-Regular.ttf")) << "fonts-liberation";
  EXPECT_TRUE(FileExists(installed.japanese + "VL-PGothic-Regular.ttf")) << "fonts-vlgothic";
  EXPECT_TRUE(FileExists(installed.chinese + "wqy-microhei.ttc")) << "fonts-wqy-microhei";
  ASSERT_TRUE(ForceDirectories(home / ".spumux"));
  ASSERT_TRUE(testsupport::WriteFile(home / ".spumux/Mine.ttf", "font"));
  ASSERT_TRUE(testsupport::WriteFile(home / "Own Font.ttf", "font"));
  // The Japanese and Chinese fonts as their packages lay them out.
  const std::string japanese = fonts / "vlgothic/", chinese = fonts / "wqy/";
  ASSERT_TRUE(ForceDirectories(japanese) && ForceDirectories(chinese));
  ASSERT_TRUE(testsupport::WriteFile(japanese + "VL-PGothic-Regular.ttf", "font"));
  ASSERT_TRUE(testsupport::WriteFile(japanese + "VL-Gothic-Regular.ttf", "font"));
  ASSERT_TRUE(testsupport::WriteFile(chinese + "wqy-microhei.ttc", "font"));
  const FontFolders folders{home / ".spumux/", liberation, japanese, chinese};
  struct Case {
    std::string name;
    std::string resolved;
  };
  const std::vector<Case> cases = {
      {"ARIAL.TTF", liberation + "LiberationSans-Regular.ttf"},
      {"arialbd.ttf", liberation + "LiberationSans-Bold.ttf"},
      {"ARIALNI.TTF", liberation + "LiberationSansNarrow-Italic.ttf"},
      {"TIMESBI.TTF", liberation + "LiberationSerif-BoldItalic.ttf"},
      {"COUR.TTF", liberation + "LiberationMono-Regular.ttf"},
      {"/no/such/folder/TIMES.TTF", liberation + "LiberationSerif-Regular.ttf"},
      {"LiberationMono-Bold.ttf", liberation + "LiberationMono-Bold.ttf"},
      {"MSGOTHIC.TTC", japanese + "VL-PGothic-Regular.ttf"},
      {"msmincho.ttc", japanese + "VL-PGothic-Regular.ttf"},
      {"MEIRYOB.TTC", japanese + "VL-PGothic-Regular.ttf"},
      {"SIMSUN.TTC", chinese + "wqy-microhei.ttc"},
      {"SimHei.ttf", chinese + "wqy-microhei.ttc"},
      {"MSYHBD.TTC", chinese + "wqy-microhei.ttc"},
      {"/no/such/folder/MINGLIU.TTC", chinese + "wqy-microhei.ttc"},
      {"VL-Gothic-Regular.ttf", japanese + "VL-Gothic-Regular.ttf"},
      {"SIMPLE.TTF", liberation + "LiberationSans-Regular.ttf"},
      {"Mine.ttf", "Mine.ttf"},  // spumux finds it in ~/.spumux itself
      {home / "Own Font.ttf", home / "Own Font.ttf"},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveFont(c.name, folders), c.resolved) << c.name;
  // Without the Japanese or Chinese fonts their names get the Liberation
  // stand-in, and without those too every name is left to spumux's own
  // search.
  for (const FontFolders& none : {FontFolders{home / ".spumux/", liberation, noFonts.Path(), ""},
                                  FontFolders{home / ".spumux/", liberation, "", noFonts.Path()}}) {
    EXPECT_EQ(ResolveFont("MSGOTHIC.TTC", none), liberation + "LiberationSans-Regular.ttf");
    EXPECT_EQ(ResolveFont("SIMSUN.TTC", none), liberation + "LiberationSans-Regular.ttf");
  }
  const FontFolders nothing{home / ".spumux/", noFonts.Path(), noFonts.Path(), noFonts.Path()};
  for (const char* name : {"ARIAL.TTF", "MSGOTHIC.TTC", "SIMHEI.TTF"})
    EXPECT_EQ(ResolveFont(name, nothing), name);
}

TEST(Descriptions, SubtitleDescriptionGetsAFontFileAndEscapedPaths) {
  FontFolders folders = DefaultFontFolders();
  // Fonts in the user's folder take part in the search, so the real one is kept out to make the
  // result the same on each machine.
  folders.user = "/nonexistent/";
  const std::string xml = outsidetest::CrLf({
      "<subpictures>",
      "   <stream>",
      "      <textsub filename=\"/w/Tom & Jerry/RES/Subtitle.srt\" characterset=\"ISO-8859-1\"",
      "         fontsize=\"24\" font=\"ARIAL.TTF\" horizontal-alignment=\"center\"",
      "      />",
      "   </stream>",
      "</subpictures>",
  });
  const std::string expected = outsidetest::CrLf({
      "<subpictures>",
      "   <stream>",
      "      <textsub filename=\"/w/Tom &amp; Jerry/RES/Subtitle.srt\" "
      "characterset=\"ISO-8859-1\"",
      "         fontsize=\"24\" font=\"" + folders.liberation +
          "LiberationSans-Regular.ttf\" horizontal-alignment=\"center\"",
      "      />",
      "   </stream>",
      "</subpictures>",
  });
  // The whole text is compared, so nothing but the ampersand and the font value may change. Line
  // ends, indentation and the order of attributes have to survive.
  EXPECT_EQ(PrepareSpumuxDescription(xml, folders), expected);
}

// Japanese and Chinese subtitle files are read in the code pages that
// files saved under those character set names are written in; other names
// reach spumux as they are.
TEST(Descriptions, SubtitleCharacterSetsAreReadAsTheirCodePages) {
  // The three Japanese spellings lead to CP932 and the simplified Chinese ones to CP936, whatever
  // their case. BIG5 is Chinese as well but has no replacement, so it passes through.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"SHIFT_JIS", "CP932"},
      {"Shift_JIS", "CP932"},
      {"SJIS", "CP932"},
      {"GB2312", "CP936"},
      {"gb2312", "CP936"},
      {"EUC-CN", "CP936"},
      {"UTF-8", "UTF-8"},
      {"ISO-8859-1", "ISO-8859-1"},
      {"ISO-8859-5", "ISO-8859-5"},
      {"BIG5", "BIG5"},
      {"", ""},
  };
  const FontFolders folders = DefaultFontFolders();
  for (const auto& [name, read] : cases) {
    const std::string xml = "<textsub filename=\"/r/Subtitle.srt\" characterset=\"" + name +
                            "\"\r\n   fontsize=\"24\"\r\n/>";
    EXPECT_EQ(PrepareSpumuxDescription(xml, folders),
              "<textsub filename=\"/r/Subtitle.srt\" characterset=\"" + read +
                  "\"\r\n   fontsize=\"24\"\r\n/>")
        << name;
  }
  // A description without a character set or a font is not given one.
  EXPECT_EQ(PrepareSpumuxDescription("<textsub filename=\"/r/S.srt\"/>", folders),
            "<textsub filename=\"/r/S.srt\"/>");
}

TEST(Descriptions, AuthorDescriptionDropsWidescreenFrom43AndKeepsEverythingElse) {
  // The three video elements cover the choice: 4:3 loses widescreen, 16:9 keeps it, and one
  // without an aspect loses it too, even in single quotes. The dest value mixes a bare ampersand
  // with references that are already escaped and must not be escaped twice.
  const std::string xml = outsidetest::CrLf({
      "<dvdauthor dest=\"/w/A & B &amp; C &#233;\">",
      "         <video format=\"ntsc\" aspect=\"4:3\"",
      "                resolution=\"720x480\"",
      "                widescreen=\"nopanscan\" />",
      "         <video format=\"ntsc\" aspect=\"16:9\" widescreen=\"nopanscan\" />",
      "         <video widescreen='noletterbox'/>",
      "          <vob file=\"/w/Tom & Jerry.vob\" chapters=\"0, 00:10:00.00\" />",
      "</dvdauthor>",
  });
  const std::string prepared = PrepareAuthorDescription(xml);
  // The attribute goes together with the white space in front of it. In the first element that is
  // a line break and an indent, so the closing slash moves up behind the resolution.
  EXPECT_EQ(prepared,
            outsidetest::CrLf({
                "<dvdauthor dest=\"/w/A &amp; B &amp; C &#233;\">",
                "         <video format=\"ntsc\" aspect=\"4:3\"",
                "                resolution=\"720x480\" />",
                "         <video format=\"ntsc\" aspect=\"16:9\" widescreen=\"nopanscan\" />",
                "         <video/>",
                "          <vob file=\"/w/Tom &amp; Jerry.vob\" chapters=\"0, "
                "00:10:00.00\" />",
                "</dvdauthor>",
            }));
  // Reading the destination undoes the escaping, so the result is the path as it is on disk and
  // not as it stands in the XML.
  EXPECT_EQ(AuthorDestination(prepared), "/w/A & B & C \u00e9");
  EXPECT_EQ(AuthorVideoFormat(prepared), "NTSC");
  // With no video element to read, the format falls back to PAL. A missing destination has no such
  // default and gives no value.
  EXPECT_EQ(AuthorVideoFormat("<dvdauthor dest=\"/d\"><vmgm/></dvdauthor>"), "PAL");
  EXPECT_FALSE(AuthorDestination("<dvdauthor><vmgm/></dvdauthor>"));
}

TEST(Descriptions, VideoStandardComesFromTheStreamOrTheSubtitleDescription) {
  TempDir temp;
  struct Case {
    std::string bytes;
    std::optional<std::string> format;
  };
  // A pack of padding, then a sequence header: 12 bits width, 12 bits height.
  const std::string lead = std::string("\x00\x00\x01\xBA", 4) + std::string(40, '\xFF');
  // The three bytes after the start code hold both sizes: 2D 02 40 splits into 2D0 and 240 hex,
  // which is 720 by 576. Heights 576 and 288 mean PAL and 480 means NTSC, while 360 decides
  // nothing. The explicit lengths keep the zero bytes, where a plain C string would end.
  const std::vector<Case> cases = {
      {lead + std::string("\x00\x00\x01\xB3\x2D\x02\x40\x33", 8), "PAL"},         // 720x576
      {lead + std::string("\x00\x00\x01\xB3\x2D\x01\xE0\x34", 8), "NTSC"},        // 720x480
      {lead + std::string("\x00\x00\x01\xB3\x16\x01\x20\x13", 8), "PAL"},         // 352x288
      {lead + std::string("\x00\x00\x01\xB3\x2D\x01\x68\x13", 8), std::nullopt},  // 720x360
      {lead, std::nullopt},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(testsupport::WriteFile(temp / "s.mpg", c.bytes));
    EXPECT_EQ(StreamVideoFormat(temp / "s.mpg"), c.format);
  }
  // A file that cannot be read gives no format, the same answer as a stream without a sequence
  // header.
  EXPECT_EQ(StreamVideoFormat(temp / "missing.mpg"), std::nullopt);
  // The height alone decides, as the next line shows by leaving the width out.
  EXPECT_EQ(SubtitleVideoFormat("<textsub movie-width=\"720\" movie-height=\"480\"/>"), "NTSC");
  EXPECT_EQ(SubtitleVideoFormat("<textsub movie-height=\"576\"/>"), "PAL");
  EXPECT_EQ(SubtitleVideoFormat("<spu start=\"0\"/>"), std::nullopt);
}

TEST(Progress, VobMegabytesGoOnRisingAcrossVobGroups) {
  VobProgress progress;
  struct Step {
    std::string line;
    bool report;
    int megabytes;
  };
  // The steps share one counter, so their order matters. A drop from 3 to 0 starts a new group on
  // top of the 3 already counted, and 120 then gives 123. The flag says whether the line was a
  // progress report and not whether the total moved: the second 0MB line is a report although the
  // total stays at 3.
  const std::vector<Step> steps = {
      {"STAT: Processing /w/TitleSub.vob...", false, 0},
      {"STAT: VOBU 2 at 0MB, 1 PGCs", true, 0},
      {"STAT: VOBU 40 at 3MB, 1 PGCs", true, 3},  // menus
      {"STAT: VOBU 1 at 0MB, 1 PGCs", true, 3},   // the titles start again at 0
      {"STAT: VOBU 900 at 120MB, 2 PGCs", true, 123},
      {"STAT: fixing VOBU at 5MB (1/2, 50%)", false, 123},
      {"STAT: VOBU x at 9MB", false, 123},
      {"INFO: dvdauthor creating table of contents", false, 123},
      {"STAT: VOBU 9 at 99999999999MB", false, 123},  // past any int: not a report
      {"STAT: VOBU 9 at -120MB", false, 123},         // never below what was written
      // A total past the largest int stays there instead of wrapping.
      {"STAT: VOBU 1 at 2147483647MB", true, 2147483647},
      {"STAT: VOBU 2 at 1MB", true, 2147483647},
      {"STAT: VOBU 3 at 2147483647MB", true, 2147483647},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(progress.Line(step.line), step.report) << step.line;
    EXPECT_EQ(progress.Megabytes(), step.megabytes) << step.line;
  }
  // Zero is a real count and differs from no value, which means the line does not report written
  // bytes.
  EXPECT_EQ(SpumuxBytesWritten("INFO: 153600 bytes of data written"), 153600u);
  EXPECT_EQ(SpumuxBytesWritten("INFO: 0 bytes of data written"), 0u);
  EXPECT_EQ(SpumuxBytesWritten("INFO: Read 2 subtitles"), std::nullopt);
  EXPECT_EQ(SpumuxBytesWritten("STAT: 0:00:00.760"), std::nullopt);
}

TEST(XmlText, ReferencesAreKeptAndBareAmpersandsEscaped) {
  // An ampersand counts as a reference only when a name or number and a semicolon follow directly.
  // So "&;" is escaped for want of a name, "&x y" because a space comes before any semicolon, and
  // the last one because the text ends.
  EXPECT_EQ(outside::EscapeBareAmpersands("a & b &amp; &#38; &#x26; &; &x y&"),
            "a &amp; b &amp; &#38; &#x26; &amp;; &amp;x y&amp;");
  // The number 99999999 lies past the last Unicode character, 10FFFF hex, and is dropped. An
  // unknown name such as "&bad;" stays as plain text.
  EXPECT_EQ(outside::UnescapeAttribute("&lt;&gt;&quot;&apos;&amp;&#xE9;&#233;&#99999999;&bad;"),
            "<>\"'&\u00e9\u00e9&bad;");
  // The value stands in single quotes and contains double ones, so it must end at the kind of
  // quote that opened it.
  std::string tag = "<vob file='/a \"b\".vob' chapters=\"0\"/>";
  EXPECT_EQ(outside::TagAttribute(tag, "file"), "/a \"b\".vob");
  // Setting a value escapes its ampersand and keeps the quotes the tag already used. An attribute
  // that is not there is not added, and the call returns false.
  EXPECT_TRUE(outside::SetTagAttribute(tag, "file", "/c&d"));
  EXPECT_EQ(tag, "<vob file='/c&amp;d' chapters=\"0\"/>");
  EXPECT_FALSE(outside::SetTagAttribute(tag, "pause", "inf"));
}
