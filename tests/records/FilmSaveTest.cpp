// The film save, through the film window over a real database: the film row, a new film, the box office, the
// media and poster, the credits and tags, what each failure leaves, and input the database cannot hold.
#include "app/core/DataKadr.h"
#include "app/core/FormatsLocaux.h"
#include "app/core/MainForm.h"
#include "app/lists/ListWindows.h"
#include "app/records/FilmForm.h"
#include "app/records/FilmWrite.h"
#include "app/records/NotesEditor.h"
#include "app/records/Rtf.h"
#include "app/records/StringGrid.h"
#include "common/phonetic/Phonetic.h"
#include "tests/records/FilmWindowFixture.h"
#include "tests/records/OverBoundNotes.h"
#include "tests/support/ProgramTest.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TestPictures.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using testsupport::settle;

// Encodes a w by h picture of one colour as PNG bytes; the tests vary size and colour so that two
// files with the same name carry different content, and so MediaSizeText can be checked against an
// exact byte count.
QByteArray png(int w, int h, Qt::GlobalColor colour = Qt::darkGreen)
{
    return testsupport::encodedPicture(testsupport::filledPicture(w, h, colour), "PNG");
}

// Fixture for the save tests: the film window fixture with a fixed clock and the list windows
// registered. Its helpers open film windows with every page built and the prompter emptied, fill
// credit grids the way editing does, and run the save while collecting only the boxes that the
// save itself showed.
class FilmSaveTest : public testsupport::FilmWindowFixture {
protected:
    void SetUp() override
    {
        // Set before the base SetUp so the whole test sees one date; FilmRowColumnsFollowTheFields
        // expects LAST_MODIF to be exactly this day.
        clock.setToday(QDate(2026, 12, 15));
        FilmWindowFixture::SetUp();
        // Without this registration the list buttons used by filmList and personList would open no
        // window, and the save's changes to MListeFilm and MListeGens could not be observed.
        registerListWindows(*mainForm);
    }

    // Film 1 has credits, tags, a poster and box office; films 3 and 4 only their titles.
    void seed() override
    {
        // Two genres the genre test relies on: " Drame" must resolve to 901 without a third
        // CATEGORIE row being added.
        sql("insert into CATEGORIE (NUMCTGIE, LIBELLE) values (901, 'Drame')");
        sql("insert into CATEGORIE (NUMCTGIE, LIBELLE) values (902, 'Comédie')");
        // Film 1 has both a synopsis and a poster (NUM_AFF 50), so its stored CIN_TV 'X' matches
        // FilmDataCode(true, true).
        sql("insert into FILM (NUMFILM, TITRE, PAYS, NUMCTGIE, SYNOPSYS, NUM_AFF, PROD, ANN_E, CIN_TV)"
            " values (1, 'Les Tontons flingueurs', 'France', 902, 'Un truand...', 50, '1963-11-27', 1963, 'X')");
        sql("insert into FILM (NUMFILM, TITRE, PAYS) values (3, 'Amadeus', 'Etats-Unis')");
        sql("insert into FILM (NUMFILM, TITRE, PAYS) values (4, 'Avatar', 'Etats-Unis')");
        // The alias at index i gets NUMGENS i + 1, so the tests refer to the first actor as 1, the
        // director as 3 and the composer as 4; the upper-case and hyphenated aliases let the crew
        // test show that case and "_" do not match.
        const char* people[] = {"Lino Ventura", "Bernard Blier", "Georges Lautner",
                                "Michel Magne", "DUPONT",        "Anne-Sophie"};
        for (int i = 0; i < 6; ++i)
            sql("insert into GENS (NUMGENS, ALIAS) values (?, ?)", {i + 1, QString::fromUtf8(people[i])});
        // Film 1's credits: two actors at orders 1 and 2 and one director, which the failure test
        // expects to find unchanged after its refused grids.
        sql("insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE, PERSONNAGE) values (1, 1, 1, 'Fernand Naudin')");
        sql("insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE, PERSONNAGE) values (1, 2, 2, 'Raoul Volfoni')");
        sql("insert into REALISATEUR (NUMFILM, NUMGENS, NUMORDRE) values (1, 3, 1)");
        // The apostrophe in the next alias is doubled for SQL; that alias and the one ending in
        // '*' let the technician tests show such names are matched as written.
        sql("insert into TECHNICIEN (NUMTECH, ALIAS) values (1, 'Leon')");
        sql("insert into TECHNICIEN (NUMTECH, ALIAS) values (2, 'Jean d''Eaubonne')");
        sql("insert into TECHNICIEN (NUMTECH, ALIAS) values (3, 'Studio*')");
        sql("insert into METIERS_TECH (NUMMETIER, LIBELLE) values (1, 'Décors')");
        sql("insert into TAG (NUMTAG, LIBELLE) values (1, 'Drame')");
        sql("insert into TAG_FILM (NUMTAG, NUMFILM) values (1, 1)");
        // Poster 50: the blob of a 30 by 60 PNG, linked to film 1 as an 'Image' and named by
        // FILM.NUM_AFF; it is the fourth MULTIMEDIA row counted in the photo test.
        sql("insert into MULTIMEDIA (NUMXTRA, TITRE, EXTRAIT) values (50, 'affiche.png', ?)", {png(30, 60)});
        sql("insert into XTRA_MVI (NUMXTRA, NUMFILM, TYPEXTRA) values (50, 1, 'Image')");
        // Only budget, entries and currency are set; the box-office test works on film 3, which
        // has no BOXOFFICE row here.
        sql("insert into BOXOFFICE (NUMFILM, BUDGET, RECETTE, ENTREE, RORO) values (1, '1500000', null, '3321121',"
            " 'FRF')");
        // The records above were given their numbers: the procedures number the next ones after them.
        for (const char* generator : {"GENS_ID", "TECHNICIEN_ID", "METIERS_TECH_ID", "TAG_ID", "MULTIMEDIA_ID",
                                      "CATEGORIE_ID", "DISTRIBUTEUR_ID"})
            sql(QStringLiteral("set generator %1 to 1000").arg(QLatin1String(generator)));
    }
    // The film list, which the save patches.
    TMemoryTable& filmList()
    {
        // The list window is opened only once; the save updates rows of MListeFilm, so a test that
        // checks the list must open it before saving.
        if (!mainForm->findChildByClassAndTag("TListeFilmForm", TMainForm::FilmListTag)) {
            mainForm->BtnOpenClick();
            settle();
        }
        // EXPECT rather than ASSERT, because the helper returns a reference and cannot return
        // early.
        EXPECT_TRUE(dataKadr->MListeFilm.isOpen());
        return dataKadr->MListeFilm;
    }
    TMemoryTable& personList()
    {
        if (!mainForm->findChildByClassAndTag("TListeGensForm", TMainForm::GensListTag)) {
            mainForm->BtnOpenGensClick();
            settle();
        }
        EXPECT_TRUE(dataKadr->MListeGens.isOpen());
        return dataKadr->MListeGens;
    }

    // OpenFilmWindow can give null, which later tests ASSERT against. ensureAllPages builds every
    // page so the grids and memos exist before a test writes into them, and the prompter is
    // cleared so boxes shown while loading are not taken for save messages.
    TFilmForm* open(int n)
    {
        TFilmForm* form = TFilmForm::OpenFilmWindow(n, mainForm.get());
        settle();
        if (form)
            form->ensureAllPages();
        prompter.clear();
        return form;
    }
    TFilmForm* newFilm(const QString& title)
    {
        TFilmForm* form = TFilmForm::NewFilmWindow();
        settle();
        form->ensureAllPages();
        // The title is set by code after the window is built; a test passing only blanks gets the
        // empty-title refusal.
        form->TitreFilm->setText(title);
        prompter.clear();
        return form;
    }
    // Fills a credit grid as the editing does: names in column 1, roles in column 4, the grid flagged.
    static void fill(TStringGrid* grid, const QStringList& names, const QStringList& roles = {})
    {
        // One row more than there are names, so the grid ends with an empty row; clearCells then
        // empties any text left from the loaded credits.
        grid->setRowCount(int(names.size()) + 1);
        grid->clearCells();
        for (int r = 0; r < names.size(); ++r) {
            // Column 1 holds the name and column 4 the role; column 3 is where the save writes
            // back the record number, as the crew test checks.
            grid->setCells(1, r, names[r]);
            if (r < roles.size())
                grid->setCells(4, r, roles[r]);
        }
        // tag -1 is the grid's changed mark; later tests set it again by hand before a second save
        // so that a grid is written once more.
        grid->tag = -1;
    }
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        // Names may contain a subfolder, as "un/a.jpg" does, so the parent path is created before
        // the file is opened.
        const QString path = folder.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // The save, and the texts of the boxes it showed.
    QString save(TFilmForm* form)
    {
        // Only the texts added after this point are kept, joined with " / ", so an empty result
        // means the save showed no box at all.
        const qsizetype before = prompter.texts().size();
        const bool clean = form->SaveFilm();
        settle();
        const QString shown = prompter.texts().mid(before).join(QStringLiteral(" / "));
        // The save's return value must agree with the window's Dirty flag: true exactly when the
        // window was left clean.
        EXPECT_EQ(clean, !form->Dirty) << shown.toStdString();
        return shown;
    }
    // The title of the MDI subwindow holding the form; once a film is saved it carries the film
    // number.
    QString caption(TFilmForm* form) { return form->subWindow()->windowTitle(); }
};

// An unknown country is asked about before anything is written: answered No, the save fails, the
// film gets no number, the window stays dirty and FILM still holds the three seeded films. A
// country that film 1 already uses is saved with no question.
TEST_F(FilmSaveTest, NewCountryIsAskedFirstAndNoWritesNothing)
{
    TFilmForm* form = newFilm(QStringLiteral("Le Cercle rouge"));
    form->PaysTournage->setText(QStringLiteral("Atlantide"));
    prompter.answerNo();
    EXPECT_FALSE(form->SaveFilm());
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].text,
              QString::fromUtf8("Vous allez créer un nouveau Pays!!!.\r\nPays = Atlantide\r\nContinuer?"));
    EXPECT_EQ(form->FilmNumber, 0);
    EXPECT_TRUE(form->Dirty);
    EXPECT_EQ(sql("select count(*) from FILM").toInt(), 3);

    // A country some film has already: no question.
    prompter.clear();
    form->PaysTournage->setText(QStringLiteral("France"));
    EXPECT_TRUE(form->SaveFilm());
    EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
}

// A new film is saved while the film list is filtered to the letter A and ten recent entries
// exist. The blank title is refused first; the trimmed title is then saved under number 2. The
// recent menu stays at ten entries with the new one first, and the list returns to all films with
// the new row in title order.
TEST_F(FilmSaveTest, NewFilmGetsItsNumberCaptionRecentEntryAndListRow)
{
    mainForm->BtnOpenClick();
    settle();
    TChildForm* list = mainForm->findChildByClassAndTag("TListeFilmForm", TMainForm::FilmListTag);
    ASSERT_NE(list, nullptr);
    auto* tous = list->findChild<QToolButton*>(QStringLiteral("ButtonTous"));
    auto* letterA = list->findChild<QToolButton*>(QStringLiteral("ButtonA"));
    ASSERT_TRUE(tous && letterA);
    letterA->click();
    settle();
    ASSERT_TRUE(dataKadr->MListeFilm.isFiltered());
    // Entries 100 to 109 fill the menu, so after the save it still counts ten: the new entry goes
    // first and the count does not grow.
    for (int n = 100; n < 110; ++n)
        mainForm->AddRecent(QStringLiteral("Film %1").arg(n), n);

    // A title with no empty field of its own: an empty title is refused first.
    TFilmForm* form = newFilm(QStringLiteral("   "));
    EXPECT_FALSE(form->SaveFilm());
    EXPECT_EQ(prompter.texts(), QStringList{"Eh Oh, il me faut au moins\r\nun titre pour le Film!!!"});
    EXPECT_EQ(form->FilmNumber, 0);

    prompter.clear();
    form->TitreFilm->setText(QStringLiteral(" Amelie "));
    // The title has spaces around it: FILM receives "Amelie", while the recent entry and the list
    // row keep " Amelie ".
    EXPECT_EQ(save(form), "");
    // The generator's first number.
    EXPECT_EQ(form->FilmNumber, 2);
    EXPECT_EQ(caption(form), QString::fromUtf8("Modification du Film N° : 2 (FilmForm)"));
    // THE_SOUNDEX must equal the key phonetic::TitlePhoneticKey gives for the trimmed title.
    EXPECT_EQ(rows("select TITRE, THE_SOUNDEX from FILM where NUMFILM = 2"),
              QStringList{"Amelie|" + phonetic::TitlePhoneticKey(QStringLiteral("Amelie"))});
    const QList<QAction*> recent = mainForm->recentEntries();
    ASSERT_EQ(recent.size(), 10);
    // The entry text is the title as typed, a space and the number in brackets: " Amelie " + "
    // (2)".
    EXPECT_EQ(recent[0]->text(), " Amelie  (2)");
    EXPECT_EQ(recent[0]->data().toInt(), 2);
    EXPECT_EQ(form->RecentMenuItem, recent[0]);
    // The save unchecked the letter filter and checked "all", and the list table is no longer
    // filtered.
    EXPECT_TRUE(tous->isChecked());
    EXPECT_FALSE(letterA->isChecked());
    // In the list's order, unfiltered: between Amadeus and Avatar.
    TMemoryTable& films = dataKadr->MListeFilm;
    EXPECT_FALSE(films.isFiltered());
    QStringList titles;
    for (int r = 0; r < films.rowCount(); ++r)
        titles << films.value(r, QStringLiteral("TITRE")).toString();
    // Inserted with the trimmed title, then shown as typed.
    EXPECT_EQ(titles, (QStringList{"Amadeus", " Amelie ", "Avatar", "Les Tontons flingueurs"}));
    EXPECT_FALSE(form->Dirty);
    EXPECT_FALSE(mainForm->BtnSave->isEnabled());
}

// For each case the year, running time, release date and star boxes are written into film 1 and
// read back from FILM. Text that is no number gives 0, an empty date gives NULL, and the number of
// ticked boxes gives COUPCOEUR.
TEST_F(FilmSaveTest, FilmRowColumnsFollowTheFields)
{
    TFilmForm* form = open(1);
    // The date is typed in the locale's short format, whatever the platform's format is; FILM must
    // store 1964-12-24.
    const QString typedDate = QDate(1964, 12, 24).toString(FormatsLocaux.shortDateFormat);
    const struct {
        const char* annee;
        const char* duree;
        QString prod;
        int checked;
        const char* expected; // ANN_E|DUR_E|PROD|COUPCOEUR
        QStringList messages;
    } cases[] = {
        {"abc", "", "", 3, "0|0|null|3", {}},
        {"1964", "105", typedDate, 5, "1964|105|1964-12-24|5", {}},
        // An unreadable date keeps the stored one; the rest is written.
        {"1965",
         "x",
         "31/02/2008",
         0,
         "1965|0|1964-12-24|0",
         {QString::fromUtf8("La date de Sortie en salles n'est pas valide\r\nEt ne sera pas enregistrée !!!")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        prompter.clear();
        form->Annee->setText(QString::fromUtf8(c.annee));
        form->Duree->setText(QString::fromUtf8(c.duree));
        form->Prod->setText(c.prod);
        // Boxes 0 to checked - 1 are ticked: checked 3 ticks three, 5 ticks all five, 0 none.
        for (int i = 0; i < 5; ++i)
            form->JvgCheckBox[i]->setChecked(i < c.checked);
        form->TestChange();
        EXPECT_TRUE(form->SaveFilm());
        // The first two cases show no box; the third shows the invalid-date warning alone, and the
        // row keeps the date the second case stored.
        EXPECT_EQ(prompter.texts(), c.messages);
        EXPECT_EQ(rows("select ANN_E, DUR_E, PROD, COUPCOEUR from FILM where NUMFILM = 1"),
                  QStringList{QString::fromUtf8(c.expected)});
        // The field keeps its text even when the date is not stored.
        EXPECT_EQ(form->Prod->text(), c.prod);
    }
    // Each save stamps LAST_MODIF with the fixed clock's day.
    EXPECT_EQ(sql("select LAST_MODIF from FILM where NUMFILM = 1").toDate(), QDate(2026, 12, 15));
}

// FilmDataCode maps (synopsis, poster) to "", "A", "S" and "X". Saving film 1 with a blank
// synopsis stores an empty SYNOPSYS and "A", keeps poster 50 and sets the list's DATA column; a
// real synopsis with the poster removed gives "S" and NUM_AFF 0.
TEST_F(FilmSaveTest, DataCodeFollowsSynopsisAndLinkedPoster)
{
    struct Case {
        bool synopsis, poster;
        const char* code;
    };
    const Case codes[] = {{false, false, ""}, {false, true, "A"}, {true, false, "S"}, {true, true, "X"}};
    for (const Case& c : codes)
        EXPECT_EQ(filmdata::FilmDataCode(c.synopsis, c.poster), QString::fromLatin1(c.code));

    TMemoryTable& films = filmList();
    TFilmForm* form = open(1);
    // Blanks alone are no synopsis; the poster 50 stays.
    form->Synopsys->setPlainText(QStringLiteral("   "));
    EXPECT_EQ(save(form), "");
    EXPECT_EQ(rows("select SYNOPSYS, CIN_TV, NUM_AFF from FILM where NUMFILM = 1"), QStringList{"|A|50"});
    ASSERT_TRUE(films.locate(QStringLiteral("NUMFILM"), 1));
    EXPECT_EQ(films.fieldValue(QStringLiteral("DATA")).toString(), "A");

    form->Synopsys->setPlainText(QStringLiteral("Un truand se range."));
    // SupAffClick asks before removing the poster; Yes is queued so the removal goes through, and
    // its box is cleared so the save reports only its own.
    prompter.answerYes();
    form->SupAffClick();
    prompter.clear();
    EXPECT_EQ(save(form), "");
    EXPECT_EQ(rows("select CIN_TV, NUM_AFF from FILM where NUMFILM = 1"), QStringList{"S|0"});
}

// The typed genre is trimmed before lookup: " Drame" finds 901 and no category is added. "Policier
// " creates a category stored as "Policier", while the list row shows the label as typed. An empty
// genre stores NULL.
TEST_F(FilmSaveTest, GenreIsFoundByItsTrimmedLabelOrCreated)
{
    TMemoryTable& films = filmList();
    TFilmForm* form = open(3);
    // Editable so that setEditText can enter a label that is not among the combo's items.
    form->GenreFilm->setEditable(true);
    form->GenreFilm->setEditText(QStringLiteral(" Drame"));
    form->TestChange();
    EXPECT_EQ(save(form), "");
    EXPECT_EQ(sql("select NUMCTGIE from FILM where NUMFILM = 3").toInt(), 901);
    EXPECT_EQ(sql("select count(*) from CATEGORIE").toInt(), 2);

    form->GenreFilm->setEditText(QStringLiteral("Policier "));
    form->TestChange();
    EXPECT_EQ(save(form), "");
    EXPECT_EQ(
        sql("select C.LIBELLE from FILM F join CATEGORIE C on C.NUMCTGIE = F.NUMCTGIE where F.NUMFILM = 3").toString(),
        "Policier");
    ASSERT_TRUE(films.locate(QStringLiteral("NUMFILM"), 3));
    EXPECT_EQ(films.fieldValue(QStringLiteral("LIBELLE")).toString(), "Policier ");

    form->GenreFilm->setEditText(QString());
    form->TestChange();
    EXPECT_EQ(save(form), "");
    EXPECT_TRUE(sql("select NUMCTGIE from FILM where NUMFILM = 3").isNull());
}

// Each box-office field keeps only its digits, stored as text, and the currency word. "1 200 000
// $" gives 1200000 and currency "$"; "3.5 M€" gives 35, the point being no digit; twenty digits,
// more than a signed 64-bit integer holds, are kept whole. The fields are then shown again with
// the locale separator.
TEST_F(FilmSaveTest, BoxOfficeKeepsItsDigitsAsText)
{
    TFilmForm* form = open(3);
    const QChar sep = FormatsLocaux.thousandSeparator;
    form->Budget->setText(QStringLiteral("1 200 000 $"));
    form->Recette->setText(QString::fromUtf8("3.5 M€"));
    form->Entrees->setText(QStringLiteral("12345678901234567890"));
    EXPECT_EQ(save(form), "");
    EXPECT_EQ(rows("select BUDGET, RECETTE, ENTREE, RORO from BOXOFFICE where NUMFILM = 3"),
              QStringList{"1200000|35|12345678901234567890|$"});
    EXPECT_EQ(form->Budget->text(), QStringLiteral("1_200_000 $").replace(u'_', sep));
    // One currency is stored in RORO and shown after each amount, so the receipts show "$" though
    // "€" was typed.
    EXPECT_EQ(form->Recette->text(), QStringLiteral("35 $"));
    EXPECT_EQ(form->Entrees->text(), QStringLiteral("12_345_678_901_234_567_890").replace(u'_', sep));

    // Twenty digits survive a load and a second save; no digits at all store NULL, a zero shows empty.
    form->subWindow()->close();
    settle();
    form = open(3);
    EXPECT_EQ(form->Entrees->text(), QStringLiteral("12_345_678_901_234_567_890").replace(u'_', sep));
    // The currency typed is now "FRF"; the 0 is stored as 0 but shown empty, leaving " FRF", and
    // "inconnu", with no digit, stores NULL.
    form->Budget->setText(QStringLiteral("0 FRF"));
    form->Recette->setText(QStringLiteral("inconnu"));
    EXPECT_EQ(save(form), "");
    EXPECT_EQ(rows("select BUDGET, RECETTE, ENTREE, RORO from BOXOFFICE where NUMFILM = 3"),
              QStringList{"0|null|12345678901234567890|FRF"});
    EXPECT_EQ(form->Budget->text(), " FRF");
    EXPECT_EQ(form->Recette->text(), "");
}

// Two photos named a.jpg from two folders and a poster file are added to film 3. The save stores
// each once; the later of two same-named items gets the other's number and "1_" before its name.
// The poster's number goes to NUM_AFF and the grid, CIN_TV becomes "A", and a second save adds
// nothing.
TEST_F(FilmSaveTest, PhotosOfOneNameAndAPosterFileAreStoredOnce)
{
    TFilmForm* form = open(3);
    const QString first = writeFile(QStringLiteral("un/a.jpg"), png(20, 30, Qt::red));
    const QString second = writeFile(QStringLiteral("deux/a.jpg"), png(40, 30, Qt::blue));
    const QString poster = writeFile(QStringLiteral("affiche.png"), png(60, 90));
    ASSERT_TRUE(form->AddPhotoFile(first));
    ASSERT_TRUE(form->AddPhotoFile(second));
    ASSERT_TRUE(form->PosterFromFile(poster));
    // Activation empties PosterFileName; the poster's row still knows it is the poster.
    form->applySharedCommands(*mainForm);
    EXPECT_EQ(form->PosterFileName, "");
    EXPECT_EQ(save(form), "");

    const QStringList stored =
        rows("select M.TITRE, M.NUMXTRA from MULTIMEDIA M join XTRA_MVI X on X.NUMXTRA = M.NUMXTRA"
             " where X.NUMFILM = 3 order by M.NUMXTRA");
    ASSERT_EQ(stored.size(), 3);
    // Rows 0 (poster), 1 (the second a.jpg) and 2 are handled in order: row 2 meets row 1 showing "a.jpg".
    const QString posterNumber = stored[0].section(u'|', 1);
    const QString secondNumber = stored[1].section(u'|', 1);
    EXPECT_EQ(stored[0].section(u'|', 0, 0), "affiche.png");
    EXPECT_EQ(stored[1].section(u'|', 0, 0), "a.jpg");
    // If the second a.jpg was stored as 1002, the third is titled "10021_a.jpg".
    EXPECT_EQ(stored[2].section(u'|', 0, 0), secondNumber + "1_a.jpg");
    EXPECT_EQ(sql("select NUM_AFF from FILM where NUMFILM = 3").toString(), posterNumber);
    EXPECT_EQ(sql("select CIN_TV from FILM where NUMFILM = 3").toString(), "A");
    EXPECT_EQ(form->PosterNumber, posterNumber.toInt());
    EXPECT_EQ(form->ListeMultimedia->cells(0, 0), "affiche.png");
    EXPECT_EQ(form->ListeMultimedia->cells(1, 0), posterNumber);
    // Column 3 shows the size text computed from the poster file's byte count.
    EXPECT_EQ(form->ListeMultimedia->cells(3, 0), TFilmForm::MediaSizeText(png(60, 90).size()));
    // After a clean save the media grid's changed mark is 0.
    EXPECT_EQ(form->ListeMultimedia->tag, 0);

    // A second save stores nothing again and keeps the poster.
    form->TestChange();
    EXPECT_EQ(save(form), "");
    // Four rows: the seeded poster 50 and the three stored by the first save.
    EXPECT_EQ(sql("select count(*) from MULTIMEDIA").toInt(), 4);
    EXPECT_EQ(sql("select NUM_AFF from FILM where NUMFILM = 3").toString(), posterNumber);
}

// The save stops at the media row whose file was moved away. The film row is already written, no
// XTRA_MVI link is made for either file, the row keeps its full path and number 0, and the window
// stays dirty. Once the file is back the next save stores both items.
TEST_F(FilmSaveTest, AVanishedFileStopsTheSaveAtItsRowAndTheNextSaveGoesOn)
{
    TFilmForm* form = open(3);
    const QString kept = writeFile(QStringLiteral("kept.png"), png(20, 20));
    const QString gone = writeFile(QStringLiteral("gone.png"), png(20, 20));
    ASSERT_TRUE(form->AddPhotoFile(kept));
    ASSERT_TRUE(form->AddPhotoFile(gone)); // row 0
    form->PaysTournage->setText(QStringLiteral("France"));
    // Moved between adding and saving, so AddPhotoFile succeeded but the save cannot read the
    // file.
    QFile::rename(gone, gone + ".moved");
    const QString shown = save(form);
    // The message names the full path that the row still holds.
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Impossible de lire le fichier :\r\n") + gone)) << shown.toStdString();
    EXPECT_TRUE(form->Dirty);
    EXPECT_EQ(caption(form), QString::fromUtf8("Modification du Film N° : 3 (FilmForm)"));
    // The steps before the media are written; the row keeps its path and "0".
    EXPECT_EQ(sql("select PAYS from FILM where NUMFILM = 3").toString(), "France");
    EXPECT_EQ(sql("select count(*) from XTRA_MVI where NUMFILM = 3").toInt(), 0);
    EXPECT_EQ(form->ListeMultimedia->cells(0, 0), gone);
    EXPECT_EQ(form->ListeMultimedia->cells(1, 0), "0");

    QFile::rename(gone + ".moved", gone);
    prompter.clear();
    EXPECT_EQ(save(form), "");
    EXPECT_EQ(rows("select M.TITRE from MULTIMEDIA M join XTRA_MVI X on X.NUMXTRA = M.NUMXTRA where X.NUMFILM = 3"
                   " order by M.TITRE"),
              (QStringList{"gone.png", "kept.png"}));
}

// Crew grids of film 3 with blank rows, padded names, a repeated actor and pattern characters.
// Blank rows are skipped but later rows keep their position as NUMORDRE; names are trimmed, roles
// are not, and names are compared as written. Created people join the person list with their film
// count, numbers go back to column 3, and the film list follows the first director and composer.
TEST_F(FilmSaveTest, CrewRowsKeepTheirPositionsAndLookUpNamesLiterally)
{
    TMemoryTable& films = filmList();
    TMemoryTable& people = personList();
    TFilmForm* form = open(3);
    // Row 2 is empty, so the third name is written with NUMORDRE 3; "  Anne_Sophie " is trimmed
    // and, "_" being no wildcard, does not find GENS 6.
    fill(form->RealisateurGrid, {"Georges Lautner", "", "  Anne_Sophie "});
    // Differs from the seeded upper-case alias only by case, so a new person is created.
    fill(form->CompositeurGrid, {"Dupont"});
    fill(form->ProducteurGrid, {"%"});
    // The second distributor name ends in '*', which is kept as a plain character.
    fill(form->DistributeurGrid, {"Gaumont", "Gaumont*"});
    fill(form->ListeActeurGrid, {"Lino Ventura", "Bernard Blier", "", "Lino Ventura"},
         {"Fernand", " Raoul ", "", "Le sosie"});
    EXPECT_EQ(save(form), "");
    EXPECT_EQ(rows("select G.ALIAS, R.NUMORDRE from REALISATEUR R join GENS G on G.NUMGENS = R.NUMGENS"
                   " where R.NUMFILM = 3 order by R.NUMORDRE"),
              (QStringList{"Georges Lautner|1", "Anne_Sophie|3"}));
    // Typed names are no patterns: "_", "%" and case find nobody else.
    EXPECT_EQ(sql("select count(*) from GENS where ALIAS in ('Anne_Sophie', 'Dupont', '%')").toInt(), 3);
    // Six seeded people plus the three created from "Anne_Sophie", "Dupont" and "%".
    EXPECT_EQ(sql("select count(*) from GENS").toInt(), 9);
    EXPECT_EQ(rows("select D.LIBELLE, DF.NUMORDRE from DISTRI_FILM DF join DISTRIBUTEUR D"
                   " on D.NUMDISTRIBUTEUR = DF.NUMDISTRIBUTEUR where DF.NUMFILM = 3 order by DF.NUMORDRE"),
              (QStringList{"Gaumont|1", "Gaumont*|2"}));
    EXPECT_EQ(rows("select NUMGENS, NUMORDRE, PERSONNAGE from ACTEUR where NUMFILM = 3 order by NUMORDRE"),
              (QStringList{"1|1|Fernand", "2|2| Raoul ", "1|4|Le sosie"}));
    // Numbers written back into the grids.
    EXPECT_EQ(form->RealisateurGrid->cells(3, 0), "3");
    // The fourth actor row, the repeated first actor, gets number 1 back in column 3.
    EXPECT_EQ(form->ListeActeurGrid->cells(3, 3), "1");
    // The people created are in the person list, with their film count.
    ASSERT_TRUE(people.locate(QStringLiteral("ALIAS"), QStringLiteral("Dupont")));
    EXPECT_EQ(people.fieldValue(QStringLiteral("NBJ")).toInt(), 1);
    EXPECT_EQ(sql("select NBJ from GENS where ALIAS = 'Dupont'").toInt(), 1);
    // Person 1 has two actor rows in film 3 and one in film 1, yet NBJ is 2: it counts films, not
    // credit rows.
    EXPECT_EQ(sql("select NBJ from GENS where NUMGENS = 1").toInt(), 2);
    // The list row follows the first director and composer.
    ASSERT_TRUE(films.locate(QStringLiteral("NUMFILM"), 3));
    EXPECT_EQ(films.fieldValue(QStringLiteral("REALISATEUR")).toString(), "Georges Lautner");
    EXPECT_EQ(films.fieldValue(QStringLiteral("COMPOSITEUR")).toString(), "Dupont");
}

// Each credit grid is written as a whole: a repeated director and an engine error on one actor
// each undo their grid, people that grid created included, and show a box naming the person. Other
// steps such as the new title are written, and the window stays unsaved with tag -1 and the save
// button enabled.
TEST_F(FilmSaveTest, AFailingRowLeavesItsGridAsItWasAndTheWindowUnsaved)
{
    TMemoryTable& people = personList();
    TFilmForm* form = open(1);
    // The same director twice: the second insert is refused, so nothing of the grid is kept.
    fill(form->RealisateurGrid, {"Michel Magne", "Nouveau Venu", "Michel Magne"});
    // An engine failure in the middle of the actors.
    sql("create exception KAD_BOOM 'boom'");
    // The trigger raises KAD_BOOM only for the character 'boom', on the second actor row, after a
    // new person was created for row 1.
    sql("create trigger KAD_ACTEUR_BOOM for ACTEUR before insert as begin"
        " if (new.PERSONNAGE = 'boom') then exception KAD_BOOM; end");
    sql("grant usage on exception KAD_BOOM to public");
    fill(form->ListeActeurGrid, {"Autre Venu", "Bernard Blier", "Lino Ventura"}, {"x", "boom", "y"});
    form->TitreFilm->setText(QStringLiteral("Les Tontons"));
    const QString shown = save(form);
    EXPECT_TRUE(shown.contains(QStringLiteral("Affectation du Realisateur :\r\nMichel Magne impossible")))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Affectation de L'acteur :\r\nBernard Blier impossible")))
        << shown.toStdString();
    EXPECT_TRUE(form->Dirty);
    EXPECT_EQ(form->tag(), -1);
    EXPECT_TRUE(mainForm->BtnSave->isEnabled());
    // Film 1 keeps its seeded director 3 and its actors 1 at order 1 and 2 at order 2.
    EXPECT_EQ(rows("select NUMGENS from REALISATEUR where NUMFILM = 1"), QStringList{"3"});
    EXPECT_EQ(rows("select NUMGENS, NUMORDRE from ACTEUR where NUMFILM = 1 order by NUMORDRE"),
              (QStringList{"1|1", "2|2"}));
    // The people the failed grids created went with them, and the other steps are written.
    EXPECT_EQ(sql("select count(*) from GENS where ALIAS in ('Nouveau Venu', 'Autre Venu')").toInt(), 0);
    EXPECT_FALSE(people.locate(QStringLiteral("ALIAS"), QStringLiteral("Nouveau Venu")));
    EXPECT_EQ(sql("select TITRE from FILM where NUMFILM = 1").toString(), "Les Tontons");
}

// Technicians and trades are found with accents folded but case kept: "Léon" finds technician 1
// and "Decors" finds "Décors", while "leon" and "Leon%" are created as new technicians. The padded
// " Montage " is stored as "Montage", and trade creations show a box.
TEST_F(FilmSaveTest, TechniciansAndTradesAreFoundWithoutAccentsAndCreatedWithTheirBox)
{
    TFilmForm* form = open(3);
    fill(form->ListeTech, {QString::fromUtf8("Léon"), "leon", "Jean d'Eaubonne", "Leon%", "Leon", "Studio*"},
         {"Decors", "Montage", "", "Montage", " Montage ", "Montage"});
    EXPECT_EQ(save(form), QString::fromUtf8("Creation Metier : \r\nMontage / Creation Metier : \r\n"));
    EXPECT_EQ(rows("select T.ALIAS, M.LIBELLE, TMF.NUMORDRE from TECH_METIER_FILM TMF"
                   " join TECHNICIEN T on T.NUMTECH = TMF.NUMTECH join METIERS_TECH M on M.NUMMETIER = TMF.NUMMETIER"
                   " where TMF.NUMFILM = 3 order by TMF.NUMORDRE"),
              (QStringList{QString::fromUtf8("Leon|Décors|1"), "leon|Montage|2", "Jean d'Eaubonne||3",
                           "Leon%|Montage|4", "Leon|Montage|5", "Studio*|Montage|6"}));
    // Three seeded technicians plus the two created for "leon" and "Leon%".
    EXPECT_EQ(sql("select count(*) from TECHNICIEN").toInt(), 5);
}

// Rows loaded with the window keep their technician, trade and person even where another record
// has the same name once folded; a typed row takes the record spelled exactly as typed, else the
// lowest-numbered folded match. Two directors with one alias show that the loaded one, 21, stays.
TEST_F(FilmSaveTest, LoadedCreditsKeepTheirRecordsAndTypedNamesPreferTheirExactSpelling)
{
    // Two technicians and two trades that differ only by accents, two directors of one name.
    sql("insert into TECHNICIEN (NUMTECH, ALIAS) values (6, ?)", {QString::fromUtf8("Émile Tech")});
    sql("insert into TECHNICIEN (NUMTECH, ALIAS) values (7, 'Emile Tech')");
    sql("insert into METIERS_TECH (NUMMETIER, LIBELLE) values (2, ?)", {QString::fromUtf8("Éclairagiste")});
    sql("insert into METIERS_TECH (NUMMETIER, LIBELLE) values (3, 'Eclairagiste')");
    sql("insert into TECH_METIER_FILM (NUMTECH, NUMMETIER, NUMFILM, NUMORDRE) values (7, 3, 3, 1)");
    sql("insert into TECH_METIER_FILM (NUMTECH, NUMMETIER, NUMFILM, NUMORDRE) values (1, 1, 3, 2)");
    sql("insert into GENS (NUMGENS, ALIAS) values (20, 'Jean Dupont')");
    sql("insert into GENS (NUMGENS, ALIAS) values (21, 'Jean Dupont')");
    sql("insert into REALISATEUR (NUMFILM, NUMGENS, NUMORDRE) values (3, 21, 1)");
    TFilmForm* form = open(3);

    // Typed rows: exact bytes first, else the first folded match by number; the loaded Leon's trade changed.
    const struct {
        const char* name;
        const char* trade;
    } typed[] = {
        {"Emile Tech", "Éclairagiste"},
        {"Émile Tech", "Eclairagiste"},
        {"Emile Téch", "Eclairagïste"},
    };
    // Each pair is typed into the entry boxes and added as a new row after the two loaded ones, in
    // this order.
    for (const auto& t : typed) {
        form->NomTech->setText(QString::fromUtf8(t.name));
        form->ProfTech->setText(QString::fromUtf8(t.trade));
        form->AddTechClick();
    }
    // Row 1, the loaded technician 1, gets the unaccented trade, which exists exactly as 3; the
    // grid is then marked changed by hand.
    form->ListeTech->setCells(4, 1, QStringLiteral("Eclairagiste"));
    form->ListeTech->tag = -1;
    form->NomRealisateur->setText(QStringLiteral("Michel Magne"));
    form->BtnRealisateur->click();
    ASSERT_EQ(save(form), "");
    const char* techs = "select NUMTECH || '/' || NUMMETIER from TECH_METIER_FILM where NUMFILM = 3 order by NUMORDRE";
    // Trace: row 0 keeps 7/3 as loaded; row 1 becomes 1/3; "Emile Tech" with "Éclairagiste" match
    // exactly, 7/2; "Émile Tech" with "Eclairagiste" exactly, 6/3; "Emile Téch" with
    // "Eclairagïste" match nothing exactly, so the lower numbers of the folded matches give 6/2.
    EXPECT_EQ(rows(techs), (QStringList{"7/3", "1/3", "7/2", "6/3", "6/2"}));
    // The loaded director stays 21 though 20 has the same alias; the added one resolves to person
    // 4.
    EXPECT_EQ(rows("select NUMGENS from REALISATEUR where NUMFILM = 3 order by NUMORDRE"), (QStringList{"21", "4"}));

    // Saved again, every row keeps what it was written with.
    form->ListeTech->tag = -1;
    form->RealisateurGrid->tag = -1;
    ASSERT_EQ(save(form), "");
    EXPECT_EQ(rows(techs), (QStringList{"7/3", "1/3", "7/2", "6/3", "6/2"}));
    EXPECT_EQ(rows("select NUMGENS from REALISATEUR where NUMFILM = 3 order by NUMORDRE"), (QStringList{"21", "4"}));
    // Five: neither save created a technician.
    EXPECT_EQ(sql("select count(*) from TECHNICIEN").toInt(), 5);
}

// Tags in the memo are split on ";", trimmed and matched ignoring case: "drame" links the seeded
// tag, and "Policier" is created once though written twice in two cases. The memo gets a closing
// ";" and the tag tab shows. An emptied memo removes the film's links but keeps the tags.
TEST_F(FilmSaveTest, TagsAreMatchedIgnoringCaseAndCreatedOnce)
{
    TFilmForm* form = open(3);
    form->LesTags->setPlainText(QStringLiteral("drame ; Policier ;\n drame ; policier"));
    // Setting the memo's text marks it changed with -1.
    ASSERT_EQ(form->LesTagsTag, -1);
    EXPECT_EQ(save(form), QStringLiteral("Creation Tag : \r\nPolicier"));
    EXPECT_EQ(rows("select T.LIBELLE from TAG_FILM TF join TAG T on T.NUMTAG = TF.NUMTAG where TF.NUMFILM = 3"
                   " order by T.LIBELLE"),
              (QStringList{"Drame", "Policier"}));
    EXPECT_EQ(form->LesTags->toPlainText(), QStringLiteral("drame ; Policier ;\n drame ; policier;"));
    EXPECT_TRUE(mainForm->TabTagFilm->isVisible());

    // An emptied memo removes every link.
    form->LesTags->setPlainText(QString());
    EXPECT_EQ(save(form), "");
    EXPECT_EQ(sql("select count(*) from TAG_FILM where NUMFILM = 3").toInt(), 0);
    EXPECT_EQ(sql("select count(*) from TAG").toInt(), 2);
}

// The save reminds to update a person credited in eight or more films as actor, or ten or more as
// composer, and marks them with DATA '!'. A person marked '!' is reminded again, while another
// mark silences the reminder. NBJ is set to the film count.
TEST_F(FilmSaveTest, ReminderComesAtEightFilmsForActorsAndTenForCrew)
{
    // Lino Ventura (1) acts in 7 films besides this one, Michel Magne (4) composes for 8.
    for (int n = 10; n < 20; ++n) {
        sql("insert into FILM (NUMFILM, TITRE) values (?, ?)", {n, QStringLiteral("Film %1").arg(n)});
        if (n < 16)
            sql("insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE) values (?, 1, 1)", {n});
        if (n < 18)
            sql("insert into MUSICIEN (NUMFILM, NUMGENS, NUMORDRE) values (?, 4, 1)", {n});
    }
    TFilmForm* form = open(3);
    fill(form->ListeActeurGrid, {"Lino Ventura", "Bernard Blier"});
    fill(form->CompositeurGrid, {"Michel Magne"});
    const QString reminder = QString::fromUtf8("Lino Ventura\r\nA travaillé dans 8 Films ou plus\r\nMettre sa Fiche à "
                                               "jour !!!!");
    // The composer is in 9 films with this one: no reminder for him.
    EXPECT_EQ(save(form), reminder);
    // The reminded actor is marked '!' and NBJ counts the eight films.
    EXPECT_EQ(sql("select DATA from GENS where NUMGENS = 1").toString(), "!");
    EXPECT_EQ(sql("select NBJ from GENS where NUMGENS = 1").toInt(), 8);
    EXPECT_EQ(sql("select coalesce(DATA, '') from GENS where NUMGENS = 4").toString(), "");

    // Saved again, '!' reminds again; a tenth film reminds for the composer; another flag silences it.
    prompter.clear();
    // Film 19 brings the composer to ten films, counting film 3.
    sql("insert into MUSICIEN (NUMFILM, NUMGENS, NUMORDRE) values (19, 4, 1)");
    // Both grids are marked changed so their credits are written and counted again.
    form->ListeActeurGrid->tag = -1;
    form->CompositeurGrid->tag = -1;
    form->TestChange();
    // With two reminders the composer's comes first, then the actor's, joined by the save helper's
    // " / ".
    EXPECT_EQ(save(form), QString::fromUtf8("Michel Magne\r\nA travaillé dans 10 Films ou plus\r\nMettre sa Fiche à "
                                            "jour !!!! / ") +
                              reminder);
    EXPECT_EQ(sql("select DATA from GENS where NUMGENS = 4").toString(), "!");

    prompter.clear();
    // Another DATA mark than '!': the actor, though at eight films, is no longer reminded.
    sql("update GENS set DATA = 'B' where NUMGENS = 1");
    // The save leaves the grids flagged: both are written again, and only the composer is reminded.
    EXPECT_EQ(form->ListeActeurGrid->tag, -1);
    form->TestChange();
    EXPECT_EQ(save(form), QString::fromUtf8("Michel Magne\r\nA travaillé dans 10 Films ou plus\r\nMettre sa Fiche à "
                                            "jour !!!!"));
}

// Each case puts one value the database cannot hold into film 1: a character outside its character
// set, a text over its length, or a number outside a 32-bit integer. The save is refused before
// writing anything, shows one box naming the field and the reason, and leaves the window dirty.
// Quotes and pattern characters are then stored as typed.
TEST_F(FilmSaveTest, InputTheDatabaseCannotHoldIsRefusedWithNothingWritten)
{
    struct Case {
        const char* what;
        std::function<void(TFilmForm*)> set;
        const char* message;
    };
    // 101 characters, one over the 100 that the actor message names.
    const QString longName = QString(101, u'x');
    const Case cases[] = {
        {"title", [](TFilmForm* f) { f->TitreFilm->setText(QString::fromUtf8("東京物語")); },
         "Le champ « Titre » contient un caractère que la base ne peut pas enregistrer : « 東 »."},
        {"actor",
         [&](TFilmForm* f) {
             fill(f->ListeActeurGrid, {"Lino Ventura", longName});
         },
         "Le champ « Acteurs, ligne 2 » dépasse 100 caractères."},
        {"character", [](TFilmForm* f) { fill(f->ListeActeurGrid, {"Lino Ventura"}, {QString::fromUtf8("Ωmega")}); },
         "Le champ « Personnages, ligne 1 » contient un caractère que la base ne peut pas enregistrer : « Ω »."},
        {"technician", [](TFilmForm* f) { fill(f->ListeTech, {QString(71, u't')}); },
         "Le champ « Techniciens, ligne 1 » dépasse 70 caractères."},
        {"tag", [](TFilmForm* f) { f->LesTags->setPlainText(QString(101, u'g') + ";"); },
         "Le champ « Tags (gggggggggggggggggggg) » dépasse 100 caractères."},
        {"running time", [](TFilmForm* f) { f->Duree->setText(QStringLiteral("99999999999")); },
         "Le champ « Durée » ne peut pas valoir 99999999999 (de -2147483648 à 2147483647)."},
        {"genre", [](TFilmForm* f) { f->GenreFilm->setEditText(QString(31, u'g')); },
         "Le champ « Genre » dépasse 30 caractères."},
    };
    TFilmForm* form = open(1);
    form->GenreFilm->setEditable(true);
    const QStringList before = rows("select TITRE, ANN_E, NUMCTGIE from FILM where NUMFILM = 1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // LoadFilm reloads film 1 so each case starts from the stored film with only its own
        // change.
        form->LoadFilm(1);
        form->ensureAllPages();
        prompter.clear();
        c.set(form);
        form->TestChange();
        EXPECT_FALSE(form->SaveFilm());
        EXPECT_EQ(prompter.texts(),
                  QStringList{QString::fromUtf8(c.message) + QString::fromUtf8("\r\nRien n'a été enregistré.")});
        EXPECT_TRUE(form->Dirty);
        // The film row and the two actor rows must be unchanged after every case.
        EXPECT_EQ(rows("select TITRE, ANN_E, NUMCTGIE from FILM where NUMFILM = 1"), before);
        EXPECT_EQ(sql("select count(*) from ACTEUR where NUMFILM = 1").toInt(), 2);
    }

    // Quotes, "%", "_" and "*" are plain characters, stored as typed.
    const QString odd = QStringLiteral("L'homme à 100% \"_*\"");
    form->LoadFilm(1);
    form->ensureAllPages();
    prompter.clear();
    form->TitreFilm->setText(odd);
    fill(form->ListeActeurGrid, {odd});
    form->LesTags->setPlainText(odd);
    // The odd value is a new tag, hence the one creation box.
    EXPECT_EQ(save(form), QStringLiteral("Creation Tag : \r\n") + odd);
    EXPECT_EQ(sql("select TITRE from FILM where NUMFILM = 1").toString(), odd);
    EXPECT_EQ(sql("select G.ALIAS from ACTEUR A join GENS G on G.NUMGENS = A.NUMGENS where A.NUMFILM = 1").toString(),
              odd);
}

// A formatted script title is stored as compact RTF text, which reads back to the same words and
// weights. A title whose RTF is too long is refused with a box, the stored title stays, and the
// rest of the row is written.
TEST_F(FilmSaveTest, ScriptTitleIsWrittenAsCompactRichTextOrLeftAsStored)
{
    TFilmForm* form = open(3);
    QTextCursor cursor(form->TitreRoman->document());
    cursor.insertText(QStringLiteral("D'après "));
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText(QStringLiteral("Simenon"), bold);
    form->TestChange();
    EXPECT_EQ(save(form), "");
    const QString stored = sql("select TITREROMAN from FILM where NUMFILM = 3").toString();
    EXPECT_TRUE(stored.startsWith(QStringLiteral("{\\rtf1"))) << stored.toStdString();
    // The stored value is exactly the compact writer's output for the document, trimmed.
    EXPECT_EQ(stored, QString::fromLatin1(rtf::write(*form->TitreRoman->document(), rtf::Layout::Compact)).trimmed());
    QTextDocument back;
    rtf::read(stored.toLatin1(), back);
    EXPECT_EQ(back.toPlainText(), QString::fromUtf8("D'après Simenon"));
    QTextCursor at(&back);
    // "D'après " is 8 characters, so position 3 lies inside the plain word and 12 inside the bold
    // one, which spans 8 to 15.
    at.setPosition(3);
    EXPECT_LT(at.charFormat().fontWeight(), QFont::Bold);
    at.setPosition(12);
    EXPECT_GE(at.charFormat().fontWeight(), QFont::Bold);

    // 1,000 characters that each need an escape cannot fit: a message, the rest of the row written.
    form->TitreRoman->setPlainText(QString(1000, QChar(0x00E9)));
    form->PaysTournage->setText(QStringLiteral("France"));
    const QString shown = save(form);
    EXPECT_TRUE(shown.startsWith(QString::fromUtf8("Le champ « Script d'origine » est trop long")))
        << shown.toStdString();
    // The RTF stored by the first save stays.
    EXPECT_EQ(sql("select TITREROMAN from FILM where NUMFILM = 3").toString(), stored);
    EXPECT_EQ(sql("select PAYS from FILM where NUMFILM = 3").toString(), "France");
}

// A note or script title the window shows held within a bound is saved as stored, byte for byte, whatever else
// the save writes.
TEST_F(FilmSaveTest, TextsShownWithinABoundAreSavedAsStored)
{
    // A script title stored as Latin-1 RTF; the window shows it read-only, as checked below, and
    // the save must give it back unchanged.
    const QByteArray roman = "{\\rtf1 D'apr\\'e8s {\\fs4000 Simenon}}";
    sql("update FILM set TITREROMAN = ? where NUMFILM = 3", {QString::fromLatin1(roman)});
    // For each note: it is stored, the film opened, the notes page shown and checked read-only, a
    // different field saved, and both texts compared byte for byte.
    for (const testsupport::OverBoundNote& c : testsupport::overBoundNotes()) {
        SCOPED_TRACE(c.name);
        sql("update FILM set OBSERVATION = ? where NUMFILM = 3", {c.rtf});
        TFilmForm* form = open(3);
        ASSERT_NE(form, nullptr);
        // Page 1 is selected so the notes page is shown and its notice can be visible.
        form->JvPage1->setCurrentIndex(1);
        settle();
        // The note must be loaded, not pending, before the checks.
        ASSERT_FALSE(form->Notes->hasPendingNote());
        EXPECT_TRUE(form->Observation->isReadOnly());
        EXPECT_TRUE(form->Notes->ReadOnlyNotice->isVisible());
        EXPECT_TRUE(form->TitreRoman->isReadOnly());
        // The note's name gives TITREORI a new value each time, so every iteration has a real
        // change to save.
        form->TitreOriginal->setText(QString::fromLatin1(c.name));
        form->TestChange();
        EXPECT_EQ(save(form), "");
        // Cast to a binary blob so the bytes compare without character-set conversion.
        EXPECT_EQ(sql("select cast(OBSERVATION as blob sub_type 0) from FILM where NUMFILM = 3").toByteArray(), c.rtf);
        EXPECT_EQ(sql("select TITREROMAN from FILM where NUMFILM = 3").toString(), QString::fromLatin1(roman));
        EXPECT_EQ(sql("select TITREORI from FILM where NUMFILM = 3").toString(), QString::fromLatin1(c.name));
        // Closed so the next iteration opens the film anew with the next note.
        form->subWindow()->close();
        settle();
    }
}

// A note's picture that the editor cannot show (a metafile, as word processors on Windows write them) is stored
// again byte for byte where it stood when the note is edited and saved; a damaged note, shown read-only, is stored
// unchanged when another field is saved.
TEST_F(FilmSaveTest, NotesKeepThePicturesTheEditorCannotShowAndDamagedNotesStayAsStored)
{
    // A picture group the editor cannot show, kept separate so its place can be found in the
    // stored text.
    const QByteArray metafile = "{\\pict\\wmetafile8\\picw2646\\pich1323\\picwgoal1500\\pichgoal750 \r\n"
                                "010009000003c40000000000a00000000000050000000b0200000000\r\n"
                                "050000000c0214002800}";
    const QByteArray pictured = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Tahoma;}}\r\n"
                                "\\viewkind4\\uc1\\pard Premier paragraphe.\\par\r\n" +
                                metafile + "\\par\r\nDernier paragraphe.\\par\r\n}\r\n";
    sql("update FILM set OBSERVATION = ? where NUMFILM = 3", {pictured});
    TFilmForm* form = open(3);
    ASSERT_NE(form, nullptr);
    form->JvPage1->setCurrentIndex(1);
    settle();
    ASSERT_FALSE(form->Notes->hasPendingNote());
    // This note opens editable: its picture does not make it read-only.
    EXPECT_FALSE(form->Observation->isReadOnly());
    EXPECT_FALSE(form->Notes->ReadOnlyNotice->isVisible());
    QTextCursor caret(form->Observation->document());
    // The caret goes to the end of the first word, so typing " ajout" gives "Premier ajout
    // paragraphe.".
    caret.movePosition(QTextCursor::EndOfWord);
    form->Observation->setTextCursor(caret);
    form->Observation->setFocus();
    // Real key presses go through the editor, which marks the window dirty.
    QTest::keyClicks(form->Observation, " ajout");
    EXPECT_TRUE(form->Dirty);
    EXPECT_EQ(save(form), "");
    const QByteArray stored =
        sql("select cast(OBSERVATION as blob sub_type 0) from FILM where NUMFILM = 3").toByteArray();
    // The picture group must be stored whole, after the edited first paragraph and before the
    // last.
    const qsizetype at = stored.indexOf(metafile);
    ASSERT_GE(at, 0) << stored.toStdString();
    EXPECT_GT(at, stored.indexOf("Premier ajout paragraphe.\\par"));
    EXPECT_LT(at, stored.indexOf("Dernier paragraphe."));
    form->subWindow()->close();
    settle();

    // A note the window shows read-only with its notice; saving the country must store it
    // unchanged.
    const QByteArray damaged = "{\\rtf1\\ansi Premier paragraphe.\\par Deuxieme\\bin99999 paragraphe important que "
                               "l'on garde.\\par Troisieme paragraphe.\\par}";
    sql("update FILM set OBSERVATION = ? where NUMFILM = 3", {damaged});
    form = open(3);
    ASSERT_NE(form, nullptr);
    form->JvPage1->setCurrentIndex(1);
    settle();
    EXPECT_TRUE(form->Observation->isReadOnly());
    EXPECT_TRUE(form->Notes->ReadOnlyNotice->isVisible());
    form->PaysTournage->setText(QStringLiteral("France"));
    EXPECT_EQ(save(form), "");
    EXPECT_EQ(sql("select PAYS from FILM where NUMFILM = 3").toString(), "France");
    EXPECT_EQ(sql("select cast(OBSERVATION as blob sub_type 0) from FILM where NUMFILM = 3").toByteArray(), damaged);
}

// A new film with every kind of field filled is saved, closed and reopened, and each field shows
// what was entered. Tags come back as "name ; ", the fourth star box gives 4 stars, and CIN_TV is
// "S" for a synopsis with no poster.
TEST_F(FilmSaveTest, EveryFieldOfANewFilmComesBackAsEntered)
{
    TFilmForm* form = newFilm(QStringLiteral("Le Deuxième Souffle"));
    form->TitreOriginal->setText(QStringLiteral("Second Breath"));
    form->PaysTournage->setText(QStringLiteral("France"));
    form->Prod->setText(QDate(1966, 11, 2).toString(FormatsLocaux.shortDateFormat));
    form->Annee->setText(QStringLiteral("1966"));
    form->Duree->setText(QStringLiteral("150"));
    form->GenreFilm->setCurrentIndex(form->GenreFilm->findText(QStringLiteral("Drame")));
    // Box index 3 is the fourth star, clicked as a user would.
    form->JvgCheckBox[3]->click();
    form->Synopsys->setPlainText(QStringLiteral("Gu s'évade."));
    form->NoteTech->setPlainText(QStringLiteral("Noir et blanc"));
    form->LesTags->setPlainText(QStringLiteral("Drame;"));
    fill(form->RealisateurGrid, {"Jean-Pierre Melville"});
    fill(form->ListeActeurGrid, {"Lino Ventura"}, {"Gu"});
    fill(form->ListeTech, {"Marcel Combes"}, {"Photographie"});
    form->Budget->setText(QStringLiteral("1000000 FRF"));
    // A file of "RIFF" and 100 more bytes, added to the video grid under the "Film" type.
    const QString video = writeFile(QStringLiteral("bande.avi"), QByteArray("RIFF") + QByteArray(100, 'v'));
    form->AddMediaFile(form->ListeVideo, QStringLiteral("Film"), video);
    // The save's messages are not checked here; it must give the film a number.
    save(form);
    const int n = form->FilmNumber;
    ASSERT_GT(n, 0);
    form->subWindow()->close();
    settle();

    form = open(n);
    EXPECT_EQ(form->TitreFilm->text(), QString::fromUtf8("Le Deuxième Souffle"));
    EXPECT_EQ(form->TitreOriginal->text(), "Second Breath");
    EXPECT_EQ(form->Prod->text(), QDate(1966, 11, 2).toString(FormatsLocaux.shortDateFormat));
    EXPECT_EQ(form->Annee->text(), "1966");
    EXPECT_EQ(form->Duree->text(), "150");
    EXPECT_EQ(form->GenreFilm->currentText(), "Drame");
    EXPECT_EQ(form->StarRating(), 4);
    EXPECT_EQ(form->Synopsys->toPlainText(), QString::fromUtf8("Gu s'évade."));
    EXPECT_EQ(form->NoteTech->toPlainText(), "Noir et blanc");
    // The memo "Drame;" reloads as the window writes tags: the name followed by " ; ".
    EXPECT_EQ(form->LesTags->toPlainText(), "Drame ; ");
    EXPECT_EQ(form->RealisateurGrid->cells(1, 0), "Jean-Pierre Melville");
    EXPECT_EQ(form->ListeActeurGrid->cells(4, 0), "Gu");
    EXPECT_EQ(form->ListeTech->cells(4, 0), "Photographie");
    EXPECT_EQ(form->ListeVideo->cells(0, 0), "bande.avi");
    EXPECT_EQ(sql("select CIN_TV from FILM where NUMFILM = ?", {n}).toString(), "S");
}

} // namespace

namespace {

// A poster chosen from a file stays pending until its item is stored: while the file cannot be
// read, FILM keeps poster 50 and "X". Once the file is back the save stores it, points NUM_AFF at
// the new item and clears the pending state.
TEST_F(FilmSaveTest, APendingPosterKeepsTheLinkedOneUntilItIsStored)
{
    TFilmForm* form = open(1);
    const QString file = writeFile(QStringLiteral("nouvelle.png"), png(50, 80));
    ASSERT_TRUE(form->PosterFromFile(file));
    QFile::rename(file, file + ".moved");
    save(form);
    // The media step stopped: the film still shows the poster it had, never a number no item has.
    EXPECT_EQ(rows("select NUM_AFF, CIN_TV from FILM where NUMFILM = 1"), QStringList{"50|X"});
    EXPECT_TRUE(form->PosterPending);

    QFile::rename(file + ".moved", file);
    EXPECT_EQ(save(form), "");
    // The new item's number, found by its title.
    const int stored = sql("select NUMXTRA from MULTIMEDIA where TITRE = 'nouvelle.png'").toInt();
    ASSERT_GT(stored, 0);
    EXPECT_EQ(rows("select NUM_AFF, CIN_TV from FILM where NUMFILM = 1"),
              QStringList{QStringLiteral("%1|X").arg(stored)});
    EXPECT_EQ(form->PosterNumber, stored);
    EXPECT_FALSE(form->PosterPending);
}

// A save that cannot begin its transaction shows the engine box and stops, with the window dirty
// and its caption unchanged.
TEST_F(FilmSaveTest, AStepThatCannotStartStopsTheSave)
{
    TFilmForm* form = open(3);
    // Country cleared so that no new-country question comes before the failure.
    form->PaysTournage->clear();
    form->TitreFilm->setText(QStringLiteral("Amadeus !"));
    // The connection is dropped only after the window has loaded the film.
    dataKadr->Database.disconnect();
    EXPECT_FALSE(form->SaveFilm());
    EXPECT_EQ(prompter.texts(), QStringList{"Erreur Start transaction sur TmpQuery"});
    EXPECT_TRUE(form->Dirty);
    EXPECT_EQ(caption(form), QString::fromUtf8("Modification du Film N° : 3 (FilmForm)"));
}

} // namespace

// The program's folder, and so its database, on a disk of 8 MB.
class FilmSaveOnASmallDiskTest : public FilmSaveTest {
protected:
    // Optional so the disk is built in SetUp, before the base SetUp, so the database it prepares
    // lies on the small disk.
    std::optional<testsupport::SmallDisk> disk;

    void SetUp() override
    {
        // Mounted on the program's folder; when mounting fails the test is skipped with the reason
        // instead of failing.
        disk.emplace(folder.path(), 8 * 1024 * 1024);
        if (!disk->mounted())
            GTEST_SKIP() << disk->failure();
        FilmSaveTest::SetUp();
    }
};

// A poster larger than the space left on the full disk: the save shows the image-insert box with
// the disk-full reason, keeps the poster pending and the window dirty, leaves the grid row at
// number 0 and links nothing to film 3.
TEST_F(FilmSaveOnASmallDiskTest, APosterTheFullDiskCannotTakeIsToldWithItsReason)
{
    TFilmForm* form = open(3);
    // A noisy picture, which its encoding cannot make small.
    QImage noise(400, 400, QImage::Format_RGB32);
    // Fixed seed 7, so the picture and its encoded size are the same on every run.
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.generate());
    const QByteArray bytes = testsupport::encodedPicture(noise, "PNG");
    const QString file = writeFile(QStringLiteral("grande affiche.png"), bytes);
    ASSERT_TRUE(form->PosterFromFile(file));
    // Leaves free only a quarter of the encoded picture's size, so storing the blob cannot
    // succeed.
    ASSERT_TRUE(disk->fillLeaving(bytes.size() / 4));
    const QString shown = save(form);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Erreur Insertion Image :\r\ngrande affiche.png\r\n") +
                                 QString::fromUtf8("La base n'a pas pu l'enregistrer : le disque est plein.")))
        << shown.toStdString();
    EXPECT_TRUE(form->Dirty);
    EXPECT_TRUE(form->PosterPending);
    EXPECT_EQ(form->ListeMultimedia->cells(1, 0), "0");
    EXPECT_EQ(sql("select count(*) from XTRA_MVI where NUMFILM = 3").toInt(), 0);
}
