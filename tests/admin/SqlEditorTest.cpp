// The SQL editor: runs in a transaction of its own, fetches into its grid, and its tree, completion and
// parameter hints drawn from the database's objects.
#include "app/admin/SqlEditor.h"
#include "app/admin/Output.h"
#include "app/admin/ResultGrid.h"
#include "app/admin/SqlMetadata.h"
#include "app/core/DataKadr.h"
#include "app/core/MainForm.h"
#include "app/core/SharedValues.h"
#include "app/records/StringGrid.h"
#include "tests/records/RecordWindowsFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <Qsci/qsciabstractapis.h>
#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <gtest/gtest.h>

#include <map>

namespace {

using testsupport::settle;

// The loop condition 1 = 1 never becomes false, so this block only ends when something stops it:
// the Stop button, Escape, closing the window, the program's disconnect, or the guard bounds
// below.
const QString Endless = QStringLiteral("execute block as declare i integer = 0; begin while (1 = 1) do i = i + 1; end");
// The log is expected to begin with this line once a running statement has been stopped, whichever
// way the stop was asked.
const QString StoppedLine = QString::fromUtf8("Instruction arrêtée avant la fin");

// Each test gets the record windows' database and main form from RecordWindowsFixture. The helpers
// below drive the one editor window and read back through sql(), which runs on a connection of its
// own. That connection sees only committed data and can read the engine's monitoring tables.
class SqlEditorTest : public testsupport::RecordWindowsFixture {
protected:
    // Film 1 gets an OBSERVATION and film 2 none, and neither gets a TITREORI. The grid test reads
    // these back as "[blob]" and "null".
    void seed() override
    {
        sql("insert into FILM (NUMFILM, TITRE, ANN_E, OBSERVATION) values (1, 'Quai des brumes', 1938, 'Le Havre')");
        sql("insert into FILM (NUMFILM, TITRE, ANN_E) values (2, 'Le Jour se lève', 1939)");
        // P_DOUBLE gives one row with two outputs: Y = X * 2, so 21 gives 42, and Z echoes
        // LIBELLE.
        sql("create procedure P_DOUBLE (X integer, LIBELLE varchar(20)) returns (Y integer, Z varchar(20))"
            " as begin Y = X * 2; Z = LIBELLE; end");
        // P_NOTHING has neither inputs nor outputs, so running it leaves nothing for the result
        // page.
        sql("create procedure P_NOTHING as begin end");
        // Granted to public, so whichever user the editor's connection attaches as may execute
        // both procedures.
        sql("grant execute on procedure P_DOUBLE to public");
        sql("grant execute on procedure P_NOTHING to public");
    }
    // Registers the output commands on the main form, which the spreadsheet test reads through
    // TOutputCommands.
    void started() override { registerOutputCommands(*mainForm); }

    TUIBSQLEditForm* open()
    {
        // Returns the existing editor window when there is one, as OneWindowFoundAgainByItsTag
        // checks, so repeated calls in a test share one window and its transaction.
        TUIBSQLEditForm* editor = TUIBSQLEditForm::EditeurSQL1Click(*mainForm);
        activate(editor);
        return editor;
    }
    static QStringList logLines(TUIBSQLEditForm* editor)
    {
        // Empty lines are dropped, so counts are of entries: two for an executed update (Prepare
        // and Execute), three for an executed select with its PLAN first.
        return editor->Log->toPlainText().split(u'\n', Qt::SkipEmptyParts);
    }
    static bool resultShown(TUIBSQLEditForm* editor)
    {
        // The result tab is hidden, not removed, so its visibility tells whether the last run left
        // rows on show.
        return editor->PageControl->isTabVisible(editor->PageControl->indexOf(editor->ResultPage));
    }
    // The key, and the statement it started run to its end.
    static void press(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Only a release event is sent; the F9 and Shift+F9 runs the tests check start from it.
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(target, &release);
        // Every ancestor is tried, so a key sent to the inner Editor widget still finds its editor
        // window. If there is none, nothing is awaited. A failed ASSERT here only returns from
        // this helper; the test goes on with the failure recorded.
        for (QWidget* w = target; w; w = w->parentWidget()) {
            if (auto* editor = qobject_cast<TUIBSQLEditForm*>(w)) {
                ASSERT_TRUE(editor->waitForRun(RunGuardMs));
            }
        }
    }
    static void run(TUIBSQLEditForm* editor)
    {
        // RunBtClick only starts the statement. waitForRun blocks until the run ends or RunGuardMs
        // passes, returning false on timeout.
        editor->RunBtClick();
        ASSERT_TRUE(editor->waitForRun(RunGuardMs));
    }
    static void fetch(TUIBSQLEditForm* editor)
    {
        // Same wait as run(), for Fetch All, which also fills the result grid.
        editor->BtFetchClick();
        ASSERT_TRUE(editor->waitForRun(RunGuardMs));
    }
    // Bounds that only a statement that never ends reaches.
    static constexpr int RunGuardMs = 120000;
    // A stop, once asked, must end the run within 10 s, well short of the run bound.
    static constexpr int StopGuardMs = 10000;
    // A statement of another connection is running in the engine (the monitoring tables, read as SYSDBA).
    bool runningInEngine()
    {
        // MON$STATE = 1 marks an active statement. Excluding current_connection leaves out this
        // query itself, so a count above zero means another attachment, here the editor's, is
        // executing.
        return sql("select count(*) from MON$STATEMENTS where MON$STATE = 1"
                   " and MON$ATTACHMENT_ID <> current_connection")
                   .toInt() > 0;
    }
    // The user connections to the database but the one asking (the monitoring tables, read as SYSDBA).
    int connections()
    {
        // MON$SYSTEM_FLAG = 0 drops the engine's own system attachments. With the asking
        // connection excluded, 1 means the program's connection alone and 0 means none.
        return sql("select count(*) from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> current_connection"
                   " and MON$SYSTEM_FLAG = 0")
            .toInt();
    }
    // Until the editor's statement runs in the engine, events processed meanwhile.
    bool waitUntilRunningInEngine(TUIBSQLEditForm* editor)
    {
        // A monotonic timer, so the bound holds whatever the wall clock does.
        QElapsedTimer guard;
        guard.start();
        // The loop also ends when the editor's run ends on its own, for instance on an error. That
        // returns false at once instead of waiting the full two minutes.
        while (editor->isRunning() && guard.elapsed() < RunGuardMs) {
            if (runningInEngine())
                return true;
            // Processing events lets the editor's window and its end-of-run signals go on while
            // polling. The 10 ms sleep keeps the poll from spinning.
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        return false;
    }
    // Read on the fixture's connection, so this gives the committed title, not the editor's
    // uncommitted one.
    QString title(int film) { return sql("select TITRE from FILM where NUMFILM = ?", {film}).toString(); }
};

TEST_F(SqlEditorTest, OneWindowFoundAgainByItsTag)
{
    TUIBSQLEditForm* first = open();
    // The window title is checked exactly, tag in parentheses included.
    EXPECT_EQ(first->subWindow()->windowTitle(), QStringLiteral("Editeur SQL (UIBSQLEditForm)"));
    EXPECT_EQ(TUIBSQLEditForm::EditeurSQL1Click(*mainForm), first);
    // With the editor active, the main form turns off its Police1 and Imprimer2 actions and leaves
    // ransfertExcel1 on.
    EXPECT_FALSE(mainForm->Police1->isEnabled());
    EXPECT_TRUE(mainForm->ransfertExcel1->isEnabled());
    EXPECT_FALSE(mainForm->Imprimer2->isEnabled());
}

TEST_F(SqlEditorTest, UpdateIsSeenElsewhereOnlyAfterCommit)
{
    TUIBSQLEditForm* editor = open();
    editor->setText(QStringLiteral("update FILM set TITRE = 'Le Quai des brumes' where NUMFILM = 1"));
    // F9 executes the statement; each of the two log entries carries its time in ms.
    press(editor->Editor, Qt::Key_F9);
    const QStringList log = logLines(editor);
    ASSERT_EQ(log.size(), 2) << log.join('\n').toStdString();
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("Prepare: ")) && log[0].endsWith(QStringLiteral(" ms.")));
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("Execute: ")) && log[1].endsWith(QStringLiteral(" ms.")));
    EXPECT_TRUE(editor->BtCommit->isEnabled());
    EXPECT_TRUE(editor->BtRollBack->isEnabled());
    // Not yet committed by the editor, so the fixture's connection still sees the seeded title.
    EXPECT_EQ(title(1), QStringLiteral("Quai des brumes"));

    // The program's own commits leave the editor's work pending.
    dataKadr->TheTmpTransaction.ensureStarted();
    // Committing the program's temporary transaction must not commit the editor's own transaction.
    dataKadr->TheTmpTransaction.commit();
    EXPECT_EQ(title(1), QStringLiteral("Quai des brumes"));

    // After the commit, nothing is pending, so both Commit and Rollback turn off.
    editor->BtCommit->click();
    EXPECT_EQ(title(1), QStringLiteral("Le Quai des brumes"));
    EXPECT_FALSE(editor->BtCommit->isEnabled());
    EXPECT_FALSE(editor->BtRollBack->isEnabled());

    // Rolled back, the next update leaves nothing.
    editor->setText(QStringLiteral("update FILM set TITRE = 'Perdu' where NUMFILM = 2"));
    run(editor);
    // The rollback drops the update, and film 2 keeps its seeded title.
    editor->BtRollBack->click();
    EXPECT_EQ(title(2), QString::fromUtf8("Le Jour se lève"));
}

TEST_F(SqlEditorTest, SelectShowsItsPlanThenItsRowsWithBlobsAndNulls)
{
    TUIBSQLEditForm* editor = open();
    editor->setText(
        QStringLiteral("select NUMFILM as NUMERO, TITRE, OBSERVATION, TITREORI from FILM order by NUMFILM"));
    // Execute alone prepares and runs without fetching: three log entries, the PLAN first, and the
    // result page stays hidden.
    run(editor);
    QStringList log = logLines(editor);
    ASSERT_EQ(log.size(), 3);
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("PLAN"))) << log[0].toStdString();
    EXPECT_FALSE(resultShown(editor));

    // Shift+F9 fetches, adding a fourth "Fetch: " entry, and shows and selects the result page.
    press(editor->Editor, Qt::Key_F9, Qt::ShiftModifier);
    log = logLines(editor);
    ASSERT_EQ(log.size(), 4);
    EXPECT_TRUE(log[3].startsWith(QStringLiteral("Fetch: ")));
    ASSERT_TRUE(resultShown(editor));
    EXPECT_EQ(editor->PageControl->currentWidget(), editor->ResultPage);
    EXPECT_TRUE(editor->Copier1->isVisible());
    TResultGrid* grid = editor->ResultGrid;
    // The grid has a header row and a leading numbering column. For two films and four selected
    // columns that is 2 + 1 = 3 rows and 4 + 1 = 5 columns. cells takes the column first: cells(1,
    // 0) is the first column's header.
    ASSERT_EQ(grid->rowCount(), 3);
    ASSERT_EQ(grid->columnCount(), 5);
    EXPECT_EQ(grid->cells(1, 0), QStringLiteral("NUMERO"));
    EXPECT_EQ(grid->cells(4, 0), QStringLiteral("TITREORI"));
    // Column 0 numbers the rows from 1. These values are row numbers, not the NUMERO column.
    EXPECT_EQ(grid->cells(0, 1), QStringLiteral("1"));
    EXPECT_EQ(grid->cells(0, 2), QStringLiteral("2"));
    EXPECT_EQ(grid->cells(2, 2), QString::fromUtf8("Le Jour se lève"));
    EXPECT_EQ(grid->cells(3, 1), QStringLiteral("[blob]"));
    EXPECT_EQ(grid->cells(4, 1), QStringLiteral("null"));

    // "Copier" takes the current cell; other pages hide it and the export.
    grid->setCurrentCell(2, 2);
    editor->Copier1Click();
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("Le Jour se lève"));
    // Leaving the result page hides both Copier and the export action.
    editor->PageControl->setCurrentWidget(editor->SQLTab);
    EXPECT_FALSE(editor->Copier1->isVisible());
    EXPECT_FALSE(editor->ExporterversExcel1->isVisible());

    // A select with no row clears the earlier rows.
    editor->setText(QStringLiteral("select TITRE from FILM where NUMFILM = 99"));
    // A fetch with no row leaves only the header row, and only the numbering column plus TITRE: 1
    // row, 2 columns.
    fetch(editor);
    log = logLines(editor);
    EXPECT_EQ(log.size(), 4);
    EXPECT_EQ(editor->ResultGrid->rowCount(), 1);
    EXPECT_EQ(editor->ResultGrid->columnCount(), 2);
}

TEST_F(SqlEditorTest, ProceduresAndStatementsWithoutRows)
{
    TUIBSQLEditForm* editor = open();
    editor->setText(QStringLiteral("execute procedure P_DOUBLE 21, 'x'"));
    // Fetch All on a procedure shows its outputs as one row. rowCount 2 is the header plus that
    // row, and column 2 is Z.
    fetch(editor);
    ASSERT_TRUE(resultShown(editor));
    ASSERT_EQ(editor->ResultGrid->rowCount(), 2);
    EXPECT_EQ(editor->ResultGrid->cells(1, 0), QStringLiteral("Y"));
    EXPECT_EQ(editor->ResultGrid->cells(1, 1), QStringLiteral("42"));
    EXPECT_EQ(editor->ResultGrid->cells(2, 1), QStringLiteral("x"));

    // A later run hides the page; a procedure without outputs shows nothing.
    editor->setText(QStringLiteral("execute procedure P_NOTHING"));
    // Execute alone hides the page left by the previous fetch. A fetch then shows nothing, since
    // P_NOTHING has no outputs.
    run(editor);
    EXPECT_FALSE(resultShown(editor));
    fetch(editor);
    EXPECT_FALSE(resultShown(editor));

    // An update through "Fetch All" runs but leaves the buttons as they were.
    editor->BtCommitClick();
    editor->setText(QStringLiteral("update FILM set ANN_E = 1940 where NUMFILM = 2"));
    fetch(editor);
    EXPECT_FALSE(editor->BtCommit->isEnabled());
    EXPECT_TRUE(editor->pendingWork());
    editor->BtCommitClick();
    EXPECT_EQ(sql("select ANN_E from FILM where NUMFILM = 2").toInt(), 1940);
}

TEST_F(SqlEditorTest, FailedStatementShowsTheErrorAndUndoesOnlyTheEditorsWork)
{
    TUIBSQLEditForm* editor = open();
    editor->setText(QStringLiteral("update FILM set ANN_E = 1950 where NUMFILM = 1"));
    // The update is left pending, then a select naming an unknown column fails.
    run(editor);
    editor->setText(QStringLiteral("select NOPE from FILM"));
    run(editor);
    // The engine's error, naming the bad column, goes to the log.
    EXPECT_TRUE(editor->Log->toPlainText().contains(QStringLiteral("NOPE")))
        << editor->Log->toPlainText().toStdString();
    EXPECT_FALSE(editor->BtCommit->isEnabled());
    EXPECT_FALSE(editor->pendingWork());
    // The failure rolled back the editor's transaction, the earlier update with it. Film 1 keeps
    // 1938, and nothing is pending.
    EXPECT_EQ(sql("select ANN_E from FILM where NUMFILM = 1").toInt(), 1938);
}

TEST_F(SqlEditorTest, FetchAllAndExecuteHoldTheirRowsWithinBounds)
{
    // More rows than a fetch holds, and rows wide enough that fewer of them fill its bytes.
    sql("create table T_ROWS (N integer, WIDE varchar(30000))");
    sql("grant all on T_ROWS to public");
    // Inserts N = 0 to 10004, with WIDE left null.
    sql("execute block as declare i integer = 0; begin while (i < 10005) do begin insert into T_ROWS (N) values (:i);"
        " i = i + 1; end end");
    // Fills WIDE for N = 0 to 1499 only. Those are the rows the second case selects.
    sql("update T_ROWS set WIDE = rpad('', 30000, 'x') where N < 1500");
    struct Case {
        const char* sql;
        int selected;
        const char* notice;
    };
    // Each case gives the row count selected and a piece of the notice the log must hold when
    // fewer rows are shown.
    const Case cases[] = {
        {"select N from T_ROWS", 10005, "Seules les 10000 premières lignes sont affichées."},
        {"select N, WIDE from T_ROWS where WIDE is not null", 1500, "Mo en mémoire."},
    };
    TUIBSQLEditForm* editor = open();
    // Both Fetch All (BtFetch) and Execute (BtOK) are checked. They are cast to their common base
    // so the braced list has one type.
    for (QAbstractButton* command :
         {static_cast<QAbstractButton*>(editor->BtFetch), static_cast<QAbstractButton*>(editor->BtOK)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(command->objectName().toStdString() + ": " + c.sql);
            editor->setText(QString::fromUtf8(c.sql));
            command->click();
            ASSERT_TRUE(editor->waitForRun(RunGuardMs));
            // One less for the header row.
            const int shown = editor->ResultGrid->rowCount() - 1;
            EXPECT_GT(shown, 0);
            EXPECT_LT(shown, c.selected);
            EXPECT_LE(shown, TUIBSQLEditForm::FetchLimit);
            // The last numbering cell equals the count shown, so rows are numbered 1 to shown
            // without gaps.
            EXPECT_EQ(editor->ResultGrid->cells(0, shown), QString::number(shown));
            EXPECT_TRUE(editor->Log->toPlainText().contains(QString::fromUtf8(c.notice)))
                << editor->Log->toPlainText().toStdString();
        }
    }
}

TEST_F(SqlEditorTest, ClosingWithPendingWorkAsks)
{
    // After a select alone, the window closes without a question.
    TUIBSQLEditForm* reader = open();
    reader->setText(QStringLiteral("select TITRE from FILM"));
    // A select alone opens the transaction: pendingWork is true, but pendingChanges is false, and
    // closing asks nothing.
    fetch(reader);
    EXPECT_TRUE(reader->pendingWork());
    EXPECT_FALSE(reader->pendingChanges());
    reader->subWindow()->close();
    settle();
    EXPECT_TRUE(prompter.texts().isEmpty());
    EXPECT_FALSE(mainForm->findChildByTag(TUIBSQLEditForm::EditorTag));

    TUIBSQLEditForm* editor = open();
    editor->setText(QStringLiteral("update FILM set ANN_E = 1960 where NUMFILM = 1"));
    run(editor);

    // Cancel keeps the window and its work. The answer is set before the close that raises the
    // question.
    prompter.answerCancel();
    editor->subWindow()->close();
    settle();
    EXPECT_EQ(prompter.texts().size(), 1);
    ASSERT_TRUE(mainForm->findChildByTag(TUIBSQLEditForm::EditorTag));
    EXPECT_TRUE(editor->pendingWork());

    // Yes commits the pending update before the window closes, so film 1 reads 1960 afterwards.
    prompter.answerYes();
    editor->subWindow()->close();
    settle();
    EXPECT_FALSE(mainForm->findChildByTag(TUIBSQLEditForm::EditorTag));
    EXPECT_EQ(sql("select ANN_E from FILM where NUMFILM = 1").toInt(), 1960);
}

TEST_F(SqlEditorTest, ResultGridGoesToTheSpreadsheet)
{
    TUIBSQLEditForm* editor = open();
    editor->setText(QStringLiteral("select TITRE from FILM order by NUMFILM"));
    fetch(editor);
    // The sheet mirrors the grid by column: three rows are the header plus two films, and the
    // header row's first cell, over the numbering column, is empty.
    const std::optional<xls::Sheet> sheet = TOutputCommands::sheetOf(editor);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->byColumn);
    ASSERT_EQ(sheet->rows.size(), 3u);
    EXPECT_EQ(sheet->rows[0], (QStringList{QString(), QStringLiteral("TITRE")}));
    EXPECT_EQ(sheet->rows[2], (QStringList{QStringLiteral("2"), QString::fromUtf8("Le Jour se lève")}));
}

TEST_F(SqlEditorTest, TreeShowsTheObjectsAndTheirDdl)
{
    TUIBSQLEditForm* editor = open();
    QTreeWidget* tree = editor->TreeView;
    QStringList groups;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        groups << tree->topLevelItem(i)->text(0);
    // Only the presence of each group is checked, not their order.
    for (const char* g : {"Tables", "Views", "Procedures", "Generators", "Triggers"})
        EXPECT_TRUE(groups.contains(QString::fromLatin1(g))) << g << " in " << groups.join(',').toStdString();
    // MatchRecursive searches every level, and FILM must appear exactly once in the tree.
    const QList<QTreeWidgetItem*> film = tree->findItems(QStringLiteral("FILM"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(film.size(), 1);
    // Selecting a node fills DDLEditor with that object's DDL.
    tree->setCurrentItem(film.first());
    const QString ddl = editor->DDLEditor->toPlainText();
    EXPECT_TRUE(ddl.startsWith(QStringLiteral("CREATE TABLE FILM (")));
    EXPECT_TRUE(ddl.contains(QStringLiteral("PRIMARY KEY (NUMFILM)"))) << ddl.toStdString();
    // Its fields, key, foreign key, indexes and triggers, each list under its group.
    std::map<QString, QStringList> children;
    // The order of FILM's groups is checked apart from their contents.
    QStringList order;
    for (int i = 0; i < film.first()->childCount(); ++i) {
        const QTreeWidgetItem* group = film.first()->child(i);
        order << group->text(0);
        for (int j = 0; j < group->childCount(); ++j)
            children[group->text(0)] << group->child(j)->text(0);
    }
    EXPECT_EQ(order, (QStringList{"Fields", "Primary keys", "Foreign keys", "Indexes", "Triggers"}));
    EXPECT_EQ(children["Fields"].value(0), QStringLiteral("NUMFILM (PK)"));
    EXPECT_TRUE(children["Fields"].contains(QStringLiteral("NUMCTGIE (FK)")));
    EXPECT_EQ(children["Primary keys"], QStringList{"PK_FILM"});
    EXPECT_EQ(children["Foreign keys"], QStringList{"FK_FILM_CTE"});
    // The indexes and triggers are expected sorted by name.
    EXPECT_EQ(children["Indexes"], (QStringList{"IDX_FILM_ANN_E", "IDX_FILM_TITRE"}));
    EXPECT_EQ(children["Triggers"], (QStringList{"TR_FILM_BD", "TR_FILM_BI"}));
    // Each shows its own DDL.
    const struct {
        const char* node;
        const char* ddl;
    } members[] = {
        {"PK_FILM", "ALTER TABLE FILM ADD CONSTRAINT PK_FILM PRIMARY KEY (NUMFILM);"},
        {"FK_FILM_CTE",
         "ALTER TABLE FILM ADD CONSTRAINT FK_FILM_CTE FOREIGN KEY (NUMCTGIE) REFERENCES CATEGORIE (NUMCTGIE);"},
        {"IDX_FILM_TITRE", "CREATE INDEX IDX_FILM_TITRE ON FILM (TITRE);"},
        {"TR_FILM_BI", "CREATE TRIGGER TR_FILM_BI FOR FILM"},
    };
    // Member nodes are found anywhere in the tree, and each must show its own statement, not the
    // table's.
    for (const auto& m : members) {
        const QList<QTreeWidgetItem*> found =
            tree->findItems(QString::fromLatin1(m.node), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(found.isEmpty()) << m.node;
        tree->setCurrentItem(found.first());
        EXPECT_TRUE(editor->DDLEditor->toPlainText().startsWith(QString::fromLatin1(m.ddl)))
            << m.node << ": " << editor->DDLEditor->toPlainText().toStdString();
    }

    const QList<QTreeWidgetItem*> proc =
        tree->findItems(QStringLiteral("P_DOUBLE"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(proc.size(), 1);
    tree->setCurrentItem(proc.first());
    EXPECT_TRUE(editor->DDLEditor->toPlainText().contains(QStringLiteral("RETURNS (")));
    // The parent group node of a procedure has no DDL of its own, so the editor is left empty.
    tree->setCurrentItem(proc.first()->parent());
    EXPECT_TRUE(editor->DDLEditor->toPlainText().isEmpty());

    // Each refresh fills the one word list again, ready at once.
    sql("create table T_NOUVELLE (N integer)");
    editor->btRefreshClick();
    editor->btRefreshClick();
    // Two refreshes still leave one word list on the lexer, so each refresh replaces the list
    // rather than adding one.
    EXPECT_EQ(editor->Editor->lexer()->findChildren<QsciAbstractAPIs*>().size(), 1);
    const struct {
        const char* typed;
        const char* proposed;
    } words[] = {
        {"FIL", "FILM"}, {"sele", "SELECT"}, {"P_DOU", "P_DOUBLE"}, {"WIN125", "WIN1252"}, {"t_nouv", "T_NOUVELLE"}};
    for (const auto& w : words) {
        QStringList list;
        // The prefix is matched without regard to case, as "sele" gives SELECT and "t_nouv" gives
        // T_NOUVELLE. Keywords and character sets such as WIN1252 sit beside the database's
        // objects.
        editor->Editor->lexer()->apis()->updateAutoCompletionList({QString::fromLatin1(w.typed)}, list);
        EXPECT_TRUE(list.contains(QString::fromLatin1(w.proposed))) << w.typed << ": " << list.join(',').toStdString();
    }
}

TEST_F(SqlEditorTest, CompletionByQualifierAndAlias)
{
    TUIBSQLEditForm* editor = open();
    const sqlmeta::Database& meta = editor->metadata();
    const struct {
        const char* text;
        bool found;
    } cases[] = {
        {"select FILM.", true},
        {"select f. from FILM f", true},      // caret after "f."
        {"select f.TI from FILM as F", true}, // alias with AS, any case
        {"select P_DOUBLE.", true},
        {"select x. from FILM f", false},
        {"select TITRE from FILM", false}, // no "."
        {"select .", false},
        {"select f. from (select 1 from FILM f) g", false}, // parenthesised parts skipped
    };
    for (const auto& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        // The caret goes just past the first '.'. In "select FILM." that is 11 + 1 = 12, the end
        // of the text. For "select f.TI ..." it goes 2 further, past "TI", to 11. Without a '.',
        // it sits at the end.
        int offset = text.indexOf(u'.') + 1;
        if (text.startsWith(QLatin1String("select f.TI")))
            offset += 2;
        if (!text.contains(u'.'))
            offset = text.size();
        const std::optional<sqlmeta::Proposal> p = sqlmeta::fieldProposal(meta, text, offset);
        EXPECT_EQ(bool(p), c.found) << c.text;
        // Only cases naming FILM check fields: NUMFILM first, with its type on its line.
        if (p && text.contains(QLatin1String("FILM"))) {
            EXPECT_EQ(p->inserts.first(), QStringLiteral("NUMFILM")) << c.text;
            EXPECT_TRUE(p->inserts.contains(QStringLiteral("TITRE")));
            EXPECT_TRUE(p->lines.first().startsWith(QStringLiteral("NUMFILM integer")));
        }
    }
    // Offset 9 is the end of "P_DOUBLE.". For a procedure, the proposals are its outputs, not its
    // inputs.
    const std::optional<sqlmeta::Proposal> proc = sqlmeta::fieldProposal(meta, QStringLiteral("P_DOUBLE."), 9);
    ASSERT_TRUE(proc);
    EXPECT_EQ(proc->inserts, (QStringList{QStringLiteral("Y"), QStringLiteral("Z")}));
}

TEST_F(SqlEditorTest, ParameterHints)
{
    TUIBSQLEditForm* editor = open();
    const sqlmeta::Database& meta = editor->metadata();
    const struct {
        const char* text;
        const char* first;
        int argument;
    } cases[] = {
        {"select GEN_ID(", "\"<generator>,\", \"<step>\"", 0},
        {"select gen_id(G, ", "\"<generator>,\", \"<step>\"", 1},
        {"select SUBSTRING(UPPER(x), ", "\"<string expr> FROM <pos> [FOR <length>]\"", 1},
        {"select UPPER(", "\"<string expr>\"", 0},
        {"execute procedure P_DOUBLE(1, ", "\"X: integer,\", \"LIBELLE: varchar(20)\"", 1},
        {"select COUNT(", "\"*\"", 0},
        {"select NOTHING(1, F(", "", 0},
    };
    // The argument number is the count of commas at the call's own level. In "SUBSTRING(UPPER(x),
    // " the closed UPPER call is skipped, giving argument 1 of SUBSTRING.
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const std::optional<sqlmeta::Hint> hint = sqlmeta::parameterHint(meta, text, text.size());
        // An empty expected hint means none: neither NOTHING nor F is known, and there is no known
        // call around them.
        if (!*c.first) {
            EXPECT_FALSE(hint) << c.text;
            continue;
        }
        ASSERT_TRUE(hint) << c.text;
        EXPECT_EQ(hint->lines.first(), QString::fromUtf8(c.first)) << c.text;
        EXPECT_EQ(hint->argument, c.argument) << c.text;
    }
    // COUNT offers three forms and TRIM two, one per line.
    EXPECT_EQ(sqlmeta::parameterHint(meta, QStringLiteral("select COUNT("), 13)->lines.size(), 3);
    EXPECT_EQ(sqlmeta::parameterHint(meta, QStringLiteral("select TRIM("), 12)->lines.size(), 2);
    // An unknown name: the scan goes on to the call around it, its comma count kept.
    const std::optional<sqlmeta::Hint> outer = sqlmeta::parameterHint(meta, QStringLiteral("GEN_ID(G, F("), 12);
    ASSERT_TRUE(outer);
    EXPECT_EQ(outer->argument, 1);
    // A function of the server library: its argument types.
    bool udf = false;
    // The first server library function with inputs is used. Its first hint line must split,
    // through hintItems, into one item per input.
    for (const sqlmeta::Object& f : meta.functions)
        if (!f.inputs.isEmpty()) {
            const QString text = QStringLiteral("select %1(").arg(f.name);
            const std::optional<sqlmeta::Hint> h = sqlmeta::parameterHint(meta, text, text.size());
            ASSERT_TRUE(h);
            EXPECT_EQ(sqlmeta::hintItems(h->lines.first()).size(), f.inputs.size());
            udf = true;
            break;
        }
    // The test requires at least one such function declared in the database.
    EXPECT_TRUE(udf);

    // Shown in the editor with the argument highlighted.
    editor->setText(QStringLiteral("select GEN_ID(G, "));
    // Index 17 is the end of "select GEN_ID(G, ": 7 + 7 + 3 characters.
    editor->Editor->setCursorPosition(0, 17);
    editor->showParameterHint();
    // In the editor, the items are shown joined and without their quotes.
    EXPECT_EQ(editor->lastHint(), (QStringList{QStringLiteral("<generator>, <step>")}));
    EXPECT_EQ(editor->lastHintArgument(), 1);
}

TEST_F(SqlEditorTest, LoadsAScriptFile)
{
    const QString folder = kad::programFolder() + QStringLiteral("/Scripts");
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/essai.SQL"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The accented letter is written as a single byte, not as UTF-8. The text expected back shows
    // the editor reading the file as a single-byte encoding.
    file.write("select TITRE from FILM\nwhere TITRE = 'Le Jour se l\xe8ve'\n");
    file.close();
    TUIBSQLEditForm* editor = open();
    // The prompter answers the file dialog with this file.
    prompter.answerFile(file.fileName());
    editor->FicSQLClick();
    EXPECT_EQ(editor->text(), QString::fromUtf8("select TITRE from FILM\nwhere TITRE = 'Le Jour se lève'\n"));
    ASSERT_FALSE(prompter.shown().empty());
    // The dialog must open in the Scripts folder under the program folder, with its own prompt.
    EXPECT_EQ(prompter.shown().back().file.folder, folder);
    EXPECT_EQ(prompter.shown().back().text, QString::fromUtf8("Choisissez le script SQL à exécuter"));
}

TEST_F(SqlEditorTest, EndlessStatementStopsAndTheTransactionGoesOn)
{
    const struct {
        const char* way;
        void (*stop)(TUIBSQLEditForm*);
    } ways[] = {
        {"Stop", [](TUIBSQLEditForm* e) { e->BtStop->click(); }},
        {"Escape",
         [](TUIBSQLEditForm* e) {
             // Escape is sent as a key press, unlike the release events that press() sends.
             QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(e->Editor, &key);
         }},
    };
    TUIBSQLEditForm* editor = open();
    EXPECT_FALSE(editor->BtStop->isEnabled());
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        // Work of the editor's transaction, left pending before the endless one.
        editor->setText(QStringLiteral("update FILM set TITRE = 'Avant' where NUMFILM = 1"));
        // An update left pending, so the stop can be shown to keep the transaction alive.
        run(editor);
        editor->setText(Endless);
        editor->RunBtClick();
        // While running, Run, Fetch and Commit are off and only Stop is on.
        ASSERT_TRUE(editor->isRunning());
        EXPECT_FALSE(editor->RunBt->isEnabled());
        EXPECT_FALSE(editor->BtFetch->isEnabled());
        EXPECT_FALSE(editor->BtCommit->isEnabled());
        EXPECT_TRUE(editor->BtStop->isEnabled());
        // The stop is asked only once the engine really runs the statement, so it must stop work
        // in progress.
        ASSERT_TRUE(waitUntilRunningInEngine(editor));

        way.stop(editor);
        ASSERT_TRUE(editor->waitForRun(StopGuardMs));
        EXPECT_TRUE(editor->Log->toPlainText().startsWith(StoppedLine)) << editor->Log->toPlainText().toStdString();
        EXPECT_TRUE(editor->RunBt->isEnabled());
        EXPECT_FALSE(editor->BtStop->isEnabled());
        // Commit comes back on because the earlier update is still pending.
        EXPECT_TRUE(editor->BtCommit->isEnabled());

        // The same transaction goes on: a second statement runs in it and sees its earlier work.
        editor->setText(QStringLiteral("select TITRE from FILM where NUMFILM = 1"));
        fetch(editor);
        ASSERT_TRUE(resultShown(editor)) << editor->Log->toPlainText().toStdString();
        EXPECT_EQ(editor->ResultGrid->cells(1, 1), QStringLiteral("Avant"));
        // The fixture's connection still sees the old title until the editor commits.
        EXPECT_EQ(title(1), QStringLiteral("Quai des brumes"));
        editor->BtCommit->click();
        EXPECT_EQ(title(1), QStringLiteral("Avant"));
        // Restores the seeded title so the next way's checks start from it.
        sql("update FILM set TITRE = 'Quai des brumes' where NUMFILM = 1");
    }
}

TEST_F(SqlEditorTest, WindowAndProgramAnswerWhileAStatementRuns)
{
    TUIBSQLEditForm* editor = open();
    editor->setText(Endless);
    editor->RunBtClick();
    ASSERT_TRUE(waitUntilRunningInEngine(editor));
    bool answered = false, painted = false;
    int films = 0;
    // The lambda runs only when events are processed, here during waitForRun while the statement
    // still runs. Its last step stops the statement so the wait can end.
    QTimer::singleShot(0, editor, [&] {
        answered = editor->isRunning();
        painted = !editor->grab().isNull();
        // The program's own connection is free for the other windows meanwhile.
        fb::Statement count(dataKadr->Database, dataKadr->TheTmpTransaction);
        count.setSql(QStringLiteral("select count(*) from FILM"));
        films = count.open().value(0, 0).toInt();
        dataKadr->TheTmpTransaction.commit();
        // A refresh during the run must still fill the tree, as the check on top-level items
        // shows.
        editor->btRefreshClick();
        editor->BtStopClick();
    });
    ASSERT_TRUE(editor->waitForRun(StopGuardMs));
    EXPECT_TRUE(answered);
    EXPECT_TRUE(painted);
    EXPECT_EQ(films, 2);
    EXPECT_GT(editor->TreeView->topLevelItemCount(), 0);
}

TEST_F(SqlEditorTest, ClosingDuringARunStopsTheStatementThenAsks)
{
    TUIBSQLEditForm* editor = open();
    editor->setText(QStringLiteral("update FILM set ANN_E = 1970 where NUMFILM = 1"));
    run(editor);
    editor->setText(Endless);
    editor->RunBtClick();
    ASSERT_TRUE(waitUntilRunningInEngine(editor));

    // Cancel keeps the window, its statement stopped and its work pending.
    prompter.answerCancel();
    editor->subWindow()->close();
    settle();
    EXPECT_EQ(prompter.texts().size(), 1);
    ASSERT_TRUE(mainForm->findChildByTag(TUIBSQLEditForm::EditorTag));
    EXPECT_FALSE(editor->isRunning());
    EXPECT_TRUE(editor->pendingChanges());

    // The statement stopped by a close without pending work: no question.
    editor->BtRollBack->click();
    editor->RunBtClick();
    ASSERT_TRUE(waitUntilRunningInEngine(editor));
    // Clears the questions recorded so far, so only a question raised by this close would count.
    prompter.clear();
    editor->subWindow()->close();
    settle();
    EXPECT_TRUE(prompter.texts().isEmpty()) << prompter.texts().join('\n').toStdString();
    EXPECT_FALSE(mainForm->findChildByTag(TUIBSQLEditForm::EditorTag));
    // The editor's connection closes with its window, and its rolled-back update leaves film 1 at
    // 1938.
    EXPECT_EQ(connections(), 1); // the program's alone
    EXPECT_EQ(sql("select ANN_E from FILM where NUMFILM = 1").toInt(), 1938);
}

TEST_F(SqlEditorTest, TheProgramsDisconnectStopsTheEditorAndTakesItsWork)
{
    TUIBSQLEditForm* editor = open();
    editor->setText(QStringLiteral("update FILM set ANN_E = 1980 where NUMFILM = 1"));
    run(editor);
    editor->setText(Endless);
    editor->RunBtClick();
    ASSERT_TRUE(waitUntilRunningInEngine(editor));

    // As the administration commands do before they touch the file.
    dataKadr->Database.disconnect();
    EXPECT_FALSE(editor->isRunning());
    EXPECT_FALSE(editor->pendingWork());
    EXPECT_FALSE(editor->BtCommit->isEnabled());
    EXPECT_EQ(connections(), 0);
    EXPECT_EQ(sql("select ANN_E from FILM where NUMFILM = 1").toInt(), 1938);

    // With the program's connection back, the editor's comes back at its next run.
    dataKadr->Database.connect();
    editor->setText(QStringLiteral("select ANN_E from FILM where NUMFILM = 1"));
    fetch(editor);
    ASSERT_TRUE(resultShown(editor)) << editor->Log->toPlainText().toStdString();
    EXPECT_EQ(editor->ResultGrid->cells(1, 1), QStringLiteral("1938"));
}

} // namespace
