// Files written whole or not at all. The bytes go to a temporary file in the
// destination's folder, which is flushed to disk and only then renamed over
// the destination, so that a reader (the authoring tools, the next start of
// the program) sees either the old file or the new one, never a part.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// False when the file cannot be written: its folder is missing or not
// writable, the destination is a folder or an existing file that may not be
// written, or a write, the flush or the rename fails. The temporary file is
// removed then and the destination is as it was.
bool WriteWholeFile(const QString& path, const QByteArray& bytes);

// Lines as the program's text files hold them: UTF-8 without byte-order
// mark, every line ended by CR LF.
QByteArray CrlfText(const QStringList& lines);

// The lines written whole, as CrlfText gives them.
bool WriteCrlfTextFile(const QString& path, const QStringList& lines);
