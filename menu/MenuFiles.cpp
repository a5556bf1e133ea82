#include "menu/MenuFiles.h"

#include <QPainter>
#include <QPolygonF>
#include <algorithm>

#include "core/KR_MovieImage.h"
#include "core/XmlEscape.h"
#include "menu/MenuCanvasRules.h"
#include "platform/vcl/Graphics.h"
#include "platform/win32/WholeFile.h"

namespace {

constexpr int kFrameOutside = 3;  // the 5-pixel frame lies 3 pixels out, 2 in
constexpr int kFrameInside = 2;

// A plain arrow pointing left on the key colour, as the shipped pictures draw it.
QImage DrawnArrow(int width, int height) {
  QImage picture(width, height, QImage::Format_RGB32);
  picture.fill(QColor(255, 0, 255));
  QPainter painter(&picture);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xf0, 0xf0, 0xf0));
  const double h = height;
  painter.drawPolygon(QPolygonF{{1, h / 2},
                                {h / 2, 1},
                                {h / 2, h / 3},
                                {width - 1.0, h / 3},
                                {width - 1.0, h * 2 / 3},
                                {h / 2, h * 2 / 3},
                                {h / 2, h - 1}});
  return picture;
}

QImage LoadOr(const QString& path, int width, int height) {
  const QImage picture = LoadBitmapFile(path);
  return picture.width() > 1 && picture.height() > 1 ? picture : DrawnArrow(width, height);
}

// Copies every pixel of the picture that differs from its pixel (0, 0).
void DrawKeyed(QImage& target, const QImage& picture, QPoint at, std::optional<QRgb> colour) {
  const QRgb key = picture.pixel(0, 0);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb p = picture.pixel(x, y);
      const QPoint t = at + QPoint(x, y);
      if (p != key && target.rect().contains(t)) target.setPixel(t, colour.value_or(p));
    }
}

void FillClipped(QImage& picture, const QRect& area, QRgb colour) {
  const QRect r = area.intersected(picture.rect());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
    std::fill(line + r.left(), line + r.right() + 1, colour);
  }
}

void DrawText(QPainter& painter, const MenuText& text, QPoint at) {
  if (text.Text.isEmpty()) return;
  painter.setFont(text.Font.Font);
  painter.setPen(text.Font.Color);
  painter.drawText(QRect(at, QSize(kMenuPictureWidth * 4, kPalLines * 4)),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text.Text);
}

QPoint ScalePoint(QPoint canvas, int lines) {
  return QPoint(ScaleX(canvas.x()), ScaleY(canvas.y(), lines));
}

}  // namespace

int ScaleX(int x) { return x * kMenuPictureWidth / kCanvasWidth; }

int ScaleY(int y, int lines) { return y * lines / kCanvasHeight; }

QRect ScaleRect(const QRect& canvas, int lines) {
  const int left = ScaleX(canvas.x()), top = ScaleY(canvas.y(), lines);
  const int right = ScaleX(canvas.x() + canvas.width());
  const int bottom = ScaleY(canvas.y() + canvas.height(), lines);
  return QRect(left, top, right - left, bottom - top);
}

QRect SubpictureButton(const QRect& canvas, int lines) {
  const QRect scaled = ScaleRect(canvas, lines);
  const int x0 = std::clamp(scaled.x(), 0, kMenuPictureWidth);
  const int x1 = std::clamp(scaled.x() + scaled.width(), 0, kMenuPictureWidth);
  int y0 = std::clamp(scaled.y(), 0, lines);
  int y1 = std::clamp(scaled.y() + scaled.height(), 0, lines);
  y0 += y0 & 1;
  y1 -= y1 & 1;
  return QRect(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
}

BackButtonArt LoadBackButtonArt(const QString& bmpFolder) {
  return BackButtonArt{LoadOr(bmpFolder + "BackPic.bmp", 62, 32),
                       LoadOr(bmpFolder + "BackPng.bmp", 40, 20)};
}

QRect BackButtonRect(const BackButtonArt& art) { return BackButtonPlace(art.Shape.size()); }

QImage ComposeMenuPicture(const MenuPage& page, const QImage* backButton) {
  QImage picture(kMenuPictureWidth, kPalLines, QImage::Format_RGB32);
  picture.fill(Qt::black);
  if (!page.Background.isNull()) {
    QPainter painter(&picture);
    painter.drawImage(0, 0, StretchPlain(page.Background, kMenuPictureWidth, kPalLines));
  }
  QPainter painter(&picture);
  DrawText(painter, page.Title, ScalePoint(page.Title.Place, kPalLines));
  for (const MenuButtonArt& button : page.Buttons) {
    const QRect place = ScaleRect(button.Place, kPalLines);
    painter.drawImage(place.topLeft(), FitFrame(button.Frame, place.width(), place.height()));
    const QPoint caption = button.CaptionBelow ? QPoint(place.x(), place.y() + place.height() + 5)
                                               : ScalePoint(button.Caption.Place, kPalLines);
    DrawText(painter, button.Caption, caption);
  }
  painter.end();
  if (backButton != nullptr && backButton->width() > 0)
    DrawKeyed(picture, *backButton, QPoint(5, kPalLines - backButton->height() - 5), std::nullopt);
  return picture;
}

bool WriteMenuBackgroundFiles(const QString& resFolder, const QImage& palPicture) {
  return SaveBitmapFile(palPicture, MainMenuPicturePath(resFolder, true)) &&
         SaveBitmapFile(StretchPlain(palPicture, kMenuPictureWidth, kNtscLines),
                        MainMenuPicturePath(resFolder, false));
}

bool WriteChapterBackgroundFile(const QString& resFolder, int page, const QImage& palPicture) {
  return SaveBitmapFile(palPicture, ChapterPicturePath(resFolder, page));
}

QImage DrawSubpicture(const std::vector<QRect>& buttons, const QImage* backShape,
                      const SubpicturePass& pass) {
  const QRgb passColour = pass.Colour;
  QImage picture(kCanvasWidth, kCanvasHeight, QImage::Format_RGB32);
  picture.fill(kSubpictureBorder);
  const int border = pass.Border;
  FillClipped(picture, picture.rect().adjusted(border, border, -border, -border),
              kSubpictureTransparent);
  for (const QRect& button : buttons) {
    FillClipped(picture,
                button.adjusted(-kFrameOutside, -kFrameOutside, kFrameOutside, kFrameOutside),
                passColour);
    FillClipped(picture, button.adjusted(kFrameInside, kFrameInside, -kFrameInside, -kFrameInside),
                kSubpictureTransparent);
  }
  if (backShape != nullptr && backShape->width() > 0)
    DrawKeyed(picture, *backShape, BackButtonPlace(backShape->size()).topLeft(), passColour);
  return picture;
}

QByteArray SubpictureDescription(const QString& resFolder, const SubpictureNames& names, bool pal,
                                 const std::vector<QRect>& buttons, const QRect* backButton) {
  const int lines = pal ? kPalLines : kNtscLines;
  const QString folder = XmlEscape(resFolder);
  QStringList text = {
      "<subpictures>",
      "  <stream>",
      "    <spu start=\"00:00:00.0\" end=\"00:00:00.0\"",
      "         highlight=\"" + folder + XmlEscape(names.Image("highlight", pal)) + "\"",
      "         select=\"" + folder + XmlEscape(names.Image("select", pal)) + "\"",
      "         transparent=\"010101\" force=\"yes\"",
      "         autoorder=\"rows\">"};
  std::vector<QRect> all;
  if (backButton != nullptr) all.push_back(*backButton);
  all.insert(all.end(), buttons.begin(), buttons.end());
  for (const QRect& button : all) {
    const QRect area = SubpictureButton(button, lines);
    text << QString("    <button x0=\"%1\" y0=\"%2\" x1=\"%3\" y1=\"%4\"/>")
                .arg(area.x())
                .arg(area.y())
                .arg(area.x() + area.width())
                .arg(area.y() + area.height());
  }
  text << "    </spu>"
       << "  </stream>"
       << "</subpictures>";
  return CrlfText(text);
}

bool WriteSubpictureFiles(const QString& resFolder, const SubpictureNames& names,
                          const std::vector<QRect>& buttons, const BackButtonArt* back) {
  const QImage* shape = back != nullptr ? &back->Shape : nullptr;
  const QRect backPlace = back != nullptr ? BackButtonRect(*back) : QRect();
  for (const SubpicturePass& pass : {kHighlightPass, kSelectPass}) {
    const QImage canvas = DrawSubpicture(buttons, shape, pass);
    for (const bool pal : {false, true}) {
      const QImage image = StretchPlain(canvas, kMenuPictureWidth, pal ? kPalLines : kNtscLines);
      if (!SavePngFile(image, resFolder + names.Image(pass.Name, pal), kSubpictureTransparent))
        return false;
    }
  }
  for (const bool pal : {true, false}) {
    const QByteArray text =
        SubpictureDescription(resFolder, names, pal, buttons, back ? &backPlace : nullptr);
    if (!WriteWholeFile(resFolder + names.Description(pal), text)) return false;
  }
  return true;
}
