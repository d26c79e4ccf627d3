// bench_lists [FOLDER]: the film list over 100,000 films and 200,000 artists — opening it until its
// grid is filled against the raw fetch of the same statement, then filters and a sort change.
#include "app/core/DataKadr.h"
#include "app/core/MainForm.h"
#include "app/lists/ListWindows.h"
#include "app/lists/ListeFilmForm.h"
#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchProgram.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <cstdio>
#include <functional>

namespace {

double timed(const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    work();
    QCoreApplication::processEvents();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = bench::benchFolder(argc, argv);
    const QString path = folder + QStringLiteral("/collection-100k.FDB");
    bench::ensureCollection(path, 100000, 200000);

    bench::Program program(path);
    TMainForm& mainForm = program.mainForm;
    TDataKadr& dataKadr = program.dataKadr;
    registerListWindows(mainForm);
    if (!program.connected()) {
        std::fprintf(stderr, "bench_lists: %s\n", qPrintable(program.messages()));
        return 1;
    }

    int rawRows = 0;
    bench::RawFetch::run(path, bench::ListeFilmSql, rawRows); // warm the cache
    const double raw = bench::RawFetch::run(path, bench::ListeFilmSql, rawRows);
    dataKadr.ListeFilm.close();
    dataKadr.MListeFilm.close();
    const double open = timed([&] { mainForm.BtnOpenClick(); });
    auto* list =
        qobject_cast<TListeFilmForm*>(mainForm.findChildByClassAndTag("TListeFilmForm", TMainForm::FilmListTag));
    if (!list) {
        std::fprintf(stderr, "bench_lists: the film list did not open\n");
        return 1;
    }
    std::printf("rows: list %d, raw %d\n", dataKadr.MListeFilm.totalRowCount(), rawRows);
    std::printf("(a) raw fetch            : %8.1f ms\n", raw);
    std::printf("(a) open the film list   : %8.1f ms   ratio %.3f (target <= 1.5)\n", open, open / raw);

    auto click = [&](const char* name) { list->findChild<QAbstractButton*>(QString::fromLatin1(name))->click(); };
    const double letter = timed([&] { click("ButtonL"); });
    std::printf("(b) letter filter (L)    : %8.1f ms   %d rows (target < 50)\n", letter,
                dataKadr.MListeFilm.rowCount());
    const double digit = timed([&] { click("Button09"); });
    std::printf("(b) digit filter (0-9)   : %8.1f ms   %d rows (target < 50)\n", digit, dataKadr.MListeFilm.rowCount());
    list->Ib_Search->setText(QStringLiteral("film 4243"));
    const double search = timed([&] { click("ButtonSearch"); });
    std::printf("(b) quick search         : %8.1f ms   %d rows (target < 50)\n", search,
                dataKadr.MListeFilm.rowCount());
    // Searches that fold accents and quotes on every row.
    for (const char* typed : {"numero 4242", "ete numero 99", "l'annee"}) {
        list->Ib_Search->setText(QString::fromLatin1(typed));
        const double folded = timed([&] { click("ButtonSearch"); });
        std::printf("(b) search %-14s: %8.1f ms   %d rows (target < 50)\n", typed, folded,
                    dataKadr.MListeFilm.rowCount());
    }
    click("ButtonTous");
    const double sort = timed([&] { list->GroupeFiltreClick(2); });
    std::printf("(c) sort by year, title  : %8.1f ms (target < 50)\n", sort);
    return 0;
}
