/*
 * Checks the file and folder helpers against the real file system, along with the program folder
 * override and the list of local file systems. The steps of the first test depend on their order,
 * since later checks use the file and folder made earlier.
 */
#include "platform/win32/FileSystem.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

TEST(FileSystem, FilesFoldersAndSizes) {
  testsupport::TempDir dir;
  const std::string file = dir / "a.bin";
  ASSERT_TRUE(testsupport::WriteFile(file, std::string(1234, 'x')));
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(DirectoryExists(file));
  EXPECT_FALSE(FileExists(dir.Path()));
  EXPECT_EQ(FileSize(file).value_or(0), 1234u);
  EXPECT_FALSE(FileSize(dir / "missing").has_value());

  EXPECT_TRUE(CreateDir(dir / "sub"));
  EXPECT_TRUE(CreateDir(dir / "sub"));  // already there counts as done
  // Neither x nor x/y exists, and CreateDir does not make missing parents; ForceDirectories makes
  // the whole chain.
  EXPECT_FALSE(CreateDir(dir / "x/y/z"));
  EXPECT_TRUE(ForceDirectories(dir / "x/y/z"));
  EXPECT_FALSE(DeleteFile(dir / "sub"));  // never a folder
  EXPECT_TRUE(DeleteFile(file));
  EXPECT_FALSE(FileExists(file));

  // A named pipe has a directory entry but is not a regular file, so existence alone must not
  // count.
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(FileExists(fifo));
}

TEST(FileSystem, ProgramFolderFollowsTheOverrideAndEndsInASlash) {
  testsupport::TempProgramFolder program;
  EXPECT_EQ(ProgramFolder(), program.Path());
  EXPECT_EQ(WithTrailingSlash("/a"), "/a/");
  EXPECT_EQ(WithTrailingSlash("/a/"), "/a/");
}

TEST(FileSystem, FreeSpaceAndLocalFileSystems) {
  EXPECT_GT(FreeBytes("/tmp").value_or(0), 0u);
  EXPECT_FALSE(FreeBytes("/nonexistent/place").has_value());
  const auto all = LocalFileSystems();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.front().mountPoint, HomeFolder());
  for (const auto& entry : all) EXPECT_EQ(entry.mountPoint.back(), '/');
}
