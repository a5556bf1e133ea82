#include "platform/vcl/Graphics.h"

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>
#include <zlib.h>

#include <QFile>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win32/WholeFile.h"

namespace {

void PutLittle16(QByteArray& data, int offset, unsigned value) {
  data[offset] = static_cast<char>(value & 0xFF);
  data[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void PutLittle32(QByteArray& data, int offset, quint32 value) {
  for (int i = 0; i < 4; ++i) data[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void AppendBig32(QByteArray& data, quint32 value) {
  for (int i = 3; i >= 0; --i) data.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A PNG chunk: length, type, data, and the CRC over type and data.
void AppendChunk(QByteArray& png, const char* type, const QByteArray& data) {
  AppendBig32(png, static_cast<quint32>(data.size()));
  QByteArray body(type, 4);
  body += data;
  png += body;
  AppendBig32(png, static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(body.constData()),
                                              static_cast<uInt>(body.size()))));
}

// libjpeg reports fatal errors through error_exit, which must not return.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void JpegFail(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Warnings pass, save those that say the picture's data ended before the
// picture did: at the end of the file, or at a marker within a scan.
// libjpeg would grey the rest in; the file is refused instead, so that a few
// bytes claiming a large picture are not decoded row after empty row.
void JpegWarning(j_common_ptr info, int level) {
  const int code = info->err->msg_code;
  if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)) JpegFail(info);
}

// Each scan of a progressive file is a pass over the whole picture, and
// encoders write about ten; a small file of many empty scans would
// otherwise keep the caller busy for minutes.
constexpr int kMaxJpegScans = 100;
// libjpeg's own buffers (a progressive picture keeps all its coefficients,
// 6 bytes a pixel for a colour one): enough for any picture within
// kMaxJpegPixels.
constexpr long kMaxJpegWorkBytes = 512L << 20;

void JpegScanLimit(j_common_ptr info) {
  if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxJpegScans) JpegFail(info);
}

// Reads the picture into `picture`; false at the first error, and for a
// picture beyond kMaxJpegPixels before anything of its size is allocated.
// It holds nothing that needs destroying, so libjpeg's error jump may leave
// it at any point; the caller destroys `info`.
bool ReadJpeg(jpeg_decompress_struct& info, JpegError& error, jpeg_progress_mgr& progress,
              const QByteArray& data, QImage& picture, std::vector<JSAMPLE>& row) {
  if (setjmp(error.jump) != 0) return false;
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = kMaxJpegWorkBytes;
  info.progress = &progress;
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.constData()),
               static_cast<unsigned long>(data.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
  if (static_cast<qint64>(info.image_width) * info.image_height > kMaxJpegPixels) return false;
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  picture = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                   QImage::Format_RGB32);
  if (picture.isNull()) return false;
  row.resize(static_cast<size_t>(info.output_width) * 3);
  while (info.output_scanline < info.output_height) {
    auto* out = reinterpret_cast<QRgb*>(picture.scanLine(static_cast<int>(info.output_scanline)));
    JSAMPROW rows[1] = {row.data()};
    if (jpeg_read_scanlines(&info, rows, 1) != 1) return false;
    for (JDIMENSION x = 0; x < info.output_width; ++x)
      out[x] = qRgb(row[x * 3], row[x * 3 + 1], row[x * 3 + 2]);
  }
  jpeg_finish_decompress(&info);
  return true;
}

QImage DecodeJpeg(const QByteArray& data) {
  jpeg_decompress_struct info{};
  JpegError error{};
  jpeg_progress_mgr progress{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegFail;
  error.manager.emit_message = JpegWarning;
  progress.progress_monitor = JpegScanLimit;
  QImage picture;
  std::vector<JSAMPLE> row;
  const bool read = ReadJpeg(info, error, progress, data, picture, row);
  jpeg_destroy_decompress(&info);
  return read ? picture : QImage();
}

std::optional<QByteArray> EncodeJpeg(const QImage& source, int quality) {
  const QImage picture = source.convertToFormat(QImage::Format_RGB32);
  jpeg_compress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegFail;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  std::vector<JSAMPLE> row(static_cast<size_t>(picture.width()) * 3);
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return std::nullopt;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(picture.width());
  info.image_height = static_cast<JDIMENSION>(picture.height());
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    const auto* in =
        reinterpret_cast<const QRgb*>(picture.scanLine(static_cast<int>(info.next_scanline)));
    for (int x = 0; x < picture.width(); ++x) {
      row[static_cast<size_t>(x) * 3] = static_cast<JSAMPLE>(qRed(in[x]));
      row[static_cast<size_t>(x) * 3 + 1] = static_cast<JSAMPLE>(qGreen(in[x]));
      row[static_cast<size_t>(x) * 3 + 2] = static_cast<JSAMPLE>(qBlue(in[x]));
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  QByteArray data(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
  std::free(buffer);
  return data;
}

}  // namespace

bool SaveBitmapFile(const QImage& source, const QString& path) {
  if (source.isNull()) return false;
  const QImage picture = source.convertToFormat(QImage::Format_RGB32);
  const int w = picture.width(), h = picture.height();
  const int stride = (w * 3 + 3) & ~3;
  const quint32 pixels = static_cast<quint32>(stride) * static_cast<quint32>(h);
  QByteArray data(54 + static_cast<qsizetype>(pixels), '\0');
  data[0] = 'B';
  data[1] = 'M';
  PutLittle32(data, 2, 54 + pixels);  // file size
  PutLittle32(data, 10, 54);          // offset of the pixels
  PutLittle32(data, 14, 40);          // size of the information header
  PutLittle32(data, 18, static_cast<quint32>(w));
  PutLittle32(data, 22, static_cast<quint32>(h));  // positive: bottom-up rows
  PutLittle16(data, 26, 1);                        // planes
  PutLittle16(data, 28, 24);                       // bits per pixel
  PutLittle32(data, 34, pixels);                   // size of the pixels
  PutLittle32(data, 38, 3780);                     // 96 dots per inch
  PutLittle32(data, 42, 3780);
  char* out = data.data() + 54;
  for (int y = h - 1; y >= 0; --y, out += stride) {
    const auto* in = reinterpret_cast<const QRgb*>(picture.scanLine(y));
    for (int x = 0; x < w; ++x) {
      out[x * 3] = static_cast<char>(qBlue(in[x]));
      out[x * 3 + 1] = static_cast<char>(qGreen(in[x]));
      out[x * 3 + 2] = static_cast<char>(qRed(in[x]));
    }
  }
  return WriteWholeFile(path, data);
}

QImage LoadBitmapFile(const QString& path) {
  QImage picture;
  if (!picture.load(path, "BMP")) return QImage();
  return picture.convertToFormat(QImage::Format_RGB32);
}

QImage LoadJpegFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QImage();
  const QByteArray data = file.readAll();
  if (data.isEmpty()) return QImage();
  return DecodeJpeg(data);
}

bool SaveJpegFile(const QImage& picture, const QString& path, int quality) {
  if (picture.isNull()) return false;
  const auto data = EncodeJpeg(picture, quality);
  return data && WriteWholeFile(path, *data);
}

bool SavePngFile(const QImage& source, const QString& path, std::optional<QRgb> transparent) {
  if (source.isNull()) return false;
  const QImage picture = source.convertToFormat(QImage::Format_RGB32);
  const int w = picture.width(), h = picture.height();
  // Each row: filter type 0 (none), then red, green, blue per pixel.
  QByteArray raw;
  raw.reserve(static_cast<qsizetype>(h) * (1 + 3 * w));
  for (int y = 0; y < h; ++y) {
    raw.append('\0');
    const auto* in = reinterpret_cast<const QRgb*>(picture.scanLine(y));
    for (int x = 0; x < w; ++x) {
      raw.append(static_cast<char>(qRed(in[x])));
      raw.append(static_cast<char>(qGreen(in[x])));
      raw.append(static_cast<char>(qBlue(in[x])));
    }
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  QByteArray packed(static_cast<qsizetype>(packedSize), '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                reinterpret_cast<const Bytef*>(raw.constData()), static_cast<uLong>(raw.size()),
                Z_BEST_COMPRESSION) != Z_OK)
    return false;
  packed.resize(static_cast<qsizetype>(packedSize));

  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  QByteArray header;
  AppendBig32(header, static_cast<quint32>(w));
  AppendBig32(header, static_cast<quint32>(h));
  header.append(static_cast<char>(8));  // bits per channel
  header.append(static_cast<char>(2));  // colour type: RGB
  header.append(3, '\0');               // deflate, adaptive filtering, no interlace
  AppendChunk(png, "IHDR", header);
  if (transparent) {
    QByteArray key;
    for (int channel : {qRed(*transparent), qGreen(*transparent), qBlue(*transparent)}) {
      key.append('\0');
      key.append(static_cast<char>(channel));
    }
    AppendChunk(png, "tRNS", key);
  }
  AppendChunk(png, "IDAT", packed);
  AppendChunk(png, "IEND", QByteArray());
  return WriteWholeFile(path, png);
}

QImage StretchPlain(const QImage& source, int width, int height) {
  if (source.isNull() || width < 1 || height < 1) return QImage();
  const QImage picture = source.convertToFormat(QImage::Format_RGB32);
  const qint64 sw = picture.width(), sh = picture.height();
  QImage out(width, height, QImage::Format_RGB32);
  std::vector<int> columns(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x)
    columns[static_cast<size_t>(x)] = static_cast<int>(x * sw / width);
  for (int y = 0; y < height; ++y) {
    const auto* in =
        reinterpret_cast<const QRgb*>(picture.scanLine(static_cast<int>(y * sh / height)));
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < width; ++x) line[x] = in[columns[static_cast<size_t>(x)]];
  }
  return out;
}
