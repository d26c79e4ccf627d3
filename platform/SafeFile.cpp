/*
 * Writes files at names the user chose without ever following a symbolic link there. ReplacingFile
 * looks at the target with lstat, makes a private temporary file beside it with O_EXCL and
 * O_NOFOLLOW, and notes that file's device and inode. When putInPlace runs, it sets the mode,
 * syncs and closes the file, checks the target again for a link and the temporary name for the
 * same inode, and only then renames. writeFileReplacing drives a ReplacingFile from bytes or
 * pieces, and PrintedFile points a QPrinter at one. EngineWrittenFile checks a file made by
 * another writer with isOurs before files::moveIntoPlace.
 */
#include "platform/SafeFile.h"

#include "common/text/FileOps.h"
#include "platform/Prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using files::FileDescriptor;
using files::writeAll;

namespace {

// Only EEXIST collisions use up a try, and each try draws a fresh random 32-bit name.
constexpr int MaxAttempts = 100;

// POSIX calls take the local 8-bit encoding of the name, which QFile::encodeName gives.
QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// `what` carries two placeholders: %1 gets the shown path and %2 the system's text for `error`.
QString failure(const QString& what, const QString& path, int error)
{
    return what.arg(shown(path), files::systemErrorText(error));
}

} // namespace

PathKind pathKind(const QString& path)
{
    struct stat st;
    // lstat looks at the name itself, so a dangling link still counts as Link. Any failure other
    // than ENOENT or ENOTDIR (EACCES, say) counts as Present, so an unreadable name is never taken
    // as free.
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

namespace {

// The process's umask, read without changing it (umask(2) would, for every thread at once).
mode_t currentUmask()
{
    // Reads the "Umask:" line, for example "Umask:\t0022", which parses as octal 022. Without
    // /proc, or without a line that parses, it falls back to 022.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (!line.startsWith("Umask:"))
                continue;
            bool ok = false;
            // mid(6) skips the six characters of "Umask:". trimmed drops the tab before the digits
            // are read in base 8.
            const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok)
                return mode_t(mask & 0777);
        }
    }
    return 022;
}

// AsBefore: an existing 0664 under umask 022 gives 0664 & ~022 = 0644, and S_IWOTH is already
// clear. A new file under umask 002 gives 0666 & ~002 = 0664. The & 0777 drops set-uid, set-gid
// and sticky.
mode_t replacedMode(FileMode mode, bool exists, mode_t existing)
{
    if (mode == FileMode::Private)
        return 0600;
    const mode_t from = exists ? existing & 0777 : 0666;
    return from & ~currentUmask() & ~mode_t(S_IWOTH);
}

} // namespace

ReplacingFile::~ReplacingFile()
{
    discard();
}

void ReplacingFile::discard()
{
    // m_fd is below zero when begin never opened a file, after an earlier discard, or after
    // putInPlace took the descriptor. In those cases nothing is unlinked, and a file already
    // renamed into place survives the destructor.
    if (m_fd < 0)
        return;
    ::close(m_fd);
    // Reset before the unlink so that a second call does nothing.
    m_fd = -1;
    ::unlink(native(m_temporary).constData());
}

std::optional<QString> ReplacingFile::begin(const QString& path)
{
    // A second begin first drops the temporary file of the first.
    discard();
    m_path = path;
    const QByteArray target = native(path);
    struct stat existing;
    m_exists = false;
    // An absent target leaves m_exists false, so the new file takes 0666 under the umask. A link
    // is refused before any temporary file exists.
    if (::lstat(target.constData(), &existing) == 0) {
        if (S_ISLNK(existing.st_mode))
            return linkRefusal(path);
        // Checking write permission here reports a read-only target before anything is made in its
        // folder.
        if (::access(target.constData(), W_OK) != 0)
            return failure(QString::fromUtf8("Impossible d'écrire %1 : %2"), path, errno);
        m_exists = true;
        m_existingMode = existing.st_mode;
    }
    const QString folder = QFileInfo(path).absolutePath();
    for (int attempt = 0; attempt < MaxAttempts && m_fd < 0; ++attempt) {
        // The random number is written in hex, zero-padded to eight digits. It sits in a dot-named
        // file in the target's own folder, so the rename stays on one filesystem.
        m_temporary =
            folder +
            QStringLiteral("/.kadrelio-%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        // Private while it is written; it gets its mode when complete.
        m_fd = ::open(native(m_temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Any error other than a name collision (EACCES on the folder, for one) ends the loop at
        // once.
        if (m_fd < 0 && errno != EEXIST)
            return failure(QString::fromUtf8("Impossible de créer un fichier dans %1 : %2"), folder, errno);
    }
    // All MaxAttempts names were taken, and this is reported as EEXIST.
    if (m_fd < 0)
        return failure(QString::fromUtf8("Impossible de créer un fichier dans %1 : %2"), folder, EEXIST);
    struct stat made;
    // Device and inode come from the descriptor, which is the file actually made. putInPlace
    // compares them with whatever stands at the temporary name later.
    if (::fstat(m_fd, &made) != 0) {
        const int error = errno;
        discard();
        return failure(QString::fromUtf8("Impossible de créer un fichier dans %1 : %2"), folder, error);
    }
    m_device = made.st_dev;
    m_inode = made.st_ino;
    return std::nullopt;
}

std::optional<QString> ReplacingFile::putInPlace(FileMode mode)
{
    auto drop = [&](int error) {
        discard();
        return failure(QString::fromUtf8("Impossible d'écrire %1 : %2"), m_path, error);
    };
    // A putInPlace without a successful begin, or a second one, reports EBADF.
    if (m_fd < 0)
        return failure(QString::fromUtf8("Impossible d'écrire %1 : %2"), m_path, EBADF);
    // The mode is set and the data synced through the descriptor before the rename, so the name
    // never shows a file that is half on disk.
    if (::fchmod(m_fd, replacedMode(mode, m_exists, m_existingMode)) != 0 || ::fsync(m_fd) != 0)
        return drop(errno);
    const int fd = m_fd;
    // m_fd is cleared before close so that discard cannot close the descriptor twice. That is why
    // a failed close unlinks the temporary file by hand.
    m_fd = -1;
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(native(m_temporary).constData());
        return failure(QString::fromUtf8("Impossible d'écrire %1 : %2"), m_path, error);
    }
    const QByteArray temporary = native(m_temporary);
    // A link planted while the file was written is refused as one found before.
    if (pathKind(m_path) == PathKind::Link) {
        ::unlink(temporary.constData());
        return linkRefusal(m_path);
    }
    // The temporary name must still be the file written here.
    struct stat st;
    // On a mismatch nothing is unlinked or renamed, and whatever stands at the temporary name is
    // left alone.
    if (::lstat(temporary.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != m_device ||
        st.st_ino != m_inode)
        return QString::fromUtf8("%1 n'est plus le fichier que Kadrelio a écrit : il n'est pas mis en place.")
            .arg(shown(m_temporary));
    // rename replaces the target name in one step. A link put there after the check is itself
    // replaced, not followed.
    if (::rename(temporary.constData(), native(m_path).constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return failure(QString::fromUtf8("Impossible d'écrire %1 : %2"), m_path, error);
    }
    return std::nullopt;
}

// This is a one-shot source. The first call gives all of `bytes`, the second an empty view that
// ends the loop. Empty `bytes` therefore end it at once, and an empty file is put in place.
std::optional<QString> writeFileReplacing(const QString& path, const QByteArray& bytes, FileMode mode)
{
    bool given = false;
    return writeFileReplacing(
        path,
        [&]() -> std::optional<QByteArrayView> {
            if (given)
                return QByteArrayView();
            given = true;
            return QByteArrayView(bytes);
        },
        mode);
}

std::optional<QString> writeFileReplacing(const QString& path,
                                          const std::function<std::optional<QByteArrayView>()>& next, FileMode mode)
{
    ReplacingFile file;
    if (std::optional<QString> problem = file.begin(path))
        return problem;
    auto drop = [&](int error) {
        file.discard();
        return failure(QString::fromUtf8("Impossible d'écrire %1 : %2"), path, error);
    };
    // What the pieces wrote so far goes to the disk, a megabyte at a time, while the next ones are made.
    constexpr off_t FlushEvery = 1 << 20;
    // Byte counts of what was written and of what was handed to writeback.
    off_t written = 0, flushed = 0;
    for (;;) {
        // After pieces totalling 1.5 MiB, written − flushed ≥ 1 MiB, so writeback of [0, 1.5 MiB)
        // is started without waiting. The check comes before fetching a piece, so the last bytes
        // wait for the fsync in putInPlace.
        if (written - flushed >= FlushEvery) {
            ::sync_file_range(file.descriptor(), flushed, written - flushed, SYNC_FILE_RANGE_WRITE);
            flushed = written;
        }
        const std::optional<QByteArrayView> piece = next();
        // Giving up returns an empty string, not nullopt: the caller sees no success but gets no
        // message to show.
        if (!piece) {
            file.discard();
            return QString();
        }
        if (piece->isEmpty())
            break;
        // fromRawData wraps the piece without copying it. The piece only has to stay valid until
        // writeAll returns.
        if (!writeAll(file.descriptor(), QByteArray::fromRawData(piece->data(), piece->size())))
            return drop(errno);
        written += piece->size();
    }
    // putInPlace leaves the descriptor at −1, so the destructor of `file` removes nothing
    // afterwards.
    return file.putInPlace(mode);
}

// ---- a print to a file

PrintedFile::PrintedFile(QPrinter& printer) : m_printer(printer), m_target(printer.outputFileName())
{
    // A printer that prints to no file keeps problem() at nullopt and its settings untouched.
    if (m_target.isEmpty())
        return;
    // On a refusal or failure the printer keeps the target name, so the caller must check
    // problem() before printing.
    m_problem = m_file.begin(m_target);
    if (m_problem)
        return;
    // The printer opens its file by name later: given the descriptor's own name, it opens this very file,
    // whatever stands at the target's name by then.
    const QString through = QStringLiteral("/proc/self/fd/%1").arg(m_file.descriptor());
    // The /proc/self/fd path is used only where it is writable. Elsewhere the printer gets the
    // temporary file's name.
    m_printer.setOutputFileName(::access(native(through).constData(), W_OK) == 0 ? through : m_file.temporaryPath());
}

PrintedFile::~PrintedFile()
{
    if (!m_target.isEmpty())
        m_printer.setOutputFileName(m_target);
}

std::optional<QString> PrintedFile::putInPlace()
{
    // No file was printed, so there is nothing to put in place.
    if (m_target.isEmpty())
        return std::nullopt;
    return m_file.putInPlace(FileMode::AsBefore);
}

// stat follows links here. A file at 0644 gives 0600, one at 0400 stays 0400, and one at 0200
// gives 0600. An empty or missing `like` gives 0600.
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
    // With a server's engine the temporary name is fixed from the start. For this process it is
    // only set by prepare, inside the folder.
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
    // The partial name is checked only in the server case. For this process it is empty until
    // prepare.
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
    // For a server any regular file at the name passes. For this process it must be the very inode
    // made in prepare and be owned by this process's effective user.
    return !m_createHere || (st.st_dev == m_device && st.st_ino == m_inode && st.st_uid == ::geteuid());
}

std::optional<QString> EngineWrittenFile::prepare()
{
    if (!m_createHere) {
        const QByteArray name = native(m_partial);
        struct stat st;
        // Only a regular file is removed. Anything else is reported as EISDIR, and an unlink
        // failure is reported with its errno.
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
    // An empty path means the folder could not be made, and errno is reported from that attempt.
    if (folder->path().isEmpty())
        return failure(QString::fromUtf8("Impossible de créer un dossier dans %1 : %2"), beside, errno);
    const QString partial = folder->path() + QLatin1Char('/') + m_name;
    const QByteArray name = native(partial);
    // O_EXCL takes the name only if nothing, not even a link, stands there.
    FileDescriptor file(::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    struct stat made;
    if (file.get() < 0 || ::fstat(file.get(), &made) != 0)
        return failure(QString::fromUtf8("Impossible de créer %1 : %2"), partial, errno);
    // Members change only after success, so a failure leaves m_partial empty and m_prepared false.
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
        // Reopened without following links, and compared by inode, so the chmod and fsync reach
        // the file made in prepare and not whatever the name now holds.
        FileDescriptor file(::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st;
        if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || st.st_ino != m_inode || st.st_dev != m_device)
            return failure(QString::fromUtf8("Impossible d'ouvrir %1 : %2"), m_partial, errno);
        if ((mode && ::fchmod(file.get(), *mode) != 0) || ::fsync(file.get()) != 0)
            return failure(QString::fromUtf8("Impossible d'écrire %1 : %2"), m_partial, errno);
    }
    if (!files::moveIntoPlace(m_partial, m_target, replace))
        return QString::fromUtf8("Impossible de renommer %1 en %2 : %3")
            .arg(shown(m_partial), shown(m_target), files::systemErrorText(errno));
    // m_done keeps the destructor from unlinking the file now at the target.
    m_done = true;
    return std::nullopt;
}

} // namespace platform
