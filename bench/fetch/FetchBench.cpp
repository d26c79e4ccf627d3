// bench_fetch [FOLDER]: the film list's statements (its films, their directors, their composers) fetched through our
// layer, every value made as the list holds it, against the same statements through a raw client-library loop that
// leaves the values as bytes, over a generated collection of 100,000 films.
#include "app/core/FilmList.h"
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
#include <vector>

namespace {

const char* const Statements[] = {filmlist::FilmsSql, filmlist::DirectorsSql, filmlist::ComposersSql};

double layerFetch(fb::Attachment& db, int& rows)
{
    fb::Transaction tr(db, fb::Transaction::Access::ReadOnly);
    fb::Statement st(db, tr);
    rows = 0;
    QElapsedTimer t;
    t.start();
    std::vector<QVariant> values;
    for (const char* sql : Statements) {
        st.setSql(QString::fromLatin1(sql));
        st.execute();
        const int columns = st.columnCount();
        while (st.fetch()) {
            for (int c = 0; c < columns; ++c)
                values.push_back(st.value(c));
            ++rows;
        }
    }
    return t.nsecsElapsed() / 1e6;
}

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
        fb::Attachment db({path, QStringLiteral("KADREX21"), QString(), QStringLiteral("ADMINKADR")});
        db.connect();
        int rowsLayer = 0, rowsRaw = 0;
        layerFetch(db, rowsLayer); // warm the cache
        double bestLayer = 1e9, bestRaw = 1e9;
        for (int i = 0; i < 5; ++i) {
            bestRaw = std::min(bestRaw, rawFetch(path, rowsRaw));
            bestLayer = std::min(bestLayer, layerFetch(db, rowsLayer));
        }
        std::printf("rows: layer %d, raw %d (films, directors and composers)\n", rowsLayer, rowsRaw);
        std::printf("raw client loop : %8.1f ms\n", bestRaw);
        std::printf("common/fb       : %8.1f ms\n", bestLayer);
        std::printf("ratio           : %8.3f (target <= 1.2)\n", bestLayer / bestRaw);
    } catch (const fb::Error& e) {
        std::fprintf(stderr, "bench_fetch: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
