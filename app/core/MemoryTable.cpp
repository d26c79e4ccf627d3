#include "app/core/MemoryTable.h"

#include "common/text/TextHelpers.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <bit>
#include <numeric>

namespace {

const QVariant& nullValue()
{
    static const QVariant null;
    return null;
}

bool isIntegral(int type)
{
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isNumeric(int type)
{
    return isIntegral(type) || type == QMetaType::Double || type == QMetaType::Float;
}

// The QString inside a variant, without the copy toString() makes.
const QString& textOf(const QVariant& value)
{
    return *static_cast<const QString*>(value.constData());
}

template <class T> int threeWay(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

template <class T> int threeWayAs(const QVariant& a, const QVariant& b)
{
    return threeWay(*static_cast<const T*>(a.constData()), *static_cast<const T*>(b.constData()));
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

// A case-insensitive sort compares texts accents aside too ("À bout" among the a's): each unit is folded by the
// program's key, then case-folded as QString::compare does.
char16_t insensitiveUnit(char16_t unit)
{
    return static_cast<char16_t>(QChar::toCaseFolded(char32_t(text::foldKeyChar(QChar(unit)).unicode())));
}

int compareInsensitive(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ua = a[i].unicode();
        const char16_t ub = b[i].unicode();
        // A surrogate pair folds as a whole: the rest is compared by QString, on the folded texts.
        if (QChar::isSurrogate(ua) || QChar::isSurrogate(ub))
            return sign(QString::compare(text::foldKey(a.sliced(i).toString()), text::foldKey(b.sliced(i).toString()),
                                         Qt::CaseInsensitive));
        const char16_t x = insensitiveUnit(ua);
        const char16_t y = insensitiveUnit(ub);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (b.size() < a.size() ? 1 : 0);
}

int compareTextsAs(QStringView a, QStringView b, Qt::CaseSensitivity sensitivity)
{
    return sensitivity == Qt::CaseInsensitive ? compareInsensitive(a, b) : sign(a.compare(b, Qt::CaseSensitive));
}

// NULL before everything; the common types are read in place since a sort calls this millions of times.
int compareValues(const QVariant& a, const QVariant& b, Qt::CaseSensitivity sensitivity)
{
    const bool aNull = !a.isValid();
    const bool bNull = !b.isValid();
    if (aNull || bNull)
        return int(bNull) - int(aNull);
    const int ta = a.metaType().id();
    const int tb = b.metaType().id();
    if (ta == tb) {
        switch (ta) {
        case QMetaType::QString:
            return compareTextsAs(textOf(a), textOf(b), sensitivity);
        case QMetaType::Int:
            return threeWayAs<int>(a, b);
        case QMetaType::LongLong:
            return threeWayAs<qlonglong>(a, b);
        case QMetaType::Double:
            return threeWayAs<double>(a, b);
        case QMetaType::QDate:
            return threeWayAs<QDate>(a, b);
        case QMetaType::QTime:
            return threeWayAs<QTime>(a, b);
        case QMetaType::QDateTime:
            return threeWayAs<QDateTime>(a, b);
        default:
            break;
        }
    }
    if (isNumeric(ta) && isNumeric(tb)) {
        if (isIntegral(ta) && isIntegral(tb))
            return threeWay(a.toLongLong(), b.toLongLong());
        return threeWay(a.toDouble(), b.toDouble());
    }
    const QPartialOrdering order = QVariant::compare(a, b);
    if (order == QPartialOrdering::Less)
        return -1;
    if (order == QPartialOrdering::Greater)
        return 1;
    if (order == QPartialOrdering::Equivalent)
        return 0;
    return compareTextsAs(a.toString(), b.toString(), sensitivity);
}

// A sort reads each value once into a compact cell: comparing cells touches neither the rows nor, mostly,
// the texts, which keeps a 100,000-row sort in cache. Cells compare exactly as compareValues does.
enum class CellKind : quint8 { Null, Integer, Real, Text, Date, DateTime, Time, Other };

struct SortCell {
    quint64 head0 = 0; // texts: units 0-3, big-endian, folded when case-insensitive; others: the ordered value
    quint64 head1 = 0; // texts: units 4-7
    const QChar* text = nullptr;
    qsizetype size = 0;
    CellKind kind = CellKind::Null;
    bool headUsable = false; // false when a surrogate sits in the head: folding then needs the whole pair
};

constexpr qsizetype kHeadUnits = 8;

SortCell makeCell(const QVariant& value, Qt::CaseSensitivity sensitivity)
{
    SortCell cell;
    if (!value.isValid())
        return cell;
    const int type = value.metaType().id();
    if (type == QMetaType::QString) {
        const QString& text = textOf(value);
        cell.kind = CellKind::Text;
        cell.text = text.constData();
        cell.size = text.size();
        cell.headUsable = true;
        const qsizetype units = std::min(cell.size, kHeadUnits);
        for (qsizetype i = 0; i < units; ++i) {
            char16_t unit = text[i].unicode();
            if (QChar::isSurrogate(unit)) {
                cell.headUsable = false;
                break;
            }
            // The same per-unit folding as compareInsensitive's.
            if (sensitivity == Qt::CaseInsensitive)
                unit = insensitiveUnit(unit);
            (i < 4 ? cell.head0 : cell.head1) |= quint64(unit) << (48 - 16 * (i % 4));
        }
        return cell;
    }
    if (isIntegral(type)) {
        cell.kind = CellKind::Integer;
        cell.head0 = static_cast<quint64>(value.toLongLong());
    } else if (type == QMetaType::Double || type == QMetaType::Float) {
        cell.kind = CellKind::Real;
        cell.head0 = std::bit_cast<quint64>(value.toDouble());
    } else if (type == QMetaType::QDate) {
        cell.kind = CellKind::Date;
        cell.head0 = static_cast<quint64>(static_cast<const QDate*>(value.constData())->toJulianDay());
    } else if (type == QMetaType::QDateTime && static_cast<const QDateTime*>(value.constData())->isValid()) {
        cell.kind = CellKind::DateTime;
        cell.head0 = static_cast<quint64>(static_cast<const QDateTime*>(value.constData())->toMSecsSinceEpoch());
    } else if (type == QMetaType::QTime && static_cast<const QTime*>(value.constData())->isValid()) {
        cell.kind = CellKind::Time;
        cell.head0 = static_cast<quint64>(static_cast<const QTime*>(value.constData())->msecsSinceStartOfDay());
    } else {
        cell.kind = CellKind::Other;
    }
    return cell;
}

double realOf(const SortCell& cell)
{
    return cell.kind == CellKind::Integer ? double(qint64(cell.head0)) : std::bit_cast<double>(cell.head0);
}

int compareTexts(const SortCell& a, const SortCell& b, Qt::CaseSensitivity sensitivity)
{
    if (!a.headUsable || !b.headUsable)
        return compareTextsAs(QStringView(a.text, a.size), QStringView(b.text, b.size), sensitivity);
    if (a.head0 != b.head0)
        return a.head0 < b.head0 ? -1 : 1;
    if (a.head1 != b.head1)
        return a.head1 < b.head1 ? -1 : 1;
    // Equal heads: the units after them decide, then the length (zero padding made a shorter text compare
    // equal so far).
    const qsizetype skipA = std::min(a.size, kHeadUnits);
    const qsizetype skipB = std::min(b.size, kHeadUnits);
    const int tail = compareTextsAs(QStringView(a.text + skipA, a.size - skipA),
                                    QStringView(b.text + skipB, b.size - skipB), sensitivity);
    return tail != 0 ? tail : threeWay(a.size, b.size);
}

// 2 when the kinds differ in a way only compareValues settles.
int compareCells(const SortCell& a, const SortCell& b, Qt::CaseSensitivity sensitivity)
{
    if (a.kind != b.kind) {
        if (a.kind == CellKind::Null || b.kind == CellKind::Null)
            return a.kind == CellKind::Null ? -1 : 1;
        const bool aNumber = a.kind == CellKind::Integer || a.kind == CellKind::Real;
        const bool bNumber = b.kind == CellKind::Integer || b.kind == CellKind::Real;
        return aNumber && bNumber ? threeWay(realOf(a), realOf(b)) : 2;
    }
    switch (a.kind) {
    case CellKind::Null:
        return 0;
    case CellKind::Text:
        return compareTexts(a, b, sensitivity);
    case CellKind::Real:
        return threeWay(realOf(a), realOf(b));
    case CellKind::Other:
        return 2;
    default:
        return threeWay(qint64(a.head0), qint64(b.head0));
    }
}

} // namespace

TMemoryTable::TMemoryTable(const QString& name, QObject* parent) : QObject(parent), m_name(name) {}

void TMemoryTable::open()
{
    if (m_source) {
        load(m_source());
        return;
    }
    // No source: open and empty, with whatever structure it had.
    emit aboutToReset();
    m_rows.clear();
    m_order.clear();
    m_open = true;
    m_current = -1;
    emit reset();
    emit afterScroll();
}

void TMemoryTable::close()
{
    const bool hadRow = m_current >= 0;
    emit aboutToReset();
    // Release the memory: a closed list may stay closed for long. The structure, filter and sort stay
    // for the next open.
    std::vector<std::vector<QVariant>>().swap(m_rows);
    std::vector<int>().swap(m_order);
    m_open = false;
    m_current = -1;
    emit reset();
    if (hadRow)
        emit afterScroll();
}

void TMemoryTable::load(const fb::Dataset& data)
{
    emit aboutToReset();
    m_columns = data.columns();
    const int rows = data.rowCount();
    const int columns = data.columnCount();
    m_rows.clear();
    m_rows.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        std::vector<QVariant>& row = m_rows.emplace_back();
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row.push_back(data.value(r, c)); // shares the text, no deep copy
    }
    m_open = true;
    rebuildOrder();
    m_current = m_order.empty() ? -1 : 0;
    emit reset();
    emit afterScroll();
}

int TMemoryTable::fieldCount() const
{
    return static_cast<int>(m_columns.size());
}

QStringList TMemoryTable::fieldNames() const
{
    QStringList names;
    names.reserve(fieldCount());
    for (const fb::Column& column : m_columns)
        names.append(column.name);
    return names;
}

int TMemoryTable::fieldIndex(const QString& name) const
{
    for (int i = 0; i < fieldCount(); ++i)
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TMemoryTable::rowCount() const
{
    return static_cast<int>(m_order.size());
}

int TMemoryTable::totalRowCount() const
{
    return static_cast<int>(m_rows.size());
}

const QVariant& TMemoryTable::value(int row, int field) const
{
    if (row < 0 || row >= rowCount())
        return nullValue();
    return loadedValue(m_order[row], field);
}

QVariant TMemoryTable::value(int row, const QString& field) const
{
    return value(row, fieldIndex(field));
}

QVariant TMemoryTable::fieldValue(const QString& field) const
{
    return value(m_current, fieldIndex(field));
}

const QVariant& TMemoryTable::loadedValue(int loadedRow, int field) const
{
    if (loadedRow < 0 || loadedRow >= totalRowCount() || field < 0 || field >= fieldCount())
        return nullValue();
    return m_rows[loadedRow][field];
}

void TMemoryTable::moveTo(int row, bool always)
{
    const int target = m_order.empty() ? -1 : std::clamp(row, 0, rowCount() - 1);
    const bool moved = target != m_current;
    m_current = target;
    if (moved || always)
        emit afterScroll();
}

void TMemoryTable::setCurrentRow(int row)
{
    moveTo(row, false);
}

void TMemoryTable::first()
{
    moveTo(0, true);
}

void TMemoryTable::last()
{
    moveTo(rowCount() - 1, true);
}

void TMemoryTable::next()
{
    if (m_current >= 0 && m_current + 1 < rowCount())
        moveTo(m_current + 1, false);
}

void TMemoryTable::prior()
{
    if (m_current > 0)
        moveTo(m_current - 1, false);
}

bool TMemoryTable::locate(const QString& field, const QVariant& value, LocateOptions options)
{
    const int f = fieldIndex(field);
    if (f < 0)
        return false;
    const Qt::CaseSensitivity sensitivity = options.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // The key is converted once, not per row.
    const bool wantNull = !value.isValid();
    bool isNumber = false;
    const double number = value.toDouble(&isNumber);
    const QString text = value.toString();
    const auto matches = [&](const QVariant& cell) {
        if (wantNull || !cell.isValid())
            return wantNull && !cell.isValid();
        const int type = cell.metaType().id();
        if (type == QMetaType::QString)
            return options.partialKey ? textOf(cell).startsWith(text, sensitivity)
                                      : textOf(cell).compare(text, sensitivity) == 0;
        if (isNumeric(type))
            return isNumber && cell.toDouble() == number;
        if (cell.metaType() == value.metaType())
            return cell == value;
        return cell.toString().compare(text, sensitivity) == 0;
    };
    for (int row = 0; row < rowCount(); ++row) {
        if (matches(m_rows[m_order[row]][f])) {
            moveTo(row, true);
            return true;
        }
    }
    return false;
}

void TMemoryTable::setFilter(std::function<bool(int loadedRow)> accept)
{
    m_filter = std::move(accept);
    rebuildKeepingCurrent();
}

void TMemoryTable::clearFilter()
{
    m_filter = nullptr;
    rebuildKeepingCurrent();
}

void TMemoryTable::setSort(const std::vector<SortField>& fields)
{
    m_sort = fields;
    rebuildKeepingCurrent();
}

void TMemoryTable::clearSort()
{
    m_sort.clear();
    rebuildKeepingCurrent();
}

std::vector<TMemoryTable::SortKey> TMemoryTable::sortKeys() const
{
    std::vector<SortKey> keys;
    for (const SortField& field : m_sort) {
        const int index = fieldIndex(field.name);
        if (index >= 0)
            keys.push_back({index, field.descending, field.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive});
    }
    return keys;
}

int TMemoryTable::compareRows(int loadedA, int loadedB, const std::vector<SortKey>& keys) const
{
    const std::vector<QVariant>& a = m_rows[loadedA];
    const std::vector<QVariant>& b = m_rows[loadedB];
    for (const SortKey& key : keys) {
        const int result = compareValues(a[key.field], b[key.field], key.sensitivity);
        if (result != 0)
            return key.descending ? -result : result;
    }
    return 0;
}

void TMemoryTable::rebuildOrder()
{
    const int rows = totalRowCount();
    m_order.clear();
    if (m_filter) {
        m_order.reserve(rows);
        for (int row = 0; row < rows; ++row)
            if (m_filter(row))
                m_order.push_back(row);
    } else {
        m_order.resize(rows);
        std::iota(m_order.begin(), m_order.end(), 0);
    }
    const std::vector<SortKey> keys = sortKeys();
    if (keys.empty())
        return;
    // The first field's cells are sorted with their rows, so that merging reads them in sequence; the
    // other fields are only read on ties, by loaded row. The texts stay shared with the rows.
    struct Entry {
        SortCell cell;
        int row;
    };
    std::vector<Entry> entries;
    entries.reserve(m_order.size());
    for (int row : m_order)
        entries.push_back({makeCell(m_rows[row][keys[0].field], keys[0].sensitivity), row});
    std::vector<std::vector<SortCell>> cells(keys.size());
    for (std::size_t k = 1; k < keys.size(); ++k) {
        cells[k].resize(rows);
        for (int row : m_order)
            cells[k][row] = makeCell(m_rows[row][keys[k].field], keys[k].sensitivity);
    }
    const auto decide = [&](const SortKey& key, int result, int a, int b) {
        if (result == 2)
            result = compareValues(m_rows[a][key.field], m_rows[b][key.field], key.sensitivity);
        return key.descending ? -result : result;
    };
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        int result = decide(keys[0], compareCells(a.cell, b.cell, keys[0].sensitivity), a.row, b.row);
        for (std::size_t k = 1; result == 0 && k < keys.size(); ++k)
            result = decide(keys[k], compareCells(cells[k][a.row], cells[k][b.row], keys[k].sensitivity), a.row, b.row);
        return result < 0;
    });
    for (std::size_t i = 0; i < entries.size(); ++i)
        m_order[i] = entries[i].row;
}

void TMemoryTable::rebuildKeepingCurrent()
{
    const int before = currentLoadedRow();
    emit aboutToReset();
    rebuildOrder();
    m_current = -1;
    if (before >= 0) {
        const auto found = std::find(m_order.begin(), m_order.end(), before);
        if (found != m_order.end())
            m_current = static_cast<int>(found - m_order.begin());
    }
    if (m_current < 0 && !m_order.empty())
        m_current = 0;
    emit reset();
    if (currentLoadedRow() != before)
        emit afterScroll();
}

std::vector<QVariant> TMemoryTable::makeRow(const QVariantList& values) const
{
    std::vector<QVariant> row(fieldCount());
    const int given = std::min(fieldCount(), static_cast<int>(values.size()));
    for (int i = 0; i < given; ++i)
        row[i] = values[i];
    return row;
}

int TMemoryTable::placeNewRow(int loadedRow, int unsortedPosition)
{
    if (m_filter && !m_filter(loadedRow))
        return -1;
    int position = unsortedPosition;
    const std::vector<SortKey> keys = sortKeys();
    if (!keys.empty()) {
        // Where a rebuild would put it: ties by load order, as the stable sort leaves them.
        const auto found = std::lower_bound(m_order.begin(), m_order.end(), loadedRow, [&](int a, int b) {
            const int result = compareRows(a, b, keys);
            return result != 0 ? result < 0 : a < b;
        });
        position = static_cast<int>(found - m_order.begin());
    }
    m_order.insert(m_order.begin() + position, loadedRow);
    if (m_current >= position)
        ++m_current;
    return position;
}

void TMemoryTable::setValue(int row, const QString& field, const QVariant& value)
{
    const int f = fieldIndex(field);
    if (row < 0 || row >= rowCount() || f < 0)
        return;
    m_rows[m_order[row]][f] = value;
    emit rowChanged(row);
}

int TMemoryTable::appendRow(const QVariantList& values)
{
    if (!m_open)
        return -1;
    const bool hadRow = m_current >= 0;
    emit aboutToReset();
    m_rows.push_back(makeRow(values));
    const int position = placeNewRow(totalRowCount() - 1, rowCount());
    if (m_current < 0 && !m_order.empty())
        m_current = 0;
    emit reset();
    if (!hadRow && m_current >= 0)
        emit afterScroll();
    emit rowsEdited();
    return position;
}

int TMemoryTable::insertRow(int row, const QVariantList& values)
{
    if (!m_open)
        return -1;
    row = std::clamp(row, 0, rowCount());
    // Inserted into the load order before the visible row, so that a later rebuild keeps it there.
    const int loaded = row < rowCount() ? m_order[row] : totalRowCount();
    const bool hadRow = m_current >= 0;
    emit aboutToReset();
    m_rows.insert(m_rows.begin() + loaded, makeRow(values));
    for (int& index : m_order)
        if (index >= loaded)
            ++index;
    const int position = placeNewRow(loaded, row);
    if (m_current < 0 && !m_order.empty())
        m_current = 0;
    emit reset();
    if (!hadRow && m_current >= 0)
        emit afterScroll();
    emit rowsEdited();
    return position;
}

void TMemoryTable::deleteRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    const int loaded = m_order[row];
    const bool wasCurrent = row == m_current;
    emit aboutToReset();
    m_rows.erase(m_rows.begin() + loaded);
    m_order.erase(m_order.begin() + row);
    for (int& index : m_order)
        if (index > loaded)
            --index;
    if (m_current > row)
        --m_current;
    else if (wasCurrent)
        m_current = std::min(row, rowCount() - 1); // the next row, or the new last one
    emit reset();
    if (wasCurrent)
        emit afterScroll();
    emit rowsEdited();
}

// ---------------------------------------------------------------------------------------------------------------

namespace {

QString displayText(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    default:
        return value.toString();
    }
}

} // namespace

TMemoryTableModel::TMemoryTableModel(TMemoryTable* table, QObject* parent) : QAbstractTableModel(parent), m_table(table)
{
    resolveColumns();
    connect(table, &TMemoryTable::aboutToReset, this, [this] { beginResetModel(); });
    // A load may bring other fields: the columns are resolved again before the views ask.
    connect(table, &TMemoryTable::reset, this, [this] {
        resolveColumns();
        endResetModel();
    });
    connect(table, &TMemoryTable::rowChanged, this, [this](int row) {
        if (!m_specs.empty())
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
}

void TMemoryTableModel::setColumns(const std::vector<ColumnSpec>& columns)
{
    beginResetModel();
    m_everyField = columns.empty();
    m_specs = columns;
    resolveColumns();
    endResetModel();
}

void TMemoryTableModel::resolveColumns()
{
    if (m_everyField) {
        m_specs.clear();
        for (const QString& name : m_table->fieldNames())
            m_specs.push_back({name, name});
    }
    m_fields.clear();
    for (const ColumnSpec& spec : m_specs)
        m_fields.push_back(m_table->fieldIndex(spec.field));
}

int TMemoryTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_table->rowCount();
}

int TMemoryTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_specs.size());
}

QVariant TMemoryTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= columnCount() || index.row() >= rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return displayText(m_table->value(index.row(), m_fields[index.column()]));
    case Qt::TextAlignmentRole:
        return static_cast<int>(m_specs[index.column()].alignment);
    default:
        return {};
    }
}

QVariant TMemoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columnCount())
        return m_specs[section].caption;
    return QAbstractTableModel::headerData(section, orientation, role);
}

int InsertAtPrefixPosition(TMemoryTable& list, const QString& field, const QString& text,
                           const std::vector<std::pair<QString, QVariant>>& values)
{
    if (!list.isOpen())
        return -1;
    const int f = list.fieldIndex(field);
    auto key = [](const QString& s) { return text::foldKey(s); };
    const QString wanted = key(text);
    // The first row whose text sorts after the new one.
    int low = 0, high = list.rowCount();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (key(list.value(middle, f).toString()).compare(wanted) <= 0)
            low = middle + 1;
        else
            high = middle;
    }
    QVariantList row;
    for (int i = 0; i < list.fieldCount(); ++i)
        row << QVariant();
    for (const auto& [name, value] : values) {
        const int index = list.fieldIndex(name);
        if (index >= 0)
            row[index] = value;
    }
    const int inserted = list.insertRow(low, row);
    if (inserted >= 0)
        list.setCurrentRow(inserted);
    return inserted;
}
