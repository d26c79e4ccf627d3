#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class TMainForm;
namespace fb {
class Error;
}
class TVerboseForm;

// The commands of "Administration Base": backup and restore through the service manager, a new empty database,
// another database, update scripts, the purge and "Save && Power Off", with the reconnection they share. One
// instance, owned by the main window; one command runs at a time.
class TAdminCommands : public QObject {
    Q_OBJECT
public:
    explicit TAdminCommands(TMainForm& mainForm);
    ~TAdminCommands() override;

    // "Sauvegarde"; `quiet` (from "Save && Power Off") leaves out the final message. True when the backup was
    // written.
    bool SaveBaseClick(bool quiet = false);
    // "Restauration".
    void RestorBaseClick();
    // "Création Base Vide".
    void CrationBasevide2Click();
    // "Ouvrir une autre Base".
    void LocalBaseClick();
    // "Script de Mise à Jour...".
    void ScriptSQLClick();
    // "Epurage Base".
    void EpurageBase1Click();
    // "Save && Power Off".
    void SaveQuitte1Click();

    // The main connection connected again to the database its parameters name, the version checked when asked,
    // every dataset and memory table of the data module reopened, with its progress on a splash. `connected` runs
    // once connected, before the check. False (the reason shown) when the program is left without its data.
    bool ReconnectDatabase(bool checkVersion, bool namedSteps = false, const std::function<void()>& connected = {},
                           const QString& firstLabel = QString());
    // Disconnects the main connection, keeping its database name.
    void disconnectMain();
    // The main connection's database name set to the host part + `file`, and reconnected.
    bool reconnectTo(const QString& file, bool checkVersion);
    // A new database at `path` (as the server sees it) with the schema of the main database: the base script, the
    // procedures and triggers, then every update its VERSION_BASE records, in order, all as the administrator. The
    // embedded engine builds it in a private folder beside `path`, and it is moved there only when whole: over what
    // has the name when `replace`, else never over an existing name. On failure the reason is shown and nothing is
    // left under the name. The second connection is left disconnected, its database name the new database's.
    bool BuildEmptyDatabase(const QString& path, bool replace = false);

    TVerboseForm* VerboseForm() const { return m_verbose; }
    bool isRunning() const { return m_running; }

    // The schema version a freshly restored database records ("1.0.0" for one of ours from before the versions were
    // recorded), or nullopt with the reason in `error` when it cannot be opened, records none without being ours, or
    // was left shut down by a restore that stopped half way.
    static std::optional<QString> restoredVersion(const QString& database, QString& error);
    // What the user is told of a backup to `file` that the engine stopped, in French, the engine's text after: a
    // full disk (or another system error) as such, other attachments as "Des connexions sont actives".
    static QString backupFailure(const fb::Error& e, const QString& file);
    // The same for the shutdown before it.
    static QString shutdownFailure(const fb::Error& e);
    // The first sentence of a failed restore: the reason and what to do when the engine's codes give one.
    static QString restoreFailure(const fb::Error& e);
    // The first line of the refusal of a backup file that the restore could not use: one that does not begin as
    // the engine's backups do is none of ours; one that does and `stopped` the restore (cut, damaged) is an
    // incomplete or damaged backup; `otherwise` for the rest.
    static QString refusedBackupText(const QString& backupFile, bool stopped, const QString& otherwise);
    // A backup file's name as the backup writes it: ".fkb" added unless the name already ends with it (any case).
    static QString backupFileName(const QString& chosen);
    // What refuses an update script before it runs, or empty: its two header lines against the database's version
    // (CRLF accepted, nothing else), and CONNECT or CREATE DATABASE in its body.
    static QString scriptProblem(const QString& text, const QString& currentVersion, const QString& requiredVersion);

private:
    class RunGuard;
    void say(const QString& text) const;
    void pause(int ms) const;
    void log(const QString& line) const;
    void closeVerbose();
    bool bringOnline(const QString& database);
    void afterSwitch();

    TMainForm& m_mainForm;
    TVerboseForm* m_verbose;
    bool m_running = false;
};

// Whether `path`, a database or backup file as the engine of `host` names it, is a file of this computer that local
// file calls reach: the embedded engine's (no host), or a server's that runs here (a loopback address, "localhost",
// this computer's name or one of its addresses), when its folder exists. No name is looked up: a server known by
// another name counts as another computer's, whose files only its engine reaches.
bool fileVisibleHere(const QString& host, const QString& path);

// Drops the database the engine names `database` (host part included), as the administrator; failures are ignored.
void dropDatabaseQuietly(const QString& database);

// What the user chooses instead of a folder others can change.
inline const QString ChooseYourOwnFolder =
    QString::fromUtf8("Choisissez un dossier à vous, que les autres utilisateurs ne peuvent pas modifier.");
inline const QString MoveTheCollection =
    QString::fromUtf8("Déplacez la base dans un dossier à vous, que les autres utilisateurs ne peuvent pas modifier, "
                      "puis ouvrez-la par « Ouvrir une autre Base ».");

// The refusal of `command` ("La sauvegarde"), whose engine files or copies the program would write in `folder`,
// when others could put files of theirs in their place there (fb::folderFault), `advice` after it; empty when the
// folder is safe. Only for the embedded engine: a server's engine writes in folders its own user can write in.
QString folderOthersCanChangeRefusal(const QString& command, const QString& folder, const QString& advice);

// The open dialog of the SQL scripts, starting in `folder`: the chosen file, or nothing when cancelled.
std::optional<QString> chooseScriptFile(const QString& folder);

// A script file's text: UTF-8 when it is valid UTF-8, else Windows-1252 (the shipped scripts). Nothing when the
// file cannot be read or is past 64 MB.
std::optional<QString> readScriptText(const QString& path);

// Plugs the commands into the "Administration Base" menu.
TAdminCommands* registerAdminCommands(TMainForm& mainForm);
