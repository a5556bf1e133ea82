/*
 * Paints the menu pages and writes them out as bitmaps, PNG subpictures and XML descriptions.
 * Backgrounds are painted at 720 x 576 from scaled canvas places; subpictures are drawn at canvas
 * size and stretched afterwards, while the descriptions get the same rectangles through ScaleRect.
 * The MenuFileWriter steps share the model's HasBackButton: WriteMenuBackground decides it and the
 * later steps read it, so the order of the steps matters. A failed step returns false with the
 * path kept in failed_, and WriteMenuFiles then calls Discard.
 */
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
  // The corner pixel sets the colour that stays transparent, so the corner must lie outside the
  // motif. The picture must not be empty; the callers check its width first.
  const QRgb key = picture.pixel(0, 0);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb p = picture.pixel(x, y);
      const QPoint t = at + QPoint(x, y);
      // Pixels that fall outside the target are dropped. With a colour given, each copied pixel
      // takes that colour, which turns the picture into a flat silhouette.
      if (p != key && target.rect().contains(t)) target.setPixel(t, colour.value_or(p));
    }
}

void FillClipped(QImage& picture, const QRect& area, QRgb colour) {
  const QRect r = area.intersected(picture.rect());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    // The cast needs 32 bits per pixel, which the Format_RGB32 image of DrawSubpicture has. An
    // area wholly outside gives an empty intersection, and the loop does not run.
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
  // Moved before scaled: the offset is already in picture pixels (canvas x 117 becomes 180), and
  // scaling first would multiply it a second time. save and restore keep this transform away from
  // the images drawn next.
  painter.translate(ScaleX(canvas.x()), ScaleY(canvas.y(), kPalLines));
  painter.scale(static_cast<double>(kMenuPictureWidth) / kCanvasWidth,
                static_cast<double>(kPalLines) / kCanvasHeight);
  DrawText(painter, text, font, QPoint(0, 0));
  painter.restore();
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

// A button's place on the picture: its left and top scaled, and its width
// and height each scaled on their own.
QRect PicturePlace(const QRect& canvas) {
  // Width and height are scaled apart from the corner, so the result can be a pixel smaller than
  // ScaleRect's: left 20 and width 101 give 30 and 155 here, 30 and 156 there.
  return QRect(ScaleX(canvas.x()), ScaleY(canvas.y(), kPalLines), ScaleX(canvas.width()),
               ScaleY(canvas.height(), kPalLines));
}

void DrawBackButton(QImage& picture, const MenuModel& model) {
  const QImage& back = model.Back().OnBackground;
  if (model.HasBackButton && back.width() > 0)
    DrawKeyed(picture, back, QPoint(5, kPalLines - back.height() - 5), std::nullopt);
}

}  // namespace

// Multiplies before dividing, since 720 / 468 alone would be 1 in integers; 234 gives 360.
int ScaleX(int x) { return x * kMenuPictureWidth / kCanvasWidth; }

int ScaleY(int y, int lines) { return y * lines / kCanvasHeight; }

// Scales the edges and takes the size from their difference, so two canvas rectangles that share
// an edge still share it once scaled.
QRect ScaleRect(const QRect& canvas, int lines) {
  const int left = ScaleX(canvas.x()), top = ScaleY(canvas.y(), lines);
  const int right = ScaleX(canvas.x() + canvas.width());
  const int bottom = ScaleY(canvas.y() + canvas.height(), lines);
  return QRect(left, top, right - left, bottom - top);
}

QImage MainMenuPicture(const MenuModel& model) {
  const MainMenuPage& page = model.Main;
  QImage picture = PagePicture(page.MenuBackground);
  QPainter painter(&picture);
  DrawCanvasText(painter, page.Title.Text, page.Title.Font, page.Title.Place.topLeft());
  for (const MenuButton& button : page.Buttons) {
    const QRect place = PicturePlace(button.Place);
    painter.drawImage(place.topLeft(), FitFrame(button.Frame, place.width(), place.height()));
    DrawCanvasText(painter, button.Caption, button.CaptionFont, button.CaptionPlace.topLeft());
  }
  // The painter has to release the image before DrawBackButton sets pixels in it directly.
  painter.end();
  DrawBackButton(picture, model);
  return picture;
}

QImage ChapterMenuPicture(const MenuModel& model, int page) {
  // at() throws for a page that does not exist. Places decides how many chapters are drawn; a
  // missing time counts as 0, and a missing frame is handled by RenderChapterThumb.
  const DVDChapter& chapters = model.Chapters.at(static_cast<size_t>(page));
  QImage picture = PagePicture(chapters.Background);
  QPainter painter(&picture);
  for (size_t c = 0; c < chapters.Places.size(); ++c) {
    const QRect place = PicturePlace(chapters.Places[c]);
    painter.drawImage(place.topLeft(),
                      model.RenderChapterThumb(page, static_cast<int>(c), place.size()));
    // The first chapter is where the title starts, whatever its time says.
    const double start = c < chapters.Times.size() ? chapters.Times[c] : 0;
    const QString time = c == 0 ? "00:00:00" : SecondsToTimeText(ClampToInt(std::trunc(start)));
    DrawText(painter, time, TFont{}, QPoint(place.x(), place.y() + place.height() + 5));
  }
  painter.end();
  DrawBackButton(picture, model);
  return picture;
}

QImage DrawSubpicture(const std::vector<QRect>& buttons, const QImage* backShape,
                      const SubpicturePass& pass) {
  const QRgb passColour = pass.Colour;
  QImage picture(kCanvasWidth, kCanvasHeight, QImage::Format_RGB32);
  // The border is what the smaller inner fill leaves of the black: 466 x 350 pixels are filled for
  // a border of 1, 462 x 346 for 3.
  picture.fill(kSubpictureBorder);
  const int border = pass.Border;
  FillClipped(picture, picture.rect().adjusted(border, border, -border, -border),
              kSubpictureTransparent);
  for (const QRect& button : buttons) {
    // The frame is a filled rectangle with a hole: a 101 x 76 button gets 107 x 82 in the pass
    // colour and then 97 x 72 cleared. Where buttons overlap, the later one's hole cuts into the
    // earlier frame.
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
    // Left and right come out the same for both standards; only the lines differ, so a canvas y of
    // 176 becomes 288 for PAL and 240 for NTSC.
    const QRect area = ScaleRect(button, lines);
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

MenuFileWriter::MenuFileWriter(QString resFolder, MenuModel& model)
    : res_(std::move(resFolder)), model_(model) {}

bool MenuFileWriter::MakeFolder() {
  if (ForceDirectories(res_.toStdString())) return true;
  failed_ = res_;
  return false;
}

bool MenuFileWriter::Write(const QString& path, const std::function<bool(const QString&)>& write) {
  if (write(path)) return true;
  failed_ = path;
  return false;
}

bool MenuFileWriter::WriteMenuBackground() {
  if (!MakeFolder()) return false;
  // Set before the picture is painted, because MainMenuPicture reads it to decide on the back
  // button.
  model_.HasBackButton = !model_.Chapters.empty() && !model_.Back().OnBackground.isNull();
  const QImage picture = MainMenuPicture(model_);
  return Write(MainMenuPicturePath(res_, true),
               [&](const QString& path) { return SaveBitmapFile(picture, path); }) &&
         Write(MainMenuPicturePath(res_, false), [&](const QString& path) {
           return SaveBitmapFile(StretchPlain(picture, kMenuPictureWidth, kNtscLines), path);
         });
}

bool MenuFileWriter::WriteSubpictures(const SubpictureNames& names,
                                      const std::vector<QRect>& buttons) {
  const QImage& shape = model_.Back().Shape;
  const bool back = model_.HasBackButton && shape.width() > 0;
  if (back) model_.BackButtonRect = BackButtonPlace(shape.size());
  for (const SubpicturePass& pass : {kHighlightPass, kSelectPass}) {
    // One canvas per pass serves both standards, so their images show the same buttons and differ
    // only in height.
    const QImage canvas = DrawSubpicture(buttons, back ? &shape : nullptr, pass);
    for (const bool pal : {false, true}) {
      const QImage picture = StretchPlain(canvas, kMenuPictureWidth, pal ? kPalLines : kNtscLines);
      if (!Write(res_ + names.Image(pass.Name, pal), [&](const QString& path) {
            return SavePngFile(picture, path, kSubpictureTransparent);
          }))
        return false;
    }
  }
  for (const bool pal : {true, false}) {
    const QByteArray text =
        SubpictureDescription(res_, names, pal, buttons, back ? &model_.BackButtonRect : nullptr);
    if (!Write(res_ + names.Description(pal),
               [&](const QString& path) { return WriteWholeFile(path, text); }))
      return false;
  }
  return true;
}

bool MenuFileWriter::WriteMenuSubpictures() {
  if (!MakeFolder()) return false;
  std::vector<QRect> buttons;
  for (const MenuButton& button : model_.Main.Buttons) buttons.push_back(button.Place);
  return WriteSubpictures(SubpictureNames::MainMenu(), buttons);
}

bool MenuFileWriter::WriteChapterBackgrounds() {
  if (!MakeFolder()) return false;
  // This step can only clear the flag; a set one comes from WriteMenuBackground, which has to run
  // first.
  if (model_.Back().OnBackground.isNull()) model_.HasBackButton = false;
  for (int n = 0; n < static_cast<int>(model_.Chapters.size()); ++n) {
    const QImage picture = ChapterMenuPicture(model_, n);
    if (!Write(ChapterPicturePath(res_, n),
               [&](const QString& path) { return SaveBitmapFile(picture, path); }))
      return false;
  }
  return true;
}

bool MenuFileWriter::WriteChapterSubpictures() {
  if (!MakeFolder()) return false;
  for (int n = 0; n < static_cast<int>(model_.Chapters.size()); ++n)
    if (!WriteSubpictures(SubpictureNames::ChapterPage(n),
                          model_.Chapters[static_cast<size_t>(n)].Places))
      return false;
  return true;
}

void MenuFileWriter::Discard() const {
  // Builds the names with the same functions as the writing steps, so a new kind of file has to be
  // added here too. A file that is not there makes QFile::remove return false, which is ignored.
  const auto removePage = [this](const SubpictureNames& names) {
    for (const SubpicturePass& pass : {kHighlightPass, kSelectPass})
      for (const bool pal : {false, true}) QFile::remove(res_ + names.Image(pass.Name, pal));
    for (const bool pal : {true, false}) QFile::remove(res_ + names.Description(pal));
  };
  for (const bool pal : {true, false}) QFile::remove(MainMenuPicturePath(res_, pal));
  removePage(SubpictureNames::MainMenu());
  // Goes by the model's present page count, so pages must not be removed from the model before
  // this runs.
  for (int n = 0; n < static_cast<int>(model_.Chapters.size()); ++n) {
    QFile::remove(ChapterPicturePath(res_, n));
    removePage(SubpictureNames::ChapterPage(n));
  }
}

bool WriteMenuFiles(const QString& resFolder, MenuModel& model, QString* failed) {
  MenuFileWriter writer(resFolder, model);
  // The && chain stops at the first step that fails, so failed_ still holds that step's path.
  const bool whole = writer.WriteMenuBackground() && writer.WriteMenuSubpictures() &&
                     (model.Chapters.empty() ||
                      (writer.WriteChapterBackgrounds() && writer.WriteChapterSubpictures()));
  if (whole) return true;
  writer.Discard();
  if (failed != nullptr) *failed = writer.Failed();
  return false;
}
