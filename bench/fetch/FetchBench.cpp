// bench_fetch [FOLDER]: the film list's statements (its films, their directors, their composers) fetched through our
// layer, every value made as the list holds it, against the same statements through a bare client-library loop on
// the same connection that makes the same values the plainest way (text decoded from Windows-1252 into QString,
// integers as int, NULL as an empty QVariant) and keeps them alike, over a generated collection of 100,000 films.
// The loop that leaves the values as bytes is shown too: what making the values costs at all.
#include "app/core/FilmList.h"
#include "bench/support/BenchDatabase.h"
#include "common/fb/Attachment.h"
#include "common/fb/Environment.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "common/text/Cp1252.h"

#include <ibase.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The statements every loop runs, in this order; each loop's row count is the total over all
// three.
const char* const Statements[] = {filmlist::FilmsSql, filmlist::DirectorsSql, filmlist::ComposersSql};

// Times every row of each statement fetched through fb::Statement, with every value kept in one
// vector so no conversion can be skipped; rows receives the total over the three statements. The
// transaction and statement are made before the timer starts, and destroyed after it is read.
double layerFetch(fb::Attachment& db, int& rows)
{
    fb::Transaction tr(db, fb::Transaction::Access::ReadOnly);
    fb::Statement st(db, tr);
    rows = 0;
    QElapsedTimer t;
    t.start();
    std::vector<QVariant> values;
    // The one statement object is reused: setSql replaces its text before each execute.
    for (const char* sql : Statements) {
        st.setSql(QString::fromLatin1(sql));
        st.execute();
        // Read once per statement, after execute, and reused for every row of it.
        const int columns = st.columnCount();
        while (st.fetch()) {
            for (int c = 0; c < columns; ++c)
                values.push_back(st.value(c));
            ++rows;
        }
    }
    // Nanoseconds to fractional milliseconds, e.g. 12,345,678 ns gives 12.345678 ms.
    return t.nsecsElapsed() / 1e6;
}

// The bare loop: one row buffer described by the engine, each value made from its bytes.
double bareFetch(fb::Attachment& db, int& rows)
{
    ISC_STATUS_ARRAY status;
    isc_tr_handle tr = 0;
    // Parameter block for a read-only, read-committed transaction that reads the last committed
    // record version and does not wait on locks.
    static const char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
                               isc_tpb_nowait};
    if (isc_start_transaction(status, &tr, 1, db.handle(), sizeof tpb, tpb))
        throw fb::Error(QStringLiteral("bare loop: no transaction"));
    isc_stmt_handle stmt = 0;
    isc_dsql_allocate_statement(status, db.handle(), &stmt);
    // Room for 16 output columns, told to the library through sqln; calloc leaves every other
    // field zero.
    XSQLDA* out = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(16)));
    out->version = SQLDA_VERSION1;
    out->sqln = 16;
    rows = 0;
    QElapsedTimer t;
    t.start();
    std::vector<QVariant> values;
    for (const char* sql : Statements) {
        // Dialect 3; a text length of 0 means the text ends at its null byte. The prepare also
        // describes the output into out, setting sqld and each column's type and length.
        if (isc_dsql_prepare(status, &tr, &stmt, 0, sql, 3, out))
            throw fb::Error(QStringLiteral("bare loop: prepare failed"));
        // Made again for each statement, whose columns differ. Each buffer gets 2 bytes more than
        // sqllen for a VARYING column's length prefix, e.g. a VARCHAR(60) column gets 62 bytes.
        std::vector<std::vector<char>> buffers(std::size_t(out->sqld));
        std::vector<short> nulls(std::size_t(out->sqld));
        for (int i = 0; i < out->sqld; ++i) {
            XSQLVAR& v = out->sqlvar[i];
            buffers[std::size_t(i)].resize(std::size_t(v.sqllen) + 2);
            v.sqldata = buffers[std::size_t(i)].data();
            // The fetch sets this indicator negative when the column is NULL.
            v.sqlind = &nulls[std::size_t(i)];
        }
        isc_dsql_execute(status, &tr, &stmt, 1, nullptr);
        // The fetch returns 0 for each row and non-zero at the end of the cursor or on an error;
        // either ends the loop.
        while (isc_dsql_fetch(status, &stmt, 1, out) == 0) {
            for (int i = 0; i < out->sqld; ++i) {
                const XSQLVAR& v = out->sqlvar[i];
                if (*v.sqlind < 0) {
                    values.emplace_back();
                    continue;
                }
                // The low bit of sqltype marks a nullable column; masking it off leaves the base
                // type.
                switch (v.sqltype & ~1) {
                // A 2-byte length, then that many bytes; memcpy reads it whatever the buffer's
                // alignment.
                case SQL_VARYING: {
                    short length;
                    std::memcpy(&length, v.sqldata, sizeof length);
                    values.emplace_back(cp1252::decode(v.sqldata + 2, length));
                    break;
                }
                // Fixed length: all sqllen bytes are decoded, padding included.
                case SQL_TEXT:
                    values.emplace_back(cp1252::decode(v.sqldata, v.sqllen));
                    break;
                case SQL_SHORT: {
                    ISC_SHORT x;
                    std::memcpy(&x, v.sqldata, sizeof x);
                    values.emplace_back(int(x));
                    break;
                }
                case SQL_LONG: {
                    ISC_LONG x;
                    std::memcpy(&x, v.sqldata, sizeof x);
                    values.emplace_back(int(x));
                    break;
                }
                // Any other type ends the run, so the bare loop never times a value it does not
                // make.
                default:
                    throw fb::Error(QStringLiteral("bare loop: a column of another type"));
                }
            }
            ++rows;
        }
        // DSQL_close only closes the cursor; the same handle is prepared again for the next
        // statement.
        isc_dsql_free_statement(status, &stmt, DSQL_close);
    }
    // Read before the drop, commit and free, so the clean-up is not timed.
    const double ms = t.nsecsElapsed() / 1e6;
    isc_dsql_free_statement(status, &stmt, DSQL_drop);
    isc_commit_transaction(status, &tr);
    std::free(out);
    return ms;
}

// Sums bench::RawFetch::run over the three statements, each given the database path rather than
// this connection.
double rawFetch(const QString& path, int& rows)
{
    rows = 0;
    double ms = 0;
    for (const char* sql : Statements) {
        int n = 0;
        ms += bench::RawFetch::run(path, sql, n);
        rows += n;
    }
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString folder = bench::benchFolder(argc, argv);
    const QString path = folder + QStringLiteral("/collection-100k.FDB");
    try {
        bench::ensureCollection(path, 100000, 200000);
        // One connection serves the layer and bare loops; the raw loop gets only the path.
        fb::Attachment db({path, QStringLiteral("KADREX21"), QString(), QStringLiteral("ADMINKADR")});
        db.connect();
        int rowsLayer = 0, rowsBare = 0, rowsRaw = 0;
        // This run's time is dropped; its row count is overwritten by the rounds.
        layerFetch(db, rowsLayer); // warm the cache
        std::vector<double> layer, bare, raw;
        // qEnvironmentVariableIntValue gives 0 when the variable is unset or not a number, so
        // those cases and negative values fall back to 5 rounds.
        const int asked = qEnvironmentVariableIntValue("KADRELIO_BENCH_ROUNDS");
        // Each round runs raw, bare, then layer; the printed row counts are the last round's.
        for (int i = 0; i < (asked > 0 ? asked : 5); ++i) {
            raw.push_back(rawFetch(path, rowsRaw));
            bare.push_back(bareFetch(db, rowsBare));
            layer.push_back(layerFetch(db, rowsLayer));
        }
        // The fastest round of each loop; there is at least one round, so the vector is never
        // empty.
        const auto best = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
        std::printf("rows: layer %d, bare %d, raw %d (films, directors and composers)\n", rowsLayer, rowsBare,
                    rowsRaw);
        std::printf("raw client loop, values left as bytes : %8.1f ms\n", best(raw));
        std::printf("bare client loop, the same values     : %8.1f ms\n", best(bare));
        std::printf("common/fb                             : %8.1f ms\n", best(layer));
        // E.g. 120 ms for the layer against 100 ms bare prints 1.200.
        std::printf("ratio to the bare loop                : %8.3f (target <= 1.2)\n", best(layer) / best(bare));
    } catch (const fb::Error& e) {
        std::fprintf(stderr, "bench_fetch: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
