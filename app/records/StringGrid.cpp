#include "app/records/StringGrid.h"

#include <QHeaderView>

TStringGrid::TStringGrid(const QString& name, int columns, QWidget* parent) : QTableWidget(1, columns, parent)
{
    setObjectName(name);
    verticalHeader()->hide();
    horizontalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
}

QString TStringGrid::cells(int column, int row) const
{
    const QTableWidgetItem* it = item(row, column);
    return it ? it->text() : QString();
}

void TStringGrid::setCells(int column, int row, const QString& text)
{
    if (row < 0 || column < 0 || column >= columnCount())
        return;
    if (row >= rowCount())
        setRowCount(row + 1);
    if (QTableWidgetItem* it = item(row, column))
        it->setText(text);
    else
        setItem(row, column, new QTableWidgetItem(text));
}

void TStringGrid::setRowCount(int rows)
{
    QTableWidget::setRowCount(qMax(1, rows));
}

void TStringGrid::setColumnWidths(const QList<int>& widths)
{
    for (int c = 0; c < widths.size() && c < columnCount(); ++c) {
        setColumnHidden(c, widths[c] == 0);
        if (widths[c] > 0)
            setColumnWidth(c, widths[c]);
    }
}

void TStringGrid::clearCells()
{
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            if (QTableWidgetItem* it = item(r, c))
                it->setText(QString());
    clearRowMarks();
}

namespace {
constexpr int MarkRole = Qt::UserRole + 1;
}

void TStringGrid::setRowMarked(int row, bool marked)
{
    if (row < 0 || row >= rowCount() || columnCount() == 0)
        return;
    if (!item(row, 0))
        setItem(row, 0, new QTableWidgetItem);
    item(row, 0)->setData(MarkRole, marked ? QVariant(true) : QVariant());
}

bool TStringGrid::rowMarked(int row) const
{
    const QTableWidgetItem* it = row >= 0 && row < rowCount() ? item(row, 0) : nullptr;
    return it && it->data(MarkRole).toBool();
}

int TStringGrid::markedRow() const
{
    for (int r = 0; r < rowCount(); ++r)
        if (rowMarked(r))
            return r;
    return -1;
}

void TStringGrid::clearRowMarks()
{
    for (int r = 0; r < rowCount(); ++r)
        if (QTableWidgetItem* it = item(r, 0))
            it->setData(MarkRole, QVariant());
}

void TStringGrid::insertRowAt(int row)
{
    insertRow(qBound(0, row, rowCount()));
}

void TStringGrid::removeRowAt(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    if (rowCount() == 1) {
        for (int c = 0; c < columnCount(); ++c)
            setCells(c, 0, QString());
        setRowMarked(0, false);
        return;
    }
    removeRow(row);
}
