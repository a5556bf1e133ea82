/*
 * Reads DVD-Video structures back from raw bytes and runs the tools that make test files.
 * ReadMenuButtons walks a VOB pack by pack, finding the PCI data and from it the DSI data of each
 * navigation pack. The IFO readers follow a sector pointer to a table and then offsets relative to
 * that table. The Big16 and Big32 readers give 0 past the end of the data, which the callers take
 * as nothing there.
 */
#include "tests/menu/DvdInspect.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/win32/Process.h"
#include "tests/support/TestSupport.h"

namespace menutest {

namespace {

// A DVD sector; each pack of a VOB fills exactly one.
constexpr std::size_t kSector = 2048;

// A file that cannot be opened gives an empty vector, which the readers below turn into -1 or an
// empty list.
std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

unsigned Big16(const std::vector<std::uint8_t>& data, std::size_t at) {
  return at + 2 <= data.size() ? (unsigned{data[at]} << 8) | data[at + 1] : 0;
}

std::uint32_t Big32(const std::vector<std::uint8_t>& data, std::size_t at) {
  return at + 4 <= data.size() ? (std::uint32_t{Big16(data, at)} << 16) | Big16(data, at + 2) : 0;
}

bool StartCode(const std::vector<std::uint8_t>& data, std::size_t at, std::uint8_t id) {
  return at + 4 <= data.size() && data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1 &&
         data[at + 3] == id;
}

// The offset of the PCI data (after the substream byte) of a navigation
// pack starting at `pack`, or 0 when the pack is none.
std::size_t PciData(const std::vector<std::uint8_t>& vob, std::size_t pack) {
  // The caller passes only offsets with a whole sector behind them, so the header byte at pack +
  // 13 can be read.
  if (!StartCode(vob, pack, 0xBA)) return 0;
  std::size_t at = pack + 14 + (vob[pack + 13] & 7);  // MPEG-2 pack header and its stuffing
  // An optional system header is skipped: 6 bytes of start code and length, then the length
  // itself.
  if (StartCode(vob, at, 0xBB)) at += 6 + Big16(vob, at + 4);
  // Private stream 2 with substream 0 is PCI. The data begins after 4 bytes of start code, 2 of
  // length and 1 of substream.
  if (!StartCode(vob, at, 0xBF) || at + 7 > vob.size() || vob[at + 6] != 0x00) return 0;
  return at + 7;
}

// The DSI packet follows the PCI packet in the same pack.
std::size_t DsiData(const std::vector<std::uint8_t>& vob, std::size_t pci) {
  // Steps back 7 bytes to the start of the PCI packet and over it by its length: a length of 980
  // moves 986 bytes on.
  const std::size_t at = pci - 7 + 6 + Big16(vob, pci - 7 + 4);
  if (!StartCode(vob, at, 0xBF) || at + 7 > vob.size() || vob[at + 6] != 0x01) return 0;
  return at + 7;
}

}  // namespace

bool ToolResult::Clean(const std::string& allowed) const {
  for (const std::string& line : lines) {
    if (line.rfind("ERR:", 0) == 0) return false;
    if (line.rfind("WARN:", 0) != 0) continue;
    // The warning's text begins after the 5 characters of "WARN:" and any spaces. With nothing
    // allowed, every warning fails.
    const std::size_t text = line.find_first_not_of(' ', 5);
    if (allowed.empty() || text == std::string::npos ||
        line.compare(text, allowed.size(), allowed) != 0)
      return false;
  }
  return true;
}

std::string ToolResult::Text() const {
  std::ostringstream out;
  for (const std::string& line : lines) out << line << "\n";
  return out.str();
}

ToolResult RunTool(const std::string& program, const std::vector<std::string>& args,
                   const std::string& stdinPath, const std::string& stdoutPath,
                   const std::vector<std::string>& environment) {
  ToolResult result;
  ChildOptions options;
  options.stdinPath = stdinPath;
  options.stdoutPath = stdoutPath;
  options.environment = environment;
  ChildProcess child;
  // A program that cannot start leaves the status at -1 and no lines.
  if (!child.Start(program, args, options)) return result;
  result.status = child.Wait([&](std::string_view line, bool) { result.lines.emplace_back(line); });
  return result;
}

bool MakeDvdVideo(const std::string& path, double seconds, bool pal) {
  const std::string size = pal ? "720x576" : "720x480";
  const std::string rate = pal ? "25" : "30000/1001";
  return testsupport::RunFfmpeg(
      {"-f", "lavfi", "-i",
       "testsrc=size=" + size + ":rate=" + rate + ":duration=" + std::to_string(seconds), "-f",
       "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + std::to_string(seconds),
       "-target", pal ? "pal-dvd" : "ntsc-dvd", "-aspect", "4:3", path});
}

std::vector<MenuButtons> ReadMenuButtons(const std::string& vobPath) {
  const std::vector<std::uint8_t> vob = ReadBytes(vobPath);
  std::vector<MenuButtons> menus;
  for (std::size_t pack = 0; pack + kSector <= vob.size(); pack += kSector) {
    const std::size_t pci = PciData(vob, pack);
    const std::size_t dsi = pci != 0 ? DsiData(vob, pci) : 0;
    if (dsi == 0) continue;
    const int vobId = static_cast<int>(Big16(vob, dsi + 24));
    // Packs of one VOB follow each other, so comparing with the last menu is enough to keep only
    // its first navigation pack.
    if (!menus.empty() && menus.back().vobId == vobId) continue;
    MenuButtons menu;
    menu.vobId = vobId;
    const int count = vob[pci + 0x71];  // hl_gi.btn_ns
    for (int b = 0; b < count; ++b) {
      // Entries are 18 bytes long, 10 of areas and links and then the 8 of the command.
      const std::size_t button = pci + 0x8E + 18 * static_cast<std::size_t>(b);  // btn_it[b]
      if (button + 18 > vob.size()) break;
      std::array<std::uint8_t, 8> command{};
      for (std::size_t k = 0; k < 8; ++k) command[k] = vob[button + 10 + k];
      menu.commands.push_back(command);
      // btn_coln(2) x_start(10) zero(2) x_end(10) auto_action(2) y_start(10) zero(2) y_end(10)
      const std::uint8_t* a = &vob[button];
      // Each coordinate has 10 bits over two bytes: 0x06 and 0x40 give (6 << 4) | 4 = 100. The
      // stored order is x0, x1, y0, y1.
      menu.areas.push_back({((a[0] & 0x3F) << 4) | (a[1] >> 4), ((a[1] & 0x03) << 8) | a[2],
                            ((a[3] & 0x3F) << 4) | (a[4] >> 4), ((a[4] & 0x03) << 8) | a[5]});
      std::swap(menu.areas.back()[1], menu.areas.back()[2]);  // as x0, y0, x1, y1
    }
    menus.push_back(menu);
  }
  return menus;
}

int MenuPgcCount(const std::string& ifoPath) {
  const std::vector<std::uint8_t> ifo = ReadBytes(ifoPath);
  if (ifo.size() < kSector) return -1;
  const bool manager =
      ifo.size() >= 12 && std::string(ifo.begin(), ifo.begin() + 12) == "DVDVIDEO-VMG";
  // The sector of the menus' PGCI unit table.
  const std::size_t table = kSector * Big32(ifo, manager ? 0xC8 : 0xD0);
  // A pointer of 0 means no menu table, and a table without language units counts the same.
  if (table == 0 || Big16(ifo, table) == 0) return -1;
  const std::size_t unit = table + Big32(ifo, table + 8 + 4);  // the first language unit
  int count = 0;
  for (unsigned i = 0; i < Big16(ifo, unit); ++i) {
    // Entries of 8 bytes follow an 8-byte header; the offset in an entry's second half counts from
    // the language unit.
    const std::size_t pgc = unit + Big32(ifo, unit + 8 + 8 * i + 4);
    if (pgc + 3 < ifo.size() && ifo[pgc + 3] > 0) ++count;  // its number of cells
  }
  return count;
}

std::vector<int> TitleChapterCounts(const std::string& videoTsIfo) {
  const std::vector<std::uint8_t> ifo = ReadBytes(videoTsIfo);
  std::vector<int> counts;
  // Title entries are 12 bytes long after an 8-byte header, with the chapter count at byte 2: the
  // second title's is at table + 22.
  const std::size_t table = kSector * Big32(ifo, 0xC4);  // TT_SRPT
  if (table == 0) return counts;
  const unsigned titles = Big16(ifo, table);
  for (unsigned t = 0; t < titles; ++t)
    counts.push_back(static_cast<int>(Big16(ifo, table + 8 + 12 * t + 2)));
  return counts;
}

int JumpedTitle(const std::array<std::uint8_t, 8>& c) {
  return c[0] == 0x30 && (c[1] & 0x0F) == 0x02 ? c[5] & 0x7F : 0;
}

// The chapter has 10 bits: a 1 in the low bits of c[2] and 4 in c[3] give chapter 260.
std::array<int, 2> JumpedTitleChapter(const std::array<std::uint8_t, 8>& c) {
  if (c[0] != 0x30 || (c[1] & 0x0F) != 0x05) return {0, 0};
  return {c[5] & 0x7F, ((c[2] & 0x03) << 8) | c[3]};
}

}  // namespace menutest
