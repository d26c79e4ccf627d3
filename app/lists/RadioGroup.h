#pragma once

#include <QGroupBox>
#include <QStringList>

class QAbstractButton;
class QButtonGroup;

// A captioned group of radio items in columns. clicked() comes from the user's click only: selecting an item from
// code (setItemIndex) runs no handler.
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent = nullptr);

    int itemIndex() const; // -1 when none is selected
    void setItemIndex(int index);
    QStringList items() const { return m_items; }
    // Replaces the items, laid out in `columns` columns; none is selected.
    void setItems(const QStringList& items, int columns);
    QAbstractButton* item(int index) const;

signals:
    void clicked(int index);

private:
    QStringList m_items;
    QButtonGroup* m_group;
};
