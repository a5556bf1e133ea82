/*
 * These tests check how SubRip subtitle files are read and how a tag-free copy is made for the
 * next step. Tag stripping is tried first on plain text, then the byte and line readers on real
 * files, and last the copy that joins reading, stripping and writing. Files live in a temporary
 * folder. The FIFO cases report through the guard whether a reader got stuck, so a blocking open
 * shows up as a failed check.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/SubRip.h"
#include "tests/support/Fifo.h"
#include "tests/support/TestSupport.h"

namespace {

// The kept cases mark the limits: a bare "<" in a sum, unknown tags such as "<bold>" that merely
// begin like a known one, and an unclosed "<b" stay as text.
TEST(SubRip, FormattingTagsAreStrippedOtherTextKept) {
  const std::pair<QString, QString> cases[] = {
      {"<b>Bold</b> and <i>italic</i>", "Bold and italic"},
      {"<I>Upper</I> <U>case</U> <S>too</S>", "Upper case too"},
      {"<font color=\"#ff0000\">Red</font> text", "Red text"},
      {"<FONT face='Arial' size=\"5\">Face</FONT>", "Face"},
      {"<b><i>Nested</i></b>", "Nested"},
      {"1 < 2 and 3 > 2", "1 < 2 and 3 > 2"},
      {"<br> <span>other</span> <bold>", "<br> <span>other</span> <bold>"},
      {"<3 <b", "<3 <b"},
      {"", ""},
  };
  for (const auto& [text, plain] : cases)
    EXPECT_EQ(StripSubRipTags(text), plain) << text.toStdString();
}

TEST(SubRip, OnlyRegularFilesOfBoundedSizeAreRead) {
  testsupport::TempDir dir;
  const auto path = [&dir](const char* name) { return QString::fromStdString(dir / name); };
  ASSERT_TRUE(
      testsupport::WriteFile(dir / "a.srt", "1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\r\n"));
  QByteArray bytes;
  QStringList lines;
  EXPECT_TRUE(ReadSubRipBytes(path("a.srt"), bytes));
  // The size counts line ends too: 3 bytes for "1", 31 for the time line and 4 for "Hi" make 38.
  // The line reader drops them.
  EXPECT_EQ(bytes.size(), 38);
  EXPECT_TRUE(ReadSubRipLines(path("a.srt"), lines));
  EXPECT_EQ(lines, QStringList({"1", "00:00:01,000 --> 00:00:02,000", "Hi"}));

  // A FIFO with no writer: refused at once instead of waiting for one.
  testsupport::GuardedFifo fifo(dir / "fifo.srt");
  ASSERT_TRUE(fifo.Made());
  EXPECT_FALSE(ReadSubRipLines(QString::fromStdString(fifo.Path()), lines));
  EXPECT_FALSE(fifo.ReaderWasStuck());
  // The list still held three lines from the good read, so this proves that a refused file empties
  // the output.
  EXPECT_TRUE(lines.isEmpty());

  // A device that never ends and a file past the bound (sparse, so cheap).
  EXPECT_FALSE(ReadSubRipBytes("/dev/zero", bytes));
  EXPECT_TRUE(bytes.isEmpty());
  ASSERT_TRUE(testsupport::WriteFile(dir / "big.srt", ""));
  ASSERT_EQ(::truncate((dir / "big.srt").c_str(), kSubRipMaxBytes + 1), 0);
  EXPECT_FALSE(ReadSubRipBytes(path("big.srt"), bytes));
  ASSERT_EQ(::truncate((dir / "big.srt").c_str(), kSubRipMaxBytes), 0);
  EXPECT_TRUE(ReadSubRipBytes(path("big.srt"), bytes)) << "the bound itself is allowed";
  EXPECT_EQ(bytes.size(), kSubRipMaxBytes);

  EXPECT_FALSE(ReadSubRipBytes(path("missing.srt"), bytes));
  EXPECT_FALSE(ReadSubRipBytes(QString::fromStdString(dir.Path()), bytes)) << "a folder";
}

TEST(SubRip, TheCopyHandedOnLosesTagsAndKeepsEveryOtherByte) {
  testsupport::TempDir dir;
  // Latin-1 and a CR LF file: a text round trip would change these bytes.
  const std::string source =
      "1\r\n00:00:01,000 --> 00:00:02,000\r\n<i>Caf\xE9</i> <font "
      "color=\"red\">cr\xE8me</font>\r\n";
  const std::string expected = "1\r\n00:00:01,000 --> 00:00:02,000\r\nCaf\xE9 cr\xE8me\r\n";
  ASSERT_TRUE(testsupport::WriteFile(dir / "in.srt", source));
  const QString target = QString::fromStdString(dir / "out.srt");
  ASSERT_TRUE(CopySubRipWithoutTags(QString::fromStdString(dir / "in.srt"), target));
  EXPECT_EQ(testsupport::ReadFile(dir / "out.srt"), expected);

  testsupport::GuardedFifo fifo(dir / "fifo.srt");
  ASSERT_TRUE(fifo.Made());
  EXPECT_FALSE(CopySubRipWithoutTags(QString::fromStdString(fifo.Path()), target));
  EXPECT_FALSE(fifo.ReaderWasStuck());
  // The source is good here. Only the target fails, because its folder does not exist.
  EXPECT_FALSE(CopySubRipWithoutTags(QString::fromStdString(dir / "in.srt"),
                                     QString::fromStdString(dir / "no/such/folder.srt")));
}

}  // namespace
