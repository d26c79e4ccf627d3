// bench_lists [FOLDER [FILMS...]]: the film list over collections of 100,000 and 500,000 films (twice as many
// artists). The first open, from the command to the list complete with its credits, the time until the grid first
// paints rows, and the longest the event loop went without a turn meanwhile; the first open against the bare tables
// (the program's statements through the bare client library: the same columns, without the view and without an
// order). Then letter switches and sorts, from the click to the painted grid, against one pass over the rows held,
// and the first sort and quick search right after a load. Then the person list the same way, against its one bare
// statement.
#include "app/core/DataKadr.h"
#include "app/core/FilmList.h"
#include "app/core/MainForm.h"
#include "app/lists/ListWindows.h"
#include "app/lists/ListeFilmForm.h"
#include "app/lists/ListeGensForm.h"
#include "app/lists/RadioGroup.h"
#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchProgram.h"
#include "common/text/TextHelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Open targets in milliseconds. runSize and runPersons take the 500k figure whenever more than
// 100,000 films are asked for, so a 200,000-film run is also held to 6000 ms.
constexpr double OpenTargetMs100k = 1500;
constexpr double OpenTargetMs500k = 6000;
// Only checked for collections of at most 100,000 films; larger runs print the first-screen figure
// with no verdict.
constexpr double FirstScreenTargetMs = 500;
constexpr double GapTargetMs = 100;
// Bounds the median open divided by the bare median. For example, a 1200 ms open against 700 ms
// bare gives 1.71, which is met.
constexpr double BareRatioTarget = 2.0;
// One target serves letter switches, sorts and the first sort and search after a load. For
// switches it is compared with the slowest switch, not the median.
constexpr double SwitchTargetMs100k = 50;
constexpr double SwitchTargetMs500k = 150;
// Bounds the median letter switch, and the slowest of the sort figures, each divided by onePass's
// median.
constexpr double PassRatioTarget = 3.0;
// Before timed clicks, the event loop is turned in 5 ms slices for this long, so work queued after
// the load gets to run.
constexpr int IdleMs = 1000;

// Run bare three ways in runPersons: through RawFetch::run, its object interface and its layer.
// Each run reports its row count into the same variable.
constexpr char PersonsSql[] = "select NUMGENS, ALIAS, DATE_N, DATE_M, DATA, NBJ from GENS";

// Notes when a widget paints.
class PaintWatch : public QObject {
public:
    // Called on every paint of whatever the filter is installed on. Callers set it before a
    // measurement and reset it to nullptr afterwards, because their lambdas capture locals by
    // reference.
    std::function<void()> painted;

protected:
    // Never consumes the event: it returns the base filter's answer, so the watched widget still
    // paints.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && painted)
            painted();
        return QObject::eventFilter(watched, e);
    }
};

// The longest the event loop went without a turn, from start() on.
class GapWatch {
public:
    // A zero-interval timer fires once per event loop turn that handles timers, so the spacing
    // between ticks is the length of each turn.
    GapWatch()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    // m_last = 0 with a fresh clock makes the first gap count from start() itself.
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    // The final tick counts the time since the last timer turn. For example, ticks at 40 and 180
    // ms and stop at 200 give gaps of 40, 140 and 20, so the result is 140.
    double stop()
    {
        tick();
        m_timer.stop();
        return m_longest;
    }

private:
    // nsecsElapsed divided by 1e6 keeps fractions of a millisecond.
    void tick()
    {
        const double now = m_clock.nsecsElapsed() / 1e6;
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_longest = 0;
};

// All in milliseconds from the command. open runs until the table is open and no longer loading;
// firstScreen runs until the first paint with rows; gap is the longest loop turn in between.
struct OpenFigures {
    double open = 0;
    double firstScreen = 0;
    double gap = 0;
};

// Starts GapWatch and the clock, runs the command, then turns the loop until the load ends and a
// paint with rows is seen. firstScreen stays 0 if no such paint comes within 10 s of the command.
OpenFigures openOnce(TMemoryTable& table, const std::function<void()>& command, PaintWatch& watch)
{
    OpenFigures f;
    QElapsedTimer clock;
    bool screenPainted = false;
    GapWatch gaps;
    // A paint counts only once the table is open and holds rows; paints of the empty grid earlier
    // in the load are ignored.
    watch.painted = [&] {
        if (!screenPainted && table.isOpen() && table.rowCount() > 0) {
            screenPainted = true;
            f.firstScreen = bench::milliseconds(clock);
        }
    };
    gaps.start();
    clock.start();
    command();
    // Polls after each loop turn, with no time limit, until the table reports open and not
    // loading.
    while (!(table.isOpen() && !table.isLoading()))
        QCoreApplication::processEvents();
    f.open = bench::milliseconds(clock);
    // The 10 s limit counts from the command, not from the end of the load.
    while (!screenPainted && clock.elapsed() < 10000)
        QCoreApplication::processEvents();
    f.gap = gaps.stop();
    // Dropped because the lambda refers to locals of this call.
    watch.painted = nullptr;
    return f;
}

// Closes the list's window and rows, then opens it again by its command, its grid watched from the moment the window
// is made (inside the command, before a load starts).
OpenFigures openFresh(TMainForm& mainForm, TMemoryTable& table, int tag, const std::function<void()>& command,
                      PaintWatch& watch)
{
    // The old window is closed and its deferred deletion flushed, so installOnGrid's
    // findChildByTag finds only the new window.
    if (TChildForm* form = mainForm.findChildByTag(tag)) {
        if (form->subWindow())
            form->subWindow()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    // Closing the table makes the command load the rows again instead of reusing those held.
    table.close();
    QTableView* watched = nullptr;
    // Installs the filter on the grid's viewport once; later calls return early. It is tried right
    // after the command and again on each loadingChanged, in case the grid is not found at first.
    const auto installOnGrid = [&] {
        if (watched)
            return;
        if (QWidget* window = mainForm.findChildByTag(tag))
            if ((watched = window->findChild<QTableView*>()))
                watched->viewport()->installEventFilter(&watch);
    };
    // The connection captures installOnGrid and watched by reference, so it must not outlive this
    // call.
    QMetaObject::Connection hook =
        QObject::connect(&table, &TMemoryTable::loadingChanged, [&](bool) { installOnGrid(); });
    const OpenFigures once = openOnce(
        table,
        [&] {
            command();
            installOnGrid();
        },
        watch);
    // The filter stays installed on the viewport after this. The clickToPaint calls that follow
    // rely on it to see the grid's paints.
    QObject::disconnect(hook);
    return once;
}

// From the click to the grid painted again; for a sort, painted in the sort's order (a big list's sort waits for
// keys being made between events).
double clickToPaint(PaintWatch& watch, const std::function<void()>& click, const TMemoryTable* sorted = nullptr)
{
    bool painted = false;
    // Without sorted, any paint ends the wait. With sorted, only a paint made once sortPending is
    // false does.
    watch.painted = [&] { painted = !sorted || !sorted->sortPending(); };
    QElapsedTimer clock;
    clock.start();
    click();
    while (!painted && clock.elapsed() < 10000)
        QCoreApplication::processEvents();
    watch.painted = nullptr;
    return bench::milliseconds(clock);
}

// One pass over the rows held: every row's title read and folded once, what any filter or sort must do at least.
double onePass(const TMemoryTable& table)
{
    // The field lookup is kept out of the timed part.
    const int titre = table.fieldIndex(QStringLiteral("TITRE"));
    QElapsedTimer clock;
    clock.start();
    // The folded sizes are summed and the sum tested below, so the folding has a result that is
    // used.
    qsizetype sink = 0;
    for (int row = 0; row < table.totalRowCount(); ++row)
        sink += text::foldKey(table.loadedValue(row, titre).toString()).size();
    const double ms = bench::milliseconds(clock);
    // The sum of sizes is never negative, so nothing is printed.
    if (sink < 0)
        std::printf("?");
    return ms;
}

const char* verdict(bool met)
{
    return met ? "met" : "NOT met";
}

// The person list, opened after the film list as a user would: the same figures over its one statement.
int runPersons(const QString& path, int films, TMainForm& mainForm, TDataKadr& dataKadr, PaintWatch& watch, int rounds)
{
    int bareRows = 0;
    // An unmeasured warm-up run.
    bench::RawFetch::run(path, PersonsSql, bareRows);
    std::vector<double> bareRounds;
    for (int r = 0; r < rounds; ++r)
        bareRounds.push_back(bench::RawFetch::run(path, PersonsSql, bareRows));
    const double bare = bench::median(bareRounds);
    std::vector<double> objectRounds, layerRounds;
    for (int r = 0; r < rounds; ++r) {
        objectRounds.push_back(bench::RawFetch::runObjectInterface(path, PersonsSql, bareRows));
        layerRounds.push_back(bench::RawFetch::runLayer(path, PersonsSql, bareRows));
    }
    const double objectBare = bench::median(objectRounds);
    const double layer = bench::median(layerRounds);

    std::vector<double> opens, screens, gaps;
    TListeGensForm* list = nullptr;
    // list is looked up again after each open, because openFresh closes the old window and makes a
    // new one.
    const auto openPersons = [&] {
        const OpenFigures once = openFresh(
            mainForm, dataKadr.MListeGens, TMainForm::GensListTag, [&] { mainForm.BtnOpenGensClick(); }, watch);
        list = qobject_cast<TListeGensForm*>(mainForm.findChildByClassAndTag("TListeGensForm", TMainForm::GensListTag));
        return once;
    };
    for (int r = 0; r < rounds; ++r) {
        const OpenFigures once = openPersons();
        opens.push_back(once.open);
        screens.push_back(once.firstScreen);
        gaps.push_back(once.gap);
    }
    if (!list) {
        std::fprintf(stderr, "bench_lists: the person list did not open\n");
        return 1;
    }
    const double open = bench::median(opens);
    const double screen = bench::median(screens);
    // The gap figure is the worst over all rounds, not a median.
    const double gap = *std::max_element(gaps.begin(), gaps.end());
    const double openTarget = films > 100000 ? OpenTargetMs500k : OpenTargetMs100k;
    std::printf("person list: %d rows listed\n", dataKadr.MListeGens.totalRowCount());
    std::printf("person list first open            : %8.1f ms (target <= %.0f: %s)\n", open, openTarget,
                verdict(open <= openTarget));
    if (films <= 100000)
        std::printf("person list first painted screen  : %8.1f ms (target <= %.0f: %s)\n", screen, FirstScreenTargetMs,
                    verdict(screen <= FirstScreenTargetMs));
    else
        std::printf("person list first painted screen  : %8.1f ms\n", screen);
    std::printf("person list longest gap while loading: %.0f ms (target <= %.0f: %s)\n", gap, GapTargetMs,
                verdict(gap <= GapTargetMs));
    std::printf("person list bare table (raw)      : %8.1f ms\n", bare);
    std::printf("person list bare table (raw, object interface): %.1f ms; through fb::Statement: %.1f ms\n", objectBare,
                layer);
    std::printf("person list against the bare table: ratio %.2f (target <= %.1f: %s)\n", open / bare, BareRatioTarget,
                verdict(open / bare <= BareRatioTarget));
    std::printf("person list against the bare table through the object interface: ratio %.2f\n", open / objectBare);

    // Finds the button by object name in whichever window list points to at the time of the click.
    const auto click = [&](const char* name) { list->findChild<QAbstractButton*>(QString::fromLatin1(name))->click(); };
    const double switchTarget = films > 100000 ? SwitchTargetMs500k : SwitchTargetMs100k;
    // Right after the load: the first sort by film count, then, after a fresh load, the first quick search.
    std::vector<double> sortsAfterLoad, searchesAfterLoad, switches, byName, byCount;
    for (int r = 0; r < rounds; ++r) {
        // Going back to name order before reopening makes the timed click on the film-count order
        // a real change on each fresh load.
        list->GroupeFiltre->item(0)->click();
        openPersons();
        sortsAfterLoad.push_back(clickToPaint(
            watch, [&] { list->GroupeFiltre->item(1)->click(); }, &dataKadr.MListeGens));
        // The order is set back to name, then the list reloaded, so the timed search runs on rows
        // not yet searched.
        list->GroupeFiltre->item(0)->click();
        openPersons();
        list->Ib_Search->setText(QStringLiteral("personne 4243"));
        searchesAfterLoad.push_back(clickToPaint(watch, [&] { click("ButtonSearch"); }));
        // Brings back the full list after the search.
        click("ButtonTous");
    }
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < IdleMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    for (int r = 0; r < rounds; ++r) {
        // Five switches per round; the verdict rests on the slowest of all of them.
        for (const char* letter : {"ButtonL", "ButtonE", "ButtonO", "ButtonTous", "Button09"})
            switches.push_back(clickToPaint(watch, [&] { click(letter); }));
        // Both sort clicks wait until sortPending is false before a paint counts.
        byCount.push_back(clickToPaint(
            watch, [&] { list->GroupeFiltre->item(1)->click(); }, &dataKadr.MListeGens));
        byName.push_back(clickToPaint(
            watch, [&] { list->GroupeFiltre->item(0)->click(); }, &dataKadr.MListeGens));
    }
    const double slowestSwitch = *std::max_element(switches.begin(), switches.end());
    // The worse of the two sort medians is the one judged.
    const double sort = std::max(bench::median(byName), bench::median(byCount));
    std::printf("person list letter switch         : %8.1f ms median, %.1f slowest (target <= %.0f: %s)\n",
                bench::median(switches), slowestSwitch, switchTarget, verdict(slowestSwitch <= switchTarget));
    std::printf("person list sort by name / count  : %8.1f / %.1f ms (target <= %.0f: %s)\n", bench::median(byName),
                bench::median(byCount), switchTarget, verdict(sort <= switchTarget));
    std::printf("person list first sort after load : %8.1f ms (by film count; target <= %.0f: %s)\n",
                bench::median(sortsAfterLoad), switchTarget, verdict(bench::median(sortsAfterLoad) <= switchTarget));
    std::printf("person list first quick search after the load: %.1f ms (target <= %.0f: %s)\n",
                bench::median(searchesAfterLoad), switchTarget,
                verdict(bench::median(searchesAfterLoad) <= switchTarget));
    // The window and table are closed and deferred deletes flushed. This is the last step of a
    // size.
    list->subWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    dataKadr.MListeGens.close();
    std::fflush(stdout);
    return 0;
}

int runSize(const QString& folder, int films)
{
    // For example, 100000 films give collection-100k.FDB and 500000 give collection-500k.FDB, with
    // twice as many artists made if the file needs building.
    const QString path = folder + QStringLiteral("/collection-%1k.FDB").arg(films / 1000);
    bench::ensureCollection(path, films, 2 * films);
    const int rounds = bench::rounds(3);

    // The bare side: the list's three statements through the client library, warm.
    double bare = 0;
    int bareRows = 0;
    // An unmeasured warm-up of the three statements.
    for (const char* sql : {filmlist::FilmsSql, filmlist::DirectorsSql, filmlist::ComposersSql})
        bench::RawFetch::run(path, sql, bareRows);
    std::vector<double> bareRounds;
    // Each round sums the three statements' times; the median is taken over these sums.
    for (int r = 0; r < rounds; ++r) {
        double total = 0;
        for (const char* sql : {filmlist::FilmsSql, filmlist::DirectorsSql, filmlist::ComposersSql}) {
            int rows = 0;
            total += bench::RawFetch::run(path, sql, rows);
        }
        bareRounds.push_back(total);
    }
    bare = bench::median(bareRounds);
    std::vector<double> objectRounds;
    for (int r = 0; r < rounds; ++r) {
        double total = 0;
        for (const char* sql : {filmlist::FilmsSql, filmlist::DirectorsSql, filmlist::ComposersSql}) {
            int rows = 0;
            total += bench::RawFetch::runObjectInterface(path, sql, rows);
        }
        objectRounds.push_back(total);
    }
    const double objectBare = bench::median(objectRounds);

    // Connected and shown once per size. Both the film list and the person list then run on this
    // one program.
    bench::Program program(path);
    TMainForm& mainForm = program.mainForm;
    TDataKadr& dataKadr = program.dataKadr;
    registerListWindows(mainForm);
    if (!program.connected()) {
        std::fprintf(stderr, "bench_lists: %s\n", qPrintable(program.messages()));
        return 1;
    }
    // A fixed size keeps the number of visible grid rows the same between runs.
    mainForm.resize(1400, 1000);
    mainForm.show();
    QCoreApplication::processEvents();

    // The main window's activation, which puts the film count in its caption, against the count statement it read
    // at every activation before.
    std::vector<double> activations, counts;
    QElapsedTimer clock;
    // Times one count statement: closing, opening and reading NbRec each round.
    for (int r = 0; r < rounds; ++r) {
        clock.start();
        dataKadr.TheNbFilm.close();
        dataKadr.TheNbFilm.open();
        dataKadr.TheNbFilm.value(QStringLiteral("NbRec"));
        counts.push_back(bench::milliseconds(clock));
    }
    // rounds + 1 activations go into the median.
    for (int r = 0; r < rounds + 1; ++r) {
        clock.start();
        mainForm.FormActivate();
        activations.push_back(bench::milliseconds(clock));
    }
    std::printf("main window activation            : %8.1f ms (its count statement: %.1f ms)\n",
                bench::median(activations), bench::median(counts));

    PaintWatch watch;
    std::vector<double> opens, screens, gaps;
    TListeFilmForm* list = nullptr;
    // list is looked up again after each open, for the same reason as in runPersons.
    const auto openFilms = [&] {
        const OpenFigures once = openFresh(
            mainForm, dataKadr.MListeFilm, TMainForm::FilmListTag, [&] { mainForm.BtnOpenClick(); }, watch);
        list = qobject_cast<TListeFilmForm*>(mainForm.findChildByClassAndTag("TListeFilmForm", TMainForm::FilmListTag));
        return once;
    };
    for (int r = 0; r < rounds; ++r) {
        const OpenFigures once = openFilms();
        opens.push_back(once.open);
        screens.push_back(once.firstScreen);
        gaps.push_back(once.gap);
    }
    if (!list) {
        std::fprintf(stderr, "bench_lists: the film list did not open\n");
        return 1;
    }
    const double open = bench::median(opens);
    const double screen = bench::median(screens);
    const double gap = *std::max_element(gaps.begin(), gaps.end());
    const double openTarget = films > 100000 ? OpenTargetMs500k : OpenTargetMs100k;
    std::printf("%d films, %d artists: %d rows listed\n", films, 2 * films, dataKadr.MListeFilm.totalRowCount());
    std::printf("first open                        : %8.1f ms (target <= %.0f: %s)\n", open, openTarget,
                verdict(open <= openTarget));
    if (films <= 100000)
        std::printf("first painted screen              : %8.1f ms (target <= %.0f: %s)\n", screen, FirstScreenTargetMs,
                    verdict(screen <= FirstScreenTargetMs));
    else
        std::printf("first painted screen              : %8.1f ms\n", screen);
    std::printf("longest gap while loading: %.0f ms (target <= %.0f: %s)\n", gap, GapTargetMs,
                verdict(gap <= GapTargetMs));
    std::printf("bare tables (3 statements, raw)   : %8.1f ms (object interface: %.1f ms)\n", bare, objectBare);
    std::printf("first open against the bare tables: ratio %.2f (target <= %.1f: %s)\n", open / bare, BareRatioTarget,
                verdict(open / bare <= BareRatioTarget));
    std::printf("first open against the bare tables through the object interface: ratio %.2f\n", open / objectBare);

    // A user reaches for a button a moment after the list is in: the sort keys of the titles, years and credits are
    // made on worker threads meanwhile, and what the first searches read in idle time.
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < IdleMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    const auto click = [&](const char* name) { list->findChild<QAbstractButton*>(QString::fromLatin1(name))->click(); };
    const double switchTarget = films > 100000 ? SwitchTargetMs500k : SwitchTargetMs100k;
    std::vector<double> passes, switches, sorts;
    const char* letters[] = {"ButtonL", "ButtonE", "ButtonO", "ButtonTous", "Button09"};
    // onePass is measured in each round, next to that round's five switches.
    for (int r = 0; r < rounds; ++r) {
        passes.push_back(onePass(dataKadr.MListeFilm));
        for (const char* letter : letters)
            switches.push_back(clickToPaint(watch, [&] { click(letter); }));
    }
    // The quick search, the first one and the next ones (not a target here: its count is the rows shown).
    std::vector<double> searches;
    // Three searches in a row with no reset in between. searches always holds exactly these three
    // entries.
    for (const char* typed : {"film 4243", "ete 99", "l'annee"}) {
        list->Ib_Search->setText(QString::fromLatin1(typed));
        searches.push_back(clickToPaint(watch, [&] { click("ButtonSearch"); }));
    }
    std::printf("quick search                      : %8.1f ms the first, then %.1f and %.1f\n", searches[0],
                searches[1], searches[2]);
    // Restores the full list, and lets its repaint pass, before the sorts are timed.
    click("ButtonTous");
    QCoreApplication::processEvents();
    std::vector<double> byTitle, byYear;
    // A sort on prepared fields only orders their keys; later ones on the same fields reuse them.
    const double firstByDirector = clickToPaint(
        watch, [&] { list->GroupeFiltre->item(1)->click(); }, &dataKadr.MListeFilm);
    const double firstSort = clickToPaint(
        watch, [&] { list->GroupeFiltre->item(2)->click(); }, &dataKadr.MListeFilm);
    for (int r = 0; r < rounds; ++r) {
        byYear.push_back(clickToPaint(
            watch, [&] { list->GroupeFiltre->item(2)->click(); }, &dataKadr.MListeFilm));
        byTitle.push_back(clickToPaint(
            watch, [&] { list->GroupeFiltre->item(0)->click(); }, &dataKadr.MListeFilm));
    }
    const double pass = bench::median(passes);
    const double letterSwitch = bench::median(switches);
    const double slowestSwitch = *std::max_element(switches.begin(), switches.end());
    const double sortTitle = bench::median(byTitle);
    const double sortYear = bench::median(byYear);
    // The verdict and the pass ratio use the worst of the four sort figures.
    const double sort = std::max({sortTitle, sortYear, firstSort, firstByDirector});
    std::printf("one pass over the rows held       : %8.1f ms (every title read and folded)\n", pass);
    std::printf("letter switch (L, E, O, Tous, 0-9): %8.1f ms median, %.1f slowest (target <= %.0f: %s)\n",
                letterSwitch, slowestSwitch, switchTarget, verdict(slowestSwitch <= switchTarget));
    std::printf("letter switch against one pass: ratio %.2f (target <= %.0f: %s)\n", letterSwitch / pass,
                PassRatioTarget, verdict(letterSwitch / pass <= PassRatioTarget));
    std::printf("sort by title / by year, title    : %8.1f / %.1f ms, the first %.1f, the first by director %.1f "
                "(target <= %.0f: %s)\n",
                sortTitle, sortYear, firstSort, firstByDirector, switchTarget, verdict(sort <= switchTarget));
    std::printf("sort against one pass: ratio %.2f (target <= %.0f: %s)\n", sort / pass, PassRatioTarget,
                verdict(sort / pass <= PassRatioTarget));

    // Right after a load, before any idle time: what the first sort and the first quick search read is not read yet.
    std::vector<double> sortsAfterLoad, searchesAfterLoad;
    for (int r = 0; r < rounds; ++r) {
        // Set back to title order before reopening, so the timed click on item 2 changes the order
        // on a fresh load.
        list->GroupeFiltre->item(0)->click();
        openFilms();
        sortsAfterLoad.push_back(clickToPaint(
            watch, [&] { list->GroupeFiltre->item(2)->click(); }, &dataKadr.MListeFilm));
        openFilms();
        list->Ib_Search->setText(QStringLiteral("film 4243"));
        searchesAfterLoad.push_back(clickToPaint(watch, [&] { click("ButtonSearch"); }));
        click("ButtonTous");
    }
    // Leaves the film list in title order.
    list->GroupeFiltre->item(0)->click();
    const double sortAfterLoad = bench::median(sortsAfterLoad);
    const double searchAfterLoad = bench::median(searchesAfterLoad);
    std::printf("first sort right after the load   : %8.1f ms (by year, title; target <= %.0f: %s)\n", sortAfterLoad,
                switchTarget, verdict(sortAfterLoad <= switchTarget));
    std::printf("first quick search after the load : %8.1f ms (target <= %.0f: %s)\n", searchAfterLoad, switchTarget,
                verdict(searchAfterLoad <= switchTarget));
    std::fflush(stdout);
    // The person list runs next on the same program and PaintWatch; its status becomes this size's
    // status.
    return runPersons(path, films, mainForm, dataKadr, watch, rounds);
}

} // namespace

// Takes the sizes from the arguments after the folder; text that is not a number becomes 0.
// Defaults to 100,000 and 500,000 films, and stops at the first size that fails.
int main(int argc, char** argv)
{
    // The platform must be set before QApplication is built, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = bench::benchFolder(argc, argv);
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(QString::fromLocal8Bit(argv[i]).toInt());
    if (sizes.empty())
        sizes = {100000, 500000};
    for (const int films : sizes) {
        if (const int status = runSize(folder, films))
            return status;
        std::printf("\n");
    }
    return 0;
}
