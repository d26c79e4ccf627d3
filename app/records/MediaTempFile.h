#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Stored media written out so that the desktop opens them with their application.
namespace mediatemp {

// Draws the random part of a file name, 0..99999998.
using RandomSource = std::function<quint32()>;
quint32 drawRandom();

// The private per-user folder "<base>/kadrelio-<uid>", created with mode 0700 when missing. Empty (refused) when
// it exists but is a symbolic link, not a directory, or not owned by the user; one of ours that others can reach
// is first brought back to 0700 (empty when that fails).
QString privateFolder(const QString& base);
// The same under the temporary folder (QStandardPaths::TempLocation).
QString privateFolder();

// "~Kadrelio~" + r + "_" + the title made into a safe name: control characters and runs of two or more dots
// removed, blanks trimmed, then text::NomFichierSur (folder separators and \ / : * ? " < > | become "_"); at most
// 200 characters, cut in the name before the extension (the last "." and up to 16 characters with no blank),
// and short enough for the file system's 255 bytes. An empty result becomes "media".
QString fileNameFor(const QString& title, quint32 r);

// Writes `content` to a new file of `folder` (created exclusively, never through a link, mode 0600); a name that
// is already taken draws another r. The new file's path, or empty when it could not be created or written (a
// partial file is removed).
QString write(const QByteArray& content, const QString& title, const QString& folder, const RandomSource& random);
// The same in privateFolder() with drawRandom().
QString write(const QByteArray& content, const QString& title);

} // namespace mediatemp
