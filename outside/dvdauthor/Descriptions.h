// What the authoring library changes in the program's descriptions before
// spumux or dvdauthor reads them, and what it reads from them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dvdauthor {

// Where fonts are found: the folder where spumux itself looks first
// (~/.spumux), the folder of fonts-liberation, and those of the fonts that
// hold the Japanese (fonts-vlgothic) and Chinese (fonts-wqy-microhei)
// scripts, which the Liberation fonts lack.
struct FontFolders {
  std::string user;
  std::string liberation;
  std::string japanese;
  std::string chinese;
};
FontFolders DefaultFontFolders();

// The font file for a font name of a text-subtitle description: the name
// itself when it is an existing file or lies in the user's spumux fonts; a
// file of that name in one of the other folders; for the name of a Japanese
// or Chinese font ("MSGOTHIC.TTC", "SIMSUN.TTC", "SIMHEI.TTF" ...) the font
// of that script; otherwise, and when the script's font is missing, the
// Liberation font of the same kind ("ARIAL.TTF" -> LiberationSans-Regular.ttf,
// "TIMESBD.TTF" -> LiberationSerif-Bold.ttf, anything unknown -> the Sans
// one). Found files are given as absolute paths; the name stays unchanged
// when no file is found.
std::string ResolveFont(const std::string& name, const FontFolders& folders);

// The character set spumux reads a subtitle file in for a character set
// name of a text-subtitle description. Files saved as Shift_JIS or GB2312 on
// the system the descriptions were designed on are in its code pages 932
// and 936, which add characters (circled numbers, rarer ideographs) that
// the strict sets lack and on which spumux would give up the whole file:
// those names give "CP932" and "CP936"; other names stay as they are.
std::string SpumuxCharacterSet(const std::string& name);

// A spumux description as spumux can read it: bare "&" escaped, every
// text-subtitle font resolved and character set read as above.
std::string PrepareSpumuxDescription(std::string_view xml, const FontFolders& folders);

// A dvdauthor description as dvdauthor 0.7 accepts it: bare "&" escaped, and
// "widescreen" dropped from 4:3 video, which it refuses although earlier
// versions ignored it (it only means something for 16:9 pictures).
std::string PrepareAuthorDescription(std::string_view xml);

// The destination folder a prepared dvdauthor description names.
std::optional<std::string> AuthorDestination(std::string_view xml);
// "PAL" or "NTSC" after the first video format of a prepared dvdauthor
// description; PAL when none is given (dvdauthor needs one for an empty
// video manager).
std::string AuthorVideoFormat(std::string_view xml);

// "PAL" or "NTSC" after the picture height of the first MPEG sequence header
// in the file; nothing when none is found in its first megabyte.
std::optional<std::string> StreamVideoFormat(const std::string& path);
// "PAL" or "NTSC" after the movie height of a text-subtitle description.
std::optional<std::string> SubtitleVideoFormat(std::string_view xml);

}  // namespace dvdauthor
