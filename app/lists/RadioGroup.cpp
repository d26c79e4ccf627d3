/*
 * Builds a captioned box of radio buttons in a grid, all in one exclusive button group whose ids
 * are the items' indices. The index that clicked reports, that itemIndex reads and that
 * setItemIndex takes therefore all use one numbering, and setItems can rebuild the buttons at any
 * time.
 */
#include "app/lists/RadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

#include <algorithm>

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(caption, parent), m_group(new QButtonGroup(this))
{
    // The layout must exist before setItems, which fetches it through this->layout() and casts it
    // to QGridLayout.
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setVerticalSpacing(0);
    setItems(items, columns);
    connect(m_group, &QButtonGroup::idClicked, this, &TRadioGroup::clicked);
}

void TRadioGroup::setItems(const QStringList& items, int columns)
{
    for (QAbstractButton* button : m_group->buttons()) {
        m_group->removeButton(button);
        delete button;
    }
    m_items = items;
    auto* layout = static_cast<QGridLayout*>(this->layout());
    // A column count of zero or less counts as one, so the division below never divides by zero;
    // with 2 columns, item 4 goes to row 2, column 0.
    const int perRow = std::max(columns, 1);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        m_group->addButton(button, i);
        layout->addWidget(button, i / perRow, i % perRow);
    }
}

int TRadioGroup::itemIndex() const
{
    // checkedId gives -1 while no button is checked.
    return m_group->checkedId();
}

void TRadioGroup::setItemIndex(int index)
{
    // An index without a button does nothing, and checking a button from code does not emit
    // idClicked.
    if (QAbstractButton* button = m_group->button(index))
        button->setChecked(true);
}

QAbstractButton* TRadioGroup::item(int index) const
{
    return m_group->button(index);
}
