#pragma once

// A database carrying an ON CONNECT trigger that never ends: any attach that runs database triggers hangs in it.
#include "common/fb/Attachment.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"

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

// A backup of `path` at `backup`, made without running its database triggers. True on success.
inline bool backUpWithoutTriggers(const QString& path, const QString& backup)
{
    return QProcess::execute(QStringLiteral("gbak"),
                             {QStringLiteral("-b"), QStringLiteral("-nodbtriggers"), QStringLiteral("-user"),
                              QStringLiteral("SYSDBA"), path, backup}) == 0;
}

} // namespace testsupport
