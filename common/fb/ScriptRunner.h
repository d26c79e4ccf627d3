#pragma once

#include "common/fb/Attachment.h"
#include "common/fb/ScriptParser.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace fb {

class Transaction;

// Runs a script on one connection and its transaction: SQL statements, and the commands
// SET SQL DIALECT, SET NAMES, SET AUTODDL, CONNECT, CREATE DATABASE, COMMIT and ROLLBACK.
// The whole script is parsed first, so a syntax error runs nothing. A failing statement stops
// the run with the engine's message and the statement's line (fb::Error::line()).
// With AUTODDL on (the default) every statement is committed once it has run.
class ScriptRunner {
public:
    ScriptRunner(Attachment& db, Transaction& tr) : m_db(db), m_tr(tr) {}

    void setAutoDdl(bool on) { m_autoDdl = on; }
    bool autoDdl() const { return m_autoDdl; }
    // Called before each command runs.
    void setProgress(std::function<void(const ScriptCommand&)> progress) { m_progress = std::move(progress); }

    void run(const QString& script);
    void run(const QStringList& lines) { run(lines.join(QLatin1Char('\n'))); }

private:
    void runCommand(const ScriptCommand& command);
    void runSql(const ScriptCommand& command);
    ConnectionParams reattachParams(const ScriptCommand& command);

    Attachment& m_db;
    Transaction& m_tr;
    bool m_autoDdl = true;
    int m_dialect = 3;
    QString m_charset = QStringLiteral("NONE");
    std::function<void(const ScriptCommand&)> m_progress;
};

} // namespace fb
