// The person and technician windows over a real database: what a load shows, the pseudonym closure, the save of
// the row, tags, pseudonyms and library pictures, and how the windows are found again.
#include "app/records/GensForm.h"
#include "app/core/DataKadr.h"
#include "app/core/MainForm.h"
#include "app/core/MemoryTable.h"
#include "app/lists/ListWindows.h"
#include "app/lists/ListeExtractForm.h"
#include "app/lists/SearchQueries.h"
#include "app/records/FilmData.h"
#include "app/records/FilmForm.h"
#include "app/records/NotesEditor.h"
#include "app/records/PersonData.h"
#include "app/records/RecordLink.h"
#include "app/records/Rtf.h"
#include "app/records/StringGrid.h"
#include "app/records/TechForm.h"
#include "tests/records/OverBoundNotes.h"
#include "tests/records/RecordWindowsFixture.h"
#include "tests/support/TestPictures.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QUrl>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

using testsupport::settle;

// A 1 x 1 GIF: Qt reads it but cannot write it back.
const QByteArray TinyGif =
    QByteArray::fromHex("47494638396101000100800000ffffff0000002c00000000010001000002024401003b");

// Registers the openers of every record and list window used here, so a credit or link opened from
// one window can find or open the others.
class GensFormTest : public testsupport::RecordWindowsFixture {
protected:
    void started() override
    {
        TFilmForm::registerOpeners(*mainForm);
        TGensForm::registerOpeners(*mainForm);
        TTechForm::registerOpeners(*mainForm);
        registerListWindows(*mainForm);
    }

    // Person 1 acts twice in film 10 (two characters), once in film 11 and directs film 12; person 2 has nothing;
    // persons 3, 4, 5 are pseudonyms (3, 4), (4, 5); 6 and 7 form a cycle; technician 1 works twice on film 10.
    void seed() override
    {
        sql("insert into FILM (NUMFILM, TITRE, ANN_E) values (10, 'Le Jour se lève', 1939)");
        sql("insert into FILM (NUMFILM, TITRE, ANN_E) values (11, 'Quai des brumes', 1938)");
        sql("insert into FILM (NUMFILM, TITRE, ANN_E) values (12, 'Drôle de drame', 1937)");
        const char* people[] = {"Jean Gabin", "Dupont", "Durand", "Pseudo A", "Pseudo B", "Cycle 1", "Cycle 2"};
        for (int i = 0; i < 7; ++i)
            sql("insert into GENS (NUMGENS, ALIAS) values (?, ?)", {i + 1, QString::fromUtf8(people[i])});
        sql("insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE, PERSONNAGE) values (10, 1, 1, 'François')");
        sql("insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE, PERSONNAGE) values (10, 1, 2, 'Le narrateur')");
        sql("insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE, PERSONNAGE) values (11, 1, 1, 'Jean')");
        sql("insert into REALISATEUR (NUMFILM, NUMGENS, NUMORDRE) values (12, 1, 1)");
        sql("insert into PSEUDOS (NUMGENS1, NUMGENS2) values (3, 4)");
        sql("insert into PSEUDOS (NUMGENS1, NUMGENS2) values (4, 5)");
        sql("insert into PSEUDOS (NUMGENS1, NUMGENS2) values (6, 7)");
        sql("insert into PSEUDOS (NUMGENS1, NUMGENS2) values (7, 6)");
        sql("insert into TAG (NUMTAG, LIBELLE) values (1, 'Drame')");
        sql("insert into TAG_GENS (NUMTAG, NUMGENS) values (1, 1)");
        sql("insert into MULTIMEDIA (NUMXTRA, TITRE, EXTRAIT) values (50, 'petite.png', ?)", {QByteArray(999, 'x')});
        sql("insert into MULTIMEDIA (NUMXTRA, TITRE, EXTRAIT) values (51, 'grande.png', ?)", {QByteArray(1500, 'y')});
        sql("insert into MULTIMEDIA (NUMXTRA, TITRE, EXTRAIT) values (52, 'bande.avi', ?)", {QByteArray(10, 'z')});
        for (int x : {50, 51})
            sql("insert into XTRA_GENS (NUMXTRA, NUMGENS, TYPEXTRA) values (?, 1, 'Image')", {x});
        sql("insert into XTRA_GENS (NUMXTRA, NUMGENS, TYPEXTRA) values (52, 1, 'Film')");
        sql("insert into TECHNICIEN (NUMTECH, ALIAS) values (1, 'Alexandre Trauner')");
        sql("insert into TECHNICIEN (NUMTECH, ALIAS) values (2, 'Léon Barsacq')");
        sql("insert into METIERS_TECH (NUMMETIER, LIBELLE) values (1, 'Décors')");
        sql("insert into METIERS_TECH (NUMMETIER, LIBELLE) values (2, 'Costumes')");
        sql("insert into TECH_METIER_FILM (NUMTECH, NUMMETIER, NUMFILM, NUMORDRE) values (1, 1, 10, 1)");
        sql("insert into TECH_METIER_FILM (NUMTECH, NUMMETIER, NUMFILM, NUMORDRE) values (1, 2, 10, 2)");
        // Each generator moves past every seeded number, so new people, technicians, tags and
        // pictures never take a seeded number.
        for (const char* generator : {"GENS_ID", "TECHNICIEN_ID", "TAG_ID", "MULTIMEDIA_ID"})
            sql(QStringLiteral("set generator %1 to 1000").arg(QLatin1String(generator)));
    }

    TGensForm* open(int n)
    {
        // Settles the queued load, then clears the prompter so that only later boxes are counted.
        TGensForm* form = TGensForm::OpenGensWindow(n, mainForm.get());
        settle();
        prompter.clear();
        return form;
    }
    TTechForm* openTech(int n)
    {
        // The technician test shows that passing true returns an already open window.
        TTechForm* form = TTechForm::OpenTechWindow(n, mainForm.get(), false);
        settle();
        prompter.clear();
        return form;
    }
    // The save, and the texts of the boxes it showed.
    QString save(TPersonForm* form)
    {
        // Counted first so that only the boxes this save shows are returned.
        const qsizetype before = prompter.texts().size();
        const bool clean = form->Save();
        settle();
        const QString shown = prompter.texts().mid(before).join(QStringLiteral(" / "));
        // Save's result must match the window's state: true only when it is left clean.
        EXPECT_EQ(clean, !form->Dirty) << shown.toStdString();
        return shown;
    }
    // Rows whose third cell is empty are left out, so the grid's blank rows do not count.
    static QStringList column(const TStringGrid* list, int column)
    {
        QStringList cells;
        for (int r = 0; r < list->rowCount(); ++r)
            if (!list->cells(2, r).isEmpty())
                cells << list->cells(column, r);
        return cells;
    }
    // Creates the subfolders first, which lets two files share a name in different folders.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
};

TEST_F(GensFormTest, FilmographyListsEachFilmOnceAndCountsEveryCredit)
{
    TGensForm* form = open(1);
    ASSERT_NE(form, nullptr);
    // The title carries the record number.
    EXPECT_EQ(form->subWindow()->windowTitle(), QString::fromUtf8("Visualisation de l'Artiste N° : 1 (GensForm)"));
    EXPECT_EQ(form->NomGens->text(), QStringLiteral("Jean Gabin"));
    // Newest year first; film 10 once, with its first character.
    EXPECT_EQ(column(form->ListeFilmoGrid, 0),
              (QStringList{QString::fromUtf8("Le Jour se lève"), QStringLiteral("Quai des brumes")}));
    // Film 10 is listed once though credited twice, with the character of its first credit.
    EXPECT_EQ(column(form->ListeFilmoGrid, 1).first(), QString::fromUtf8("François"));
    EXPECT_EQ(column(form->ListeFilmoGrid, 3), (QStringList{QStringLiteral("1939"), QStringLiteral("1938")}));
    EXPECT_EQ(column(form->ListFilmRea, 0), QStringList{QString::fromUtf8("Drôle de drame")});
    EXPECT_EQ(column(form->ListFilmRea, 1), QStringList{QStringLiteral("2")});
    // The actor page counts the three credit rows; roles without credits have no tab.
    EXPECT_EQ(form->JvPage1->tabText(1), QStringLiteral("Acteur : 3"));
    EXPECT_EQ(form->JvPage1->tabText(2), QString::fromUtf8("Réalisateur : 1"));
    EXPECT_TRUE(form->JvPage1->isTabVisible(1));
    EXPECT_FALSE(form->JvPage1->isTabVisible(3));
    EXPECT_TRUE(form->JvPage1->isTabVisible(0));
    EXPECT_TRUE(form->JvPage1->isTabVisible(7));
    // The library lists pictures only, with their sizes; the video is not counted.
    EXPECT_EQ(form->JvPage1->tabText(7), QString::fromUtf8("Photothèque : 2"));
    EXPECT_EQ(form->ListeMultiMedia->cells(0, 0), QStringLiteral("grande.png"));
    // The size text comes from the same formatter the grid uses; with "," as separator 1500 bytes
    // read "1,5 Ko", and 999 bytes stay in "Oc".
    EXPECT_EQ(form->ListeMultiMedia->cells(3, 0), filmdata::MediaSizeText(1500));
    EXPECT_EQ(form->ListeMultiMedia->cells(3, 1), QStringLiteral("999 Oc"));
    EXPECT_EQ(filmdata::MediaSizeText(1500, u','), QStringLiteral("1,5 Ko"));
    // Only the two pictures are listed: the video's row has no third line.
    EXPECT_TRUE(form->ListeMultiMedia->cells(0, 2).isEmpty());
    EXPECT_EQ(form->LesTags->toPlainText(), QStringLiteral("Drame ; "));
    EXPECT_FALSE(form->Dirty);
    EXPECT_EQ(form->tag(), 0);
    // The recent entry and the window menu entry carry the name.
    ASSERT_NE(mainForm->findRecent(-1), nullptr);
    EXPECT_EQ(mainForm->findRecent(-1)->text(), QStringLiteral("Jean Gabin"));

    // Nothing credited: no role tab at all.
    TGensForm* nobody = open(2);
    // Person 2 has no credit, so each role tab from 1 to 6 is hidden.
    for (int page = 1; page <= 6; ++page)
        EXPECT_FALSE(nobody->JvPage1->isTabVisible(page)) << page;
}

TEST_F(GensFormTest, PseudonymsFollowChainsAndStopAtCycles)
{
    // The closure follows pairs both ways and leaves the person out. From 3 it reaches 4 and then
    // 5. The 6–7 pairs loop, yet each lists the other once, so the walk ends.
    const std::pair<int, QString> cases[] = {
        {3, QStringLiteral("Pseudo A ; Pseudo B ; ")},
        {4, QStringLiteral("Durand ; Pseudo B ; ")},
        {5, QStringLiteral("Durand ; Pseudo A ; ")},
        {6, QStringLiteral("Cycle 2 ; ")},
        {7, QStringLiteral("Cycle 1 ; ")},
    };
    for (const auto& [number, expected] : cases) {
        TGensForm* form = open(number);
        ASSERT_NE(form, nullptr) << number << prompter.texts().join('\n').toStdString();
        EXPECT_EQ(form->LesPseudos->toPlainText(), expected) << number;
    }
}

TEST_F(GensFormTest, SameWindowFromTheListTheFilmAndTheRecentMenu)
{
    TGensForm* first = open(1);
    // The edit makes the window changed; the checks below show that reopening keeps it instead of
    // reloading.
    first->NomGens->setText(QStringLiteral("Jean Gabin (modifié)"));
    ASSERT_TRUE(first->Dirty);
    // The film window's credits reach the same window, unsaved edits intact.
    mainForm->openRecord("TGensForm", 1, mainForm.get());
    TFilmForm* film = TFilmForm::OpenFilmWindow(10, mainForm.get());
    settle();
    film->ensureAllPages();
    // Row 0, column 1 of the actor grid is person 1's credit, which is opened by the double click.
    film->ListeActeurGrid->setCurrentCell(0, 1);
    film->ListeActeurGridDblClick();
    settle();
    mainForm->OpenRecentGens(-1);
    settle();
    int windows = 0;
    for (TChildForm* child : mainForm->childForms())
        windows += qobject_cast<TGensForm*>(child) != nullptr;
    // The list, the film's credit and the recent menu all bring forward the same window.
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(first->NomGens->text(), QStringLiteral("Jean Gabin (modifié)"));
}

// A double click on a role cell of the film window opens the credit's record with no caret in an edit box: the
// text typed next, meant for the role, renames nobody.
TEST_F(GensFormTest, ACreditOpenedFromTheFilmTakesNoTypedText)
{
    TFilmForm* film = TFilmForm::OpenFilmWindow(10, mainForm.get());
    settle();
    film->ensureAllPages();
    const struct {
        const char* what;
        TStringGrid* grid;
        int column;
        const char* windowClass;
        const char* name;
    } cases[] = {
        {"a character", film->ListeActeurGrid, 4, "TGensForm", "Jean Gabin"},
        {"a trade", film->ListeTech, 4, "TTechForm", "Alexandre Trauner"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The film window is made active again before each case, because the previous case left
        // the opened record active.
        activate(film);
        // Shows the page holding the grid, so its cells can be clicked.
        for (int page = 0; page < film->JvPage1->count(); ++page)
            if (film->JvPage1->widget(page)->isAncestorOf(c.grid))
                film->JvPage1->setCurrentIndex(page);
        settle();
        c.grid->setCurrentCell(0, c.column);
        // The grid has the focus, as after the first click of the double click.
        c.grid->setFocus();
        // Emitted directly, as after the two clicks; the focus set just before is what a real
        // first click leaves.
        emit c.grid->cellDoubleClicked(0, c.column);
        settle();
        auto* opened = qobject_cast<TPersonForm*>(mainForm->activeChild());
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(opened->className(), QString::fromLatin1(c.windowClass));
        QWidget* focus = QApplication::focusWidget();
        EXPECT_FALSE(qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
                     qobject_cast<QPlainTextEdit*>(focus))
            << (focus ? focus->objectName().toStdString() : "none");
        // The keys go to whatever has the focus; if an edit box had it, the name would change and
        // the window would become changed.
        if (focus)
            QTest::keyClicks(focus, QStringLiteral("Voyou"));
        settle();
        EXPECT_EQ(opened->NomGens->text(), QString::fromUtf8(c.name));
        EXPECT_FALSE(opened->Dirty);
        opened->subWindow()->close();
        settle();
    }
}

TEST_F(GensFormTest, RenameIsCheckedAgainstOthersOnly)
{
    TGensForm* form = open(2);
    struct Case {
        const char* name;
        bool refused;
    };
    // The names are trimmed and compared with case kept: "Durand " clashes with person 3, while
    // "durand" is another name and is saved.
    for (const Case& c : {Case{"Durand", true}, Case{"Durand ", true}, Case{"durand", false}}) {
        form->NomGens->setText(QString::fromUtf8(c.name));
        const QString shown = save(form);
        if (c.refused) {
            EXPECT_EQ(shown, QString::fromUtf8("Hou lala ca va pas\r\npeut pas enregistrer\r\nl'artiste existe "
                                               "déja!!!!\r\nfaut faire attention"))
                << c.name;
            // A refused save leaves the row as it was.
            EXPECT_EQ(sql("select ALIAS from GENS where NUMGENS = 2").toString(), QStringLiteral("Dupont"));
        } else {
            EXPECT_EQ(shown, QString()) << c.name;
            EXPECT_EQ(sql("select ALIAS from GENS where NUMGENS = 2").toString(), QStringLiteral("durand"));
        }
    }
    // The own name, saved again, is no clash.
    form->ObsGens->setPlainText(QStringLiteral("César 1976"));
    EXPECT_EQ(save(form), QString());
    form->NomGens->setText(QStringLiteral("  "));
    // A blank name is refused, and the window stays changed.
    EXPECT_EQ(save(form), QStringLiteral("Eh Oh, il me faut au moins\r\nun nom pour cet artiste!!!"));
    EXPECT_TRUE(form->Dirty);
}

TEST_F(GensFormTest, SaveWritesTheRowWithItsDataCode)
{
    // Nine films credited, no biography, no photo: "!" in the database, nothing yet in the people list.
    for (int f = 20; f < 28; ++f) {
        sql("insert into FILM (NUMFILM, TITRE) values (?, ?)", {f, QStringLiteral("Film %1").arg(f)});
        sql("insert into PRODUCTEUR (NUMFILM, NUMGENS, NUMORDRE) values (?, 2, 1)", {f});
    }
    sql("insert into PRODUCTEUR (NUMFILM, NUMGENS, NUMORDRE) values (10, 2, 1)");
    sql("insert into REALISATEUR (NUMFILM, NUMGENS, NUMORDRE) values (10, 2, 1)");
    // The people list is opened before the save, so the save updates its rows in memory.
    mainForm->BtnOpenGensClick();
    settle();
    TGensForm* form = open(2);
    // The surrounding blanks are trimmed before storing.
    form->DateNGens->setText(QStringLiteral(" 17 mai 1904 "));
    form->DateMGens->setText(QStringLiteral("3 août 1976"));
    // The day of the save is the program's clock's.
    clock.setToday(QDate(2031, 7, 14));
    EXPECT_EQ(save(form), QString());
    EXPECT_EQ(rows("select DATA, DATE_N, DATE_M, LAST_MODIF from GENS where NUMGENS = 2"),
              QStringList{QString::fromUtf8("!|17 mai 1904|3 août 1976|2031-07-14")});
    // The open list shows what was saved, dates included.
    TMemoryTable& people = dataKadr->MListeGens;
    ASSERT_TRUE(people.locate(QStringLiteral("NUMGENS"), 2));
    EXPECT_EQ(people.fieldValue(QStringLiteral("DATA")).toString(), QString());
    EXPECT_EQ(people.fieldValue(QStringLiteral("DATE_N")).toString(), QStringLiteral("17 mai 1904"));
    EXPECT_EQ(people.fieldValue(QStringLiteral("DATE_M")).toString(), QString::fromUtf8("3 août 1976"));

    // A biography: "B"; the codes for every case.
    form->Biographie->Memo->setPlainText(QStringLiteral("Né à Paris."));
    form->TestChange();
    EXPECT_EQ(save(form), QString());
    EXPECT_EQ(sql("select DATA from GENS where NUMGENS = 2").toString(), QStringLiteral("B"));
    using persondata::DataCode;
    using persondata::Kind;
    EXPECT_EQ(DataCode(Kind::Gens, true, true), "X");
    EXPECT_EQ(DataCode(Kind::Gens, false, true), "P");
    EXPECT_EQ(DataCode(Kind::Gens, false, false, 10, 10), "!");
    EXPECT_EQ(DataCode(Kind::Gens, false, false, 9, 10), "");
    EXPECT_EQ(DataCode(Kind::Gens, false, false, 7), "");
    EXPECT_EQ(DataCode(Kind::Tech, false, true), "A");
    EXPECT_EQ(DataCode(Kind::Tech, true, false), "B");
    EXPECT_EQ(DataCode(Kind::Tech, false, false, 20), "");
}

// The notes are stored as rich text, where each accented letter is an escape ("\'e9"): the searches of the script,
// the film's notes and the biography find the words typed with their accents, as the ones without.
TEST_F(GensFormTest, NoteSearchesFindTheWordsTypedWithAccents)
{
    TFilmForm* film = TFilmForm::OpenFilmWindow(10, mainForm.get());
    settle();
    ASSERT_NE(film, nullptr);
    film->ensureAllPages();
    // Inserted through a text cursor, as typing would be, so the film's change tracking sees it.
    QTextCursor(film->TitreRoman->document()).insertText(QString::fromUtf8("D'après « Hélène », de François Sagan"));
    // The second page is shown first, so its notes memo exists before it is edited.
    film->JvPage1->setCurrentIndex(1); // "En savoir plus..."
    settle();
    QTextCursor(film->Observation->document())
        .insertText(QString::fromUtf8("Un long métrage tourné à Genève, sorti l'été suivant."));
    film->TestChange();
    EXPECT_TRUE(film->SaveFilm()) << prompter.texts().join('\n').toStdString();
    TGensForm* person = open(1);
    person->Biographie->Memo->setPlainText(QString::fromUtf8("Cinéaste célèbre, né à Paris."));
    person->TestChange();
    EXPECT_EQ(save(person), QString());
    // Each accented letter is stored as an RTF hex escape, which is what the searches below must
    // see through.
    ASSERT_TRUE(sql("select TITREROMAN from FILM where NUMFILM = 10").toString().contains("H\\'e9l\\'e8ne"));

    const struct {
        search::Target target;
        const char* kind;
        int code;
        const char* typed;
        QStringList found;
    } cases[] = {
        {search::Target::Films, "TITREROMAN", 120, "hélène", {"Le Jour se lève"}},
        {search::Target::Films, "TITREROMAN", 120, "françois", {"Le Jour se lève"}},
        {search::Target::Films, "TITREROMAN", 120, "SAGAN", {"Le Jour se lève"}},
        {search::Target::Films, "TITREROMAN", 120, "hèlène", {}},
        {search::Target::Films, "OBSERVATION", 120, "l'été", {"Le Jour se lève"}},
        {search::Target::Films, "OBSERVATION", 120, "métrage tourné", {"Le Jour se lève"}},
        {search::Target::Gens, "BIO", 150, "célèbre", {"Jean Gabin"}},
        {search::Target::Gens, "BIO", 150, "cinéaste", {"Jean Gabin"}},
        {search::Target::Gens, "BIO", 150, "paris", {"Jean Gabin"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Opens or reuses the search list window; column 1 of its result table holds the title or
        // the name.
        TListeExtractForm* found =
            FindOrCreateSearch(c.target, QString::fromLatin1(c.kind), c.code, QString::fromUtf8(c.typed));
        settle();
        ASSERT_NE(found, nullptr);
        QStringList rows;
        for (int r = 0; r < found->resultTable().rowCount(); ++r)
            rows << found->resultTable().value(r, 1).toString();
        EXPECT_EQ(rows, c.found);
    }
    // None of the searches showed a box.
    EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
}

TEST_F(GensFormTest, RenamePatchesTheListsByNumber)
{
    // Film 12 shows Jean Gabin as its director; film 11 shows another director, whom Jean Gabin co-directed.
    sql("insert into GENS (NUMGENS, ALIAS) values (8, 'Marcel Carné')");
    // Film 11 lists person 8 first and person 1 second, so its director column must keep person
    // 8's name.
    sql("insert into REALISATEUR (NUMFILM, NUMGENS, NUMORDRE) values (11, 8, 1)");
    sql("insert into REALISATEUR (NUMFILM, NUMGENS, NUMORDRE) values (11, 1, 2)");
    // A second person of the same name, whom the rename must leave alone.
    sql("insert into GENS (NUMGENS, ALIAS) values (9, 'Jean Gabin')");
    // Both lists are open, so the rename has rows to update in each.
    mainForm->BtnOpenClick();
    mainForm->BtnOpenGensClick();
    settle();
    TGensForm* form = open(1);
    form->NomGens->setText(QStringLiteral("Jean Moncorgé"));
    EXPECT_EQ(save(form), QString());
    TMemoryTable& films = dataKadr->MListeFilm;
    ASSERT_TRUE(films.locate(QStringLiteral("NUMFILM"), 12));
    // Film 12's row now shows the new name.
    EXPECT_EQ(films.fieldValue(QStringLiteral("REALISATEUR")).toString(), QString::fromUtf8("Jean Moncorgé"));
    ASSERT_TRUE(films.locate(QStringLiteral("NUMFILM"), 11));
    EXPECT_EQ(films.fieldValue(QStringLiteral("REALISATEUR")).toString(), QString::fromUtf8("Marcel Carné"));
    TMemoryTable& people = dataKadr->MListeGens;
    ASSERT_TRUE(people.locate(QStringLiteral("NUMGENS"), 1));
    EXPECT_EQ(people.fieldValue(QStringLiteral("ALIAS")).toString(), QString::fromUtf8("Jean Moncorgé"));
    ASSERT_TRUE(people.locate(QStringLiteral("NUMGENS"), 9));
    // Person 9 has the old name but is not touched: rows are updated by number, not by name.
    EXPECT_EQ(people.fieldValue(QStringLiteral("ALIAS")).toString(), QStringLiteral("Jean Gabin"));
    // The window menu entry follows the new name.
    EXPECT_EQ(form->windowMenuItem()->text(), QString::fromUtf8("Jean Moncorgé"));
}

TEST_F(GensFormTest, TagsAreCreatedOnceAndLinkedFromTheWholeMemo)
{
    TGensForm* form = open(2);
    // The empty entry between ";;" is dropped; only "Comédie" is new.
    form->LesTags->setPlainText(QString::fromUtf8("Drame ; Comédie ;;"));
    // Without this flag, the save leaves the tag links alone.
    form->LesTagsTag = -1;
    EXPECT_EQ(save(form), QString::fromUtf8("Creation Tag : \r\nComédie"));
    EXPECT_EQ(rows("select T.LIBELLE from TAG_GENS L join TAG T on T.NUMTAG = L.NUMTAG where L.NUMGENS = 2"
                   " order by T.LIBELLE"),
              (QStringList{QString::fromUtf8("Comédie"), QStringLiteral("Drame")}));
    EXPECT_TRUE(mainForm->TabTagGens->isVisible());

    // Case aside, a known tag is reused; repeated names give one link.
    form->LesTags->setPlainText(QStringLiteral("drame;DRAME"));
    form->LesTagsTag = -1;
    EXPECT_EQ(save(form), QString());
    EXPECT_EQ(rows("select NUMTAG from TAG_GENS where NUMGENS = 2"), QStringList{QStringLiteral("1")});
    EXPECT_EQ(sql("select count(*) from TAG").toInt(), 2);

    // A memo changed without a key or drop leaves the links; an emptied flagged memo removes them.
    form->LesTags->setPlainText(QStringLiteral("Western"));
    EXPECT_EQ(save(form), QString());
    EXPECT_EQ(sql("select count(*) from TAG_GENS where NUMGENS = 2").toInt(), 1);
    form->LesTags->clear();
    // The emptied memo with the flag removes every link.
    form->LesTagsTag = -1;
    EXPECT_EQ(save(form), QString());
    EXPECT_EQ(sql("select count(*) from TAG_GENS where NUMGENS = 2").toInt(), 0);
}

TEST_F(GensFormTest, FailedTagOrPseudonymStepsLeaveTheLinks)
{
    // A name longer than the columns fails in the database: the tag that cannot be created, the pseudonym that
    // cannot be looked up.
    const QString tooLong(150, u'x');
    sql("insert into PSEUDOS (NUMGENS1, NUMGENS2) values (1, 2)");
    TGensForm* form = open(1);
    form->LesTags->setPlainText(QStringLiteral("Polar ; ") + tooLong);
    form->LesTagsTag = -1;
    form->LesPseudos->setPlainText(QStringLiteral("Durand ; ") + tooLong);
    form->LesPseudosTag = -1;
    // "Polar" is announced as created, then its neighbour's insert fails and the pseudonym lookup
    // fails. Because of these failures, the earlier links are left as they were.
    EXPECT_EQ(save(form), QStringLiteral("Creation Tag : \r\nPolar / Erreur Insert Tag / Erreur Execution Requete"));
    EXPECT_EQ(rows("select NUMTAG from TAG_GENS where NUMGENS = 1"), QStringList{QStringLiteral("1")});
    EXPECT_EQ(rows("select NUMGENS1, NUMGENS2 from PSEUDOS where NUMGENS1 = 1 or NUMGENS2 = 1"),
              QStringList{QStringLiteral("1|2")});
    // The record itself is saved; the pseudonyms stay to be written.
    EXPECT_EQ(form->LesPseudosTag, -1);
    EXPECT_TRUE(form->Dirty);
}

TEST_F(GensFormTest, PseudonymSaveDropsUnknownNamesAndSelfPairs)
{
    TGensForm* form = open(2);
    // Durand is linked; "Personne" is unknown and gets a box; Dupont is person 2 and would pair
    // with itself, so it is dropped.
    form->LesPseudos->setPlainText(QStringLiteral("Durand ; Personne ; Dupont"));
    form->LesPseudosTag = -1;
    EXPECT_EQ(save(form), QString::fromUtf8("La fiche de Personne n'est pas enregistré dans notre base\r\n"
                                            "Insertion impossible !!!"));
    EXPECT_EQ(rows("select NUMGENS1, NUMGENS2 from PSEUDOS where NUMGENS1 = 2 or NUMGENS2 = 2"),
              QStringList{QStringLiteral("2|3")});
    // The save resets the flag, even though one name was refused.
    EXPECT_EQ(form->LesPseudosTag, 0);
    // Durand's window now lists Dupont with his own chain.
    EXPECT_EQ(open(3)->LesPseudos->toPlainText(), QStringLiteral("Dupont ; Pseudo A ; Pseudo B ; "));
}

TEST_F(GensFormTest, LibraryPicturesOfOneNameAreStoredApart)
{
    TGensForm* form = open(2);
    const QByteArray picture = testsupport::encodedPicture(testsupport::filledPicture(40, 60, Qt::red), "PNG");
    const QString one = writeFile(QStringLiteral("un/a.png"), picture);
    // One extra byte tells the two pictures apart in the stored sizes.
    const QString two = writeFile(QStringLiteral("deux/a.png"), picture + "x");
    ASSERT_TRUE(form->AddPictureFile(one));
    ASSERT_TRUE(form->AddPictureFile(two));
    // -1 marks the list as holding pictures that are not yet stored.
    EXPECT_EQ(form->ListeMultiMedia->tag, -1);
    // Renaming waits for the save.
    form->NewNameClick();
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_EQ(save(form), QString());
    // Column 1 of row 0 holds that picture's stored number; the copy that clashes is stored under
    // a name built from it.
    const QString upper = form->ListeMultiMedia->cells(1, 0);
    EXPECT_EQ(form->ListeMultiMedia->cells(0, 0), QStringLiteral("a.png"));
    EXPECT_EQ(form->ListeMultiMedia->cells(0, 1), upper + QStringLiteral("0_a.png"));
    EXPECT_EQ(rows("select M.TITRE, X.TYPEXTRA, octet_length(M.EXTRAIT) from MULTIMEDIA M join XTRA_GENS X"
                   " on X.NUMXTRA = M.NUMXTRA where X.NUMGENS = 2 order by M.NUMXTRA"),
              (QStringList{QStringLiteral("a.png|Image|%1").arg(picture.size() + 1),
                           QStringLiteral("%1_a.png|Image|%2").arg(upper + "0").arg(picture.size())}));

    // Deleting a stored picture removes it and its link at once.
    form->ListeMultiMedia->setCurrentCell(0, 0);
    // Yes confirms the deletion; the picture's row and link go at once, without waiting for a
    // save.
    prompter.answerYes();
    form->SuppMediaClick();
    EXPECT_EQ(sql("select count(*) from XTRA_GENS where NUMGENS = 2").toInt(), 1);
    EXPECT_EQ(sql("select count(*) from MULTIMEDIA where NUMXTRA = ?", {upper.toInt()}).toInt(), 0);
}

TEST_F(GensFormTest, UndecodableHeadPhotoKeepsItsBytesAndAGifSurvives)
{
    // The stored bytes must survive a save even when Qt cannot write this picture back.
    sql("update GENS set PHOTO = ? where NUMGENS = 2", {TinyGif});
    sql("update GENS set PHOTO = ? where NUMGENS = 3", {QByteArray("not a picture at all")});
    for (int n : {2, 3}) {
        TGensForm* form = TGensForm::OpenGensWindow(n, mainForm.get());
        settle();
        prompter.clear();
        form->ObsGens->setPlainText(QStringLiteral("Primé"));
        // Saving another field must not re-encode the photo.
        EXPECT_EQ(save(form), QString()) << n;
    }
    EXPECT_EQ(sql("select PHOTO from GENS where NUMGENS = 2").toByteArray(), TinyGif);
    EXPECT_EQ(sql("select PHOTO from GENS where NUMGENS = 3").toByteArray(), QByteArray("not a picture at all"));
    // The photo counts as present for the data code.
    EXPECT_EQ(sql("select DATA from GENS where NUMGENS = 2").toString(), QStringLiteral("P"));

    // Removed by the user, the photo goes.
    TGensForm* form = qobject_cast<TGensForm*>(mainForm->findChildByClassAndNumber("TGensForm", 2));
    prompter.answerYes();
    // A confirmed removal marks the window changed, and the save then clears the column.
    form->SupAffClick();
    EXPECT_TRUE(form->Dirty);
    EXPECT_EQ(save(form), QString());
    EXPECT_TRUE(sql("select PHOTO from GENS where NUMGENS = 2").isNull());
}

// Watches a biography memo's viewport: its resizes once the note is in it, and whether the note was there at its
// first paint.
class MemoWatch : public QObject {
public:
    // Resizes of the biography viewport once the note is in it; each one lays the long note out
    // again.
    int resizesWithNote = 0;
    int paints = 0;
    // Whether the note was already in the memo when the viewport first painted.
    bool noteAtFirstPaint = false;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // The filter is installed on the whole application, so it keeps only the viewport of the
        // memo named "Biographie".
        auto* viewport = qobject_cast<QWidget*>(watched);
        auto* memo = viewport ? qobject_cast<NotesMemo*>(viewport->parentWidget()) : nullptr;
        if (memo && memo->viewport() == viewport && memo->objectName() == QLatin1String("Biographie")) {
            const bool note = !memo->document()->isEmpty();
            if (e->type() == QEvent::Resize && note)
                ++resizesWithNote;
            else if (e->type() == QEvent::Paint && paints++ == 0)
                noteAtFirstPaint = note;
        }
        return QObject::eventFilter(watched, e);
    }
};

TEST_F(GensFormTest, ALongBiographyIsInPlaceAtItsFinalSizeBeforeTheFirstPaint)
{
    // Far more paragraphs than the memo shows: the scroll bar is needed.
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Tahoma;}}\\viewkind4\\uc1\r\n";
    // Four hundred paragraphs with bold and an escaped accent make the memo need its scroll bar.
    for (int i = 0; i < 400; ++i)
        rtf += "\\pard Paragraphe " + QByteArray::number(i) + " \\b gras\\b0  et r\\'f4le\\par\r\n";
    rtf += "}";
    sql("update GENS set BIOGRAPHIE = ? where NUMGENS = 2", {rtf});
    QTextDocument expected;
    // The same reader fills a document whose text is the reference for the memo.
    rtf::read(rtf, expected);

    MemoWatch watch;
    // Installed before the window opens, so the first paint cannot be missed.
    qApp->installEventFilter(&watch);
    TGensForm* form = TGensForm::OpenGensWindow(2, mainForm.get());
    ASSERT_NE(form, nullptr);
    // Up to 200 passes, stopping at the first paint.
    for (int i = 0; i < 200 && watch.paints == 0; ++i)
        QCoreApplication::processEvents();
    settle();
    qApp->removeEventFilter(&watch);

    NotesMemo* memo = form->Biographie->Memo;
    EXPECT_GT(watch.paints, 0);
    EXPECT_TRUE(watch.noteAtFirstPaint);
    // Laid out at the size it keeps: not resized, and so laid out again, once the note is in.
    EXPECT_EQ(watch.resizesWithNote, 0);
    EXPECT_TRUE(memo->verticalScrollBar()->isVisible());
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(memo->toPlainText(), expected.toPlainText());
    EXPECT_FALSE(form->Dirty);
    // Loading counts as no edit and leaves no undo step.
    EXPECT_FALSE(memo->document()->isModified());
    EXPECT_FALSE(memo->document()->isUndoAvailable());
}

// A biography shown held within a bound is saved as stored, byte for byte, when another field is saved.
TEST_F(GensFormTest, BiographyShownWithinABoundIsSavedAsStored)
{
    // Both notes are held within the bound when shown, so the memo opens read-only.
    const QByteArray notes[] = {testsupport::manyLinesNote(), testsupport::manyHeadingsNote()};
    for (const char* table : {"GENS", "TECHNICIEN"}) {
        const bool gens = QByteArray(table) == "GENS";
        const QString where = QStringLiteral("where %1 = 2").arg(QLatin1String(gens ? "NUMGENS" : "NUMTECH"));
        const QString row = QStringLiteral("from %1 ").arg(QLatin1String(table)) + where;
        for (const QByteArray& note : notes) {
            SCOPED_TRACE(std::string(table) + " " + std::to_string(note.size()));
            sql(QStringLiteral("update %1 set BIOGRAPHIE = ? ").arg(QLatin1String(table)) + where, {note});
            TPersonForm* form = gens ? static_cast<TPersonForm*>(open(2)) : static_cast<TPersonForm*>(openTech(2));
            ASSERT_NE(form, nullptr);
            // The biography is loaded on demand; this forces it before its state is checked.
            form->Biographie->ensureLoaded();
            EXPECT_TRUE(form->Biographie->Memo->isReadOnly());
            EXPECT_TRUE(form->Biographie->ReadOnlyNotice->isVisibleTo(form->Biographie));
            form->ObsGens->setPlainText(QStringLiteral("Vu"));
            form->TestChange();
            EXPECT_EQ(save(form), "");
            // The column is cast to a binary blob so that raw bytes are compared, with no text
            // conversion.
            EXPECT_EQ(sql(QStringLiteral("select cast(BIOGRAPHIE as blob sub_type 0) ") + row).toByteArray(), note);
            EXPECT_EQ(sql(QStringLiteral("select OBSERVATION ") + row).toString(), QStringLiteral("Vu"));
            form->subWindow()->close();
            settle();
        }
    }
}

TEST_F(GensFormTest, RecordLinkRoundTrip)
{
    TGensForm* form = open(2);
    // Film 10; the button inserts a link to it in the biography.
    prompter.answerText(QStringLiteral("10"));
    form->ToolButton4Click();
    EXPECT_TRUE(form->Dirty);
    EXPECT_EQ(save(form), QString());
    form->close();
    settle();

    TGensForm* again = open(2);
    const QString text = again->Biographie->Memo->toPlainText();
    EXPECT_TRUE(text.contains(QString::fromUtf8("Le_Jour_se_lève"))) << text.toStdString();
    const QTextDocument& doc = *again->Biographie->Memo->document();
    // Any position inside the link's visible text returns the whole link.
    const QString link = recordlink::linkAt(doc, int(text.indexOf(QStringLiteral("Jour"))));
    EXPECT_EQ(link, QString::fromUtf8("file://Fiche_Film:Le_Jour_se_lève#10"));
    again->BiographieURLClick(link, Qt::LeftButton);
    settle();
    EXPECT_NE(mainForm->findChildByClassAndNumber("TFilmForm", 10), nullptr);
    // A link to a person deleted since opens nothing and says nothing.
    prompter.clear();
    // An unknown person opens no window and shows no box.
    again->BiographieURLClick(QStringLiteral("file://Fiche_Gens:Personne#999"), Qt::LeftButton);
    EXPECT_EQ(mainForm->findChildByClassAndNumber("TGensForm", 999), nullptr);
    EXPECT_TRUE(prompter.shown().empty());
}

TEST_F(GensFormTest, DeleteKeyRemovesTheCreditAndKeepsOtherEdits)
{
    // NBJ holds 3 here, and the deletion lowers it to 2 in the same step.
    sql("update GENS set NBJ = 3 where NUMGENS = 1");
    TGensForm* form = open(1);
    form->DateNGens->setText(QStringLiteral("1904"));
    form->ListeFilmoGrid->setCurrentCell(1, 0); // Quai des brumes
    prompter.answerYes();
    // The credit goes from the database at once, and the tab count follows.
    form->DeleteActorCredit();
    EXPECT_EQ(sql("select count(*) from ACTEUR where NUMGENS = 1").toInt(), 2);
    EXPECT_EQ(sql("select NBJ from GENS where NUMGENS = 1").toInt(), 2);
    EXPECT_EQ(form->JvPage1->tabText(1), QStringLiteral("Acteur : 2"));
    // The unsaved date edit survives the refresh, and the window stays changed.
    EXPECT_EQ(form->DateNGens->text(), QStringLiteral("1904"));
    EXPECT_TRUE(form->Dirty);
}

TEST_F(GensFormTest, FailedLoadClosesAndNeverSaves)
{
    // Person 999 does not exist: the window opens but is marked not loaded.
    TGensForm* form = TGensForm::OpenGensWindow(999, mainForm.get());
    settle();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->Loaded);
    form->NomGens->setText(QStringLiteral("Quelqu'un"));
    // A window that failed to load never writes, even after an edit; the seven seeded people
    // remain.
    EXPECT_FALSE(form->SaveGens());
    EXPECT_EQ(sql("select count(*) from GENS").toInt(), 7);
    EXPECT_EQ(mainForm->findRecent(-999), nullptr);
    // Its close asks no question.
    EXPECT_TRUE(form->subWindow()->close());
}

TEST_F(GensFormTest, ActivationRereadsTheFilmographyAndACleanWindowsTags)
{
    TGensForm* form = open(1);
    TGensForm* other = open(2);
    ASSERT_NE(form, other);
    // The rows are added behind the open window; applySharedCommands, as on activation, reads them
    // again.
    sql("insert into MUSICIEN (NUMFILM, NUMGENS, NUMORDRE) values (11, 1, 1)");
    sql("insert into TAG (NUMTAG, LIBELLE) values (2, 'Polar')");
    sql("insert into TAG_GENS (NUMTAG, NUMGENS) values (2, 1)");
    form->applySharedCommands(*mainForm);
    // The new composer credit gives tab 3 its count and makes it visible.
    EXPECT_EQ(form->JvPage1->tabText(3), QStringLiteral("Compositeur : 1"));
    EXPECT_TRUE(form->JvPage1->isTabVisible(3));
    EXPECT_EQ(column(form->ListFilmMus, 0), QStringList{QStringLiteral("Quai des brumes")});
    EXPECT_EQ(form->LesTags->toPlainText(), QStringLiteral("Drame ; Polar ; "));
    EXPECT_FALSE(form->Dirty);

    // A changed window keeps its tags as edited.
    form->LesTags->setPlainText(QStringLiteral("Drame"));
    // A changed window rereads its filmography but not its tags, and the save button stays
    // enabled.
    form->applySharedCommands(*mainForm);
    EXPECT_EQ(form->LesTags->toPlainText(), QStringLiteral("Drame"));
    EXPECT_TRUE(form->Dirty);
    EXPECT_TRUE(mainForm->BtnSave->isEnabled());
}

TEST_F(GensFormTest, CloseQuestionSavesDropsOrKeeps)
{
    TGensForm* form = open(2);
    form->DateMGens->setText(QStringLiteral("1990"));
    // Cancel keeps the window open; No closes it without saving; Yes saves and closes.
    prompter.answerCancel();
    EXPECT_FALSE(form->subWindow()->close());
    EXPECT_EQ(prompter.shown().at(0).text, QString::fromUtf8("Vous avez modifié le Gens N° 2\r\nOn sauvegarde ???"));
    prompter.answerNo();
    EXPECT_TRUE(form->subWindow()->close());
    settle();
    EXPECT_TRUE(sql("select DATE_M from GENS where NUMGENS = 2").isNull());

    form = open(2);
    form->DateMGens->setText(QStringLiteral("1991"));
    prompter.answerYes();
    EXPECT_TRUE(form->subWindow()->close());
    settle();
    EXPECT_EQ(sql("select DATE_M from GENS where NUMGENS = 2").toString(), QStringLiteral("1991"));

    // The technician window asks the same question, with its own record kind.
    TTechForm* tech = openTech(2);
    tech->ObsGens->setPlainText(QStringLiteral("Oscar"));
    prompter.answerYes();
    EXPECT_TRUE(tech->subWindow()->close());
    EXPECT_EQ(prompter.shown().back().text,
              QString::fromUtf8("Vous avez modifié le Technicien N° 2\r\nOn sauvegarde ???"));
    EXPECT_EQ(sql("select OBSERVATION from TECHNICIEN where NUMTECH = 2").toString(), QStringLiteral("Oscar"));
}

TEST_F(GensFormTest, PseudonymDoubleClickOpensThatPerson)
{
    TGensForm* form = open(3);
    QTextCursor cursor = form->LesPseudos->textCursor();
    // In "Pseudo A ; Pseudo B ; ", position 13 is the "e" of "Pseudo B", which is person 5.
    cursor.setPosition(13); // in "Pseudo B"
    form->LesPseudos->setTextCursor(cursor);
    form->LesPseudosDblClick();
    settle();
    EXPECT_NE(mainForm->findChildByClassAndNumber("TGensForm", 5), nullptr);
}

TEST_F(GensFormTest, PreviewBecomesTheHeadPhotoWithItsOwnBytes)
{
    TGensForm* form = open(2);
    const QByteArray bytes = testsupport::encodedPicture(testsupport::filledPicture(30, 90, Qt::green), "PNG");
    ASSERT_TRUE(form->AddPictureFile(writeFile(QStringLiteral("portrait.png"), bytes)));
    prompter.answerYes();
    // Yes confirms that the previewed library picture becomes the head photo.
    form->HeadPhotoFromPreview();
    EXPECT_TRUE(form->PhotoChanged);
    // Portrait: the box's height, the width in proportion.
    EXPECT_EQ(form->PhotoGens->size(), QSize(93, 280));
    EXPECT_EQ(save(form), QString());
    // The photo keeps the file's own bytes, not a re-encoding, and the picture also stays in the
    // library.
    EXPECT_EQ(sql("select PHOTO from GENS where NUMGENS = 2").toByteArray(), bytes);
    EXPECT_EQ(sql("select count(*) from XTRA_GENS where NUMGENS = 2").toInt(), 1);
}

TEST_F(GensFormTest, FilesDroppedGoWhereTheyFall)
{
    TGensForm* form = open(2);
    form->resize(1000, 800);
    settle();
    const QByteArray picture = testsupport::encodedPicture(testsupport::filledPicture(40, 60, Qt::red), "PNG");
    const QString file = writeFile(QStringLiteral("tete.png"), picture);
    auto drop = [&](QWidget* target, const QString& path) {
        // Heap-allocated and deleted once both events have been handled.
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(path)});
        // The point is in the form's coordinates, because both events go to the form, which picks
        // the target from the point.
        const QPoint at = target->mapTo(form, QPoint(target->width() / 2, target->height() / 2));
        // A drop follows the drag's entering, as the windowing system sends them.
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form, &enter);
        QDropEvent event(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form, &event);
        delete data;
        settle();
    };
    drop(form->PhotoGens, file);
    // Dropped on the photo, the file becomes the pending head photo.
    EXPECT_TRUE(form->PhotoChanged);
    EXPECT_TRUE(form->Dirty);
    EXPECT_EQ(form->Photo.bytes, picture);

    form->JvPage1->setCurrentIndex(7);
    settle();
    drop(form->ListeMultiMedia, file);
    // Dropped on the library list, the file's path is listed until the save.
    EXPECT_EQ(form->ListeMultiMedia->cells(0, 0), file);
    EXPECT_EQ(form->ListeMultiMedia->tag, -1);

    form->JvPage1->setCurrentIndex(0);
    settle();
    // Dropped on the biography, a text file's contents replace the memo's text.
    drop(form->Biographie->Memo, writeFile(QStringLiteral("bio.txt"), "Né à Paris."));
    EXPECT_EQ(form->Biographie->Memo->toPlainText(), QString::fromUtf8("Né à Paris."));
}

TEST_F(GensFormTest, EntryUnderTheCaret)
{
    const QString memo = QStringLiteral("Film noir ; Western ;");
    // The leading blank is trimmed but the trailing one is kept, so caret 14 in "Western" gives
    // "Western ".
    EXPECT_EQ(TGensForm::EntryAt(memo, 6), QStringLiteral("Film noir "));
    EXPECT_EQ(TGensForm::EntryAt(memo, 14), QStringLiteral("Western "));
    EXPECT_EQ(TGensForm::EntryAt(memo, 0), QStringLiteral("Film noir "));
    EXPECT_EQ(TGensForm::EntryAt(QString(), 0), QString());
    // Names are split on ";" and line breaks, trimmed, and empty ones are dropped.
    EXPECT_EQ(persondata::MemoNames(QStringLiteral("Drame ; Comédie ;;")),
              (QStringList{QStringLiteral("Drame"), QStringLiteral("Comédie")}));
    EXPECT_EQ(persondata::MemoNames(QStringLiteral("Drame;\r\nComédie")),
              (QStringList{QStringLiteral("Drame"), QStringLiteral("Comédie")}));
}

TEST_F(GensFormTest, TechnicianWindowLoadsSavesAndRefusesAnotherTechniciansName)
{
    TTechForm* form = openTech(1);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->subWindow()->windowTitle(), QString::fromUtf8("Visualisation du Technicien N° : 1 (TechForm)"));
    // The technician window opens on its filmography page.
    EXPECT_EQ(form->JvPage1->currentIndex(), 1);
    // Film 10 is listed once, with its first trade, while the tab counts both credits.
    EXPECT_EQ(column(form->ListeFilmoGrid, 1), QStringList{QString::fromUtf8("Décors")});
    EXPECT_EQ(form->JvPage1->tabText(1), QStringLiteral("Filmographie : 2"));
    EXPECT_EQ(form->NomGens->maxLength(), 70);

    // Another technician's name, blanks aside, is refused; one spelt with other accents is another name, which
    // the film save and the exchange find exactly.
    form->NomGens->setText(QString::fromUtf8(" Léon Barsacq "));
    // With its blanks trimmed, the name equals technician 2's and is refused.
    EXPECT_EQ(save(form), QString::fromUtf8("Hou lala ca va pas\r\npeut pas enregistrer\r\nle Technicien existe "
                                            "déja!!!!\r\nfaut faire attention"));
    form->NomGens->setText(QStringLiteral("Leon Barsacq"));
    // Without the accent it is a different name, saved as typed.
    EXPECT_EQ(save(form), "");
    EXPECT_EQ(sql("select ALIAS from TECHNICIEN where NUMTECH = 1").toString(), "Leon Barsacq");
    form->NomGens->setText(QStringLiteral("Alexandre Trauner"));
    ASSERT_TRUE(form->HeadPhotoFromFile(writeFile(
        QStringLiteral("t.png"), testsupport::encodedPicture(testsupport::filledPicture(50, 80, Qt::blue), "PNG"))));
    form->LesTags->setPlainText(QStringLiteral("Décorateur ; Décorateur"));
    form->LesTagsTag = -1;
    // The tag named twice is created once and linked once.
    EXPECT_EQ(save(form), QString::fromUtf8("Creation Tag : \r\nDécorateur"));
    // A photo and no biography give the technician code "A".
    EXPECT_EQ(sql("select DATA from TECHNICIEN where NUMTECH = 1").toString(), QStringLiteral("A"));
    EXPECT_EQ(sql("select count(*) from TAG_TECH where NUMTECH = 1").toInt(), 1);
    EXPECT_TRUE(mainForm->TabTagTech->isVisible());

    // A technician with no film: the filmography tab hidden.
    TTechForm* other = openTech(2);
    EXPECT_FALSE(other->JvPage1->isTabVisible(1));
    // With true, the call returns the window already open.
    EXPECT_EQ(TTechForm::OpenTechWindow(1, mainForm.get(), true), form);
}

} // namespace

namespace {

// The record exchange's Ctrl+A copies the person from any field of the window, the text fields included, where
// Ctrl+A would otherwise select the text; without the export open, Ctrl+A selects the text as usual.
TEST_F(GensFormTest, ExportShortcutWinsOverTheTextFieldsOfThePersonWindow)
{
    TGensForm* form = open(1);
    mainForm->show();
    QApplication::setActiveWindow(mainForm.get());
    settle();
    int exports = 0;
    // Counts the export action's triggers.
    QObject::connect(mainForm->ExtractionFicheActeur1, &QAction::triggered, [&] { ++exports; });
    mainForm->ExtractionFicheActeur1->setEnabled(true);
    // The shortcut collides with the text fields' own select-all.
    mainForm->ExtractionFicheActeur1->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    QWidget* const fields[] = {form->NomGens, form->DateNGens, form->ObsGens, form->LesTags, form->Biographie->Memo};
    for (QWidget* field : fields) {
        SCOPED_TRACE(field->objectName().toStdString());
        // The first page is shown, then whichever page holds the field, so the field can take
        // focus.
        form->JvPage1->setCurrentWidget(form->JvPage1->widget(0));
        for (int i = 0; i < form->JvPage1->count(); ++i)
            if (form->JvPage1->widget(i)->isAncestorOf(field))
                form->JvPage1->setCurrentIndex(i);
        field->setFocus();
        settle();
        const int before = exports;
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        // Each field passes Ctrl+A to the action instead of selecting its text.
        EXPECT_EQ(exports, before + 1);
    }

    // With the shortcut cleared and the action disabled, Ctrl+A selects the text.
    mainForm->ExtractionFicheActeur1->setShortcut(QKeySequence());
    mainForm->ExtractionFicheActeur1->setEnabled(false);
    form->JvPage1->setCurrentIndex(0);
    form->NomGens->setFocus();
    settle();
    QTest::keyClick(form->NomGens, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(form->NomGens->selectedText(), form->NomGens->text());
    // The last key press added no export.
    EXPECT_EQ(exports, int(std::size(fields)));
}

} // namespace
