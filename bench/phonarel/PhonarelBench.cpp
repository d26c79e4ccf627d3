// bench_phonarel [FOLDER]: Phonarel's recomputation of the keys of 100,000 films and 50,000 other titles, by its batch
// alone and by its window (offscreen, labels and log shown), against the same keys, computed beforehand, written by
// one prepared UPDATE per row in one transaction. Before each round every stored key is stale, so all three write
// every row.
#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchProgram.h"
#include "common/fb/Attachment.h"
#include "common/fb/Error.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "common/phonetic/Phonetic.h"
#include "phonetic-tool/Form1.h"
#include "phonetic-tool/PhoneticBatch.h"
#include "platform/ScriptedPrompter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>

#include <cstdio>
#include <vector>

namespace {

// Films and People go to bench::ensureCollection; OtherTitles bounds the FIRST clause of the
// fixture block, so at most that many films, taken in NUMFILM order, get one other title each.
constexpr int Films = 100000;
constexpr int OtherTitles = 50000;
constexpr int People = 20000;

fb::ConnectionParams admin(const QString& path)
{
    // Connects to the given file as SYSDBA, with the last two parameters left empty.
    return {path, QStringLiteral("SYSDBA"), QString(), QString()};
}

// Runs one statement in a transaction of its own and commits it; no rows are read back.
void run(fb::Attachment& db, const QString& sql)
{
    fb::Transaction tr(db);
    fb::Statement st(db, tr);
    st.setSql(sql);
    st.execute();
    tr.commit();
}

// An existing file at path is reused as it is. The build goes to a ".part" file that is renamed
// only at the end, so an interrupted build never leaves a file at path and is simply redone on the
// next run.
void ensureFixture(const QString& path)
{
    if (QFileInfo::exists(path))
        return;
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    bench::ensureCollection(part, Films, People);
    {
        fb::Attachment db(admin(part));
        db.connect();
        run(db, QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE F INTEGER; BEGIN "
                               "FOR SELECT FIRST %1 NUMFILM FROM FILM ORDER BY NUMFILM INTO :F DO BEGIN "
                               "INSERT INTO AUTRE_TITRE (NUMFILM, TITRE) VALUES (:F, "
                               "CASE MOD(:I, 2) WHEN 0 THEN 'L''Autre titre ' ELSE 'Second-titre n° ' END || :I); "
                               "I = I + 1; END END")
                    .arg(OtherTitles));
    }
    // The rename comes after the block above has destroyed the attachment, so the file is no
    // longer held open when it is moved.
    QFile::rename(part, path);
}

// A row to rewrite: the film number, the title, and the key TitlePhoneticKey gives for that title.
struct Row {
    int film;
    QString title;
    QString key;
};

// Column 0 is read as the film number and column 1 as the title. Keys are computed here, before
// any timer starts, so rawUpdates measures only the writes.
std::vector<Row> titles(fb::Attachment& db, const QString& sql)
{
    fb::Transaction tr(db);
    fb::Statement st(db, tr);
    st.setSql(sql);
    st.execute();
    std::vector<Row> rows;
    while (st.fetch()) {
        const QString title = st.value(1).toString();
        rows.push_back({st.value(0).toInt(), title, phonetic::TitlePhoneticKey(title)});
    }
    st.close();
    tr.commit();
    return rows;
}

// Sets every key in both tables to the same value, so the next contender has to rewrite every row.
void makeKeysStale(const QString& path)
{
    fb::Attachment db(admin(path));
    db.connect();
    run(db, QStringLiteral("UPDATE FILM SET THE_SOUNDEX = 'OLD'"));
    run(db, QStringLiteral("UPDATE AUTRE_TITRE SET THE_SOUNDEX = 'OLD'"));
    // Read everything once, so the old versions are collected before the round rather than during it.
    run(db, QStringLiteral("SELECT COUNT(*) FROM FILM"));
    run(db, QStringLiteral("SELECT COUNT(*) FROM AUTRE_TITRE"));
}

// The baseline. Each statement is prepared once and executed again with new parameters, all in one
// transaction. The timer starts after connecting, so it covers only the updates and the commit.
double rawUpdates(const QString& path, const std::vector<Row>& films, const std::vector<Row>& others)
{
    fb::Attachment db(admin(path));
    db.connect();
    QElapsedTimer t;
    t.start();
    fb::Transaction tr(db);
    fb::Statement film(db, tr);
    film.setSql(QStringLiteral("UPDATE FILM SET THE_SOUNDEX = :K WHERE NUMFILM = :N"));
    for (const Row& r : films) {
        film.setParam(QStringLiteral("K"), r.key);
        film.setParam(QStringLiteral("N"), r.film);
        film.execute();
    }
    fb::Statement other(db, tr);
    // Other titles are matched on film number and title together, not on the film alone.
    other.setSql(QStringLiteral("UPDATE AUTRE_TITRE SET THE_SOUNDEX = :K WHERE NUMFILM = :N AND TITRE = :T"));
    for (const Row& r : others) {
        other.setParam(QStringLiteral("K"), r.key);
        other.setParam(QStringLiteral("N"), r.film);
        other.setParam(QStringLiteral("T"), r.title);
        other.execute();
    }
    tr.commit();
    return bench::milliseconds(t);
}

// Times PhoneticBatch from construction to the end of run() on an already open connection. clean
// receives run's result, and on failure the batch's log goes to stderr.
double batchAlone(const QString& path, bool& clean)
{
    fb::Attachment db(admin(path));
    db.connect();
    QElapsedTimer t;
    t.start();
    phonarel::PhoneticBatch batch(db);
    clean = batch.run();
    if (!clean)
        std::fprintf(stderr, "bench_phonarel: %s\n", qPrintable(batch.log().join(QLatin1Char('\n'))));
    return bench::milliseconds(t);
}

double window(const QString& path, bool& clean)
{
    // The ScriptedPrompter stays installed for this scope through ScopedPrompter, so any prompt
    // the window raises is answered without a user.
    platform::ScriptedPrompter prompter;
    platform::ScopedPrompter guard(prompter);
    QElapsedTimer t;
    t.start();
    // The timer also covers building and showing the form for this path.
    TForm1 form(path);
    form.show();
    QEventLoop loop;
    // The handler is connected before activation is sent, so a finish signal emitted during
    // sendEvent is still caught.
    QObject::connect(&form, &TForm1::batchFinished, &loop, [&](bool ok) {
        clean = ok;
        loop.quit();
    });
    // The batch is started by a WindowActivate event sent directly to the form. loop.exec() then
    // returns only when batchFinished arrives.
    QEvent activation(QEvent::WindowActivate);
    QApplication::sendEvent(&form, &activation);
    loop.exec();
    const double ms = bench::milliseconds(t);
    if (!clean)
        std::fprintf(stderr, "bench_phonarel: %s\n", qPrintable(form.JvEditor1->toPlainText()));
    return ms;
}

// Recomputes each key from its stored title in both tables and returns false at the first row
// where the stored key differs.
bool keysRight(const QString& path)
{
    fb::Attachment db(admin(path));
    db.connect();
    for (const char* sql :
         {"SELECT NUMFILM, TITRE, THE_SOUNDEX FROM FILM", "SELECT NUMFILM, TITRE, THE_SOUNDEX FROM AUTRE_TITRE"}) {
        fb::Transaction tr(db);
        fb::Statement st(db, tr);
        st.setSql(QString::fromLatin1(sql));
        st.execute();
        while (st.fetch())
            if (st.value(2).toString() != phonetic::TitlePhoneticKey(st.value(1).toString()))
                return false;
        st.close();
        tr.commit();
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is constructed, so the window needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = bench::benchFolder(argc, argv);
    const QString path = folder + QStringLiteral("/phonarel-100k.fdb");
    try {
        ensureFixture(path);
        std::vector<Row> films, others;
        {
            fb::Attachment db(admin(path));
            db.connect();
            // Titles are read once, before the rounds: only the keys change from round to round.
            films = titles(db, QStringLiteral("SELECT NUMFILM, TITRE FROM FILM"));
            others = titles(db, QStringLiteral("SELECT NUMFILM, TITRE FROM AUTRE_TITRE"));
        }
        const int rounds = bench::rounds(3);
        std::printf("%zu films, %zu other titles; median of %d rounds\n", films.size(), others.size(), rounds);
        std::vector<double> raw, alone, shown;
        bool clean = true;
        // Each round resets the keys before each of the three contenders. The loop stops at the
        // first round that ends unclean.
        for (int i = 0; i < rounds && clean; ++i) {
            makeKeysStale(path);
            raw.push_back(rawUpdates(path, films, others));
            makeKeysStale(path);
            alone.push_back(batchAlone(path, clean));
            // Only the batch's result is checked row by row against recomputed keys. The window's
            // result is judged by its clean flag alone.
            if (!clean || !keysRight(path)) {
                std::fprintf(stderr, "bench_phonarel: the batch left wrong keys\n");
                return 1;
            }
            makeKeysStale(path);
            shown.push_back(window(path, clean));
        }
        if (!clean)
            return 1;
        const double rawMs = bench::median(raw);
        const double aloneMs = bench::median(alone);
        const double shownMs = bench::median(shown);
        std::printf("raw UPDATE per row, keys precomputed : %8.1f ms\n", rawMs);
        // A contender meets the target when its median is at most twice the raw median. For
        // example, raw 400 ms and batch 750 ms give a ratio of 1.88, which is met.
        std::printf("Phonarel batch                       : %8.1f ms   ratio %.2f (target <= 2): %s\n", aloneMs,
                    aloneMs / rawMs, aloneMs <= 2 * rawMs ? "met" : "MISSED");
        std::printf("Phonarel window (batch on its thread): %8.1f ms   ratio %.2f (target <= 2): %s\n", shownMs,
                    shownMs / rawMs, shownMs <= 2 * rawMs ? "met" : "MISSED");
    } catch (const fb::Error& e) {
        std::fprintf(stderr, "bench_phonarel: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
