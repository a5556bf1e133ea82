/*
 * Rewrites the text of a cue sheet so that its FILE lines name a given bin file, and picks the
 * name to put there. BinNameForCue chooses the name from the two paths and CueWithBinary writes it
 * in; both work on strings alone.
 */
#include "outside/vcdimager/CueSheet.h"

#include <algorithm>
#include <cctype>

namespace vcdimager {

namespace {

std::string FileLine(const std::string& binPath) {
  const bool quote = binPath.find('"') == std::string::npos ||
                     std::any_of(binPath.begin(), binPath.end(),
                                 [](unsigned char c) { return std::isspace(c) != 0; });
  return quote ? "FILE \"" + binPath + "\" BINARY" : "FILE " + binPath + " BINARY";
}

}  // namespace

std::string CueWithBinary(std::string_view cue, const std::string& binPath) {
  std::string out;
  std::size_t start = 0;
  while (start < cue.size()) {
    std::size_t end = cue.find('\n', start);
    // The end lies past the newline, so a line carries its own ending and an unterminated last
    // line is still copied.
    end = end == std::string_view::npos ? cue.size() : end + 1;
    std::string_view line = cue.substr(start, end - start);
    const std::size_t indent = line.find_first_not_of(" \t");
    if (indent != std::string_view::npos && line.substr(indent).starts_with("FILE ")) {
      const std::size_t body = line.find_last_not_of("\r\n") + 1;
      out.append(line.substr(0, indent));
      out += FileLine(binPath);
      out.append(line.substr(body));
    } else {
      out.append(line);
    }
    start = end;
  }
  return out;
}

std::string BinNameForCue(const std::string& cuePath, const std::string& binPath) {
  const std::size_t cueSlash = cuePath.rfind('/');
  const std::size_t binSlash = binPath.rfind('/');
  // "/out/a.cue" and "/out/a.bin" share "/out" and give "a.bin"; without a slash there is no
  // folder to compare.
  if (cueSlash == std::string::npos || binSlash == std::string::npos ||
      cuePath.compare(0, cueSlash, binPath, 0, binSlash) != 0 || cueSlash != binSlash)
    return binPath;
  return binPath.substr(binSlash + 1);
}

}  // namespace vcdimager
