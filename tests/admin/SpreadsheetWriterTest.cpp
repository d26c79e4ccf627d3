// Sheets large enough to be built in parts: the cells come out as one LABEL each, in order, and a text too long
// anywhere refuses the whole file.
#include "app/admin/Spreadsheet.h"
#include "common/text/Cp1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

struct Label {
    int row = 0;
    int column = 0;
    QByteArray text;
    bool operator==(const Label&) const = default;
};

// The LABEL records of a file, in order; `framed` tells whether it starts with BOF and ends with EOF.
std::vector<Label> labels(const QString& path, bool& framed)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    auto at16 = [&](qsizetype i) { return int(qFromLittleEndian<quint16>(bytes.constData() + i)); };
    std::vector<Label> out;
    qsizetype i = 0;
    int first = -1, last = -1;
    while (i + 4 <= bytes.size()) {
        const int type = at16(i), length = at16(i + 2);
        if (first < 0)
            first = type;
        last = type;
        if (type == 0x0204)
            out.push_back({at16(i + 4), at16(i + 6), bytes.mid(i + 12, at16(i + 10))});
        i += 4 + length;
    }
    framed = first == 0x0809 && last == 0x000A && i == bytes.size();
    return out;
}

// Each character in Windows-1252, "?" for one it lacks.
QByteArray bytesOf(const QString& text)
{
    QByteArray out;
    for (const QChar c : text)
        out += cp1252::encode(QString(c)).value_or("?");
    return out;
}

QString cellText(int row, int column)
{
    switch ((row + column) % 5) {
    case 0:
        return QStringLiteral("Film %1").arg(row);
    case 1:
        return QString::fromUtf8("Œuvre à %1 €").arg(column);
    case 2:
        return QString();
    case 3:
        return QString::fromUtf8("東京 %1").arg(row);
    default:
        return QString::fromUtf8("Été").repeated(row % 7);
    }
}

TEST(SpreadsheetWriter, ALargeSheetGivesEveryCellInOrder)
{
    QTemporaryDir dir;
    for (const bool byColumn : {false, true}) {
        xls::Sheet sheet;
        sheet.byColumn = byColumn;
        for (int r = 0; r < 30000; ++r) {
            QStringList row;
            // Short rows: a string grid's missing cells are written empty.
            for (int c = 0; c < (byColumn ? 2 + r % 5 : 6); ++c)
                row << cellText(r, c);
            sheet.rows.push_back(row);
        }
        std::vector<Label> expected;
        if (byColumn) {
            for (int c = 0; c < 6; ++c)
                for (int r = 0; r < 30000; ++r)
                    expected.push_back({r, c, c < sheet.rows[r].size() ? bytesOf(cellText(r, c)) : QByteArray()});
        } else {
            for (int r = 0; r < 30000; ++r)
                for (int c = 0; c < 6; ++c)
                    expected.push_back({r, c, bytesOf(cellText(r, c))});
        }
        const QString path = dir.filePath(byColumn ? QStringLiteral("colonnes.xls") : QStringLiteral("lignes.xls"));
        ASSERT_FALSE(xls::writeSheet(sheet, path)) << byColumn;
        bool framed = false;
        const std::vector<Label> written = labels(path, framed);
        EXPECT_TRUE(framed) << byColumn;
        ASSERT_EQ(written.size(), expected.size()) << byColumn;
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(written[i], expected[i]) << byColumn << " label " << i;
    }
}

// The whole file, byte for byte, against one built from the record helpers, for sheets written by one thread or
// in parts, by rows or by columns, with empty rows and short ones.
TEST(SpreadsheetWriter, EveryFileIsTheRecordsEndToEnd)
{
    struct Case {
        bool byColumn;
        int rows;
        int columns;
    };
    const Case cases[] = {{false, 1, 1}, {false, 7, 3}, {true, 7, 3}, {false, 40001, 8}, {true, 30011, 7}};
    QTemporaryDir dir;
    for (const Case& c : cases) {
        xls::Sheet sheet;
        sheet.byColumn = c.byColumn;
        int width = 0;
        for (int r = 0; r < c.rows; ++r) {
            QStringList row;
            // Every 97th row empty, others short now and then.
            const int n = r % 97 == 50 ? 0 : c.columns - (r % 3 == 1 ? r % c.columns : 0);
            for (int col = 0; col < n; ++col)
                row << cellText(r * 7 + col, col);
            width = std::max(width, int(row.size()));
            sheet.rows.push_back(row);
        }
        QByteArray expected = xls::bofRecord() + xls::codepageRecord();
        auto add = [&](int r, int col) {
            const QStringList& row = sheet.rows[std::size_t(r)];
            expected += xls::labelRecord(quint16(col), quint16(r), col < row.size() ? bytesOf(row[col]) : QByteArray());
        };
        if (c.byColumn) {
            for (int col = 0; col < width; ++col)
                for (int r = 0; r < c.rows; ++r)
                    add(r, col);
        } else {
            for (int r = 0; r < c.rows; ++r)
                for (int col = 0; col < sheet.rows[std::size_t(r)].size(); ++col)
                    add(r, col);
        }
        expected += xls::eofRecord();
        const QString path = dir.filePath(QStringLiteral("feuille-%1-%2.xls").arg(c.rows).arg(c.byColumn));
        ASSERT_FALSE(xls::writeSheet(sheet, path)) << c.rows;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        ASSERT_EQ(written.size(), expected.size()) << c.rows << " " << c.byColumn;
        EXPECT_TRUE(written == expected) << c.rows << " " << c.byColumn;
    }
}

TEST(SpreadsheetWriter, ATextTooLongInALargeSheetRefusesTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trop.xls"));
    xls::Sheet sheet;
    sheet.rows.assign(40000, QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    sheet.rows[31234][1] = QString(xls::MaxTextBytes + 1, u'x');
    sheet.rows[35000][2] = QString(xls::MaxTextBytes + 5, u'y');
    const std::optional<QString> refused = xls::writeSheet(sheet, path);
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, xls::sheetProblem(sheet).value_or(QString()));
    EXPECT_TRUE(refused->contains(QStringLiteral("31235")));
    EXPECT_FALSE(QFileInfo::exists(path));
    // Nothing left behind, not even a temporary file.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    // The sheet's problem comes before the folder's.
    EXPECT_EQ(xls::writeSheet(sheet, dir.filePath(QStringLiteral("absent/trop.xls"))), refused);
}

} // namespace
