// The film window over a seeded collection: opening, loading, change state, the close question, the star
// rating, the recent menu, and the media and poster handlers.
#include "app/records/FilmForm.h"
#include "app/core/DataKadr.h"
#include "app/core/FormatsLocaux.h"
#include "app/core/MainForm.h"
#include "app/core/SettingsFile.h"
#include "app/core/SharedValues.h"
#include "app/records/MediaTempFile.h"
#include "app/records/NotesEditor.h"
#include "app/records/Rtf.h"
#include "app/records/StringGrid.h"
#include "app/records/TheImageForm.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "platform/FakeShell.h"
#include "tests/records/FilmWindowFixture.h"
#include "tests/support/ProgramTest.h"
#include "tests/support/TestPictures.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using testsupport::meanDifference;

// Encodes a solid dark-green picture of the given size as PNG; the seed stores a 300 x 600 poster
// and a 40 x 30 photo made this way, and the fitted sizes the tests check follow from those
// dimensions.
QByteArray png(int w, int h)
{
    return testsupport::encodedPicture(testsupport::filledPicture(w, h, Qt::darkGreen), "PNG");
}

// A JPEG with a photograph's shapes.
QByteArray photoJpeg(const QSize& size)
{
    // The tests keep and compare these encoded JPEG bytes, not the source image, so the window's
    // decode is measured against what was really stored.
    return testsupport::encodedPicture(testsupport::photoLike(size), "JPEG", 90);
}

using testsupport::settle;

// The windows as a French user sees them: the system locale is read when the test program's application is made.
const bool frenchSystem = [] {
    ::setenv("LC_ALL", "fr_FR.UTF-8", 1);
    // Runs during static initialisation, before any test creates the application, so LC_ALL is
    // already French when the system locale is read; a test asserts this constant before checking
    // the locale.
    return true;
}();

// seed() overrides the base fixture's hook and fills the collection every test reads; mainForm,
// dataKadr, prompter, folder and settle come from the base and support code.
class FilmFormTest : public testsupport::FilmWindowFixture {
protected:
    // Collects the paths the window hands to the shell; tests read them with opened() and empty
    // them with clear().
    platform::FakeShell shell;
    // Declared after shell, so it is constructed after the fake and destroyed before it; while it
    // lives, the window's open requests land in the fake, as the video test shows.
    platform::ScopedShell shellGuard{shell};
    // The 16 header bytes plus 5000 filler bytes make 5016 bytes, which the video list shows as
    // "5,016 Ko"; the stored-video test compares each opened file against exactly these bytes.
    QByteArray video = QByteArray("RIFF....AVI LIST") + QByteArray(5000, 'v');

    QString database() const { return defaultDatabase(); }
    // run and value both forward to sql(); the two names only mark whether the caller wants the
    // statement's effect or the value it returns.
    QVariant run(const char* text, const QVariantList& values = {}) { return sql(text, values); }
    QVariant value(const char* text, const QVariantList& values = {}) { return sql(text, values); }

    // Film 1 carries everything; films 2..12 are plain titles.
    void seed() override
    {
        // Two named genres and one with an empty label: the genre box must end up listing only the
        // two named ones.
        run("insert into CATEGORIE (NUMCTGIE, LIBELLE) values (901, 'Drame')");
        run("insert into CATEGORIE (NUMCTGIE, LIBELLE) values (902, 'Comédie')");
        run("insert into CATEGORIE (NUMCTGIE, LIBELLE) values (903, '')");
        // The \v ... \v0 runs are hidden text around the link parts, so the note's visible text is
        // "Voir Autre fin"; the save test also needs these bytes to come back unchanged.
        const QByteArray note = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Tahoma;}}\\pard Voir "
                                "\\v file://Fiche_Film:\\v0 Autre\\v #2\\v0  \\b fin\\b0\\par}";
        // COUPCOEUR 3 becomes three checked stars, NUM_AFF 50 points at the poster stored below,
        // PROD is a date shown in the locale's short format, and TITREROMAN and OBSERVATION are
        // bound as RTF.
        run("insert into FILM (NUMFILM, TITRE, TITREORI, TITREROMAN, ANN_E, DUR_E, PAYS, NUMCTGIE, CIN_TV, "
            "OBSERVATION, COUPCOEUR, NOTETECH, NUM_AFF, SYNOPSYS, PROD) values (1, 'Les Tontons flingueurs', "
            "'Crooks in Clover', ?, 1963, 105, 'France', 902, 'X', ?, 3, 'Noir et blanc', 50, 'Un truand...', "
            "'1963-11-27')",
            {QStringLiteral("{\\rtf1 D'apr\\'e8s Albert Simonin\\par}"), note});
        // Films 2 to 12 are eleven plain titles, enough with film 1 to push the recent menu past
        // ten entries.
        for (int n = 2; n <= 12; ++n)
            run("insert into FILM (NUMFILM, TITRE) values (?, ?)", {n, QStringLiteral("Film %1").arg(n)});
        // Two alternative titles; the window joins them into the title's tooltip in whatever order
        // the query returns them.
        run("insert into AUTRE_TITRE (NUMFILM, TITRE) values (1, 'Monsieur Fernand')");
        run("insert into AUTRE_TITRE (NUMFILM, TITRE) values (1, 'Les Tontons')");
        const char* people[] = {"Lino Ventura", "Bernard Blier", "Georges Lautner", "Michel Magne", "Alain Poiré"};
        for (int i = 0; i < 5; ++i)
            run("insert into GENS (NUMGENS, ALIAS) values (?, ?)", {i + 1, QString::fromUtf8(people[i])});
        // The second-billed actor is inserted first, so the grid showing billing 1 then 2 proves
        // it orders by NUMORDRE and not by insertion.
        run("insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE, PERSONNAGE) values (1, 2, 2, 'Raoul Volfoni')");
        run("insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE, PERSONNAGE) values (1, 1, 1, 'Fernand Naudin')");
        run("insert into REALISATEUR (NUMFILM, NUMGENS, NUMORDRE) values (1, 3, 1)");
        run("insert into MUSICIEN (NUMFILM, NUMGENS, NUMORDRE) values (1, 4, 1)");
        run("insert into PRODUCTEUR (NUMFILM, NUMGENS, NUMORDRE) values (1, 5, 1)");
        run("insert into TECHNICIEN (NUMTECH, ALIAS) values (1, 'Maurice Fellous')");
        run("insert into METIERS_TECH (NUMMETIER, LIBELLE) values (1, 'Directeur de la photographie')");
        run("insert into TECH_METIER_FILM (NUMTECH, NUMMETIER, NUMFILM, NUMORDRE) values (1, 1, 1, 1)");
        run("insert into DISTRIBUTEUR (NUMDISTRIBUTEUR, LIBELLE) values (1, 'Gaumont')");
        run("insert into DISTRI_FILM (NUMDISTRIBUTEUR, NUMFILM, NUMORDRE) values (1, 1, 1)");
        run("insert into TAG (NUMTAG, LIBELLE) values (1, 'Drame')");
        run("insert into TAG (NUMTAG, LIBELLE) values (2, 'Guerre')");
        run("insert into TAG_FILM (NUMTAG, NUMFILM) values (1, 1)");
        run("insert into TAG_FILM (NUMTAG, NUMFILM) values (2, 1)");
        // Budget and entries are stored as digit strings and receipts as an empty string; the
        // money page formats the first two with French grouping and leaves receipts blank.
        run("insert into BOXOFFICE (NUMFILM, BUDGET, RECETTE, ENTREE, RORO) values (1, '1500000', '', "
            "'3321121', 'FRF')");
        // 50 is the poster, 51 a photo, 52 and 55 videos with 55 holding no bytes, 53 an Autre
        // item whose title is a relative path, and 54 of a type that no list accepts.
        const struct {
            int number;
            const char* title;
            const char* type;
            QByteArray content;
        } media[] = {
            {50, "affiche.png", "Image", png(300, 600)}, {51, "photo.un.png", "Image", png(40, 30)},
            {52, "bande annonce.avi", "Film", video},    {53, "../../etc/passwd", "Autre", QByteArray("secret")},
            {54, "inconnu.xyz", "Zzz", QByteArray("?")}, {55, "vide.avi", "Film", QByteArray()},
        };
        // Each item is tied to film 1 through XTRA_MVI, whose TYPEXTRA decides which list on the
        // media page shows it.
        for (const auto& m : media) {
            run("insert into MULTIMEDIA (NUMXTRA, TITRE, EXTRAIT) values (?, ?, ?)",
                {m.number, QString::fromUtf8(m.title), m.content});
            run("insert into XTRA_MVI (NUMXTRA, NUMFILM, TYPEXTRA) values (?, 1, ?)",
                {m.number, QString::fromUtf8(m.type)});
        }
    }

    // Opens through the same entry point the program uses, with the main window as opener unless
    // one is given, then settles so queued events have run before any assertion.
    TFilmForm* open(int n, QWidget* opener = nullptr)
    {
        TFilmForm* form = TFilmForm::OpenFilmWindow(n, opener ? opener : mainForm.get());
        settle();
        return form;
    }
    // Reads one column top to bottom, including the trailing empty row the media lists keep, so
    // expectations list that empty string as well.
    static QStringList column(const TStringGrid* grid, int c)
    {
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r)
            out << grid->cells(c, r);
        return out;
    }
    // Writes into the fixture's scratch folder and returns the full path; open and write results
    // are not checked, so a failure only shows later as a missing or short file.
    QString writeFile(const char* name, const QByteArray& bytes)
    {
        const QString path = folder.filePath(QString::fromUtf8(name));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // The centre of a child widget in the form's own coordinates, the point FilesDropped and the
    // drop events use to pick the zone.
    static QPoint centreOf(TFilmForm* form, QWidget* w) { return w->mapTo(form, w->rect().center()); }
};

TEST_F(FilmFormTest, OpeningShowsEveryFieldAndLeavesTheFilmClean)
{
    TFilmForm* form = open(1);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
    // The window title carries the film number; a new film gets a different fixed title, checked
    // in the undo test.
    EXPECT_EQ(form->subWindow()->windowTitle(), QString::fromUtf8("Visualisation du Film N° : 1 (FilmForm)"));
    // The window opens on its first page, the only page built at this point.
    EXPECT_EQ(form->JvPage1->currentIndex(), 0);
    EXPECT_EQ(form->FilmNumber, 1);
    EXPECT_EQ(form->TitreFilm->text(), "Les Tontons flingueurs");
    // The alternative titles are joined with CRLF, and either order is accepted because the query
    // fixes none.
    EXPECT_TRUE(form->TitreFilm->toolTip() == "Les Tontons\r\nMonsieur Fernand" ||
                form->TitreFilm->toolTip() == "Monsieur Fernand\r\nLes Tontons");
    EXPECT_EQ(form->TitreOriginal->text(), "Crooks in Clover");
    EXPECT_EQ(form->PaysTournage->text(), "France");
    // Compared through the locale's short date format, so the expectation follows the French
    // locale set before the application was made.
    EXPECT_EQ(form->Prod->text(), QDate(1963, 11, 27).toString(FormatsLocaux.shortDateFormat));
    EXPECT_EQ(form->Annee->text(), "1963");
    EXPECT_EQ(form->Duree->text(), "105");
    EXPECT_EQ(form->GenreFilm->currentText(), QString::fromUtf8("Comédie"));
    EXPECT_EQ(form->GenreFilm->count(), 2); // the empty label is left out
    EXPECT_EQ(form->StarRating(), 3);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(form->JvgCheckBox[i]->isChecked(), i < 3);
    EXPECT_EQ(form->Synopsys->toPlainText(), "Un truand...");
    EXPECT_TRUE(form->LesTags->toPlainText() == "Drame ; Guerre ; " ||
                form->LesTags->toPlainText() == "Guerre ; Drame ; ");
    EXPECT_EQ(form->TitreRoman->toPlainText(), QString::fromUtf8("D'après Albert Simonin"));
    EXPECT_EQ(form->PosterNumber, 50);
    // The 300 x 600 poster fitted into the 194 x 275 box is height-limited: 275/600 scales the
    // width 300 to 137.5, kept as 137.
    EXPECT_EQ(form->AffFilm->size(), QSize(137, 275));

    EXPECT_FALSE(form->Dirty);
    EXPECT_TRUE(form->ClosingAllowed);
    // tag 0 marks a window without changes; after the edit below it reads -1.
    EXPECT_EQ(form->tag(), 0);
    EXPECT_FALSE(mainForm->BtnSave->isEnabled());
    EXPECT_FALSE(mainForm->BtnUndo->isEnabled());
    // Opening a film also makes it the data module's current film.
    EXPECT_EQ(dataKadr->NumFilmCourant, 1);
    ASSERT_NE(form->windowMenuItem(), nullptr);
    EXPECT_EQ(form->windowMenuItem()->text(), "Les Tontons flingueurs (1)");
    // The film-windows menu is shown while a film window is open; the close test checks it hides
    // again once the last one goes.
    EXPECT_TRUE(mainForm->FichesFilms1->menuAction()->isVisible());
    ASSERT_NE(mainForm->findRecent(1), nullptr);
    // The opened film goes to the top of the recent menu under the same "title (number)" caption
    // as its window-menu item.
    EXPECT_EQ(mainForm->recentEntries().first()->text(), "Les Tontons flingueurs (1)");

    // Any edit flags the film.
    form->Synopsys->setPlainText("Autre chose");
    EXPECT_TRUE(form->Dirty);
    EXPECT_EQ(form->tag(), -1);
    EXPECT_TRUE(mainForm->BtnSave->isEnabled());
}

TEST_F(FilmFormTest, PagesBuiltWhenFirstShownShowTheirDataAndLeaveTheFilmClean)
{
    ASSERT_TRUE(frenchSystem);
    // The number formats checked below depend on the system locale really being French.
    ASSERT_EQ(QLocale::system().language(), QLocale::French) << QLocale::system().name().toStdString();
    TFilmForm* form = open(1);
    // Pages other than the first are built only when first selected, so their controls are still
    // null here.
    for (QWidget* control : std::initializer_list<QWidget*>{form->Notes, form->ListeActeurGrid, form->ListeTech,
                                                            form->ListeMultimedia, form->AffFilm4})
        EXPECT_EQ(control, nullptr);

    // Each page is on show, whole, as soon as it is selected.
    form->JvPage1->setCurrentIndex(1);
    ASSERT_NE(form->Notes, nullptr);
    EXPECT_TRUE(form->Observation->isVisible());
    EXPECT_FALSE(form->Notes->hasPendingNote());
    EXPECT_EQ(rtf::visibleText(*form->Observation->document()), "Voir Autre fin");
    // The notes status panel is empty after the load, and is checked again at the end once
    // everything has settled.
    EXPECT_EQ(form->Notes->StatusPanels[1]->text(), "");

    form->JvPage1->setCurrentIndex(2);
    ASSERT_NE(form->ListeActeurGrid, nullptr);
    EXPECT_TRUE(form->ListeActeurGrid->isVisible());
    EXPECT_EQ(form->LeTitreDuFilm2->text(), "Les Tontons flingueurs");
    // Column 1 holds the name and column 4 the role, in billing order; column 3 holds that order
    // and is hidden, like column 2.
    EXPECT_EQ(column(form->ListeActeurGrid, 1), (QStringList{"Lino Ventura", "Bernard Blier"}));
    EXPECT_EQ(column(form->ListeActeurGrid, 4), (QStringList{"Fernand Naudin", "Raoul Volfoni"}));
    EXPECT_EQ(column(form->ListeActeurGrid, 3), (QStringList{"1", "2"}));
    EXPECT_EQ(column(form->RealisateurGrid, 1), QStringList{"Georges Lautner"});
    EXPECT_EQ(column(form->CompositeurGrid, 1), QStringList{"Michel Magne"});
    EXPECT_EQ(column(form->ScenaristeGrid, 1), QStringList{""}); // an empty grid is one empty row
    EXPECT_TRUE(form->ListeActeurGrid->isColumnHidden(2));
    EXPECT_TRUE(form->ListeActeurGrid->isColumnHidden(3));
    // The cast page repeats the poster at the same 137 x 275 fitted size, with a picture in it.
    EXPECT_EQ(form->AffFilm2->size(), QSize(137, 275));
    EXPECT_FALSE(form->AffFilm2->pixmap().isNull());

    form->JvPage1->setCurrentIndex(3);
    ASSERT_NE(form->ListeTech, nullptr);
    EXPECT_EQ(form->NoteTech->toPlainText(), "Noir et blanc");
    EXPECT_EQ(column(form->ListeTech, 4), QStringList{"Directeur de la photographie"});
    EXPECT_EQ(column(form->ProducteurGrid, 1), QStringList{QString::fromUtf8("Alain Poiré")});
    EXPECT_EQ(column(form->DistributeurGrid, 1), QStringList{"Gaumont"});

    // As a French user reads them: a narrow no-break space between thousands, a comma before decimals.
    EXPECT_EQ(form->Budget->text(), QString::fromUtf8("1\u202F500\u202F000 FRF"));
    // The empty receipts string stays blank instead of showing a zero.
    EXPECT_EQ(form->Recette->text(), "");
    EXPECT_EQ(form->Entrees->text(), QString::fromUtf8("3\u202F321\u202F121"));

    // The poster is not among the photos, an unknown type is in no list, each list ends with an empty row.
    form->JvPage1->setCurrentIndex(4);
    ASSERT_NE(form->ListeMultimedia, nullptr);
    EXPECT_EQ(form->LeTitreDuFilm4->text(), "Les Tontons flingueurs");
    EXPECT_EQ(form->AffFilm4->size(), QSize(137, 275));
    // Poster 50 is typed Image yet left out of the photo list, and item 54's type puts it in no
    // list.
    EXPECT_EQ(column(form->ListeMultimedia, 0), (QStringList{"photo.un.png", ""}));
    EXPECT_EQ(column(form->ListeVideo, 0), (QStringList{"bande annonce.avi", "vide.avi", ""}));
    // 5016 bytes read as "5,016 Ko" with the French decimal comma; the zero-byte video shows "0
    // Oc".
    EXPECT_EQ(column(form->ListeVideo, 3), (QStringList{"5,016 Ko", "0 Oc", ""}));
    EXPECT_EQ(column(form->ListeFichierDiv, 0), (QStringList{"../../etc/passwd", ""}));

    // Building and filling the pages changed nothing: the window closes without a question.
    settle();
    // After every page has been built and filled and events have run, nothing counts as changed,
    // so closing asks nothing and the window is gone.
    EXPECT_FALSE(form->Dirty);
    EXPECT_EQ(form->tag(), 0);
    EXPECT_FALSE(mainForm->BtnSave->isEnabled());
    EXPECT_EQ(form->Notes->StatusPanels[1]->text(), "");
    form->subWindow()->close();
    settle();
    EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
    EXPECT_EQ(mainForm->findChildByClassAndNumber("TFilmForm", 1), nullptr);
}

TEST_F(FilmFormTest, AFilmWhosePagesWereNeverShownClosesWithoutAQuestion)
{
    // A loaded film and a blank new one, neither with any page past the first built, must both
    // close without a question.
    for (TFilmForm* form : {open(1), TFilmForm::NewFilmWindow()}) {
        settle();
        ASSERT_NE(form, nullptr);
        EXPECT_FALSE(form->Dirty);
        EXPECT_EQ(form->Notes, nullptr);
        form->subWindow()->close();
        settle();
        // This local list shadows the fixture's open() inside the loop only.
        const QList<TChildForm*> open = mainForm->childForms();
        EXPECT_FALSE(open.contains(form));
    }
    EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
}

TEST_F(FilmFormTest, SaveSeesThePagesNeverShownAsLoaded)
{
    // Read as raw bytes through sub_type 0, so the comparison after the save is byte for byte,
    // with no text conversion in between.
    const QByteArray note =
        value("select cast(OBSERVATION as blob sub_type 0) from FILM where NUMFILM = 1").toByteArray();
    TFilmForm* form = open(1);
    form->TitreFilm->setText(QString::fromUtf8("Changé"));
    prompter.clear();
    // Saving with only the first page built must not write blanks over what the unbuilt pages
    // hold.
    ASSERT_TRUE(form->SaveFilm()) << prompter.texts().join('\n').toStdString();
    EXPECT_EQ(form->JvPage1->currentIndex(), 0);
    EXPECT_FALSE(form->Dirty);
    EXPECT_EQ(value("select TITRE from FILM where NUMFILM = 1").toString(), QString::fromUtf8("Changé"));
    // What the pages never shown hold is written back as it was read: the note byte for byte, the box office.
    EXPECT_EQ(value("select cast(OBSERVATION as blob sub_type 0) from FILM where NUMFILM = 1").toByteArray(), note);
    // After the save the empty receipts read back as null; the concatenation spells null out so
    // the whole row fits in one string.
    EXPECT_EQ(value("select BUDGET || '/' || coalesce(RECETTE, 'null') || '/' || ENTREE || '/' || RORO from "
                    "BOXOFFICE where NUMFILM = 1")
                  .toString(),
              "1500000/null/3321121/FRF");
    EXPECT_EQ(value("select NUM_AFF from FILM where NUMFILM = 1").toInt(), 50);
    EXPECT_EQ(value("select count(*) from ACTEUR where NUMFILM = 1").toInt(), 2);
    EXPECT_EQ(value("select count(*) from TECH_METIER_FILM where NUMFILM = 1").toInt(), 1);
    // After the save the photo list is available and holds the stored photo followed by the empty
    // row.
    EXPECT_EQ(column(form->ListeMultimedia, 0), (QStringList{"photo.un.png", ""}));
}

TEST_F(FilmFormTest, OpeningAgainReusesTheWindowNextToTheOpener)
{
    TFilmForm* first = open(1);
    TFilmForm* other = open(2);
    other->subWindow()->move(200, 150);
    // Opening film 1 again, with film 2's window as opener, returns the window already open
    // instead of making a new one.
    TFilmForm* again = open(1, other);
    EXPECT_EQ(again, first);
    // The reused window moves to the opener's position shifted 3 right and 5 down: (200, 150)
    // becomes (203, 155).
    EXPECT_EQ(first->subWindow()->pos(), QPoint(200 + 3, 150 + 5));
    int filmWindows = 0;
    for (TChildForm* child : mainForm->childForms())
        filmWindows += qobject_cast<TFilmForm*>(child) != nullptr;
    // Still two film windows, not three.
    EXPECT_EQ(filmWindows, 2);
}

TEST_F(FilmFormTest, RecentMenuKeepsTenEntries)
{
    // Films 1 to 11 opened in order; the menu keeps the ten newest, newest first, so film 1 falls
    // off.
    for (int n = 1; n <= 11; ++n)
        open(n);
    const QList<QAction*> entries = mainForm->recentEntries();
    ASSERT_EQ(entries.size(), 10);
    EXPECT_EQ(entries.first()->text(), "Film 11 (11)");
    EXPECT_EQ(mainForm->findRecent(1), nullptr);
    // Reloading a film already in the menu leaves the menu as it is.
    auto* five = qobject_cast<TFilmForm*>(mainForm->findChildByClassAndNumber("TFilmForm", 5));
    ASSERT_NE(five, nullptr);
    five->LoadFilm(5);
    // The same QAction objects in the same order, not just equal captions.
    EXPECT_EQ(mainForm->recentEntries(), entries);
}

TEST_F(FilmFormTest, StarRatingKeepsItsInvariant)
{
    TFilmForm* form = open(2);
    struct Case {
        int start;
        int clicked;
        int rating;
    };
    // Each case gives the boxes checked before, the box clicked (from 1) and the rating after:
    // clicking an unchecked box sets the rating to its position (1 then 4 gives 4), clicking a
    // checked one sets it one lower (5 then 3 gives 2, 1 then 1 gives 0).
    const Case cases[] = {{5, 3, 2}, {1, 4, 4}, {0, 1, 1}, {1, 1, 0}, {3, 5, 5}, {2, 2, 1}};
    for (const Case& c : cases) {
        // Set with setChecked so that only the click below goes through the rating rule.
        for (int i = 0; i < 5; ++i)
            form->JvgCheckBox[i]->setChecked(i < c.start);
        form->JvgCheckBox[c.clicked - 1]->click();
        EXPECT_EQ(form->StarRating(), c.rating) << c.start << " " << c.clicked;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(form->JvgCheckBox[i]->isChecked(), i < c.rating) << c.start << " " << c.clicked << " " << i;
    }
    // Each click counts as an edit, so the film ends up changed.
    EXPECT_TRUE(form->Dirty);
}

TEST_F(FilmFormTest, CloseQuestionHasThreeAnswers)
{
    TFilmForm* form = open(1);
    form->TitreFilm->setText("Changé");
    ASSERT_TRUE(form->Dirty);

    // Cancel keeps the window open with its changes and leaves ClosingAllowed false.
    prompter.answerCancel();
    form->subWindow()->close();
    settle();
    ASSERT_EQ(prompter.shown().size(), 1u);
    // The question names the film number and uses CRLF between its two lines.
    EXPECT_EQ(prompter.shown()[0].text, QString::fromUtf8("Vous avez modifié le Film N° 1\r\nOn sauvegarde ???"));
    EXPECT_EQ(mainForm->findChildByClassAndNumber("TFilmForm", 1), form);
    EXPECT_TRUE(form->Dirty);
    EXPECT_FALSE(form->ClosingAllowed);

    // No: the changes go and so does the window; the database is unchanged.
    prompter.clear();
    prompter.answerNo();
    form->subWindow()->close();
    settle();
    EXPECT_EQ(mainForm->findChildByClassAndNumber("TFilmForm", 1), nullptr);
    EXPECT_EQ(value("select TITRE from FILM where NUMFILM = 1").toString(), "Les Tontons flingueurs");
    EXPECT_FALSE(mainForm->FichesFilms1->menuAction()->isVisible());
    // Closing a film window keeps the film in the recent menu.
    EXPECT_NE(mainForm->findRecent(1), nullptr);

    // Yes: saved, then closed.
    form = open(1);
    form->TitreFilm->setText(QString::fromUtf8("Changé"));
    prompter.clear();
    prompter.answerYes();
    form->subWindow()->close();
    settle();
    EXPECT_EQ(mainForm->findChildByClassAndNumber("TFilmForm", 1), nullptr);
    EXPECT_EQ(value("select TITRE from FILM where NUMFILM = 1").toString(), QString::fromUtf8("Changé"));
}

TEST_F(FilmFormTest, UndoReloadsASavedFilmAndClosesANewOne)
{
    TFilmForm* form = open(1);
    form->TitreFilm->setText("Changé");
    // Undo on a stored film reloads it from the database and clears the changed state.
    form->CancelChanges();
    EXPECT_EQ(form->TitreFilm->text(), "Les Tontons flingueurs");
    EXPECT_FALSE(form->Dirty);
    // The notes page built, the reload reads the note with the rest.
    form->JvPage1->setCurrentIndex(1);
    form->Observation->setPlainText("Autre note");
    form->CancelChanges();
    EXPECT_EQ(rtf::visibleText(*form->Observation->document()), "Voir Autre fin");
    EXPECT_FALSE(form->Dirty);
    EXPECT_FALSE(mainForm->BtnSave->isEnabled());
    EXPECT_FALSE(mainForm->BtnUndo->isEnabled());

    // A new film window starts with its own title, empty fields, no stars and no poster.
    TFilmForm* fresh = TFilmForm::NewFilmWindow();
    settle();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->subWindow()->windowTitle(), "Creation d un nouveau Film(FilmForm)");
    EXPECT_EQ(fresh->TitreFilm->text(), "");
    EXPECT_EQ(fresh->StarRating(), 0);
    EXPECT_EQ(fresh->AffFilm->pixmap().isNull(), true);
    fresh->TitreFilm->setText("Nouveau");
    prompter.clear();
    // Undo on a new film closes its window without a question, since nothing stored exists to
    // reload.
    fresh->CancelChanges();
    settle();
    EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('|').toStdString();
    bool stillOpen = false;
    for (TChildForm* child : mainForm->childForms())
        stillOpen = stillOpen || child == fresh;
    EXPECT_FALSE(stillOpen);
}

TEST_F(FilmFormTest, ActivationRefillsTheGridsFromEmpty)
{
    TFilmForm* form = open(1);
    // The database changes behind the open window: one actor removed, and a tag added to another
    // film.
    run("delete from ACTEUR where NUMFILM = 1 and NUMGENS = 2");
    run("insert into TAG_FILM (NUMTAG, NUMFILM) values (1, 2)");
    // Runs the activation work; with the window unchanged it re-reads the film.
    form->applySharedCommands(*mainForm);
    // A page never shown takes the refreshed rows when it is built; a page built is refilled.
    form->JvPage1->setCurrentIndex(2);
    EXPECT_EQ(column(form->ListeActeurGrid, 1), QStringList{"Lino Ventura"});
    EXPECT_EQ(column(form->ListeActeurGrid, 4), QStringList{"Fernand Naudin"});
    run("insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE, PERSONNAGE) values (1, 2, 2, 'Raoul Volfoni')");
    form->applySharedCommands(*mainForm);
    // The built grid is emptied before refilling, so it shows two rows again and not a third one
    // appended.
    EXPECT_EQ(column(form->ListeActeurGrid, 1), (QStringList{"Lino Ventura", "Bernard Blier"}));
    EXPECT_FALSE(form->Dirty);
    // Activation also enables the main window's font and print commands and shows TheK7.
    EXPECT_TRUE(mainForm->Police1->isEnabled());
    EXPECT_TRUE(mainForm->Imprimer2->isEnabled());
    EXPECT_TRUE(mainForm->TheK7->isVisible());

    // With unsaved changes nothing is re-read.
    form->TitreFilm->setText("Changé");
    run("delete from ACTEUR where NUMFILM = 1");
    // With unsaved changes the grid keeps what it had and save stays available.
    form->applySharedCommands(*mainForm);
    EXPECT_EQ(column(form->ListeActeurGrid, 1), (QStringList{"Lino Ventura", "Bernard Blier"}));
    EXPECT_TRUE(mainForm->BtnSave->isEnabled());
}

TEST_F(FilmFormTest, AFailedLoadIsNeverSavedOver)
{
    // Taking the program user's rights on BOXOFFICE away makes the box-office query fail during
    // the load.
    run("revoke all on BOXOFFICE from ADMINKADR");
    TFilmForm* form = open(1);
    ASSERT_NE(form, nullptr);
    ASSERT_FALSE(prompter.shown().empty());
    // The message names the query that failed.
    EXPECT_EQ(prompter.shown()[0].text, "Erreur d execution des requetes !!!\r\nSur ExtBoxOffice");
    EXPECT_FALSE(form->Loaded);
    prompter.clear();
    // A film loaded only in part is refused on save, with one message, so its unread parts are
    // never written back as blanks.
    EXPECT_FALSE(form->SaveFilm());
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_TRUE(prompter.shown()[0].text.contains("ne peut pas"));
}

TEST_F(FilmFormTest, StoredVideoOpensThroughAPrivateFile)
{
    TFilmForm* form = open(1);
    form->JvPage1->setCurrentIndex(4);
    // Double-clicking the first video twice writes a separate file each time.
    for (int i = 0; i < 2; ++i) {
        form->ListeVideo->setCurrentCell(0, 0);
        form->ListeVideoDblClick();
    }
    ASSERT_EQ(shell.opened().size(), 2);
    EXPECT_NE(shell.opened()[0], shell.opened()[1]);
    const QString folderPath = mediatemp::privateFolder();
    for (const QString& path : shell.opened()) {
        // Each file lies directly in the private folder, carries the fixed prefix and holds
        // exactly the stored bytes.
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(folderPath).absoluteFilePath());
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith("~Kadrelio~"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), video);
    }
    // The folder grants no read to group or others and no write to others.
    EXPECT_EQ(QFile(folderPath).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);

    // A zero-byte video and a title that tries to leave the folder.
    shell.clear();
    form->ListeVideo->setCurrentCell(1, 0);
    // The empty video still opens, as a file of size 0.
    form->ListeVideoDblClick();
    form->ListeFichierDiv->setCurrentCell(0, 0);
    form->ListeFichierDivDblClick();
    ASSERT_EQ(shell.opened().size(), 2);
    EXPECT_EQ(QFileInfo(shell.opened()[0]).size(), 0);
    // The path-like title becomes a plain name inside the private folder.
    EXPECT_EQ(QFileInfo(shell.opened()[1]).absolutePath(), QFileInfo(folderPath).absoluteFilePath());
    EXPECT_FALSE(QFileInfo(shell.opened()[1]).fileName().contains('/'));
    // A row of another type, or the empty last row, opens nothing.
    shell.clear();
    // Column 2 holds the type; row 0 retyped as Image, then the empty last row, must both open
    // nothing.
    form->ListeVideo->setCells(2, 0, "Image");
    form->ListeVideo->setCurrentCell(0, 0);
    form->ListeVideoDblClick();
    form->ListeVideo->setCurrentCell(2, 0);
    form->ListeVideoDblClick();
    EXPECT_TRUE(shell.opened().isEmpty());
}

TEST_F(FilmFormTest, RenameKeepsTheExtension)
{
    // A title with two dots, so only the part after the last dot counts as the extension.
    run("update MULTIMEDIA set TITRE = 'affiche.finale.jpg' where NUMXTRA = 51");
    TFilmForm* form = open(1);
    form->JvPage1->setCurrentIndex(4);
    form->ListeMultimedia->setCurrentCell(0, 0);
    prompter.answerText(QStringLiteral("nouvelle"));
    // The argument picks the list, 1 here for the photos and 2 below for the videos.
    form->NewNameClick(1);
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].title, "Changement Titre Media");
    EXPECT_EQ(prompter.shown()[0].text, "Nouveau Nom :");
    // The proposed name is the title up to its last dot, and the answer gets ".jpg" back:
    // "nouvelle" becomes "nouvelle.jpg".
    EXPECT_EQ(prompter.shown()[0].proposed, "affiche.finale");
    EXPECT_EQ(form->ListeMultimedia->cells(0, 0), "nouvelle.jpg");
    EXPECT_EQ(value("select TITRE from MULTIMEDIA where NUMXTRA = 51").toString(), "nouvelle.jpg");

    // No "." or an unsaved addition: nothing is asked.
    prompter.clear();
    // A title with no dot gives no question.
    run("update MULTIMEDIA set TITRE = 'sans_point' where NUMXTRA = 52");
    form->ListeVideo->setCells(0, 0, "sans_point");
    form->ListeVideo->setCurrentCell(0, 0);
    form->NewNameClick(2);
    // tag -1 marks the photo list as holding unsaved additions, and then no rename is asked
    // either.
    form->ListeMultimedia->tag = -1;
    form->NewNameClick(1);
    EXPECT_TRUE(prompter.shown().empty());
}

TEST_F(FilmFormTest, FilesDroppedOnEachZone)
{
    TFilmForm* form = open(2);
    // Building every page makes AffFilm2 to AffFilm4 exist for the poster checks below.
    form->ensureAllPages(); // all four poster images
    const QString picture = writeFile("photo.png", png(600, 300));
    const QString clip = writeFile("clip.avi", "avi");
    const QString text = writeFile("notes.txt", "Des notes");

    form->JvPage1->setCurrentIndex(4);
    settle();
    form->FilesDropped({picture}, centreOf(form, form->ListeMultimedia));
    // DropZone records which zone took the last drop.
    EXPECT_EQ(TFilmForm::DropZone, "ThePhoto");
    EXPECT_EQ(form->ListeMultimedia->cells(0, 0), picture);
    // A dropped file becomes a row with its path, number 0 as it is not stored yet, and the type
    // of the list it landed on.
    EXPECT_EQ(form->ListeMultimedia->cells(1, 0), "0");
    EXPECT_EQ(form->ListeMultimedia->cells(2, 0), "Image");
    EXPECT_EQ(form->ListeMultimedia->tag, -1);
    EXPECT_TRUE(form->Dirty);

    // Two files dropped on the video list both become Film rows whatever their extension; the
    // first row is the clip.
    form->FilesDropped({clip, text}, centreOf(form, form->ListeVideo));
    EXPECT_EQ(form->ListeVideo->cells(0, 0), clip);
    EXPECT_EQ(form->ListeVideo->cells(2, 0), "Film");
    form->FilesDropped({text}, centreOf(form, form->ListeFichierDiv));
    EXPECT_EQ(form->ListeFichierDiv->cells(2, 0), "Autre");

    // Dropped on the poster image, the file becomes the poster: 600 x 300 in 194 x 275 is
    // width-limited, 300 x 194/600 = 97.
    form->FilesDropped({picture}, centreOf(form, form->AffFilm4));
    EXPECT_EQ(TFilmForm::DropZone, "AffFilm");
    EXPECT_EQ(form->PosterNumber, 1);
    EXPECT_EQ(form->PosterFileName, picture);
    EXPECT_EQ(form->AffFilm->size(), QSize(194, 97));

    // Outside every zone nothing happens; a folder or an unreadable file is refused with a message.
    const int rows = form->ListeMultimedia->rowCount();
    // The title label is no zone, so nothing is added.
    form->FilesDropped({picture}, centreOf(form, form->LeTitreDuFilm4));
    EXPECT_EQ(form->ListeMultimedia->rowCount(), rows);
    prompter.clear();
    // A folder and a missing file each give one message and add no row.
    form->FilesDropped({folder.path()}, centreOf(form, form->ListeMultimedia));
    form->FilesDropped({folder.filePath("absent.png")}, centreOf(form, form->ListeMultimedia));
    EXPECT_EQ(prompter.shown().size(), 2u);
    EXPECT_EQ(form->ListeMultimedia->rowCount(), rows);

    // On the notes page the file goes to the notes, whatever the zone.
    form->JvPage1->setCurrentIndex(1);
    // Any point will do: on the notes page a dropped file always goes into the notes.
    form->FilesDropped({text}, QPoint(5, 5));
    EXPECT_EQ(form->Observation->toPlainText(), "Des notes");

    // Undoing clears the poster chosen from disk from all four images.
    form->CancelChanges();
    for (QLabel* image : {form->AffFilm, form->AffFilm2, form->AffFilm3, form->AffFilm4})
        EXPECT_TRUE(image->pixmap().isNull());
    EXPECT_EQ(form->PosterNumber, 0);
}

TEST_F(FilmFormTest, PosterDroppedOnTheFirstPageJoinsThePhotoListNotBuiltYet)
{
    TFilmForm* form = open(2);
    const QString picture = writeFile("affiche.png", png(300, 600));
    ASSERT_EQ(form->ListeMultimedia, nullptr);
    // Dropped on the first page's poster before the media page exists, the file still joins the
    // photo list, which is built to take it.
    form->FilesDropped({picture}, centreOf(form, form->AffFilm));
    EXPECT_EQ(form->PosterFileName, picture);
    ASSERT_NE(form->ListeMultimedia, nullptr);
    EXPECT_EQ(column(form->ListeMultimedia, 0), (QStringList{picture, ""}));
    EXPECT_EQ(form->ListeMultimedia->tag, -1);
    EXPECT_TRUE(form->Dirty);
    form->JvPage1->setCurrentIndex(4);
    // Shown later, the media page fits the 300 x 600 poster to 137 x 275 and still holds one photo
    // row plus the empty row.
    EXPECT_EQ(form->AffFilm4->size(), QSize(137, 275));
    EXPECT_EQ(column(form->ListeMultimedia, 0), (QStringList{picture, ""}));
}

TEST_F(FilmFormTest, DropEventsFromTheFileManagerReachTheZoneUnderTheMouse)
{
    TFilmForm* form = open(2);
    form->JvPage1->setCurrentIndex(4);
    settle();
    const QString clip = writeFile("clip.avi", "avi");
    // The file arrives as URLs in the mime data, the way a file manager sends it.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(clip)});
    const QPointF at = centreOf(form, form->ListeVideo);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form, &enter);
    // The form accepts the drag over the video list before the drop is sent.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form, &drop);
    EXPECT_EQ(form->ListeVideo->cells(0, 0), clip);
    EXPECT_EQ(form->ListeVideo->cells(1, 0), "0");
    EXPECT_TRUE(form->Dirty);

    // Dropped on the notes, a file is loaded by the window instead of its name being inserted.
    form->JvPage1->setCurrentIndex(1);
    settle();
    const QString text = writeFile("notes.txt", "Le texte du fichier");
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(text)});
    // Sent to the text edit's viewport, where the edit takes its drops; the window loads the
    // file's content instead of the URL being inserted as text.
    QWidget* memo = form->Observation->viewport();
    QDragEnterEvent overNotes(QPoint(10, 10), Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(memo, &overNotes);
    QDropEvent onNotes(QPointF(10, 10), Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(memo, &onNotes);
    EXPECT_EQ(form->Observation->toPlainText(), "Le texte du fichier");
}

TEST_F(FilmFormTest, StoredPhotoBecomesThePosterAndItsRemovalClearsIt)
{
    TFilmForm* form = open(1);
    form->ensureAllPages(); // all four poster images
    form->JvPage1->setCurrentIndex(4);
    form->ListeMultimedia->setCurrentCell(0, 0);
    // Makes stored photo 51 the poster: its number is kept and no file name is set, and 40 x 30
    // fits to 194 x 145 since 30 x 194/40 = 145.5.
    form->PosterFromPhotoRow();
    EXPECT_EQ(form->PosterNumber, 51);
    EXPECT_EQ(form->PosterFileName, "");
    EXPECT_EQ(form->AffFilm->size(), QSize(194, 145));
    EXPECT_TRUE(form->Dirty);

    prompter.answerYes();
    // Deleting the photo that is the poster clears the poster number and all four images, and
    // removes the item from both tables.
    form->SuppPhoto();
    EXPECT_EQ(prompter.shown().back().text,
              QString::fromUtf8("Confirmez vous la suppression du Multimedia du Film N° :1 (Les Tontons flingueurs)"));
    EXPECT_EQ(form->PosterNumber, 0);
    for (QLabel* image : {form->AffFilm, form->AffFilm2, form->AffFilm3, form->AffFilm4})
        EXPECT_TRUE(image->pixmap().isNull());
    EXPECT_EQ(value("select count(*) from MULTIMEDIA where NUMXTRA = 51").toInt(), 0);
    EXPECT_EQ(value("select count(*) from XTRA_MVI where NUMXTRA = 51").toInt(), 0);
    EXPECT_EQ(form->ListeMultimedia->cells(0, 0), "");

    // The poster item itself, through the data layer: NUM_AFF goes with it.
    prompter.clear();
    // Deleting the poster item itself through the data layer sets NUM_AFF to 0.
    form->queries().deleteMedia(50);
    EXPECT_EQ(value("select NUM_AFF from FILM where NUMFILM = 1").toInt(), 0);
}

TEST_F(FilmFormTest, PhotoPreviewKeepsThePictureProportions)
{
    struct Case {
        QSize picture, shown;
    };
    // The poster rule in the preview's 195 x 301 box: a picture smaller than the box is enlarged.
    const Case cases[] = {{{600, 300}, {195, 97}}, {{300, 600}, {150, 301}}, {{40, 30}, {195, 146}}};
    TFilmForm* form = open(1);
    form->JvPage1->setCurrentIndex(4);
    settle();
    for (const Case& c : cases) {
        run("update MULTIMEDIA set EXTRAIT = ? where NUMXTRA = 51", {png(c.picture.width(), c.picture.height())});
        form->ListeMultimedia->setCurrentCell(0, 0);
        form->ListeMultimediaClick();
        // The pixmap keeps the picture's full size; only the label is sized to fit.
        EXPECT_EQ(form->PrvAff->pixmap().size(), c.picture);
        EXPECT_EQ(form->PrvAff->size(), c.shown) << c.picture.width() << "x" << c.picture.height();
    }
    EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
}

TEST_F(FilmFormTest, PhotoOfRandomBytesShowsEmptyWithoutAMessage)
{
    QByteArray noise(4096, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251 + 3);
    run("update MULTIMEDIA set EXTRAIT = ? where NUMXTRA = 51", {noise});
    TFilmForm* form = open(1);
    form->JvPage1->setCurrentIndex(4);
    form->ListeMultimedia->setCurrentCell(0, 0);
    form->ListeMultimediaClick();
    // Neither click nor double-click shows a message or opens a picture window, and the stored
    // bytes are left as they are.
    form->ListeMultimediaDblClick();
    EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
    EXPECT_TRUE(form->PrvAff->pixmap().isNull());
    EXPECT_EQ(value("select octet_length(EXTRAIT) from MULTIMEDIA where NUMXTRA = 51").toInt(), 4096);
    for (TChildForm* child : mainForm->childForms())
        EXPECT_NE(child->className(), "TTheImageForm");
}

TEST_F(FilmFormTest, ProgramEndsWithFilmWindowsOpen)
{
    // The quit answered "Oui", then an end on a signal, each followed by the end of main(): the main window with
    // what it holds goes, then the data module.
    const struct End {
        const char* name;
        void (*end)(TMainForm&, platform::ScriptedPrompter&);
        // The number of message boxes this ending is expected to show.
        int boxes;
    } ends[] = {
        {"quit",
         [](TMainForm& main, platform::ScriptedPrompter& prompter) {
             // Button 0 is the first answer, "Oui" as the comment above says.
             prompter.answerButton(0);
             EXPECT_TRUE(main.close());
         },
         1},
        {"signal", [](TMainForm& main, platform::ScriptedPrompter&) { main.EndOnSignal(); }, 0},
    };
    const QString settingsPath = folder.filePath(kad::SettingsFileName);
    const QString backupPath = folder.filePath(kad::SettingsBackupFileName);
    for (const End& e : ends) {
        SCOPED_TRACE(e.name);
        // The first ending leaves the program gone, so the second one starts it again.
        if (!mainForm) {
            startProgram();
            ASSERT_TRUE(dataKadr->Database.isConnected()) << prompter.texts().join('\n').toStdString();
            started();
            mainForm->show();
            settle();
            prompter.clear();
        }
        open(1);
        open(2);
        ASSERT_EQ(mainForm->childForms().size(), 2);
        // Weak references only, so the test can see the window statements freed once the data
        // module goes.
        std::vector<std::weak_ptr<void>> statements;
        for (const auto& [name, shared] : dataKadr->WindowStatements)
            statements.push_back(shared);
        ASSERT_FALSE(statements.empty());
        // What the end writes, and nothing from before: the store starts again empty.
        QFile::remove(settingsPath);
        QFile::remove(backupPath);
        // Points the settings store at the removed file, so everything read below was written by
        // this ending.
        TSettingsFile::setInstancePath(settingsPath);

        e.end(*mainForm, prompter);
        settle();
        EXPECT_TRUE(mainForm->childForms().isEmpty());
        EXPECT_FALSE(dataKadr->Database.isConnected());
        EXPECT_EQ(prompter.shown().size(), size_t(e.boxes)) << prompter.texts().join('\n').toStdString();
        EXPECT_EQ(prompter.unanswered(), 0);
        {
            const TSettingsFile stored(settingsPath);
            // Recent entries are stored newest first, film 2 then film 1, with each entry's tag
            // holding the film number.
            EXPECT_EQ(stored.readInteger(QStringLiteral("MainForm\\LastOuvert.Count")), 2);
            EXPECT_EQ(stored.readString(QStringLiteral("MainForm\\LastOuvert0.Caption")), "Film 2 (2)");
            EXPECT_EQ(stored.readString(QStringLiteral("MainForm\\LastOuvert1.Caption")), "Les Tontons flingueurs (1)");
            EXPECT_EQ(stored.readInteger(QStringLiteral("MainForm\\LastOuvert1.Tag")), 1);
            EXPECT_FALSE(stored.readString(QStringLiteral("MainForm\\DataBaseName")).isEmpty());
        }
        EXPECT_TRUE(QFile::exists(backupPath));

        // The main window goes first, then the data module, in the order main() ends.
        mainForm.reset();
        settle();
        dataKadr.reset();
        // Destroying the module clears the global DataKadr, and every statement the windows held
        // has been freed.
        EXPECT_EQ(DataKadr, nullptr);
        for (const std::weak_ptr<void>& st : statements)
            EXPECT_TRUE(st.expired());
        prompter.clear();
    }
}

TEST_F(FilmFormTest, JpegPosterIsDecodedAtItsFittedSizeAndItsPictureWindowShowsItWhole)
{
    struct Case {
        QSize picture, fitted;
    };
    // The poster rule in the 194 x 275 box.
    const Case cases[] = {{{800, 500}, {194, 121}}, {{600, 900}, {183, 275}}};
    for (const Case& c : cases) {
        const QByteArray bytes = photoJpeg(c.picture);
        run("update MULTIMEDIA set EXTRAIT = ? where NUMXTRA = 50", {bytes});
        TFilmForm* form = open(1);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->AffFilm->size(), c.fitted);
        // The pixmap itself already has the fitted size, so nothing larger is kept for display.
        const QImage shown = form->AffFilm->pixmap().toImage();
        ASSERT_EQ(shown.size(), c.fitted) << c.picture.width() << "x" << c.picture.height();
        const QImage whole = QImage::fromData(bytes, "JPEG");
        // A mean pixel difference under 2 from the whole picture smoothly scaled shows the fitted
        // image is the full picture, not a cropped part.
        EXPECT_LT(meanDifference(shown, whole.scaled(c.fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)), 2.0);
        // The undecoded bytes are kept as they were read.
        EXPECT_EQ(form->Poster.bytes, bytes);
        form->JvPage1->setCurrentIndex(4);
        EXPECT_EQ(form->AffFilm4->size(), c.fitted);
        EXPECT_EQ(form->AffFilm4->pixmap().size(), c.fitted);

        // The picture window opened for this film holds the full-size image and the same bytes.
        form->VisuAffClick();
        settle();
        TTheImageForm* window = nullptr;
        for (TChildForm* child : mainForm->childForms())
            if (auto* picture = qobject_cast<TTheImageForm*>(child); picture && picture->owner() == form)
                window = picture;
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->picture().image.size(), c.picture);
        EXPECT_EQ(window->picture().bytes, bytes);
        EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
        // Closing the window ends each case, so the next open loads the film afresh.
        form->subWindow()->close();
        settle();
    }
}

TEST_F(FilmFormTest, UnreadablePosterKeepsItsNumberAndTheLoadGoesOn)
{
    // 21 bytes that start like a PNG signature but do not decode.
    run("update MULTIMEDIA set EXTRAIT = ? where NUMXTRA = 50", {QByteArray("\x89PNG but broken bytes")});
    TFilmForm* form = open(1);
    EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
    // The load completes in spite of the bad poster.
    EXPECT_TRUE(form->Loaded);
    EXPECT_EQ(form->PosterNumber, 50);
    EXPECT_TRUE(form->AffFilm->pixmap().isNull());
    form->JvPage1->setCurrentIndex(4);
    EXPECT_TRUE(form->AffFilm4->pixmap().isNull());
    // The media page still fills: two videos plus the empty row.
    EXPECT_EQ(column(form->ListeVideo, 0).size(), 3);
    EXPECT_EQ(value("select octet_length(EXTRAIT) from MULTIMEDIA where NUMXTRA = 50").toInt(), 21);
    EXPECT_FALSE(form->Dirty);
}

} // namespace

namespace {

// Accented capitals show whole, their accent inside the row or label: in every grid of the cast, crew and media
// pages and in those pages' titles. The room is measured against the font and against the pixels drawn.
TEST_F(FilmFormTest, AccentedCapitalsShowWholeInGridRowsAndPageTitles)
{
    TFilmForm* form = open(1);
    form->ensureAllPages();
    const QString capital = QString::fromUtf8("É");
    // Selects the page holding the widget and settles, so the widget is laid out and painted at
    // its real size before it is grabbed.
    auto showPageOf = [&](QWidget* w) {
        for (int i = 0; i < form->JvPage1->count(); ++i)
            if (form->JvPage1->widget(i)->isAncestorOf(w))
                form->JvPage1->setCurrentIndex(i);
        settle();
    };
    // Among the dark pixel rows inside the area, the first must lie below its top edge, so the
    // accent fits, and the span must equal the capital's whole height, so nothing was cut.
    auto expectWhole = [&](const QImage& shot, const QRect& area, const QFont& font) {
        const std::pair<int, int> rows = testsupport::darkRows(shot, area);
        ASSERT_GE(rows.first, 0);
        EXPECT_GT(rows.first, area.top()) << "the accent touches the top";
        EXPECT_EQ(rows.second - rows.first + 1, testsupport::wholeTextHeight(font, capital)) << "clipped";
    };
    // Accented capitals with descenders give the tallest box a row or label must fit.
    const QString tallest = QString::fromUtf8("ÀÉÈÊÔÏgjpq");
    for (TStringGrid* grid : {form->ListeActeurGrid, form->RealisateurGrid, form->ScenaristeGrid, form->CompositeurGrid,
                              form->DialogueGrid, form->ListeTech, form->ProducteurGrid, form->DistributeurGrid,
                              form->ListeMultimedia, form->ListeVideo, form->ListeFichierDiv}) {
        SCOPED_TRACE(grid->objectName().toStdString());
        showPageOf(grid);
        EXPECT_GE(grid->rowHeight(0), QFontMetrics(grid->font()).boundingRect(tallest).height());
        // A grid whose first column is 20 pixels wide gets the text in its second column.
        const int column = grid->columnWidth(0) == 20 ? 1 : 0;
        // Row 1 is drawn on, so a grid with fewer rows gets a second one.
        if (grid->rowCount() < 2)
            grid->setRowCount(2);
        grid->setCells(column, 1, capital);
        // Moving the current cell to row 0 leaves row 1 painted without selection.
        grid->setCurrentCell(0, column);
        const QImage shot = grid->viewport()->grab().toImage();
        // The cell rectangle shrunk by one pixel right and bottom, so it covers that cell only.
        expectWhole(shot, grid->visualRect(grid->model()->index(1, column)).adjusted(0, 0, -1, -1), grid->font());
    }
    for (QLabel* title : {form->LeTitreDuFilm2, form->LeTitreDuFilm3, form->LeTitreDuFilm4}) {
        SCOPED_TRACE(title->objectName().toStdString());
        // The title reads "Été 85", starting with the capital.
        title->setText(capital + QStringLiteral("t") + QString::fromUtf8("é 85"));
        showPageOf(title);
        EXPECT_GE(title->height(), QFontMetrics(title->font()).boundingRect(tallest).height());
        const QImage shot = title->grab().toImage();
        // Only the capital's width is checked, so the lowercase é and the rest stay out of the
        // measure.
        const int left = QFontMetrics(title->font()).horizontalAdvance(capital);
        expectWhole(shot, QRect(0, 0, left, shot.height()), title->font());
    }
}

} // namespace
