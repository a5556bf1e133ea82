/*
 * Writes the pictures and XML descriptions a disc menu needs into one resource folder, in PAL and
 * NTSC forms, so that runs with a menu have input. One function lays out a grid of buttons in
 * canvas coordinates; the other turns that layout into files. The frames drawn in the subpictures
 * and the rectangles in the descriptions come from the same two scaling helpers, so they agree.
 * File names are appended directly to the folder path, which must therefore end in a separator.
 */
#include "tests/pipeline/MenuFiles.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>

#include "tests/support/TestSupport.h"

namespace pipelinetest {

namespace {

// The back button of menus with chapter pages, for a 40 x 20 back picture.
const CanvasButton kBackButton{5, 327, 40, 20};

// Maps a 468 x 352 canvas to the 720-wide frame. Multiplying before the integer division keeps the
// precision: 5 * 720 / 468 gives 7, where dividing first would give 0.
int X(int x) { return x * 720 / 468; }
int Y(int y, bool pal) { return y * (pal ? 576 : 480) / 352; }

// QRect takes both corners as inside the rectangle, hence the -1. In PAL the back button covers
// columns 7 to 68 and rows 535 to 566.
QRect Scaled(const CanvasButton& b, bool pal) {
  return QRect(QPoint(X(b.left), Y(b.top, pal)),
               QPoint(X(b.left + b.width) - 1, Y(b.top + b.height, pal) - 1));
}

bool SavePicture(const std::string& path, bool pal, QColor colour) {
  QImage picture(720, pal ? 576 : 480, QImage::Format_RGB32);
  picture.fill(colour);
  QPainter painter(&picture);
  painter.setPen(Qt::white);
  painter.drawText(40, 40, "Menu");
  painter.end();
  return picture.save(QString::fromStdString(path), "BMP");
}

// A subpicture image: the transparent colour inside a black border, a frame
// of the pass's colour around each button.
bool SaveSubpicture(const std::string& path, bool pal, const std::vector<CanvasButton>& buttons,
                    QColor colour) {
  QImage picture(720, pal ? 576 : 480, QImage::Format_RGB32);
  // Must stay equal to the transparent value "010101" in the description; the black border differs
  // from it, so it is not transparent.
  picture.fill(QColor(1, 1, 1));
  QPainter painter(&picture);
  painter.setPen(Qt::black);
  // A one-pixel outline is drawn one pixel past the rectangle's right and bottom, so without the
  // adjustment those two sides would fall outside the picture.
  painter.drawRect(picture.rect().adjusted(0, 0, -1, -1));
  painter.setPen(QPen(colour, 5));
  for (const CanvasButton& b : buttons) painter.drawRect(Scaled(b, pal).adjusted(-2, -2, 2, 2));
  painter.end();
  return picture.save(QString::fromStdString(path), "PNG");
}

std::string Description(const std::string& res, const std::string& prefix, bool pal,
                        const std::vector<CanvasButton>& buttons) {
  const std::string s = pal ? "P" : "N";
  std::string text = "<subpictures>\r\n  <stream>\r\n";
  text += "    <spu start=\"00:00:00.0\" end=\"00:00:00.0\"\r\n";
  text += "         highlight=\"" + res + prefix + "highlight_" + s + ".png\"\r\n";
  text += "         select=\"" + res + prefix + "select_" + s + ".png\"\r\n";
  text += "         transparent=\"010101\" force=\"yes\"\r\n";
  text += "         autoorder=\"rows\">\r\n";
  // Here x1 and y1 are one past the last pixel: 69 and 567 for the back button in PAL.
  for (const CanvasButton& b : buttons)
    text += "    <button x0=\"" + std::to_string(X(b.left)) + "\" y0=\"" +
            std::to_string(Y(b.top, pal)) + "\" x1=\"" + std::to_string(X(b.left + b.width)) +
            "\" y1=\"" + std::to_string(Y(b.top + b.height, pal)) + "\"/>\r\n";
  text += "    </spu>\r\n  </stream>\r\n</subpictures>\r\n";
  return text;
}

// The pictures are named with the prefix ("highlight_P.png" for the main
// menu, "Chapter_<n>_highlight_P.png" for a page), the descriptions apart.
bool WritePage(const std::string& res, const std::string& prefix, const std::string& palXml,
               const std::string& ntscXml, const std::vector<CanvasButton>& buttons) {
  for (bool pal : {false, true}) {
    const std::string s = pal ? "P" : "N";
    if (!SaveSubpicture(res + prefix + "highlight_" + s + ".png", pal, buttons, QColor(0, 0, 255)))
      return false;
  }
  for (bool pal : {false, true}) {
    const std::string s = pal ? "P" : "N";
    if (!SaveSubpicture(res + prefix + "select_" + s + ".png", pal, buttons, QColor(255, 251, 240)))
      return false;
  }
  return testsupport::WriteFile(res + palXml, Description(res, prefix, true, buttons)) &&
         testsupport::WriteFile(res + ntscXml, Description(res, prefix, false, buttons));
}

}  // namespace

// Four buttons to a row: clip 5 is in column 1 of row 1, at left 120, top 130. Three rows fit the
// canvas height, so keep to 12 buttons a menu. A count of 0 still makes a page.
MenuDesign DesignFor(int clips, const std::vector<int>& chapters) {
  MenuDesign design;
  for (int i = 0; i < clips; ++i)
    design.clipButtons.push_back({10 + (i % 4) * 110, 40 + (i / 4) * 90, 101, 76});
  for (int count : chapters) {
    std::vector<CanvasButton> page;
    for (int j = 0; j < count; ++j) page.push_back({50 + (j % 4) * 90, 45 + (j / 4) * 90, 80, 60});
    design.chapterPages.push_back(page);
  }
  return design;
}

bool WriteMenuFiles(const std::string& res, const MenuDesign& design) {
  const bool chapters = !design.chapterPages.empty();
  if (!SavePicture(res + "backbitmap_P.bmp", true, QColor(20, 40, 120)) ||
      !SavePicture(res + "backbitmap_N.bmp", false, QColor(20, 40, 120)))
    return false;
  std::vector<CanvasButton> main;
  // The main menu has this button only when there are chapter pages, and then it comes before the
  // clip buttons.
  if (chapters) main.push_back(kBackButton);
  main.insert(main.end(), design.clipButtons.begin(), design.clipButtons.end());
  if (!WritePage(res, "", "Menu_P.xml", "Menu_N.xml", main)) return false;
  for (std::size_t n = 0; n < design.chapterPages.size(); ++n) {
    const std::string prefix = "Chapter_" + std::to_string(n) + "_";
    // A page's background is made in PAL size only, under one name without P or N, while its
    // subpictures and descriptions come in both.
    if (!SavePicture(res + prefix + "backbitmap.bmp", true, QColor(60, 20, 20))) return false;
    std::vector<CanvasButton> page{kBackButton};
    page.insert(page.end(), design.chapterPages[n].begin(), design.chapterPages[n].end());
    if (!WritePage(res, prefix, prefix + "P.xml", prefix + "N.xml", page)) return false;
  }
  return true;
}

}  // namespace pipelinetest
