// Draws the program's own pictures at build time: window skins, picture
// buttons (normal, hover, pressed and disabled side by side), the splash,
// the glyphs and default pictures in "BMP/", and the menu backgrounds.
//
// Usage: MakePictures <program folder>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <functional>

#include "resources/tools/Backgrounds.h"

namespace {

const QColor kKey(255, 0, 255);  // the transparent colour of skins and glyphs
// kDeep serves for outlines and the pressed state, kMid for the normal state and kLight for the
// hub of the disc buttons.
const QColor kDeep(0x1d, 0x3f, 0x6e);
const QColor kMid(0x3f, 0x7c, 0xc4);
const QColor kLight(0xe9, 0xf0, 0xf8);

// Creates the folder first, since QImage::save does not. The file format follows from the suffix
// of the path, .png or .bmp.
bool Save(const QImage& image, const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  if (!image.save(path)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

QFont Font(int pixels, bool bold = true) {
  QFont font("Liberation Sans");
  // A size in pixels keeps the text the same whatever resolution the platform reports.
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

// A rounded window body on the transparent colour, with a title strip.
QImage WindowSkin(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(kKey);
  // Antialiasing stays off here: blended pixels at the round corners would match neither the body
  // nor kKey and would show as a pink fringe once the key colour is made transparent.
  QPainter p(&image);
  QPainterPath body;
  body.addRoundedRect(QRectF(0, 0, w, h), 14, 14);
  QLinearGradient back(0, 0, 0, h);
  back.setColorAt(0, QColor(0xf3, 0xf7, 0xfc));
  back.setColorAt(1, QColor(0xc9, 0xd8, 0xea));
  p.fillPath(body, back);
  QLinearGradient title(0, 0, 0, 34);
  title.setColorAt(0, kMid);
  title.setColorAt(1, kDeep);
  // Without the clip the title strip would fill the two upper corners, which must keep the key
  // colour.
  p.setClipPath(body);
  p.fillRect(QRect(0, 0, w, 34), title);
  // The outline is centred on the body's edge, so the clip would cut off its outer half.
  p.setClipping(false);
  p.setPen(QPen(kDeep, 2));
  p.drawPath(body);
  return image;
}

// Four pictures side by side: normal, hover, pressed, disabled.
using ButtonPainter = std::function<void(QPainter&, const QRect&, int state)>;

// The state number is also the place in the strip: with a width of 80, the pressed picture (2)
// covers x from 160 to 239. Nothing clips a painter function to its cell, so it must stay inside
// the rectangle it is given or it marks the neighbour. The real alpha channel lets edges be
// smoothed here, unlike in the skins on the key colour.
QImage ButtonStrip(int w, int h, const ButtonPainter& paint) {
  QImage image(w * 4, h, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  for (int state = 0; state < 4; ++state) paint(p, QRect(state * w, 0, w, h), state);
  return image;
}

// States count 0 normal, 1 hover, 2 pressed, 3 disabled; anything else gets the normal colour.
QColor StateColour(int state) {
  switch (state) {
    case 1:
      return QColor(0x5a, 0x98, 0xe0);
    case 2:
      return kDeep;
    case 3:
      return QColor(0xa8, 0xb4, 0xc2);
    default:
      return kMid;
  }
}

// Returns a function that ButtonStrip calls once per state. It captures by copy, since the
// arguments may be gone by the time it runs.
ButtonPainter TextButton(const QString& text, int radius, int pixels) {
  return [=](QPainter& p, const QRect& r, int state) {
    // The gradient follows the cell's own rectangle, so all four states are shaded alike from a
    // lighter top to the plain state colour.
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, StateColour(state).lighter(130));
    g.setColorAt(1, StateColour(state));
    p.setPen(QPen(kDeep, 1));
    p.setBrush(g);
    // Half a pixel inwards puts the one-pixel outline on whole pixels and keeps it within the
    // cell.
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.setPen(state == 3 ? QColor(0xe0, 0xe4, 0xe8) : Qt::white);
    p.setFont(Font(pixels));
    // Long captions, such as those of the task buttons, wrap within a margin of 4 pixels on each
    // side.
    p.drawText(r.adjusted(4, 0, -4, 0), Qt::AlignCenter | Qt::TextWordWrap, text);
  };
}

ButtonPainter DiscButton(const QString& label) {
  return [=](QPainter& p, const QRect& r, int state) {
    // The disc sits 4 pixels above the middle of its cell. In a cell of 100 x 106 the centre is
    // (50, 49) and the radius 50 - 6 = 44.
    const QPointF c = QRectF(r).center() - QPointF(0, 4);
    const double radius = std::min(r.width(), r.height()) / 2.0 - 6;
    QRadialGradient g(c, radius);
    g.setColorAt(0, Qt::white);
    g.setColorAt(0.5, state == 1 ? QColor(0xd8, 0xe8, 0xff) : QColor(0xc8, 0xd2, 0xde));
    // The state shows mostly at the rim, where the gradient ends in the state's colour; disabled
    // takes a darker grey than StateColour gives. Hover also tints the middle.
    g.setColorAt(1, state == 3 ? QColor(0x9a, 0xa2, 0xaa) : StateColour(state));
    p.setPen(QPen(kDeep, 2));
    p.setBrush(g);
    p.drawEllipse(c, radius, radius);
    p.setBrush(kLight);
    p.drawEllipse(c, radius / 5, radius / 5);
    p.setPen(kDeep);
    p.setFont(Font(16));
    // The label starts a quarter radius below the centre, at 60 in a cell 106 high, just under the
    // hub, which ends at 57.8.
    p.drawText(QRectF(r.left(), c.y() + radius / 4, r.width(), 22), Qt::AlignCenter, label);
  };
}

// Draws the symbol as text, so its look and its place in the circle depend on the font, while
// RoundShape draws its figures itself.
ButtonPainter RoundSymbol(const QString& symbol, int pixels) {
  return [=](QPainter& p, const QRect& r, int state) {
    p.setPen(QPen(kDeep, 1));
    p.setBrush(StateColour(state));
    p.drawEllipse(QRectF(r).adjusted(1, 1, -1, -1));
    p.setPen(Qt::white);
    p.setFont(Font(pixels));
    p.drawText(r, Qt::AlignCenter, symbol);
  };
}

// Makes either the empty circle or the dot alone on a transparent ground. Both are centred in the
// same cell, so the dot fits when laid over the circle: in a cell of 20 the circle is 16 across
// and the dot 8.
ButtonPainter Radio(bool marker) {
  return [=](QPainter& p, const QRect& r, int state) {
    const QRectF box = QRectF(r).adjusted(2, 2, -2, -2);
    if (marker) {
      p.setPen(Qt::NoPen);
      // The dot differs only when disabled; the circle below differs only on hover.
      p.setBrush(state == 3 ? QColor(0x9a, 0xa2, 0xaa) : kDeep);
      p.drawEllipse(box.adjusted(4, 4, -4, -4));
      return;
    }
    p.setPen(QPen(kDeep, 1.5));
    p.setBrush(state == 1 ? QColor(0xd8, 0xe8, 0xff) : Qt::white);
    p.drawEllipse(box);
  };
}

// A round button with a white shape drawn by the function into the square
// inside the circle.
using ShapePainter = std::function<void(QPainter&, const QRectF&)>;

ButtonPainter RoundShape(const ShapePainter& shape) {
  return [=](QPainter& p, const QRect& r, int state) {
    p.setPen(QPen(kDeep, 1));
    p.setBrush(StateColour(state));
    p.drawEllipse(QRectF(r).adjusted(1, 1, -1, -1));
    // Taken from the width for all four sides, so the inner area is a square only in a square
    // cell. A cell of 44 gives an inset of 13.2 and a square of 17.6.
    const double inset = r.width() * 0.3;
    const QRectF inner = QRectF(r).adjusted(inset, inset, -inset, -inset);
    // Pen and brush are set before the shape is called, so a shape inherits the state's colour,
    // white or grey. The pen grows with the button, 3 pixels for a cell of 36, and is at least 2.
    // A shape that wants only outlines turns the brush off itself.
    p.setPen(QPen(state == 3 ? QColor(0xe0, 0xe4, 0xe8) : Qt::white,
                  std::max(2.0, r.width() / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(state == 3 ? QColor(0xe0, 0xe4, 0xe8) : Qt::white);
    shape(p, inner);
  };
}

void PlusShape(QPainter& p, const QRectF& r) {
  p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
  p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
}

void MinusShape(QPainter& p, const QRectF& r) {
  p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
}

// Directions are 0 up, 1 down, 2 right and anything else left. Arrow further down numbers its
// directions differently, so the values cannot be exchanged.
void TriangleShape(QPainter& p, const QRectF& r, int direction) {
  QPolygonF shape;
  if (direction == 0)  // up
    shape << QPointF(r.center().x(), r.top()) << r.bottomLeft() << r.bottomRight();
  else if (direction == 1)  // down
    shape << QPointF(r.center().x(), r.bottom()) << r.topLeft() << r.topRight();
  else if (direction == 2)  // right (play)
    shape << QPointF(r.right(), r.center().y()) << r.topLeft() << r.bottomLeft();
  else  // left
    shape << QPointF(r.left(), r.center().y()) << r.topRight() << r.bottomRight();
  p.drawPolygon(shape);
}

// A framed landscape: a picture to put behind the menu.
void PictureShape(QPainter& p, const QRectF& r) {
  // The frame must stay open, as the inherited brush would fill it and hide the hills.
  p.setBrush(Qt::NoBrush);
  p.drawRect(r);
  QPolygonF hills;
  hills << r.bottomLeft() << QPointF(r.left() + r.width() * 0.4, r.top() + r.height() * 0.45)
        << QPointF(r.left() + r.width() * 0.6, r.top() + r.height() * 0.7)
        << QPointF(r.left() + r.width() * 0.75, r.top() + r.height() * 0.55) << r.bottomRight();
  // Takes the colour from the pen, so the hills turn grey with the frame in the disabled state.
  p.setBrush(p.pen().color());
  p.drawPolygon(hills);
}

// The inset makes up for the thick pen, which is centred on the edge and widens the square.
void StopShape(QPainter& p, const QRectF& r) { p.drawRect(r.adjusted(2, 2, -2, -2)); }

// A bracket that marks a begin ([) or an end (]) point, with the mark line.
void BracketShape(QPainter& p, const QRectF& r, bool begin) {
  // The upright stands 30 percent in from the bracket's own side and its two ends reach 35 percent
  // of the width towards the open side. An inner square from 10.8 to 25.2 puts the begin bracket's
  // upright at 15.12 and its tips at 20.16; the end bracket is the mirror image.
  const double x = begin ? r.left() + r.width() * 0.3 : r.right() - r.width() * 0.3;
  const double tip = begin ? x + r.width() * 0.35 : x - r.width() * 0.35;
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(QPolygonF() << QPointF(tip, r.top()) << QPointF(x, r.top())
                             << QPointF(x, r.bottom()) << QPointF(tip, r.bottom()));
  // The mark line enters from the open side and stops at the upright.
  p.drawLine(QPointF(begin ? r.right() : r.left(), r.center().y()), QPointF(x, r.center().y()));
}

void CameraShape(QPainter& p, const QRectF& r) {
  // The body gives up a fifth of the height at the top, which leaves room for the slanted stroke
  // drawn above it, and a tenth at the bottom.
  const QRectF body = r.adjusted(0, r.height() * 0.2, 0, -r.height() * 0.1);
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(body, 2, 2);
  p.drawEllipse(body.center(), body.height() * 0.28, body.height() * 0.28);
  p.drawLine(QPointF(r.left() + r.width() * 0.3, body.top()),
             QPointF(r.left() + r.width() * 0.4, r.top()));
}

// The scale beside the disc-usage bar: a tick every tenth of its height.
QImage VolumeScale(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(QColor(0xdd, 0xe6, 0xf0));
  QPainter p(&image);
  p.setPen(kDeep);
  // Eleven ticks, as both ends count. Using h - 1 puts the last one on the bottom row: for a
  // height of 310 they fall at 0, 30, 61 and so on to 309. Those at the ends and in the middle are
  // long, starting at x = 2 instead of half the width.
  for (int i = 0; i <= 10; ++i) {
    const int y = std::min(h - 1, i * (h - 1) / 10);
    p.drawLine(i % 5 == 0 ? 2 : w / 2, y, w - 1, y);
  }
  return image;
}

// The light panel behind the clip information.
QImage InfoPanel(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(QColor(0xdd, 0xe6, 0xf0));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x8a, 0xa0, 0xbb), 1));
  p.setBrush(QColor(0xf4, 0xf7, 0xfb));
  // Set in by half a pixel, so that the outline of one pixel falls on whole pixels and all of it
  // stays in the image.
  p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 6, 6);
  return image;
}

QImage TextMark(int w, int h, const QString& text) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(kDeep);
  QPainter p(&image);
  p.setPen(Qt::white);
  // The type size follows the height, 11 pixels for a mark 16 high.
  p.setFont(Font(h - 5));
  p.drawText(image.rect(), Qt::AlignCenter, text);
  return image;
}

// A glyph on the key colour, as the thumbnails' hover arrows are drawn.
QImage Arrow(int w, int h, int direction) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(kKey);
  // No antialiasing, so each pixel is either the key colour or the arrow's yellow and the key can
  // be matched exactly.
  QPainter p(&image);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xff, 0xd0, 0x20));
  QPolygonF shape;
  // Here 0 is left, 1 right, 2 top and anything else bottom, unlike in TriangleShape.
  switch (direction) {
    case 0:
      shape << QPointF(0, h / 2.0) << QPointF(w, 0) << QPointF(w, h);
      break;  // left
    case 1:
      shape << QPointF(w, h / 2.0) << QPointF(0, 0) << QPointF(0, h);
      break;  // right
    case 2:
      shape << QPointF(w / 2.0, 0) << QPointF(0, h) << QPointF(w, h);
      break;  // top
    default:
      shape << QPointF(w / 2.0, h) << QPointF(0, 0) << QPointF(w, 0);
      break;  // bottom
  }
  p.drawPolygon(shape);
  return image;
}

QImage FilmPicture(int w, int h, const QString& caption) {
  QImage image(w, h, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, QColor(0x20, 0x2c, 0x3c));
  g.setColorAt(1, QColor(0x08, 0x0c, 0x14));
  p.fillRect(image.rect(), g);
  // Holes scale with the height: 4 pixels high for a picture of 76 and 36 for one of 576, each
  // twice as wide and followed by a gap of one hole height. The lower limit of 2 keeps the loop's
  // step above zero for very small pictures.
  const int hole = std::max(2, h / 16);
  p.setBrush(QColor(0xd8, 0xdc, 0xe0));
  p.setPen(Qt::NoPen);
  for (int x = hole; x < w - hole; x += hole * 3) {
    p.drawRect(x, hole, hole * 2, hole);
    p.drawRect(x, h - 2 * hole, hole * 2, hole);
  }
  p.setPen(QColor(0xe0, 0xe8, 0xf0));
  // A seventh of the height, 10 pixels for 76 and 82 for 576, but not below 9, where the caption
  // would be hard to read.
  p.setFont(Font(std::max(9, h / 7)));
  p.drawText(image.rect(), Qt::AlignCenter, caption);
  return image;
}

// The menus' back button: an arrow pointing left on the key colour. On the
// menu backgrounds it sits on a dark plate, so that it shows on light and
// dark pictures alike; the subpictures take the bare arrow's shape.
QImage BackButton(int w, int h, bool plate) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(kKey);
  QPainter p(&image);
  p.setPen(Qt::NoPen);
  QRectF r(0, 0, w, h);
  if (plate) {
    p.setBrush(kDeep);
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 6, 6);
    // On the plate the arrow keeps a margin of 15 percent at the sides and 20 percent above and
    // below, which leaves a dark border around it.
    r = r.adjusted(w * 0.15, h * 0.2, -w * 0.15, -h * 0.2);
  }
  p.setBrush(QColor(0xf0, 0xf0, 0xf0));
  const double x = r.left(), y = r.top(), rw = r.width(), rh = r.height();
  QPolygonF arrow;
  // The outline starts at the tip and goes round by the upper side. The head is half as deep as
  // the arrow is high, and the shaft takes the middle third. For 40 x 20 without plate the tip is
  // (1, 10), the head ends at x = 10 and the shaft runs from there to 39, between 6.7 and 13.3.
  arrow << QPointF(x + 1, y + rh / 2) << QPointF(x + rh / 2, y + 1)
        << QPointF(x + rh / 2, y + rh / 3) << QPointF(x + rw - 1, y + rh / 3)
        << QPointF(x + rw - 1, y + rh * 2 / 3) << QPointF(x + rh / 2, y + rh * 2 / 3)
        << QPointF(x + rh / 2, y + rh - 1);
  p.drawPolygon(arrow);
  return image;
}

QImage Splash() {
  QImage image(488, 241, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 488, 241);
  g.setColorAt(0, kDeep);
  g.setColorAt(1, kMid);
  p.fillRect(image.rect(), g);
  // A translucent ring 18 pixels wide. Its outer radius of 99 around x = 400 passes the right edge
  // at 488, so the ring is cut off there.
  p.setPen(QPen(QColor(255, 255, 255, 60), 18));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(400, 120), 90, 90);
  p.setPen(Qt::white);
  p.setFont(Font(34));
  p.drawText(QRect(30, 70, 440, 50), Qt::AlignLeft | Qt::AlignVCenter, "LumoraDVD Author");
  p.setFont(Font(14, false));
  p.drawText(QRect(32, 122, 440, 24), Qt::AlignLeft | Qt::AlignVCenter,
             "Your videos on a disc that plays everywhere");
  return image;
}

// Uses &= and not &&, so a failed picture does not keep the later ones from being made, and one
// run reports all failures. The folder must end with a slash, since names are appended directly.
bool MakeAll(const QString& folder) {
  bool ok = true;
  // Hides the function of the same name inside this method and puts the program folder before the
  // name; the :: is needed to reach the outer one instead of the lambda itself.
  auto Save = [&folder](const QImage& image, const QString& name) {
    return ::Save(image, folder + name);
  };
  ok &= Save(Splash(), "Skin/Splash.png");
  ok &= Save(WindowSkin(593, 420), "Skin/MainForm.png");
  ok &= Save(WindowSkin(570, 418), "Skin/SelectForm.png");
  const std::pair<const char*, const char*> tasks[] = {
      {"TaskAuthor.png", "Create a complete DVD disc with menu"},
      {"TaskConvert.png", "Convert video clips to VOB or MPEG files"},
      {"TaskMenu.png", "Create a DVD menu over existing VOB files"},
      {"TaskBurn.png", "Burn existing DVD or MPEG files"}};
  for (const auto& [file, text] : tasks)
    ok &= Save(ButtonStrip(250, 110, TextButton(text, 12, 17)), QString("Skin/") + file);
  const std::pair<const char*, const char*> small[] = {
      {"ButtonAbout.png", "About"}, {"ButtonHome.png", "Home"}, {"ButtonHelp.png", "Help"}};
  for (const auto& [file, text] : small)
    ok &= Save(ButtonStrip(80, 26, TextButton(text, 6, 12)), QString("Skin/") + file);
  ok &= Save(ButtonStrip(20, 20, RoundSymbol("\u00d7", 15)), "Skin/ButtonClose.png");
  ok &= Save(ButtonStrip(20, 20, RoundSymbol("\u2013", 13)), "Skin/ButtonMin.png");
  ok &= Save(ButtonStrip(50, 50, RoundSymbol("\u2713", 26)), "Skin/ButtonOK.png");
  ok &= Save(ButtonStrip(50, 50, RoundSymbol("\u00d7", 30)), "Skin/ButtonCancel.png");
  ok &= Save(ButtonStrip(100, 106, DiscButton("DVD")), "Skin/DiscDVD.png");
  ok &= Save(ButtonStrip(100, 106, DiscButton("SVCD")), "Skin/DiscSVCD.png");
  ok &= Save(ButtonStrip(100, 106, DiscButton("VCD")), "Skin/DiscVCD.png");
  ok &= Save(ButtonStrip(20, 20, Radio(false)), "Skin/Radio.png");
  // Same cell size as Radio.png, which the marker needs to line up with the circle.
  ok &= Save(ButtonStrip(20, 20, Radio(true)), "Skin/RadioMarker.png");

  // The clip-editing windows.
  ok &= Save(WindowSkin(800, 600), "Skin/ClipsForm.png");
  ok &= Save(WindowSkin(462, 331), "Skin/ClipPropertyForm.png");
  ok &= Save(WindowSkin(462, 331), "Skin/ChapterForm.png");
  ok &= Save(WindowSkin(480, 420), "Skin/SubtitleForm.png");
  ok &= Save(WindowSkin(400, 330), "Skin/TextPropertyForm.png");
  // Plain functions fit ShapePainter as they are; TriangleShape takes a direction as well, so
  // small lambdas supply it.
  const std::pair<const char*, ShapePainter> shapes[] = {
      {"ClipAdd.png", PlusShape},
      {"ClipDelete.png", MinusShape},
      {"ClipUp.png", [](QPainter& p, const QRectF& r) { TriangleShape(p, r, 0); }},
      {"ClipDown.png", [](QPainter& p, const QRectF& r) { TriangleShape(p, r, 1); }}};
  for (const auto& [file, shape] : shapes)
    ok &= Save(ButtonStrip(44, 44, RoundShape(shape)), QString("Skin/") + file);
  // The two brackets come from one function, which the flag turns into begin or end.
  const std::pair<const char*, ShapePainter> previewShapes[] = {
      {"PreviewPlay.png", [](QPainter& p, const QRectF& r) { TriangleShape(p, r, 2); }},
      {"PreviewStop.png", StopShape},
      {"PreviewBegin.png", [](QPainter& p, const QRectF& r) { BracketShape(p, r, true); }},
      {"PreviewEnd.png", [](QPainter& p, const QRectF& r) { BracketShape(p, r, false); }},
      {"PreviewSnapshot.png", CameraShape}};
  for (const auto& [file, shape] : previewShapes)
    ok &= Save(ButtonStrip(36, 36, RoundShape(shape)), QString("Skin/") + file);
  ok &= Save(ButtonStrip(100, 40, TextButton("Next", 8, 16)), "Skin/ButtonNext.png");

  // The menu designer.
  ok &= Save(WindowSkin(809, 627), "Skin/MenuForm.png");
  ok &= Save(ButtonStrip(100, 40, TextButton("Back", 8, 16)), "Skin/ButtonBack.png");
  ok &= Save(ButtonStrip(44, 44, RoundShape(PictureShape)), "Skin/MenuPicture.png");
  ok &= Save(
      ButtonStrip(32, 32, RoundShape([](QPainter& p, const QRectF& r) { TriangleShape(p, r, 3); })),
      "Skin/PagePrevious.png");
  ok &= Save(
      ButtonStrip(32, 32, RoundShape([](QPainter& p, const QRectF& r) { TriangleShape(p, r, 2); })),
      "Skin/PageNext.png");
  ok &= Save(VolumeScale(20, 310), "Skin/DiscScale.png");
  ok &= Save(InfoPanel(214, 310), "Skin/InfoPanel.png");
  ok &= Save(TextMark(50, 16, "SVCD"), "Skin/MarkSVCD.png");
  ok &= Save(TextMark(50, 16, "VCD"), "Skin/MarkVCD.png");

  // The burning windows.
  ok &= Save(WindowSkin(540, 420), "Skin/BurnProcessForm.png");
  ok &= Save(WindowSkin(654, 527), "Skin/SetupBurnerForm.png");
  const std::pair<const char*, const char*> burnButtons[] = {{"ButtonStart.png", "Start"},
                                                             {"ButtonStop.png", "Stop"},
                                                             {"ButtonAddFiles.png", "Add Files"},
                                                             {"ButtonAddFolder.png", "Add Folder"}};
  for (const auto& [file, text] : burnButtons)
    ok &= Save(ButtonStrip(100, 40, TextButton(text, 8, 15)), QString("Skin/") + file);

  // The convert window and the disc builder.
  ok &= Save(WindowSkin(640, 530), "Skin/ConvertForm.png");
  ok &= Save(WindowSkin(640, 550), "Skin/BuilderForm.png");
  ok &= Save(ButtonStrip(100, 36, TextButton("Browse", 8, 15)), "Skin/ButtonBrowse.png");

  // These go out as bitmaps without alpha, on the key colour. The sideways arrows are 11 x 21 and
  // the upright ones 21 x 11, so width and height must be swapped along with the direction.
  ok &= Save(Arrow(11, 21, 0), "BMP/Left.bmp");
  ok &= Save(Arrow(11, 21, 1), "BMP/Right.bmp");
  ok &= Save(Arrow(21, 11, 2), "BMP/Top.bmp");
  ok &= Save(Arrow(21, 11, 3), "BMP/Bottom.bmp");
  // The same drawing in two sizes, 101 x 76 as the menu buttons have it and 720 x 576 for a full
  // picture.
  ok &= Save(FilmPicture(101, 76, "Video"), "BMP/Video.bmp");
  ok &= Save(FilmPicture(720, 576, "Video"), "BMP/VideoP.bmp");
  // With the plate for the backgrounds, and smaller without it for the subpictures.
  ok &= Save(BackButton(62, 32, true), "BMP/BackPic.bmp");
  ok &= Save(BackButton(40, 20, false), "BMP/BackPng.bmp");
  // Takes the same folder with its closing slash, makes its own subfolder there and reports its
  // own failures.
  ok &= MakeBackgrounds(folder);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  // Before the application object, which picks its platform plugin when it is built; the tool then
  // runs on a build machine without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // Checked after the application object, which takes the options Qt knows out of argc and argv.
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakePictures <program folder>\n");
    return 2;
  }
  // Exit code 0 means that all pictures were written, 1 that at least one failed and 2 wrong
  // usage, so a build can stop on it.
  return MakeAll(QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + "/") ? 0 : 1;
}
