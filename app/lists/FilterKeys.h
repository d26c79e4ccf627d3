#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <vector>

class TMemoryTable;

// What the quick-search filter compares, worked out per loaded row once per load rather than per keystroke: the
// field's text lower-cased (A to Z only) and folded by SansAccent. Each entry keeps the text it was made from, so a
// row that an edit replaced, or that moved with an insert or delete, is never matched on stale text. The entries
// are made in idle time once the rows are in, or at once when a quick search needs them first, never while a load
// hands its rows over: letters and sorts do not read them.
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
    // The same a slice of rows at a time between events.
    void prepareInIdle();
    static constexpr int IdleRows = 10000;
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
    void prepareSome();

    QPointer<TMemoryTable> m_table;
    QString m_field;
    mutable int m_fieldIndex = -1;
    mutable QString m_converted;  // a value that is not text, as text
    std::vector<Entry> m_entries; // in idle time, made for the first rows only
    bool m_prepared = false;
    quint64 m_generation = 0; // of the rows the entries were brought in line with
    QTimer* m_idle = nullptr;
};
