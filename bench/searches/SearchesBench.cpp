// bench_searches [FOLDER [FILMS]]: every search kind of the search-result windows, at 100,000 and 500,000 films (or
// at FILMS alone), with 200,000 artists, three roles a film, tags, distributors, crews and technicians — each
// window opened through FindOrCreateSearch until its grid is filled, against its statement run bare (prepare,
// execute, fetch every row; a role list's without the order it makes itself, a film search's with the credits
// joined whose first it chooses: "(statement N)" then counts those rows), and a letter button's count against its
// count statement. Each line ends with the window's ratio to its statement; KADRELIO_BENCH_PLANS=1 prints the plans.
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
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// People goes to ensureCollection. Generated artist numbers lie between 2 and People - 1.
constexpr int People = 200000;
constexpr int RolesPerFilm = 3;
constexpr int Technicians = 20000;
// A line is within ratio when window/statement ≤ 1.2. For example, 240 ms against 210 ms gives
// 1.14, which counts.
constexpr double TargetRatio = 1.2;
// The work copy's content changes with this; an older copy is built again.
constexpr int WorkVersion = 2;

// Each name becomes a genre through I_CATEGORIE_NEW, and films take the 30 genres in turn by their
// index.
const char* const Genres[] = {"Drame",       "Comédie",   "Policier",        "Western",       "Aventure",
                              "Fantastique", "Horreur",   "Thriller",        "Guerre",        "Documentaire",
                              "Animation",   "Musical",   "Romance",         "Historique",    "Biographie",
                              "Espionnage",  "Péplum",    "Science-fiction", "Catastrophe",   "Film noir",
                              "Burlesque",   "Mélodrame", "Fable",           "Road movie",    "Court métrage",
                              "Série",       "Téléfilm",  "Érotique",        "Arts martiaux", "Cape et épée"};
// One of these 12 countries is drawn at random for each film.
const char* const Countries[] = {"France", "Italie", "États-Unis", "Royaume-Uni", "Allemagne", "Espagne",
                                 "Japon",  "Suède",  "Belgique",   "Québec",      "Brésil",    "Inde"};

// Processes pending events, then objects waiting for deferred deletion, then events again so
// anything those deletions posted is handled too. It is called after showing and after closing, so
// cleanup does not spill into the next measure.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Executes without fetching or committing; the caller commits through its transaction.
void run(fb::Statement& st, const QString& sql)
{
    st.setSql(sql);
    st.execute();
}

// The collection as the searches read it (built once, then only read): every film with a genre, a country, a
// French release date, a rating and its title's phonetic key, one in four with an original title, one in ten with
// another title; three roles a film (a few artists play in many films, most in one or two), tags on films, artists
// and technicians, distributors, screenwriters, dialogue writers and producers, technicians with their trades, and
// some scripts, notes, biographies, awards, flags and dates.
void buildWorkCopy(const QString& collection, const QString& work, int films)
{
    QElapsedTimer t;
    t.start();
    std::printf("preparing %s (once)...\n", qPrintable(work));
    std::fflush(stdout);
    // The build goes to a ".part" file removed beforehand, so a build that failed earlier starts
    // over from a fresh copy.
    const QString partial = work + QStringLiteral(".part");
    QFile::remove(partial);
    if (!QFile::copy(collection, partial))
        throw fb::Error(QStringLiteral("cannot copy %1").arg(collection));
    // Owner read and write are set so the copy can be written whatever permissions it got from the
    // collection.
    QFile::setPermissions(partial, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    {
        fb::Attachment db({partial, QStringLiteral("SYSDBA"), QString(), QString()});
        db.connect();
        fb::Transaction tr(db);
        fb::Statement st(db, tr);

        std::vector<int> genres;
        // The procedure's first row holds the new genre number.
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
        std::vector<Film> all;
        // All titles are read into memory, ordered by number, before any update, so i is the
        // film's rank in that order.
        st.setSql(QStringLiteral("select NUMFILM, TITRE from FILM order by NUMFILM"));
        st.execute();
        while (st.fetch())
            all.push_back({st.value(0).toInt(), st.value(1).toString()});
        st.close();

        fb::Statement update(db, tr);
        update.setSql(QStringLiteral("update FILM set TITRE = :Titre, THE_SOUNDEX = :Key, NUMCTGIE = :Genre,"
                                     " PAYS = :Pays, PROD = :Prod, COUPCOEUR = :Note, TITREORI = :Ori"
                                     " where NUMFILM = :NumFilm"));
        fb::Statement other(db, tr);
        other.setSql(QStringLiteral("insert into AUTRE_TITRE (NUMFILM, TITRE, THE_SOUNDEX) values (:NumFilm, :Titre,"
                                    " :Key)"));
        // A fixed seed makes every build draw the same countries, dates and ratings.
        QRandomGenerator random(1931);
        const QDate first(1950, 1, 1);
        for (std::size_t i = 0; i < all.size(); ++i) {
            Film& f = all[i];
            // Every three thousandth summer film loses its number, so that a two-letter key has whole keys.
            if (i % 3000 == 0 && f.title.startsWith(QString::fromUtf8("Été ")))
                f.title = QString::fromUtf8("Été");
            // Remakes: every thousandth film has the title of the film before it.
            if (i % 1000 == 1)
                f.title = all[i - 1].title;
            update.setParam(QStringLiteral("Titre"), f.title);
            update.setParam(QStringLiteral("Key"), phonetic::TitlePhoneticKey(f.title));
            // Round robin over the 30 genres: i = 31 takes genres[1].
            update.setParam(QStringLiteral("Genre"), genres[i % genres.size()]);
            update.setParam(QStringLiteral("Pays"),
                            QString::fromUtf8(Countries[random.bounded(int(std::size(Countries)))]));
            // The production date is 1950-01-01 plus 0 to 25,549 days.
            update.setParam(QStringLiteral("Prod"), first.addDays(random.bounded(365 * 70)));
            // The rating is null for every seventh film (i % 7 == 0); otherwise it is 0 to 5.
            update.setParam(QStringLiteral("Note"), i % 7 == 0 ? QVariant() : QVariant(random.bounded(6)));
            // Only films with i % 4 == 0 get an original title.
            update.setParam(QStringLiteral("Ori"),
                            i % 4 == 0 ? QVariant(QStringLiteral("The Movie %1").arg(f.number)) : QVariant());
            update.setParam(QStringLiteral("NumFilm"), f.number);
            update.execute();
            // Films with i = 5, 15, 25… get another title, one in ten.
            if (i % 10 == 5) {
                const QString title = QString::fromUtf8("Autre vie n°%1").arg(f.number);
                other.setParam(QStringLiteral("NumFilm"), f.number);
                other.setParam(QStringLiteral("Titre"), title);
                other.setParam(QStringLiteral("Key"), phonetic::TitlePhoneticKey(title));
                other.execute();
            }
        }
        // The row-by-row updates are committed before the engine-side blocks run.
        tr.commit();

        // The rest inside the engine. A pseudo-random artist, most often among the first: P * (R / M)^2.
        const QString people = QString::number(People);
        // R follows R = (R·1103515245 + 12345) mod 2^31, and G = 2 + floor(U²·(People − 2)). For
        // example, U = 0.5 gives G = 2 + floor(0.25·199,998) = 50,001. K advances only on an
        // insert, so a repeated draw is redrawn and each film ends with exactly RolesPerFilm
        // distinct artists, ordered 1 to 3.
        run(st, QStringLiteral(
                    "EXECUTE BLOCK AS DECLARE F INTEGER; DECLARE R BIGINT = 1931; DECLARE K INTEGER;"
                    " DECLARE G INTEGER; DECLARE U DOUBLE PRECISION; BEGIN"
                    " FOR SELECT NUMFILM FROM FILM INTO :F DO BEGIN K = 1; WHILE (K <= %1) DO BEGIN"
                    " R = MOD(R * 1103515245 + 12345, 2147483648); U = CAST(R AS DOUBLE PRECISION) / 2147483648e0;"
                    " G = 2 + CAST(FLOOR(U * U * %2) AS INTEGER);"
                    " IF (NOT EXISTS (SELECT 1 FROM ACTEUR WHERE NUMFILM = :F AND NUMGENS = :G)) THEN BEGIN"
                    " INSERT INTO ACTEUR (NUMFILM, NUMGENS, NUMORDRE, PERSONNAGE) VALUES (:F, :G, :K,"
                    " 'Personnage ' || MOD(:R, 5000)); K = K + 1; END END END END")
                    .arg(RolesPerFilm)
                    .arg(People - 2));
        // Fixed reference lists: 20 tags, 200 distributors, 30 trades, and Technicians
        // technicians, each numbered from 1.
        run(st, QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 20) DO BEGIN"
                               " INSERT INTO TAG (NUMTAG, LIBELLE) VALUES (:I, 'Tag ' || :I); I = I + 1; END"
                               " I = 1; WHILE (I <= 200) DO BEGIN INSERT INTO DISTRIBUTEUR (NUMDISTRIBUTEUR, LIBELLE)"
                               " VALUES (:I, 'Distributeur ' || :I); I = I + 1; END"
                               " I = 1; WHILE (I <= 30) DO BEGIN INSERT INTO METIERS_TECH (NUMMETIER, LIBELLE)"
                               " VALUES (:I, 'Métier ' || :I); I = I + 1; END"
                               " I = 1; WHILE (I <= %1) DO BEGIN INSERT INTO TECHNICIEN (NUMTECH, ALIAS)"
                               " VALUES (:I, 'Technicien ' || :I); I = I + 1; END END")
                    .arg(Technicians));
        // Worked through for F = 7: 7 mod 100 < 20, so tag 8; odd, so no distributor; 7 mod 3 = 1,
        // so dialogue writer 2 + (119 mod 199,998) = 121; technician 1 + 49 = 50 with trade 8; no
        // novel title, since only multiples of 50 get one.
        run(st, QStringLiteral("EXECUTE BLOCK AS DECLARE F INTEGER; BEGIN FOR SELECT NUMFILM FROM FILM INTO :F DO BEGIN"
                               " IF (MOD(F, 100) < 20) THEN INSERT INTO TAG_FILM (NUMTAG, NUMFILM)"
                               " VALUES (1 + MOD(:F, 100), :F);"
                               " IF (MOD(F, 2) = 0) THEN INSERT INTO DISTRI_FILM (NUMDISTRIBUTEUR, NUMFILM, NUMORDRE)"
                               " VALUES (1 + MOD(:F / 2, 200), :F, 1);"
                               " IF (MOD(F, 3) = 0) THEN INSERT INTO SCENARISTE (NUMGENS, NUMFILM, NUMORDRE)"
                               " VALUES (2 + MOD(:F * 13, %1), :F, 1);"
                               " IF (MOD(F, 3) = 1) THEN INSERT INTO DIALOGUISTE (NUMGENS, NUMFILM, NUMORDRE)"
                               " VALUES (2 + MOD(:F * 17, %1), :F, 1);"
                               " IF (MOD(F, 3) = 2) THEN INSERT INTO PRODUCTEUR (NUMGENS, NUMFILM, NUMORDRE)"
                               " VALUES (2 + MOD(:F * 19, %1), :F, 1);"
                               " INSERT INTO TECH_METIER_FILM (NUMTECH, NUMMETIER, NUMFILM, NUMORDRE)"
                               " VALUES (1 + MOD(:F * 7, %2), 1 + MOD(:F, 30), :F, 1);"
                               " IF (MOD(F, 50) = 0) THEN UPDATE FILM SET TITREROMAN = 'Chapitre ' || :F,"
                               " OBSERVATION = 'Une anecdote de tournage ' || :F WHERE NUMFILM = :F;"
                               " END END")
                    .arg(People - 2)
                    .arg(Technicians));
        // Every 20th artist is tagged. Every 10th gets a birth date text, DATA 'B' and an
        // observation; for G = 40 the date is '13/5/1940'. Every 40th also gets a death date and a
        // biography.
        run(st, QStringLiteral("EXECUTE BLOCK AS DECLARE G INTEGER; BEGIN FOR SELECT NUMGENS FROM GENS INTO :G DO BEGIN"
                               " IF (MOD(G, 20) = 0) THEN INSERT INTO TAG_GENS (NUMTAG, NUMGENS)"
                               " VALUES (1 + MOD(:G / 20, 20), :G);"
                               " IF (MOD(G, 10) = 0) THEN UPDATE GENS SET DATE_N = (MOD(:G, 28) + 1) || '/' ||"
                               " (MOD(:G, 12) + 1) || '/' || (1900 + MOD(:G, 100)), DATA = 'B',"
                               " OBSERVATION = 'César ' || :G WHERE NUMGENS = :G;"
                               " IF (MOD(G, 40) = 0) THEN UPDATE GENS SET DATE_M = '1/1/' || (1960 + MOD(:G, 60)),"
                               " BIOGRAPHIE = 'Prix de la critique ' || :G WHERE NUMGENS = :G;"
                               " END END"));
        // Every tenth technician gets one of the 20 tags.
        run(st, QStringLiteral("EXECUTE BLOCK AS DECLARE T INTEGER; BEGIN FOR SELECT NUMTECH FROM TECHNICIEN INTO :T DO"
                               " IF (MOD(T, 10) = 0) THEN INSERT INTO TAG_TECH (NUMTAG, NUMTECH)"
                               " VALUES (1 + MOD(:T / 10, 20), :T); END"));
        // The new table is committed before any row goes into it.
        run(st, QStringLiteral("create table BENCH_WORK (VERSION integer)"));
        tr.commit();
        // The version row is written last, so a copy counts as current only once all of its data
        // is in.
        run(st, QStringLiteral("insert into BENCH_WORK (VERSION) values (%1)").arg(WorkVersion));
        tr.commit();
        // The updates left back versions: the first reader would clean them up inside a measure.
        for (const char* table : {"FILM", "GENS"}) {
            st.setSql(QStringLiteral("select count(*) from %1").arg(QLatin1String(table)));
            st.execute();
            st.fetch();
            st.close();
        }
        tr.commit();
        std::printf("  %d films, %d roles a film, in %.1f s\n", films, RolesPerFilm, t.elapsed() / 1000.0);
    }
    // The old work copy is removed first, so the rename can take its name.
    QFile::remove(work);
    if (!QFile::rename(partial, work))
        throw fb::Error(QStringLiteral("cannot rename %1").arg(partial));
}

// A missing file, any connection or query error (such as a copy without BENCH_WORK), or another
// version all return false, which makes the caller rebuild.
bool isCurrentWorkCopy(const QString& work)
{
    if (!QFile::exists(work))
        return false;
    try {
        fb::Attachment db({work, QStringLiteral("SYSDBA"), QString(), QString()});
        db.connect();
        fb::Transaction tr(db);
        fb::Statement st(db, tr);
        st.setSql(QStringLiteral("select max(VERSION) from BENCH_WORK"));
        st.execute();
        return st.fetch() && st.value(0).toInt() == WorkVersion;
    } catch (const fb::Error&) {
        return false;
    }
}

// The statement run bare on the program's connection: prepared, executed and every value of every row read;
// `first` gets the first row's first value.
double rawRun(const search::Statement& s, qint64& rows, QVariant* first = nullptr)
{
    QElapsedTimer t;
    t.start();
    // Uses the program's own connection and temporary transaction, as the windows do. The caller
    // commits.
    fb::Statement st(DataKadr->Database, DataKadr->TheTmpTransaction);
    st.setSql(s.sql());
    st.prepare();
    for (const auto& [name, value] : s.params)
        st.setParam(name, value);
    st.execute();
    rows = 0;
    QVariant last;
    const int columns = st.columnCount();
    // Every column of every row is read, so converting values is counted as it would be for a
    // grid.
    while (st.fetch()) {
        for (int c = 0; c < columns; ++c)
            last = st.value(c);
        if (first && rows == 0)
            *first = st.value(0);
        ++rows;
    }
    return bench::milliseconds(t);
}

// Prepares the statement only, without executing it, and flattens the plan onto one line.
QString planOf(const search::Statement& s)
{
    fb::Statement st(DataKadr->Database, DataKadr->TheTmpTransaction);
    st.setSql(s.sql());
    st.prepare();
    return st.plan().simplified();
}

// Medians in milliseconds, plus row counts from the last measured round.
struct Figures {
    double window = 0;
    double raw = 0;
    qint64 windowRows = 0;
    qint64 rawRows = 0;
};

// Totals over all sizes: lines printed, lines within their time, and lines within the ratio.
struct Summary {
    int lines = 0;
    int withinTime = 0;
    int withinRatio = 0;
};

void report(int films, const QByteArray& what, const Figures& f, const QString& plan, Summary& summary)
{
    const double ratio = f.window / f.raw;
    // The time target is 300 ms up to 100,000 films and 1000 ms above. For example, at 500,000
    // films a window of 850 ms is within time.
    const double target = films <= 100000 ? 300 : 1000;
    ++summary.lines;
    summary.withinTime += f.window <= target;
    summary.withinRatio += ratio <= TargetRatio;
    // "(statement N)" is added only when the window's row count differs from the statement's.
    std::printf("%6dk %-46s window %8.1f ms, statement %8.1f ms, %7lld rows%s  ratio %.2f\n", films / 1000,
                what.constData(), f.window, f.raw, f.windowRows,
                f.windowRows == f.rawRows ? "" : qPrintable(QStringLiteral(" (statement %1)").arg(f.rawRows)), ratio);
    // Plans are printed when the variable holds a nonzero integer.
    if (qEnvironmentVariableIntValue("KADRELIO_BENCH_PLANS"))
        std::printf("         %s\n", qPrintable(plan));
    std::fflush(stdout);
}

// A printed label, then the target, kind, code and value passed as they are to FindOrCreateSearch
// and statementFor.
struct Case {
    QByteArray what;
    search::Target target;
    QString kind;
    int code;
    QString value;
};

std::vector<Case> cases()
{
    using search::Target;
    // longKey comes from a generated title and is searched as a fragment. shortKey comes from the
    // bare title buildWorkCopy gives some summer films.
    const QString longKey = phonetic::TitlePhoneticKey(QStringLiteral("le Film 424"));
    const QString shortKey = phonetic::TitlePhoneticKey(QString::fromUtf8("Été"));
    std::vector<Case> all = {
        {"TAG_FILM \"Tag 7\"", Target::Films, QStringLiteral("TAG_FILM"), 20, QStringLiteral("Tag 7")},
        {"DISTRIBUTEUR \"Distributeur 42\"", Target::Films, QStringLiteral("DISTRIBUTEUR"), 30,
         QStringLiteral("Distributeur 42")},
        {"CATEGORIE \"Western\"", Target::Films, QStringLiteral("CATEGORIE"), 10, QStringLiteral("Western")},
        {"TITRE_ORI \"ete 12\"", Target::Films, QStringLiteral("TITRE_ORI"), 70, QStringLiteral("ete 12")},
        {"TITRE_ORI \"vie n°1?\"", Target::Films, QStringLiteral("TITRE_ORI"), 71, QString::fromUtf8("vie n°1?")},
        {"TITRE_SOUNDEX \"" + longKey.toUtf8() + "\" (LIKE '%key%')", Target::Films, QStringLiteral("TITRE_SOUNDEX"),
         140, longKey},
        {"TITRE_SOUNDEX \"" + shortKey.toUtf8() + "\" (the whole key)", Target::Films, QStringLiteral("TITRE_SOUNDEX"),
         141, shortKey},
        {"ANNEE 1987", Target::Films, QStringLiteral("ANNEE"), 80, QStringLiteral("1987")},
        {"PROD 1987", Target::Films, QStringLiteral("PROD"), 130, QStringLiteral("1987")},
        {"PAYS \"suede\"", Target::Films, QStringLiteral("PAYS"), 90, QStringLiteral("suede")},
        {"NOTE 4", Target::Films, QStringLiteral("NOTE"), 600, QStringLiteral("4")},
        {"SORTIEHEBDO", Target::Films, QStringLiteral("SORTIEHEBDO"), 110, search::weekValue(QDate(1987, 6, 10))},
        {"TITREROMAN \"chapitre 12\"", Target::Films, QStringLiteral("TITREROMAN"), 120, QStringLiteral("chapitre 12")},
        {"OBSERVATION (films) \"anecdote de tournage 12\"", Target::Films, QStringLiteral("OBSERVATION"), 121,
         QStringLiteral("anecdote de tournage 12")},
        {"TAG_GENS \"Tag 3\"", Target::Gens, QStringLiteral("TAG_GENS"), 110, QStringLiteral("Tag 3")},
    };
    // The six role lists take codes 40 to 45 in this order, each with an empty value.
    int code = 40;
    for (const char* role : {"ACTEUR", "REALISATEUR", "MUSICIEN", "SCENARISTE", "DIALOGUISTE", "PRODUCTEUR"})
        all.push_back({QByteArray(role) + " (count by artist, bare unordered)", Target::Gens, QString::fromLatin1(role),
                       code++, QString()});
    const std::vector<Case> more = {
        {"GENS \"tiste 1234\"", Target::Gens, QStringLiteral("GENS"), 90, QStringLiteral("tiste 1234")},
        {"BIO \"critique 12\"", Target::Gens, QStringLiteral("BIO"), 150, QStringLiteral("critique 12")},
        {"OBSERVATION (artists) \"césar 12\"", Target::Gens, QStringLiteral("OBSERVATION"), 140,
         QString::fromUtf8("césar 12")},
        {"DATA \"B\"", Target::Gens, QStringLiteral("DATA"), 160, QStringLiteral("B")},
        {"DATE_N", Target::Gens, QStringLiteral("DATE_N"), 170, QString()},
        {"DATE_M", Target::Gens, QStringLiteral("DATE_M"), 180, QString()},
        {"PERSONNAGE \"nage 123\"", Target::Gens, QStringLiteral("PERSONNAGE"), 190, QStringLiteral("nage 123")},
        {"TAG_TECH \"Tag 5\"", Target::Tech, QStringLiteral("TAG_TECH"), 40, QStringLiteral("Tag 5")},
        {"METIERS_TECH \"Métier 7\"", Target::Tech, QStringLiteral("METIERS_TECH"), 130, QString::fromUtf8("Métier 7")},
    };
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

// Every kind at one size; false when a window failed.
bool measureSize(const QString& folder, int films, Summary& summary)
{
    // Files are named by thousands of films: 500,000 gives collection-500k.FDB and
    // searches-500k.FDB.
    const QString collection = folder + QStringLiteral("/collection-%1k.FDB").arg(films / 1000);
    bench::ensureCollection(collection, films, People);
    const QString work = folder + QStringLiteral("/searches-%1k.FDB").arg(films / 1000);
    try {
        if (!isCurrentWorkCopy(work))
            buildWorkCopy(collection, work, films);
    } catch (const fb::Error& e) {
        std::fprintf(stderr, "bench_searches: %s\n", qPrintable(e.message()));
        return false;
    }

    bench::Program program(work);
    TMainForm& mainForm = program.mainForm;
    if (!program.connected()) {
        std::fprintf(stderr, "bench_searches: %s\n", qPrintable(program.messages()));
        return false;
    }
    // A fixed size gives every run the same window layout.
    mainForm.resize(1400, 1000);
    mainForm.show();
    settle();
    // Cleared so boxes shown at startup are not taken as a failure of the first window.
    program.prompter.clear();
    bool ok = true;
    auto failed = [&](const QByteArray& what) {
        std::fprintf(stderr, "bench_searches: %s: %s\n", what.constData(), qPrintable(program.messages()));
        ok = false;
    };

    // A window opened by its opener until its grid is shown; nullptr when it did not open or a box showed.
    auto open = [&](const Case& c, double* ms) -> TListeExtractForm* {
        QElapsedTimer t;
        t.start();
        TListeExtractForm* w = FindOrCreateSearch(c.target, c.kind, c.code, c.value);
        QCoreApplication::processEvents();
        if (ms)
            *ms = bench::milliseconds(t);
        return w && program.prompter.shown().empty() ? w : nullptr;
    };
    auto closeWindow = [&](TListeExtractForm* w) {
        // A window without a sub-window is not closed; settle runs in every case.
        if (w && w->subWindow())
            w->subWindow()->close();
        settle();
    };

    // One round first, unmeasured: it fills the page cache and Qt's first-use costs. Window and statement take
    // turns.
    const int rounds = bench::rounds(films <= 100000 ? 5 : 3);
    for (const Case& c : cases()) {
        // A kind with no statement gets an empty Statement.
        const search::Statement s = search::statementFor(c.target, c.kind, c.value).value_or(search::Statement{});
        // A role list's window runs its statement without the order, and orders the rows itself; a film search's
        // runs it with the credits joined, and chooses each film's director and composer itself.
        const search::Statement bare =
            search::roleCounts(c.target, c.kind).value_or(search::filmCreditRows(s).value_or(s));
        Figures figures;
        QString plan;
        try {
            plan = planOf(bare);
            std::vector<double> window, raw;
            for (int round = 0; round <= rounds; ++round) {
                qint64 rows = 0;
                double r = 0;
                // The statement runs first, then a commit, so the window and the statement never
                // read inside each other's transaction.
                r = rawRun(bare, rows);
                figures.rawRows = rows;
                DataKadr->TheTmpTransaction.commit();
                double ms = 0;
                TListeExtractForm* w = open(c, &ms);
                // A window that fails to open ends the case. If that happens at round 0, window
                // stays empty and the case is reported as failed.
                if (!w)
                    break;
                // Counts every row of the result, not only the rows shown.
                figures.windowRows = w->resultTable().totalRowCount();
                closeWindow(w);
                DataKadr->TheTmpTransaction.commit();
                if (round > 0) {
                    raw.push_back(r);
                    window.push_back(ms);
                }
            }
            if (window.empty()) {
                failed(c.what);
                continue;
            }
            figures.raw = bench::median(raw);
            figures.window = bench::median(window);
        } catch (const fb::Error& e) {
            // The error goes through the prompter so failed() prints it in messages(). The
            // prompter is then cleared so the next case starts clean.
            program.prompter.error(platform::AppTitle, e.message());
            failed(c.what);
            program.prompter.clear();
            continue;
        }
        report(films, c.what, figures, plan, summary);
    }

    // The letter button on the genre window against the count statement it runs.
    const Case genre{"CATEGORIE", search::Target::Films, QStringLiteral("CATEGORIE"), 10, QString::fromUtf8("Comédie")};
    TListeExtractForm* w = open(genre, nullptr);
    if (!w) {
        failed("the genre window");
        return false;
    }
    // The count statement is built from the window's own search statement and field names, with a
    // first-letter condition and the parameter "l".
    const search::Statement count =
        search::countStatement(w->searchStatement(), w->resultTable().fieldNames(),
                               QStringLiteral("LOWER(X.TITRE) LIKE LOWER(CAST(:Lettre AS VARCHAR(1))) || '%'"),
                               {{QStringLiteral("Lettre"), QStringLiteral("l")}});
    QToolButton* button = w->letterButton(QStringLiteral("ButtonL"));
    std::vector<double> clicks, raw;
    Figures figures;
    QString plan;
    try {
        plan = planOf(count);
        for (int round = 0; round <= rounds; ++round) {
            QElapsedTimer t;
            t.start();
            // The click and one pass of the event loop are timed. ButtonTousClick then brings back
            // all rows before the statement is run bare.
            w->ButtonFiltreClick(button);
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
            // rawRows takes the counted value, the first column of the count's row, so report
            // compares the rows the window shows with that count.
            figures.rawRows = counted.toLongLong();
        }
    } catch (const fb::Error& e) {
        program.prompter.error(platform::AppTitle, e.message());
    }
    // A box shown or no measured click makes this a failure.
    if (!program.prompter.shown().empty() || clicks.empty()) {
        failed("the letter count");
    } else {
        figures.window = bench::median(clicks);
        figures.raw = bench::median(raw);
        report(films, "letter L on the genre window (its count)", figures, plan, summary);
    }
    closeWindow(w);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = bench::benchFolder(argc, argv);
    const std::vector<int> sizes =
        argc > 2 ? std::vector<int>{QString::fromLocal8Bit(argv[2]).toInt()} : std::vector<int>{100000, 500000};
    std::printf("search windows against their statements (medians, after one round unmeasured); targets: within "
                "300 ms at 100,000 films and 1 s at 500,000, ratio <= %.1f\n",
                TargetRatio);
    Summary summary;
    bool ok = true;
    for (const int films : sizes) {
        // Below 1000 films the k-suffixed file names would round down: 999 becomes "0k".
        if (films < 1000) {
            std::fprintf(stderr, "bench_searches: %d films?\n", films);
            return 1;
        }
        // measureSize is called before && is evaluated, so every size is measured even after an
        // earlier failure.
        ok = measureSize(folder, films, summary) && ok;
    }
    std::printf("%d lines: %d within their time, %d within ratio %.1f\n", summary.lines, summary.withinTime,
                summary.withinRatio, TargetRatio);
    return ok ? 0 : 1;
}
