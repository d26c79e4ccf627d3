#include "app/lists/ListGrid.h"

int alignmentCode(Qt::Alignment alignment)
{
    if (alignment & Qt::AlignHCenter)
        return 0;
    if (alignment & Qt::AlignRight)
        return 2;
    return 1;
}

std::optional<Qt::Alignment> alignmentFromCode(int code)
{
    switch (code) {
    case 0:
        return Qt::AlignHCenter;
    case 1:
        return Qt::AlignLeft;
    case 2:
        return Qt::AlignRight;
    default:
        return std::nullopt;
    }
}

TListGridModel::TListGridModel(TMemoryTable* table, QObject* parent) : TMemoryTableModel(table, parent) {}

void TListGridModel::setGridColumns(const std::vector<GridColumn>& columns)
{
    m_columns = columns;
    std::vector<ColumnSpec> specs;
    specs.reserve(columns.size());
    for (const GridColumn& column : columns)
        specs.push_back({column.field, column.caption, column.alignment | Qt::AlignVCenter});
    setColumns(specs);
}

QVariant TListGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole && section >= 0 &&
        section < int(m_columns.size()))
        return static_cast<int>(m_columns[std::size_t(section)].titleAlignment | Qt::AlignVCenter);
    return TMemoryTableModel::headerData(section, orientation, role);
}
