#include "app/admin/Spreadsheet.h"

#include "common/text/Cp1252.h"
#include "platform/SafeFile.h"

#include <QIODevice>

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

// One LABEL written at `p` (12 + the text's length bytes, room made by the caller): the header, then the
// text's bytes. Returns the end.
char* putLabel(char* p, quint16 column, quint16 row, const QString& text)
{
    const auto n = quint16(text.size());
    const quint16 header[6] = {0x0204, quint16(n + 8), row, column, 0, n};
    for (int i = 0; i < 6; ++i) {
        p[2 * i] = char(header[i] & 0xFF);
        p[2 * i + 1] = char(header[i] >> 8);
    }
    p += 12;
    const char16_t* chars = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = chars[i];
        p[i] = u < 0x80 ? char(u) : byteOf(QChar(u));
    }
    return p + n;
}

} // namespace

QByteArray bofRecord()
{
    return QByteArray::fromHex("090808000000100000000000");
}

QByteArray codepageRecord()
{
    return QByteArray::fromHex("42000200e404");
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
    for (const QStringList& row : sheet.rows)
        columns = std::max(columns, row.size());
    // The exact size first (a string grid's short rows give empty cells), then the whole file built in place.
    const QByteArray head = bofRecord() + codepageRecord(), eof = eofRecord();
    qsizetype size = head.size() + eof.size();
    for (const QStringList& row : sheet.rows) {
        for (const QString& cell : row)
            size += 12 + cell.size();
        if (sheet.byColumn)
            size += 12 * (columns - row.size());
    }
    QByteArray bytes(size, Qt::Uninitialized);
    char* p = std::copy(head.begin(), head.end(), bytes.data());
    if (sheet.byColumn) {
        const QString empty;
        for (qsizetype c = 0; c < columns; ++c)
            for (std::size_t r = 0; r < sheet.rows.size(); ++r)
                p = putLabel(p, quint16(c), quint16(r), c < sheet.rows[r].size() ? sheet.rows[r][c] : empty);
    } else {
        for (std::size_t r = 0; r < sheet.rows.size(); ++r)
            for (qsizetype c = 0; c < sheet.rows[r].size(); ++c)
                p = putLabel(p, quint16(c), quint16(r), sheet.rows[r][c]);
    }
    std::copy(eof.begin(), eof.end(), p);
    return platform::writeFileReplacing(path, bytes);
}

} // namespace xls
