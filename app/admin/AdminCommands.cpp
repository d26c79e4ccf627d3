/*
 * Carries out the administration menu's database commands: backup, restore, building an empty
 * database, switching to another database, running an update script, purging, and
 * save-then-power-off. Each command is a TAdminCommands slot wired up by registerAdminCommands,
 * and a RunGuard makes them take turns while the menu is disabled. The commands share one pattern:
 * close the main connection with disconnectMain, work through the engine's service or a separate
 * attachment while the verbose form logs, then reattach with reconnectTo, which reopens every
 * dataset through ReconnectDatabase. Files the engine writes on this computer get a temporary name
 * first and take their final name only once whole, with any old file kept aside until then.
 */
#include "app/admin/AdminCommands.h"

#include "app/admin/VerboseForm.h"
#include "app/core/DataKadr.h"
#include "app/core/MainForm.h"
#include "app/core/MemoryTable.h"
#include "app/core/OffUiThread.h"
#include "app/core/SafetyCopies.h"
#include "app/core/ScreenCursorGuard.h"
#include "app/core/SettingsFile.h"
#include "app/core/SharedValues.h"
#include "app/core/SplashForm.h"
#include "app/records/RecordForm.h"
#include "common/fb/Environment.h"
#include "common/fb/Error.h"
#include "common/fb/ScriptParser.h"
#include "common/fb/ScriptRunner.h"
#include "common/fb/Service.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "common/schema/Schema.h"
#include "common/text/Cp1252.h"
#include "common/text/FileOps.h"
#include "platform/Clock.h"
#include "platform/NoConsoleInput.h"
#include "platform/PowerOff.h"
#include "platform/Prompter.h"
#include "platform/SafeFile.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QMenu>
#include <QNetworkInterface>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString BackupFilter = QStringLiteral("Save Kadrelio (*.fkb)");
const QString BackupDialogTitle = QStringLiteral("Localisation fichier sauvegarde Kadrelio");
// A backup refused because others use the database.
const QString ConnectionsActive =
    QString::fromUtf8("Des connexions sont actives\r\n      sur votre base de données.\r\n"
                      "Par sécurité l'opération est annulée");
// Shown in two cases: when a chosen file lacks the header that startsAsBackup checks, and when the
// engine itself reports that the file is no backup.
const QString NotOurBackup = QString::fromUtf8("Ce fichier n'est pas une sauvegarde de Kadrelio : choisissez un "
                                               "fichier écrit par « Sauvegarde » (Administration).");

// What to do about a full disk, after the sentence that tells it.
const QString FreeSomeSpace = QString::fromUtf8(" Libérez de la place sur ce disque, puis recommencez.");

// Whether the file begins as the engine's backups do: the backup's attributes record, its format first.
bool startsAsBackup(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file simply counts as no backup: the result is false and no message
    // is shown.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(7);
    // rec_burp, att_backup_format, a 4-byte length, then the format number (little-endian).
    if (head.size() < 7 || head[0] != 0 || head[1] != 2 || head[2] != 4)
        return false;
    // Bytes 3 to 6 are read as a little-endian number. For example, 0A 00 00 00 gives 10, which
    // passes the 1 to 100 range check. A header shorter than 7 bytes has already been refused.
    const int format = quint8(head[3]) | quint8(head[4]) << 8 | quint8(head[5]) << 16 | quint8(head[6]) << 24;
    return format >= 1 && format <= 100;
}

// Scripts larger than this are no update scripts.
constexpr qint64 MaxScriptBytes = 64 * 1024 * 1024;

QString folderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

QString programSubfolder(const QString& name)
{
    // For example, "Sauvegardes" gives the program folder followed by /Sauvegardes. It serves as
    // the starting folder of the file dialogs.
    return kad::programFolder() + QLatin1Char('/') + name;
}

// A file the program itself can see: the embedded engine's, or a server's on this computer.
bool visibleHere(const QString& path)
{
    // An empty kad::ServerHost means the embedded engine, and then fileVisibleHere only checks
    // that the path's folder exists.
    return fileVisibleHere(kad::ServerHost, path);
}

// The host of a server address ("host", "host/port", "[v6]/port"), lower case, without a final dot.
QString hostName(const QString& server)
{
    QString host = server.trimmed();
    // In the bracketed IPv6 form the host is the text between [ and ], or everything after [ when
    // ] is missing; otherwise it is everything before the first slash. For example, "[::1]/3050"
    // gives "::1", and "Host./3050" gives "host" once lowered and its final dot dropped.
    if (host.startsWith(u'[')) {
        const qsizetype end = host.indexOf(u']');
        host = end < 0 ? host.mid(1) : host.mid(1, end - 1);
    } else if (const qsizetype slash = host.indexOf(u'/'); slash >= 0) {
        host.truncate(slash);
    }
    host = host.toLower();
    while (host.endsWith(u'.'))
        host.chop(1);
    return host;
}

bool isThisComputer(const QString& server)
{
    const QString host = hostName(server);
    // An empty host is not this computer here; fileVisibleHere deals with an empty host before it
    // ever calls this.
    if (host.isEmpty())
        return false;
    if (host == QLatin1String("localhost"))
        return true;
    // A literal address counts when it is loopback or belongs to one of this machine's network
    // interfaces. A name is compared with the local host name, alone or followed by the local
    // domain.
    if (const QHostAddress address(host); !address.isNull())
        return address.isLoopback() || QNetworkInterface::allAddresses().contains(address);
    const QString self = QHostInfo::localHostName().toLower();
    const QString domain = QHostInfo::localDomainName().toLower();
    return host == self || (!domain.isEmpty() && host == self + QLatin1Char('.') + domain);
}

QString errnoText()
{
    return files::systemErrorText(errno);
}

// A file left at the restore's own name by a restore that did not end: removed only after a yes, and never while
// another program has it open. False when the restore does not go on.
bool clearLeftRestore(const QString& fresh)
{
    // A symbolic link at the restore's name is refused, neither followed nor deleted. An absent
    // file needs nothing, and the restore may go on.
    switch (platform::pathKind(fresh)) {
    case platform::PathKind::Absent:
        return true;
    case platform::PathKind::Link:
        platform::prompter().error(platform::AppTitle, platform::linkRefusal(fresh));
        return false;
    case platform::PathKind::Present:
        break;
    }
    // A file still open in another program is neither deleted nor offered for deletion.
    if (heldByAnother(fresh)) {
        platform::prompter().error(platform::AppTitle,
                                   fresh + QStringLiteral(" est ouvert par un autre programme : la restauration "
                                                          "n'est pas lancée."));
        return false;
    }
    // The user sees the file's description before answering. The restore goes on only if
    // deleteAfterYes reports true.
    return deleteAfterYes(fresh,
                          QStringLiteral("Une restauration qui ne s'est pas terminée a laissé ce fichier :\r\n") +
                              fresh + QStringLiteral("\r\n(") + fileDescription(fresh) +
                              QStringLiteral(")\r\n\r\nIl peut contenir une base restaurée complète. Le supprimer "
                                             "pour faire cette restauration ?"));
}

// The last question of a restore: what the backup holds against what the live database holds.
QString replaceQuestion(const QString& backup, const schema::DatabaseProbe& restored, const QString& live,
                        bool liveExists)
{
    // The backup's film count and version come first. The live database's count follows, or the
    // engine's reason why it could not be read.
    QString text = QStringLiteral("La sauvegarde ") + QDir::toNativeSeparators(backup) + QStringLiteral(" contient ") +
                   filmCountText(restored.films) + QStringLiteral(" (base en version ") + restored.version +
                   QStringLiteral(").\r\n");
    try {
        // A missing live file goes through the same catch as an engine error, so the final
        // question still appears, saying the count could not be read.
        if (!liveExists)
            throw fb::Error(QStringLiteral("le fichier n'existe pas"));
        const schema::DatabaseProbe current = probeDatabaseWaiting(live);
        text += QStringLiteral("La base actuelle ") + live + QStringLiteral(" en contient ") +
                filmCountText(current.films) + QStringLiteral(".\r\n");
    } catch (const fb::Error& e) {
        text += QStringLiteral("Le nombre de films de la base actuelle ") + live +
                QStringLiteral(" n'a pas pu être lu :\r\n") + e.message().trimmed() + QStringLiteral("\r\n");
    }
    // Only the file name is compared, ignoring case, so a record-exchange file with this name is
    // flagged in whatever folder it lies.
    if (QFileInfo(backup).fileName().compare(QStringLiteral("ExtractKADREX21.FKB"), Qt::CaseInsensitive) == 0)
        text += QStringLiteral("\r\nCe fichier est un fichier d'échange de fiches (Exportation), pas une sauvegarde "
                               "de votre collection.\r\n");
    return text + QStringLiteral("\r\nRemplacer la base actuelle par celle de la sauvegarde ?");
}

// Gives the file the permission bits of the one it replaces; never a set-id bit.
// The files around one update script's run on a local database. The run starts from a clean file: the database
// as it is, or a clean copy that an earlier run stopped halfway left (after a yes), the current file being set
// aside then. The clean copy stays beside the database until the script has ended; a failed script puts back
// the file as it was before this run.
class ScriptRunFiles {
public:
    // Ready means the run may start. Cancelled means the user declined and there is nothing to
    // report. Failed means the caller shows the failure text filled in by prepare.
    enum class Start { Ready, Cancelled, Failed };
    explicit ScriptRunFiles(QString database) : m_database(std::move(database)) {}

    Start prepare(QString& failure)
    {
        struct stat st;
        // lstat is used rather than stat, so a symbolic link at the database's name fails S_ISREG
        // and is refused instead of followed. A missing file fails the same way.
        if (::lstat(QFile::encodeName(m_database).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
            failure = m_database + QStringLiteral(" n'est pas un fichier ordinaire");
            return Start::Failed;
        }
        // Only the permission bits are kept (mask 0777), so set-user-id, set-group-id and sticky
        // bits never pass to the file built from a copy.
        m_mode = st.st_mode & 0777;
        // The copy is not opened, so that it keeps its bytes: the file the run would start from is made from it
        // aside and read first (its database triggers off); it takes the database's name only after the yes.
        for (const SafetyCopy& copy : safetyCopiesOf(m_database)) {
            // Only copies left before a script, and not open elsewhere, are considered. The first
            // such copy decides the outcome, since every branch below either leaves the loop or
            // returns.
            if (copy.kind != SafetyCopy::Kind::BeforeScript || heldByAnother(copy.path))
                continue;
            const QString aside = setAsideName(m_database);
            QString problem = placingProblem(copy.path);
            std::optional<files::CopyAside> start;
            if (problem.isEmpty()) {
                // CopyAside copies the earlier copy to a new file beside the database, giving it
                // the database's mode. An empty path() means the copying failed, and error() then
                // holds the errno.
                start.emplace(copy.path, m_database, m_mode);
                if (start->path().isEmpty())
                    problem = QStringLiteral("elle n'a pas pu être copiée : ") + files::systemErrorText(start->error());
            }
            QString state;
            if (problem.isEmpty()) {
                try {
                    // The probe reads the fresh copy, not the earlier copy itself. Engine messages
                    // that name the fresh path are rewritten to name the earlier copy, the file
                    // the user knows.
                    const schema::DatabaseProbe probe = probeDatabaseWaiting(start->path(), copy.path);
                    state = QStringLiteral("version ") + probe.version + QStringLiteral(", ") +
                            filmCountText(probe.films) + u'.';
                } catch (const fb::Error& e) {
                    problem = QString(e.message().trimmed()).replace(start->path(), copy.path);
                }
            }
            QString text = QStringLiteral("Un script de mise à jour qui ne s'est pas terminé a laissé une copie de la "
                                          "base telle qu'elle était avant lui :\r\n") +
                           copy.path + QStringLiteral("\r\n(") + fileDescription(copy.path) +
                           QStringLiteral(")\r\n\r\n");
            QStringList buttons;
            if (problem.isEmpty()) {
                text +=
                    QStringLiteral("La copie est complète : ") + state +
                    QStringLiteral("\r\n\r\nLa base actuelle peut n'avoir reçu qu'une partie de ce script : il "
                                   "peut repartir de la copie. La base actuelle est alors gardée sous le nom :\r\n") +
                    aside + QStringLiteral("\r\n\r\nLa copie reste à sa place jusqu'à la fin du script.");
                buttons << QStringLiteral("Repartir de la copie");
            } else {
                text += QStringLiteral("Le script ne peut pas repartir de cette copie : ") + problem +
                        QStringLiteral("\r\n\r\nLa base actuelle peut n'avoir reçu qu'une partie de ce script.");
            }
            buttons << QStringLiteral("Exécuter sur la base actuelle") << QStringLiteral("Annuler");
            const int choice = platform::prompter().choose(platform::AppTitle, text, buttons);
            // The index of "Exécuter sur la base actuelle".
            const int onCurrent = problem.isEmpty() ? 1 : 0;
            // Running on the current database leaves the loop and falls through to making this
            // run's own clean copy below.
            if (choice == onCurrent)
                break;
            if (!problem.isEmpty() || choice != 0)
                return Start::Cancelled;
            // The current database is moved aside without replacing anything at that name. Only
            // then can the prepared copy take the database's name.
            if (!files::moveNoReplace(m_database, aside)) {
                failure = aside + QStringLiteral(" : ") + errnoText();
                return Start::Failed;
            }
            if (!start->place()) {
                failure = m_database + QStringLiteral(" : ") + errnoText();
                // If placing fails, the database is moved back from its set-aside name so that its
                // own name is not left empty.
                files::moveNoReplace(aside, m_database);
                return Start::Failed;
            }
            // m_copy names the earlier copy, which stays until the script ends. m_aside names the
            // database as it was before this run.
            m_copy = copy.path;
            m_aside = aside;
            return Start::Ready;
        }
        // A copy an earlier run left keeps its name: this run's takes a free one.
        m_copy = freeCopyName(m_database, BeforeScriptSuffix);
        // The copy gets a private mode like the database's, and an existing file at that name is
        // never overwritten. The caller has already detached everything before prepare runs.
        if (!files::copyNoReplace(m_database, m_copy, platform::privateModeLike(m_database))) {
            failure = m_copy + QStringLiteral(" : ") + errnoText();
            m_copy.clear();
            return Start::Failed;
        }
        return Start::Ready;
    }

    // The script failed: the file as it was before this run is back in its place. The failure, or empty.
    QString failed()
    {
        // When restarting from an earlier copy, the set-aside file is the one that was live before
        // this run; otherwise it is the clean copy taken at the start. rename puts it over the
        // database the script left half-updated.
        const QString before = m_aside.isEmpty() ? m_copy : m_aside;
        if (::rename(QFile::encodeName(before).constData(), QFile::encodeName(m_database).constData()) != 0)
            return before + QStringLiteral(" : ") + errnoText();
        return QString();
    }

    // The run starts from a copy an earlier run left, not from the database as it was.
    bool fromEarlierCopy() const { return !m_aside.isEmpty(); }

    // The script ended: the clean copy goes. What the user is told of the file set aside, or empty.
    QString succeeded()
    {
        // The clean copy is removed in both cases, whether it is this run's own copy or the
        // earlier copy the run restarted from. The set-aside file is kept and only reported.
        QFile::remove(m_copy);
        if (m_aside.isEmpty())
            return QString();
        return QStringLiteral("\r\nLa base telle qu'elle était avant ce script est gardée sous le nom :\r\n") + m_aside;
    }

private:
    QString m_database;
    QString m_copy;
    QString m_aside;
    // This is only a default for a fresh object; prepare overwrites it from the database before
    // any file is made.
    mode_t m_mode = 0600;
};

} // namespace

bool fileVisibleHere(const QString& host, const QString& path)
{
    // A remote server's paths are never treated as local, even if a folder of that name exists
    // here. Otherwise only the folder must be a directory, and the file itself may be absent.
    if (!host.isEmpty() && !isThisComputer(host))
        return false;
    return QFileInfo(folderOf(path)).isDir();
}

QString folderOthersCanChangeRefusal(const QString& command, const QString& folder, const QString& advice)
{
    // The check applies only when no server host is set, that is with the embedded engine.
    if (!kad::ServerHost.isEmpty())
        return QString();
    const QString refusal = fb::folderRefusal(folder);
    if (refusal.isEmpty())
        return QString();
    // The refusal names the command, then the folder with native separators and the reason from
    // fb::folderRefusal, then the caller's advice.
    return command + QString::fromUtf8(" est refusée : ses fichiers seraient écrits dans le dossier « ") +
           QDir::toNativeSeparators(folder) + QString::fromUtf8(" », que d'autres utilisateurs peuvent modifier (") +
           refusal +
           QString::fromUtf8(") : ils pourraient y mettre des fichiers à eux à la place de ceux de Kadrelio.\r\n") +
           advice;
}

void dropDatabaseQuietly(const QString& database)
{
    try {
        // Attaches as the administrator and drops the database. Any engine error, such as the
        // database not existing, is swallowed, so a cleanup that fails stays silent.
        fb::Attachment db(schema::untrustedConnection(database, kad::AdminUserName, kad::AdminPassword()));
        db.connect();
        db.dropDatabase();
    } catch (const fb::Error&) {
    }
}

// One command at a time: the administration menu is disabled while one runs, and a second start is refused.
class TAdminCommands::RunGuard {
public:
    // m_busy records whether a command was already running. A refused guard changes nothing on
    // entry or on exit, so it cannot clear the running flag of the command that holds it.
    explicit RunGuard(TAdminCommands& owner) : m_owner(owner), m_busy(owner.m_running)
    {
        if (m_busy)
            return;
        owner.m_running = true;
        owner.m_mainForm.AdministrationBase1->setEnabled(false);
    }
    // Runs when the command returns. Each command declares its guard first, so the guard is
    // destroyed last, after the cursor guard and the other locals.
    ~RunGuard()
    {
        if (m_busy)
            return;
        m_owner.m_running = false;
        m_owner.m_mainForm.AdministrationBase1->setEnabled(true);
    }
    bool refused() const { return m_busy; }
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;

private:
    TAdminCommands& m_owner;
    bool m_busy;
};

TAdminCommands::TAdminCommands(TMainForm& mainForm)
    : QObject(&mainForm), m_mainForm(mainForm), m_verbose(new TVerboseForm(mainForm))
{
    setObjectName(QStringLiteral("AdminCommands"));
}

TAdminCommands::~TAdminCommands() = default;

void TAdminCommands::say(const QString& text) const
{
    // Every message, error or not, is shown through the prompter's error dialog.
    platform::prompter().error(platform::AppTitle, text);
}

void TAdminCommands::pause(int ms) const
{
    platform::clock().pause(ms);
}

void TAdminCommands::log(const QString& line) const
{
    // Each logged line is flushed at once, so the verbose form shows it before the long step that
    // follows.
    m_verbose->BackupBaseVerbose(line);
    m_verbose->flush();
}

void TAdminCommands::closeVerbose()
{
    m_verbose->ClosingAllowed = true;
    m_verbose->hide();
}

std::optional<QString> TAdminCommands::restoredVersion(const QString& database, QString& error)
{
    try {
        // Returns the version the probe finds. On an engine error the message goes into error and
        // nothing is returned.
        return probeDatabaseWaiting(database).version;
    } catch (const fb::Error& e) {
        error = e.message();
        return std::nullopt;
    }
}

QString TAdminCommands::backupFailure(const fb::Error& e, const QString& file)
{
    QString text;
    // There are three cases. When others are connected, the text is ConnectionsActive with no file
    // line. When a system reason exists, the text gives it, plus FreeSomeSpace on a full disk.
    // Otherwise the failure is bare. The engine message is appended last in every case.
    if (e.inUseByOthers())
        text = ConnectionsActive;
    else if (const QString reason = e.systemReason(); !reason.isEmpty())
        text = QString::fromUtf8("La sauvegarde a échoué : ") + reason + QStringLiteral(".") +
               (e.diskFull() ? FreeSomeSpace : QString());
    else
        text = QString::fromUtf8("La sauvegarde a échoué.");
    if (!e.inUseByOthers())
        text += QString::fromUtf8("\r\nElle n'a pas pu être écrite sous : ") + file;
    return text + QStringLiteral("\r\n\r\n") + e.message();
}

QString TAdminCommands::restoreFailure(const fb::Error& e)
{
    // Only a full disk gets a reason. The engine's own message is left to the caller, which
    // appends it once.
    if (e.diskFull())
        return QString::fromUtf8("La restauration a échoué : ") + e.systemReason() + QStringLiteral(".") +
               FreeSomeSpace;
    return QString::fromUtf8("La restauration a échoué.");
}

QString TAdminCommands::shutdownFailure(const fb::Error& e)
{
    QString text = QString::fromUtf8("Ca a Buggé au ShutDown!!!");
    // When others are still connected, the ConnectionsActive text is added, and the engine message
    // comes last.
    if (e.inUseByOthers())
        text += QStringLiteral("\r\n") + ConnectionsActive;
    return text + QStringLiteral("\r\n\r\n") + e.message();
}

QString TAdminCommands::refusedBackupText(const QString& backupFile, bool stopped, const QString& otherwise)
{
    // The header check comes first, so a file that does not start as a backup is reported as not
    // ours even when the engine said the restore stopped midway.
    if (!startsAsBackup(backupFile))
        return NotOurBackup;
    if (stopped)
        return QString::fromUtf8("Ce fichier est une sauvegarde incomplète ou abîmée : choisissez-en une autre, "
                                 "complète.");
    return otherwise;
}

QString TAdminCommands::backupFileName(const QString& chosen)
{
    const qsizetype dot = chosen.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : chosen.mid(dot + 1, 3).toLower();
    // Only a three-letter extension equal to fkb, in any case, is kept. For example, "save.FKB"
    // stays as it is, "save.fkbx" gives "save.fkbx.fkb", and "save" gives "save.fkb".
    return extension == QLatin1String("fkb") && chosen.size() - dot - 1 == 3 ? chosen : chosen + QStringLiteral(".fkb");
}

void TAdminCommands::disconnectMain()
{
    // Every dataset member and VersionBase are closed before the disconnect. An error from the
    // disconnect is ignored, so the caller always carries on.
    for (const TDataKadr::Member& member : DataKadr->members()) {
        if (member.dataset)
            member.dataset->close();
    }
    DataKadr->VersionBase.close();
    try {
        DataKadr->Database.disconnect();
    } catch (const fb::Error&) {
    }
}

bool TAdminCommands::reconnectTo(const QString& file, bool checkVersion)
{
    // The stored file name is prefixed with hostPart, whether that is empty or not, before
    // ReconnectDatabase attaches it.
    DataKadr->Database.params().database = kad::hostPart() + file;
    return ReconnectDatabase(checkVersion);
}

bool TAdminCommands::bringOnline(const QString& database)
{
    try {
        // Ends the shutdown that a backup starts. A failure is told to the user here, and callers
        // go on to reconnect either way.
        fb::Service(DataKadr->serviceParams()).bringOnline(database);
        return true;
    } catch (const fb::Error& e) {
        say(QStringLiteral("La base n'a pas pu être remise en ligne :\r\n") + e.message());
        return false;
    }
}

// ---- reconnection

bool TAdminCommands::ReconnectDatabase(bool checkVersion, bool namedSteps, const std::function<void()>& connected,
                                       const QString& firstLabel)
{
    // Attaches the main database, optionally checks its version, then reopens each dataset and
    // memory table under a splash screen. It returns false at the first failure, after telling the
    // user.
    ScreenCursorGuard busy(Qt::WaitCursor);
    TSplashForm splash(&m_mainForm);
    m_mainForm.update();
    splash.show();
    splash.setLabel(firstLabel.isEmpty() ? QStringLiteral("Connexion à la base de données...") : firstLabel);
    splash.setMaximum(DataKadr->memberCount());
    splash.setProgress(0);
    TDataKadr& data = *DataKadr;
    try {
        data.attachMain(data.Database.params().database);
    } catch (const fb::Error& e) {
        say(e.message());
        return false;
    }
    // connected runs right after the attach succeeds and before the version check. This lets
    // LocalBaseClick record the new name even when the version check then refuses the database.
    if (connected)
        connected();
    splash.setLabel(QStringLiteral("Réactivation des requètes SQL..."));
    if (checkVersion) {
        schema::VersionOrder order = schema::VersionOrder::Equal;
        try {
            order = data.CheckDatabaseVersion();
        } catch (const fb::Error& e) {
            say(e.message());
            data.DetachDatabase();
            return false;
        }
        // Any version order other than Equal detaches the database and enables the update-script
        // entry, so the user can then run a script on it.
        if (order != schema::VersionOrder::Equal) {
            say(kad::olderDatabaseMessage());
            data.DetachDatabase();
            m_mainForm.ScriptSQL->setEnabled(true);
            return false;
        }
    }
    data.VersionBase.close();
    int position = 0;
    for (const TDataKadr::Member& member : data.members()) {
        // Members with neither a dataset nor a memory table are skipped and do not advance the
        // progress.
        if (!member.dataset && !member.memoryTable)
            continue;
        if (namedSteps)
            splash.setLabel((member.dataset ? QStringLiteral("Ouverture requete: ")
                                            : QString::fromUtf8("Mise en mémoire table: ")) +
                            member.name);
        try {
            if (member.dataset) {
                // Each member is closed before it is opened, so one that is already open is run
                // again against the new attachment.
                member.dataset->close();
                member.dataset->open();
            } else {
                member.memoryTable->close();
                member.memoryTable->open();
            }
        } catch (const fb::Error&) {
            say(QStringLiteral("Erreur d ouverture du DataSet ") + member.name + QStringLiteral(" !!!"));
            return false;
        }
        splash.setProgress(++position * 100 / std::max(1, data.memberCount()));
    }
    // Another database, or the same one changed by a script: the caption counts what is open now.
    m_mainForm.ShowFilmCount();
    return true;
}

void TAdminCommands::afterSwitch()
{
    // Removes every entry of the recent list by the number stored in its data. It then resets both
    // list sort indexes to 0 before FormActivate refreshes the form.
    for (QAction* entry : m_mainForm.recentEntries())
        m_mainForm.RemoveRecent(entry->data().toInt());
    m_mainForm.FilmListSortIndex = 0;
    m_mainForm.GensListSortIndex = 0;
    m_mainForm.FormActivate();
    m_mainForm.update();
}

// ---- backup

bool TAdminCommands::SaveBaseClick(bool quiet)
{
    // Refused while another command runs or when there is no data module. quiet only suppresses
    // the final confirmation, which SaveQuitte1Click relies on.
    RunGuard guard(*this);
    if (guard.refused() || !DataKadr)
        return false;
    platform::FileDialogOptions options;
    options.title = BackupDialogTitle;
    options.folder = programSubfolder(QStringLiteral("Sauvegardes"));
    options.filter = BackupFilter;
    options.mustExist = false;
    // The question below is asked for the file the backup really writes.
    options.confirmOverwrite = false;
    const std::optional<QString> chosen = platform::prompter().saveFile(options);
    if (!chosen)
        return false;
    // The name is corrected before any existence check, so a chosen "save" is both checked and
    // written as "save.fkb".
    const QString file = backupFileName(*chosen);
    // Written under a temporary name, in place only once complete.
    const bool local = visibleHere(file);
    // The backup is first written under the file name plus PartialSuffix. The last argument tells
    // whether the embedded engine does the writing.
    platform::EngineWrittenFile partial(file, QFileInfo(file).fileName() + PartialSuffix, BackupFolderPurpose,
                                        kad::ServerHost.isEmpty());
    if (local) {
        if (const QString refusal = partial.linkProblem(); !refusal.isEmpty()) {
            say(refusal);
            return false;
        }
    }
    if (const QString refusal =
            folderOthersCanChangeRefusal(QStringLiteral("La sauvegarde"), folderOf(file), ChooseYourOwnFolder);
        !refusal.isEmpty()) {
        say(refusal);
        return false;
    }
    // The overwrite question comes after the folder checks and before anything is disconnected, so
    // answering no leaves the database open.
    if (QFileInfo::exists(file) && !platform::prompter().askYesNo(QStringLiteral("Confirmation"),
                                                                  file + QStringLiteral("Existe\r\nLe Supprimer???")))
        return false;
    const QString database = m_mainForm.DatabaseFileName;
    // An empty name means no database is open. This is checked before the disconnect, so nothing
    // gets closed for nothing.
    if (database.isEmpty()) {
        say(QStringLiteral("Aucune base n'est ouverte : rien à sauvegarder."));
        return false;
    }
    // The embedded engine keeps the mode of the private file made for it; a server's file stays the server's.
    if (local) {
        if (const std::optional<QString> problem = partial.prepare()) {
            say(*problem);
            return false;
        }
    }

    ScreenCursorGuard busy(Qt::WaitCursor);
    // The program's own connection is closed here, and every exit path below restores it through
    // reconnectTo.
    disconnectMain();
    fb::Service service(DataKadr->serviceParams());
    try {
        // Multi-user: the administrator's backup still gets in, no one else does.
        service.shutdown(database, fb::ShutdownMode::Multi, 0);
    } catch (const fb::Error& e) {
        // When the shutdown is refused, the database is brought online again and reattached
        // without a version check.
        say(shutdownFailure(e));
        bringOnline(database);
        reconnectTo(database, false);
        return false;
    }

    m_verbose->begin(QString::fromUtf8("Sauvergarde de la base de donnée (VerboseForm)"),
                     QStringLiteral("Log de la sauvegarde de Kadrelio :"));
    log(QStringLiteral("La sauvegarde prendra plusieurs minutes... :"));
    pause(2000);

    QString failure;
    try {
        // A local backup is written to the partial name and moved into place afterwards. A backup
        // that is not visible here is written straight to the final name.
        service.backup(database, local ? partial.partial() : file,
                       [this](const QString& line) { m_verbose->BackupBaseVerbose(line); });
        m_verbose->flush();
        if (local) {
            // putInPlace gives the finished backup a private mode like the database's. A problem
            // at this step counts as a failed backup.
            if (const std::optional<QString> problem = partial.putInPlace(platform::privateModeLike(database)))
                failure = QString::fromUtf8("La sauvegarde a échoué :\r\n") + *problem;
        }
    } catch (const fb::Error& e) {
        failure = backupFailure(e, file);
    }
    // On failure: tell the user, log the steps, bring the database online, pause so the log can be
    // read, reattach, then close the log.
    if (!failure.isEmpty()) {
        say(failure);
        log(QString::fromUtf8("Sauvegarde Annulée...."));
        log(QStringLiteral("Mise en ligne de la base...."));
        log(QString::fromUtf8("Procédure bientôt terminée...."));
        bringOnline(database);
        log(QStringLiteral("C'est fini !!!!"));
        pause(2000);
        reconnectTo(database, false);
        closeVerbose();
        return false;
    }
    m_verbose->ClosingAllowed = true;
    log(QString::fromUtf8("Sauvegarde terminée...."));
    log(QStringLiteral("Mise en ligne de la base...."));
    log(QString::fromUtf8("Procédure bientôt terminée...."));
    bringOnline(database);
    log(QStringLiteral("C'est fini !!!!"));
    closeVerbose();
    if (!quiet)
        platform::prompter().information(platform::AppTitle, QStringLiteral("Sauvegarde Teminée\r\nSous : ") + file);
    // Reattached only after the message, so the user sees the result before the datasets reopen.
    reconnectTo(database, false);
    m_mainForm.update();
    return true;
}

// ---- restore

void TAdminCommands::RestorBaseClick()
{
    // The live database is left alone until the backup has been restored elsewhere, probed and
    // accepted by the user. Every refusal before the final move leaves it as it was and reattaches
    // it.
    RunGuard guard(*this);
    if (guard.refused() || !DataKadr)
        return;
    if (!platform::prompter().confirmDeletion(
            QStringLiteral("Confirmation"),
            QString::fromUtf8("La restauration écrasera les données existantes .  Continuer?")))
        return;
    {
        ScreenCursorGuard busy(Qt::WaitCursor);
        // All child windows must close. If one refuses, the restore stops before any file dialog
        // appears.
        if (!m_mainForm.CloseAllChildWindows(false))
            return;
    }
    platform::FileDialogOptions options;
    options.title = BackupDialogTitle;
    options.folder = programSubfolder(QStringLiteral("Sauvegardes"));
    options.filter = BackupFilter;
    options.mustExist = true;
    const std::optional<QString> chosen = platform::prompter().openFile(options);
    if (!chosen)
        return;

    // The live database: the one open, else the one the program would open. It need not connect.
    QString target = m_mainForm.DatabaseFileName;
    // With no database open, the target is the default database file in the program folder. A
    // relative name that does not exist from the current folder is resolved in the program folder,
    // but only with the embedded engine.
    if (target.isEmpty())
        target = kad::programFolder() + QLatin1Char('/') + kad::DefaultDatabaseFile;
    else if (kad::ServerHost.isEmpty() && !QFileInfo::exists(target) && QFileInfo(target).isRelative())
        target = kad::programFolder() + QLatin1Char('/') + target;
    const bool local = visibleHere(target);
    // The embedded engine restores into a folder of ours beside the database; a file an earlier run left in its
    // own folder stays there, to be told at the next start.
    std::optional<platform::EngineWrittenFile> restoring;
    // fresh is where the engine restores. For the embedded engine it becomes the
    // EngineWrittenFile's partial path; otherwise it is RestoreDatabaseFile beside the target.
    QString fresh = folderOf(target) + QLatin1Char('/') + RestoreDatabaseFile;
    if (kad::ServerHost.isEmpty()) {
        if (const QString refusal =
                folderOthersCanChangeRefusal(QStringLiteral("La restauration"), folderOf(target), MoveTheCollection);
            !refusal.isEmpty()) {
            say(refusal);
            return;
        }
        // The last argument says the embedded engine writes this file. If prepare reports a
        // problem, the text is shown and nothing else happens.
        restoring.emplace(target, RestoreDatabaseFile, RestoreFolderPurpose, true);
        if (const std::optional<QString> problem = restoring->prepare()) {
            say(*problem);
            return;
        }
        fresh = restoring->partial();
    } else if (local && !clearLeftRestore(fresh)) {
        // What an earlier restore left there may be the only copy of a restored database: gone only after a yes.
        return;
    }

    ScreenCursorGuard busy(Qt::WaitCursor);
    TMemoryTable& films = DataKadr->MListeFilm;
    // The film filter is cleared and the count query reset, so the counts after reattaching cover
    // every film.
    films.clearFilter();
    DataKadr->FiltreFilm.clear();
    DataKadr->TheNbFilm.setSql(QStringLiteral("select count(TITRE) NbRec from film"));
    disconnectMain();

    m_verbose->begin(QString::fromUtf8("Restauration de la base de donnée (VerboseForm)"),
                     QStringLiteral("Log de la restauration de Kadrelio :"));
    log(QStringLiteral("La restauration prendra plusieurs minutes... :"));
    pause(2000);

    // The live database is left as it is until the restored one has opened with the right version.
    auto giveUp = [&] {
        if (restoring)
            restoring.reset();
        else if (local)
            QFile::remove(fresh);
        else
            dropDatabaseQuietly(kad::hostPart() + fresh);
        closeVerbose();
    };
    auto reconnectLive = [&] {
        if (!m_mainForm.DatabaseFileName.isEmpty())
            reconnectTo(m_mainForm.DatabaseFileName, true);
    };
    // The reason in French, then the engine's text once, last.
    auto refuse = [&](const QString& reason, const QString& engine = QString()) {
        giveUp();
        QString text = reason + QString::fromUtf8("\r\nLa base actuelle n'a pas été modifiée.");
        if (!engine.trimmed().isEmpty())
            text += QStringLiteral("\r\n\r\n") + engine.trimmed();
        say(text);
        // refuse reattaches the live database with a version check, but only when one was open.
        reconnectLive();
    };
    fb::Service service(DataKadr->serviceParams());
    // The engine tells of an unreadable backup in its lines as much as in its status.
    QStringList engineErrors;
    // Only lines with ERROR in upper case are collected, and every line is still shown in the log.
    const auto verbose = [this, &engineErrors](const QString& line) {
        if (line.contains(QStringLiteral("ERROR"), Qt::CaseSensitive))
            engineErrors << line.trimmed();
        m_verbose->BackupBaseVerbose(line);
    };
    try {
        const platform::NoConsoleInput noAnswer;
        service.restore(*chosen, fresh, fb::Service::RestoreOptions{}, verbose);
        m_verbose->flush();
    } catch (const fb::Error& e) {
        // A notABackup error goes straight to NotOurBackup. Otherwise the header check decides
        // first, then the unreadable flag, then the disk-full or plain text from restoreFailure.
        refuse(e.notABackup() ? NotOurBackup : refusedBackupText(*chosen, e.unreadableBackup(), restoreFailure(e)),
               e.message());
        return;
    }
    // A restore can end without throwing and still report ERROR lines. It is then refused, with
    // those lines as the engine text.
    if (!engineErrors.isEmpty()) {
        refuse(refusedBackupText(*chosen, false, QString::fromUtf8("La restauration a échoué.")),
               engineErrors.join(QStringLiteral("\r\n")));
        return;
    }
    std::optional<schema::DatabaseProbe> restored;
    try {
        restored = probeDatabaseWaiting(kad::hostPart() + fresh);
    } catch (const fb::Error& e) {
        // Only the exact incomplete-restore text counts as incomplete. Its engine text is then
        // left out, because the refusal already says so.
        const bool incomplete = e.message() == schema::RestoredIncompleteText;
        refuse(refusedBackupText(*chosen, incomplete, NotOurBackup), incomplete ? QString() : e.message());
        return;
    }
    // An older one is restored, then the version check offers its update scripts.
    const QString version = restored->version;
    // Only a version ordered Newer is refused here. Equal and older versions go on.
    if (schema::compareVersions(version, kad::RequiredDbVersion) == schema::VersionOrder::Newer) {
        refuse(QStringLiteral("Cette sauvegarde est celle d'une base en version ") + version +
               QStringLiteral(" ; cette version de Kadrelio demande la version ") + kad::RequiredDbVersion +
               QStringLiteral("."));
        return;
    }
    // The last yes is given knowing what goes and what comes.
    if (!platform::prompter().confirmDeletion(
            QStringLiteral("Confirmation"),
            replaceQuestion(*chosen, *restored, kad::hostPart() + target,
                            !local || platform::pathKind(target) != platform::PathKind::Absent))) {
        // A no discards the restored copy and reattaches the live database unchanged. For a remote
        // server, the question assumed the live file exists and let the probe report otherwise.
        giveUp();
        reconnectLive();
        return;
    }
    // Put in place: the old file is kept aside until the new one is where it belongs. A copy kept from an earlier
    // run keeps its name; this run's takes a free one.
    if (local) {
        // The old file gets a free name, so a copy kept by an earlier run is never overwritten.
        const QString aside = freeCopyName(target, BeforeRestoreSuffix);
        struct stat old;
        // lstat is used so that a link at the target counts as present but not regular, and is
        // refused just below.
        const bool hadOld = ::lstat(QFile::encodeName(target).constData(), &old) == 0;
        // The engine's files are 0660: a new collection is the user's alone, one over a file keeps its mode.
        const mode_t mode = hadOld ? old.st_mode & 0777 : 0600;
        QString failure;
        if (hadOld && !S_ISREG(old.st_mode))
            failure = target + QStringLiteral(" n'est pas un fichier ordinaire");
        else if (!restoring && hadOld && !files::setModeOnDisk(fresh, mode))
            failure = fresh + QStringLiteral(" : ") + errnoText();
        else if (hadOld && !files::moveNoReplace(target, aside))
            failure = aside + QStringLiteral(" : ") + errnoText();
        if (!failure.isEmpty()) {
            refuse(QStringLiteral("Impossible de remplacer ") + target + QStringLiteral(" :\r\n") + failure);
            return;
        }
        // Only at a free name: a name taken meanwhile is nobody's to replace.
        if (restoring) {
            if (const std::optional<QString> problem = restoring->putInPlace(mode, false))
                failure = *problem;
        } else if (!files::moveNoReplace(fresh, target)) {
            failure = target + QStringLiteral(" : ") + errnoText();
        }
        if (!failure.isEmpty()) {
            // If the new file could not take the name, the old file is moved back to it.
            if (hadOld)
                files::moveNoReplace(aside, target);
            refuse(QStringLiteral("Impossible de remplacer ") + target + QStringLiteral(" :\r\n") + failure);
            return;
        }
        // Once the new file holds the name, the engine-written file is released and the old file
        // kept aside is removed.
        restoring.reset();
        if (hadOld)
            QFile::remove(aside);
    } else {
        // A server's file is out of reach: the backup, proved good, is restored over the live one.
        try {
            const platform::NoConsoleInput noAnswer;
            // A second restore goes straight over the live name at the server. It runs only after
            // the first restore was probed and accepted.
            service.restore(*chosen, target, fb::Service::RestoreOptions{}, verbose);
            m_verbose->flush();
        } catch (const fb::Error& e) {
            // The live file may have gone with it: the proved copy is kept.
            closeVerbose();
            say(restoreFailure(e) + QString::fromUtf8("\r\nLa base restaurée reste sur le serveur sous ") + fresh +
                QStringLiteral("\r\n\r\n") + e.message().trimmed());
            reconnectLive();
            return;
        }
        // The proved copy is dropped only after the second restore has succeeded. An error while
        // dropping it is ignored.
        dropDatabaseQuietly(kad::hostPart() + fresh);
    }
    log(QString::fromUtf8("La Base Kadrelio est restaurée\r\nElle va maintenant être reconnectée......"));
    pause(2000);
    // The name is recorded before reconnecting, so a version refusal still leaves the restored
    // file as the program's database.
    m_mainForm.DatabaseFileName = target;
    if (!reconnectTo(target, true)) {
        closeVerbose();
        return;
    }
    m_verbose->ClosingAllowed = true;
    log(QStringLiteral("La base est de nouveau active..."));
    pause(1000);
    closeVerbose();
    // afterSwitch runs only after a successful reconnection.
    afterSwitch();
}

// ---- new and other databases

bool TAdminCommands::BuildEmptyDatabase(const QString& path, bool replace)
{
    // Builds the schema into path and returns false after telling the user on any refusal or
    // error. A path visible here is first checked for links and for a folder others can change.
    const bool local = visibleHere(path);
    if (local && platform::refuseLink(path))
        return false;
    if (local) {
        if (const QString refusal = folderOthersCanChangeRefusal(QString::fromUtf8("La création de la base"),
                                                                 folderOf(path), ChooseYourOwnFolder);
            !refusal.isEmpty()) {
            say(refusal);
            return false;
        }
    }
    TDataKadr& data = *DataKadr;
    // Built as the open database was, its recorded updates replayed; with none open, at this program's version
    // from the updates it ships.
    std::optional<std::vector<schema::RecordedUpdate>> updates;
    // Read in its own committed transaction. With nothing connected, updates stays empty, and the
    // build uses this program's shipped updates.
    if (data.Database.isConnected()) {
        try {
            fb::Transaction tr(data.Database);
            updates = schema::recordedUpdates(data.Database, tr);
            tr.commit();
        } catch (const fb::Error& e) {
            say(e.message());
            return false;
        }
    }
    try {
        // Any earlier attachment is ended and the params replaced, so the build runs as the
        // administrator on no leftover database. A disconnect error is ignored.
        data.ExtractDB.disconnect();
    } catch (const fb::Error&) {
    }
    data.ExtractDB.params() = {QString(), kad::AdminUserName, kad::AdminPassword(), QString()};
    // The whole build as the administrator: the application user has no right to change the schema.
    const auto build = [&](const QString& file) {
        const schema::NewDatabase target{kad::hostPart() + file, kad::AdminPassword()};
        if (updates)
            schema::buildDatabaseLike(data.ExtractDB, target, *updates);
        else
            schema::buildNewDatabase(data.ExtractDB, target);
    };
    // The embedded engine builds the file in a folder of ours beside the target, and it takes its name only once
    // whole. A server's engine cannot write in that private folder: it builds in place.
    const bool inPlace = !local || !kad::ServerHost.isEmpty();
    try {
        if (inPlace) {
            build(path);
            data.ExtractDB.disconnect();
        } else {
            // replace is passed through to buildFileAt. A name that is already taken comes back as
            // a PlacingError carrying EEXIST.
            schema::buildFileAt(data.ExtractDB, path, build, replace);
        }
    } catch (const schema::PlacingError& e) {
        data.ExtractDB.params().database.clear();
        // EEXIST gets the same message CrationBasevide2Click gives for an existing name. Other
        // placing errors keep their own text.
        say(e.error() == EEXIST
                ? QString::fromUtf8("Le nom de la base existe sous ce répertoire\r\n      Création annulée !!!")
                : e.message());
        return false;
    } catch (const fb::Error& e) {
        try {
            data.ExtractDB.disconnect();
        } catch (const fb::Error&) {
        }
        data.ExtractDB.params().database.clear();
        // A half-built file is removed only when it is local and was built in place. A remote
        // server's file is left where it is.
        if (local && inPlace)
            QFile::remove(path);
        say(e.message());
        return false;
    }
    // ExtractDB's database is set only on success; both catch blocks clear it.
    data.ExtractDB.params().database = kad::hostPart() + path;
    return true;
}

void TAdminCommands::CrationBasevide2Click()
{
    RunGuard guard(*this);
    if (guard.refused() || !DataKadr)
        return;
    const std::optional<QString> folder = platform::prompter().chooseFolder(
        QString::fromUtf8("Selectionner le répertoire de destination de votre nouvelle Base"), kad::programFolder());
    if (!folder)
        return;
    const std::optional<QString> answer = platform::prompter().input(
        QStringLiteral("Quel nom pour cette nouvelle Base"), QStringLiteral("Le Nom : "), QStringLiteral("Kadrex21"));
    if (!answer)
        return;
    // One file name, in the chosen folder.
    const QString name = answer->trimmed();
    // The name is rejected if it is empty, ".", "..", or contains a slash, a backslash or a NUL.
    // For example, "Kadrex21" becomes Kadrex21.FDB in the chosen folder.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(u'/') ||
        name.contains(u'\\') || name.contains(QChar(0))) {
        say(QStringLiteral("Le nom \"") + *answer +
            QStringLiteral("\" n'est pas un nom de fichier valide.\r\n"
                           "Création annulée !!!"));
        return;
    }
    const QString path = QDir(*folder).filePath(name + QStringLiteral(".FDB"));
    // A link at the path is refused before the existence check, so it is neither followed nor
    // reported as an existing database.
    if (platform::refuseLink(path))
        return;
    if (QFileInfo::exists(path)) {
        say(QString::fromUtf8("Le nom de la base existe sous ce répertoire\r\n      Création annulée !!!"));
        return;
    }
    ScreenCursorGuard busy(Qt::WaitCursor);
    // The build runs under the wait cursor, and success is announced with the full path.
    if (BuildEmptyDatabase(path))
        platform::prompter().information(platform::AppTitle,
                                         QString::fromUtf8("Une base vide viens d'être créée sous :\r\n") + path);
}

void TAdminCommands::LocalBaseClick()
{
    RunGuard guard(*this);
    if (guard.refused() || !DataKadr)
        return;
    // The update-script entry is disabled first. ReconnectDatabase enables it again only when the
    // chosen database's version check does not give Equal.
    m_mainForm.ScriptSQL->setEnabled(false);
    {
        ScreenCursorGuard busy(Qt::WaitCursor);
        if (!m_mainForm.CloseAllChildWindows(false))
            return;
    }
    platform::FileDialogOptions options;
    options.title = QStringLiteral("Localisation base Kadrelio");
    options.folder = kad::programFolder();
    options.filter = QStringLiteral("Base Kadrelio (*.fdb *.FDB)");
    options.defaultSuffix = QStringLiteral("FDB");
    options.mustExist = false;
    options.confirmOverwrite = false;
    const std::optional<QString> chosen = platform::prompter().openFile(options);
    if (!chosen)
        return;
    // The current database is detached before the name changes, whether or not the new one will
    // open.
    DataKadr->DetachDatabase();
    QString file = *chosen;
    // Not a file of this computer: a name the server resolves (an alias, a file of its own folder).
    if (!QFileInfo::exists(file))
        file = file.mid(std::max(file.lastIndexOf(u'/'), file.lastIndexOf(u'\\')) + 1);
    // For example, a typed "C:\data\films.fdb" that does not exist here becomes "films.fdb", the
    // part after the last slash or backslash.
    DataKadr->Database.params().database = kad::hostPart() + file;
    // The name is saved to the settings, and DatabaseFallback cleared, only from the connected
    // callback. A database that cannot be attached is therefore never stored.
    const bool ok = ReconnectDatabase(true, true, [this, &file] {
        m_mainForm.DatabaseFileName = file;
        m_mainForm.DatabaseFallback = {};
        TSettingsFile::instance().writeString(QStringLiteral("MainForm\\DataBaseName"), kad::storedDatabaseName(file));
    });
    if (!ok) {
        // A recorded name with no connection means the attach worked but the version check failed
        // or refused, so the title marks the database as needing an update.
        if (!DataKadr->Database.isConnected() && !kad::CurrentDbVersion.isEmpty() &&
            m_mainForm.DatabaseFileName == file)
            m_mainForm.setWindowTitle(kad::VersionCaption + QStringLiteral("Base : ") + file +
                                      QStringLiteral(" a mettre a jour (MainForm)"));
        return;
    }
    afterSwitch();
    platform::prompter().information(platform::AppTitle, QStringLiteral("La Base est maintenant en ligne"));
}

// ---- update scripts and purge

QString TAdminCommands::scriptProblem(const QString& text, const QString& currentVersion,
                                      const QString& requiredVersion)
{
    // Returns empty when the script may run. Lines are split on LF and a trailing CR is dropped,
    // so both line endings compare alike. A missing line reads as empty through value().
    QStringList lines = text.split(u'\n');
    for (QString& line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    if (lines.value(0) != schema::ScriptFirstLine)
        return QStringLiteral("Ce n'est pas un Script Kadrelio !!!\r\nOn quitte");
    // The second line must match the current version. A script for another step is refused with
    // the step that is needed, from current to required.
    if (lines.value(1) != schema::scriptSecondLine(currentVersion))
        return QStringLiteral("ERREUR SCRIPT : \r\nIl faut le Script :") + currentVersion + QStringLiteral("-> ") +
               requiredVersion;
    try {
        // The whole script is parsed first. A CONNECT or CREATE DATABASE anywhere refuses it with
        // its line number, and a parse error's message is returned as the problem.
        for (const fb::ScriptCommand& command : fb::parseScript(text))
            if (command.kind == fb::ScriptCommand::Kind::Connect ||
                command.kind == fb::ScriptCommand::Kind::CreateDatabase)
                return QStringLiteral("Ce script change de base (CONNECT ou CREATE DATABASE, ligne %1) : il n'est pas "
                                      "exécuté.")
                    .arg(command.line);
    } catch (const fb::Error& e) {
        return e.message();
    }
    return QString();
}

void TAdminCommands::ScriptSQLClick()
{
    RunGuard guard(*this);
    if (guard.refused() || !DataKadr)
        return;
    // The clean copy and the file set aside are written beside the database.
    if (!m_mainForm.DatabaseFileName.isEmpty()) {
        if (const QString refusal = folderOthersCanChangeRefusal(
                QString::fromUtf8("La mise à jour"), folderOf(m_mainForm.DatabaseFileName), MoveTheCollection);
            !refusal.isEmpty()) {
            say(refusal);
            return;
        }
    }
    const std::optional<QString> chosen = chooseScriptFile(programSubfolder(kad::UpdateScriptsFolder));
    if (!chosen)
        return;
    ScreenCursorGuard busy(Qt::WaitCursor);
    const std::optional<QString> read = readScriptText(*chosen);
    if (!read) {
        say(QStringLiteral("Impossible de lire le script ") + QDir::toNativeSeparators(*chosen));
        return;
    }
    const QString& text = *read;
    if (const QString problem = scriptProblem(text, kad::CurrentDbVersion, kad::RequiredDbVersion);
        !problem.isEmpty()) {
        say(problem);
        return;
    }
    // Only the database the user has: when it does not answer, nothing runs anywhere else.
    const QString database = m_mainForm.DatabaseFileName;
    TDataKadr& data = *DataKadr;
    data.Database.params().database = kad::hostPart() + database;
    // A database that is not connected is connected here, as the application user, just to prove
    // it answers. disconnectMain closes it right after.
    if (!data.Database.isConnected()) {
        try {
            data.Database.connect(data.appConnection(data.Database.params().database));
        } catch (const fb::Error& e) {
            say(QStringLiteral("Impossible de se connecter à la base ") + data.Database.params().database +
                QStringLiteral(" :\r\n") + e.message());
            return;
        }
    }
    disconnectMain();
    // DDL that the script's later statements use has to be committed first, so the engine cannot take the whole
    // script back: a clean copy of the file, taken while nothing is attached, stands in for that.
    std::optional<ScriptRunFiles> files;
    // The clean-copy protection applies only to an existing database file visible here. Other
    // databases run the script without a copy.
    if (visibleHere(database) && platform::pathKind(database) != platform::PathKind::Absent) {
        files.emplace(database);
        QString failure;
        const ScriptRunFiles::Start start = files->prepare(failure);
        if (start != ScriptRunFiles::Start::Ready) {
            // Cancelled is silent. Both Cancelled and Failed reattach the untouched database with
            // a version check.
            if (start == ScriptRunFiles::Start::Failed)
                say(QStringLiteral("Impossible de préparer la base avant le script : rien n'a été exécuté.\r\n") +
                    failure);
            reconnectTo(database, true);
            return;
        }
    }
    try {
        data.Database.connect(data.appConnection(kad::hostPart() + database));
        // When restarting from an earlier copy, the copy's recorded version must equal the version
        // the script starts from, because that copy may date from another step.
        if (files && files->fromEarlierCopy()) {
            fb::Transaction tr(data.Database);
            const QString copyVersion = schema::recordedVersion(data.Database, tr);
            tr.commit();
            if (copyVersion != kad::CurrentDbVersion)
                throw fb::Error(QStringLiteral("La copie est une base en version ") + copyVersion +
                                QStringLiteral(" ; ce script part de la version ") + kad::CurrentDbVersion +
                                QStringLiteral(" : il n'a pas été exécuté."));
        }
        // The script is applied through the temporary transaction, with the administrator
        // password.
        schema::applyUpdateScript(data.Database, data.TheTmpTransaction, text, kad::AdminPassword());
    } catch (const fb::Error& e) {
        // The database is detached before failed() renames the saved file over it, and stays
        // detached afterwards, with only the script entry enabled.
        data.DetachDatabase();
        QString failure = QStringLiteral("Le script de mise à jour a échoué :\r\n") + e.message();
        if (files) {
            const QString notBack = files->failed();
            failure += notBack.isEmpty()
                           ? QStringLiteral("\r\nLa base a été remise telle qu'elle était avant le script.")
                           : QStringLiteral("\r\nLa base n'a pas pu être remise telle qu'elle était :\r\n") + notBack;
        }
        say(failure);
        m_mainForm.ScriptSQL->setEnabled(true);
        return;
    }
    // Disconnected before succeeded() removes the clean copy and before reattaching with the
    // version check, so the datasets and the caption reflect the updated database.
    disconnectMain();
    const QString aside = files ? files->succeeded() : QString();
    platform::prompter().information(platform::AppTitle,
                                     QString::fromUtf8("Mise à jour réalisée avec succès !!!") + aside);
    reconnectTo(database, true);
}

void TAdminCommands::EpurageBase1Click()
{
    RunGuard guard(*this);
    if (guard.refused() || !DataKadr)
        return;
    if (!platform::prompter().confirmDeletion(
            QStringLiteral("Confirmation"),
            QString::fromUtf8("Voulez vous vraiment faire un épurage de la base????\r\n  -  Continuer ? - ")))
        return;
    ScreenCursorGuard busy(Qt::WaitCursor);
    TDataKadr& data = *DataKadr;
    // The name is read before disconnectMain, and the purge attaches to it directly.
    const QString database = m_mainForm.DatabaseFileName;
    disconnectMain();
    try {
        // The four deletions together, or none; the script's CONNECT makes the administrator the connection's user.
        data.attachMain(kad::hostPart() + database);
        fb::ScriptRunner runner(data.Database, data.TheTmpTransaction);
        // Auto DDL is off, so the script's statements stay in the one transaction committed below.
        runner.setAutoDdl(false);
        runner.run(schema::adminPrefix(data.Database.params().database, kad::AdminPassword(), true) +
                   data.Kadrex21Epure.lines);
        data.TheTmpTransaction.commit();
    } catch (const fb::Error& e) {
        // On error, the transaction is rolled back if it is still active, ignoring any rollback
        // error. The database is then detached and the script entry enabled.
        try {
            if (data.TheTmpTransaction.isActive())
                data.TheTmpTransaction.rollback();
        } catch (const fb::Error&) {
        }
        say(e.message());
        data.DetachDatabase();
        m_mainForm.ScriptSQL->setEnabled(true);
        return;
    }
    disconnectMain();
    platform::prompter().information(platform::AppTitle, QString::fromUtf8("Nettoyage réalisé avec succès !!!"));
    // Reattached without a version check, as after a backup.
    reconnectTo(database, false);
}

// ---- save and power off

void TAdminCommands::SaveQuitte1Click()
{
    // Tests m_running directly instead of holding a RunGuard. SaveBaseClick takes the guard
    // itself, and a guard held here would make it refuse.
    if (m_running || !DataKadr)
        return;
    bool unsaved = false;
    // A negative tag marks a child form whose changes are not saved.
    for (TChildForm* child : m_mainForm.childForms())
        unsaved = unsaved || child->tag() < 0;
    if (unsaved) {
        if (!platform::prompter().confirmDeletion(
                QStringLiteral("Confirmation"),
                QString::fromUtf8("Des fiches ne sont pas enregistrées : leurs modifications seront perdues.\r\n"
                                  "Continuer ?")))
            return;
        for (TChildForm* child : m_mainForm.childForms()) {
            // Each record form is marked clean and allowed to close, and negative tags are reset
            // to 0, so the close below treats every form as saved.
            if (auto* record = qobject_cast<TRecordForm*>(child))
                record->Dirty = false, record->ClosingAllowed = true;
            child->setTag(child->tag() < 0 ? 0 : child->tag());
        }
    }
    m_mainForm.CloseAllChildWindows(true);
    // quiet skips the backup's own success message. If there is no backup, the computer stays on.
    if (!SaveBaseClick(true)) {
        platform::prompter().information(platform::AppTitle,
                                         QString::fromUtf8("La sauvegarde n'a pas été faite : l'ordinateur reste "
                                                           "allumé."));
        return;
    }
    // The settings are stored, then copied, then the session ends.
    m_mainForm.StoreSettings();
    m_mainForm.EndSession(true);
    QString error;
    // If the power-off fails, the database is reattached and the program keeps running. On success
    // the application exits with code 0.
    if (!platform::powerOff().powerOff(&error)) {
        say(QString::fromUtf8("L'arrêt de l'ordinateur a échoué :\r\n") + error);
        reconnectTo(m_mainForm.DatabaseFileName, false);
        return;
    }
    QCoreApplication::exit(0);
}

TAdminCommands* registerAdminCommands(TMainForm& mainForm)
{
    // The commands object is parented to the main form through the QObject constructor, so the
    // form owns it.
    auto* commands = new TAdminCommands(mainForm);
    // A lambda is used rather than the slot: triggered passes its checked flag, which would
    // otherwise land in SaveBaseClick's quiet parameter.
    QObject::connect(mainForm.SaveBase, &QAction::triggered, commands, [commands] { commands->SaveBaseClick(); });
    QObject::connect(mainForm.RestorBase, &QAction::triggered, commands, &TAdminCommands::RestorBaseClick);
    QObject::connect(mainForm.CrationBasevide2, &QAction::triggered, commands, &TAdminCommands::CrationBasevide2Click);
    QObject::connect(mainForm.LocalBase, &QAction::triggered, commands, &TAdminCommands::LocalBaseClick);
    QObject::connect(mainForm.ScriptSQL, &QAction::triggered, commands, &TAdminCommands::ScriptSQLClick);
    QObject::connect(mainForm.EpurageBase1, &QAction::triggered, commands, &TAdminCommands::EpurageBase1Click);
    QObject::connect(mainForm.SaveQuitte1, &QAction::triggered, commands, &TAdminCommands::SaveQuitte1Click);
    return commands;
}

std::optional<QString> readScriptText(const QString& path)
{
    QFile file(path);
    // A file larger than MaxScriptBytes is refused before reading, and a file that fails to open
    // also gives nothing.
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxScriptBytes)
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // The shipped scripts are Windows-1252; one written here may be UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The bytes are decoded as UTF-8 first. Any decoding error switches the whole file to
    // Windows-1252, so valid UTF-8 always wins.
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = cp1252::decode(bytes);
    return text;
}

std::optional<QString> chooseScriptFile(const QString& folder)
{
    platform::FileDialogOptions options;
    options.title = QString::fromUtf8("Choisissez le script SQL à exécuter");
    options.folder = folder;
    options.filter = QStringLiteral("Script SQL (*.SQL *.sql)");
    options.defaultSuffix = QStringLiteral("SQL");
    options.mustExist = true;
    // The dialog opens in the given folder, accepts only an existing file, and adds SQL as the
    // suffix by default.
    return platform::prompter().openFile(options);
}
