// The search menus' commands and their dialogs over a small collection: prompts and their rules, the week and
// phonetic values, the list dialog's find-or-create, the rating and data dialogs.
#include "app/core/DataKadr.h"
#include "app/core/FormatsLocaux.h"
#include "app/core/MainForm.h"
#include "app/lists/ListWindows.h"
#include "app/lists/ListeExtractForm.h"
#include "app/lists/SearchByForm.h"
#include "app/lists/SearchDataForm.h"
#include "app/lists/SearchNoteForm.h"
#include "tests/support/SeededProgramTest.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using platform::ScriptedPrompter;

namespace {

using testsupport::settle;

// Accented literals are decoded as UTF-8, so they compare equal to the labels and titles the
// program stores and shows.
QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

// Fixture for the search menus. Each test starts with the list windows registered on the main
// form, short dates read as day/month/year, and the rows of seed() in the database. The helpers
// find child forms by class name and numeric code and read back what the scripted prompter showed.
class SearchCommandsTest : public testsupport::SeededProgramTest {
protected:
    // Holds the shared short date format from before the test, so TearDown can put it back for the
    // other tests in the process.
    QString savedDateFormat;

    // The weekly search parses typed days with the short date format, so it is fixed to dd/MM/yyyy
    // here; "13/03/2005" then reads as 13 March.
    void started() override
    {
        registerListWindows(*mainForm);
        savedDateFormat = FormatsLocaux.shortDateFormat;
        FormatsLocaux.shortDateFormat = QStringLiteral("dd/MM/yyyy");
    }
    // Restores the saved format before the base class tears down the program.
    void TearDown() override
    {
        FormatsLocaux.shortDateFormat = savedDateFormat;
        SeededProgramTest::TearDown();
    }

    // Ratings are 2, null, 3 and 0, so the unrated search (value "0") finds the null one and the
    // zero one: Zazie and Le Plaisir. Production days 6, 7, 13 and 14 March 2005 sit around and
    // inside one Monday-to-Sunday week.
    void seed() override
    {
        int number = 0;
        // Numbers run 1 to 4 in loop order. The labels mix case and accents so the genre list's
        // sort can be checked.
        for (const char* genre : {"Drame", "Comédie", "action", "Western"})
            sql("insert into CATEGORIE (NUMCTGIE, LIBELLE) values (?, ?)", {++number, u8(genre)});
        struct Film {
            int n;
            const char* titre;
            const char* genre;
            const char* prod;
            QVariant note;
            const char* soundex;
        } films[] = {
            {1, "L'Été meurtrier", "Drame", "2005-03-07", 2, "LETMRTR"},
            {2, "Zazie dans le métro", "Comédie", "2005-03-13", QVariant(), "ZZDLMTR"},
            {3, "Avatar", "Drame", "2005-03-14", 3, "AVTR"},
            {4, "Le Plaisir", "Comédie", "2005-03-06", 0, "LPLSR"},
        };
        // Each film finds its genre by label through a subquery, and its ISO production day goes
        // in as a QDate so the weekly range compares dates.
        for (const Film& f : films)
            sql("insert into FILM (NUMFILM, TITRE, PROD, NUMCTGIE, COUPCOEUR, THE_SOUNDEX)"
                " values (?, ?, ?, (select NUMCTGIE from CATEGORIE where LIBELLE = ?), ?, ?)",
                {f.n, u8(f.titre), QDate::fromString(QString::fromLatin1(f.prod), Qt::ISODate), u8(f.genre), f.note,
                 QString::fromLatin1(f.soundex)});
        sql("insert into TAG (NUMTAG, LIBELLE) values (1, 'Noël')");
        sql("insert into TAG (NUMTAG, LIBELLE) values (2, 'Jamais servi')");
        sql("insert into TAG (NUMTAG, LIBELLE) values (3, 'Culte')");
        // Only tag 1 is used by films (films 1 and 3), so the film tag dialog lists only "Noël".
        // Tag 2 is used by nothing.
        sql("insert into TAG_FILM (NUMTAG, NUMFILM) values (1, 1)");
        sql("insert into TAG_FILM (NUMTAG, NUMFILM) values (1, 3)");
        sql("insert into DISTRIBUTEUR (NUMDISTRIBUTEUR, LIBELLE) values (1, 'Pathé')");
        sql("insert into DISTRIBUTEUR (NUMDISTRIBUTEUR, LIBELLE) values (2, 'UGC')");
        sql("insert into DISTRIBUTEUR (NUMDISTRIBUTEUR, LIBELLE) values (3, 'Gaumont')");
        // Only Pathé has a film, film 1, so searching that distributor lists "L'Été meurtrier"
        // alone.
        sql("insert into DISTRI_FILM (NUMDISTRIBUTEUR, NUMFILM, NUMORDRE) values (1, 1, 1)");
        struct Person {
            int n;
            const char* alias;
            QVariant data;
        } people[] = {{1, "Alain", "!"}, {2, "Bernard", "B"}, {3, "Claude", QVariant()}, {4, "Zoé", ""}};
        // The DATA values cover a flag "!", a letter "B", a null and an empty string. The data
        // dialog's "empty" choice matches both of the last two.
        for (const Person& p : people)
            sql("insert into GENS (NUMGENS, ALIAS, DATA) values (?, ?, ?)", {p.n, u8(p.alias), p.data});
        // Tag 3 is used only by a person, so it shows in the people tag dialog and not in the film
        // one.
        sql("insert into TAG_GENS (NUMTAG, NUMGENS) values (3, 2)");
        // METIERS_TECH stays empty.
    }

    // Looks the action up by object name on the main form and fails with that name when it is
    // absent. It then lets queued events run, so windows opened by the command exist on return.
    void trigger(const char* action)
    {
        auto* a = mainForm->findChild<QAction*>(QString::fromLatin1(action));
        ASSERT_NE(a, nullptr) << action;
        a->trigger();
        settle();
    }
    // Returns null when no child has that class and code, or when the child found is not a list
    // window.
    TListeExtractForm* window(const char* className, int tag)
    {
        return qobject_cast<TListeExtractForm*>(mainForm->findChildByClassAndTag(className, tag));
    }
    // Adds one for each child form whose class name and code both match, so a window created twice
    // shows up as 2.
    int count(const char* className, int tag)
    {
        int n = 0;
        for (TChildForm* child : mainForm->childForms())
            n += child->className() == QLatin1String(className) && child->tag() == tag;
        return n;
    }
    TSearchByForm* listDialog(int tag)
    {
        return qobject_cast<TSearchByForm*>(mainForm->findChildByClassAndTag("TSearchByForm", tag));
    }
    // Copies the combo's items in display order, which the dialogs' sort and keyword filter
    // decide.
    static QStringList entries(const QComboBox* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->itemText(i);
        return out;
    }
    // Reads column 1 of each result row and sorts it, so the checks do not depend on the order the
    // query returns rows.
    static QStringList titles(TListeExtractForm* w)
    {
        QStringList out;
        for (int r = 0; r < w->resultTable().rowCount(); ++r)
            out << w->resultTable().value(r, 1).toString();
        out.sort();
        return out;
    }
    static QString caption(TListeExtractForm* w) { return w->subWindow()->windowTitle(); }
    // Walks the shown dialogs from the newest back, so a later message box does not hide the input
    // prompt that came before it. Returns null when no input was shown.
    const ScriptedPrompter::Shown* lastInput() const
    {
        for (auto it = prompter.shown().rbegin(); it != prompter.shown().rend(); ++it)
            if (it->kind == ScriptedPrompter::Shown::Kind::Input)
                return &*it;
        return nullptr;
    }
    // Acts on the data dialog once its modal loop runs.
    void onDataDialog(std::function<void(TSearchDataForm&)> act)
    {
        // The zero-delay timer is queued before the command runs, so it fires inside the dialog's
        // modal loop. If the active modal widget is not the data dialog, any data dialog found is
        // rejected, so trigger() still returns.
        QTimer::singleShot(0, mainForm.get(), [this, act] {
            if (auto* dialog = qobject_cast<TSearchDataForm*>(QApplication::activeModalWidget()))
                act(*dialog);
            else if (auto* other = mainForm->findChild<TSearchDataForm*>())
                other->reject(); // never left waiting
        });
    }
};

// ---- prompts

TEST_F(SearchCommandsTest, PromptCommandsAskTheirTextAndSearchItInTheWindowOfTheirCode)
{
    struct Case {
        const char* action;
        const char* title;
        const char* label;
        const char* className;
        int tag;
        const char* typed;
        const char* captionStart;
    };
    // Each row gives the prompt's title and label, the window class and code the search must land
    // in, and the start of that window's caption; the caption may end with more text.
    const Case cases[] = {
        {"itreOriginal1", "Recherche Film par titre", "Titre :", "TListeExtractFilmForm", 70, "ZZ",
         "Liste des films dont un des titres contient : ZZ"},
        {"Anne1", "Recherche Film par année de Sortie en France", "Année :", "TListeExtractFilmForm", 80, "2005",
         "Liste des films dont l'année de Sortie en France est : 2005"},
        {"Pays1", "Recherche Film par Pays", "Pays :", "TListeExtractFilmForm", 90, "France",
         "Liste des films dont le pays contient : France"},
        {"Script1", "Recherche Film par Script", "Partie du Script :", "TListeExtractFilmForm", 120, "roman",
         "Liste des films dont le script contient : roman"},
        {"EnSavoirplus1", "Recherche Film par \"En savoir plus...\"", "Mot clé :", "TListeExtractFilmForm", 120, "noel",
         "Liste des films dont \"en savoir plus...\" contient : noel"},
        {"SearchName", "Recherche Artiste par Nom", "Nom :", "TListeExtractGensForm", 90, "a",
         "Liste des Artistes dont le Nom contient : a"},
        {"SearchGensByRecomp", "Recherche Artiste par Récompence Spéciale", "Mot(s) :", "TListeExtractGensForm", 140,
         "César", "Liste des Artistes dont le champ \"Récompense Spéciale\" contient : César"},
        {"SearchGensBybio", "Recherche Artiste par Biographies", "Mot(s) :", "TListeExtractGensForm", 150, "Paris",
         "Liste des Artistes dont la Biographie contient : Paris"},
        {"Personnages1", "Recherche Artiste par Personnage", "Nom :", "TListeExtractGensForm", 190, "baron",
         "Liste des Artistes dont le personnage contient :baron"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // Cleared each time, so lastInput() sees this command's prompt and not a previous row's.
        prompter.clear();
        prompter.answerText(u8(c.typed));
        trigger(c.action);
        const ScriptedPrompter::Shown* box = lastInput();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->title, u8(c.title));
        EXPECT_EQ(box->text, u8(c.label));
        // Every prompt opens with no text proposed.
        EXPECT_EQ(box->proposed, QString());
        TListeExtractForm* w = window(c.className, c.tag);
        ASSERT_NE(w, nullptr) << prompter.texts().join('\n').toStdString();
        // The searched value is the text exactly as typed.
        EXPECT_EQ(w->ValeurRecherche, u8(c.typed));
        EXPECT_TRUE(caption(w).startsWith(u8(c.captionStart))) << caption(w).toStdString();
    }
    // The script and "En savoir plus" searches share code 120: one window.
    EXPECT_EQ(count("TListeExtractFilmForm", 120), 1);
    // SearchName is the only command here that searches the people window under code 90, so a
    // count of 1 shows the film window of the same code is kept apart by its class.
    EXPECT_EQ(count("TListeExtractGensForm", 90), 1);
}

TEST_F(SearchCommandsTest, CommandsWithoutInputSearchAtOnce)
{
    struct Case {
        const char* action;
        int tag;
        const char* value;
        const char* caption;
    };
    // Listings by a date column store that column's label as the searched value, and the other
    // listings store an empty one.
    const Case cases[] = {
        {"SearchActeurs", 120, "", "Liste des Acteurs (ListeExtractGensForm)"},
        {"SearchProd", 40, "", "Liste des Producteurs (ListeExtractGensForm)"},
        {"SearchRea", 50, "", "Liste des Réalisateurs (ListeExtractGensForm)"},
        {"SearchCom", 70, "", "Liste des Compositeurs (ListeExtractGensForm)"},
        {"SearchSce", 60, "", "Liste des Scénaristes (ListeExtractGensForm)"},
        {"SearchDia", 80, "", "Liste des Dialoguistes (ListeExtractGensForm)"},
        {"ListeGensDateN", 170, "Date Naiss.", "Liste des Artistes triés par Date de naissance (ListeExtractGensForm)"},
        {"ListeGensDateM", 180, "Date Décès", "Liste des Artistes triés par Date de décès (ListeExtractGensForm)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        trigger(c.action);
        TListeExtractForm* w = window("TListeExtractGensForm", c.tag);
        ASSERT_NE(w, nullptr) << prompter.texts().join('\n').toStdString();
        EXPECT_EQ(w->ValeurRecherche, u8(c.value));
        EXPECT_EQ(caption(w), u8(c.caption));
    }
    // None of these commands shows a prompt or a message.
    EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
}

TEST_F(SearchCommandsTest, CancelledOrEmptyPromptDoesNothingAndNotBlankRefusesBlanks)
{
    struct Case {
        const char* action;
        std::optional<QString> answer;
        const char* className;
        int tag;
        bool searches;
    };
    // std::nullopt cancels the prompt and QString() answers with nothing. Blank text is refused by
    // every command except Pays1, whose row expects a window.
    const Case cases[] = {
        {"itreOriginal1", std::nullopt, "TListeExtractFilmForm", 70, false},
        {"itreOriginal1", QString(), "TListeExtractFilmForm", 70, false},
        {"Pays1", QStringLiteral("  "), "TListeExtractFilmForm", 90, true}, // not empty: blanks accepted
        {"SearchName", std::nullopt, "TListeExtractGensForm", 90, false},
        {"SearchName", QStringLiteral("   "), "TListeExtractGensForm", 90, false},
        {"Personnages1", QStringLiteral("\t "), "TListeExtractGensForm", 190, false},
        {"SearchGensBybio", QStringLiteral(" "), "TListeExtractGensForm", 150, false},
        {"ParSortieHebdomadaire1", QStringLiteral("  "), "TListeExtractFilmForm", 110, false},
        {"ParSortieHebdomadaire1", std::nullopt, "TListeExtractFilmForm", 110, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " [" + c.answer.value_or(QStringLiteral("cancelled")).toStdString() + "]");
        prompter.clear();
        prompter.answerText(c.answer);
        trigger(c.action);
        // A window under the command's code appears only when the search ran, because these codes
        // are not opened by anything before in the same test.
        EXPECT_EQ(window(c.className, c.tag) != nullptr, c.searches);
        // Nothing else was shown: no "Erreur Date" for a blank day.
        EXPECT_EQ(prompter.shown().size(), 1u) << prompter.texts().join('\n').toStdString();
    }
}

// ---- the values made from the typed text

TEST_F(SearchCommandsTest, WeeklySearchTakesTheWeekOfTheDayTyped)
{
    QString first;
    // 13 March 2005 is a Sunday and 7 March is the Monday before it, so both days give the same
    // range, 2005-03-07 to 2005-03-13.
    for (const char* day : {"13/03/2005", "07/03/2005"}) {
        SCOPED_TRACE(day);
        prompter.answerText(QString::fromLatin1(day));
        trigger("ParSortieHebdomadaire1");
        EXPECT_EQ(lastInput()->title, QStringLiteral("Recherche Film par Sortie Hebdomadaire"));
        EXPECT_EQ(lastInput()->text, QStringLiteral("Jour de sortie"));
        TListeExtractForm* w = window("TListeExtractFilmForm", 110);
        ASSERT_NE(w, nullptr) << prompter.texts().join('\n').toStdString();
        // The value shows the range as quoted ISO days joined by AND, while the statement gets the
        // two days as bound parameters, as checked below.
        EXPECT_EQ(w->ValeurRecherche, QStringLiteral("'2005-03-07' AND '2005-03-13'"));
        EXPECT_TRUE(caption(w).contains(u8("Sem N° : 10"))) << caption(w).toStdString();
        if (first.isEmpty())
            first = caption(w);
        // The second day gives the very same caption as the first, week number included.
        EXPECT_EQ(caption(w), first);
        const auto& params = w->searchStatement().params;
        ASSERT_EQ(params.size(), 2u);
        EXPECT_EQ(params[0].second.toDate(), QDate(2005, 3, 7));
        EXPECT_EQ(params[1].second.toDate(), QDate(2005, 3, 13));
        // Monday to Sunday, both included; the days around left out.
        EXPECT_EQ(titles(w), (QStringList{u8("L'Été meurtrier"), u8("Zazie dans le métro")}));
    }
    // The second search reuses the window of the first instead of opening another.
    EXPECT_EQ(count("TListeExtractFilmForm", 110), 1);
}

TEST_F(SearchCommandsTest, UnreadableWeeklyDayShowsErreurDateAndOpensNothing)
{
    // The first day has a day and month out of range, and the second is no date at all; both must
    // be refused.
    for (const char* day : {"32/13/2005", "demain"}) {
        SCOPED_TRACE(day);
        prompter.clear();
        prompter.answerText(QString::fromLatin1(day));
        trigger("ParSortieHebdomadaire1");
        EXPECT_EQ(prompter.texts().filter(QStringLiteral("Erreur Date")).size(), 1)
            << prompter.texts().join('\n').toStdString();
        EXPECT_EQ(window("TListeExtractFilmForm", 110), nullptr);
    }
    // No child window of any kind was left open by the failed tries.
    EXPECT_TRUE(mainForm->childForms().isEmpty());
}

TEST_F(SearchCommandsTest, PhoneticSearchSearchesTheStoredKeyOfTheTitle)
{
    // The typed title is turned into a key, and the search compares it with the key stored for
    // each film.
    prompter.answerText(u8("L'Été meurtrier"));
    trigger("TitreSouundex");
    EXPECT_EQ(lastInput()->title, QStringLiteral("Recherche Film Phonetique"));
    EXPECT_EQ(lastInput()->text, QStringLiteral("Titre :"));
    TListeExtractForm* w = window("TListeExtractFilmForm", 140);
    ASSERT_NE(w, nullptr) << prompter.texts().join('\n').toStdString();
    // The key searched equals the one seeded for film 1, so exactly that film comes back.
    EXPECT_EQ(w->ValeurRecherche, QStringLiteral("LETMRTR"));
    EXPECT_EQ(titles(w), QStringList{u8("L'Été meurtrier")});
}

// ---- the list dialog

TEST_F(SearchCommandsTest, GenreSearchedTwiceFromItsDialogReusesOneWindowNextToTheDialog)
{
    trigger("SearchByGenre");
    trigger("SearchByGenre");
    // The second trigger finds the open dialog under code 10 instead of opening a second one.
    EXPECT_EQ(count("TSearchByForm", 10), 1);
    TSearchByForm* dialog = listDialog(10);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->subWindow()->windowTitle(), QStringLiteral("Recherche de Film par Genre (SearchByForm)"));
    EXPECT_EQ(dialog->TheLbl->text(), QStringLiteral("Genre : "));
    EXPECT_EQ(dialog->NomTable, QStringLiteral("CATEGORIE"));
    EXPECT_TRUE(dialog->ButtonSearch->isHidden());
    // Sorted by the list, case and accents aside; the first entry selected.
    EXPECT_EQ(entries(dialog->cb_SearchBy), (QStringList{"action", u8("Comédie"), "Drame", "Western"}));
    EXPECT_EQ(dialog->cb_SearchBy->currentIndex(), 0);

    // Picking an entry and clicking the button opens the film list under the dialog's own code,
    // 10.
    dialog->cb_SearchBy->setCurrentText(QStringLiteral("Drame"));
    dialog->TheBtn->click();
    settle();
    TListeExtractForm* w = window("TListeExtractFilmForm", 10);
    ASSERT_NE(w, nullptr) << prompter.texts().join('\n').toStdString();
    EXPECT_EQ(titles(w), (QStringList{"Avatar", u8("L'Été meurtrier")}));

    // The dialog is moved before the second search, so the check on the window position below
    // shows the window is placed from the dialog's new position.
    dialog->subWindow()->move(200, 120);
    dialog->cb_SearchBy->setCurrentText(u8("Comédie"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Return in the combo searches like the button, and reuses the window opened by the click.
    QCoreApplication::sendEvent(dialog->cb_SearchBy, &enter);
    settle();
    EXPECT_EQ(count("TListeExtractFilmForm", 10), 1);
    EXPECT_EQ(window("TListeExtractFilmForm", 10), w);
    EXPECT_EQ(caption(w), u8("Liste des films dont le genre est : Comédie (ListeExtractFilmForm)"));
    EXPECT_EQ(titles(w), (QStringList{"Le Plaisir", u8("Zazie dans le métro")}));
    // With the dialog at (200, 120), the list window ends up at (203, 125).
    EXPECT_EQ(w->subWindow()->pos(), QPoint(203, 125));
    // The dialog stays open.
    EXPECT_EQ(listDialog(10), dialog);
}

TEST_F(SearchCommandsTest, DistributorFromItsDialogHasAWindowOfItsOwnAndAKeywordFilter)
{
    // The distributor dialog is opened under code 30 and, unlike the genre one, shows the keyword
    // button.
    trigger("SearchByDistri");
    TSearchByForm* dialog = listDialog(30);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->subWindow()->windowTitle(), QStringLiteral("Recherche de Film par Distributeurs (SearchByForm)"));
    EXPECT_EQ(dialog->TheLbl->text(), QStringLiteral("Distributeurs : "));
    EXPECT_FALSE(dialog->ButtonSearch->isHidden());
    EXPECT_EQ(dialog->ButtonSearch->toolTip(), u8("Filtre les Distributeurs par mot clé"));
    EXPECT_EQ(entries(dialog->cb_SearchBy), (QStringList{"Gaumont", u8("Pathé"), "UGC"}));

    // The keyword is folded like the labels and bound, never part of the statement.
    const struct {
        std::optional<QString> keyword;
        QStringList listed;
    } filters[] = {{QStringLiteral("PATHE"), {u8("Pathé")}},
                   {QStringLiteral("u"), {"Gaumont", "UGC"}},
                   {QStringLiteral("x' or '1'='1"), {}},
                   {std::nullopt, {"Gaumont", u8("Pathé"), "UGC"}}};
    // Each click asks for a keyword and narrows the list from the full table. "PATHE" finds
    // "Pathé" once case and accents are folded. "u" finds Gaumont and UGC but not Pathé. The
    // quoted text is matched as plain text and lists nothing. Cancelling brings back all three.
    for (const auto& f : filters) {
        prompter.clear();
        prompter.answerText(f.keyword);
        dialog->ButtonSearch->click();
        settle();
        // Exactly one prompt per click: the keyword box, with no message after it.
        ASSERT_EQ(prompter.shown().size(), 1u) << prompter.texts().join('\n').toStdString();
        EXPECT_EQ(prompter.shown()[0].title, QStringLiteral("Filtre Distributeur"));
        EXPECT_EQ(prompter.shown()[0].text, QStringLiteral("Mot Cle: "));
        EXPECT_EQ(entries(dialog->cb_SearchBy), f.listed) << f.keyword.value_or("cancelled").toStdString();
    }

    // Filled again by the cancelled filter, so "Pathé" can be picked.
    dialog->cb_SearchBy->setCurrentText(u8("Pathé"));
    dialog->TheBtn->click();
    settle();
    TListeExtractForm* fromDialog = window("TListeExtractFilmForm", 30);
    ASSERT_NE(fromDialog, nullptr);
    EXPECT_EQ(titles(fromDialog), QStringList{u8("L'Été meurtrier")});
    // The film window's distributor search (code 50) does not take that window.
    TListeExtractForm* fromFilm =
        FindOrCreateSearch(search::Target::Films, QStringLiteral("DISTRIBUTEUR"), 50, u8("Pathé"));
    settle();
    ASSERT_NE(fromFilm, nullptr);
    // Different codes give different windows, even for the same class, table and value.
    EXPECT_NE(fromFilm, fromDialog);
    EXPECT_EQ(count("TListeExtractFilmForm", 30), 1);
    EXPECT_EQ(count("TListeExtractFilmForm", 50), 1);
}

TEST_F(SearchCommandsTest, TagDialogsListTheTagsUsedByThatKindOfRecord)
{
    // Each row names the command, the code its dialog and result window share, the tags it must
    // list, and one record the first tag must find.
    const struct {
        const char* action;
        int tag;
        const char* caption;
        const char* target;
        QStringList listed;
        const char* searched;
    } cases[] = {
        {"SearchByTag",
         20,
         "Recherche de Film par Tag (SearchByForm)",
         "TListeExtractFilmForm",
         {u8("Noël")},
         "Avatar"},
        {"SearchGensByTag",
         110,
         "Recherche d'Artistes par Tag (SearchByForm)",
         "TListeExtractGensForm",
         {"Culte"},
         "Bernard"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        trigger(c.action);
        TSearchByForm* dialog = listDialog(c.tag);
        ASSERT_NE(dialog, nullptr) << prompter.texts().join('\n').toStdString();
        EXPECT_EQ(dialog->subWindow()->windowTitle(), u8(c.caption));
        EXPECT_EQ(dialog->TheLbl->text(), QStringLiteral("Tag : "));
        EXPECT_EQ(entries(dialog->cb_SearchBy), c.listed);
        // The first entry is selected when the dialog opens, so clicking at once searches the only
        // tag listed.
        dialog->TheBtn->click();
        settle();
        TListeExtractForm* w = window(c.target, c.tag);
        ASSERT_NE(w, nullptr) << prompter.texts().join('\n').toStdString();
        EXPECT_TRUE(titles(w).contains(u8(c.searched)));
    }
    // No prompt or message came from either dialog.
    EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
}

TEST_F(SearchCommandsTest, EmptyReferenceTableGivesAnEmptyListAndNoSearch)
{
    // No job is seeded, so the dialog opens with an empty list.
    trigger("SearchTechByJob");
    TSearchByForm* dialog = listDialog(130);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->subWindow()->windowTitle(), u8("Recherche d'Artistes par Métiers Techniques (SearchByForm)"));
    EXPECT_EQ(dialog->TheLbl->text(), QStringLiteral("Job : "));
    EXPECT_EQ(dialog->cb_SearchBy->count(), 0);
    // An empty combo has no current item, hence index -1.
    EXPECT_EQ(dialog->cb_SearchBy->currentIndex(), -1);
    // Neither the button nor Enter may search with nothing selected, and neither shows a message.
    dialog->TheBtn->click();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog->cb_SearchBy, &enter);
    settle();
    EXPECT_EQ(window("TListeExtractTechForm", 130), nullptr);
    EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
}

// ---- the rating dialog

TEST_F(SearchCommandsTest, RatingDialogSearchesZeroWithoutStarAndClearingAStarLeavesTheOnesBelow)
{
    // The rating dialog is a single object found by type, not an MDI child found by code.
    trigger("PArNotation1");
    auto* dialog = mainForm->findChild<TSearchNoteForm*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->tag(), 600);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Liste des films par note (SearchNoteForm)"));

    // No star clicked: the films without rating, in a new window; the dialog hides.
    dialog->TheBtn->click();
    settle();
    // The first search opens a new window under the dialog's code, 600.
    TListeExtractForm* w = window("TListeExtractFilmForm", 600);
    ASSERT_NE(w, nullptr) << prompter.texts().join('\n').toStdString();
    EXPECT_EQ(w->ValeurRecherche, QStringLiteral("0"));
    EXPECT_EQ(caption(w), QStringLiteral("Liste des films non notés  (ListeExtractFilmForm)"));
    // Unrated takes in rating 0 and null alike, as seeded for these two films.
    EXPECT_EQ(titles(w), (QStringList{"Le Plaisir", u8("Zazie dans le métro")}));
    EXPECT_FALSE(dialog->isVisible());

    // Shown again, the same dialog.
    trigger("PArNotation1");
    // Triggering again shows the hidden dialog instead of creating another.
    EXPECT_EQ(mainForm->findChildren<TSearchNoteForm*>().size(), 1);
    EXPECT_TRUE(dialog->isVisible());

    // Renders the stars as '*' for checked and '.' for unchecked, first star first.
    auto stars = [&] {
        QString s;
        for (QCheckBox* star : dialog->JvgCheckBox)
            s += star->isChecked() ? QLatin1Char('*') : QLatin1Char('.');
        return s;
    };
    const struct {
        int star;
        const char* shown;
        int rating;
    } clicks[] = {{3, "***..", 3}, {5, "*****", 5}, {4, "***..", 3}, {3, "**...", 2}, {1, ".....", 0}, {2, "**...", 2}};
    // Clicking an unchecked star checks it and all below it. Clicking a checked star clears it and
    // all above it. Traced: 3 gives "***..", 5 fills all, 4 clears 4 and 5 back to 3, 3 clears
    // down to 2, 1 clears every star to rating 0, and 2 gives rating 2.
    for (const auto& c : clicks) {
        dialog->JvgCheckBox[std::size_t(c.star - 1)]->click();
        EXPECT_EQ(stars(), QString::fromLatin1(c.shown)) << "star " << c.star;
        EXPECT_EQ(dialog->rating(), c.rating) << "star " << c.star;
    }

    // The window found is searched again; the dialog stays.
    dialog->TheBtn->click();
    settle();
    // The second search reuses the window from the first and runs it with rating 2, which only
    // film 1 has.
    EXPECT_EQ(window("TListeExtractFilmForm", 600), w);
    EXPECT_EQ(count("TListeExtractFilmForm", 600), 1);
    EXPECT_EQ(w->ValeurRecherche, QStringLiteral("2"));
    EXPECT_EQ(titles(w), QStringList{u8("L'Été meurtrier")});
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(SearchCommandsTest, RatingDialogActivatedTurnsOffTheRecordCommands)
{
    trigger("PArNotation1");
    auto* dialog = mainForm->findChild<TSearchNoteForm*>();
    ASSERT_NE(dialog, nullptr);
    // Everything is turned on first, so the checks below show the dialog's activation turned each
    // one off.
    for (QAction* a : {mainForm->Enregistrer1, mainForm->Police1, mainForm->ransfertExcel1, mainForm->Imprimer2})
        a->setEnabled(true);
    mainForm->BtnSave->setEnabled(true);
    mainForm->BtnUndo->setEnabled(true);
    mainForm->TheK7->setVisible(true);
    mainForm->ActCompletion->setVisible(true);
    // The activation event is sent straight to the dialog, so the result does not depend on the
    // window manager giving it focus.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(dialog, &activate);
    for (QAction* a : {mainForm->Enregistrer1, mainForm->Police1, mainForm->ransfertExcel1, mainForm->Imprimer2})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_FALSE(mainForm->BtnSave->isEnabled());
    EXPECT_FALSE(mainForm->BtnUndo->isEnabled());
    EXPECT_TRUE(mainForm->TheK7->isHidden());
    EXPECT_FALSE(mainForm->ActCompletion->isVisible());
}

// ---- the data dialog

TEST_F(SearchCommandsTest, DataDialogSearchesTheFlagChosenAndNothingWhenCancelled)
{
    // Each row picks a radio button, or keeps the default, then either searches or closes. The
    // last row closes the dialog and expects no window at all.
    const struct {
        const char* choice; // nullptr: the one chosen at start
        bool search;
        const char* value;
        QStringList people;
    } cases[] = {
        {nullptr, true, "!", {"Alain"}},
        {"DataB", true, "B", {"Bernard"}},
        {"DataVide", true, "", {"Claude", u8("Zoé")}},
        {"DataX", false, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice ? c.choice : "start");
        // The window from the previous row is closed first, so the checks below see only this
        // row's search.
        if (TListeExtractForm* old = window("TListeExtractGensForm", 160)) {
            old->subWindow()->close();
            settle();
        }
        bool driven = false;
        // The dialog must open with the first choice checked, reported as 1.
        onDataDialog([&](TSearchDataForm& dialog) {
            driven = true;
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Liste des artistes par Data (SearchDataForm)"));
            EXPECT_TRUE(dialog.DataExcl->isChecked());
            EXPECT_EQ(dialog.choice(), 1);
            if (c.choice)
                dialog.findChild<QRadioButton*>(QString::fromLatin1(c.choice))->click();
            if (c.search)
                dialog.TheBtn->click();
            else
                dialog.close();
        });
        trigger("SearchGensByData");
        // The timer ran while the modal dialog was up, so the dialog was driven in every row.
        EXPECT_TRUE(driven);
        TListeExtractForm* w = window("TListeExtractGensForm", 160);
        // A closed dialog opens no window; a search opens one under code 160.
        ASSERT_EQ(w != nullptr, c.search);
        if (!w)
            continue;
        EXPECT_EQ(w->ValeurRecherche, u8(c.value));
        EXPECT_EQ(titles(w), c.people);
    }
    // Every data dialog is gone once its loop ends, whether it searched or was closed.
    EXPECT_EQ(mainForm->findChildren<TSearchDataForm*>().size(), 0);
}

} // namespace
