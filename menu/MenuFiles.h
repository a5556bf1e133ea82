// The menu files the designer leaves in "RES/" for the pipeline: each
// page's background picture (the main menu's for PAL and NTSC, a chapter
// page's at PAL size only), its highlight and select subpicture images and
// its two subpicture descriptions (spumux XML, PAL and NTSC).
//
// A page is designed on the 468 x 352 canvas; every place written is scaled
// from it (x * 720 / 468, y * 576 / 352 or y * 480 / 352, truncated).
// One button list makes the images and the descriptions of a page: the
// back button first when the page has one, then the page's buttons in
// order, so that the pictures, the descriptions and the authoring
// description always agree on the buttons.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>
#include <functional>
#include <vector>

#include "core/DiscFiles.h"
#include "menu/MenuModel.h"

inline constexpr int kPalLines = 576;
inline constexpr int kNtscLines = 480;
inline constexpr int kMenuPictureWidth = 720;

// The subpictures' colours.
inline constexpr QRgb kSubpictureTransparent = 0xFF010101;
inline constexpr QRgb kHighlightColour = 0xFF0000FF;
inline constexpr QRgb kSelectColour = 0xFFFFFBF0;
inline constexpr QRgb kSubpictureBorder = 0xFF000000;

int ScaleX(int x);
int ScaleY(int y, int lines);
// A canvas rectangle scaled (left, top, right and bottom edges each).
QRect ScaleRect(const QRect& canvas, int lines);

// The 720 x 576 picture of the main page: its background stretched over
// it, the title and each button's caption in their fonts and colours at
// their scaled places, scaled with the canvas; each button's frame fitted
// into the button at its scaled place and size (left', top', width',
// height'); and the back button 5 pixels from the left and bottom edges
// when the model's HasBackButton is set.
QImage MainMenuPicture(const MenuModel& model);
// The same for a chapter page: each chapter's picture (RenderChapterThumb
// at the scaled size), its start 5 pixels below it in the picture's
// default font, black ("00:00:00" for the first, where the title starts).
QImage ChapterMenuPicture(const MenuModel& model, int page);

// The two passes of a page's subpictures: the button frames' colour and
// the width of the black border around the picture.
struct SubpicturePass {
  const char* Name;
  QRgb Colour;
  int Border;
};
inline constexpr SubpicturePass kHighlightPass{"highlight", kHighlightColour, 1};
inline constexpr SubpicturePass kSelectPass{"select", kSelectColour, 3};

// The page's subpicture image for one pass at canvas size: the transparent
// colour inside the black border, a 5-pixel frame in the pass colour
// around each button (3 pixels outside it, 2 inside) with its inside
// transparent, and the back button's shape in the pass colour.
QImage DrawSubpicture(const std::vector<QRect>& buttons, const QImage* backShape,
                      const SubpicturePass& pass);

// The description text of a page: the lines of the spumux XML, each ended
// by CR LF; resFolder ends in "/" and is written escaped. Each button's
// area is its canvas rectangle scaled, edge by edge (x0 = left', y0 =
// top', x1 = right', y1 = bottom'); the back button's first when there is
// one.
QByteArray SubpictureDescription(const QString& resFolder, const SubpictureNames& names, bool pal,
                                 const std::vector<QRect>& buttons, const QRect* backButton);

// Writes the menu of a model into a folder ("RES/", ending in "/"), one
// step per kind of file, called in this order: WriteMenuBackground (the
// main page's pictures "backbitmap_P.bmp", then "backbitmap_N.bmp"
// stretched to 720 x 480; it decides the model's HasBackButton: set when
// there are chapter pages and the back button's picture is there),
// WriteMenuSubpictures (its four subpicture images "highlight_N",
// "highlight_P", "select_N", "select_P" and its two descriptions
// "Menu_P.xml", "Menu_N.xml"), and with chapter pages
// WriteChapterBackgrounds (each page's "Chapter_" n "_backbitmap.bmp", PAL
// only; it clears HasBackButton when the back button's picture is not
// there) and WriteChapterSubpictures (each page's four images and two
// descriptions). The subpicture steps mark the back button when
// HasBackButton is set and its shape is there, and set BackButtonRect.
//
// Each step makes the folder when it is missing, and returns false,
// writing nothing, when it cannot; it returns false too when a file
// cannot be written, and stops there. Each file goes under a temporary
// name and is renamed into place once whole.
class MenuFileWriter {
 public:
  MenuFileWriter(QString resFolder, MenuModel& model);

  bool WriteMenuBackground();
  bool WriteMenuSubpictures();
  bool WriteChapterBackgrounds();
  bool WriteChapterSubpictures();

  // The file that could not be written, or the folder when it could not be
  // made; empty while every step went well.
  const QString& Failed() const { return failed_; }
  // Removes every file of this menu's names, written by these steps or
  // left by an earlier menu.
  void Discard() const;

 private:
  bool MakeFolder();
  bool Write(const QString& path, const std::function<bool(const QString&)>& write);
  bool WriteSubpictures(const SubpictureNames& names, const std::vector<QRect>& buttons);

  QString res_;
  MenuModel& model_;
  QString failed_;
};

// The menu written whole or not at all, as Next leaves it for the pipeline:
// the four steps in order (the chapter pages' two only when there are
// chapter pages), up to the first that fails. So that the pipeline never
// takes a file of an earlier menu, or a part of one, for this menu's, every
// file of the menu's names is removed then. False then, with the file that
// failed (or the folder, when it cannot be made) in failed.
bool WriteMenuFiles(const QString& resFolder, MenuModel& model, QString* failed = nullptr);
