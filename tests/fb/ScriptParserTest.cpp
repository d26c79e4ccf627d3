/*
 * Exercises fb::parseScript, which turns a whole SQL script into a vector of ScriptCommand values,
 * and fb::quoteLiteral. Most tests build a table of cases and loop over it. Each iteration is
 * tagged with SCOPED_TRACE so that a failure names its case. Splitting cases share expectSplits,
 * which compares only the command texts. Other tests check the fields filled in per command: kind,
 * starting line, dialect, charset, the on and retain flags, and the connection fields of CONNECT
 * and CREATE DATABASE. Errors are expected as fb::Error, carrying a message that starts with the
 * line number and a separate line() value.
 */
#include "common/fb/ScriptParser.h"

#include "common/fb/Error.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// Readable failure messages for QString comparisons.
static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

using fb::ScriptCommand;
using Kind = fb::ScriptCommand::Kind;

// Maps commands to their texts in order, so one QStringList comparison checks both how many
// commands came out and what each holds; an empty vector yields an empty list.
QStringList textsOf(const std::vector<ScriptCommand>& commands)
{
    QStringList texts;
    for (const ScriptCommand& command : commands)
        texts.append(command.text);
    return texts;
}

// One splitting scenario: name labels the trace, script is the parser input, and texts lists the
// expected command texts in order, with terminators and dropped comments already removed.
struct SplitCase {
    const char* name;
    QString script;
    QStringList texts;
};

// Turns a thrown fb::Error into a non-fatal failure showing its message, so the caller's loop goes
// on to the remaining cases instead of the exception ending the whole test.
void expectSplits(const SplitCase& c)
{
    SCOPED_TRACE(c.name);
    try {
        EXPECT_EQ(textsOf(fb::parseScript(c.script)), c.texts);
    } catch (const fb::Error& e) {
        ADD_FAILURE() << e.message().toStdString();
    }
}

TEST(ScriptParser, SplitsAtTerminatorsOutsideStringsIdentifiersAndComments)
{
    // Each script puts ; or comment markers where a naive split would cut: inside string literals,
    // q'{...}' literals, double-quoted identifiers and comments. Comments between statements
    // vanish. Comments inside a statement stay in its text, even a trailing -- comment before the
    // terminator. Empty statements from ;; produce nothing, and CRLF inside a statement is kept.
    const SplitCase cases[] = {
        {"strings holding ; -- and doubled quotes",
         "INSERT INTO T VALUES ('a;b', '-- not a comment', 'l''été; oui');\nSELECT 1 FROM RDB$DATABASE;",
         {"INSERT INTO T VALUES ('a;b', '-- not a comment', 'l''été; oui')", "SELECT 1 FROM RDB$DATABASE"}},
        {"alternative quoting", "SELECT q'{it's; fine}' FROM T;", {"SELECT q'{it's; fine}' FROM T"}},
        {"quoted identifiers holding ;",
         "CREATE TABLE \"A;B\" (\"x\"\";y\" INT);",
         {"CREATE TABLE \"A;B\" (\"x\"\";y\" INT)"}},
        {"comments between statements are dropped",
         "-- header; not a statement\n/* ; BEGIN */\nSELECT 1 FROM T; -- after;\n/* trailing */\n",
         {"SELECT 1 FROM T"}},
        {"comments inside a statement stay", "SELECT 1 /* ; */ FROM T -- why;\n;", {"SELECT 1 /* ; */ FROM T -- why;"}},
        {"empty statements and crlf",
         ";;SELECT 1 FROM T;;\r\nSELECT 2\r\nFROM T;\r\n",
         {"SELECT 1 FROM T", "SELECT 2\r\nFROM T"}},
    };
    for (const SplitCase& c : cases)
        expectSplits(c);
}

TEST(ScriptParser, TakesProcedureAndTriggerBodiesWhole)
{
    // Inner ; and END tokens appear at several depths: nested BEGIN/END blocks, CASE ... END
    // inside expressions and declarations, and END; hidden in comments. The expected command runs
    // to the final END, so the parser must track block depth rather than stop at the first END or
    // ;.
    const QString procedure = R"(CREATE PROCEDURE FILMS_PAR_ANNEE (ANNEE INT = CAST(1900 AS INT))
RETURNS (TITRE VARCHAR(100), END_DATE DATE)
AS
DECLARE VARIABLE N INT;
DECLARE VARIABLE GENRE VARCHAR(20) = CASE WHEN 1 = 1 THEN 'a' END;
BEGIN
  N = 0; /* END; */
  FOR SELECT TITRE, DATE_FIN FROM FILM WHERE ANNEE = :ANNEE INTO :TITRE, :END_DATE DO
  BEGIN
    IF (N > 10) THEN
    BEGIN
      N = CASE WHEN N > 20 THEN 0 ELSE N + 1 END;
      EXIT; -- END;
    END
    ELSE
      N = N + 1;
    SUSPEND;
  END
END)";
    // A DECLARE PROCEDURE with its own BEGIN/END comes before the main BEGIN, so the first END
    // only closes the sub-routine and the block continues.
    const QString subRoutine = R"(EXECUTE BLOCK RETURNS (N INT)
AS
  DECLARE PROCEDURE DOUBLE_IT (X INT) RETURNS (Y INT)
  AS
  BEGIN
    Y = X * 2;
  END
  DECLARE VARIABLE V INT = 2;
BEGIN
  EXECUTE PROCEDURE DOUBLE_IT(:V) RETURNING_VALUES :N;
  SUSPEND;
END)";
    const QString trigger = R"(CREATE OR ALTER TRIGGER FILM_BI FOR FILM ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(GEN_FILM, 1);
  NEW.TITRE = 'END; /* not a comment';
END)";
    // The external procedure shows that AS inside parentheses (the CAST default) must not start a
    // body. The package header shows that BEGIN ... END around ;-separated declarations is kept
    // whole. Keywords match case-insensitively and across line breaks.
    const SplitCase cases[] = {
        {"procedure with declarations, nested blocks and case",
         procedure + ";\nSELECT 1 FROM T;",
         {procedure, "SELECT 1 FROM T"}},
        {"execute block",
         "EXECUTE BLOCK (X INT = ?) RETURNS (Y INT) AS BEGIN Y = X; SUSPEND; END;",
         {"EXECUTE BLOCK (X INT = ?) RETURNS (Y INT) AS BEGIN Y = X; SUSPEND; END"}},
        {"sub-routine before the body", subRoutine + ";\nCOMMIT;", {subRoutine, "COMMIT"}},
        {"create or alter trigger, then a trigger statement without body",
         trigger + ";\nALTER TRIGGER FILM_BI INACTIVE;",
         {trigger, "ALTER TRIGGER FILM_BI INACTIVE"}},
        {"external procedure: AS only inside parentheses, so no body",
         "CREATE PROCEDURE EXT (X INT = CAST(1 AS INT)) EXTERNAL NAME 'm!f' ENGINE UDR; COMMIT;",
         {"CREATE PROCEDURE EXT (X INT = CAST(1 AS INT)) EXTERNAL NAME 'm!f' ENGINE UDR", "COMMIT"}},
        {"package header",
         "RECREATE PACKAGE P AS BEGIN PROCEDURE A; FUNCTION B RETURNS INT; END; COMMIT;",
         {"RECREATE PACKAGE P AS BEGIN PROCEDURE A; FUNCTION B RETURNS INT; END", "COMMIT"}},
        {"lower case and line breaks between keywords",
         "create or\nalter function f returns int as begin return 1; end;select 1 from t;",
         {"create or\nalter function f returns int as begin return 1; end", "select 1 from t"}},
    };
    for (const SplitCase& c : cases)
        expectSplits(c);
}

TEST(ScriptParser, SetTermChangesTheTerminatorUntilRestored)
{
    // SET TERM commands produce no command themselves. While ^ is the terminator, ; is plain text,
    // so two SELECTs join into one command, and 'a^b' shows the terminator is still ignored inside
    // strings. Terminators may be several characters (!!), and lower-case set term works. Each SET
    // TERM ends with the terminator in force before it, even with no blank in between.
    const SplitCase cases[] = {
        {"caret then double bang then back",
         "SET TERM ^ ;\n"
         "CREATE PROCEDURE P AS\nBEGIN\n  SUSPEND;\nEND^\n"
         "SELECT 'a^b' FROM T; SELECT 2 FROM T^\n"
         "SET TERM !! ^\n"
         "EXECUTE BLOCK AS BEGIN END!!\n"
         "set term ; !!\n"
         "SELECT 3 FROM T;",
         {"CREATE PROCEDURE P AS\nBEGIN\n  SUSPEND;\nEND", "SELECT 'a^b' FROM T; SELECT 2 FROM T",
          "EXECUTE BLOCK AS BEGIN END", "SELECT 3 FROM T"}},
        {"terminator glued to the new one",
         "SET TERM ^;\nSELECT 1 FROM T^\nSET TERM ;^\nSELECT 2 FROM T;",
         {"SELECT 1 FROM T", "SELECT 2 FROM T"}},
    };
    for (const SplitCase& c : cases)
        expectSplits(c);
}

TEST(ScriptParser, GivesEachCommandTheLineOfItsFirstToken)
{
    const QString script = "-- header\n"
                           "/* block\n"
                           "   comment */ SELECT 1\n"
                           "FROM T;\n"
                           "\n"
                           "CREATE PROCEDURE P AS\n"
                           "BEGIN\n"
                           "END; SELECT 'two\nlines' FROM T;\n"
                           "COMMIT;";
    std::vector<int> lines;
    for (const ScriptCommand& command : fb::parseScript(script))
        lines.push_back(command.line);
    EXPECT_EQ(lines, (std::vector<int>{3, 6, 8, 10}));
}

TEST(ScriptParser, RecognisesTheCommandsTheRunnerCarriesOut)
{
    // Defaults describe the neutral result (dialect 3, empty charset, on true, retain false), so
    // each row lists only the fields it changes.
    struct Case {
        QString script;
        Kind kind;
        int dialect = 3;
        QString charset = {};
        bool on = true;
        bool retain = false;
    };
    // SET NAMES upper-cases the charset, turning win1252 into WIN1252, and a bare SET AUTODDL
    // counts as on. WORK and SNAPSHOT are optional words around RETAIN. Statements that only share
    // a leading keyword with these commands, such as ROLLBACK TO SAVEPOINT, SET GENERATOR, SET
    // TRANSACTION or a table named SETTINGS, fall back to Kind::Sql.
    const Case cases[] = {
        {"SET SQL DIALECT 1;", Kind::SetSqlDialect, 1},
        {"set  sql\n dialect 3;", Kind::SetSqlDialect, 3},
        {"SET NAMES win1252;", Kind::SetNames, 3, "WIN1252"},
        {"SET AUTODDL OFF;", Kind::SetAutoDdl, 3, {}, false},
        {"SET AUTODDL ON;", Kind::SetAutoDdl},
        {"SET AUTODDL;", Kind::SetAutoDdl},
        {"COMMIT;", Kind::Commit},
        {"COMMIT WORK;", Kind::Commit},
        {"COMMIT RETAIN;", Kind::Commit, 3, {}, true, true},
        {"commit work retain snapshot;", Kind::Commit, 3, {}, true, true},
        {"ROLLBACK;", Kind::Rollback},
        {"ROLLBACK WORK RETAIN;", Kind::Rollback, 3, {}, true, true},
        {"ROLLBACK TO SAVEPOINT S1;", Kind::Sql},
        {"ROLLBACK WORK TO S1;", Kind::Sql},
        {"SET GENERATOR GEN_FILM TO 10;", Kind::Sql},
        {"SET STATISTICS INDEX IX_TITRE;", Kind::Sql},
        {"SET TRANSACTION READ COMMITTED;", Kind::Sql},
        {"CREATE TABLE SETTINGS (X INT);", Kind::Sql},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script.toStdString());
        const std::vector<ScriptCommand> commands = fb::parseScript(c.script);
        // ASSERT ends the test here so that front() below never reads from an empty vector.
        ASSERT_EQ(commands.size(), 1u);
        const ScriptCommand& command = commands.front();
        EXPECT_EQ(command.kind, c.kind);
        // chopped(1) drops the trailing ; of each script, so text must be the statement with only
        // its terminator removed, original case and spacing such as the double blank kept.
        EXPECT_EQ(command.text, c.script.chopped(1));
        EXPECT_EQ(command.dialect, c.dialect);
        EXPECT_EQ(command.charset, c.charset);
        EXPECT_EQ(command.on, c.on);
        EXPECT_EQ(command.retain, c.retain);
    }
}

TEST(ScriptParser, ReadsConnectWithOrWithoutTerminator)
{
    struct Case {
        const char* name;
        QString script;
        QString database, user, password, role;
        QStringList otherCommands;
    };
    // CONNECT may end at a line break instead of the terminator when the script ends or a new
    // statement follows, yet its clauses may continue on later lines. Values may be single- or
    // double-quoted, with doubled quotes reduced to one, or bare and taken as written. An unknown
    // CACHE clause is accepted, and a trailing -- comment must not stay in the command text.
    const Case cases[] = {
        {"with terminator",
         "CONNECT 'localhost:/data/films.fdb' USER 'SYSDBA' PASSWORD 'masterkey';\nSELECT 1 FROM T;",
         "localhost:/data/films.fdb",
         "SYSDBA",
         "masterkey",
         "",
         {"SELECT 1 FROM T"}},
        {"last line without terminator",
         "SET NAMES WIN1252;\nCONNECT 'films.fdb' USER 'u' PASSWORD 'p'",
         "films.fdb",
         "u",
         "p",
         "",
         {"SET NAMES WIN1252"}},
        {"line without terminator, statements follow",
         "CONNECT 'films.fdb' USER 'u' PASSWORD 'p' -- dev base\nCREATE TABLE T (X INT);",
         "films.fdb",
         "u",
         "p",
         "",
         {"CREATE TABLE T (X INT)"}},
        {"no blank before ROLE",
         "CONNECT 'films.fdb' USER 'kadr' PASSWORD 'p'ROLE 'adminkadr';",
         "films.fdb",
         "kadr",
         "p",
         "adminkadr",
         {}},
        {"double quotes and doubled quotes",
         "CONNECT \"C:\\Films\\films.fdb\" USER \"sysdba\" PASSWORD 'it''s' ROLE \"R\"\"1\";",
         "C:\\Films\\films.fdb",
         "sysdba",
         "it's",
         "R\"1",
         {}},
        {"bare values as written",
         "CONNECT localhost:films USER sysdba PASSWORD masterKey CACHE 2048;",
         "localhost:films",
         "sysdba",
         "masterKey",
         "",
         {}},
        {"clauses continued on the next lines",
         "CONNECT 'films.fdb'\n  USER 'u'\n  PASSWORD 'p';\nSELECT 1 FROM T;",
         "films.fdb",
         "u",
         "p",
         "",
         {"SELECT 1 FROM T"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ScriptCommand> commands;
        try {
            commands = fb::parseScript(c.script);
        } catch (const fb::Error& e) {
            ADD_FAILURE() << e.message().toStdString();
            continue;
        }
        QStringList others;
        // Non-CONNECT commands are gathered in order, and exactly one CONNECT is expected per
        // script, its fields checked wherever it appears.
        int connects = 0;
        for (const ScriptCommand& command : commands) {
            if (command.kind != Kind::Connect) {
                others.append(command.text);
                continue;
            }
            ++connects;
            EXPECT_EQ(command.database, c.database);
            EXPECT_EQ(command.user, c.user);
            EXPECT_EQ(command.password, c.password);
            EXPECT_EQ(command.role, c.role);
            EXPECT_FALSE(command.text.contains(u"--"));
        }
        EXPECT_EQ(connects, 1);
        EXPECT_EQ(others, c.otherCommands);
    }
}

TEST(ScriptParser, KeepsCreateDatabaseWholeAndPicksOutItsFields)
{
    struct Case {
        QString statement;
        QString database, user, password, charset;
    };
    // Fields are picked out while the text stays whole: DEFAULT CHARACTER SET is upper-cased into
    // charset, while PAGE_SIZE and COLLATION appear only in the text. Lower-case CREATE SCHEMA
    // counts as CREATE DATABASE, and missing USER, PASSWORD and charset stay empty.
    const Case cases[] = {
        {"CREATE DATABASE 'localhost:/data/films.fdb'\n  USER 'SYSDBA' PASSWORD 'masterkey'\n  PAGE_SIZE = 8192\n"
         "  DEFAULT CHARACTER SET win1252 COLLATION PXW_FRA",
         "localhost:/data/films.fdb", "SYSDBA", "masterkey", "WIN1252"},
        {"create schema 'films.fdb' page_size 4096", "films.fdb", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement.toStdString());
        // The terminator is added here so text can be compared against the statement exactly as
        // written.
        const std::vector<ScriptCommand> commands = fb::parseScript(c.statement + ";");
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].kind, Kind::CreateDatabase);
        EXPECT_EQ(commands[0].text, c.statement);
        EXPECT_EQ(commands[0].database, c.database);
        EXPECT_EQ(commands[0].user, c.user);
        EXPECT_EQ(commands[0].password, c.password);
        EXPECT_EQ(commands[0].charset, c.charset);
    }
}

TEST(ScriptParser, ReportsSyntaxErrorsWithTheirLine)
{
    struct Case {
        QString script;
        int line;
        QString message;
    };
    const Case cases[] = {
        {"SELECT 1 FROM T;\n\nSELECT 'abc\nFROM T;", 3, "Ligne 3 : chaîne de caractères non terminée"},
        {"SELECT \"abc FROM T;", 1, "Ligne 1 : identificateur entre guillemets non terminé"},
        {"SELECT 1 FROM T;\n/* open\n", 2, "Ligne 2 : commentaire non terminé"},
        {"SELECT 1 /* open FROM T;", 1, "Ligne 1 : commentaire non terminé"},
        {"SELECT 1 FROM T;\nCREATE PROCEDURE P AS\nBEGIN\n  IF (1 = 1) THEN BEGIN END;\n", 2,
         "Ligne 2 : corps de procédure ou de trigger non terminé"},
        {"SELECT 1 FROM T;\nSELECT 2\nFROM T\n-- done\n", 2, "Ligne 2 : instruction non terminée (\";\" manquant)"},
        {"SET TERM ^ ;\nSELECT 1 FROM T;", 2, "Ligne 2 : instruction non terminée (\"^\" manquant)"},
        {"SELECT 1 FROM T;\n\n\nSET ECHO ON;", 4, "Ligne 4 : instruction de script inconnue : SET ECHO ON"},
        {"SHOW TABLES;", 1, "Ligne 1 : instruction de script inconnue : SHOW TABLES"},
        {"SET SQL DIALECT 4;", 1, "Ligne 1 : instruction de script invalide : SET SQL DIALECT 4"},
        {"CONNECT 'films.fdb' USERNAME 'u';", 1,
         "Ligne 1 : instruction de script invalide : CONNECT 'films.fdb' USERNAME 'u'"},
        {"COMMIT NOW;", 1, "Ligne 1 : instruction de script invalide : COMMIT NOW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script.toStdString());
        try {
            fb::parseScript(c.script);
            // Reaching this line means parseScript returned without throwing.
            ADD_FAILURE() << "no error";
        } catch (const fb::Error& e) {
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(e.line(), c.line);
        }
    }
}

// Wraps the text in single quotes and doubles each apostrophe inside, so an empty input gives two
// quotes and two apostrophes become six characters.
TEST(ScriptParser, QuoteLiteralDoublesApostrophes)
{
    EXPECT_EQ(fb::quoteLiteral(""), "''");
    EXPECT_EQ(fb::quoteLiteral("l'été"), "'l''été'");
    EXPECT_EQ(fb::quoteLiteral("''"), "''''''");
}

} // namespace
