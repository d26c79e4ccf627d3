// The reference-table window over a seeded database: the six tables and the other titles, renames and additions,
// searches, type-ahead, drags and the openers.
#include "app/lists/TabRefForm.h"
#include "app/core/DataKadr.h"
#include "app/core/DragFormats.h"
#include "app/core/MainForm.h"
#include "app/lists/ListeExtractForm.h"
#include "common/fb/Attachment.h"
#include "common/fb/Error.h"
#include "common/phonetic/Phonetic.h"
#include "tests/support/SeededProgramTest.h"

#include <QAction>
#include <QDrag>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using testsupport::settle;

// Builds a mouse event at a point local to the widget, with its screen position mapped from it,
// and delivers it at once through sendEvent, so its effect is visible as soon as the call returns.
// Moves pass Qt::LeftButton as held to act as a drag with the button down.
void mouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, QPoint at, Qt::MouseButtons held = Qt::NoButton)
{
    // A real press reports its own button among the held ones, so the press adds it; release, move
    // and double-click events keep the held buttons the caller gives.
    if (type == QEvent::MouseButtonPress)
        held |= button;
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// Sends press then release; with twice, adds a double-click and a second release, the order in
// which Qt delivers a real double click.
void click(QWidget* viewport, QPoint at, bool twice = false)
{
    mouse(viewport, QEvent::MouseButtonPress, Qt::LeftButton, at);
    mouse(viewport, QEvent::MouseButtonRelease, Qt::LeftButton, at);
    if (twice) {
        // The double-click is not a MouseButtonPress to the helper, so the left button is passed
        // as held here.
        mouse(viewport, QEvent::MouseButtonDblClick, Qt::LeftButton, at, Qt::LeftButton);
        mouse(viewport, QEvent::MouseButtonRelease, Qt::LeftButton, at);
    }
}

// Sends only a key press, with no release; the text argument carries the typed character that
// type-ahead reads.
void key(QWidget* w, int code, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &press);
}

// Reads column 1 of every row in display order; column 0 holds the hidden key, as the first test
// checks.
QStringList labels(TTabRefForm* w)
{
    QStringList out;
    for (int r = 0; r < w->rowCount(); ++r)
        out << w->TabRef->model()->index(r, 1).data().toString();
    return out;
}

// The caption is the MDI subwindow's title, which carries the row count in parentheses.
QString caption(TChildForm* w)
{
    return w->subWindow()->windowTitle();
}

// Runs each test against a database filled by seed(), with the main window and its scripted
// prompter from SeededProgramTest.
class TabRefFormTest : public testsupport::SeededProgramTest {
protected:
    // Registers the reference windows, then replaces the film, people and technician openers with
    // stubs that only record the window name and number in opened. Tests then check that a search
    // or a double click opened no record window.
    void started() override
    {
        registerTabRefWindows(*mainForm);
        for (const char* window : {"TFilmForm", "TGensForm", "TTechForm"}) {
            const QString name = QString::fromLatin1(window);
            mainForm->recordOpeners[name] = [this, name](int n, QWidget*) { opened << name + QString::number(n); };
        }
    }

    void seed() override
    {
        // Keys from the generator: Écran sorts with the e, after Drame.
        for (const char* genre : {"Action", "Animation", "Aventure", "Biographie", "Biopic", "Catastrophe", "Comédie",
                                  "Court métrage", "Dessin animé", "Documentaire", "Drame", "Écran"})
            sql("insert into CATEGORIE (LIBELLE) values (?)", {QString::fromUtf8(genre)});
        // Films 1 and 2 are in Drame and films 3 and 4 in Action, so a Drame search finds exactly
        // Film 1 and Film 2.
        for (int n = 1; n <= 4; ++n)
            sql("insert into FILM (NUMFILM, TITRE, NUMCTGIE) values (?, ?, "
                "(select NUMCTGIE from CATEGORIE where LIBELLE = ?))",
                {n, QStringLiteral("Film %1").arg(n), n <= 2 ? QStringLiteral("Drame") : QStringLiteral("Action")});
        // The 'OLD' key is stale on purpose: it stays only if no UPDATE touched the row. Film 3
        // shares a title with film 1, which shows whether a rename stays within its film.
        sql("insert into AUTRE_TITRE (NUMFILM, TITRE, THE_SOUNDEX) values (1, 'Une vie merveilleuse', 'OLD')");
        sql("insert into AUTRE_TITRE (NUMFILM, TITRE, THE_SOUNDEX) values (1, 'Vie de Bailey', 'VDBL')");
        sql("insert into AUTRE_TITRE (NUMFILM, TITRE, THE_SOUNDEX) values (3, 'Vie de Bailey', 'VDBL')");
        sql("insert into GENS (NUMGENS, ALIAS) values (1, 'Alain')");
        sql("insert into GENS (NUMGENS, ALIAS) values (2, 'Bernard')");
        sql("insert into TECHNICIEN (NUMTECH, ALIAS) values (1, 'Henri')");
        sql("insert into TECHNICIEN (NUMTECH, ALIAS) values (2, 'Pierre')");
        // Tag 4 starts with a blank, so it sorts before every letter. Tag 5 is linked to nothing
        // and is listed in none of the tag windows.
        sql("insert into TAG (NUMTAG, LIBELLE) values (1, 'Noël')");
        sql("insert into TAG (NUMTAG, LIBELLE) values (2, 'Acteur fétiche')");
        sql("insert into TAG (NUMTAG, LIBELLE) values (3, 'Expert')");
        sql("insert into TAG (NUMTAG, LIBELLE) values (4, ' Noir')");
        sql("insert into TAG (NUMTAG, LIBELLE) values (5, 'Inutilisé')");
        // Tag 1 is on two films but must be listed once; tag 4 is on films, people and
        // technicians, so renaming it shows in all three tag windows.
        for (auto [tag, film] : {std::pair{1, 1}, {1, 2}, {4, 3}, {4, 4}})
            sql("insert into TAG_FILM (NUMTAG, NUMFILM) values (?, ?)", {tag, film});
        for (auto [tag, gens] : {std::pair{2, 1}, {4, 1}, {4, 2}})
            sql("insert into TAG_GENS (NUMTAG, NUMGENS) values (?, ?)", {tag, gens});
        for (auto [tag, tech] : {std::pair{3, 1}, {4, 1}, {4, 2}})
            sql("insert into TAG_TECH (NUMTAG, NUMTECH) values (?, ?)", {tag, tech});
        // Only RKO has films, yet both distributors are listed, unlike the tags, which are listed
        // only when linked.
        sql("insert into DISTRIBUTEUR (NUMDISTRIBUTEUR, LIBELLE) values (1, 'RKO')");
        sql("insert into DISTRIBUTEUR (NUMDISTRIBUTEUR, LIBELLE) values (2, 'Gaumont')");
        sql("insert into DISTRI_FILM (NUMDISTRIBUTEUR, NUMFILM, NUMORDRE) values (1, 1, 1)");
        sql("insert into DISTRI_FILM (NUMDISTRIBUTEUR, NUMFILM, NUMORDRE) values (1, 2, 1)");
        sql("insert into METIERS_TECH (NUMMETIER, LIBELLE) values (1, 'Montage')");
        sql("insert into METIERS_TECH (NUMMETIER, LIBELLE) values (2, 'Photographie')");
        // A métier with a null label: the métiers window still counts 2.
        sql("insert into METIERS_TECH (NUMMETIER, LIBELLE) values (3, null)");
        // Both technicians work in Montage, so its search finds Henri and Pierre.
        sql("insert into TECH_METIER_FILM (NUMTECH, NUMMETIER, NUMFILM, NUMORDRE) values (1, 1, 1, 1)");
        sql("insert into TECH_METIER_FILM (NUMTECH, NUMMETIER, NUMFILM, NUMORDRE) values (2, 1, 2, 1)");
    }

    // Triggers the command, lets queued events run, then looks the window up by class and tag
    // code; a missing window gives nullptr through qobject_cast.
    TTabRefForm* open(QAction* command, int code)
    {
        command->trigger();
        settle();
        return qobject_cast<TTabRefForm*>(mainForm->findChildByClassAndTag("TTabRefForm", code));
    }
    TTabRefForm* genres() { return open(mainForm->TabGenre, 10); }
    // Opens the other-titles window for a film through the main window, with the opener it belongs
    // to; that window's tag code is 70.
    TTabRefForm* otherTitles(int film, QWidget* opener)
    {
        mainForm->openOtherTitlesWindow(film, opener);
        settle();
        return qobject_cast<TTabRefForm*>(mainForm->findChildByClassAndTag("TTabRefForm", 70));
    }
    // An ASSERT in this helper returns only from the helper, and the caller goes on. Setting the
    // current index on column 1 is what the form reads as the selected entry.
    static void select(TTabRefForm* w, const QString& label)
    {
        const int row = labels(w).indexOf(label);
        ASSERT_GE(row, 0) << label.toStdString();
        w->TabRef->setCurrentIndex(w->TabRef->model()->index(row, 1));
    }
    // Counts open reference windows; the comparison adds 1 for each child whose class name
    // matches.
    int tabRefWindows() const
    {
        int n = 0;
        for (TChildForm* child : mainForm->childForms())
            n += child->className() == QLatin1String("TTabRefForm");
        return n;
    }

    // Filled only by the stub openers set in started(), one "name + number" entry per opening.
    QStringList opened;
};

TEST_F(TabRefFormTest, EachCommandListsItsTableOnceWithCaptionColumnsAndAdd)
{
    // One reference command: its tag code, expected caption with count, labels in sorted order,
    // table name, and whether the add button is shown.
    struct Case {
        QAction* command;
        int code;
        const char* caption;
        QStringList rows;
        const char* table;
        bool canAdd;
    };
    const Case cases[] = {
        {mainForm->TabGenre,
         10,
         "Liste des Genres Film (12) (TabRefForm)",
         {"Action", "Animation", "Aventure", "Biographie", "Biopic", "Catastrophe", "Comédie", "Court métrage",
          "Dessin animé", "Documentaire", "Drame", "Écran"},
         "CATEGORIE",
         true},
        // A tag two films carry is listed once; tags of people or technicians only, or of nobody, are not.
        {mainForm->TabTagFilm, 20, "Liste Tag Film (2) (TabRefForm)", {" Noir", "Noël"}, "TAG_FILM", false},
        {mainForm->TabTagGens,
         30,
         "Liste des Tag Artistes (2) (TabRefForm)",
         {" Noir", "Acteur fétiche"},
         "TAG_GENS",
         false},
        {mainForm->TabTagTech,
         40,
         "Liste des Tag Techniciens (2) (TabRefForm)",
         {" Noir", "Expert"},
         "TAG_TECH",
         false},
        {mainForm->TabDistri,
         50,
         "Liste des Distributeurs (2) (TabRefForm)",
         {"Gaumont", "RKO"},
         "DISTRIBUTEUR",
         false},
        {mainForm->TabMetiers,
         60,
         "Liste des Métiers Techniques (2) (TabRefForm)",
         {"Montage", "Photographie"},
         "METIERS_TECH",
         false},
    };
    // Each window is checked while the others stay open, so the final count also shows that no
    // command reused another command's window.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        TTabRefForm* w = open(c.command, c.code);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->objectName(), "TabRefForm");
        EXPECT_EQ(w->NomTable, c.table);
        EXPECT_EQ(caption(w), QString::fromUtf8(c.caption));
        EXPECT_EQ(labels(w), c.rows);
        // Column 0 holds the key and stays hidden; column 1, 360 pixels wide, shows the label, and
        // its header names the table.
        EXPECT_TRUE(w->TabRef->isColumnHidden(0));
        EXPECT_EQ(w->TabRef->columnWidth(1), 360);
        EXPECT_EQ(w->TabRef->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Table : ") + c.table);
        EXPECT_EQ(w->TabRef->property("Tag").toInt(), c.code);
        // Only the genres window offers an addition; the tag, distributor and métier windows hide
        // the button.
        EXPECT_EQ(w->Ajouter1->isVisible(), c.canAdd);
        EXPECT_EQ(w->currentLabel(), c.rows.first());
        // The command again brings the same window forward.
        EXPECT_EQ(open(c.command, c.code), w);
    }
    // One window per command after each command was triggered twice: the second trigger reused the
    // first window.
    EXPECT_EQ(tabRefWindows(), 6);
    // No prompt of any kind was shown while the six windows were opened.
    EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
}

TEST_F(TabRefFormTest, ActivationSetsTheMainWindowsCommands)
{
    TTabRefForm* w = genres();
    ASSERT_NE(w, nullptr);
    // Opening a second window first makes the later activation of the genres window a real change
    // of the active subwindow.
    ASSERT_NE(open(mainForm->TabDistri, 50), nullptr);
    // Puts every command in the opposite of its expected state, so each expectation below shows
    // what activation itself set.
    for (QAction* a : {mainForm->Police1, mainForm->Imprimer2, mainForm->Enregistrer1})
        a->setEnabled(true);
    mainForm->ransfertExcel1->setEnabled(false);
    mainForm->BtnSave->setEnabled(true);
    mainForm->BtnUndo->setEnabled(true);
    mainForm->TheK7->show();
    mainForm->ActCompletion->setVisible(true);
    mainForm->MdiArea->setActiveSubWindow(w->subWindow());
    settle();
    EXPECT_FALSE(mainForm->Police1->isEnabled());
    EXPECT_FALSE(mainForm->Imprimer2->isEnabled());
    EXPECT_TRUE(mainForm->ransfertExcel1->isEnabled());
    EXPECT_FALSE(mainForm->TheK7->isVisible());
    EXPECT_FALSE(mainForm->ActCompletion->isVisible());
    EXPECT_FALSE(mainForm->BtnSave->isEnabled());
    EXPECT_FALSE(mainForm->BtnUndo->isEnabled());
    EXPECT_FALSE(mainForm->Enregistrer1->isEnabled());
}

TEST_F(TabRefFormTest, RenamingATagInTheFilmTagWindowRenamesItEverywhere)
{
    TTabRefForm* films = open(mainForm->TabTagFilm, 20);
    ASSERT_NE(films, nullptr);
    select(films, " Noir");
    // The answer is queued before the trigger because the rename's input box takes its text from
    // the scripted prompter.
    prompter.answerText(QStringLiteral("Film noir"));
    films->Modifier1->trigger();
    ASSERT_EQ(prompter.shown().size(), 1u) << prompter.texts().join('\n').toStdString();
    EXPECT_EQ(prompter.shown()[0].title, "Modification de TAG_FILM");
    EXPECT_EQ(prompter.shown()[0].text, "Enter le nouveau libelle");
    EXPECT_EQ(prompter.shown()[0].proposed, " Noir");
    // The label is renamed in place, so Film noir now sorts after nothing with a blank and comes
    // first.
    EXPECT_EQ(labels(films), QStringList({"Film noir", "Noël"}));
    // The rename writes the shared TAG row (number 4), so the people and technician tag windows
    // list the new label too.
    EXPECT_EQ(labels(open(mainForm->TabTagGens, 30)), QStringList({"Acteur fétiche", "Film noir"}));
    EXPECT_EQ(labels(open(mainForm->TabTagTech, 40)), QStringList({"Expert", "Film noir"}));
    EXPECT_EQ(sql("select LIBELLE from TAG where NUMTAG = 4").toString(), "Film noir");
}

TEST_F(TabRefFormTest, RenameWritesNothingForTheSameLabelACancelOrABlank)
{
    TTabRefForm* w = genres();
    ASSERT_NE(w, nullptr);
    // A snapshot of the whole table, compared after the lock is released to show that no row
    // changed.
    const QStringList before = rows("select NUMCTGIE, LIBELLE from CATEGORIE order by NUMCTGIE");
    // Another connection holds the row: an UPDATE of it would fail at once (no wait) and say so.
    fb::Attachment other({defaultDatabase(), QStringLiteral("SYSDBA"), QString(), QString()});
    other.connect();
    fb::Transaction held(other);
    fb::Statement lock(other, held);
    lock.setSql(QStringLiteral("update CATEGORIE set LIBELLE = LIBELLE where LIBELLE = 'Drame'"));
    lock.execute();

    // Four answers that must not write: the same label, a cancel, an empty string and blanks. An
    // UPDATE would fail on the locked row and show an error box, so a single prompt per answer
    // proves none was tried.
    for (const std::optional<QString>& answer :
         {std::optional<QString>(QStringLiteral("Drame")), std::optional<QString>(), std::optional<QString>(""),
          std::optional<QString>("   ")}) {
        SCOPED_TRACE(answer.value_or(QStringLiteral("<cancel>")).toStdString());
        prompter.clear();
        select(w, QStringLiteral("Drame"));
        prompter.answerText(answer);
        w->Modifier1->trigger();
        settle();
        ASSERT_EQ(prompter.shown().size(), 1u) << prompter.texts().join('\n').toStdString();
        EXPECT_EQ(prompter.shown()[0].proposed, "Drame");
    }
    // A real change does run, and fails on the held row: rolled back, said, reloaded.
    prompter.clear();
    select(w, QStringLiteral("Drame"));
    prompter.answerText(QStringLiteral("Drames"));
    w->Modifier1->trigger();
    // Two prompts: the input box, then the failure box.
    ASSERT_EQ(prompter.shown().size(), 2u);
    EXPECT_EQ(prompter.shown()[1].text, "Erreur de modification de CATEGORIE");
    EXPECT_EQ(w->currentLabel(), "Action"); // reloaded: on the first row again

    // Releasing the lock; the failed UPDATE was rolled back, so the table matches the snapshot and
    // the count is unchanged.
    held.rollback();
    EXPECT_EQ(rows("select NUMCTGIE, LIBELLE from CATEGORIE order by NUMCTGIE"), before);
    EXPECT_EQ(caption(w), "Liste des Genres Film (12) (TabRefForm)");
}

TEST_F(TabRefFormTest, AddingAGenreCountsItOnceAndRefusesBlanksAndDuplicates)
{
    TTabRefForm* w = genres();
    ASSERT_NE(w, nullptr);
    struct Case {
        std::optional<QString> answer;
        const char* caption;
        const char* message; // nullptr: none
    };
    // Blanks, an empty answer and a cancel add nothing and say nothing; the existing Drame is
    // refused with a message; only Western is inserted, and the count goes from 12 to 13.
    const Case cases[] = {
        {QStringLiteral("   "), "Liste des Genres Film (12) (TabRefForm)", nullptr},
        {QStringLiteral(""), "Liste des Genres Film (12) (TabRefForm)", nullptr},
        {std::nullopt, "Liste des Genres Film (12) (TabRefForm)", nullptr},
        {QStringLiteral("Drame"), "Liste des Genres Film (12) (TabRefForm)", "Erreur Ajout Categorie: Drame"},
        {QStringLiteral("Western"), "Liste des Genres Film (13) (TabRefForm)", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.value_or(QStringLiteral("<cancel>")).toStdString());
        prompter.clear();
        prompter.answerText(c.answer);
        w->Ajouter1->trigger();
        ASSERT_GE(prompter.shown().size(), 1u);
        // The addition reuses the rename's box and title, with an empty proposed text.
        EXPECT_EQ(prompter.shown()[0].title, "Modification de CATEGORIE");
        EXPECT_EQ(prompter.shown()[0].text, "Enter le nouveau libelle");
        EXPECT_EQ(prompter.shown()[0].proposed, "");
        ASSERT_EQ(prompter.shown().size(), c.message ? 2u : 1u) << prompter.texts().join('\n').toStdString();
        if (c.message) {
            EXPECT_EQ(prompter.shown()[1].text, c.message);
        }
        EXPECT_EQ(caption(w), c.caption);
    }
    // 12 seeded genres plus Western: every refused answer left the table unchanged.
    EXPECT_EQ(sql("select count(*) from CATEGORIE").toInt(), 13);
    // The new row got a key greater than zero from the generator, with no NUMCTGIE given in the
    // insert.
    EXPECT_GT(sql("select NUMCTGIE from CATEGORIE where LIBELLE = 'Western'").toInt(), 0);
    EXPECT_TRUE(labels(w).contains("Western"));
}

TEST_F(TabRefFormTest, OtherTitlesAreRenamedAndAddedWithTheirPhoneticKey)
{
    // The main window itself is the opener here.
    TTabRefForm* w = otherTitles(1, mainForm.get());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(caption(w), QString::fromUtf8("Liste des autres titres du film N° 1 (2) (TabRefForm)"));
    EXPECT_EQ(labels(w), QStringList({"Une vie merveilleuse", "Vie de Bailey"}));
    EXPECT_TRUE(w->Ajouter1->isVisible());
    // Reads the stored phonetic key of one film's other title.
    const auto key = [this](int film, const char* title) {
        return sql("select THE_SOUNDEX from AUTRE_TITRE where NUMFILM = ? and TITRE = ?",
                   {film, QString::fromUtf8(title)})
            .toString();
    };

    // The same title: no UPDATE, so the stale key stays.
    select(w, QStringLiteral("Une vie merveilleuse"));
    prompter.answerText(QStringLiteral("Une vie merveilleuse"));
    w->Modifier1->trigger();
    // The key is still the seeded 'OLD', so the unchanged answer ran no UPDATE.
    EXPECT_EQ(key(1, "Une vie merveilleuse"), "OLD");

    select(w, QStringLiteral("Une vie merveilleuse"));
    prompter.answerText(QStringLiteral("La Vie merveilleuse"));
    w->Modifier1->trigger();
    // The renamed title's key is recomputed with the same phonetic function the program uses.
    EXPECT_EQ(key(1, "La Vie merveilleuse"), phonetic::TitlePhoneticKey(QStringLiteral("La Vie merveilleuse")));

    // Only this film's title is renamed.
    select(w, QStringLiteral("Vie de Bailey"));
    prompter.answerText(QStringLiteral("La Vie de Bailey"));
    w->Modifier1->trigger();
    // rows() joins a row's columns with '|'. Film 3's identical title is untouched.
    EXPECT_EQ(rows("select NUMFILM, TITRE from AUTRE_TITRE order by NUMFILM, TITRE"),
              QStringList({"1|La Vie de Bailey", "1|La Vie merveilleuse", "3|Vie de Bailey"}));

    // No row is selected first: adding only needs the window's film number.
    prompter.answerText(QStringLiteral("Bedford Falls"));
    w->Ajouter1->trigger();
    // Adding a title asks with its own text, unlike the genre's "libelle".
    EXPECT_EQ(prompter.shown().back().text, "Enter le nouveau Titre");
    EXPECT_EQ(key(1, "Bedford Falls"), phonetic::TitlePhoneticKey(QStringLiteral("Bedford Falls")));
    EXPECT_EQ(caption(w), QString::fromUtf8("Liste des autres titres du film N° 1 (3) (TabRefForm)"));

    // A blank answer and a duplicate are both refused; the count stays 3 after each.
    for (const char* refused : {"  ", "Bedford Falls"}) {
        prompter.clear();
        prompter.answerText(QString::fromUtf8(refused));
        w->Ajouter1->trigger();
        EXPECT_EQ(sql("select count(*) from AUTRE_TITRE where NUMFILM = 1").toInt(), 3);
    }
    // The prompter was cleared before each answer, so these are the duplicate's input box and its
    // error box; the blank one showed no error.
    ASSERT_EQ(prompter.shown().size(), 2u);
    EXPECT_EQ(prompter.shown()[1].text, "Erreur Ajout Titre: Bedford Falls");
    // Renaming and adding titles opened no record window.
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(TabRefFormTest, DoubleClickAndEnterSearchTheEntrysRecords)
{
    // One search: which window, which entry, the result window's class, the names it must list,
    // and whether Return or a double click starts it.
    struct Case {
        QAction* command;
        int code;
        const char* label;
        const char* resultClass;
        QStringList rows;
        bool enter;
    };
    const Case cases[] = {
        // The label with its leading blank, as the searches compare it.
        {mainForm->TabTagFilm, 20, " Noir", "TListeExtractFilmForm", {"Film 3", "Film 4"}, false},
        {mainForm->TabGenre, 10, "Drame", "TListeExtractFilmForm", {"Film 1", "Film 2"}, true},
        {mainForm->TabDistri, 50, "RKO", "TListeExtractFilmForm", {"Film 1", "Film 2"}, false},
        {mainForm->TabTagGens, 30, " Noir", "TListeExtractGensForm", {"Alain", "Bernard"}, true},
        {mainForm->TabTagTech, 40, " Noir", "TListeExtractTechForm", {"Henri", "Pierre"}, false},
        {mainForm->TabMetiers, 60, "Montage", "TListeExtractTechForm", {"Henri", "Pierre"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TTabRefForm* w = open(c.command, c.code);
        ASSERT_NE(w, nullptr);
        select(w, QString::fromUtf8(c.label));
        // Typing x first makes TypedPrefix non-empty and may move the current row, so the entry is
        // selected again; Return must then search and clear the typed text.
        if (c.enter) {
            key(w->TabRef, Qt::Key_X, QStringLiteral("x"));
            select(w, QString::fromUtf8(c.label));
            ASSERT_FALSE(w->TypedPrefix.isEmpty());
            key(w->TabRef, Qt::Key_Return, QStringLiteral("\r"));
            EXPECT_TRUE(w->TypedPrefix.isEmpty());
        } else {
            // A double click in the centre of the current cell, sent as real mouse events to the
            // viewport.
            const QRect cell = w->TabRef->visualRect(w->TabRef->currentIndex());
            click(w->TabRef->viewport(), cell.center(), true);
        }
        settle();
        // The result window carries the same tag code as the reference window it came from.
        auto* result = qobject_cast<TListeExtractForm*>(mainForm->findChildByClassAndTag(c.resultClass, c.code));
        ASSERT_NE(result, nullptr);
        QStringList found;
        // Column 1 of the result table holds each found film's title or person's name.
        for (int r = 0; r < result->resultTable().rowCount(); ++r)
            found << result->resultTable().value(r, 1).toString();
        EXPECT_EQ(found, c.rows);
    }
    EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();

    // The other titles search nothing.
    const int children = int(mainForm->childForms().size());
    TTabRefForm* titles = otherTitles(1, mainForm.get());
    ASSERT_NE(titles, nullptr);
    titles->TabRefDblClick();
    key(titles->TabRef, Qt::Key_Return, QStringLiteral("\r"));
    settle();
    EXPECT_EQ(int(mainForm->childForms().size()), children + 1);
    EXPECT_TRUE(opened.isEmpty());
}

// Each case reloads the genres, types its characters one by one, and checks the row type-ahead
// lands on.
TEST_F(TabRefFormTest, TypeAheadFollowsFrenchOrderAndACellClickStartsAfresh)
{
    TTabRefForm* w = genres();
    ASSERT_NE(w, nullptr);
    // "|" clicks the first row's cell.
    struct Case {
        const char* typed;
        const char* current;
    };
    const Case cases[] = {
        {"é", "Écran"},            // after Drame: é sorts with e, not after z
        {"DR", "Drame"},           // case ignored
        {"comf", "Court métrage"}, // é < f, where its code point would be past it
        {"d", "Dessin animé"},
        {"dr", "Drame"},        // on from the row reached
        {"dc", "Dessin animé"}, // at or after: the row itself
        {"d|c", "Catastrophe"},
        {"zz", "Écran"}, // none qualifies: the last row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Reloading before each case makes every typed sequence start on a fresh list.
        w->Charger(w->NomTable);
        for (const QChar ch : QString::fromUtf8(c.typed)) {
            // A click on the first row's label cell must clear the typed text and start a new
            // search from that row.
            if (ch == u'|') {
                const QRect first = w->TabRef->visualRect(w->TabRef->model()->index(0, 1));
                click(w->TabRef->viewport(), first.center());
                EXPECT_TRUE(w->TypedPrefix.isEmpty());
            } else {
                // Key_unknown with a text: type-ahead reads the event's text, not its key code.
                key(w->TabRef, Qt::Key_unknown, QString(ch));
            }
        }
        EXPECT_EQ(w->currentLabel(), QString::fromUtf8(c.current));
    }
    // Delete and Backspace go to the trash bin, not to the typed text.
    w->Charger(w->NomTable);
    key(w->TabRef, Qt::Key_Backspace, QStringLiteral("\b"));
    key(w->TabRef, Qt::Key_Delete, QStringLiteral("\x7f"));
    EXPECT_TRUE(w->TypedPrefix.isEmpty());
    // The table keeps its 12 rows after both keys.
    EXPECT_EQ(sql("select count(*) from CATEGORIE").toInt(), 12);
}

TEST_F(TabRefFormTest, DragsTheCurrentEntryBelowTheTitleRowAfterFivePixels)
{
    TTabRefForm* w = open(mainForm->TabTagFilm, 20);
    ASSERT_NE(w, nullptr);
    // A window large enough to show the rows, so the first row's cell can be pressed.
    w->subWindow()->resize(420, 400);
    settle();
    int drags = 0;
    // Counts each started drag; the started drag runs its own event loop until cancelled.
    QObject::connect(w, &TTabRefForm::dragStarted, w, [&] {
        ++drags;
        QTimer::singleShot(300, w, [] { QDrag::cancel(); }); // a drag that would wait for a real release
    });
    QWidget* viewport = w->TabRef->viewport();
    // Height of the header above the viewport: points are given in view coordinates and turned
    // into viewport ones by subtracting it.
    const int top = viewport->mapTo(w->TabRef, QPoint(0, 0)).y();
    const auto move = [&](int x, int gridY) {
        mouse(viewport, QEvent::MouseMove, Qt::NoButton, QPoint(x, gridY - top), Qt::LeftButton);
    };
    // At least 23 pixels below the view's top, plus 8, lands on the first row.
    const int pressY = std::max(top, 23) + 8; // on the first row, below the title band
    mouse(viewport, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(20, pressY - top));
    const QString dragged = w->currentLabel();
    // A 2-pixel move is below the threshold.
    move(22, pressY + 2);
    // Far from the press point, yet no drag starts while the pointer is in the title band.
    move(20, 10); // within the top 23 pixels
    // Four pixels from the press point: still no drag.
    move(24, pressY);
    EXPECT_EQ(drags, 0);
    // Five pixels horizontally: the drag starts once.
    move(25, pressY);
    EXPECT_EQ(drags, 1);
    mouse(viewport, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(25, pressY - top));
    // The view's Tag property still holds the window's code after the drag.
    EXPECT_EQ(w->TabRef->property("Tag").toInt(), 20);

    // The test owns the MIME data built for a drag and frees it.
    std::unique_ptr<QMimeData> data(w->dragData());
    // Parsing the data back gives the window's code 20 as number and the dragged label; its plain
    // text and its own MIME format carry the same values.
    const std::optional<DraggedRow> row = draggedRefTableRow(data.get());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->number, 20);
    EXPECT_EQ(row->label, dragged);
    EXPECT_FALSE(dragged.isEmpty());
    EXPECT_EQ(data->text(), dragged);
    EXPECT_EQ(data->data(RefTableRowMimeType), refTableRowPayload(20, dragged));
}

TEST_F(TabRefFormTest, OtherTitlesWindowIsReusedForItsFilmAndReplacedForAnother)
{
    // A plain child window as opener, so the titles window's position and lifetime can be checked
    // against it.
    auto* opener = new TChildForm;
    mainForm->addChild(opener)->show();
    settle();
    TTabRefForm* first = otherTitles(1, opener);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->NumFilmTitres, "1");
    EXPECT_EQ(first->NomTable, "AUTRE_TITRE");

    // The same film from the same opener brings back the same window, placed 3 pixels right of and
    // 5 below its opener.
    EXPECT_EQ(otherTitles(1, opener), first);
    EXPECT_EQ(first->subWindow()->pos(), opener->subWindow()->pos() + QPoint(3, 5));
    EXPECT_EQ(tabRefWindows(), 1);

    // QPointer becomes null when the window is deleted, which shows it was replaced, not kept.
    QPointer<TTabRefForm> previous(first);
    TTabRefForm* second = otherTitles(3, opener);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(previous.isNull());
    EXPECT_EQ(second->NumFilmTitres, "3");
    // The new window lists only film 3's title.
    EXPECT_EQ(labels(second), QStringList({"Vie de Bailey"}));
    EXPECT_EQ(tabRefWindows(), 1);

    // It belongs to its opener and goes with it.
    QPointer<TTabRefForm> owned(second);
    opener->subWindow()->close();
    settle();
    settle();
    // Closing the opener also deleted the titles window it owned, leaving no reference window.
    EXPECT_TRUE(owned.isNull());
    EXPECT_EQ(tabRefWindows(), 0);
}

} // namespace
