/*
 * Checks parseNamedParameters, which turns each :name marker into a positional ? and lists the
 * names upper-cased in their order, with an empty entry for each ? already present. Markers inside
 * string literals, double-quoted identifiers and both comment forms stay untouched, and a colon
 * not followed by a name is left as it is. PSQL statements (blocks, procedures, triggers,
 * functions, package bodies) come back unchanged with no names, since their colons are variables.
 */
#include "common/fb/SqlParameters.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

// Readable failure messages for QString comparisons.
static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

TEST(SqlParameters, ReplacesNamesOutsideStringsIdentifiersAndComments)
{
    struct Case {
        const char* name;
        QString sql;
        QString expectedSql;
        QStringList names;
    };
    // Repeated names are listed each time they occur, so a value bound by name fills every
    // position; names may carry digits, underscores and $.
    const Case cases[] = {
        {"one name", "SELECT * FROM FILM WHERE ID = :id", "SELECT * FROM FILM WHERE ID = ?", {"ID"}},
        {"repeated names in mixed case",
         "WHERE A = :Titre OR B = :titre AND C = :nb_2$",
         "WHERE A = ? OR B = ? AND C = ?",
         {"TITRE", "TITRE", "NB_2$"}},
        {"positional markers are listed unnamed", "VALUES (?, :nom,?)", "VALUES (?, ?,?)", {"", "NOM", ""}},
        {"strings",
         "WHERE T = ':x' AND U = 'it''s :y ?' AND V = :v",
         "WHERE T = ':x' AND U = 'it''s :y ?' AND V = ?",
         {"V"}},
        {"time literal", "WHERE H = TIME '10:30' AND D=:d", "WHERE H = TIME '10:30' AND D=?", {"D"}},
        {"quoted identifiers",
         "SELECT \":a\" FROM T WHERE \"X?\" = :x",
         "SELECT \":a\" FROM T WHERE \"X?\" = ?",
         {"X"}},
        {"comments",
         "-- :c ?\nSELECT 1 /* :d ? */ FROM T WHERE A = :a",
         "-- :c ?\nSELECT 1 /* :d ? */ FROM T WHERE A = ?",
         {"A"}},
        {"colon not followed by a name", "SELECT ARR[1:2], : x FROM T", "SELECT ARR[1:2], : x FROM T", {}},
        {"nothing to replace", "SELECT 1 FROM RDB$DATABASE", "SELECT 1 FROM RDB$DATABASE", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fb::NamedSql parsed = fb::parseNamedParameters(c.sql);
        EXPECT_EQ(parsed.sql, c.expectedSql);
        EXPECT_EQ(parsed.names, c.names);
    }
}

// Neither the ? of an EXECUTE BLOCK input nor a comment before CREATE stops the statement being
// recognized as PSQL.
TEST(SqlParameters, LeavesPsqlUnchangedSinceItsColonsAreVariables)
{
    const QString cases[] = {
        "EXECUTE BLOCK (X INT = ?) RETURNS (Y INT) AS BEGIN SELECT :X FROM T INTO :Y; SUSPEND; END",
        "/* new */ CREATE OR ALTER PROCEDURE P (A INT) AS DECLARE VARIABLE B INT; BEGIN B = :A; END",
        "recreate trigger T for FILM before insert as begin new.ID = :x; end",
        "ALTER FUNCTION F RETURNS INT AS BEGIN RETURN :V; END",
        "CREATE PACKAGE BODY P AS BEGIN PROCEDURE A AS BEGIN X = :Y; END END",
    };
    for (const QString& sql : cases) {
        SCOPED_TRACE(sql.toStdString());
        const fb::NamedSql parsed = fb::parseNamedParameters(sql);
        EXPECT_EQ(parsed.sql, sql);
        EXPECT_TRUE(parsed.names.isEmpty());
    }
}

} // namespace
