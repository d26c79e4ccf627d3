#pragma once

#include "app/core/MemoryTable.h"
#include "app/core/SettingsFile.h"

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

class QAbstractItemView;

// Gives a grid the font and colour stored for its window: face, height in pixels, style bits (1 bold, 2 italic,
// 4 underline, 8 strike-out; 0 keeps the grid's) and colour.
void applyStoredGridFont(QAbstractItemView* grid, const TSettingsFile::FontValues& values);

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
