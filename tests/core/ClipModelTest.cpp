/*
 * Checks the clip control, its arrow glyphs, the scaling of frames to thumbnails, the list that
 * owns the clips and the chapter thumbnail. The controls are never shown: tests call the mouse
 * methods or send an event, then read single pixels of the resulting picture. A temporary program
 * folder comes first in most tests, because a clip derives its glyph folder from it. Tests that
 * need arrows write their own glyph files there, in colours that cannot be confused with the
 * control's.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>

#include "core/KR_MovieImage.h"
#include "tests/support/TestSupport.h"

namespace {

// Alpha is FF in all four because QImage::pixel returns opaque values for RGB32 pictures, and the
// tests compare whole values.
constexpr QRgb kYellow = 0xFFFFFF00;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kKey = 0xFFFF00FF;

// Glyphs that are red everywhere but their key pixel (0, 0), so every
// pixel they set can be told from the control's own.
void WriteGlyphs(const std::string& programFolder) {
  const std::pair<const char*, QSize> glyphs[] = {{"Left.bmp", {11, 21}},
                                                  {"Right.bmp", {11, 21}},
                                                  {"Top.bmp", {21, 11}},
                                                  {"Bottom.bmp", {21, 11}}};
  for (const auto& [name, size] : glyphs) {
    QImage glyph(size, QImage::Format_RGB32);
    glyph.fill(kRed);
    glyph.setPixel(0, 0, kKey);
    // ASSERT_TRUE returns from this helper only, so the calling test carries on after a failed
    // save, though it is marked as failed.
    ASSERT_TRUE(glyph.save(QString::fromStdString(programFolder + "BMP/" + name)));
  }
}

// An image without pixels passes too, which is why NewClipDefaults checks the picture's size
// before its colour.
bool AllPixels(const QImage& image, QRgb colour) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != colour) return false;
  return true;
}

}  // namespace

TEST(ClipModel, NewClipDefaults) {
  testsupport::TempProgramFolder program;
  TKR_MovieImage clip(nullptr, 3);
  EXPECT_EQ(clip.ListIndex, 3);
  EXPECT_EQ(clip.AspectIndex, 1);
  EXPECT_TRUE(clip.Letterbox);
  EXPECT_TRUE(clip.Seekable);
  EXPECT_EQ(clip.SubtitleFontSize, 24);
  EXPECT_EQ(clip.SubtitleFontName, "Arial");
  EXPECT_EQ(clip.ImagePath, QString::fromStdString(program.Path()) + "BMP/");
  EXPECT_EQ(clip.size(), QSize(101, 76));
  EXPECT_EQ(clip.Picture().size(), QSize(101, 76));
  EXPECT_TRUE(AllPixels(clip.Picture(), clActiveBorder)) << "a new clip shows no frame";
}

TEST(ClipModel, SelectionAndHoverFrames) {
  testsupport::TempProgramFolder program;
  WriteGlyphs(program.Path());
  TKR_MovieImage clip(nullptr, 0);
  clip.SetSelected(true);
  EXPECT_EQ(clip.Picture().pixel(1, 1), kYellow);
  // The last pixel of a 101 x 76 picture, so the frame has to reach the far corner as well.
  EXPECT_EQ(clip.Picture().pixel(100, 75), kYellow);
  EXPECT_EQ(clip.Picture().pixel(50, 38), clActiveBorder);

  clip.MouseEnter();  // not a menu button: the blue frame only
  EXPECT_TRUE(clip.MouseInside);
  EXPECT_EQ(clip.Picture().pixel(1, 1), kBlue);
  EXPECT_EQ(clip.Picture().pixel(50, 5), clActiveBorder);
  // Leaving must bring back the yellow frame rather than a bare picture, since the clip is still
  // selected.
  clip.MouseLeave();
  EXPECT_EQ(clip.Picture().pixel(1, 1), kYellow);

  clip.SetSelected(false);
  clip.MenuButton = true;
  clip.MouseEnter();
  // The 21 x 11 top glyph starts at (40, 1), the bottom one at (40, 64).
  EXPECT_EQ(clip.Picture().pixel(41, 2), kRed);
  // The top glyph covers x 40 to 60 and y 1 to 11, so this is its last pixel; together with (41,
  // 2) it checks both position and size.
  EXPECT_EQ(clip.Picture().pixel(60, 11), kRed);
  EXPECT_EQ(clip.Picture().pixel(41, 64), kRed);
  EXPECT_EQ(clip.Picture().pixel(60, 74), kRed);
  EXPECT_NE(clip.Picture().pixel(40, 64), kRed) << "the key pixel is not drawn";
  EXPECT_EQ(clip.Picture().pixel(50, 38), clActiveBorder);
  // The left and right glyphs (11 x 21) sit at (1, 28) and (89, 28).
  EXPECT_EQ(clip.Picture().pixel(2, 29), kRed);
  EXPECT_EQ(clip.Picture().pixel(99, 48), kRed);
  clip.MouseLeave();
  EXPECT_TRUE(AllPixels(clip.Picture(), clActiveBorder));
}

TEST(ClipModel, MissingGlyphsEndTheLoadingQuietly) {
  testsupport::TempProgramFolder program;
  WriteGlyphs(program.Path());
  // Files are tried in the order left, right, top. With the right one gone, the left glyph is
  // already loaded and the top one is not tried, although its file exists.
  std::remove((program.Path() + "BMP/Right.bmp").c_str());
  const ArrowGlyphs glyphs = ArrowGlyphs::Load(QString::fromStdString(program.Path()) + "BMP/");
  EXPECT_FALSE(glyphs.ArrowLeft.isNull());
  EXPECT_TRUE(glyphs.ArrowRight.isNull());
  EXPECT_TRUE(glyphs.ArrowTop.isNull()) << "loading stops at the first failure";
  QImage picture(101, 76, QImage::Format_RGB32);
  picture.fill(clActiveBorder);
  glyphs.DrawArrows(picture);  // empty glyphs are skipped
  EXPECT_EQ(picture.pixel(2, 29), kRed);
  EXPECT_EQ(picture.pixel(50, 2), clActiveBorder);
}

TEST(ClipModel, FitFrameKeepsTheRatioWithBlackBars) {
  struct Case {
    QSize frame, control;
    QRect picture;  // where the frame lands
  };
  // For 720 x 576 the height decides: 76 * 720 / 576 = 95 wide, and (101 - 95) / 2 = 3 on the
  // left. For 1920 x 1080 the width decides: 101 * 1080 / 1920 = 56.8, cut to 56, with 10 rows
  // above.
  const Case cases[] = {
      {{720, 576}, {101, 76}, {3, 0, 95, 76}},
      {{1920, 1080}, {101, 76}, {0, 10, 101, 56}},
      {{101, 76}, {101, 76}, {0, 0, 101, 76}},
      {{400, 800}, {101, 76}, {31, 0, 38, 76}},
  };
  for (const Case& c : cases) {
    QImage frame(c.frame, QImage::Format_RGB32);
    frame.fill(Qt::white);
    const QImage thumb = FitFrame(frame, c.control.width(), c.control.height());
    ASSERT_EQ(thumb.size(), c.control);
    QRect white;
    for (int y = 0; y < thumb.height(); ++y)
      for (int x = 0; x < thumb.width(); ++x) {
        // Only pure white and opaque black are accepted, so an edge blended by smooth scaling
        // fails as well.
        const QRgb p = thumb.pixel(x, y);
        if (p == 0xFFFFFFFF)
          white |= QRect(x, y, 1, 1);
        else
          EXPECT_EQ(p, 0xFF000000) << x << "," << y;
      }
    EXPECT_EQ(white, c.picture) << c.frame.width() << "x" << c.frame.height();
  }
  EXPECT_TRUE(AllPixels(FitFrame(QImage(), 101, 76), 0xFF000000)) << "no frame, no division by 0";
}

TEST(ClipModel, ListOwnsClipsAndSurvivesAParentDeletingThem) {
  testsupport::TempProgramFolder program;
  MovieImageList list;
  // The first clip has two owners, this parent widget and the list, so the list must notice when
  // the parent deletes it or it would delete it again.
  auto strip = std::make_unique<QWidget>();
  list.Append(std::make_unique<TKR_MovieImage>(strip.get(), 0));
  const int empty = list.AppendEmpty();
  list.Append(std::make_unique<TKR_MovieImage>(nullptr, 2));
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list[empty], nullptr);
  // An index past the end yields null, just like an empty slot.
  EXPECT_EQ(list[7], nullptr);
  TKR_MovieImage* third = list[2];
  EXPECT_EQ(list.IndexOf(third), 2);

  strip.reset();  // a window deletes its children, among them the first clip
  EXPECT_EQ(list[0], nullptr);
  // Until now the slots kept their positions. Compacting drops the deleted clip and the empty
  // slot, which moves the third clip from index 2 to 0.
  list.Compact();
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0], third);

  // A QPointer turns null when its object is destroyed, so it shows that removal deletes the clip
  // and does not merely forget it.
  QPointer<TKR_MovieImage> watch(third);
  list.RemoveAt(0);
  EXPECT_TRUE(watch.isNull());
  EXPECT_TRUE(list.Empty());
}

TEST(ClipModel, ChapterThumbnailRestoresOnLeaveAndRightClick) {
  testsupport::TempProgramFolder program;
  WriteGlyphs(program.Path());
  TKR_Image image(nullptr);
  // The same size as a clip, so the arrow positions checked in the clip tests apply here too.
  image.resize(101, 76);
  QImage picture(101, 76, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  image.SetPicture(picture);
  image.MouseEnter();
  EXPECT_EQ(image.Picture().pixel(41, 2), kRed);
  QMouseEvent right(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::RightButton,
                    Qt::RightButton, Qt::NoModifier);
  // sendEvent delivers before it returns, so the end of the hover can be checked at once. A right
  // click must also remove the arrows from the picture.
  QCoreApplication::sendEvent(&image, &right);
  EXPECT_FALSE(image.MouseInside);
  EXPECT_EQ(image.Picture(), picture.convertToFormat(QImage::Format_RGB32));
}
