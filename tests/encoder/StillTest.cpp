// Menu stills through the library's entry point: a known picture becomes a
// 4:3 MPEG-2 program stream that shows that picture, and spumux and
// dvdauthor build a DVD menu from it.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "outside/encoder/EncoderDll.h"
#include "platform/win32/Process.h"
#include "tests/encoder/EncoderTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::TempDir;

// A picture as the menu step hands it over: rows from the top, blue, green,
// red per pixel, plus 100 bytes that are not part of it. Colour bars over
// the left half, a grey ramp over the right.
std::vector<unsigned char> KnownPicture(int height) {
  const int width = 720;
  // The size is computed as size_t. For 576 lines it is 720 * 576 * 3 + 100 = 1,244,260 bytes, and
  // the last 100 keep the 0xEE filling because the loops never reach them.
  std::vector<unsigned char> rows(static_cast<std::size_t>(width) * height * 3 + 100, 0xEE);
  // In blue, green, red order these are white, yellow, cyan, green, magenta and red.
  static const unsigned char kBars[6][3] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0},
                                            {0, 255, 0},     {255, 0, 255}, {0, 0, 255}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned char* p = &rows[(static_cast<std::size_t>(y) * width + x) * 3];
      if (x < width / 2) {
        // Each bar is 60 pixels wide. The last column of the left half, x = 359, gives 2154 / 360
        // = 5, the last valid index.
        const unsigned char* bar = kBars[x * 6 / (width / 2)];
        p[0] = bar[0];
        p[1] = bar[1];
        p[2] = bar[2];
      } else {
        // Dividing by height - 1 makes the ramp reach both ends: 0 in the top row and 255 in the
        // bottom one.
        p[0] = p[1] = p[2] = static_cast<unsigned char>(y * 255 / (height - 1));
      }
    }
  }
  return rows;
}

// Luma of a blue-green-red pixel in limited-range BT.601.
double LumaOf(const unsigned char* bgr) {
  return 16.0 + (65.481 * bgr[2] + 128.553 * bgr[1] + 24.966 * bgr[0]) / 255.0;
}

// Compares the source with the decoded picture, pixel by pixel. The rows are indexed with the
// decoded width, so both must have the same line length or the comparison shifts from line to
// line.
double LumaPsnr(const std::vector<unsigned char>& rows, const encodertest::LumaPicture& picture) {
  double squared = 0.0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const double d =
          LumaOf(&rows[(static_cast<std::size_t>(y) * picture.width + x) * 3]) - picture.At(x, y);
      squared += d * d;
    }
  }
  const double mse = squared / (static_cast<double>(picture.width) * picture.height);
  // Identical pictures have a mean error of 0, which would divide by zero. The floor of 1e-9 caps
  // the result at about 138 dB.
  return 10.0 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9));
}

// A highlight subpicture with one button, as the menu designer writes them.
void WriteMenuDescription(const TempDir& dir, int height) {
  QImage highlight(720, height, QImage::Format_ARGB32);
  highlight.fill(Qt::transparent);
  QPainter painter(&highlight);
  // The rectangle covers exactly the button in the XML below: 100 + 200 = 300 for x1 and 100 + 60
  // = 160 for y1.
  painter.fillRect(100, 100, 200, 60, QColor(255, 0, 0));
  // The painter has to let go of the image before it is saved.
  painter.end();
  ASSERT_TRUE(highlight.save(QString::fromStdString(dir / "highlight.png"), "PNG"));
  ASSERT_TRUE(testsupport::WriteFile(
      dir / "menu.xml",
      "<subpictures>\n <stream>\n  <spu start=\"00:00:00.00\" highlight=\"" +
          (dir / "highlight.png") +
          "\" force=\"yes\">\n   <button name=\"1\" x0=\"100\" y0=\"100\" x1=\"300\" y1=\"160\"/>\n"
          "  </spu>\n </stream>\n</subpictures>\n"));
}

// The menu plays menu.vob and holds its picture until the button jumps to title 1; the title plays
// still.vob and then calls the menu again. Both parts share one video element. The function
// returns void because ASSERT_TRUE leaves it with a plain return.
void WriteAuthorDescription(const TempDir& dir, const char* format) {
  const std::string video = std::string("<video format=\"") + format + "\" aspect=\"4:3\"/>";
  ASSERT_TRUE(testsupport::WriteFile(
      dir / "author.xml",
      "<dvdauthor dest=\"" + (dir / "DVD") + "\">\n<vmgm>\n<menus>\n" + video +
          "\n<pgc entry=\"title\">\n<vob file=\"" + (dir / "menu.vob") +
          "\" pause=\"inf\"/>\n<button> jump title 1; </button>\n</pgc>\n</menus>\n</vmgm>\n"
          "<titleset>\n<titles>\n" +
          video + "\n<pgc>\n<vob file=\"" + (dir / "still.vob") +
          "\"/>\n<post>call vmgm menu;</post>\n</pgc>\n</titles>\n</titleset>\n</dvdauthor>\n"));
}

// Returns -1 when the program can't be started, which fails the callers' comparison with 0.
// Waiting matters: dvdauthor reads the menu.vob that spumux must have finished.
int RunTool(const std::string& program, const std::vector<std::string>& args,
            const ChildOptions& options = {}) {
  ChildProcess child;
  if (!child.Start(program, args, options)) return -1;
  return child.Wait();
}

struct StandardCase {
  const char* name;
  int standard;
  int height;
  double fps;
  const char* format;
};

const StandardCase kStandards[] = {
    {"PAL", 2, 576, 25.0, "pal"},
    {"NTSC", 1, 480, 30000.0 / 1001, "ntsc"},
};

TEST(EncoderStill, AKnownPictureBecomesADvdMenu) {
  for (const StandardCase& c : kStandards) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::vector<unsigned char> rows = KnownPicture(c.height);
    ASSERT_EQ(MPEG2StillEncode(rows.data(), 1, c.standard, (dir / "still.vob").c_str()), 1);

    const auto video = encodertest::ReadVideoFacts(dir / "still.vob");
    EXPECT_EQ(video.codec, AV_CODEC_ID_MPEG2VIDEO);
    EXPECT_EQ(video.width, 720);
    EXPECT_EQ(video.height, c.height);
    // The tolerance is narrow enough to tell 29.970 from 30 frames per second.
    EXPECT_NEAR(video.frameRate, c.fps, 0.001);
    EXPECT_NEAR(video.displayAspect, 4.0 / 3.0, 0.01);
    EXPECT_GE(video.frames, 1);
    EXPECT_LE(video.frames / c.fps, 1.0);  // a short stream
    const auto audio = encodertest::ReadAudioFacts(dir / "still.vob");
    EXPECT_EQ(audio.codec, AV_CODEC_ID_AC3);
    EXPECT_EQ(audio.sampleRate, 48000);
    // 32 dB allows a mean squared error of about 41, roughly 6.4 luma levels, which leaves room
    // for compression but not for swapped colours or an upside-down picture.
    EXPECT_GT(LumaPsnr(rows, encodertest::DecodeLuma(dir / "still.vob", 0)), 32.0);

    WriteMenuDescription(dir, c.height);
    WriteAuthorDescription(dir, c.format);
    ChildOptions spumux;
    // spumux works as a filter, reading the stream from standard input and writing the multiplexed
    // one to standard output, hence the redirections.
    spumux.stdinPath = dir / "still.vob";
    spumux.stdoutPath = dir / "menu.vob";
    // spumux learns the television standard from this variable, dvdauthor from the video element
    // in its XML.
    spumux.environment = {std::string("VIDEO_FORMAT=") + c.format};
    ASSERT_EQ(RunTool("spumux", {"-m", "dvd", dir / "menu.xml"}, spumux), 0);
    ASSERT_EQ(RunTool("dvdauthor", {"-x", dir / "author.xml"}), 0);
    // VIDEO_TS.VOB holds the menu of the vmgm part, VTS_01_1.VOB the first title set's stream.
    EXPECT_GT(std::filesystem::file_size(dir / "DVD/VIDEO_TS/VIDEO_TS.VOB"), 0u);
    EXPECT_TRUE(std::filesystem::exists(dir / "DVD/VIDEO_TS/VTS_01_1.VOB"));
  }
}

TEST(EncoderStill, BadArgumentsWriteNothing) {
  TempDir dir;
  const std::vector<unsigned char> rows = KnownPicture(576);
  const std::string path = dir / "still.vob";
  EXPECT_EQ(MPEG2StillEncode(nullptr, 1, 2, path.c_str()), 0);
  // Standard 3 is neither of the two in kStandards, 1 for NTSC and 2 for PAL.
  EXPECT_EQ(MPEG2StillEncode(rows.data(), 1, 3, path.c_str()), 0);
  EXPECT_EQ(MPEG2StillEncode(rows.data(), 1, 2, nullptr), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
  // The folder doesn't exist. The call has to fail and must not create it.
  EXPECT_EQ(MPEG2StillEncode(rows.data(), 1, 2, (dir / "missing/still.vob").c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

}  // namespace
