// Reading SubRip (.srt) subtitle files: what the subtitle dialog shows and
// what the disc builder hands to the subpicture tool. A subtitle path comes
// from the user and may name anything: only a regular file of a bounded
// size is read, so that a FIFO or a device never blocks or floods a window.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Larger than any real subtitle file (a feature film's has a few hundred KB).
inline constexpr qint64 kSubRipMaxBytes = 8 * 1024 * 1024;

// The file's bytes; false when it is not a regular file, cannot be read or
// is larger than kSubRipMaxBytes. Never waits for a writer.
bool ReadSubRipBytes(const QString& path, QByteArray& bytes);

// The lines of a subtitle file (CR LF, LF or CR ends; UTF-8, or Latin-1 when
// the bytes are not UTF-8; a leading byte-order mark dropped). False as
// ReadSubRipBytes.
bool ReadSubRipLines(const QString& path, QStringList& lines);

// The text without SubRip formatting tags (<b>, <i>, <u>, <s>, <font ...> and
// their end tags, in any letter case); other text, "<" included, is kept.
QString StripSubRipTags(const QString& text);

// Copies a subtitle file with its formatting tags removed and every other
// byte kept as it was (the tool that reads the copy decodes it in the
// language's character set). False when the source cannot be read as
// ReadSubRipBytes or the copy cannot be written.
bool CopySubRipWithoutTags(const QString& source, const QString& target);
