#pragma once

#include <QString>

#include <vector>

namespace fb {

// One command of an SQL script. Apart from Sql, the kinds are the isql commands the script runner
// carries out itself.
struct ScriptCommand {
    enum class Kind { Sql, SetSqlDialect, SetNames, Connect, CreateDatabase, Commit, Rollback, SetAutoDdl };

    Kind kind = Kind::Sql;
    QString text; // as written, without terminator
    int line = 0; // 1-based line of the first token
    int dialect = 3;
    QString charset;                        // SET NAMES, or the DEFAULT CHARACTER SET of CREATE DATABASE (upper case)
    QString database, user, password, role; // CONNECT and CREATE DATABASE, unquoted
    bool on = true;                         // SET AUTODDL
    bool retain = false;                    // COMMIT / ROLLBACK RETAIN
};

// Splits an isql-style script (";" terminators, SET TERM, procedure bodies taken whole) into commands.
// Throws fb::Error with a French message and the line of the offending statement.
std::vector<ScriptCommand> parseScript(const QString& script);

// 'text' with every ' doubled, for writing SQL string literals.
QString quoteLiteral(const QString& text);

} // namespace fb
