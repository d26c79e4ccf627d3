/*
 * Finds columns by name and joins batches fetched from one cursor. Cells are one row-major vector,
 * so appending a later batch is a plain concatenation.
 */
#include "common/fb/Dataset.h"

#include "common/fb/Error.h"

#include <iterator>

namespace fb {

int Dataset::columnIndex(const QString& name) const
{
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

const QVariant& Dataset::value(int row, const QString& column) const
{
    const int index = columnIndex(column);
    if (index < 0)
        throw Error(QStringLiteral("Colonne inconnue : %1").arg(column));
    return value(row, index);
}

void Dataset::append(Dataset&& more)
{
    // An empty dataset takes the other whole, columns included; `more` is always left empty.
    if (m_rows == 0) {
        *this = std::move(more);
        return;
    }
    m_cells.insert(m_cells.end(), std::make_move_iterator(more.m_cells.begin()),
                   std::make_move_iterator(more.m_cells.end()));
    m_rows += more.m_rows;
    more = Dataset();
}

} // namespace fb
