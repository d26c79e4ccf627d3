/*
 * Implements a QTableWidget that is addressed column first and never drops below one row. A
 * delegate gives the credit look and holds the one editable column to a Windows-1252 byte count.
 * Record numbers, the texts they were stored with and row marks live as custom data roles on the
 * items. Because of that they travel with takeItem and setItem when moveRow shifts a row. The mark
 * sits on column 0 only. A drag starts only on column 0 and ends with moveRow and then rowMoved.
 */
#include "app/records/StringGrid.h"

#include "app/core/LineMetrics.h"
#include "common/text/Cp1252.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QValidator>

#include <utility>

namespace {

// Holds a cell editor's text to a number of Windows-1252 bytes.
class ByteLimitValidator : public QValidator {
public:
    ByteLimitValidator(int maxBytes, QObject* parent) : QValidator(parent), m_maxBytes(maxBytes) {}
    State validate(QString& input, int&) const override
    {
        // An empty optional from the encoder, meaning some character has no byte, is Invalid just
        // like a text that is too long. With a limit of 3, "abcd" needs 4 bytes and is Invalid.
        const std::optional<QByteArray> bytes = cp1252::encode(input);
        return bytes && bytes->size() <= m_maxBytes ? Acceptable : Invalid;
    }
    // Cuts a failing text down to its longest start that fits, dropping characters that cannot be
    // encoded.
    void fixup(QString& input) const override { input = fitToBytes(input, m_maxBytes); }

private:
    int m_maxBytes;
};

class CreditDelegate : public QStyledItemDelegate {
public:
    explicit CreditDelegate(TStringGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // No editor for any other column, so only the editable column can be typed into.
        if (index.column() != m_grid->editableColumn())
            return nullptr;
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setValidator(new ByteLimitValidator(m_grid->editableBytes(), line));
        return editor;
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // The text is taken before the commit so cellEdited fires only on a real change.
        // Committing the same text emits nothing.
        const QString before = index.data().toString();
        QStyledItemDelegate::setModelData(editor, model, index);
        if (index.data().toString() != before)
            emit m_grid->cellEdited(index.row(), index.column());
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Column 0 is painted as fixed whatever its selection state.
        const bool fixed = index.column() == 0;
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        if (fixed)
            painter->fillRect(option.rect, QColor(224, 255, 255));
        else if (selected)
            painter->fillRect(option.rect, QColor(255, 251, 240));
        else
            painter->fillRect(option.rect, option.palette.base());
        painter->setPen(option.palette.color(QPalette::Text));
        painter->setFont(option.font);
        // At the cell's top, with the room an accented capital needs above the baseline.
        painter->setClipRect(option.rect);
        // The baseline sits 2 pixels (RowPadding / 2) plus the font's full ascent below the cell
        // top, so accented capitals are not clipped.
        const QPointF baseline(option.rect.left(),
                               option.rect.top() + TStringGrid::RowPadding / 2 + lines::fullAscent(option.font));
        painter->drawText(baseline, QLatin1Char(' ') + index.data().toString());
        painter->restore();
    }

private:
    TStringGrid* m_grid;
};

} // namespace

QString fitToBytes(const QString& text, int maxBytes)
{
    QString out;
    int bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is taken as one character so canEncode sees it whole. A high surrogate
        // in the last place is taken alone.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, length);
        i += length - 1;
        // Skipped characters use none of the budget, so a character that cannot be encoded does
        // not end the text.
        if (!cp1252::canEncode(character))
            continue;
        // Each kept character counts as one byte, and the first one past the budget ends the loop.
        // For "abc" with a limit of 2, the result is "ab".
        if (bytes + 1 > maxBytes)
            break;
        out += character;
        ++bytes;
    }
    return out;
}

// Starts with one row, no headers and no in-place editing until setEditableColumn turns it on.
TStringGrid::TStringGrid(const QString& name, int columns, QWidget* parent) : QTableWidget(1, columns, parent)
{
    setObjectName(name);
    verticalHeader()->hide();
    horizontalHeader()->hide();
    // Row height follows the font here, and changeEvent fits it again on every font change.
    fitRowsToFont();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
}

int TStringGrid::rowHeightFor(const QFont& font)
{
    return lines::fullLineHeight(font) + RowPadding;
}

void TStringGrid::fitRowsToFont()
{
    verticalHeader()->setDefaultSectionSize(rowHeightFor(font()));
}

void TStringGrid::changeEvent(QEvent* e)
{
    QTableWidget::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        fitRowsToFont();
}

QString TStringGrid::cells(int column, int row) const
{
    // The arguments are swapped for item(row, column). A cell with no item reads as an empty
    // string.
    const QTableWidgetItem* it = item(row, column);
    return it ? it->text() : QString();
}

void TStringGrid::setCells(int column, int row, const QString& text)
{
    // A row past the end grows the grid. For example, row 5 on a grid of 2 rows makes 6 rows. A
    // negative row or a column out of range is ignored.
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
    // Keeps the one-row minimum: 0 or a negative count gives 1 row.
    QTableWidget::setRowCount(qMax(1, rows));
}

void TStringGrid::setColumnWidths(const QList<int>& widths)
{
    for (int c = 0; c < widths.size() && c < columnCount(); ++c) {
        // A width of 0 hides the column. A negative width leaves it shown at its current width.
        // Only columns inside both the list and the grid are touched.
        setColumnHidden(c, widths[c] == 0);
        if (widths[c] > 0)
            setColumnWidth(c, widths[c]);
    }
}

void TStringGrid::setCreditLook(bool on)
{
    // Only installs the delegate. A call with false leaves the current delegate in place.
    if (on && !dynamic_cast<CreditDelegate*>(itemDelegate()))
        setItemDelegate(new CreditDelegate(this));
}

void TStringGrid::setEditableColumn(int column, int maxBytes)
{
    m_editableColumn = column;
    m_editableBytes = maxBytes;
    // The dynamic_cast check keeps an existing CreditDelegate instead of replacing it on every
    // call.
    if (!dynamic_cast<CreditDelegate*>(itemDelegate()))
        setItemDelegate(new CreditDelegate(this));
    setEditTriggers(column < 0 ? QAbstractItemView::NoEditTriggers
                               : QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed |
                                     QAbstractItemView::SelectedClicked);
}

void TStringGrid::moveRow(int from, int to)
{
    if (from < 0 || to < 0 || from >= rowCount() || to >= rowCount() || from == to)
        return;
    // Items are taken out before removeRow so they survive it. They carry the mark and record
    // roles with them.
    QList<QTableWidgetItem*> moved;
    for (int c = 0; c < columnCount(); ++c)
        moved << takeItem(from, c);
    removeRow(from);
    // `to` is used after the removal, so it is already the final index. Moving row 1 to 3 in 5
    // rows leaves the moved cells at index 3, with old rows 2 and 3 shifted up to 1 and 2.
    insertRow(to);
    for (int c = 0; c < columnCount(); ++c)
        if (moved[c])
            setItem(to, c, moved[c]);
    // With no current column, the selection goes to column 1.
    setCurrentCell(to, currentColumn() < 0 ? 1 : currentColumn());
}

void TStringGrid::mousePressEvent(QMouseEvent* e)
{
    m_pressedRow = -1;
    const QModelIndex at = indexAt(e->position().toPoint());
    // A drag is armed only while row moving is on, with the left button, on a valid cell of column
    // 0.
    if (m_rowMoving && e->button() == Qt::LeftButton && at.isValid() && at.column() == 0)
        m_pressedRow = at.row();
    QTableWidget::mousePressEvent(e);
}

void TStringGrid::mouseReleaseEvent(QMouseEvent* e)
{
    // exchange disarms the drag whatever the release does next.
    const int from = std::exchange(m_pressedRow, -1);
    QTableWidget::mouseReleaseEvent(e);
    if (from < 0 || e->button() != Qt::LeftButton)
        return;
    // rowAt gives -1 below the last row, so a release there moves nothing.
    const int to = rowAt(int(e->position().y()));
    if (to >= 0 && to != from) {
        moveRow(from, to);
        emit rowMoved(from, to);
    }
}

namespace {
// Roles above Qt::UserRole, so they do not clash with the item's text or display data.
constexpr int MarkRole = Qt::UserRole + 1;
constexpr int RecordRole = Qt::UserRole + 2;
constexpr int RecordTextRole = Qt::UserRole + 3;
} // namespace

void TStringGrid::clearCells()
{
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            if (QTableWidgetItem* it = item(r, c)) {
                it->setText(QString());
                // Record numbers and their texts are wiped with the text, and marks are cleared as
                // well. The items themselves stay in place.
                it->setData(RecordRole, QVariant());
                it->setData(RecordTextRole, QVariant());
            }
    clearRowMarks();
}

void TStringGrid::setCellRecord(int column, int row, int number)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return;
    if (!item(row, column))
        setItem(row, column, new QTableWidgetItem);
    QTableWidgetItem* it = item(row, column);
    // The text at this moment is stored next to the number, and cellRecord compares the two.
    // Record 17 set on "Dupont" reads 0 once the cell says "Durand", and 17 again if "Dupont"
    // comes back. A number of 0 or less clears both.
    it->setData(RecordRole, number > 0 ? QVariant(number) : QVariant());
    it->setData(RecordTextRole, number > 0 ? QVariant(it->text()) : QVariant());
}

int TStringGrid::cellRecord(int column, int row) const
{
    const QTableWidgetItem* it = row >= 0 && row < rowCount() ? item(row, column) : nullptr;
    if (!it || it->data(RecordTextRole).toString() != it->text())
        return 0;
    return it->data(RecordRole).toInt();
}

void TStringGrid::setRowMarked(int row, bool marked)
{
    if (row < 0 || row >= rowCount() || columnCount() == 0)
        return;
    if (!item(row, 0))
        setItem(row, 0, new QTableWidgetItem);
    // Unmarking stores an empty QVariant rather than false, so the roles stay as clearCells leaves
    // them.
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
    // qBound clamps the row: -3 inserts at the top, and a row beyond the end appends one.
    insertRow(qBound(0, row, rowCount()));
}

void TStringGrid::removeRowAt(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    // The only row is emptied instead of removed: text, record and mark are cleared on every
    // column. This keeps the one-row minimum.
    if (rowCount() == 1) {
        for (int c = 0; c < columnCount(); ++c) {
            setCells(c, 0, QString());
            setCellRecord(c, 0, 0);
        }
        setRowMarked(0, false);
        return;
    }
    removeRow(row);
}
