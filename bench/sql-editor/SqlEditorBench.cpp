// bench_sql_editor [FOLDER]: the SQL editor's "Fetch All" of FILM over 100,000 films (its first 10,000 rows shown)
// against the same statement fetched bare on the same connection, every value made into the text the grid shows.
#include "app/admin/ResultGrid.h"
#include "app/admin/SqlEditor.h"
#include "app/core/DataKadr.h"
#include "app/core/MainForm.h"
#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchProgram.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    // Set before the QApplication is built, so the editor and main form need no display and the
    // bench runs headless.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // benchFolder needs the application object to exist already, and it points the client library
    // at the engine before any connection is made.
    const QString folder = bench::benchFolder(argc, argv);
    // The first run generates the 100,000-film collection; later runs reuse the file.
    const QString path = bench::sharedCollection(folder);

    bench::Program program(path);
    if (!program.connected()) {
        std::fprintf(stderr, "bench_sql_editor: %s\n", qPrintable(program.messages()));
        return 1;
    }
    const QString sql = QStringLiteral("select * from FILM");
    // Processing pending events once here keeps their handling out of the first round's timing.
    TUIBSQLEditForm* editor = TUIBSQLEditForm::EditeurSQL1Click(program.mainForm);
    editor->setText(sql);
    QCoreApplication::processEvents();

    const int rounds = bench::rounds(5);
    std::vector<double> shown, bare;
    int rows = 0, columns = 0;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        // The timed span runs from the click until waitForRun reports that the run ended. It
        // covers prepare, execute, fetch and filling the grid. A false result ends the bench with
        // status 1.
        editor->BtFetchClick();
        if (!editor->waitForRun()) {
            std::fprintf(stderr, "bench_sql_editor: the fetch did not end\n");
            return 1;
        }
        shown.push_back(bench::milliseconds(t));
        // The grid's first row and its first column are fixed: column 0 holds the row's number. So
        // each count minus one gives the data rows and the value columns.
        rows = editor->ResultGrid->rowCount() - 1;
        columns = editor->ResultGrid->columnCount() - 1;
        // Only the last round prints the editor's log, with its newlines joined by " | " so it
        // fits on one line.
        if (i == rounds - 1)
            std::printf("log: %s\n", qPrintable(editor->Log->toPlainText().replace(u'\n', QStringLiteral(" | "))));
        // Ends the editor's transaction before the bare fetch runs on the same database.
        editor->BtRollBackClick();

        // The same rows made into the same texts, kept as the grid keeps them: the row's number, each value as
        // its text, "null", and no blob read.
        fb::Transaction tr(program.dataKadr.Database);
        // The bare statement gets a transaction of its own over the editor's database handle, so
        // both paths share one connection.
        fb::Statement st(program.dataKadr.Database, tr);
        std::vector<QStringList> texts;
        // Building tr and st falls outside the timing. Starting the transaction, executing,
        // fetching, making the texts and committing fall inside it.
        t.restart();
        tr.start();
        st.setSql(sql);
        st.execute();
        const std::vector<fb::Column>& described = st.columns();
        int fetched = 0;
        // The loop stops at the editor's FetchLimit. Over 100,000 films, both sides therefore make
        // 10,000 rows, numbered from 1 as the grid numbers them.
        while (fetched < TUIBSQLEditForm::FetchLimit && st.fetch()) {
            QStringList row{QString::number(++fetched)};
            for (int c = 0; c < int(described.size()); ++c) {
                if (described[c].type == fb::ColumnType::TextBlob || described[c].type == fb::ColumnType::BinaryBlob)
                    row << QStringLiteral("[blob]");
                else if (const QVariant v = st.value(c); v.isNull())
                    row << QStringLiteral("null");
                else
                    row << v.toString();
            }
            texts.push_back(std::move(row));
        }
        st.close();
        tr.commit();
        bare.push_back(bench::milliseconds(t));
        QStringList shownFirst;
        for (int c = 0; c <= columns; ++c)
            shownFirst << editor->ResultGrid->cells(c, 1);
        // The row count must match the grid's, and the first row must match the grid's row 1 cell
        // for cell, row number included.
        if (int(texts.size()) != rows || texts.front() != shownFirst) {
            std::fprintf(stderr, "bench_sql_editor: the bare fetch made other rows than the grid's\n");
            return 1;
        }
    }
    const double editorMs = bench::median(shown), bareMs = bench::median(bare);
    std::printf("FILM: %d rows x %d columns shown; median of %d rounds\n", rows, columns, rounds);
    std::printf("editor Shift+F9 (prepare, execute, fetch, grid) : %8.1f ms\n", editorMs);
    std::printf("bare fetch of the same rows, texts made         : %8.1f ms\n", bareMs);
    std::printf("ratio %.2f (target <= 1.5)\n", editorMs / bareMs);
    // The exit status is 0 only when the grid held exactly FetchLimit rows, that is, when the
    // fetch was cut at the limit.
    return rows == TUIBSQLEditForm::FetchLimit ? 0 : 1;
}
