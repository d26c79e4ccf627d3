// The film and person lists over a small collection: filters, counts, sorts, typing, columns kept in the settings,
// layout, auto-repeat, opening records and the main window's list commands.
#include "app/core/DataKadr.h"
#include "app/core/MainForm.h"
#include "app/core/SettingsFile.h"
#include "app/core/SharedValues.h"
#include "app/lists/ListGrid.h"
#include "app/lists/ListWindows.h"
#include "app/lists/ListeExtractForm.h"
#include "app/lists/ListeFilmForm.h"
#include "app/lists/ListeGensForm.h"
#include "app/lists/RadioGroup.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "platform/FakeClock.h"
#include "platform/FakeCredentials.h"
#include "platform/ScriptedPrompter.h"
#include "tests/support/EventPump.h"
#include "tests/support/ProgramTest.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDrag>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace platform;

namespace {

void settle()
{
    // Deferred deletions are flushed first because processEvents on its own does not run
    // deleteLater requests. Without this, a list window that was just closed could still be found
    // by findChildByClassAndTag or counted in childForms.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Waits on done through the shared support helper, 2000 ms unless another limit is given. Callers
// treat a false result as a wait that failed, usually inside EXPECT_TRUE or ASSERT_TRUE.
bool pumpUntil(const std::function<bool()>& done, int ms = 2000)
{
    return testsupport::pumpUntil(done, ms);
}

// Builds one synthetic mouse event and sends it straight to w. The event goes to w without passing
// through the window system, so it reaches a widget even when the frame is not the active one. The
// default point (5, 5) is in w's own coordinates, and its global position comes from mapToGlobal.
void mouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, QPoint at = QPoint(5, 5),
           Qt::MouseButtons held = Qt::NoButton)
{
    // A press or double click counts its own button as held, as a real one reports it in
    // buttons(). Moves and releases keep only what the caller passes, so a drag move must pass
    // Qt::LeftButton itself.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
        held |= button;
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// Sends a press and a release to w directly, without going through focus. The text argument is
// what a QLineEdit inserts, and Return or Backspace pass "\r" or "\b" so the widget sees the usual
// character with the key.
void key(QWidget* w, int code, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &release);
}

// One key event per character, accented ones included.
void typeText(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        const QChar upper = c.toUpper();
        // ASCII letters and digits use their upper-case code, which equals Qt::Key_A to Qt::Key_Z
        // and Qt::Key_0 to Qt::Key_9. For example, 'e' becomes 'E' (0x45), which is Qt::Key_E. 'é'
        // becomes 'É' (0xC9), which is not below 0x80, so it is sent as Qt::Key_unknown with the
        // text "é". A blank also gets Key_unknown.
        const int code =
            upper.unicode() < 0x80 && upper.isLetterOrNumber() ? int(upper.unicode()) : int(Qt::Key_unknown);
        key(w, code, QString(c));
    }
}

// Reads rows 0 to rowCount() in table order, which is the rows the grid shows under the current
// filter. totalRowCount, used in filmNumber, also covers rows hidden by a filter. Tests that
// compare without sorted() therefore also check the order.
QStringList visibleValues(const TMemoryTable& table, const char* field)
{
    QStringList values;
    for (int row = 0; row < table.rowCount(); ++row)
        values << table.value(row, QString::fromLatin1(field)).toString();
    return values;
}

// Takes the list by value and sorts the copy. It is used where only the set of rows is under test,
// not their order.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Gives the fields in on-screen order. It walks visual positions, maps each one to its logical
// column, and reads that column's field from the grid model. Hidden columns such as NUMFILM still
// take their place in the result.
QStringList columnFields(QTableView* grid)
{
    const auto* model = qobject_cast<const TListGridModel*>(grid->model());
    QStringList fields;
    const QHeaderView* header = grid->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual)
        fields << model->gridColumns()[std::size_t(header->logicalIndex(visual))].field;
    return fields;
}

// Searches the logical columns for field and returns the header's size for that logical index. It
// returns -1 when the grid has no such field.
int columnWidth(QTableView* grid, const QString& field)
{
    const auto* model = qobject_cast<const TListGridModel*>(grid->model());
    for (int logical = 0; logical < int(model->gridColumns().size()); ++logical)
        if (model->gridColumns()[std::size_t(logical)].field == field)
            return grid->horizontalHeader()->sectionSize(logical);
    return -1;
}

// "N Films trouvés en X ms": the count N.
int labelCount(const QGroupBox* box, const QString& text)
{
    // The lazy middle group takes the shortest text that still lets a number and " ms" end the
    // title. For "10 Films trouvés en 12 ms", group 1 is "10", group 2 is " Films trouvés en ",
    // and group 3 is "12". A title that does not match, or whose middle text differs, gives -1, so
    // a person label never passes as a film count.
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)(.*?)(\\d+) ms$"));
    const QRegularExpressionMatch match = pattern.match(box->title());
    if (!match.hasMatch() || match.captured(2) != text)
        return -1;
    return match.captured(1).toInt();
}

// Middle parts of the film and person labels, matched exactly by labelCount.
const QString FilmsText = QStringLiteral(" Films trouvés en ");
const QString PeopleText = QStringLiteral(" Artistes trouvés en ");

// The collection, in the film list's load order (folded lower-cased titles).
const QStringList AllTitles = {
    QStringLiteral(" 8 femmes"), QStringLiteral("(500) jours ensemble"), QStringLiteral("2001, l'odyssée de l'espace"),
    QStringLiteral("9 mois"),    QStringLiteral("Elephant Man"),         QStringLiteral("été meurtrier"),
    QStringLiteral("eXistenZ"),  QStringLiteral("L'ÉTÉ DERNIER"),        QStringLiteral("Les Tontons flingueurs"),
    QStringLiteral("M*A*S*H"),
};

// Fixture for every test here. Each test gets a copy of the template database filled with the
// small collection, a running program, and a shown main window. Record openers are replaced, so
// opening a record only records its number.
class ListsTest : public testsupport::ProgramTest {
protected:
    // Record numbers handed to the film and person openers, in the order the lists asked for them.
    std::vector<int> filmsOpened;
    std::vector<int> peopleOpened;

    void SetUp() override
    {
        ProgramTest::SetUp();
        // The copy must exist before fillCollection attaches to it, and both happen before
        // startProgram, so the program connects to a database that already holds the collection.
        ASSERT_TRUE(QFile::copy(testsupport::templateDatabase(), database()));
        fillCollection();
        startProgram();
        // If the connection fails, the prompter's texts are printed, since they carry the error
        // the program showed.
        ASSERT_TRUE(dataKadr->Database.isConnected()) << prompter.texts().join('\n').toStdString();
        registerListWindows(*mainForm);
        // Overrides the openers registered for the record forms, so Enter or a double click in a
        // list records the number instead of opening a window.
        mainForm->recordOpeners[QStringLiteral("TFilmForm")] = [this](int n, QWidget*) { filmsOpened.push_back(n); };
        mainForm->recordOpeners[QStringLiteral("TGensForm")] = [this](int n, QWidget*) { peopleOpened.push_back(n); };
        // A main window large enough for the list frame sizes the layout tests set, up to 1000 by
        // 760.
        mainForm->resize(1600, 1200);
        mainForm->show();
        settle();
        // Prompts shown during startup are dropped, so each test only sees what its own steps
        // show.
        prompter.clear();
    }
    void TearDown() override
    {
        // Every test must leave no busy cursor behind, including the failure paths.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // The main window is destroyed and its deferred deletions are run before the base fixture
        // tears down the program and the folder.
        mainForm.reset();
        settle();
        ProgramTest::TearDown();
    }

    // Path of the database file in the test's temporary folder. It is copied in SetUp and written
    // by fillCollection.
    QString database() const { return folder.filePath(kad::DefaultDatabaseFile); }

    // Virtual so a derived fixture can add rows after the base collection, within the same setup
    // order. Everything runs in one transaction that is committed at the end, so the program sees
    // all of it or none.
    virtual void fillCollection()
    {
        fb::Attachment db({database(), QStringLiteral("SYSDBA"), QString(), QString()});
        db.connect();
        fb::Transaction tr(db);
        fb::Statement st(db, tr);
        // One statement is reused for every insert: the SQL is replaced and the values are bound
        // by position before each execute.
        const auto run = [&](const char* sql, const QVariantList& values) {
            st.setSql(QString::fromUtf8(sql));
            for (int i = 0; i < values.size(); ++i)
                st.setParam(i, values[i]);
            st.execute();
        };
        // Categories 901 to 903 are what the films' NUMCTGIE values below refer to.
        for (const auto& [number, label] : {std::pair{901, "Drame"}, {902, "Comédie"}, {903, "Science-fiction"}})
            run("insert into CATEGORIE (NUMCTGIE, LIBELLE) values (?, ?)", {number, QString::fromUtf8(label)});
        // Films 7, 9 and 10 get no director row below. The director sort therefore puts exactly
        // three empty names first.
        const struct {
            int number;
            const char* title;
            int year;
            const char* country;
            int genre;
            const char* data;
        } films[] = {
            {1, "Elephant Man", 1980, "Royaume-Uni", 901, "A"},
            {2, "été meurtrier", 1983, "France", 901, "B"},
            {3, "eXistenZ", 1999, "Canada", 903, "C"},
            {4, "Les Tontons flingueurs", 1963, "France", 902, "A"},
            {5, "2001, l'odyssée de l'espace", 1968, "Royaume-Uni", 903, "B"},
            {6, " 8 femmes", 2002, "France", 902, "A"},
            {7, "(500) jours ensemble", 2009, "USA", 902, "C"},
            {8, "M*A*S*H", 1970, "USA", 902, "A"},
            {9, "9 mois", 1994, "France", 902, "B"},
            {10, "L'ÉTÉ DERNIER", 1990, "France", 901, "C"},
        };
        for (const auto& f : films)
            run("insert into FILM (NUMFILM, TITRE, ANN_E, PAYS, NUMCTGIE, CIN_TV) values (?, ?, ?, ?, ?, ?)",
                {f.number, QString::fromUtf8(f.title), f.year, QString::fromUtf8(f.country), f.genre,
                 QString::fromUtf8(f.data)});
        // NBJ is stored as given, not counted from the credits. David Cronenberg directs film 3
        // yet has 0, and the "Nb Films" sort follows these values.
        const struct {
            int number;
            const char* alias;
            int films; // NBJ
            const char* data;
        } people[] = {
            {1, "David Lynch", 3, "A"},     {2, "Jean Becker", 1, "B"},     {3, "David Cronenberg", 0, "A"},
            {4, "Georges Lautner", 1, "C"}, {5, "Stanley Kubrick", 3, "B"}, {6, "François Ozon", 2, "A"},
            {7, "Robert Altman", 2, "C"},   {8, "John Morris", 1, "A"},     {9, "Michel Magne", 1, "B"},
            {10, "50 Cent", 0, "C"},        {11, "Zoé Félix", 0, "A"},
        };
        for (const auto& p : people)
            run("insert into GENS (NUMGENS, ALIAS, NBJ, DATA) values (?, ?, ?, ?)",
                {p.number, QString::fromUtf8(p.alias), p.films, QString::fromUtf8(p.data)});
        // Pairs of person number and film number. Robert Altman (7) directs M*A*S*H (8), and every
        // other pair uses the same number for both.
        const int directors[][2] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 8}};
        for (const auto& d : directors)
            run("insert into REALISATEUR (NUMGENS, NUMFILM, NUMORDRE) values (?, ?, 1)", {d[0], d[1]});
        // John Morris (8) on Elephant Man (1) and Michel Magne (9) on Les Tontons flingueurs (4).
        const int composers[][2] = {{8, 1}, {9, 4}};
        for (const auto& c : composers)
            run("insert into MUSICIEN (NUMGENS, NUMFILM, NUMORDRE) values (?, ?, 1)", {c[0], c[1]});
        tr.commit();
    }

    // Runs the main window's command, then settles so the new frame exists, then looks up the list
    // by class and tag. A null result fails the test here, and callers also assert on it before
    // using it.
    template <typename T> T* openList(void (TMainForm::*command)(), const char* className, int tag)
    {
        (mainForm.get()->*command)();
        settle();
        auto* list = qobject_cast<T*>(mainForm->findChildByClassAndTag(className, tag));
        EXPECT_NE(list, nullptr);
        return list;
    }
    TListeFilmForm* openFilmList()
    {
        return openList<TListeFilmForm>(&TMainForm::BtnOpenClick, "TListeFilmForm", TMainForm::FilmListTag);
    }
    TListeGensForm* openPersonList()
    {
        return openList<TListeGensForm>(&TMainForm::BtnOpenGensClick, "TListeGensForm", TMainForm::GensListTag);
    }
    // Closes through the MDI frame, as the user would. The settle then lets the close handlers and
    // deletions run before the test checks the settings or the shared table.
    void closeList(TChildForm* list)
    {
        list->subWindow()->close();
        settle();
    }

    // Finds a child by object name; a missing control fails the test and names it.
    template <typename T = QWidget> T* control(QWidget* window, const char* name)
    {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void click(QWidget* window, const char* name) { control<QAbstractButton>(window, name)->click(); }
    // Scans every loaded row, filtered or not, through loadedValue, so a number is found even for
    // a title the current filter hides. It returns 0 if the title is absent.
    int filmNumber(const QString& title) const
    {
        const TMemoryTable& table = dataKadr->MListeFilm;
        for (int row = 0; row < table.totalRowCount(); ++row)
            if (table.loadedValue(row, table.fieldIndex(QStringLiteral("TITRE"))).toString() == title)
                return table.loadedValue(row, table.fieldIndex(QStringLiteral("NUMFILM"))).toInt();
        return 0;
    }
    // TITRE of the shared film table's current row, the one the grid and NumFilmCourant follow.
    QString currentTitle() const { return dataKadr->MListeFilm.fieldValue(QStringLiteral("TITRE")).toString(); }
};

TEST_F(ListsTest, MainWindowCommandsOpenEachListOnceAndFindItAgain)
{
    TListeFilmForm* films = openFilmList();
    ASSERT_NE(films, nullptr);
    EXPECT_EQ(films->objectName(), QStringLiteral("ListeFilmForm"));
    EXPECT_EQ(films->subWindow()->windowTitle(), QStringLiteral("Liste des films (ListeFilmForm)"));
    EXPECT_EQ(mainForm->MdiArea->activeSubWindow(), films->subWindow());
    // Activation: the whole list, counted on the server, and the commands of a list.
    EXPECT_EQ(dataKadr->MListeFilm.rowCount(), 10);
    EXPECT_EQ(labelCount(films->TheGroupBox, FilmsText), 10) << films->TheGroupBox->title().toStdString();
    EXPECT_TRUE(mainForm->Police1->isEnabled());
    EXPECT_TRUE(mainForm->ransfertExcel1->isEnabled());
    EXPECT_FALSE(mainForm->Imprimer2->isEnabled());
    EXPECT_FALSE(mainForm->BtnSave->isEnabled());
    EXPECT_FALSE(mainForm->TheK7->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), films->Ib_Search);

    // A second open command must not create a second film list.
    mainForm->BtnOpenClick();
    settle();
    EXPECT_EQ(mainForm->childForms().size(), 1);

    prompter.answerButton(1); // "Des Artistes"
    mainForm->Ouvrir1Click();
    settle();
    auto* people = qobject_cast<TListeGensForm*>(mainForm->findChildByClassAndTag("TListeGensForm", 200));
    ASSERT_NE(people, nullptr);
    EXPECT_EQ(people->subWindow()->windowTitle(), QStringLiteral("Liste des artistes (ListeGensForm)"));
    EXPECT_EQ(labelCount(people->TheGroupBox, PeopleText), 11) << people->TheGroupBox->title().toStdString();
    EXPECT_EQ(mainForm->childForms().size(), 2);
    // Not sizeable, no maximise box.
    EXPECT_EQ(people->subWindow()->minimumSize(), people->subWindow()->maximumSize());
    EXPECT_FALSE(people->subWindow()->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

    // With both lists open, the film command only brings the existing film frame back to the
    // front.
    mainForm->BtnOpenClick();
    settle();
    EXPECT_EQ(mainForm->MdiArea->activeSubWindow(), films->subWindow());
    closeList(films);
    EXPECT_EQ(mainForm->childForms().size(), 1);
    click(people, "ButtonExit");
    settle();
    EXPECT_TRUE(mainForm->childForms().isEmpty());
    // Police1 follows whether any list is open; with the last one closed it is disabled again.
    EXPECT_FALSE(mainForm->Police1->isEnabled());
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("Vous voulez afficher la liste :")});
}

// Each letter button loads only the titles whose first character folds to that letter. The label
// is then recounted on the server and must equal the grid's rows.
TEST_F(ListsTest, LetterDigitAndAllButtonsFilterTheListAndCountOnTheServer)
{
    TListeFilmForm* list = openFilmList();
    ASSERT_NE(list, nullptr);
    const struct {
        const char* button;
        QStringList titles;
    } cases[] = {
        // Only the first character counts, accents and case aside: "été", not "Les".
        {"ButtonE", {QStringLiteral("Elephant Man"), QStringLiteral("été meurtrier"), QStringLiteral("eXistenZ")}},
        {"ButtonL", {QStringLiteral("L'ÉTÉ DERNIER"), QStringLiteral("Les Tontons flingueurs")}},
        // Not a title with a blank or a bracket before its digit.
        {"Button09", {QStringLiteral("2001, l'odyssée de l'espace"), QStringLiteral("9 mois")}},
        {"ButtonZ", {}},
        {"ButtonTous", AllTitles},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // Text is put in the search edit before each click, so the test can check that a letter
        // click clears it.
        list->Ib_Search->setText(QStringLiteral("reste"));
        click(list, c.button);
        EXPECT_EQ(sorted(visibleValues(dataKadr->MListeFilm, "TITRE")), sorted(c.titles));
        EXPECT_EQ(labelCount(list->TheGroupBox, FilmsText), c.titles.size())
            << list->TheGroupBox->title().toStdString();
        // FiltreFilm keeps the name of the button last pressed, which activation reads back (see
        // the activation test).
        EXPECT_EQ(dataKadr->FiltreFilm, QString::fromLatin1(c.button));
        EXPECT_TRUE(list->Ib_Search->text().isEmpty());
        // Exactly one letter button stays down after each click, as in a radio group.
        int pressed = 0;
        for (QToolButton* b : list->LetterButtons)
            pressed += b->isChecked() ? 1 : 0;
        EXPECT_EQ(pressed, 1);
        EXPECT_TRUE(control<QAbstractButton>(list, c.button)->isChecked());
    }

    TListeGensForm* people = openPersonList();
    ASSERT_NE(people, nullptr);
    click(people, "ButtonD");
    EXPECT_EQ(sorted(visibleValues(dataKadr->MListeGens, "ALIAS")),
              sorted({QStringLiteral("David Cronenberg"), QStringLiteral("David Lynch")}));
    EXPECT_EQ(labelCount(people->TheGroupBox, PeopleText), 2);
    EXPECT_EQ(dataKadr->FiltreGens, QStringLiteral("ButtonD"));
    click(people, "Button09");
    EXPECT_EQ(visibleValues(dataKadr->MListeGens, "ALIAS"), QStringList{QStringLiteral("50 Cent")});
    EXPECT_EQ(labelCount(people->TheGroupBox, PeopleText), 1);
    // One FilterLetter per window class: the seventh character of the last letter button's name.
    EXPECT_EQ(people->classState().filterLetter, QStringLiteral("0"));
    EXPECT_EQ(list->classState().filterLetter, QStringLiteral("T"));
    EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
}

TEST_F(ListsTest, QuickSearchMatchesLiterallyAndTheLabelCountsWhatTheGridShows)
{
    TListeFilmForm* list = openFilmList();
    ASSERT_NE(list, nullptr);
    // "l'o'" repeated 80 times is 320 characters, longer than a 255-byte parameter. It must still
    // match nothing and raise no prompt.
    const QString longText = QString(QStringLiteral("l'o'")).repeated(80); // beyond any parameter of 255 bytes
    const struct {
        QString typed;
        QStringList titles;
    } cases[] = {
        // Capitals with accents fold as their lower-case letters do, in the title and in the text typed.
        {QStringLiteral("ete"), {QStringLiteral("été meurtrier"), QStringLiteral("L'ÉTÉ DERNIER")}},
        {QStringLiteral("ÉTÉ"), {QStringLiteral("été meurtrier"), QStringLiteral("L'ÉTÉ DERNIER")}},
        {QStringLiteral("l'o"), {QStringLiteral("2001, l'odyssée de l'espace")}},
        {QStringLiteral("*a*"), {QStringLiteral("M*A*S*H")}},
        {QStringLiteral("?"), {}},
        {QStringLiteral("%"), {}},
        {QStringLiteral("_"), {}},
        {QStringLiteral("'; delete from FILM; --"), {}},
        {longText, {}},
    };
    // ButtonE is pressed first each time. The search must then lift the letter filter and search
    // the whole collection: "ete" also finds L'ÉTÉ DERNIER, and "l'o" finds a title starting with
    // 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.left(20).toStdString());
        click(list, "ButtonE");
        list->Ib_Search->setText(c.typed);
        click(list, "ButtonSearch");
        EXPECT_EQ(visibleValues(dataKadr->MListeFilm, "TITRE"), c.titles);
        EXPECT_EQ(labelCount(list->TheGroupBox, FilmsText), c.titles.size())
            << list->TheGroupBox->title().toStdString();
        EXPECT_TRUE(dataKadr->FiltreFilm.isEmpty());
        for (QToolButton* b : list->LetterButtons)
            EXPECT_FALSE(b->isChecked()) << b->objectName().toStdString();
        EXPECT_EQ(list->Ib_Search->text(), c.typed);
    }
    EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();

    // An empty search text does nothing.
    click(list, "ButtonTous");
    // With an empty search text, the search button leaves the rows, the remembered filter and the
    // label exactly as they were.
    const QString label = list->TheGroupBox->title();
    click(list, "ButtonSearch");
    EXPECT_EQ(dataKadr->MListeFilm.rowCount(), 10);
    EXPECT_EQ(dataKadr->FiltreFilm, QStringLiteral("ButtonTous"));
    EXPECT_EQ(list->TheGroupBox->title(), label);

    // The person list runs it from the button and from a double click in the edit.
    TListeGensForm* people = openPersonList();
    ASSERT_NE(people, nullptr);
    people->Ib_Search->setText(QStringLiteral("zoe"));
    click(people, "ButtonSearch");
    EXPECT_EQ(visibleValues(dataKadr->MListeGens, "ALIAS"), QStringList{QStringLiteral("Zoé Félix")});
    EXPECT_EQ(labelCount(people->TheGroupBox, PeopleText), 1);
    people->Ib_Search->setText(QStringLiteral("david"));
    // The double click goes to the edit itself. "david" leaves Cronenberg and Lynch, so the label
    // reads 2.
    mouse(people->Ib_Search, QEvent::MouseButtonDblClick, Qt::LeftButton);
    EXPECT_EQ(labelCount(people->TheGroupBox, PeopleText), 2);
    EXPECT_TRUE(dataKadr->FiltreGens.isEmpty());
}

// Typing in the search edit drops any letter filter, reloads the whole list, and moves the current
// row to the first title that begins with the text typed.
TEST_F(ListsTest, TypingLocatesByPrefixAndLiftsAFilter)
{
    TListeFilmForm* list = openFilmList();
    ASSERT_NE(list, nullptr);
    click(list, "ButtonE");
    ASSERT_EQ(dataKadr->MListeFilm.rowCount(), 3);

    // "e" lands on Elephant Man, the first of the three titles starting with e in load order.
    typeText(list->Ib_Search, QStringLiteral("e"));
    EXPECT_FALSE(dataKadr->MListeFilm.isFiltered());
    EXPECT_EQ(dataKadr->MListeFilm.rowCount(), 10);
    EXPECT_EQ(labelCount(list->TheGroupBox, FilmsText), 10);
    EXPECT_TRUE(dataKadr->FiltreFilm.isEmpty());
    EXPECT_FALSE(list->letterButton(QStringLiteral("ButtonE"))->isChecked());
    EXPECT_EQ(currentTitle(), QStringLiteral("Elephant Man"));

    typeText(list->Ib_Search, QStringLiteral("X"));
    EXPECT_EQ(currentTitle(), QStringLiteral("eXistenZ"));
    EXPECT_EQ(dataKadr->NumFilmCourant, filmNumber(QStringLiteral("eXistenZ")));
    // "exq" matches no title, so the current row is left where "ex" put it.
    typeText(list->Ib_Search, QStringLiteral("q")); // no title begins with "exq": the row stays
    EXPECT_EQ(currentTitle(), QStringLiteral("eXistenZ"));
    key(list->Ib_Search, Qt::Key_Backspace, QStringLiteral("\b"));
    EXPECT_EQ(list->Ib_Search->text(), QStringLiteral("eX"));
    EXPECT_EQ(currentTitle(), QStringLiteral("eXistenZ"));

    // Enter opens the current row's film and types nothing.
    key(list->Ib_Search, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(filmsOpened, std::vector<int>{filmNumber(QStringLiteral("eXistenZ"))});
    EXPECT_EQ(list->Ib_Search->text(), QStringLiteral("eX"));
    EXPECT_FALSE(list->classState().skipNextKeyPress);

    list->Ib_Search->clear();
    // "é" lands on "été meurtrier", not the earlier "Elephant Man", so this prefix search tells é
    // from e.
    typeText(list->Ib_Search, QStringLiteral("é"));
    EXPECT_EQ(currentTitle(), QStringLiteral("été meurtrier"));
    EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
}

TEST_F(ListsTest, SortsReorderTheSharedListAndAreRemembered)
{
    TListeFilmForm* list = openFilmList();
    ASSERT_NE(list, nullptr);
    // By year: 1963, 1968, 1970, 1980, 1983, 1990, 1994, 1999, 2002, 2009. The chosen index is
    // also stored on the main window.
    list->GroupeFiltre->item(2)->click(); // "Année"
    EXPECT_EQ(mainForm->FilmListSortIndex, 2);
    EXPECT_EQ(visibleValues(dataKadr->MListeFilm, "TITRE"),
              QStringList({QStringLiteral("Les Tontons flingueurs"), QStringLiteral("2001, l'odyssée de l'espace"),
                           QStringLiteral("M*A*S*H"), QStringLiteral("Elephant Man"), QStringLiteral("été meurtrier"),
                           QStringLiteral("L'ÉTÉ DERNIER"), QStringLiteral("9 mois"), QStringLiteral("eXistenZ"),
                           QStringLiteral(" 8 femmes"), QStringLiteral("(500) jours ensemble")}));
    list->GroupeFiltre->item(1)->click(); // "Réalisateur": films without one first
    // mid(3) skips the three films with no director (7, 9, 10), which come first. The rest are in
    // name order.
    EXPECT_EQ(
        visibleValues(dataKadr->MListeFilm, "REALISATEUR").mid(3),
        QStringList({QStringLiteral("David Cronenberg"), QStringLiteral("David Lynch"), QStringLiteral("François Ozon"),
                     QStringLiteral("Georges Lautner"), QStringLiteral("Jean Becker"), QStringLiteral("Robert Altman"),
                     QStringLiteral("Stanley Kubrick")}));

    // The choice is shown again, without sorting, in a list opened later.
    closeList(list);
    list = openFilmList();
    EXPECT_EQ(list->GroupeFiltre->itemIndex(), 1);

    TListeGensForm* people = openPersonList();
    ASSERT_NE(people, nullptr);
    // "an" leaves four people: Jean Becker, Stanley Kubrick, François Ozon and Robert Altman.
    // Lautner holds "au", not "an".
    people->Ib_Search->setText(QStringLiteral("an"));
    click(people, "ButtonSearch");
    people->GroupeFiltre->item(1)->click(); // "Nb Films": the most credited first, equal counts from Z to A
    EXPECT_EQ(mainForm->GensListSortIndex, 1);
    // NBJ 3, 2, 2, 1. The two with 2 come as Robert before François, since equal counts go from Z
    // to A.
    EXPECT_EQ(visibleValues(dataKadr->MListeGens, "ALIAS"),
              QStringList({QStringLiteral("Stanley Kubrick"), QStringLiteral("Robert Altman"),
                           QStringLiteral("François Ozon"), QStringLiteral("Jean Becker")}));
    // The label still counts what the grid shows.
    EXPECT_EQ(labelCount(people->TheGroupBox, PeopleText), 4);
    click(people, "ButtonTous");
    // Over all eleven people: 3 (Stanley before David), 2 (Robert, François), 1 (Michel, John,
    // Jean, Georges), 0 (Zoé, David, then "50 Cent", last as the digit sorts below letters).
    EXPECT_EQ(
        visibleValues(dataKadr->MListeGens, "ALIAS"),
        QStringList({QStringLiteral("Stanley Kubrick"), QStringLiteral("David Lynch"), QStringLiteral("Robert Altman"),
                     QStringLiteral("François Ozon"), QStringLiteral("Michel Magne"), QStringLiteral("John Morris"),
                     QStringLiteral("Jean Becker"), QStringLiteral("Georges Lautner"), QStringLiteral("Zoé Félix"),
                     QStringLiteral("David Cronenberg"), QStringLiteral("50 Cent")}));
    people->GroupeFiltre->item(0)->click();
    EXPECT_EQ(visibleValues(dataKadr->MListeGens, "ALIAS").first(), QStringLiteral("50 Cent"));
    EXPECT_EQ(labelCount(people->TheGroupBox, PeopleText), 11);
}

TEST_F(ListsTest, EachListOpensInTheOrderItsSortChoiceShows)
{
    // The person table comes by record number; "Artistes" is shown chosen: the rows come by name.
    TListeGensForm* people = openPersonList();
    ASSERT_NE(people, nullptr);
    EXPECT_EQ(people->GroupeFiltre->itemIndex(), 0);
    const QStringList byName = {
        QStringLiteral("50 Cent"),         QStringLiteral("David Cronenberg"), QStringLiteral("David Lynch"),
        QStringLiteral("François Ozon"),   QStringLiteral("Georges Lautner"),  QStringLiteral("Jean Becker"),
        QStringLiteral("John Morris"),     QStringLiteral("Michel Magne"),     QStringLiteral("Robert Altman"),
        QStringLiteral("Stanley Kubrick"), QStringLiteral("Zoé Félix")};
    // The rows arrive by record number (David Lynch is 1) but come out alphabetical, so the list
    // sorts them when it opens.
    EXPECT_EQ(visibleValues(dataKadr->MListeGens, "ALIAS"), byName);
    // A list sorted by another choice keeps that order when it is opened again.
    people->GroupeFiltre->item(1)->click();
    const QStringList byCount = visibleValues(dataKadr->MListeGens, "ALIAS");
    EXPECT_EQ(byCount.first(), QStringLiteral("Stanley Kubrick"));
    closeList(people);
    people = openPersonList();
    ASSERT_NE(people, nullptr);
    EXPECT_EQ(people->GroupeFiltre->itemIndex(), 1);
    EXPECT_EQ(visibleValues(dataKadr->MListeGens, "ALIAS"), byCount);

    // The film list's rows come in title order, which is what "Titre" shows: they stay as they come.
    TListeFilmForm* films = openFilmList();
    ASSERT_NE(films, nullptr);
    EXPECT_EQ(films->GroupeFiltre->itemIndex(), 0);
    // The server already returns films by title, so no in-memory sort is applied to them.
    EXPECT_FALSE(dataKadr->MListeFilm.isSorted());
    EXPECT_EQ(visibleValues(dataKadr->MListeFilm, "TITRE"), AllTitles);
}

TEST_F(ListsTest, ColumnLayoutAndFontComeBackWhenTheListIsOpenedAgain)
{
    TListeFilmForm* list = openFilmList();
    ASSERT_NE(list, nullptr);
    QTableView* grid = list->ListeFilmGrid;
    // The hidden NUMFILM column still holds visual position 0.
    EXPECT_EQ(columnFields(grid),
              QStringList({"NUMFILM", "TITRE", "REALISATEUR", "ANNEE", "LIBELLE", "PAYS", "COMPOSITEUR", "DATA"}));
    EXPECT_TRUE(grid->isColumnHidden(0));
    QHeaderView* header = grid->horizontalHeader();
    // Visual 3 (ANNEE) moves to visual 1. resizeSection below takes a logical index, and logical 1
    // is still TITRE, so TITRE gets the width 300.
    header->moveSection(3, 1); // ANNEE dragged before TITRE
    header->resizeSection(1, 300);
    // Trying to put ANNEE in place of the hidden column leaves NUMFILM first.
    header->moveSection(1, 0); // onto the hidden column's place: it stays first
    EXPECT_EQ(columnFields(grid).first(), QStringLiteral("NUMFILM"));
    QFont font = grid->font();
    font.setFamily(QStringLiteral("Courier New"));
    font.setPixelSize(17);
    font.setItalic(true);
    grid->setFont(font);
    list->subWindow()->resize(720, 580);
    closeList(list);

    TSettingsFile& settings = TSettingsFile::instance();
    const auto stored = [&](const char* key) { return settings.readString(QStringLiteral("ListFilmForm\\") + key); };
    EXPECT_EQ(stored("Field1.FieldName"), QStringLiteral("ANNEE"));
    EXPECT_EQ(stored("Field2.FieldName"), QStringLiteral("TITRE"));
    EXPECT_EQ(stored("Field2.Width"), QStringLiteral("300"));
    // Field4 is LIBELLE, stored under its caption GENRE.
    EXPECT_EQ(stored("Field4.Caption"), QStringLiteral("GENRE"));
    EXPECT_EQ(stored("Field4.Alignment"), QStringLiteral("1"));
    EXPECT_EQ(stored("NameFont"), QStringLiteral("Courier New"));
    // The 17-pixel font is stored as -17, and italic is stored as StyleFont 2.
    EXPECT_EQ(stored("HeightFont"), QStringLiteral("-17"));
    EXPECT_EQ(stored("StyleFont"), QStringLiteral("2"));
    EXPECT_TRUE(settings.contains(QStringLiteral("ListFilmForm\\Width")));
    EXPECT_FALSE(settings.contains(QStringLiteral("ListFilmForm\\Field0.FieldName")));

    list = openFilmList();
    grid = list->ListeFilmGrid;
    EXPECT_EQ(columnFields(grid),
              QStringList({"NUMFILM", "ANNEE", "TITRE", "REALISATEUR", "LIBELLE", "PAYS", "COMPOSITEUR", "DATA"}));
    EXPECT_EQ(columnWidth(grid, QStringLiteral("TITRE")), 300);
    EXPECT_EQ(list->subWindow()->size(), QSize(720, 580));
    EXPECT_EQ(grid->font().family(), QStringLiteral("Courier New"));
    EXPECT_EQ(grid->font().pixelSize(), 17);
    EXPECT_TRUE(grid->font().italic());
    closeList(list);

    // A stored field the list no longer has is skipped; the other columns keep their stored places and values.
    settings.writeString(QStringLiteral("ListFilmForm\\Field2.FieldName"), QStringLiteral("DISPARU"));
    settings.writeString(QStringLiteral("ListFilmForm\\Field4.Caption"), QStringLiteral("Genre du film"));
    settings.writeInteger(QStringLiteral("ListFilmForm\\Field4.Alignment"), 0);
    settings.writeInteger(QStringLiteral("ListFilmForm\\Field5.Alignment"), 7); // not a code: unchanged
    list = openFilmList();
    grid = list->ListeFilmGrid;
    EXPECT_EQ(columnFields(grid),
              QStringList({"NUMFILM", "ANNEE", "REALISATEUR", "LIBELLE", "PAYS", "COMPOSITEUR", "DATA", "TITRE"}));
    EXPECT_EQ(columnWidth(grid, QStringLiteral("TITRE")), 235);
    const QAbstractItemModel* model = grid->model();
    // Visual 3 is LIBELLE now that TITRE has moved to the end, although the settings still hold it
    // as Field4. With Alignment 0 written, its header and cells are centred.
    const int genre = grid->horizontalHeader()->logicalIndex(3);
    EXPECT_EQ(model->headerData(genre, Qt::Horizontal).toString(), QStringLiteral("Genre du film"));
    EXPECT_TRUE(model->headerData(genre, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignHCenter);
    EXPECT_TRUE(model->data(model->index(0, genre), Qt::TextAlignmentRole).toInt() & Qt::AlignHCenter);
    // Visual 4 is PAYS. The unknown alignment code 7 leaves it left-aligned.
    const int country = grid->horizontalHeader()->logicalIndex(4);
    EXPECT_TRUE(model->data(model->index(0, country), Qt::TextAlignmentRole).toInt() & Qt::AlignLeft);
    EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
}

// Each control's left edge is given for frame widths 658, 700 and 800, and its top is the frame
// height minus a fixed offset. At 658 by 515, ButtonA's top is 515 - 151 = 364 and the film group
// box is 636 by 280.
TEST_F(ListsTest, LayoutFollowsTheWindowSize)
{
    TListeFilmForm* films = openFilmList();
    TListeGensForm* people = openPersonList();
    ASSERT_TRUE(films && people);
    const int widths[] = {658, 700, 800};
    const struct {
        const char* control;
        int film[3]; // left at each width
        int person[3];
        int topOffset; // top = H - offset
    } lefts[] = {
        {"ButtonA", {2, 3, 3}, {2, 3, 3}, 151},
        {"ButtonI", {176, 188, 214}, {176, 188, 214}, 151},
        {"ButtonJ", {197, 210, 240}, {197, 210, 240}, 151},
        {"ButtonZ", {544, 579, 662}, {544, 579, 662}, 151},
        {"Button09", {566, 603, 689}, {566, 603, 689}, 151},
        {"ButtonTous", {603, 642, 734}, {603, 642, 734}, 151},
        {"ButtonFirst", {5, 6, 7}, {5, 6, 7}, 107},
        {"ButtonPrev", {64, 69, 78}, {64, 69, 78}, 107},
        {"ButtonNext", {122, 130, 149}, {122, 130, 149}, 107},
        {"ButtonLast", {181, 193, 221}, {181, 193, 221}, 107},
        {"ButtonExit", {572, 609, 696}, {564, 600, 686}, 107},
        {"LMDGroupBox1", {232, 247, 283}, {248, 264, 302}, 115},
    };
    for (TMainListForm* list : std::initializer_list<TMainListForm*>{films, people}) {
        const bool isFilm = list == films;
        QMdiSubWindow* frame = list->subWindow();
        const QRect searchButton = control(list, "ButtonSearch")->geometry();
        for (int w = 0; w < 3; ++w) {
            for (int h : {515, 600}) {
                SCOPED_TRACE(list->objectName().toStdString() + " " + std::to_string(widths[w]) + "x" +
                             std::to_string(h));
                // The person frame is not sizeable, so only setFixedSize can give it a new size.
                if (isFilm)
                    frame->resize(widths[w], h);
                else
                    frame->setFixedSize(widths[w], h);
                settle();
                ASSERT_EQ(frame->size(), QSize(widths[w], h));
                for (const auto& l : lefts) {
                    const QWidget* c = control(list, l.control);
                    EXPECT_EQ(c->pos(), QPoint(isFilm ? l.film[w] : l.person[w], h - l.topOffset)) << l.control;
                }
                // At 658 by 515 the film group box is 636 by 280 and the person one is 636 by 272.
                EXPECT_EQ(list->TheGroupBox->size(), QSize(widths[w] - 22, h - (isFilm ? 235 : 243)));
                EXPECT_EQ(list->GroupeFiltre->width(), widths[w] - (isFilm ? 25 : 21));
                // The search button keeps the geometry it had when the list opened, whatever the
                // frame size.
                EXPECT_EQ(control(list, "ButtonSearch")->geometry(), searchButton);
            }
        }
    }
    // The film frame cannot go below 658 by 515.
    films->subWindow()->resize(500, 400);
    EXPECT_EQ(films->subWindow()->size(), QSize(658, 515));
    // A direct call to the scaling helper: a first argument of 1316, twice 658, gives 1206, twice
    // 603.
    EXPECT_EQ(TListFrameForm::scaled(1316, 603), 1206);
}

TEST_F(ListsTest, EveryListWindowShowsItsWholeLetterRowAtEverySize)
{
    TListeFilmForm* films = openFilmList();
    TListeGensForm* people = openPersonList();
    // QPointer fields read as null if a window is destroyed, which the assertion below would then
    // report.
    QPointer<TListeExtractForm> filmResults =
        FindOrCreateSearch(search::Target::Films, QStringLiteral("PAYS"), 10, QStringLiteral("France"));
    QPointer<TListeExtractForm> actors =
        FindOrCreateSearch(search::Target::Gens, QStringLiteral("ACTEUR"), 120, QString());
    QPointer<TListeExtractForm> technicians =
        FindOrCreateSearch(search::Target::Tech, QStringLiteral("METIERS_TECH"), 60, QStringLiteral("Montage"));
    settle();
    ASSERT_TRUE(films && people && filmResults && actors && technicians);
    const struct {
        TListFrameForm* window;
        bool fixedSize;
    } windows[] = {{films, false}, {people, true}, {filmResults, false}, {actors, false}, {technicians, false}};
    for (const auto& w : windows) {
        QMdiSubWindow* frame = w.window->subWindow();
        for (const QSize size : {QSize(658, 515), QSize(700, 600), QSize(1000, 760)}) {
            SCOPED_TRACE(w.window->objectName().toStdString() + " " + std::to_string(size.width()) + "x" +
                         std::to_string(size.height()));
            if (w.fixedSize)
                frame->setFixedSize(size);
            else
                frame->resize(size);
            settle();
            ASSERT_EQ(frame->size(), size);
            // What else the frame lays out, besides the letter row.
            QList<QWidget*> others{w.window->TheGroupBox, w.window->LMDGroupBox1, w.window->ButtonFirst,
                                   w.window->ButtonPrev,  w.window->ButtonNext,   w.window->ButtonLast,
                                   w.window->ButtonExit};
            // Only windows that have a sort group add it to the controls the letter row must
            // avoid.
            if (auto* sort = w.window->findChild<TRadioGroup*>())
                others << sort;
            for (QToolButton* button : w.window->LetterButtons) {
                const QRect r = button->geometry();
                // Each letter button must lie inside the window and overlap no other control. At
                // its centre and one pixel inside two corners, childAt must return the button
                // itself, so nothing is stacked on top of it.
                EXPECT_TRUE(w.window->rect().contains(r)) << button->objectName().toStdString();
                for (const QWidget* other : others)
                    EXPECT_FALSE(other->geometry().intersects(r))
                        << button->objectName().toStdString() << " under " << other->objectName().toStdString();
                for (const QPoint at : {r.center(), r.topLeft() + QPoint(1, 1), r.bottomRight() - QPoint(1, 1)})
                    EXPECT_EQ(w.window->childAt(at), button) << button->objectName().toStdString();
            }
        }
    }
}

TEST_F(ListsTest, HeldNavigationButtonsStepUntilReleasedOrTheWindowLosesFocus)
{
    TListeFilmForm* list = openFilmList();
    ASSERT_NE(list, nullptr);
    TMemoryTable& table = dataKadr->MListeFilm;
    table.first();
    // A held button's steps, waited for: what they do is then done.
    const auto stepsMade = [&](int steps) {
        const int from = list->autoRepeatSteps();
        return pumpUntil([&] { return list->autoRepeatSteps() >= from + steps; });
    };
    // No step can come: no auto-repeat runs, and none comes in the turns of the event loop where the next would.
    const auto noStepComes = [&] {
        EXPECT_FALSE(list->isAutoRepeating());
        const int from = list->autoRepeatSteps();
        for (int turn = 0; turn < 3; ++turn)
            settle();
        EXPECT_EQ(list->autoRepeatSteps(), from);
    };

    // Holding Next steps forward on its own until the last row, and the grid's current index
    // follows.
    mouse(list->ButtonNext, QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_TRUE(list->isAutoRepeating());
    EXPECT_TRUE(pumpUntil([&] { return table.currentRow() == table.rowCount() - 1; }));
    EXPECT_EQ(dataKadr->NumFilmCourant, filmNumber(AllTitles.last()));
    EXPECT_EQ(list->ListeFilmGrid->currentIndex().row(), table.rowCount() - 1);
    // At the last row the repeat keeps counting steps, but the row stays put.
    EXPECT_TRUE(stepsMade(5)); // at the last row the steps go on without effect
    EXPECT_EQ(table.currentRow(), table.rowCount() - 1);
    mouse(list->ButtonNext, QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_FALSE(list->isAutoRepeating());
    // The row is moved back by hand after the release, so any late step would show as a move off
    // row 0.
    table.first();
    noStepComes();
    EXPECT_EQ(table.currentRow(), 0);

    // Previous on the first row stays there; another mouse button does nothing.
    mouse(list->ButtonPrev, QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_TRUE(stepsMade(5));
    EXPECT_EQ(table.currentRow(), 0);
    mouse(list->ButtonPrev, QEvent::MouseButtonRelease, Qt::LeftButton);
    // A right-button press starts no repeat.
    mouse(list->ButtonNext, QEvent::MouseButtonPress, Qt::RightButton);
    noStepComes();
    EXPECT_EQ(table.currentRow(), 0);
    mouse(list->ButtonNext, QEvent::MouseButtonRelease, Qt::RightButton);

    const struct {
        const char* name;
        std::function<void()> loseIt;
    } losses[] = {
        {"another window activated", [&] { mainForm->BtnOpenGensClick(); }},
        {"application deactivated",
         [&] {
             QEvent deactivate(QEvent::WindowDeactivate);
             QCoreApplication::sendEvent(list, &deactivate);
         }},
        {"hidden", [&] { list->subWindow()->hide(); }},
    };
    for (const auto& loss : losses) {
        SCOPED_TRACE(loss.name);
        // Each case starts from a shown, active list, because the previous case hid it or
        // activated another window.
        list->subWindow()->show();
        mainForm->MdiArea->setActiveSubWindow(list->subWindow());
        settle();
        table.last();
        mouse(list->ButtonPrev, QEvent::MouseButtonPress, Qt::LeftButton);
        // Reaching row 0 from the last row proves the repeat is running before focus is lost.
        ASSERT_TRUE(pumpUntil([&] { return table.currentRow() == 0; }));
        loss.loseIt();
        // The current row is set to the last one again, so any step after the loss would show as a
        // move away from it.
        table.last();
        noStepComes();
        EXPECT_EQ(table.currentRow(), table.rowCount() - 1);
        mouse(list->ButtonPrev, QEvent::MouseButtonRelease, Qt::LeftButton); // a late release does nothing
    }
}

// With no rows, neither Enter in the grid, a double click in the grid, nor Enter in the edit calls
// the opener.
TEST_F(ListsTest, OpeningARecordFromAnEmptyGridDoesNothing)
{
    TListeFilmForm* list = openFilmList();
    ASSERT_NE(list, nullptr);
    list->Ib_Search->setText(QStringLiteral("zzz"));
    click(list, "ButtonSearch");
    ASSERT_EQ(dataKadr->MListeFilm.rowCount(), 0);
    key(list->ListeFilmGrid, Qt::Key_Return, QStringLiteral("\r"));
    mouse(list->ListeFilmGrid->viewport(), QEvent::MouseButtonDblClick, Qt::LeftButton);
    key(list->Ib_Search, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_TRUE(filmsOpened.empty());

    click(list, "ButtonTous");
    dataKadr->MListeFilm.locate(QStringLiteral("TITRE"), QStringLiteral("M*A*S*H"));
    key(list->ListeFilmGrid, Qt::Key_Return, QStringLiteral("\r"));
    // Column 0 is hidden, so column 1 of row 0 is the visible cell used to click the first row.
    const QPoint firstRow = list->ListeFilmGrid->visualRect(list->ListeFilmGrid->model()->index(0, 1)).center();
    mouse(list->ListeFilmGrid->viewport(), QEvent::MouseButtonPress, Qt::LeftButton, firstRow);
    mouse(list->ListeFilmGrid->viewport(), QEvent::MouseButtonRelease, Qt::LeftButton, firstRow);
    mouse(list->ListeFilmGrid->viewport(), QEvent::MouseButtonDblClick, Qt::LeftButton, firstRow);
    // Enter opened M*A*S*H, then the click moved to row 0 and the double click opened " 8 femmes".
    // The openers were called in that order.
    EXPECT_EQ(filmsOpened, std::vector<int>({filmNumber(QStringLiteral("M*A*S*H")), filmNumber(AllTitles.first())}));

    TListeGensForm* people = openPersonList();
    ASSERT_NE(people, nullptr);
    dataKadr->MListeGens.locate(QStringLiteral("ALIAS"), QStringLiteral("Zoé Félix"));
    key(people->ListeGensGrid, Qt::Key_Enter, QStringLiteral("\r"));
    // Keypad Enter also opens the person's record, and 11 is Zoé Félix's number.
    EXPECT_EQ(peopleOpened, std::vector<int>{11});
}

TEST_F(ListsTest, ActivationReappliesTheRememberedLetterAndReturnsToTheCurrentRow)
{
    TListeFilmForm* list = openFilmList();
    ASSERT_NE(list, nullptr);
    click(list, "ButtonE");
    dataKadr->MListeFilm.locate(QStringLiteral("TITRE"), QStringLiteral("eXistenZ"));
    closeList(list);
    // Closing the list lifts its letter filter from the shared table, so all ten rows are back.
    EXPECT_FALSE(dataKadr->MListeFilm.isFiltered());
    EXPECT_EQ(dataKadr->MListeFilm.rowCount(), 10);

    // The remembered ButtonE is applied again on activation, and the current row returns to
    // eXistenZ.
    list = openFilmList();
    EXPECT_TRUE(list->letterButton(QStringLiteral("ButtonE"))->isChecked());
    EXPECT_EQ(dataKadr->MListeFilm.rowCount(), 3);
    EXPECT_EQ(currentTitle(), QStringLiteral("eXistenZ"));
    EXPECT_EQ(labelCount(list->TheGroupBox, FilmsText), 3);
    EXPECT_EQ(list->ListeFilmGrid->currentIndex().row(), dataKadr->MListeFilm.currentRow());

    // A quick search is not kept: the list opened again shows every film, and counts them all.
    list->Ib_Search->setText(QStringLiteral("ete"));
    click(list, "ButtonSearch");
    closeList(list);
    list = openFilmList();
    EXPECT_FALSE(dataKadr->MListeFilm.isFiltered());
    EXPECT_EQ(labelCount(list->TheGroupBox, FilmsText), 10);
    for (QToolButton* b : list->LetterButtons)
        EXPECT_FALSE(b->isChecked());

    // Another window and back: the quick-search filter still in force is counted as it is shown.
    list->Ib_Search->setText(QStringLiteral("ete"));
    click(list, "ButtonSearch");
    openPersonList();
    mainForm->BtnOpenClick();
    settle();
    EXPECT_EQ(dataKadr->MListeFilm.rowCount(), 2);
    EXPECT_EQ(labelCount(list->TheGroupBox, FilmsText), 2);
}

TEST_F(ListsTest, AFailedCountShowsTheErrorKeepsTheLabelAndRestoresTheCursor)
{
    TListeFilmForm* list = openFilmList();
    ASSERT_NE(list, nullptr);
    click(list, "ButtonTous");
    // The rows held are counted while the list is open; with the database detached, the count goes to the server.
    dataKadr->Database.disconnect();
    click(list, "ButtonE");
    EXPECT_EQ(labelCount(list->TheGroupBox, FilmsText), 3);
    EXPECT_TRUE(prompter.shown().empty());
    dataKadr->DetachDatabase();
    // Once the database is detached, the count for L fails. One error is shown and the label keeps
    // its previous count of 3.
    click(list, "ButtonL");
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].kind, ScriptedPrompter::Shown::Kind::Error);
    EXPECT_EQ(labelCount(list->TheGroupBox, FilmsText), 3) << list->TheGroupBox->title().toStdString();
    EXPECT_TRUE(dataKadr->MListeFilm.isFiltered()); // the filter installed stays
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Typing lifts the filter and needs a new count, which fails as well and shows a second error.
    // The busy cursor is still removed.
    typeText(list->Ib_Search, QStringLiteral("e"));
    EXPECT_EQ(prompter.shown().size(), 2u);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ListsTest, DragsStartBelowTheTitleRowAfterFivePixels)
{
    TListeFilmForm* list = openFilmList();
    ASSERT_NE(list, nullptr);
    int drags = 0;
    QObject::connect(list, &TListFrameForm::gridDragStarted, list, [&] {
        ++drags;
        // QDrag::exec waits for a real release. A timer cancels it after 300 ms so the test can go
        // on.
        QTimer::singleShot(300, list, [] { QDrag::cancel(); }); // a drag that would wait for a real release
    });
    QWidget* viewport = list->ListeFilmGrid->viewport();
    // Offset of the viewport within the grid. The move helper converts grid coordinates to
    // viewport ones by subtracting it.
    const int top = viewport->mapTo(list->ListeFilmGrid, QPoint(0, 0)).y();
    const auto move = [&](int x, int gridY) {
        mouse(viewport, QEvent::MouseMove, Qt::NoButton, QPoint(x, gridY - top), Qt::LeftButton);
    };
    mouse(viewport, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(20, 30 - top));
    // Moves within the grid's top 23 pixels start no drag, even 40 pixels from the press.
    for (int x = 20; x <= 60; x += 10)
        move(x, 10); // within the top 23 pixels
    EXPECT_EQ(drags, 0);
    // At grid y 60, neither x 20 nor x 23 starts a drag. The drag starts at x 26, six pixels from
    // the press.
    move(20, 60);
    move(23, 60);
    EXPECT_EQ(drags, 0);
    move(26, 60);
    EXPECT_EQ(drags, 1);
    mouse(viewport, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(26, 60 - top));
    // The drag data is handed to the test, which deletes it at the end.
    const QMimeData* data = list->gridDragData();
    // The grid, the record's number and its title, for the drop targets.
    const std::optional<DraggedRow> row = draggedListRow(data);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->source, "ListeFilmGrid");
    EXPECT_GT(row->number, 0);
    EXPECT_EQ(row->label, dataKadr->MListeFilm.fieldValue(QStringLiteral("TITRE")).toString());
    EXPECT_FALSE(row->label.isEmpty());
    delete data;
}

TEST_F(ListsTest, QuickSearchOverAHundredThousandRowsFoldsAccentsAndCase)
{
    TListeFilmForm* list = openFilmList();
    ASSERT_NE(list, nullptr);
    fb::Dataset rows;
    std::vector<fb::Column> columns;
    // Columns named as the film list expects. Titles are "Le très long été numéro i de l'année"
    // for i from 0 to 99999, and the other six values are "x".
    for (const char* name : {"NUMFILM", "TITRE", "REALISATEUR", "ANNEE", "LIBELLE", "PAYS", "COMPOSITEUR", "DATA"}) {
        fb::Column column;
        column.name = QString::fromLatin1(name);
        columns.push_back(column);
    }
    rows.setColumns(columns);
    const int count = 100000;
    rows.reserveRows(count);
    for (int i = 0; i < count; ++i) {
        rows.pushValue(i + 1);
        rows.pushValue(QStringLiteral("Le très long été numéro %1 de l'année").arg(i));
        for (int c = 2; c < 8; ++c)
            rows.pushValue(QStringLiteral("x"));
        rows.endRow();
    }
    dataKadr->MListeFilm.load(rows);
    // Accents and case folded: "numero 99" matches "numéro 99", "numéro 990" ... "numéro 99999".
    const struct {
        const char* typed;
        int rows;
    } searches[] = {{"numero 4242", 11}, {"ete numero 99", 1111}, {"l'annee", count}};
    for (const auto& s : searches) {
        list->Ib_Search->setText(QString::fromLatin1(s.typed));
        click(list, "ButtonSearch");
        EXPECT_EQ(dataKadr->MListeFilm.rowCount(), s.rows) << s.typed;
    }
    // The last search in the loop, "l'annee", matched every row.
    EXPECT_EQ(dataKadr->MListeFilm.rowCount(), count);
    list->Ib_Search->setText(QStringLiteral("numero 4242"));
    click(list, "ButtonSearch");
    EXPECT_EQ(dataKadr->MListeFilm.rowCount(), 11); // 4242 and 42420 ... 42429
    EXPECT_EQ(labelCount(list->TheGroupBox, FilmsText), 11);
    // An edit the table patched in is matched on its new text.
    dataKadr->MListeFilm.setValue(0, QStringLiteral("TITRE"), QStringLiteral("Autre titre"));
    click(list, "ButtonSearch");
    EXPECT_EQ(dataKadr->MListeFilm.rowCount(), 10);
}

// Titles that begin with a capital with an accent, or with the oe ligature, or hold it, beside the collection's own;
// two names that hold the ligature.
class AccentedTitlesTest : public ListsTest {
protected:
    // Nine films numbered 21 to 29 and two people numbered 30 and 31 are added after the base
    // collection, in the same database before the program starts.
    void fillCollection() override
    {
        ListsTest::fillCollection();
        fb::Attachment db({database(), QStringLiteral("SYSDBA"), QString(), QString()});
        db.connect();
        fb::Transaction tr(db);
        fb::Statement st(db, tr);
        int number = 20;
        for (const char* title : {"Œdipe roi", "Ô saisons, ô châteaux", "Île nue", "Ça commence aujourd'hui",
                                  "Été violent", "À bout de souffle", "Cœur fidèle", "Un coeur en hiver", "Coeurs"}) {
            st.setSql(QStringLiteral("insert into FILM (NUMFILM, TITRE, ANN_E) values (?, ?, 1960)"));
            st.setParam(0, ++number);
            st.setParam(1, QString::fromUtf8(title));
            st.execute();
        }
        for (const char* alias : {"Sœur Sourire", "ŒRSTED Hans"}) {
            st.setSql(QStringLiteral("insert into GENS (NUMGENS, ALIAS, NBJ) values (?, ?, 0)"));
            st.setParam(0, ++number);
            st.setParam(1, QString::fromUtf8(alias));
            st.execute();
        }
        tr.commit();
    }
};

TEST_F(AccentedTitlesTest, CapitalsWithAccentsFileUnderTheirLetterInEveryFilterSortAndSearch)
{
    TListeFilmForm* list = openFilmList();
    ASSERT_NE(list, nullptr);
    const QStringList loadOrder = {" 8 femmes",     "(500) jours ensemble",  "2001, l'odyssée de l'espace",
                                   "9 mois",        "À bout de souffle",     "Ça commence aujourd'hui",
                                   "Coeurs",        "Cœur fidèle",           "Elephant Man",
                                   "été meurtrier", "Été violent",           "eXistenZ",
                                   "Île nue",       "L'ÉTÉ DERNIER",         "Les Tontons flingueurs",
                                   "M*A*S*H",       "Ô saisons, ô châteaux", "Un coeur en hiver",
                                   "Œdipe roi"};
    // The load order files À under a, Ç under c and É under e. "Coeurs" comes before "Cœur
    // fidèle", and "Œdipe roi" comes after every other title.
    EXPECT_EQ(visibleValues(dataKadr->MListeFilm, "TITRE"), loadOrder);

    // The letter buttons: the rows shown and the server's count agree.
    const struct {
        const char* button;
        QStringList titles;
    } letters[] = {
        {"ButtonA", {"À bout de souffle"}},
        {"ButtonC", {"Ça commence aujourd'hui", "Coeurs", "Cœur fidèle"}},
        {"ButtonE", {"Elephant Man", "été meurtrier", "Été violent", "eXistenZ"}},
        {"ButtonI", {"Île nue"}},
        // The oe ligature is a letter of its own, no o.
        {"ButtonO", {"Ô saisons, ô châteaux"}},
        {"ButtonU", {"Un coeur en hiver"}},
    };
    for (const auto& c : letters) {
        SCOPED_TRACE(c.button);
        click(list, c.button);
        EXPECT_EQ(visibleValues(dataKadr->MListeFilm, "TITRE"), c.titles);
        EXPECT_EQ(labelCount(list->TheGroupBox, FilmsText), c.titles.size())
            << list->TheGroupBox->title().toStdString();
    }

    // The quick search, typed either way.
    const struct {
        const char* typed;
        QStringList titles;
    } searches[] = {
        {"ete", {"été meurtrier", "Été violent", "L'ÉTÉ DERNIER"}},
        {"ÉTÉ V", {"Été violent"}},
        {"ile", {"Île nue"}},
        {"ŒDIPE", {"Œdipe roi"}},
        {"ca comm", {"Ça commence aujourd'hui"}},
        {"a bout", {"À bout de souffle"}},
        // The ligature matches itself in either case, neither "o" nor "oe".
        {"œ", {"Cœur fidèle", "Œdipe roi"}},
        {"CŒUR", {"Cœur fidèle"}},
        {"coeur", {"Coeurs", "Un coeur en hiver"}},
        {"cour", {}},
    };
    for (const auto& c : searches) {
        SCOPED_TRACE(c.typed);
        list->Ib_Search->setText(QString::fromUtf8(c.typed));
        click(list, "ButtonSearch");
        EXPECT_EQ(visibleValues(dataKadr->MListeFilm, "TITRE"), c.titles);
        EXPECT_EQ(labelCount(list->TheGroupBox, FilmsText), c.titles.size())
            << list->TheGroupBox->title().toStdString();
    }

    // The in-memory title sort keeps the server's order.
    click(list, "ButtonTous");
    list->GroupeFiltre->item(2)->click(); // "Année"
    list->GroupeFiltre->item(0)->click(); // "Titre"
    EXPECT_EQ(visibleValues(dataKadr->MListeFilm, "TITRE"), loadOrder);

    // A title search on the server, then its own letter filter and count.
    registerSearchWindows(*mainForm);
    TListeExtractForm* found =
        FindOrCreateSearch(search::Target::Films, QStringLiteral("TITRE_ORI"), 70, QStringLiteral("ete"));
    settle();
    ASSERT_NE(found, nullptr);
    QStringList titles;
    for (int r = 0; r < found->resultTable().rowCount(); ++r)
        titles << found->resultTable().value(r, 1).toString();
    EXPECT_EQ(sorted(titles), sorted({"été meurtrier", "Été violent", "L'ÉTÉ DERNIER"}));
    // In the search results, E keeps "été meurtrier" and "Été violent" and drops "L'ÉTÉ DERNIER".
    found->letterButton("ButtonE")->click();
    EXPECT_EQ(found->resultTable().rowCount(), 2);
    EXPECT_TRUE(found->TheGroupBox->title().startsWith(QStringLiteral("2 Films trouvés en ")))
        << found->TheGroupBox->title().toStdString();
    found->letterButton("ButtonTous")->click();
    for (const auto& [typed, want] : {std::pair{"coeur", QStringList{"Coeurs", "Un coeur en hiver"}},
                                      {"œ", QStringList{"Cœur fidèle", "Œdipe roi"}}}) {
        SCOPED_TRACE(typed);
        // The search window may be reused or replaced, so the pointer is taken again for each
        // search.
        found = FindOrCreateSearch(search::Target::Films, QStringLiteral("TITRE_ORI"), 70, QString::fromUtf8(typed));
        settle();
        ASSERT_NE(found, nullptr);
        titles.clear();
        for (int r = 0; r < found->resultTable().rowCount(); ++r)
            titles << found->resultTable().value(r, 1).toString();
        EXPECT_EQ(sorted(titles), sorted(want));
    }

    // The person list's quick search for the ligature: the names that hold it, and the server's count.
    TListeGensForm* people = openPersonList();
    ASSERT_NE(people, nullptr);
    people->Ib_Search->setText(QString::fromUtf8("œ"));
    click(people, "ButtonSearch");
    EXPECT_EQ(sorted(visibleValues(dataKadr->MListeGens, "ALIAS")), sorted({"Sœur Sourire", "ŒRSTED Hans"}));
    EXPECT_EQ(labelCount(people->TheGroupBox, PeopleText), 2) << people->TheGroupBox->title().toStdString();
    // "ŒRSTED Hans" is not under O, so the letter leaves no one and the label reads 0.
    click(people, "ButtonO");
    EXPECT_EQ(sorted(visibleValues(dataKadr->MListeGens, "ALIAS")), QStringList());
    EXPECT_EQ(labelCount(people->TheGroupBox, PeopleText), 0) << people->TheGroupBox->title().toStdString();
    EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
}

} // namespace
