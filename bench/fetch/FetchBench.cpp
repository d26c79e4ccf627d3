// bench_fetch [FOLDER]: the film list's fetch through our layer against a raw client-library loop.
// Builds (once) a collection of 100,000 films with directors and composers in FOLDER.
#include "common/fb/Attachment.h"
#include "common/fb/Environment.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "common/schema/Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <ibase.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kFilms = 100000;
constexpr int kPeople = 20000;
const QString kPassword = QStringLiteral("masterke");
const char* const kListeFilm = "select * from TEMPLISTEFILM order by CVRASCII(LOWER(TITRE)) ascending, ANNEE ascending";

void generate(const QString& path)
{
    fb::Attachment db;
    schema::buildNewDatabase(db, {path, kPassword});
    fb::Transaction tr(db);
    fb::Statement st(db, tr);
    // Bulk load inside the engine: one EXECUTE BLOCK per table.
    st.setSql(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN "
                             "WHILE (I < %1) DO BEGIN "
                             "INSERT INTO GENS (ALIAS) VALUES ('Artiste ' || :I || ' é'); I = I + 1; END END")
                  .arg(kPeople));
    st.execute();
    st.setSql(
        QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE F INTEGER; BEGIN "
            "WHILE (I < %1) DO BEGIN "
            "F = NEXT VALUE FOR FILM_ID; "
            "INSERT INTO FILM (NUMFILM, TITRE, ANN_E, PAYS, CIN_TV) VALUES (:F, "
            "CASE MOD(:I, 3) WHEN 0 THEN 'Été ' WHEN 1 THEN 'le Film ' ELSE 'Œuvre ' END || :I, 1900 + MOD(:I, 120), "
            "'France', 'X'); "
            "INSERT INTO REALISATEUR (NUMGENS, NUMFILM, NUMORDRE) VALUES (2 + MOD(:I, %2), :F, 1); "
            "INSERT INTO MUSICIEN (NUMGENS, NUMFILM, NUMORDRE) VALUES (2 + MOD(:I * 7, %2), :F, 1); "
            "IF (MOD(:I, 10) = 0) THEN INSERT INTO REALISATEUR (NUMGENS, NUMFILM, NUMORDRE) "
            "VALUES (2 + MOD(:I + 1, %2), :F, 2); "
            "I = I + 1; END END")
            .arg(kFilms)
            .arg(kPeople));
    st.execute();
    tr.commit();
}

double layerFetch(fb::Attachment& db, int& rows)
{
    fb::Transaction tr(db);
    fb::Statement st(db, tr);
    st.setSql(QString::fromLatin1(kListeFilm));
    QElapsedTimer t;
    t.start();
    const fb::Dataset data = st.open();
    const double ms = t.nsecsElapsed() / 1e6;
    rows = data.rowCount();
    return ms;
}

// The same statement through the bare client library: one row buffer, values left as bytes.
double rawFetch(fb::Attachment& db, int& rows)
{
    ISC_STATUS_ARRAY status;
    isc_tr_handle tr = 0;
    static const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                               isc_tpb_nowait};
    isc_start_transaction(status, &tr, 1, db.handle(), sizeof tpb, tpb);
    isc_stmt_handle stmt = 0;
    isc_dsql_allocate_statement(status, db.handle(), &stmt);
    XSQLDA* out = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(16)));
    out->version = SQLDA_VERSION1;
    out->sqln = 16;

    QElapsedTimer t;
    t.start();
    isc_dsql_prepare(status, &tr, &stmt, 0, kListeFilm, 3, out);
    std::vector<std::vector<char>> buffers(out->sqld);
    std::vector<short> nulls(out->sqld);
    for (int i = 0; i < out->sqld; ++i) {
        XSQLVAR& v = out->sqlvar[i];
        buffers[i].resize(v.sqllen + 2);
        v.sqldata = buffers[i].data();
        v.sqlind = &nulls[i];
    }
    isc_dsql_execute(status, &tr, &stmt, 1, nullptr);
    rows = 0;
    while (isc_dsql_fetch(status, &stmt, 1, out) == 0)
        ++rows;
    const double ms = t.nsecsElapsed() / 1e6;
    isc_dsql_free_statement(status, &stmt, DSQL_drop);
    isc_commit_transaction(status, &tr);
    std::free(out);
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    fb::setupEngineEnvironment(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath() + "/kadrelio-bench";
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/fetch-100k.FDB");
    try {
        if (!QFileInfo::exists(path)) {
            std::printf("generating %d films in %s...\n", kFilms, qPrintable(path));
            QElapsedTimer t;
            t.start();
            generate(path);
            std::printf("generated in %.1f s\n", t.elapsed() / 1000.0);
        }
        fb::Attachment db({path, QStringLiteral("KADREX21"), QString(), QStringLiteral("ADMINKADR")});
        db.connect();
        int rowsLayer = 0, rowsRaw = 0;
        layerFetch(db, rowsLayer); // warm the cache
        double bestLayer = 1e9, bestRaw = 1e9;
        for (int i = 0; i < 5; ++i) {
            bestRaw = std::min(bestRaw, rawFetch(db, rowsRaw));
            bestLayer = std::min(bestLayer, layerFetch(db, rowsLayer));
        }
        std::printf("rows: layer %d, raw %d\n", rowsLayer, rowsRaw);
        std::printf("raw client loop : %8.1f ms\n", bestRaw);
        std::printf("common/fb       : %8.1f ms\n", bestLayer);
        std::printf("ratio           : %8.3f (target <= 1.2)\n", bestLayer / bestRaw);
    } catch (const fb::Error& e) {
        std::fprintf(stderr, "bench_fetch: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
