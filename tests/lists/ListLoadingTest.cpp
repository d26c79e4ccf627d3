// The film list over a collection too big to be read at once: it comes between events, its label showing the rows
// read, and what the user and the other windows do meanwhile is there once it has come.
#include "app/core/DataKadr.h"
#include "app/core/MainForm.h"
#include "app/core/MemoryTable.h"
#include "app/core/SharedValues.h"
#include "app/lists/ListWindows.h"
#include "app/lists/ListeFilmForm.h"
#include "app/lists/ListeGensForm.h"
#include "app/lists/RadioGroup.h"
#include "common/fb/Attachment.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "common/text/TextHelpers.h"
#include "tests/support/EventPump.h"
#include "tests/support/ProgramTest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QMdiSubWindow>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr int Films = 12000; // well past what a load reads before it first lets events through

const char* const ServerList = "select NUMFILM, TITRE, REALISATEUR, ANNEE, LIBELLE, PAYS, COMPOSITEUR, DATA "
                               "from TEMPLISTEFILM order by LOWER(CVRASCII(TITRE)), ANNEE, NUMFILM";

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

using testsupport::captionCount;
using testsupport::pumpUntil;

QStringList tableRows(const TMemoryTable& table)
{
    QStringList rows;
    for (int r = 0; r < table.rowCount(); ++r) {
        QStringList cells;
        for (const char* field :
             {"NUMFILM", "TITRE", "REALISATEUR", "ANNEE", "LIBELLE", "PAYS", "COMPOSITEUR", "DATA"}) {
            const QVariant v = table.value(r, QString::fromLatin1(field));
            cells << (v.isValid() ? v.toString() : QStringLiteral("null"));
        }
        rows << cells.join(u'|');
    }
    return rows;
}

const char* const PersonFields[] = {"NUMGENS", "ALIAS", "DATE_N", "DATE_M", "DATA", "NBJ"};

QStringList personRows(const TMemoryTable& table)
{
    QStringList rows;
    for (int r = 0; r < table.rowCount(); ++r) {
        QStringList cells;
        for (const char* field : PersonFields) {
            const QVariant v = table.value(r, QString::fromLatin1(field));
            cells << (v.isValid() ? v.toString() : QStringLiteral("null"));
        }
        rows << cells.join(u'|');
    }
    return rows;
}

// "N Films trouvés en X ms" (or "Artistes"): N; -1 for another text.
int labelCount(const QGroupBox* box, const char* what = "Films")
{
    const QRegularExpression pattern(QStringLiteral("^(\\d+) %1 trouvés en \\d+ ms$").arg(QLatin1String(what)));
    const QRegularExpressionMatch match = pattern.match(box->title());
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

bool showsProgress(const QGroupBox* box, const char* what = "Films")
{
    const QRegularExpression pattern(QStringLiteral("^\\d+ %1 lus\\.\\.\\.$").arg(QLatin1String(what)));
    return pattern.match(box->title()).hasMatch();
}

class ListLoadingTest : public testsupport::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        ASSERT_TRUE(QFile::copy(testsupport::templateDatabase(), defaultDatabase()));
        fill();
        startWithListWindows();
    }
    void TearDown() override
    {
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        mainForm.reset();
        settle();
        ProgramTest::TearDown();
    }
    // Starts the program on the database filled, its list windows registered, the main window shown at the tests' size.
    void startWithListWindows()
    {
        startProgram();
        ASSERT_TRUE(dataKadr->Database.isConnected()) << prompter.texts().join('\n').toStdString();
        registerListWindows(*mainForm);
        mainForm->resize(1400, 1000);
        mainForm->show();
        settle();
        prompter.clear();
    }

    // Titles that come back many times, with accents in either case, wildcards and digits; years missing now and
    // then; directors in every position, composers for some.
    void fill()
    {
        sql("insert into CATEGORIE (NUMCTGIE, LIBELLE) values (1, 'Drame')");
        sql("execute block as declare i integer = 0; begin "
            "while (i < 400) do begin insert into GENS (NUMGENS, ALIAS) values (:i + 2, 'Personne ' || :i); "
            "i = i + 1; end end");
        sql(QStringLiteral(
                "execute block as declare i integer = 0; begin while (i < %1) do begin "
                "insert into FILM (NUMFILM, TITRE, ANN_E, PAYS, NUMCTGIE, CIN_TV) values (:i + 1, "
                "case mod(:i, 12) when 0 then 'Été ' when 1 then 'ete ' when 2 then 'Le Film ' when 3 then 'le film ' "
                "when 4 then 'M*A*S*H ' when 5 then 'Œuvre ' when 6 then 'À bout ' when 7 then '2001 ' "
                "when 8 then ' 8 femmes ' when 9 then 'L''été ' when 10 then 'Zorro' else 'Ça ' end || mod(:i, 700), "
                "case when mod(:i, 17) = 0 then null else 1950 + mod(:i, 50) end, 'France', 1, 'A'); "
                "if (mod(:i, 9) <> 0) then insert into REALISATEUR (NUMGENS, NUMFILM, NUMORDRE) "
                "values (2 + mod(:i, 400), :i + 1, case when mod(:i, 11) = 0 then null else 1 end); "
                "if (mod(:i, 5) = 0) then insert into REALISATEUR (NUMGENS, NUMFILM, NUMORDRE) "
                "values (2 + mod(:i + 7, 400), :i + 1, 2); "
                "if (mod(:i, 3) = 0) then insert into MUSICIEN (NUMGENS, NUMFILM, NUMORDRE) "
                "values (2 + mod(:i * 7, 400), :i + 1, 1); "
                "i = i + 1; end end")
                .arg(Films));
    }

    TListeFilmForm* openFilmList()
    {
        mainForm->BtnOpenClick();
        return qobject_cast<TListeFilmForm*>(
            mainForm->findChildByClassAndTag("TListeFilmForm", TMainForm::FilmListTag));
    }
    void click(QWidget* window, const char* name)
    {
        window->findChild<QAbstractButton*>(QString::fromLatin1(name))->click();
    }
    bool loaded() const { return dataKadr->MListeFilm.isOpen() && !dataKadr->MListeFilm.isLoading(); }
    // A statement of a record window: on the program's connection and shared transaction, committed.
    void save(const QString& text)
    {
        fb::Statement st(dataKadr->Database, dataKadr->TheTmpTransaction);
        st.setSql(text);
        st.execute();
        dataKadr->TheTmpTransaction.commit();
    }
};

TEST_F(ListLoadingTest, ABigListComesBetweenEventsWithItsProgressAndALetterChosenMeanwhile)
{
    TListeFilmForm* list = openFilmList();
    ASSERT_NE(list, nullptr);
    // The command returned with the rows still to come: the window answers, the label counts what was read.
    ASSERT_TRUE(dataKadr->MListeFilm.isLoading());
    EXPECT_FALSE(dataKadr->MListeFilm.isOpen());
    EXPECT_TRUE(showsProgress(list->TheGroupBox)) << list->TheGroupBox->title().toStdString();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // It is not written to a spreadsheet before its credits are all in.
    EXPECT_FALSE(mainForm->ransfertExcel1->isEnabled());

    click(list, "ButtonL");
    EXPECT_TRUE(list->letterButton(QStringLiteral("ButtonL"))->isChecked());
    EXPECT_EQ(dataKadr->FiltreFilm, QStringLiteral("ButtonL"));
    EXPECT_TRUE(showsProgress(list->TheGroupBox)) << list->TheGroupBox->title().toStdString();

    // The letter applies to the rows when they come, and the screen they open on comes with its credits.
    const QStringList lRows = rows("select NUMFILM, TITRE, REALISATEUR, ANNEE, LIBELLE, PAYS, COMPOSITEUR, DATA "
                                   "from TEMPLISTEFILM where LOWER(TITRE) like 'l%' "
                                   "order by LOWER(CVRASCII(TITRE)), ANNEE, NUMFILM");
    while (!dataKadr->MListeFilm.isOpen())
        QCoreApplication::processEvents();
    EXPECT_EQ(tableRows(dataKadr->MListeFilm).mid(0, 40), lRows.mid(0, 40));

    EXPECT_FALSE(mainForm->ransfertExcel1->isEnabled());

    ASSERT_TRUE(pumpUntil([&] { return loaded(); }));
    EXPECT_TRUE(mainForm->ransfertExcel1->isEnabled());
    EXPECT_EQ(tableRows(dataKadr->MListeFilm), lRows);
    EXPECT_EQ(labelCount(list->TheGroupBox), lRows.size()) << list->TheGroupBox->title().toStdString();
    EXPECT_EQ(sql(dataKadr->TheNbFilm.sql()).toInt(), lRows.size());

    click(list, "ButtonTous");
    EXPECT_EQ(tableRows(dataKadr->MListeFilm), rows(ServerList));
    EXPECT_EQ(labelCount(list->TheGroupBox), Films);
    EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
}

TEST_F(ListLoadingTest, WhatIsSavedWhileTheListComesIsListedAsTheDatabaseHasIt)
{
    TListeFilmForm* list = openFilmList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(dataKadr->MListeFilm.isLoading());
    // While the films are read: a film renamed, one added, one deleted. The list, not open yet, is not patched.
    save(QStringLiteral("update FILM set TITRE = 'Aaa premier' where NUMFILM = 5000"));
    save(QStringLiteral("insert into FILM (NUMFILM, TITRE, ANN_E) values (20001, 'Zzz dernier', 2001)"));
    save(QStringLiteral("delete from REALISATEUR where NUMFILM = 2"));
    save(QStringLiteral("delete from FILM where NUMFILM = 2"));
    ASSERT_FALSE(dataKadr->MListeFilm.isOpen());

    // Once the films are in, while the credits are read: a director renamed, as the person window patches it.
    ASSERT_TRUE(pumpUntil([&] { return dataKadr->MListeFilm.isOpen(); }));
    save(QStringLiteral("update GENS set ALIAS = 'Personne renommée' where NUMGENS = 3"));
    TMemoryTable& films = dataKadr->MListeFilm;
    for (int row = 0; row < films.rowCount(); ++row)
        if (films.value(row, QStringLiteral("REALISATEUR")).toString() == QStringLiteral("Personne 1"))
            films.setValue(row, QStringLiteral("REALISATEUR"), QStringLiteral("Personne renommée"));

    ASSERT_TRUE(pumpUntil([&] { return loaded(); }));
    EXPECT_EQ(tableRows(films), rows(ServerList));
    EXPECT_EQ(labelCount(list->TheGroupBox), Films);
    EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
}

TEST_F(ListLoadingTest, ClosingTheListLetsTheLoadEndAndDetachingTheDatabaseStopsIt)
{
    TListeFilmForm* list = openFilmList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(dataKadr->MListeFilm.isLoading());
    list->subWindow()->close();
    settle();
    ASSERT_TRUE(pumpUntil([&] { return loaded(); }));
    EXPECT_EQ(dataKadr->MListeFilm.totalRowCount(), Films);
    // Opened again, the list is there at once.
    list = openFilmList();
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(dataKadr->MListeFilm.isLoading());
    EXPECT_EQ(labelCount(list->TheGroupBox), Films);
    list->subWindow()->close();
    settle();

    dataKadr->MListeFilm.close();
    list = openFilmList();
    ASSERT_TRUE(dataKadr->MListeFilm.isLoading());
    dataKadr->DetachDatabase();
    EXPECT_FALSE(dataKadr->MListeFilm.isLoading());
    EXPECT_FALSE(dataKadr->MListeFilm.isOpen());
    // A slice still to come would read, tell its progress or hand rows over in the next turns of the event loop
    // (each slice is queued for the next one): none does.
    int told = 0;
    TMemoryTable& films = dataKadr->MListeFilm;
    const QMetaObject::Connection watched[] = {
        QObject::connect(&films, &TMemoryTable::loadProgress, [&] { ++told; }),
        QObject::connect(&films, &TMemoryTable::opened, [&] { ++told; }),
        QObject::connect(&films, &TMemoryTable::loadingChanged, [&] { ++told; }),
    };
    for (int turn = 0; turn < 3; ++turn)
        settle();
    for (const QMetaObject::Connection& connection : watched)
        QObject::disconnect(connection);
    EXPECT_EQ(told, 0);
    EXPECT_FALSE(dataKadr->MListeFilm.isLoading());
    EXPECT_FALSE(dataKadr->MListeFilm.isOpen());
    EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
}

// The names of a list window's digit and letter buttons.
QStringList letterButtons()
{
    QStringList buttons{QStringLiteral("Button09")};
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        buttons << QStringLiteral("Button") + QLatin1Char(letter);
    return buttons;
}

TEST_F(ListLoadingTest, EveryLetterCountsTheRowsItsCountStatementCounts)
{
    TListeFilmForm* list = openFilmList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return loaded(); }));
    int counted = 0;
    for (const QString& button : letterButtons()) {
        SCOPED_TRACE(button.toStdString());
        list->letterButton(button)->click();
        const int expected = sql(dataKadr->TheNbFilm.sql()).toInt();
        EXPECT_EQ(labelCount(list->TheGroupBox), expected) << list->TheGroupBox->title().toStdString();
        EXPECT_EQ(dataKadr->MListeFilm.rowCount(), expected);
        counted += expected;
    }
    // Every film but those beginning with a blank or with the oe ligature, a letter of its own, is under a letter or
    // a digit.
    EXPECT_EQ(counted,
              Films -
                  sql("select count(*) from FILM where TITRE starting with ' ' or TITRE starting with 'Œ'").toInt());
}

TEST_F(ListLoadingTest, TheMainWindowsCaptionCountsWhatItsCountStatementCountsAfterEachChange)
{
    const auto expected = [&] { return sql(dataKadr->TheNbFilm.sql()).toInt(); };
    mainForm->FormActivate();
    EXPECT_EQ(captionCount(mainForm.get()), Films);
    mainForm->FormActivate();
    EXPECT_EQ(captionCount(mainForm.get()), Films);

    // A film saved and one deleted by this program, one added through another of its connections (as the SQL
    // editor's), the list's letter count statement, a new connection.
    const std::vector<std::function<void()>> changes = {
        [&] { save(QStringLiteral("insert into FILM (NUMFILM, TITRE) values (30001, 'Lumière')")); },
        [&] { sql("insert into FILM (NUMFILM, TITRE) values (30003, 'Par une autre connexion')"); },
        [&] {
            save(QStringLiteral("delete from REALISATEUR where NUMFILM = 3"));
            save(QStringLiteral("delete from FILM where NUMFILM = 3"));
        },
        [&] {
            TListeFilmForm* list = openFilmList();
            ASSERT_TRUE(pumpUntil([&] { return loaded(); }));
            click(list, "ButtonL");
        },
        [&] {
            const fb::ConnectionParams params = dataKadr->Database.params();
            dataKadr->DetachDatabase();
            sql("delete from FILM where NUMFILM = 30001");
            sql("insert into FILM (NUMFILM, TITRE) values (30002, 'Le dernier')");
            dataKadr->Database.connect(params);
        },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        changes[i]();
        mainForm->FormActivate();
        EXPECT_EQ(captionCount(mainForm.get()), expected()) << mainForm->windowTitle().toStdString();
    }
    EXPECT_NE(expected(), Films);
}

// The person list over more artists than a load reads before it first lets events through: names accented in
// either case, with wildcards, blanks and digits, many equal, dates, marks and film counts missing now and then, and
// rows deleted and added again so that the table's order is not that of the numbers.
class PersonListLoadingTest : public ListLoadingTest {
protected:
    static constexpr int People = 20000;

    void SetUp() override
    {
        ProgramTest::SetUp();
        ASSERT_TRUE(QFile::copy(testsupport::templateDatabase(), defaultDatabase()));
        sql(QStringLiteral("execute block as declare i integer = 0; begin while (i < %1) do begin "
                           "insert into GENS (NUMGENS, ALIAS, DATE_N, DATE_M, DATA, NBJ) values (%1 - :i, "
                           "case mod(:i, 14) when 0 then 'Émile ' when 1 then 'emile ' when 2 then 'ÉMILE ' "
                           "when 3 then 'M*A*S*H ' when 4 then 'a_b% ' when 5 then 'Œil ' when 6 then ' blanc ' "
                           "when 7 then '2 Unlimited ' when 8 then 'L''Ours ' when 9 then 'zoé' when 10 then 'Zoe' "
                           "when 11 then 'Ça va ' when 12 then 'what? ' else 'Dupont' end || "
                           "case when mod(:i, 14) in (9, 10, 13) then '' else mod(:i, 300) end, "
                           "case when mod(:i, 5) = 0 then null else '1950-01-' || mod(:i, 28) end, "
                           "case when mod(:i, 7) = 0 then '2001' else null end, "
                           "case mod(:i, 3) when 0 then '!' when 1 then null else 'V' end, "
                           "case when mod(:i, 11) = 0 then null else mod(:i, 9) end); "
                           "i = i + 1; end end")
                .arg(People));
        sql("delete from GENS where mod(NUMGENS, 13) = 0");
        // Read once more, the deleted rows are collected and their room is given to the next ones.
        sql("select count(*) from GENS");
        sql(QStringLiteral("execute block as declare i integer = 0; begin while (i < 500) do begin "
                           "insert into GENS (NUMGENS, ALIAS, NBJ) values (%1 + :i, 'Ajouté ' || mod(:i, 7), 1); "
                           "i = i + 1; end end")
                .arg(People + 1));
        startWithListWindows();
    }

    TListeGensForm* openPersonList()
    {
        mainForm->BtnOpenGensClick();
        return qobject_cast<TListeGensForm*>(
            mainForm->findChildByClassAndTag("TListeGensForm", TMainForm::GensListTag));
    }
    bool personsLoaded() const { return dataKadr->MListeGens.isOpen() && !dataKadr->MListeGens.isLoading(); }
    // The list as the view gave it, on a connection of its own.
    void loadFromView(TMemoryTable& table)
    {
        fb::Attachment db({defaultDatabase(), QStringLiteral("SYSDBA"), QString(), QString()});
        db.connect();
        fb::Transaction tr(db);
        fb::Statement st(db, tr);
        st.setSql(QStringLiteral("select * from TEMPLISTEGENS"));
        table.load(st.open());
        tr.commit();
    }
};

TEST_F(PersonListLoadingTest, TheListComesBetweenEventsInTheOrderItsChoiceShowsAndSortsAsTheViewsRowsDid)
{
    TListeGensForm* list = openPersonList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(dataKadr->MListeGens.isLoading());
    EXPECT_FALSE(dataKadr->MListeGens.isOpen());
    EXPECT_TRUE(showsProgress(list->TheGroupBox, "Artistes")) << list->TheGroupBox->title().toStdString();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return personsLoaded(); }));

    const int people = sql("select count(*) from GENS").toInt();
    EXPECT_EQ(labelCount(list->TheGroupBox, "Artistes"), people) << list->TheGroupBox->title().toStdString();
    const QStringList viewRows = rows("select NUMGENS, ALIAS, DATE_N, DATE_M, DATA, NBJ from TEMPLISTEGENS");
    ASSERT_EQ(viewRows.size(), people);
    ASSERT_FALSE(viewRows == rows("select NUMGENS, ALIAS, DATE_N, DATE_M, DATA, NBJ from GENS order by NUMGENS"));

    // Each sort of the window against the same sort of the view's rows, ties included: first the one "Artistes",
    // shown chosen, applies once the rows are in.
    TMemoryTable old(QStringLiteral("old"));
    loadFromView(old);
    const auto by = [](const char* name, bool descending) {
        return TMemoryTable::SortField{QString::fromLatin1(name), descending, true};
    };
    const std::vector<std::vector<TMemoryTable::SortField>> sorts = {
        {by("alias", false)}, {by("NBJ", true), by("alias", true)}, {by("data", true), by("alias", true)}};
    EXPECT_EQ(list->GroupeFiltre->itemIndex(), 0);
    old.setSort(sorts[0]);
    EXPECT_TRUE(personRows(dataKadr->MListeGens) == personRows(old));
    old.clearSort();
    EXPECT_TRUE(personRows(old) == viewRows);
    for (int index : {1, 2, 0}) {
        SCOPED_TRACE(index);
        list->GroupeFiltre->item(index)->click();
        old.setSort(sorts[std::size_t(index)]);
        EXPECT_TRUE(personRows(dataKadr->MListeGens) == personRows(old));
        EXPECT_EQ(labelCount(list->TheGroupBox, "Artistes"), people);
    }
    EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
}

TEST_F(PersonListLoadingTest, EveryLetterCountsTheRowsItsCountStatementCounts)
{
    TListeGensForm* list = openPersonList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return personsLoaded(); }));
    for (const QString& button : letterButtons()) {
        SCOPED_TRACE(button.toStdString());
        list->letterButton(button)->click();
        const int expected = sql(dataKadr->TheNbGens.sql()).toInt();
        EXPECT_EQ(labelCount(list->TheGroupBox, "Artistes"), expected) << list->TheGroupBox->title().toStdString();
        EXPECT_EQ(dataKadr->MListeGens.rowCount(), expected);
    }
}

// The sorts by name and by film count are shown in their order as soon as the rows are in, with no keys to wait
// for (a sort on keys still being made would show the rows as they were); an edit makes them again.
TEST_F(PersonListLoadingTest, TheFirstSortsAfterTheLoadShowTheirOrderAtOnceAndFollowAnEdit)
{
    const auto by = [](const char* name, bool descending) {
        return TMemoryTable::SortField{QString::fromLatin1(name), descending, true};
    };
    TMemoryTable old(QStringLiteral("old"));
    loadFromView(old);
    old.setSort({by("NBJ", true), by("alias", true)});
    const QStringList byCount = personRows(old);
    old.setSort({by("alias", false)});
    const QStringList byName = personRows(old);

    // Every sort of a list this size then waits for keys made on a worker, unless it has them.
    struct WorkerKeys {
        WorkerKeys() { TMemoryTable::setInlineRankingRows(0); }
        ~WorkerKeys() { TMemoryTable::setInlineRankingRows(100000); }
    } workerKeys;
    TListeGensForm* list = openPersonList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return personsLoaded(); }));
    TMemoryTable& persons = dataKadr->MListeGens;
    list->GroupeFiltre->item(1)->click();
    EXPECT_FALSE(persons.sortPending());
    EXPECT_TRUE(personRows(persons) == byCount);
    list->GroupeFiltre->item(0)->click();
    EXPECT_FALSE(persons.sortPending());
    EXPECT_TRUE(personRows(persons) == byName);

    // The last by name gets the most films: the film count's keys are made again, and it comes first.
    const int last = persons.rowCount() - 1;
    const QString number = persons.value(last, QStringLiteral("NUMGENS")).toString();
    persons.setValue(last, QStringLiteral("NBJ"), 1000);
    list->GroupeFiltre->item(1)->click();
    ASSERT_TRUE(pumpUntil([&] { return !persons.sortPending(); }));
    EXPECT_EQ(persons.value(0, QStringLiteral("NUMGENS")).toString(), number);
    QStringList expected = byCount;
    const auto moved = std::find_if(expected.begin(), expected.end(),
                                    [&](const QString& row) { return row.startsWith(number + u'|'); });
    ASSERT_NE(moved, expected.end());
    expected.erase(moved);
    QStringList cells = byName.last().split(u'|');
    cells.last() = QStringLiteral("1000");
    expected.prepend(cells.join(u'|'));
    EXPECT_TRUE(personRows(persons) == expected);
}

TEST_F(PersonListLoadingTest, APersonCreatedWhileTheListComesIsListed)
{
    TListeGensForm* list = openPersonList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(dataKadr->MListeGens.isLoading());
    save(QStringLiteral("insert into GENS (NUMGENS, ALIAS) values (90001, 'Nouveau venu')"));
    save(QStringLiteral("delete from GENS where NUMGENS = 2"));
    ASSERT_TRUE(pumpUntil([&] { return personsLoaded(); }));
    // By name, as "Artistes" shows.
    TMemoryTable view(QStringLiteral("view"));
    loadFromView(view);
    view.setSort({{QStringLiteral("alias"), false, true}});
    const QStringList listed = personRows(dataKadr->MListeGens);
    EXPECT_TRUE(listed == personRows(view));
    EXPECT_TRUE(listed.contains(QStringLiteral("90001|Nouveau venu|null|null|null|0")));
    EXPECT_EQ(labelCount(list->TheGroupBox, "Artistes"), sql("select count(*) from GENS").toInt());
}

// Titles and names that the server and a Unicode sort order apart: led by a tab or a blank, empty or blank, with a
// trailing tab, œ and Œ (byte 0x9C and 0x8C), Æ and æ (letters of their own), accented capitals and small letters,
// wildcards (CVRASCII makes "*" and "?" the "%" and "_" they then equal), letters past "z" and texts differing only
// after their eighth byte; each title for several years, many names repeated.
const char* const HostileTexts[] = {
    "\tTab",
    "\t",
    "",
    " ",
    "  ",
    "a",
    "a\t",
    "a ",
    "A",
    "À Ça\t",
    "à ça",
    "À ÇA",
    "a ca",
    "a\tca",
    "œuvre",
    "Œuvre",
    "oeuvre",
    "ouvre",
    "ozz",
    "Æon",
    "æon",
    "aeon",
    "Aeon",
    "Éte",
    "été",
    "ete",
    "ÉTÉ",
    "M*A*S*H",
    "m%a%s%h",
    "what?",
    "what_",
    "Zorro",
    "zorro",
    "ß",
    "ss",
    "µ",
    "u",
    "ÿ",
    "Ÿ",
    "y",
    "¡hola",
    "ihola",
    "þ",
    "~tilde",
    "{brace",
    "ø",
    "÷",
    "×",
    "Ø",
    "ñ",
    "Ñ",
    "Ð",
    "ð",
    "1 Film",
    "10",
    "9",
    "a  b",
    "a b",
    "a\tb",
    "Le film de la nuit",
    "le film de la Nuit\t",
    "le film de la nuit ",
    "Le film de l'été",
    "Le film de l'ete!",
    "LE FILM DE L'ÉTÉ",
    "Le film de la nuiT",
    "Œil pour œil",
    "Oeil pour oeil",
    "Æsop Æsop",
};

// One-character marks, for the columns that hold one.
const char* const HostileMarks[] = {"\t", " ", "",  "a", "A", "œ", "Œ", "æ", "Æ",
                                    "é",  "É", "*", "%", "?", "_", "z", "~", "ÿ"};

QString quoted(const QString& text)
{
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

class ListOrderTest : public ListLoadingTest {
protected:
    static constexpr int Texts = int(std::size(HostileTexts));

    void SetUp() override
    {
        ProgramTest::SetUp();
        ASSERT_TRUE(QFile::copy(testsupport::templateDatabase(), defaultDatabase()));
        // Every text a person (twice, for equal names) and, in three years, a film; the films' directors,
        // composers, genres, countries and marks hostile texts too, or missing.
        QStringList inserts;
        for (int i = 0; i < Texts; ++i) {
            const QString text = quoted(QString::fromUtf8(HostileTexts[i]));
            // The genres are unique as the server compares them ("" equals " "): their number follows.
            inserts << QStringLiteral("insert into CATEGORIE (NUMCTGIE, LIBELLE) values (%1, %2); ")
                           .arg(i + 1)
                           .arg(quoted(QString::fromUtf8(HostileTexts[i]) + QString::number(i)));
            for (int copy = 0; copy < 2; ++copy)
                inserts << QStringLiteral("insert into GENS (NUMGENS, ALIAS, DATA, NBJ) values (%1, %2, %3, %4); ")
                               .arg(1000 + 2 * i + copy)
                               .arg(text)
                               .arg(i % 4 == 0 ? QStringLiteral("null")
                                               : quoted(QString::fromUtf8(HostileMarks[i % std::size(HostileMarks)])))
                               .arg(i % 5 == 0 ? QStringLiteral("null") : QString::number(i % 3));
        }
        int film = 0;
        for (int i = 0; i < Texts; ++i) {
            for (const char* year : {"null", "1990", "1980"}) {
                ++film;
                const int other = (film * 11) % Texts;
                inserts << QStringLiteral("insert into FILM (NUMFILM, TITRE, ANN_E, PAYS, NUMCTGIE, CIN_TV) "
                                          "values (%1, %2, %3, %4, %5, %6); ")
                               .arg(film)
                               .arg(quoted(QString::fromUtf8(HostileTexts[i])))
                               .arg(QLatin1String(year))
                               .arg(film % 6 == 0 ? QStringLiteral("null")
                                                  : quoted(QString::fromUtf8(HostileTexts[other])))
                               .arg(film % 7 == 0 ? QStringLiteral("null") : QString::number(other + 1))
                               .arg(film % 4 == 0
                                        ? QStringLiteral("null")
                                        : quoted(QString::fromUtf8(HostileMarks[film % std::size(HostileMarks)])));
                if (film % 5 != 0)
                    inserts << QStringLiteral(
                                   "insert into REALISATEUR (NUMGENS, NUMFILM, NUMORDRE) values (%1, %2, 1); ")
                                   .arg(1000 + 2 * ((film * 3) % Texts))
                                   .arg(film);
                if (film % 3 != 0)
                    inserts << QStringLiteral("insert into MUSICIEN (NUMGENS, NUMFILM, NUMORDRE) values (%1, %2, 1); ")
                                   .arg(1001 + 2 * ((film * 13) % Texts))
                                   .arg(film);
            }
        }
        // A block holds at most so many statements.
        for (qsizetype from = 0; from < inserts.size(); from += 100)
            sql(QStringLiteral("execute block as begin ") + inserts.mid(from, 100).join(QString()) +
                QStringLiteral(" end"));
        startWithListWindows();
    }

    // The numbers of a select's first column, in its order.
    std::vector<int> numbers(const QString& text)
    {
        std::vector<int> out;
        for (const QString& row : rows(text.toUtf8().constData()))
            out.push_back(row.section(u'|', 0, 0).toInt());
        return out;
    }
    std::vector<int> listed(const TMemoryTable& table, const char* field)
    {
        std::vector<int> out;
        for (int row = 0; row < table.rowCount(); ++row)
            out.push_back(table.value(row, QString::fromLatin1(field)).toInt());
        return out;
    }
    // Each row's place among the others as the server compares a field, by the row's number: its text under
    // LOWER(CVRASCII()) (`folded`) or its value as it is; NULL before all.
    std::map<int, int> serverRanks(const char* from, const char* number, const char* field, bool folded)
    {
        const QString key = folded ? QStringLiteral("LOWER(CVRASCII(%1.%2))") : QStringLiteral("%1.%2");
        const QString text =
            QStringLiteral("select G.%1, case when G.%2 is null then -1 else (select count(*) from %3 H "
                           "where H.%2 is not null and %4 < %5) end from %3 G")
                .arg(QLatin1String(number), QLatin1String(field), QLatin1String(from),
                     key.arg(QStringLiteral("H"), QLatin1String(field)),
                     key.arg(QStringLiteral("G"), QLatin1String(field)));
        std::map<int, int> ranks;
        for (const QString& row : rows(text.toUtf8().constData()))
            ranks[row.section(u'|', 0, 0).toInt()] = row.section(u'|', 1, 1).toInt();
        return ranks;
    }
    struct Key {
        std::map<int, int> ranks;
        bool descending;
    };
    // The rows of `opened` ordered by the server's ranks of these fields, then as they were opened.
    static std::vector<int> orderedBy(const std::vector<int>& opened, const std::vector<Key>& keys)
    {
        std::vector<int> out = opened;
        std::map<int, std::size_t> position;
        for (std::size_t i = 0; i < opened.size(); ++i)
            position[opened[i]] = i;
        std::sort(out.begin(), out.end(), [&](int a, int b) {
            for (const Key& key : keys) {
                const int x = key.ranks.at(a);
                const int y = key.ranks.at(b);
                if (x != y)
                    return key.descending ? x > y : x < y;
            }
            return position[a] < position[b];
        });
        return out;
    }
};

TEST_F(ListOrderTest, EverySortOfTheFilmListOrdersAsTheServerAndTitreGivesBackTheOpenedOrder)
{
    TListeFilmForm* list = openFilmList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return loaded(); }));
    TMemoryTable& films = dataKadr->MListeFilm;
    const std::vector<int> opened =
        numbers(QStringLiteral("select NUMFILM from TEMPLISTEFILM order by LOWER(CVRASCII(TITRE)), ANNEE, NUMFILM"));
    ASSERT_EQ(opened.size(), std::size_t(3 * Texts));
    ASSERT_EQ(listed(films, "NUMFILM"), opened);

    const auto ranks = [&](const char* field, bool folded) {
        return Key{serverRanks("TEMPLISTEFILM", "NUMFILM", field, folded), false};
    };
    const Key title = ranks("TITRE", true);
    const struct {
        int index;
        std::vector<Key> keys;
    } sorts[] = {
        {1, {ranks("REALISATEUR", true)}},
        {2, {ranks("ANNEE", false), title}},
        {3, {ranks("LIBELLE", true)}},
        {4, {ranks("COMPOSITEUR", true)}},
        {5, {ranks("DATA", true)}},
        {6, {ranks("PAYS", true)}},
        {0, {title}},
    };
    // "Titre" first clicked, then each other sort, then "Titre" again.
    list->GroupeFiltre->item(0)->click();
    EXPECT_EQ(listed(films, "NUMFILM"), opened);
    for (const auto& sort : sorts) {
        SCOPED_TRACE(sort.index);
        list->GroupeFiltre->item(sort.index)->click();
        EXPECT_EQ(listed(films, "NUMFILM"), orderedBy(opened, sort.keys));
    }
    EXPECT_EQ(listed(films, "NUMFILM"), opened);

    // A title inserted as a save inserts it goes where the server's order puts it.
    for (const char* added : {"a\t", "À ÇA ", "œuvre", "Æon", "le film de la nuit\t", ""}) {
        SCOPED_TRACE(added);
        const QString text = QString::fromUtf8(added);
        const int row = InsertAtPrefixPosition(films, QStringLiteral("TITRE"), text,
                                               {{QStringLiteral("NUMFILM"), 99999}, {QStringLiteral("TITRE"), text}});
        const int before =
            sql("select count(*) from FILM where LOWER(CVRASCII(TITRE)) <= LOWER(CVRASCII(?))", {text}).toInt();
        EXPECT_EQ(row, before);
        films.deleteRow(row);
    }
    EXPECT_EQ(listed(films, "NUMFILM"), opened);
    EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
}

TEST_F(ListOrderTest, EverySortOfThePersonListOrdersAsTheServerAndArtistesGivesBackTheOpenedOrder)
{
    mainForm->BtnOpenGensClick();
    auto* list =
        qobject_cast<TListeGensForm*>(mainForm->findChildByClassAndTag("TListeGensForm", TMainForm::GensListTag));
    ASSERT_NE(list, nullptr);
    TMemoryTable& persons = dataKadr->MListeGens;
    ASSERT_TRUE(pumpUntil([&] { return persons.isOpen() && !persons.isLoading(); }));
    // By name as the server orders them, equal names in the table's order.
    const std::vector<int> table = numbers(QStringLiteral("select NUMGENS from GENS"));
    const Key alias{serverRanks("GENS", "NUMGENS", "ALIAS", true), false};
    const std::vector<int> opened = orderedBy(table, {alias});
    ASSERT_EQ(opened.size(), std::size_t(2 * Texts));
    ASSERT_EQ(listed(persons, "NUMGENS"), opened);

    const Key down{alias.ranks, true};
    const struct {
        int index;
        std::vector<Key> keys;
    } sorts[] = {
        {1, {{serverRanks("GENS", "NUMGENS", "NBJ", false), true}, down}},
        {2, {{serverRanks("GENS", "NUMGENS", "DATA", true), true}, down}},
        {0, {alias}},
    };
    for (const auto& sort : sorts) {
        SCOPED_TRACE(sort.index);
        list->GroupeFiltre->item(sort.index)->click();
        EXPECT_EQ(listed(persons, "NUMGENS"), orderedBy(opened, sort.keys));
    }
    EXPECT_EQ(listed(persons, "NUMGENS"), opened);
    EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
}

} // namespace
