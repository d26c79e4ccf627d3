// bench_searches [FOLDER]: the search-result windows over 100,000 films, 200,000 artists and 300,000 roles —
// opening each through FindOrCreateSearch until its grid is filled, against its statement run bare (prepare,
// execute, fetch every row): the phonetic title search with a long and a two-letter key, the genre search, the
// actors' list counted by GROUP BY, and a letter button's count against its count statement; with each plan.
#include "app/core/DataKadr.h"
#include "app/core/MainForm.h"
#include "app/lists/ListeExtractForm.h"
#include "app/lists/SearchQueries.h"
#include "bench/support/BenchProgram.h"
#include "common/fb/Attachment.h"
#include "common/fb/Error.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "common/phonetic/Phonetic.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMdiSubWindow>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int Films = 100000;
constexpr int People = 200000;
constexpr int Roles = 300000;
constexpr double TargetRatio = 1.5;
constexpr double TargetMs = 300;

const char* const Genres[] = {"Drame",       "Comédie",   "Policier",        "Western",       "Aventure",
                              "Fantastique", "Horreur",   "Thriller",        "Guerre",        "Documentaire",
                              "Animation",   "Musical",   "Romance",         "Historique",    "Biographie",
                              "Espionnage",  "Péplum",    "Science-fiction", "Catastrophe",   "Film noir",
                              "Burlesque",   "Mélodrame", "Fable",           "Road movie",    "Court métrage",
                              "Série",       "Téléfilm",  "Érotique",        "Arts martiaux", "Cape et épée"};
constexpr int GenreCount = int(std::size(Genres));
const QString SearchedGenre = QStringLiteral("Western");

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

std::vector<int> numbers(fb::Statement& st, const char* sql)
{
    std::vector<int> all;
    st.setSql(QString::fromLatin1(sql));
    st.execute();
    while (st.fetch())
        all.push_back(st.value(0).toInt());
    st.close();
    return all;
}

// The collection as every run starts from it (the shared collection is never written), with what the searches
// look for: a genre for every film, the phonetic key of every title, and the actors' roles.
void prepareWorkCopy(const QString& collection, const QString& work)
{
    QElapsedTimer t;
    t.start();
    QFile::remove(work);
    if (!QFile::copy(collection, work))
        throw fb::Error(QStringLiteral("cannot copy %1").arg(collection));
    QFile::setPermissions(work, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    fb::Attachment db({work, QStringLiteral("SYSDBA"), QString(), QString()});
    db.connect();
    fb::Transaction tr(db);
    fb::Statement st(db, tr);

    std::vector<int> genres;
    st.setSql(QStringLiteral("select NUMCTGIE from I_CATEGORIE_NEW(:Name)"));
    for (const char* genre : Genres) {
        st.setParam(QStringLiteral("Name"), QString::fromUtf8(genre));
        st.execute();
        st.fetch();
        genres.push_back(st.value(0).toInt());
        st.close();
    }

    struct Film {
        int number;
        QString title;
    };
    std::vector<Film> films;
    st.setSql(QStringLiteral("select NUMFILM, TITRE from FILM order by NUMFILM"));
    st.execute();
    while (st.fetch())
        films.push_back({st.value(0).toInt(), st.value(1).toString()});
    st.close();

    fb::Statement update(db, tr);
    update.setSql(QStringLiteral(
        "update FILM set TITRE = :Titre, THE_SOUNDEX = :Key, NUMCTGIE = :Genre where NUMFILM = :NumFilm"));
    for (std::size_t i = 0; i < films.size(); ++i) {
        Film& f = films[i];
        // Every thousandth summer film loses its number, so that a two-letter key has whole keys to match.
        if (i % 3000 == 0 && f.title.startsWith(QString::fromUtf8("Été ")))
            f.title = QString::fromUtf8("Été");
        update.setParam(QStringLiteral("Titre"), f.title);
        update.setParam(QStringLiteral("Key"), phonetic::TitlePhoneticKey(f.title));
        update.setParam(QStringLiteral("Genre"), genres[i % genres.size()]);
        update.setParam(QStringLiteral("NumFilm"), f.number);
        update.execute();
    }

    // Three roles a film; a few artists play in many films, most in one or two.
    const std::vector<int> people = numbers(st, "select NUMGENS from GENS order by NUMGENS");
    fb::Statement insert(db, tr);
    insert.setSql(QStringLiteral("insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE, PERSONNAGE)"
                                 " values (:NumFilm, :NumGens, :NumOrdre, :Personnage)"));
    QRandomGenerator random(1931);
    const int perFilm = Roles / int(films.size());
    for (const Film& f : films) {
        std::vector<int> cast;
        while (int(cast.size()) < perFilm) {
            const double u = random.generateDouble();
            const int person = people[std::size_t(u * u * double(people.size()))];
            if (std::find(cast.begin(), cast.end(), person) != cast.end())
                continue;
            cast.push_back(person);
            insert.setParam(QStringLiteral("NumFilm"), f.number);
            insert.setParam(QStringLiteral("NumGens"), person);
            insert.setParam(QStringLiteral("NumOrdre"), int(cast.size()));
            insert.setParam(QStringLiteral("Personnage"), QStringLiteral("Personnage %1").arg(random.bounded(5000)));
            insert.execute();
        }
    }
    tr.commit();
    // The update left a back version of every film: the first reader would clean them up inside a measure.
    fb::Transaction sweep(db);
    fb::Statement count(db, sweep);
    numbers(count, "select count(*) from FILM");
    sweep.commit();
    std::printf("work copy: %d genres, %zu phonetic keys, %zu roles over %zu artists, in %.1f s\n", GenreCount,
                films.size(), films.size() * std::size_t(perFilm), people.size(), t.elapsed() / 1000.0);
}

// The statement run bare on the program's connection: prepared, executed and every value of every row read;
// `first` gets the first row's first value.
double rawRun(const search::Statement& s, qint64& rows, QVariant* first = nullptr)
{
    QElapsedTimer t;
    t.start();
    fb::Statement st(DataKadr->Database, DataKadr->TheTmpTransaction);
    st.setSql(s.sql());
    st.prepare();
    for (const auto& [name, value] : s.params)
        st.setParam(name, value);
    st.execute();
    rows = 0;
    QVariant last;
    const int columns = st.columnCount();
    while (st.fetch()) {
        for (int c = 0; c < columns; ++c)
            last = st.value(c);
        if (first && rows == 0)
            *first = st.value(0);
        ++rows;
    }
    return bench::milliseconds(t);
}

QString planOf(const search::Statement& s)
{
    fb::Statement st(DataKadr->Database, DataKadr->TheTmpTransaction);
    st.setSql(s.sql());
    st.prepare();
    return st.plan().simplified();
}

QString indexesOf(const QString& plan)
{
    static const QRegularExpression index(QStringLiteral("INDEX \\(([^)]*)\\)"));
    QStringList names;
    for (auto it = index.globalMatch(plan); it.hasNext();)
        for (const QString& name : it.next().captured(1).split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (!names.contains(name.trimmed()))
                names << name.trimmed();
    return names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "));
}

struct Figures {
    double window = 0;
    double raw = 0;
    qint64 windowRows = 0;
    qint64 rawRows = 0;
};

void report(const char* what, const Figures& f, const QString& plan, const char* windowSide,
            const char* bareSide = "statement bare (prepare+fetch)")
{
    const double ratio = f.window / f.raw;
    std::printf("%s\n", what);
    std::printf("  %-34s: %8.1f ms  %7lld rows\n", windowSide, f.window, f.windowRows);
    std::printf("  %-34s: %8.1f ms  %7lld rows\n", bareSide, f.raw, f.rawRows);
    std::printf("  ratio %.2f (target <= %.1f: %s), under %.0f ms: %s\n", ratio, TargetRatio,
                ratio <= TargetRatio ? "met" : "not met", TargetMs, f.window < TargetMs ? "yes" : "no");
    std::printf("  plan: %s\n  indexes: %s\n", qPrintable(plan), qPrintable(indexesOf(plan)));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = bench::benchFolder(argc, argv);
    const QString collection = folder + QStringLiteral("/collection-100k.FDB");
    bench::ensureCollection(collection, Films, People);
    const QString work = folder + QStringLiteral("/searches-work.FDB");
    try {
        prepareWorkCopy(collection, work);
    } catch (const fb::Error& e) {
        std::fprintf(stderr, "bench_searches: %s\n", qPrintable(e.message()));
        QFile::remove(work);
        return 1;
    }

    int status = 0;
    {
        bench::Program program(work);
        TMainForm& mainForm = program.mainForm;
        if (!program.connected()) {
            std::fprintf(stderr, "bench_searches: %s\n", qPrintable(program.messages()));
            QFile::remove(work);
            return 1;
        }
        mainForm.resize(1400, 1000);
        mainForm.show();
        settle();
        program.prompter.clear();

        auto failed = [&](const char* what) {
            std::fprintf(stderr, "bench_searches: %s: %s\n", what, qPrintable(program.messages()));
            status = 1;
        };

        // A window opened by its opener until its grid is shown; nullptr when it did not open or a box showed.
        auto open = [&](search::Target target, const QString& kind, int code, const QString& value,
                        double* ms) -> TListeExtractForm* {
            QElapsedTimer t;
            t.start();
            TListeExtractForm* w = FindOrCreateSearch(target, kind, code, value);
            QCoreApplication::processEvents();
            if (ms)
                *ms = bench::milliseconds(t);
            return w && program.prompter.shown().empty() ? w : nullptr;
        };
        auto closeWindow = [&](TListeExtractForm* w) {
            if (w && w->subWindow())
                w->subWindow()->close();
            settle();
        };

        // One round first, unmeasured: it fills the page cache and Qt's first-use costs.
        auto measureSearch = [&](search::Target target, const QString& kind, int code, const QString& value,
                                 Figures& figures, QString& plan) {
            const search::Statement s = search::statementFor(target, kind, value).value_or(search::Statement{});
            try {
                plan = planOf(s);
                std::vector<double> window, raw;
                for (int round = 0; round <= bench::rounds(5); ++round) {
                    qint64 rows = 0;
                    const double r = rawRun(s, rows);
                    figures.rawRows = rows;
                    DataKadr->TheTmpTransaction.commit();
                    double ms = 0;
                    TListeExtractForm* w = open(target, kind, code, value, &ms);
                    if (!w)
                        return false;
                    figures.windowRows = w->resultTable().totalRowCount();
                    closeWindow(w);
                    DataKadr->TheTmpTransaction.commit();
                    if (round > 0) {
                        raw.push_back(r);
                        window.push_back(ms);
                    }
                }
                figures.raw = bench::median(raw);
                figures.window = bench::median(window);
                return true;
            } catch (const fb::Error& e) {
                program.prompter.error(platform::AppTitle, e.message());
                return false;
            }
        };

        std::printf("searches over %d films, %d artists and %d roles (median of %d, after one round unmeasured)\n",
                    Films, People, Roles, bench::rounds(5));
        const QString longKey = phonetic::TitlePhoneticKey(QStringLiteral("le Film 424"));
        const QString shortKey = phonetic::TitlePhoneticKey(QString::fromUtf8("Été"));
        struct Case {
            QByteArray what;
            search::Target target;
            QString kind;
            int code;
            QString value;
        };
        const Case cases[] = {
            {"1. phonetic title, key \"" + longKey.toUtf8() + "\" (LIKE '%key%')", search::Target::Films,
             QStringLiteral("TITRE_SOUNDEX"), 140, longKey},
            {"1. phonetic title, key \"" + shortKey.toUtf8() + "\" (two letters: the whole key)", search::Target::Films,
             QStringLiteral("TITRE_SOUNDEX"), 141, shortKey},
            {"2. genre \"" + SearchedGenre.toUtf8() + "\" (CATEGORIE)", search::Target::Films,
             QStringLiteral("CATEGORIE"), 120, SearchedGenre},
            {"3. actors' list (ACTEUR, GROUP BY)", search::Target::Gens, QStringLiteral("ACTEUR"), 160, QString()},
        };
        for (const Case& c : cases) {
            Figures figures;
            QString plan;
            if (!measureSearch(c.target, c.kind, c.code, c.value, figures, plan)) {
                failed(c.what.constData());
                break;
            }
            report(c.what.constData(), figures, plan, "window (FindOrCreateSearch)");
        }

        // The letter button on the genre window against the count statement it runs.
        if (status == 0) {
            TListeExtractForm* w =
                open(search::Target::Films, QStringLiteral("CATEGORIE"), 120, SearchedGenre, nullptr);
            if (!w) {
                failed("the genre window");
            } else {
                const search::Statement count = search::countStatement(
                    w->searchStatement(), w->resultTable().fieldNames(),
                    QStringLiteral("LOWER(X.TITRE) LIKE LOWER(CAST(:Lettre AS VARCHAR(1))) || '%'"),
                    {{QStringLiteral("Lettre"), QStringLiteral("a")}});
                QToolButton* a = w->letterButton(QStringLiteral("ButtonA"));
                std::vector<double> clicks, raw;
                Figures figures;
                QString plan;
                try {
                    plan = planOf(count);
                    for (int round = 0; round <= bench::rounds(5); ++round) {
                        QElapsedTimer t;
                        t.start();
                        w->ButtonFiltreClick(a);
                        QCoreApplication::processEvents();
                        const double ms = bench::milliseconds(t);
                        figures.windowRows = w->resultTable().rowCount();
                        w->ButtonTousClick();
                        QCoreApplication::processEvents();
                        DataKadr->TheTmpTransaction.commit();
                        qint64 rows = 0;
                        QVariant counted;
                        const double r = rawRun(count, rows, &counted);
                        DataKadr->TheTmpTransaction.commit();
                        if (round > 0) {
                            clicks.push_back(ms);
                            raw.push_back(r);
                        }
                        figures.rawRows = counted.toLongLong();
                    }
                } catch (const fb::Error& e) {
                    program.prompter.error(platform::AppTitle, e.message());
                }
                if (!program.prompter.shown().empty() || clicks.empty()) {
                    failed("the letter count");
                } else {
                    figures.window = bench::median(clicks);
                    figures.raw = bench::median(raw);
                    report("4. letter A on the genre window (count of the search as a derived table)", figures, plan,
                           "ButtonA click (rows shown)", "count statement bare (its count)");
                }
                closeWindow(w);
            }
        }
    }
    QFile::remove(work);
    return status;
}
