// The search-result windows over one fixture database that every kind of search finds something in: statements,
// captions, counts, orders, filters, sorts, the one-row shortcut, failures and the openers' find-or-create.
#include "app/core/DataKadr.h"
#include "app/core/FormatsLocaux.h"
#include "app/core/MainForm.h"
#include "app/lists/ListeExtractForm.h"
#include "app/lists/RadioGroup.h"
#include "app/lists/SearchQueries.h"
#include "common/fb/Statement.h"
#include "tests/support/SeededProgramTest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using testsupport::settle;

// Fixture over the seeded program: started() swaps the main form's record openers for recorders,
// seed() writes the rows that every case below finds, and the helpers read back what a search
// window holds.
class SearchWindowsTest : public testsupport::SeededProgramTest {
protected:
    void started() override
    {
        // Only these three form classes are intercepted, so a one-row result or a double click
        // adds to `opened` instead of opening a real record window.
        for (const char* window : {"TFilmForm", "TGensForm", "TTechForm"}) {
            const QString name = QString::fromLatin1(window);
            // `name` is captured by value because the loop variable dies after each pass; opening
            // person 2 records "TGensForm2".
            mainForm->recordOpeners[name] = [this, name](int n, QWidget*) { opened << name + QString::number(n); };
        }
    }

    void seed() override
    {
        // Films point at these genre numbers through NUMCTGIE: films 1 and 3 are Drame, films 2
        // and 4 are Comédie, and film 5 has no genre.
        sql("insert into CATEGORIE (NUMCTGIE, LIBELLE) values (1, 'Drame')");
        sql("insert into CATEGORIE (NUMCTGIE, LIBELLE) values (2, 'Comédie')");
        // Genre and note are QVariant so a row can store null, which is distinct from note 0; the
        // null title and date pointers also become nulls in the insert below.
        struct Film {
            int n;
            const char* titre;
            const char* titreOri;
            int annee;
            const char* prod;
            QVariant genre;
            const char* pays;
            QVariant note;
            const char* soundex;
        } films[] = {
            {1, "La Vie est belle", "It's a Wonderful Life", 1946, "1948-01-10", 1, "Etats-Unis", 5, "LVSTBL"},
            {2, "Vîe de château", nullptr, 1966, "2005-03-08", 2, "France", QVariant(), "VDXT"},
            {3, "Avatar", "Avatar", 2009, "2009-12-16", 1, "États-Unis", 3, "AVTR"},
            {4, "Zazie dans le métro", nullptr, 1960, "2005-03-13", 2, "France", 0, "ZZDLMTR"},
            {5, "100% Vie", nullptr, 2001, nullptr, QVariant(), "Fr_nce", 3, "V"},
        };
        // Each film is written with positional parameters, and PROD is parsed as an ISO date. The
        // years show that ANNEE "2005" matches films 2 and 4 through their 2005 PROD dates, while
        // PROD "1966" matches film 2 through ANN_E.
        for (const Film& f : films)
            sql("insert into FILM (NUMFILM, TITRE, TITREORI, ANN_E, PROD, NUMCTGIE, PAYS, COUPCOEUR, THE_SOUNDEX)"
                " values (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {f.n, QString::fromUtf8(f.titre), f.titreOri ? QVariant(QString::fromUtf8(f.titreOri)) : QVariant(),
                 f.annee, f.prod ? QVariant(QDate::fromString(QString::fromLatin1(f.prod), Qt::ISODate)) : QVariant(),
                 f.genre, QString::fromUtf8(f.pays), f.note, QString::fromLatin1(f.soundex)});
        // These two columns exist only on film 1, so the script and "en savoir plus" searches each
        // expect that film alone.
        sql("update FILM set TITREROMAN = 'The Greatest Gift', OBSERVATION = '{\\rtf1 Noel a Bedford Falls}'"
            " where NUMFILM = 1");
        // Two other titles of one film that both match: the title search lists the film once.
        sql("insert into AUTRE_TITRE (NUMFILM, TITRE, THE_SOUNDEX) values (1, 'Une vie merveilleuse', 'NVMRVL')");
        // A second matching other title for film 1, so the title search must return it once and
        // not three times.
        sql("insert into AUTRE_TITRE (NUMFILM, TITRE, THE_SOUNDEX) values (1, 'Vie de Bailey', 'VDBL')");
        // Film 3 matches "vie" only through this other title, since its titles are "Avatar".
        sql("insert into AUTRE_TITRE (NUMFILM, TITRE, THE_SOUNDEX) values (3, 'Une vie sur Pandora', 'NVSRPNDR')");
        // Tag 3 is attached only to technician 1, tag 2 only to person 1 and tag 1 only to film 1.
        sql("insert into TAG (NUMTAG, LIBELLE) values (1, 'Noël')");
        sql("insert into TAG (NUMTAG, LIBELLE) values (2, 'Acteur fétiche')");
        sql("insert into TAG (NUMTAG, LIBELLE) values (3, 'Expert')");
        sql("insert into TAG_FILM (NUMTAG, NUMFILM) values (1, 1)");
        sql("insert into DISTRIBUTEUR (NUMDISTRIBUTEUR, LIBELLE) values (1, 'RKO')");
        sql("insert into DISTRI_FILM (NUMDISTRIBUTEUR, NUMFILM, NUMORDRE) values (1, 1, 1)");
        // DATA and the dates are QVariant so that null, empty string and unreadable text such as
        // "inconnu" can each be stored.
        struct Person {
            int n;
            const char* alias;
            QVariant data;
            QVariant dateN, dateM;
            int nbj;
        } people[] = {
            {1, "Alain", "!", "12/05/1950", QVariant(), 2},
            {2, "Bernard", "B", "inconnu", "1999", 1},
            {3, "Claude", QVariant(), "1930", QVariant(), 1},
            {4, "Zoé", "", QVariant(), "", 0},
        };
        // Person 3 has a null DATA and person 4 an empty one; the "Data est vide" case expects
        // both.
        for (const Person& p : people)
            sql("insert into GENS (NUMGENS, ALIAS, DATA, DATE_N, DATE_M, NBJ) values (?, ?, ?, ?, ?, ?)",
                {p.n, QString::fromUtf8(p.alias), p.data, p.dateN, p.dateM, p.nbj});
        // Only person 1 has these texts, matched case-insensitively by the BIO ("paris") and
        // OBSERVATION ("césar") cases.
        sql("update GENS set BIOGRAPHIE = 'Né à Paris', OBSERVATION = 'César 1990' where NUMGENS = 1");
        sql("insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE, PERSONNAGE) values (1, 1, 1, 'George Bailey')");
        // Two credit rows for Alain on film 2 give him three ACTEUR rows over two films, so the
        // grouped count shows 3.
        sql("insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE, PERSONNAGE) values (2, 1, 1, 'Le baron')");
        // Its role also contains "baron", so the PERSONNAGE search returns Alain twice, once per
        // role.
        sql("insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE, PERSONNAGE) values (2, 1, 3, 'Le baron noir')");
        sql("insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE, PERSONNAGE) values (1, 2, 2, 'Mary Hatch')");
        sql("insert into REALISATEUR (NUMFILM, NUMGENS, NUMORDRE) values (1, 3, 1)");
        sql("insert into TAG_GENS (NUMTAG, NUMGENS) values (2, 1)");
        // Neither technician alias contains "e"... Henri does, so the failure test's TAG_TECH
        // search with "e" still finds rows before the bad call.
        sql("insert into TECHNICIEN (NUMTECH, ALIAS) values (1, 'Henri')");
        sql("insert into TECHNICIEN (NUMTECH, ALIAS) values (2, 'Pierre')");
        sql("insert into METIERS_TECH (NUMMETIER, LIBELLE) values (1, 'Montage')");
        // Henri works on two films and Pierre on one, which gives the "Henri|2" and "Pierre|1"
        // rows of the METIERS_TECH case.
        sql("insert into TECH_METIER_FILM (NUMTECH, NUMMETIER, NUMFILM, NUMORDRE) values (1, 1, 1, 1)");
        sql("insert into TECH_METIER_FILM (NUMTECH, NUMMETIER, NUMFILM, NUMORDRE) values (1, 1, 2, 1)");
        sql("insert into TECH_METIER_FILM (NUMTECH, NUMMETIER, NUMFILM, NUMORDRE) values (2, 1, 1, 2)");
        sql("insert into TAG_TECH (NUMTAG, NUMTECH) values (3, 1)");
    }

    // Runs the search and lets queued events finish, so the window is filled or already closed;
    // the result is nullptr when one row opened a record or the search failed.
    TListeExtractForm* search(search::Target target, const char* kind, int code, const QString& value)
    {
        TListeExtractForm* w = FindOrCreateSearch(target, QString::fromLatin1(kind), code, value);
        settle();
        return w;
    }
    // The rows shown: the second column (title or name), and the third when asked.
    static QStringList shown(TListeExtractForm* w, bool withThird = false)
    {
        QStringList out;
        TMemoryTable& t = w->resultTable();
        for (int r = 0; r < t.rowCount(); ++r) {
            QString row = t.value(r, 1).toString();
            if (withThird)
                row += u'|' + t.value(r, 2).toString();
            out << row;
        }
        return out;
    }
    // The caption is read from the MDI sub-window that wraps the form, not from the form itself.
    static QString caption(TListeExtractForm* w) { return w->subWindow()->windowTitle(); }
    // The group box title begins with the row count, such as "4 Films trouvés en ...".
    static QString countLabel(TListeExtractForm* w) { return w->TheGroupBox->title(); }

    // The openers' calls in order, each one a class name followed by a record number.
    QStringList opened;
};

// Each case checks caption, rows, the count at the head of the label, the tag and that no message
// was shown, then closes the window so the next case starts fresh.
TEST_F(SearchWindowsTest, EveryKindHasItsCaptionRowsAndOrder)
{
    using search::Target;
    // 2005-03-13 is a Sunday, so the week runs Monday 7 to Sunday 13; both PROD dates from March
    // 2005 fall inside it.
    const QString week = search::weekValue(QDate(2005, 3, 13));
    // The caption prints the week bounds in the local short date format, so they are built the
    // same way here.
    const QString monday = QDate(2005, 3, 7).toString(FormatsLocaux.shortDateFormat);
    const QString sunday = QDate(2005, 3, 13).toString(FormatsLocaux.shortDateFormat);
    // `third` asks `shown` to append column 2, for grouped counts and roles.
    struct Case {
        Target target;
        const char* kind;
        int code;
        QString value;
        QString caption;
        QStringList rows;
        bool third = false;
    };
    // Soundex keys follow the binding checked at the end: "V" is bound as is and matches only film
    // 5's "V", "VDX" becomes "%VDX%" and matches film 2, and "AV" matches nothing because "AVTR"
    // is not equal to it.
    const Case cases[] = {
        {Target::Films,
         "TAG_FILM",
         20,
         "Noël",
         "Liste des films Films Tagué Noël (ListeExtractFilmForm)",
         {"La Vie est belle"}},
        {Target::Films,
         "DISTRIBUTEUR",
         30,
         "RKO",
         "Liste des films distribué par : RKO (ListeExtractFilmForm)",
         {"La Vie est belle"}},
        {Target::Films,
         "CATEGORIE",
         10,
         "Drame",
         "Liste des films dont le genre est : Drame (ListeExtractFilmForm)",
         {"Avatar", "La Vie est belle"}},
        {Target::Films,
         "TITRE_ORI",
         70,
         "vie",
         "Liste des films dont un des titres contient : vie (ListeExtractFilmForm)",
         {"100% Vie", "Avatar", "La Vie est belle", "Vîe de château"}},
        {Target::Films,
         "TITRE_SOUNDEX",
         140,
         "V",
         "Liste des films dont le titre phonétique est : V (ListeExtractFilmForm)",
         {"100% Vie"}},
        {Target::Films,
         "TITRE_SOUNDEX",
         141,
         "VDX",
         "Liste des films dont le titre phonétique est : VDX (ListeExtractFilmForm)",
         {"Vîe de château"}},
        {Target::Films,
         "TITRE_SOUNDEX",
         142,
         "AV",
         "Liste des films dont le titre phonétique est : AV "
         "(ListeExtractFilmForm)",
         {}},
        {Target::Films,
         "ANNEE",
         80,
         "2005",
         "Liste des films dont l'année de Sortie en France est : 2005 (ListeExtractFilmForm)",
         {"Vîe de château", "Zazie dans le métro"}},
        {Target::Films,
         "PROD",
         130,
         "1966",
         "Liste des films dont l'année de production est : 1966 (ListeExtractFilmForm)",
         {"Vîe de château"}},
        {Target::Films,
         "PAYS",
         90,
         "etats",
         "Liste des films dont le pays contient : etats (ListeExtractFilmForm)",
         {"Avatar", "La Vie est belle"}}, // "États" too: capitals fold as their lower-case letters
        // "_" typed stands for any one character, like "?".
        {Target::Films,
         "PAYS",
         91,
         "r_n",
         "Liste des films dont le pays contient : r_n (ListeExtractFilmForm)",
         {"100% Vie", "Vîe de château", "Zazie dans le métro"}},
        {Target::Films,
         "NOTE",
         600,
         "5",
         "Liste des films dont la note est 5 Etoiles (ListeExtractFilmForm)",
         {"La Vie est belle"}},
        // Never rated counts as not rated.
        {Target::Films,
         "NOTE",
         601,
         "0",
         "Liste des films non notés  (ListeExtractFilmForm)",
         {"Vîe de château", "Zazie dans le métro"}},
        {Target::Films,
         "SORTIEHEBDO",
         110,
         week,
         "Liste des films sortie entre le " + monday + " et le " + sunday + ". Sem N° : 10 (ListeExtractFilmForm)",
         {"Vîe de château", "Zazie dans le métro"}},
        {Target::Films,
         "TITREROMAN",
         120,
         "greatest",
         "Liste des films dont le script contient : greatest (ListeExtractFilmForm)",
         {"La Vie est belle"}},
        {Target::Films,
         "OBSERVATION",
         121,
         "bedford",
         "Liste des films dont \"en savoir plus...\" contient : bedford (ListeExtractFilmForm)",
         {"La Vie est belle"}},
        {Target::Gens,
         "TAG_GENS",
         110,
         "Acteur fétiche",
         "Liste des Artistes tagués Acteur fétiche (ListeExtractGensForm)",
         {"Alain"}},
        // Counted by credit rows.
        {Target::Gens, "ACTEUR", 120, "", "Liste des Acteurs (ListeExtractGensForm)", {"Alain|3", "Bernard|1"}, true},
        {Target::Gens, "REALISATEUR", 50, "", "Liste des Réalisateurs (ListeExtractGensForm)", {"Claude|1"}, true},
        {Target::Gens,
         "GENS",
         90,
         "a",
         "Liste des Artistes dont le Nom contient : a (ListeExtractGensForm)",
         {"Alain", "Bernard", "Claude"}},
        {Target::Gens,
         "BIO",
         150,
         "paris",
         "Liste des Artistes dont la Biographie contient : paris (ListeExtractGensForm)",
         {"Alain"}},
        {Target::Gens,
         "OBSERVATION",
         140,
         "césar",
         "Liste des Artistes dont le champ \"Récompense Spéciale\" contient : césar (ListeExtractGensForm)",
         {"Alain"}},
        {Target::Gens,
         "DATA",
         160,
         "!",
         "Liste des Artistes dont le Data contient : ! (ListeExtractGensForm)",
         {"Alain"}},
        {Target::Gens,
         "DATA",
         161,
         "",
         "Liste des Artistes dont le Data est vide (ListeExtractGensForm)",
         {"Claude", "Zoé"}},
        // An unreadable date sorts first.
        {Target::Gens,
         "DATE_N",
         170,
         "Date Naiss.",
         "Liste des Artistes triés par Date de naissance (ListeExtractGensForm)",
         {"Bernard", "Claude", "Alain"}},
        {Target::Gens,
         "DATE_M",
         180,
         "Date Décès",
         "Liste des Artistes triés par Date de décès (ListeExtractGensForm)",
         {"Bernard"}},
        {Target::Gens,
         "PERSONNAGE",
         190,
         "baron",
         "Liste des Artistes dont le personnage contient :baron (ListeExtractGensForm)",
         {"Alain|Le baron", "Alain|Le baron noir"},
         true},
        {Target::Tech,
         "TAG_TECH",
         40,
         "Expert",
         "Liste des Techniciens tagués Expert (ListeExtractTechForm)",
         {"Henri"}},
        {Target::Tech,
         "METIERS_TECH",
         130,
         "Montage",
         "Liste des Technicien dont le métier est : Montage (ListeExtractTechForm)",
         {"Henri|2", "Pierre|1"},
         true},
    };
    // The trace names the kind and value, so a failed expectation shows which case failed.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.value.toStdString());
        TListeExtractForm* w = search(c.target, c.kind, c.code, c.value);
        // On a null window, the prompter's texts are printed to show why the search failed.
        ASSERT_NE(w, nullptr) << prompter.texts().join('\n').toStdString();
        EXPECT_EQ(caption(w), c.caption);
        QStringList rows = shown(w, c.third);
        // Both PERSONNAGE rows read "Alain" plus a role, and their order is not fixed, so they are
        // sorted before comparing.
        if (std::string(c.kind) == "PERSONNAGE")
            rows.sort();
        EXPECT_EQ(rows, c.rows);
        // The trailing space keeps "1" from matching a count such as "12".
        EXPECT_TRUE(countLabel(w).startsWith(QString::number(c.rows.size()) + " ")) << countLabel(w).toStdString();
        // The tag is the code passed to the search, which FindOrCreateSearch uses to find the
        // window again.
        EXPECT_EQ(w->tag(), c.code);
        EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
        // Closing matters because a later case with the same target and code would otherwise reuse
        // this window.
        w->subWindow()->close();
        settle();
    }
}

// Letter buttons and the quick search filter the grid; the count label must give the rows left,
// not the rows the statement returned.
TEST_F(SearchWindowsTest, LetterCountsAgreeWithTheGridOnDistinctAndGroupedSearches)
{
    TListeExtractForm* w = search(search::Target::Films, "TITRE_ORI", 70, "vie");
    ASSERT_NE(w, nullptr);
    // Film 1 is found through its title and two other titles, and listed once.
    w->letterButton("ButtonL")->click();
    EXPECT_EQ(shown(w), QStringList{"La Vie est belle"});
    EXPECT_TRUE(countLabel(w).startsWith("1 Films trouvés en ")) << countLabel(w).toStdString();
    // "Button09" selects titles that start with a digit, here "100% Vie" alone.
    w->letterButton("Button09")->click();
    EXPECT_EQ(shown(w), QStringList{"100% Vie"});
    EXPECT_TRUE(countLabel(w).startsWith("1 Films trouvés en "));
    // "Tous" lifts the filter and brings back all four films.
    w->ButtonTous->click();
    EXPECT_TRUE(countLabel(w).startsWith("4 Films trouvés en "));

    // The actor list has one row per artist with a credit count; the letter A keeps one artist, so
    // the count is 1 and not Alain's 3 credit rows.
    TListeExtractForm* actors = search(search::Target::Gens, "ACTEUR", 120, QString());
    actors->letterButton("ButtonA")->click();
    EXPECT_EQ(shown(actors), QStringList{"Alain"});
    EXPECT_TRUE(countLabel(actors).startsWith("1 Artistes trouvés en ")) << countLabel(actors).toStdString();

    // The quick search counts what it shows; Enter runs it and types nothing.
    w->Ib_Search->setText(QStringLiteral("château"));
    // Called directly, as pressing Enter would, after setting the text.
    w->ButtonSearchClick();
    EXPECT_EQ(shown(w), QStringList{QString::fromUtf8("Vîe de château")});
    EXPECT_TRUE(countLabel(w).startsWith("1 Films trouvés en ")) << countLabel(w).toStdString();
}

// Letter and "Tous" filters say "Techniciens", while the quick search count says "Technicien";
// every label ends with the elapsed time in " ms".
TEST_F(SearchWindowsTest, TheTechniciansQuickSearchCountHasItsOwnWording)
{
    TListeExtractForm* w = search(search::Target::Tech, "METIERS_TECH", 130, "Montage");
    ASSERT_NE(w, nullptr) << prompter.texts().join('\n').toStdString();
    // Each case pairs an action on the window with the label it must produce; the cases run in
    // order on the same window.
    const struct {
        std::function<void()> run;
        const char* label;
    } cases[] = {
        {[w] { w->letterButton("ButtonH")->click(); }, "1 Techniciens trouvés en "},
        {[w] {
             w->Ib_Search->setText(QStringLiteral("pier"));
             w->ButtonSearchClick();
         },
         "1 Technicien trouvés en "},
        {[w] { w->ButtonTous->click(); }, "2 Techniciens trouvés en "},
    };
    // Both checks run after every action, so each filter path must write the time suffix.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        c.run();
        EXPECT_TRUE(countLabel(w).startsWith(QString::fromUtf8(c.label))) << countLabel(w).toStdString();
        EXPECT_TRUE(countLabel(w).endsWith(QStringLiteral(" ms"))) << countLabel(w).toStdString();
    }
}

// A genre search offers these four sort choices and starts with the Genre sort handler.
TEST_F(SearchWindowsTest, SortChoicesFollowTheSearch)
{
    auto* w = qobject_cast<TListeExtractFilmForm*>(search(search::Target::Films, "CATEGORIE", 10, "Drame"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->TheGroupeFiltre->items(),
              (QStringList{"Titre", QString::fromUtf8("Année"), "Realisateur", "Compositeur"}));
    EXPECT_EQ(w->sortHandler(), search::Sort::Genre);
    // Choice 1 is "Année": 1946 sorts before 2009, which reverses the default title order of
    // Avatar then La Vie est belle.
    emit w->TheGroupeFiltre->clicked(1);
    EXPECT_EQ(shown(w), (QStringList{"La Vie est belle", "Avatar"}));
    // Column 1 is shown 300 pixels wide, and column 0, which holds the record number, is hidden.
    EXPECT_EQ(w->ListeFilmGrid->horizontalHeader()->sectionSize(1), 300);
    EXPECT_TRUE(w->ListeFilmGrid->isColumnHidden(0));
    // Field 4 keeps its database name LIBELLE but gets the header "Genre".
    EXPECT_EQ(w->resultTable().fieldNames().at(4), "LIBELLE");
    EXPECT_EQ(w->ListeFilmGrid->model()->headerData(4, Qt::Horizontal).toString(), "Genre");
    // The window's entry under "Extractions" says what it found.
    ASSERT_NE(w->windowMenuItem(), nullptr);
    EXPECT_EQ(w->windowMenuItem()->text(), "Genre est Drame");
    // The Extractions menu is visible only while a search window is open; closing the only one
    // hides it.
    EXPECT_TRUE(mainForm->Extractions1->menuAction()->isVisible());
    w->subWindow()->close();
    settle();
    EXPECT_FALSE(mainForm->Extractions1->menuAction()->isVisible());
}

TEST_F(SearchWindowsTest, OneRowOpensItsRecordAndTheWindowCloses)
{
    // "ber" matches only Bernard, person 2, so his record opens and the window closes before it is
    // returned.
    EXPECT_EQ(search(search::Target::Gens, "GENS", 90, "ber"), nullptr);
    EXPECT_EQ(opened, QStringList{"TGensForm2"});
    // No window with tag 90 is left behind after the shortcut.
    EXPECT_EQ(mainForm->findChildByClassAndTag("TListeExtractGensForm", 90), nullptr);
    // A result of several rows opens a record on double click.
    TListeExtractForm* w = search(search::Target::Films, "CATEGORIE", 10, "Drame");
    // Row 1 of the title-sorted Drame list is La Vie est belle, film 1, so "TFilmForm1" is
    // recorded.
    w->resultTable().setCurrentRow(1);
    w->GridDblClick();
    EXPECT_EQ(opened, (QStringList{"TGensForm2", "TFilmForm1"}));
}

// The film window closes on failure with one message, while the person and technician windows stay
// open with two messages.
TEST_F(SearchWindowsTest, AFailedSearchIsReportedAsEachWindowSays)
{
    // A year that is no number: the film window shows the engine's text and closes.
    EXPECT_EQ(search(search::Target::Films, "ANNEE", 80, "abc"), nullptr);
    // One message, the engine's text, and the closed window can no longer be found by class and
    // tag.
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(mainForm->findChildByClassAndTag("TListeExtractFilmForm", 80), nullptr);

    // The person and technician windows show the text and the statement, and keep what they showed.
    for (const auto target : {search::Target::Gens, search::Target::Tech}) {
        // Messages from earlier loops are dropped before the search that must succeed.
        prompter.clear();
        const char* kind = target == search::Target::Gens ? "GENS" : "TAG_TECH";
        TListeExtractForm* w = search(target, kind, 7, "e");
        ASSERT_NE(w, nullptr);
        const QString before = caption(w);
        // Cleared again so that only the failed call's messages are counted.
        prompter.clear();
        w->ValeurRecherche = QStringLiteral("x");
        // An unknown kind makes the search fail while the window is open; its caption must stay
        // the one it had.
        w->Rechercher(QStringLiteral("NO_SUCH_KIND"));
        EXPECT_EQ(prompter.shown().size(), 2u);
        EXPECT_EQ(caption(w), before);
        w->subWindow()->close();
        settle();
    }
}

// A search with the same target and code reuses the window even with a new value, and the window
// is placed relative to the opener passed as the last argument.
TEST_F(SearchWindowsTest, TheSameSearchReusesItsWindowNextToTheOpener)
{
    TListeExtractForm* first = search(search::Target::Films, "CATEGORIE", 10, "Drame");
    // The window is its own opener here, so it moves by (3, 5) from where it stood.
    const QPoint at = first->subWindow()->pos();
    TListeExtractForm* again =
        FindOrCreateSearch(search::Target::Films, QStringLiteral("CATEGORIE"), 10, QStringLiteral("Comédie"), first);
    settle();
    EXPECT_EQ(again, first);
    EXPECT_EQ(first->subWindow()->pos(), at + QPoint(3, 5));
    // The reused window now lists the Comédie films.
    EXPECT_EQ(shown(first), (QStringList{QString::fromUtf8("Vîe de château"), "Zazie dans le métro"}));
    // Another code is another window.
    TListeExtractForm* other = search(search::Target::Films, "CATEGORIE", 11, "Drame");
    EXPECT_NE(other, first);
}

// Counts the paints each search-result window gets.
class PaintCounter : public QObject {
public:
    // Paint counts keyed by window address; reading a missing key gives 0.
    std::map<const QObject*, int> paints;

protected:
    // Returning false lets every paint through; the filter only counts paints for search-result
    // forms.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && qobject_cast<TListeExtractForm*>(watched))
            ++paints[watched];
        return false;
    }
};

// Each statement is run directly in the temporary transaction, then compared with the window's
// table by field names and by each cell's value, null-ness and type.
TEST_F(SearchWindowsTest, EveryWindowHoldsItsStatementsRowsAsFetched)
{
    using search::Target;
    struct Case {
        Target target;
        const char* kind;
        QString value;
    };
    const Case cases[] = {
        {Target::Films, "TITRE_ORI", "vie"},
        {Target::Films, "PAYS", "r_n"},
        {Target::Films, "PAYS", "etats"},
        {Target::Films, "NOTE", "0"},
        {Target::Films, "CATEGORIE", "Comédie"},
        {Target::Films, "ANNEE", "2005"},
        {Target::Gens, "ACTEUR", ""},
        {Target::Gens, "DATA", ""},
        {Target::Gens, "DATE_N", "Date Naiss."},
        {Target::Gens, "PERSONNAGE", "baron"},
        {Target::Tech, "METIERS_TECH", "Montage"},
    };
    // Codes from 900 up, one per case, so each search opens a new window and never reuses one from
    // another case.
    int code = 900;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.value.toStdString());
        const search::Statement s =
            search::statementFor(c.target, QString::fromLatin1(c.kind), c.value).value_or(search::Statement{});
        fb::Statement st(dataKadr->Database, dataKadr->TheTmpTransaction);
        st.setSql(s.sql());
        for (const auto& [name, value] : s.params)
            st.setParam(name, value);
        const fb::Dataset bare = st.open();
        st.close();
        // With no rows the comparison would prove nothing. Each case here finds at least two rows,
        // so the one-row shortcut never closes the window.
        ASSERT_GT(bare.rowCount(), 0);

        // `code++` keeps each window apart even when the target and kind repeat, as with the two
        // PAYS cases.
        TListeExtractForm* w = search(c.target, c.kind, code++, c.value);
        ASSERT_NE(w, nullptr) << prompter.texts().join('\n').toStdString();
        TMemoryTable& t = w->resultTable();
        ASSERT_EQ(t.rowCount(), bare.rowCount());
        ASSERT_EQ(t.fieldNames().size(), bare.columnCount());
        for (int col = 0; col < bare.columnCount(); ++col)
            EXPECT_EQ(t.fieldNames()[col], bare.columns()[std::size_t(col)].name);
        for (int r = 0; r < bare.rowCount(); ++r)
            for (int col = 0; col < bare.columnCount(); ++col) {
                const QVariant& expected = bare.value(r, col);
                const QVariant held = t.value(r, col);
                EXPECT_EQ(held.isNull(), expected.isNull()) << r << "," << col;
                // A value can compare equal after conversion, so the type is checked on its own.
                EXPECT_EQ(held.metaType(), expected.metaType()) << r << "," << col;
                EXPECT_EQ(held, expected) << r << "," << col << ": " << held.toString().toStdString();
            }
        w->subWindow()->close();
        settle();
    }
}

// An application-wide filter sees the paint of every widget; the form must get exactly one paint
// when opened, and one paint when opened over another window.
TEST_F(SearchWindowsTest, AWindowIsPaintedOnceWhenItOpens)
{
    PaintCounter counter;
    // The counter lives on the stack, so it is removed at the end of the test.
    qApp->installEventFilter(&counter);
    TListeExtractForm* films = search(search::Target::Films, "CATEGORIE", 10, "Drame");
    ASSERT_NE(films, nullptr);
    EXPECT_EQ(counter.paints[films], 1);
    // Laid out at its size before that paint.
    EXPECT_EQ(films->TheGroupBox->width(), films->subWindow()->width() - 22);
    // Over another one.
    TListeExtractForm* people = search(search::Target::Gens, "GENS", 90, "a");
    ASSERT_NE(people, nullptr);
    EXPECT_EQ(counter.paints[people], 1);
    qApp->removeEventFilter(&counter);
}

// Pure functions of the query builder, checked without a window.
TEST(SearchQueries, PatternsAndWeekValues)
{
    // Both a Sunday and the Monday of its week give the same quoted Monday-to-Sunday range.
    EXPECT_EQ(search::weekValue(QDate(2005, 3, 13)), "'2005-03-07' AND '2005-03-13'");
    EXPECT_EQ(search::weekValue(QDate(2005, 3, 7)), "'2005-03-07' AND '2005-03-13'");
    // weekDates reads such a range back into its two dates, and gives an empty result for any
    // other text.
    const auto dates = search::weekDates(search::weekValue(QDate(2005, 3, 9)));
    ASSERT_TRUE(dates);
    EXPECT_EQ(dates->first, QDate(2005, 3, 7));
    EXPECT_EQ(dates->second, QDate(2005, 3, 13));
    EXPECT_FALSE(search::weekDates(QStringLiteral("n'importe quoi")));
    // The backslash is doubled, while "%" and "_" pass through unchanged; the "r_n" case relies on
    // "_" reaching the query as a one-character wildcard.
    EXPECT_EQ(search::likePattern(QStringLiteral("100%_\\")), "100%_\\\\");

    struct Case {
        const char* key;
        const char* bound;
    };
    // Keys of one or two letters are bound exactly; a three-letter key is wrapped in "%" for a
    // contains match.
    const Case keys[] = {{"V", "V"}, {"VD", "VD"}, {"VDX", "%VDX%"}};
    for (const Case& c : keys) {
        const auto st = search::statementFor(search::Target::Films, "TITRE_SOUNDEX", QString::fromLatin1(c.key));
        ASSERT_TRUE(st);
        EXPECT_EQ(st->params.front().second.toString(), QString::fromLatin1(c.bound));
    }
    // GENS is not a technician kind, so no statement is built.
    EXPECT_FALSE(search::statementFor(search::Target::Tech, "GENS", "x"));
    // countStatement wraps the statement as a subquery named X with the given column names, drops
    // its ORDER BY and adds the filter as a final WHERE on X.
    const auto count = search::countStatement(*search::statementFor(search::Target::Gens, "ACTEUR", QString()),
                                              {"NUMGENS", "ALIAS", "COUNT"}, QStringLiteral("X.ALIAS > ''"));
    EXPECT_EQ(count.lines.at(count.lines.size() - 2), ") X (\"NUMGENS\", \"ALIAS\", \"COUNT\")");
    EXPECT_EQ(count.lines.first(), "SELECT COUNT(*) NbRec FROM (");
    EXPECT_FALSE(count.sql().contains("ORDER BY"));
    EXPECT_EQ(count.lines.last(), "WHERE X.ALIAS > ''");
}

} // namespace
