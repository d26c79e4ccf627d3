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
    // The stored record a cell's text stands for, as loaded or saved; it moves with its row and is forgotten
    // (0) once the cell holds another text.
    void setCellRecord(int column, int row, int number);
    int cellRecord(int column, int row) const;

    // Moves a row's cells and mark from one place to another, the rows between shifting by one.
    void moveRow(int from, int to);
    // Rows dragged by their first (fixed) column are moved; rowMoved follows each real move.
    void setRowMoving(bool on) { m_rowMoving = on; }
    // The credit grids' look: the first column drawn as fixed, in light cyan, selected cells in cream, each text
    // after a blank.
    void setCreditLook(bool on);
    // The one column typed into in place (-1: none), its text held to `maxBytes` Windows-1252 bytes.
    void setEditableColumn(int column, int maxBytes);
    int editableColumn() const { return m_editableColumn; }
    int editableBytes() const { return m_editableBytes; }

    int tag = 0;

    // A row holds its font's full line height (accented capitals included) and this much more.
    static constexpr int RowPadding = 4;
    static int rowHeightFor(const QFont& font);

signals:
    void rowMoved(int from, int to);
    // A cell's text was changed by typing in it.
    void cellEdited(int row, int column);

protected:
    void changeEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void fitRowsToFont();

    bool m_rowMoving = false;
    int m_pressedRow = -1;
    int m_editableColumn = -1;
    int m_editableBytes = 0;
};

// The longest start of `text` that fits `maxBytes` Windows-1252 bytes, characters without a byte left out.
QString fitToBytes(const QString& text, int maxBytes);
