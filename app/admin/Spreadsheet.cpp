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

// One character in Windows-1252: ASCII and Latin-1 as they are, the few others through the codec, "?" for what it
// lacks.
char byteOf(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return char(u);
    const std::optional<QByteArray> encoded = cp1252::encode(QString(c));
    return encoded && encoded->size() == 1 ? encoded->at(0) : '?';
}

// Windows-1252 bytes, one per character.
QByteArray textBytes(const QString& text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = byteOf(text[i]);
    return out;
}

// One LABEL appended in place: the header, then the text's bytes.
void appendLabel(QByteArray& out, quint16 column, quint16 row, const QString& text)
{
    const auto n = quint16(text.size());
    const qsizetype at = out.size();
    out.resize(at + 12 + n);
    char* p = out.data() + at;
    const quint16 header[6] = {0x0204, quint16(n + 8), row, column, 0, n};
    for (int i = 0; i < 6; ++i) {
        p[2 * i] = char(header[i] & 0xFF);
        p[2 * i + 1] = char(header[i] >> 8);
    }
    p += 12;
    for (qsizetype i = 0; i < n; ++i)
        p[i] = byteOf(text[i]);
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
            // One byte per character.
            if (sheet.rows[r][c].size() > MaxTextBytes)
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
    qsizetype columns = 0;
    qsizetype size = bofRecord().size() + eofRecord().size();
    for (const QStringList& row : sheet.rows) {
        columns = std::max(columns, row.size());
        for (const QString& cell : row)
            size += 12 + cell.size();
    }
    // The whole file built in memory, written once.
    QByteArray bytes;
    bytes.reserve(size + 12 * columns * qsizetype(sheet.rows.size()));
    bytes += bofRecord();
    if (sheet.byColumn) {
        for (qsizetype c = 0; c < columns; ++c)
            for (std::size_t r = 0; r < sheet.rows.size(); ++r)
                appendLabel(bytes, quint16(c), quint16(r), sheet.rows[r].value(c));
    } else {
        for (std::size_t r = 0; r < sheet.rows.size(); ++r)
            for (qsizetype c = 0; c < sheet.rows[r].size(); ++c)
                appendLabel(bytes, quint16(c), quint16(r), sheet.rows[r][c]);
    }
    bytes += eofRecord();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return file.errorString();
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace xls
