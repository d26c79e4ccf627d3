#pragma once

// A database carrying an ON CONNECT trigger that never ends: any attach that runs database triggers hangs in it.
#include "common/fb/Attachment.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>

namespace testsupport {

inline void addEndlessConnectTrigger(const QString& path)
{
    fb::ConnectionParams params{path, QStringLiteral("SYSDBA"), QString(), QString()};
    params.noDatabaseTriggers = true;
    fb::Attachment db(params);
    db.connect();
    fb::Transaction tr(db);
    fb::Statement st(db, tr);
    st.setSql(QStringLiteral("CREATE TRIGGER KAD_ENDLESS ACTIVE ON CONNECT AS DECLARE VARIABLE I INTEGER = 0; "
                             "BEGIN WHILE (1 = 1) DO I = 1 - I; END"));
    st.execute();
    tr.commit();
    db.disconnect();
}

// A backup at `backup` (its folder made) of a copy of the template database at `scratch` given an endless connect
// trigger, made without running it. True on success.
inline bool backUpAnEndlessConnectTrigger(const QString& scratch, const QString& backup)
{
    if (!QFile::copy(templateDatabase(), scratch) || !QDir().mkpath(QFileInfo(backup).path()))
        return false;
    addEndlessConnectTrigger(scratch);
    return QProcess::execute(QStringLiteral("gbak"),
                             {QStringLiteral("-b"), QStringLiteral("-nodbtriggers"), QStringLiteral("-user"),
                              QStringLiteral("SYSDBA"), scratch, backup}) == 0;
}

} // namespace testsupport
