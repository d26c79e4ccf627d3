#include "app/core/SafetyCopies.h"

#include "common/text/FileOps.h"
#include "platform/Prompter.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// What is at `path`, the name itself (a link is not followed); nullopt when nothing has that name.
std::optional<struct stat> statOf(const QString& path)
{
    struct stat st;
    if (::lstat(native(path).constData(), &st) != 0)
        return std::nullopt;
    return st;
}

bool isRegularFile(const QString& path)
{
    const std::optional<struct stat> st = statOf(path);
    return st && S_ISREG(st->st_mode);
}

// A regular file held under the exclusive lock that the engine takes on a database it has open: a file an engine
// has open cannot be taken, and no engine opens it while it is held.
class FileLock {
public:
    explicit FileLock(const QString& path)
    {
        m_fd = ::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat st;
        if (m_fd >= 0 && (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(m_fd);
            m_fd = -1;
            m_failure = QStringLiteral("ce n'est pas un fichier ordinaire");
            return;
        }
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            m_busy = errno == EWOULDBLOCK;
            m_failure = m_busy ? QStringLiteral("il est ouvert par un autre programme") : lastError();
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        if (m_fd < 0)
            m_failure = errno == ELOOP ? QStringLiteral("c'est un lien symbolique") : lastError();
    }
    ~FileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    // Empty when the lock is held.
    const QString& failure() const { return m_failure; }
    // An engine (or another holder) has the file open.
    bool busy() const { return m_busy; }

private:
    int m_fd = -1;
    bool m_busy = false;
    QString m_failure;
};

// A name beside `database` that nothing has yet, for the file a copy put back replaces.
QString asideName(const QString& database)
{
    const QString base = database + QStringLiteral(".remplacée-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = base;
    for (int n = 2; statOf(name); ++n)
        name = base + QLatin1Char('-') + QString::number(n);
    return name;
}

QString described(const QString& path)
{
    const QFileInfo info(path);
    const QLocale french(QLocale::French, QLocale::France);
    return QStringLiteral("modifiée le %1 à %2, %3 octets")
        .arg(info.lastModified().toString(QStringLiteral("dd/MM/yyyy")),
             info.lastModified().toString(QStringLiteral("HH:mm")), french.toString(info.size()));
}

QString question(const SafetyCopy& copy, const QString& database, const QString& aside)
{
    QString text = QStringLiteral("Une copie de sécurité de la base a été laissée à côté d'elle :\r\n") + copy.path +
                   QStringLiteral("\r\n(") + described(copy.path) + QStringLiteral(")\r\n\r\n");
    if (copy.kind == SafetyCopy::Kind::BeforeScript)
        text += QStringLiteral("C'est la base telle qu'elle était avant un script de mise à jour qui ne s'est pas "
                               "terminé (le programme a été arrêté pendant le script) : la base peut n'avoir reçu "
                               "qu'une partie du script.\r\n\r\n");
    else
        text += QStringLiteral("C'est la base telle qu'elle était avant une restauration qui ne s'est pas terminée "
                               "(le programme a été arrêté pendant la restauration).\r\n\r\n");
    if (aside.isEmpty()) {
        text += QStringLiteral("La base ") + database +
                QStringLiteral(" n'existe plus : la copie peut reprendre sa place.\r\n\r\n");
    } else {
        text +=
            QStringLiteral("La base actuelle :\r\n") + database + QStringLiteral("\r\n(") + described(database) +
            QStringLiteral(")\r\n\r\nSi la copie est remise en place, la base actuelle est gardée sous le nom :\r\n") +
            aside + QStringLiteral("\r\n\r\n");
    }
    text += QStringLiteral("Si vous gardez les deux fichiers, rien n'est changé et la question sera posée de nouveau "
                           "au prochain démarrage.");
    return text;
}

// Puts `copy` in the place of `database`, the current file (if any) going to `aside`. The failure, or an empty text.
QString putBack(const SafetyCopy& copy, const QString& database, const QString& aside)
{
    const FileLock copyLock(copy.path);
    if (!copyLock.failure().isEmpty())
        return copy.path + QStringLiteral(" : ") + copyLock.failure();
    std::optional<FileLock> databaseLock;
    if (!aside.isEmpty()) {
        databaseLock.emplace(database);
        if (!databaseLock->failure().isEmpty())
            return database + QStringLiteral(" : ") + databaseLock->failure();
        if (!files::moveNoReplace(database, aside))
            return aside + QStringLiteral(" : ") + lastError();
    }
    if (!files::moveNoReplace(copy.path, database)) {
        const QString failure = database + QStringLiteral(" : ") + lastError();
        if (!aside.isEmpty())
            files::moveNoReplace(aside, database);
        return failure;
    }
    return QString();
}

} // namespace

std::vector<SafetyCopy> safetyCopiesOf(const QString& database)
{
    std::vector<SafetyCopy> copies;
    if (database.isEmpty())
        return copies;
    const struct {
        SafetyCopy::Kind kind;
        const QString& suffix;
    } kinds[] = {{SafetyCopy::Kind::BeforeScript, BeforeScriptSuffix},
                 {SafetyCopy::Kind::BeforeRestore, BeforeRestoreSuffix}};
    for (const auto& k : kinds) {
        const QString path = database + k.suffix;
        if (isRegularFile(path))
            copies.push_back({k.kind, path});
    }
    return copies;
}

void offerSafetyCopies(const QString& database)
{
    for (const SafetyCopy& copy : safetyCopiesOf(database)) {
        const bool hasDatabase = statOf(database).has_value();
        // A database another program has open may be in the middle of the very run that keeps the copy.
        if (hasDatabase && FileLock(database).busy())
            continue;
        const QString aside = hasDatabase ? asideName(database) : QString();
        const QString keepBoth = QStringLiteral("Garder les deux fichiers");
        const int choice = platform::prompter().choose(
            platform::AppTitle, question(copy, database, aside),
            {keepBoth, QStringLiteral("Remettre la copie en place"), QStringLiteral("Supprimer la copie")});
        if (choice == 1) {
            const QString failure = putBack(copy, database, aside);
            if (!failure.isEmpty()) {
                platform::prompter().error(platform::AppTitle,
                                           QStringLiteral("La copie n'a pas pu être remise en place :\r\n") + failure +
                                               QStringLiteral("\r\nLes fichiers sont restés tels qu'ils étaient."));
                continue;
            }
            platform::prompter().information(
                platform::AppTitle,
                QStringLiteral("La copie a repris la place de la base :\r\n") + database +
                    (aside.isEmpty() ? QString()
                                     : QStringLiteral("\r\nL'ancienne base est gardée sous le nom :\r\n") + aside));
        } else if (choice == 2) {
            if (!platform::prompter().confirmDeletion(QStringLiteral("Confirmation"),
                                                      QStringLiteral("Supprimer définitivement la copie\r\n") +
                                                          copy.path + QStringLiteral(" ?")))
                continue;
            if (::unlink(native(copy.path).constData()) != 0)
                platform::prompter().error(platform::AppTitle, QStringLiteral("Impossible de supprimer ") + copy.path +
                                                                   QStringLiteral(" : ") + lastError());
        }
    }
}
