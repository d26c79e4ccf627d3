#include "common/fb/Dataset.h"

#include "common/fb/Error.h"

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

} // namespace fb
