// bench_xls [FOLDER]: "Transfert Excel " of the film list over 100,000 films (more rows than a .xls takes, so
// refused), then of its first 60,000 films against the same bytes, built beforehand, saved the same way (written
// under a temporary name, synced, renamed over the file): what writeSheet adds is its encoding.
#include "app/admin/Output.h"
#include "app/admin/Spreadsheet.h"
#include "app/core/DataKadr.h"
#include "app/core/MainForm.h"
#include "app/lists/ListWindows.h"
#include "app/lists/ListeFilmForm.h"
#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchProgram.h"
#include "common/text/Cp1252.h"
#include "platform/SafeFile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <optional>
#include <vector>

namespace {

// The file writeSheet should produce, built with the record helpers alone (the collection's texts are all
// Windows-1252).
QByteArray expectedBytes(const xls::Sheet& sheet)
{
    // The expected file is a BOF record, a codepage record, one label record per cell in row-major
    // order, then an EOF record; a cell whose text has no Windows-1252 encoding is written as "?".
    QByteArray out = xls::bofRecord() + xls::codepageRecord();
    // Row and column indexes are cast to quint16: the 60,001 rows of the filtered sheet stay below
    // 65,536.
    for (std::size_t r = 0; r < sheet.rows.size(); ++r)
        for (qsizetype c = 0; c < sheet.rows[r].size(); ++c)
            out += xls::labelRecord(quint16(c), quint16(r), cp1252::encode(sheet.rows[r][c]).value_or("?"));
    out += xls::eofRecord();
    return out;
}

// An unreadable or missing file gives an empty array, which never equals the non-empty expected
// bytes.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform lets the windows be built without a display; it must be set before
    // QApplication picks its platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = bench::benchFolder(argc, argv);
    const QString path = bench::sharedCollection(folder);

    bench::Program program(path);
    TMainForm& mainForm = program.mainForm;
    TDataKadr& dataKadr = program.dataKadr;
    registerListWindows(mainForm);
    // A failed start is reported with the texts the scripted boxes received.
    if (!program.connected()) {
        std::fprintf(stderr, "bench_xls: %s\n", qPrintable(program.messages()));
        return 1;
    }
    mainForm.BtnOpenClick();
    // The list comes in slices between events.
    while (!(dataKadr.MListeFilm.isOpen() && !dataKadr.MListeFilm.isLoading()))
        QCoreApplication::processEvents();
    auto* list =
        qobject_cast<TListeFilmForm*>(mainForm.findChildByClassAndTag("TListeFilmForm", TMainForm::FilmListTag));
    if (!list) {
        std::fprintf(stderr, "bench_xls: the film list did not open\n");
        return 1;
    }
    TMemoryTable& films = dataKadr.MListeFilm;
    // Five rounds unless KADRELIO_BENCH_ROUNDS asks for a positive number.
    const int rounds = bench::rounds(5);
    std::printf("film list: %d rows, %d fields; median of %d rounds\n", films.rowCount(), films.fieldCount(), rounds);

    // (1) The whole list: the sheet is built, then refused before any file is opened.
    const QString refusedPath = folder + QStringLiteral("/xls-100k.xls");
    // Removed first, so "WRITTEN" below can only come from this run's writeSheet.
    QFile::remove(refusedPath);
    std::vector<double> build, refuse;
    std::optional<QString> refusal;
    std::size_t sheetRows = 0;
    // Each round times building the sheet and the refused write separately; `refusal` and
    // `sheetRows` keep the last round's values.
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        const std::optional<xls::Sheet> sheet = TOutputCommands::sheetOf(list);
        build.push_back(bench::milliseconds(t));
        if (!sheet) {
            std::fprintf(stderr, "bench_xls: the film list has no sheet\n");
            return 1;
        }
        sheetRows = sheet->rows.size();
        t.restart();
        refusal = xls::writeSheet(*sheet, refusedPath);
        refuse.push_back(bench::milliseconds(t));
    }
    std::printf("(1) sheet built, %zu rows  : %8.1f ms\n", sheetRows, bench::median(build));
    std::printf("(1) writeSheet refusal        : %8.3f ms   %s, file %s\n", bench::median(refuse),
                refusal ? "refused" : "NOT REFUSED", QFile::exists(refusedPath) ? "WRITTEN" : "not written");
    // The refusal's line breaks become " / " so that it prints on one line.
    if (refusal)
        std::printf("    \"%s\"\n",
                    qPrintable(QString(*refusal).replace(QStringLiteral("\r\n"), QStringLiteral(" / "))));

    // (2) The first 60,000 films: the loaded rows are in the list's order.
    films.setFilter([](int loadedRow) { return loadedRow < 60000; });
    // The sheet is built again after the filter, so it holds only the first 60,000 loaded rows.
    const std::optional<xls::Sheet> sheet = TOutputCommands::sheetOf(list);
    // Any other row count means the filter or the sheet did not behave as measured, and the
    // figures would compare different files.
    if (!sheet || sheet->rows.size() != 60001) {
        std::fprintf(stderr, "bench_xls: the filtered list's sheet has %zu rows\n", sheet ? sheet->rows.size() : 0);
        return 1;
    }
    // Built once, outside the timed loop, so the raw save measures writing alone.
    const QByteArray expected = expectedBytes(*sheet);
    const QString sheetPath = folder + QStringLiteral("/xls-60k.xls");
    const QString rawPath = folder + QStringLiteral("/xls-60k-raw.xls");
    std::vector<double> written, raw;
    for (int i = 0; i < rounds; ++i) {
        // Both names are removed each round, so both saves start from the same state: no earlier
        // file to be renamed over.
        QFile::remove(sheetPath);
        QFile::remove(rawPath);
        QElapsedTimer t;
        t.start();
        const std::optional<QString> failure = xls::writeSheet(*sheet, sheetPath);
        written.push_back(bench::milliseconds(t));
        if (failure) {
            std::fprintf(stderr, "bench_xls: writeSheet: %s\n", qPrintable(*failure));
            return 1;
        }
        t.restart();
        if (const std::optional<QString> rawFailure = platform::writeFileReplacing(rawPath, expected)) {
            std::fprintf(stderr, "bench_xls: the raw save failed: %s\n", qPrintable(*rawFailure));
            return 1;
        }
        raw.push_back(bench::milliseconds(t));
    }
    const double sheetMs = bench::median(written);
    const double rawMs = bench::median(raw);
    // Only the last round's files are compared, against the bytes built by the record helpers.
    const bool same = fileBytes(sheetPath) == expected && fileBytes(rawPath) == expected;
    std::printf("(2) %zu rows, %lld bytes\n", sheet->rows.size(), qlonglong(expected.size()));
    std::printf("(2) the same bytes saved (writeFileReplacing) : %8.1f ms\n", rawMs);
    std::printf("(2) writeSheet                                : %8.1f ms\n", sheetMs);
    std::printf("(2) files equal the expected bytes            : %s\n", same ? "yes" : "NO");
    QFile::remove(sheetPath);
    QFile::remove(rawPath);
    // The list is shown whole again once the measures are done.
    films.clearFilter();
    // For example, writeSheet at 300 ms against a raw save at 250 ms gives a ratio of 1.20, which
    // meets the target.
    std::printf("writeSheet against the same bytes saved: ratio %.2f (target <= 1.5: %s)\n", sheetMs / rawMs,
                sheetMs <= 1.5 * rawMs ? "met" : "not met");
    // Success needs both files equal to the expected bytes and the whole list refused.
    return same && refusal ? 0 : 1;
}
