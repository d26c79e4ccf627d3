#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

class TMemoryTable;

// What the quick-search filter compares, worked out per loaded row once per load rather than per keystroke: the
// field's text lower-cased (A to Z only) and folded by SansAccent. Each entry keeps the text it was made from, so a
// row that an edit replaced, or that moved with an insert or delete, is never matched on stale text. The entries
// are made when a quick search first needs them, not at every load: letters and sorts never read them.
class TListFilterKeys : public QObject {
    Q_OBJECT
public:
    TListFilterKeys(TMemoryTable* table, const QString& field, QObject* parent = nullptr);

    // The field's text in a loaded row (empty for NULL); valid until the next call.
    const QString& text(int loadedRow) const;
    // Whether the folded text of the row holds `foldedNeedle` (made by fold()).
    bool contains(int loadedRow, const QString& foldedNeedle) const;
    static QString fold(const QString& text);

    // Makes the entries (once; refresh() keeps them in line from then on).
    void prepare();
    // Brings the entries in line with the loaded rows; true when the field moved to another column.
    bool refresh();
    int fieldIndex() const { return m_fieldIndex; }

private:
    struct Entry {
        QString source;
        QString folded;
    };
    bool isCurrent(const Entry& entry, const QString& text) const;
    void update();

    QPointer<TMemoryTable> m_table;
    QString m_field;
    mutable int m_fieldIndex = -1;
    mutable QString m_converted; // a value that is not text, as text
    std::vector<Entry> m_entries;
    bool m_prepared = false;
};
