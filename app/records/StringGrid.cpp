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
        return;
    }
    removeRow(row);
}
