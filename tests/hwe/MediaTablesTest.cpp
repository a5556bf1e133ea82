/*
 * Checks how raw drive facts become the numbers and texts a caller gets: medium type and status,
 * write speeds, progress and settings. Inputs are written out in each test and results compared
 * directly, so no drive or disc takes part. Within a test one buffer may serve several copies, so
 * later checks see what earlier ones left in it.
 */
#include <gtest/gtest.h>

#include "outside/hwe/Drives.h"
#include "outside/hwe/HweEngine.h"
#include "outside/hwe/ImageMaker.h"
#include "outside/hwe/MediaTables.h"

using namespace hwe;

TEST(MediaTables, StatusAndTypeFromProfileAndDiscState) {
  using S = DiscState;
  // The first three fields go into MediumFacts, the last two are the answers. A blank DVD+RW (type
  // 26) counts as holding data once holdsData is set, while a sequential DVD-RW goes by its state:
  // Full gives HWE_MEDIA_HOLDS_DATA even with holdsData false.
  struct Case {
    int profile;
    DiscState state;
    bool holdsData;
    int type;
    int status;
  } cases[] = {
      {kProfileNone, S::None, false, 0, HWE_MEDIA_NONE},
      {kProfileDvdMinusR, S::None, false, 0, HWE_MEDIA_NONE},  // tray just opened
      {kProfileNone, S::Unknown, false, 0, HWE_MEDIA_NONE},
      {0x09, S::Blank, false, 9, HWE_MEDIA_NOT_DVD},   // CD-R
      {0x0a, S::Full, false, 10, HWE_MEDIA_NOT_DVD},   // CD-RW
      {0x41, S::Blank, false, 65, HWE_MEDIA_NOT_DVD},  // BD-R
      {kProfileDvdRom, S::Full, false, 16, HWE_MEDIA_NOT_WRITABLE},
      {kProfileDvdMinusR, S::Blank, false, 17, HWE_MEDIA_BLANK},
      {kProfileDvdMinusR, S::Appendable, false, 17, HWE_MEDIA_NOT_WRITABLE},
      {kProfileDvdMinusR, S::Full, false, 17, HWE_MEDIA_NOT_WRITABLE},
      {kProfileDvdRam, S::Blank, false, 18, HWE_MEDIA_BLANK},
      {kProfileDvdMinusRwOverwrite, S::Blank, true, 19, HWE_MEDIA_HOLDS_DATA},
      {kProfileDvdMinusRwSequential, S::Blank, false, 20, HWE_MEDIA_BLANK},
      {kProfileDvdMinusRwSequential, S::Full, false, 20, HWE_MEDIA_HOLDS_DATA},
      {kProfileDvdMinusRwSequential, S::Appendable, false, 20, HWE_MEDIA_HOLDS_DATA},
      {kProfileDvdMinusRDlSequential, S::Blank, false, 21, HWE_MEDIA_BLANK},
      {kProfileDvdMinusRDlJump, S::Blank, false, 22, HWE_MEDIA_NOT_WRITABLE},
      {kProfileDvdPlusRw, S::Blank, false, 26, HWE_MEDIA_BLANK},
      {kProfileDvdPlusRw, S::Blank, true, 26, HWE_MEDIA_HOLDS_DATA},
      {kProfileDvdPlusR, S::Blank, false, 27, HWE_MEDIA_BLANK},
      {kProfileDvdPlusR, S::Appendable, false, 27, HWE_MEDIA_NOT_WRITABLE},
      {kProfileDvdPlusR, S::Unsuitable, false, 27, HWE_MEDIA_NOT_WRITABLE},
      {kProfileDvdPlusR, S::Unknown, false, 27, HWE_MEDIA_NOT_WRITABLE},
      {kProfileDvdPlusRwDl, S::Blank, false, 42, HWE_MEDIA_NOT_WRITABLE},
      {kProfileDvdPlusRDl, S::Blank, false, 43, HWE_MEDIA_BLANK},
  };
  for (const Case& c : cases) {
    const MediumFacts facts{c.profile, c.state, c.holdsData};
    SCOPED_TRACE(testing::Message()
                 << "profile " << c.profile << " state " << static_cast<int>(c.state));
    EXPECT_EQ(MediumTypeCode(facts), c.type);
    EXPECT_EQ(MediumStatusCode(facts), c.status);
    EXPECT_EQ(MediumWritable(facts),
              c.status == HWE_MEDIA_BLANK || c.status == HWE_MEDIA_HOLDS_DATA);
  }
  // A used sequential DVD-RW must be blanked before it is written again; a DVD+RW is overwritten
  // in place, so its data asks for no blanking.
  EXPECT_TRUE(NeedsBlanking({kProfileDvdMinusRwSequential, S::Full, false}));
  EXPECT_FALSE(NeedsBlanking({kProfileDvdMinusRwSequential, S::Blank, false}));
  EXPECT_FALSE(NeedsBlanking({kProfileDvdPlusRw, S::Blank, true}));
}

TEST(MediaTables, SpeedListPrefersThePerformanceListOfTheLoadedMedium) {
  const std::vector<SpeedReport> reports = {
      {1, -1, 22160},                // capabilities page, no medium then
      {2, kProfileDvdMinusR, 5540},  // performance list for DVD-R
      {2, kProfileDvdMinusR, 11080},
      {2, kProfileDvdMinusR, 11080},  // reported twice
      {2, kProfileDvdPlusR, 22160},   // another medium
      {2, kProfileDvdMinusR, 0},      // invalid
  };
  // The two DVD-R speeds come out once each, fastest first. The zero is dropped, and neither the
  // capabilities page nor the last argument adds its 22160.
  EXPECT_EQ(WriteSpeedList(reports, kProfileDvdMinusR, 22160), (std::vector<int>{11080, 5540}));
  // No performance entry for this medium: every reported speed.
  EXPECT_EQ(WriteSpeedList(reports, kProfileDvdPlusRw, 0), (std::vector<int>{22160, 11080, 5540}));
  // With no reports the last argument is the whole list, unless it is 0, which gives an empty one.
  EXPECT_EQ(WriteSpeedList({}, kProfileDvdMinusR, 8310), (std::vector<int>{8310}));
  EXPECT_TRUE(WriteSpeedList({}, kProfileNone, 0).empty());
}

TEST(MediaTables, SpeedsAreCopiedWithAnEndMark) {
  EXPECT_EQ(FileDriveSpeeds(), (std::vector<int>{22160, 11080, 5540, 2770}));
  int speeds[50];
  // The -1 fill shows how far a copy writes: four speeds, the 0 mark at index 4, and index 5
  // untouched.
  std::fill(std::begin(speeds), std::end(speeds), -1);
  EXPECT_EQ(CopySpeeds(FileDriveSpeeds(), speeds, 50), 4);
  EXPECT_EQ(speeds[3], 2770);
  EXPECT_EQ(speeds[4], 0);
  EXPECT_EQ(speeds[5], -1);
  // The size counts the end mark: room for 3 takes two speeds, room for 1 takes the mark alone,
  // and 80 speeds into 50 places give 49.
  EXPECT_EQ(CopySpeeds(FileDriveSpeeds(), speeds, 3), 2);
  EXPECT_EQ(speeds[2], 0);
  EXPECT_EQ(CopySpeeds(FileDriveSpeeds(), speeds, 1), 0);
  EXPECT_EQ(speeds[0], 0);
  EXPECT_EQ(CopySpeeds(FileDriveSpeeds(), nullptr, 50), 0);
  const std::vector<int> many(80, 1385);
  EXPECT_EQ(CopySpeeds(many, speeds, 50), 49);
  EXPECT_EQ(speeds[49], 0);
}

TEST(MediaTables, ProgressKeepsTheTopValueForTheEnd) {
  EXPECT_EQ(ProgressValue(0, 533), 0);
  EXPECT_EQ(ProgressValue(266, 533), 32706);
  EXPECT_EQ(ProgressValue(533, 533), 65534);
  // Counts outside the range are held to the ends of the scale, and a total of 0 gives 0 instead
  // of a division by zero.
  EXPECT_EQ(ProgressValue(900, 533), 65534);
  EXPECT_EQ(ProgressValue(-5, 533), 0);
  EXPECT_EQ(ProgressValue(10, 0), 0);
  // A full DVD in sectors does not overflow.
  EXPECT_EQ(ProgressValue(2295104, 2295104), 65534);
  // 2295104 times 65534 is about 150 billion, so a product formed in 32 bits would overflow.
  EXPECT_EQ(ProgressValue(1147552, 2295104), 32767);
}

TEST(MediaTables, TextsAndSettings) {
  char name[8];
  // Eight bytes hold seven characters and the terminator; a shortened copy still counts as
  // success.
  EXPECT_TRUE(CopyText("File: /tmp/a.iso", name, sizeof name));
  EXPECT_STREQ(name, "File: /");
  EXPECT_FALSE(CopyText("x", name, 0));

  // Empty parts, from the double and the closing colon, are dropped; a space stays part of its
  // path.
  EXPECT_EQ(FileDrivePaths("/tmp/a.iso::/tmp/b b.iso:"),
            (std::vector<std::string>{"/tmp/a.iso", "/tmp/b b.iso"}));
  EXPECT_TRUE(FileDrivePaths(nullptr).empty());
  EXPECT_TRUE(FileDrivePaths("").empty());
  EXPECT_EQ(FileWriter("/tmp/a.iso").address, "stdio:/tmp/a.iso");

  EXPECT_EQ(ParseSectors("533\n"), 533);
  EXPECT_EQ(ParseSectors("Total extents scheduled to be written = 533\n533\n"), 533);
  EXPECT_EQ(ParseSectors(""), 0);
}
