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

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <vector>

#include "core/DiscFiles.h"
#include "platform/vcl/Font.h"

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

// The button area a description gives for a canvas button: scaled, held
// inside the picture, with its top and bottom rounded inward to even lines
// (the subpicture tool shows buttons whole lines of both fields).
QRect SubpictureButton(const QRect& canvas, int lines);

// The back button's two pictures: as drawn on the 720 x 576 backgrounds,
// and at canvas size, whose shape marks it in the subpictures. Pixels of
// the colour of pixel (0, 0) are not drawn.
struct BackButtonArt {
  QImage OnBackground;
  QImage Shape;
};
// "BackPic.bmp" and "BackPng.bmp" of the folder; a picture that cannot be
// loaded is replaced by a plain drawn arrow of the usual size, so that the
// back button exists whenever a page needs one.
BackButtonArt LoadBackButtonArt(const QString& bmpFolder);
// The back button's place on the canvas.
QRect BackButtonRect(const BackButtonArt& art);

// A text drawn on a page picture, unscaled, its top-left at the scaled place.
struct MenuText {
  QString Text;
  TFont Font;
  QPoint Place;  // canvas
};

// One button of a page picture: its frame letterboxed on black at the
// scaled size, and its caption.
struct MenuButtonArt {
  QRect Place;  // canvas
  QImage Frame;
  MenuText Caption;
  // A chapter's time goes 5 pixels below the scaled button, at its left
  // edge, instead of at the caption's own scaled place.
  bool CaptionBelow = false;
};

struct MenuPage {
  QImage Background;  // at its own size; stretched over the picture
  MenuText Title;     // empty text: no title
  std::vector<MenuButtonArt> Buttons;
};

// The 720 x 576 picture of a page; with a back button, it is drawn 5
// pixels from the left and bottom edges.
QImage ComposeMenuPicture(const MenuPage& page, const QImage* backButton);

// The main menu's "backbitmap_P.bmp" (720 x 576) and "backbitmap_N.bmp"
// (the same stretched to 720 x 480). False when a file cannot be written.
bool WriteMenuBackgroundFiles(const QString& resFolder, const QImage& palPicture);
// "Chapter_" n "_backbitmap.bmp", 720 x 576.
bool WriteChapterBackgroundFile(const QString& resFolder, int page, const QImage& palPicture);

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
// by CR LF; resFolder ends in "/" and is written escaped.
QByteArray SubpictureDescription(const QString& resFolder, const SubpictureNames& names, bool pal,
                                 const std::vector<QRect>& buttons, const QRect* backButton);

// Writes a page's four images ("highlight_N", "highlight_P", "select_N",
// "select_P") and its two descriptions ("_P.xml", then "_N.xml"). The back
// button, when given, is the first button of the page. False at the first
// file that cannot be written.
bool WriteSubpictureFiles(const QString& resFolder, const SubpictureNames& names,
                          const std::vector<QRect>& buttons, const BackButtonArt* back);
