#pragma once

#include "app/core/MemoryTable.h"

#include <optional>
#include <vector>

// One column of a list grid as the window's design has it.
struct GridColumn {
    QString field;
    QString caption;
    int width = 64;
    Qt::Alignment alignment = Qt::AlignLeft;
    Qt::Alignment titleAlignment = Qt::AlignLeft;
};

// The stored alignment codes of the grid columns: 0 centre, 1 left, 2 right.
int alignmentCode(Qt::Alignment alignment);
std::optional<Qt::Alignment> alignmentFromCode(int code);

// A memory-table model whose columns also carry their title's alignment.
class TListGridModel : public TMemoryTableModel {
    Q_OBJECT
public:
    explicit TListGridModel(TMemoryTable* table, QObject* parent = nullptr);

    void setGridColumns(const std::vector<GridColumn>& columns);
    const std::vector<GridColumn>& gridColumns() const { return m_columns; }

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<GridColumn> m_columns;
};
