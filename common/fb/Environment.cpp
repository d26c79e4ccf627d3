#include "common/fb/Environment.h"

#include "common/fb/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <langinfo.h>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fb {

namespace {

enum class Access {
    Private, // the user's alone: mode 0700
    Holding, // holds a private folder: the user's, and others may not write in it
};

QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

Error refused(const QString& folder, const QString& why)
{
    return Error(QStringLiteral("Le moteur Firebird ne peut pas utiliser le dossier « %1 » : %2.")
                     .arg(QDir::toNativeSeparators(folder), why));
}

bool trustedOwner(uid_t uid)
{
    return uid == ::geteuid() || uid == 0;
}

// Whether the group of `gid` is the user's own: the user's primary group, named as the user, listing no other member
// (the private group of each user that Debian's accounts have).
bool usersOwnGroup(gid_t gid)
{
    std::vector<char> buffer(16384);
    struct passwd user;
    struct passwd* foundUser = nullptr;
    if (::getpwuid_r(::geteuid(), &user, buffer.data(), buffer.size() / 2, &foundUser) != 0 || !foundUser ||
        user.pw_gid != gid)
        return false;
    struct group group;
    struct group* foundGroup = nullptr;
    char* rest = buffer.data() + buffer.size() / 2;
    if (::getgrgid_r(gid, &group, rest, buffer.size() / 2, &foundGroup) != 0 || !foundGroup ||
        std::strcmp(group.gr_name, user.pw_name) != 0)
        return false;
    for (char** member = group.gr_mem; *member; ++member)
        if (std::strcmp(*member, user.pw_name) != 0)
            return false;
    return true;
}

// Whether someone other than the user and root may add, remove or rename entries of the folder `st`: anyone when it
// is world-writable, the members of its group when it is group-writable and that group is not the user's own.
bool othersMayWrite(const struct stat& st)
{
    if ((st.st_mode & S_IWOTH) != 0)
        return true;
    return (st.st_mode & S_IWGRP) != 0 && !usersOwnGroup(st.st_gid);
}

const QString OthersMayWrite = QStringLiteral("d'autres utilisateurs peuvent y écrire");

// Why `folder` is not what `access` asks for, or an empty text. lstat: a link is judged, not followed.
QString problem(const QString& folder, Access access)
{
    struct stat st;
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("c'est un lien symbolique");
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("ce n'est pas un dossier");
    if (st.st_uid != ::geteuid())
        return QStringLiteral("il appartient à un autre utilisateur");
    const mode_t mode = st.st_mode & 07777;
    if (access == Access::Private && mode != 0700)
        return QStringLiteral("ses droits sont %1 au lieu de 0700").arg(mode, 4, 8, QLatin1Char('0'));
    // The sticky bit keeps others from removing or renaming files, not from adding new ones.
    if (access != Access::Private && othersMayWrite(st))
        return OthersMayWrite;
    return QString();
}

// folderFault's walk, from "/" down, as the system resolves the path ("..", links); `folder` itself may be a link only
// when `lastMayBeLink`. Every entry on the way must be the user's or root's, so the one below a sticky folder is.
std::optional<FolderFault> pathFault(const QString& folder, bool lastMayBeLink)
{
    const QString absolute = QDir::isAbsolutePath(folder) ? folder : QDir::currentPath() + QLatin1Char('/') + folder;
    QStringList pending = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString resolved; // empty for "/"
    const auto shown = [](const QString& path) { return path.isEmpty() ? QStringLiteral("/") : path; };
    const auto fault = [&](const QString& path, const QString& why) {
        return std::optional<FolderFault>(FolderFault{shown(path), why});
    };
    const auto failed = [&](const QString& path, int error) {
        return std::optional<FolderFault>(
            FolderFault{shown(path), QString::fromLocal8Bit(std::strerror(error)), error});
    };
    struct stat st;
    if (::lstat("/", &st) != 0)
        return failed(QString(), errno);
    if (!trustedOwner(st.st_uid))
        return fault(QString(), QStringLiteral("il appartient à un autre utilisateur"));
    if (othersMayWrite(st) && (st.st_mode & S_ISVTX) == 0)
        return fault(QString(), OthersMayWrite);
    // Links followed so far: a loop ends the walk as the system would.
    int links = 0;
    while (!pending.isEmpty()) {
        const QString name = pending.takeFirst();
        if (name == QLatin1String("."))
            continue;
        if (name == QLatin1String("..")) {
            resolved = resolved.section(QLatin1Char('/'), 0, -2);
            continue;
        }
        const QString entry = resolved + QLatin1Char('/') + name;
        const QByteArray native = QFile::encodeName(entry);
        if (::lstat(native.constData(), &st) != 0)
            return failed(entry, errno);
        if (S_ISLNK(st.st_mode)) {
            if (!trustedOwner(st.st_uid))
                return fault(entry, QStringLiteral("c'est un lien symbolique d'un autre utilisateur"));
            if (pending.isEmpty() && !lastMayBeLink)
                return fault(entry, QStringLiteral("c'est un lien symbolique"));
            constexpr int MaxLinks = 40;
            QByteArray target(PATH_MAX, '\0');
            const ssize_t n = ::readlink(native.constData(), target.data(), size_t(target.size()));
            if (n < 0)
                return failed(entry, errno);
            if (++links > MaxLinks || n >= target.size())
                return failed(entry, ELOOP);
            target.truncate(n);
            if (target.startsWith('/'))
                resolved.clear();
            pending = QFile::decodeName(target).split(QLatin1Char('/'), Qt::SkipEmptyParts) + pending;
            continue;
        }
        if (!S_ISDIR(st.st_mode))
            return fault(entry, QStringLiteral("ce n'est pas un dossier"));
        if (!trustedOwner(st.st_uid))
            return fault(entry, QStringLiteral("il appartient à un autre utilisateur"));
        if (othersMayWrite(st) && (st.st_mode & S_ISVTX) == 0)
            return fault(entry, OthersMayWrite);
        resolved = entry;
    }
    // The folder itself: others may add files to a sticky folder.
    if (::lstat(QFile::encodeName(shown(resolved)).constData(), &st) != 0)
        return failed(resolved, errno);
    if (othersMayWrite(st))
        return fault(resolved, OthersMayWrite);
    return std::nullopt;
}

void ensureFolder(const QString& folder, Access access)
{
    // An existing name, link or not, is left as it is for the check.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        throw refused(folder,
                      QStringLiteral("impossible de le créer (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
    const QString why = problem(folder, access);
    if (!why.isEmpty())
        throw refused(folder, why);
}

const QByteArray ConfHeader = "# The engine root of the Kadrelio programs, written for the folder they run from.";
// What the build wrote before the programs wrote the conf themselves.
const QByteArray OldConfHeader = "# Written by the build: the engine root of the Kadrelio programs.";

bool isSettingLine(const QByteArray& line, const QByteArray& setting)
{
    const QByteArray name = line.trimmed().toLower();
    if (!name.startsWith(setting))
        return false;
    const QByteArray rest = name.mid(setting.size()).trimmed();
    return rest.startsWith('=');
}

bool isUdfAccessLine(const QByteArray& line)
{
    return isSettingLine(line, "udfaccess");
}

// The page cache line earlier versions wrote. The engine zeroes the whole cache at a database's first attachment and
// unmaps it at its last detach, so every connection paid for it, and a second read of a large collection gained
// little: the engine's default (2,048 pages) is kept now. A cache size of the user's own stays.
const QByteArray OldCacheLine = "DefaultDbCachePages = 32768";

// The conf at `path` when it is a regular file; a link (never followed), a missing or unreadable name gives none.
std::optional<QByteArray> readConf(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st;
    std::optional<QByteArray> text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < (1 << 20)) {
        QByteArray bytes;
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
            bytes.append(buffer, got);
        if (got == 0)
            text = bytes;
    }
    ::close(fd);
    return text;
}

// Puts `text` at `path` through a new file of the same folder renamed over it: a reader sees the old text or
// the new one, and a link at the name is replaced, not written through. Returns the failure, or an empty text.
QString replaceFile(const QString& path, const QByteArray& text)
{
    const QFileInfo info(path);
    QByteArray temporary = QFile::encodeName(info.path() + QStringLiteral("/.") + info.fileName() + "-XXXXXX");
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return lastError();
    qsizetype written = 0;
    bool ok = ::fchmod(fd, 0644) == 0;
    while (ok && written < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + written, size_t(text.size() - written));
        ok = n > 0 || (n < 0 && errno == EINTR);
        if (n > 0)
            written += n;
    }
    ok = ok && ::fsync(fd) == 0;
    const QString why = ok ? QString() : lastError();
    ::close(fd);
    if (ok && ::rename(temporary.constData(), QFile::encodeName(path).constData()) == 0)
        return QString();
    const QString failure = why.isEmpty() ? lastError() : why;
    ::unlink(temporary.constData());
    return failure;
}

} // namespace

QByteArray engineConf(const QString& root, const QByteArray& current)
{
    QByteArray value = "Restrict " + QFile::encodeName(root + QStringLiteral("/UDF")) + ';' + KAD_SYSTEM_UDF_DIR;
    // A "#" would start a comment unless the value is quoted.
    if (value.contains('#'))
        value = '"' + value + '"';
    QByteArray text = ConfHeader + '\n' + "UdfAccess = " + value + '\n';
    for (const QByteArray& line : current.split('\n')) {
        if (line.trimmed().isEmpty() || line == ConfHeader || line == OldConfHeader || line == OldCacheLine ||
            isUdfAccessLine(line))
            continue;
        text += line + '\n';
    }
    return text;
}

std::optional<FolderFault> folderFault(const QString& folder)
{
    return pathFault(folder, true);
}

QString folderRefusal(const QString& folder)
{
    const std::optional<FolderFault> fault = folderFault(folder);
    return fault && fault->error == 0
               ? QStringLiteral("le dossier « %1 » : %2").arg(QDir::toNativeSeparators(fault->folder), fault->why)
               : QString();
}

QString programFolderRefusal(const QString& folder)
{
    const std::optional<FolderFault> fault = pathFault(folder, false);
    return fault ? QStringLiteral("Le programme ne peut pas démarrer depuis le dossier « %1 » : %2.")
                       .arg(QDir::toNativeSeparators(fault->folder), fault->why)
                 : QString();
}

void prepareEngineRoot(const QString& root)
{
    if (const std::optional<FolderFault> fault = pathFault(root, false))
        throw refused(fault->folder, fault->why);
    // These would end or split the conf's list of folders, quoted or not.
    for (const char c : {';', '"', '\n', '\r'})
        if (root.contains(QLatin1Char(c)))
            throw refused(
                root, QStringLiteral("son chemin contient « %1 », que le moteur ne sait pas lire")
                          .arg(c == '\n' || c == '\r' ? QStringLiteral("retour à la ligne") : QString(QLatin1Char(c))));
    const QString conf = root + QStringLiteral("/firebird.conf");
    const std::optional<QByteArray> current = readConf(conf);
    const QByteArray wanted = engineConf(root, current.value_or(QByteArray()));
    if (current == wanted)
        return;
    if (const QString why = replaceFile(conf, wanted); !why.isEmpty())
        throw refused(root, QStringLiteral("impossible d'y écrire firebird.conf (%1)").arg(why));
}

void ensurePrivateFolder(const QString& folder)
{
    ensureFolder(folder, Access::Private);
}

QString engineLockFolder()
{
    const QString runtime = QDir::cleanPath(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    if (QDir::isAbsolutePath(runtime) && problem(runtime, Access::Holding).isEmpty()) {
        const QString folder = runtime + QStringLiteral("/kadrelio-firebird");
        ensurePrivateFolder(folder);
        return folder;
    }
    // No runtime folder of the user's own (a session without one, or su/sudo keeping another user's):
    // the user's cache folder, checked from its top.
    QString cache = QDir::cleanPath(qEnvironmentVariable("XDG_CACHE_HOME"));
    if (!QDir::isAbsolutePath(cache)) {
        const QString home = QDir::cleanPath(qEnvironmentVariable("HOME"));
        if (!QDir::isAbsolutePath(home))
            throw Error(QStringLiteral(
                "Le moteur Firebird n'a pas de dossier de verrous : ni XDG_RUNTIME_DIR ni HOME ne désigne un "
                "dossier de l'utilisateur."));
        cache = home + QStringLiteral("/.cache");
    }
    ensureFolder(cache, Access::Holding);
    ensureFolder(cache + QStringLiteral("/kadrelio"), Access::Holding);
    const QString folder = cache + QStringLiteral("/kadrelio/firebird-lock");
    ensurePrivateFolder(folder);
    return folder;
}

void setupEngineEnvironment(const QString& programDir)
{
    const QString lockFolder = engineLockFolder();
    // The conf is written for the folder the program runs from: a copied or moved program folder would
    // otherwise load the server functions named by the conf of the folder it came from.
    const QString root = QDir::cleanPath(QDir(programDir).absoluteFilePath(QStringLiteral("firebird")));
    struct stat st;
    const bool hasRoot = ::lstat(QFile::encodeName(root).constData(), &st) == 0;
    if (hasRoot)
        prepareEngineRoot(root);
    // Set only once nothing can be refused any more.
    if (hasRoot)
        ::setenv("FIREBIRD", QFile::encodeName(root).constData(), 1);
    ::setenv("FIREBIRD_LOCK", QFile::encodeName(lockFolder).constData(), 1);
    // The client library converts file names from the process's character set: under the plain
    // C locale a name with "é" cannot be converted at all. File names here are UTF-8.
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

} // namespace fb
