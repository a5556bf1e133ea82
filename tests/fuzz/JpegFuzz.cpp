// JPEG files as the menu designer reads them, for its gallery and for the
// user's own background. A picture that decodes has the size its header
// gives, within the bound, and a grey file gives grey pixels; anything else
// is refused without taking the memory or the time its header asks for
// (the run's memory and time limits catch that).
#include <csetjmp>
#include <cstdio>
// After the declarations of FILE and size_t, which it needs.
#include <jpeglib.h>

#include "platform/vcl/Graphics.h"
#include "tests/fuzz/FuzzFiles.h"

namespace {

struct Header {
  bool read = false;
  QSize size;
  bool grey = false;
};

struct HeaderError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void HeaderFail(j_common_ptr info) {
  std::longjmp(reinterpret_cast<HeaderError*>(info->err)->jump, 1);
}

void HeaderQuiet(j_common_ptr, int) {}

bool ReadHeaderInto(jpeg_decompress_struct& info, HeaderError& error, const std::uint8_t* data,
                    std::size_t size, Header& header) {
  if (setjmp(error.jump) != 0) return false;
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
  header.size = QSize(static_cast<int>(info.image_width), static_cast<int>(info.image_height));
  header.grey = info.jpeg_color_space == JCS_GRAYSCALE;
  header.read = true;
  return true;
}

// The frame header as libjpeg reads it, apart from the reader under test.
Header ReadHeader(const std::uint8_t* data, std::size_t size) {
  jpeg_decompress_struct info{};
  HeaderError error{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = HeaderFail;
  error.manager.emit_message = HeaderQuiet;
  Header header;
  ReadHeaderInto(info, error, data, size, header);
  jpeg_destroy_decompress(&info);
  return header;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString path = QString::fromStdString(fuzzfiles::WriteInput("fuzz.jpg", data, size));
  const QImage picture = LoadJpegFile(path);
  if (picture.isNull()) return 0;
  const Header header = ReadHeader(data, size);
  fuzzfiles::Require(header.read, "a picture that decodes has a header");
  fuzzfiles::Require(picture.size() == header.size, "the picture has the header's size");
  fuzzfiles::Require(qint64(picture.width()) * picture.height() <= kMaxJpegPixels,
                     "the picture is within the bound");
  fuzzfiles::Require(picture.format() == QImage::Format_RGB32, "the picture is 32-bit");
  if (!header.grey) return 0;
  for (int y = 0; y < picture.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    for (int x = 0; x < picture.width(); ++x)
      fuzzfiles::Require(qRed(line[x]) == qGreen(line[x]) && qGreen(line[x]) == qBlue(line[x]),
                         "a grey file gives grey pixels");
  }
  return 0;
}
