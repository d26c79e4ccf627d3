/*
 * Shows string rows in a table view through a private model that holds them as given. setRows
 * swaps every row at once in a model reset, and the column count becomes the widest row's size.
 * Row 0 and column 0 get the button colour, as fixed cells.
 */
#include "app/admin/ResultGrid.h"

#include "app/core/LineMetrics.h"

#include <QHeaderView>
#include <QPalette>

TResultGrid::TResultGrid(const QString& name, QWidget* parent) : QTableView(parent), m_model(this)
{
    setObjectName(name);
    setModel(&m_model);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(lines::fullLineHeight(font()) + 4);
    // One height for every row: no measuring of tens of thousands of rows.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Starts with one row of one empty cell, the same as setRows gives for no rows.
    m_model.setRows({QStringList{QString()}});
}

void TResultGrid::setRows(std::vector<QStringList> rows)
{
    // Empty input still leaves one empty cell, so the grid never has zero rows or columns.
    if (rows.empty())
        rows.push_back(QStringList{QString()});
    m_model.setRows(std::move(rows));
}

QString TResultGrid::cells(int column, int row) const
{
    return m_model.data(m_model.index(row, column), Qt::DisplayRole).toString();
}

int TResultGrid::rowCount() const
{
    return m_model.rowCount();
}

int TResultGrid::columnCount() const
{
    return m_model.columnCount();
}

void TResultGrid::setCurrentCell(int row, int column)
{
    setCurrentIndex(m_model.index(row, column));
}

int TResultGrid::Model::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows.size());
}

int TResultGrid::Model::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns;
}

QVariant TResultGrid::Model::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows.size()))
        return {};
    const QStringList& row = rows[std::size_t(index.row())];
    if (role == Qt::DisplayRole)
        return index.column() < row.size() ? row[index.column()] : QString();
    if (role == Qt::BackgroundRole && (index.row() == 0 || index.column() == 0))
        return QPalette().button();
    return {};
}

void TResultGrid::Model::setRows(std::vector<QStringList> newRows)
{
    beginResetModel();
    rows = std::move(newRows);
    // Reset first, then the widest row wins: rows of 2 and 5 cells give 5 columns.
    columns = 0;
    for (const QStringList& row : rows)
        columns = std::max(columns, int(row.size()));
    endResetModel();
}
