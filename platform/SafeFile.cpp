#include "platform/SafeFile.h"

#include "common/text/FileOps.h"
#include "platform/Prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using files::FileDescriptor;
using files::writeAll;

namespace {

constexpr int MaxAttempts = 100;

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

QString systemError(int error)
{
    return files::systemErrorText(error);
}

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString failure(const QString& what, const QString& path, int error)
{
    return what.arg(shown(path), systemError(error));
}

} // namespace

PathKind pathKind(const QString& path)
{
    struct stat st;
    if (::lstat(native(path).constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? PathKind::Absent : PathKind::Present;
    return S_ISLNK(st.st_mode) ? PathKind::Link : PathKind::Present;
}

QString linkRefusal(const QString& path)
{
    return QString::fromUtf8("%1 est un lien symbolique : Kadrelio n'écrit pas à travers un lien.\r\n"
                             "Rien n'a été écrit.")
        .arg(shown(path));
}

bool refuseLink(const QString& path)
{
    if (pathKind(path) != PathKind::Link)
        return false;
    prompter().error(AppTitle, linkRefusal(path));
    return true;
}

std::optional<QString> writeFileReplacing(const QString& path, const QByteArray& bytes)
{
    bool given = false;
    return writeFileReplacing(path, [&]() -> std::optional<QByteArrayView> {
        if (given)
            return QByteArrayView();
        given = true;
        return QByteArrayView(bytes);
    });
}

std::optional<QString> writeFileReplacing(const QString& path,
                                          const std::function<std::optional<QByteArrayView>()>& next)
{
    const QByteArray target = native(path);
    struct stat existing;
    bool exists = false;
    if (::lstat(target.constData(), &existing) == 0) {
        if (S_ISLNK(existing.st_mode))
            return linkRefusal(path);
        if (::access(target.constData(), W_OK) != 0)
            return failure(QString::fromUtf8("Impossible d'écrire %1 : %2"), path, errno);
        exists = true;
    }
    const QString folder = QFileInfo(path).absolutePath();
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < MaxAttempts && fd < 0; ++attempt) {
        temporary = native(
            folder +
            QStringLiteral("/.kadrelio-%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        // 0666: the umask decides for a new file, as for any file the user makes.
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return failure(QString::fromUtf8("Impossible de créer un fichier dans %1 : %2"), folder, errno);
    }
    if (fd < 0)
        return failure(QString::fromUtf8("Impossible de créer un fichier dans %1 : %2"), folder, EEXIST);
    FileDescriptor file(fd);
    auto drop = [&](int error) {
        ::unlink(temporary.constData());
        return failure(QString::fromUtf8("Impossible d'écrire %1 : %2"), path, error);
    };
    if (exists && ::fchmod(file.get(), existing.st_mode & 07777) != 0)
        return drop(errno);
    // What the pieces wrote so far goes to the disk, a megabyte at a time, while the next ones are made.
    constexpr off_t FlushEvery = 1 << 20;
    off_t written = 0, flushed = 0;
    for (;;) {
        if (written - flushed >= FlushEvery) {
            ::sync_file_range(file.get(), flushed, written - flushed, SYNC_FILE_RANGE_WRITE);
            flushed = written;
        }
        const std::optional<QByteArrayView> piece = next();
        if (!piece) {
            ::unlink(temporary.constData());
            return QString();
        }
        if (piece->isEmpty())
            break;
        if (!writeAll(file.get(), QByteArray::fromRawData(piece->data(), piece->size())))
            return drop(errno);
        written += piece->size();
    }
    if (::fsync(file.get()) != 0)
        return drop(errno);
    if (!file.close())
        return drop(errno);
    // A link planted while the file was written is refused as one found before.
    if (pathKind(path) == PathKind::Link) {
        ::unlink(temporary.constData());
        return linkRefusal(path);
    }
    if (::rename(temporary.constData(), target.constData()) != 0)
        return drop(errno);
    return std::nullopt;
}

mode_t privateModeLike(const QString& like)
{
    struct stat st;
    if (like.isEmpty() || ::stat(native(like).constData(), &st) != 0)
        return 0600;
    return (st.st_mode & 0600) | S_IRUSR;
}

// ---- a file the engine writes

EngineWrittenFile::EngineWrittenFile(QString partial, QString target, bool createHere)
    : m_partial(std::move(partial)), m_target(std::move(target)), m_createHere(createHere)
{
}

EngineWrittenFile::~EngineWrittenFile()
{
    if (m_prepared && !m_done && isOurs())
        ::unlink(native(m_partial).constData());
}

QString EngineWrittenFile::linkProblem() const
{
    for (const QString& path : {m_target, m_partial})
        if (pathKind(path) == PathKind::Link)
            return linkRefusal(path);
    return QString();
}

bool EngineWrittenFile::isOurs() const
{
    struct stat st;
    if (::lstat(native(m_partial).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return !m_createHere || (st.st_dev == m_device && st.st_ino == m_inode && st.st_uid == ::geteuid());
}

std::optional<QString> EngineWrittenFile::prepare()
{
    const QByteArray name = native(m_partial);
    struct stat st;
    if (::lstat(name.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            return linkRefusal(m_partial);
        // What an interrupted run left; the name is only ever ours.
        if (!S_ISREG(st.st_mode) || ::unlink(name.constData()) != 0)
            return failure(QString::fromUtf8("Impossible de supprimer %1 : %2"), m_partial,
                           S_ISREG(st.st_mode) ? errno : EISDIR);
    }
    m_prepared = true;
    if (!m_createHere)
        return std::nullopt;
    // O_EXCL takes the name only if nothing, not even a link, stands there.
    FileDescriptor file(::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0) {
        m_prepared = false;
        return failure(QString::fromUtf8("Impossible de créer %1 : %2"), m_partial, errno);
    }
    struct stat made;
    if (::fstat(file.get(), &made) != 0) {
        const int error = errno;
        ::unlink(name.constData());
        m_prepared = false;
        return failure(QString::fromUtf8("Impossible de créer %1 : %2"), m_partial, error);
    }
    m_device = made.st_dev;
    m_inode = made.st_ino;
    return std::nullopt;
}

std::optional<QString> EngineWrittenFile::putInPlace(mode_t mode)
{
    const QByteArray name = native(m_partial);
    if (!isOurs())
        return QString::fromUtf8("%1 n'est plus le fichier que la sauvegarde a écrit : il n'est pas mis en place.")
            .arg(shown(m_partial));
    if (m_createHere) {
        FileDescriptor file(::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st;
        if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || st.st_ino != m_inode || st.st_dev != m_device)
            return failure(QString::fromUtf8("Impossible d'ouvrir %1 : %2"), m_partial, errno);
        if (::fchmod(file.get(), mode) != 0 || ::fsync(file.get()) != 0)
            return failure(QString::fromUtf8("Impossible d'écrire %1 : %2"), m_partial, errno);
    }
    // rename replaces whatever is at the target's name, a link planted there included, and never follows it.
    if (::rename(name.constData(), native(m_target).constData()) != 0)
        return QString::fromUtf8("Impossible de renommer %1 en %2 : %3")
            .arg(shown(m_partial), shown(m_target), systemError(errno));
    m_done = true;
    return std::nullopt;
}

} // namespace platform
