// The burn-file setup window: the rules for the grid, the DVD set and the
// MPEG files as tables, and the window itself driven through its handlers,
// with folders and MPEG files made at test time, handing its lists to the
// burning progress window.
#include <gtest/gtest.h>

#include <QDir>
#include <filesystem>

#include "burn/BurnFileRules.h"
#include "burn/KR_VideoDVDSetupDiscBurnerForm.h"
#include "burn/TKR_VideoDVDDiscBurningProcessForm.h"
#include "core/Burnpubfunction.h"
#include "tests/burn/BurnTestSupport.h"
#include "tests/burn/fake/FakeHwe.h"
#include "tests/outside/OutsideFixtures.h"
#include "tests/support/ModalScript.h"
#include "tests/support/ScriptedPrompter.h"

namespace {

using outsidetest::Disc;
using testsupport::ScopedPrompter;
using testsupport::TempDir;
using testsupport::TempProgramFolder;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// A file of that many bytes (sparse: nothing is written).
QString SizedFile(const std::string& path, std::uintmax_t bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // resize_file needs an existing file, so an empty one is written first; a file left by an
  // earlier call is emptied and sized anew.
  testsupport::WriteFile(path, "");
  std::filesystem::resize_file(path, bytes);
  return Q(path);
}

// The wide type keeps products such as 5994 * kMB = 6285164544 from overflowing a 32-bit int.
constexpr std::uintmax_t kMB = 1024 * 1024;

}  // namespace

TEST(BurnFileRules, RowsSizesAndUsage) {
  TempDir dir;
  BurnFileLists lists;
  lists.IfoFiles = {SizedFile(dir / "V/VIDEO_TS.IFO", 12 * 1024)};
  lists.VobFiles = {SizedFile(dir / "V/VTS_01_1.VOB", 3 * kMB / 2), Q(dir / "V/gone.VOB")};
  lists.BupFiles = {SizedFile(dir / "V/VIDEO_TS.BUP", 12 * 1024)};
  const std::vector<BurnFileRow> rows = BurnFileRows(lists);
  ASSERT_EQ(rows.size(), 4u);
  // 12 * 1024 bytes are 0.0117 MB, shown as 0.01. A file that is not there still gets a row, with
  // "Unknow" for its size.
  const QString expected[4][2] = {
      {"IFO", "0.01"}, {"VOB", "1.50"}, {"VOB", "Unknow"}, {"BUP", "0.01"}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(rows[size_t(i)].type, expected[i][0]);
    EXPECT_EQ(rows[size_t(i)].size, expected[i][1]);
  }
  // The total adds the sizes as shown, 0.01 + 1.50 + 0.01, where the bytes themselves would give
  // 1.5234. The missing VOB adds nothing.
  EXPECT_DOUBLE_EQ(TotalSizeMB(lists), 1.52);

  // MPEG files fill the grid from its first row; the total still counts
  // the IFO row they cover, as each row was added when it was filled.
  lists.MpgFiles = {SizedFile(dir / "a.mpg", kMB)};
  const auto mixed = BurnFileRows(lists);
  ASSERT_EQ(mixed.size(), 4u);
  EXPECT_EQ(mixed[0].type, "MPG");
  EXPECT_EQ(mixed[1].type, "VOB");
  // This is 1.52 + 1.00, although the rows left in the grid add up to 2.51.
  EXPECT_DOUBLE_EQ(TotalSizeMB(lists), 2.52);

  // Type 1 holds 4300 MB, types 2 and 3 hold 600. The percentage is cut, not rounded: 599.4 of 600
  // is 99.9 and gives 99. Nor does it stop at 100: 1200 gives 200.
  const std::tuple<double, int, int> usage[] = {{4300, 1, 100}, {4299.99, 1, 99}, {600, 2, 100},
                                                {599.4, 3, 99}, {1200, 3, 200},   {0, 1, 0}};
  for (const auto& [mb, type, percent] : usage)
    EXPECT_EQ(DiscUsagePercent(mb, DiscTypeOf(type)), percent) << mb << " on " << type;
}

TEST(BurnFileRules, AGridRowRemovesTheFileItNames) {
  BurnFileLists lists;
  lists.IfoFiles = {"i0", "i1"};
  lists.VobFiles = {"v0", "v1", "v2"};
  lists.BupFiles = {"b0", "b1"};
  struct Case {
    int row;
    const char* type;
    const char* removed;
  };
  // Rows count through the IFO, VOB and BUP files in turn. Row 3 lies past the two IFO files, so
  // it is VOB 3 - 2 = 1; row 6 is BUP 6 - 2 - 3 = 1. An unknown type removes nothing.
  const Case cases[] = {{1, "IFO", "i1"}, {3, "VOB", "v1"}, {6, "BUP", "b1"}, {0, "XYZ", ""}};
  for (const Case& c : cases) {
    BurnFileLists copy = lists;
    RemoveListedFile(copy, c.row, c.type);
    const QStringList all = copy.IfoFiles + copy.VobFiles + copy.BupFiles;
    EXPECT_EQ(all.size(), c.removed[0] ? 6 : 7) << c.type;
    if (c.removed[0]) {
      EXPECT_FALSE(all.contains(c.removed)) << c.removed;
    }
  }
  BurnFileLists mpg;
  mpg.MpgFiles = {"m0", "m1"};
  RemoveListedFile(mpg, 0, "MPG");
  EXPECT_EQ(mpg.MpgFiles, QStringList{"m1"});

  QStringList list;
  EXPECT_TRUE(AddUnique(list, "/a/x.mpg"));
  EXPECT_FALSE(AddUnique(list, "/a/x.mpg"));
  // Paths are compared with their letter case, so "x.mpg" and "X.mpg" count as two files.
  EXPECT_TRUE(AddUnique(list, "/a/X.mpg"));
  EXPECT_EQ(list.size(), 2);
}

TEST(BurnFileRules, DvdSetsPairIfoAndBupFilesBySortedName) {
  TempDir dir;
  const auto file = [&](const std::string& name, std::uintmax_t bytes = 4096) {
    return SizedFile(dir / ("V/" + name), bytes);
  };
  struct Case {
    const char* what;
    QStringList ifo, bup;
    QString failure;
  };
  // All files of the table are made in one folder before the first case is checked. The size case
  // therefore has a name of its own: a later file() call on the same name would reset its 90000
  // bytes to 4096.
  const Case cases[] = {
      {"nothing", {}, {}, "Unmatched file loaded!"},
      {"no BUP", {file("VIDEO_TS.IFO")}, {}, "Unmatched file loaded!"},
      {"counts",
       {file("VIDEO_TS.IFO"), file("VTS_01_0.IFO")},
       {file("VIDEO_TS.BUP")},
       "The amount of IFO files can not match the BUP files's!"},
      {"names",
       {file("VIDEO_TS.IFO")},
       {file("VTS_01_0.BUP")},
       "The name of IFO files can not match the BUP files's!"},
      {"sizes",
       {file("VTS_02_0.IFO", 4096)},
       {file("VTS_02_0.BUP", 90000)},
       "The size of IFO files can not match the BUP files's!"},
      // Listed in another order and with other letter cases: they pair.
      {"pairs",
       {file("VTS_01_0.ifo"), file("VIDEO_TS.IFO")},
       {file("VIDEO_TS.BUP"), file("VTS_01_0.bup")},
       ""},
  };
  for (const Case& c : cases) {
    BurnFileLists lists;
    lists.IfoFiles = c.ifo;
    lists.BupFiles = c.bup;
    // This VOB is listed but never made, and the "pairs" case still passes.
    lists.VobFiles = {Q(dir / "V/VTS_01_1.VOB")};
    EXPECT_EQ(CheckDvdFileSet(lists), c.failure) << c.what;
  }
}

TEST(BurnFileRules, MpegFilesMustFitTheDiscsPictureAndOneStandard) {
  const VideoStreamFacts svcdPal{480, 576, 25}, svcdNtsc{480, 480, 29.97};
  const VideoStreamFacts vcdPal{352, 288, 25}, vcdNtsc{352, 240, 29.97};
  struct Case {
    const char* what;
    // One inner list stands for each file and holds its video streams; an empty one is a file
    // without a picture, which is refused.
    std::vector<std::vector<VideoStreamFacts>> files;
    int disc;
    bool fits;
  };
  // The width belongs to the disc type: 480 fits type 2, 352 type 3 and 720 type 1. The height
  // sets the standard, on type 3 288 for PAL and 240 for NTSC, and the frame rate must go with it,
  // 25 or 29.97. One file of the other standard is enough to refuse the set.
  const Case cases[] = {
      {"SVCD PAL", {{svcdPal}, {svcdPal}}, 2, true},
      {"SVCD NTSC", {{svcdNtsc}}, 2, true},
      {"SVCD PAL on VCD", {{svcdPal}}, 3, false},
      {"VCD NTSC", {{vcdNtsc}}, 3, true},
      {"PAL and NTSC", {{vcdPal}, {vcdNtsc}}, 3, false},
      {"audio only last", {{vcdPal}, {}}, 3, false},
      {"PAL height at 30 fps", {{{352, 288, 29.97}}}, 3, false},
      {"NTSC height at 25 fps", {{{352, 240, 25}}}, 3, false},
      // A height of neither standard sets none and is not refused, also
      // between files of one standard.
      {"odd height", {{{352, 200, 25}}}, 3, true},
      {"odd height among PAL", {{vcdPal}, {{352, 200, 29.97}}, {vcdPal}}, 3, true},
      {"odd width", {{{320, 288, 25}}}, 3, false},
      {"DVD PAL", {{{720, 576, 25}}}, 1, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MpegFilesFitDisc(c.files, DiscTypeOf(c.disc)), c.fits) << c.what;
}

class SetupBurnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s_WorkFolderPath = Q(work.Path());
    // The setup window reaches the burning window through this global, so it must point to the
    // fixture's own before a test clicks through to burning.
    KR_Video_DVD_Disc_Burning_Process_Form = &burning;
  }
  void TearDown() override {
    // `burning` is destroyed with the fixture after TearDown, so the global must not keep pointing
    // to it.
    KR_Video_DVD_Disc_Burning_Process_Form = nullptr;
    s_WorkFolderPath.clear();
    // A window that was expected but never opened fails the test here.
    EXPECT_TRUE(script.AllUsed()) << script.shown.join(",").toStdString();
  }
  QString Cell(int row, int column) const {
    const QTableWidgetItem* item = form.suiStringGrid_BurnFileInfo->item(row, column);
    return item != nullptr ? item->text() : QString();
  }
  // A DVD folder as dvdauthor leaves it: the VIDEO_TS files of one title.
  std::string DvdFolder(const std::string& name) {
    const std::string videoTs = work / (name + "/VIDEO_TS/");
    // The IFO and BUP files come in pairs of equal name and size, as the check of the DVD set
    // requires.
    for (const char* file : {"VIDEO_TS.IFO", "VIDEO_TS.BUP", "VTS_01_0.IFO", "VTS_01_0.BUP"})
      SizedFile(videoTs + file, 8192);
    SizedFile(videoTs + "VIDEO_TS.VOB", 50000);
    SizedFile(videoTs + "VTS_01_1.VOB", 2 * kMB);
    return work / name;
  }
  // The point of a grid row in the grid's viewport.
  QPoint RowPoint(int row) const {
    return {10, form.suiStringGrid_BurnFileInfo->rowViewportPosition(row) + 5};
  }

  TempProgramFolder program;
  TempDir work;
  ScopedPrompter prompter;
  testsupport::ModalScript script;
  LoadedLibrary engine =
      burntest::PlaceLibrary(program.Path(), burntest::FakeHweLibrary(), "hwe_engine.dll");
  TKR_Video_DVD_Disc_Burning_Process_Form burning;
  TKR_Video_DVD_Setup_Disc_Burner_Form form;
};

TEST_F(SetupBurnerTest, SetUpShowsTheControlsOfTheDiscType) {
  form.InitDiscBurnerSetup(1);
  EXPECT_TRUE(form.suiImageButton_AddFile->isHidden());
  EXPECT_FALSE(form.suiImageButton2->isHidden());
  EXPECT_TRUE(form.Image_Vol->isHidden());
  EXPECT_EQ(form.suiStringGrid_BurnFileInfo->rowCount(), 18);
  EXPECT_EQ(form.suiStringGrid_BurnFileInfo->horizontalHeaderItem(2)->text(), "Size (MB)");
  // The button is hidden for a DVD, but its handler is called directly and has to refuse by
  // itself.
  form.suiImageButton_AddFileClick();
  EXPECT_EQ(prompter->Texts(), std::vector<QString>{"Can't use this method to add DVD files!"});

  prompter->messages.clear();
  form.InitDiscBurnerSetup(3);
  EXPECT_FALSE(form.suiImageButton_AddFile->isHidden());
  EXPECT_TRUE(form.suiImageButton2->isHidden());
  EXPECT_FALSE(form.Image_Vol->isHidden());
  EXPECT_FALSE(form.Image_VCD->isHidden());
  EXPECT_TRUE(form.Image_SVCD->isHidden());
  EXPECT_EQ(form.OpenDialog.Filter, "VCD Files (*.mpg, *.mpeg)|*.mpg;*.mpeg");
  form.suiImageButton2Click();
  EXPECT_EQ(prompter->Texts(), std::vector<QString>{"Can't use this method to add mpg files!"});
}

TEST_F(SetupBurnerTest, AFolderChoiceFindsItsVideoTsFolder) {
  form.InitDiscBurnerSetup(1);
  const std::string disc = DvdFolder("My Disc");
  // Each inner list answers one dialog, in the order in which the dialogs open.
  prompter->fileAnswers = {{Q(disc)}};
  form.suiImageButton2Click();
  ASSERT_EQ(form.Files.IfoFiles.size(), 2);
  EXPECT_EQ(form.Files.IfoFiles[0], Q(disc + "/VIDEO_TS/VIDEO_TS.IFO"));
  EXPECT_EQ(form.Files.VobFiles.size(), 2);
  EXPECT_EQ(form.Files.BupFiles.size(), 2);
  // Rows 0 and 1 hold the IFO files, 2 and 3 the VOB files, 4 and 5 the BUP files; row 3 is the 2
  // MB title file.
  EXPECT_EQ(Cell(0, 1), "IFO");
  EXPECT_EQ(Cell(2, 1), "VOB");
  EXPECT_EQ(Cell(3, 2), "2.00");
  EXPECT_EQ(Cell(5, 1), "BUP");
  // A little over 2 MB of 4300 is less than one percent, which is cut to 0.
  EXPECT_EQ(form.suiProgressBar1->value(), 0);
  EXPECT_TRUE(prompter->messages.empty());

  // The VIDEO_TS folder itself; then a folder with neither: the DVD lists
  // empty.
  prompter->fileAnswers = {{Q(disc + "/VIDEO_TS")}, {Q(work.Path())}};
  form.suiImageButton2Click();
  EXPECT_EQ(form.Files.VobFiles.size(), 2);
  form.suiImageButton2Click();
  EXPECT_EQ(form.Files.Count(), 0);
  EXPECT_EQ(Cell(0, 0), "");
}

TEST_F(SetupBurnerTest, ManyFilesNarrowTheNameColumnAndTheMenuActsOnTheRowUnderThePointer) {
  form.InitDiscBurnerSetup(2);
  QStringList chosen;
  for (int i = 0; i < 20; ++i)
    chosen << SizedFile(work / ("clips/clip" + std::to_string(i) + ".mpg"), kMB);
  // Adds a repeated path and a text file. Neither is listed, so 22 choices give 20 rows.
  chosen << chosen[0] << Q(work / "clips/notes.txt");
  prompter->fileAnswers = {chosen};
  form.suiImageButton_AddFileClick();
  EXPECT_EQ(form.Files.MpgFiles.size(), 20);
  // Twenty files need more than the 18 rows of an empty grid, and the name column then narrows
  // from 406 to 388.
  EXPECT_EQ(form.suiStringGrid_BurnFileInfo->rowCount(), 20);
  EXPECT_EQ(form.suiStringGrid_BurnFileInfo->columnWidth(0), 388);
  EXPECT_EQ(form.suiProgressBar1->value(), 3);

  // The mouse press has to come first: it makes row 4 the current row, and Delete1Click removes
  // the file of that row.
  ASSERT_TRUE(form.suiStringGrid_BurnFileInfoMouseDown(RowPoint(4)));
  EXPECT_EQ(form.suiStringGrid_BurnFileInfo->currentRow(), 4);
  form.Delete1Click();
  EXPECT_EQ(form.Files.MpgFiles.size(), 19);
  EXPECT_FALSE(form.Files.MpgFiles.contains(chosen[4]));
  EXPECT_EQ(Cell(4, 0), chosen[5]);

  form.DeleteAll1Click();
  EXPECT_EQ(form.Files.Count(), 0);
  EXPECT_EQ(form.suiStringGrid_BurnFileInfo->rowCount(), 18);
  EXPECT_EQ(form.suiStringGrid_BurnFileInfo->columnWidth(0), 406);
  // Below the listed files no menu opens.
  prompter->fileAnswers = {{chosen[0]}};
  form.suiImageButton_AddFileClick();
  EXPECT_TRUE(form.suiStringGrid_BurnFileInfoMouseDown(RowPoint(0)));
  // One file is listed, so row 1 exists in the grid but names no file.
  EXPECT_FALSE(form.suiStringGrid_BurnFileInfoMouseDown(RowPoint(1)));
  EXPECT_FALSE(form.suiStringGrid_BurnFileInfoMouseDown(QPoint(10, 2000)));
}

TEST_F(SetupBurnerTest, AFullDiscIsWarnedOfAtEachRefreshButNotRefused) {
  form.InitDiscBurnerSetup(2);
  // Multiplying before dividing gives 599.4 MB in whole bytes. That is 99.9 percent of 600, shown
  // as 99, so no warning comes. The 600 MB file below reaches 100 exactly and is warned of.
  prompter->fileAnswers = {{SizedFile(work / "a.mpg", 5994 * kMB / 10)}};
  form.suiImageButton_AddFileClick();
  EXPECT_EQ(form.suiProgressBar1->value(), 99);
  EXPECT_TRUE(prompter->messages.empty());
  form.DeleteAll1Click();
  prompter->fileAnswers = {{SizedFile(work / "b.mpg", 600 * kMB)}};
  form.suiImageButton_AddFileClick();
  form.RefreshBurnFileGrid();
  EXPECT_EQ(form.suiProgressBar1->value(), 100);
  EXPECT_EQ(
      prompter->Texts(),
      std::vector<QString>(2, "Exceeding the disc media limite size, can not burn to one disc!"));
}

TEST_F(SetupBurnerTest, NextHandsTheDvdFilesToTheBurningWindow) {
  form.InitDiscBurnerSetup(1);
  form.suiImageButton3Click();
  EXPECT_EQ(prompter->Texts(), std::vector<QString>{"Unmatched file loaded!"});
  EXPECT_TRUE(script.shown.isEmpty());

  prompter->messages.clear();
  const std::string disc = DvdFolder("My Disc");
  form.AddDVDFolder(Q(disc + "/VIDEO_TS"));
  // These checks run inside the click, while the burning window is open; closing it there lets
  // suiImageButton3Click return.
  script.Expect("KR_Video_DVD_Disc_Burning_Process_Form", [&](TForm* shown) {
    EXPECT_EQ(burning.IfoFiles, form.Files.IfoFiles);
    EXPECT_EQ(burning.VobFiles.size(), 2);
    EXPECT_EQ(burning.DiscType, 1);
    // The name comes from the fake engine, so the engine has been brought up by the time the
    // window shows.
    EXPECT_EQ(burning.suiComboBox_Drive->currentText(), "LUMORA DVD WRITER");
    shown->Close();
  });
  form.suiImageButton3Click();
  EXPECT_EQ(script.shown, QStringList{"KR_Video_DVD_Disc_Burning_Process_Form"});
  EXPECT_TRUE(prompter->messages.empty());
  // Closing the setup window empties its lists.
  form.Close();
  EXPECT_EQ(form.Files.Count(), 0);
}

TEST_F(SetupBurnerTest, MpegFilesAreCheckedWithTheMediaDetector) {
  TempDir media;
  const auto svcd = outsidetest::MakeProgramStream(Disc::SVCD, media.Path(), "svcd clip");
  const auto vcd = outsidetest::MakeProgramStream(Disc::VCD, media.Path(), "vcd clip");
  ASSERT_TRUE(svcd && vcd);
  form.InitDiscBurnerSetup(3);
  form.suiImageButton3Click();
  EXPECT_EQ(prompter->Texts(), std::vector<QString>{"No MPG file added!"});

  // An SVCD picture is refused on a VCD.
  prompter->messages.clear();
  form.AddMpgFile(Q(*vcd));
  form.AddMpgFile(Q(*svcd));
  form.suiImageButton3Click();
  EXPECT_EQ(prompter->Texts(), std::vector<QString>{kIncompatibleMpegText});

  // Files that fit reach the burning window's set-up; without a CD writer
  // it cannot be brought up.
  prompter->messages.clear();
  form.Files.MpgFiles = {Q(*vcd)};
  form.suiImageButton3Click();
  // The list is handed over before the set-up is tried, so it is there even though the set-up
  // fails.
  EXPECT_EQ(burning.MpgFiles, form.Files.MpgFiles);
  // Calling back() on an empty vector is undefined, so a missing message ends the test first.
  ASSERT_FALSE(prompter->Texts().empty());
  EXPECT_EQ(prompter->Texts().back(), "Can not initialize burning system!");
  EXPECT_TRUE(script.shown.isEmpty());
}
