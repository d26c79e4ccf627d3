/*
 * Wraps POSIX calls so that a file takes its final name only once it is complete and on disk. A
 * copy is written into a private mkdtemp folder beside the target and synced. It is then given the
 * target name by a rename that never replaces, or by a hard link where the file system lacks that
 * flag. Every BuildFolder records its path in one process-wide set under a mutex, which both its
 * destructor and removeEveryLiveOne erase from. CopyAside's constructor makes the copy and place()
 * names it.
 */
#include "common/text/FileOps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

FileDescriptor::~FileDescriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FileDescriptor::close()
{
    // The member is cleared before the call, so the destructor never closes the same number a
    // second time, even when this close fails.
    const int fd = m_fd;
    m_fd = -1;
    return ::close(fd) == 0;
}

QString systemErrorText(int error)
{
    switch (error) {
    case ENOSPC:
        return QStringLiteral("le disque est plein");
    case EDQUOT:
        return QString::fromUtf8("le quota de disque de l'utilisateur est atteint");
    case EFBIG:
        return QString::fromUtf8("le fichier dépasse la taille permise");
    case EROFS:
        return QStringLiteral("le disque est en lecture seule");
    case EACCES:
    case EPERM:
        return QString::fromUtf8("l'accès est refusé");
    case EIO:
        return QString::fromUtf8("erreur d'entrée-sortie sur le disque");
    case ENOENT:
        return QStringLiteral("le fichier ou le dossier n'existe pas");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // write may take fewer bytes than asked: with 3 MiB to write and 1 MiB accepted, the
        // pointer moves on and 2 MiB are offered again.
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

bool moveNoReplace(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Only EINVAL and ENOSYS mean the flag itself is refused; EEXIST and every other error are
    // returned as they are.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a hard link is never made over an existing name either.
    if (::link(source.constData(), target.constData()) != 0)
        return false;
    ::unlink(source.constData());
    return true;
}

bool moveIntoPlace(const QString& from, const QString& to, bool replace)
{
    return replace ? ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0
                   : moveNoReplace(from, to);
}

bool copyContents(int source, int target, bool sync, const std::atomic<bool>* stop)
{
    // One buffer of 1 MiB per call; a stop request is checked before each read, so it takes effect
    // within one chunk.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        if (stop && *stop) {
            errno = ECANCELED;
            return false;
        }
        const ssize_t got = ::read(source, buffer.data(), size_t(buffer.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        // Zero bytes read means end of file; only then, and only when asked, is the target flushed
        // to disk.
        if (got == 0)
            return !sync || ::fsync(target) == 0;
        if (!writeAll(target, QByteArray::fromRawData(buffer.constData(), got)))
            return false;
    }
}

CopyAside::CopyAside(const QString& from, const QString& to, unsigned mode) : m_target(to)
{
    FileDescriptor source(::open(QFile::encodeName(from).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (source.get() < 0 || ::fstat(source.get(), &st) != 0) {
        m_error = errno;
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        m_error = EINVAL;
        return;
    }
    // The build folder sits in the target's own folder, so the final rename or link stays on one
    // file system.
    m_folder = std::make_unique<BuildFolder>(QFileInfo(to).absolutePath());
    if (m_folder->path().isEmpty()) {
        m_error = errno;
        return;
    }
    m_copy = m_folder->path() + QLatin1Char('/') + QFileInfo(to).fileName();
    FileDescriptor copy(
        ::open(QFile::encodeName(m_copy).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    // Held while it is written: the start of another program leaves a file being written alone.
    bool ok = copy.get() >= 0 && ::flock(copy.get(), LOCK_EX | LOCK_NB) == 0 && ::fchmod(copy.get(), mode) == 0 &&
              copyContents(source.get(), copy.get(), true);
    // errno is taken at once, before the close below can change it.
    int error = ok ? 0 : errno;
    // A failing close only replaces the result when everything before it succeeded, so the first
    // error is the one kept.
    if (copy.get() >= 0 && !copy.close() && ok) {
        ok = false;
        error = errno;
    }
    // A half-written copy stays in the build folder and is removed with it when the object goes.
    if (!ok) {
        m_error = error;
        m_copy.clear();
    }
}

CopyAside::~CopyAside() = default;

bool CopyAside::place()
{
    if (m_copy.isEmpty()) {
        errno = m_error;
        return false;
    }
    if (!moveNoReplace(m_copy, m_target))
        return false;
    m_copy.clear();
    syncFolderOf(m_target);
    return true;
}

bool copyNoReplace(const QString& from, const QString& to, unsigned mode)
{
    // A taken name fails before anything is copied.
    if (struct stat there; ::lstat(QFile::encodeName(to).constData(), &there) == 0) {
        errno = EEXIST;
        return false;
    }
    CopyAside copy(from, to, mode);
    return copy.place();
}

bool setModeOnDisk(const QString& path, unsigned mode)
{
    FileDescriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // Bits above 0777 are dropped; fsync puts the change on disk.
    return file.get() >= 0 && ::fchmod(file.get(), mode & 0777) == 0 && ::fsync(file.get()) == 0;
}

void syncFolderOf(const QString& path)
{
    FileDescriptor folder(
        ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
}

QString privateFolderStem(const QString& purpose)
{
    return QStringLiteral(".kadrelio-") + purpose + QLatin1Char('-');
}

namespace {

// The build folders of the process not removed yet. Never destroyed: a signal's end may look at them from another
// thread while the process exits.
std::mutex liveFoldersMutex;
std::set<QString>& liveFolders()
{
    // Allocated once and never freed, so no static destructor runs while another thread may still
    // read it at exit.
    static auto* folders = new std::set<QString>;
    return *folders;
}

} // namespace

BuildFolder::BuildFolder(const QString& beside, const QString& purpose)
{
    QByteArray name =
        QFile::encodeName(beside + QLatin1Char('/') + privateFolderStem(purpose) + QStringLiteral("XXXXXX"));
    // mkdtemp fills in the six X characters in place and creates the folder with mode 0700; on
    // failure m_path stays empty and errno tells why.
    if (!::mkdtemp(name.data()))
        return;
    m_path = QFile::decodeName(name);
    const std::lock_guard lock(liveFoldersMutex);
    liveFolders().insert(m_path);
}

BuildFolder::~BuildFolder()
{
    if (m_path.isEmpty())
        return;
    const std::lock_guard lock(liveFoldersMutex);
    // erase returns 0 when removeEveryLiveOne already took the path, so the folder is not removed
    // a second time.
    if (liveFolders().erase(m_path))
        QDir(m_path).removeRecursively();
}

void BuildFolder::removeEveryLiveOne()
{
    const std::lock_guard lock(liveFoldersMutex);
    for (const QString& path : liveFolders())
        QDir(path).removeRecursively();
    liveFolders().clear();
}

} // namespace files
