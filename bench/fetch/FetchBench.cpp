// bench_fetch [FOLDER]: the film list's fetch through our layer against a raw client-library loop,
// over a generated collection of 100,000 films with directors and composers.
#include "bench/support/BenchDatabase.h"
#include "common/fb/Attachment.h"
#include "common/fb/Environment.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

namespace {

double layerFetch(fb::Attachment& db, int& rows)
{
    fb::Transaction tr(db);
    fb::Statement st(db, tr);
    st.setSql(QString::fromLatin1(bench::ListeFilmSql));
    QElapsedTimer t;
    t.start();
    const fb::Dataset data = st.open();
    const double ms = t.nsecsElapsed() / 1e6;
    rows = data.rowCount();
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
        fb::Attachment db({path, QStringLiteral("KADREX21"), QString(), QStringLiteral("ADMINKADR")});
        db.connect();
        int rowsLayer = 0, rowsRaw = 0;
        layerFetch(db, rowsLayer); // warm the cache
        double bestLayer = 1e9, bestRaw = 1e9;
        for (int i = 0; i < 5; ++i) {
            bestRaw = std::min(bestRaw, bench::RawFetch::run(path, bench::ListeFilmSql, rowsRaw));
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
