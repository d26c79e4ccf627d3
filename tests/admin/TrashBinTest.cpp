// The trash bin over a real database: films and people from their lists, reference entries, filmography credits,
// head photos, posters and media rows, what each refusal leaves, and that No changes nothing.
#include "app/admin/TrashBin.h"
#include "app/core/DataKadr.h"
#include "app/core/Images.h"
#include "app/core/MainForm.h"
#include "app/core/MemoryTable.h"
#include "app/lists/ListWindows.h"
#include "app/lists/ListeExtractForm.h"
#include "app/lists/ListeFilmForm.h"
#include "app/lists/ListeGensForm.h"
#include "app/lists/TabRefForm.h"
#include "app/records/FilmForm.h"
#include "app/records/GensForm.h"
#include "app/records/StringGrid.h"
#include "app/records/TechForm.h"
#include "tests/records/RecordWindowsFixture.h"
#include "tests/support/TestPictures.h"

#include <QAction>
#include <QDrag>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using testsupport::settle;

// Fixture over the seeded database: registers the windows and trash bin the tests open, and adds
// helpers that open lists, send keys, drop sources on the trash bin and drive a real drag across a
// grid.
class TrashBinTest : public testsupport::RecordWindowsFixture {
protected:
    // Registers the film, person and technician openers, the list, search and reference windows,
    // and the trash bin on mainForm, so the buttons and actions the tests trigger find something
    // to open.
    void started() override
    {
        TFilmForm::registerOpeners(*mainForm);
        TGensForm::registerOpeners(*mainForm);
        TTechForm::registerOpeners(*mainForm);
        registerListWindows(*mainForm);
        registerSearchWindows(*mainForm);
        registerTabRefWindows(*mainForm);
        trashbin::registerTrashBin(*mainForm);
    }

    // Films 1 and 12 and 123; person 1 credited in film 1, person 2 in nothing; genre 901 used by film 1, 902 not;
    // distributor, trade and tag used by film 1; a stored photo (the poster) and another photo of film 1.
    void seed() override
    {
        sql("insert into CATEGORIE (NUMCTGIE, LIBELLE) values (901, 'Drame')");
        sql("insert into CATEGORIE (NUMCTGIE, LIBELLE) values (902, 'Western')");
        // Film 1's NUM_AFF is 50, the MULTIMEDIA row inserted below, so picture 50 is its poster
        // and picture 51 is only another photo.
        sql("insert into FILM (NUMFILM, TITRE, NUMCTGIE, SYNOPSYS, NUM_AFF, CIN_TV) values (1, 'Le Jour se lève', 901,"
            " 'Un ouvrier...', 50, 'X')");
        sql("insert into FILM (NUMFILM, TITRE) values (12, 'Quai des brumes')");
        sql("insert into FILM (NUMFILM, TITRE) values (123, 'Remorques')");
        // NBJ starts at 1, matching the one ACTEUR row below; the filmography test expects it to
        // fall to 0 once that credit goes.
        sql("insert into GENS (NUMGENS, ALIAS, NBJ) values (1, 'Jean Gabin', 1)");
        sql("insert into GENS (NUMGENS, ALIAS) values (2, 'Personne')");
        sql("insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE, PERSONNAGE) values (1, 1, 1, 'François')");
        sql("insert into DISTRIBUTEUR (NUMDISTRIBUTEUR, LIBELLE) values (1, 'Gaumont')");
        sql("insert into DISTRIBUTEUR (NUMDISTRIBUTEUR, LIBELLE) values (2, 'Pathé')");
        sql("insert into DISTRI_FILM (NUMDISTRIBUTEUR, NUMFILM, NUMORDRE) values (1, 1, 1)");
        sql("insert into TECHNICIEN (NUMTECH, ALIAS) values (1, 'Alexandre Trauner')");
        sql("insert into METIERS_TECH (NUMMETIER, LIBELLE) values (1, 'Décors')");
        sql("insert into METIERS_TECH (NUMMETIER, LIBELLE) values (2, 'Costumes')");
        sql("insert into TECH_METIER_FILM (NUMTECH, NUMMETIER, NUMFILM, NUMORDRE) values (1, 1, 1, 1)");
        sql("insert into TAG (NUMTAG, LIBELLE) values (1, 'Polar')");
        sql("insert into TAG (NUMTAG, LIBELLE) values (2, 'Réaliste')");
        sql("insert into TAG_FILM (NUMTAG, NUMFILM) values (1, 1)");
        // Film 12 carries its own tag, so the film deletion test can check that its TAG_FILM row
        // goes with it.
        sql("insert into TAG_FILM (NUMTAG, NUMFILM) values (2, 12)");
        // One 30×40 red PNG, bound as the ? parameter of both MULTIMEDIA rows.
        const QByteArray png = testsupport::encodedPicture(testsupport::filledPicture(30, 40, Qt::red), "PNG");
        sql("insert into MULTIMEDIA (NUMXTRA, TITRE, EXTRAIT) values (50, 'affiche.png', ?)", {png});
        sql("insert into MULTIMEDIA (NUMXTRA, TITRE, EXTRAIT) values (51, 'photo.png', ?)", {png});
        // Both pictures are linked to film 1 as images, which puts them in that film window's
        // media grid.
        for (int x : {50, 51})
            sql("insert into XTRA_MVI (NUMXTRA, NUMFILM, TYPEXTRA) values (?, 1, 'Image')", {x});
    }

    // Counts of every table a deletion may touch.
    QStringList counts()
    {
        // Each entry reads "TABLE=n", so comparing two snapshots compares all eleven counts at
        // once; AUTRE_TITRE is in the list even though the seed leaves it empty.
        QStringList out;
        for (const char* table : {"FILM", "GENS", "ACTEUR", "CATEGORIE", "DISTRIBUTEUR", "METIERS_TECH", "TAG",
                                  "TAG_FILM", "MULTIMEDIA", "XTRA_MVI", "AUTRE_TITRE"})
            out << QStringLiteral("%1=%2")
                       .arg(QLatin1String(table))
                       .arg(sql(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))).toInt());
        return out;
    }
    // Presses the open-films button, lets events run, then looks the list window up by class and
    // FilmListTag; the result is null when none was found, which callers assert.
    TListeFilmForm* filmList()
    {
        mainForm->BtnOpenClick();
        settle();
        return qobject_cast<TListeFilmForm*>(
            mainForm->findChildByClassAndTag("TListeFilmForm", TMainForm::FilmListTag));
    }
    // Same as filmList for the people list, found under GensListTag.
    TListeGensForm* gensList()
    {
        mainForm->BtnOpenGensClick();
        settle();
        return qobject_cast<TListeGensForm*>(
            mainForm->findChildByClassAndTag("TListeGensForm", TMainForm::GensListTag));
    }
    // The reference window is taken to be whichever child is active after the command, so this
    // only works when the command activates the window it opens.
    TTabRefForm* refTable(QAction* command)
    {
        command->trigger();
        settle();
        return qobject_cast<TTabRefForm*>(mainForm->activeChild());
    }
    // Scans column 1 for the label and makes the last matching row current; with no match the
    // current index is left where it was.
    static void selectLabel(TTabRefForm* form, const QString& label)
    {
        for (int r = 0; r < form->TabRef->model()->rowCount(); ++r)
            if (form->TabRef->model()->index(r, 1).data().toString() == label)
                form->TabRef->setCurrentIndex(form->TabRef->model()->index(r, 1));
    }
    // Sends a key press only, with no release, synchronously to `w`, then settles so any follow-up
    // work of the deletion runs before the assertions.
    static void key(QWidget* w, int code)
    {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
        settle();
    }
    // Calls the trash bin's drop handler as if `source` had been dropped on mainForm->TrashBin;
    // when `data` is null the tests rely on the source's current record being the one acted on.
    void drop(QObject* source, const QMimeData* data = nullptr)
    {
        trashbin::TrashBinDragDrop(*mainForm, mainForm->TrashBin, source, data);
        settle();
    }
    // The left button is held for press and move and released on release; the global position is
    // mapped from the viewport point.
    static void mouse(QWidget* viewport, QEvent::Type type, QPoint at)
    {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, viewport->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &e);
    }
    // Catches the drag a grid creates, to read what it carries.
    struct DragCatcher : QObject {
        QPointer<QObject> created;
        // Only records and never consumes the event, so the grid sees every event as usual.
        bool eventFilter(QObject* watched, QEvent* e) override
        {
            if (e->type() == QEvent::ChildAdded)
                created = static_cast<QChildEvent*>(e)->child();
            return QObject::eventFilter(watched, e);
        }
    };
    // A press near the edge of row `from`, a move of three pixels into row `to` (the highlight follows), then further
    // on until the grid starts its drag: what that drag carried, the drag itself cancelled.
    static std::unique_ptr<QMimeData> dragAcross(QAbstractItemView* grid, int column, int from, int to)
    {
        QWidget* viewport = grid->viewport();
        const QRect a = grid->visualRect(grid->model()->index(from, column));
        const int x = a.left() + 30;
        // Going down, the press lands one pixel above the row's bottom edge and the move two
        // pixels below it, three pixels into the next row; going up mirrors this with top + 1 and
        // top - 2.
        const QPoint press(x, to > from ? a.bottom() - 1 : a.top() + 1);
        const QPoint across(x, to > from ? a.bottom() + 2 : a.top() - 2);
        EXPECT_EQ(grid->indexAt(press).row(), from);
        EXPECT_EQ(grid->indexAt(across).row(), to);
        // The drag owns its QMimeData and deletes it with itself, so each format is copied into an
        // object the caller owns.
        auto carried = std::make_unique<QMimeData>();
        DragCatcher catcher;
        grid->installEventFilter(&catcher);
        bool copied = false;
        // Copies at most once and only when the caught child is a QDrag that has data; it is
        // called both from the timer inside a blocking drag and after the move returns, so either
        // platform path yields one copy.
        const auto copy = [&] {
            auto* drag = qobject_cast<QDrag*>(catcher.created.data());
            if (copied || !drag || !drag->mimeData())
                return;
            copied = true;
            for (const QString& format : drag->mimeData()->formats())
                carried->setData(format, drag->mimeData()->data(format));
        };
        mouse(viewport, QEvent::MouseButtonPress, press);
        mouse(viewport, QEvent::MouseMove, across);
        EXPECT_EQ(grid->currentIndex().row(), to); // the highlight went with the mouse
        // The three-pixel move changed the current row but has not yet started a drag.
        EXPECT_FALSE(catcher.created);
        // A platform whose drag runs its own loop is cancelled from inside it.
        QObject guard;
        QTimer::singleShot(0, &guard, [&] {
            copy();
            QDrag::cancel();
        });
        // Twelve pixels further on, the grid starts its drag; if the drag blocks in its own loop,
        // the timer above copies and cancels it from inside.
        mouse(viewport, QEvent::MouseMove, across + QPoint(12, 0));
        // Where the drag did not block, the copy is taken here instead.
        copy();
        mouse(viewport, QEvent::MouseButtonRelease, across + QPoint(12, 0));
        settle();
        // Removed before `catcher` goes out of scope, so the grid never calls a destroyed filter.
        grid->removeEventFilter(&catcher);
        EXPECT_TRUE(copied);
        return carried;
    }
    // The page of a record window that holds `w` shown.
    static void showPageOf(QWidget* w)
    {
        // Climbs from `w` to the top; at each level whose parent is a QStackedWidget it makes that
        // ancestor the current page, so nested stacks all end up showing `w`.
        for (QWidget* child = w; child->parentWidget(); child = child->parentWidget()) {
            if (auto* stack = qobject_cast<QStackedWidget*>(child->parentWidget()))
                stack->setCurrentWidget(child);
        }
        settle();
    }
    // "N Films trouvés en X ms": N, or -1 for another text.
    static int labelCount(const TListFrameForm* list, const char* what)
    {
        // Example: the title "3 Films trouvés en 12 ms" gives 3 for "Films" and -1 for "Artistes";
        // a title in any other form also gives -1. The pattern is built once.
        static const QRegularExpression pattern(QStringLiteral("^(\\d+) (\\S+) trouvés en \\d+ ms$"));
        const QRegularExpressionMatch m = pattern.match(list->TheGroupBox->title());
        return m.hasMatch() && m.captured(2) == QLatin1String(what) ? m.captured(1).toInt() : -1;
    }
};

// Deleting film 12 with the Delete key: one question with No as default, rows gone from FILM,
// TAG_FILM and the list, its window closed, film 123's window and recent entry kept.
TEST_F(TrashBinTest, DeletedFilmClosesItsWindowAndLeavesTheOthers)
{
    TFilmForm* deleted = TFilmForm::OpenFilmWindow(12, mainForm.get());
    TFilmForm* kept = TFilmForm::OpenFilmWindow(123, mainForm.get());
    settle();
    // The edit makes the window dirty, so the test shows that the deletion closes it even with
    // unsaved changes.
    deleted->TitreFilm->setText(QStringLiteral("Quai des brumes (modifié)"));
    ASSERT_TRUE(deleted->Dirty);
    // A recent entry under -12, the sign the next test shows for people, must survive the removal
    // of film 12's entry.
    mainForm->AddRecent(QStringLiteral("Jean Gabin"), -12);
    TListeFilmForm* list = filmList();
    ASSERT_NE(list, nullptr);
    // Positions the shared film list on film 12; the Delete key then acts on that current record.
    ASSERT_TRUE(dataKadr->MListeFilm.locate(QStringLiteral("NUMFILM"), 12));
    activate(list);
    prompter.answerYes();
    key(list->ListeFilmGrid, Qt::Key_Delete);

    ASSERT_EQ(prompter.shown().size(), 1u) << prompter.texts().join('\n').toStdString();
    EXPECT_EQ(prompter.shown()[0].text,
              QString::fromUtf8("Confirmez vous la suppression du Film N° :12 (Quai des brumes)"));
    EXPECT_TRUE(prompter.shown()[0].defaultNo);
    EXPECT_EQ(sql("select count(*) from FILM where NUMFILM = 12").toInt(), 0);
    EXPECT_EQ(sql("select count(*) from TAG_FILM where NUMFILM = 12").toInt(), 0);
    EXPECT_FALSE(dataKadr->MListeFilm.locate(QStringLiteral("NUMFILM"), 12));
    EXPECT_EQ(mainForm->findChildByClassAndNumber("TFilmForm", 12), nullptr);
    EXPECT_EQ(mainForm->findChildByClassAndNumber("TFilmForm", 123), kept);
    EXPECT_EQ(mainForm->findRecent(12), nullptr);
    EXPECT_NE(mainForm->findRecent(123), nullptr);
    EXPECT_NE(mainForm->findRecent(-12), nullptr);
    // Three seeded films minus one: the main title must end with a count of 2.
    EXPECT_TRUE(mainForm->windowTitle().endsWith(QString::fromUtf8("2 Films référencés (MainForm)")))
        << mainForm->windowTitle().toStdString();
    EXPECT_TRUE(mainForm->TrashBin->isRunning());
}

// Person 1 has an ACTEUR row: after Yes a refusal follows, and both the GENS row and the list
// entry stay.
TEST_F(TrashBinTest, PeopleStillCreditedAreRefused)
{
    TListeGensForm* list = gensList();
    ASSERT_TRUE(dataKadr->MListeGens.locate(QStringLiteral("NUMGENS"), 1));
    activate(list);
    prompter.answerYes();
    drop(list->ListeGensGrid);
    EXPECT_EQ(prompter.texts(),
              (QStringList{QString::fromUtf8("Confirmez vous la suppression du Gens N° :1 (Jean Gabin)"),
                           QString::fromUtf8("Peut Pas Supprimer le Gens ????\r\nil est relié à "
                                             "des films!!!")}));
    EXPECT_TRUE(dataKadr->MListeGens.locate(QStringLiteral("NUMGENS"), 1));
    EXPECT_EQ(sql("select count(*) from GENS where NUMGENS = 1").toInt(), 1);

    // One credited nowhere goes, with his open window and his recent entry.
    TGensForm* window = TGensForm::OpenGensWindow(2, mainForm.get());
    settle();
    ASSERT_NE(mainForm->findRecent(-2), nullptr);
    ASSERT_TRUE(dataKadr->MListeGens.locate(QStringLiteral("NUMGENS"), 2));
    activate(list);
    prompter.answerYes();
    drop(list->ListeGensGrid);
    EXPECT_EQ(sql("select count(*) from GENS where NUMGENS = 2").toInt(), 0);
    EXPECT_FALSE(dataKadr->MListeGens.locate(QStringLiteral("NUMGENS"), 2));
    EXPECT_EQ(mainForm->findRecent(-2), nullptr);
    EXPECT_EQ(mainForm->findChildByClassAndNumber("TGensForm", 2), nullptr);
    // The window is checked again by lookup, not through this pointer, which may point at a window
    // already closed.
    Q_UNUSED(window);
}

// For each reference table, a label in use is refused after Yes with every count unchanged, while
// an unused one is deleted after a single question.
TEST_F(TrashBinTest, UsedReferenceEntriesAreRefusedUnusedOnesGo)
{
    // `command` is a pointer to the TMainForm action that opens the table; `table` is the name the
    // refusal message must contain.
    struct Case {
        QAction* TMainForm::*command;
        const char* table;
        const char* used;
        const char* unused;
    };
    const Case cases[] = {
        {&TMainForm::TabGenre, "CATEGORIE", "Drame", "Western"},
        {&TMainForm::TabDistri, "DISTRIBUTEUR", "Gaumont", "Pathé"},
        {&TMainForm::TabMetiers, "METIERS_TECH", "Décors", "Costumes"},
        // The tag tables show only the tags in use: every one of them is refused.
        {&TMainForm::TabTagFilm, "TAG_FILM", "Polar", nullptr},
    };
    for (const Case& c : cases) {
        // Reads the action member of mainForm through the pointer to member.
        TTabRefForm* form = refTable(mainForm.get()->*c.command);
        ASSERT_NE(form, nullptr) << c.table;
        selectLabel(form, QString::fromUtf8(c.used));
        const QStringList before = counts();
        prompter.answerYes();
        key(form->TabRef, Qt::Key_Delete);
        // value(1) is the second prompt, after the confirmation at 0; it gives an empty string if
        // there is none, so the expectation fails rather than the test crashing.
        EXPECT_EQ(prompter.texts().value(1),
                  QStringLiteral("Peut Pas Supprimer de %1\r\nil est relié à des films!!!").arg(QLatin1String(c.table)))
            << c.table;
        EXPECT_EQ(counts(), before) << c.table;

        // The tag table has no unused row to delete, so its window is closed and the loop moves
        // on.
        if (!c.unused) {
            form->subWindow()->close();
            settle();
            prompter.clear();
            continue;
        }
        selectLabel(form, QString::fromUtf8(c.unused));
        prompter.clear();
        prompter.answerYes();
        key(form->TabRef, Qt::Key_Delete);
        // A single prompt: the confirmation, with no refusal after it.
        EXPECT_EQ(prompter.texts().size(), 1) << prompter.texts().join('\n').toStdString();
        // Searches the display text from row 0 of column 1; no hit means the label left the grid.
        EXPECT_FALSE(form->TabRef->model()
                         ->match(form->TabRef->model()->index(0, 1), Qt::DisplayRole, QString::fromUtf8(c.unused))
                         .size() > 0)
            << c.table;
        form->subWindow()->close();
        settle();
        prompter.clear();
    }
    // After the loop, genre 901 is still used and stays, while 902 was deleted from the database.
    EXPECT_EQ(sql("select count(*) from CATEGORIE where NUMCTGIE = 901").toInt(), 1);
    EXPECT_EQ(sql("select count(*) from CATEGORIE where NUMCTGIE = 902").toInt(), 0);

    // Another title of a film: the question names the film after its number.
    sql("insert into AUTRE_TITRE (NUMFILM, TITRE) values (1, 'Daybreak')");
    openOtherTitlesWindow(*mainForm, 1, mainForm.get());
    settle();
    auto* titles = qobject_cast<TTabRefForm*>(mainForm->activeChild());
    ASSERT_NE(titles, nullptr);
    selectLabel(titles, QStringLiteral("Daybreak"));
    prompter.clear();
    prompter.answerYes();
    key(titles->TabRef, Qt::Key_Delete);
    EXPECT_EQ(prompter.texts(), QStringList{QString::fromUtf8("Confirmez vous la suppression du Titre : Daybreak\r\n"
                                                              "du Film N°: 1 (Le Jour se lève)")});
    EXPECT_EQ(sql("select count(*) from AUTRE_TITRE where NUMFILM = 1").toInt(), 0);
}

// For each grid, the row pressed is deleted and the neighbour kept, even when the highlight is
// moved to that neighbour before the drop, since the carried data names the pressed row.
TEST_F(TrashBinTest, ADragDeletesTheRowItStartedOnAndTheQuestionNamesIt)
{
    // A third picture, 52, gives the photo grid a pair of adjacent rows, plateau.png and
    // photo.png, whose adjacency is asserted below.
    sql("insert into MULTIMEDIA (NUMXTRA, TITRE, EXTRAIT) values (52, 'plateau.png', ?)",
        {testsupport::encodedPicture(testsupport::filledPicture(30, 40, Qt::green), "PNG")});
    sql("insert into XTRA_MVI (NUMXTRA, NUMFILM, TYPEXTRA) values (52, 1, 'Image')");
    TListeFilmForm* films = filmList();
    TListeGensForm* people = gensList();
    TTabRefForm* genres = refTable(mainForm->TabGenre);
    TFilmForm* film = TFilmForm::OpenFilmWindow(1, mainForm.get());
    settle();
    film->ensureAllPages();
    ASSERT_TRUE(films && people && genres && film);
    // Returns the first row whose text in `column` equals `text`, or -1 when none does.
    const auto rowOf = [](QAbstractItemView* grid, int column, const QString& text) {
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            if (grid->model()->index(r, column).data().toString() == text)
                return r;
        return -1;
    };
    // Counts rows for the id that must go and the id that must stay, as strings; for FILM 12 and
    // 123, a correct drop yields {"0", "1"}. It hides the fixture's counts() inside this test.
    const auto counts = [this](const char* table, const char* key, int gone, int kept) {
        // arg(table, key) fills %1 and %2 and leaves %3 for the later arg(gone) and arg(kept).
        const QString count = QStringLiteral("select count(*) from %1 where %2 = %3").arg(table, key);
        return QStringList{sql(count.arg(gone)).toString(), sql(count.arg(kept)).toString()};
    };
    const struct {
        const char* what;
        TChildForm* window;
        QAbstractItemView* grid;
        int column;
        const char* pressed; // the row pressed, by its text
        const char* reached; // the neighbour the highlight moves to
        const char* question;
        std::function<QStringList()> left; // counts of the record pressed, then of the one reached
    } cases[] = {
        {"film list", films, films->ListeFilmGrid, 1, "Quai des brumes", "Remorques",
         "Confirmez vous la suppression du Film N° :12 (Quai des brumes)",
         [&] { return counts("FILM", "NUMFILM", 12, 123); }},
        {"person list", people, people->ListeGensGrid, 1, "Personne", "Jean Gabin",
         "Confirmez vous la suppression du Gens N° :2 (Personne)", [&] { return counts("GENS", "NUMGENS", 2, 1); }},
        {"genres", genres, genres->TabRef, 1, "Western", "Drame",
         "Confirmez vous la suppression du libellé : Western\r\nde la Table: CATEGORIE",
         [&] { return counts("CATEGORIE", "NUMCTGIE", 902, 901); }},
        {"film photos", film, film->ListeMultimedia, 0, "plateau.png", "photo.png",
         "Confirmez vous la suppression du Multimedia du Film N° :1 (Le Jour se lève)",
         [&] { return counts("MULTIMEDIA", "NUMXTRA", 52, 51); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        activate(c.window);
        showPageOf(c.grid);
        const int pressed = rowOf(c.grid, c.column, QString::fromUtf8(c.pressed));
        const int reached = rowOf(c.grid, c.column, QString::fromUtf8(c.reached));
        ASSERT_GE(pressed, 0);
        ASSERT_GE(reached, 0);
        // dragAcross moves only three pixels past the edge, so the two rows must be neighbours.
        ASSERT_EQ(std::abs(reached - pressed), 1);
        const std::unique_ptr<QMimeData> carried = dragAcross(c.grid, c.column, pressed, reached);
        // The highlight is back on the row dragged; moved again before the drop, it changes nothing.
        EXPECT_EQ(c.grid->currentIndex().row(), pressed);
        // The highlight is put on the neighbour on purpose: the drop must follow the carried data,
        // not the current row.
        c.grid->setCurrentIndex(c.grid->model()->index(reached, c.column));
        prompter.clear();
        prompter.answerYes();
        drop(c.grid, carried.get());
        EXPECT_EQ(prompter.texts().value(0), QString::fromUtf8(c.question));
        EXPECT_EQ(c.left(), QStringList({"0", "1"}));
    }
    // A dragged row that no longer holds what was dragged deletes nothing.
    activate(film);
    // Data naming this grid but with values that match none of its rows; dropping it must ask
    // nothing at all.
    QMimeData stale;
    setDraggedRecord(&stale, {film->ListeMultimedia->objectName(), 0, QStringLiteral("999"), QStringLiteral("x")});
    prompter.clear();
    drop(film->ListeMultimedia, &stale);
    EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
}

// The count in each list's group box title follows a delete at once, and a new film puts the film
// list back on the whole list with its count.
TEST_F(TrashBinTest, ListCountsFollowEveryDeleteAndNewFilmAtOnce)
{
    TListeFilmForm* films = filmList();
    ASSERT_NE(films, nullptr);
    // Three seeded films.
    EXPECT_EQ(labelCount(films, "Films"), 3);
    ASSERT_TRUE(dataKadr->MListeFilm.locate(QStringLiteral("NUMFILM"), 12));
    prompter.answerYes();
    key(films->ListeFilmGrid, Qt::Key_Delete);
    EXPECT_EQ(dataKadr->MListeFilm.rowCount(), 2);
    EXPECT_EQ(labelCount(films, "Films"), 2) << films->TheGroupBox->title().toStdString();

    // Under a letter; a new film shows the whole list, and its count.
    films->findChild<QToolButton*>(QStringLiteral("ButtonR"))->click();
    settle();
    EXPECT_EQ(labelCount(films, "Films"), 1);
    // Saving a new film shows the whole list again: two films left plus "Rashomon" gives 3.
    TFilmForm* fresh = TFilmForm::NewFilmWindow();
    settle();
    fresh->ensureAllPages();
    fresh->TitreFilm->setText(QStringLiteral("Rashomon"));
    prompter.clear();
    ASSERT_TRUE(fresh->SaveFilm()) << prompter.texts().join('\n').toStdString();
    settle();
    EXPECT_EQ(dataKadr->MListeFilm.rowCount(), 3);
    EXPECT_EQ(labelCount(films, "Films"), 3) << films->TheGroupBox->title().toStdString();

    TListeGensForm* people = gensList();
    ASSERT_NE(people, nullptr);
    // Two seeded people; deleting person 2 leaves 1.
    EXPECT_EQ(labelCount(people, "Artistes"), 2);
    ASSERT_TRUE(dataKadr->MListeGens.locate(QStringLiteral("NUMGENS"), 2));
    prompter.clear();
    prompter.answerYes();
    key(people->ListeGensGrid, Qt::Key_Delete);
    EXPECT_EQ(labelCount(people, "Artistes"), 1) << people->TheGroupBox->title().toStdString();
}

// Deletions inside record windows: an unsaved media row, a stored photo that is also a poster, the
// poster image, an actor credit and a head photo.
TEST_F(TrashBinTest, MediaRowsPostersPhotosAndCredits)
{
    TFilmForm* film = TFilmForm::OpenFilmWindow(1, mainForm.get());
    settle();
    film->ensureAllPages();
    activate(film);
    // A row added and never stored runs no statement.
    film->AddMediaFile(film->ListeVideo, QStringLiteral("Film"), QStringLiteral("/nulle/part.avi"));
    const QStringList before = counts();
    film->ListeVideo->setCurrentCell(0, 0);
    prompter.answerYes();
    drop(film->ListeVideo);
    EXPECT_EQ(prompter.texts(), QStringList{QString::fromUtf8(
                                    "Confirmez vous la suppression du Multimedia du Film N° :1 (Le Jour se lève)")});
    EXPECT_TRUE(film->ListeVideo->cells(0, 0).isEmpty());
    EXPECT_EQ(counts(), before);

    // The stored photo that is the poster: gone from the database and from every film that showed it.
    int posterRow = -1;
    // cells takes the column first: column 1 holds the media number, so posterRow ends on the row
    // of picture 51.
    for (int r = 0; r < film->ListeMultimedia->rowCount(); ++r)
        if (film->ListeMultimedia->cells(1, r) == QLatin1String("51"))
            posterRow = r;
    ASSERT_GE(posterRow, 0);
    // Picture 51 becomes film 12's poster, so its deletion must also clear NUM_AFF on a film whose
    // window is not open: afterwards it reads 0.
    sql("update FILM set NUM_AFF = 51 where NUMFILM = 12");
    film->ListeMultimedia->setCurrentCell(posterRow, 0);
    prompter.answerYes();
    drop(film->ListeMultimedia);
    EXPECT_EQ(sql("select count(*) from MULTIMEDIA where NUMXTRA = 51").toInt(), 0);
    EXPECT_EQ(sql("select NUM_AFF from FILM where NUMFILM = 12").toInt(), 0);

    // The poster image itself only leaves the window.
    prompter.clear();
    prompter.answerYes();
    // Dropping the poster label clears PosterNumber and marks the window dirty, while the FILM row
    // keeps 50 because nothing was saved.
    drop(film->AffFilm);
    EXPECT_EQ(prompter.texts().value(0),
              QString::fromUtf8("Confirmez vous la suppression de l'affiche du film N° :1 (Le Jour se lève)"));
    EXPECT_EQ(film->PosterNumber, 0);
    EXPECT_TRUE(film->Dirty);
    EXPECT_EQ(sql("select NUM_AFF from FILM where NUMFILM = 1").toInt(), 50);
    // The poster edit is dropped from the window's state before the test moves on to other
    // windows.
    film->Dirty = false, film->ClosingAllowed = true;
    film->setTag(0);

    // An actor credit from the person's filmography: the count follows and the film's window shows it gone.
    TGensForm* person = TGensForm::OpenGensWindow(1, mainForm.get());
    settle();
    activate(person);
    prompter.answerYes();
    // The filmography's current row is film 1's credit: dropping the grid removes the ACTEUR row,
    // brings NBJ from 1 to 0, and empties the open film window's actor grid.
    drop(person->ListeFilmoGrid);
    EXPECT_EQ(prompter.texts().value(0),
              QString::fromUtf8("Confirmez vous la suppression de ce Film de l'artiste N° :1 (Jean Gabin)"));
    EXPECT_EQ(sql("select count(*) from ACTEUR where NUMGENS = 1").toInt(), 0);
    EXPECT_EQ(sql("select NBJ from GENS where NUMGENS = 1").toInt(), 0);
    EXPECT_TRUE(film->ListeActeurGrid->cells(1, 0).isEmpty());

    // The head photo only leaves the window.
    sql("update GENS set PHOTO = ? where NUMGENS = 2",
        {testsupport::encodedPicture(testsupport::filledPicture(20, 30, Qt::blue), "PNG")});
    TGensForm* other = TGensForm::OpenGensWindow(2, mainForm.get());
    settle();
    activate(other);
    prompter.answerYes();
    drop(other->PhotoGens);
    EXPECT_EQ(prompter.texts().value(0),
              QString::fromUtf8("Confirmez vous la suppression de la tête de l'artiste N° :2 (Personne)"));
    EXPECT_TRUE(other->Dirty);
    EXPECT_FALSE(sql("select PHOTO from GENS where NUMGENS = 2").isNull());
}

// Neither No nor a dismissed question deletes anything, and neither does a drop from an inactive
// window or a key pressed in a search result window.
TEST_F(TrashBinTest, NoAndOtherWindowsChangeNothing)
{
    TListeFilmForm* films = filmList();
    TListeGensForm* people = gensList();
    TTabRefForm* genres = refTable(mainForm->TabGenre);
    const QStringList before = counts();

    // No, and no answer at all (Escape, the close box): nothing deleted.
    for (bool answerNo : {true, false}) {
        activate(films);
        dataKadr->MListeFilm.locate(QStringLiteral("NUMFILM"), 123);
        if (answerNo)
            prompter.answerNo();
        drop(films->ListeFilmGrid);
        activate(people);
        dataKadr->MListeGens.locate(QStringLiteral("NUMGENS"), 2);
        if (answerNo)
            prompter.answerNo();
        drop(people->ListeGensGrid);
        activate(genres);
        selectLabel(genres, QStringLiteral("Western"));
        if (answerNo)
            prompter.answerNo();
        drop(genres->TabRef);
        EXPECT_EQ(counts(), before);
    }

    // A grid whose window is not the active one, and a search-result window's Delete key: nothing asked.
    activate(people);
    prompter.clear();
    drop(films->ListeFilmGrid);
    // Opens a search result window; Delete and Backspace on its grid must ask no question and
    // change no count.
    mainForm->openSearchWindow(0, QStringLiteral("PAYS"), 10, QStringLiteral("%"), mainForm.get());
    settle();
    auto* results = qobject_cast<TListeExtractFilmForm*>(mainForm->activeChild());
    ASSERT_NE(results, nullptr);
    prompter.clear();
    key(results->ListeFilmGrid, Qt::Key_Delete);
    key(results->ListeFilmGrid, Qt::Key_Backspace);
    EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
    EXPECT_EQ(counts(), before);
}

} // namespace
