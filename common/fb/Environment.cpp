#include "common/fb/Environment.h"

#include "common/fb/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fb {

namespace {

enum class Access {
    Private, // the user's alone: mode 0700
    Holding, // holds a private folder: the user's, and others may not write in it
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
    if (st.st_uid != ::geteuid())
        return QStringLiteral("il appartient à un autre utilisateur");
    const mode_t mode = st.st_mode & 07777;
    if (access == Access::Private && mode != 0700)
        return QStringLiteral("ses droits sont %1 au lieu de 0700").arg(mode, 4, 8, QLatin1Char('0'));
    if (access == Access::Holding && (mode & S_IWOTH) != 0)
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

} // namespace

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
    const QString root = QDir(programDir).absoluteFilePath(QStringLiteral("firebird"));
    if (QFileInfo::exists(root + QStringLiteral("/firebird.conf")))
        ::setenv("FIREBIRD", QFile::encodeName(root).constData(), 1);
    ::setenv("FIREBIRD_LOCK", QFile::encodeName(lockFolder).constData(), 1);
    // The client library converts file names from the process's character set: under the plain
    // C locale a name with "é" cannot be converted at all. File names here are UTF-8.
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

} // namespace fb
