/*
 * Holds the connection state the whole program shares, and derives values from it and from the
 * settings file. ServerHost picks the mode. When it is empty, the database is a local file opened
 * through the embedded engine: names inside the program folder are stored relative to it, and no
 * password is looked up. When it is set, database names pass through unchanged, and passwords come
 * from the platform credentials under user@host.
 */
#include "app/core/SharedValues.h"

#include "app/core/SettingsFile.h"
#include "platform/Credentials.h"

#include <QCoreApplication>
#include <QDir>

namespace kad {

QString ServerHost;
QString CurrentDbVersion;

namespace {

// A function-local static, made on first use; empty means no override.
QString& folderOverride()
{
    static QString folder;
    return folder;
}

QString serverPassword(const QString& user)
{
    if (ServerHost.isEmpty())
        return QString(); // the embedded engine checks no password
    // The credential is named user, '@', host; a missing entry gives an empty password.
    return platform::credentials().password(user + QLatin1Char('@') + ServerHost).value_or(QString());
}

} // namespace

QString programFolder()
{
    return folderOverride().isEmpty() ? QCoreApplication::applicationDirPath() : folderOverride();
}

void setProgramFolder(const QString& folder)
{
    folderOverride() = folder;
}

QString storedDatabaseName(const QString& database)
{
    // Server names, empty names and relative names are already in stored form.
    if (!ServerHost.isEmpty() || database.isEmpty() || QDir::isRelativePath(database))
        return database;
    const QString relative = QDir(programFolder()).relativeFilePath(QDir::cleanPath(database));
    // A database outside the program folder gives a path starting with "..", or an absolute one
    // across drives, so it is stored whole. For example, folder C:/Kad and file C:/Kad/data/X.FDB
    // store data/X.FDB.
    return relative.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(relative) ? database : relative;
}

QString databaseFromStored(const QString& stored)
{
    if (!ServerHost.isEmpty() || stored.isEmpty() || !QDir::isRelativePath(stored))
        return stored;
    return QDir(programFolder()).filePath(stored);
}

QString WebSite()
{
    QString site = TSettingsFile::instance().readString(QStringLiteral("Options\\WebSite")).trimmed();
    // Every trailing slash is removed, so callers can append a path after one slash.
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return site;
}

QString UserGuideAddress()
{
    return TSettingsFile::instance().readString(QStringLiteral("Options\\UserGuideAddress")).trimmed();
}

QString AppUserPassword()
{
    return serverPassword(AppUserName);
}

QString AdminPassword()
{
    return serverPassword(AdminUserName);
}

QString olderDatabaseMessage()
{
    const QString site = WebSite();
    return QStringLiteral("Votre Base de données n'est pas compatible avec cette version de kadrelio!!!\r\n"
                          "Veuillez télécharger et installer l'ensemble des scripts de mise à jour\r\n"
                          "De la version: ") +
           CurrentDbVersion + QStringLiteral(" à la version ") + RequiredDbVersion + QStringLiteral("\r\n") +
           (site.isEmpty() ? QStringLiteral("Ils sont livrés dans le dossier ") +
                                 QDir::toNativeSeparators(programFolder() + QLatin1Char('/') + UpdateScriptsFolder) +
                                 QStringLiteral(" : appliquez-les l'un après l'autre par \"Script de Mise à Jour...\".")
                           : QStringLiteral("Depuis le site :") + site);
}

QString hostPart()
{
    return ServerHost.isEmpty() ? QString() : ServerHost + QLatin1Char(':');
}

} // namespace kad
