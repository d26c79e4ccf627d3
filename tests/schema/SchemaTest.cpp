// The schema as built for a new database: keys, view, triggers, procedures, versions.
#include "common/schema/Schema.h"
#include "common/fb/Attachment.h"
#include "common/fb/ScriptParser.h"
#include "common/fb/ScriptRunner.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "common/schema/Version.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

using namespace fb;

namespace {

// Each test gets its own database, attached with application parameters and connected in SetUp.
// The helpers run every statement in its own committed transaction, so each call sees the rows of
// the calls before it.
class SchemaTest : public ::testing::Test {
protected:
    // Declared before db because members initialise in declaration order and db is built from this
    // database's parameters.
    testsupport::TestDatabase database;
    Attachment db{database.appParams()};
    void SetUp() override { db.connect(); }

    // Binds params by position from 0, fetches every row, then commits. An error thrown by execute
    // leaves before the commit, and the tests catch it as fb::Error.
    Dataset run(const QString& sql, const QVariantList& params = {})
    {
        Transaction tr(db);
        Statement st(db, tr);
        st.setSql(sql);
        for (int i = 0; i < params.size(); ++i)
            st.setParam(i, params[i]);
        st.execute();
        Dataset rows = st.fetchAll();
        tr.commit();
        return rows;
    }
    QVariant scalar(const QString& sql, const QVariantList& params = {}) { return run(sql, params).value(0, 0); }
    // Calls a selectable insert procedure with one value and returns the key it yields. On a new
    // database the first such call returns 2.
    int newRow(const QString& procedure, const QString& value)
    {
        return scalar(QStringLiteral("select * from %1(?)").arg(procedure), {value}).toInt();
    }
    // Adds a film-person-position row to one of the credit tables.
    void credit(const QString& table, int film, int gens, int ordre)
    {
        run(QStringLiteral("insert into %1 (NUMFILM, NUMGENS, NUMORDRE) values (?, ?, ?)").arg(table),
            {film, gens, ordre});
    }
};

// The recorded version must equal the required one. The VERSION_BASE rows, read in ID_MODIF order,
// must list each shipped script's target version in the order the scripts are shipped.
TEST_F(SchemaTest, NewDatabaseIsAtTheRequiredVersionWithEveryUpdateRecorded)
{
    Transaction tr(db);
    EXPECT_EQ(schema::recordedVersion(db, tr), schema::RequiredDbVersion);
    const Dataset rows = run(QStringLiteral("select NUM_VERSION from VERSION_BASE order by ID_MODIF"));
    QStringList versions;
    for (int i = 0; i < rows.rowCount(); ++i)
        versions << rows.value(i, 0).toString();
    QStringList shipped;
    for (const schema::UpdateScript& s : schema::updateScripts())
        shipped << s.toVersion;
    EXPECT_EQ(versions, shipped);
}

TEST_F(SchemaTest, FirstKeyOfEveryInsertProcedureIsTwo)
{
    // Each procedure is called on its own table, so each must start its keys at 2.
    const char* procedures[] = {"I_DISTRIBUTEUR_NEW", "I_GENS_NEW",      "I_METIERS_TECH_NEW",
                                "I_TAG_NEW",          "I_CATEGORIE_NEW", "I_TECH_NEW"};
    for (const char* p : procedures)
        EXPECT_EQ(newRow(QString::fromLatin1(p), QStringLiteral("Premier")), 2) << p;
    EXPECT_EQ(scalar(QStringLiteral("select NUMFILM from I_FILM_NEW(?, ?)"),
                     {QStringLiteral("Le Jour se lève"), QStringLiteral("JRSLF")})
                  .toInt(),
              2);
    // The film procedure's second argument lands in THE_SOUNDEX.
    EXPECT_EQ(scalar(QStringLiteral("select THE_SOUNDEX from FILM where NUMFILM = 2")).toString(),
              QStringLiteral("JRSLF"));
    // The export passes the title alone.
    EXPECT_EQ(scalar(QStringLiteral("select NUMFILM from I_FILM_NEW(?)"), {QStringLiteral("Quai des brumes")}).toInt(),
              3);
    EXPECT_EQ(scalar(QStringLiteral("select NUMXTRA from I_MULTIMEDIA_NEW(?, ?)"),
                     {QByteArray("\x89PNG"), QStringLiteral("affiche.png")})
                  .toInt(),
              2);
    // A plain insert without a key takes it from the key trigger.
    run(QStringLiteral("insert into GENS (ALIAS) values ('Michel Simon')"));
    // I_GENS_NEW already took key 2, so 3 here shows the trigger and the procedure draw keys from
    // one counter.
    EXPECT_EQ(scalar(QStringLiteral("select NUMGENS from GENS where ALIAS = 'Michel Simon'")).toInt(), 3);
}

// Seeds films with directors and composers at various positions. TEMPLISTEFILM must give one row
// per film, naming the credit at the lowest position present, or null when there is none.
TEST_F(SchemaTest, FilmListViewShowsEveryFilmOnceWithItsLowestPositionDirectorAndComposer)
{
    const int carne = newRow(QStringLiteral("I_GENS_NEW"), QStringLiteral("Marcel Carné"));
    const int renoir = newRow(QStringLiteral("I_GENS_NEW"), QStringLiteral("Jean Renoir"));
    const int kosma = newRow(QStringLiteral("I_GENS_NEW"), QStringLiteral("Joseph Kosma"));
    const int jaubert = newRow(QStringLiteral("I_GENS_NEW"), QStringLiteral("Maurice Jaubert"));
    const int deux = newRow(QStringLiteral("I_FILM_NEW"), QStringLiteral("Deux réalisateurs"));
    const int second = newRow(QStringLiteral("I_FILM_NEW"), QStringLiteral("Seul en position 2"));
    const int aucun = newRow(QStringLiteral("I_FILM_NEW"), QStringLiteral("Sans personne"));
    // Position 2 is inserted before position 1, so a view that took the first inserted row would
    // name Renoir rather than Carné.
    credit(QStringLiteral("REALISATEUR"), deux, renoir, 2);
    credit(QStringLiteral("REALISATEUR"), deux, carne, 1);
    credit(QStringLiteral("MUSICIEN"), deux, kosma, 1);
    credit(QStringLiteral("MUSICIEN"), deux, jaubert, 2);
    credit(QStringLiteral("REALISATEUR"), second, renoir, 2);
    credit(QStringLiteral("MUSICIEN"), second, jaubert, 3);
    // The category is inserted without a key, so the update below finds it with a subselect over
    // the single row.
    run(QStringLiteral("insert into CATEGORIE (LIBELLE) values ('Drame')"));
    run(QStringLiteral("update FILM set NUMCTGIE = (select NUMCTGIE from CATEGORIE), ANN_E = 1938, CIN_TV = 'X' where "
                       "NUMFILM = ?"),
        {deux});

    // Ordered by lowercased title: "Deux…", "Sans…", "Seul…". That matches the deux, aucun, second
    // order of the expected rows.
    const Dataset rows =
        run(QStringLiteral("select NUMFILM, TITRE, REALISATEUR, ANNEE, LIBELLE, PAYS, COMPOSITEUR, DATA "
                           "from TEMPLISTEFILM order by LOWER(CVRASCII(TITRE)), ANNEE"));
    ASSERT_EQ(rows.rowCount(), 3);
    struct Expected {
        int film;
        QVariant director, composer;
    };
    const Expected expected[] = {{deux, QStringLiteral("Marcel Carné"), QStringLiteral("Joseph Kosma")},
                                 {aucun, QVariant(), QVariant()},
                                 {second, QStringLiteral("Jean Renoir"), QStringLiteral("Maurice Jaubert")}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows.value(i, "NUMFILM").toInt(), expected[i].film);
        EXPECT_EQ(rows.value(i, "REALISATEUR"), expected[i].director) << i;
        EXPECT_EQ(rows.value(i, "COMPOSITEUR"), expected[i].composer) << i;
    }
    EXPECT_EQ(rows.value(0, "LIBELLE").toString(), QStringLiteral("Drame"));
    // ANN_E comes out as ANNEE and CIN_TV as DATA, per the update above.
    EXPECT_EQ(rows.value(0, "ANNEE").toInt(), 1938);
    EXPECT_EQ(rows.value(0, "DATA").toString(), QStringLiteral("X"));
}

// Gabin's actor credit blocks his deletion through FK_ACTEUR_GENS. Moncorgé has only a tag, a
// pseudonym link and an image, and his deletion removes those links and the image itself, while
// the tag survives.
TEST_F(SchemaTest, ArtistStillCreditedCannotBeDeletedButOneWithTagsAndLinksCan)
{
    const int film = newRow(QStringLiteral("I_FILM_NEW"), QStringLiteral("Le Quai des brumes"));
    const int gabin = newRow(QStringLiteral("I_GENS_NEW"), QStringLiteral("Jean Gabin"));
    const int moncorge = newRow(QStringLiteral("I_GENS_NEW"), QStringLiteral("Jean Moncorgé"));
    const int tag = newRow(QStringLiteral("I_TAG_NEW"), QStringLiteral("Réalisme poétique"));
    const int photo = scalar(QStringLiteral("select NUMXTRA from I_MULTIMEDIA_NEW(?, ?)"),
                             {QByteArray("GIF89a"), QStringLiteral("portrait.gif")})
                          .toInt();
    run(QStringLiteral("insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE, PERSONNAGE) values (?, ?, 1, 'Jean')"),
        {film, gabin});
    run(QStringLiteral("insert into TAG_GENS (NUMTAG, NUMGENS) values (?, ?)"), {tag, moncorge});
    run(QStringLiteral("insert into PSEUDOS (NUMGENS1, NUMGENS2) values (?, ?)"), {gabin, moncorge});
    run(QStringLiteral("insert into XTRA_GENS (NUMXTRA, NUMGENS, TYPEXTRA) values (?, ?, 'Image')"), {photo, moncorge});

    try {
        run(QStringLiteral("delete from GENS where NUMGENS = ?"), {gabin});
        // FAIL returns from the test, so reaching it means the delete went through.
        FAIL() << "a credited artist was deleted";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("FK_ACTEUR_GENS"))) << e.message().toStdString();
    }
    run(QStringLiteral("delete from GENS where NUMGENS = ?"), {moncorge});
    // Zero links after the delete: the tag link, the pseudonym pair joining both people, and the
    // image link all went with Moncorgé.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from TAG_GENS")).toLongLong(), 0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from PSEUDOS")).toLongLong(), 0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from XTRA_GENS")).toLongLong(), 0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from MULTIMEDIA")).toLongLong(), 0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from TAG")).toLongLong(), 1);
}

// A second identical label must fail with the table's unique-index name in the message. Labels
// that differ only in case or accent must be accepted.
TEST_F(SchemaTest, LabelsAreUniqueExactly)
{
    const struct {
        const char* table;
        const char* index;
    } tables[] = {{"CATEGORIE", "IDX_CTE_LIBELLE"},
                  {"DISTRIBUTEUR", "IDX_DISTRIBUTEUR_LIBELLE"},
                  {"METIERS_TECH", "IDX_METIERS_TECH_LIBELLE"},
                  {"TAG", "IDX_TAG_LIBELLE"}};
    for (const auto& t : tables) {
        const QString insert = QStringLiteral("insert into %1 (LIBELLE) values (?)").arg(QLatin1String(t.table));
        run(insert, {QStringLiteral("Drame")});
        try {
            run(insert, {QStringLiteral("Drame")});
            // ADD_FAILURE rather than FAIL, so one table's failure does not skip the other tables.
            ADD_FAILURE() << t.table;
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(t.index))) << e.message().toStdString();
        }
        EXPECT_NO_THROW(run(insert, {QStringLiteral("drame")})) << t.table;
        EXPECT_NO_THROW(run(insert, {QStringLiteral("Drâme")})) << t.table;
    }
}

// Deleting a film must remove its credits, links, other titles, box-office row and media links,
// and its own image, which is both linked and set as its NUM_AFF. Images also linked to another
// film or to a person stay.
TEST_F(SchemaTest, DeletingAFilmRemovesWhatHangsOnItAndKeepsSharedMedia)
{
    const int film = newRow(QStringLiteral("I_FILM_NEW"), QStringLiteral("Hôtel du Nord"));
    const int other = newRow(QStringLiteral("I_FILM_NEW"), QStringLiteral("Le Jour se lève"));
    const int arletty = newRow(QStringLiteral("I_GENS_NEW"), QStringLiteral("Arletty"));
    const int distri = newRow(QStringLiteral("I_DISTRIBUTEUR_NEW"), QStringLiteral("Pathé"));
    const int tech = newRow(QStringLiteral("I_TECH_NEW"), QStringLiteral("Alexandre Trauner"));
    const int metier = newRow(QStringLiteral("I_METIERS_TECH_NEW"), QStringLiteral("Décors"));
    const int tag = newRow(QStringLiteral("I_TAG_NEW"), QStringLiteral("Paris"));
    // Each call creates a new MULTIMEDIA row and returns its key, so the three images get
    // increasing keys in call order.
    auto media = [&](const char* title) {
        return scalar(QStringLiteral("select NUMXTRA from I_MULTIMEDIA_NEW(?, ?)"),
                      {QByteArray("\xFF\xD8\xFF"), QString::fromLatin1(title)})
            .toInt();
    };
    const int own = media("affiche.jpg");
    const int sharedFilm = media("photo commune.jpg");
    const int sharedGens = media("portrait.jpg");
    for (const char* table : {"ACTEUR", "REALISATEUR", "MUSICIEN", "SCENARISTE", "DIALOGUISTE", "PRODUCTEUR"})
        credit(QString::fromLatin1(table), film, arletty, 1);
    run(QStringLiteral("insert into DISTRI_FILM (NUMDISTRIBUTEUR, NUMFILM, NUMORDRE) values (?, ?, 1)"),
        {distri, film});
    run(QStringLiteral("insert into TECH_METIER_FILM (NUMTECH, NUMMETIER, NUMFILM, NUMORDRE) values (?, ?, ?, 1)"),
        {tech, metier, film});
    run(QStringLiteral("insert into TAG_FILM (NUMTAG, NUMFILM) values (?, ?)"), {tag, film});
    run(QStringLiteral("insert into AUTRE_TITRE (NUMFILM, TITRE) values (?, 'Hotel of the North')"), {film});
    run(QStringLiteral("insert into AUTRE_TITRE (NUMFILM, TITRE) values (?, 'Hotel des Nordens')"), {film});
    // Same text as one of the deleted film's other titles, so the check below shows deletion goes
    // by film, not by title.
    run(QStringLiteral("insert into AUTRE_TITRE (NUMFILM, TITRE) values (?, 'Hotel of the North')"), {other});
    run(QStringLiteral("insert into BOXOFFICE (NUMFILM, BUDGET, RORO) values (?, '1200000', 'F')"), {film});
    for (int m : {own, sharedFilm, sharedGens})
        run(QStringLiteral("insert into XTRA_MVI (NUMXTRA, NUMFILM, TYPEXTRA) values (?, ?, 'Image')"), {m, film});
    run(QStringLiteral("insert into XTRA_MVI (NUMXTRA, NUMFILM, TYPEXTRA) values (?, ?, 'Image')"),
        {sharedFilm, other});
    run(QStringLiteral("insert into XTRA_GENS (NUMXTRA, NUMGENS, TYPEXTRA) values (?, ?, 'Image')"),
        {sharedGens, arletty});
    run(QStringLiteral("update FILM set NUM_AFF = ? where NUMFILM = ?"), {own, film});

    run(QStringLiteral("delete from FILM where NUMFILM = ?"), {film});

    for (const char* table : {"ACTEUR", "REALISATEUR", "MUSICIEN", "SCENARISTE", "DIALOGUISTE", "PRODUCTEUR",
                              "DISTRI_FILM", "TECH_METIER_FILM", "TAG_FILM", "AUTRE_TITRE", "BOXOFFICE", "XTRA_MVI"})
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from %1 where NUMFILM = ?").arg(QLatin1String(table)), {film})
                      .toLongLong(),
                  0)
            << table;
    // Ordered by key, the two survivors come out as sharedFilm then sharedGens, since they were
    // created in that order.
    const Dataset left = run(QStringLiteral("select NUMXTRA from MULTIMEDIA order by NUMXTRA"));
    ASSERT_EQ(left.rowCount(), 2);
    EXPECT_EQ(left.value(0, 0).toInt(), sharedFilm);
    EXPECT_EQ(left.value(1, 0).toInt(), sharedGens);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from XTRA_MVI where NUMFILM = ?"), {other}).toLongLong(), 1);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from AUTRE_TITRE where NUMFILM = ?"), {other}).toLongLong(), 1);
    // Artists, distributors, technicians, trades and tags are not the film's to delete.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from GENS")).toLongLong(), 1);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from TAG")).toLongLong(), 1);
}

// Two actor rows and a screenplay credit on film A plus a producer credit on film B give NBJ 2.
// The count is of distinct films, filled by U_GENS_NBJ before the view is read.
TEST_F(SchemaTest, ArtistFilmCountAndArtistListView)
{
    const int a = newRow(QStringLiteral("I_FILM_NEW"), QStringLiteral("A"));
    const int b = newRow(QStringLiteral("I_FILM_NEW"), QStringLiteral("B"));
    const int gens = newRow(QStringLiteral("I_GENS_NEW"), QStringLiteral("Pierre Brasseur"));
    run(QStringLiteral("insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE) values (?, ?, 1)"), {a, gens});
    run(QStringLiteral("insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE) values (?, ?, 2)"), {a, gens});
    credit(QStringLiteral("SCENARISTE"), a, gens, 1);
    credit(QStringLiteral("PRODUCTEUR"), b, gens, 1);
    run(QStringLiteral("execute procedure U_GENS_NBJ(?)"), {gens});
    const Dataset row = run(QStringLiteral("select NUMGENS, ALIAS, DATE_N, DATE_M, DATA, NBJ from TEMPLISTEGENS"));
    ASSERT_EQ(row.rowCount(), 1);
    EXPECT_EQ(row.value(0, "NBJ").toInt(), 2);
    EXPECT_EQ(row.value(0, "ALIAS").toString(), QStringLiteral("Pierre Brasseur"));
}

TEST(VersionTest, ComparisonIsOrdinal)
{
    using schema::VersionOrder;
    const struct {
        const char* current;
        VersionOrder order;
    } cases[] = {{"2.0.6", VersionOrder::Equal},  {"2.0.5", VersionOrder::Older},   {"1.0.0", VersionOrder::Older},
                 {"2.0.10", VersionOrder::Older}, {"10.0.0", VersionOrder::Older},  {"2.0", VersionOrder::Older},
                 {"2.1.0", VersionOrder::Newer},  {"2.0.6.1", VersionOrder::Newer}, {"", VersionOrder::Older}};
    for (const auto& c : cases)
        EXPECT_EQ(schema::compareVersions(QString::fromLatin1(c.current), QStringLiteral("2.0.6")), c.order)
            << c.current;
}

// The scripts must form a chain. The first starts from NoRecordedVersion, each one starts where
// the previous one ended and moves to a newer version, and the last ends at RequiredDbVersion.
// Each script's final statement must record the script's own body.
TEST(UpdateScriptsTest, FormChainAndRecordTheirOwnText)
{
    const auto& scripts = schema::updateScripts();
    ASSERT_FALSE(scripts.empty());
    QString expectedFrom = schema::NoRecordedVersion;
    for (const schema::UpdateScript& s : scripts) {
        const QStringList lines = s.text.split(QLatin1Char('\n'));
        EXPECT_EQ(lines.value(0), schema::ScriptFirstLine) << s.fileName.toStdString();
        EXPECT_EQ(lines.value(1), schema::scriptSecondLine(s.fromVersion)) << s.fileName.toStdString();
        EXPECT_EQ(s.fromVersion, expectedFrom) << s.fileName.toStdString();
        EXPECT_EQ(schema::compareVersions(s.fromVersion, s.toVersion), schema::VersionOrder::Older);
        expectedFrom = s.toVersion;

        // The recorded text is the script's own statements, so a replay builds the same change.
        const std::vector<ScriptCommand> commands = parseScript(s.text);
        ASSERT_FALSE(commands.empty());
        const ScriptCommand& record = commands.back();
        ASSERT_TRUE(record.text.startsWith(QStringLiteral("INSERT INTO VERSION_BASE"))) << s.fileName.toStdString();
        // Skips the two header lines. For example, in "A\nB\nC…" the first newline is at 1, the
        // next one after it at 3, so the body starts at 4.
        const qsizetype bodyStart = s.text.indexOf(QLatin1Char('\n'), s.text.indexOf(QLatin1Char('\n')) + 1) + 1;
        const qsizetype insertAt = s.text.lastIndexOf(QStringLiteral("INSERT INTO VERSION_BASE"));
        // The body is everything between the header lines and the final insert, with surrounding
        // whitespace removed. The insert must hold it as a quoted literal.
        const QString body = s.text.mid(bodyStart, insertAt - bodyStart).trimmed();
        EXPECT_TRUE(record.text.contains(quoteLiteral(body))) << s.fileName.toStdString();
        EXPECT_LT(body.toUtf8().size(), 32000);
    }
    EXPECT_EQ(expectedFrom, schema::RequiredDbVersion);
}

TEST(ProcsAndTriggersTest, ThirtySixStatementsInOrder)
{
    // The first 20 statements must name the procedures and triggers in the listed order, the next
    // 8 must be execute grants and the last 8 select-and-insert grants.
    const QStringList statements = schema::procsAndTriggersStatements();
    ASSERT_EQ(statements.size(), 36);
    const char* firsts[] = {"I_DISTRIBUTEUR_NEW", "I_FILM_NEW",         "I_GENS_NEW",       "I_METIERS_TECH_NEW",
                            "I_MULTIMEDIA_NEW",   "I_TAG_NEW",          "I_CATEGORIE_NEW",  "I_TECH_NEW",
                            "TR_CATEGORIE_BI",    "TR_DISTRIBUTEUR_BI", "TR_FILM_BI",       "TR_GENS_BI",
                            "TR_GENS_BD",         "TR_METIERS_TECH_BI", "TR_MULTIMEDIA_BD", "TR_MULTIMEDIA_BI",
                            "TR_TAG_BI",          "TR_TECHNICIEN_BI",   "TR_TECH_BD",       "TR_FILM_BD"};
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(statements[i].contains(QLatin1String(firsts[i])))
            << i << " " << statements[i].left(60).toStdString();
    for (int i = 20; i < 28; ++i)
        EXPECT_TRUE(statements[i].startsWith(QStringLiteral("GRANT EXECUTE"))) << statements[i].toStdString();
    for (int i = 28; i < 36; ++i)
        EXPECT_TRUE(statements[i].startsWith(QStringLiteral("GRANT SELECT, INSERT"))) << statements[i].toStdString();
}

// Builds a second database the way a new empty one is built, replays the source's VERSION_BASE
// rows into it, and expects the same versions and texts and a working film procedure.
TEST(ReplayTest, NewDatabaseFromRecordedUpdatesMatchesTheSource)
{
    testsupport::TestDatabase source;
    Attachment main(source.adminParams());
    main.connect();
    Transaction mainTr(main);
    Statement versions(main, mainTr);
    versions.setSql(QStringLiteral("select NUM_VERSION, SCRIPT_MODIF from VERSION_BASE"));
    const Dataset recorded = versions.open();
    mainTr.commit();

    // As a new empty database is built: CREATE DATABASE, base script, procedures, then the replay.
    const QString target = source.folder() + QStringLiteral("/Films.FDB");
    Attachment extract;
    Transaction extractTr(extract);
    fb::ScriptRunner runner(extract, extractTr);
    runner.run(schema::createDatabaseScript(target, testsupport::AdminPassword));
    runner.run(schema::baseScript());
    extract.disconnect();
    extract.connect();
    {
        Statement suite(extract, extractTr);
        schema::createProcsAndTriggers(suite);
    }
    // Each recorded row is replayed with its version and its text, in the order the rows were
    // read.
    for (int i = 0; i < recorded.rowCount(); ++i)
        schema::replayRecordedUpdate(extract, extractTr, recorded.value(i, 0).toString(),
                                     recorded.value(i, 1).toString(), testsupport::AdminPassword);

    Statement copy(extract, extractTr);
    copy.setSql(QStringLiteral("select NUM_VERSION, SCRIPT_MODIF from VERSION_BASE order by ID_MODIF"));
    const Dataset replayed = copy.open();
    ASSERT_EQ(replayed.rowCount(), recorded.rowCount());
    for (int i = 0; i < recorded.rowCount(); ++i) {
        EXPECT_EQ(replayed.value(i, 0), recorded.value(i, 0));
        EXPECT_EQ(replayed.value(i, 1), recorded.value(i, 1));
    }
    copy.setSql(QStringLiteral("select NUMFILM from I_FILM_NEW('Premier film', NULL)"));
    // The rebuilt database hands out its first film key as 2, as a new one does.
    EXPECT_EQ(copy.open().value(0, 0).toInt(), 2);
}

TEST(ReplayTest, RecordedTextWithAQuoteIsStoredWithASingleQuote)
{
    testsupport::TestDatabase target;
    Attachment db(target.adminParams());
    db.connect();
    Transaction tr(db);
    // The text holds apostrophes, which must come back from VERSION_BASE exactly as given.
    const QString text = QStringLiteral("-- l'ajout d'une colonne\nALTER TABLE FILM ADD ESSAI VARCHAR(10);");
    schema::replayRecordedUpdate(db, tr, QStringLiteral("2.0.7"), text, testsupport::AdminPassword);
    Statement st(db, tr);
    st.setSql(QStringLiteral("select SCRIPT_MODIF from VERSION_BASE where NUM_VERSION = '2.0.7'"));
    EXPECT_EQ(st.open().value(0, 0).toString(), text);
    // Replaying the update also makes its version the recorded one.
    EXPECT_EQ(schema::recordedVersion(db, tr), QStringLiteral("2.0.7"));
}

} // namespace
