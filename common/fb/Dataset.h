#pragma once

#include <QString>
#include <QVariant>

#include <vector>

namespace fb {

enum class ColumnType {
    Text,
    Integer,
    BigInt,
    Float,
    Numeric,
    Date,
    Time,
    Timestamp,
    TextBlob,
    BinaryBlob,
    Boolean,
    Other
};

struct Column {
    QString name;     // the column's name in the result (its alias when it has one)
    QString relation; // the table or view it comes from, empty for expressions
    ColumnType type = ColumnType::Other;
    int sqlType = 0; // the engine's SQL_* type code, without the null flag
    int subType = 0;
    int scale = 0;
    int length = 0; // bytes, for text columns
    bool nullable = true;
};

// Rows fetched from a statement, held in memory: text as QString, integers as int or qint64,
// scaled numerics and floats as double, dates as QDate/QTime/QDateTime, text blobs as QString,
// binary blobs as QByteArray, NULL as an invalid QVariant.
class Dataset {
public:
    const std::vector<Column>& columns() const { return m_columns; }
    int columnCount() const { return static_cast<int>(m_columns.size()); }
    int rowCount() const { return m_rows; }
    bool isEmpty() const { return m_rows == 0; }
    // Case-insensitive; -1 when there is no such column.
    int columnIndex(const QString& name) const;

    const QVariant& value(int row, int column) const { return m_cells[std::size_t(row) * m_columns.size() + column]; }
    // Throws fb::Error when there is no such column.
    const QVariant& value(int row, const QString& column) const;

    // Filling, for the statement that fetches.
    void setColumns(std::vector<Column> columns) { m_columns = std::move(columns); }
    void reserveRows(int rows) { m_cells.reserve(std::size_t(rows) * m_columns.size()); }
    // Appends one row; the caller then pushes exactly columnCount() values.
    void pushValue(QVariant value) { m_cells.push_back(std::move(value)); }
    void endRow() { ++m_rows; }
    // Appends the rows of a later fetch from the same cursor (same columns).
    void append(Dataset&& more);

private:
    std::vector<Column> m_columns;
    std::vector<QVariant> m_cells;
    int m_rows = 0;
};

} // namespace fb
