/*
 * Assembles the XML for dvdauthor and spumux as lists of indented lines that CrLf joins into one
 * string, and paints the two PNG files the subpicture description names. AuthorXml strings the
 * menu and title blocks together; both take their video and audio attributes from AddStreamLines,
 * so a format change there reaches menus and titles alike. MenuDescription and
 * WriteSubpictureImages must be given the same folder, ending in a separator, because the file
 * names are appended directly to it.
 */
#include "tests/outside/DvdDescriptions.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <algorithm>

#include "tests/outside/OutsideFixtures.h"

namespace outsidetest {

// The count must not be negative: it would turn into a huge string size and throw.
std::string Line(int blanks, const std::string& text) { return std::string(blanks, ' ') + text; }

std::string MenuDescription(const std::string& res) {
  return CrLf({
      "<subpictures>",
      "  <stream>",
      "    <spu start=\"00:00:00.0\" end=\"00:00:00.0\"",
      "         highlight=\"" + res + "highlight_P.png\"",
      "         select=\"" + res + "select_P.png\"",
      "         transparent=\"010101\" force=\"yes\"",
      "         autoorder=\"rows\">",
      "    <button x0=\"15\" y0=\"16\" x1=\"170\" y1=\"140\"/>",
      "    </spu>",
      "  </stream>",
      "</subpictures>",
  });
}

bool WriteSubpictureImages(const std::string& res) {
  // The file names must match those in MenuDescription, which refers to the images by these names.
  for (const auto& [name, colour] : {std::pair{"highlight_P.png", QColor(0, 0, 255)},
                                     std::pair{"select_P.png", QColor(255, 251, 240)}}) {
    QImage image(720, 576, QImage::Format_RGB32);
    // This fill is the 010101 that MenuDescription declares transparent, so changing one means
    // changing the other. The format carries no alpha, and the colour itself marks the see-through
    // area.
    image.fill(QColor(1, 1, 1));
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 1));
    // A one-pixel outline reaches one pixel past the given width and height, so 719 by 575 lands
    // on the outermost pixels of the 720x576 image.
    painter.drawRect(0, 0, 719, 575);
    painter.setPen(QPen(colour, 5));
    // The five-pixel pen is centred on x 13 and 172 and y 14 and 142, so the inner edge of the
    // frame meets the button's x 15 and 170, y 16 and 140 in MenuDescription.
    painter.drawRect(13, 14, 159, 128);
    painter.end();
    if (!image.save(QString::fromStdString(res + name), "PNG")) return false;
  }
  return true;
}

namespace {

// The video and audio lines of the titles and of the menus (PAL, 4:3).
void AddStreamLines(std::vector<std::string>& lines) {
  lines.insert(lines.end(), {
                                Line(9, "<video format=\"pal\" aspect=\"4:3\""),
                                Line(16, "resolution=\"720x576\""),
                                Line(16, "widescreen=\"nopanscan\" />"),
                                Line(9, "<audio format=\"ac3\""),
                                Line(16, "quant=\"16bps\" dolby=\"surround\""),
                                Line(16, "samplerate=\"48khz\" lang=\"EN\"/>"),
                            });
}

// Lines 5 to 19 of the description: the titles with their pgcs.
std::vector<std::string> TitleLines(const std::vector<Title>& titles) {
  std::vector<std::string> lines = {Line(6, "<titles>")};
  AddStreamLines(lines);
  // Declared once for the whole titles block, however many titles are subtitled; the pgcs below
  // add their own command.
  if (std::any_of(titles.begin(), titles.end(), [](const Title& t) { return t.subtitled; }))
    lines.push_back(Line(10, "<subpicture lang=\"DE\"/>"));
  for (std::size_t k = 0; k < titles.size(); ++k) {
    lines.push_back(Line(8, "<pgc>"));
    if (titles[k].subtitled) lines.push_back(Line(10, "<pre> subtitle=64; </pre>"));
    lines.push_back(Line(10, "<vob file=\"" + titles[k].vob + "\" chapters=\"00:00:00.00\" />"));
    // Titles count from 1 while k counts from 0, so the next title is k + 2. With three titles,
    // the first jumps to 2, the second to 3, and the last calls the menu.
    lines.push_back(Line(10, k + 1 < titles.size()
                                 ? "<post>jump title " + std::to_string(k + 2) + ";</post>"
                                 : "<post>call vmgm menu;</post>"));
    lines.push_back(Line(8, "</pgc>"));
  }
  lines.push_back(Line(6, "</titles>"));
  return lines;
}

// The main menu's lines, once in the video manager and once in the title set.
std::vector<std::string> MenuLines(const std::string& work, std::size_t titles, bool manager) {
  std::vector<std::string> lines = {Line(6, "<menus lang=\"EN\">")};
  AddStreamLines(lines);
  lines.insert(lines.end(), {
                                Line(9, "<subpicture lang=\"EN\"/>"),
                                Line(9, manager ? "<pgc entry=\"title\">" : "<pgc>"),
                                Line(9, "<pre> button = 1024; </pre>"),
                                Line(8, "<vob file=\"" + work + "TitleSub.vob\" pause=\"inf\"/>"),
                            });
  // One button per title, in title order: two titles give jumps to title 1 and title 2.
  for (std::size_t k = 0; k < titles; ++k)
    lines.push_back(Line(8, "<button> jump title " + std::to_string(k + 1) + " ; </button>"));
  lines.push_back(Line(9, "</pgc>"));
  lines.push_back(Line(6, "</menus>"));
  return lines;
}

}  // namespace

std::string AuthorXml(const std::string& dest, const std::vector<Title>& titles,
                      const std::string& menuWork) {
  std::vector<std::string> lines = {"<dvdauthor dest=\"" + dest + "\">", Line(2, "<vmgm>")};
  auto add = [&](const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
  };
  // An empty menuWork leaves the vmgm element in place but without content. Otherwise the menu
  // goes in here and again in the title set, ahead of its titles.
  if (!menuWork.empty()) add(MenuLines(menuWork, titles.size(), true));
  add({Line(2, "</vmgm>"), Line(2, "<titleset>")});
  if (!menuWork.empty()) add(MenuLines(menuWork, titles.size(), false));
  add(TitleLines(titles));
  add({Line(2, "</titleset>"), "</dvdauthor>"});
  return CrLf(lines);
}

}  // namespace outsidetest
