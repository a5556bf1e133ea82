// JPEG pictures as the menu designer reads them: what decodes, and what is
// refused before it can take the memory or the time its header asks for.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QTemporaryFile>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/vcl/Graphics.h"

#if defined(__SANITIZE_ADDRESS__)
#define LUMORA_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMORA_TEST_ASAN 1
#endif
#endif

namespace {

// A picture of four flat quarters, each a whole number of 8 x 8 blocks, so
// that even after JPEG their pixels come back within a step or two.
QImage Quarters(int width, int height) {
  QImage picture(width, height, QImage::Format_RGB32);
  const QRgb colours[4] = {qRgb(200, 40, 40), qRgb(40, 180, 60), qRgb(30, 60, 200),
                           qRgb(128, 128, 128)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.setPixel(x, y, colours[(x < width / 2 ? 0 : 1) + (y < height / 2 ? 0 : 2)]);
  return picture;
}

// The picture as JPEG bytes: colour or grey, baseline or progressive.
QByteArray Encode(const QImage& picture, bool grey, bool progressive) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(picture.width());
  info.image_height = JDIMENSION(picture.height());
  info.input_components = grey ? 1 : 3;
  info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row(std::size_t(picture.width()) * 3);
  while (info.next_scanline < info.image_height) {
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb p = picture.pixel(x, int(info.next_scanline));
      if (grey) {
        row[std::size_t(x)] = JSAMPLE(qGray(p));
      } else {
        row[std::size_t(x) * 3] = JSAMPLE(qRed(p));
        row[std::size_t(x) * 3 + 1] = JSAMPLE(qGreen(p));
        row[std::size_t(x) * 3 + 2] = JSAMPLE(qBlue(p));
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  QByteArray bytes(reinterpret_cast<const char*>(buffer), qsizetype(size));
  std::free(buffer);
  return bytes;
}

// The same bytes with the frame header claiming another size.
QByteArray Claiming(QByteArray bytes, int width, int height) {
  for (qsizetype i = 2; i + 9 < bytes.size(); ++i) {
    const auto marker = static_cast<unsigned char>(bytes[i + 1]);
    if (static_cast<unsigned char>(bytes[i]) != 0xFF || (marker != 0xC0 && marker != 0xC2))
      continue;
    // After the marker: length (2), precision (1), height (2), width (2).
    bytes[i + 5] = char(height >> 8);
    bytes[i + 6] = char(height & 0xFF);
    bytes[i + 7] = char(width >> 8);
    bytes[i + 8] = char(width & 0xFF);
    return bytes;
  }
  ADD_FAILURE() << "no frame header";
  return bytes;
}

// The bytes cut off halfway through the first scan's data.
QByteArray CutInFirstScan(const QByteArray& bytes) {
  const qsizetype scan = bytes.indexOf(QByteArray("\xFF\xDA", 2));
  EXPECT_GT(scan, 0) << "no scan";
  return bytes.left((scan + bytes.size()) / 2);
}

QImage Decode(const QByteArray& bytes) {
  QTemporaryFile file;
  if (!file.open() || file.write(bytes) != bytes.size() || !file.flush()) return QImage();
  return LoadJpegFile(file.fileName());
}

// Runs in a child process: the decode may map at most `headroom` bytes
// beyond what the program has mapped already (so a picture the size of a
// header's claim cannot be allocated), and the exit code says what came
// of it: 0 refused, 1 a picture. Under AddressSanitizer, whose shadow
// memory takes the address space, the bound is left off.
[[noreturn]] void DecodeWithin(const QByteArray& bytes, long headroom) {
#ifndef LUMORA_TEST_ASAN
  long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + rlim_t(headroom);
  const rlimit bound{limit, limit};
  if (pages == 0 || setrlimit(RLIMIT_AS, &bound) != 0) std::_Exit(2);
#else
  (void)headroom;
#endif
  std::_Exit(Decode(bytes).isNull() ? 0 : 1);
}

TEST(JpegFiles, DecodeToTheirSizeAndPixels) {
  const QImage colour = Quarters(48, 32);
  struct Case {
    const char* name;
    QByteArray bytes;
    bool grey;
  };
  const Case cases[] = {
      {"baseline colour", Encode(colour, false, false), false},
      {"progressive colour", Encode(colour, false, true), false},
      {"baseline grey", Encode(colour, true, false), true},
      {"progressive grey", Encode(colour, true, true), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage picture = Decode(c.bytes);
    ASSERT_EQ(picture.size(), colour.size());
    for (const QPoint at : {QPoint(3, 3), QPoint(44, 5), QPoint(6, 28), QPoint(40, 30)}) {
      const QRgb want =
          c.grey ? qRgb(qGray(colour.pixel(at)), qGray(colour.pixel(at)), qGray(colour.pixel(at)))
                 : colour.pixel(at);
      const QRgb got = picture.pixel(at);
      EXPECT_NEAR(qRed(got), qRed(want), 3) << at.x() << "," << at.y();
      EXPECT_NEAR(qGreen(got), qGreen(want), 3) << at.x() << "," << at.y();
      EXPECT_NEAR(qBlue(got), qBlue(want), 3) << at.x() << "," << at.y();
      if (c.grey) {
        EXPECT_TRUE(qRed(got) == qGreen(got) && qGreen(got) == qBlue(got));
      }
    }
  }
}

TEST(JpegFiles, DamagedFilesAreRefused) {
  const QByteArray baseline = Encode(Quarters(48, 32), false, false);
  const QByteArray progressive = Encode(Quarters(48, 32), false, true);
  const std::pair<const char*, QByteArray> cases[] = {
      {"empty", QByteArray()},
      {"not a JPEG", QByteArray("this is not a picture\n")},
      {"baseline cut in its scan", CutInFirstScan(baseline)},
      {"progressive cut in its first scan", CutInFirstScan(progressive)},
      {"progressive cut in its last scan", progressive.left(progressive.size() - 8)},
      {"without its end marker", baseline.left(baseline.size() - 2)},
      {"claiming more picture than its scan holds", Claiming(baseline, 480, 320)},
      {"progressive, claiming more picture than its scans hold", Claiming(progressive, 480, 320)},
      {"header only", baseline.left(200)},
  };
  for (const auto& [name, bytes] : cases) EXPECT_TRUE(Decode(bytes).isNull()) << name;
}

// A header may claim up to 65500 x 65500 pixels in a file of a few hundred
// bytes. Beyond the bound the file is refused before any memory of its
// size is taken; within it, a picture there is no memory for is refused
// rather than written through a null row.
TEST(JpegFiles, PicturesBeyondTheBoundOrBeyondMemoryAreRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const QByteArray baseline = Encode(Quarters(16, 16), false, false);
  const QByteArray progressive = Encode(Quarters(16, 16), false, true);
  const int side = 8192;  // side * side is the bound
  ASSERT_EQ(qint64(side) * side, kMaxJpegPixels);
  struct Case {
    const char* name;
    QByteArray bytes;
    long headroom;
  };
  const long small = 128L << 20;
  const Case cases[] = {
      {"baseline 65500 x 65500", Claiming(baseline, 65500, 65500), small},
      {"progressive 65500 x 65500", Claiming(progressive, 65500, 65500), small},
      {"progressive 30000 x 30000", Claiming(progressive, 30000, 30000), small},
      {"one row beyond the bound", Claiming(baseline, side, side + 1), small},
      {"within the bound, no memory for it", Claiming(baseline, side, side - 16), small},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(DecodeWithin(c.bytes, c.headroom), ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
