// bench_person_window [FOLDER]: opening one actor credited in 300 films (and director and producer of some), with
// 30 library photos of 2 MB, a JPEG head photo, a 1 MB biography, tags and pseudonyms, until the window is shown,
// active and painted; against its statements alone (prepared once, as the window's are) with the head photo's
// decode and the biography's parse, plus a bare person window's creation and first paint: the same work, and the
// same widgets, without their filling.
#include "app/core/DataKadr.h"
#include "app/core/MainForm.h"
#include "app/records/GensForm.h"
#include "app/records/NotesEditor.h"
#include "app/records/PersonData.h"
#include "app/records/PictureBlob.h"
#include "app/records/Rtf.h"
#include "bench/support/BenchPictures.h"
#include "bench/support/BenchProgram.h"
#include "common/fb/Error.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "common/schema/Schema.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRandomGenerator>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The person ids used are 1 for the actor and 2 to 4 for the pseudonym rows; only 2 and 3 get
// PSEUDOS links.
constexpr int Actor = 1;
// Each film from 1 to Films credits the actor once; NBJ is later set to this count.
constexpr int Films = 300;
constexpr int Photos = 30;
// The actor's pseudonyms: (Actor, 2) and (3, Actor).
constexpr int FirstPseudonym = 2;
// UTF-8 text, converted with fromUtf8 when it is inserted.
const char* const Tags[] = {"Comédie", "Drame", "Nouvelle vague", "Césarisé"};

// Each pixel's colour comes from its position and grain. W and H are constexpr, so the lambda
// reads them without capturing.
QByteArray headPhoto()
{
    // A portrait: a few hundred KB.
    constexpr int W = 900, H = 1200;
    return bench::grainedJpeg(W, H, 11, 12, [](int x, int y, int grain) {
        return qRgb(bench::channel(x * 255 / W + grain), bench::channel(120 + (x / 30 + y / 30) % 3 * 40 + grain),
                    bench::channel(y * 255 / H + grain));
    });
}

// A biography as the notes editor writes one: paragraphs with bold and coloured runs, and now and then a link to
// one of the actor's films.
QByteArray biography()
{
    // The RTF header, written as escaped bytes, which the document's closing brace ends.
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Tahoma;}{\\f1 Arial;}}"
                     "{\\colortbl ;\\red0\\green0\\blue255;}\\viewkind4\\uc1\r\n";
    // The fixed seed makes the same biography on every build.
    QRandomGenerator random(5);
    int paragraph = 0;
    // Paragraphs are added until the size reaches 1 MiB; the last one can go past it.
    while (rtf.size() < 1024 * 1024) {
        rtf += "\\pard\\li200 ";
        for (int word = 0; word < 100; ++word) {
            // Words 3, 28, 53 and 78 are bold, and words 17, 57 and 97 are a coloured group; the
            // rest are random "mot" words.
            if (word % 25 == 3)
                rtf += "\\b r\\'f4le\\b0  ";
            else if (word % 40 == 17)
                rtf += "{\\cf1 tournage} ";
            else
                rtf += QByteArray("mot") + QByteArray::number(random.bounded(1000)) + ' ';
        }
        // Every 20th paragraph gets a hidden link. Paragraph 20 links Film_21 and #21, and
        // paragraph % Films + 1 stays within the films inserted, from 1 to 300.
        if (++paragraph % 20 == 0)
            rtf += " \\v file://Fiche_Film:\\v0 Film_" + QByteArray::number(paragraph % Films + 1) + "\\v #" +
                   QByteArray::number(paragraph % Films + 1) + "\\v0  ";
        rtf += "\\par\r\n";
    }
    return rtf + "}";
}

// Does nothing if the file exists, so an existing file is reused as it is. Everything goes into
// one transaction, committed only at the end.
void build(const QString& path)
{
    if (QFile::exists(path))
        return;
    std::printf("generating the person window's collection in %s...\n", qPrintable(path));
    fb::Attachment db;
    schema::buildNewDatabase(db, {path, QStringLiteral("masterke")});
    fb::Transaction tr(db);
    fb::Statement st(db, tr);
    // Reuses one statement: it sets the SQL, binds the values by position, then executes.
    auto run = [&](const QString& sql, const QVariantList& values) {
        st.setSql(sql);
        for (int i = 0; i < values.size(); ++i)
            st.setParam(i, values[i]);
        st.execute();
    };
    run(QStringLiteral("insert into GENS (NUMGENS, ALIAS, PHOTO, BIOGRAPHIE, DATE_N, OBSERVATION) "
                       "values (?, ?, ?, ?, '12/03/1931', ?)"),
        {Actor, QString::fromUtf8("Jean-Paul Acteur"), headPhoto(), biography(),
         QStringLiteral("Prix d'interprétation")});
    for (int i = 0; i < 3; ++i)
        run(QStringLiteral("insert into GENS (NUMGENS, ALIAS) values (?, ?)"),
            {FirstPseudonym + i, QStringLiteral("Pseudonyme %1").arg(i + 1)});
    run(QStringLiteral("insert into PSEUDOS (NUMGENS1, NUMGENS2) values (?, ?)"), {Actor, FirstPseudonym});
    run(QStringLiteral("insert into PSEUDOS (NUMGENS1, NUMGENS2) values (?, ?)"), {FirstPseudonym + 1, Actor});
    // Films, credits and library rows inside the engine: one EXECUTE BLOCK each.
    st.setSql(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
                             "WHILE (I <= %1) DO BEGIN "
                             "INSERT INTO FILM (NUMFILM, TITRE, ANN_E, PAYS) VALUES (:I, "
                             "CASE MOD(:I, 3) WHEN 0 THEN 'Été ' WHEN 1 THEN 'le Film ' ELSE 'Œuvre ' END || :I, "
                             "1930 + MOD(:I * 7, 90), 'France'); "
                             "INSERT INTO ACTEUR (NUMFILM, NUMGENS, NUMORDRE, PERSONNAGE) VALUES (:I, %2, 1, "
                             "'Personnage ' || :I); "
                             "IF (MOD(:I, 15) = 0) THEN INSERT INTO REALISATEUR (NUMGENS, NUMFILM, NUMORDRE) "
                             "VALUES (%2, :I, 1); "
                             "IF (MOD(:I, 25) = 0) THEN INSERT INTO PRODUCTEUR (NUMGENS, NUMFILM, NUMORDRE) "
                             "VALUES (%2, :I, 1); "
                             "I = I + 1; END END")
                  .arg(Films)
                  .arg(Actor));
    // For example, I = 15 gives the title 'Été 15' and year 1930 + (105 mod 90) = 1945, plus a
    // director row. Multiples of 15 and 25 give 20 director and 12 producer credits.
    st.execute();
    run(QStringLiteral("update GENS set NBJ = ? where NUMGENS = ?"), {Films, Actor});
    for (int i = 0; i < int(std::size(Tags)); ++i) {
        run(QStringLiteral("insert into TAG (NUMTAG, LIBELLE) values (?, ?)"), {i + 1, QString::fromUtf8(Tags[i])});
        run(QStringLiteral("insert into TAG_GENS (NUMTAG, NUMGENS) values (?, ?)"), {i + 1, Actor});
    }
    // Library rows are numbered 100 to 129 and titled photo00 to photo29, each padded to 2 MiB.
    for (int i = 0; i < Photos; ++i) {
        const int number = 100 + i;
        run(QStringLiteral("insert into MULTIMEDIA (NUMXTRA, TITRE, EXTRAIT) values (?, ?, ?)"),
            {number, QStringLiteral("photo%1.png").arg(i, 2, 10, QLatin1Char('0')),
             bench::paddedPhoto(i, 2 * 1024 * 1024)});
        run(QStringLiteral("insert into XTRA_GENS (NUMXTRA, NUMGENS, TYPEXTRA) values (?, ?, 'Image')"),
            {number, Actor});
    }
    // Generators are set to 1000, above every id inserted here.
    for (const char* generator : {"GENS_ID", "FILM_ID", "TAG_ID", "MULTIMEDIA_ID"})
        run(QStringLiteral("set generator %1 to 1000").arg(QLatin1String(generator)), {});
    tr.commit();
}

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, e);
    }
};

// Flushing deferred deletes lets closed windows be destroyed before the next step starts.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Events processed until the window's frame is shown and active and its biography painted; false past 10 s.
bool waitShown(TMainForm& mainForm, TGensForm* form, const PaintCounter& painted)
{
    QElapsedTimer limit;
    limit.start();
    QMdiSubWindow* sub = form->subWindow();
    while (!(sub && sub->isVisible() && mainForm.MdiArea->activeSubWindow() == sub && painted.paints > 0)) {
        if (limit.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents();
    }
    return true;
}

// Clears Dirty and sets ClosingAllowed before closing the frame, then settles so the form is gone
// before the next one is made.
void close(TGensForm* form)
{
    form->Dirty = false;
    form->ClosingAllowed = true;
    form->subWindow()->close();
    settle();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = bench::benchFolder(argc, argv);
    const QString path = folder + QStringLiteral("/person-window-1.FDB");
    try {
        build(path);
    } catch (const fb::Error& e) {
        QFile::remove(path);
        std::fprintf(stderr, "bench_person_window: %s\n", qPrintable(e.message()));
        return 1;
    }

    bench::Program program(path);
    TMainForm& mainForm = program.mainForm;
    TDataKadr& dataKadr = program.dataKadr;
    if (!program.connected()) {
        std::fprintf(stderr, "bench_person_window: %s\n", qPrintable(program.messages()));
        return 1;
    }
    TGensForm::registerOpeners(mainForm);
    mainForm.resize(1400, 1000);
    mainForm.show();
    settle();
    // Clears the messages from startup, so the later checks of shown() see only those from the
    // measurements.
    program.prompter.clear();

    // The yardstick's statements are prepared once and kept, as the window's are.
    persondata::PersonStatements statements(persondata::Kind::Gens, dataKadr.Database, dataKadr.TheTmpTransaction);
    struct Parts {
        double total = 0, queries = 0, photo = 0, biography = 0;
    };
    // queries covers the load, the counts and the commit. photo and biography time the decode and
    // the parse that follow, and total covers all three. Any load failure ends the program.
    auto readData = [&](bool report) {
        Parts parts;
        QElapsedTimer t, step;
        t.start();
        step.start();
        persondata::PersonRecord record;
        if (const auto failure = statements.load(Actor, record)) {
            std::fprintf(stderr, "bench_person_window: %s: %s\n", qPrintable(failure->query),
                         qPrintable(failure->message));
            std::exit(1);
        }
        const std::vector<int> counts = statements.counts(Actor);
        // The commit is inside the timed query step.
        dataKadr.TheTmpTransaction.commit();
        parts.queries = bench::milliseconds(step);
        step.start();
        const TPictureBlob photo = loadPictureBlob(record.person->photo);
        parts.photo = bench::milliseconds(step);
        step.start();
        QTextDocument document;
        rtf::read(record.person->biographie, document);
        parts.biography = bench::milliseconds(step);
        parts.total = bench::milliseconds(t);
        // Counts at indexes 0, 1 and 5 are printed as actor, director and producer credits.
        if (report)
            std::printf("person: %zu credit rows (%d actor, %d director, %d producer), %zu library rows, %d tags, "
                        "%zu pseudonyms, head photo %lld bytes (%s %dx%d), biography %lld bytes (%d blocks)\n",
                        record.jobs.size(), counts[0], counts[1], counts[5], record.xtra.size(),
                        int(record.tags.size()), record.pseudonyms.size(), qint64(record.person->photo.size()),
                        qPrintable(photo.format), photo.image.width(), photo.image.height(),
                        qint64(record.person->biographie.size()), document.blockCount());
        return parts;
    };

    // A person window created, shown and painted without being filled, as OpenGensWindow shows one.
    auto bareWindow = [&]() -> double {
        QElapsedTimer t;
        t.start();
        auto* form = new TGensForm(mainForm);
        // Shows page 0, the page that waitShown's biography paint comes from.
        form->JvPage1->setCurrentIndex(0);
        QMdiSubWindow* sub = mainForm.addChild(form);
        PaintCounter painted;
        form->Biographie->Memo->viewport()->installEventFilter(&painted);
        sub->show();
        const bool shown = waitShown(mainForm, form, painted);
        const double ms = bench::milliseconds(t);
        form->Biographie->Memo->viewport()->removeEventFilter(&painted);
        close(form);
        if (!shown) {
            std::fprintf(stderr, "bench_person_window: the bare window did not show\n");
            std::exit(1);
        }
        return ms;
    };

    std::vector<double> window, bare, loads, notes, shows, statementsTotal, queries, photos, biographies, yardstick;
    const int rounds = bench::rounds(7);
    // Round 0 prepares the statements and warms the page cache; it is left out of the medians.
    for (int round = 0; round <= rounds; ++round) {
        const Parts parts = readData(round == 0);
        const double empty = bareWindow();

        // The window through its opener, as the lists and links open it.
        QElapsedTimer t;
        t.start();
        // returned is the time until the opener returns. opened runs until the window is shown,
        // active and painted, and their difference becomes shows.
        TGensForm* form = TGensForm::OpenGensWindow(Actor, &mainForm);
        const double returned = bench::milliseconds(t);
        PaintCounter painted;
        if (form)
            form->Biographie->Memo->viewport()->installEventFilter(&painted);
        // A null form counts as not shown, and ends the run below.
        const bool shown = form && waitShown(mainForm, form, painted);
        const double opened = bench::milliseconds(t);
        // Any prompt shown during the open also fails the run.
        if (!shown || !program.prompter.shown().empty()) {
            std::fprintf(stderr, "bench_person_window: the window did not open: %s\n", qPrintable(program.messages()));
            return 1;
        }
        form->Biographie->Memo->viewport()->removeEventFilter(&painted);
        close(form);

        // The opener's first steps one by one, in windows never shown: LoadGens; then, in a new window, the
        // biography alone through its editor (against rtf::read alone, the editor's share).
        auto* stepped = new TGensForm(mainForm);
        mainForm.addChild(stepped);
        t.start();
        stepped->LoadGens(Actor);
        const double loaded = bench::milliseconds(t);
        const QByteArray storedNote = stepped->record().person->biographie;
        close(stepped);
        auto* editorOnly = new TGensForm(mainForm);
        mainForm.addChild(editorOnly);
        // Turning deferred loading off makes loadNote do its work inside the timed call.
        editorOnly->Biographie->setDeferredLoading(false);
        t.start();
        editorOnly->Biographie->loadNote(storedNote);
        const double note = bench::milliseconds(t);
        close(editorOnly);
        if (!program.prompter.shown().empty()) {
            std::fprintf(stderr, "bench_person_window: LoadGens: %s\n", qPrintable(program.messages()));
            return 1;
        }

        // Round 0 still runs every step above before it is discarded.
        if (round == 0)
            continue;
        window.push_back(opened);
        statementsTotal.push_back(parts.total);
        queries.push_back(parts.queries);
        photos.push_back(parts.photo);
        biographies.push_back(parts.biography);
        bare.push_back(empty);
        // For example, 40 ms of statements plus a 30 ms bare window gives 70 ms; an 80 ms window
        // against this is a ratio of 1.14, met.
        yardstick.push_back(parts.total + empty);
        loads.push_back(loaded);
        notes.push_back(note);
        shows.push_back(opened - returned);
    }

    const double w = bench::median(window);
    const double y = bench::median(yardstick);
    const double ratio = w / y;
    std::printf("median of %d rounds\n", rounds);
    std::printf("statements alone (load, counts, commit; photo decode; biography parse): %8.1f ms\n",
                bench::median(statementsTotal));
    std::printf("  queries %.1f, head photo %.1f, biography %.1f ms\n", bench::median(queries), bench::median(photos),
                bench::median(biographies));
    std::printf("a bare person window created, shown, active and painted               : %8.1f ms\n",
                bench::median(bare));
    std::printf("statements and bare window                                          : %8.1f ms\n", y);
    std::printf("open the window until shown, active and painted (OpenGensWindow)    : %8.1f ms\n", w);
    std::printf("  by steps: LoadGens %.1f, events after the opener returned until painted %.1f ms\n",
                bench::median(loads), bench::median(shows));
    std::printf("  the biography in the window's editor (loadNote) %.1f ms, against its parse alone %.1f ms\n",
                bench::median(notes), bench::median(biographies));
    // A strict bound: exactly 100 ms is not met.
    std::printf("window under 100 ms: %s\n", w < 100 ? "met" : "not met");
    std::printf("window against statements and bare window: ratio %.2f (target <= 1.2: %s)\n", ratio,
                ratio <= 1.2 ? "met" : "not met");
    return 0;
}
