// The film window's cast and crew editing over a real database: adds, typing completion, the grids' keys, row
// moves, the credit menu, drops, the hover photo and the double clicks.
#include "app/core/DataKadr.h"
#include "app/core/DragFormats.h"
#include "app/core/MainForm.h"
#include "app/records/CreditLookup.h"
#include "app/records/FilmForm.h"
#include "app/records/PhotoGensForm.h"
#include "app/records/StringGrid.h"
#include "tests/records/FilmWindowFixture.h"
#include "tests/support/TestPictures.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QEnterEvent>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {

using testsupport::settle;

// Seeds one film with its credits and adds helpers that open the film window and send keys, mouse
// events and drops the way a user would.
class FilmCastTest : public testsupport::FilmWindowFixture {
protected:
    void SetUp() override
    {
        // The completion-stopped flags and LastLookup are static members of TFilmForm, shared by
        // every window. They are reset before each test so that a miss in one test cannot stop
        // completion in the next.
        TFilmForm::PeopleCompletionStopped = false;
        TFilmForm::TechCompletionStopped = false;
        TFilmForm::LastLookup.reset();
        // The base SetUp runs only after the static state is cleared, and completion is switched
        // on once the main form exists.
        FilmWindowFixture::SetUp();
        mainForm->CompletionEnabled = true;
        // The program makes the hover photo window with the picture windows.
        mainForm->PhotoGensForm = new TPhotoGensForm(mainForm.get());
        // The photo window starts hidden, so the hover test can tell when it is shown.
        mainForm->PhotoGensForm->hide();
    }

    // Film 1 credits Alain Delon (5, Corey), Bourvil (4, Mattei) and Lino Ventura (1, Vogel) in
    // that order, and Léandre Morel (2) as director. Only Bourvil has a photo, a 300x400 picture.
    void seed() override
    {
        sql("insert into FILM (NUMFILM, TITRE, PAYS) values (1, 'Le Cercle rouge', 'France')");
        const char* people[] = {"Lino Ventura", "Léandre Morel", "Jean d'Eaubonne", "Bourvil", "Alain Delon"};
        for (int i = 0; i < 5; ++i)
            sql("insert into GENS (NUMGENS, ALIAS) values (?, ?)", {i + 1, QString::fromUtf8(people[i])});
        sql("update GENS set PHOTO = ? where NUMGENS = 4",
            {testsupport::encodedPicture(testsupport::filledPicture(300, 400, Qt::gray), "PNG")});
        sql("insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE, PERSONNAGE) values (1, 5, 1, 'Corey')");
        sql("insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE, PERSONNAGE) values (1, 4, 2, 'Mattei')");
        sql("insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE, PERSONNAGE) values (1, 1, 3, 'Vogel')");
        sql("insert into REALISATEUR (NUMFILM, NUMGENS, NUMORDRE) values (1, 2, 1)");
        sql("insert into TECHNICIEN (NUMTECH, ALIAS) values (1, 'Henri Decaë')");
        sql("insert into METIERS_TECH (NUMMETIER, LIBELLE) values (1, 'Photographie')");
        sql("insert into DISTRIBUTEUR (NUMDISTRIBUTEUR, LIBELLE) values (1, 'Corona')");
        // Setting the generators to 1000 gives records created by a save numbers of 1000 and
        // above, which is what the tests count with NUMGENS >= 1000.
        for (const char* generator : {"GENS_ID", "TECHNICIEN_ID", "METIERS_TECH_ID", "DISTRIBUTEUR_ID"})
            sql(QStringLiteral("set generator %1 to 1000").arg(QLatin1String(generator)));
    }

    // Opens film n, lets pending events run, builds every page and clears the prompter, so a test
    // sees only the messages it causes itself.
    TFilmForm* open(int n = 1)
    {
        TFilmForm* form = TFilmForm::OpenFilmWindow(n, mainForm.get());
        settle();
        form->ensureAllPages();
        prompter.clear();
        return form;
    }
    // One key as the keyboard sends it; the text is what the key types.
    static void key(QWidget* w, int code, const QString& text = QString())
    {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
        QApplication::sendEvent(w, &release);
    }
    static void type(QWidget* w, const QString& text)
    {
        // For a Latin-1 letter, Key_A plus its offset from 'a' gives the upper-case code point,
        // which is the Qt key code. For é: 0x41 + (0xE9 - 0x61) = 0xC9, which is Qt::Key_Eacute.
        for (const QChar c : text)
            key(w,
                c == u' '      ? Qt::Key_Space
                : c.isLetter() ? Qt::Key_A + (c.toLower().unicode() - 'a')
                               : Qt::Key_unknown,
                QString(c));
    }
    // Key clicks as QTest sends them, each with the character it types.
    static void keyClicks(QWidget* w, const QString& text)
    {
        for (const QChar c : text) {
            // Letters outside ASCII, the apostrophe and the digits get Key_unknown. The edit still
            // receives the character through the event's text.
            const Qt::Key code = c == u' '                           ? Qt::Key_Space
                                 : c == u'-'                         ? Qt::Key_Minus
                                 : c.unicode() < 128 && c.isLetter() ? Qt::Key(Qt::Key_A + c.toUpper().unicode() - 'A')
                                                                     : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Click, w, code, QString(c), Qt::NoModifier);
        }
    }
    // How an entry edit's text is taken: Enter, the add button, Tab, or the focus put elsewhere.
    enum class Accept { Enter, Add, Tab, Leave };
    // The entry edit shown and given the focus in the active film window; false when it did not get it.
    bool focusEntry(QLineEdit* edit)
    {
        mainForm->activateWindow();
        mainForm->MdiArea->setActiveSubWindow(form->subWindow());
        for (int i = 0; i < form->JvPage1->count(); ++i)
            if (form->JvPage1->widget(i)->isAncestorOf(edit))
                form->JvPage1->setCurrentIndex(i);
        edit->setFocus();
        settle();
        return QApplication::focusWidget() == edit;
    }
    // Every way of accepting ends with settle(), so focus changes and queued slots have run before
    // the test checks anything.
    static void accept(Accept how, QLineEdit* edit, QPushButton* add, QWidget* elsewhere)
    {
        switch (how) {
        case Accept::Enter:
            QTest::keyClick(edit, Qt::Key_Return);
            break;
        case Accept::Add:
            add->click();
            break;
        case Accept::Tab:
            QTest::keyClick(edit, Qt::Key_Tab);
            break;
        case Accept::Leave:
            // MouseFocusReason makes the focus move look like a click elsewhere.
            elsewhere->setFocus(Qt::MouseFocusReason);
            break;
        }
        settle();
    }
    static QStringList column(const TStringGrid* grid, int c)
    {
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r)
            out << grid->cells(c, r);
        return out;
    }
    // Counts the statements the form's lookup has run, so a test can show that typing ran none.
    int lookups() { return form->lookup().lookups(); }
    static void mouse(QWidget* viewport, QEvent::Type type, Qt::MouseButton button, const QPoint& at)
    {
        // A release reports no button as still held, while a press or move reports the button it
        // was given.
        QMouseEvent e(type, QPointF(at), viewport->mapToGlobal(QPointF(at)), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
        QApplication::sendEvent(viewport, &e);
    }
    static QPoint cellCentre(TStringGrid* grid, int row, int column)
    {
        // visualRect is in viewport coordinates, which is where mouse() sends its events.
        return grid->visualRect(grid->model()->index(row, column)).center();
    }
    static void drop(QWidget* target, QMimeData* data)
    {
        // As in a real drag, the drop is sent only when the enter event was accepted, so a target
        // that refuses the format never sees the drop.
        QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return;
        QDropEvent dropped(QPointF(2, 2), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
    }

    TFilmForm* form = nullptr;
};

// One add per case into the actor grid, checking the row count, the grid's tag and which edits are
// cleared.
TEST_F(FilmCastTest, AnActorIsAddedOncePerPart)
{
    form = open();
    struct Case {
        const char* name;
        const char* part;
        bool added;
    };
    const Case cases[] = {
        {" alain delon ", "corey ", false}, // same actor, same part: case and blanks aside
        {"Alain Delon", "Le sosie", true},  // same actor in another part
        {"", "Personne", false},            // no name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = form->ListeActeurGrid->rowCount();
        // The tag is reset before each add, so the check after it shows whether this add set it to
        // -1. Rejected adds leave it at 0.
        form->ListeActeurGrid->tag = 0;
        form->TheEdit->setText(QString::fromUtf8(c.name));
        form->TheEditP->setText(QString::fromUtf8(c.part));
        form->AddActeur->click();
        EXPECT_EQ(form->ListeActeurGrid->rowCount(), before + (c.added ? 1 : 0));
        EXPECT_EQ(form->ListeActeurGrid->tag, c.added ? -1 : 0);
        // With no name the part stays in its edit. Once a name was given, both edits are cleared
        // even when the add was refused as a duplicate.
        if (QString::fromUtf8(c.name).trimmed().isEmpty()) {
            EXPECT_EQ(form->TheEditP->text(), QString::fromUtf8(c.part));
        } else {
            EXPECT_EQ(form->TheEdit->text(), "");
            EXPECT_EQ(form->TheEditP->text(), "");
        }
    }
    // The new row is the fourth one. Column 1 holds the name, column 3 the number and column 4 the
    // part.
    EXPECT_EQ(form->ListeActeurGrid->cells(1, 3), "Alain Delon");
    EXPECT_EQ(form->ListeActeurGrid->cells(4, 3), "Le sosie");
    // Typed without completion: no number yet.
    EXPECT_EQ(form->ListeActeurGrid->cells(3, 3), "0");
    EXPECT_TRUE(form->Dirty);
}

TEST_F(FilmCastTest, CrewNamesAreAddedByButtonOrEnterAndAnEmptyGridFillsItsFirstRow)
{
    form = open();
    // The composers' grid is empty: its one row takes the name.
    ASSERT_EQ(form->CompositeurGrid->rowCount(), 1);
    form->Nomcompositeur->setText(QStringLiteral("François de Roubaix"));
    key(form->Nomcompositeur, Qt::Key_Return);
    EXPECT_EQ(column(form->CompositeurGrid, 1), QStringList{QString::fromUtf8("François de Roubaix")});
    EXPECT_EQ(form->Nomcompositeur->text(), "");

    struct Case {
        const char* name;
        int rows;
    };
    // "Léandre Morel" is already the film's director, so the first add leaves one row. The case
    // variant is still added, giving two rows, and blanks add nothing.
    const Case cases[] = {{"Léandre Morel", 1}, {"léandre morel", 2}, {"  ", 2}, {"Lino Ventura", 3}};
    for (const Case& c : cases) {
        form->NomRealisateur->setText(QString::fromUtf8(c.name));
        form->BtnRealisateur->click();
        EXPECT_EQ(form->RealisateurGrid->rowCount(), c.rows) << c.name;
    }
    EXPECT_EQ(column(form->RealisateurGrid, 1),
              (QStringList{QString::fromUtf8("Léandre Morel"), QString::fromUtf8("léandre morel"), "Lino Ventura"}));
    // The tag is -1 after the adds, as it is for the actor grid.
    EXPECT_EQ(form->RealisateurGrid->tag, -1);

    form->NomDistributeur->setText(QStringLiteral("Corona"));
    // Key_Enter, the keypad key, is handled like Return.
    key(form->NomDistributeur, Qt::Key_Enter);
    form->NomTech->setText(QStringLiteral("Pierre Lhomme"));
    key(form->NomTech, Qt::Key_Return);
    form->ProfTech->setText(QStringLiteral("Cadreur"));
    // Return in NomTech does not add on its own; Return in ProfTech then adds one technician row
    // with the name in column 1 and the trade in column 4.
    key(form->ProfTech, Qt::Key_Return);
    EXPECT_EQ(column(form->DistributeurGrid, 1), QStringList{"Corona"});
    EXPECT_EQ(column(form->ListeTech, 1), QStringList{"Pierre Lhomme"});
    EXPECT_EQ(column(form->ListeTech, 4), QStringList{"Cadreur"});

    // Saved in the order shown.
    EXPECT_TRUE(form->SaveFilm()) << prompter.texts().join('\n').toStdString();
    // rows() joins each row's columns with '|'. NUMORDRE follows the grid's order, so the case
    // variant is saved as a separate credit.
    EXPECT_EQ(
        rows("select G.ALIAS, R.NUMORDRE from REALISATEUR R join GENS G on G.NUMGENS = R.NUMGENS"
             " where R.NUMFILM = 1 order by R.NUMORDRE"),
        (QStringList{QString::fromUtf8("Léandre Morel|1"), QString::fromUtf8("léandre morel|2"), "Lino Ventura|3"}));
}

TEST_F(FilmCastTest, CompletionProposesTheFirstMatchAndStopsOnAMiss)
{
    form = open();
    QLineEdit* edit = form->NomProducteur;
    edit->setFocus();
    // After "Léa" only the typed part stands before the caret at 3. The rest of "Léandre Morel"
    // follows the caret and is not selected.
    type(edit, QString::fromUtf8("L"));
    type(edit, QString::fromUtf8("é"));
    type(edit, QString::fromUtf8("a"));
    EXPECT_EQ(edit->text(), QString::fromUtf8("Léandre Morel"));
    EXPECT_EQ(edit->cursorPosition(), 3);
    EXPECT_FALSE(edit->hasSelectedText());
    EXPECT_FALSE(TFilmForm::PeopleCompletionStopped);
    EXPECT_TRUE(form->Dirty);

    // The completed name carries its number to the grid.
    form->BtnProducteur->click();
    EXPECT_EQ(form->ProducteurGrid->cells(1, 0), QString::fromUtf8("Léandre Morel"));
    EXPECT_EQ(form->ProducteurGrid->cells(3, 0), "2");

    // A miss stops completion in every person edit; Backspace starts it again.
    type(edit, QStringLiteral("qz"));
    EXPECT_EQ(edit->text(), "qz");
    EXPECT_TRUE(TFilmForm::PeopleCompletionStopped);
    const int afterMiss = lookups();
    // The stopped flag is shared, so typing in another person edit runs no lookup at all.
    type(form->TheEdit, QStringLiteral("lx"));
    EXPECT_EQ(lookups(), afterMiss);
    EXPECT_EQ(form->TheEdit->text(), "lx");
    key(form->TheEdit, Qt::Key_Backspace);
    EXPECT_FALSE(TFilmForm::PeopleCompletionStopped);
    EXPECT_EQ(form->TheEdit->text(), "l");
    type(form->TheEdit, QStringLiteral("i"));
    // The typed "li" keeps its lower case and only the rest comes from "Lino Ventura".
    EXPECT_EQ(form->TheEdit->text(), "lino Ventura");
    // Accepted, the offer is the name as stored.
    key(form->TheEdit, Qt::Key_Return);
    EXPECT_EQ(form->TheEdit->text(), "Lino Ventura");

    // Space drops the proposed rest; an apostrophe completes.
    form->TheEdit->clear();
    type(form->TheEdit, QStringLiteral("jean"));
    EXPECT_EQ(form->TheEdit->text(), "jean d'Eaubonne");
    type(form->TheEdit, QStringLiteral(" d'"));
    EXPECT_EQ(form->TheEdit->text(), "jean d'Eaubonne");
    // The caret sits after "jean d'", seven characters, with the offer still following it.
    EXPECT_EQ(form->TheEdit->cursorPosition(), 7);

    // An added name takes a number only when it is the completed label.
    form->TheEdit->setText(QStringLiteral("Jean d'Eaubonne fils"));
    form->AddActeurClick();
    EXPECT_EQ(form->ListeActeurGrid->cells(3, 3), "0");
}

TEST_F(FilmCastTest, CompletionKeepsTheTypedCharactersAndANameTypedPastItsOfferIsStoredAsTyped)
{
    // One stored name begins like "Georges Delerue" and one begins with É, so the first key of
    // each typed name brings up an offer.
    sql("insert into GENS (NUMGENS, ALIAS) values (30, 'Georges de Beauregard')");
    sql("insert into GENS (NUMGENS, ALIAS) values (31, ?)", {QString::fromUtf8("Éric Altmayer")});
    const struct {
        const char* typed;
        const char* offered; // the box after the first character
    } cases[] = {
        {"Georges Delerue", "Georges de Beauregard"},
        {"Emmanuelle Béart", "Eric Altmayer"},
    };
    form = open();
    QLineEdit* edit = form->Nomcompositeur;
    QStringList stored;
    for (const auto& c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        for (qsizetype i = 0; i < typed.size(); ++i) {
            const QChar ch = typed.at(i);
            const Qt::Key code = ch == u' ' ? Qt::Key_Space
                                 : ch.unicode() < 128 && ch.isLetter()
                                     ? Qt::Key(Qt::Key_A + ch.toUpper().unicode() - 'A')
                                     : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Click, edit, code, QString(ch), Qt::NoModifier);
            if (i == 0) {
                EXPECT_EQ(edit->text(), QString::fromUtf8(c.offered));
            }
            // After every key the typed characters lead the text, even where the offer's own
            // spelling differs: the typed "E" stays in place of "É".
            EXPECT_EQ(edit->text().left(i + 1), typed.left(i + 1));
        }
        // Typing on past the offer leaves exactly the typed name. Return then adds it to the grid
        // and empties the edit.
        EXPECT_EQ(edit->text(), typed);
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_Return, QString(u'\r'), Qt::NoModifier);
        EXPECT_TRUE(edit->text().isEmpty());
        stored << typed;
    }
    EXPECT_EQ(column(form->CompositeurGrid, 1), stored);
    EXPECT_TRUE(form->SaveFilm()) << prompter.texts().join('\n').toStdString();
    EXPECT_TRUE(prompter.texts().isEmpty()) << prompter.texts().join('\n').toStdString();
    EXPECT_EQ(rows("select G.ALIAS from MUSICIEN M join GENS G on G.NUMGENS = M.NUMGENS where M.NUMFILM = 1"
                   " order by M.NUMORDRE"),
              stored);
    // Neither typed name was stored before, so the save creates two people, both numbered from the
    // generator.
    EXPECT_EQ(sql("select count(*) from GENS where NUMGENS >= 1000").toInt(), 2);
}

TEST_F(FilmCastTest, AnAcceptedOfferIsTheNameAsStoredAndCreditsItsRecord)
{
    // "Émile Tech" is stored both as a person (23) and as a technician (20), so the person edits
    // and the technician edit offer the same label from different tables.
    sql("execute block (p1 varchar(60) = ?, p2 varchar(60) = ?, p3 varchar(60) = ?, p4 varchar(60) = ?,"
        " p5 varchar(60) = ?) as begin"
        " insert into GENS (NUMGENS, ALIAS) values (20, :p1); insert into GENS (NUMGENS, ALIAS) values (21, :p2);"
        " insert into GENS (NUMGENS, ALIAS) values (22, :p3); insert into GENS (NUMGENS, ALIAS) values (23, :p4);"
        " insert into GENS (NUMGENS, ALIAS) values (24, :p5);"
        " insert into TECHNICIEN (NUMTECH, ALIAS) values (20, :p4);"
        " insert into METIERS_TECH (NUMMETIER, LIBELLE) values (20, 'Montage'); end",
        {QStringLiteral("Jean-Paul Belmondo"), QStringLiteral("Jean-Luc Godard"), QStringLiteral("Georges Delerue"),
         QString::fromUtf8("Émile Tech"), QString::fromUtf8("Œdipe Roi")});
    // The four table counts are joined into one string, so a single comparison shows that no
    // record was created.
    const char* counts = "select (select count(*) from GENS) || '|' || (select count(*) from TECHNICIEN) || '|' ||"
                         " (select count(*) from METIERS_TECH) || '|' || (select count(*) from DISTRIBUTEUR)"
                         " from RDB$DATABASE";
    const QString before = sql(counts).toString();

    using enum Accept;
    struct Case {
        const char* edit;
        const char* typed;
        Accept accept;
        const char* shown;  // while typing: the characters as typed, then the rest of the offer
        const char* stored; // what the edit and the grid take once the offer is accepted
        const char* credit; // the film's credit row that must name the offered record
        int number;
    };
    // "GEORGES DEL" shows the typed capitals followed by "erue" from "Georges Delerue". The
    // composer and dialogue cases both credit person 22.
    const Case cases[] = {
        {"TheEdit", "lé", Enter, "léandre Morel", "Léandre Morel", "ACTEUR where NUMGENS", 2},
        {"NomScenario", "jean-p", Add, "jean-paul Belmondo", "Jean-Paul Belmondo", "SCENARISTE where NUMGENS", 20},
        {"NomRealisateur", "jean-l", Enter, "jean-luc Godard", "Jean-Luc Godard", "REALISATEUR where NUMGENS", 21},
        {"Nomcompositeur", "georges d", Tab, "georges delerue", "Georges Delerue", "MUSICIEN where NUMGENS", 22},
        {"NomDialoguiste", "GEORGES DEL", Leave, "GEORGES DELerue", "Georges Delerue", "DIALOGUISTE where NUMGENS", 22},
        {"NomProducteur", "E", Enter, "Emile Tech", "Émile Tech", "PRODUCTEUR where NUMGENS", 23},
        {"TheEdit", "ŒDI", Tab, "ŒDIpe Roi", "Œdipe Roi", "ACTEUR where NUMGENS", 24},
        {"NomTech", "emile t", Enter, "emile tech", "Émile Tech", "TECH_METIER_FILM where NUMTECH", 20},
        {"ProfTech", "MONT", Enter, "MONTage", "Montage", "TECH_METIER_FILM where NUMMETIER", 20},
        {"NomDistributeur", "cor", Leave, "corona", "Corona", "DISTRI_FILM where NUMDISTRIBUTEUR", 1},
    };
    form = open();
    struct Box {
        QLineEdit* edit;
        TStringGrid* grid;
        QPushButton* add;
    };
    const Box boxes[] = {
        {form->TheEdit, form->ListeActeurGrid, form->AddActeur},
        {form->NomRealisateur, form->RealisateurGrid, form->BtnRealisateur},
        {form->NomScenario, form->ScenaristeGrid, form->BtnScenariste},
        {form->Nomcompositeur, form->CompositeurGrid, form->BtnCompositeur},
        {form->NomDialoguiste, form->DialogueGrid, form->BtnDialogue},
        {form->NomProducteur, form->ProducteurGrid, form->BtnProducteur},
        {form->NomDistributeur, form->DistributeurGrid, form->BtnDistributeur},
        {form->NomTech, form->ListeTech, form->AddTech},
        {form->ProfTech, form->ListeTech, form->AddTech},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The case's edit is found by object name, and every name in cases appears in boxes.
        const Box& box = *std::find_if(std::begin(boxes), std::end(boxes),
                                       [&](const Box& b) { return b.edit->objectName() == QLatin1String(c.edit); });
        QLineEdit* edit = box.edit;
        // The technician's other edit as it would be filled by hand.
        if (edit == form->NomTech)
            form->ProfTech->setText(QStringLiteral("Photographie"));
        if (edit == form->ProfTech)
            form->NomTech->setText(QString::fromUtf8("Henri Decaë"));
        ASSERT_TRUE(focusEntry(edit));

        keyClicks(edit, QString::fromUtf8(c.typed));
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.shown));
        accept(c.accept, edit, box.add, box.grid);
        // Enter adds, except in the actor's and the technician's names, where it goes on to the next edit.
        const bool added = c.accept == Add || (c.accept == Enter && edit != form->TheEdit && edit != form->NomTech);
        if (!added) {
            // Left, the edit holds the name as stored until its add.
            EXPECT_NE(QApplication::focusWidget(), edit);
            EXPECT_EQ(edit->text(), QString::fromUtf8(c.stored));
            box.add->click();
        }
        const int last = box.grid->rowCount() - 1;
        // A trade is shown in column 4 of the technician grid, and every other name in column 1.
        EXPECT_EQ(box.grid->cells(edit == form->ProfTech ? 4 : 1, last), QString::fromUtf8(c.stored));
        if (box.grid != form->ListeTech) {
            EXPECT_EQ(box.grid->cells(3, last), QString::number(c.number));
        }
        EXPECT_EQ(edit->text(), "");
    }

    // An empty prompter means the save asked nothing, so no offered name was taken for a new
    // record.
    EXPECT_TRUE(form->SaveFilm()) << prompter.texts().join('\n').toStdString();
    EXPECT_TRUE(prompter.texts().isEmpty()) << prompter.texts().join('\n').toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // For the first case this becomes "select count(*) from ACTEUR where NUMGENS = 2 and
        // NUMFILM = 1".
        EXPECT_EQ(sql(QStringLiteral("select count(*) from %1 = %2 and NUMFILM = 1")
                          .arg(QLatin1String(c.credit))
                          .arg(c.number))
                      .toInt(),
                  1);
    }
    // No person, technician, trade or distributor was created.
    EXPECT_EQ(sql(counts).toString(), before);
}

TEST_F(FilmCastTest, ANameTypedOrEditedPastItsOfferIsStoredAsTypedHoweverItIsTaken)
{
    sql("insert into GENS (NUMGENS, ALIAS) values (30, 'Georges de Beauregard')");
    using enum Accept;
    const struct {
        const char* typed;
        Qt::Key edit; // a key after the typing (the caret at the end first), or none
        Accept accept;
        const char* stored;
    } cases[] = {
        {"Georges Delerue", Qt::Key_unknown, Tab, "Georges Delerue"},
        {"Georges Demy", Qt::Key_unknown, Leave, "Georges Demy"},
        {"Georges Dexter", Qt::Key_unknown, Add, "Georges Dexter"},
        // The offer shown, then edited: no longer the offer.
        {"georges de", Qt::Key_Backspace, Enter, "georges de Beauregar"},
    };
    form = open();
    QLineEdit* edit = form->Nomcompositeur;
    QStringList stored;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(focusEntry(edit));
        keyClicks(edit, QString::fromUtf8(c.typed));
        if (c.edit != Qt::Key_unknown) {
            QTest::keyClick(edit, Qt::Key_End);
            QTest::keyClick(edit, c.edit);
        }
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.stored));
        accept(c.accept, edit, form->BtnCompositeur, form->CompositeurGrid);
        // Tab and Leave leave the name in the edit, and the add button then takes it.
        if (!edit->text().isEmpty()) {
            EXPECT_EQ(edit->text(), QString::fromUtf8(c.stored));
            form->BtnCompositeur->click();
        }
        stored << QString::fromUtf8(c.stored);
        EXPECT_EQ(column(form->CompositeurGrid, 1), stored);
        EXPECT_EQ(form->CompositeurGrid->cells(3, int(stored.size()) - 1), "0");
    }
    EXPECT_TRUE(form->SaveFilm()) << prompter.texts().join('\n').toStdString();
    EXPECT_TRUE(prompter.texts().isEmpty()) << prompter.texts().join('\n').toStdString();
    EXPECT_EQ(rows("select G.ALIAS from MUSICIEN M join GENS G on G.NUMGENS = M.NUMGENS where M.NUMFILM = 1"
                   " order by M.NUMORDRE"),
              stored);
    // Each of the four names became a new person numbered from the generator.
    EXPECT_EQ(sql("select count(*) from GENS where NUMGENS >= 1000").toInt(), int(stored.size()));
}

TEST_F(FilmCastTest, TechnicianCompletionRestartsOnlyOnEnterOrAnAdd)
{
    form = open();
    // "hz" matches no technician, so technician completion stops.
    type(form->NomTech, QStringLiteral("hz"));
    EXPECT_TRUE(TFilmForm::TechCompletionStopped);
    key(form->NomTech, Qt::Key_Backspace);
    // Unlike the person edits, Backspace does not restart technician completion; only Return or an
    // add does.
    EXPECT_TRUE(TFilmForm::TechCompletionStopped);
    key(form->NomTech, Qt::Key_Return);
    EXPECT_FALSE(TFilmForm::TechCompletionStopped);
    form->NomTech->clear();
    type(form->NomTech, QStringLiteral("Hen"));
    EXPECT_EQ(form->NomTech->text(), QString::fromUtf8("Henri Decaë"));
    type(form->ProfTech, QStringLiteral("ph"));
    EXPECT_EQ(form->ProfTech->text(), "photographie");
    // The trade lookup came last: the technician's number is not known for the add.
    form->AddTechClick();
    EXPECT_EQ(form->ListeTech->cells(1, 0), QString::fromUtf8("Henri Decaë"));
    EXPECT_EQ(form->ListeTech->cells(3, 0), "0");
    // "*" and "%" are plain characters.
    type(form->NomDistributeur, QStringLiteral("%"));
    EXPECT_EQ(form->NomDistributeur->text(), "%");
    EXPECT_TRUE(TFilmForm::PeopleCompletionStopped);
}

TEST_F(FilmCastTest, CompletionOffTypesPlainlyAndRunsNoStatement)
{
    form = open();
    // Turned off after the window is open, so the window's completion hooks are already in place.
    mainForm->CompletionEnabled = false;
    const int before = lookups();
    type(form->NomRealisateur, QStringLiteral("lino"));
    type(form->NomTech, QStringLiteral("hen"));
    EXPECT_EQ(lookups(), before);
    EXPECT_EQ(form->NomRealisateur->text(), "lino");
    EXPECT_EQ(form->NomTech->text(), "hen");
}

TEST_F(FilmCastTest, DeleteKeysRemoveRowsOutsideTheCharacterColumn)
{
    form = open();
    TStringGrid* actors = form->ListeActeurGrid;
    struct Case {
        TStringGrid* grid;
        int column;
        int key;
        int rowsLeft;
    };
    // Actor rows fall from 3 to 2 on Delete and to 1 on Backspace in the name column. Delete in
    // the character column removes nothing. The one-row director grid is emptied in place, and a
    // letter key in the technician grid leaves it alone.
    const Case cases[] = {
        {actors, 1, Qt::Key_Delete, 2},     {actors, 1, Qt::Key_Backspace, 1},
        {actors, 4, Qt::Key_Delete, 1},     {form->RealisateurGrid, 1, Qt::Key_Delete, 1},
        {form->ListeTech, 1, Qt::Key_A, 1},
    };
    for (const Case& c : cases) {
        // setCurrentCell takes the row first, then the column.
        c.grid->setCurrentCell(0, c.column);
        c.grid->tag = 0;
        const QString first = c.grid->cells(1, 0);
        key(c.grid, c.key, c.key == Qt::Key_A ? QStringLiteral("a") : QString());
        EXPECT_EQ(c.grid->rowCount(), c.rowsLeft) << c.grid->objectName().toStdString() << c.key;
        if (c.key == Qt::Key_A || c.column == 4) {
            EXPECT_EQ(c.grid->cells(1, 0), first);
        }
    }
    // The last row is emptied, never removed.
    EXPECT_EQ(form->RealisateurGrid->cells(1, 0), "");
    EXPECT_EQ(actors->cells(1, 0), "Lino Ventura");
    // "Supprimer Ligne" in the character column removes nothing.
    form->ListeActeurGridMouseDown(actors, cellCentre(actors, 0, 1));
    form->PopNomGens->hide();
    actors->setCurrentCell(0, 4);
    form->Supprimer1->trigger();
    EXPECT_EQ(actors->cells(1, 0), "Lino Ventura");
    actors->setCurrentCell(0, 1);
    form->Supprimer1->trigger();
    EXPECT_EQ(actors->cells(1, 0), "");

    // Emptying the grids and saving deletes every actor and director credit of the film.
    EXPECT_TRUE(form->SaveFilm());
    EXPECT_EQ(sql("select count(*) from ACTEUR where NUMFILM = 1").toInt(), 0);
    EXPECT_EQ(sql("select count(*) from REALISATEUR where NUMFILM = 1").toInt(), 0);
}

TEST_F(FilmCastTest, PastedCharacterAndMovedRowReachTheDatabase)
{
    form = open();
    TStringGrid* actors = form->ListeActeurGrid;
    // The clipboard text is 135 characters long, more than the 100 the character cell keeps.
    QApplication::clipboard()->setText(QStringLiteral("Le commissaire ") + QString(120, u'x'));
    // Over the character column the menu copies the character and pastes.
    form->ListeActeurGridMouseDown(actors, QPoint(300, cellCentre(actors, 1, 4).y()));
    form->PopNomGens->hide();
    EXPECT_TRUE(form->Coller2->isVisible());
    EXPECT_TRUE(form->Coller2->isEnabled());
    EXPECT_EQ(actors->currentRow(), 1);
    form->Coller2->trigger();
    EXPECT_EQ(actors->cells(4, 1), (QStringLiteral("Le commissaire ") + QString(120, u'x')).left(100));
    form->CpNomGens->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), actors->cells(4, 1));

    // Dragged by its first column, the first row goes last.
    QWidget* viewport = actors->viewport();
    // The press in row 0's first column and the release in row 2 move Bourvil-less row order from
    // Alain, Bourvil, Lino to Bourvil, Lino, Alain.
    mouse(viewport, QEvent::MouseButtonPress, Qt::LeftButton, cellCentre(actors, 0, 0));
    mouse(viewport, QEvent::MouseButtonRelease, Qt::LeftButton, cellCentre(actors, 2, 0));
    EXPECT_EQ(column(actors, 1), (QStringList{"Bourvil", "Lino Ventura", "Alain Delon"}));
    EXPECT_TRUE(form->Dirty);
    EXPECT_TRUE(mainForm->BtnSave->isEnabled());

    EXPECT_TRUE(form->SaveFilm()) << prompter.texts().join('\n').toStdString();
    // NUMORDRE is renumbered 1 to 3 in the new order, and each person keeps their own character.
    EXPECT_EQ(rows("select NUMGENS, NUMORDRE, PERSONNAGE from ACTEUR where NUMFILM = 1 order by NUMORDRE"),
              (QStringList{"4|1|" + actors->cells(4, 0), "1|2|Vogel", "5|3|Corey"}));
    EXPECT_EQ(actors->cells(4, 0).size(), 100);
}

TEST_F(FilmCastTest, DropsFillTheirEditsOnly)
{
    form = open();
    struct Case {
        QLineEdit* target;
        QByteArray format;
        QByteArray payload;
        QString expected;
    };
    // A person row from the people list fills TheEdit, while a film row is refused by the director
    // edit. ProfTech takes the reference payload tagged 60 and refuses the one tagged 50 that the
    // distributor edit takes.
    const Case cases[] = {
        {form->TheEdit, ListRowMimeType.toUtf8(), listRowPayload("ListeGensGrid", 4, "Bourvil"), "Bourvil"},
        {form->NomRealisateur, ListRowMimeType.toUtf8(), listRowPayload("ListeFilmGrid", 1, "Le Cercle rouge"), ""},
        {form->NomDistributeur, RefTableRowMimeType.toUtf8(), refTableRowPayload(50, "Corona"), "Corona"},
        {form->ProfTech, RefTableRowMimeType.toUtf8(), refTableRowPayload(60, "Montage"), "Montage"},
        {form->ProfTech, RefTableRowMimeType.toUtf8(), refTableRowPayload(50, "Corona"), ""},
    };
    for (const Case& c : cases) {
        c.target->clear();
        auto* data = new QMimeData;
        data->setData(QString::fromUtf8(c.format), c.payload);
        drop(c.target, data);
        EXPECT_EQ(c.target->text(), c.expected) << c.target->objectName().toStdString();
        // No QDrag owns the mime data, so the test deletes it.
        delete data;
    }
    // A drop only fills the edit.
    EXPECT_EQ(form->ListeActeurGrid->rowCount(), 3);
    EXPECT_TRUE(form->Dirty);
}

TEST_F(FilmCastTest, HoverPhotoIsFittedInAHundredPixels)
{
    struct Case {
        QSize picture, shown;
    };
    // The longer side is scaled to 100 and the shorter one keeps the ratio, so smaller pictures
    // are enlarged too. 3x2 gives 100 by 66.7, shown as 67, and 1x1000 still keeps one pixel of
    // width.
    const Case cases[] = {{{300, 400}, {75, 100}},
                          {{400, 300}, {100, 75}},
                          {{100, 100}, {100, 100}},
                          {{1, 1000}, {1, 100}},
                          {{3, 2}, {100, 67}}};
    for (const Case& c : cases)
        EXPECT_EQ(TFilmForm::HoverPhotoSize(c.picture), c.shown);

    form = open();
    // The actors' page is made current and the window active, because the hover photo follows the
    // active child only.
    form->JvPage1->setCurrentIndex(2);
    mainForm->MdiArea->setActiveSubWindow(form->subWindow());
    settle();
    ASSERT_EQ(mainForm->activeChild(), form);
    auto* photo = qobject_cast<TPhotoGensForm*>(mainForm->PhotoGensForm);
    ASSERT_NE(photo, nullptr);
    TStringGrid* actors = form->ListeActeurGrid;
    QPoint bourvil = cellCentre(actors, 1, 1);
    bourvil.setX(100);
    // Bourvil's row (row 1) is the one with the 300x400 photo, so it is shown at 75x100.
    mouse(actors->viewport(), QEvent::MouseMove, Qt::NoButton, bourvil);
    EXPECT_TRUE(photo->isVisible());
    EXPECT_EQ(photo->size(), QSize(75, 100));
    // Two pixels more do nothing; a person without photo hides it.
    mouse(actors->viewport(), QEvent::MouseMove, Qt::NoButton, bourvil + QPoint(1, 1));
    EXPECT_TRUE(photo->isVisible());
    mouse(actors->viewport(), QEvent::MouseMove, Qt::NoButton, QPoint(100, cellCentre(actors, 0, 1).y()));
    EXPECT_FALSE(photo->isVisible());
}

TEST_F(FilmCastTest, CreditGridViewportsPassOnEventsThatAreNoMouseEvents)
{
    form = open();
    form->JvPage1->setCurrentIndex(2);
    settle();
    TStringGrid* actors = form->ListeActeurGrid;
    const QPoint first = cellCentre(actors, 0, 1);
    // Enter, hover, wheel and leave events go to each credit grid's viewport. The loop expects
    // nothing: it only has to pass these events on without failing.
    for (TStringGrid* grid : {actors, form->RealisateurGrid, form->ListeTech, form->DistributeurGrid}) {
        QWidget* viewport = grid->viewport();
        const QPointF at(first);
        QEnterEvent enter(at, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &enter);
        QHoverEvent hover(QEvent::HoverMove, at, viewport->mapToGlobal(at), at);
        QApplication::sendEvent(viewport, &hover);
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(viewport, &leave);
    }
    // The mouse itself still works: a right press picks its row and shows the credit menu.
    actors->setCurrentCell(0, 1);
    mouse(actors->viewport(), QEvent::MouseButtonPress, Qt::RightButton, cellCentre(actors, 2, 1));
    EXPECT_EQ(actors->currentRowIndex(), 2);
    EXPECT_TRUE(form->PopNomGens->isVisible());
    form->PopNomGens->hide();
}

TEST_F(FilmCastTest, DoubleClicksOpenTheCreditedRecordOnly)
{
    QList<std::pair<QString, int>> opened;
    // The openers are replaced by recorders, so a double click logs which form it would open and
    // with which number, and opens no window.
    mainForm->recordOpeners[QStringLiteral("TGensForm")] = [&](int n, QWidget*) {
        opened << std::pair{"TGensForm", n};
    };
    mainForm->recordOpeners[QStringLiteral("TTechForm")] = [&](int n, QWidget*) {
        opened << std::pair{"TTechForm", n};
    };
    form = open();
    form->ListeActeurGrid->setCurrentCell(1, 1);
    // Row 1 is Bourvil, number 4. The actor added next and the unknown technician have number 0,
    // so double-clicking them opens nothing.
    form->ListeActeurGridDblClick();
    form->TheEdit->setText(QStringLiteral("Nouveau Venu"));
    form->AddActeurClick();
    form->ListeActeurGrid->setCurrentCell(3, 1);
    form->ListeActeurGridDblClick();
    form->RealisateurGrid->setCurrentCell(0, 1);
    form->ArtistesGridDblClick(form->RealisateurGrid);
    form->NomTech->setText(QStringLiteral("Inconnu"));
    form->AddTechClick();
    form->ListeTech->setCurrentCell(0, 1);
    form->ListeTechDblClick();
    EXPECT_EQ(opened, (QList<std::pair<QString, int>>{{"TGensForm", 4}, {"TGensForm", 2}}));
}

TEST_F(FilmCastTest, TheCharacterCellTakesAHundredBytesAndIsDrawnInTheCreditColours)
{
    form = open();
    form->JvPage1->setCurrentIndex(2);
    settle();
    TStringGrid* actors = form->ListeActeurGrid;
    actors->setCurrentCell(0, 4);
    actors->editItem(actors->item(0, 4));
    auto* editor = actors->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // The caret goes to the end of "Corey", so the 120 typed x's are appended and only 95 fit
    // before the limit of 100.
    editor->end(false);
    for (int i = 0; i < 120; ++i)
        key(editor, Qt::Key_X, QStringLiteral("x"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(editor, &enter);
    // The editor's queued commit comes before its deletion, as in the program's event loop.
    QCoreApplication::processEvents();
    settle();
    EXPECT_EQ(actors->cells(4, 0), QStringLiteral("Corey") + QString(95, u'x'));
    EXPECT_EQ(actors->tag, -1);
    EXPECT_TRUE(form->Dirty);
    // The name column is never typed into.
    actors->setCurrentCell(1, 1);
    actors->editItem(actors->item(1, 1));
    // The name column opens no editor, so no line edit appears in the viewport.
    EXPECT_EQ(actors->viewport()->findChildren<QLineEdit*>().size(), 0);

    actors->horizontalScrollBar()->setValue(0);
    const QImage drawn = actors->viewport()->grab().toImage();
    // An unselected row's first column is drawn in (224, 255, 255). The selected row's name column
    // is drawn in (255, 251, 240), and other rows' name cells use the palette base.
    EXPECT_EQ(QColor(drawn.pixel(cellCentre(actors, 2, 0))), QColor(224, 255, 255));
    actors->setCurrentCell(2, 1);
    actors->horizontalScrollBar()->setValue(0);
    const QImage selected = actors->viewport()->grab().toImage();
    EXPECT_EQ(QColor(selected.pixel(cellCentre(actors, 2, 1) + QPoint(90, 0))), QColor(255, 251, 240));
    EXPECT_EQ(QColor(selected.pixel(cellCentre(actors, 1, 1) + QPoint(90, 0))),
              actors->palette().color(QPalette::Base));
}

TEST(FitToBytes, KeepsWhatWindows1252CanHold)
{
    struct Case {
        QString in;
        int bytes;
        QString out;
    };
    // œ and € are single bytes in windows-1252, so "œuvre €" fits within 100 bytes whole. The two
    // kanji have no windows-1252 byte and are dropped, leaving " Tokyo".
    const Case cases[] = {
        {QStringLiteral("abc"), 2, QStringLiteral("ab")},
        {QString::fromUtf8("œuvre €"), 100, QString::fromUtf8("œuvre €")},
        {QString::fromUtf8("東京 Tokyo"), 100, QStringLiteral(" Tokyo")},
        {QString(), 10, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitToBytes(c.in, c.bytes), c.out);
}

TEST(CompletionKey, FoldsAsTheServerDoes)
{
    struct Case {
        const char* in;
        const char* key;
    };
    const Case cases[] = {
        {"Léandre", "leandre"}, {"ÉTÉ", "ete"}, {"d'Eau*?", "d'eau%_"}, {"Œuvre", "\x9Cuvre"}, {"Ça", "ca"}};
    for (const Case& c : cases)
        EXPECT_EQ(filmdata::completionKey(QString::fromUtf8(c.in)), QByteArray(c.key)) << c.in;
    // A character with no windows-1252 byte gives no key at all.
    EXPECT_FALSE(filmdata::completionKey(QString::fromUtf8("東")));
}

} // namespace
