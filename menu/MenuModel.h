// The menu the designer edits, as plain data with the edits made to it: the
// main page (its background, the title, one button per clip with its
// caption) and the chapter pages (one per clip, in the project's
// MyDVDChapter). The designer window shows the model and turns the user's
// clicks into its operations; the menu file writers read it. No widget is
// read or shown here. Places are pixels of the 468 x 352 canvas.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <optional>
#include <vector>

#include "core/KR_MovieImage.h"
#include "menu/BackgroundIni.h"
#include "menu/MenuCanvasRules.h"
#include "platform/vcl/Font.h"

// The back button's two pictures: as drawn on the 720 x 576 backgrounds,
// and at canvas size, whose shape marks it in the subpictures. Pixels of
// the colour of pixel (0, 0) are not drawn.
struct BackButtonArt {
  QImage OnBackground;
  QImage Shape;
};
// "BackPic.bmp" and "BackPng.bmp" of the folder; a picture that cannot be
// loaded is replaced by a plain drawn arrow (10 pixels high on the canvas,
// its scaled size on the backgrounds), so that the back button exists
// whenever a page needs one.
BackButtonArt LoadBackButtonArt(const QString& bmpFolder);

// The gallery of backgrounds: the entries of "Background.ini" in the
// file's order, each with its thumbnail; the pictures are read again from
// the folder when an entry is applied. An entry whose picture cannot be
// read keeps its place with an empty thumbnail.
struct MenuGallery {
  QString Folder;      // "Background/" beside the program, ending in "/"
  int Announced = -1;  // the count the list gives; -1 when it cannot be read
  std::vector<BackgroundProperty> MyBackground;  // the entries, in the file's order
  std::vector<QImage> Thumbs;  // 101 x 76, same index; null when the picture cannot be read
  QStringList Log;             // one line per entry cut short or without a picture

  // True when at least one entry's picture could be read.
  bool AnyPicture() const;

  // The entry's picture at its own size; null when it cannot be decoded or
  // the index names no entry.
  QImage Picture(int index) const;
};
// Reads "Background.ini" and the pictures of "Background/" in the program
// folder (ending in "/").
MenuGallery LoadMenuGallery(const QString& programFolder);

// A picture the user picks as a background: a Windows bitmap when the name
// ends in ".bmp" in any letter case, else a JPEG; null when it cannot be read.
QImage LoadMenuPicture(const QString& path);

// The size a one-line text takes in the font, as a label shows it.
QSize TextSize(const QString& text, const TFont& font);

struct MenuTitle {
  QString Text;
  TFont Font;
  QRect Place;
};

// A clip's button on the main page, and the caption under it.
struct MenuButton {
  QRect Place;
  QString Caption;
  TFont CaptionFont;
  QRect CaptionPlace;  // the caption's place and size
  QImage Frame;        // the clip's picture, fitted into the button when drawn
};

struct MainMenuPage {
  QImage MenuBackground;    // at its own size
  int BackgroundIndex = 0;  // the gallery entry shown; -1 for the user's own picture
  // The user's own picture as its file name is shown under the canvas;
  // a gallery entry chosen for any page clears it.
  QString PicturePath;
  MenuTitle Title;
  std::vector<MenuButton> Buttons;  // one per clip, in disc order
};

// What a press on the canvas took hold of.
enum class CanvasItemKind { Title, Button, Chapter };
struct CanvasItem {
  CanvasItemKind Kind = CanvasItemKind::Title;
  int Index = 0;  // the clip's button, or the chapter on the page shown
  bool operator==(const CanvasItem&) const = default;
};

// A press that has not been released: the edge taken (None moves the item).
struct CanvasDrag {
  CanvasItem Item;
  DragEdge Edge = DragEdge::None;
};

enum class ChapterDeletion { Deleted, FirstChapter, LastChapter };

inline const QString kDefaultTitle = "My Title";
TFont DefaultTitleFont();
TFont DefaultCaptionFont();

class MenuModel {
 public:
  // chapters: the chapter pages, kept there for the pipeline (the project's
  // MyDVDChapter); chapterFrame: the picture of a chapter whose frame has
  // not been taken yet.
  MenuModel(std::vector<DVDChapter>& chapters, MenuGallery gallery, BackButtonArt back,
            QImage chapterFrame);

  MainMenuPage Main;
  std::vector<DVDChapter>& Chapters;
  // The page on the canvas: -1 the main page, else the clip whose chapter
  // page it is.
  int CurrentPage = -1;

  // The menus carry a back button: decided when the main menu's picture is
  // written (there are chapter pages and the back button's picture is
  // there), read by the subpicture writers.
  bool HasBackButton = false;
  // The back button's place on the canvas, as the subpictures last marked it.
  QRect BackButtonRect;

  const MenuGallery& Gallery() const { return gallery_; }
  const BackButtonArt& Back() const { return back_; }
  // The height of the strip along the bottom of the canvas that buttons and
  // the title stay out of.
  int BackPngHeight() const { return back_.Shape.height(); }

  // A new menu: the title's text back to "My Title" (its place and font
  // kept) and, with a gallery, its first entry on the main page.
  void StartMainPage();

  // --- the background ---------------------------------------------------------
  // The gallery entry on the main page; null for the user's own picture and
  // for an index that names no entry.
  const BackgroundProperty* ShownEntry() const;
  // Puts gallery entry index on the main page; false (nothing changed) when
  // its picture cannot be decoded.
  bool ApplyBackground(int index);
  // A gallery entry chosen for the page shown: on the main page it is
  // applied and the buttons go to its points (unless it is already
  // applied); a chapter page takes its picture.
  void ChooseBackground(int index);
  // The user's own picture for the page shown.
  void UsePicture(const QImage& picture, const QString& path);
  // The picture of the page shown.
  QImage ShownBackground() const;

  // --- the title ----------------------------------------------------------------
  // The text and font from the title dialog: one font size per character
  // across, and at least the height of the font.
  void SetTitle(const QString& text, const TFont& font);
  // One font size per character across, the height kept.
  void FitTitleWidth();

  // --- the buttons --------------------------------------------------------------
  void ClearButtons() {
    drag_.reset();
    Main.Buttons.clear();
  }
  void AddButton(const QString& caption, const QImage& frame);
  void RemoveButton(int index);
  void SetCaption(int index, const QString& text, const TFont& font);
  void SetButtonFrame(int index, const QImage& frame);
  // The buttons on the points (X left, Y top), sizes kept; see PlaceOnPoints.
  void PlaceButtons(const std::vector<QPoint>& points);
  // The places the buttons had before they were made again: button i takes
  // place i, a button without one its cell of the default grid.
  void KeepPlaces(const std::vector<QRect>& places);

  // --- drags on the page shown ---------------------------------------------------
  // A press at a point inside the item: a press in the band along a
  // button's edge resizes it from that edge, elsewhere it moves it; the
  // title always moves. Nothing for an item the page shown does not hold.
  void StartDrag(CanvasItem item, QPoint inside);
  // The pointer, now at inside (a point of the item), moved by delta: the
  // item follows without limits while it moves (a button's caption with
  // it), or while it is resized the edge on the pointer's side of its
  // middle follows, within the size limits.
  void DragBy(QPoint delta, QPoint inside);
  // The release over the item. The title, and a dragged button or chapter,
  // are kept inside the canvas; a button's or chapter's caption is placed
  // under it. Returns the item that was settled.
  std::optional<CanvasItem> Drop(CanvasItem released);
  const std::optional<CanvasDrag>& Drag() const { return drag_; }
  bool Dragging(CanvasItem item) const { return drag_ && drag_->Item == item; }
  bool Holds(CanvasItem item) const;
  // The item's place; the item must be one the page shown holds.
  QRect PlaceOf(CanvasItem item) const;

  // --- chapter pages ------------------------------------------------------------------
  // One page per clip: pages are added empty, or removed from the end.
  void SetPageCount(int count);
  // Shows the page (-1 the main page); false for a page that does not exist.
  bool ShowPage(int page);
  // Empties the page (a blank background, no chapters); the main page is
  // then the page shown.
  void ClearChapterPage(int page);
  // Empties every page and removes them.
  void RemoveChapterPages();
  // A page with a chapter at each start, on the grid of four columns, each
  // showing the first picture, on the chapter pages' gallery picture.
  void BuildChapterPage(int page, const std::vector<double>& times);
  // The page emptied and built again with these starts; it is the page shown.
  void ReplaceChapters(int page, const std::vector<double>& times);
  void SetChapterFrame(int page, int chapter, const QImage& frame);
  // The picture of a chapter's button at the size (the button's own on the
  // canvas, its scaled one on the menu picture): the chapter's frame
  // centred on black with its shape kept.
  QImage RenderChapterThumb(int page, int chapter, QSize size) const;
  void SetChapterTime(int page, int chapter, double start);
  // Deletes a chapter of the page shown, the others keeping their places;
  // the first chapter, and the last one left, are refused.
  ChapterDeletion DeleteChapter(int chapter);
  // A new chapter page's picture: gallery entry 1 when there are more than
  // two, else entry 0; black without a gallery.
  QImage ChapterPageBackground() const;

 private:
  std::vector<QSize> ButtonSizes() const;
  void SetPlace(CanvasItem item, const QRect& place);
  // The caption of button Index: centred 3 pixels under the button, its
  // size its text's.
  void PlaceButtonCaption(int Index);
  void PlaceChapterCaption(DVDChapter& page, size_t chapter);

  MenuGallery gallery_;
  BackButtonArt back_;
  QImage chapterFrame_;
  std::optional<CanvasDrag> drag_;
};

// The disc usage of the VOB list: a running whole number of seconds (each
// clip's larger length added, then truncated), at half a megabyte a second,
// against a DVD of 4300 MB.
struct VobDiscUsage {
  int Percent = 0;
  bool TooLarge = false;
};
VobDiscUsage VobListUsage(const std::vector<double>& lengths);

// True when the file is DVD video as the DVD folder takes it: an MPEG-2
// program stream in 2048-byte packs, each opening with its pack header (a
// Video CD's MPEG-1 file, whatever its name, is not).
bool IsDvdVideoFile(const QString& path);
