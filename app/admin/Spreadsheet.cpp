#include "app/admin/Spreadsheet.h"

#include "common/text/Cp1252.h"

#include <QFile>
#include <QIODevice>
#include <QSaveFile>

namespace xls {

namespace {

void put16(QByteArray& out, quint16 value)
{
    out.append(char(value & 0xFF));
    out.append(char(value >> 8));
}

// Windows-1252 bytes; a character it has not becomes "?".
QByteArray textBytes(const QString& text)
{
    if (const std::optional<QByteArray> bytes = cp1252::encode(text))
        return *bytes;
    QByteArray out;
    for (const QChar c : text)
        out += cp1252::encode(QString(c)).value_or(QByteArray("?"));
    return out;
}

} // namespace

QByteArray bofRecord()
{
    return QByteArray::fromHex("090808000000100000000000");
}

QByteArray eofRecord()
{
    return QByteArray::fromHex("0a000000");
}

QByteArray labelRecord(quint16 column, quint16 row, const QByteArray& text)
{
    QByteArray out;
    put16(out, 0x0204);
    put16(out, quint16(text.size() + 8));
    put16(out, row);
    put16(out, column);
    put16(out, 0);
    put16(out, quint16(text.size()));
    out += text;
    return out;
}

void WriteXlsLabel(QIODevice& out, quint16 column, quint16 row, const QString& text)
{
    out.write(labelRecord(column, row, textBytes(text)));
}

std::optional<QString> sheetProblem(const Sheet& sheet)
{
    if (int(sheet.rows.size()) > MaxRows)
        return QString::fromUtf8("La liste compte %1 lignes ; un fichier .xls n'en prend que %2.\r\n"
                                 "Rien n'a été écrit.")
            .arg(sheet.rows.size())
            .arg(MaxRows);
    qsizetype columns = 0;
    for (const QStringList& row : sheet.rows)
        columns = std::max(columns, row.size());
    if (columns > MaxRows)
        return QString::fromUtf8("Trop de colonnes pour un fichier .xls. Rien n'a été écrit.");
    for (std::size_t r = 0; r < sheet.rows.size(); ++r)
        for (qsizetype c = 0; c < sheet.rows[r].size(); ++c)
            if (textBytes(sheet.rows[r][c]).size() > MaxTextBytes)
                return QString::fromUtf8("Le texte de la ligne %1, colonne %2 dépasse %3 octets, ce qu'un fichier "
                                         ".xls ne prend pas.\r\nRien n'a été écrit.")
                    .arg(r + 1)
                    .arg(c + 1)
                    .arg(MaxTextBytes);
    return std::nullopt;
}

std::optional<QString> writeSheet(const Sheet& sheet, const QString& path)
{
    if (const std::optional<QString> problem = sheetProblem(sheet))
        return problem;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    file.write(bofRecord());
    qsizetype columns = 0;
    for (const QStringList& row : sheet.rows)
        columns = std::max(columns, row.size());
    if (sheet.byColumn) {
        for (qsizetype c = 0; c < columns; ++c)
            for (std::size_t r = 0; r < sheet.rows.size(); ++r)
                WriteXlsLabel(file, quint16(c), quint16(r), sheet.rows[r].value(c));
    } else {
        for (std::size_t r = 0; r < sheet.rows.size(); ++r)
            for (qsizetype c = 0; c < sheet.rows[r].size(); ++c)
                WriteXlsLabel(file, quint16(c), quint16(r), sheet.rows[r][c]);
    }
    file.write(eofRecord());
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace xls
