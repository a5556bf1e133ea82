/*
 * Checks the shared helper functions for time and size texts, number clamping, paths, folder
 * listings, snapshot files, sorting and enabling controls. Each test calls helpers directly and
 * compares exact results, so a change in wording, rounding or limits shows up here. Tests that
 * touch the disk build their files in a temporary folder of their own, and no test relies on
 * another having run.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFontComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QWidget>
#include <cmath>
#include <limits>

#include "core/Kr_pubfunction.h"
#include "tests/support/TestSupport.h"

TEST(Helpers, TimeTexts) {
  // Negative input counts as zero. 86400 is the last value written as a time; one second more
  // switches to the words.
  const std::pair<int, const char*> seconds[] = {
      {-5, "00:00:00"},           {0, "00:00:00"},
      {3725, "01:02:05"},         {86400, "24:00:00"},
      {86401, "More than 1 day"}, {359999, "More than 1 day"}};
  for (const auto& [value, text] : seconds) EXPECT_EQ(SecondsToTimeText(value), text) << value;

  // The last field counts frames within the second and fits 24 per second, cut down: 0.99 * 24 =
  // 23.76 gives 23. Past 86400 the result falls back to zeros instead of the words used above, as
  // it does for NaN and the infinities.
  const std::pair<double, const char*> frames[] = {
      {1.5, "00:00:01:12"},
      {-2.0, "00:00:00:00"},
      {86400.0, "24:00:00:00"},
      {86400.5, "00:00:00:00"},
      {3725.99, "01:02:05:23"},
      {std::numeric_limits<double>::quiet_NaN(), "00:00:00:00"},
      {std::numeric_limits<double>::infinity(), "00:00:00:00"},
      {-std::numeric_limits<double>::infinity(), "00:00:00:00"}};
  for (const auto& [value, text] : frames) EXPECT_EQ(SecondsToFrameTimeText(value), text) << value;

  EXPECT_EQ(TwoDigitText(9), "09");
  EXPECT_EQ(TwoDigitText(10), "10");
  // The zero goes in front of whatever is below 10, so the sign ends up in the middle.
  EXPECT_EQ(TwoDigitText(-3), "0-3");
}

TEST(Helpers, ClampingOfOutsideNumbers) {
  // Converting NaN or an out-of-range double straight to an integer is undefined in C++, so the
  // limits have to be applied before the cast. Values in range are cut toward zero.
  EXPECT_EQ(ClampToInt(std::nan("")), 0);
  EXPECT_EQ(ClampToInt(1e300), std::numeric_limits<int>::max());
  EXPECT_EQ(ClampToInt(-1e300), std::numeric_limits<int>::min());
  EXPECT_EQ(ClampToInt(-2.9), -2);
  EXPECT_EQ(ClampToInt64(1e19), std::numeric_limits<std::int64_t>::max());
}

TEST(Helpers, FileSizes) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "one", "x");
  // 1572864 bytes are 1.5 * 1048576, and 1048575 is one byte short of a whole megabyte.
  testsupport::WriteFile(dir / "big", std::string(1572864, 'x'));
  testsupport::WriteFile(dir / "under", std::string(1048575, 'x'));
  // One byte would round to 0.00; the text shows 0.01 instead.
  EXPECT_EQ(FileSizeText(QString::fromStdString(dir / "one")), "0.01");
  EXPECT_EQ(FileSizeText(QString::fromStdString(dir / "big")), "1.50");
  EXPECT_EQ(FileSizeText(QString::fromStdString(dir / "missing")), "Unknow");
  // Whole megabytes are cut down, not rounded, so 0 can mean a small file as well as a missing
  // one.
  EXPECT_EQ(FileSizeMB(QString::fromStdString(dir / "under")), 0);
  EXPECT_EQ(FileSizeMB(QString::fromStdString(dir / "big")), 1);
  EXPECT_EQ(FileSizeMB(QString::fromStdString(dir / "missing")), 0);
}

TEST(Helpers, PathPieces) {
  EXPECT_EQ(FileNamePart("/a/b.avi"), "b.avi");
  EXPECT_EQ(FileNamePart("b.avi"), "b.avi");
  // A dot in a folder name does not start an extension.
  EXPECT_EQ(PathWithoutExtension("/a.b/c"), "/a.b/c");
  EXPECT_EQ(PathWithoutExtension("/a/c.tar.gz"), "/a/c.tar");
  // The whole last path component must match, in either case. A trailing slash leaves that
  // component empty, so the answer is false.
  const std::pair<const char*, bool> folders[] = {{"/media/dvd/VIDEO_TS", true},
                                                  {"/media/dvd/video_ts", true},
                                                  {"/media/dvd/VIDEO_TS/", false},
                                                  {"/media/dvd/MY_VIDEO_TS", false},
                                                  {"VIDEO_TS", true}};
  for (const auto& [path, expected] : folders) EXPECT_EQ(IsVideoTsFolder(path), expected) << path;
}

TEST(Helpers, FolderListingsAreSortedRegularFilesOnly) {
  testsupport::TempDir dir;
  for (const char* name : {"b.vob", "A.VOB", "c.ifo", "d.vob.bak"})
    testsupport::WriteFile(dir / name, "x");
  // The name matches the extension, so only the check for a regular file keeps this folder out of
  // the list.
  ASSERT_EQ(mkdir((dir / "sub.vob").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir / "AUDIO_TS").c_str(), 0700), 0);
  const QString folder = QString::fromStdString(dir.Path()).chopped(1);
  // The stale entry proves that the list is replaced, not appended to.
  QStringList files{"stale"};
  ListFilesByExtension(folder, "vob", files);
  EXPECT_EQ(files, (QStringList{folder + "/A.VOB", folder + "/b.vob"}));
  QStringList subfolders{"stale"};
  // The result is false when subfolders were found and true for a missing folder, so it can't be
  // read as a success flag.
  EXPECT_FALSE(ListSubfolders(folder + "/", subfolders));
  EXPECT_EQ(subfolders, (QStringList{"AUDIO_TS", "sub.vob"}));
  EXPECT_TRUE(ListSubfolders(folder + "/missing/", subfolders));
  EXPECT_TRUE(subfolders.isEmpty());

  QStringList list{"a", "b", "c"};
  DeleteStringAt(1, list);
  // An index past the end leaves the list as it is.
  DeleteStringAt(7, list);
  EXPECT_EQ(list, (QStringList{"a", "c"}));
}

TEST(Helpers, UsableSnapshot) {
  testsupport::TempDir dir;
  QImage black(8, 6, QImage::Format_RGB888);
  black.fill(Qt::black);
  ASSERT_TRUE(black.save(QString::fromStdString(dir / "black.bmp")));
  testsupport::WriteFile(dir / "broken.bmp", "BM not really");
  // An all-black picture still counts: loading decides, not content.
  EXPECT_TRUE(IsUsableSnapshot(QString::fromStdString(dir / "black.bmp")));
  EXPECT_FALSE(IsUsableSnapshot(QString::fromStdString(dir / "broken.bmp")));
  EXPECT_FALSE(IsUsableSnapshot(QString::fromStdString(dir / "missing.bmp")));
}

TEST(Helpers, QuickSortRange) {
  std::vector<int> v{5, 3, 9, 1, 7};
  // Both bounds are inclusive: positions 1 to 3 hold 3, 9, 1 and become 1, 3, 9, while 5 and 7
  // stay put.
  QuickSortInts(v, 1, 3);
  EXPECT_EQ(v, (std::vector<int>{5, 1, 3, 9, 7}));
  QuickSortInts(v, 3, 3);
  QuickSortInts(v, 0, 10);  // beyond the end: left alone
  EXPECT_EQ(v, (std::vector<int>{5, 1, 3, 9, 7}));
  QuickSortInts(v, 0, 4);
  EXPECT_EQ(v, (std::vector<int>{1, 3, 5, 7, 9}));
}

// Containers keep their own state and pass the value to their controls; a
// control made of parts of its own (a font box, a spin box, a list, a text
// box, tabs) is one control and is set as a whole.
TEST(Helpers, EnableControlTreeSetsControlsAndLeavesContainers) {
  QWidget root;
  auto* panel = new QWidget(&root);
  auto* button = new QPushButton(panel);
  auto* lone = new QPushButton(&root);
  auto* group = new QGroupBox("View", panel);
  auto* radio = new QRadioButton("Image", group);
  auto* tabs = new QTabWidget(panel);
  tabs->addTab(new QPushButton("on a page"), "Text");
  const std::vector<QWidget*> controls = {button,
                                          lone,
                                          radio,
                                          new QSpinBox(panel),
                                          new QFontComboBox(panel),
                                          new QListWidget(panel),
                                          new QPlainTextEdit(&root),
                                          tabs};
  EnableControlTree(false, &root);
  // Qt reports a child of a disabled parent as disabled, so the containers must be enabled for the
  // checks below to show each control's own state.
  EXPECT_TRUE(root.isEnabled());
  EXPECT_TRUE(panel->isEnabled());
  EXPECT_TRUE(group->isEnabled());
  for (QWidget* control : controls)
    EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
  EnableControlTree(true, &root);
  for (QWidget* control : controls)
    EXPECT_TRUE(control->isEnabled()) << control->metaObject()->className();
  // These are the edit fields inside the spin box and font box. Had they been disabled separately,
  // enabling their owner would not bring them back.
  for (QLineEdit* part : root.findChildren<QLineEdit*>()) EXPECT_TRUE(part->isEnabled());
  EnableControlTree(false, controls[3]);
  EXPECT_FALSE(controls[3]->isEnabled()) << "a control passed on its own is set";
  EnableControlTree(true, nullptr);
}
