// The access layer against a real database through the embedded engine.
#include "common/fb/Attachment.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "tests/support/TestDatabase.h"

#include <QDate>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace fb;

namespace {

// Each test gets its own testsupport::TestDatabase and an attachment to it, and SetUp connects
// before the body runs. The counts checked below assume FILM and CATEGORIE start empty.
class DatabaseAccessTest : public ::testing::Test {
protected:
    testsupport::TestDatabase database;
    Attachment db{database.appParams()};
    void SetUp() override { db.connect(); }

    // Runs one statement in a transaction of its own and returns what open() read. The transaction
    // is destroyed on return without a commit, which rolls it back (see
    // TransactionDestroyedWhileActiveRollsBack), so use this only for reads.
    Dataset query(const QString& sql)
    {
        Transaction tr(db);
        Statement st(db, tr);
        st.setSql(sql);
        return st.open();
    }
};

TEST_F(DatabaseAccessTest, TextRoundTripsAsWindows1252Bytes)
{
    // Fourteen characters, each a single byte in Windows-1252, so OCTET_LENGTH must give 14. In
    // UTF-8 the same text takes 20 bytes, because œ, à and each é take two and € takes three.
    const QString title = QStringLiteral("Cœur € à l'été");
    Transaction tr(db);
    Statement insert(db, tr);
    insert.setSql(QStringLiteral("insert into FILM (TITRE) values (:titre)"));
    insert.setParam(QStringLiteral("titre"), title);
    insert.execute();
    EXPECT_EQ(insert.rowsAffected(), 1);
    tr.commit();

    const Dataset back = query(QStringLiteral("select TITRE, OCTET_LENGTH(TITRE) N, "
                                              "CAST(TITRE AS VARCHAR(100) CHARACTER SET OCTETS) RAW from FILM"));
    ASSERT_EQ(back.rowCount(), 1);
    EXPECT_EQ(back.value(0, "TITRE").toString(), title);
    EXPECT_EQ(back.value(0, "N").toLongLong(), 14);
}

TEST_F(DatabaseAccessTest, TextOutsideWindows1252IsRefusedAndNothingIsWritten)
{
    Transaction tr(db);
    Statement insert(db, tr);
    insert.setSql(QStringLiteral("insert into FILM (TITRE) values (:titre)"));
    // Ł has no Windows-1252 byte, so the conversion must fail before anything is sent, and the
    // Error must name the character that could not be converted.
    insert.setParam(QStringLiteral("titre"), QStringLiteral("Łódź"));
    try {
        insert.execute();
        FAIL() << "a character outside Windows-1252 was accepted";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Ł"))) << e.message().toStdString();
    }
    // The rollback ends the failed transaction. The count then runs through a new transaction,
    // which proves no row reached the table.
    tr.rollback();
    EXPECT_EQ(query(QStringLiteral("select count(*) from FILM")).value(0, 0).toLongLong(), 0);
}

TEST_F(DatabaseAccessTest, NamedParametersBindEveryTypeAndNull)
{
    Transaction tr(db);
    Statement st(db, tr);
    // The SQL may be given as a list of lines. paramNames lists the names in order of appearance,
    // upper-cased and without the colon, so ":Titre" is listed as "TITRE".
    st.setSql(QStringList{QStringLiteral("insert into FILM (TITRE, ANN_E, DUR_E, PROD, COUPCOEUR, TITREORI)"),
                          QStringLiteral("values (:Titre, :annee, :duree, :prod, :coeur, :titreori)")});
    EXPECT_EQ(st.paramNames(), QStringList({"TITRE", "ANNEE", "DUREE", "PROD", "COEUR", "TITREORI"}));
    st.setParam(QStringLiteral("titre"), QStringLiteral("Les Enfants du paradis"));
    // Names match whatever their case, and a leading colon is accepted, so ":ANNEE" binds the
    // parameter written ":annee".
    st.setParam(QStringLiteral(":ANNEE"), 1945);
    st.setParam(QStringLiteral("duree"), qint64(190));
    st.setParam(QStringLiteral("prod"), QDate(1945, 3, 9));
    st.setParam(QStringLiteral("coeur"), QStringLiteral("5")); // text converted by the engine
    // A null QVariant binds SQL NULL, which reads back as an invalid QVariant.
    st.setParam(QStringLiteral("titreori"), QVariant());
    st.execute();
    tr.commit();
    // The statement still checks names after execute and commit: an unknown name throws Error
    // instead of being ignored.
    EXPECT_THROW(st.setParam(QStringLiteral("inconnu"), 1), Error);

    const Dataset row = query(QStringLiteral("select TITRE, ANN_E, DUR_E, PROD, COUPCOEUR, TITREORI from FILM"));
    ASSERT_EQ(row.rowCount(), 1);
    EXPECT_EQ(row.value(0, "ANN_E").toInt(), 1945);
    EXPECT_EQ(row.value(0, "DUR_E").toInt(), 190);
    EXPECT_EQ(row.value(0, "PROD").toDate(), QDate(1945, 3, 9));
    EXPECT_EQ(row.value(0, "COUPCOEUR").toInt(), 5);
    EXPECT_FALSE(row.value(0, "TITREORI").isValid());
    // Indexes follow the select list, so [1] is ANN_E and [3] is PROD. Their types come from the
    // engine's description of the result.
    EXPECT_EQ(row.columns()[1].type, ColumnType::Integer);
    EXPECT_EQ(row.columns()[3].type, ColumnType::Date);
}

TEST_F(DatabaseAccessTest, RepeatedNameBindsEveryOccurrence)
{
    // RDB$DATABASE holds a single row, so this plain query must give exactly one.
    const Dataset row = query(QStringLiteral("select 1 from RDB$DATABASE where 2 = 2"));
    ASSERT_EQ(row.rowCount(), 1);
    Transaction tr(db);
    Statement st(db, tr);
    // ":x" appears twice as a parameter and once inside a quoted literal. Both parameters take 21,
    // so S is 42, and the literal stays the text ":x", so quoted text is skipped when names are
    // found.
    st.setSql(QStringLiteral("select CAST(:x AS INTEGER) + CAST(:x AS INTEGER) as S, ':x' as T from RDB$DATABASE"));
    st.setParam(QStringLiteral("x"), 21);
    const Dataset sum = st.open();
    EXPECT_EQ(sum.value(0, "S").toLongLong(), 42);
    EXPECT_EQ(sum.value(0, "T").toString(), QStringLiteral(":x"));
}

TEST_F(DatabaseAccessTest, StatementTypePlanAndProcedureOutputs)
{
    Transaction tr(db);
    Statement st(db, tr);
    st.setSql(QStringLiteral("select NUMFILM from FILM where NUMFILM = :n"));
    // type() and plan() are available right after setSql, before anything runs; the plan text
    // names the table FILM.
    EXPECT_EQ(st.type(), StatementType::Select);
    EXPECT_TRUE(st.plan().contains(QStringLiteral("FILM"))) << st.plan().toStdString();

    // Giving new SQL to the same Statement prepares it again. EXECUTE PROCEDURE returns its
    // outputs as a single row: the first fetch succeeds and the next one returns false.
    st.setSql(QStringLiteral("execute procedure I_GENS_NEW(:alias)"));
    EXPECT_EQ(st.type(), StatementType::ExecProcedure);
    st.setParam(QStringLiteral("alias"), QStringLiteral("Arletty"));
    st.execute();
    ASSERT_TRUE(st.fetch());
    // The output is looked up as "NumGens" in mixed case, so value() by name ignores case as
    // setParam does.
    const int first = st.value(QStringLiteral("NumGens")).toInt();
    EXPECT_FALSE(st.fetch());

    // The same procedure used as a selectable source. The test expects each call to hand out the
    // next number, first + 1.
    st.setSql(QStringLiteral("select NUMGENS from I_GENS_NEW(:alias)"));
    st.setParam(QStringLiteral("alias"), QStringLiteral("Jean Gabin"));
    const Dataset second = st.open();
    ASSERT_EQ(second.rowCount(), 1);
    EXPECT_EQ(second.value(0, 0).toInt(), first + 1);

    st.setSql(QStringLiteral("update GENS set DATA = 'X'"));
    EXPECT_EQ(st.type(), StatementType::Update);
    st.execute();
    // The test expects GENS to hold just the two rows made by the two procedure calls above.
    EXPECT_EQ(st.rowsAffected(), 2);
    tr.commit();
}

TEST_F(DatabaseAccessTest, BlobsOfSeveralMegabytesRoundTripByteForByte)
{
    // 3 MiB plus 123 bytes, filled from a generator seeded with 42, so a failing run repeats with
    // the same bytes.
    QByteArray photo(3 * 1024 * 1024 + 123, '\0');
    QRandomGenerator rng(42);
    for (char& c : photo)
        c = static_cast<char>(rng.bounded(256));
    QString notes;
    // 40000 lines of about 43 characters, about 1.7 million in all. Every character, œ, «, » and €
    // included, has a Windows-1252 byte, so the text blob must round-trip unchanged.
    for (int i = 0; i < 40000; ++i)
        notes += QStringLiteral("Ligne %1 : œuvre, été, « guillemets » €\n").arg(i);

    Transaction tr(db);
    Statement st(db, tr);
    st.setSql(QStringLiteral("insert into GENS (ALIAS, PHOTO, BIOGRAPHIE) values ('Simone Signoret', :photo, :bio)"));
    st.setParam(QStringLiteral("photo"), photo);
    st.setParam(QStringLiteral("bio"), notes);
    st.execute();
    tr.commit();

    const Dataset back = query(QStringLiteral("select PHOTO, BIOGRAPHIE from GENS"));
    ASSERT_EQ(back.rowCount(), 1);
    // PHOTO is typed as a binary blob and BIOGRAPHIE as a text blob. value() returns bytes for the
    // first and converted text for the second.
    EXPECT_EQ(back.columns()[0].type, ColumnType::BinaryBlob);
    EXPECT_EQ(back.columns()[1].type, ColumnType::TextBlob);
    EXPECT_EQ(back.value(0, 0).toByteArray(), photo);
    EXPECT_EQ(back.value(0, 1).toString(), notes);
}

TEST_F(DatabaseAccessTest, BlobsAroundTheSegmentSizeRoundTripByteForByte)
{
    // Sizes on each side of 32768 and 65536, plus empty, single-byte and a larger one: the
    // boundaries the test's name calls the segment size.
    const int sizes[] = {0, 1, 32767, 32768, 32769, 65535, 65536, 65537, 100000};
    Transaction tr(db);
    Statement st(db, tr);
    st.setSql(QStringLiteral("insert into GENS (NUMGENS, ALIAS, PHOTO) values (:n, 'Taille', :photo)"));
    std::vector<QByteArray> photos;
    for (const int size : sizes) {
        QByteArray photo(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            photo[i] = static_cast<char>((i * 7 + size) % 251);
        // NUMGENS is set to 1 through 9 so the read-back can be ordered by it and row i lines up
        // with sizes[i].
        st.setParam(QStringLiteral("n"), int(photos.size()) + 1);
        st.setParam(QStringLiteral("photo"), photo);
        // One prepared insert runs once per size, its two parameters bound again before each run.
        st.execute();
        photos.push_back(photo);
    }
    tr.commit();

    const Dataset back = query(QStringLiteral("select PHOTO from GENS where ALIAS = 'Taille' order by NUMGENS"));
    ASSERT_EQ(back.rowCount(), int(photos.size()));
    for (int i = 0; i < back.rowCount(); ++i) {
        const QByteArray read = back.value(i, 0).toByteArray();
        // The size is compared first, so a length error shows plainly before the byte comparison.
        EXPECT_EQ(read.size(), photos[std::size_t(i)].size()) << "size " << sizes[i];
        EXPECT_EQ(read, photos[std::size_t(i)]) << "size " << sizes[i];
    }
}

TEST_F(DatabaseAccessTest, TransactionDestroyedWhileActiveRollsBack)
{
    {
        // The Transaction is destroyed at the end of this block while still active. That must roll
        // back the insert, as the count of 0 shows.
        Transaction tr(db);
        Statement st(db, tr);
        st.setSql(QStringLiteral("insert into CATEGORIE (LIBELLE) values ('Drame')"));
        st.execute();
        EXPECT_TRUE(tr.isActive());
    }
    EXPECT_EQ(query(QStringLiteral("select count(*) from CATEGORIE")).value(0, 0).toLongLong(), 0);
}

TEST_F(DatabaseAccessTest, CommitRetainingKeepsTheTransactionAndDisconnectRollsBackOpenWork)
{
    Transaction tr(db);
    Statement st(db, tr);
    st.setSql(QStringLiteral("insert into CATEGORIE (LIBELLE) values (:l)"));
    st.setParam(QStringLiteral("l"), QStringLiteral("Comédie"));
    st.execute();
    // Commits Comédie but keeps the transaction active, so the same statement can run again in it.
    tr.commitRetaining();
    EXPECT_TRUE(tr.isActive());
    st.setParam(QStringLiteral("l"), QStringLiteral("Western"));
    st.execute();
    db.disconnect(); // the pending Western is rolled back, not an error
    // Disconnecting ends the transaction: the Transaction object reports itself inactive.
    EXPECT_FALSE(tr.isActive());
    db.connect();
    const Dataset rows = query(QStringLiteral("select LIBELLE from CATEGORIE"));
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.value(0, 0).toString(), QStringLiteral("Comédie"));
    // A statement prepared on the earlier connection prepares itself again.
    st.setParam(QStringLiteral("l"), QStringLiteral("Policier"));
    st.execute();
    // After the reconnect, execute started tr again on the new connection. The commit keeps
    // Policier beside Comédie, so the count is 2.
    tr.commit();
    EXPECT_EQ(query(QStringLiteral("select count(*) from CATEGORIE")).value(0, 0).toLongLong(), 2);
}

TEST_F(DatabaseAccessTest, TransactionStatementsEndOrKeepTheTransactionTheyRunIn)
{
    // Typed in the SQL editor: the statement ends the transaction it runs in, or keeps it with RETAIN.
    struct Case {
        const char* sql;
        bool active;
        long long kept;
    };
    // Each case gives the SQL, whether tr is still active after it, and how many of the one
    // inserted Drame rows another transaction then sees: 1 after a commit, 0 after a rollback.
    const Case cases[] = {{"commit", false, 1},
                          {"commit work", false, 1},
                          {"commit retain", true, 1},
                          {"rollback", false, 0},
                          {"rollback retain", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        {
            // The table is emptied and committed first, so each case starts from zero rows
            // whatever the previous case kept.
            Transaction tr(db);
            Statement cleanup(db, tr);
            cleanup.setSql(QStringLiteral("delete from CATEGORIE"));
            cleanup.execute();
            tr.commit();
        }
        Transaction tr(db);
        Statement insert(db, tr);
        insert.setSql(QStringLiteral("insert into CATEGORIE (LIBELLE) values ('Drame')"));
        insert.execute();
        Statement end(db, tr);
        end.setSql(QString::fromLatin1(c.sql));
        end.execute();
        EXPECT_EQ(tr.isActive(), c.active);
        // query() uses a transaction of its own, so it sees only what the SQL statement committed.
        EXPECT_EQ(query(QStringLiteral("select count(*) from CATEGORIE")).value(0, 0).toLongLong(), c.kept);
        // The transaction goes on, or a new one starts, for the next statement.
        insert.setSql(QStringLiteral("insert into CATEGORIE (LIBELLE) values ('Western')"));
        // When the SQL ended tr, executing again starts tr anew. Either way this insert adds one
        // row, so the final count is c.kept + 1.
        insert.execute();
        EXPECT_TRUE(tr.isActive());
        tr.commit();
        EXPECT_EQ(query(QStringLiteral("select count(*) from CATEGORIE")).value(0, 0).toLongLong(), c.kept + 1);
    }
}

TEST_F(DatabaseAccessTest, ACursorWhoseTransactionEndedIsNotReadAndGoesWithoutHarm)
{
    {
        Transaction tr(db);
        Statement insert(db, tr);
        insert.setSql(QStringLiteral("insert into CATEGORIE (LIBELLE) values (:l)"));
        // Two rows, so the cursor ordered by LIBELLE reads Drame first and the counts below are 2.
        for (const char* l : {"Drame", "Western"}) {
            insert.setParam(QStringLiteral("l"), QString::fromLatin1(l));
            insert.execute();
        }
        tr.commit();
    }
    // The transaction's own calls, or a statement (a RETAIN in a comment keeps nothing).
    enum class End { Commit, Rollback, Statement };
    const struct {
        End end;
        const char* sql;
    } cases[] = {
        {End::Commit, nullptr},
        {End::Rollback, nullptr},
        {End::Statement, "commit"},
        {End::Statement, "rollback"},
        {End::Statement, "COMMIT WORK"},
        {End::Statement, "commit /* retain */"},
        {End::Statement, "rollback -- retain\n"},
    };
    for (const auto& c : cases) {
        // Cases without SQL are labelled by the Transaction call they make.
        SCOPED_TRACE(c.sql ? c.sql : c.end == End::Commit ? "commit()" : "rollback()");
        Transaction tr(db);
        auto cursor = std::make_unique<Statement>(db, tr);
        cursor->setSql(QStringLiteral("select LIBELLE from CATEGORIE order by LIBELLE"));
        cursor->execute();
        // The cursor is open and has read one row when its transaction ends in the switch below.
        ASSERT_TRUE(cursor->fetch());
        Statement other(db, tr);
        switch (c.end) {
        case End::Commit:
            tr.commit();
            break;
        case End::Rollback:
            tr.rollback();
            break;
        case End::Statement:
            other.setSql(QString::fromLatin1(c.sql));
            other.execute();
            break;
        }
        // Every case ends tr, including those where RETAIN sits only inside a comment, so comments
        // are not taken as part of the statement.
        EXPECT_FALSE(tr.isActive());
        // A new transaction of the same object, then the old cursor: refused as the engine refuses it.
        other.setSql(QStringLiteral("select count(*) from CATEGORIE"));
        // open() on a statement whose transaction has ended starts that transaction again.
        EXPECT_EQ(other.open().value(0, 0).toLongLong(), 2);
        try {
            // The old cursor must not read rows of the ended transaction. It must throw Error with
            // the engine's text and its SQL code -504.
            cursor->fetch();
            ADD_FAILURE() << "a cursor of an ended transaction was read";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("Cursor is not open"))) << e.message().toStdString();
            EXPECT_EQ(e.sqlCode(), -504);
        }
        // Run again, it reads from the start; dropped while another transaction runs, it harms nothing.
        cursor->execute();
        ASSERT_TRUE(cursor->fetch());
        EXPECT_EQ(cursor->value(0).toString(), QStringLiteral("Drame"));
        tr.commit();
        // start() opens another transaction on the same object. The old cursor is destroyed during
        // that transaction, and the count run after that destruction must still read 2.
        tr.start();
        EXPECT_EQ(other.open().value(0, 0).toLongLong(), 2);
        cursor.reset();
        EXPECT_EQ(other.open().value(0, 0).toLongLong(), 2);
        tr.commit();
    }
}

TEST_F(DatabaseAccessTest, EmptyAndBlankTextParametersCompareAsTheEngineDoes)
{
    {
        Transaction tr(db);
        Statement st(db, tr);
        st.setSql(QStringLiteral("insert into CATEGORIE (LIBELLE) values (:l)"));
        // Three rows: empty text, " a" with a leading blank, and "b".
        for (const char* l : {"", " a", "b"}) {
            st.setParam(QStringLiteral("l"), QString::fromLatin1(l));
            st.execute();
        }
        tr.commit();
    }
    struct Case {
        const char* param;
        long long count;
    };
    // "=" ignores trailing blanks, not leading ones.
    const Case cases[] = {{"", 1}, {"   ", 1}, {" a", 1}, {"a", 0}, {"b  ", 1}};
    // Only selects follow, so a read-only transaction is enough.
    Transaction tr(db, Transaction::Access::ReadOnly);
    Statement st(db, tr);
    // :l appears twice. The second column echoes it with '|' appended, so a blank-only parameter
    // shows it was bound unchanged: "   " reads back as "   |" and not as "|".
    st.setSql(QStringLiteral("select count(*), max(cast(:l as varchar(10)) || '|') from CATEGORIE where LIBELLE = :l"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param);
        st.setParam(QStringLiteral("l"), QString::fromLatin1(c.param));
        const Dataset rows = st.open();
        ASSERT_EQ(rows.rowCount(), 1);
        EXPECT_EQ(rows.value(0, 0).toLongLong(), c.count);
        // max() is NULL when no row matched, so the echo is checked only for matching cases.
        if (c.count) {
            EXPECT_EQ(rows.value(0, 1).toString(), QString::fromLatin1(c.param) + QLatin1Char('|'));
        }
    }
}

TEST_F(DatabaseAccessTest, StatementOutlivingItsConnectionTouchesItNoMore)
{
    // A window that keeps statements of a connection that went first, as a program's end may order them.
    auto gone = std::make_unique<Attachment>(database.appParams());
    gone->connect();
    Transaction tr(*gone);
    auto st = std::make_unique<Statement>(*gone, tr);
    st->setSql(QStringLiteral("select count(*) from CATEGORIE"));
    st->execute();
    ASSERT_TRUE(st->fetch());
    // The attachment is destroyed while its statement and transaction live on. The statement then
    // reports itself not prepared and refuses execute with an Error.
    gone.reset();
    EXPECT_FALSE(st->isPrepared());
    EXPECT_THROW(st->execute(), Error);
    st.reset(); // frees nothing: the engine dropped its handle with the connection
}

TEST_F(DatabaseAccessTest, StatementOfAConnectionGoneIsNotTakenForOneOfItsSuccessor)
{
    // A new connection made where the old one lived, attached as often: the old statement is still not its own,
    // and its end leaves the new connection's statements alone.
    std::optional<Attachment> place(std::in_place, database.appParams());
    place->connect();
    Transaction oldTr(*place);
    auto old = std::make_unique<Statement>(*place, oldTr);
    old->setSql(QStringLiteral("select count(*) from CATEGORIE"));
    // The old statement is prepared on the first connection. That connection is then destroyed and
    // a new Attachment is built in the same std::optional storage, so the new one sits at the very
    // address of the old.
    old->prepare();
    place.reset();
    place.emplace(database.appParams());
    place->connect();
    Transaction tr(*place);
    Statement insert(*place, tr);
    insert.setSql(QStringLiteral("insert into CATEGORIE (LIBELLE) values (:l)"));
    insert.prepare();
    insert.setParam(QStringLiteral("l"), QStringLiteral("Drame"));

    // Although the address matches, the old statement must not count as prepared on the new
    // connection, and destroying it must leave the new connection's insert prepared and working.
    EXPECT_FALSE(old->isPrepared());
    old.reset();
    EXPECT_TRUE(insert.isPrepared());
    EXPECT_NO_THROW(insert.execute());
    EXPECT_EQ(insert.rowsAffected(), 1);
    tr.commit();
    EXPECT_EQ(query(QStringLiteral("select count(*) from CATEGORIE")).value(0, 0).toLongLong(), 1);
}

TEST_F(DatabaseAccessTest, ReadOnlyTransactionReadsCommittedRowsAndIsRefusedWrites)
{
    {
        Transaction tr(db);
        Statement st(db, tr);
        st.setSql(QStringLiteral("insert into CATEGORIE (LIBELLE) values ('Drame')"));
        st.execute();
        tr.commit();
    }
    // A read-only transaction still sees the row committed above but refuses the insert. The count
    // after the rollback stays 1.
    Transaction reader(db, Transaction::Access::ReadOnly);
    Statement count(db, reader);
    count.setSql(QStringLiteral("select count(*) from CATEGORIE"));
    EXPECT_EQ(count.open().value(0, 0).toLongLong(), 1);
    Statement insert(db, reader);
    insert.setSql(QStringLiteral("insert into CATEGORIE (LIBELLE) values ('Western')"));
    EXPECT_THROW(insert.execute(), Error);
    reader.rollback();
    EXPECT_EQ(query(QStringLiteral("select count(*) from CATEGORIE")).value(0, 0).toLongLong(), 1);
}

TEST_F(DatabaseAccessTest, EngineErrorsCarryTheEngineText)
{
    Transaction tr(db);
    Statement st(db, tr);
    st.setSql(QStringLiteral("select * from TABLE_QUI_NEXISTE_PAS"));
    try {
        // The error comes from prepare, before anything runs: the message names the missing table
        // and sqlCode() returns the engine's -204.
        st.prepare();
        FAIL();
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("TABLE_QUI_NEXISTE_PAS"))) << e.message().toStdString();
        EXPECT_EQ(e.sqlCode(), -204);
    }
}

// The engine zeroes a database's page cache at its first attachment and unmaps it at its last detach: every
// connection of the programs and tests gets the engine's default size.
TEST_F(DatabaseAccessTest, ThePageCacheIsTheEnginesDefault)
{
    Transaction tr(db);
    Statement st(db, tr);
    // MON$PAGE_BUFFERS gives the page cache size, in pages, of this attachment's database.
    st.setSql(QStringLiteral("select MON$PAGE_BUFFERS from MON$DATABASE"));
    st.execute();
    ASSERT_TRUE(st.fetch());
    EXPECT_EQ(st.value(0).toInt(), 2048);
}

TEST(DatabaseFileTest, BadFilesGiveTheEngineMessage)
{
    // This test has no fixture, so the engine is set up by hand before any Attachment is made.
    testsupport::setupEngine();
    QTemporaryDir dir;
    const QString notDb = dir.filePath("pas_une_base.fdb");
    QFile f(notDb);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A file that exists but holds 8192 bytes of 'x' instead of a database.
    f.write(QByteArray(8192, 'x'));
    f.close();

    testsupport::TestDatabase copy;
    // A real database that the owner and group may only read.
    QFile::setPermissions(copy.path(), QFileDevice::ReadOwner | QFileDevice::ReadGroup);

    // Each path must make connect throw an Error that contains the path, and must leave the
    // attachment not connected.
    const QString cases[] = {notDb, dir.filePath("absente.fdb"), copy.path()};
    for (const QString& path : cases) {
        Attachment db({path, QStringLiteral("SYSDBA"), QString(), QString()});
        try {
            db.connect();
            ADD_FAILURE() << path.toStdString();
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
            EXPECT_FALSE(db.isConnected());
        }
    }
}

} // namespace
