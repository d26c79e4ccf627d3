#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QIODevice;

// The spreadsheet files of "Transfert Excel ": a minimal BIFF worksheet of text cells only (BOF, CODEPAGE, one
// LABEL per cell, EOF), every 16-bit value little-endian, texts in Windows-1252.
namespace xls {

// BIFF counts rows, and each text's bytes, in 16 bits.
constexpr int MaxRows = 65536;
constexpr int MaxTextBytes = 65527;

QByteArray bofRecord();
// CODEPAGE 1252: readers decode the texts as Windows-1252 without being told.
QByteArray codepageRecord();
QByteArray eofRecord();
// One LABEL record: 04 02, n + 8, row, column, format 0, n, the text's bytes.
QByteArray labelRecord(quint16 column, quint16 row, const QByteArray& text);
// WriteXlsLabel: appends one LABEL to `out`.
void WriteXlsLabel(QIODevice& out, quint16 column, quint16 row, const QString& text);

// A sheet as its cells are written: `byColumn` for a string grid (column by column), else row by row.
struct Sheet {
    std::vector<QStringList> rows;
    bool byColumn = false;
};

// Why the sheet cannot be written, or nullopt: too many rows, a text too long.
std::optional<QString> sheetProblem(const Sheet& sheet);
// The whole file, written under a temporary name and put in place only when complete. The reason when it fails.
std::optional<QString> writeSheet(const Sheet& sheet, const QString& path);

} // namespace xls
