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

// ---- a file an engine writes

EngineWrittenFile::EngineWrittenFile(QString target, const QString& name, QString purpose, bool createHere)
    : m_target(std::move(target)), m_name(name), m_purpose(std::move(purpose)), m_createHere(createHere)
{
    if (!m_createHere)
        m_partial = QFileInfo(m_target).absolutePath() + QLatin1Char('/') + name;
}

EngineWrittenFile::~EngineWrittenFile()
{
    // A folder of ours goes with what it holds.
    if (!m_createHere && m_prepared && !m_done && isOurs())
        ::unlink(native(m_partial).constData());
}

QString EngineWrittenFile::linkProblem() const
{
    if (pathKind(m_target) == PathKind::Link)
        return linkRefusal(m_target);
    if (!m_createHere && pathKind(m_partial) == PathKind::Link)
        return linkRefusal(m_partial);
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
    if (!m_createHere) {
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
        return std::nullopt;
    }
    const QString beside = QFileInfo(m_target).absolutePath();
    auto folder = std::make_unique<files::BuildFolder>(beside, m_purpose);
    if (folder->path().isEmpty())
        return failure(QString::fromUtf8("Impossible de créer un dossier dans %1 : %2"), beside, errno);
    const QString partial = folder->path() + QLatin1Char('/') + m_name;
    const QByteArray name = native(partial);
    // O_EXCL takes the name only if nothing, not even a link, stands there.
    FileDescriptor file(::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    struct stat made;
    if (file.get() < 0 || ::fstat(file.get(), &made) != 0)
        return failure(QString::fromUtf8("Impossible de créer %1 : %2"), partial, errno);
    m_folder = std::move(folder);
    m_partial = partial;
    m_device = made.st_dev;
    m_inode = made.st_ino;
    m_prepared = true;
    return std::nullopt;
}

std::optional<QString> EngineWrittenFile::putInPlace(std::optional<mode_t> mode, bool replace)
{
    const QByteArray name = native(m_partial);
    if (!m_prepared || !isOurs())
        return QString::fromUtf8("%1 n'est plus le fichier que le moteur a écrit : il n'est pas mis en place.")
            .arg(shown(m_partial));
    if (m_createHere) {
        FileDescriptor file(::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st;
        if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || st.st_ino != m_inode || st.st_dev != m_device)
            return failure(QString::fromUtf8("Impossible d'ouvrir %1 : %2"), m_partial, errno);
        if ((mode && ::fchmod(file.get(), *mode) != 0) || ::fsync(file.get()) != 0)
            return failure(QString::fromUtf8("Impossible d'écrire %1 : %2"), m_partial, errno);
    }
    // rename replaces whatever is at the target's name, a link planted there included, and never follows it.
    const bool moved = replace ? ::rename(name.constData(), native(m_target).constData()) == 0
                               : files::moveNoReplace(m_partial, m_target);
    if (!moved)
        return QString::fromUtf8("Impossible de renommer %1 en %2 : %3")
            .arg(shown(m_partial), shown(m_target), systemError(errno));
    m_done = true;
    return std::nullopt;
}

} // namespace platform
