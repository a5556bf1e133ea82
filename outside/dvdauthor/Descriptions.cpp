/*
 * Prepares the XML descriptions that spumux and dvdauthor read, and finds out from a description
 * or a stream which video format is meant. The two Prepare functions escape bare ampersands first
 * and then edit the start tags of a single element, "textsub" or "video". Font names in subtitle
 * tags pass through ResolveFont, which looks for the named file, then for a font of the same
 * script, then for a Liberation face. The format lookups give "PAL" or "NTSC"; two of them can
 * give nothing, while AuthorVideoFormat falls back to "PAL". No state is kept between calls apart
 * from constant tables.
 */
#include "outside/dvdauthor/Descriptions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>
#include <map>
#include <string_view>
#include <vector>

#include "outside/toolrun/ToolRun.h"
#include "outside/toolrun/XmlText.h"
#include "platform/win32/FileSystem.h"

namespace dvdauthor {

namespace {

// The lambda takes unsigned char because std::toupper is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// Cuts at the first dot, so "arial.old.ttf" gives "arial"; without a dot, find returns npos and
// the whole name stays.
std::string StemOf(const std::string& name) {
  const std::string file = outside::NameOf(name);
  return file.substr(0, file.find('.'));
}

// The Liberation file that stands in for a font file name of the system the
// descriptions were designed on.
std::string LiberationFileFor(const std::string& name) {
  static const std::map<std::string, std::string> kFiles = {
      {"ARIAL", "LiberationSans-Regular"},        {"ARIALBD", "LiberationSans-Bold"},
      {"ARIALI", "LiberationSans-Italic"},        {"ARIALBI", "LiberationSans-BoldItalic"},
      {"ARIALN", "LiberationSansNarrow-Regular"}, {"ARIALNB", "LiberationSansNarrow-Bold"},
      {"ARIALNI", "LiberationSansNarrow-Italic"}, {"ARIALNBI", "LiberationSansNarrow-BoldItalic"},
      {"TIMES", "LiberationSerif-Regular"},       {"TIMESBD", "LiberationSerif-Bold"},
      {"TIMESI", "LiberationSerif-Italic"},       {"TIMESBI", "LiberationSerif-BoldItalic"},
      {"COUR", "LiberationMono-Regular"},         {"COURBD", "LiberationMono-Bold"},
      {"COURI", "LiberationMono-Italic"},         {"COURBI", "LiberationMono-BoldItalic"},
  };
  const std::string stem = Upper(StemOf(name));
  if (auto found = kFiles.find(stem); found != kFiles.end()) return found->second + ".ttf";
  // Reached only when the exact stem is not in the table: "timesbd.ttf" has already become the
  // bold face, while "timesnew.ttf" ends here as regular.
  if (stem.starts_with("TIMES")) return "LiberationSerif-Regular.ttf";
  if (stem.starts_with("COUR")) return "LiberationMono-Regular.ttf";
  return "LiberationSans-Regular.ttf";
}

// The font that stands in for a Japanese or Chinese font file name of the
// system the descriptions were designed on, in its folder; nothing for
// other names. Both stand-ins are proportional, as subtitles are set.
std::optional<std::string> ScriptFontFor(const std::string& name, const FontFolders& folders) {
  // These are prefixes of upper-case stems, so "YUGOTH" also covers "yugothb.ttc".
  static const std::string_view kJapanese[] = {"MSGOTHIC", "MSMINCHO", "MEIRYO", "YUGOTH", "YUMIN"};
  static const std::string_view kChinese[] = {"SIMSUN", "SIMHEI",  "SIMKAI", "SIMFANG",
                                              "MSYH",   "MINGLIU", "MSJH"};
  const std::string stem = Upper(StemOf(name));
  const auto among = [&](const auto& stems) {
    return std::any_of(std::begin(stems), std::end(stems),
                       [&](std::string_view start) { return stem.starts_with(start); });
  };
  const auto in = [](const std::string& folder, const char* file) -> std::optional<std::string> {
    if (folder.empty()) return std::nullopt;
    return folder + file;
  };
  if (among(kJapanese)) return in(folders.japanese, "VL-PGothic-Regular.ttf");
  if (among(kChinese)) return in(folders.chinese, "wqy-microhei.ttc");
  return std::nullopt;
}

std::optional<std::string> FormatForHeight(int height) {
  if (height == 576 || height == 288) return "PAL";
  if (height == 480 || height == 240) return "NTSC";
  return std::nullopt;
}

}  // namespace

FontFolders DefaultFontFolders() {
  // Each folder ends in "/", since ResolveFont joins folder and name by plain concatenation.
  return {HomeFolder() + ".spumux/", "/usr/share/fonts/truetype/liberation/",
          "/usr/share/fonts/truetype/vlgothic/", "/usr/share/fonts/truetype/wqy/"};
}

std::string ResolveFont(const std::string& name, const FontFolders& folders) {
  if (name.empty()) return name;
  if (name.find('/') != std::string::npos) {
    if (FileExists(name)) return name;
  } else {
    if (FileExists(folders.user + name)) return name;
    for (const std::string* folder : {&folders.liberation, &folders.japanese, &folders.chinese})
      if (!folder->empty() && FileExists(*folder + name)) return *folder + name;
  }
  // Must come before the Liberation step, which has an answer for every name and would give a
  // Japanese font name a Latin face.
  if (auto script = ScriptFontFor(name, folders); script && FileExists(*script)) return *script;
  const std::string standIn = folders.liberation + LiberationFileFor(name);
  return FileExists(standIn) ? standIn : name;
}

std::string SpumuxCharacterSet(const std::string& name) {
  static const std::map<std::string, std::string> kCodePages = {
      {"SHIFT_JIS", "CP932"}, {"SHIFT-JIS", "CP932"}, {"SJIS", "CP932"},
      {"GB2312", "CP936"},    {"EUC-CN", "CP936"},
  };
  // The lookup ignores letter case; a name outside the table is returned in its own spelling.
  const auto found = kCodePages.find(Upper(name));
  return found == kCodePages.end() ? name : found->second;
}

std::string PrepareSpumuxDescription(std::string_view xml, const FontFolders& folders) {
  return outside::EditStartTags(
      outside::EscapeBareAmpersands(xml), "textsub", [&](std::string& tag) {
        // A tag without the attribute is left without it.
        if (auto font = outside::TagAttribute(tag, "font"))
          outside::SetTagAttribute(tag, "font", ResolveFont(*font, folders));
        if (auto characterSet = outside::TagAttribute(tag, "characterset"))
          outside::SetTagAttribute(tag, "characterset", SpumuxCharacterSet(*characterSet));
      });
}

std::string PrepareAuthorDescription(std::string_view xml) {
  return outside::EditStartTags(outside::EscapeBareAmpersands(xml), "video", [](std::string& tag) {
    // A missing aspect counts as 4:3, so "widescreen" survives only beside an explicit "16:9".
    if (outside::TagAttribute(tag, "aspect").value_or("4:3") != "16:9")
      outside::RemoveTagAttribute(tag, "widescreen");
  });
}

std::optional<std::string> AuthorDestination(std::string_view xml) {
  const std::vector<std::string> destinations = outside::AttributeValues(xml, "dvdauthor", "dest");
  // Only the first dvdauthor element counts, and an empty dest is treated like a missing one.
  if (destinations.empty() || destinations.front().empty()) return std::nullopt;
  return destinations.front();
}

std::string AuthorVideoFormat(std::string_view xml) {
  for (const std::string& format : outside::AttributeValues(xml, "video", "format")) {
    const std::string upper = Upper(format);
    // Unrecognised values are passed over, so a later video tag can still decide.
    if (upper == "PAL" || upper == "NTSC") return upper;
  }
  return "PAL";
}

std::optional<std::string> StreamVideoFormat(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> data(1 << 20);
  in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
  // Shrinks the buffer to the bytes really read; a file that cannot be opened leaves it empty and
  // the search finds nothing.
  data.resize(static_cast<std::size_t>(in.gcount()));
  // Sequence header: 00 00 01 B3, then 12 bits of width and 12 of height.
  for (std::size_t i = 0; i + 7 <= data.size(); ++i) {
    // For 720 x 576 the bytes after the start code are 2D 02 40: the low half of 02 and the 40
    // make 0x240, which is 576. The first header found decides, even if its height fits no format.
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == 0xB3)
      return FormatForHeight(((data[i + 5] & 0x0F) << 8) | data[i + 6]);
  }
  return std::nullopt;
}

std::optional<std::string> SubtitleVideoFormat(std::string_view xml) {
  const auto heights = outside::AttributeValues(xml, "textsub", "movie-height");
  if (heights.empty()) return std::nullopt;
  int height = 0;
  const std::string& text = heights.front();
  // Text without leading digits, or a number too large for int, leaves height at 0, which gives no
  // format.
  std::from_chars(text.data(), text.data() + text.size(), height);
  return FormatForHeight(height);
}

}  // namespace dvdauthor
