#include "menu/MenuFiles.h"

#include <QFile>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <functional>

#include "core/KR_MovieImage.h"
#include "core/Kr_pubfunction.h"
#include "core/XmlEscape.h"
#include "menu/MenuCanvasRules.h"
#include "platform/vcl/Graphics.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Numeric.h"
#include "platform/win32/WholeFile.h"

namespace {

constexpr int kFrameOutside = 3;  // the 5-pixel frame lies 3 pixels out, 2 in
constexpr int kFrameInside = 2;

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

void DrawText(QPainter& painter, const QString& text, const TFont& font, QPoint at) {
  if (text.isEmpty()) return;
  painter.setFont(font.Font);
  painter.setPen(font.Color);
  painter.drawText(QRect(at, QSize(kMenuPictureWidth * 4, kPalLines * 4)),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
}

// Text of the canvas at its scaled place, and scaled as the canvas is, so
// that the menu shows it as large against the picture as the designer did.
void DrawCanvasText(QPainter& painter, const QString& text, const TFont& font, QPoint canvas) {
  if (text.isEmpty()) return;
  painter.save();
  painter.translate(ScaleX(canvas.x()), ScaleY(canvas.y(), kPalLines));
  painter.scale(static_cast<double>(kMenuPictureWidth) / kCanvasWidth,
                static_cast<double>(kPalLines) / kCanvasHeight);
  DrawText(painter, text, font, QPoint(0, 0));
  painter.restore();
}

TFont ChapterTimeFont() {
  QFont font("Liberation Sans");
  font.setPointSize(10);
  return TFont{font, Qt::black};
}

// A page's background stretched over a 720 x 576 picture.
QImage PagePicture(const QImage& background) {
  QImage picture(kMenuPictureWidth, kPalLines, QImage::Format_RGB32);
  picture.fill(Qt::black);
  if (!background.isNull()) {
    QPainter painter(&picture);
    painter.drawImage(0, 0, StretchPlain(background, kMenuPictureWidth, kPalLines));
  }
  return picture;
}

// The frame fitted into the button at its scaled place and scaled size;
// returns that rectangle.
QRect DrawButton(QPainter& painter, const QRect& canvas, const QImage& frame) {
  const QRect place(ScaleX(canvas.x()), ScaleY(canvas.y(), kPalLines), ScaleX(canvas.width()),
                    ScaleY(canvas.height(), kPalLines));
  painter.drawImage(place.topLeft(), FitFrame(frame, place.width(), place.height()));
  return place;
}

void DrawBackButton(QImage& picture, const MenuModel& model) {
  const QImage& back = model.Back().OnBackground;
  if (model.HasBackButton() && back.width() > 0)
    DrawKeyed(picture, back, QPoint(5, kPalLines - back.height() - 5), std::nullopt);
}

std::vector<QRect> MainButtonPlaces(const MenuModel& model) {
  std::vector<QRect> places;
  for (const MenuButton& button : model.Main.Buttons) places.push_back(button.Place);
  return places;
}

// One file of the menu: where it goes, and how it is written there.
struct MenuFile {
  QString Path;
  std::function<bool(const QString&)> Write;
};

void AddSubpictures(std::vector<MenuFile>& files, const QString& res, const SubpictureNames& names,
                    const std::vector<QRect>& buttons, const BackButtonArt* back) {
  const QImage* shape = back != nullptr ? &back->Shape : nullptr;
  for (const SubpicturePass& pass : {kHighlightPass, kSelectPass})
    for (const bool pal : {false, true})
      files.push_back({res + names.Image(pass.Name, pal), [=](const QString& path) {
                         const QImage canvas = DrawSubpicture(buttons, shape, pass);
                         const int lines = pal ? kPalLines : kNtscLines;
                         return SavePngFile(StretchPlain(canvas, kMenuPictureWidth, lines), path,
                                            kSubpictureTransparent);
                       }});
  const QRect backPlace = back != nullptr ? BackButtonPlace(back->Shape.size()) : QRect();
  for (const bool pal : {true, false})
    files.push_back(
        {res + names.Description(pal), [=](const QString& path) {
           return WriteWholeFile(
               path, SubpictureDescription(res, names, pal, buttons, back ? &backPlace : nullptr));
         }});
}

// Every file of the menu in the order it is written.
std::vector<MenuFile> MenuFileList(const QString& res, const MenuModel& model) {
  std::vector<MenuFile> files;
  const BackButtonArt* back = model.HasBackButton() ? &model.Back() : nullptr;
  files.push_back({MainMenuPicturePath(res, true), [&model](const QString& path) {
                     return SaveBitmapFile(MainMenuPicture(model), path);
                   }});
  files.push_back({MainMenuPicturePath(res, false), [&model](const QString& path) {
                     return SaveBitmapFile(
                         StretchPlain(MainMenuPicture(model), kMenuPictureWidth, kNtscLines), path);
                   }});
  AddSubpictures(files, res, SubpictureNames::MainMenu(), MainButtonPlaces(model), back);
  const int pages = static_cast<int>(model.Chapters.size());
  for (int n = 0; n < pages; ++n)
    files.push_back({ChapterPicturePath(res, n), [&model, n](const QString& path) {
                       return SaveBitmapFile(ChapterMenuPicture(model, n), path);
                     }});
  for (int n = 0; n < pages; ++n)
    AddSubpictures(files, res, SubpictureNames::ChapterPage(n),
                   model.Chapters[static_cast<size_t>(n)].Places, back);
  return files;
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

QImage MainMenuPicture(const MenuModel& model) {
  const MainMenuPage& page = model.Main;
  QImage picture = PagePicture(page.Background);
  QPainter painter(&picture);
  DrawCanvasText(painter, page.Title.Text, page.Title.Font, page.Title.Place.topLeft());
  for (const MenuButton& button : page.Buttons) {
    DrawButton(painter, button.Place, button.Frame);
    DrawCanvasText(painter, button.Caption, button.CaptionFont, button.CaptionPlace.topLeft());
  }
  painter.end();
  DrawBackButton(picture, model);
  return picture;
}

QImage ChapterMenuPicture(const MenuModel& model, int page) {
  const DVDChapter& chapters = model.Chapters.at(static_cast<size_t>(page));
  QImage picture = PagePicture(chapters.Background);
  QPainter painter(&picture);
  for (size_t c = 0; c < chapters.Places.size(); ++c) {
    const QRect place = DrawButton(painter, chapters.Places[c],
                                   c < chapters.Bitmaps.size() ? chapters.Bitmaps[c] : QImage());
    // The first chapter is where the title starts, whatever its time says.
    const double start = c < chapters.Times.size() ? chapters.Times[c] : 0;
    const QString time = c == 0 ? "00:00:00" : SecondsToTimeText(ClampToInt(std::trunc(start)));
    DrawText(painter, time, ChapterTimeFont(), QPoint(place.x(), place.y() + place.height() + 5));
  }
  painter.end();
  DrawBackButton(picture, model);
  return picture;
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

bool WriteMenuFiles(const QString& resFolder, const MenuModel& model, QString* failed) {
  const auto fail = [failed](const QString& what) {
    if (failed != nullptr) *failed = what;
    return false;
  };
  if (!ForceDirectories(resFolder.toStdString())) return fail(resFolder);
  const std::vector<MenuFile> files = MenuFileList(resFolder, model);
  // A file of an earlier menu left under one of these names would be taken
  // for this menu's when a write fails.
  for (const MenuFile& file : files) QFile::remove(file.Path);
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i].Write(files[i].Path)) continue;
    for (size_t k = 0; k < i; ++k) QFile::remove(files[k].Path);
    return fail(files[i].Path);
  }
  return true;
}
