#pragma once

#include <QTableWidget>

// A grid of texts addressed as cells(column, row), the shape the record windows' credit and media grids have.
// Column widths of 0 hide a column; its cells keep their text. `tag` is the grid's change flag (0 as loaded,
// -1 once edited). A grid always has at least one row.
class TStringGrid : public QTableWidget {
    Q_OBJECT
public:
    TStringGrid(const QString& name, int columns, QWidget* parent = nullptr);

    QString cells(int column, int row) const;
    void setCells(int column, int row, const QString& text);
    int rowCount() const { return QTableWidget::rowCount(); }
    // Never below one row.
    void setRowCount(int rows);
    // The widths of the columns; 0 hides one.
    void setColumnWidths(const QList<int>& widths);
    // Empties every cell of every row; the row count stays.
    void clearCells();
    // Inserts an empty row at `row` (the rows below move down) / removes it (a last row is emptied instead).
    void insertRowAt(int row);
    void removeRowAt(int row);
    // A mark carried by a row through inserts and removals (the photo waiting to become the poster).
    void setRowMarked(int row, bool marked);
    bool rowMarked(int row) const;
    // The first marked row, -1 when none.
    int markedRow() const;
    void clearRowMarks();
    int currentRowIndex() const { return currentRow() < 0 ? 0 : currentRow(); }

    int tag = 0;
};
