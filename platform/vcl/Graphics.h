// Picture files and the class library's plain stretch: Windows bitmaps
// (written by our own writer, read through Qt), JPEG through libjpeg, and
// colour PNG through our own writer on zlib.
#pragma once

#include <QImage>
#include <QString>
#include <optional>

// Writes a 24-bit Windows bitmap file: a 54-byte header, rows from the
// bottom up, each padded to a multiple of 4 bytes. False when the picture is
// empty or the file cannot be written (nothing is left behind then).
bool SaveBitmapFile(const QImage& picture, const QString& path);
// Reads a Windows bitmap file as a 32-bit picture; null when it cannot.
QImage LoadBitmapFile(const QString& path);

// The largest picture LoadJpegFile decodes: 64 megapixels, 256 MB as 32-bit
// pixels. A JPEG header can claim 65500 x 65500 (16 GB) in a few bytes; a
// menu background is shown at 468 x 352, and the photographs of common
// cameras (12 to 50 megapixels) stay within the bound.
inline constexpr qint64 kMaxJpegPixels = qint64(64) << 20;

// Decodes a baseline or progressive JPEG file (colour or grey) as a 32-bit
// picture; null when the file is missing, damaged, cut short, not a JPEG,
// larger than kMaxJpegPixels, or when there is no memory for it.
QImage LoadJpegFile(const QString& path);
// Encodes the picture as a JPEG file of the quality (1..100).
bool SaveJpegFile(const QImage& picture, const QString& path, int quality);

// Writes a colour PNG (8 bits per channel, no alpha); with transparent, a
// tRNS chunk names that colour as the transparent one.
bool SavePngFile(const QImage& picture, const QString& path,
                 std::optional<QRgb> transparent = std::nullopt);

// The picture stretched to width x height without smoothing: output pixel
// (x, y) repeats source pixel (x * sw / width, y * sh / height), so the
// result holds only colours of the source. Null for an empty source or size.
QImage StretchPlain(const QImage& picture, int width, int height);
