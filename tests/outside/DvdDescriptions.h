// Hand-made descriptions in the forms the program writes for dvdauthor and
// spumux: the main menu's subpicture description with its images, and
// Author.xml without a menu or with a main menu.
#pragma once

#include <string>
#include <vector>

namespace outsidetest {

// The text after that many blanks.
std::string Line(int blanks, const std::string& text);

// The main menu's subpicture description with one button (PAL), naming the
// images highlight_P.png and select_P.png in `res`.
std::string MenuDescription(const std::string& res);
// Subpicture images as the menu designer draws them: the transparent colour
// inside a black border and a frame of the pass colour around the button.
bool WriteSubpictureImages(const std::string& res);

struct Title {
  std::string vob;
  bool subtitled = false;
};

// Author.xml as the disc builder writes it: without a menu, or with a main
// menu over TitleSub.vob in the working folder `menuWork`. Paths go in as
// they are.
std::string AuthorXml(const std::string& dest, const std::vector<Title>& titles,
                      const std::string& menuWork = "");

}  // namespace outsidetest
