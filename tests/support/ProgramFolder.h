#pragma once

// A program folder of a test's own: the programs it runs copied in, beside a real copy of an engine root (a link
// there is refused by the programs).
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace testsupport {

// Copies the folder `from` into `to` (made as needed), files and subfolders; links are copied as what they point
// to. False when a copy fails.
inline bool copyFolder(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        if (it.fileInfo().isDir()) {
            if (!QDir().mkpath(target))
                return false;
        } else if (!QFile::copy(it.fileInfo().canonicalFilePath(), target)) {
            return false;
        }
    }
    return true;
}

// Copies the program `program` into `folder`, executable, under its own name; false when that fails.
inline bool copyProgram(const QString& program, const QString& folder)
{
    const QString target = folder + QLatin1Char('/') + QFileInfo(program).fileName();
    return QFile::copy(program, target) &&
           QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The engine root of the program folder `bin` copied as the engine root of `folder`.
inline bool copyEngineRoot(const QString& bin, const QString& folder)
{
    return copyFolder(bin + QStringLiteral("/firebird"), folder + QStringLiteral("/firebird"));
}

} // namespace testsupport
