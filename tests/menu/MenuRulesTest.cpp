// The designer's rules without a window: the gallery list, the canvas
// geometry and the chapter spacing.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include "menu/BackgroundIni.h"
#include "menu/ChapterRules.h"
#include "menu/MenuCanvasRules.h"
#include "tests/menu/MenuPlaces.h"
#include "tests/support/TestSupport.h"

namespace {

using menutest::OverlapsAny;

// True when two of the rectangles meet.
bool AnyOverlap(const std::vector<QRect>& places) {
  // Each pair is tested once, a place against those after it; for the last one that range is
  // empty. OverlapsAny grows the place by a pixel on each side, so two places that merely touch
  // already count as meeting.
  for (size_t i = 0; i < places.size(); ++i)
    if (OverlapsAny(places[i], std::vector<QRect>(places.begin() + i + 1, places.end())))
      return true;
  return false;
}

// --- Background.ini ---------------------------------------------------------

QString Built(const char* name) {
  // The name is appended with no separator between, so the folder's text has to end with one.
  return QString::fromStdString(testsupport::BuiltProgramFolder()) + name;
}

// Checks the gallery data itself rather than the parser: a background added to the list has to
// come with its picture and with points that pass the checks below, or this test fails.
TEST(BackgroundIni, TheShippedGalleryIsWholeAndFitsItsPictures) {
  const BackgroundList list = ReadBackgroundIni(Built("Background.ini"));
  EXPECT_TRUE(list.Log.isEmpty()) << list.Log.join("\n").toStdString();
  // These are assertions and not expectations because the second entry is read by index at the
  // end.
  ASSERT_GE(list.Announced, 6);
  ASSERT_EQ(static_cast<int>(list.Entries.size()), list.Announced);
  for (const BackgroundProperty& entry : list.Entries) {
    SCOPED_TRACE(entry.Name.toStdString());
    // A picture that is missing or can't be decoded gives a null image of size 0 x 0, so the size
    // check covers that too.
    const QImage picture(Built("Background/") + entry.Name + ".jpg");
    EXPECT_EQ(picture.size(), QSize(720, 576));
    ASSERT_GE(entry.Count, 4);
    ASSERT_EQ(static_cast<int>(entry.Points.size()), entry.Count);
    // Every designed place holds a full-size button inside the limits, and
    // no two meet: the places are used as they are.
    const std::vector<QSize> sizes(entry.Points.size(), kMenuButtonSize);
    // For a back button of 40 x 20 this is the rectangle at (5, 327). It is kept out of the list
    // of places because it starts left of the margin of 10 that the buttons are held to.
    const QRect back = BackButtonPlace(QSize(40, 20));
    std::vector<QRect> places;
    for (const QPoint& point : entry.Points) {
      const QRect place(point, kMenuButtonSize);
      // Unchanged by the clamp means inside the limits: with a strip of 20 the left may run from
      // 10 to 357 (458 - 101) and the top from 10 to 256 (332 - 76).
      EXPECT_EQ(ClampToCanvas(place, 20), place);
      places.push_back(place);
    }
    // Full-size buttons put on the points must land exactly there, which shows that PlaceOnPoints
    // had nothing to pull back onto the canvas.
    EXPECT_EQ(PlaceOnPoints(sizes, entry.Points), places);
    EXPECT_FALSE(AnyOverlap(places));
    EXPECT_FALSE(OverlapsAny(back, places)) << "clear of the back button";
  }
  // The order of the entries matters: chapter pages take their default background from index 1, so
  // an entry inserted before this one would change them.
  EXPECT_EQ(list.Entries[1].Name, "Spring") << "the chapter pages' light picture";
}

// A file from its lines, each ended by CR LF or LF.
BackgroundList Parse(const QStringList& lines) { return ParseBackgroundIni(lines); }

// The text before the count is 22 characters long, so the count starts in column 23, where the
// entry count is read. Changing the spaces here would shift the field.
QString CountLine(const QString& count) { return "Gallery backgrounds  :" + count; }

// The format is by column, not by separator. The first number of a line of tops sits in columns 10
// to 12 and the following ones 5 columns further each: 15 to 17, then 20 to 22. A field with no
// leading digits, or past the end of a short line, gives 0.
TEST(BackgroundIni, FieldsAreReadFromTheirColumns) {
  struct Case {
    QString line;
    // Columns count from 1 and both ends belong to the field.
    int from, to;
    int value;
  } cases[] = {
      {"Top    :  12  340 9999", 10, 12, 12},
      {"Top    :  12  340 9999", 15, 17, 340},
      {"Top    :  12  340 9999", 20, 22, 999},  // only three characters are read
      {"Top    : -99", 10, 12, -99},
      {"Top    :  +7", 10, 12, 7},
      {"Top    : 1x0", 10, 12, 1},  // the leading digits
      {"Button count:     12abc", 15, 24, 12},
      {"Top    :  a1", 10, 12, 0},
      {"Top    :   -", 10, 12, 0},
      {"Top    :   \t", 10, 12, 0},
      {"short", 10, 12, 0},
      {CountLine("99999999999"), 23, 32, 2147483647},  // ten characters, held at the int range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    EXPECT_EQ(FieldNumber(c.line, c.from, c.to), c.value);
  }
}

// After the count line an entry takes five lines: a blank one, the name, the button count, the
// tops and the lefts. Entries are found by that position, so one with an empty name or no count
// still fills its slot and the next is read from its own lines.
TEST(BackgroundIni, EveryEntryKeepsItsPlaceAndBrokenFieldsStayBounded) {
  const QString name = "Ocean";
  const QString count2 = "Button count:          2";
  const QString tops = "Top    :  40  150";
  const QString lefts = "Left   :  20  200";
  // The tops are the y values and the lefts the x values, paired by their order in the two lines:
  // 40 with 20, then 150 with 200.
  const std::vector<QPoint> two = {{20, 40}, {200, 150}};
  struct Entry {
    QString name;
    std::vector<QPoint> points;
  };
  struct Case {
    const char* what;
    QStringList lines;
    // The number as the count line gives it, even when fewer entries follow: 2000000000 stays as
    // it is although one entry is read.
    int announced;
    std::vector<Entry> entries;
    // A shortfall of entries or points and a refused name log one line each; a missing or negative
    // button count, an empty name and clamped points log none.
    int logLines;
  } cases[] = {
      {"empty file", {}, 0, {}, 0},
      {"count line too short", {"Gallery"}, 0, {}, 0},
      {"one good entry", {CountLine("1"), "", name, count2, tops, lefts}, 1, {{name, two}}, 0},
      {"CR left on every line",
       {CountLine("1\r"), "\r", name + "\r", count2 + "\r", tops + "\r", lefts + "\r"},
       1,
       {{name, two}},
       0},
      {"more entries announced than present",
       {CountLine("3"), "", name, count2, tops, lefts},
       3,
       {{name, two}},
       1},
      {"huge entry count",
       {CountLine("2000000000"), "", name, count2, tops, lefts},
       2000000000,
       {{name, two}},
       1},
      {"more points announced than written",
       {CountLine("1"), "", name, "Button count:         30", tops, lefts},
       1,
       {{name, two}},
       1},
      {"extra points beyond the count",
       {CountLine("1"), "", name, "Button count:          1", tops, lefts},
       1,
       {{name, {{20, 40}}}},
       0},
      {"tops shorter than lefts",
       {CountLine("1"), "", name, count2, "Top    :  40", lefts},
       1,
       {{name, {{20, 40}}}},
       1},
      {"points outside the canvas are clamped",
       {CountLine("1"), "", name, count2, "Top    : -50  999", "Left   : 999  -99"},
       1,
       {{name, {{467, 0}, {0, 351}}}},
       0},
      {"missing count",
       {CountLine("1"), "", name, "Button count:", tops, lefts},
       1,
       {{name, {}}},
       0},
      {"negative count",
       {CountLine("1"), "", name, "Button count:         -2", tops, lefts},
       1,
       {{name, {}}},
       0},
      {"a count with letters after it",
       {CountLine("1"), "", name, "Button count:         2x", tops, lefts},
       1,
       {{name, two}},
       0},
      {"a point with letters after its digits",
       {CountLine("1"), "", name, count2, "Top    :  40  1x0", "Left   :  20  abc"},
       1,
       {{name, {{20, 40}, {0, 1}}}},
       0},
      {"empty name", {CountLine("1"), "", "  \t", count2, tops, lefts}, 1, {{"", two}}, 0},
      {"a name with a folder names no picture",
       {CountLine("1"), "", "../../etc/x", count2, tops, lefts},
       1,
       {{"", two}},
       1},
      {"a broken entry keeps its place before the next",
       {CountLine("2"), "", "", "Button count:", tops, lefts, "", name, count2, tops, lefts},
       2,
       {{"", {}}, {name, two}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BackgroundList list = Parse(c.lines);
    EXPECT_EQ(list.Announced, c.announced);
    EXPECT_EQ(list.Log.size(), c.logLines) << list.Log.join("\n").toStdString();
    // The loop below indexes both lists together, so differing lengths have to end the test here.
    ASSERT_EQ(list.Entries.size(), c.entries.size());
    for (size_t i = 0; i < c.entries.size(); ++i) {
      EXPECT_EQ(list.Entries[i].Name, c.entries[i].name);
      EXPECT_EQ(list.Entries[i].Points, c.entries[i].points);
      // Count is the number of points kept, not the number written in the file: 30 announced with
      // two pairs present gives 2, and -2 gives 0. Code that walks the points can therefore rely
      // on it.
      EXPECT_EQ(list.Entries[i].Count, static_cast<int>(c.entries[i].points.size()));
    }
  }
  // A huge point count takes no more than a menu's buttons.
  const BackgroundList huge =
      Parse({CountLine("1"), "", name, "Button count: 2000000000",
             tops + QString("    1").repeated(60), lefts + QString("    1").repeated(60)});
  // Both lines carry 62 numbers, the first two plus sixty more of five characters each to keep the
  // columns. So it is the limit that ends the points, not a short line.
  ASSERT_EQ(huge.Entries.size(), 1u);
  EXPECT_EQ(huge.Entries[0].Count, kMaxMenuButtons);
  EXPECT_EQ(huge.Entries[0].Points.size(), static_cast<size_t>(kMaxMenuButtons));
}

TEST(BackgroundIni, AFileWithCrLfOrNoneAtAll) {
  testsupport::TempDir dir;
  // A file that can't be read announces -1, which keeps it apart from an empty one, which
  // announces 0.
  EXPECT_EQ(ReadBackgroundIni(QString::fromStdString(dir / "missing.ini")).Announced, -1);
  // The numbers stand right-aligned in their ten-character fields here, the entry count ending in
  // column 32 and the button count in column 24. The cases above start the entry count at the
  // field's left end; both must be read.
  const std::string text =
      "Gallery backgrounds  :         1\r\n\r\nOcean\r\n"
      "Button count:          1\r\nTop    :  40\r\nLeft   :  20\r\n";
  ASSERT_TRUE(testsupport::WriteFile(dir / "Background.ini", text));
  const BackgroundList list = ReadBackgroundIni(QString::fromStdString(dir / "Background.ini"));
  ASSERT_EQ(list.Entries.size(), 1u);
  EXPECT_EQ(list.Entries[0].Name, "Ocean");
  EXPECT_EQ(list.Entries[0].Points, (std::vector<QPoint>{{20, 40}}));
}

// --- the canvas ---------------------------------------------------------------

TEST(MenuCanvas, DragsEndInsideTheLimits) {
  // The limits are 10 at the left and top, 458 at the right, and the canvas height of 352 less the
  // back button's picture at the bottom. With a picture of 40 the bottom limit is 312, so a button
  // 76 high ends at top 236.
  struct Case {
    QRect dropped;
    int backPngHeight;
    QRect kept;
  } cases[] = {
      {{-30, 50, 101, 76}, 20, {10, 50, 101, 76}},
      {{369, 50, 101, 76}, 20, {357, 50, 101, 76}},    // right edge 470 -> 458
      {{100, 254, 101, 76}, 40, {100, 236, 101, 76}},  // bottom 330 -> 312
      {{100, 0, 101, 76}, 20, {100, 10, 101, 76}},
      {{-5, -5, 101, 76}, 20, {10, 10, 101, 76}},
      {{20, 30, 101, 76}, 20, {20, 30, 101, 76}},
      {{0, 0, 480, 360}, 20, {-22, -28, 480, 360}},  // larger than the canvas: right and bottom win
  };
  for (const Case& c : cases) EXPECT_EQ(ClampToCanvas(c.dropped, c.backPngHeight), c.kept);
}

// One call with the whole delta, measured from the starting rectangle. The top edge pulled down by
// 100 stops at height 42, so the top is 176 - 42 = 134. The same drag made in steps through
// MenuModel ends 92 high, because there the bottom edge takes over past the middle.
TEST(MenuCanvas, ResizeStaysWithinItsLimitsAndKeepsTheOppositeEdge) {
  const QRect button(100, 100, 101, 76);
  struct Case {
    QPoint press;
    QPoint delta;
    QRect result;
  } cases[] = {
      {{50, 2}, {0, 100}, {100, 134, 101, 42}},    // top edge down 100: stops at 42, bottom kept
      {{50, 2}, {0, -20}, {100, 80, 101, 96}},     // top edge up
      {{50, 74}, {0, 300}, {100, 100, 101, 210}},  // bottom edge down: stops at 210
      {{2, 30}, {30, 0}, {130, 100, 71, 76}},      // left edge right
      {{2, 30}, {80, 0}, {145, 100, 56, 76}},      // stops at 56, right edge kept
      {{99, 30}, {300, 0}, {100, 100, 280, 76}},   // right edge: stops at 280
      {{99, 30}, {0, 50}, {100, 100, 101, 76}},    // across the axis: nothing
  };
  for (const Case& c : cases) {
    const DragEdge edge = EdgeAt(c.press, button.size());
    // Every press in the table lies in an edge band; without this check a press taken for a move
    // would show up merely as a wrong rectangle.
    EXPECT_NE(edge, DragEdge::None);
    EXPECT_EQ(ResizeFromEdge(button, edge, c.delta), c.result);
  }
  EXPECT_EQ(EdgeAt({50, 30}, button.size()), DragEdge::None) << "the middle moves";
  // The bands cross in the corners, and the top one is preferred to the left one there.
  EXPECT_EQ(EdgeAt({2, 2}, button.size()), DragEdge::Top) << "a corner resizes vertically";
  // Row 72 of 76 and column 97 of 101 are each four pixels short of the size and still belong to
  // the edge.
  EXPECT_EQ(EdgeAt({50, 72}, button.size()), DragEdge::Bottom);
  EXPECT_EQ(EdgeAt({97, 30}, button.size()), DragEdge::Right);
}

TEST(MenuCanvas, CaptionsAndTheBackButton) {
  // Centred: 10 + (101 - 41) / 2 = 40. The top is 10 + 76 + 3 = 89.
  EXPECT_EQ(CaptionPlace({10, 10, 101, 76}, {41, 14}), QPoint(40, 89));
  // A caption wider than its button sticks out on both sides: (101 - 140) / 2 is -19 in integer
  // division, so the left is -9. Rounding down would give -10.
  EXPECT_EQ(CaptionPlace({10, 10, 101, 76}, {140, 14}), QPoint(-9, 89)) << "halving truncates";
  // Five pixels from the left and from the bottom: 352 - 20 - 5 = 327.
  EXPECT_EQ(BackButtonPlace({40, 20}), QRect(5, 327, 40, 20));
}

TEST(MenuCanvas, TheDefaultGridNeverOverlapsForOneToThirtySixButtons) {
  // A taller back button leaves the grid less height, since the bottom limit is 332 with a picture
  // of 20 and 312 with one of 40.
  for (const int backPngHeight : {20, 40}) {
    const QRect back = BackButtonPlace({40, backPngHeight});
    for (int count = 1; count <= kMaxMenuButtons; ++count) {
      SCOPED_TRACE(count);
      const std::vector<QRect> grid = DefaultButtonGrid(count, backPngHeight);
      ASSERT_EQ(static_cast<int>(grid.size()), count);
      // The back button joins a copy used for the overlap check alone. Its left of 5 is outside
      // the buttons' margin, so it would fail the limit check made on the grid below.
      std::vector<QRect> withBack = grid;
      withBack.push_back(back);
      EXPECT_FALSE(AnyOverlap(withBack));
      for (size_t i = 0; i < grid.size(); ++i) {
        const QRect& place = grid[i];
        EXPECT_EQ(ClampToCanvas(place, backPngHeight), place) << "inside the limits";
        // A caption line under each button stays clear of the other buttons.
        std::vector<QRect> others = grid;
        // The place itself has to go, or it would meet its own copy in the list.
        others.erase(others.begin() + static_cast<long>(i));
        EXPECT_FALSE(OverlapsAny(place.adjusted(0, 0, 0, 16), others)) << i;
        EXPECT_LE(place.width(), kMenuButtonSize.width());
        // Smaller buttons keep the proportion of 101 to 76; a pixel of difference is allowed for
        // rounding to whole sizes.
        EXPECT_NEAR(place.width() * 76.0 / 101, place.height(), 1.0) << "the button's shape";
      }
      if (count <= 8) {
        EXPECT_EQ(grid[0].size(), kMenuButtonSize) << "full size while it fits";
      }
    }
  }
}

TEST(MenuCanvas, ButtonsGoToTheBackgroundsPointsAndTheRestToTheDefaultRow) {
  const std::vector<QPoint> three = {{20, 60}, {150, 60}, {280, 60}};
  const std::vector<QSize> sizes3(3, kMenuButtonSize);
  // One odd size belongs to a button that gets a point (index 1) and one to a button that goes to
  // the row (index 4), so both ways of placing are shown to keep sizes.
  std::vector<QSize> sizes6(6, kMenuButtonSize);
  sizes6[1] = QSize(150, 100);
  sizes6[4] = QSize(120, 90);
  struct Case {
    const char* what;
    std::vector<QSize> sizes;
    std::vector<QPoint> points;
    std::vector<QRect> places;
  };
  const std::vector<QSize> sizes15(15, kMenuButtonSize);
  std::vector<QRect> row15;
  // The twelve buttons left over after three points: the left is 20 + 40 for each step and is held
  // at 360, which the tenth would pass with 380. From there on they lie on top of one another.
  for (const int left : {20, 60, 100, 140, 180, 220, 260, 300, 340, 360, 360, 360})
    row15.emplace_back(left, 216, 101, 76);
  row15.insert(row15.begin(), {{20, 60, 101, 76}, {150, 60, 101, 76}, {280, 60, 101, 76}});
  const Case cases[] = {
      {"one on each point",
       sizes3,
       three,
       {{20, 60, 101, 76}, {150, 60, 101, 76}, {280, 60, 101, 76}}},
      // The points are the background's design: a place on the canvas is
      // kept, in the margins and over the back button's strip too.
      {"in the margins", {{101, 76}}, {{5, 3}}, {{5, 3, 101, 76}}},
      {"over the back button's strip", {{101, 76}}, {{200, 270}}, {{200, 270, 101, 76}}},
      {"before the canvas", {{101, 76}}, {{-20, -5}}, {{0, 0, 101, 76}}},
      // Sizes are kept; a button that would reach past the canvas is moved
      // back onto it, as the subpicture tool refuses one beyond the picture.
      {"past the canvas", {{120, 90}}, {{420, 330}}, {{348, 262, 120, 90}}},
      // More clips than points: the first three on their points with their
      // sizes, the others along the row at top 216, 40 apart from left 20.
      {"more clips than points",
       sizes6,
       three,
       {{20, 60, 101, 76},
        {150, 60, 150, 100},
        {280, 60, 101, 76},
        {20, 216, 101, 76},
        {60, 216, 120, 90},
        {100, 216, 101, 76}}},
      {"the row stops at left 360", sizes15, three, row15},
      // A button too large for the room left at the row's end stays on the
      // canvas, as the subpicture tool refuses one beyond the picture.
      {"larger than the room left",
       {{101, 76}, {280, 210}},
       {},
       {{20, 216, 101, 76}, {60, 142, 280, 210}}},
      // Points that make buttons meet are the background's design: kept.
      {"buttons that meet",
       sizes3,
       {{20, 60}, {60, 60}, {300, 60}},
       {{20, 60, 101, 76}, {60, 60, 101, 76}, {300, 60, 101, 76}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<QRect> places = PlaceOnPoints(c.sizes, c.points);
    EXPECT_EQ(places, c.places);
    // The whole canvas is the bound here, not the narrower limits of ClampToCanvas: a background's
    // point may lie in the margins or over the back button's strip.
    for (const QRect& place : places)
      EXPECT_TRUE(QRect(0, 0, kCanvasWidth, kCanvasHeight).contains(place)) << "on the canvas";
  }
  // The tenth place would start at 360 and a width of 200 would reach 560, so the left is drawn
  // back to 468 - 200 = 268.
  EXPECT_EQ(DefaultRowPlace(9, {200, 76}), QRect(268, 216, 200, 76)) << "its right edge at 468";
}

// --- chapters ------------------------------------------------------------------

TEST(ChapterRules, AutomaticChaptersFromTheBeginPointToTheEndPoint) {
  // In these cases a later chapter is kept when a full interval still follows it: from 120 to 1500
  // there is one at 720, but none at 1320 with 180 seconds left. A range shorter than the interval
  // gets its middle instead, the list stops at twelve, and a clip that isn't seekable has just its
  // start.
  struct Case {
    double start, end;
    bool seekable;
    double interval;
    std::vector<double> times;
  } cases[] = {
      {0, 300, true, 600, {0, 150}},
      {0, 900, true, 600, {0}},
      {0, 1800, true, 600, {0, 600, 1200}},
      {0,
       3 * 3600,
       true,
       600,
       {0, 600, 1200, 1800, 2400, 3000, 3600, 4200, 4800, 5400, 6000, 6600}},
      {0, 1800, false, 600, {0}},
      {100, 150, true, 600, {100, 125}},  // the middle of the range, never before its start
      {300, 1300, true, 900, {300}},
      {120, 1500, true, 600, {120, 720}},  // spaced from the begin point
      {10, 11.5, true, 600, {10}},         // too short for a second chapter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
    const std::vector<double> times = AutoChapterTimes(c.start, c.end, c.seekable, c.interval);
    EXPECT_EQ(times, c.times);
    // The count and the list come from separate calls and have to agree for the same arguments.
    EXPECT_EQ(AutoChapterCount(c.start, c.end, c.seekable, c.interval),
              static_cast<int>(c.times.size()));
    for (double t : times) {
      EXPECT_GE(t, c.start);
      EXPECT_LE(t, c.end);
    }
  }
}

TEST(ChapterRules, TwelveChaptersFillThreeRowsOfFour) {
  std::vector<QRect> places;
  for (int j = 0; j < kMaxChapterCount; ++j)
    places.emplace_back(ChapterGridPlace(j), kChapterButtonSize);
  // Columns and rows are both 90 apart, starting from (50, 45). Chapter 11 is column 3 of row 2:
  // 50 + 270 = 320 and 45 + 180 = 225.
  EXPECT_EQ(places[0].topLeft(), QPoint(50, 45));
  EXPECT_EQ(places[3].topLeft(), QPoint(320, 45));
  EXPECT_EQ(places[4].topLeft(), QPoint(50, 135));
  EXPECT_EQ(places[11].topLeft(), QPoint(320, 225));
  for (const QRect& place : places) EXPECT_EQ(ClampToCanvas(place, 20), place);
  // Added after the limit check, since its left of 5 lies outside the margin and the clamp would
  // move it.
  places.push_back(BackButtonPlace({40, 20}));
  EXPECT_FALSE(AnyOverlap(places));
}

}  // namespace
