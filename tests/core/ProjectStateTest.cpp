#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

#include "core/Burnpubfunction.h"
#include "platform/win32/FileSystem.h"
#include "tests/support/TestSupport.h"

using testsupport::ReadFile;
using testsupport::TempProgramFolder;
using testsupport::WriteFile;

namespace {

// The default folder follows free space, which other tests change while
// this one runs: it must be "DVDTemp/" on one of the writable file systems.
bool IsDefaultFolder(const QString& folder) {
  for (const LocalFileSystem& fs : LocalFileSystems())
    if (fs.writable && folder == QString::fromStdString(fs.mountPoint) + "DVDTemp/") return true;
  return folder == QString::fromStdString(HomeFolder()) + "DVDTemp/";
}

void WriteConfig(const TempProgramFolder& program, const std::string& body) {
  ASSERT_TRUE(WriteFile(program.Path() + "Config.ini", "[Config]\r\n" + body));
}

}  // namespace

TEST(ProjectState, FirstRunWritesTheDefaultsInOrder) {
  TempProgramFolder program;
  const QString folder = GetWorkingFolder();
  EXPECT_TRUE(IsDefaultFolder(folder)) << folder.toStdString();
  EXPECT_EQ(ReadFile(program.Path() + "Config.ini"),
            "[Config]\r\nWorking Folder=" + folder.toStdString() +
                "\r\nConvert Engine=0\r\nOutput Setup=1\r\nAdd DVD Menu=1\r\nDVDSize=4300\r\n"
                "VCDSize=600\r\nDVDSPM=30\r\nSVCDSPM=22\r\nVCDSPM=13\r\n");
  EXPECT_EQ(ReadConvertEngine(), 0);
  EXPECT_TRUE(ReadOutputSetup());
}

TEST(ProjectState, WorkingFolderRules) {
  TempProgramFolder program;
  // Entries that name no folder give the default one and write nothing;
  // an empty one would otherwise put the work in the root.
  for (const char* entry : {"NOFOLDER", "", "   "}) {
    WriteConfig(program, std::string("Working Folder=") + entry + "\r\nConvert Engine=2\r\n");
    const std::string before = ReadFile(program.Path() + "Config.ini");
    const QString folder = GetWorkingFolder();
    EXPECT_TRUE(IsDefaultFolder(folder)) << "\"" << entry << "\" gives " << folder.toStdString();
    EXPECT_EQ(ReadFile(program.Path() + "Config.ini"), before) << "\"" << entry << "\"";
  }

  WriteConfig(program, "Working Folder=/data/dvd\r\n");
  EXPECT_EQ(GetWorkingFolder(), "/data/dvd/");  // always with its separator

  SaveConvertSettings("/x/y", 2, 0);
  EXPECT_EQ(ReadFile(program.Path() + "Config.ini"),
            "[Config]\r\nWorking Folder=/x/y\r\nConvert Engine=2\r\nOutput Setup=0\r\n");
}

TEST(ProjectState, FirstRunThatCannotWriteUsesTheComputedFolder) {
  TempProgramFolder program;
  // A folder in the place of the settings file: nothing can be written.
  ASSERT_EQ(mkdir((program.Path() + "Config.ini").c_str(), 0700), 0);
  EXPECT_TRUE(IsDefaultFolder(GetWorkingFolder()));
}

TEST(ProjectState, OutputSetupAndConvertEngineTables) {
  TempProgramFolder program;
  const std::pair<const char*, bool> outputs[] = {{"", true},
                                                  {"Output Setup=2\r\n", true},
                                                  {"Output Setup=1\r\n", true},
                                                  {"Output Setup=0\r\n", false},
                                                  {"Output Setup=abc\r\n", false},
                                                  {"Output Setup=7x\r\n", true},
                                                  {"Output Setup=0x1\r\n", false}};
  for (const auto& [line, pal] : outputs) {
    WriteConfig(program, line);
    EXPECT_EQ(ReadOutputSetup(), pal) << line;
  }
  const std::pair<const char*, int> engines[] = {{"", 1},
                                                 {"Convert Engine=0\r\n", 0},
                                                 {"Convert Engine=3\r\n", 3},
                                                 {"Convert Engine=x\r\n", 1}};
  for (const auto& [line, engine] : engines) {
    WriteConfig(program, line);
    EXPECT_EQ(ReadConvertEngine(), engine) << line;
  }
  WriteAddDVDMenu(false);
  EXPECT_NE(ReadFile(program.Path() + "Config.ini").find("Add DVD Menu=0\r\n"), std::string::npos);
}

// A disc size of 0 or below would divide the disc-usage bar by nothing: the
// built-in size stands in. Sizes per minute are taken as stored; only a
// missing key or one that is not a number gives the default.
TEST(ProjectState, DiscSizesFallBackOnNonsense) {
  TempProgramFolder program;
  WriteConfig(program, "DVDSize=4000\r\nVCDSize=0\r\nDVDSPM=-3\r\nSVCDSPM=0\r\nVCDSPM=x\r\n");
  ReadDiscSizes();
  EXPECT_EQ(std::vector<int>(i_FileSize, i_FileSize + 4), (std::vector<int>{4000, 4000, 600, 600}));
  EXPECT_EQ(std::vector<int>(i_SizePerMin, i_SizePerMin + 4), (std::vector<int>{-3, -3, 0, 13}));
}

TEST(ProjectState, LanguagePreselection) {
  TempProgramFolder program;
  struct Case {
    const char* ini;
    const char* locale;
    int selected;
    int count;
  };
  const char* three =
      "[RegionCount]\r\nRegion=3\r\n[RegionLanguage]\r\nRegion0=English\r\nRegion1=German\r\n"
      "Region2=German\r\n";
  const Case cases[] = {
      {three, "German", 2, 3},  // the last match wins
      {three, "French", 1, 3},  // no match, several entries
      {three, "german", 1, 3},  // case matters
      {"[RegionCount]\r\nRegion=1\r\n", "French", 0, 1},
      {"[RegionCount]\r\nRegion=0\r\n", "French", 0, 1},         // clamped to one region
      {"[RegionCount]\r\nRegion=100000\r\n", "French", 1, 256},  // missing entries: defaults
      {nullptr, "French", 0, 1},                                 // no file
  };
  for (const Case& c : cases) {
    const std::string path = program.Path() + "Language.ini";
    std::remove(path.c_str());
    if (c.ini) WriteFile(path, c.ini);
    LoadLanguageIniFor(c.locale);
    EXPECT_EQ(g_i_LanguageIndex, c.selected) << (c.ini ? c.ini : "none") << " " << c.locale;
    ASSERT_EQ(RegionLanguage.size(), c.count);
    EXPECT_EQ(LanguageCode.size(), c.count);
    EXPECT_EQ(CharacterSet.size(), c.count);
    if (!c.ini) {
      EXPECT_EQ(RegionLanguage[0], "English");
      EXPECT_EQ(LanguageCode[0], "EN");
      EXPECT_EQ(CharacterSet[0], "ISO-8859-1");
    }
  }
}

TEST(ProjectState, LocaleLanguagesAndTheShippedRegionTable) {
  const std::pair<QLocale::Language, const char*> names[] = {
      {QLocale::C, "English"},  // the C and POSIX locales
      {QLocale::English, "English"},
      {QLocale::German, "German"},
      {QLocale::French, "French"},
  };
  for (const auto& [language, name] : names) EXPECT_EQ(LocaleLanguageName(language), name);

  // With the Language.ini the program ships, a C locale selects English,
  // not the entry taken when nothing matches.
  TempProgramFolder program;
  LoadLanguageIniFor(LocaleLanguageName(QLocale::C));
  ASSERT_GT(RegionLanguage.size(), 1);
  EXPECT_EQ(RegionLanguage[g_i_LanguageIndex], "English");
  EXPECT_NE(g_i_LanguageIndex, 1);
}

TEST(ProjectState, SystemFoldersAndClearFolder) {
  TempProgramFolder program;
  ASSERT_TRUE(CreateSystemFolders());
  const std::string res = program.Path() + "RES/";
  WriteFile(res + "Author.xml", "x");
  ASSERT_EQ(mkdir((res + "sub").c_str(), 0700), 0);
  WriteFile(res + "sub/keep.txt", "x");
  testsupport::TempDir outside;
  WriteFile(outside / "target.txt", "precious");
  ASSERT_EQ(symlink((outside / "target.txt").c_str(), (res + "link").c_str()), 0);
  ASSERT_EQ(symlink(outside.Path().c_str(), (res + "dirlink").c_str()), 0);

  ClearFolder(ResFolder(), true);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(res + "Author.xml")));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(res + "sub/keep.txt")));
  EXPECT_TRUE(QFileInfo(QString::fromStdString(res + "sub")).isDir());
  EXPECT_EQ(ReadFile(outside / "target.txt"), "precious");  // links never followed

  WriteFile(res + "a", "x");
  WriteFile(res + "sub/b", "x");
  ClearFolder(ResFolder(), false);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(res + "a")));
  EXPECT_TRUE(QFile::exists(QString::fromStdString(res + "sub/b")));

  WriteFile(res + "c", "x");
  ClearFolder("", true);
  ClearFolder("RES", true);  // relative: refused
  EXPECT_TRUE(QFile::exists(QString::fromStdString(res + "c")));
}

TEST(ProjectState, SystemFolderFailureStopsAtTheFirst) {
  TempProgramFolder program;
  WriteFile(program.Path() + "RES", "a file in the way");
  EXPECT_FALSE(CreateSystemFolders());
  EXPECT_FALSE(QFileInfo(QString::fromStdString(program.Path() + "Snapshot")).exists());
}
