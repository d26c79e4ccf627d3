#include "app/lists/FilterKeys.h"

#include "app/core/MemoryTable.h"
#include "common/text/TextHelpers.h"

#include <algorithm>

TListFilterKeys::TListFilterKeys(TMemoryTable* table, const QString& field, QObject* parent)
    : QObject(parent), m_table(table), m_field(field)
{
    connect(table, &TMemoryTable::reset, this, &TListFilterKeys::refresh);
    refresh();
}

QString TListFilterKeys::fold(const QString& text)
{
    return text::asciiLower(text::SansAccent(text));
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
    if (value.metaType().id() == QMetaType::QString)
        return *static_cast<const QString*>(value.constData());
    if (!value.isValid())
        return empty;
    m_converted = value.toString();
    return m_converted;
}

bool TListFilterKeys::isCurrent(const Entry& entry, const QString& text) const
{
    // A shared buffer cannot change while the entry holds it, so the same buffer means the same text.
    return entry.source.constData() == text.constData() && entry.source.size() == text.size();
}

bool TListFilterKeys::contains(int loadedRow, const QString& foldedNeedle) const
{
    const QString& current = text(loadedRow);
    if (loadedRow >= 0 && loadedRow < int(m_entries.size())) {
        const Entry& entry = m_entries[std::size_t(loadedRow)];
        if (isCurrent(entry, current))
            return entry.folded.contains(foldedNeedle);
    }
    return fold(current).contains(foldedNeedle);
}

void TListFilterKeys::prepare()
{
    if (m_prepared || !m_table)
        return;
    m_prepared = true;
    update();
}

void TListFilterKeys::prepareInIdle()
{
    if (m_prepared || !m_table)
        return;
    if (!m_idle) {
        m_idle = new QTimer(this);
        m_idle->setSingleShot(true);
        m_idle->setInterval(0);
        connect(m_idle, &QTimer::timeout, this, &TListFilterKeys::prepareSome);
    }
    m_idle->start();
}

void TListFilterKeys::prepareSome()
{
    if (m_prepared || !m_table || !m_table->isOpen())
        return;
    if (m_fieldIndex < 0)
        m_fieldIndex = m_table->fieldIndex(m_field);
    const int rows = m_table->totalRowCount();
    const int end = std::min(rows, int(m_entries.size()) + IdleRows);
    m_entries.reserve(std::size_t(rows));
    // Rows added or deleted meanwhile leave some entries on other rows: contains() folds those afresh, and the
    // first refresh once prepared puts them back in line.
    for (int row = int(m_entries.size()); row < end; ++row) {
        const QString current = text(row);
        m_entries.push_back({current, fold(current)});
    }
    if (int(m_entries.size()) >= rows)
        m_prepared = true;
    else
        m_idle->start();
}

bool TListFilterKeys::refresh()
{
    if (!m_table) {
        m_entries.clear();
        return false;
    }
    const int previousIndex = m_fieldIndex;
    m_fieldIndex = m_table->fieldIndex(m_field);
    if (m_fieldIndex != previousIndex)
        m_entries.clear();
    // A filter or a sort leaves the rows as they were: nothing to walk.
    if (m_prepared && (m_fieldIndex != previousIndex || m_generation != m_table->rowsGeneration()))
        update();
    return previousIndex >= 0 && m_fieldIndex >= 0 && m_fieldIndex != previousIndex;
}

void TListFilterKeys::update()
{
    m_generation = m_table->rowsGeneration();
    const int rows = m_table->totalRowCount();
    // Most resets only change the filter or the order: every entry still holds its row's text.
    if (int(m_entries.size()) == rows) {
        int row = 0;
        while (row < rows && isCurrent(m_entries[std::size_t(row)], text(row)))
            ++row;
        if (row == rows)
            return;
    }
    std::vector<Entry> entries;
    entries.reserve(std::size_t(rows));
    // Rows keep their relative order through inserts and deletes: walk both lists, reusing the entries that still
    // match and skipping those of deleted rows.
    std::size_t old = 0;
    for (int row = 0; row < rows; ++row) {
        const QString current = text(row); // a copy: the entry keeps it
        std::size_t probe = old;
        while (probe < m_entries.size() && probe < old + 2 && !isCurrent(m_entries[probe], current))
            ++probe;
        if (probe < m_entries.size() && isCurrent(m_entries[probe], current)) {
            entries.push_back(std::move(m_entries[probe]));
            old = probe + 1;
        } else {
            entries.push_back({current, fold(current)});
        }
    }
    m_entries = std::move(entries);
}
