/*
 * Writes stored media to new files in a per-user temporary folder. It calls POSIX mkdir, open,
 * fstat and fchmod directly, so that modes are set at creation and no symbolic link is followed.
 * privateFolder creates or checks the folder, and fileNameFor joins a random number to the title
 * as safeTitle cleans it. write keeps drawing numbers until an exclusive create succeeds or
 * MaxAttempts names were taken; its short overload passes privateFolder() and drawRandom.
 */
#include "app/records/MediaTempFile.h"

#include "common/text/FileOps.h"
#include "common/text/TextHelpers.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mediatemp {

using files::FileDescriptor;
using files::writeAll;

namespace {

constexpr qsizetype MaxTitleLength = 200;
constexpr qsizetype MaxExtensionLength = 16;
constexpr qsizetype MaxNameBytes = 255; // NAME_MAX of the usual file systems
constexpr int MaxAttempts = 100;

// The last "." and what follows, when that looks like an extension.
qsizetype extensionStart(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // No dot, or a dot at position 0 as in ".profile", means no extension; so do an empty tail, a
    // tail over 16 characters and a tail with a blank. "clip.mp4" gives 4, while "clip.final cut"
    // keeps its whole name as the stem.
    if (dot <= 0)
        return name.size();
    const qsizetype length = name.size() - dot - 1;
    if (length < 1 || length > MaxExtensionLength)
        return name.size();
    for (qsizetype i = dot + 1; i < name.size(); ++i)
        if (name.at(i).isSpace())
            return name.size();
    return dot;
}

// `prefix` only measures the encoded length of the whole file name; it is not part of the result.
QString safeTitle(const QString& title, const QString& prefix)
{
    QString name;
    name.reserve(title.size());
    for (const QChar c : title)
        if (c.category() != QChar::Other_Control)
            name += c;
    static const QRegularExpression dots(QStringLiteral("\\.{2,}"));
    // Dot runs go before the trim, so "a..b" becomes "ab", and ".." alone becomes empty and then
    // "media".
    name.remove(dots);
    name = name.trimmed();
    if (name.isEmpty() || name == QLatin1String("."))
        return QStringLiteral("media");
    name = text::NomFichierSur(name);

    const qsizetype extAt = extensionStart(name);
    const QString extension = name.mid(extAt);
    QString stem = name.left(extAt);
    bool cut = false;
    // Characters first: the stem is cut so stem and extension fit in 200, and the extension is
    // kept whole.
    if (stem.size() + extension.size() > MaxTitleLength) {
        stem.truncate(MaxTitleLength - extension.size());
        cut = true;
    }
    // Then bytes, prefix included. With a 19-character prefix, ".jpg" and a stem of two-byte
    // characters under a UTF-8 file name encoding, 19 + 2n + 4 must stay within 255, so the stem
    // keeps at most 116 characters.
    while (!stem.isEmpty() && QFile::encodeName(prefix + stem + extension).size() > MaxNameBytes) {
        stem.chop(1);
        cut = true;
    }
    if (cut) {
        // No half of a surrogate pair, and no blank or dot left against the extension.
        while (!stem.isEmpty() &&
               (stem.back().isHighSurrogate() || stem.back().isSpace() || stem.back() == QLatin1Char('.')))
            stem.chop(1);
    }
    name = stem + extension;
    return name.isEmpty() ? QStringLiteral("media") : name;
}

} // namespace

quint32 drawRandom()
{
    // The bound itself is excluded, so r runs 0..99999998.
    return QRandomGenerator::global()->bounded(99999999u);
}

QString privateFolder(const QString& base)
{
    if (base.isEmpty())
        return QString();
    const QString path = QDir(base).filePath(QStringLiteral("kadrelio-%1").arg(::getuid()));
    const QByteArray native = QFile::encodeName(path);
    // EEXIST is accepted here and the entry is checked below, since mkdir does not say what kind
    // of entry it found.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    // Opened without following a link, the checks and the chmod apply to this very directory.
    FileDescriptor dir(::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0)
        return QString();
    struct stat st;
    // Ownership is compared with the effective uid, the one a directory created by the mkdir above
    // belongs to.
    if (::fstat(dir.get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return QString();
    // Only the permission bits are compared; a 0755 directory is brought to 0700 through the open
    // descriptor.
    if ((st.st_mode & 07777) != 0700 && ::fchmod(dir.get(), 0700) != 0)
        return QString();
    return path;
}

QString privateFolder()
{
    return privateFolder(QStandardPaths::writableLocation(QStandardPaths::TempLocation));
}

QString fileNameFor(const QString& title, quint32 r)
{
    // The number is not padded: for r = 42 the prefix is 13 characters, and for an eight-digit r
    // it is 19.
    const QString prefix = QStringLiteral("~Kadrelio~%1_").arg(r);
    return prefix + safeTitle(title, prefix);
}

QString write(const QByteArray& content, const QString& title, const QString& folder, const RandomSource& random)
{
    if (folder.isEmpty())
        return QString();
    for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
        const QString path = folder + QLatin1Char('/') + fileNameFor(title, random());
        const QByteArray native = QFile::encodeName(path);
        // A name already in the folder, a symbolic link included, fails with EEXIST and another
        // number is drawn; any other error ends the write.
        FileDescriptor file(::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.get() < 0) {
            if (errno == EEXIST)
                continue;
            return QString();
        }
        const bool written = writeAll(file.get(), content);
        // A failed close counts like a failed write, and either one removes the file so that no
        // partial copy is left.
        if (!file.close() || !written) {
            ::unlink(native.constData());
            return QString();
        }
        return path;
    }
    return QString();
}

QString write(const QByteArray& content, const QString& title)
{
    return write(content, title, privateFolder(), drawRandom);
}

} // namespace mediatemp
