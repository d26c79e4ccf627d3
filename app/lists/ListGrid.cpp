/*
 * Applies a window's stored font and colour to a list grid, and converts column alignments to and
 * from their stored codes. TListGridModel keeps each column's design so that headers can be
 * aligned separately from the cells.
 */
#include "app/lists/ListGrid.h"

#include <QAbstractItemView>

#include <cstdlib>

void applyStoredGridFont(QAbstractItemView* grid, const TSettingsFile::FontValues& values)
{
    // The grid's current font is the base, so each setting that is left empty or zero keeps what
    // the grid already had.
    QFont font = grid->font();
    if (!values.name.isEmpty())
        font.setFamily(values.name);
    if (values.height != 0)
        font.setPixelSize(std::abs(values.height));
    // When any style bit is set, all four attributes are rewritten. Style 5 gives bold and
    // underline and clears italic and strike-out.
    if (values.style != 0) {
        font.setBold(values.style & 1);
        font.setItalic(values.style & 2);
        font.setUnderline(values.style & 4);
        font.setStrikeOut(values.style & 8);
    }
    grid->setFont(font);
    const QColor color = TSettingsFile::colorFromValue(values.color);
    // An invalid colour leaves the palette as it was.
    if (color.isValid()) {
        QPalette palette = grid->palette();
        palette.setColor(QPalette::Text, color);
        grid->setPalette(palette);
    }
}

int alignmentCode(Qt::Alignment alignment)
{
    // Centre is tested first, so an alignment carrying both the centre and right flags gives 0.
    // Left, or no horizontal flag, falls through to 1.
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
    // Codes outside 0 to 2 give no alignment, leaving the choice to the caller.
    default:
        return std::nullopt;
    }
}

TListGridModel::TListGridModel(TMemoryTable* table, QObject* parent) : TMemoryTableModel(table, parent) {}

void TListGridModel::setGridColumns(const std::vector<GridColumn>& columns)
{
    // The designs are kept so that headerData can read each title's alignment. The model's own
    // specs get only the cell alignment.
    m_columns = columns;
    std::vector<ColumnSpec> specs;
    specs.reserve(columns.size());
    for (const GridColumn& column : columns)
        specs.push_back({column.field, column.caption, column.alignment | Qt::AlignVCenter});
    setColumns(specs);
}

QVariant TListGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal sections within the stored columns get the title alignment. Every other
    // request goes to the base model.
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole && section >= 0 &&
        section < int(m_columns.size()))
        return static_cast<int>(m_columns[std::size_t(section)].titleAlignment | Qt::AlignVCenter);
    return TMemoryTableModel::headerData(section, orientation, role);
}
