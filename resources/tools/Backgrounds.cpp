/*
 * Paints the menu backgrounds with QPainter, saves each as a JPEG and writes the list that goes
 * with them. One static table, Gallery(), ties a picture's name to its paint function and button
 * places; MakeBackgrounds walks it for the pictures and IniText walks it again for the list, so
 * both keep the same order. The paint functions work back to front in picture pixels, while the
 * button places are in the designer's smaller canvas units and are only listed, not drawn.
 * Scattered shapes come from fixed random seeds, so repeated runs of one build draw them alike.
 */
#include "resources/tools/Backgrounds.h"

#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPoint>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "platform/vcl/Graphics.h"

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 576;

// Button places on the designer's 468 x 352 canvas (left, top of a 101 x 76
// button with its caption below), in button order.
using Places = std::vector<QPoint>;

// Eight places: two rows of four.
const Places kTwoRowsOfFour = {{14, 78},  {126, 78},  {238, 78},  {350, 78},
                               {14, 196}, {126, 196}, {238, 196}, {350, 196}};
// Six places: two rows of three, centred.
const Places kTwoRowsOfThree = {{50, 84}, {183, 84}, {316, 84}, {50, 204}, {183, 204}, {316, 204}};
// Six places in two columns on the right half.
const Places kRightColumns = {{226, 60}, {346, 60}, {226, 156}, {346, 156}, {226, 252}, {346, 252}};
// Six places along a gentle arc.
const Places kArc = {{20, 150}, {130, 105}, {240, 105}, {350, 150}, {95, 248}, {275, 248}};

// Turns fractions of the picture into pixels: (0.5, 0.0) gives (360, 0), the middle of the top
// edge.
QPointF Scaled(double x, double y) { return QPointF(x * kWidth, y * kHeight); }

// The image arrives with uninitialised pixels, so a paint function has to cover the whole picture
// before anything else. Most do it through this call; Sunset uses a gradient of its own.
void Fill(QPainter& p, const QColor& top, const QColor& bottom) {
  QLinearGradient g(0, 0, 0, kHeight);
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.fillRect(0, 0, kWidth, kHeight, g);
}

// Takes the colour by value because it clears the alpha for the outer stop. Keeping the same red,
// green and blue there lets the glow fade out without a dark rim. The painter is left with no pen
// and the gradient as its brush, so a caller must set its own brush before the next shape.
void Glow(QPainter& p, QPointF centre, double radius, QColor colour) {
  QRadialGradient g(centre, radius);
  g.setColorAt(0, colour);
  colour.setAlpha(0);
  g.setColorAt(1, colour);
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawEllipse(centre, radius, radius);
}

// A band of waves across the picture from the height y, filled to the bottom.
void Waves(QPainter& p, double y, double amplitude, double length, double phase,
           const QColor& colour) {
  QPainterPath path(QPointF(0, kHeight));
  // Steps of 6 divide 720 exactly, so the last point lies on the right edge. The phase is in
  // radians and the length is one full wave in pixels.
  for (int x = 0; x <= kWidth; x += 6)
    path.lineTo(x, y + amplitude * std::sin(phase + x * 2 * M_PI / length));
  path.lineTo(kWidth, kHeight);
  path.closeSubpath();
  p.fillPath(path, colour);
}

void Ocean(QPainter& p) {
  Fill(p, QColor(0x06, 0x2a, 0x4f), QColor(0x02, 0x5e, 0x7d));
  p.setPen(Qt::NoPen);
  // The gradient is in picture coordinates and ends at 460.8, the height where the rays end, so
  // all rays fade out together.
  QLinearGradient fade(0, 0, 0, kHeight * 0.8);
  fade.setColorAt(0, QColor(255, 255, 255, 22));
  fade.setColorAt(1, QColor(255, 255, 255, 0));
  p.setBrush(fade);
  for (int i = 0; i < 7; ++i) {
    QPolygonF ray;
    // Rays lean to the left, each by 10 pixels less than the one before, and widen from 40 to 80.
    // Ray 0 runs from 120..160 at the top to -40..40 at the bottom, ray 6 from 600..640 to
    // 500..580.
    const double x = 120 + i * 80;
    ray << QPointF(x, 0) << QPointF(x + 40, 0) << QPointF(x - 80 + i * 10, kHeight * 0.8)
        << QPointF(x - 160 + i * 10, kHeight * 0.8);
    p.drawPolygon(ray);
  }
  Glow(p, Scaled(0.5, 0.0), 420, QColor(120, 210, 255, 90));
  // Back to front: each band starts lower than the one before and covers its lower part, and only
  // the last is opaque.
  Waves(p, 470, 10, 260, 0.0, QColor(0x0b, 0x7a, 0x9c, 200));
  Waves(p, 495, 12, 330, 1.3, QColor(0x0f, 0x93, 0xb0, 220));
  Waves(p, 525, 9, 210, 2.1, QColor(0x6f, 0xd0, 0xdc, 230));
  Waves(p, 550, 6, 180, 0.4, QColor(0xe6, 0xf6, 0xf2));
}

void Spring(QPainter& p) {
  Fill(p, QColor(0xf4, 0xfa, 0xe8), QColor(0xc9, 0xe8, 0xb0));
  QRandomGenerator random(7);
  for (int i = 0; i < 26; ++i) {
    const QPointF c(random.bounded(kWidth), random.bounded(kHeight));
    Glow(p, c, 20 + random.bounded(60), QColor(255, 255, 220, 90));
  }
  // Leaves along the left and right edges.
  for (int i = 0; i < 14; ++i) {
    // Even leaves go left and odd ones right, so each side has one every 80 pixels. The right
    // angle is 180 degrees less the left formula, 145 - 3i against 35 + 3i, which mirrors the
    // leaves towards the picture's middle.
    const bool left = i % 2 == 0;
    const double y = 20 + i * 40;
    // Translation and rotation add up on the painter; without the save and restore each leaf would
    // start from the last one's place, and the hill would be tilted too.
    p.save();
    p.translate(left ? 18 : kWidth - 18, y);
    p.rotate(left ? 35 + i * 3 : 145 - i * 3);
    QPainterPath leaf;
    leaf.moveTo(0, 0);
    leaf.cubicTo(20, -18, 55, -14, 70, 0);
    leaf.cubicTo(55, 14, 20, 18, 0, 0);
    p.fillPath(leaf, QColor(0x4c + i * 4, 0x9a, 0x3c, 200));
    p.restore();
  }
  QPainterPath hill(QPointF(0, kHeight));
  hill.cubicTo(200, 500, 480, 560, kWidth, 520);
  hill.lineTo(kWidth, kHeight);
  p.fillPath(hill, QColor(0x8c, 0xc4, 0x6a));
}

void Sunset(QPainter& p) {
  // Four stops are needed here, more than Fill offers.
  QLinearGradient sky(0, 0, 0, kHeight);
  sky.setColorAt(0, QColor(0x2b, 0x15, 0x4f));
  sky.setColorAt(0.55, QColor(0xc2, 0x4a, 0x5a));
  sky.setColorAt(0.8, QColor(0xf7, 0x9d, 0x4a));
  sky.setColorAt(1, QColor(0xfd, 0xd3, 0x6a));
  p.fillRect(0, 0, kWidth, kHeight, sky);
  Glow(p, QPointF(560, 430), 200, QColor(255, 220, 140, 160));
  // Only the brush is set: the pen is still off from Glow, so the sun gets no outline.
  p.setBrush(QColor(0xff, 0xe3, 0x9a));
  p.drawEllipse(QPointF(560, 430), 48, 48);
  const QColor ridges[] = {QColor(0x5a, 0x26, 0x52), QColor(0x3a, 0x17, 0x3c),
                           QColor(0x1e, 0x0c, 0x24)};
  // Each ridge has a base 30 pixels lower (470, 500, 530) and a darker colour, and is painted over
  // the one behind. The term in r shifts the sines so that the outlines differ.
  for (int r = 0; r < 3; ++r) {
    QPainterPath mountains(QPointF(0, kHeight));
    for (int x = 0; x <= kWidth; x += 40)
      mountains.lineTo(x, 470 + r * 30 - 30 * std::fabs(std::sin(x * 0.011 + r * 1.7)) -
                              18 * std::fabs(std::sin(x * 0.031 + r)));
    mountains.lineTo(kWidth, kHeight);
    mountains.closeSubpath();
    p.fillPath(mountains, ridges[r]);
  }
}

void Cinema(QPainter& p) {
  Fill(p, QColor(0x14, 0x08, 0x0a), QColor(0x2c, 0x0c, 0x10));
  Glow(p, QPointF(360, 250), 330, QColor(255, 230, 180, 70));
  // Curtains: folds of red on both sides and a pelmet along the top.
  for (int side = 0; side < 2; ++side) {
    for (int f = 0; f < 6; ++f) {
      // Six folds of 10 pixels fill 0..60 on the left and 660..720 on the right; the stage floor
      // below is fitted between them.
      const double x = side == 0 ? f * 10 : kWidth - 60 + f * 10;
      QLinearGradient fold(x, 0, x + 10, 0);
      fold.setColorAt(0, QColor(0x6e, 0x08, 0x12));
      fold.setColorAt(0.5, QColor(0xc0, 0x1c, 0x2c));
      fold.setColorAt(1, QColor(0x6e, 0x08, 0x12));
      p.fillRect(QRectF(x, 0, 10, kHeight), fold);
    }
  }
  QPainterPath pelmet(QPointF(0, 0));
  pelmet.lineTo(kWidth, 0);
  pelmet.lineTo(kWidth, 44);
  // Scallops 60 wide, drawn from right to left. The control point at 72 pulls the curve down only
  // to 58, halfway between 44 and 72. The last one, from x = 0, lies outside the picture.
  for (int x = kWidth; x >= 0; x -= 60) pelmet.quadTo(x - 30, 72, x - 60, 44);
  pelmet.closeSubpath();
  QLinearGradient red(0, 0, 0, 72);
  red.setColorAt(0, QColor(0xd4, 0x2a, 0x38));
  red.setColorAt(1, QColor(0x7a, 0x0a, 0x16));
  p.fillPath(pelmet, red);
  p.fillRect(QRectF(0, 0, kWidth, 6), QColor(0xe8, 0xb8, 0x4a));
  // The stage floor.
  QLinearGradient floor(0, 500, 0, kHeight);
  floor.setColorAt(0, QColor(0x4a, 0x26, 0x12));
  floor.setColorAt(1, QColor(0x24, 0x10, 0x06));
  p.fillRect(QRectF(60, 505, kWidth - 120, kHeight - 505), floor);
}

void StarryNight(QPainter& p) {
  Fill(p, QColor(0x02, 0x04, 0x14), QColor(0x10, 0x1e, 0x4a));
  QRandomGenerator random(42);
  for (int i = 0; i < 260; ++i) {
    const QPointF c(random.bounded(kWidth), random.bounded(kHeight));
    // The double argument picks the fractional overload of bounded, giving radii from 0.6 to just
    // under 2.2; an integer would give whole steps.
    const double r = 0.6 + random.bounded(1.6);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 240, 120 + random.bounded(135)));
    p.drawEllipse(c, r, r);
  }
  Glow(p, QPointF(600, 90), 110, QColor(255, 250, 210, 110));
  QPainterPath moon;
  moon.addEllipse(QPointF(600, 90), 42, 42);
  QPainterPath bite;
  bite.addEllipse(QPointF(620, 78), 38, 38);
  // Cutting the shifted circle out of the full one leaves a crescent that is thickest at the lower
  // left.
  p.fillPath(moon.subtracted(bite), QColor(0xfb, 0xf4, 0xcf));
  QPainterPath hills(QPointF(0, kHeight));
  hills.cubicTo(180, 470, 360, 560, kWidth, 490);
  hills.lineTo(kWidth, kHeight);
  p.fillPath(hills, QColor(0x05, 0x08, 0x18));
}

void FilmStrip(QPainter& p) {
  Fill(p, QColor(0x2a, 0x2e, 0x36), QColor(0x12, 0x14, 0x18));
  Glow(p, QPointF(360, 288), 380, QColor(110, 140, 190, 70));
  // Strips at 18 and 498, each 60 high, leave the same margin of 18 at the top and bottom.
  for (const int top : {18, kHeight - 78}) {
    p.fillRect(0, top, kWidth, 60, QColor(0x08, 0x08, 0x0a));
    p.setBrush(QColor(0xd8, 0xd4, 0xc8));
    p.setPen(Qt::NoPen);
    for (int x = 8; x < kWidth; x += 36) {
      p.drawRoundedRect(QRectF(x, top + 6, 20, 12), 3, 3);
      p.drawRoundedRect(QRectF(x, top + 42, 20, 12), 3, 3);
    }
  }
}

void Aurora(QPainter& p) {
  Fill(p, QColor(0x01, 0x0d, 0x1a), QColor(0x03, 0x2a, 0x33));
  for (int band = 0; band < 4; ++band) {
    QPainterPath path;
    const double base = 120 + band * 55;
    path.moveTo(0, base);
    // The upper edge runs left to right and the lower edge back again, so that the path encloses a
    // ribbon instead of crossing itself.
    for (int x = 0; x <= kWidth; x += 10)
      path.lineTo(x, base + 40 * std::sin(x * 0.009 + band * 0.9));
    for (int x = kWidth; x >= 0; x -= 10)
      path.lineTo(x, base + 90 + 30 * std::sin(x * 0.012 + band));
    path.closeSubpath();
    // The gradient spans the ribbon's furthest reach, from base - 40 to base + 90 + 30, so the
    // light is fully transparent at both extremes.
    QLinearGradient g(0, base - 40, 0, base + 120);
    const QColor hue = band % 2 == 0 ? QColor(60, 255, 170) : QColor(90, 180, 255);
    g.setColorAt(0, QColor(hue.red(), hue.green(), hue.blue(), 0));
    g.setColorAt(0.5, QColor(hue.red(), hue.green(), hue.blue(), 70));
    g.setColorAt(1, QColor(hue.red(), hue.green(), hue.blue(), 0));
    p.fillPath(path, g);
  }
  QPainterPath trees(QPointF(0, kHeight));
  for (int x = 0; x <= kWidth; x += 24) {
    const double h = 40 + 30 * std::fabs(std::sin(x * 0.37));
    trees.lineTo(x, kHeight - 30);
    trees.lineTo(x + 12, kHeight - 30 - h);
  }
  trees.lineTo(kWidth, kHeight);
  p.fillPath(trees, QColor(0x01, 0x06, 0x0a));
}

// The name serves as the JPEG's file name and as the entry's title in the list, so it must be
// valid as both.
struct Background {
  const char* name;
  std::function<void(QPainter&)> paint;
  Places places;
};

// Entry 1 is the first picture of every chapter page, whose times are
// written in black: it is the light one.
const std::vector<Background>& Gallery() {
  // Counted from 0, entry 1 is Spring. Changing the order here changes the order in Background.ini
  // as well.
  static const std::vector<Background> gallery = {
      {"Ocean", Ocean, kTwoRowsOfFour},    {"Spring", Spring, kTwoRowsOfThree},
      {"Sunset", Sunset, kTwoRowsOfFour},  {"Cinema", Cinema, kTwoRowsOfThree},
      {"Starry Night", StarryNight, kArc}, {"Film Strip", FilmStrip, kTwoRowsOfFour},
      {"Aurora", Aurora, kRightColumns},
  };
  return gallery;
}

// A row of three-character fields at a pitch of five, from character 10.
QString PointRow(const char* heading, const Places& places, int (QPoint::*axis)() const) {
  // The axis is a pointer to QPoint::x or QPoint::y, so one function writes both rows. Tops of 78
  // and 196 become " 78" and "196", each followed by two spaces. A number of four digits would not
  // be cut but would push later fields out of their columns.
  QString line = QString(heading).leftJustified(9, ' ');
  for (const QPoint& point : places)
    line += QString::number((point.*axis)()).rightJustified(3) + "  ";
  return line.trimmed();
}

QByteArray IniText() {
  QStringList lines;
  lines << "LumoraDVD backgrounds:" + QString::number(Gallery().size()).rightJustified(10);
  for (const Background& background : Gallery()) {
    // The list holds just the header line on the first pass, so the explanation is written once;
    // later entries get an empty line there. Either way an entry takes five lines.
    lines << (lines.size() == 1 ? "; each entry: picture, button count, tops, lefts" : "");
    lines << background.name;
    lines << "Button count: " + QString::number(background.places.size()).rightJustified(10);
    lines << PointRow("Top    :", background.places, &QPoint::y);
    lines << PointRow("Left   :", background.places, &QPoint::x);
  }
  return (lines.join("\r\n") + "\r\n").toUtf8();
}

}  // namespace

// The folder must end with a slash, since names are appended to it directly. A picture that fails
// is reported and the others are still made.
bool MakeBackgrounds(const QString& programFolder) {
  const QString folder = programFolder + "Background/";
  QDir().mkpath(folder);
  bool ok = true;
  for (const Background& background : Gallery()) {
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    background.paint(painter);
    // Painting is ended before the image is handed on, so that no painter is active on it while it
    // is saved.
    painter.end();
    if (!SaveJpegFile(picture, folder + background.name + ".jpg", 90)) {
      std::fprintf(stderr, "cannot write %s.jpg\n", background.name);
      ok = false;
    }
  }
  QFile ini(programFolder + "Background.ini");
  if (!ini.open(QIODevice::WriteOnly) || ini.write(IniText()) < 0) {
    std::fprintf(stderr, "cannot write Background.ini\n");
    ok = false;
  }
  return ok;
}
