// bench_film_window [FOLDER]: opening one film with 40 credits, 20 photos of 2 MB, a poster and a 5 MB note,
// against its statements alone (the fifteen queries, the poster's content and the note's blob).
#include "app/core/DataKadr.h"
#include "app/core/MainForm.h"
#include "app/records/FilmData.h"
#include "app/records/FilmForm.h"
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

QByteArray photo(int index)
{
    // A 2 MB stored photo: a small PNG followed by padding, as a camera file with its metadata would be.
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((index * 17) % 360, 200, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    bytes.append(QByteArray(2 * 1024 * 1024 - bytes.size(), '\0'));
    return bytes;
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
            {number, QStringLiteral("photo%1.png").arg(i), photo(i)});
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

double milliseconds(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = bench::benchFolder(argc, argv);
    const QString path = folder + QStringLiteral("/film-window.FDB");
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

    std::vector<double> statements, window, created;
    for (int round = 0; round < rounds(); ++round) {
        {
            QElapsedTimer t;
            t.start();
            filmdata::FilmQueries queries(dataKadr.Database, dataKadr.TheTmpTransaction);
            filmdata::FilmRecord record;
            queries.load(FilmNumber, record);
            const auto poster = queries.MaxAffFilm(record.film ? record.film->numAff : 0);
            dataKadr.TheTmpTransaction.commit();
            statements.push_back(milliseconds(t));
            if (round == 0)
                std::printf("note %lld bytes, poster %lld bytes, %zu actors, %zu media rows\n",
                            record.film ? qint64(record.film->observation.size()) : 0LL,
                            poster ? qint64(poster->extrait.size()) : 0LL, record.acteurs.size(), record.xtra.size());
        }
        {
            QElapsedTimer t;
            t.start();
            TFilmForm* form = TFilmForm::OpenFilmWindow(FilmNumber, &mainForm);
            QCoreApplication::processEvents();
            window.push_back(milliseconds(t));
            if (!form || !program.prompter.shown().empty()) {
                std::fprintf(stderr, "bench_film_window: %s\n", qPrintable(program.messages()));
                return 1;
            }
            form->subWindow()->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QElapsedTimer c;
            c.start();
            auto* empty = new TFilmForm(mainForm);
            created.push_back(milliseconds(c));
            delete empty;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
    // The first round warms the page cache; the best of the others is reported.
    const double raw = *std::min_element(statements.begin() + 1, statements.end());
    const double open = *std::min_element(window.begin() + 1, window.end());
    std::printf("statements alone (15 queries, poster, note) : %8.1f ms\n", raw);
    std::printf("of which the window's creation             : %8.1f ms\n",
                *std::min_element(created.begin() + 1, created.end()));
    std::printf("open and load the film window              : %8.1f ms   ratio %.2f (target <= 1.5)\n", open,
                open / raw);
    return 0;
}
