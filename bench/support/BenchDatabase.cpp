/*
 * Provides what the benchmarks share: a private work folder with the client pointed at the build's
 * engine, a generated collection built once per path, and three timed fetches of one statement at
 * different depths of the client stack. benchFolder sets up the engine environment, so it comes
 * before anything here that connects. ensureCollection creates the schema and fills it with two
 * engine-side loops in one transaction. Each RawFetch method opens its own attachment and
 * transaction. It times only the span from prepare (or setSql) to the last fetch, and returns the
 * row count through its reference argument.
 */
#include "bench/support/BenchDatabase.h"

#include "common/fb/Attachment.h"
#include "common/fb/Environment.h"
#include "common/fb/Error.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "common/schema/Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <firebird/Interface.h>
#include <ibase.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace bench {

QString benchFolder(int argc, char** argv)
{
    // The default folder is keyed by the user's id. For uid 1000 it is
    // "<tmp>/kadrelio-bench-1000", so two users never share it.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                    : QDir::tempPath() + QStringLiteral("/kadrelio-bench-%1").arg(getuid());
    try {
        // The engine root is the bin folder beside the application's own folder, that is, the
        // application folder followed by "/../bin".
        fb::setupEngineEnvironment(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));
        // The engine opens files in it: the same rule as its lock folder.
        fb::ensurePrivateFolder(folder);
    } catch (const fb::Error& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        // The process exits instead of returning, because every caller uses the returned folder at
        // once.
        std::exit(1);
    }
    return folder;
}

QString sharedCollection(const QString& folder)
{
    const QString path = folder + QStringLiteral("/collection-100k.FDB");
    ensureCollection(path, 100000, 200000);
    return path;
}

void ensureCollection(const QString& path, int films, int people)
{
    // Only existence is checked. A file at path is kept whatever it holds, so changing films or
    // people needs the file removed first.
    if (QFileInfo::exists(path))
        return;
    std::printf("generating %d films and %d artists in %s...\n", films, people, qPrintable(path));
    QElapsedTimer t;
    t.start();
    fb::Attachment db;
    schema::buildNewDatabase(db, {path, QStringLiteral("masterke")});
    fb::Transaction tr(db);
    fb::Statement st(db, tr);
    // Bulk load inside the engine: one EXECUTE BLOCK per table.
    st.setSql(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN "
                             "WHILE (I < %1) DO BEGIN "
                             "INSERT INTO GENS (ALIAS, NBJ) VALUES ('Artiste ' || :I || ' é', MOD(:I, 40)); "
                             "I = I + 1; END END")
                  .arg(people));
    st.execute();
    st.setSql(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE F INTEGER; BEGIN "
                             "WHILE (I < %1) DO BEGIN "
                             "F = NEXT VALUE FOR FILM_ID; "
                             "INSERT INTO FILM (NUMFILM, TITRE, ANN_E, PAYS, CIN_TV) VALUES (:F, "
                             "CASE MOD(:I, 3) WHEN 0 THEN 'Été ' WHEN 1 THEN 'le Film ' ELSE 'Œuvre ' END || :I, "
                             "1900 + MOD(:I, 120), 'France', 'X'); "
                             "INSERT INTO REALISATEUR (NUMGENS, NUMFILM, NUMORDRE) VALUES (2 + MOD(:I, %2), :F, 1); "
                             "INSERT INTO MUSICIEN (NUMGENS, NUMFILM, NUMORDRE) VALUES (2 + MOD(:I * 7, %2), :F, 1); "
                             "IF (MOD(:I, 10) = 0) THEN INSERT INTO REALISATEUR (NUMGENS, NUMFILM, NUMORDRE) "
                             "VALUES (2 + MOD(:I + 1, %2), :F, 2); "
                             "I = I + 1; END END")
                  .arg(films)
                  .arg(people));
    st.execute();
    // Both blocks are committed together in one transaction.
    tr.commit();
    std::printf("generated in %.1f s\n", t.elapsed() / 1000.0);
}

double RawFetch::run(const QString& database, const char* sql, int& rows)
{
    // The connection is opened before the timer starts, so connecting is left out of the measured
    // time.
    fb::Attachment db({database, QStringLiteral("KADREX21"), QString(), QStringLiteral("ADMINKADR")});
    db.connect();
    ISC_STATUS_ARRAY status;
    isc_tr_handle tr = 0;
    // The transaction parameters ask for a writable, read-committed, record-version transaction
    // that does not wait on locks.
    static const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                               isc_tpb_nowait};
    isc_start_transaction(status, &tr, 1, db.handle(), sizeof tpb, tpb);
    isc_stmt_handle stmt = 0;
    isc_dsql_allocate_statement(status, db.handle(), &stmt);
    // This descriptor has room for 16 output columns, which the prepare call fills in.
    XSQLDA* out = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(16)));
    out->version = SQLDA_VERSION1;
    out->sqln = 16;

    QElapsedTimer t;
    t.start();
    // A length of 0 means sql is null-terminated, and 3 is the SQL dialect.
    isc_dsql_prepare(status, &tr, &stmt, 0, sql, 3, out);
    std::vector<std::vector<char>> buffers(out->sqld);
    std::vector<short> nulls(out->sqld);
    for (int i = 0; i < out->sqld; ++i) {
        XSQLVAR& v = out->sqlvar[i];
        // The two extra bytes leave room for the 2-byte length prefix that VARCHAR values carry in
        // an XSQLDA buffer.
        buffers[i].resize(v.sqllen + 2);
        v.sqldata = buffers[i].data();
        v.sqlind = &nulls[i];
    }
    isc_dsql_execute(status, &tr, &stmt, 1, nullptr);
    rows = 0;
    // isc_dsql_fetch returns 0 for each row and a nonzero value at the end or on error. The values
    // stay as raw bytes in the buffers.
    while (isc_dsql_fetch(status, &stmt, 1, out) == 0)
        ++rows;
    // The timer stops before the statement is freed and the transaction committed, so cleanup is
    // not counted.
    const double ms = t.nsecsElapsed() / 1e6;
    isc_dsql_free_statement(status, &stmt, DSQL_drop);
    isc_commit_transaction(status, &tr);
    std::free(out);
    return ms;
}

double RawFetch::runObjectInterface(const QString& database, const char* sql, int& rows)
{
    fb::Attachment db({database, QStringLiteral("KADREX21"), QString(), QStringLiteral("ADMINKADR")});
    db.connect();
    Firebird::IMaster* master = Firebird::fb_get_master_interface();
    Firebird::IStatus* status = master->getStatus();
    Firebird::CheckStatusWrapper st(status);
    static const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                                        isc_tpb_nowait};
    Firebird::ITransaction* tr = db.api()->startTransaction(&st, sizeof tpb, tpb);

    QElapsedTimer t;
    t.start();
    // PREPARE_PREFETCH_METADATA fetches the output description along with the prepare, so
    // getOutputMetadata needs no further round trip.
    Firebird::IStatement* stmt = db.api()->prepare(&st, tr, 0, sql, 3, Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    Firebird::IMessageMetadata* meta = stmt->getOutputMetadata(&st);
    // A vector of doubles keeps the message aligned to 8 bytes. The extra element covers a length
    // that is not a multiple of 8. For example, 100 bytes gives 12 + 1 = 13 doubles, or 104 bytes.
    std::vector<double> message(meta->getMessageLength(&st) / sizeof(double) + 1);
    Firebird::IResultSet* cursor = stmt->openCursor(&st, tr, nullptr, nullptr, meta, 0);
    rows = 0;
    // fetchNext returns RESULT_OK for each row, and any other value ends the loop.
    while (cursor->fetchNext(&st, message.data()) == Firebird::IStatus::RESULT_OK)
        ++rows;
    const double ms = t.nsecsElapsed() / 1e6;
    cursor->close(&st);
    meta->release();
    stmt->free(&st);
    tr->commit(&st);
    status->dispose();
    return ms;
}

double RawFetch::runLayer(const QString& database, const char* sql, int& rows)
{
    fb::Attachment db({database, QStringLiteral("KADREX21"), QString(), QStringLiteral("ADMINKADR")});
    db.connect();
    // This is a read-only transaction, unlike the writable one the other two methods start.
    fb::Transaction tr(db, fb::Transaction::Access::ReadOnly);
    fb::Statement st(db, tr);
    QElapsedTimer t;
    t.start();
    st.setSql(QString::fromLatin1(sql));
    st.execute();
    rows = 0;
    // fetch only moves to the next row; no column value is read.
    while (st.fetch())
        ++rows;
    const double ms = t.nsecsElapsed() / 1e6;
    tr.commit();
    return ms;
}

} // namespace bench
