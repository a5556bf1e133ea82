// Files written whole or not at all: a new file, an old one replaced
// entirely, and failures before and in the middle of the write that leave
// the destination as it was and no temporary file behind.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include "platform/win32/WholeFile.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

QString Q(const std::string& text) { return QString::fromStdString(text); }

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Holds the size a file of this process may grow to, so that a write fails
// part way as on a full disk; the signal such a write raises is ignored.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &previous_);
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    set_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  bool Set() const { return set_; }

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
  bool set_ = false;
};

TEST(WholeFile, WritesANewFileAndReplacesAnOldOneEntirely) {
  testsupport::TempDir dir;
  const std::string path = dir / "Author.xml";
  ASSERT_TRUE(WriteWholeFile(Q(path), "first"));
  EXPECT_EQ(testsupport::ReadFile(path), "first");

  ASSERT_TRUE(testsupport::WriteFile(path, std::string(10000, 'x')));
  ASSERT_TRUE(WriteWholeFile(Q(path), QByteArray("a\0b", 3)));
  EXPECT_EQ(testsupport::ReadFile(path), std::string("a\0b", 3)) << "no tail of the old file";
  ASSERT_TRUE(WriteWholeFile(Q(path), QByteArray()));
  EXPECT_EQ(fs::file_size(path), 0u);
  EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"Author.xml"});
}

TEST(WholeFile, AFailedWriteLeavesTheDestinationAsItWasAndNothingElse) {
  testsupport::TempDir dir;
  ASSERT_TRUE(testsupport::WriteFile(dir / "Author.xml", "old"));
  fs::create_directory(dir / "RES");
  ASSERT_TRUE(testsupport::WriteFile(dir / "RES/kept", "k"));
  const std::vector<std::string> before = NamesIn(dir.Path());

  EXPECT_FALSE(WriteWholeFile(Q(dir / "missing/Author.xml"), "new"));
  EXPECT_FALSE(fs::exists(dir / "missing"));
  EXPECT_FALSE(WriteWholeFile(Q(dir / "RES"), "new")) << "a folder is never replaced";
  EXPECT_TRUE(fs::is_directory(dir / "RES"));
  EXPECT_EQ(NamesIn(dir / "RES"), std::vector<std::string>{"kept"});
  {
    FileSizeLimit limit(1000);
    ASSERT_TRUE(limit.Set());
    EXPECT_FALSE(WriteWholeFile(Q(dir / "Author.xml"), QByteArray(200000, 'n')));
    EXPECT_FALSE(WriteWholeFile(Q(dir / "New.xml"), QByteArray(200000, 'n')));
  }
  EXPECT_EQ(testsupport::ReadFile(dir / "Author.xml"), "old");
  EXPECT_EQ(NamesIn(dir.Path()), before) << "no temporary file is left";
}

TEST(WholeFile, TextLinesAreUtf8EachEndedByCrLf) {
  struct Case {
    QStringList lines;
    QByteArray bytes;
  };
  const Case cases[] = {
      {{}, ""},
      {{"<a/>"}, "<a/>\r\n"},
      {{"x", "", "  Süß 東京"}, "x\r\n\r\n  S\xC3\xBC\xC3\x9F \xE6\x9D\xB1\xE4\xBA\xAC\r\n"},
  };
  testsupport::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.join('|').toStdString());
    EXPECT_EQ(CrlfText(c.lines), c.bytes);
    ASSERT_TRUE(WriteCrlfTextFile(Q(dir / "t.txt"), c.lines));
    EXPECT_EQ(testsupport::ReadFile(dir / "t.txt"), c.bytes.toStdString());
  }
}

}  // namespace
