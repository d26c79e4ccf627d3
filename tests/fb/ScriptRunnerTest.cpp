// Scripts run for real: PSQL bodies, commands, CONNECT forms and failures.
#include "common/fb/ScriptRunner.h"
#include "common/fb/Attachment.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "tests/support/TestDatabase.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace fb;

namespace {

// Each test gets a fresh test database, an admin attachment to it and one transaction; members are
// built in declaration order, so database exists before db takes its params and db exists before
// tr is bound to it, while the connection itself opens only in SetUp.
class ScriptRunnerTest : public ::testing::Test {
protected:
    testsupport::TestDatabase database;
    Attachment db{database.adminParams()};
    Transaction tr{db};
    void SetUp() override { db.connect(); }

    // Reads one value through a transaction of its own rather than tr; returns an invalid QVariant
    // when the query yields no row, otherwise the first column of the first row.
    QVariant scalar(const QString& sql)
    {
        Transaction t(db);
        Statement st(db, t);
        st.setSql(sql);
        const Dataset rows = st.open();
        return rows.isEmpty() ? QVariant() : rows.value(0, 0);
    }
};

// Semicolons in comments, in string literals and inside PSQL bodies must not end a statement.
// Traced: P_NOTE(3) inserts IDs 0, 1 and 2, the first with the French text, the others with
// l'autre (the doubled quote undone); the block appends ';' to ID 2; the last insert adds ID 9, so
// four rows.
TEST_F(ScriptRunnerTest, RunsPsqlBodiesWholeAndStringsWithSemicolons)
{
    ScriptRunner runner(db, tr);
    runner.run(QStringLiteral(R"(-- a comment; with a semicolon
CREATE TABLE T_NOTE (ID INTEGER NOT NULL, TXT VARCHAR(100));
/* a block comment; BEGIN */
CREATE OR ALTER PROCEDURE P_NOTE (N INTEGER)
AS
DECLARE VARIABLE I INTEGER;
BEGIN
  I = 0;
  WHILE (I < N) DO
  BEGIN
    INSERT INTO T_NOTE (ID, TXT) VALUES (:I, CASE WHEN :I = 0 THEN 'zéro; -- pas un commentaire' ELSE CAST('l''autre' AS VARCHAR(20)) END);
    I = I + 1;
  END
END;
EXECUTE PROCEDURE P_NOTE(3);
EXECUTE BLOCK AS
BEGIN
  IF (EXISTS(SELECT 1 FROM T_NOTE)) THEN
  BEGIN
    UPDATE T_NOTE SET TXT = TXT || ';' WHERE ID = 2;
  END
END;
INSERT INTO T_NOTE (ID, "TXT") VALUES (9, 'fin;');
)"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from T_NOTE")).toLongLong(), 4);
    EXPECT_EQ(scalar(QStringLiteral("select TXT from T_NOTE where ID = 0")).toString(),
              QStringLiteral("zéro; -- pas un commentaire"));
    EXPECT_EQ(scalar(QStringLiteral("select TXT from T_NOTE where ID = 2")).toString(), QStringLiteral("l'autre;"));
}

// SET TERM makes ^ the terminator so the procedure's inner semicolons stay in its body, then
// restores ';' before COMMIT; selecting from P_UN then yields X = 1.
TEST_F(ScriptRunnerTest, IsqlStyleSetTermScriptsRunToo)
{
    ScriptRunner runner(db, tr);
    runner.run(QStringLiteral("SET TERM ^ ;\nCREATE PROCEDURE P_UN RETURNS (X INTEGER) AS BEGIN X = 1; SUSPEND; END^\n"
                              "SET TERM ; ^\nCOMMIT;\n"));
    EXPECT_EQ(scalar(QStringLiteral("select X from P_UN")).toInt(), 1);
}

// With AUTODDL off, the script's ROLLBACK and COMMIT decide: the expected list holds Western
// alone, so the Drame insert must be undone.
TEST_F(ScriptRunnerTest, AutoDdlOffLeavesWorkToCommitOrRollback)
{
    ScriptRunner runner(db, tr);
    runner.run(QStringLiteral("SET AUTODDL OFF;\nINSERT INTO CATEGORIE (LIBELLE) VALUES ('Drame');\nROLLBACK;\n"
                              "INSERT INTO CATEGORIE (LIBELLE) VALUES ('Western');\nCOMMIT;\n"));
    EXPECT_EQ(scalar(QStringLiteral("select list(LIBELLE) from CATEGORIE")).toString(), QStringLiteral("Western"));
}

// Each form must leave db connected; afterwards the attachment must carry the last line's user and
// role, the role given in small letters expected back in capitals, and TAG must hold one row from
// each of the first two scripts.
TEST_F(ScriptRunnerTest, ConnectLinesInEveryForm)
{
    const QString path = database.path();
    const QString cases[] = {
        // the update script's prefix: no ";" on the CONNECT line, statements follow
        QStringLiteral("SET SQL DIALECT 3;\nSET NAMES NONE;\nCONNECT '%1' USER 'SYSDBA' PASSWORD 'masterke'\n"
                       "-- # Script Kadrelio # --\nINSERT INTO TAG (LIBELLE) VALUES ('un');\n"),
        // the purge's prefix: with ";"
        QStringLiteral("CONNECT '%1' USER 'SYSDBA' PASSWORD 'masterke';\nINSERT INTO TAG (LIBELLE) VALUES ('deux');"),
        // the application-user line: no blank before ROLE, last line without ";"
        QStringLiteral("CONNECT '%1' USER 'KADREX21' PASSWORD 'kadrex21'ROLE 'adminkadr'"),
    };
    for (const QString& script : cases) {
        // A new runner per script, all sharing db and tr, so each CONNECT reattaches the same
        // Attachment.
        ScriptRunner runner(db, tr);
        runner.run(script.arg(path));
        EXPECT_TRUE(db.isConnected());
    }
    EXPECT_EQ(db.params().user, QStringLiteral("KADREX21"));
    // trimmed() drops any blanks padding the returned name.
    EXPECT_EQ(scalar(QStringLiteral("select CURRENT_USER from RDB$DATABASE")).toString().trimmed(),
              QStringLiteral("KADREX21"));
    EXPECT_EQ(scalar(QStringLiteral("select CURRENT_ROLE from RDB$DATABASE")).toString().trimmed(),
              QStringLiteral("ADMINKADR"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from TAG")).toLongLong(), 2);
}

// other starts unconnected; CREATE DATABASE must create the file, at a path with blanks and
// accents, and leave other attached so the following CREATE TABLE runs on it.
TEST_F(ScriptRunnerTest, CreateDatabaseAttachesTheNewFile)
{
    const QString path = database.folder() + QStringLiteral("/Nouvelle Base à créer.FDB");
    Attachment other;
    Transaction otherTr(other);
    ScriptRunner runner(other, otherTr);
    runner.run(QStringLiteral("SET SQL DIALECT 3;\nSET NAMES NONE;\nCREATE DATABASE '%1'\nUSER 'SYSDBA' PASSWORD "
                              "'masterke'\nPAGE_SIZE 4096\nDEFAULT CHARACTER SET NONE;\nCREATE TABLE T (A INTEGER);")
                   .arg(path));
    EXPECT_TRUE(other.isConnected());
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST_F(ScriptRunnerTest, FailingStatementStopsWithTheEngineErrorAndItsLine)
{
    ScriptRunner runner(db, tr);
    try {
        runner.run(
            QStringLiteral("INSERT INTO CATEGORIE (LIBELLE) VALUES ('Drame');\n\n"
                           "INSERT INTO TABLE_ABSENTE VALUES (1);\nINSERT INTO CATEGORIE (LIBELLE) VALUES ('X');"));
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.line(), 3);
        EXPECT_TRUE(e.message().contains(QStringLiteral("TABLE_ABSENTE"))) << e.message().toStdString();
    }
    // AUTODDL committed the first statement; the one after the failure never ran.
    EXPECT_EQ(scalar(QStringLiteral("select list(LIBELLE) from CATEGORIE")).toString(), QStringLiteral("Drame"));
}

// Each script fails on its second line before anything runs, so TAG stays empty although every
// first statement is valid: an unclosed string, an unfinished procedure body, a refused command,
// and a last statement with no terminator.
TEST_F(ScriptRunnerTest, SyntaxErrorsRunNothing)
{
    const struct {
        const char* script;
        int line;
    } cases[] = {
        {"INSERT INTO TAG (LIBELLE) VALUES ('a');\nINSERT INTO TAG (LIBELLE) VALUES ('pas fini);\n", 2},
        {"INSERT INTO TAG (LIBELLE) VALUES ('a');\nCREATE PROCEDURE P AS BEGIN\n  EXIT;\n", 2},
        {"INSERT INTO TAG (LIBELLE) VALUES ('a');\nSET ECHO ON;\n", 2},
        {"INSERT INTO TAG (LIBELLE) VALUES ('a');\nINSERT INTO TAG (LIBELLE) VALUES ('b')\n", 2},
    };
    for (const auto& c : cases) {
        ScriptRunner runner(db, tr);
        try {
            runner.run(QString::fromUtf8(c.script));
            ADD_FAILURE() << c.script;
        } catch (const Error& e) {
            EXPECT_EQ(e.line(), c.line) << c.script << " : " << e.message().toStdString();
        }
    }
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from TAG")).toLongLong(), 0);
}

} // namespace
