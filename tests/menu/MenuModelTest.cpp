// The menu model without a window: the buttons on a background's points or
// the default grid, drags that move and resize within the limits, the
// title, the backgrounds of the pages, the chapter pages, and the disc
// usage of a VOB list.
#include <gtest/gtest.h>

#include <QImage>

#include "menu/ChapterRules.h"
#include "menu/MenuModel.h"
#include "tests/menu/MenuPlaces.h"
#include "tests/support/TestSupport.h"

namespace {

using menutest::PlacesAt;

QString Built(const char* name) {
  return QString::fromStdString(testsupport::BuiltProgramFolder()) + name;
}

QImage Solid(QColor colour) {
  QImage picture(320, 240, QImage::Format_RGB32);
  picture.fill(colour);
  return picture;
}

struct Model : ::testing::Test {
  std::vector<DVDChapter> chapters;
  MenuModel model{chapters, LoadMenuGallery(Built("")), LoadBackButtonArt(Built("BMP/")),
                  Solid(Qt::gray)};

  void AddButtons(int count) {
    for (int i = 0; i < count; ++i)
      model.AddButton(QString("Clip %1").arg(i + 1), Solid(QColor::fromHsv(i * 40, 200, 200)));
  }
  std::vector<QRect> Places() const { return menutest::ButtonPlacesOf(model); }
  // A press at a point inside the item, moves by the delta in steps (each
  // telling where the pointer now is on the item), the release.
  void Drag(CanvasItem item, QPoint inside, QPoint delta, int steps = 10) {
    const QPoint press = model.PlaceOf(item).topLeft() + inside;
    model.StartDrag(item, inside);
    QPoint done;
    for (int i = 1; i <= steps; ++i) {
      const QPoint next = delta * i / steps;
      model.DragBy(next - done, press + next - model.PlaceOf(item).topLeft());
      done = next;
    }
    model.Drop(item);
  }
  // Every caption lies centred 3 pixels under its button, its size its text's.
  void ExpectCaptionsUnderButtons() const {
    for (const MenuButton& button : model.Main.Buttons) {
      const QSize size = TextSize(button.Caption, button.CaptionFont);
      EXPECT_EQ(button.CaptionPlace, QRect(CaptionPlace(button.Place, size), size));
    }
  }
};

TEST_F(Model, ButtonsGoToTheBackgroundsPointsOrToTheGrid) {
  const MenuGallery& gallery = model.Gallery();
  ASSERT_GE(gallery.MyBackground.size(), 4u);
  AddButtons(3);
  ASSERT_NE(model.ShownEntry(), nullptr);
  model.PlaceButtons(model.ShownEntry()->Points);
  EXPECT_EQ(Places(), PlacesAt(gallery.MyBackground[0].Points, 3)) << "the first entry is applied";
  ExpectCaptionsUnderButtons();

  model.ChooseBackground(2);
  EXPECT_EQ(model.Main.BackgroundIndex, 2);
  EXPECT_EQ(model.Main.MenuBackground, gallery.Picture(2));
  EXPECT_EQ(Places(), PlacesAt(gallery.MyBackground[2].Points, 3));
  ExpectCaptionsUnderButtons();

  // The background already applied keeps the buttons where the user put them.
  Drag({CanvasItemKind::Button, 0}, {50, 38}, {0, 100});
  const std::vector<QRect> moved = Places();
  ASSERT_NE(moved, PlacesAt(gallery.MyBackground[2].Points, 3));
  model.ChooseBackground(2);
  EXPECT_EQ(Places(), moved);
  EXPECT_EQ(model.ShownEntry(), &gallery.MyBackground[2]);

  // The user's own picture keeps them too; no gallery entry is shown then.
  model.UsePicture(Solid(Qt::darkGreen), "/pictures/own.bmp");
  EXPECT_EQ(model.Main.BackgroundIndex, -1);
  EXPECT_EQ(model.Main.PicturePath, "/pictures/own.bmp");
  EXPECT_EQ(Places(), moved);
  EXPECT_EQ(model.ShownEntry(), nullptr);
  model.AddButton("Clip 4", Solid(Qt::red));
  // Buttons made again keep the places they had; one without a place
  // takes its cell of the grid.
  model.KeepPlaces({moved[0], moved[1]});
  EXPECT_EQ(Places(),
            (std::vector<QRect>{moved[0], moved[1], DefaultButtonGrid(4, model.BackPngHeight())[2],
                                DefaultButtonGrid(4, model.BackPngHeight())[3]}));
  ExpectCaptionsUnderButtons();
  // A gallery choice forgets the user's picture.
  model.ChooseBackground(1);
  EXPECT_EQ(model.Main.PicturePath, "");

  model.RemoveButton(1);
  EXPECT_EQ(model.Main.Buttons.size(), 3u);
  EXPECT_EQ(model.Main.Buttons[1].Caption, "Clip 3");
}

TEST_F(Model, DragsMoveAndResizeWithinTheLimits) {
  const int bottom = kCanvasHeight - model.BackPngHeight();
  const CanvasItem title{CanvasItemKind::Title, 0};
  const CanvasItem button{CanvasItemKind::Button, 0};
  struct Case {
    const char* what;
    CanvasItem item;
    QRect start;
    QPoint press, delta;
    QRect result;
  } cases[] = {
      {"left held at 10", button, {100, 100, 101, 76}, {50, 38}, {-130, 0}, {10, 100, 101, 76}},
      {"right edge held at 458",
       button,
       {100, 100, 101, 76},
       {50, 38},
       {300, 0},
       {357, 100, 101, 76}},
      {"kept above the back button's strip",
       button,
       {100, 100, 101, 76},
       {50, 38},
       {0, 300},
       {100, bottom - 76, 101, 76}},
      {"top edge down 30: the bottom kept",
       button,
       {100, 100, 101, 76},
       {50, 2},
       {0, 30},
       {100, 130, 101, 46}},
      // Held at 42, the top stays while the pointer goes on down; past the
      // middle of the button the bottom edge follows it.
      {"top edge down 100: the bottom edge takes over past the middle",
       button,
       {100, 100, 101, 76},
       {50, 2},
       {0, 100},
       {100, 134, 101, 92}},
      {"left edge right past the middle: the right edge takes over",
       button,
       {100, 100, 101, 76},
       {2, 38},
       {100, 0},
       {145, 100, 86, 76}},
      {"bottom edge down stops at 210",
       button,
       {100, 20, 101, 76},
       {50, 74},
       {0, 300},
       {100, 20, 101, 210}},
      {"right edge stops at 280",
       button,
       {20, 100, 101, 76},
       {99, 38},
       {300, 0},
       {20, 100, 280, 76}},
      {"left edge right stops at 56, the right edge kept",
       button,
       {100, 100, 101, 76},
       {2, 38},
       {50, 0},
       {145, 100, 56, 76}},
      {"a press in the top band resizes wherever the pointer goes",
       button,
       {100, 100, 101, 76},
       {50, 2},
       {-60, -20},
       {100, 80, 101, 96}},
      {"the title is held inside too",
       title,
       {112, 24, 90, 22},
       {5, 5},
       {-300, -100},
       {10, 10, 90, 22}},
  };
  AddButtons(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model.Main.Buttons[1].Place = QRect(400, 20, 56, 42);  // out of the way
    if (c.item.Kind == CanvasItemKind::Title)
      model.Main.Title.Place = c.start;
    else
      model.Main.Buttons[0].Place = c.start;
    Drag(c.item, c.press, c.delta);
    EXPECT_EQ(model.PlaceOf(c.item), c.result);
    EXPECT_FALSE(model.Drag());
  }
}

TEST_F(Model, WhileDraggedTheTitleHasNoLimitsAndACaptionFollowsOnlyAMove) {
  AddButtons(2);
  model.PlaceButtons(model.Gallery().MyBackground[0].Points);
  const QRect title = model.Main.Title.Place;
  model.StartDrag({CanvasItemKind::Title, 0}, {5, 5});
  model.DragBy({-300, 0}, {5, 5});
  EXPECT_EQ(model.Main.Title.Place, title.translated(-300, 0)) << "no limits while moving";
  model.Drop({CanvasItemKind::Title, 0});
  EXPECT_EQ(model.Main.Title.Place.x(), kCanvasMargin);

  const MenuButton& first = model.Main.Buttons[0];
  const QRect caption = first.CaptionPlace;
  model.StartDrag({CanvasItemKind::Button, 0}, {50, 38});
  EXPECT_EQ(model.Drag()->Edge, DragEdge::None);
  model.DragBy({7, 9}, {50, 38});
  EXPECT_EQ(first.CaptionPlace, caption.translated(7, 9)) << "the caption follows a move at once";
  model.Drop({CanvasItemKind::Button, 0});

  const QRect before = first.CaptionPlace;
  model.StartDrag({CanvasItemKind::Button, 0}, {50, 74});
  EXPECT_EQ(model.Drag()->Edge, DragEdge::Bottom);
  model.DragBy({0, 20}, {50, 74});
  EXPECT_EQ(first.CaptionPlace, before) << "not while the edge is dragged";
  model.Drop({CanvasItemKind::Button, 0});
  EXPECT_EQ(first.CaptionPlace.top(), first.Place.bottom() + 1 + 3) << "placed on the release";

  // A release without a press settles nothing. Buttons may overlap one
  // another, and the back button's corner too: the back button is drawn
  // after the buttons on every picture and subpicture, so it stays whole.
  EXPECT_FALSE(model.Drop({CanvasItemKind::Button, 0}));
  const QRect place = first.Place;
  const QPoint ontoSecond = model.Main.Buttons[1].Place.center() - place.center() + QPoint(20, 0);
  Drag({CanvasItemKind::Button, 0}, {50, 38}, ontoSecond);
  EXPECT_EQ(first.Place, place.translated(ontoSecond));
  model.Main.Buttons[0].Place = place;
  model.SetPageCount(1);
  const QRect back = BackButtonPlace(model.Back().Shape.size());
  const QPoint ontoBack = back.center() - place.center();
  Drag({CanvasItemKind::Button, 0}, {50, 38}, ontoBack);
  EXPECT_EQ(first.Place, ClampToCanvas(place.translated(ontoBack), model.BackPngHeight()));
  EXPECT_TRUE(first.Place.intersects(back)) << "kept over the back button's corner";
}

TEST_F(Model, ButtonsBeyondTheBackgroundsPointsGoToTheDefaultRow) {
  AddButtons(6);
  model.ChooseBackground(1);
  const std::vector<QPoint>& points = model.Gallery().MyBackground[1].Points;
  ASSERT_EQ(points.size(), 6u);
  std::vector<QRect> places = PlacesAt(points, 6);
  EXPECT_EQ(Places(), places);
  // Buttons added later, with no point of their own, go along the row.
  for (const int left : {20, 60}) {
    model.AddButton("Later", Solid(Qt::red));
    model.PlaceButtons(points);
    places.emplace_back(left, 216, 101, 76);
    EXPECT_EQ(Places(), places);
  }
  // So do they when another background is chosen, with their sizes.
  model.Main.Buttons[7].Place.setSize({150, 100});
  model.ChooseBackground(4);
  places = PlacesAt(model.Gallery().MyBackground[4].Points, 6);
  places.insert(places.end(), {{20, 216, 101, 76}, {60, 216, 150, 100}});
  EXPECT_EQ(Places(), places);
  ExpectCaptionsUnderButtons();
}

TEST_F(Model, TheTitleTakesItsTextAndFont) {
  EXPECT_EQ(model.Main.Title.Text, "My Title");
  EXPECT_EQ(model.Main.Title.Place.topLeft(), QPoint(112, 24));
  QFont font("Liberation Serif");
  font.setPointSize(12);
  model.SetTitle("Hello", TFont{font, Qt::yellow});
  EXPECT_EQ(model.Main.Title.Place.width(), 60) << "five characters of 12 points";
  EXPECT_GE(model.Main.Title.Place.height(), TextSize("Hello", model.Main.Title.Font).height());
  EXPECT_EQ(model.Main.Title.Font.Color, QColor(Qt::yellow));
  model.Main.Title.Place.setWidth(5);
  model.FitTitleWidth();
  EXPECT_EQ(model.Main.Title.Place.width(), 60);
  // A new menu takes the title's text back, not its place or font.
  model.Main.Title.Place.moveTo(30, 40);
  model.StartMainPage();
  EXPECT_EQ(model.Main.Title.Text, "My Title");
  EXPECT_EQ(model.Main.Title.Place.topLeft(), QPoint(30, 40));
  EXPECT_EQ(model.Main.Title.Font.Font.family(), "Liberation Serif");
}

TEST_F(Model, ChapterPagesOnTheGridWithTheirOwnBackgrounds) {
  AddButtons(2);
  model.SetPageCount(2);
  const std::vector<double> twelve = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  model.BuildChapterPage(0, twelve);
  model.BuildChapterPage(1, {0, 150});
  const DVDChapter& page = chapters[0];
  EXPECT_EQ(page.Times, twelve);
  ASSERT_EQ(page.Places.size(), 12u);
  for (size_t j = 0; j < 12; ++j) {
    EXPECT_EQ(page.Places[j], QRect(ChapterGridPlace(static_cast<int>(j)), kChapterButtonSize));
    EXPECT_EQ(page.CaptionPlaces[j], page.Places[j].bottomLeft() + QPoint(0, 1 + 5));
    EXPECT_EQ(page.Bitmaps[j], Solid(Qt::gray)) << "the first picture";
  }
  EXPECT_EQ(page.Places[11].topLeft(), QPoint(320, 225)) << "three rows of four";
  EXPECT_EQ(page.Background, model.Gallery().Picture(1)) << "the second gallery entry";

  model.StartDrag({CanvasItemKind::Chapter, 0}, {40, 30});
  EXPECT_FALSE(model.Drag()) << "a chapter of no page shown";

  // A gallery entry or the user's picture goes to the page shown only.
  const QImage main = model.Main.MenuBackground;
  EXPECT_FALSE(model.ShowPage(2));
  ASSERT_TRUE(model.ShowPage(1));
  model.ChooseBackground(3);
  EXPECT_EQ(chapters[1].Background, model.Gallery().Picture(3));
  model.UsePicture(Solid(Qt::blue), "/pictures/blue.bmp");
  EXPECT_EQ(chapters[1].Background, Solid(Qt::blue));
  EXPECT_EQ(model.Main.MenuBackground, main);
  EXPECT_EQ(model.Main.PicturePath, "") << "the name is the main page's";
  EXPECT_EQ(model.ShownBackground(), Solid(Qt::blue));

  // A chapter dragged moves alone; its time follows on the release.
  const QPoint time = chapters[1].CaptionPlaces[1];
  model.StartDrag({CanvasItemKind::Chapter, 1}, {40, 30});
  model.DragBy({0, 60}, {40, 30});
  EXPECT_EQ(chapters[1].CaptionPlaces[1], time);
  model.Drop({CanvasItemKind::Chapter, 1});
  EXPECT_EQ(chapters[1].CaptionPlaces[1], time + QPoint(0, 60));

  // A frame and a start picked for a chapter.
  model.SetChapterFrame(1, 1, Solid(Qt::red));
  model.SetChapterTime(1, 1, 99.5);
  EXPECT_EQ(chapters[1].Bitmaps[1], Solid(Qt::red));
  EXPECT_EQ(chapters[1].Times, (std::vector<double>{0, 99.5}));

  // Chapters by hand replace the page, which is shown.
  model.ShowPage(-1);
  model.ReplaceChapters(1, {0, 3, 5});
  EXPECT_EQ(model.CurrentPage, 1);
  EXPECT_EQ(chapters[1].Times, (std::vector<double>{0, 3, 5}));
  EXPECT_EQ(chapters[1].Background, model.Gallery().Picture(1)) << "the gallery default again";

  model.RemoveChapterPages();
  EXPECT_TRUE(chapters.empty());
  EXPECT_EQ(model.CurrentPage, -1);
}

TEST_F(Model, DeletingChaptersKeepsTheOthersWhereTheyAre) {
  AddButtons(1);
  model.SetPageCount(1);
  model.BuildChapterPage(0, {0, 10, 20, 30, 40});
  for (int j = 0; j < 5; ++j) model.SetChapterFrame(0, j, Solid(QColor::fromHsv(j * 60, 200, 200)));
  const DVDChapter before = chapters[0];
  ASSERT_TRUE(model.ShowPage(0));
  struct Case {
    int chapter;
    ChapterDeletion result;
    std::vector<double> times;
  } cases[] = {
      {0, ChapterDeletion::FirstChapter, {0, 10, 20, 30, 40}},
      {2, ChapterDeletion::Deleted, {0, 10, 30, 40}},
      {9, ChapterDeletion::Deleted, {0, 10, 30}},  // past the end: the last one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chapter);
    EXPECT_EQ(model.DeleteChapter(c.chapter), c.result);
    EXPECT_EQ(chapters[0].Times, c.times);
  }
  // The fourth chapter, the third now, keeps its place and frame.
  EXPECT_EQ(chapters[0].Places[2], before.Places[3]);
  EXPECT_EQ(chapters[0].Bitmaps[2], before.Bitmaps[3]);
  EXPECT_EQ(chapters[0].CaptionPlaces.size(), 3u);

  model.ReplaceChapters(0, {0});
  EXPECT_EQ(model.DeleteChapter(1), ChapterDeletion::LastChapter);
  model.ShowPage(-1);
  EXPECT_EQ(model.DeleteChapter(1), ChapterDeletion::LastChapter) << "no chapter page shown";
}

TEST(VobList, DiscUsageCountsWholeSecondsAtHalfAMegabyte) {
  struct Case {
    std::vector<double> lengths;
    int percent;
    bool tooLarge;
  } cases[] = {
      {{8600}, 100, false},       {{8601}, 100, true}, {{10.6, 10.6}, 0, false},
      {{3000, 600.9}, 41, false}, {{}, 0, false},      {{172}, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lengths.size());
    const VobDiscUsage usage = VobListUsage(c.lengths);
    EXPECT_EQ(usage.Percent, c.percent);
    EXPECT_EQ(usage.TooLarge, c.tooLarge);
  }
}

TEST(MenuPictures, AUsersPictureIsABitmapByItsNameElseAJpeg) {
  testsupport::TempDir dir;
  const QImage picture = Solid(QColor(90, 30, 120));
  ASSERT_TRUE(picture.save(QString::fromStdString(dir / "mine.BMP"), "BMP"));
  ASSERT_TRUE(picture.save(QString::fromStdString(dir / "mine.jpeg"), "JPEG"));
  ASSERT_TRUE(picture.save(QString::fromStdString(dir / "bitmap.jpg"), "BMP"));
  EXPECT_EQ(LoadMenuPicture(QString::fromStdString(dir / "mine.BMP")).size(), QSize(320, 240));
  EXPECT_EQ(LoadMenuPicture(QString::fromStdString(dir / "mine.jpeg")).size(), QSize(320, 240));
  EXPECT_TRUE(LoadMenuPicture(QString::fromStdString(dir / "bitmap.jpg")).isNull());
  EXPECT_TRUE(LoadMenuPicture(QString::fromStdString(dir / "missing.bmp")).isNull());
}

}  // namespace
