// bench_sql_editor [FOLDER]: the SQL editor's "Fetch All" of FILM over 100,000 films (its first 10,000 rows shown)
// against the same statement fetched bare, every value read, on the same connection.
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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = bench::benchFolder(argc, argv);
    const QString path = bench::sharedCollection(folder);

    bench::Program program(path);
    if (!program.connected()) {
        std::fprintf(stderr, "bench_sql_editor: %s\n", qPrintable(program.messages()));
        return 1;
    }
    const QString sql = QStringLiteral("select * from FILM");
    TUIBSQLEditForm* editor = TUIBSQLEditForm::EditeurSQL1Click(program.mainForm);
    editor->setText(sql);
    QCoreApplication::processEvents();

    const int rounds = bench::rounds(5);
    std::vector<double> shown, bare;
    int rows = 0, columns = 0;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        editor->BtFetchClick();
        if (!editor->waitForRun()) {
            std::fprintf(stderr, "bench_sql_editor: the fetch did not end\n");
            return 1;
        }
        shown.push_back(bench::milliseconds(t));
        rows = editor->ResultGrid->rowCount() - 1;
        columns = editor->ResultGrid->columnCount() - 1;
        if (i == rounds - 1)
            std::printf("log: %s\n", qPrintable(editor->Log->toPlainText().replace(u'\n', QStringLiteral(" | "))));
        editor->BtRollBackClick();

        fb::Transaction tr(program.dataKadr.Database);
        fb::Statement st(program.dataKadr.Database, tr);
        t.restart();
        tr.start();
        st.setSql(sql);
        st.execute();
        int fetched = 0;
        volatile int seen = 0;
        while (fetched < TUIBSQLEditForm::FetchLimit && st.fetch()) {
            for (int c = 0; c < st.columnCount(); ++c)
                seen = seen + int(st.value(c).isNull());
            ++fetched;
        }
        st.close();
        tr.commit();
        bare.push_back(bench::milliseconds(t));
    }
    const double editorMs = bench::median(shown), bareMs = bench::median(bare);
    std::printf("FILM: %d rows x %d columns shown; median of %d rounds\n", rows, columns, rounds);
    std::printf("editor Shift+F9 (prepare, execute, fetch, grid) : %8.1f ms\n", editorMs);
    std::printf("bare fetch of the same rows, values read        : %8.1f ms\n", bareMs);
    std::printf("ratio %.2f (target <= 1.5)\n", editorMs / bareMs);
    return rows == TUIBSQLEditForm::FetchLimit ? 0 : 1;
}
