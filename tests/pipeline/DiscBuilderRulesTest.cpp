// The disc builder's window-free decisions: room for a run, refused clip
// lists, VOB files and volume names, the authoring description of a run, the bars.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "burn/VcdXml.h"
#include "pipeline/DiscBuilderRules.h"
#include "tests/support/TestSupport.h"

namespace {

// The first argument is megabytes per minute and the second is seconds: 30 * 600 / 60 = 300.
// Fractions are dropped, 13 * 59.9 / 60 = 12.98 giving 12, and a length that is zero, negative or
// not a number needs no room.
TEST(DiscBuilderRulesTest, NeededMegabytesAndRoomAreSixtyFourBit) {
  EXPECT_EQ(NeededMegabytes(30, 600.0), 300);
  EXPECT_EQ(NeededMegabytes(13, 59.9), 12);
  EXPECT_EQ(NeededMegabytes(30, 0.0), 0);
  EXPECT_EQ(NeededMegabytes(30, -5.0), 0);
  EXPECT_EQ(NeededMegabytes(30, std::nan("")), 0);
  EXPECT_EQ(NeededMegabytes(30, 1e9), 500000000LL);  // far past 32 bits of bytes

  // The disc builder wants 2.1 times the clips' size, the convert window 1.1.
  struct Case {
    std::int64_t needed, free;
    double factor;
    bool room;
  };
  // Free space equal to the needed size times the factor is enough, 1000 * 2.1 = 2100, and one
  // megabyte less is not. The cases with 3000000000 show that neither the product nor the
  // comparison is cut to 32 bits.
  const Case cases[] = {{1000, 2100, 2.1, true},
                        {1000, 2099, 2.1, false},
                        {0, 0, 2.1, true},
                        {3000000000LL, 6300000000LL, 2.1, true},
                        {1000, 1100, 1.1, true},
                        {1000, 1099, 1.1, false},
                        {3000000000LL, 3299999999LL, 1.1, false}};
  for (const Case& c : cases)
    EXPECT_EQ(RoomForRun(c.needed, c.free, c.factor), c.room)
        << c.needed << " " << c.free << " " << c.factor;
}

TEST(DiscBuilderRulesTest, FreeSpaceOfAFolderStillToBeMadeIsThatOfItsParent) {
  testsupport::TempDir dir;
  const auto parent = FreeMegabytesFor(QString::fromStdString(dir.Path()));
  const auto child = FreeMegabytesFor(QString::fromStdString(dir / "not/yet/made/"));
  ASSERT_TRUE(parent.has_value());
  ASSERT_TRUE(child.has_value());
  // Other programs may write to the disk between the two queries, so the figures need only agree
  // within 64 MB.
  EXPECT_NEAR(static_cast<double>(*child), static_cast<double>(*parent), 64.0);
}

std::vector<MovieClipData> Clips(int count, int aspect = 1) {
  return std::vector<MovieClipData>(static_cast<std::size_t>(count), [&] {
    MovieClipData clip;
    clip.AspectIndex = aspect;
    return clip;
  }());
}

// The pointers lead into the given vector, so it must outlive them and not be resized; a temporary
// passed within one expression lasts long enough.
std::vector<const MovieClipData*> Pointers(const std::vector<MovieClipData>& clips) {
  std::vector<const MovieClipData*> out;
  for (const auto& clip : clips) out.push_back(&clip);
  return out;
}

TEST(DiscBuilderRulesTest, ClipListsBeyondWhatADiscHoldsAreRefused) {
  struct Case {
    const char* what;
    int discType;
    bool menu;
    bool chapters;
    int clips;
    bool refused;
  };
  // The DVD limits are tested from both sides: 99 titles without a menu, 36 buttons with one. The
  // back button of chapter menus takes one of the 36, which leaves 35 for clips. Types 0 and 1 are
  // both DVD here; 98 VCD clips pass and 99 SVCD clips do not.
  const Case cases[] = {
      {"99 DVD titles", 1, false, false, 99, false},
      {"100 DVD titles", 1, false, false, 100, true},
      {"36 menu buttons", 0, true, false, 36, false},
      {"37 menu buttons", 0, true, false, 37, true},
      {"35 buttons and the back button", 0, true, true, 35, false},
      {"36 buttons and the back button", 0, true, true, 36, true},
      {"98 VCD tracks", 3, false, false, 98, false},
      {"99 SVCD tracks", 2, false, false, 99, true},
  };
  for (const Case& c : cases) {
    const auto clips = Clips(c.clips);
    EXPECT_EQ(
        ClipListRefusal(DiscTypeOf(c.discType), c.menu, c.chapters, Pointers(clips)).isEmpty(),
        !c.refused)
        << c.what;
  }
}

TEST(DiscBuilderRulesTest, DvdTitlesOfDifferentRatiosAreRefused) {
  auto clips = Clips(3);
  clips[0].AspectIndex = 0;  // 1:1 and 4:3 both make 4:3 titles
  EXPECT_TRUE(ClipListRefusal(DiscType::Dvd, true, false, Pointers(clips)).isEmpty());
  clips[2].AspectIndex = 2;
  EXPECT_TRUE(
      ClipListRefusal(DiscType::Dvd, false, false, Pointers(clips)).contains("image ratio"));
  // The same mixed list passes for a VCD, and a DVD list with index 2 throughout passes too: it is
  // the mixture that is refused, not the ratio.
  EXPECT_TRUE(ClipListRefusal(DiscType::Vcd, false, false, Pointers(clips)).isEmpty());  // VCD
  EXPECT_TRUE(ClipListRefusal(DiscType::Dvd, false, false, Pointers(Clips(2, 2))).isEmpty());
}

// A VOB file fits a DVD of the ticked standard by its picture size and its
// frame rate; what the probe could not read is not held against it.
TEST(DiscBuilderRulesTest, VobFilesOfAnotherStandardAreRefused) {
  struct Case {
    int width, height;
    double rate;
    bool pal;   // ticked
    bool fine;  // not refused
  };
  // A size or rate of 0 stands for one that could not be read and passes. The rate alone can
  // refuse a file: 720x480 fits at 30000/1001, about 29.97, but not at exactly 30.
  const Case cases[] = {
      {720, 576, 25, true, true},
      {704, 576, 25, true, true},
      {352, 288, 25, true, true},
      {720, 480, 30000.0 / 1001, false, true},
      {352, 240, 24000.0 / 1001, false, true},
      {0, 0, 25, true, true},
      {720, 576, 0, true, true},
      {720, 576, 25, false, false},
      {720, 480, 25, true, false},
      {720, 576, 30000.0 / 1001, true, false},
      {640, 480, 30000.0 / 1001, false, false},
      {720, 480, 30, false, false},
  };
  for (const Case& c : cases) {
    MovieClipData clip;
    clip.ClipName = "a.vob";
    clip.VideoWidth = c.width;
    clip.VideoHeight = c.height;
    clip.FrameRate = c.rate;
    // The clip under test stands between two that fit, so the refusal has to look past the first
    // and name the right one.
    MovieClipData fits = clip;
    fits.VideoWidth = 720;
    fits.VideoHeight = c.pal ? 576 : 480;
    fits.FrameRate = 0;
    fits.ClipName = "fits.vob";
    const QString refusal = VobStandardRefusal(c.pal, {&fits, &clip, &fits});
    EXPECT_EQ(refusal.isEmpty(), c.fine) << c.width << "x" << c.height << " " << c.rate;
    if (!c.fine) {
      EXPECT_TRUE(refusal.startsWith("The VOB file a.vob ")) << refusal.toStdString();
    }
  }
}

// Only what would make the name another path is refused; the rest is the
// user's to choose, an empty name included (the run asks about it).
TEST(DiscBuilderRulesTest, VolumeNamesAreRefusedOnlyWhereTheyWouldChangeThePath) {
  const std::pair<const char*, bool> cases[] = {
      {"DVD_DISC", true}, {"My Disc 2", true}, {"Süße", true},       {"Кино (2)", true},
      {"a-b.c", true},    {"x&y", true},       {"a\"b", true},       {"", true},
      {"   ", true},      {"...", true},       {"a/b", false},       {"../x", false},
      {".", false},       {"..", false},       {"tab\there", false}, {"bell\a", false},
  };
  for (const auto& [volume, fine] : cases)
    EXPECT_EQ(VolumeRefusal(QString::fromUtf8(volume)).isEmpty(), fine) << volume;
}

TEST(DiscBuilderRulesTest, TheRunsDescriptionTakesChaptersOnlyWithChapterMenus) {
  AuthorRun run;
  run.destination = "/w/DVD_DISC";
  run.workFolder = "/w/";
  run.menuLanguage = "EN";
  run.firstPlay = "/p/MainSubP.vob";
  // A clip trimmed to 100..150 s whose designer put chapters at 100, 130
  // and, for a chapter before its begin point, 75.
  run.clips = {{"/w/A_1.vob", false, "FR", true, {100.0, 50.0}, {100.0, 130.0, 75.0}},
               {"/w/A_2.vob", true, "DE", false, {0.0, 20.0}, {0.0}},
               {"/w/A_3.vob", true, "ES", false, {0.0, 20.0}, {}}};

  run.form = AuthorForm::ChapterMenus;
  AuthorModel m = DiscAuthorModel(run);
  EXPECT_TRUE(m.wide);  // from the first clip
  // The language comes from the first clip whose second field is true, here the second clip, not
  // from the first clip's FR.
  EXPECT_EQ(m.subtitleLanguage, "DE");
  EXPECT_EQ(m.mainMenuVob, "/w/TitleSub.vob");
  ASSERT_EQ(m.titles.size(), 3u);
  // Marks are seconds from the clip's begin point: 100 - 100 = 0 and 130 - 100 = 30. The chapter
  // at 75 lies before the begin point, falls back to 0 and adds no second mark there.
  EXPECT_EQ(m.titles[0].marks, (std::vector<int>{0, 30}));
  EXPECT_TRUE(m.titles[2].marks.empty());  // a page without chapter times
  ASSERT_EQ(m.chapterMenus.size(), 3u);
  EXPECT_EQ(m.chapterMenus[0].vob, "/w/ChapterSub_0.vob");
  // Buttons hold chapter numbers counted from 1, one for each chapter time in the designer's
  // order; 75 shares chapter 1 with 100.
  EXPECT_EQ(m.chapterMenus[0].buttonChapters, (std::vector<int>{1, 2, 1}));
  EXPECT_TRUE(m.chapterMenus[2].buttonChapters.empty());

  // The clips still carry their chapter times here; without chapter menus the first title keeps
  // just the mark at its start.
  for (AuthorForm form : {AuthorForm::NoMenu, AuthorForm::MainMenu}) {
    run.form = form;
    m = DiscAuthorModel(run);
    EXPECT_EQ(m.titles[0].marks, (std::vector<int>{0}));
    EXPECT_TRUE(m.chapterMenus.empty());
  }
}

TEST(DiscBuilderRulesTest, BarsStayWithinTheirRange) {
  EXPECT_EQ(ClampPercent(-3.0), 0);
  EXPECT_EQ(ClampPercent(42.9), 42);
  EXPECT_EQ(ClampPercent(250.0), 100);
  // Not a number compares false with both bounds, so it needs its own outcome, 0, before the
  // conversion to int.
  EXPECT_EQ(ClampPercent(std::nan("")), 0);
  EXPECT_EQ(ClampPercent(std::numeric_limits<double>::infinity()), 100);
  EXPECT_EQ(AuthoringPercent(50, 0), 0);
  EXPECT_EQ(AuthoringPercent(50, 200), 25);
  EXPECT_EQ(AuthoringPercent(300, 200), 100);
  // The count times 100 would overflow an int here, so the percentage has to be worked out in a
  // wider type.
  EXPECT_EQ(AuthoringPercent(std::numeric_limits<int>::max(), 1), 100);
}

}  // namespace
