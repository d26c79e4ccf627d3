#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class TMemoryTable;

// What the quick-search filter compares: the field's text lower-cased (A to Z only) and folded by SansAccent, each
// unit looked up in a table as the rows are matched, so that nothing is made per row beforehand and the first search
// after a load costs what the next ones do.
class TListFilterKeys : public QObject {
    Q_OBJECT
public:
    TListFilterKeys(TMemoryTable* table, const QString& field, QObject* parent = nullptr);

    // The field's text in a loaded row (empty for NULL); valid until the next call.
    const QString& text(int loadedRow) const;
    // Whether the row's folded text holds `needle` (made by fold()).
    bool contains(int loadedRow, const QString& needle) const;
    // The searched text folded as the rows are, its quotes kept single: SansAccent doubles every quote of a text
    // and of the searched text alike, which finds the same rows.
    static QString fold(const QString& text);

    // Follows the table's fields; true when the field moved to another column.
    bool refresh();
    int fieldIndex() const { return m_fieldIndex; }

private:
    QPointer<TMemoryTable> m_table;
    QString m_field;
    mutable int m_fieldIndex = -1;
    mutable QString m_converted; // a value that is not text, as text
};
