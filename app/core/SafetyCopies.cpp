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

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <pwd.h>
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
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
    bool m_busy = false;
    QString m_failure;
};

// What a file that may take the place of the database was found to be, read before it is offered.
struct Checked {
    bool usable = false;
    QString state; // what it holds when usable ("version 2.0.6, 1 film."), else why it cannot be put in place
    struct stat seen {};
};

QString ownerName(uid_t uid)
{
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QStringLiteral("numéro ") + QString::number(uid);
}

// Reads `path` as the restore reads its own file (its database triggers off, off the UI thread). With `onACopy`,
// on a copy of its own made in a folder of ours beside `database`, so that the file itself keeps its bytes.
Checked checkFile(const QString& path, const QString& database, bool onACopy)
{
    Checked checked;
    const files::FileDescriptor file(::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        checked.state = errno == ELOOP ? QStringLiteral("c'est un lien symbolique") : lastError();
        return checked;
    }
    checked.state = placingProblem(file.get(), checked.seen);
    if (!checked.state.isEmpty())
        return checked;
    std::optional<files::BuildFolder> folder;
    QString read = path;
    if (onACopy) {
        folder.emplace(QFileInfo(database).absolutePath());
        if (folder->path().isEmpty()) {
            checked.state = QStringLiteral("il n'a pas pu être lu : ") + lastError();
            return checked;
        }
        read = folder->path() + QLatin1Char('/') + QFileInfo(path).fileName();
        files::FileDescriptor copy(
            ::open(native(read).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (copy.get() < 0) {
            checked.state = QStringLiteral("il n'a pas pu être lu : ") + lastError();
            return checked;
        }
        // A big collection takes a while to copy: off the UI thread, so that the program still ends on a signal.
        std::atomic<bool> stop{false};
        bool copied = false;
        int error = 0;
        waitOffUiThread(
            QString::fromUtf8("Lecture de la base ") + path + QStringLiteral("..."),
            [&] {
                copied = files::copyContents(file.get(), copy.get(), false, &stop) && copy.close();
                error = errno;
            },
            [&] { stop = true; });
        if (!copied) {
            checked.state = error == ECANCELED
                                ? ProbeCancelledText
                                : QStringLiteral("il n'a pas pu être lu : ") + files::systemErrorText(error);
            return checked;
        }
    }
    try {
        const schema::DatabaseProbe probe = probeDatabaseWaiting(read, path);
        checked.state =
            QStringLiteral("version ") + probe.version + QStringLiteral(", ") + filmCountText(probe.films) + u'.';
        checked.usable = true;
        // Read in place, the file is what the reading left.
        if (!onACopy && ::fstat(file.get(), &checked.seen) != 0)
            checked.usable = false;
    } catch (const fb::Error& e) {
        // The engine names the file it read: the user knows it by its own name.
        checked.state = QString(e.message().trimmed()).replace(read, path);
    }
    return checked;
}

QString question(const SafetyCopy& copy, const Checked& checked, const QString& database, const QString& aside)
{
    const bool setAside = copy.kind == SafetyCopy::Kind::SetAside;
    QString text = (setAside ? QStringLiteral("Une base mise de côté quand un autre fichier a pris sa place est "
                                              "restée à côté de la base :\r\n")
                             : QStringLiteral("Une copie de sécurité de la base a été laissée à côté d'elle :\r\n")) +
                   copy.path + QStringLiteral("\r\n(") + fileDescription(copy.path) + QStringLiteral(")\r\n\r\n");
    if (copy.kind == SafetyCopy::Kind::BeforeScript)
        text += QStringLiteral("C'est la base telle qu'elle était avant un script de mise à jour qui ne s'est pas "
                               "terminé (le programme a été arrêté pendant le script) : la base peut n'avoir reçu "
                               "qu'une partie du script.\r\n\r\n");
    else if (setAside)
        text += QStringLiteral("C'est la base telle qu'elle était quand une copie ou une base restaurée a été mise à "
                               "sa place.\r\n\r\n");
    else
        text += QStringLiteral("C'est la base telle qu'elle était avant une restauration qui ne s'est pas terminée "
                               "(le programme a été arrêté pendant la restauration).\r\n\r\n");
    const QString what = setAside ? QStringLiteral("ce fichier") : QStringLiteral("la copie");
    if (!checked.usable) {
        text += (setAside ? QStringLiteral("Le fichier ne peut pas être remis en place : ")
                          : QStringLiteral("La copie ne peut pas être remise en place : ")) +
                checked.state + (checked.state.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".")) +
                QStringLiteral("\r\n\r\n");
    } else {
        text += (setAside ? QStringLiteral("Le fichier est complet : ") : QStringLiteral("La copie est complète : ")) +
                checked.state + QStringLiteral("\r\n\r\n");
        if (aside.isEmpty()) {
            text += QStringLiteral("La base ") + database + QStringLiteral(" n'existe plus : ") + what +
                    QStringLiteral(" peut reprendre sa place.\r\n\r\n");
        } else {
            text += QStringLiteral("La base actuelle :\r\n") + database + QStringLiteral("\r\n(") +
                    fileDescription(database) + QStringLiteral(")\r\n\r\nSi ") + what +
                    (setAside ? QStringLiteral(" est remis") : QStringLiteral(" est remise")) +
                    QStringLiteral(" en place, la base actuelle est gardée sous le nom :\r\n") + aside +
                    QStringLiteral("\r\n\r\n");
        }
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

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Gives the file open at `fd` (`seen`, at the name `file`) the free name `database`: the very file that was read
// takes the name, even if another has been put at `file` meanwhile. The failure, or an empty text.
QString giveName(int fd, const struct stat& seen, const QString& file, const QString& database)
{
    const QByteArray opened = "/proc/self/fd/" + QByteArray::number(fd);
    if (::linkat(AT_FDCWD, opened.constData(), AT_FDCWD, native(database).constData(), AT_SYMLINK_FOLLOW) == 0) {
        if (const std::optional<struct stat> left = statOf(file); left && sameFile(*left, seen))
            ::unlink(native(file).constData());
        return QString();
    }
    if (errno == EEXIST)
        return database + QStringLiteral(" : ") + lastError();
    // No link from the open file here (no /proc, a file system without links): renamed, then looked at.
    if (!files::moveNoReplace(file, database))
        return database + QStringLiteral(" : ") + lastError();
    if (const std::optional<struct stat> placed = statOf(database); placed && sameFile(*placed, seen))
        return QString();
    files::moveNoReplace(database, file);
    return file + QStringLiteral(" : le fichier a été remplacé par un autre pendant sa mise en place");
}

// Puts `file`, still the file `seen` when it was read, in the place of `database` with `mode`, the current file
// (if any) going to `aside`. The failure, or an empty text.
QString putBack(const QString& file, const struct stat& seen, mode_t mode, const QString& database,
                const QString& aside)
{
    const FileLock copyLock(file);
    if (!copyLock.failure().isEmpty())
        return file + QStringLiteral(" : ") + copyLock.failure();
    struct stat now;
    if (!placingProblem(copyLock.fd(), now).isEmpty() || !sameFile(now, seen) || now.st_size != seen.st_size ||
        now.st_mtim.tv_sec != seen.st_mtim.tv_sec || now.st_mtim.tv_nsec != seen.st_mtim.tv_nsec)
        return file + QStringLiteral(" : le fichier a changé depuis qu'il a été lu");
    if ((now.st_mode & 07777) != mode && ::fchmod(copyLock.fd(), mode) != 0)
        return file + QStringLiteral(" : ") + lastError();
    std::optional<FileLock> databaseLock;
    if (!aside.isEmpty()) {
        databaseLock.emplace(database);
        if (!databaseLock->failure().isEmpty())
            return database + QStringLiteral(" : ") + databaseLock->failure();
        if (!files::moveNoReplace(database, aside))
            return aside + QStringLiteral(" : ") + lastError();
    }
    const QString failure = giveName(copyLock.fd(), now, file, database);
    if (!failure.isEmpty()) {
        if (!aside.isEmpty())
            files::moveNoReplace(aside, database);
        return failure;
    }
    files::syncFolderOf(database);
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
void putInPlaceAndTell(const QString& file, const Checked& checked, const QString& database, const QString& aside,
                       const QString& failed, const QString& done)
{
    // The file it replaces gives its mode; a collection the program makes is the user's alone.
    const std::optional<struct stat> current = statOf(database);
    const mode_t mode = current && S_ISREG(current->st_mode) ? current->st_mode & 0777 : 0600;
    const QString failure = putBack(file, checked.seen, mode, database, aside);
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

// The regular files a folder of ours holds, and their bytes.
struct FolderContents {
    QStringList files;
    qint64 bytes = 0;
};
FolderContents contentsOf(const QString& folder)
{
    FolderContents contents;
    for (const QString& path : filesMatching(folder, {QStringLiteral("*")})) {
        contents.files << path;
        if (const std::optional<struct stat> st = statOf(path))
            contents.bytes += st->st_size;
    }
    return contents;
}

// A folder of ours a copy or a new database was being built in: what it holds never took its name. Deleted, with
// what it holds, after a yes; left alone while another program writes in it.
void offerBuildFolder(const QString& folder)
{
    const FolderContents contents = contentsOf(folder);
    for (const QString& file : contents.files)
        if (heldByAnother(file))
            return;
    const QLocale french(QLocale::French, QLocale::France);
    const qsizetype count = contents.files.size();
    const int choice = platform::prompter().choose(
        platform::AppTitle,
        QStringLiteral("Une copie ou une création de base qui ne s'est pas terminée a laissé ce dossier à côté de "
                       "la base :\r\n") +
            folder + QStringLiteral("\r\n(") + french.toString(count) +
            (count > 1 ? QStringLiteral(" fichiers, ") : QStringLiteral(" fichier, ")) +
            french.toString(contents.bytes) +
            QStringLiteral(" octets)\r\n\r\nCe qu'il contient peut être incomplet et n'a pas pris sa place : rien "
                           "n'en est remis en place.\r\n\r\nSi vous gardez le dossier, rien n'est changé et la "
                           "question sera posée de nouveau au prochain démarrage."),
        {QStringLiteral("Garder le dossier"), QStringLiteral("Supprimer le dossier")});
    if (choice != 1 || !platform::prompter().confirmDeletion(QStringLiteral("Confirmation"),
                                                             QStringLiteral("Supprimer définitivement le dossier\r\n") +
                                                                 folder + QStringLiteral("\r\net ce qu'il contient ?")))
        return;
    if (!QDir(folder).removeRecursively())
        platform::prompter().error(platform::AppTitle, QStringLiteral("Impossible de supprimer ") + folder +
                                                           QStringLiteral(" : ") + lastError());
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

QString placingProblem(int fd, struct stat& seen)
{
    if (::fstat(fd, &seen) != 0)
        return lastError();
    if (!S_ISREG(seen.st_mode))
        return QStringLiteral("ce n'est pas un fichier ordinaire");
    if (seen.st_uid != ::geteuid() && seen.st_uid != 0)
        return QStringLiteral("le fichier appartient à un autre utilisateur (") + ownerName(seen.st_uid) +
               QStringLiteral(") : il pourrait le modifier après sa mise en place");
    if (seen.st_mode & S_IWOTH)
        return QStringLiteral("tous les utilisateurs de l'ordinateur peuvent modifier ce fichier");
    return QString();
}

QString placingProblem(const QString& path)
{
    const files::FileDescriptor file(::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0)
        return errno == ELOOP ? QStringLiteral("c'est un lien symbolique") : lastError();
    struct stat seen;
    return placingProblem(file.get(), seen);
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
    for (const QString& path : filesMatching(folder, {name + QStringLiteral(".remplacée-*")}))
        copies.push_back({SafetyCopy::Kind::SetAside, path});
    for (const QString& build : privateFoldersIn(folder, QStringLiteral("build")))
        copies.push_back({SafetyCopy::Kind::UnfinishedBuild, build});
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
        if (copy.kind == SafetyCopy::Kind::UnfinishedBuild) {
            offerBuildFolder(copy.path);
            continue;
        }
        const QString aside = hasDatabase ? setAsideName(database) : QString();
        // A restored database is the restore's own file: it is read in place.
        const Checked checked = checkFile(copy.path, database, copy.kind != SafetyCopy::Kind::RestoredDatabase);
        if (copy.kind == SafetyCopy::Kind::RestoredDatabase) {
            QStringList buttons{QStringLiteral("Garder le fichier")};
            if (checked.usable)
                buttons << QStringLiteral("Mettre la base restaurée en place");
            buttons << QStringLiteral("Supprimer le fichier");
            const int choice = platform::prompter().choose(
                platform::AppTitle, restoredQuestion(copy, checked.state, checked.usable, database, aside), buttons);
            if (checked.usable && choice == 1)
                putInPlaceAndTell(copy.path, checked, database, aside,
                                  QStringLiteral("La base restaurée n'a pas pu être mise en place"),
                                  QStringLiteral("La base restaurée a pris la place de la base"));
            else if (choice == buttons.size() - 1)
                deleteLeftoverAfterYes(copy.path, QStringLiteral("le fichier"));
            continue;
        }
        const bool setAside = copy.kind == SafetyCopy::Kind::SetAside;
        QStringList buttons{QStringLiteral("Garder les deux fichiers")};
        if (checked.usable)
            buttons << (setAside ? QStringLiteral("Remettre ce fichier en place")
                                 : QStringLiteral("Remettre la copie en place"));
        buttons << (setAside ? QStringLiteral("Supprimer le fichier") : QStringLiteral("Supprimer la copie"));
        const int choice =
            platform::prompter().choose(platform::AppTitle, question(copy, checked, database, aside), buttons);
        if (checked.usable && choice == 1)
            putInPlaceAndTell(copy.path, checked, database, aside,
                              setAside ? QStringLiteral("Le fichier n'a pas pu être remis en place")
                                       : QStringLiteral("La copie n'a pas pu être remise en place"),
                              setAside ? QStringLiteral("Le fichier a repris la place de la base")
                                       : QStringLiteral("La copie a repris la place de la base"));
        else if (choice > 0 && choice == buttons.size() - 1)
            deleteLeftoverAfterYes(copy.path, setAside ? QStringLiteral("le fichier") : QStringLiteral("la copie"));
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
