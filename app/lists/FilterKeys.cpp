/*
 * Matches quick-search text against one column of a memory table without preparing keys per row.
 * contains() maps each haystack unit through the foldKeyUnits table while comparing it with an
 * already folded needle. The column index is looked up again on each table reset, and on first use
 * if the field was missing before.
 */
#include "app/lists/FilterKeys.h"

#include "app/core/MemoryTable.h"
#include "common/text/TextHelpers.h"

TListFilterKeys::TListFilterKeys(TMemoryTable* table, const QString& field, QObject* parent)
    : QObject(parent), m_table(table), m_field(field)
{
    connect(table, &TMemoryTable::reset, this, &TListFilterKeys::refresh);
    refresh();
}

QString TListFilterKeys::fold(const QString& text)
{
    return text::foldKey(text);
}

const QString& TListFilterKeys::text(int loadedRow) const
{
    static const QString empty;
    if (!m_table)
        return empty;
    // A table loaded after the filter was installed has its fields only from then on.
    if (m_fieldIndex < 0)
        m_fieldIndex = m_table->fieldIndex(m_field);
    const QVariant& value = m_table->loadedValue(loadedRow, m_fieldIndex);
    // A string is returned by reference without a copy; other types go into m_converted, which the
    // next call overwrites.
    if (value.metaType().id() == QMetaType::QString)
        return *static_cast<const QString*>(value.constData());
    if (!value.isValid())
        return empty;
    m_converted = value.toString();
    return m_converted;
}

bool TListFilterKeys::contains(int loadedRow, const QString& needle) const
{
    const QString& haystack = text(loadedRow);
    const qsizetype n = needle.size();
    const qsizetype last = haystack.size() - n;
    // An empty needle matches every row, including rows whose field is empty.
    if (n == 0)
        return true;
    const char16_t* keys = text::foldKeyUnits();
    const QChar* h = haystack.constData();
    const QChar* q = needle.constData();
    const char16_t first = q[0].unicode();
    for (qsizetype i = 0; i <= last; ++i) {
        if (keys[h[i].unicode()] != first)
            continue;
        qsizetype k = 1;
        while (k < n && keys[h[i + k].unicode()] == q[k].unicode())
            ++k;
        if (k == n)
            return true;
    }
    return false;
}

bool TListFilterKeys::refresh()
{
    if (!m_table)
        return false;
    const int previousIndex = m_fieldIndex;
    m_fieldIndex = m_table->fieldIndex(m_field);
    // True only when the field existed both before and after, and changed column.
    return previousIndex >= 0 && m_fieldIndex >= 0 && m_fieldIndex != previousIndex;
}
