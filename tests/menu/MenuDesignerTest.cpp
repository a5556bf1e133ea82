// The menu designer window driven through its handlers and real mouse
// events: both modes, the gallery, the canvas, the dialogs, the VOB list
// with the real probe, the chapter pages with real frames, and Next.
#include <QDir>
#include <QFile>
#include <QPointer>
#include <filesystem>

#include "core/KR_GraphGroupClass.h"
#include "core/Kr_pubfunction.h"
#include "core/PreviewGraph.h"
#include "menu/ChapterRules.h"
#include "menu/KR_VideoDVDClipPropertyForm.h"
#include "menu/KR_VideoDVDSetupChapterForm.h"
#include "menu/KR_VideoDVDTextPropertyForm.h"
#include "pipeline/KR_VideoDVDConvertProcessForm.h"
#include "pipeline/KR_VideoDVDDiscBuilderForm.h"
#include "platform/vcl/Graphics.h"
#include "platform/win32/FileSystem.h"
#include "tests/menu/DvdInspect.h"
#include "tests/menu/MenuFixture.h"

namespace {

using menutest::ButtonPlacesOf;
using menutest::Drag;
using menutest::MenuDesigner;
using menutest::PlacesAt;
using menutest::SendMouse;
using menutest::WaitFor;

// A click on a background's thumbnail, as the window system sends it.
void ClickThumb(QWidget* thumb) { SendMouse(thumb, QEvent::MouseButtonRelease, {50, 38}); }

// Comparing QImages also compares their formats, so the canvas is brought to RGB32 before it is
// held against an expected picture.
QImage CanvasPicture(const TKR_Video_DVD_Setup_DVD_Menu_Form* form) {
  return form->Image->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
}

// Counts opening tags only. The space after the name keeps a longer tag name that begins the same
// way out of the count.
int ButtonLines(const QString& description) {
  return static_cast<int>(
      QString::fromStdString(testsupport::ReadFile(description.toStdString())).count("<button "));
}

TEST_F(MenuDesigner, ClipListModeAndVobMode) {
  ASSERT_TRUE(windows.Ready());
  // Starting in VOB mode empties the global clip list, so the clips added next are the only ones
  // when the clip-list mode takes over.
  ASSERT_TRUE(form->InitMenu(false));
  AddClip("holiday.avi", 60);
  AddClip("a.b.vob", 60);
  AddClip("noext", 60);
  ASSERT_TRUE(form->InitMenu(true));
  const MainMenuPage& page = form->Model().Main;
  ASSERT_EQ(page.Buttons.size(), 3u);
  // A caption is the file name up to its last dot: "a.b.vob" keeps "a.b", and a name without a dot
  // stays whole.
  const QStringList captions = {"holiday", "a.b", "noext"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    TKR_MovieImage* clip = MyMovieImage[i];
    const MenuButton& button = page.Buttons[static_cast<size_t>(i)];
    EXPECT_EQ(button.Caption, captions[i]);
    // Model and clip hold the same frame. The loop checks both sides, because the button exists
    // twice: as an entry of the model and as the clip's widget on the canvas.
    EXPECT_EQ(button.Frame, clip->Frame);
    EXPECT_EQ(clip->parentWidget(), form->suiImagePanel_Preview);
    EXPECT_TRUE(clip->MenuButton);
    EXPECT_EQ(clip->ListIndex, i);
    // The canvas shows the model: the button where it is, its caption whole
    // under it.
    EXPECT_EQ(clip->geometry(), button.Place);
    const QLabel* label = form->Canvas().Caption(i);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), captions[i]);
    EXPECT_EQ(label->geometry(), button.CaptionPlace);
    EXPECT_EQ(label->sizeHint(), button.CaptionPlace.size()) << "the whole text shows";
  }
  EXPECT_EQ(ButtonPlaces(), PlacesAt(form->Model().Gallery().MyBackground[0].Points, 3))
      << "background 0's points";
  EXPECT_EQ(form->Label_Title->sizeHint(), page.Title.Place.size());
  // Files are added and removed by hand only in VOB mode, so the clip-list mode hides both
  // buttons; the check after the second InitMenu(false) shows the add button back again.
  EXPECT_TRUE(form->suiImageButton_AddVOB->isHidden());
  EXPECT_TRUE(form->suiImageButton_DeleteVOB->isHidden());
  EXPECT_EQ(form->Label_BackGround->pos(), QPoint(216, 460));
  // WhileShown runs the steps with the window open and returns its modal result. In this mode Back
  // has a result of its own; in VOB mode, below, the same button gives mrCancel.
  EXPECT_EQ(WhileShown([&] { form->suiImageButton_Back->click(); }), kMenuResultBack);
  EXPECT_EQ(WhileShown([&] { form->suiImageButton_Exit->click(); }), kMenuResultExit);

  // VOB mode starts a new menu: the project's clips are freed.
  const QPointer<TKR_MovieImage> first = MyMovieImage[0];
  // Leaves a bar value and a selected clip behind on purpose, so the checks below show that
  // InitMenu resets both. A pointer kept to a freed clip would dangle.
  form->suiProgressBar->setValue(40);
  ::OldMovieImage = MyMovieImage[1];
  ASSERT_TRUE(form->InitMenu(false));
  // The QPointer turns null when its object is destroyed, which tells a freed clip from one merely
  // taken out of the list.
  EXPECT_TRUE(first.isNull());
  EXPECT_TRUE(MyMovieImage.Empty());
  EXPECT_EQ(::OldMovieImage, nullptr);
  EXPECT_TRUE(form->Model().Main.Buttons.empty());
  EXPECT_EQ(form->Canvas().Caption(0), nullptr);
  EXPECT_FALSE(form->suiImageButton_AddVOB->isHidden());
  EXPECT_EQ(form->suiProgressBar->value(), 0);
  EXPECT_EQ(WhileShown([&] { form->suiImageButton_Back->click(); }), mrCancel)
      << "Back closes the window";
}

TEST_F(MenuDesigner, GalleryThumbnailsBackgroundsAndTheUsersPicture) {
  ASSERT_TRUE(form->InitMenu(false));
  for (int i = 0; i < 3; ++i) AddClip(QString("clip%1.avi").arg(i), 60);
  ASSERT_TRUE(form->InitMenu(true));
  const MenuModel& model = form->Model();
  const std::vector<BackgroundProperty>& gallery = model.Gallery().MyBackground;
  ASSERT_EQ(gallery.size(), 7u);
  ASSERT_EQ(form->BackgroundThumb.size(), 7u);
  EXPECT_EQ(form->BackgroundCount, 7);
  // Four thumbnails fit the strip, so seven leave 7 - 4 = 3 scroll positions.
  EXPECT_EQ(form->suiTrackBar_Image->maximum(), 3);
  // Scrolled to the end, entries 3 to 6 stand at 30, 150, 270 and 390. The ones scrolled past are
  // parked at 510, one place below the last visible one.
  form->suiTrackBar_Image->setValue(3);
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(form->BackgroundThumb[static_cast<size_t>(i)]->y(), i < 3 ? 510 : 30 + 120 * (i - 3));
  form->suiTrackBar_Image->setValue(0);

  ClickThumb(form->BackgroundThumb[2]);
  EXPECT_EQ(model.Main.BackgroundIndex, 2);
  // Choosing a background also lays the buttons out, each on its point from the gallery entry.
  EXPECT_EQ(ButtonPlaces(), PlacesAt(gallery[2].Points, 3));
  const QImage picture2 = LoadJpegFile(ProgramFolderPath() + "Background/Sunset.jpg");
  // The canvas shows the picture stretched to 468 by 352, while the model keeps it at 720 by 576
  // for the disc.
  EXPECT_EQ(CanvasPicture(form), StretchPlain(picture2, 468, 352)) << "the canvas shows it";
  EXPECT_EQ(model.Main.MenuBackground.size(), QSize(720, 576));

  // The background already applied keeps the buttons where the user put them.
  WhileShown([&] { Drag(MyMovieImage[0], {50, 38}, {0, 150}); });
  const std::vector<QRect> moved = ButtonPlaces();
  // Makes sure the drag moved something; if it had not, the next comparison would hold even for a
  // layout that was reset.
  ASSERT_NE(moved, PlacesAt(gallery[2].Points, 3));
  ClickThumb(form->BackgroundThumb[2]);
  EXPECT_EQ(ButtonPlaces(), moved);
  // A different entry does lay the buttons out again, so the place given by hand is lost here.
  ClickThumb(form->BackgroundThumb[3]);
  EXPECT_EQ(ButtonPlaces(), PlacesAt(gallery[3].Points, 3));
  EXPECT_EQ(MyMovieImage[0]->geometry(), ButtonPlaces()[0]) << "the canvas follows";

  // The user's own picture: a bitmap by its name in any case, else a JPEG.
  QImage own(640, 480, QImage::Format_RGB32);
  // One flat colour, so that the picture loaded from the JPEG can be compared pixel for pixel with
  // the original at the end.
  own.fill(QColor(90, 30, 120));
  ASSERT_TRUE(own.save(QString::fromStdString(media / "mine.BMP"), "BMP"));
  ASSERT_TRUE(SaveJpegFile(own, QString::fromStdString(media / "mine.jpeg"), 90));
  // Bitmap data under a JPEG name: the reader is chosen by the name, so this file must fail to
  // load.
  ASSERT_TRUE(own.save(QString::fromStdString(media / "bitmap.jpg"), "BMP"));
  struct Case {
    std::string file;
    bool loads;
  } cases[] = {{"bitmap.jpg", false}, {"mine.BMP", true}, {"mine.jpeg", true}};
  // These places come from entry 3. ApplyBackground(0) in the loop changes the picture but not the
  // buttons, so the same places hold in every case.
  const std::vector<QRect> kept = ButtonPlaces();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Each case starts from entry 0, so a failed load can be seen to leave its index, name and
    // picture size as they were.
    form->ApplyBackground(0);
    const QString shownName = form->Label_BackGround->text();
    prompter->messages.clear();
    LoadPicture(*form, QString::fromStdString(media / c.file));
    // An index of -1 marks a picture that is not from the gallery. It is set only after the file
    // has loaded.
    EXPECT_EQ(model.Main.BackgroundIndex, c.loads ? -1 : 0);
    EXPECT_EQ(form->Label_BackGround->text(),
              c.loads ? QString::fromStdString(media / c.file) : shownName);
    // The user's picture is kept in its own size; only the canvas shows it stretched.
    EXPECT_EQ(model.Main.MenuBackground.size(), c.loads ? QSize(640, 480) : QSize(720, 576));
    EXPECT_EQ(prompter->Texts(),
              c.loads ? std::vector<QString>{}
                      : std::vector<QString>{"Can not load this bitmap file.Please reinstall..."});
    EXPECT_EQ(ButtonPlaces(), kept) << "the buttons stay";
  }
  EXPECT_EQ(CanvasPicture(form), StretchPlain(own, 468, 352));
}

TEST_F(MenuDesigner, AnEntryWhosePictureIsMissingKeepsItsPlaceInTheGallery) {
  // The first entry's picture is gone: it stays entry 0, an empty thumbnail
  // that still moves the buttons, and the others keep the file's numbers.
  const QString folder = ProgramFolderPath();
  // The gallery is read when a designer is constructed, so the picture has to go before the local
  // designer below is made; the fixture's form has already loaded its own.
  ASSERT_TRUE(QFile::remove(folder + "Background/Ocean.jpg"));
  prompter->messages.clear();
  TKR_Video_DVD_Setup_DVD_Menu_Form designer;
  EXPECT_TRUE(prompter->Texts().empty()) << "the other pictures load";
  const MenuModel& model = designer.Model();
  const std::vector<BackgroundProperty>& gallery = model.Gallery().MyBackground;
  EXPECT_EQ(designer.BackgroundCount, 7);
  ASSERT_EQ(gallery.size(), 7u);
  ASSERT_EQ(designer.BackgroundThumb.size(), 7u);
  EXPECT_EQ(gallery[0].Name, "Ocean");
  EXPECT_EQ(gallery[1].Name, "Spring");
  EXPECT_TRUE(designer.BackgroundThumb[0]->pixmap().isNull()) << "an empty thumbnail";
  EXPECT_FALSE(designer.BackgroundThumb[1]->pixmap().isNull());
  // Second place in the strip: 30 + 120 * 1. A gallery that skipped the empty entry would have put
  // this thumbnail at 30.
  EXPECT_EQ(designer.BackgroundThumb[1]->y(), 150) << "in its own place";

  // A fatal failure inside a helper ends only that helper. This wrapper ends the test as well, so
  // the lines below do not run on a half-made list.
  ASSERT_NO_FATAL_FAILURE(OpenWithTwoClips(designer));
  EXPECT_EQ(ButtonPlacesOf(designer), PlacesAt(gallery[0].Points, 2)) << "entry 0's points";
  // The entry has points but no picture, so the layout and the background must be handled apart:
  // the buttons move while the picture stays empty.
  EXPECT_TRUE(model.Main.MenuBackground.isNull()) << "no picture to show";
  ClickThumb(designer.BackgroundThumb[2]);
  EXPECT_EQ(ButtonPlacesOf(designer), PlacesAt(gallery[2].Points, 2));
  EXPECT_EQ(model.Main.BackgroundIndex, 2);
  // Kept to show that a click on the empty entry leaves the picture already on the canvas.
  const QImage sunset = CanvasPicture(&designer);
  ClickThumb(designer.BackgroundThumb[0]);
  EXPECT_EQ(ButtonPlacesOf(designer), PlacesAt(gallery[0].Points, 2)) << "the empty one reacts";
  // The index tells which picture is applied, not which thumbnail was clicked last, so it stays at
  // 2 although the buttons now follow entry 0.
  EXPECT_EQ(model.Main.BackgroundIndex, 2) << "its picture is not applied";
  EXPECT_EQ(CanvasPicture(&designer), sunset);

  // The chapter pages take the file's entry 1.
  designer.Shown = true;
  // This designer is not opened as a window, so Shown is set by hand around the call.
  designer.BuildChapterMenus();
  designer.Shown = false;
  ASSERT_EQ(MyDVDChapter.size(), 2u);
  EXPECT_EQ(MyDVDChapter[0].Background, LoadJpegFile(folder + "Background/Spring.jpg"));
  // The clips are children of this designer's canvas: they go before it.
  MyMovieImage.Clear();
  ::OldMovieImage = nullptr;
}

TEST_F(MenuDesigner, WithoutAGalleryTheButtonsKeepTheirPlaces) {
  // No Background.ini and no back-button picture beside the program.
  const QString folder = ProgramFolderPath();
  ASSERT_TRUE(QFile::remove(folder + "Background.ini"));
  ASSERT_TRUE(QFile::remove(folder + "BMP/BackPng.bmp"));
  TKR_Video_DVD_Setup_DVD_Menu_Form designer;
  const MenuModel& model = designer.Model();
  // A missing list gives -1 and not 0, and no thumbnails are made.
  EXPECT_EQ(designer.BackgroundCount, -1);
  EXPECT_TRUE(designer.BackgroundThumb.empty());
  EXPECT_EQ(model.BackPngHeight(), 10) << "the back button's strip without its picture";
  EXPECT_EQ(model.Back().Shape.height(), 10) << "the drawn back button fits in it";

  ASSERT_NO_FATAL_FAILURE(OpenWithTwoClips(designer));
  // The second argument is the height of the back button's strip, here the 10 that applies without
  // its picture.
  const std::vector<QRect> grid = DefaultButtonGrid(2, 10);
  EXPECT_EQ(ButtonPlacesOf(designer), grid) << "new to the menu: the grid";
  ASSERT_NO_FATAL_FAILURE(LoadOwnBitmap(designer, QSize(640, 480), QColor(90, 30, 120)));
  // Taken before the clip list is entered again, to be compared with the canvas afterwards.
  const QImage shown = CanvasPicture(&designer);
  Drag(MyMovieImage[1], {50, 38}, {0, 40});
  const std::vector<QRect> placed = ButtonPlacesOf(designer);
  // The drag must have changed a place; otherwise keeping the places and laying out the grid again
  // would look the same.
  ASSERT_NE(placed, grid);

  // Back to the clip list and on again, with a clip more.
  AddClip("c.avi", 60);
  // Entering again keeps the buttons the menu already knows, the dragged one included. Only the
  // new clip takes a grid place, the third one of a grid for three.
  ASSERT_TRUE(designer.InitMenu(true));
  EXPECT_EQ(ButtonPlacesOf(designer),
            (std::vector<QRect>{placed[0], placed[1], DefaultButtonGrid(3, 10)[2]}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(MyMovieImage[i]->geometry(), ButtonPlacesOf(designer)[i]);
  EXPECT_EQ(CanvasPicture(&designer), shown) << "the canvas keeps its picture";
  EXPECT_EQ(designer.Label_BackGround->text(), OwnBitmap());
  MyMovieImage.Clear();
  ::OldMovieImage = nullptr;
}

TEST_F(MenuDesigner, ButtonsAndTitleFollowTheMouseWithinTheLimits) {
  ASSERT_NO_FATAL_FAILURE(OpenWithTwoClips(*form));
  const MenuModel& model = form->Model();
  // Reads the model anew at each call, so a check sees the place after the latest drag and not an
  // earlier copy.
  auto place = [&](int i) { return model.Main.Buttons[static_cast<size_t>(i)].Place; };
  WhileShown([&] {
    TKR_MovieImage* a = MyMovieImage[0];
    TKR_MovieImage* b = MyMovieImage[1];

    // The cursor shape tells a move from a resize.
    SendMouse(a, QEvent::MouseMove, {50, 2});
    EXPECT_EQ(a->cursor().shape(), Qt::SizeVerCursor);
    SendMouse(a, QEvent::MouseMove, {2, 38});
    EXPECT_EQ(a->cursor().shape(), Qt::SizeHorCursor);
    SendMouse(a, QEvent::MouseMove, {50, 38});
    EXPECT_EQ(a->cursor().shape(), Qt::PointingHandCursor);

    Drag(a, {50, 38}, {-100, 40});
    // The horizontal limit does not hold back the vertical part: the top comes from 78 and takes
    // the full 40 pixels.
    EXPECT_EQ(place(0).topLeft(), QPoint(10, 118)) << "left held at 10";
    const MenuButton& first = model.Main.Buttons[0];
    EXPECT_EQ(first.CaptionPlace.topLeft(), CaptionPlace(place(0), first.CaptionPlace.size()))
        << "the caption follows";
    EXPECT_EQ(form->Canvas().Caption(0)->geometry(), first.CaptionPlace);
    EXPECT_EQ(a->geometry(), place(0));
    // Pressing a button also selects its clip, so the later commands on the selected clip act on
    // the one last dragged.
    EXPECT_EQ(::OldMovieImage, a);
    EXPECT_EQ(form->CurrentClipIndex, 0);

    // Buttons may overlap: the menu on the disc works with them.
    const QRect bBefore = place(1);
    // From b's centre to a's centre and 20 pixels further right, so the two overlap without
    // covering each other exactly.
    const QPoint ontoA = place(0).center() - place(1).center() + QPoint(20, 0);
    Drag(b, {50, 38}, ontoA);
    EXPECT_EQ(place(1), bBefore.translated(ontoA)) << "a drop onto another button is kept";
    EXPECT_EQ(b->geometry(), place(1));
    EXPECT_EQ(::OldMovieImage, b);
    // The opposite move brings b back to the pixel, so the resize checks below start from a known
    // place.
    Drag(b, {50, 38}, -ontoA);
    EXPECT_EQ(place(1), bBefore);

    // The top edge follows the pointer down to the least height; once the
    // pointer is past the button's middle, the bottom edge follows it.
    const QRect aBefore = place(0);
    // Ten small moves, as a real drag sends them. The bottom stays while the top comes down by 30.
    Drag(a, {50, 2}, {0, 30}, 10);
    EXPECT_EQ(place(0), aBefore.adjusted(0, 30, 0, 0));
    // Steps of 4 pixels. The first brings the height from 46 to its least, 42. The next four only
    // carry the pointer from 2 to 18 inside the button. From the sixth on it is past the middle at
    // 21, so the bottom edge follows for 20 steps, 80 pixels.
    Drag(a, {50, 2}, {0, 100}, 25);
    EXPECT_EQ(place(0), QRect(aBefore.x(), aBefore.bottom() + 1 - 42, 101, 42 + 4 * 20));
    EXPECT_EQ(a->geometry(), place(0));
    EXPECT_EQ(a->Thumbnail.size(), a->size()) << "the picture is made again at the new size";

    // The right edge is pulled 300 pixels, but the width ends at 280 and the left side stays where
    // it was.
    Drag(b, {99, 38}, {300, 0}, 30);
    EXPECT_EQ(place(1).width(), 280);
    EXPECT_EQ(place(1).x(), bBefore.x());

    // The button is now 280 wide, so its middle is at 140; the old 50 would no longer be the
    // centre.
    Drag(b, {140, 38}, {0, 400});
    // QRect::bottom() names the last row inside the rectangle, so 1 is added to get the edge that
    // must stay above the strip.
    EXPECT_EQ(place(1).bottom() + 1, 352 - model.BackPngHeight()) << "kept above the back button";
    EXPECT_EQ(b->geometry(), place(1));

    Drag(form->Label_Title, {5, 5}, {-300, -100});
    // The title is held 10 pixels from both borders, although the pull goes far past the corner.
    EXPECT_EQ(model.Main.Title.Place.topLeft(), QPoint(10, 10));
    EXPECT_EQ(form->Label_Title->pos(), QPoint(10, 10));
  });
}

TEST_F(MenuDesigner, TheTitleAndButtonDialogs) {
  const QString file = MakeMedia("beach.avi", 2);
  ASSERT_TRUE(form->InitMenu(false));
  AddClip("beach.avi", 2, file);
  ASSERT_TRUE(form->InitMenu(true));
  const MenuModel& model = form->Model();
  WhileShown([&] {
    // Scripted before the double-click, because the dialog runs modally inside that event and has
    // to be answered before SendMouse returns.
    script.Expect("KR_Video_DVD_Text_Property_Form", [](TForm* dialog) {
      auto* text = KR_Video_DVD_Text_Property_Form;
      text->suiEdit_Sample->setText("Hello");
      text->suiFontSizeComboBox->SetFontSize(12);
      text->suiFontSizeComboBoxChange();
      dialog->SetModalResult(mrOk);
    });
    SendMouse(form->Label_Title, QEvent::MouseButtonDblClick, {5, 5});
    EXPECT_EQ(model.Main.Title.Text, "Hello");
    EXPECT_EQ(model.Main.Title.Place.width(), 60) << "five characters of 12 points";
    EXPECT_EQ(form->Label_Title->text(), "Hello");
    // The label on the canvas must take the new size as well as the text, since the title's place
    // in the model has changed.
    EXPECT_EQ(form->Label_Title->geometry(), model.Main.Title.Place);
    // The first press after the dialog does not drag; the next one does.
    const QPoint title = model.Main.Title.Place.topLeft();
    Drag(form->Label_Title, {5, 5}, {40, 40});
    EXPECT_EQ(model.Main.Title.Place.topLeft(), title);
    Drag(form->Label_Title, {5, 5}, {40, 40});
    EXPECT_EQ(model.Main.Title.Place.topLeft(), title + QPoint(40, 40));

    // The button's dialog: a new caption and the frame the preview shows.
    TKR_MovieImage* clip = MyMovieImage[0];
    const QString shown = QString::fromStdString(media / "shown.bmp");
    // The path is captured by value, and the lambda writes the preview's frame there itself. That
    // file is what the button's frame is compared with after the dialog has closed.
    script.Expect("KR_Video_DVD_Clip_Property_Form", [shown](TForm* dialog) {
      KR_Video_DVD_Clip_Property_Form->suiEdit_Sample->setText("Beach day");
      // The preview has a frame to give once its first frame has arrived.
      EXPECT_TRUE(WaitFor([&] { return GRAPH->SaveFrameAsBitmap(shown) == 0; }));
      dialog->SetModalResult(mrOk);
    });
    SendMouse(clip, QEvent::MouseButtonDblClick, {50, 38});
    const MenuButton& button = model.Main.Buttons[0];
    EXPECT_EQ(button.Caption, "Beach day");
    EXPECT_EQ(button.CaptionPlace.topLeft(),
              CaptionPlace(button.Place, button.CaptionPlace.size()));
    EXPECT_EQ(form->Canvas().Caption(0)->text(), "Beach day");
    // The clip's old frame is replaced in the model and in the clip, so both are checked against
    // the saved picture.
    EXPECT_EQ(button.Frame, LoadBitmapFile(shown)) << "the preview's frame";
    EXPECT_EQ(clip->Frame, button.Frame);
    EXPECT_EQ(GRAPH, nullptr) << "the dialog's preview is closed";
    const QRect place = button.Place;
    // As with the title, the first drag after a confirmed dialog is swallowed, so the place must
    // not change until the second one.
    Drag(clip, {50, 38}, {30, 30});
    EXPECT_EQ(button.Place, place);
    Drag(clip, {50, 38}, {30, 30});
    EXPECT_EQ(button.Place, place.translated(30, 30));
  });
}

TEST_F(MenuDesigner, AButtonNeverTakesTheSnapshotOfAnEarlierDoubleClick) {
  const QString file = MakeMedia("beach.avi", 2);
  ASSERT_TRUE(form->InitMenu(false));
  AddClip("beach.avi", 2, file);
  ASSERT_TRUE(form->InitMenu(true));
  // A reference into the model, so the checks after the dialog see the button as the dialog left
  // it.
  const MenuButton& button = form->Model().Main.Buttons[0];
  TKR_MovieImage* clip = MyMovieImage[0];
  // A copy of the frame from before the dialog; it stays the same whatever the button receives
  // later.
  const QImage own = button.Frame;
  // An earlier double-click, on another clip, left its frame behind.
  ASSERT_TRUE(ForceDirectories(SnapshotFolder().toStdString()));
  QImage earlier(320, 240, QImage::Format_RGB32);
  earlier.fill(Qt::magenta);
  // A snapshot file already lying in the folder. Merely finding a file there must not be taken as
  // proof that this dialog's preview saved it.
  ASSERT_TRUE(earlier.save(SnapshotFolder() + "t-1.bmp", "BMP"));
  WhileShown([&] {
    script.Expect("KR_Video_DVD_Clip_Property_Form", [file](TForm* dialog) {
      KR_Video_DVD_Clip_Property_Form->suiEdit_Sample->setText("Beach day");
      // The user confirms before the preview's first frame has arrived: the
      // graph has the clip open and has not played it yet.
      GraphGroup* graph = NewPreviewGraph();
      // The graph is built and the file opened but not played, so the preview exists and has no
      // frame to save when the dialog is confirmed.
      graph->BuildGraph();
      EXPECT_EQ(graph->OpenFile(file), S_OK);
      dialog->SetModalResult(mrOk);
    });
    SendMouse(clip, QEvent::MouseButtonDblClick, {50, 38});
    EXPECT_EQ(button.Caption, "Beach day") << "the caption is taken";
    // Caption and frame are taken separately: the new text counts even when no new picture could
    // be had.
    EXPECT_EQ(button.Frame, own) << "not the earlier clip's frame";
    EXPECT_EQ(clip->Frame, own);
    EXPECT_EQ(GRAPH, nullptr) << "the dialog's preview is closed";
    // Without a frame the step ends before the press guard: the next press drags.
    const QRect place = button.Place;
    Drag(clip, {50, 38}, {30, 30});
    EXPECT_EQ(button.Place, place.translated(30, 30));
  });
}

TEST_F(MenuDesigner, TheDiscUsageOfVobFiles) {
  ASSERT_TRUE(form->InitMenu(false));
  // The expected bar is a whole percentage: 3000 and 600.9 seconds together give 41. The first
  // case is too long and shows the full 100, and an empty list shows 0.
  struct Case {
    std::vector<double> lengths;
    int bar;
    bool tooLong;
  } cases[] = {{{8601}, 100, true}, {{3000, 600.9}, 41, false}, {{}, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lengths.size());
    MyMovieImage.Clear();
    // VideoLength is set 5 seconds below the length given to AddClip, so the two values differ in
    // each case.
    for (double length : c.lengths) AddClip("a.vob", length)->VideoLength = length - 5;
    // Quiet suppresses the message only; the bar must show the same value both ways.
    for (const bool quiet : {true, false}) {
      prompter->messages.clear();
      form->CheckDVDSize(quiet);
      EXPECT_EQ(form->suiProgressBar->value(), c.bar);
      EXPECT_EQ(prompter->messages.size(), c.tooLong && !quiet ? 1u : 0u);
    }
  }
}

TEST_F(MenuDesigner, VobFilesAreProbedAddedAndRemoved) {
  QStringList files;
  for (const char* name : {"one.vob", "two.vob", "three.vob"}) {
    ASSERT_TRUE(menutest::MakeDvdVideo(media / name, 2, true));
    files << QString::fromStdString(media / name);
  }
  // Plain text under a video name, which the probe has to refuse.
  ASSERT_TRUE(testsupport::WriteFile(media / "bad.vob", "not a video\n"));
  // A Video CD file (MPEG-1) under a VOB file's name: it plays, but it is
  // not DVD video, and the DVD folder cannot be built from it.
  ASSERT_TRUE(testsupport::RunFfmpeg(
      {"-f", "lavfi", "-i", "testsrc=size=352x288:rate=25:duration=2", "-f", "lavfi", "-i",
       "sine=duration=2", "-target", "pal-vcd", "-f", "vcd", media / "vcd.vob"}));
  ASSERT_TRUE(form->InitMenu(false));
  const MenuModel& model = form->Model();
  auto captions = [&] {
    QStringList texts;
    for (const MenuButton& button : model.Main.Buttons) texts << button.Caption;
    return texts;
  };
  WhileShown([&] {
    // Each file is probed to its end before the next is added. The probe runs with the controls
    // disabled, so its end is also what enables them again.
    for (const QString& file : files) AddVob(file);
    ASSERT_EQ(MyMovieImage.Count(), 3);
    EXPECT_EQ(captions(), QStringList({"one", "two", "three"}));
    EXPECT_EQ(::OldMovieImage, MyMovieImage[0]) << "the first clip is selected";
    EXPECT_EQ(ButtonPlaces(), PlacesAt(model.Gallery().MyBackground[0].Points, 3));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(MyMovieImage[i]->geometry(), ButtonPlaces()[i]);
    EXPECT_TRUE(form->suiImageButton_Next->isEnabled()) << "enabled again after the probe";
    // Every control is, the page buttons too; without a chapter page they
    // show nothing else.
    EXPECT_TRUE(form->suiImageButton_NextChapter->isEnabled());
    // The handler is called with no chapter page to go to, and the page number must stay at -1,
    // the main page.
    form->suiImageButton_NextChapterClick();
    EXPECT_EQ(model.CurrentPage, -1);

    for (const char* refused : {"bad.vob", "vcd.vob"}) {
      SCOPED_TRACE(refused);
      prompter->messages.clear();
      AddVob(QString::fromStdString(media / refused));
      // Both kinds of refusal end alike: one message, and neither a clip nor a button left over
      // from the attempt.
      EXPECT_EQ(prompter->Texts(), std::vector<QString>{"Can not load this file"});
      EXPECT_EQ(MyMovieImage.Count(), 3) << "no empty slot";
      EXPECT_EQ(model.Main.Buttons.size(), 3u);
    }

    // A file added later puts every button on the background's points
    // again, one the user moved too; so does a removal.
    const std::vector<QPoint>& points = model.Gallery().MyBackground[0].Points;
    Drag(MyMovieImage[0], {50, 38}, {0, 60});
    ASSERT_NE(ButtonPlaces(), PlacesAt(points, 3));
    // The same file may be added twice; it becomes a fourth clip of its own.
    AddVob(files[1]);
    ASSERT_EQ(MyMovieImage.Count(), 4);
    EXPECT_EQ(ButtonPlaces(), PlacesAt(points, 4));
    // Moved once more, so that the removal below has something to put back.
    Drag(MyMovieImage[0], {50, 38}, {0, 60});
    // DeleteVOBClick removes the selected clip, so each removal here first selects its clip
    // through ClipButtonClick.
    form->ClipButtonClick(MyMovieImage[3]);
    form->suiImageButton_DeleteVOBClick();
    EXPECT_EQ(ButtonPlaces(), PlacesAt(points, 3));

    form->ClipButtonClick(MyMovieImage[2]);
    form->suiImageButton_DeleteVOBClick();
    EXPECT_EQ(MyMovieImage.Count(), 2);
    EXPECT_EQ(captions(), QStringList({"one", "two"}));
    // Removing the last clip would leave the selection past the end of the list, so it moves to
    // the clip that is now last.
    EXPECT_EQ(::OldMovieImage, MyMovieImage[1]) << "the new last clip";
    EXPECT_EQ(form->CurrentClipIndex, 1);
    form->ClipButtonClick(MyMovieImage[0]);
    form->suiImageButton_DeleteVOBClick();
    EXPECT_EQ(captions(), QStringList({"two"}));
    // Captions go by position: "two" moves up to 0, and the label that stood at 1 has to
    // disappear.
    EXPECT_EQ(form->Canvas().Caption(0)->text(), "two");
    EXPECT_EQ(form->Canvas().Caption(1), nullptr);
    // The clip's own index is renumbered too, so that it agrees with its place in the list.
    EXPECT_EQ(MyMovieImage[0]->ListIndex, 0);
    // No click first: the previous removal has left the remaining clip selected.
    form->suiImageButton_DeleteVOBClick();
    EXPECT_TRUE(MyMovieImage.Empty());
    EXPECT_TRUE(model.Main.Buttons.empty());
    // With no clip left the index is -1, and the usage bar goes back to 0.
    EXPECT_EQ(form->CurrentClipIndex, -1);
    EXPECT_EQ(form->suiProgressBar->value(), 0);

    // After the user's own picture, the files added go along the default row.
    ASSERT_NO_FATAL_FAILURE(LoadOwnBitmap(*form, QSize(720, 576), Qt::darkGreen));
    AddVob(files[0]);
    AddVob(files[1]);
    // The lefts are 20 and 20 + 40 = 60. The buttons are 101 wide, so neighbours in this row
    // overlap.
    EXPECT_EQ(ButtonPlaces(), (std::vector<QRect>{{20, 216, 101, 76}, {60, 216, 101, 76}}));
  });

  // Leaving while a file is probed leaves no empty slot behind.
  WhileShown([&] {
    // Calls the handler directly instead of AddVob and then lets the steps end, so the window
    // closes while the probe is still at work.
    prompter->fileAnswers.push_back({files[2]});
    form->suiImageButton_AddVOBClick();
    ASSERT_FALSE(form->suiImageButton_AddVOB->isEnabled()) << "the probe runs";
  });
  // The two clips of the steps before are still there, and the third file has left neither an
  // entry nor a null one.
  EXPECT_EQ(MyMovieImage.Count(), 2);
  for (int i = 0; i < MyMovieImage.Count(); ++i) EXPECT_NE(MyMovieImage[i], nullptr);
  EXPECT_TRUE(form->suiImageButton_AddVOB->isEnabled()) << "the probe is given up";
  EXPECT_EQ(model.Main.Buttons.size(), 2u);
}

TEST_F(MenuDesigner, AVobWithoutAPictureKeepsWhatTheProbeGaveIt) {
  // DVD sound without video. A short file ends its snapshot search on a
  // file that cannot be read and takes the default pictures; a long one
  // tries all the search's steps and comes without a picture, and no
  // picture stands in for it then, as for a clip of the clip list.
  const QImage defaultFrame = LoadBitmapFile(ProgramFolderPath() + "BMP/VideoP.bmp");
  // An empty default picture would make both cases expect the same, and the short one would prove
  // nothing.
  ASSERT_FALSE(defaultFrame.isNull());
  const struct Case {
    int seconds;
    QImage frame;
  } cases[] = {{5, defaultFrame}, {50, QImage()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    const std::string file = media / ("sound" + std::to_string(c.seconds) + ".vob");
    ASSERT_TRUE(
        testsupport::RunFfmpeg({"-f", "lavfi", "-i", "sine=duration=" + std::to_string(c.seconds),
                                "-c:a", "ac3", "-ar", "48000", "-f", "dvd", file}));
    // Starting VOB mode again drops the clip of the previous case, so the count below is 1 in each
    // round.
    ASSERT_TRUE(form->InitMenu(false));
    WhileShown([&] {
      ASSERT_NO_FATAL_FAILURE(AddVob(QString::fromStdString(file)));
      ASSERT_EQ(MyMovieImage.Count(), 1);
      ASSERT_EQ(form->Model().Main.Buttons.size(), 1u);
      // The clip and the model's button must agree, also when what they share is an empty picture.
      EXPECT_EQ(MyMovieImage[0]->Frame, c.frame);
      EXPECT_EQ(form->Model().Main.Buttons[0].Frame, c.frame);
    });
  }
}

TEST_F(MenuDesigner, VobButtonsGoToTheBackgroundsPointsOrTheDefaultRow) {
  QStringList files;
  for (const char* name : {"one.vob", "two.vob"}) {
    ASSERT_TRUE(menutest::MakeDvdVideo(media / name, 1, true));
    files << QString::fromStdString(media / name);
  }
  // The three situations differ in where the layout comes from: the entry's points for Gallery,
  // the default row for the other two.
  enum class Background { Gallery, OwnPicture, NoList };
  const struct Case {
    const char* what;
    Background background;
  } cases[] = {{"a gallery background", Background::Gallery},
               {"the user's own picture", Background::OwnPicture},
               // Last: the list is gone for the designers made after it.
               {"an unreadable Background.ini", Background::NoList}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.background == Background::NoList) {
      const QString list = ProgramFolderPath() + "Background.ini";
      // The file is replaced by a folder of the same name, so something exists at the path but
      // cannot be read as a list.
      ASSERT_TRUE(QFile::remove(list));
      ASSERT_TRUE(QDir().mkdir(list)) << "a folder where the list should be";
    }
    // A new designer for each case, since the gallery is read on construction.
    TKR_Video_DVD_Setup_DVD_Menu_Form designer;
    const MenuModel& model = designer.Model();
    ASSERT_TRUE(designer.InitMenu(false));
    if (c.background == Background::OwnPicture) {
      ASSERT_NO_FATAL_FAILURE(LoadOwnBitmap(designer, QSize(720, 576), Qt::darkGreen));
    }
    EXPECT_EQ(designer.BackgroundCount, c.background == Background::NoList ? -1 : 7);
    // Without a list the index is still 0, the same as with a gallery, so the index alone does not
    // tell whether there are points to use.
    EXPECT_EQ(model.Main.BackgroundIndex, c.background == Background::OwnPicture ? -1 : 0);
    // On the first entry's points, else along the row at top 216, 40 apart
    // from left 20.
    const auto laidOut = [&](size_t count) {
      // Only the gallery case has points to follow. In the other two the second button stands at
      // 20 + 40 * 1 = 60, top 216.
      if (c.background == Background::Gallery)
        return PlacesAt(model.Gallery().MyBackground[0].Points, count);
      std::vector<QRect> row;
      for (size_t i = 0; i < count; ++i)
        row.emplace_back(20 + 40 * static_cast<int>(i), 216, 101, 76);
      return row;
    };
    // The designer is not run as a window here; Shown is set while files are added and cleared
    // before the clips go.
    designer.Shown = true;
    ASSERT_NO_FATAL_FAILURE(AddVobTo(designer, files[0]));
    EXPECT_EQ(ButtonPlacesOf(designer), laidOut(1));
    Drag(MyMovieImage[0], {50, 38}, {0, 60});
    // The drag has to leave the layout first, or the return to it after the next file would prove
    // nothing.
    ASSERT_NE(ButtonPlacesOf(designer), laidOut(1));
    ASSERT_NO_FATAL_FAILURE(AddVobTo(designer, files[1]));
    EXPECT_EQ(ButtonPlacesOf(designer), laidOut(2)) << "the button moved goes back too";
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(MyMovieImage[i]->geometry(), ButtonPlacesOf(designer)[static_cast<size_t>(i)]);
    // The second button is moved and the first clip removed: the one left must take the first
    // place, not keep its own or the dragged one.
    Drag(MyMovieImage[1], {50, 38}, {0, 60});
    designer.ClipButtonClick(MyMovieImage[0]);
    designer.suiImageButton_DeleteVOBClick();
    EXPECT_EQ(ButtonPlacesOf(designer), laidOut(1)) << "the one left, laid out again";
    EXPECT_EQ(MyMovieImage[0]->geometry(), ButtonPlacesOf(designer)[0]);
    designer.Shown = false;
    // The clips are children of this designer's canvas: they go before it.
    MyMovieImage.Clear();
    ::OldMovieImage = nullptr;
  }
}

TEST_F(MenuDesigner, ChapterPagesWithGrabbedFramesAndHandSetChapters) {
  const QString fileA = MakeMedia("a.avi", 7);
  const QString fileB = MakeMedia("b.avi", 5);
  ASSERT_TRUE(form->InitMenu(false));
  AddClip("a.avi", 7, fileA);
  AddClip("b.avi", 5, fileB);
  ASSERT_TRUE(form->InitMenu(true));
  form->ChapterInterval = 2;
  const MenuModel& model = form->Model();
  const MenuCanvasView& canvas = form->Canvas();
  const int result = WhileShown([&] {
    // Called directly instead of waiting for the timer; it makes the chapter pages and grabs their
    // frames before it returns.
    form->TimerTimer();
    ASSERT_EQ(MyDVDChapter.size(), 2u);
    // Seven seconds hold three whole intervals of 2 and five seconds hold two. A start at 6, or at
    // 4 in the second clip, would leave a chapter of only one second and is not made.
    EXPECT_EQ(MyDVDChapter[0].Times, (std::vector<double>{0, 2, 4}));
    EXPECT_EQ(MyDVDChapter[1].Times, (std::vector<double>{0, 2}));
    EXPECT_EQ(form->suiProgressBar1->value(), 100) << "every chapter's frame";
    EXPECT_TRUE(form->Panel_Progress->isHidden());
    EXPECT_TRUE(form->suiImageButton_NextChapter->isEnabled());
    for (const DVDChapter& page : MyDVDChapter)
      for (size_t j = 0; j < page.Places.size(); ++j) {
        // Every page starts on the grid, so later checks can tell a place set by hand from the
        // first layout.
        EXPECT_EQ(page.Places[j], QRect(ChapterGridPlace(static_cast<int>(j)), kChapterButtonSize));
        EXPECT_EQ(page.Bitmaps[j].size(), QSize(320, 240)) << "a frame of the clip";
      }
    // Equal pictures would mean that each chapter got the same frame instead of the one at its own
    // time.
    EXPECT_NE(MyDVDChapter[0].Bitmaps[0], MyDVDChapter[0].Bitmaps[2]) << "frames from 0 s and 4 s";
    EXPECT_EQ(canvas.ChapterButton(0), nullptr) << "the main page is shown";

    // The pages of the selected clip.
    form->ClipButtonClick(MyMovieImage[0]);
    // The page opened belongs to the clip selected just before, so clip 0 leads to page 0.
    form->suiImageButton_NextChapterClick();
    EXPECT_EQ(model.CurrentPage, 0);
    for (int j = 0; j < 3; ++j) {
      SCOPED_TRACE(j);
      TKR_Image* button = canvas.ChapterButton(j);
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->parentWidget(), form->suiImagePanel_Preview);
      EXPECT_EQ(button->geometry(), MyDVDChapter[0].Places[static_cast<size_t>(j)]);
      // The grabbed frame stays at 320 by 240 in the page; only the button's picture is fitted to
      // 80 by 60.
      EXPECT_EQ(button->Picture(),
                FitFrame(MyDVDChapter[0].Bitmaps[static_cast<size_t>(j)], 80, 60));
      const QLabel* time = canvas.ChapterTime(j);
      EXPECT_EQ(time->text(), SecondsToTimeText(static_cast<int>(MyDVDChapter[0].Times[j])));
      EXPECT_EQ(time->pos(), MyDVDChapter[0].CaptionPlaces[static_cast<size_t>(j)]);
    }
    EXPECT_EQ(canvas.ChapterButton(3), nullptr);
    // The main page's clip buttons and title leave the canvas by changing their parent, which is
    // how the way back to the main page is checked further down.
    EXPECT_NE(MyMovieImage[0]->parentWidget(), form->suiImagePanel_Preview);
    EXPECT_NE(form->Label_Title->parentWidget(), form->suiImagePanel_Preview);
    const QImage page0 = StretchPlain(MyDVDChapter[0].Background, 468, 352);
    EXPECT_EQ(CanvasPicture(form), page0) << "the page's own picture";

    // A right click opens the page's menu; the first chapter cannot go.
    const QRect thirdPlace = MyDVDChapter[0].Places[2];
    // Place and frame are copied now, because the removal below shifts the third chapter to index
    // 1.
    const QImage thirdFrame = MyDVDChapter[0].Bitmaps[2];
    // A drag of zero length with the right button is a right click. It also picks the chapter that
    // DeleteChapter1Click acts on.
    Drag(canvas.ChapterButton(0), {40, 30}, {0, 0}, 1, Qt::RightButton);
    EXPECT_TRUE(form->PopupMenu->isVisible());
    // An open popup grabs the mouse, so it is hidden before the next event is sent to the canvas.
    form->PopupMenu->hide();
    prompter->messageAnswers = {mrYes};
    prompter->messages.clear();
    form->DeleteChapter1Click();
    // Only the last text is compared, so a question asked before it does not matter here.
    EXPECT_EQ(prompter->Texts().back(), "Can not delete the first chapter!");
    Drag(canvas.ChapterButton(1), {40, 30}, {0, 0}, 1, Qt::RightButton);
    form->PopupMenu->hide();
    prompter->messageAnswers = {mrYes};
    form->DeleteChapter1Click();
    // Chapter 1, at 2 seconds, goes. The one at 4 seconds moves to index 1, and its place, frame
    // and button have to move with it.
    EXPECT_EQ(MyDVDChapter[0].Times, (std::vector<double>{0, 4}));
    EXPECT_EQ(MyDVDChapter[0].Places[1], thirdPlace) << "the others keep their places";
    EXPECT_EQ(MyDVDChapter[0].Bitmaps[1], thirdFrame);
    EXPECT_EQ(canvas.ChapterButton(1)->geometry(), thirdPlace);
    EXPECT_EQ(canvas.ChapterButton(2), nullptr);

    // A chapter button dragged off the canvas comes back inside it.
    Drag(canvas.ChapterButton(1), {40, 30}, {500, 0});
    // QRect::right() is the last column inside, hence the 1 added before the comparison with the
    // canvas edge.
    EXPECT_EQ(MyDVDChapter[0].Places[1].right() + 1, kCanvasRightEdge);
    EXPECT_EQ(canvas.ChapterButton(1)->geometry(), MyDVDChapter[0].Places[1]);

    // Chapters by hand replace the page, on the page's first picture again,
    // which the canvas then shows instead of the one chosen before.
    ClickThumb(form->BackgroundThumb[3]);
    // On a chapter page a thumbnail changes the picture of that page. The check makes sure it
    // differs from picture 1, which is expected back below.
    ASSERT_EQ(MyDVDChapter[0].Background, model.Gallery().Picture(3));
    // The editor opens on the page's present times, 0 and 4. Inserting 3 and 5 therefore gives
    // four chapters in order, not two new ones.
    script.Expect("KR_Video_DVD_Setup_Chapter_Form", [](TForm* dialog) {
      auto* editor = KR_Video_DVD_Setup_Chapter_Form;
      editor->suiSpinEdit_Sec->setValue(3);
      editor->suiButton_InsertClick();
      editor->suiSpinEdit_Sec->setValue(5);
      editor->suiButton_InsertClick();
      dialog->SetModalResult(mrOk);
    });
    form->CreateChpaterbyManual1Click();
    EXPECT_EQ(MyDVDChapter[0].Times, (std::vector<double>{0, 3, 4, 5}));
    EXPECT_EQ(MyDVDChapter[0].Places.size(), 4u);
    // The page had two buttons before, so the third and fourth are made anew and must be placed on
    // the visible canvas.
    ASSERT_NE(canvas.ChapterButton(3), nullptr);
    EXPECT_EQ(canvas.ChapterButton(3)->parentWidget(), form->suiImagePanel_Preview);
    EXPECT_EQ(form->suiProgressBar1->value(), 100);
    EXPECT_EQ(MyDVDChapter[0].Background, model.Gallery().Picture(1));
    EXPECT_EQ(CanvasPicture(form), StretchPlain(MyDVDChapter[0].Background, 468, 352));
    form->suiImageButton_Exit->click();
  });
  EXPECT_EQ(result, kMenuResultExit) << "Exit on a chapter page";
  // The window was left on a chapter page. Entering again must return to the main page, put title
  // and clips back on the canvas and drop the pages.
  ASSERT_TRUE(form->InitMenu(true));
  EXPECT_EQ(model.CurrentPage, -1);
  EXPECT_EQ(form->Label_Title->parentWidget(), form->suiImagePanel_Preview);
  EXPECT_EQ(MyMovieImage[0]->parentWidget(), form->suiImagePanel_Preview);
  EXPECT_EQ(canvas.ChapterButton(0), nullptr);
  EXPECT_TRUE(MyDVDChapter.empty());
}

TEST_F(MenuDesigner, AClipThatCannotBeSoughtHasOneChapterAndNoHandSetOnes) {
  const QString file = MakeMedia("a.avi", 3);
  ASSERT_TRUE(form->InitMenu(false));
  // The file itself could be sought; only the flag says otherwise, so the result depends on the
  // flag.
  AddClip("a.avi", 3, file)->Seekable = false;
  ASSERT_TRUE(form->InitMenu(true));
  form->ChapterInterval = 1;
  WhileShown([&] {
    form->TimerTimer();
    ASSERT_EQ(MyDVDChapter.size(), 1u);
    // An interval of 1 would give a three-second clip several chapters, but a clip that cannot be
    // sought has only its start.
    EXPECT_EQ(MyDVDChapter[0].Times, std::vector<double>{0});
    form->ClipButtonClick(MyMovieImage[0]);
    form->suiImageButton_NextChapterClick();
    // No dialog is scripted, because the refusal has to come before the chapter editor opens.
    form->CreateChpaterbyManual1Click();
    EXPECT_EQ(
        prompter->Texts(),
        std::vector<QString>{"Can not create DVD chapter because this clip can't support seek!"});
  });
}

TEST_F(MenuDesigner, NextWritesTheMenuFilesAndOpensTheNextWindow) {
  // The project's clips with chapter pages: the disc builder follows.
  ASSERT_TRUE(form->InitMenu(false));
  AddClip("a.avi", 1300);
  AddClip("b.avi", 700);
  ASSERT_TRUE(form->InitMenu(true));
  // With 600 seconds a chapter, 1300 gives two chapters and 700 gives one; the button counts below
  // follow from that.
  form->ChapterInterval = 600;
  // The builder finds the files in RES while it is open; it empties RES when
  // it closes.
  const auto expectMenuFiles = [&] {
    for (const char* name :
         {"backbitmap_P.bmp", "backbitmap_N.bmp", "highlight_N.png", "highlight_P.png",
          "select_N.png", "select_P.png", "Menu_P.xml", "Menu_N.xml", "Chapter_0_backbitmap.bmp",
          "Chapter_1_backbitmap.bmp", "Chapter_1_highlight_N.png", "Chapter_1_select_P.png",
          "Chapter_0_P.xml", "Chapter_0_N.xml", "Chapter_1_P.xml", "Chapter_1_N.xml"})
      EXPECT_TRUE(QFile::exists(Res(name))) << name;
    // One line for each button, the back button included. The P and N files describe the same menu
    // for the two television systems.
    EXPECT_EQ(ButtonLines(Res("Menu_P.xml")), 3) << "back and two clips";
    EXPECT_EQ(ButtonLines(Res("Chapter_0_N.xml")), 3) << "back and two chapters";
    EXPECT_EQ(ButtonLines(Res("Chapter_1_P.xml")), 2) << "back and one chapter";
    // The N picture is scaled to 480 lines for the main menu, while a chapter page has a single
    // background at 576 lines.
    EXPECT_EQ(LoadBitmapFile(Res("backbitmap_N.bmp")).size(), QSize(720, 480));
    EXPECT_EQ(LoadBitmapFile(Res("Chapter_1_backbitmap.bmp")).size(), QSize(720, 576));
  };
  WhileShown([&] {
    form->TimerTimer();  // the files cannot be played: the pictures stay the default ones
    // Frames that could not be grabbed are not counted, so the bar ends short of 100, yet the
    // pages exist and Next can go on.
    EXPECT_LT(form->suiProgressBar1->value(), 100);
    form->suiComboBox_Language->setCurrentIndex(0);
    // The files are checked while the builder is open, since closing it empties the folder.
    script.Expect("KR_Video_DVD_Disc_Builder_Form", [&](TForm* builder) {
      expectMenuFiles();
      builder->Close();
    });
    form->suiImageButton_Next->click();
  });
  // The language chosen in the designer's list is handed to the builder.
  EXPECT_EQ(KR_Video_DVD_Disc_Builder_Form->MenuLanguage, 0);
  EXPECT_TRUE(form->Model().HasBackButton);
  EXPECT_FALSE(QFile::exists(Res("Menu_P.xml")));

  // VOB files: the convert window follows in its VOB-input mode, with the
  // main menu alone and no back button.
  ClearFolder(ResFolder(), false);
  QStringList files;
  for (const char* name : {"one.vob", "two.vob"}) {
    ASSERT_TRUE(menutest::MakeDvdVideo(media / name, 1, true));
    files << QString::fromStdString(media / name);
  }
  ASSERT_TRUE(form->InitMenu(false));
  auto* convert = KR_Video_DVD_Convert_Process_Form;
  // Set to the opposite first, so the check after the steps shows that Next turned it on.
  convert->VobInput = false;
  WhileShown([&] {
    for (const QString& file : files) AddVob(file);
    // The convert window is modal as well, so its closing is scripted before Next is clicked.
    script.Expect("KR_Video_DVD_Convert_Process_Form", [](TForm* window) { window->Close(); });
    form->suiImageButton_Next->click();
  });
  EXPECT_TRUE(convert->VobInput);
  EXPECT_TRUE(convert->AddMenu);
  EXPECT_TRUE(convert->Label16->isHidden());
  EXPECT_FALSE(form->Model().HasBackButton);
  // Two clips and no back button; the first half's main menu counted three.
  EXPECT_EQ(ButtonLines(Res("Menu_N.xml")), 2);
  // Plain VOB files get no chapter pages, so no page file may appear either.
  EXPECT_FALSE(QFile::exists(Res("Chapter_0_P.xml")));
}

TEST_F(MenuDesigner, NextStaysWhenTheMenuCannotBeWrittenWhole) {
  ASSERT_NO_FATAL_FAILURE(OpenWithTwoClips(*form));
  // An earlier run left its menu in RES, and a folder stands where this
  // menu's select picture goes.
  ASSERT_TRUE(ForceDirectories(ResFolder().toStdString()));
  // Old files under the same names as the new ones: left in place, they could pass for part of the
  // new menu.
  for (const char* name : {"Menu_P.xml", "Menu_N.xml", "backbitmap_P.bmp", "Chapter_0_P.xml"})
    ASSERT_TRUE(testsupport::WriteFile(Res(name).toStdString(), "of an earlier run\r\n"));
  // A folder under the picture's name makes writing that one file fail while the others could be
  // written.
  ASSERT_TRUE(QDir().mkpath(Res("select_N.png")));
  // The names of the main menu's files without select_N.png, whose name the folder holds during
  // the first attempt.
  const QStringList menuFiles = {"backbitmap_P.bmp", "backbitmap_N.bmp", "highlight_N.png",
                                 "highlight_P.png",  "select_P.png",     "Menu_P.xml",
                                 "Menu_N.xml"};
  WhileShown([&] {
    prompter->messages.clear();
    form->suiImageButton_Next->click();  // the builder does not open
    // The message names the path that could not be written, so the user can find what is in the
    // way.
    EXPECT_EQ(prompter->Texts(),
              std::vector<QString>{"Can not write the menu files:\n" + Res("select_N.png")});
    EXPECT_TRUE(form->isVisible()) << "the designer stays";
    // After the failure neither the old files nor those already written for the new menu remain; a
    // mix of two menus must not reach the builder.
    for (const QString& name : menuFiles)
      EXPECT_FALSE(QFile::exists(Res(name))) << name.toStdString() << ": of neither menu";

    // With the way clear, Next writes the menu and the builder finds it.
    ASSERT_TRUE(QDir(Res("select_N.png")).removeRecursively());
    // Scripted only for this second attempt, since in the first one no builder may open.
    script.Expect("KR_Video_DVD_Disc_Builder_Form", [&](TForm* builder) {
      for (const QString& name : menuFiles)
        EXPECT_TRUE(QFile::exists(Res(name))) << name.toStdString();
      EXPECT_EQ(ButtonLines(Res("Menu_P.xml")), 2) << "this menu's two clips";
      builder->Close();
    });
    form->suiImageButton_Next->click();
  });

  // Without a RES folder that can be made, nothing is written and Next stays.
  std::filesystem::remove_all(ResFolder().toStdString());
  // The path ends in a separator; without it, a plain file can take the folder's name, and the
  // folder cannot be made.
  ASSERT_TRUE(testsupport::WriteFile(ResFolder().chopped(1).toStdString(), "in the way"));
  WhileShown([&] {
    prompter->messages.clear();
    form->suiImageButton_Next->click();
    // Here the message names the folder itself, because the attempt ends before any single file is
    // reached.
    EXPECT_EQ(prompter->Texts(),
              std::vector<QString>{"Can not write the menu files:\n" + ResFolder()});
  });
}

}  // namespace
