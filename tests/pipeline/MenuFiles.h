// Menu files in "RES/" as the menu designer leaves them for the pipeline:
// background pictures, highlight and select pictures and the spumux
// descriptions of the main menu and of every chapter page, for PAL and NTSC.
#pragma once

#include <string>
#include <vector>

namespace pipelinetest {

// A button on the designer's 468 x 352 canvas.
struct CanvasButton {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

struct MenuDesign {
  std::vector<CanvasButton> clipButtons;                // one per clip
  std::vector<std::vector<CanvasButton>> chapterPages;  // chapter buttons per page
};

// Clip buttons in a row, and with `chapters` one page per entry with that
// many chapter buttons in rows of four.
MenuDesign DesignFor(int clips, const std::vector<int>& chapters = {});

// Writes every file of the design into res (ending in "/"); false when one
// cannot be written.
bool WriteMenuFiles(const std::string& res, const MenuDesign& design);

}  // namespace pipelinetest
