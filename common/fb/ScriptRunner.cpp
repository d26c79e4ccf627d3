#include "common/fb/ScriptRunner.h"

#include "common/fb/Attachment.h"
#include "common/fb/Error.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"

namespace fb {

void ScriptRunner::run(const QString& script)
{
    const std::vector<ScriptCommand> commands = parseScript(script);
    m_dialect = m_db.dialect();
    for (const ScriptCommand& command : commands) {
        if (m_progress)
            m_progress(command);
        try {
            runCommand(command);
        } catch (const Error& e) {
            throw Error(e.message(), e.sqlCode(), command.line, e.status());
        }
    }
}

void ScriptRunner::runCommand(const ScriptCommand& command)
{
    switch (command.kind) {
    case ScriptCommand::Kind::Sql:
        runSql(command);
        break;
    case ScriptCommand::Kind::SetSqlDialect:
        if (command.dialect < 1 || command.dialect > 3)
            throw Error(QStringLiteral("Dialecte SQL inconnu : %1").arg(command.dialect));
        m_dialect = command.dialect;
        m_db.params().dialect = command.dialect;
        break;
    case ScriptCommand::Kind::SetNames:
        m_charset = command.charset;
        break;
    case ScriptCommand::Kind::SetAutoDdl:
        m_autoDdl = command.on;
        break;
    case ScriptCommand::Kind::Commit:
        command.retain ? m_tr.commitRetaining() : m_tr.commit();
        break;
    case ScriptCommand::Kind::Rollback:
        command.retain ? m_tr.rollbackRetaining() : m_tr.rollback();
        break;
    case ScriptCommand::Kind::Connect: {
        // The connection keeps its own role; the CONNECT's role serves one that has none.
        ConnectionParams params = reattachParams(command);
        if (params.role.isEmpty())
            params.role = command.role;
        m_db.connect(params);
        break;
    }
    case ScriptCommand::Kind::CreateDatabase: {
        ConnectionParams params = reattachParams(command);
        params.role.clear();
        m_db.createDatabase(command.text, params);
        break;
    }
    }
}

// Work done before a CONNECT or CREATE DATABASE is kept, as isql does; then the connection is
// closed and its parameters set to the command's.
ConnectionParams ScriptRunner::reattachParams(const ScriptCommand& command)
{
    if (m_db.isConnected()) {
        m_tr.commit();
        m_db.disconnect();
    }
    ConnectionParams params = m_db.params();
    params.database = command.database;
    params.user = command.user;
    params.password = command.password;
    params.dialect = m_dialect;
    params.charset = m_charset;
    return params;
}

void ScriptRunner::runSql(const ScriptCommand& command)
{
    if (!m_db.isConnected())
        throw Error(QStringLiteral("Aucune base de données n'est connectée pour exécuter : %1").arg(command.text));
    Statement statement(m_db, m_tr);
    // Script statements carry no parameters: PSQL variables and the like stay as written.
    statement.setSql(command.text);
    statement.prepare();
    if (statement.paramCount() > 0)
        throw Error(QStringLiteral("Paramètre sans valeur dans le script : %1").arg(command.text));
    statement.execute();
    while (statement.fetch()) {
    }
    statement.close();
    if (m_autoDdl) {
        statement.setSql(QString()); // release the statement before its transaction ends
        m_tr.commit();
    }
}

} // namespace fb
