// Reading back what dvdauthor built: the menus of a VIDEO_TS folder, their
// buttons and the titles' chapters, straight from the IFO files and the
// navigation packs of the menu VOBs; and the tools run on test files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace menutest {

// Runs a program to its end; its exit status (-1 when it could not start)
// and its output lines (standard output and standard error).
struct ToolResult {
  int status = -1;
  std::vector<std::string> lines;
  // True when no line starts with "ERR:", nor with "WARN:" unless the
  // warning's text starts with allowed.
  bool Clean(const std::string& allowed = {}) const;
  std::string Text() const;
};
ToolResult RunTool(const std::string& program, const std::vector<std::string>& args,
                   const std::string& stdinPath = {}, const std::string& stdoutPath = {},
                   const std::vector<std::string>& environment = {});

// A DVD program stream of a moving test picture and a tone (PAL 720x576 or
// NTSC 720x480), made with the ffmpeg command.
bool MakeDvdVideo(const std::string& path, double seconds, bool pal);

// One menu of a menu VOB (one VOB id): its buttons' navigation commands, in
// button order, as the first navigation pack of the menu gives them.
struct MenuButtons {
  int vobId = 0;
  std::vector<std::array<std::uint8_t, 8>> commands;
  // Each button's area as the navigation pack gives it: x0, y0, x1, y1.
  std::vector<std::array<int, 4>> areas;
};
std::vector<MenuButtons> ReadMenuButtons(const std::string& vobPath);

// The number of menu program chains with cells (dvdauthor adds an empty
// one) in the first language unit of an IFO file (VIDEO_TS.IFO: the video
// manager's menus; VTS_nn_0.IFO: the title set's menus); -1 when it cannot
// be read.
int MenuPgcCount(const std::string& ifoPath);

// The chapter count of every title of the disc, from VIDEO_TS.IFO.
std::vector<int> TitleChapterCounts(const std::string& videoTsIfo);

// A button command of the video manager's menu that plays a title ("jump
// title t", dvdauthor's JumpTT): the title, or 0 for any other command.
int JumpedTitle(const std::array<std::uint8_t, 8>& command);

// A button command of a title set menu that plays a title's chapter
// ("jump title t chapter c", dvdauthor's JumpVTS_PTT): its title and chapter,
// or {0, 0} for any other command.
std::array<int, 2> JumpedTitleChapter(const std::array<std::uint8_t, 8>& command);

}  // namespace menutest
