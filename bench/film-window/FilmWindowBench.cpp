// bench_film_window [FOLDER]: opening one film with 40 credits, 20 photos of 2 MB, a poster and a 5 MB note,
// against its statements alone (the fifteen queries and the poster's content, prepared once as the window's are;
// not the note, which a new window reads when its page is first shown: its read is shown apart) and against
// opening a film that has only its title; and opening a film whose poster is a camera-sized 2 MB JPEG, where
// decoding the poster is most of the work.
#include "app/core/DataKadr.h"
#include "app/core/MainForm.h"
#include "app/records/FilmData.h"
#include "app/records/FilmForm.h"
#include "bench/support/BenchPictures.h"
#include "bench/support/BenchProgram.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "common/schema/Schema.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMdiSubWindow>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int FilmNumber = 1;
// A film with a title and nothing else.
constexpr int EmptyFilmNumber = 2;
constexpr int JpegFilmNumber = 3;

QByteArray jpegPoster()
{
    // A 2400 x 3600 picture: about 2 MB.
    constexpr int W = 2400, H = 3600;
    return bench::grainedJpeg(W, H, 7, 7, [](int x, int y, int grain) {
        return qRgb(bench::channel(x * 255 / W + grain), bench::channel(y * 255 / H + grain),
                    bench::channel((x / 40 + y / 40) % 2 * 120 + 60 + grain));
    });
}

QByteArray note()
{
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Tahoma;}{\\f1 Arial;}}"
                     "{\\colortbl ;\\red255\\green0\\blue0;}\\viewkind4\\uc1\r\n";
    QRandomGenerator random(42);
    int paragraph = 0;
    while (rtf.size() < 5 * 1024 * 1024) {
        rtf += "\\pard\\fi-200\\li400 ";
        for (int word = 0; word < 120; ++word) {
            if (word % 30 == 7)
                rtf += "\\b gras\\b0  ";
            else if (word % 40 == 11)
                rtf += "{\\cf1 rouge} ";
            else
                rtf += QByteArray("mot") + QByteArray::number(random.bounded(1000)) + ' ';
        }
        if (++paragraph % 50 == 0)
            rtf += " \\v file://Fiche_Film:\\v0 Autre_Film\\v #2\\v0  ";
        rtf += "\\par\r\n";
    }
    return rtf + "}";
}

void build(const QString& path)
{
    if (QFile::exists(path))
        return;
    fb::Attachment db;
    schema::buildNewDatabase(db, {path, QStringLiteral("masterke")});
    fb::Transaction tr(db);
    fb::Statement st(db, tr);
    auto run = [&](const QString& sql, const QVariantList& values) {
        st.setSql(sql);
        for (int i = 0; i < values.size(); ++i)
            st.setParam(i, values[i]);
        st.execute();
    };
    run(QStringLiteral("insert into FILM (NUMFILM, TITRE, NUM_AFF, OBSERVATION, SYNOPSYS) values (?, ?, 100, ?, ?)"),
        {FilmNumber, QStringLiteral("Le film du banc d'essai"), note(), QStringLiteral("Un synopsis.")});
    run(QStringLiteral("insert into FILM (NUMFILM, TITRE) values (2, 'Autre Film')"), {});
    run(QStringLiteral("insert into FILM (NUMFILM, TITRE, NUM_AFF) values (?, 'Film à l''affiche', 200)"),
        {JpegFilmNumber});
    run(QStringLiteral("insert into MULTIMEDIA (NUMXTRA, TITRE, EXTRAIT) values (200, 'affiche.jpg', ?)"),
        {jpegPoster()});
    run(QStringLiteral("insert into XTRA_MVI (NUMXTRA, NUMFILM, TYPEXTRA) values (200, ?, 'Image')"), {JpegFilmNumber});
    for (int i = 1; i <= 40; ++i) {
        run(QStringLiteral("insert into GENS (NUMGENS, ALIAS) values (?, ?)"),
            {i, QStringLiteral("Artiste %1").arg(i)});
        if (i <= 30)
            run(QStringLiteral("insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE, PERSONNAGE) values (1, ?, ?, ?)"),
                {i, i, QStringLiteral("Personnage %1").arg(i)});
        else if (i <= 34)
            run(QStringLiteral("insert into REALISATEUR (NUMFILM, NUMGENS, NUMORDRE) values (1, ?, ?)"), {i, i - 30});
        else if (i <= 37)
            run(QStringLiteral("insert into SCENARISTE (NUMFILM, NUMGENS, NUMORDRE) values (1, ?, ?)"), {i, i - 34});
        else
            run(QStringLiteral("insert into MUSICIEN (NUMFILM, NUMGENS, NUMORDRE) values (1, ?, ?)"), {i, i - 37});
    }
    for (int i = 0; i <= 20; ++i) {
        const int number = 100 + i;
        run(QStringLiteral("insert into MULTIMEDIA (NUMXTRA, TITRE, EXTRAIT) values (?, ?, ?)"),
            {number, QStringLiteral("photo%1.png").arg(i), bench::paddedPhoto(i, 2 * 1024 * 1024)});
        run(QStringLiteral("insert into XTRA_MVI (NUMXTRA, NUMFILM, TYPEXTRA) values (?, 1, 'Image')"), {number});
    }
    tr.commit();
}

int rounds()
{
    return qEnvironmentVariableIntValue("KADRELIO_BENCH_ROUNDS") > 1
               ? qEnvironmentVariableIntValue("KADRELIO_BENCH_ROUNDS")
               : 4;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = bench::benchFolder(argc, argv);
    // A collection that gains a film gets a new file: an older one is never built again.
    const QString path = folder + QStringLiteral("/film-window-2.FDB");
    build(path);

    bench::Program program(path);
    TMainForm& mainForm = program.mainForm;
    TDataKadr& dataKadr = program.dataKadr;
    if (!program.connected()) {
        std::fprintf(stderr, "bench_film_window: %s\n", qPrintable(program.messages()));
        return 1;
    }
    TFilmForm::registerOpeners(mainForm);
    mainForm.resize(1400, 1000);
    mainForm.show();

    // The yardstick's statements are prepared once and kept, as the window's are.
    filmdata::FilmQueries queries(dataKadr.Database, dataKadr.TheTmpTransaction);
    auto readData = [&](int film, filmdata::FilmQueries::Note note, bool report) {
        QElapsedTimer t;
        t.start();
        filmdata::FilmRecord record;
        queries.load(film, record, note);
        const auto poster =
            record.film && record.film->numAff > 0 ? queries.MaxAffFilm(record.film->numAff) : std::nullopt;
        dataKadr.TheTmpTransaction.commit();
        const double ms = bench::milliseconds(t);
        if (report)
            std::printf("note %lld bytes, poster %lld bytes, %zu actors, %zu media rows\n",
                        record.film ? qint64(record.film->observation.size()) : 0LL,
                        poster ? qint64(poster->extrait.size()) : 0LL, record.acteurs.size(), record.xtra.size());
        return ms;
    };
    // Opens film n until its window has been laid out and painted once, then closes it; -1 when it failed.
    auto openWindow = [&](int film) {
        QElapsedTimer t;
        t.start();
        TFilmForm* form = TFilmForm::OpenFilmWindow(film, &mainForm);
        QCoreApplication::processEvents();
        const double ms = bench::milliseconds(t);
        if (!form || !program.prompter.shown().empty())
            return -1.0;
        form->subWindow()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        return ms;
    };

    std::vector<double> withNote, statements, emptyStatements, heavy, empty, jpeg, created;
    for (int round = 0; round < rounds(); ++round) {
        using Note = filmdata::FilmQueries::Note;
        withNote.push_back(readData(FilmNumber, Note::Read, round == 0));
        statements.push_back(readData(FilmNumber, Note::Skip, false));
        emptyStatements.push_back(readData(EmptyFilmNumber, Note::Skip, false));
        heavy.push_back(openWindow(FilmNumber));
        empty.push_back(openWindow(EmptyFilmNumber));
        // After the two films above, so that its large decode does not weigh on their figures.
        jpeg.push_back(openWindow(JpegFilmNumber));
        if (heavy.back() < 0 || empty.back() < 0 || jpeg.back() < 0) {
            std::fprintf(stderr, "bench_film_window: %s\n", qPrintable(program.messages()));
            return 1;
        }
        QElapsedTimer c;
        c.start();
        auto* bare = new TFilmForm(mainForm);
        created.push_back(bench::milliseconds(c));
        delete bare;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    // The first round prepares the statements and warms the page cache; the best of the others is reported.
    auto best = [](const std::vector<double>& v) { return *std::min_element(v.begin() + 1, v.end()); };
    const double raw = best(statements);
    const double heavyOpen = best(heavy);
    const double emptyOpen = best(empty);
    const double emptyRaw = best(emptyStatements);
    std::printf("statements alone, heavy film (15 queries, poster)       : %8.1f ms\n", raw);
    std::printf("statements alone, empty film (15 queries)              : %8.1f ms\n", emptyRaw);
    std::printf("the heavy film's note besides (read with its page)     : %8.1f ms\n", best(withNote) - raw);
    std::printf("a bare window's creation                               : %8.1f ms\n", best(created));
    std::printf("open and load the empty film                           : %8.1f ms\n", emptyOpen);
    std::printf("open and load the heavy film                           : %8.1f ms   %+.1f ms over its statements "
                "(target <= 16.7)\n",
                heavyOpen, heavyOpen - raw);
    std::printf("heavy film against empty film                          : ratio %.2f (target <= 1.1); of its "
                "%+.1f ms, %+.1f ms are the statements'\n",
                heavyOpen / emptyOpen, heavyOpen - emptyOpen, raw - emptyRaw);
    std::printf("open and load the film with a 2 MB JPEG poster         : %8.1f ms\n", best(jpeg));
    return 0;
}
