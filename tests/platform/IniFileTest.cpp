#include "platform/vcl/IniFile.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(ini.ReadString("config", "WORKING FOLDER", "x"), "D:\\DVDTemp\\");
  EXPECT_EQ(ini.ReadString("Config", "Output Setup", "x"), "2");
  EXPECT_EQ(ini.ReadInteger("Config", "DVDSize", 1), 4300);
  EXPECT_EQ(ini.ReadInteger("Config", "Working Folder", 7), 7);  // not a number
  EXPECT_EQ(ini.ReadInteger("Config", "Missing", -1), -1);
  EXPECT_EQ(ini.ReadString("Nope", "keep", "def"), "def");
  EXPECT_TRUE(ini.SectionExists("OTHER"));
  EXPECT_TRUE(ini.ValueExists("other", "KEEP"));
  EXPECT_EQ(ini.ReadSection("Config"), (QStringList{"Working Folder", "Output Setup", "DVDSize"}));
  EXPECT_EQ(ini.ReadSections(), (QStringList{"Config", "Other"}));
}

TEST(IniFile, WritesKeepEverythingElse) {
  testsupport::TempDir dir;
  const std::string path = dir / "Config.ini";
  ASSERT_TRUE(testsupport::WriteFile(path, kWindowsStyle));
  TIniFile ini(QString::fromStdString(path));
  ASSERT_TRUE(ini.WriteString("CONFIG", "dvdsize", "4000"));      // replaced in place
  ASSERT_TRUE(ini.WriteString("Config", "VCDSize", "600"));       // added to the section
  ASSERT_TRUE(ini.WriteInteger("New Section", "Some Key", 12));   // new section at the end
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
  ASSERT_TRUE(fresh.WriteString("A", "hex", "$1F"));
  EXPECT_EQ(fresh.ReadInteger("A", "hex", 0), 31);
}
