/*
 * Checks TIniFile and IniContents against real files in a temporary folder. Names match without
 * regard to case, and a read that finds nothing gives the caller's default. Writes reach the file
 * at once, so the tests compare its bytes afterwards. IniContents holds what the file had when it
 * was constructed, while a TIniFile sees later changes.
 */
#include <gtest/gtest.h>

#include "platform/vcl/IniFile.h"
#include "tests/support/TestSupport.h"

// A file as a Windows program leaves it: CR LF, odd spacing and case,
// quoted values, comments, a key with spaces.
static const char kWindowsStyle[] =
    "; settings\r\n"
    "[Config]\r\n"
    "Working Folder = D:\\DVDTemp\\ \r\n"
    "Output Setup=\"2\"\r\n"
    "DVDSize=4300\r\n"
    "\r\n"
    "[Other]\r\n"
    "keep=me\r\n";

TEST(IniFile, ReadsWindowsStyleFiles) {
  testsupport::TempDir dir;
  const QString path = QString::fromStdString(dir / "Config.ini");
  ASSERT_TRUE(testsupport::WriteFile(path.toStdString(), kWindowsStyle));
  TIniFile ini(path);
  // Names match in another case, and the spaces around the equals sign and after the last
  // backslash are not part of the value.
  EXPECT_EQ(ini.ReadString("config", "WORKING FOLDER", "x"), "D:\\DVDTemp\\");
  EXPECT_EQ(ini.ReadString("Config", "Output Setup", "x"), "2");
  EXPECT_EQ(ini.ReadInteger("Config", "DVDSize", 1), 4300);
  EXPECT_EQ(ini.ReadInteger("Config", "Working Folder", 7), 7);  // not a number
  EXPECT_EQ(ini.ReadInteger("Config", "Missing", -1), -1);
  EXPECT_EQ(ini.ReadString("Nope", "keep", "def"), "def");
  EXPECT_TRUE(ini.SectionExists("OTHER"));
  EXPECT_TRUE(ini.ValueExists("other", "KEEP"));
  // Listings keep the file's own order and spelling.
  EXPECT_EQ(ini.ReadSection("Config"), (QStringList{"Working Folder", "Output Setup", "DVDSize"}));
  EXPECT_EQ(ini.ReadSections(), (QStringList{"Config", "Other"}));
}

TEST(IniFile, WritesKeepEverythingElse) {
  testsupport::TempDir dir;
  const std::string path = dir / "Config.ini";
  ASSERT_TRUE(testsupport::WriteFile(path, kWindowsStyle));
  TIniFile ini(QString::fromStdString(path));
  // The key is found as DVDSize, but the line is rewritten with the caller's spelling, so the file
  // then reads dvdsize=4000.
  ASSERT_TRUE(ini.WriteString("CONFIG", "dvdsize", "4000"));     // replaced in place
  // The new key goes after the section's last key and before the blank line, so the gap ahead of
  // [Other] stays.
  ASSERT_TRUE(ini.WriteString("Config", "VCDSize", "600"));      // added to the section
  ASSERT_TRUE(ini.WriteInteger("New Section", "Some Key", 12));  // new section at the end
  EXPECT_EQ(testsupport::ReadFile(path),
            "; settings\r\n"
            "[Config]\r\n"
            "Working Folder = D:\\DVDTemp\\ \r\n"
            "Output Setup=\"2\"\r\n"
            "dvdsize=4000\r\n"
            "VCDSize=600\r\n"
            "\r\n"
            "[Other]\r\n"
            "keep=me\r\n"
            "[New Section]\r\n"
            "Some Key=12\r\n");
  EXPECT_TRUE(ini.DeleteKey("config", "VCDSIZE"));
  EXPECT_FALSE(ini.ValueExists("Config", "VCDSize"));
  EXPECT_TRUE(ini.EraseSection("other"));
  EXPECT_FALSE(ini.SectionExists("Other"));
  EXPECT_EQ(ini.ReadString("New Section", "Some Key", ""), "12");
}

TEST(IniFile, MissingFileReadsDefaultsAndUnwritablePlaceFails) {
  testsupport::TempDir dir;
  TIniFile fresh(QString::fromStdString(dir / "new.ini"));
  EXPECT_EQ(fresh.ReadString("A", "b", "d"), "d");
  ASSERT_TRUE(fresh.WriteString("A", "b", "c"));
  EXPECT_EQ(testsupport::ReadFile(dir / "new.ini"), "[A]\r\nb=c\r\n");
  TIniFile nowhere("/nonexistent/folder/x.ini");
  EXPECT_FALSE(nowhere.WriteString("A", "b", "c"));
  EXPECT_EQ(fresh.ReadInteger("A", "hex", 0), 0);
  // A leading $ marks a hexadecimal number: 1F is 1 * 16 + 15 = 31.
  ASSERT_TRUE(fresh.WriteString("A", "hex", "$1F"));
  EXPECT_EQ(fresh.ReadInteger("A", "hex", 0), 31);
}

// The literal below is split after \xE7 because a hex escape takes in every hex digit that
// follows, and the a of "ais" would become part of it.
TEST(IniFile, WritesKeepOtherLinesByteForByte) {
  testsupport::TempDir dir;
  const std::string path = dir / "Language.ini";
  // Latin-1 bytes that are not UTF-8, lines ending in LF or CR alone, and a
  // last line without a line end: none of them is the writer's to change.
  const std::string before =
      "[RegionLanguage]\r\n"
      "Region0=Jos\xE9\r\n"
      "Region1=Fran\xE7"
      "ais\n"
      "\xFF\xFE odd bytes\r"
      "[Other]\r\n"
      "last=line";
  ASSERT_TRUE(testsupport::WriteFile(path, before));
  TIniFile ini(QString::fromStdString(path));
  // The value goes out as UTF-8 (C3 B1 for the ñ) even beside Latin-1 lines, and the replaced line
  // keeps its bare LF.
  ASSERT_TRUE(ini.WriteString("regionlanguage", "Region1", "Espa\u00f1ol"));
  // The last line has no line end, so it must get a CR LF first; otherwise the new key would run
  // on into last=line.
  ASSERT_TRUE(ini.WriteString("Other", "added", "1"));
  const std::string kept =
      "[RegionLanguage]\r\n"
      "Region0=Jos\xE9\r\n"
      "Region1=Espa\xC3\xB1ol\n"
      "\xFF\xFE odd bytes\r"
      "[Other]\r\n"
      "last=line\r\n";
  EXPECT_EQ(testsupport::ReadFile(path), kept + "added=1\r\n");
  // Deleting takes away the added line but not the CR LF that last=line gained, so the file
  // returns to kept and not to before.
  ASSERT_TRUE(ini.DeleteKey("Other", "added"));
  // Erasing a section that is not there counts as success and changes nothing.
  ASSERT_TRUE(ini.EraseSection("Nothing"));
  EXPECT_EQ(testsupport::ReadFile(path), kept);
}

TEST(IniFile, ContentsAreReadOnceForAllTheirReads) {
  testsupport::TempDir dir;
  const QString path = QString::fromStdString(dir / "Language.ini");
  ASSERT_TRUE(testsupport::WriteFile(path.toStdString(), "[RegionCount]\r\nRegion=2\r\n"));
  const IniContents contents(path);
  ASSERT_TRUE(testsupport::WriteFile(path.toStdString(), "[RegionCount]\r\nRegion=7\r\n"));
  // What was read stays; the file's own reads see the change.
  EXPECT_EQ(contents.ReadInteger("regioncount", "REGION", 0), 2);
  EXPECT_TRUE(contents.SectionExists("RegionCount"));
  EXPECT_EQ(contents.ReadSection("RegionCount"), QStringList{"Region"});
  EXPECT_EQ(TIniFile(path).ReadInteger("RegionCount", "Region", 0), 7);
  EXPECT_EQ(IniContents(QString::fromStdString(dir / "missing.ini")).ReadString("A", "b", "d"),
            "d");
}
