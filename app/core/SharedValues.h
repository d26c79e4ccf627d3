#pragma once

#include <QString>

// Values the whole program shares: constants of this version and the connection's place.
namespace kad {

inline const QString VersionCaption = QStringLiteral("Kadrelio Version 4.2.1 - ");
inline const QString RequiredDbVersion = QStringLiteral("2.0.6");
inline const QString DefaultDatabaseFile = QStringLiteral("KADREX21.FDB");
inline const QString AppUserName = QStringLiteral("KADREX21");
inline const QString AppRoleName = QStringLiteral("adminkadr");
inline const QString ConnectionRole = QStringLiteral("ADMINKADR");
inline const QString AdminUserName = QStringLiteral("SYSDBA");
inline const QString SettingsFileName = QStringLiteral("TheXml.xml");
inline const QString SettingsBackupFileName = QStringLiteral("Kadrelio.xml");
// The folder of the program folder where the build lays out the update scripts.
inline const QString UpdateScriptsFolder = QStringLiteral("Mise à Jour Base");

// The program folder (where the programs, the engine root and the default database are).
QString programFolder();
void setProgramFolder(const QString& folder); // tests

// Address of the Firebird server; empty for the local file through the embedded engine.
extern QString ServerHost;
// Schema version of the connected database, set by CheckDatabaseVersion.
extern QString CurrentDbVersion;

// The product web site (scheme and host, no trailing slash) and the user guide: settings
// ("Options\WebSite", "Options\UserGuideAddress"), empty by default. An empty site skips the
// version check and disables the links made from it.
QString WebSite();
QString UserGuideAddress();

// Passwords: the embedded engine checks none; for a server they come from the keyring, or are
// asked once and kept in memory. Never stored in the settings file.
QString AppUserPassword();
QString AdminPassword();

// The message of a database whose version is not this program's: the versions, then where the update scripts are
// found, the web site when one is set, else the program folder's UpdateScriptsFolder.
QString olderDatabaseMessage();

// "host:" when a server is set, else empty: the prefix of connection names.
QString hostPart();

// The setting "DataBaseName" of a local database inside the program folder is its place in that folder, so that a
// copy of the program folder opens its own copy of the database; any other name is stored as it is.
QString storedDatabaseName(const QString& database);
// The database a stored "DataBaseName" names: a relative one is in the program folder.
QString databaseFromStored(const QString& stored);

} // namespace kad
