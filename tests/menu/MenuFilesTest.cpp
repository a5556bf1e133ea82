// The menu files written from a model of a fixed layout: the descriptions
// against golden files, the subpicture images' colours and button areas,
// the pictures decoded, a write that fails, and then the real thing: the stills encoded, real
// spumux on every description and real dvdauthor building a VIDEO_TS with the main menu and two
// chapter menus.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <filesystem>
#include <set>

#include "menu/ChapterRules.h"
#include "menu/MenuCanvasRules.h"
#include "menu/MenuFiles.h"
#include "menu/MenuModel.h"
#include "pipeline/MenuStills.h"
#include "platform/vcl/Graphics.h"
#include "tests/menu/DvdInspect.h"
#include "tests/menu/MenuPlaces.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::TempDir;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The middle half of the picture is brighter than its rim, so a test can tell both where a frame
// was drawn and that it reaches its edges. At 320 x 240 the bright part is 160 x 120 from (80,
// 60). The centre pixel reads colour.lighter(160), a pixel on the outer edge the plain colour.
QImage Solid(QColor colour, int width = 320, int height = 240) {
  QImage picture(width, height, QImage::Format_RGB32);
  picture.fill(colour);
  QPainter painter(&picture);
  painter.fillRect(width / 4, height / 4, width / 2, height / 2, colour.lighter(160));
  return picture;
}

// The fixed layout: two clip buttons on the main page over the first
// gallery picture, chapter pages of three and two chapters on the grid over
// the second.
const std::vector<QRect> kMainButtons = {{10, 10, 101, 76}, {200, 120, 101, 76}};
// These counts must agree with the times Layout gives BuildChapterPage and with the chapter lists
// in AuthorXml. The expected buttons, jump commands and title chapters are all worked out from
// them.
const std::vector<int> kChapterCounts = {3, 2};
// One colour per entry of kMainButtons, paired by index, so a swapped pair of frames would show in
// the picture.
const QColor kButtonColours[] = {QColor(200, 40, 40), QColor(40, 160, 60)};
const QColor kChapterColour(60, 60, 200);

// Gives the first count places of the chapter grid, in the order the chapter buttons are expected
// in a description.
std::vector<QRect> ChapterButtons(int count) {
  std::vector<QRect> places;
  for (int j = 0; j < count; ++j) places.emplace_back(ChapterGridPlace(j), kChapterButtonSize);
  return places;
}

QString BmpFolder() { return Q(testsupport::BuiltProgramFolder()) + "BMP/"; }

// The model works on the vector handed to it: what SetPageCount and BuildChapterPage make appears
// in chapters. Members are initialised in the order they are declared, so chapters has to stay
// above model.
struct Layout {
  std::vector<DVDChapter> chapters;
  MenuModel model{chapters, LoadMenuGallery(Q(testsupport::BuiltProgramFolder())),
                  LoadBackButtonArt(BmpFolder()), Solid(kChapterColour, 160, 90)};

  // StartMainPage comes before the buttons and SetPageCount before the pages are built by index.
  // The places are then set by hand over whatever AddButton chose, so the expected rectangles do
  // not depend on the gallery's layout.
  Layout() {
    model.StartMainPage();
    for (size_t i = 0; i < kMainButtons.size(); ++i) {
      model.AddButton({}, Solid(kButtonColours[i]));
      model.Main.Buttons[i].Place = kMainButtons[i];
      model.SetCaption(static_cast<int>(i), QString("Clip %1").arg(i + 1), DefaultCaptionFont());
    }
    // Page 0 gets three start times and page 1 two, as kChapterCounts says.
    model.SetPageCount(2);
    model.BuildChapterPage(0, {0, 2, 4});
    model.BuildChapterPage(1, {0, 3});
  }
};

// Writes every file of the fixed layout as Next does.
void WriteLayout(const QString& res) {
  // The layout is local, so what writing changes in the model, such as HasBackButton, does not
  // reach the caller. A failed ASSERT here returns from this helper only; the calling test runs on
  // and fails at its own checks.
  Layout layout;
  ASSERT_FALSE(layout.model.Main.MenuBackground.isNull()) << "the gallery's first picture";
  QString failed;
  ASSERT_TRUE(WriteMenuFiles(res, layout.model, &failed)) << failed.toStdString();
}

// --- descriptions -------------------------------------------------------------

std::string Golden(const std::string& name) {
  // The caller checks for an empty result first, so an absent golden file is not taken for a wrong
  // description.
  return testsupport::ReadFile(testsupport::SourceFolder() + "tests/menu/golden/" + name);
}

// The folder name holds a space, an ampersand, an apostrophe and quotes, so the golden files also
// pin how a path is written inside the XML. The cases cover both standards, the main menu and a
// chapter page, and a main menu without a back button, for which the pointer is null.
TEST(MenuFiles, DescriptionsMatchTheGoldenFiles) {
  const QString res = "/opt/Tom & Jerry's \"DVD\"/RES/";
  const QRect back = BackButtonPlace({40, 20});
  struct Case {
    const char* golden;
    SubpictureNames names;
    bool pal;
    std::vector<QRect> buttons;
    const QRect* back;
  } cases[] = {
      {"Menu_P.xml", SubpictureNames::MainMenu(), true, kMainButtons, &back},
      {"Menu_N.xml", SubpictureNames::MainMenu(), false, kMainButtons, &back},
      {"Menu_P_no_back.xml", SubpictureNames::MainMenu(), true, kMainButtons, nullptr},
      {"Chapter_1_P.xml", SubpictureNames::ChapterPage(1), true, ChapterButtons(2), &back},
      {"Chapter_1_N.xml", SubpictureNames::ChapterPage(1), false, ChapterButtons(2), &back},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    const std::string golden = Golden(c.golden);
    ASSERT_FALSE(golden.empty());
    // The whole text is compared, so line ends and indentation count as well as the numbers.
    EXPECT_EQ(SubpictureDescription(res, c.names, c.pal, c.buttons, c.back).toStdString(), golden);
  }
}

// Both edges are scaled and cut to whole pixels, and the size is their difference. The back button
// shows why this matters: 5 * 720 / 468 gives 7 and 45 * 720 / 468 gives 69, so it is 62 wide,
// while scaling the width 40 by itself would give 61.
TEST(MenuFiles, ButtonAreasAreTheCanvasRectanglesScaled) {
  struct Case {
    QRect canvas;
    int lines;
    QRect area;  // x0, y0, x1 - x0, y1 - y0
  } cases[] = {
      {{10, 10, 101, 76}, 576, {15, 16, 155, 124}},      // 15, 16, 170, 140
      {{10, 10, 101, 76}, 480, {15, 13, 155, 104}},      // 15, 13, 170, 117: odd lines stay
      {{5, 327, 40, 20}, 576, {7, 535, 62, 32}},         // the back button: 7, 535, 69, 567
      {{5, 327, 40, 20}, 480, {7, 445, 62, 28}},         // 7, 445, 69, 473
      {{367, 276, 101, 76}, 576, {564, 451, 156, 125}},  // at the canvas's corner: 720, 576
  };
  for (const Case& c : cases) EXPECT_EQ(ScaleRect(c.canvas, c.lines), c.area);
  // 112 * 720 / 468 is 172.3 and 24 * 576 / 352 is 39.3, both cut down. The rectangle has no size
  // because just its corner matters here.
  EXPECT_EQ(ScaleRect({112, 24, 0, 0}, 576).topLeft(), QPoint(172, 39)) << "the title's place";
}

// Alpha is forced to opaque, so colours compare by red, green and blue alone. The area is first
// cut to the picture; one that lies wholly outside gives an empty set.
std::set<QRgb> Colours(const QImage& picture, const QRect& area) {
  std::set<QRgb> colours;
  const QRect r = area.intersected(picture.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) colours.insert(picture.pixel(x, y) | 0xFF000000);
  return colours;
}

// The folder does not exist, so the art has to come from the fallback. One chapter page is enough
// for the written menu to want a back button.
TEST(MenuFiles, TheBackButtonStaysFirstWhenItsPicturesAreMissing) {
  TempDir dir;
  std::vector<DVDChapter> chapters;
  MenuModel model(chapters, MenuGallery{}, LoadBackButtonArt(Q(dir / "no BMP folder/")), QImage());
  const BackButtonArt& art = model.Back();
  // Drawn arrows instead: 10 pixels high on the canvas, the back button's
  // strip without its picture, and that size scaled on the backgrounds.
  EXPECT_EQ(art.Shape.size(), QSize(20, 10));
  // 20 * 720 / 468 is cut to 30 and 10 * 576 / 352 to 16.
  EXPECT_EQ(art.OnBackground.size(), QSize(30, 16));
  EXPECT_EQ(model.BackPngHeight(), 10);
  model.SetPageCount(1);
  model.BuildChapterPage(0, {0, 5});
  ASSERT_TRUE(WriteMenuFiles(Q(dir.Path()), model));
  EXPECT_TRUE(model.HasBackButton);
  // The button sits 5 canvas pixels from the left and bottom edges: 352 - 10 - 5 = 337. Scaled to
  // 576 lines its edges are 7, 551, 38 and 567, the numbers looked for in the description below.
  EXPECT_EQ(model.BackButtonRect, QRect(5, 337, 20, 10));
  // The search text spans two lines, back button and first chapter, so it proves the order too.
  // Later steps pair buttons with commands by position, and a chapter in first place would take
  // the back command.
  const std::string description = testsupport::ReadFile(dir / "Chapter_0_P.xml");
  EXPECT_NE(description.find("<button x0=\"7\" y0=\"551\" x1=\"38\" y1=\"567\"/>\r\n"
                             "    <button x0=\"76\""),
            std::string::npos)
      << description;
  const QImage highlight(Q(dir / "Chapter_0_highlight_P.png"));
  EXPECT_EQ(Colours(highlight, ScaleRect(model.BackButtonRect, 576)).count(kHighlightColour), 1u)
      << "the back button is marked in the subpicture";
}

// --- subpicture images ----------------------------------------------------------

TEST(MenuFiles, SubpicturesHoldThreeColoursAndAFrameInEveryButtonArea) {
  // Pages, passes and line counts are combined, so twelve pictures are checked: three pages,
  // highlight and select, 576 and 480 lines.
  TempDir dir;
  const QString res = Q(dir.Path());
  WriteLayout(res);
  const QRect back = BackButtonPlace(LoadBackButtonArt(BmpFolder()).Shape.size());
  struct Page {
    QString prefix;
    std::vector<QRect> buttons;
  } pages[] = {
      {"", kMainButtons}, {"Chapter_0_", ChapterButtons(3)}, {"Chapter_1_", ChapterButtons(2)}};
  for (const Page& page : pages) {
    // The back button goes in first, and the loop below recognises it by its address as the front
    // element. It is marked by its own shape instead of a frame, so the frame checks do not fit
    // it.
    std::vector<QRect> all = {back};
    all.insert(all.end(), page.buttons.begin(), page.buttons.end());
    for (const SubpicturePass& pass : {kHighlightPass, kSelectPass}) {
      for (const int lines : {576, 480}) {
        const QString name = page.prefix + pass.Name + (lines == 576 ? "_P.png" : "_N.png");
        SCOPED_TRACE(name.toStdString());
        const QImage image(res + name);
        ASSERT_EQ(image.size(), QSize(720, lines));
        // Equality of the sets rules out in-between colours, which smoothed edges would bring in.
        EXPECT_EQ(Colours(image, image.rect()),
                  (std::set<QRgb>{kSubpictureTransparent, kSubpictureBorder, pass.Colour}));
        // Each button area holds the transparent inside and the pass colour
        // of its frame along its edges, and nothing else.
        std::vector<QRect> grown;
        for (const QRect& button : all) {
          const QRect area = ScaleRect(button, lines);
          if (&button != &all.front()) {
            // The border colour is missing from this set on purpose: it may lie outside the button
            // area but not within it.
            EXPECT_EQ(Colours(image, area), (std::set<QRgb>{kSubpictureTransparent, pass.Colour}));
            // The leftmost column of the area must be pass colour from top to bottom, which shows
            // that the frame reaches the button's edge with no gap.
            EXPECT_EQ(Colours(image, QRect(area.x(), area.y(), 1, area.height())),
                      std::set<QRgb>{pass.Colour});
          }
          // Three canvas pixels are about 4.6 across and 4.9 down at 576 lines, so 8 leaves a
          // little room for rounding.
          grown.push_back(area.adjusted(-8, -8, 8, 8));  // the frame lies 3 canvas pixels out
        }
        // The pass colour lies only on the frames and the back button.
        for (int y = 0; y < lines; ++y)
          for (int x = 0; x < 720; ++x)
            if ((image.pixel(x, y) | 0xFF000000) == pass.Colour) {
              // A stray mark outside these rectangles fails the test at the first such pixel and
              // prints its position.
              const bool framed = std::any_of(grown.begin(), grown.end(),
                                              [&](const QRect& r) { return r.contains(x, y); });
              ASSERT_TRUE(framed) << x << "," << y;
            }
      }
    }
  }
}

// --- pictures ---------------------------------------------------------------------

// The places where two pictures of one size differ.
QRect Differences(const QImage& a, const QImage& b) {
  // The result is the smallest rectangle round all differing pixels, and a null one when there are
  // none. Both pictures must have the same size, since the loops run over the first alone.
  QRect found;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) found |= QRect(x, y, 1, 1);
  return found;
}

// Where the text leaves ink when drawn in the font on a 468 x 352 canvas
// at (0, 0), as the designer shows it.
QRect InkOnCanvas(const QString& text, const TFont& font) {
  // White text on black is compared with an untouched black canvas, so the result is the box of
  // the visible strokes and not the font's line box. It serves as the unscaled measure for the
  // texts in the written picture.
  QImage canvas(kCanvasWidth, kCanvasHeight, QImage::Format_RGB32);
  canvas.fill(Qt::black);
  QPainter painter(&canvas);
  painter.setFont(font.Font);
  painter.setPen(Qt::white);
  painter.drawText(QRect(0, 0, kCanvasWidth, kCanvasHeight), Qt::AlignLeft | Qt::AlignTop, text);
  // Painting is finished before the canvas is read.
  painter.end();
  QImage blank(canvas.size(), QImage::Format_RGB32);
  blank.fill(Qt::black);
  return Differences(canvas, blank);
}

// The files come from one Layout and the comparisons from a second, identical one. Redrawing the
// menu with one element taken out and comparing it with the file leaves just that element's
// pixels.
TEST(MenuFiles, ThePicturesShowTheModel) {
  TempDir dir;
  const QString res = Q(dir.Path());
  WriteLayout(res);
  Layout layout;
  MenuModel& model = layout.model;
  // This model has not been through the writer, which sets the flag. Left false, the redrawn menus
  // could lack the back button, and each difference would then stretch to the bottom left corner.
  model.HasBackButton = true;  // as the written menu has chapter pages
  const QImage main = LoadBitmapFile(res + "backbitmap_P.bmp");
  ASSERT_EQ(main.size(), QSize(720, 576));
  // The 480-line picture must equal the 576-line one stretched, pixel for pixel, so it is not
  // drawn separately.
  EXPECT_EQ(LoadBitmapFile(res + "backbitmap_N.bmp"), StretchPlain(main, 720, 480));
  // Each button shows its frame in the scaled button.
  for (size_t i = 0; i < kMainButtons.size(); ++i)
    EXPECT_EQ(main.pixel(ScaleRect(kMainButtons[i], kPalLines).center()),
              kButtonColours[i].lighter(160).rgb())
        << i;
  // The title is drawn from its scaled place on, and as large against the
  // picture as the designer shows it against the canvas: scaled 720 / 468
  // across and 576 / 352 down; so is each caption.
  // A text's part of the picture is what drawing the menu without it
  // changes.
  const auto expectScaledInk = [&](QString& text, const TFont& font) {
    // The text is emptied in the model itself, through the reference, and has to be put back
    // before the next comparison; otherwise that one would find two texts missing.
    const QString kept = text;
    text.clear();
    const QRect drawn = Differences(main, MainMenuPicture(model));
    text = kept;
    const QRect ink = InkOnCanvas(kept, font);
    // Text drawn at a larger size does not grow exactly in proportion, so 3 pixels either way are
    // allowed.
    EXPECT_NEAR(drawn.width(), ink.width() * 720.0 / kCanvasWidth, 3);
    EXPECT_NEAR(drawn.height(), ink.height() * 576.0 / kCanvasHeight, 3);
    return drawn;
  };
  const QRect title = expectScaledInk(model.Main.Title.Text, model.Main.Title.Font);
  ASSERT_FALSE(title.isEmpty());
  // 172 and 39 are the scaled place of the title at (112, 24) on the canvas.
  EXPECT_GE(title.left(), 172);
  EXPECT_GE(title.top(), 39);
  expectScaledInk(model.Main.Buttons[0].Caption, model.Main.Buttons[0].CaptionFont);
  // The back button is drawn exactly when there are chapter pages, in the
  // bottom left corner.
  std::vector<DVDChapter> none;
  // This model has the same main page over an empty chapter list, so the back button is the one
  // thing its picture lacks.
  MenuModel noChapters(none, MenuGallery{}, model.Back(), QImage());
  noChapters.Main = model.Main;
  const QSize back = model.Back().OnBackground.size();
  const QRect backDrawn = Differences(main, MainMenuPicture(noChapters));
  ASSERT_FALSE(backDrawn.isEmpty());
  // Containment is asked for, not equality, because parts of the back button's rectangle may look
  // the same as the background.
  EXPECT_TRUE(QRect(5, 576 - back.height() - 5, back.width(), back.height()).contains(backDrawn));

  // Each chapter shows the chapter's frame and, below it, its start in black.
  for (int n = 0; n < 2; ++n) {
    SCOPED_TRACE(n);
    const QImage page = LoadBitmapFile(res + QString("Chapter_%1_backbitmap.bmp").arg(n));
    ASSERT_EQ(page.size(), QSize(720, 576));
    // The places come from the grid again and not from the model, so a page built in the wrong
    // places fails.
    for (const QRect& button : ChapterButtons(kChapterCounts[static_cast<size_t>(n)])) {
      const QRect place = ScaleRect(button, kPalLines);
      EXPECT_EQ(page.pixel(place.center()), kChapterColour.lighter(160).rgb());
      // The frame fills the button's scaled width, 80 * 720 / 468 = 123
      // pixels from its scaled left edge, not the 124 between the scaled edges.
      const int left = button.x() * 720 / kCanvasWidth;
      // Pixel 122 is the last of the 123 columns and still has the rim colour; the next one must
      // already be background.
      EXPECT_EQ(page.pixel(left + 122, place.center().y()), kChapterColour.rgb());
      EXPECT_NE(page.pixel(left + 123, place.center().y()), kChapterColour.rgb());
      int dark = 0;
      // The strip starts 5 pixels below the button's area, where the time is drawn, and is 16
      // lines high and 60 pixels wide. More than ten dark pixels in it count as text; the wording
      // itself is checked in the next test.
      for (int y = place.bottom() + 6; y < place.bottom() + 22; ++y)
        for (int x = place.left(); x < place.left() + 60; ++x)
          dark += qGray(page.pixel(x, y)) < 60 ? 1 : 0;
      EXPECT_GT(dark, 10) << "the time under the chapter";
    }
  }
}

// 754.8 seconds are 12 minutes and 34.8 seconds, shown as 00:12:34 with the fraction dropped. The
// first chapter is expected to read 00:00:00 although its start is given as 3.
TEST(MenuFiles, ChapterStartsAreWrittenInThePicturesDefaultFont) {
  std::vector<DVDChapter> chapters;
  MenuModel model(chapters, MenuGallery{}, LoadBackButtonArt(BmpFolder()), Solid(kChapterColour));
  model.SetPageCount(1);
  model.BuildChapterPage(0, {3, 754.8});
  QImage white(720, 576, QImage::Format_RGB32);
  white.fill(Qt::white);
  // The background is replaced after the page is built, because only then does chapters[0] exist.
  // On plain white the labels can be compared exactly with text drawn here.
  chapters[0].Background = white;
  const QImage page = ChapterMenuPicture(model, 0);
  const char* texts[] = {"00:00:00", "00:12:34"};
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    const QRect button = chapters[0].Places[static_cast<size_t>(c)];
    // The scaled top and the scaled height are cut to whole pixels separately and then added,
    // which can come out one line above the bottom edge ScaleRect gives. The exact comparison
    // below needs this same sum.
    const QPoint at(ScaleX(button.x()),
                    ScaleY(button.y(), kPalLines) + ScaleY(button.height(), kPalLines) + 5);
    QImage expected = white;
    QPainter painter(&expected);
    painter.setFont(QFont());
    painter.setPen(Qt::black);
    painter.drawText(QRect(at, QSize(300, 100)), Qt::AlignLeft | Qt::AlignTop, texts[c]);
    painter.end();
    // Only this piece beside and below the label's corner is compared, so the chapter frames on
    // the page do not matter.
    const QRect area(at, QSize(110, 40));
    EXPECT_EQ(page.copy(area), expected.copy(area));
    // Two blank pieces would also be equal; this makes sure the expected one really holds text.
    EXPECT_FALSE(Differences(expected.copy(area), white.copy(area)).isEmpty()) << "ink";
  }
}

// Two failures are forced: a plain file where the folder should be, and a folder where a picture
// should be. The second strikes on the last chapter page, when other files of the menu could
// already have been written.
TEST(MenuFiles, AMenuIsWrittenWholeOrNotAtAll) {
  TempDir dir;
  Layout layout;
  ASSERT_TRUE(testsupport::WriteFile(dir / "RES", "in the way"));
  QString failed;
  EXPECT_FALSE(WriteMenuFiles(Q(dir / "RES/"), layout.model, &failed));
  EXPECT_EQ(failed, Q(dir / "RES/")) << "no folder for the files";

  // An earlier menu's files, and a folder where a chapter page's picture goes.
  const QString res = Q(dir / "menu/");
  ASSERT_TRUE(QDir().mkpath(res + "Chapter_1_select_P.png"));
  // These leftovers stand for an earlier menu. After the failure they must be gone too, or old
  // descriptions could be used with a menu that was not completed.
  for (const char* name : {"Menu_P.xml", "backbitmap_N.bmp", "Chapter_0_N.xml", "Chapter_1_P.xml"})
    ASSERT_TRUE(testsupport::WriteFile(dir / (std::string("menu/") + name), "of an earlier menu"));
  EXPECT_FALSE(WriteMenuFiles(res, layout.model, &failed));
  EXPECT_EQ(failed, res + "Chapter_1_select_P.png");
  // All entries are listed, folders included, so the obstacle itself is the single name expected.
  EXPECT_EQ(QDir(res).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString(),
            "Chapter_1_select_P.png")
      << "nothing of either menu is left";

  // With the obstacle gone the same model is written again, which shows that a failed write leaves
  // it usable.
  ASSERT_TRUE(QDir(res + "Chapter_1_select_P.png").removeRecursively());
  ASSERT_TRUE(WriteMenuFiles(res, layout.model, &failed)) << failed.toStdString();
  // The main menu has two backgrounds, two descriptions and four subpictures, 8 files. A chapter
  // page has one background, two descriptions and four subpictures, 7 files. Two pages make 22 in
  // all.
  EXPECT_EQ(QDir(res).entryList(QDir::Files).size(), 8u + 2 * 7u) << "every file of the menu";
}

// --- the four steps ------------------------------------------------------------------

using Step = bool (MenuFileWriter::*)();
// The order is the one the steps depend on: the main background step settles HasBackButton, which
// the later steps read.
constexpr Step kSteps[] = {
    &MenuFileWriter::WriteMenuBackground, &MenuFileWriter::WriteMenuSubpictures,
    &MenuFileWriter::WriteChapterBackgrounds, &MenuFileWriter::WriteChapterSubpictures};

// The steps are called one by one on the same writer, so each has to notice the unusable folder by
// itself and report it, without relying on an earlier step's result.
TEST(MenuFiles, EachStepWritesNothingWithoutItsFolder) {
  TempDir dir;
  Layout layout;
  ASSERT_TRUE(testsupport::WriteFile(dir / "RES", "in the way"));
  const QString res = Q(dir / "RES/");
  MenuFileWriter writer(res, layout.model);
  for (const Step step : kSteps) {
    EXPECT_FALSE((writer.*step)());
    EXPECT_EQ(writer.Failed(), res);
  }
  EXPECT_EQ(testsupport::ReadFile(dir / "RES"), "in the way");
}

// OnBackground decides whether the menu has a back button at all, and Shape whether the
// subpictures can mark it. The cases take away the chapter pages, then one picture, then the
// other, and compare the flag with the number of buttons described.
TEST(MenuFiles, TheMainPicturesStepDecidesTheBackButtonAndTheChapterPicturesStepMayClearIt) {
  const BackButtonArt shipped = LoadBackButtonArt(BmpFolder());
  // With no shipped picture the cases that expect a back button would test nothing useful, so the
  // test stops here.
  ASSERT_FALSE(shipped.OnBackground.isNull());
  struct Case {
    const char* what;
    int pages;
    BackButtonArt art;
    bool hasBackButton;
    int mainButtonLines;  // in "Menu_P.xml": the two clips, and the back button
  } cases[] = {
      {"no chapter pages", 0, shipped, false, 2},
      {"chapter pages", 2, shipped, true, 3},
      {"no picture for the backgrounds", 2, {QImage(), shipped.Shape}, false, 2},
      // The backgrounds show it, the subpictures cannot mark it.
      {"no shape for the subpictures", 2, {shipped.OnBackground, QImage()}, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const QString res = Q(dir.Path());
    std::vector<DVDChapter> chapters;
    MenuModel model(chapters, MenuGallery{}, c.art, Solid(kChapterColour));
    for (const QRect& place : kMainButtons) {
      model.AddButton("Clip", Solid(Qt::red));
      model.Main.Buttons.back().Place = place;
    }
    model.SetPageCount(c.pages);
    for (int n = 0; n < c.pages; ++n) model.BuildChapterPage(n, {0, 5});
    // The flag starts as the opposite of the expected value, so the step has to set it in both
    // directions; a step that left it alone would fail in every case.
    model.HasBackButton = !c.hasBackButton;
    MenuFileWriter writer(res, model);
    ASSERT_TRUE(writer.WriteMenuBackground());
    EXPECT_EQ(model.HasBackButton, c.hasBackButton);
    ASSERT_TRUE(writer.WriteMenuSubpictures()) << writer.Failed().toStdString();
    const std::string description = testsupport::ReadFile(dir / "Menu_P.xml");
    EXPECT_EQ(QString::fromStdString(description).count("<button "), c.mainButtonLines);
    // The rectangle is filled in just when the subpictures hold the back button, so it can be null
    // while HasBackButton is true, as in the last case.
    EXPECT_EQ(model.BackButtonRect.isNull(), c.mainButtonLines == 2);
    if (c.pages == 0) continue;
    ASSERT_TRUE(writer.WriteChapterBackgrounds());
    EXPECT_EQ(model.HasBackButton, c.hasBackButton);
    ASSERT_TRUE(writer.WriteChapterSubpictures());
    // The main menu's number fits here as well, because these pages have two chapters, just as the
    // main page has two clips.
    EXPECT_EQ(
        QString::fromStdString(testsupport::ReadFile(dir / "Chapter_1_N.xml")).count("<button "),
        c.mainButtonLines);
  }
  // A back button decided before its picture went is cleared by the chapter
  // pictures' step: the chapter subpictures then have none.
  TempDir dir;
  std::vector<DVDChapter> chapters;
  MenuModel model(chapters, MenuGallery{}, {QImage(), shipped.Shape}, Solid(kChapterColour));
  model.SetPageCount(1);
  model.BuildChapterPage(0, {0, 5});
  // The flag is set by hand and the main background step is left out, so the chapter background
  // step alone can clear it.
  model.HasBackButton = true;
  MenuFileWriter writer(Q(dir.Path()), model);
  ASSERT_TRUE(writer.WriteChapterBackgrounds());
  EXPECT_FALSE(model.HasBackButton);
  ASSERT_TRUE(writer.WriteChapterSubpictures());
  // Two buttons are the two chapters. The shape for the subpictures is there, so it is the cleared
  // flag that keeps the back button out.
  EXPECT_EQ(
      QString::fromStdString(testsupport::ReadFile(dir / "Chapter_0_P.xml")).count("<button "), 2);
}

// --- real spumux and dvdauthor ---------------------------------------------------

std::string AuthorXml(const std::string& work, const char* format) {
  // File names are appended straight to work, which therefore has to end with a slash.
  auto vob = [&](const std::string& name, const char* extra) {
    return "<vob file=\"" + work + name + "\" " + extra + "/>";
  };
  // The commands stand in the order of the subpicture's buttons, back first and then the clips,
  // since dvdauthor pairs them by position. The same TitleSub.vob serves the title menu and the
  // root menu; only the commands differ. An infinite pause keeps the menu on screen until a button
  // is chosen.
  std::string xml = "<dvdauthor dest=\"" + work + "DVD\">\n<vmgm>\n<menus>\n<video format=\"" +
                    format + "\" aspect=\"4:3\"/>\n<pgc entry=\"title\">\n" +
                    vob("TitleSub.vob", "pause=\"inf\"") +
                    "\n<button> jump titleset 1 menu; </button>\n<button> jump title 1; </button>"
                    "\n<button> jump title 2; </button>\n</pgc>\n</menus>\n</vmgm>\n<titleset>\n"
                    "<menus>\n<video format=\"" +
                    format + "\" aspect=\"4:3\"/>\n<pgc entry=\"root\">\n" +
                    vob("TitleSub.vob", "pause=\"inf\"") +
                    "\n<button> jump vmgm menu; </button>\n<button> jump menu 2; </button>\n"
                    "<button> jump menu 3; </button>\n</pgc>\n";
  // These pages follow the root menu in the title set, so they become menus 2 and 3, the targets
  // of the root menu's clip buttons. Another menu placed between them would shift those numbers.
  for (int n = 0; n < 2; ++n) {
    xml += "<pgc>\n" + vob("ChapterSub_" + std::to_string(n) + ".vob", "pause=\"inf\"") +
           "\n<button> jump menu 1; </button>\n";
    for (int c = 1; c <= kChapterCounts[static_cast<size_t>(n)]; ++c)
      xml += "<button> jump title " + std::to_string(n + 1) + " chapter " + std::to_string(c) +
             "; </button>\n";
    xml += "</pgc>\n";
  }
  // The chapter points repeat the layout's times: 0, 2 and 4 seconds for the first title, 0 and 3
  // for the second. A chapter button would have no target if one were dropped.
  xml += "</menus>\n<titles>\n<video format=\"" + std::string(format) +
         "\" aspect=\"4:3\"/>\n<pgc>\n" + vob("t1.mpg", "chapters=\"0,0:00:02,0:00:04\"") +
         "\n</pgc>\n<pgc>\n" + vob("t2.mpg", "chapters=\"0,0:00:03\"") +
         "\n</pgc>\n</titles>\n</titleset>\n</dvdauthor>\n";
  return xml;
}

// The chain runs once for each standard: write the files, encode the stills, let spumux add the
// buttons, author them with two short films, and read the finished disc back.
TEST(MenuFiles, SpumuxAcceptsEveryDescriptionAndDvdauthorBuildsTheMenus) {
  for (const bool pal : {true, false}) {
    SCOPED_TRACE(pal ? "PAL" : "NTSC");
    TempDir dir;
    const std::string res = dir / "RES/";
    ASSERT_TRUE(QDir().mkpath(Q(res)));
    WriteLayout(Q(res));
    const char* standard = pal ? "P" : "N";
    // The tools take the television standard from this variable, so the outcome does not depend on
    // how the machine is set up.
    const std::vector<std::string> environment = {std::string("VIDEO_FORMAT=") +
                                                  (pal ? "PAL" : "NTSC")};

    ASSERT_TRUE(EncodeMainMenuStill(Q(res), Q(dir.Path()), pal).ok());
    // spumux reads the film from standard input and writes the result to standard output, hence
    // the two file paths after the arguments. The checks do not stop the test, so a bad page is
    // reported and the others still run.
    auto spumux = [&](const std::string& description, const std::string& in,
                      const std::string& out) {
      const menutest::ToolResult run = menutest::RunTool("spumux", {"-m", "dvd", res + description},
                                                         dir / in, dir / out, environment);
      EXPECT_EQ(run.status, 0) << run.Text();
      // Buttons start and end on the lines their scaled edges fall on, odd
      // ones too, of which spumux only warns.
      EXPECT_TRUE(run.Clean("Button y coordinates are odd")) << run.Text();
    };
    spumux(std::string("Menu_") + standard + ".xml", "Title.vob", "TitleSub.vob");
    for (int n = 0; n < 2; ++n) {
      const std::string page = "Chapter_" + std::to_string(n);
      // A chapter page has one background picture of 720 x 576 for both standards; the encoder is
      // told which one to produce.
      ASSERT_TRUE(
          EncodeStill(Q(res + page + "_backbitmap.bmp"), pal, Q(dir / (page + ".vob"))).ok());
      spumux(page + "_" + standard + ".xml", page + ".vob",
             "ChapterSub_" + std::to_string(n) + ".vob");
    }
    // The films last 6 and 5 seconds, so that the last chapter points, at 4 and 3 seconds, lie
    // inside them.
    ASSERT_TRUE(menutest::MakeDvdVideo(dir / "t1.mpg", 6, pal));
    ASSERT_TRUE(menutest::MakeDvdVideo(dir / "t2.mpg", 5, pal));
    ASSERT_TRUE(
        testsupport::WriteFile(dir / "Author.xml", AuthorXml(dir.Path(), pal ? "pal" : "ntsc")));
    const menutest::ToolResult author =
        menutest::RunTool("dvdauthor", {"-x", dir / "Author.xml"}, {}, {}, environment);
    ASSERT_EQ(author.status, 0) << author.Text();

    const std::string videoTs = dir / "DVD/VIDEO_TS/";
    EXPECT_EQ(menutest::MenuPgcCount(videoTs + "VTS_01_0.IFO"), 3)
        << "main menu and two chapter menus";
    EXPECT_EQ(menutest::TitleChapterCounts(videoTs + "VIDEO_TS.IFO"), (std::vector<int>{3, 2}));
    const auto menus = menutest::ReadMenuButtons(videoTs + "VTS_01_0.VOB");
    ASSERT_EQ(menus.size(), 3u);
    EXPECT_EQ(menus[0].commands.size(), 3u) << "back and two clips";
    for (int n = 0; n < 2; ++n) {
      const auto& commands = menus[static_cast<size_t>(n) + 1].commands;
      // One button is the back button and the rest are the page's chapters.
      ASSERT_EQ(static_cast<int>(commands.size()), 1 + kChapterCounts[static_cast<size_t>(n)]);
      // The back command leads to a menu and not to a title, which reads as zero for both numbers.
      EXPECT_EQ(menutest::JumpedTitleChapter(commands[0]), (std::array<int, 2>{0, 0})) << "back";
      // Index 0 is the back button, so the index of each later button is also its chapter number.
      for (size_t c = 1; c < commands.size(); ++c)
        EXPECT_EQ(menutest::JumpedTitleChapter(commands[c]),
                  (std::array<int, 2>{n + 1, static_cast<int>(c)}));
    }
  }
}

TEST(MenuFiles, SpumuxTakesButtonsThatABackgroundPutsAtTheCanvasEdges) {
  // The farthest points a Background.ini can give: a full-size button at the
  // top left corner, inside the margins, and one that would reach past the
  // right and bottom edges, which the layout moves back onto the canvas.
  std::vector<DVDChapter> chapters;
  MenuModel model{chapters, LoadMenuGallery(Q(testsupport::BuiltProgramFolder())),
                  LoadBackButtonArt(BmpFolder()), Solid(kChapterColour)};
  model.StartMainPage();
  for (const QColor& colour : kButtonColours) model.AddButton("Clip", Solid(colour));
  // The second point is the last pixel of the 468 x 352 canvas. A button of 101 x 76 has to move
  // back to 468 - 101 = 367 and 352 - 76 = 276 to fit.
  model.PlaceButtons({{0, 0}, {467, 351}});
  ASSERT_EQ(menutest::ButtonPlacesOf(model),
            (std::vector<QRect>{{0, 0, 101, 76}, {367, 276, 101, 76}}));
  for (const bool pal : {true, false}) {
    SCOPED_TRACE(pal ? "PAL" : "NTSC");
    TempDir dir;
    const std::string res = dir / "RES/";
    ASSERT_TRUE(QDir().mkpath(Q(res)));
    QString failed;
    ASSERT_TRUE(WriteMenuFiles(Q(res), model, &failed)) << failed.toStdString();
    ASSERT_TRUE(EncodeMainMenuStill(Q(res), Q(dir.Path()), pal).ok());
    // Scaled, the second button ends exactly at 720 and at the last line count, 576 or 480, and
    // the first starts at 0, so these are the extreme coordinates spumux can be given.
    const menutest::ToolResult run = menutest::RunTool(
        "spumux", {"-m", "dvd", res + (pal ? "Menu_P.xml" : "Menu_N.xml")}, dir / "Title.vob",
        dir / "TitleSub.vob", {std::string("VIDEO_FORMAT=") + (pal ? "PAL" : "NTSC")});
    EXPECT_EQ(run.status, 0) << run.Text();
    // The warning about odd lines is the one message let through; a complaint about a button
    // outside the picture would fail here even with exit status 0.
    EXPECT_TRUE(run.Clean("Button y coordinates are odd")) << run.Text();
  }
}

}  // namespace
