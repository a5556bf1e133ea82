/*
 * Makes DVD titles and button menus for the pipeline tests, runs the outside tools on them and
 * turns what the tools and disc files say into plain values to compare. The dvdauthor, spumux and
 * ffprobe calls share one runner that collects their output, while ffmpeg goes through the general
 * test support. A menu is built in a fixed order, still, pictures, description, then spumux,
 * because the last step reads all the others. Further helpers deliver window messages, register
 * the receiver libraries, fingerprint files and swap a library in the program folder.
 */
#include "tests/pipeline/PipelineFixtures.h"

#include <QColor>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <sstream>

#include "outside/toolrun/XmlText.h"
#include "platform/win32/Library.h"
#include "platform/win32/Process.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestSupport.h"

namespace pipelinetest {

namespace {

std::string VideoFormat(bool pal) { return pal ? "PAL" : "NTSC"; }

// A program that cannot be started gives back ToolRun as it was initialised, with no output.
// Otherwise each line gets its newline back, so "a" and "b" become "a\nb\n" and the probes can
// split the text again.
ToolRun Run(const std::string& program, const std::vector<std::string>& args,
            const ChildOptions& options) {
  ToolRun run;
  ChildProcess child;
  if (!child.Start(program, args, options)) return run;
  run.status = child.Wait([&](std::string_view line, bool) {
    run.output.append(line);
    run.output.push_back('\n');
  });
  return run;
}

// Button i of a menu: rows of four 120 x 80 boxes.
QRect ButtonRect(int i) { return QRect(40 + (i % 4) * 160, 60 + (i / 4) * 100, 120, 80); }

bool SaveButtonPicture(const std::string& path, int height, int buttons, QColor colour) {
  QImage picture(720, height, QImage::Format_RGB32);
  // This near-black is the 010101 that the spumux description names as transparent; changing one
  // without the other would make the background visible.
  picture.fill(QColor(1, 1, 1));
  QPainter painter(&picture);
  painter.setPen(QPen(colour, 4));
  for (int i = 0; i < buttons; ++i) painter.drawRect(ButtonRect(i));
  // The painter must let go of the picture before it is saved.
  painter.end();
  return picture.save(QString::fromStdString(path), "PNG");
}

// Reads a big-endian number, the byte order of DVD information files: bytes 01 2C give 1 * 256 +
// 44 = 300. The cast keeps bytes from 80 up from turning negative. At most 4 bytes fit, and
// reading past the end throws std::out_of_range, which ReadDvdLayout relies on.
std::uint32_t Big(const std::string& data, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i)
    value = value << 8 | static_cast<unsigned char>(data.at(at + static_cast<std::size_t>(i)));
  return value;
}

}  // namespace

bool MakeDvdTitle(const std::string& path, bool pal, bool wide, double seconds) {
  const std::string size = pal ? "720x576" : "720x480";
  // NTSC runs at exactly 30000/1001 frames a second, about 29.97; a rounded rate would drift.
  const std::string rate = pal ? "25" : "30000/1001";
  const std::string duration = std::to_string(seconds);
  return testsupport::RunFfmpeg(
      {"-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=" + rate + ":duration=" + duration,
       "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + duration, "-target",
       pal ? "pal-dvd" : "ntsc-dvd", "-aspect", wide ? "16:9" : "4:3", path});
}

// The helper files take the stem of path and stay beside the menu: "Menu.vob" leaves
// Menu-still.mpg, two pictures and Menu-spumux.xml. Menus in one folder therefore need different
// stems. Any failed step ends the work with false.
bool MakeButtonMenu(const std::string& path, bool pal, int buttons) {
  const std::string folder = std::filesystem::path(path).parent_path().string() + "/";
  const std::string stem = std::filesystem::path(path).stem().string();
  const std::string still = folder + stem + "-still.mpg";
  const std::string highlight = folder + stem + "-highlight.png";
  const std::string select = folder + stem + "-select.png";
  const std::string xml = folder + stem + "-spumux.xml";
  const int height = pal ? 576 : 480;
  const std::string size = "720x" + std::to_string(height);
  // The silent sound source has no end of its own, so "-t 1" is what stops the encoder.
  if (!testsupport::RunFfmpeg({"-f", "lavfi", "-i", "color=c=navy:size=" + size + ":duration=1",
                               "-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo", "-t", "1",
                               "-target", pal ? "pal-dvd" : "ntsc-dvd", "-aspect", "4:3", still}))
    return false;
  if (!SaveButtonPicture(highlight, height, buttons, QColor(0, 0, 255)) ||
      !SaveButtonPicture(select, height, buttons, QColor(255, 251, 240)))
    return false;
  std::string text =
      "<subpictures>\n  <stream>\n    <spu start=\"00:00:00.0\" end=\"00:00:00.0\""
      " highlight=\"" +
      outside::EscapeAttribute(highlight) + "\" select=\"" + outside::EscapeAttribute(select) +
      "\" transparent=\"010101\" force=\"yes\" autoorder=\"rows\">\n";
  for (int i = 0; i < buttons; ++i) {
    // QRect's right() and bottom() name the last pixel inside, hence the + 1. Button 5 starts at x
    // 40 + 160 = 200 and y 60 + 100 = 160; right() is 319 and bottom() 239, so x1 is 320 and y1
    // 240.
    const QRect r = ButtonRect(i);
    text += "      <button x0=\"" + std::to_string(r.left()) + "\" y0=\"" +
            std::to_string(r.top()) + "\" x1=\"" + std::to_string(r.right() + 1) + "\" y1=\"" +
            std::to_string(r.bottom() + 1) + "\"/>\n";
  }
  text += "    </spu>\n  </stream>\n</subpictures>\n";
  if (!testsupport::WriteFile(xml, text)) return false;
  return RunSpumux(xml, still, path, pal).status == 0;
}

ToolRun RunDvdauthor(const std::string& description, bool pal) {
  ChildOptions options;
  // The description need not name a standard, as dvdauthor takes it from this variable.
  options.environment = {"VIDEO_FORMAT=" + VideoFormat(pal)};
  return Run("dvdauthor", {"-x", description}, options);
}

// spumux works as a filter: the still comes in on standard input, and the stream with the buttons
// added leaves on standard output, straight into the file.
ToolRun RunSpumux(const std::string& description, const std::string& input,
                  const std::string& output, bool pal) {
  ChildOptions options;
  options.stdinPath = input;
  options.stdoutPath = output;
  options.environment = {"VIDEO_FORMAT=" + VideoFormat(pal)};
  return Run("spumux", {"-P", description}, options);
}

std::vector<std::string> ProbeStreams(const std::string& path) {
  // The raised probe limits let ffprobe read far enough to find streams that start late, such as
  // subpictures.
  const ToolRun probe =
      Run("ffprobe",
          {"-v", "error", "-probesize", "50M", "-analyzeduration", "100M", "-show_entries",
           "stream=codec_name,width,height", "-of", "csv=p=0:s=|", path},
          {});
  std::vector<std::string> streams;
  std::istringstream lines(probe.output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string name, width, height;
    std::getline(fields, name, '|');
    std::getline(fields, width, '|');
    std::getline(fields, height, '|');
    if (name.empty()) continue;
    // A line "mpeg2video|720|576" becomes "mpeg2video 720x576". Sound has no width, and a width
    // that is not a number counts as none, so those streams are listed by codec name alone.
    const bool sized = !width.empty() && std::isdigit(static_cast<unsigned char>(width[0]));
    streams.push_back(sized ? name + " " + width + "x" + height : name);
  }
  return streams;
}

// Measures from the earliest to the latest picture's start, so the last picture's own duration is
// left out: 25 pictures at 25 a second give 0.96, not 1. Packets come in decoding order, which is
// why both ends are searched for. Without any time the result is 0.
double ProbeSeconds(const std::string& path) {
  const ToolRun probe = Run("ffprobe",
                            {"-v", "error", "-select_streams", "v:0", "-show_entries",
                             "packet=pts_time", "-of", "csv=p=0", path},
                            {});
  double first = -1, last = -1;
  std::istringstream lines(probe.output);
  for (std::string line; std::getline(lines, line);) {
    char* end = nullptr;
    const double t = std::strtod(line.c_str(), &end);
    // strtod has moved nowhere, so the line holds no number.
    if (end == line.c_str()) continue;
    if (first < 0 || t < first) first = t;
    if (t > last) last = t;
  }
  return first < 0 ? 0.0 : last - first;
}

// Offsets of the DVD-Video information files: the video manager's title
// count at 0x3E and its title search pointer table's sector at 0xC4 (12-byte
// entries, chapter count at +2, title set at +6); a title set's video
// attributes at 0x200 (display aspect in bits 3-2 of the first byte) and its
// subpicture stream count at 0x254.
DvdLayout ReadDvdLayout(const std::string& dvdFolder) {
  DvdLayout layout;
  const std::string vmg = testsupport::ReadFile(dvdFolder + "/VIDEO_TS/VIDEO_TS.IFO");
  // Shorter than one 2048-byte sector, so a missing or cut file returns the layout untouched.
  if (vmg.size() < 2048) return layout;
  try {
    layout.titleSets = static_cast<int>(Big(vmg, 0x3E, 2));
    // The table's place is given in sectors: sector 1 is byte 2048. Its entries follow an 8-byte
    // header, so the chapter count of the second title is at table + 8 + 12 + 2.
    const std::size_t table = Big(vmg, 0xC4, 4) * 2048;
    const int titles = static_cast<int>(Big(vmg, table, 2));
    for (int t = 0; t < titles; ++t)
      layout.chaptersPerTitle.push_back(
          static_cast<int>(Big(vmg, table + 8 + 12 * static_cast<std::size_t>(t) + 2, 2)));
    for (int s = 1; s <= layout.titleSets; ++s) {
      char name[32];
      std::snprintf(name, sizeof name, "/VIDEO_TS/VTS_%02d_0.IFO", s);
      const std::string vts = testsupport::ReadFile(dvdFolder + name);
      layout.subpicturesPerTitleSet.push_back(static_cast<int>(Big(vts, 0x254, 2)));
      // Both aspect bits set mean 16:9: 0x0C >> 2 & 3 is 3. Only the first title set decides.
      if (s == 1) layout.widescreen = (Big(vts, 0x200, 1) >> 2 & 3) == 3;
    }
    // Reached only when no read ran past the end of a file. After a throw the counts gathered so
    // far stay in the layout, so readable must be checked first.
    layout.readable = true;
  } catch (const std::out_of_range&) {
    layout.readable = false;
  }
  return layout;
}

std::vector<TMessage> MessageLog::Of(UINT msg) const {
  std::vector<TMessage> found;
  for (const TMessage& message : messages)
    if (message.Msg == msg) found.push_back(message);
  return found;
}

bool WaitForEvents(const std::function<bool()>& condition, int milliseconds) {
  return testsupport::WaitFor(condition, milliseconds);
}

// Handles what is already pending and returns without waiting for more.
void DrainEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

bool RegisterReceivers() {
  bool registered = true;
  for (const char* file : {"audio.dll", "video.dll"}) {
    LoadedLibrary library(file);
    auto reg = library.Proc<HRESULT (*)()>("DllRegisterServer");
    // Once one library has failed, the next is loaded but its registration is no longer called.
    registered = registered && reg != nullptr && reg() == S_OK;
  }
  return registered;
}

EncoderProgramFolder::EncoderProgramFolder() : ready_(RegisterReceivers()) {}

// Combines each file's content hash with its time of writing, so a file rewritten with the same
// bytes still changes the result. The order of paths counts, and one unreadable file replaces the
// whole result by its name.
std::string Fingerprint(const QStringList& paths) {
  std::string out;
  for (const QString& path : paths) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "unreadable " + path.toStdString();
    out += QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex().toStdString();
    std::error_code error;
    const auto written = std::filesystem::last_write_time(path.toStdString(), error);
    out += ' ' + std::to_string(written.time_since_epoch().count()) + ' ';
  }
  return out;
}

bool ReplaceLibrary(const std::string& programFolder, const std::string& library,
                    const std::string& by) {
  // copy_file does not overwrite, so the old entry goes first; if it is a link, only the link is
  // removed and its target stays whole. programFolder must end in "/".
  std::filesystem::remove(programFolder + library);
  return std::filesystem::copy_file(by, programFolder + library);
}

}  // namespace pipelinetest
