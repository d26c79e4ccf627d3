#include "app/core/SafetyCopies.h"

#include "app/core/OffUiThread.h"
#include "app/core/SharedValues.h"
#include "common/fb/Error.h"
#include "common/schema/Schema.h"
#include "common/text/FileOps.h"
#include "platform/Prompter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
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
    return files::systemErrorText(errno);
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

// A folder of ours that the file at `path` was the last thing in goes with it.
void dropEmptiedFolder(const QString& path)
{
    const QFileInfo info(path);
    if (info.dir().dirName().startsWith(QStringLiteral(".kadrelio-")))
        ::rmdir(native(info.absolutePath()).constData());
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

QString question(const SafetyCopy& copy, const QString& database, const QString& aside)
{
    QString text = QStringLiteral("Une copie de sécurité de la base a été laissée à côté d'elle :\r\n") + copy.path +
                   QStringLiteral("\r\n(") + fileDescription(copy.path) + QStringLiteral(")\r\n\r\n");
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
            QStringLiteral("La base actuelle :\r\n") + database + QStringLiteral("\r\n(") + fileDescription(database) +
            QStringLiteral(")\r\n\r\nSi la copie est remise en place, la base actuelle est gardée sous le nom :\r\n") +
            aside + QStringLiteral("\r\n\r\n");
    }
    text += QStringLiteral("Si vous gardez les deux fichiers, rien n'est changé et la question sera posée de nouveau "
                           "au prochain démarrage.");
    return text;
}

// The question on a restored database: `state` tells what it holds when `whole`, else why it cannot be put in place.
QString restoredQuestion(const SafetyCopy& file, const QString& state, bool whole, const QString& database,
                         const QString& aside)
{
    QString text = QStringLiteral("Une restauration qui ne s'est pas terminée a laissé la base restaurée à côté de "
                                  "la base :\r\n") +
                   file.path + QStringLiteral("\r\n(") + fileDescription(file.path) + QStringLiteral(")\r\n\r\n");
    if (!whole) {
        text += QStringLiteral("Elle ne peut pas être mise en place : ") + state + QStringLiteral("\r\n\r\n");
    } else {
        text += QStringLiteral("Elle est complète : ") + state + QStringLiteral("\r\n\r\n");
        if (aside.isEmpty())
            text += QStringLiteral("La base ") + database +
                    QStringLiteral(" n'existe plus : la base restaurée peut prendre sa place.\r\n\r\n");
        else
            text += QStringLiteral("La base actuelle :\r\n") + database + QStringLiteral("\r\n(") +
                    fileDescription(database) +
                    QStringLiteral(")\r\n\r\nSi la base restaurée est mise en place, la base actuelle est gardée "
                                   "sous le nom :\r\n") +
                    aside + QStringLiteral("\r\n\r\n");
    }
    text += QStringLiteral("Si vous gardez le fichier, rien n'est changé et la question sera posée de nouveau au "
                           "prochain démarrage.");
    return text;
}

QString leftoverQuestion(const SafetyCopy& file)
{
    QString text = file.kind == SafetyCopy::Kind::UnfinishedImport
                       ? QStringLiteral("Une importation de fiches qui ne s'est pas terminée a laissé ce fichier :\r\n")
                       : QStringLiteral("Une sauvegarde qui ne s'est pas terminée a laissé ce fichier :\r\n");
    text += file.path + QStringLiteral("\r\n(") + fileDescription(file.path) + QStringLiteral(")\r\n\r\n");
    text += file.kind == SafetyCopy::Kind::UnfinishedImport
                ? QStringLiteral("C'est un fichier d'échange à moitié restauré ; le fichier d'échange lui-même n'a pas "
                                 "changé et peut être importé de nouveau.\r\n\r\n")
                : QStringLiteral("C'est une sauvegarde incomplète : elle ne peut pas être restaurée.\r\n\r\n");
    text += QStringLiteral("Si vous gardez le fichier, rien n'est changé et la question sera posée de nouveau au "
                           "prochain démarrage.");
    return text;
}

// Puts `file` in the place of `database`, the current file (if any) going to `aside`. The failure, or an empty text.
QString putBack(const QString& file, const QString& database, const QString& aside)
{
    const FileLock copyLock(file);
    if (!copyLock.failure().isEmpty())
        return file + QStringLiteral(" : ") + copyLock.failure();
    std::optional<FileLock> databaseLock;
    if (!aside.isEmpty()) {
        databaseLock.emplace(database);
        if (!databaseLock->failure().isEmpty())
            return database + QStringLiteral(" : ") + databaseLock->failure();
        if (!files::moveNoReplace(database, aside))
            return aside + QStringLiteral(" : ") + lastError();
    }
    if (!files::moveNoReplace(file, database)) {
        const QString failure = database + QStringLiteral(" : ") + lastError();
        if (!aside.isEmpty())
            files::moveNoReplace(aside, database);
        return failure;
    }
    dropEmptiedFolder(file);
    return QString();
}

// Deletes a leftover after a yes; `what` names it in the question ("la copie", "le fichier").
void deleteLeftoverAfterYes(const QString& path, const QString& what)
{
    if (deleteAfterYes(path, QStringLiteral("Supprimer définitivement ") + what + QStringLiteral("\r\n") + path +
                                 QStringLiteral(" ?")))
        dropEmptiedFolder(path);
}

// Puts `file` in place of `database` and tells how it went: `failed` and `done` open the two messages.
void putInPlaceAndTell(const QString& file, const QString& database, const QString& aside, const QString& failed,
                       const QString& done)
{
    const QString failure = putBack(file, database, aside);
    if (!failure.isEmpty()) {
        platform::prompter().error(platform::AppTitle, failed + QStringLiteral(" :\r\n") + failure +
                                                           QStringLiteral("\r\nLes fichiers sont restés tels qu'ils "
                                                                          "étaient."));
        return;
    }
    platform::prompter().information(
        platform::AppTitle,
        done + QStringLiteral(" :\r\n") + database +
            (aside.isEmpty() ? QString() : QStringLiteral("\r\nL'ancienne base est gardée sous le nom :\r\n") + aside));
}

// The regular files of `folder` whose names match `patterns`, by name.
QStringList filesMatching(const QString& folder, const QStringList& patterns)
{
    QStringList found;
    for (const QString& name :
         QDir(folder).entryList(patterns, QDir::Files | QDir::System | QDir::Hidden, QDir::Name)) {
        const QString path = QDir(folder).filePath(name);
        if (isRegularFile(path))
            found << path;
    }
    return found;
}

// The folders of ours that runs of `purpose` made in `folder`: real folders of this user, links and others' left out.
QStringList privateFoldersIn(const QString& folder, const QString& purpose)
{
    QStringList found;
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList({files::privateFolderStem(purpose) + QLatin1Char('*')},
                       QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString path = dir.filePath(name);
        const std::optional<struct stat> st = statOf(path);
        if (st && S_ISDIR(st->st_mode) && st->st_uid == ::geteuid())
            found << path;
    }
    return found;
}

// The regular files named `patterns` in `folder` and in its folders of ours of `purpose`.
QStringList leftFiles(const QString& folder, const QString& purpose, const QStringList& patterns)
{
    QStringList found = filesMatching(folder, patterns);
    for (const QString& own : privateFoldersIn(folder, purpose))
        found << filesMatching(own, patterns);
    return found;
}

} // namespace

QString freeDatedName(const QString& stem)
{
    const QString base =
        stem + QLatin1Char('-') + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = base;
    for (int n = 2; statOf(name); ++n)
        name = base + QLatin1Char('-') + QString::number(n);
    return name;
}

QString freeCopyName(const QString& database, const QString& suffix)
{
    const QString plain = database + suffix;
    return statOf(plain) ? freeDatedName(plain) : plain;
}

QString setAsideName(const QString& database)
{
    return freeDatedName(database + QStringLiteral(".remplacée"));
}

QString filmCountText(qint64 films)
{
    return QLocale(QLocale::French, QLocale::France).toString(films) +
           (films > 1 ? QStringLiteral(" films") : QStringLiteral(" film"));
}

bool heldByAnother(const QString& path)
{
    return FileLock(path).busy();
}

QString fileDescription(const QString& path)
{
    const QFileInfo info(path);
    const QLocale french(QLocale::French, QLocale::France);
    return QStringLiteral("modifiée le %1 à %2, %3 octets")
        .arg(info.lastModified().toString(QStringLiteral("dd/MM/yyyy")),
             info.lastModified().toString(QStringLiteral("HH:mm")), french.toString(info.size()));
}

bool deleteAfterYes(const QString& path, const QString& question)
{
    if (!platform::prompter().confirmDeletion(QStringLiteral("Confirmation"), question))
        return false;
    if (::unlink(native(path).constData()) != 0) {
        platform::prompter().error(platform::AppTitle, QStringLiteral("Impossible de supprimer ") + path +
                                                           QStringLiteral(" : ") + lastError());
        return false;
    }
    return true;
}

std::vector<SafetyCopy> safetyCopiesOf(const QString& database)
{
    std::vector<SafetyCopy> copies;
    if (database.isEmpty())
        return copies;
    const QFileInfo info(database);
    const QString folder = info.path();
    const QString name = info.fileName();
    const struct {
        SafetyCopy::Kind kind;
        const QString& suffix;
    } kinds[] = {{SafetyCopy::Kind::BeforeScript, BeforeScriptSuffix},
                 {SafetyCopy::Kind::BeforeRestore, BeforeRestoreSuffix}};
    for (const auto& k : kinds) {
        // The plain name first, then the dated ones a later run took while it was there.
        if (const QString plain = database + k.suffix; isRegularFile(plain))
            copies.push_back({k.kind, plain});
        for (const QString& path : filesMatching(folder, {name + k.suffix + QStringLiteral("-*")}))
            copies.push_back({k.kind, path});
    }
    for (const QString& restored : leftFiles(folder, RestoreFolderPurpose, {RestoreDatabaseFile}))
        copies.push_back({SafetyCopy::Kind::RestoredDatabase, restored});
    return copies;
}

std::vector<SafetyCopy> leftoversIn(const QString& programFolder)
{
    std::vector<SafetyCopy> found;
    for (const QString& import : leftFiles(programFolder, ImportFolderPurpose, {ImportRestoreFile}))
        found.push_back({SafetyCopy::Kind::UnfinishedImport, import});
    for (const QString& sub : {QStringLiteral("Sauvegardes"), QStringLiteral("Fiches")})
        for (const QString& path :
             leftFiles(QDir(programFolder).filePath(sub), BackupFolderPurpose, {QLatin1Char('*') + PartialSuffix}))
            found.push_back({SafetyCopy::Kind::UnfinishedBackup, path});
    return found;
}

void offerSafetyCopies(const QString& database)
{
    for (const SafetyCopy& copy : safetyCopiesOf(database)) {
        const bool hasDatabase = statOf(database).has_value();
        // A database another program has open may be in the middle of the very run that keeps the copy.
        if ((hasDatabase && heldByAnother(database)) || heldByAnother(copy.path))
            continue;
        const QString aside = hasDatabase ? setAsideName(database) : QString();
        if (copy.kind == SafetyCopy::Kind::RestoredDatabase) {
            QString state;
            bool whole = true;
            try {
                const schema::DatabaseProbe probe = probeDatabaseWaiting(copy.path);
                state = QStringLiteral("version ") + probe.version + QStringLiteral(", ") + filmCountText(probe.films) +
                        QLatin1Char('.');
            } catch (const fb::Error& e) {
                whole = false;
                state = e.message().trimmed();
            }
            QStringList buttons{QStringLiteral("Garder le fichier")};
            if (whole)
                buttons << QStringLiteral("Mettre la base restaurée en place");
            buttons << QStringLiteral("Supprimer le fichier");
            const int choice = platform::prompter().choose(
                platform::AppTitle, restoredQuestion(copy, state, whole, database, aside), buttons);
            if (whole && choice == 1)
                putInPlaceAndTell(copy.path, database, aside,
                                  QStringLiteral("La base restaurée n'a pas pu être mise en place"),
                                  QStringLiteral("La base restaurée a pris la place de la base"));
            else if (choice == buttons.size() - 1)
                deleteLeftoverAfterYes(copy.path, QStringLiteral("le fichier"));
            continue;
        }
        const int choice = platform::prompter().choose(platform::AppTitle, question(copy, database, aside),
                                                       {QStringLiteral("Garder les deux fichiers"),
                                                        QStringLiteral("Remettre la copie en place"),
                                                        QStringLiteral("Supprimer la copie")});
        if (choice == 1)
            putInPlaceAndTell(copy.path, database, aside, QStringLiteral("La copie n'a pas pu être remise en place"),
                              QStringLiteral("La copie a repris la place de la base"));
        else if (choice == 2)
            deleteLeftoverAfterYes(copy.path, QStringLiteral("la copie"));
    }
}

void offerLeftovers(const QString& programFolder)
{
    for (const SafetyCopy& file : leftoversIn(programFolder)) {
        if (heldByAnother(file.path))
            continue;
        const int choice =
            platform::prompter().choose(platform::AppTitle, leftoverQuestion(file),
                                        {QStringLiteral("Garder le fichier"), QStringLiteral("Supprimer le fichier")});
        if (choice == 1)
            deleteLeftoverAfterYes(file.path, QStringLiteral("le fichier"));
    }
}
