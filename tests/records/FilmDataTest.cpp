// The film window's database layer over a real database, its media size and poster computations, and the
// temporary files media are opened from.
#include "app/records/FilmData.h"
#include "app/records/MediaTempFile.h"

#include "common/fb/Attachment.h"
#include "common/fb/Error.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "tests/support/TestDatabase.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

// Lets GoogleTest print QString values as quoted UTF-8 text in failure messages, instead of as raw
// object bytes.
static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace filmdata;

namespace {

// Each byte is drawn uniformly from 0 to 255, so the contents differ from run to run. Tests
// therefore compare against the returned array and never against fixed bytes.
QByteArray randomBytes(qsizetype size)
{
    // Uninitialized skips the zero fill, because the loop overwrites every byte anyway.
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& b : bytes)
        b = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// Rows written through their own committed transaction, as another window would leave them.
class Seeder {
public:
    // Holds a reference only, so the attachment must outlive the Seeder; the fixture keeps the
    // observer connection as a member for that reason.
    explicit Seeder(fb::Attachment& db) : m_db(db) {}

    // Each call runs in its own transaction, binds the values to the ? marks by position starting
    // at 0, and commits. This makes the rows visible to any transaction the main connection starts
    // later.
    void exec(const QString& sql, const QVariantList& values = {})
    {
        fb::Transaction tr(m_db);
        fb::Statement st(m_db, tr);
        st.setSql(sql);
        for (int i = 0; i < values.size(); ++i)
            st.setParam(i, values[i]);
        st.execute();
        tr.commit();
    }
    // The key an insert procedure hands out.
    int key(const QString& procedure, const QVariantList& values)
    {
        // Builds one ? mark per value. For example, two values give "select * from
        // I_MULTIMEDIA_NEW(?,?)". The first column of the first returned row is taken as the new
        // key.
        fb::Transaction tr(m_db);
        fb::Statement st(m_db, tr);
        QStringList marks;
        for (int i = 0; i < values.size(); ++i)
            marks << QStringLiteral("?");
        st.setSql(QStringLiteral("select * from %1(%2)").arg(procedure, marks.join(QLatin1Char(','))));
        for (int i = 0; i < values.size(); ++i)
            st.setParam(i, values[i]);
        st.execute();
        // A procedure that returns no row is reported as a test failure here, rather than going
        // unnoticed.
        EXPECT_TRUE(st.fetch());
        const int n = st.value(0).toInt();
        // The cursor is closed before the commit that ends the transaction.
        st.close();
        tr.commit();
        return n;
    }
    // Returns the first column of the first row, or an invalid QVariant when the query yields no
    // row. That invalid value reads as 0 through toInt() and as an empty string through
    // toString(), so a missing row looks like a zero or empty value in the checks.
    QVariant scalar(const QString& sql, const QVariantList& values = {})
    {
        fb::Transaction tr(m_db);
        fb::Statement st(m_db, tr);
        st.setSql(sql);
        for (int i = 0; i < values.size(); ++i)
            st.setParam(i, values[i]);
        st.execute();
        const QVariant v = st.fetch() ? st.value(0) : QVariant();
        st.close();
        return v;
    }

    // Each of these helpers returns the key that the matching insert procedure generated, for use
    // in links and expectations.
    int film(const QString& title) { return key(QStringLiteral("I_FILM_NEW"), {title}); }
    int gens(const QString& alias) { return key(QStringLiteral("I_GENS_NEW"), {alias}); }
    // Creates the media row through the procedure with its content and title, then links it to the
    // film in XTRA_MVI under the given type. An invalid QVariant content binds a null, which
    // differs from an empty byte array.
    int media(const QVariant& content, const QString& title, int filmNumber, const QString& type)
    {
        const int n = key(QStringLiteral("I_MULTIMEDIA_NEW"), {content, title});
        exec(QStringLiteral("insert into XTRA_MVI (NUMXTRA, NUMFILM, TYPEXTRA) values (?, ?, ?)"),
             {n, filmNumber, type});
        return n;
    }

private:
    fb::Attachment& m_db;
};

// What the seeded film holds, to compare with what the load reads.
struct SeededFilm {
    // Every int here holds a key handed out while seeding. The tests compare these keys against
    // what the load reads back.
    int number = 0;
    int drame = 0;
    int acteur1 = 0, acteur2 = 0, realisateur = 0, compositeur = 0, scenariste = 0, dialoguiste = 0, producteur = 0;
    int tech = 0, distributeur = 0;
    // The poster is the item later set as the film's NUM_AFF. The vide item has empty content and
    // sansContenu has null content; both are expected to report a size of 0.
    int poster = 0, bandeAnnonce = 0, vide = 0, sansContenu = 0, inconnu = 0;
    // Kept so the load test can compare the long text and the media lengths byte for byte.
    QByteArray observation, posterBytes, bandeAnnonceBytes;
};

// The database member is declared before the attachments built from its parameters, and db before
// scratch, which is built over db. Members are destroyed in reverse order, so the transaction goes
// before its connection.
class FilmDataTest : public ::testing::Test {
protected:
    testsupport::TestDatabase database;
    // Main connection used by the code under test. It is left unconnected until connectMain, so
    // seeding and revokes can happen first; revoked rights only reach connections made after the
    // revoke.
    fb::Attachment db{database.appParams()};
    // Separate connection that seeds data and checks results, so its reads see only what the main
    // connection has committed.
    fb::Attachment observer{database.appParams()};
    // The transaction handed to FilmQueries. Tests check isActive on it to tell whether a call
    // left it open or ended it.
    fb::Transaction scratch{db};
    std::unique_ptr<Seeder> seed;

    void SetUp() override
    {
        // Only the observer connects here, and all seeding goes through it.
        observer.connect();
        seed = std::make_unique<Seeder>(observer);
    }

    // Must run after any seeding or revoke that the main connection is meant to see.
    void connectMain() { db.connect(); }

    // Rights the program's role loses, as the administrator; connections made afterwards see it.
    void revoke(const QString& grant)
    {
        // The administrator connection lives only for this call; the revoke is committed through a
        // temporary Seeder.
        fb::Attachment admin(database.adminParams());
        admin.connect();
        Seeder(admin).exec(QStringLiteral("revoke %1 from ADMINKADR").arg(grant));
    }

    // Builds one film that touches every table the load reads, and returns the keys needed to
    // check the result.
    SeededFilm seedFilm()
    {
        SeededFilm f;
        for (const char* label : {"Drame", "Comédie"})
            seed->exec(QStringLiteral("insert into CATEGORIE (LIBELLE) values (?)"), {QString::fromUtf8(label)});
        // An empty label and a null label are added so the tests can show that the category list
        // leaves both out. The expected list holds only the two real labels.
        seed->exec(QStringLiteral("insert into CATEGORIE (LIBELLE) values ('')"));
        seed->exec(QStringLiteral("insert into CATEGORIE (LIBELLE) values (null)"));
        // The key generated for the "Drame" label is looked up, since the insert did not return
        // it.
        f.drame = seed->scalar(QStringLiteral("select NUMCTGIE from CATEGORIE where LIBELLE = 'Drame'")).toInt();

        f.number = seed->film(QStringLiteral("Le Salaire de la peur"));
        // RTF with Windows-1252 bytes, the undefined 0x81 among them, over several 32 KiB segments.
        f.observation = QByteArray("{\\rtf1\\ansi C\x9C ur \x80 \x81 ") + QByteArray(70000, 'x') + "}";
        f.posterBytes = randomBytes(1000);
        f.bandeAnnonceBytes = randomBytes(40000);
        // The poster is 1000 random bytes and the trailer 40000. Those lengths come back as
        // nbOctet without the contents being read.
        f.poster = seed->media(f.posterBytes, QStringLiteral("Affiche"), f.number, QStringLiteral("Image"));
        f.bandeAnnonce =
            seed->media(f.bandeAnnonceBytes, QStringLiteral("Bande annonce"), f.number, QStringLiteral("Film"));
        f.vide = seed->media(QByteArray(""), QStringLiteral("Vide"), f.number, QStringLiteral("Autre"));
        f.sansContenu = seed->media(QVariant(), QStringLiteral("Sans contenu"), f.number, QStringLiteral("Zzz"));
        // The observation written here exceeds 65536 bytes, which is two full 32 KiB segments, so
        // the blob spans three segments. COUPCOEUR is left null, and PROD is a date that the load
        // returns as the text "1953-04-22".
        seed->exec(QStringLiteral("update FILM set TITREORI = ?, TITREROMAN = ?, ANN_E = ?, DUR_E = ?, PAYS = ?,"
                                  " NUMCTGIE = ?, CIN_TV = ?, OBSERVATION = ?, SYNOPSYS = ?, NOTETECH = ?,"
                                  " PROD = ?, NUM_AFF = ? where NUMFILM = ?"),
                   {QStringLiteral("Le Salaire de la peur"), QStringLiteral("{\\rtf1 Georges Arnaud}"), 1953, 148,
                    QStringLiteral("France"), f.drame, QStringLiteral("A"), f.observation,
                    QStringLiteral("Quatre hommes et deux camions de nitroglycérine."), QStringLiteral("Noir et blanc"),
                    QDate(1953, 4, 22), f.poster, f.number});
        // Two other titles are added; the load returns them sorted.
        seed->exec(QStringLiteral("insert into AUTRE_TITRE (NUMFILM, TITRE) values (?, ?)"),
                   {f.number, QStringLiteral("The Wages of Fear")});
        seed->exec(QStringLiteral("insert into AUTRE_TITRE (NUMFILM, TITRE) values (?, ?)"),
                   {f.number, QStringLiteral("Vite Vite")});

        f.acteur1 = seed->gens(QStringLiteral("Yves Montand"));
        f.acteur2 = seed->gens(QStringLiteral("Charles Vanel"));
        // Stored out of order: the load sorts by NUMORDRE.
        seed->exec(QStringLiteral("insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE, PERSONNAGE) values (?, ?, 2, ?)"),
                   {f.number, f.acteur2, QStringLiteral("Jo")});
        // The first-ordered actor is inserted second, so a load that kept insertion order would
        // fail the check.
        seed->exec(QStringLiteral("insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE, PERSONNAGE) values (?, ?, 1, ?)"),
                   {f.number, f.acteur1, QStringLiteral("Mario")});
        // Creates a person through I_GENS_NEW and links them to the film in the named credit table
        // with the given order. Only the table name is pasted into the SQL; the other values are
        // bound.
        const auto credit = [&](const char* table, const QString& alias, int order) {
            const int g = seed->gens(alias);
            seed->exec(QStringLiteral("insert into %1 (NUMGENS, NUMFILM, NUMORDRE) values (?, ?, ?)")
                           .arg(QLatin1String(table)),
                       {g, f.number, order});
            return g;
        };
        f.realisateur = credit("REALISATEUR", QStringLiteral("Henri-Georges Clouzot"), 1);
        f.compositeur = credit("MUSICIEN", QStringLiteral("Georges Auric"), 1);
        f.scenariste = credit("SCENARISTE", QStringLiteral("Jérôme Géronimi"), 1);
        f.dialoguiste = credit("DIALOGUISTE", QStringLiteral("Henri-Georges Clouzot (dialogues)"), 1);
        f.producteur = credit("PRODUCTEUR", QStringLiteral("Raymond Borderie"), 1);

        // The technician is linked together with a trade, which the load reports as the credit's
        // role.
        f.tech = seed->key(QStringLiteral("I_TECH_NEW"), {QStringLiteral("Armand Thirard")});
        const int metier = seed->key(QStringLiteral("I_METIERS_TECH_NEW"), {QStringLiteral("Photographie")});
        seed->exec(QStringLiteral("insert into TECH_METIER_FILM (NUMTECH, NUMMETIER, NUMFILM, NUMORDRE)"
                                  " values (?, ?, ?, 1)"),
                   {f.tech, metier, f.number});
        f.distributeur = seed->key(QStringLiteral("I_DISTRIBUTEUR_NEW"), {QStringLiteral("Cinédis")});
        seed->exec(QStringLiteral("insert into DISTRI_FILM (NUMDISTRIBUTEUR, NUMFILM, NUMORDRE) values (?, ?, 1)"),
                   {f.distributeur, f.number});
        // The tags are inserted as "Suspense" then "Camion", the reverse of the sorted order the
        // load is expected to return.
        for (const char* tag : {"Suspense", "Camion"}) {
            const int t = seed->key(QStringLiteral("I_TAG_NEW"), {QString::fromLatin1(tag)});
            seed->exec(QStringLiteral("insert into TAG_FILM (NUMTAG, NUMFILM) values (?, ?)"), {t, f.number});
        }
        // RORO is stored as null, and the load returns it as a null QString.
        seed->exec(QStringLiteral("insert into BOXOFFICE (NUMFILM, BUDGET, RECETTE, ENTREE, RORO)"
                                  " values (?, ?, ?, ?, null)"),
                   {f.number, QStringLiteral("150 000 000 F"), QStringLiteral("?"), QStringLiteral("6 944 306")});
        return f;
    }
};

// The size check is an ASSERT, so a length mismatch returns from this helper before the loop can
// index past the shorter vector; the test itself continues. The rows are then compared field by
// field under an index trace.
void expectCredits(const std::vector<CreditRow>& rows, const std::vector<CreditRow>& expected)
{
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].name, expected[i].name);
        EXPECT_EQ(rows[i].numOrdre, expected[i].numOrdre);
        EXPECT_EQ(rows[i].number, expected[i].number);
        EXPECT_EQ(rows[i].role, expected[i].role);
    }
}

TEST_F(FilmDataTest, LoadReadsEveryPartOfTheFilm)
{
    const SeededFilm f = seedFilm();
    connectMain();
    FilmQueries queries(db, scratch);
    FilmRecord r;
    const auto failure = queries.load(f.number, r);
    // A load returns no failure on success. On failure it names the query that failed and gives
    // the database message, and both are printed here.
    ASSERT_FALSE(failure) << failure->query.toStdString() << ": " << failure->message.toStdString();
    EXPECT_TRUE(scratch.isActive()); // left for the caller to commit

    ASSERT_TRUE(r.film);
    const FilmRow& film = *r.film;
    EXPECT_EQ(film.titre, QStringLiteral("Le Salaire de la peur"));
    EXPECT_EQ(film.titreOri, QStringLiteral("Le Salaire de la peur"));
    EXPECT_EQ(film.titreRoman, QStringLiteral("{\\rtf1 Georges Arnaud}"));
    EXPECT_EQ(film.annee, 1953);
    EXPECT_EQ(film.duree, 148);
    EXPECT_EQ(film.pays, QStringLiteral("France"));
    EXPECT_EQ(film.cinTv, QStringLiteral("A"));
    EXPECT_EQ(film.observation, f.observation);
    EXPECT_EQ(film.synopsys, QStringLiteral("Quatre hommes et deux camions de nitroglycérine."));
    EXPECT_EQ(film.noteTech, QStringLiteral("Noir et blanc"));
    // A null COUPCOEUR reads as 1, whereas a stored 0 stays 0, as the next test shows.
    EXPECT_EQ(film.coupCoeur, 1); // NULL
    EXPECT_EQ(film.prod, QStringLiteral("1953-04-22"));
    EXPECT_EQ(film.numAff, f.poster);

    ASSERT_TRUE(r.genre);
    EXPECT_EQ(r.genre->numCtgie, f.drame);
    EXPECT_EQ(r.genre->libelle, QStringLiteral("Drame"));
    // The category list covers every non-empty label in the table sorted, not only the film's own
    // category.
    EXPECT_EQ(r.categories, QStringList({QStringLiteral("Comédie"), QStringLiteral("Drame")}));
    EXPECT_EQ(r.autresTitres, QStringList({QStringLiteral("The Wages of Fear"), QStringLiteral("Vite Vite")}));
    EXPECT_EQ(r.tags, QStringList({QStringLiteral("Camion"), QStringLiteral("Suspense")}));

    // Actors come back ordered by NUMORDRE, with role and key attached. The other credit lists
    // carry an empty role, except the technicians, whose role is the trade.
    expectCredits(r.acteurs, {{QStringLiteral("Yves Montand"), 1, f.acteur1, QStringLiteral("Mario")},
                              {QStringLiteral("Charles Vanel"), 2, f.acteur2, QStringLiteral("Jo")}});
    expectCredits(r.realisateurs, {{QStringLiteral("Henri-Georges Clouzot"), 1, f.realisateur, {}}});
    expectCredits(r.compositeurs, {{QStringLiteral("Georges Auric"), 1, f.compositeur, {}}});
    expectCredits(r.scenaristes, {{QStringLiteral("Jérôme Géronimi"), 1, f.scenariste, {}}});
    expectCredits(r.dialoguistes, {{QStringLiteral("Henri-Georges Clouzot (dialogues)"), 1, f.dialoguiste, {}}});
    expectCredits(r.producteurs, {{QStringLiteral("Raymond Borderie"), 1, f.producteur, {}}});
    expectCredits(r.techs, {{QStringLiteral("Armand Thirard"), 1, f.tech, QStringLiteral("Photographie")}});
    expectCredits(r.distributeurs, {{QStringLiteral("Cinédis"), 1, f.distributeur, {}}});

    ASSERT_TRUE(r.boxOffice);
    EXPECT_EQ(r.boxOffice->budget, QStringLiteral("150 000 000 F"));
    EXPECT_EQ(r.boxOffice->recette, QStringLiteral("?"));
    EXPECT_EQ(r.boxOffice->entree, QStringLiteral("6 944 306"));
    EXPECT_EQ(r.boxOffice->roro, QString());

    // By title; lengths only.
    struct Media {
        const char* titre;
        int numXtra;
        const char* type;
        qint64 size;
    };
    // Ordered by title, which is the order the load returns. Null content and empty content both
    // give a length of 0.
    const Media expected[] = {
        {"Affiche", f.poster, "Image", 1000},
        {"Bande annonce", f.bandeAnnonce, "Film", 40000},
        {"Sans contenu", f.sansContenu, "Zzz", 0},
        {"Vide", f.vide, "Autre", 0},
    };
    ASSERT_EQ(r.xtra.size(), std::size(expected));
    for (std::size_t i = 0; i < r.xtra.size(); ++i) {
        SCOPED_TRACE(expected[i].titre);
        EXPECT_EQ(r.xtra[i].titre, QLatin1String(expected[i].titre));
        EXPECT_EQ(r.xtra[i].numXtra, expected[i].numXtra);
        EXPECT_EQ(r.xtra[i].typeXtra, QLatin1String(expected[i].type));
        EXPECT_EQ(r.xtra[i].nbOctet, expected[i].size);
    }
}

TEST_F(FilmDataTest, CoupCoeurZeroStaysZeroAndMissingFilmLoadsEmpty)
{
    seedFilm();
    const int other = seed->film(QStringLiteral("Sans rien"));
    // An explicit 0 is stored, to check that it is not turned into the 1 that a null gives.
    seed->exec(QStringLiteral("update FILM set COUPCOEUR = 0 where NUMFILM = ?"), {other});
    connectMain();
    FilmQueries queries(db, scratch);

    FilmRecord bare;
    // The film has only a title, so every null column reads as an empty string, 0 or empty bytes.
    // Without a category or box office row, genre and boxOffice stay unset.
    ASSERT_FALSE(queries.load(other, bare));
    ASSERT_TRUE(bare.film);
    EXPECT_EQ(bare.film->coupCoeur, 0);
    EXPECT_EQ(bare.film->titreOri, QString());
    EXPECT_EQ(bare.film->annee, 0);
    EXPECT_EQ(bare.film->prod, QString());
    EXPECT_TRUE(bare.film->observation.isEmpty());
    EXPECT_FALSE(bare.genre);
    EXPECT_FALSE(bare.boxOffice);

    // A second load with the same statements replaces everything the first one read.
    FilmRecord none;
    ASSERT_FALSE(queries.load(other, none));
    // A leftover actor row is planted so the next load must be seen clearing it.
    none.acteurs.push_back({QStringLiteral("reste"), 1, 1, {}});
    // Film 0 does not exist, yet the load still succeeds. Every film-specific part is emptied, and
    // only the category list, which does not depend on the film, is filled.
    ASSERT_FALSE(queries.load(0, none));
    EXPECT_FALSE(none.film);
    EXPECT_FALSE(none.genre);
    EXPECT_FALSE(none.boxOffice);
    EXPECT_TRUE(none.xtra.empty());
    EXPECT_TRUE(none.acteurs.empty());
    EXPECT_TRUE(none.techs.empty());
    EXPECT_TRUE(none.distributeurs.empty());
    EXPECT_TRUE(none.tags.isEmpty());
    EXPECT_TRUE(none.autresTitres.isEmpty());
    EXPECT_EQ(none.categories, QStringList({QStringLiteral("Comédie"), QStringLiteral("Drame")}));
}

TEST_F(FilmDataTest, LoadDoesNotReadMediaContents)
{
    // A single 3 MiB item is the only media of this film.
    const int film = seed->film(QStringLiteral("Lourd"));
    const QByteArray big = randomBytes(3 * 1024 * 1024);
    seed->media(big, QStringLiteral("Film complet"), film, QStringLiteral("Film"));
    connectMain();
    FilmQueries queries(db, scratch);
    FilmRecord r;
    // The page count measured below therefore covers only the second load, not the first run of
    // the statements.
    ASSERT_FALSE(queries.load(film, r)); // prepares the statements
    scratch.commit();

    // Page fetches of the main connection: reading 3 MB would take some 770 pages of 4 KiB.
    const auto fetches = [&] {
        // Each call opens a new transaction because monitoring tables are a snapshot taken once
        // per transaction. The count also includes this monitoring query's own fetches.
        fb::Transaction tr(db);
        fb::Statement st(db, tr);
        st.setSql(QStringLiteral("select I.MON$PAGE_FETCHES from MON$ATTACHMENTS A"
                                 " join MON$IO_STATS I on I.MON$STAT_ID = A.MON$STAT_ID"
                                 " where A.MON$ATTACHMENT_ID = current_connection"));
        st.execute();
        EXPECT_TRUE(st.fetch());
        const qint64 n = st.value(0).toLongLong();
        st.close();
        tr.commit();
        return n;
    };
    const qint64 before = fetches();
    ASSERT_FALSE(queries.load(film, r));
    const qint64 after = fetches();
    ASSERT_EQ(r.xtra.size(), 1u);
    EXPECT_EQ(r.xtra[0].nbOctet, big.size());
    // 3 MiB is 3145728 bytes, which is 768 pages of 4096 bytes. Staying under 300 fetches
    // therefore shows the load did not read the content, while its length still came back as
    // 3145728.
    EXPECT_LT(after - before, 300);
}

TEST_F(FilmDataTest, FailingQueryIsNamedAndTheLoadStopsThere)
{
    const SeededFilm f = seedFilm();
    // The two revokes apply only to the main connection, which connects afterwards; the observer
    // seeded with full rights.
    revoke(QStringLiteral("select on TAG_FILM"));
    revoke(QStringLiteral("select on METIERS_TECH"));
    connectMain();
    FilmQueries queries(db, scratch);

    FilmRecord r;
    const auto failure = queries.load(f.number, r);
    ASSERT_TRUE(failure);
    // The load stops at the tag query: the film and actors were read first, while the producers,
    // technicians and box office that come later stay empty.
    EXPECT_EQ(failure->query, QStringLiteral("ExtTags"));
    EXPECT_TRUE(failure->message.contains(QStringLiteral("TAG_FILM"))) << failure->message.toStdString();
    EXPECT_EQ(r.acteurs.size(), 2u);
    EXPECT_TRUE(r.film);
    EXPECT_TRUE(r.techs.empty());
    EXPECT_TRUE(r.producteurs.empty());
    EXPECT_FALSE(r.boxOffice);

    // The refresh runs the technicians before the tags.
    const auto refreshFailure = queries.refresh(f.number, r);
    // The refresh reads in another order and fails first on the technician query. By then the
    // distributors have been read.
    ASSERT_TRUE(refreshFailure);
    EXPECT_EQ(refreshFailure->query, QStringLiteral("ExtTech"));
    EXPECT_EQ(r.distributeurs.size(), 1u);

    // Without a connection the first query is the one that fails.
    fb::Attachment gone(database.appParams());
    // This attachment is never connected, so the load fails on the very first query it runs, the
    // media query.
    fb::Transaction goneScratch(gone);
    FilmQueries detached(gone, goneScratch);
    const auto noConnection = detached.load(f.number, r);
    ASSERT_TRUE(noConnection);
    EXPECT_EQ(noConnection->query, QStringLiteral("ExtXtra"));
}

TEST_F(FilmDataTest, RefreshReplacesOnlyTheCreditsTitlesAndTags)
{
    const SeededFilm f = seedFilm();
    connectMain();
    FilmQueries queries(db, scratch);
    FilmRecord r;
    // After this commit, the data committed below by the observer becomes visible to the main
    // connection.
    ASSERT_FALSE(queries.load(f.number, r));
    scratch.commit();

    // Another window adds an actor and a tag and changes the film; the refresh shows only the former.
    const int third = seed->gens(QStringLiteral("Folco Lulli"));
    // A third actor is added with order 3, so it is expected last after the refresh.
    seed->exec(QStringLiteral("insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE, PERSONNAGE) values (?, ?, 3, ?)"),
               {f.number, third, QStringLiteral("Luigi")});
    const int tag = seed->key(QStringLiteral("I_TAG_NEW"), {QStringLiteral("Amérique du Sud")});
    seed->exec(QStringLiteral("insert into TAG_FILM (NUMTAG, NUMFILM) values (?, ?)"), {tag, f.number});
    seed->exec(QStringLiteral("update FILM set TITRE = 'Changé', NUMCTGIE = null where NUMFILM = ?"), {f.number});
    seed->exec(QStringLiteral("delete from XTRA_MVI where NUMXTRA = ?"), {f.vide});
    seed->exec(QStringLiteral("update BOXOFFICE set BUDGET = 'autre' where NUMFILM = ?"), {f.number});
    seed->exec(QStringLiteral("insert into CATEGORIE (LIBELLE) values ('Western')"));
    // A copy of the record is kept, so the fields the refresh must not touch can be compared
    // afterwards.
    const FilmRecord before = r;

    // The refresh picks up the new actor and the new tag, giving 3 actors and 3 tags. The other
    // credit lists and titles are re-read with the same counts.
    ASSERT_FALSE(queries.refresh(f.number, r));
    ASSERT_EQ(r.acteurs.size(), 3u);
    EXPECT_EQ(r.acteurs[2].name, QStringLiteral("Folco Lulli"));
    EXPECT_EQ(r.acteurs[2].role, QStringLiteral("Luigi"));
    EXPECT_EQ(r.tags.size(), 3);
    EXPECT_EQ(r.realisateurs.size(), 1u);
    EXPECT_EQ(r.techs.size(), 1u);
    EXPECT_EQ(r.distributeurs.size(), 1u);
    EXPECT_EQ(r.autresTitres.size(), 2);

    // Title, genre, media list, box office and categories keep their earlier values, even though
    // the database changed each of them.
    EXPECT_EQ(r.film->titre, before.film->titre);
    EXPECT_EQ(r.genre->libelle, before.genre->libelle);
    EXPECT_EQ(r.xtra.size(), before.xtra.size());
    EXPECT_EQ(r.boxOffice->budget, before.boxOffice->budget);
    EXPECT_EQ(r.categories, before.categories);
}

TEST_F(FilmDataTest, MaxAffFilmReturnsTheStoredBytes)
{
    const int film = seed->film(QStringLiteral("Avec affiche"));
    const QByteArray content = randomBytes(3 * 1000 * 1000);
    const int xtra = seed->media(content, QStringLiteral("Affiche géante"), film, QStringLiteral("Image"));
    const int empty = seed->media(QVariant(), QStringLiteral("Rien"), film, QStringLiteral("Image"));
    connectMain();
    FilmQueries queries(db, scratch);

    // The full 3,000,000 stored bytes are returned, not a length; MaxAffGens gives the same bytes
    // for the same key.
    const auto media = queries.MaxAffFilm(xtra);
    ASSERT_TRUE(media);
    EXPECT_EQ(media->titre, QStringLiteral("Affiche géante"));
    EXPECT_TRUE(media->extrait == content);
    const auto again = queries.MaxAffGens(xtra);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->extrait == content);

    // Null content still returns a record, with empty bytes. Only a key with no row at all returns
    // nothing.
    const auto nothing = queries.MaxAffFilm(empty);
    ASSERT_TRUE(nothing);
    EXPECT_TRUE(nothing->extrait.isEmpty());
    EXPECT_FALSE(queries.MaxAffFilm(xtra + 1000));

    EXPECT_TRUE(queries.filmExists(film));
    EXPECT_FALSE(queries.filmExists(film + 1000));
}

TEST_F(FilmDataTest, DeletingThePosterClearsItAndRecomputesCinTvInOneCommit)
{
    struct Case {
        QVariant synopsys;
        const char* cinTv;
    };
    // CIN_TV becomes "S" when the synopsis holds any character, a single space included. It
    // becomes empty when the synopsis is an empty string or null.
    const Case cases[] = {
        {QStringLiteral("Un résumé"), "S"},
        {QStringLiteral(" "), "S"},
        {QStringLiteral(""), ""},
        {QVariant(), ""},
    };
    std::vector<std::pair<int, int>> films; // film, poster
    for (const Case& c : cases) {
        const int film = seed->film(QStringLiteral("Film"));
        const int poster = seed->media(randomBytes(10), QStringLiteral("Affiche"), film, QStringLiteral("Image"));
        seed->exec(QStringLiteral("update FILM set NUM_AFF = ?, CIN_TV = 'A', SYNOPSYS = ? where NUMFILM = ?"),
                   {poster, c.synopsys, film});
        films.emplace_back(film, poster);
    }
    connectMain();
    FilmQueries queries(db, scratch);
    for (std::size_t i = 0; i < films.size(); ++i) {
        SCOPED_TRACE(i);
        const auto [film, poster] = films[i];
        // deleteMedia ends the scratch transaction itself, so the observer can read the result
        // right away. Each film starts with CIN_TV "A", so any other value shows a recomputation.
        queries.deleteMedia(poster);
        EXPECT_FALSE(scratch.isActive());
        // The poster reference reads as 0, which a null would also give through toInt().
        EXPECT_EQ(seed->scalar(QStringLiteral("select NUM_AFF from FILM where NUMFILM = ?"), {film}).toInt(), 0);
        EXPECT_EQ(seed->scalar(QStringLiteral("select CIN_TV from FILM where NUMFILM = ?"), {film}).toString(),
                  QLatin1String(cases[i].cinTv));
        // The item is gone from both the link table and the media table.
        EXPECT_EQ(seed->scalar(QStringLiteral("select count(*) from XTRA_MVI where NUMXTRA = ?"), {poster}).toInt(), 0);
        EXPECT_EQ(seed->scalar(QStringLiteral("select count(*) from MULTIMEDIA where NUMXTRA = ?"), {poster}).toInt(),
                  0);
    }
}

TEST_F(FilmDataTest, DeletingAPosterClearsItFromEveryFilmThatShowsIt)
{
    const SeededFilm f = seedFilm();
    // Another film shows the same item as its poster, with a synopsis, and a third shows another item.
    const int other = seed->film(QStringLiteral("Autre"));
    // This second film points at the same item with a synopsis. The third film points at the
    // trailer instead.
    seed->exec(QStringLiteral("update FILM set NUM_AFF = ?, CIN_TV = 'X', SYNOPSYS = 'Oui' where NUMFILM = ?"),
               {f.poster, other});
    const int third = seed->film(QStringLiteral("Troisième"));
    seed->exec(QStringLiteral("update FILM set NUM_AFF = ?, CIN_TV = 'A' where NUMFILM = ?"), {f.bandeAnnonce, third});
    connectMain();
    FilmQueries queries(db, scratch);
    queries.deleteMedia(f.poster);
    // In SQL, concatenating a null yields null, so "0S" shows that NUM_AFF is 0 rather than null,
    // and that CIN_TV was recomputed from the synopsis "Oui".
    EXPECT_EQ(seed->scalar(QStringLiteral("select NUM_AFF || CIN_TV from FILM where NUMFILM = ?"), {other}).toString(),
              "0S");
    EXPECT_EQ(seed->scalar(QStringLiteral("select NUM_AFF from FILM where NUMFILM = ?"), {f.number}).toInt(), 0);
    // A film whose poster is another item keeps it unchanged.
    EXPECT_EQ(seed->scalar(QStringLiteral("select NUM_AFF from FILM where NUMFILM = ?"), {third}).toInt(),
              f.bandeAnnonce);
}

TEST_F(FilmDataTest, DeletingAnotherItemKeepsThePoster)
{
    const SeededFilm f = seedFilm();
    connectMain();
    FilmQueries queries(db, scratch);
    // Deleting an item that is not a poster leaves NUM_AFF and CIN_TV alone; only the media list
    // shrinks from 4 to 3.
    queries.deleteMedia(f.bandeAnnonce);
    EXPECT_EQ(seed->scalar(QStringLiteral("select NUM_AFF from FILM where NUMFILM = ?"), {f.number}).toInt(), f.poster);
    EXPECT_EQ(seed->scalar(QStringLiteral("select CIN_TV from FILM where NUMFILM = ?"), {f.number}).toString(),
              QStringLiteral("A"));
    FilmRecord r;
    ASSERT_FALSE(queries.load(f.number, r));
    EXPECT_EQ(r.xtra.size(), 3u);
}

TEST_F(FilmDataTest, FailedDeleteLeavesThePosterAsItWas)
{
    const SeededFilm f = seedFilm();
    // With delete on MULTIMEDIA refused, the media delete fails partway through.
    revoke(QStringLiteral("delete on MULTIMEDIA"));
    connectMain();
    FilmQueries queries(db, scratch);
    // The error reaches the caller and the transaction is ended. NUM_AFF and CIN_TV are unchanged,
    // so the film update does not survive apart from the delete.
    EXPECT_THROW(queries.deleteMedia(f.poster), fb::Error);
    EXPECT_FALSE(scratch.isActive());
    EXPECT_EQ(seed->scalar(QStringLiteral("select NUM_AFF from FILM where NUMFILM = ?"), {f.number}).toInt(), f.poster);
    EXPECT_EQ(seed->scalar(QStringLiteral("select CIN_TV from FILM where NUMFILM = ?"), {f.number}).toString(),
              QStringLiteral("A"));
}

TEST_F(FilmDataTest, RenameWritesUpTo255CharactersAndRollsBackBeyond)
{
    const SeededFilm f = seedFilm();
    connectMain();
    FilmQueries queries(db, scratch);
    const auto title = [&] {
        return seed->scalar(QStringLiteral("select TITRE from MULTIMEDIA where NUMXTRA = ?"), {f.poster}).toString();
    };

    // 255 characters is the largest title that is stored whole.
    const QString longest(255, QChar(0xE9)); // "é", one byte in the database
    queries.renameMedia(f.poster, longest);
    EXPECT_FALSE(scratch.isActive());
    EXPECT_EQ(title(), longest);

    // 256 characters fails with fb::Error. The transaction is ended, and the 255-character title
    // stays in place.
    EXPECT_THROW(queries.renameMedia(f.poster, QString(256, QLatin1Char('x'))), fb::Error);
    EXPECT_FALSE(scratch.isActive());
    EXPECT_EQ(title(), longest);

    // A successful rename after the failure shows the queries still work on the same transaction
    // object.
    queries.renameMedia(f.poster, QStringLiteral("Affiche"));
    EXPECT_EQ(title(), QStringLiteral("Affiche"));
}

// --- Media sizes and poster sizes ---------------------------------------------------------------------

TEST(FilmDataMediaSize, CutsTheQuotientInTheLargestUnit)
{
    struct Case {
        qint64 bytes;
        const char* text;
    };
    // Units step by 1000 from Oc up to To, with To as the largest unit. The quotient is cut, not
    // rounded, to three decimals: 1234567 gives 1.234. Trailing zeros are dropped only when the
    // cut loses nothing, so 1500 gives 1.5 but 1000100 gives 1.000. The maximum qint64 is
    // 9223372.036854... To, which is cut to .036.
    const Case cases[] = {
        {0, "0 Oc"},
        {1, "1 Oc"},
        {512, "512 Oc"},
        {999, "999 Oc"},
        {1000, "1 Ko"},
        {1500, "1.5 Ko"},
        {123456, "123.456 Ko"},
        {999999, "999.999 Ko"},
        {1234567, "1.234 Mo"},
        {1000100, "1.000 Mo"},
        {2000000, "2 Mo"},
        {2097152, "2.097 Mo"},
        {5000000000, "5 Go"},
        {3000000000000, "3 To"},
        {10000000000000000, "10000 To"},
        {std::numeric_limits<qint64>::max(), "9223372.036 To"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MediaSizeText(c.bytes, QLatin1Char('.')), QLatin1String(c.text)) << c.bytes;
    // The separator is a parameter, and a whole quotient such as 1000 shows no separator at all.
    EXPECT_EQ(MediaSizeText(1500, QLatin1Char(',')), QStringLiteral("1,5 Ko"));
    EXPECT_EQ(MediaSizeText(1234567, QLatin1Char(',')), QStringLiteral("1,234 Mo"));
    EXPECT_EQ(MediaSizeText(1000, QLatin1Char(',')), QStringLiteral("1 Ko"));
}

TEST(FilmDataFitPoster, KeepsTheProportionsInTheBox)
{
    struct Case {
        QSize picture, box, fit;
    };
    // Each fit uses the smaller of the two scale ratios, and the other side is cut down. For
    // 300x600 in 194x275, the height ratio 275/600 wins and 300 x 0.4583 = 137.5 gives a width of
    // 137. A picture with a zero side returns the box unchanged, and very large sizes such as
    // 2e9x2e9 still fit to 194x194.
    const QSize poster(194, 275), preview(195, 301);
    const Case cases[] = {
        {{300, 600}, poster, {137, 275}},
        {{600, 300}, poster, {194, 97}},
        {{194, 275}, poster, {194, 275}},
        {{388, 550}, poster, {194, 275}},
        {{100, 100}, poster, {194, 194}}, // small pictures are enlarged
        {{10, 7}, poster, {194, 135}},
        {{0, 0}, poster, poster},
        {{0, 500}, poster, poster},
        {{600, 300}, preview, {195, 97}},
        {{300, 600}, preview, {150, 301}},
        {{100000, 50000}, poster, {194, 97}},
        {{1, 2000000000}, poster, {0, 275}},
        {{2000000000, 1}, poster, {194, 0}},
        {{2000000000, 2000000000}, poster, {194, 194}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitPoster(c.picture, c.box), c.fit) << c.picture.width() << "x" << c.picture.height();
    // Without a box, the 194x275 poster box is used.
    EXPECT_EQ(FitPoster(QSize(300, 600)), QSize(137, 275));
}

// --- Temporary media files ----------------------------------------------------------------------------

struct stat statOf(const QString& path)
{
    // lstat reports a symbolic link as the link itself, which the S_ISLNK check further down
    // relies on.
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st;
}

QString ownFolderName()
{
    // The folder name carries the real user id, so each user gets their own folder under a shared
    // temporary directory.
    return QStringLiteral("kadrelio-%1").arg(::getuid());
}

TEST(FilmDataMediaTempFolder, IsCreatedPrivateAndOwned)
{
    QTemporaryDir base;
    // The folder is created under the given base with mode exactly 0700, is owned by the effective
    // user, and a second call returns the same path.
    const QString folder = mediatemp::privateFolder(base.path());
    EXPECT_EQ(folder, base.filePath(ownFolderName()));
    const struct stat st = statOf(folder);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(mediatemp::privateFolder(base.path()), folder);

    // Without a base, the folder sits directly in the system temporary location.
    const QString real = mediatemp::privateFolder();
    EXPECT_EQ(QFileInfo(real).path(),
              QFileInfo(QStandardPaths::writableLocation(QStandardPaths::TempLocation)).absoluteFilePath());
    EXPECT_EQ(statOf(real).st_mode & 07777, 0700u);
}

TEST(FilmDataMediaTempFolder, OneOthersCanReachIsClosedAgain)
{
    QTemporaryDir base;
    const QString folder = base.filePath(ownFolderName());
    // The mode passed to mkdir is masked by the umask, so the chmod that follows is what makes the
    // folder reachable by others.
    ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0777), 0);
    ::chmod(QFile::encodeName(folder).constData(), 0777);
    // An existing folder of the right owner is reused, and its mode is tightened back to 0700.
    EXPECT_EQ(mediatemp::privateFolder(base.path()), folder);
    EXPECT_EQ(statOf(folder).st_mode & 07777, 0700u);
}

TEST(FilmDataMediaTempFolder, LinkFileOrStrangerIsRefused)
{
    QTemporaryDir base, elsewhere;
    const QByteArray folder = QFile::encodeName(base.filePath(ownFolderName()));
    const QByteArray target = QFile::encodeName(elsewhere.path());
    ::chmod(target.constData(), 0755);

    // A symbolic link in the folder's place is refused with an empty path. The target's mode stays
    // 0755, so no chmod went through the link.
    ASSERT_EQ(::symlink(target.constData(), folder.constData()), 0);
    EXPECT_EQ(mediatemp::privateFolder(base.path()), QString());
    EXPECT_EQ(statOf(elsewhere.path()).st_mode & 07777, 0755u); // not followed by a chmod
    ::unlink(folder.constData());

    // A plain file under the folder name is refused in the same way.
    QFile file(QString::fromLocal8Bit(folder));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(mediatemp::privateFolder(base.path()), QString());
    file.remove();

    // A real folder owned by another uid is refused. Giving it away needs privileges, so the test
    // skips where chown fails.
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    if (::chown(folder.constData(), 65534, 65534) != 0)
        GTEST_SKIP() << "cannot give a folder to another user here";
    EXPECT_EQ(mediatemp::privateFolder(base.path()), QString());
}

TEST(FilmDataMediaTempFile, TitlesBecomeSafeFileNames)
{
    struct Case {
        QString title, name;
    };
    // The draw number is written in decimal between the prefix and the cleaned title.
    const QString prefix = QStringLiteral("~Kadrelio~42_");
    // Path separators and the characters :*?"<>| become underscores, and control characters are
    // removed. After that, runs of two or more dots are deleted, which is how "a.\x01.b" turns
    // into "ab". Surrounding spaces are trimmed. A title left empty becomes "media". Names are cut
    // to 200 characters while keeping a short extension. The prefix here is 13 bytes, which leaves
    // 242 bytes; ".jpg" takes 4, and the remaining 238 bytes hold 119 two-byte characters.
    const Case cases[] = {
        {QStringLiteral("Affiche.jpg"), QStringLiteral("Affiche.jpg")},
        {QStringLiteral("Bande annonce VF.mp4"), QStringLiteral("Bande annonce VF.mp4")},
        {QStringLiteral("photos/plateau.png"), QStringLiteral("photos_plateau.png")},
        {QStringLiteral("C:\\Films\\x.avi"), QStringLiteral("C__Films_x.avi")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("__etc_passwd")},
        {QStringLiteral(".."), QStringLiteral("media")},
        {QStringLiteral("..."), QStringLiteral("media")},
        {QStringLiteral("."), QStringLiteral("media")},
        {QStringLiteral("Vol... 2.avi"), QStringLiteral("Vol 2.avi")},
        {QStringLiteral("a.\x01.b"), QStringLiteral("ab")},
        {QStringLiteral("Bande\tannonce\n.mp4"), QStringLiteral("Bandeannonce.mp4")},
        {QStringLiteral("a:b*c?d\"e<f>g|h"), QStringLiteral("a_b_c_d_e_f_g_h")},
        {QStringLiteral("  Affiche.jpg  "), QStringLiteral("Affiche.jpg")},
        {QString(), QStringLiteral("media")},
        {QStringLiteral("   "), QStringLiteral("media")},
        {QStringLiteral("\x01\x1f\x7f"), QStringLiteral("media")},
        {QString(300, QLatin1Char('x')) + QStringLiteral(".mkv"),
         QString(196, QLatin1Char('x')) + QStringLiteral(".mkv")},
        {QString(300, QLatin1Char('x')), QString(200, QLatin1Char('x'))},
        {QString(300, QLatin1Char('x')) + QStringLiteral(". version longue"), QString(200, QLatin1Char('x'))},
        // Two bytes each on disk: cut to what fits 255 bytes with the prefix.
        {QString(300, QChar(0xE9)) + QStringLiteral(".jpg"), QString(119, QChar(0xE9)) + QStringLiteral(".jpg")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mediatemp::fileNameFor(c.title, 42), prefix + c.name) << c.title.toStdString();
    // A longer draw number widens the prefix, which shrinks the room left for the title.
    EXPECT_EQ(mediatemp::fileNameFor(QStringLiteral("a.jpg"), 99999998), QStringLiteral("~Kadrelio~99999998_a.jpg"));
}

TEST(FilmDataMediaTempFile, EachWriteMakesItsOwnPrivateFile)
{
    QTemporaryDir base;
    const QString folder = mediatemp::privateFolder(base.path());
    const QByteArray content = randomBytes(3 * 1000 * 1000);
    // Two writes with the same content and title get different names. Each file is created in the
    // given folder with mode 0600, holds the exact bytes, and ends with "_" plus the cleaned
    // title.
    const QString first = mediatemp::write(content, QStringLiteral("Bande annonce.mp4"), folder, mediatemp::drawRandom);
    const QString second =
        mediatemp::write(content, QStringLiteral("Bande annonce.mp4"), folder, mediatemp::drawRandom);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(first, second);
    for (const QString& path : {first, second}) {
        EXPECT_EQ(QFileInfo(path).path(), folder);
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("~Kadrelio~")));
        EXPECT_TRUE(path.endsWith(QStringLiteral("_Bande annonce.mp4")));
        EXPECT_EQ(statOf(path).st_mode & 07777, 0600u);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll() == content);
    }

    // Without a folder, the file goes into the default private folder; it is removed afterwards
    // because no temporary directory owns it.
    const QString real = mediatemp::write(QByteArray("abc"), QStringLiteral("x.txt"));
    ASSERT_FALSE(real.isEmpty());
    EXPECT_EQ(QFileInfo(real).path(), mediatemp::privateFolder());
    QFile::remove(real);

    // Writing into a folder that does not exist returns an empty path.
    EXPECT_EQ(
        mediatemp::write(content, QStringLiteral("x"), base.filePath(QStringLiteral("absent")), mediatemp::drawRandom),
        QString());
}

TEST(FilmDataMediaTempFile, ATakenNameIsNeverFollowedNorTruncated)
{
    QTemporaryDir base, elsewhere;
    const QString folder = mediatemp::privateFolder(base.path());
    const QString title = QStringLiteral("Affiche.jpg");
    const QString victim = elsewhere.filePath(QStringLiteral("victim"));
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }
    // Draw 7's name is taken by a link to a file outside the folder, and draw 8's name by an
    // existing file.
    const QString linked = folder + QLatin1Char('/') + mediatemp::fileNameFor(title, 7);
    const QString taken = folder + QLatin1Char('/') + mediatemp::fileNameFor(title, 8);
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(linked).constData()), 0);
    {
        QFile file(taken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("mine");
    }

    std::vector<quint32> draws = {7, 8, 9};
    std::size_t next = 0;
    // The injected draws make the name sequence predictable. Names that already exist, whether a
    // link or a file, are skipped, and the third draw is used.
    const QString path = mediatemp::write(QByteArray("new content"), title, folder, [&] { return draws[next++]; });
    EXPECT_EQ(path, folder + QLatin1Char('/') + mediatemp::fileNameFor(title, 9));
    // Exactly three draws were taken, so the writer stopped at the first free name.
    EXPECT_EQ(next, 3u);

    QFile victimFile(victim);
    ASSERT_TRUE(victimFile.open(QIODevice::ReadOnly));
    // The link target still holds its old bytes, the link is still a link, and the taken file
    // keeps its own content.
    EXPECT_EQ(victimFile.readAll(), QByteArray("keep"));
    EXPECT_TRUE(S_ISLNK(statOf(linked).st_mode));
    QFile takenFile(taken);
    ASSERT_TRUE(takenFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(takenFile.readAll(), QByteArray("mine"));
}

} // namespace
