#include "common/fb/Environment.h"

#include "common/fb/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace fb {

namespace {

enum class Access {
    Private,   // the user's alone: mode 0700
    Holding,   // holds a private folder: the user's, and others may not write in it
    Installed, // holds what the programs load and read: the user's or root's, and others may not write in it
};

Error refused(const QString& folder, const QString& why)
{
    return Error(QStringLiteral("Le moteur Firebird ne peut pas utiliser le dossier « %1 » : %2.")
                     .arg(QDir::toNativeSeparators(folder), why));
}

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
    if (st.st_uid != ::geteuid() && !(access == Access::Installed && st.st_uid == 0))
        return QStringLiteral("il appartient à un autre utilisateur");
    const mode_t mode = st.st_mode & 07777;
    if (access == Access::Private && mode != 0700)
        return QStringLiteral("ses droits sont %1 au lieu de 0700").arg(mode, 4, 8, QLatin1Char('0'));
    // The sticky bit keeps others from removing or renaming files, not from adding new ones.
    if (access != Access::Private && (mode & S_IWOTH) != 0)
        return QStringLiteral("d'autres utilisateurs peuvent y écrire");
    return QString();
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

QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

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

QString programFolderRefusal(const QString& folder)
{
    const QString why = problem(folder, Access::Installed);
    return why.isEmpty() ? QString()
                         : QStringLiteral("Le programme ne peut pas démarrer depuis le dossier « %1 » : %2.")
                               .arg(QDir::toNativeSeparators(folder), why);
}

void prepareEngineRoot(const QString& root)
{
    if (const QString why = problem(root, Access::Installed); !why.isEmpty())
        throw refused(root, why);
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
