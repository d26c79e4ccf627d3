/*
 * Builds the default database path and the administrator's connection parameters, first storing
 * the server part of "host:path" in kad::ServerHost.
 */
#include "phonetic-tool/PhonarelDatabase.h"

#include "app/core/SharedValues.h"

namespace phonarel {

QString defaultDatabase()
{
    return kad::programFolder() + QLatin1Char('/') + kad::DefaultDatabaseFile;
}

QString serverOf(const QString& database)
{
    // A colon after a slash belongs to a file name.
    const qsizetype colon = database.indexOf(QLatin1Char(':'));
    // No colon, or a colon at the start, gives empty; "srv:/k.fdb" gives "srv", while
    // "/mnt/a:b.fdb" gives empty.
    if (colon <= 0 || database.left(colon).contains(QLatin1Char('/')))
        return QString();
    return database.left(colon);
}

fb::ConnectionParams adminConnection(const QString& database)
{
    kad::ServerHost = serverOf(database);
    fb::ConnectionParams params;
    params.database = database;
    params.user = kad::AdminUserName;
    params.password = kad::AdminPassword();
    params.dialect = 3;
    params.charset = QStringLiteral("NONE");
    return params;
}

} // namespace phonarel
