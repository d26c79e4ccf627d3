#include "app/core/MemoryTable.h"

#include "app/core/FilmList.h"
#include "common/fb/Statement.h"
#include "common/text/TextHelpers.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <numeric>
#include <thread>
#include <unordered_map>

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
// program's key, then case-folded as QString::compare does. Looked up in a table made once, since a sort folds
// every unit of every text.
const char16_t* insensitiveTable()
{
    static const std::unique_ptr<char16_t[]> table = [] {
        auto units = std::make_unique<char16_t[]>(0x10000);
        const char16_t* keys = text::foldKeyUnits();
        for (char32_t u = 0; u < 0x10000; ++u)
            units[u] =
                QChar::isSurrogate(u) ? char16_t(u) : static_cast<char16_t>(QChar::toCaseFolded(char32_t(keys[u])));
        return units;
    }();
    return table.get();
}

char16_t insensitiveUnit(char16_t unit)
{
    return insensitiveTable()[unit];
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

// Ranking a field reads each value once into a compact cell: comparing cells touches neither the values nor, mostly,
// the texts, which keeps ranking 100,000 rows in cache. Cells compare exactly as compareValues does; a table ordered
// as the server orders its lists (Key cells) compares its case-insensitive texts by their server keys.
enum class CellKind : quint8 { Null, Integer, Real, Text, Key, Date, DateTime, Time, Other };

struct SortCell {
    quint64 head0 = 0; // texts: units 0-3, big-endian, folded when case-insensitive; keys: bytes 0-7, blank-padded;
                       // others: the ordered value
    quint64 head1 = 0; // texts: units 4-7
    // Texts: their units; keys: the bytes after the eighth (see keyRest), in the same room to keep cells small.
    const QChar* text = nullptr;
    // The whole text folded for a case-insensitive sort, made once with the cells of its field; null when it holds a
    // surrogate (a pair folds as a whole) or when the sort minds the case.
    const char16_t* folded = nullptr;
    qsizetype size = 0; // texts: units; keys: bytes after the eighth
    CellKind kind = CellKind::Null;
    bool headUsable = false; // false when a surrogate sits in the head: folding then needs the whole pair
};

constexpr qsizetype kHeadUnits = 8;
constexpr qsizetype kKeyHead = 8;
constexpr qsizetype kKeyMax = 255;

qint64 integerOf(const QVariant& value, int type)
{
    switch (type) {
    case QMetaType::Int:
        return *static_cast<const int*>(value.constData());
    case QMetaType::LongLong:
        return *static_cast<const qlonglong*>(value.constData());
    default:
        return value.toLongLong();
    }
}

// Where a cell's bytes or units will be, while the buffer that holds them still grows: an offset, made a pointer
// once the buffer is whole (see Collected).
const QChar* atOffset(std::size_t offset)
{
    return reinterpret_cast<const QChar*>(std::uintptr_t(offset));
}

std::size_t offsetOf(const void* placed)
{
    return std::size_t(reinterpret_cast<std::uintptr_t>(placed));
}

// A text's server key as a cell: its head in head0, the rest appended to `keys`.
SortCell makeKeyCell(const QString& text, std::string& keys)
{
    SortCell cell;
    cell.kind = CellKind::Key;
    cell.headUsable = true;
    char key[kKeyMax];
    const qsizetype n = filmlist::textKeyInto(text, key);
    for (qsizetype i = 0; i < kKeyHead; ++i)
        cell.head0 = cell.head0 << 8 | (i < n ? static_cast<unsigned char>(key[i]) : static_cast<unsigned char>(' '));
    if (n > kKeyHead) {
        cell.size = n - kKeyHead;
        cell.text = atOffset(keys.size());
        keys.append(key + kKeyHead, std::size_t(cell.size));
    }
    return cell;
}

// A cell of its own: a text's units are appended to `raw` (and, folded, to `fold` for a case-insensitive sort), so
// the cell reads nothing of the value afterwards. Its pointers are offsets (`folded` one past) until Collected makes
// them pointers.
SortCell makeCell(const QVariant& value, Qt::CaseSensitivity sensitivity, std::vector<char16_t>& raw,
                  std::vector<char16_t>& fold)
{
    SortCell cell;
    if (!value.isValid())
        return cell;
    const int type = value.metaType().id();
    if (type == QMetaType::QString) {
        const QString& text = textOf(value);
        cell.kind = CellKind::Text;
        cell.size = text.size();
        cell.text = atOffset(raw.size());
        raw.insert(raw.end(), reinterpret_cast<const char16_t*>(text.constData()),
                   reinterpret_cast<const char16_t*>(text.constData()) + cell.size);
        cell.headUsable = true;
        const bool insensitive = sensitivity == Qt::CaseInsensitive;
        const char16_t* table = insensitiveTable();
        const char16_t* folded = nullptr;
        if (insensitive) {
            const std::size_t start = fold.size();
            qsizetype i = 0;
            for (; i < cell.size; ++i) {
                const char16_t unit = text[i].unicode();
                if (QChar::isSurrogate(unit))
                    break;
                fold.push_back(table[unit]);
            }
            if (i == cell.size) {
                folded = fold.data() + start;
                cell.folded = reinterpret_cast<const char16_t*>(std::uintptr_t(start + 1));
            } else {
                fold.resize(start);
            }
        }
        const qsizetype units = std::min(cell.size, kHeadUnits);
        for (qsizetype i = 0; i < units; ++i) {
            char16_t unit = text[i].unicode();
            if (QChar::isSurrogate(unit)) {
                cell.headUsable = false;
                break;
            }
            // The same per-unit folding as compareInsensitive's.
            if (insensitive)
                unit = folded ? folded[i] : table[unit];
            (i < 4 ? cell.head0 : cell.head1) |= quint64(unit) << (48 - 16 * (i % 4));
        }
        return cell;
    }
    if (isIntegral(type)) {
        cell.kind = CellKind::Integer;
        cell.head0 = static_cast<quint64>(integerOf(value, type));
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
    if (a.folded && b.folded) {
        // Folded once already: the units compare as they are.
        const qsizetype n = std::min(a.size, b.size);
        for (qsizetype i = std::min(skipA, skipB); i < n; ++i)
            if (a.folded[i] != b.folded[i])
                return a.folded[i] < b.folded[i] ? -1 : 1;
        return threeWay(a.size, b.size);
    }
    const int tail = compareTextsAs(QStringView(a.text + skipA, a.size - skipA),
                                    QStringView(b.text + skipB, b.size - skipB), sensitivity);
    return tail != 0 ? tail : threeWay(a.size, b.size);
}

const char* keyRest(const SortCell& cell)
{
    return reinterpret_cast<const char*>(cell.text);
}

int compareKeys(const SortCell& a, const SortCell& b)
{
    if (a.head0 != b.head0)
        return a.head0 < b.head0 ? -1 : 1;
    if (a.size == 0 && b.size == 0)
        return 0;
    return filmlist::compareTitleKeys(QByteArrayView(keyRest(a), a.size), QByteArrayView(keyRest(b), b.size));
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
    case CellKind::Key:
        return compareKeys(a, b);
    case CellKind::Real:
        return threeWay(realOf(a), realOf(b));
    case CellKind::Other:
        return 2;
    default:
        return threeWay(qint64(a.head0), qint64(b.head0));
    }
}

// Sorts by `less` what is mostly in order already (the rows come in title order, and a group of equal years keeps
// it) in about one pass: the runs found in order are merged, ping-pong through `spare`. A range in no order goes to
// std::sort.
template <class T, class Less> void naturalSort(std::vector<T>& items, Less less, std::vector<T>& spare)
{
    const std::size_t n = items.size();
    if (n < 2)
        return;
    std::vector<std::size_t> bounds{0};
    for (std::size_t i = 1; i < n; ++i) {
        if (less(items[i], items[i - 1])) {
            bounds.push_back(i);
            if (bounds.size() > n / 16 + 2) {
                std::sort(items.begin(), items.end(), less);
                return;
            }
        }
    }
    bounds.push_back(n);
    spare.resize(n);
    while (bounds.size() > 2) {
        std::vector<std::size_t> merged{0};
        for (std::size_t r = 0; r + 1 < bounds.size(); r += 2) {
            const std::size_t a = bounds[r];
            const std::size_t b = bounds[r + 1];
            const std::size_t c = r + 2 < bounds.size() ? bounds[r + 2] : b;
            std::merge(std::make_move_iterator(items.begin() + std::ptrdiff_t(a)),
                       std::make_move_iterator(items.begin() + std::ptrdiff_t(b)),
                       std::make_move_iterator(items.begin() + std::ptrdiff_t(b)),
                       std::make_move_iterator(items.begin() + std::ptrdiff_t(c)), spare.begin() + std::ptrdiff_t(a),
                       less);
            merged.push_back(c);
        }
        items.swap(spare);
        bounds.swap(merged);
    }
}

// A stable ascending sort of integer cells (NULLs first, as compareValues has them) by counting, when their values
// span little more than their number; false, and nothing done, otherwise.
template <class T> bool countingSort(std::vector<T>& items, std::vector<T>& spare)
{
    if (items.size() < 64)
        return false;
    qint64 low = 0, high = 0;
    bool any = false;
    for (const T& item : items) {
        if (item.cell.kind == CellKind::Null)
            continue;
        if (item.cell.kind != CellKind::Integer)
            return false;
        const qint64 v = qint64(item.cell.head0);
        low = any ? std::min(low, v) : v;
        high = any ? std::max(high, v) : v;
        any = true;
    }
    const quint64 span = any ? quint64(high - low) + 1 : 0;
    if (span > 4 * items.size())
        return false;
    // Bucket 0 holds the NULLs.
    std::vector<std::size_t> start(span + 1, 0);
    const auto bucket = [&](const T& item) -> std::size_t {
        return item.cell.kind == CellKind::Null ? 0 : std::size_t(qint64(item.cell.head0) - low) + 1;
    };
    for (const T& item : items)
        ++start[bucket(item)];
    std::size_t sum = 0;
    for (std::size_t& s : start)
        sum = std::exchange(s, sum) + sum;
    spare.resize(items.size());
    for (T& item : items)
        spare[start[bucket(item)]++] = std::move(item);
    items.swap(spare);
    return true;
}

// Each value's rank in the ascending order of compareValues, equal values sharing one: what a sort on the field
// compares, made once.
struct Ranks {
    std::vector<int> ranks;
    int distinct = 0;
};

// What ranking a field reads of its values: a cell of its own for each, the texts copied. `at(i)` is value i, read
// only by collect(), which a worker may run over rows that no one changes until it returns; it looks at `cancel`
// every few rows and returns false, with nothing made, once it is set.
struct Collected {
    struct Entry {
        SortCell cell;
        int row;
    };
    std::vector<Entry> entries;
    std::vector<char16_t> raw;
    std::vector<char16_t> folded;
    std::string keys;
    std::vector<QVariant> values; // every value, when some are of a kind only compareValues orders

    template <class At>
    bool collect(std::size_t count, const At& at, Qt::CaseSensitivity sensitivity, bool serverKeys,
                 const std::atomic<bool>* cancel)
    {
        const auto cancelled = [cancel](std::size_t i) {
            return cancel && (i & 1023) == 0 && cancel->load(std::memory_order_acquire);
        };
        const bool keyed = serverKeys && sensitivity == Qt::CaseInsensitive;
        // The values, then the texts, asked for some rows ahead: each row's values are an allocation of their own.
        constexpr std::size_t Ahead = 16;
        const auto ahead = [&](std::size_t i) {
            if (i + Ahead < count)
                __builtin_prefetch(&at(i + Ahead));
            if (i + Ahead / 2 < count) {
                const QVariant& next = at(i + Ahead / 2);
                if (next.metaType().id() == QMetaType::QString)
                    __builtin_prefetch(textOf(next).constData());
            }
        };
        entries.reserve(count);
        bool byValues = false;
        CellKind seen = CellKind::Null;
        for (std::size_t i = 0; i < count; ++i) {
            if (cancelled(i))
                return false;
            ahead(i);
            const QVariant& value = at(i);
            SortCell cell = keyed && value.metaType().id() == QMetaType::QString
                                ? makeKeyCell(textOf(value), keys)
                                : makeCell(value, sensitivity, raw, folded);
            // Kinds that only compareValues orders against each other.
            if (cell.kind == CellKind::Other)
                byValues = true;
            if (cell.kind != CellKind::Null) {
                const CellKind kind = cell.kind == CellKind::Real ? CellKind::Integer : cell.kind;
                if (seen != CellKind::Null && seen != kind)
                    byValues = true;
                seen = kind;
            }
            entries.push_back({cell, int(i)});
        }
        if (byValues) {
            values.reserve(count);
            for (std::size_t i = 0; i < count; ++i) {
                if (cancelled(i))
                    return false;
                values.push_back(at(i));
            }
        }
        // The buffers are whole: the offsets become pointers.
        for (Entry& entry : entries) {
            SortCell& cell = entry.cell;
            if (cell.kind == CellKind::Text) {
                cell.text = reinterpret_cast<const QChar*>(raw.data()) + offsetOf(cell.text);
                if (cell.folded)
                    cell.folded = folded.data() + offsetOf(cell.folded) - 1;
            } else if (cell.kind == CellKind::Key && cell.size > 0) {
                cell.text = reinterpret_cast<const QChar*>(keys.data() + offsetOf(cell.text));
            }
        }
        return true;
    }

    // Reads nothing but what collect() made.
    Ranks rank(Qt::CaseSensitivity sensitivity)
    {
        Ranks result;
        const std::size_t count = entries.size();
        if (count == 0)
            return result;
        const auto compare = [&](const Entry& a, const Entry& b) {
            const int order = compareCells(a.cell, b.cell, sensitivity);
            return order == 2 ? compareValues(values[std::size_t(a.row)], values[std::size_t(b.row)], sensitivity)
                              : order;
        };
        std::vector<Entry> spare;
        if (!countingSort(entries, spare))
            naturalSort(
                entries,
                [&](const Entry& a, const Entry& b) {
                    const int order = compare(a, b);
                    return order != 0 ? order < 0 : a.row < b.row;
                },
                spare);
        result.ranks.resize(count);
        int rank = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0 && compare(entries[i - 1], entries[i]) != 0)
                ++rank;
            result.ranks[std::size_t(entries[i].row)] = rank;
        }
        result.distinct = rank + 1;
        return result;
    }
};

// Two values of a table ordered as the server orders its lists: compareValues, but case-insensitive texts by their
// server keys, as the cells of Collected compare them.
int compareForSort(const QVariant& a, const QVariant& b, Qt::CaseSensitivity sensitivity, bool serverKeys)
{
    if (serverKeys && sensitivity == Qt::CaseInsensitive && a.metaType().id() == QMetaType::QString &&
        b.metaType().id() == QMetaType::QString)
        return filmlist::compareTitleKeys(filmlist::textKey(textOf(a)), filmlist::textKey(textOf(b)));
    return compareValues(a, b, sensitivity);
}

} // namespace

// A field's sort keys: each loaded row's rank in the sort's ascending order, equal values sharing one.
struct TMemoryTable::SortRanks {
    int field;
    Qt::CaseSensitivity sensitivity;
    Ranks ranks;
};

TMemoryTable::TMemoryTable(const QString& name, QObject* parent) : QObject(parent), m_name(name) {}

TMemoryTable::~TMemoryTable()
{
    if (m_loading && m_loader)
        m_loader->cancelLoad();
    joinJobs();
}

void TMemoryTable::open()
{
    if (m_loader) {
        if (m_loading)
            m_loader->cancelLoad();
        m_loader->loadNow();
        return;
    }
    if (m_source) {
        load(m_source());
        return;
    }
    // No source: open and empty, with whatever structure it had.
    stopReading(-1);
    emit aboutToReset();
    m_rows.clear();
    m_order.clear();
    rowsChangedUnderSort();
    m_open = true;
    m_current = -1;
    emit reset();
    emit afterScroll();
}

void TMemoryTable::openAsync()
{
    if (!m_loader) {
        open();
        return;
    }
    if (m_loading)
        return;
    m_loader->startLoad();
}

void TMemoryTable::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    if (!loading)
        schedulePreparation();
    emit loadingChanged(loading);
}

void TMemoryTable::close()
{
    if (m_loading && m_loader)
        m_loader->cancelLoad();
    const bool hadRow = m_current >= 0;
    stopReading(-1);
    emit aboutToReset();
    // Release the memory: a closed list may stay closed for long. The structure, filter and sort stay
    // for the next open.
    std::vector<Row>().swap(m_rows);
    std::vector<int>().swap(m_order);
    std::vector<int>().swap(m_sorted);
    rowsChangedUnderSort();
    m_open = false;
    m_current = -1;
    emit reset();
    if (hadRow)
        emit afterScroll();
}

void TMemoryTable::load(const fb::Dataset& data)
{
    const int rows = data.rowCount();
    const int columns = data.columnCount();
    std::vector<Row> loaded;
    loaded.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        Row& row = loaded.emplace_back();
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row.push_back(data.value(r, c)); // shares the text, no deep copy
    }
    adopt(data.columns(), std::move(loaded));
}

void TMemoryTable::load(fb::Statement& executed)
{
    const int columns = executed.columnCount();
    std::vector<Row> loaded;
    while (executed.fetch()) {
        Row& row = loaded.emplace_back();
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row.push_back(executed.value(c));
    }
    adopt(executed.columns(), std::move(loaded));
}

void TMemoryTable::adopt(std::vector<fb::Column> columns, std::vector<Row>&& rows)
{
    adopt(std::move(columns), std::move(rows), {});
}

void TMemoryTable::adopt(std::vector<fb::Column> columns, std::vector<Row>&& rows, std::vector<GivenRanks>&& ranks)
{
    stopReading(-1);
    emit aboutToReset();
    m_columns = std::move(columns);
    m_rows = std::move(rows);
    std::vector<int>().swap(m_sorted);
    rowsChangedUnderSort();
    for (GivenRanks& given : ranks) {
        const int field = fieldIndex(given.field);
        const bool sized = given.ranks.size() == m_rows.size() && given.distinct >= (m_rows.empty() ? 0 : 1);
        if (field < 0 || !sized || (given.caseInsensitive && given.serverTextOrder != m_serverTextOrder))
            continue;
        const Qt::CaseSensitivity sensitivity = given.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
        if (keptRanks(field, sensitivity))
            continue;
        auto made = std::make_shared<SortRanks>();
        made->field = field;
        made->sensitivity = sensitivity;
        made->ranks.ranks = std::move(given.ranks);
        made->ranks.distinct = given.distinct;
        m_ranks.push_back(std::move(made));
    }
    m_open = true;
    // Made meanwhile, and waited for by the sort in force.
    startPreparation();
    rebuildOrder();
    m_current = m_order.empty() ? -1 : 0;
    emit reset();
    emit afterScroll();
    if (m_loading)
        emit opened();
}

void TMemoryTable::fillNulls(const QString& keyField, const QStringList& fields, const std::vector<QVariant>& keys,
                             std::vector<QVariant>&& values)
{
    const int key = fieldIndex(keyField);
    const std::size_t width = std::size_t(fields.size());
    if (!m_open || key < 0 || width == 0 || values.size() < keys.size() * width)
        return;
    std::vector<int> targets;
    for (const QString& name : fields) {
        targets.push_back(fieldIndex(name));
        if (targets.back() >= 0)
            stopReading(targets.back());
    }
    const auto fill = [&](Row& row, std::size_t entry) {
        for (std::size_t f = 0; f < width; ++f) {
            if (targets[f] < 0)
                continue;
            QVariant& cell = row[std::size_t(targets[f])];
            if (!cell.isValid())
                cell = std::move(values[entry * width + f]);
        }
    };
    // Rows keep their relative order through edits, so the keys are mostly met in sequence; a row added since, or
    // a key whose row was deleted, is settled by a look-up.
    const auto same = [](const QVariant& a, const QVariant& b) {
        if (a.metaType().id() == QMetaType::Int && b.metaType().id() == QMetaType::Int)
            return *static_cast<const int*>(a.constData()) == *static_cast<const int*>(b.constData());
        return a == b;
    };
    std::size_t next = 0;
    std::unordered_map<qint64, std::size_t> byKey;
    for (Row& row : m_rows) {
        const QVariant& rowKey = row[std::size_t(key)];
        if (next < keys.size() && same(keys[next], rowKey)) {
            fill(row, next++);
            continue;
        }
        if (byKey.empty()) {
            byKey.reserve(keys.size());
            for (std::size_t i = 0; i < keys.size(); ++i)
                byKey.emplace(keys[i].toLongLong(), i);
        }
        const auto found = byKey.find(rowKey.toLongLong());
        if (rowKey.isValid() && found != byKey.end() && same(keys[found->second], rowKey)) {
            fill(row, found->second);
            next = found->second + 1;
        }
    }
    for (const int target : targets)
        if (target >= 0)
            rowsChangedUnderSort(target);
    // An order that rests on the filled fields is made again; otherwise only the values change.
    bool sortedOnThem = false;
    for (const SortKey& sortKey : sortKeys())
        sortedOnThem = sortedOnThem || std::find(targets.begin(), targets.end(), sortKey.field) != targets.end();
    if (sortedOnThem)
        rebuildKeepingCurrent();
    else
        emit rowsChanged();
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
    m_sortedValid = false;
    rebuildKeepingCurrent();
}

void TMemoryTable::clearSort()
{
    m_sort.clear();
    m_sortedValid = false;
    // The rows go back to their load order, which a sort pending next shows meanwhile.
    std::vector<int>().swap(m_sorted);
    rebuildKeepingCurrent();
}

namespace {

Qt::CaseSensitivity sensitivityOf(const TMemoryTable::SortField& field)
{
    return field.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
}

} // namespace

std::vector<TMemoryTable::SortKey> TMemoryTable::sortKeys() const
{
    std::vector<SortKey> keys;
    for (const SortField& field : m_sort) {
        const int index = fieldIndex(field.name);
        if (index >= 0)
            keys.push_back({index, field.descending, sensitivityOf(field)});
    }
    return keys;
}

int TMemoryTable::compareRows(int loadedA, int loadedB, const std::vector<SortKey>& keys) const
{
    const std::vector<QVariant>& a = m_rows[loadedA];
    const std::vector<QVariant>& b = m_rows[loadedB];
    for (const SortKey& key : keys) {
        const int result = compareForSort(a[key.field], b[key.field], key.sensitivity, m_serverTextOrder);
        if (result != 0)
            return key.descending ? -result : result;
    }
    return 0;
}

void TMemoryTable::rebuildOrder()
{
    const int rows = totalRowCount();
    const std::vector<SortKey> keys = sortKeys();
    const std::vector<int>* source = nullptr;
    m_sortPending = false;
    if (!keys.empty()) {
        source = sortedRows(keys);
        if (!source) {
            // Pending: the order the rows had, when it still holds every row.
            m_sortPending = true;
            source = m_sorted.size() == std::size_t(rows) ? &m_sorted : nullptr;
        }
    }
    m_order.clear();
    if (m_filter && source) {
        // The filter reads the rows in their load order, where they lie in memory; the sorted rows then pick
        // from what it kept. In the sort's order it would fetch every row from another place.
        std::vector<char> accepted(std::size_t(rows), 0);
        int kept = 0;
        for (int i = 0; i < rows; ++i)
            if (m_filter(i)) {
                accepted[std::size_t(i)] = 1;
                ++kept;
            }
        m_order.reserve(std::size_t(kept));
        for (const int row : *source)
            if (accepted[std::size_t(row)])
                m_order.push_back(row);
    } else if (m_filter) {
        m_order.reserve(rows);
        for (int i = 0; i < rows; ++i)
            if (m_filter(i))
                m_order.push_back(i);
    } else if (source) {
        m_order = *source;
    } else {
        m_order.resize(rows);
        std::iota(m_order.begin(), m_order.end(), 0);
    }
}

namespace {

int inlineRankingRows = 100000;

} // namespace

void TMemoryTable::setInlineRankingRows(int rows)
{
    inlineRankingRows = rows;
}

void TMemoryTable::setServerTextOrder(bool on)
{
    if (on == m_serverTextOrder)
        return;
    stopReading(-1);
    m_serverTextOrder = on;
    rowsChangedUnderSort();
    if (m_open && !m_sort.empty())
        rebuildKeepingCurrent();
}

// Ranks a field's values on a thread of its own, reading them from the rows until it has its copy of what it
// compares (`reading`); the table stops it (`cancel`) before it changes them, and takes the ranks once the thread
// has ended.
struct TMemoryTable::RankJob {
    quint64 id;
    int field;
    Qt::CaseSensitivity sensitivity;
    bool stale = false; // the rows changed since it read them: the ranks are dropped when they come
    std::atomic<bool> cancel{false};
    std::atomic<bool> reading{true};
    std::shared_ptr<SortRanks> ranks;
    std::thread thread;
};

void TMemoryTable::stopReading(int field)
{
    for (const std::unique_ptr<RankJob>& job : m_jobs) {
        if (field >= 0 && job->field != field)
            continue;
        if (!job->reading.load(std::memory_order_acquire))
            continue;
        job->cancel.store(true, std::memory_order_release);
        // It looks at the flag every thousand rows or so.
        job->reading.wait(true, std::memory_order_acquire);
        job->stale = true;
    }
}

void TMemoryTable::rowsChangedUnderSort(int field, bool keepsSorted)
{
    ++m_rowsGeneration;
    // A field the sort does not rest on leaves the sorted rows as they were (a credit filled in under a title sort).
    if (!keepsSorted) {
        if (field < 0)
            m_sortedValid = false;
        for (const SortKey& key : sortKeys())
            if (key.field == field)
                m_sortedValid = false;
    }
    m_ranks.erase(
        std::remove_if(m_ranks.begin(), m_ranks.end(),
                       [field](const std::shared_ptr<const SortRanks>& r) { return field < 0 || r->field == field; }),
        m_ranks.end());
    for (const std::unique_ptr<RankJob>& job : m_jobs)
        if (field < 0 || job->field == field)
            job->stale = true;
    // A load fills its fields a slice at a time: they are ranked again once it is over.
    if (!m_loading)
        schedulePreparation();
}

void TMemoryTable::prepareSorts(const std::vector<SortField>& fields)
{
    for (const SortField& field : fields) {
        const bool kept = std::any_of(m_prepared.begin(), m_prepared.end(), [&](const SortField& q) {
            return q.name.compare(field.name, Qt::CaseInsensitive) == 0 && q.caseInsensitive == field.caseInsensitive;
        });
        if (!kept)
            m_prepared.push_back(field);
    }
    startPreparation();
}

bool TMemoryTable::sortsPrepared() const
{
    return std::all_of(m_prepared.begin(), m_prepared.end(), [this](const SortField& wanted) {
        const int field = fieldIndex(wanted.name);
        return field < 0 || keptRanks(field, sensitivityOf(wanted));
    });
}

std::shared_ptr<const TMemoryTable::SortRanks> TMemoryTable::keptRanks(int field, Qt::CaseSensitivity sensitivity) const
{
    for (const std::shared_ptr<const SortRanks>& r : m_ranks)
        if (r->field == field && r->sensitivity == sensitivity)
            return r;
    return nullptr;
}

TMemoryTable::RankJob* TMemoryTable::findJob(int field, Qt::CaseSensitivity sensitivity, bool staleToo) const
{
    for (const std::unique_ptr<RankJob>& job : m_jobs)
        if (job->field == field && job->sensitivity == sensitivity && (staleToo || !job->stale))
            return job.get();
    return nullptr;
}

void TMemoryTable::schedulePreparation()
{
    if (m_prepared.empty() && !m_sortPending)
        return;
    if (!m_prepareTimer) {
        m_prepareTimer = new QTimer(this);
        m_prepareTimer->setSingleShot(true);
        m_prepareTimer->setInterval(0);
        connect(m_prepareTimer, &QTimer::timeout, this, &TMemoryTable::startPreparation);
    }
    m_prepareTimer->start();
}

void TMemoryTable::startJob(int field, Qt::CaseSensitivity sensitivity)
{
    auto job = std::make_unique<RankJob>();
    job->id = ++m_lastJob;
    job->field = field;
    job->sensitivity = sensitivity;
    RankJob* running = job.get();
    const std::size_t rows = m_rows.size();
    const bool serverKeys = m_serverTextOrder;
    running->thread = std::thread([this, running, rows, serverKeys] {
        Collected collected;
        const int field = running->field;
        // The rows are read here only until `reading` is cleared; this thread changes none of them.
        const bool complete = collected.collect(
            rows, [this, field](std::size_t i) -> const QVariant& { return m_rows[i][std::size_t(field)]; },
            running->sensitivity, serverKeys, &running->cancel);
        running->reading.store(false, std::memory_order_release);
        running->reading.notify_all();
        if (complete) {
            auto ranks = std::make_shared<SortRanks>();
            ranks->field = field;
            ranks->sensitivity = running->sensitivity;
            ranks->ranks = collected.rank(running->sensitivity);
            running->ranks = std::move(ranks);
        }
        // The last thing the thread does: the table joins it before it goes, so it is still there.
        const quint64 id = running->id;
        QMetaObject::invokeMethod(
            this, [this, id] { jobFinished(id); }, Qt::QueuedConnection);
    });
    m_jobs.push_back(std::move(job));
}

void TMemoryTable::startPreparation()
{
    if (!m_open)
        return;
    for (const SortField& wanted : m_prepared) {
        const int field = fieldIndex(wanted.name);
        const Qt::CaseSensitivity sensitivity = sensitivityOf(wanted);
        // One thread per field at a time: a stale one is let finish, then the field is ranked again.
        if (field < 0 || keptRanks(field, sensitivity) || findJob(field, sensitivity, true))
            continue;
        startJob(field, sensitivity);
    }
    // A pending sort's fields that no one prepares.
    if (m_sortPending && !m_loading)
        for (const SortKey& key : sortKeys())
            if (!keptRanks(key.field, key.sensitivity) && !findJob(key.field, key.sensitivity, true))
                startJob(key.field, key.sensitivity);
}

void TMemoryTable::jobFinished(quint64 id)
{
    const auto found =
        std::find_if(m_jobs.begin(), m_jobs.end(), [id](const std::unique_ptr<RankJob>& job) { return job->id == id; });
    if (found == m_jobs.end())
        return; // a sort waited for it and took its ranks
    (*found)->thread.join();
    const bool stale = (*found)->stale || !(*found)->ranks;
    if (!stale)
        m_ranks.push_back(std::move((*found)->ranks));
    m_jobs.erase(found);
    if (m_sortPending && m_open) {
        // Shown in the sort's order once every key is in.
        bool ready = true;
        for (const SortKey& key : sortKeys())
            ready = ready && keptRanks(key.field, key.sensitivity);
        if (ready) {
            rebuildKeepingCurrent();
            return;
        }
    }
    if (stale && !m_loading)
        startPreparation();
}

void TMemoryTable::joinJobs()
{
    for (const std::unique_ptr<RankJob>& job : m_jobs) {
        job->cancel.store(true, std::memory_order_release);
        if (job->thread.joinable())
            job->thread.join();
    }
    m_jobs.clear();
}

std::shared_ptr<const TMemoryTable::SortRanks> TMemoryTable::ranksFor(int field, Qt::CaseSensitivity sensitivity)
{
    if (std::shared_ptr<const SortRanks> kept = keptRanks(field, sensitivity))
        return kept;
    const bool small = m_rows.size() <= std::size_t(std::max(inlineRankingRows, 0));
    std::shared_ptr<const SortRanks> ranks;
    if (RankJob* job = findJob(field, sensitivity, false)) {
        // Being made: a big table's sort waits for them between events.
        if (!small)
            return nullptr;
        // Its call to the table, still to come, then finds nothing to take.
        job->thread.join();
        ranks = std::move(job->ranks);
        m_jobs.erase(std::find_if(m_jobs.begin(), m_jobs.end(),
                                  [job](const std::unique_ptr<RankJob>& j) { return j.get() == job; }));
        if (!ranks)
            return ranksFor(field, sensitivity);
    } else if (!small) {
        if (!findJob(field, sensitivity, true))
            startJob(field, sensitivity);
        return nullptr;
    } else {
        Collected collected;
        collected.collect(
            m_rows.size(), [this, field](std::size_t i) -> const QVariant& { return m_rows[i][std::size_t(field)]; },
            sensitivity, m_serverTextOrder, nullptr);
        auto made = std::make_shared<SortRanks>();
        made->field = field;
        made->sensitivity = sensitivity;
        made->ranks = collected.rank(sensitivity);
        ranks = std::move(made);
    }
    m_ranks.push_back(ranks);
    return ranks;
}

const std::vector<int>* TMemoryTable::sortedRows(const std::vector<SortKey>& keys)
{
    if (m_sortedValid)
        return &m_sorted;
    std::vector<std::shared_ptr<const SortRanks>> ranks;
    bool pending = false;
    for (const SortKey& key : keys) {
        ranks.push_back(ranksFor(key.field, key.sensitivity));
        pending = pending || !ranks.back();
    }
    if (pending)
        return nullptr;
    // A stable counting sort on each field's ranks, from the last field to the first: the rows end in the order of
    // the first field, then of the next, and so on, and the load order settles what all fields leave equal.
    const std::size_t rows = m_rows.size();
    m_sorted.resize(rows);
    std::iota(m_sorted.begin(), m_sorted.end(), 0);
    std::vector<int> spare(rows);
    std::vector<std::size_t> start;
    for (std::size_t k = keys.size(); k-- > 0;) {
        const Ranks& r = ranks[k]->ranks;
        const bool descending = keys[k].descending;
        const auto bucket = [&](int row) {
            const int rank = r.ranks[std::size_t(row)];
            return std::size_t(descending ? r.distinct - 1 - rank : rank);
        };
        start.assign(std::size_t(r.distinct) + 1, 0);
        for (const int row : m_sorted)
            ++start[bucket(row) + 1];
        for (std::size_t b = 1; b < start.size(); ++b)
            start[b] += start[b - 1];
        for (const int row : m_sorted)
            spare[start[bucket(row)]++] = row;
        m_sorted.swap(spare);
    }
    m_sortedValid = true;
    return &m_sorted;
}

void TMemoryTable::insertSorted(int loadedRow)
{
    // Kept in step with the rows, so that a filter or a pending sort after an insert needs no keys.
    if (m_sorted.size() + 1 != m_rows.size()) {
        m_sortedValid = false;
        return;
    }
    for (int& index : m_sorted)
        if (index >= loadedRow)
            ++index;
    const std::vector<SortKey> keys = sortKeys();
    const auto found = std::lower_bound(m_sorted.begin(), m_sorted.end(), loadedRow, [&](int a, int b) {
        const int result = compareRows(a, b, keys);
        return result != 0 ? result < 0 : a < b;
    });
    m_sorted.insert(found, loadedRow);
}

void TMemoryTable::eraseSorted(int loadedRow)
{
    if (m_sorted.size() != m_rows.size() + 1) {
        m_sortedValid = false;
        return;
    }
    m_sorted.erase(std::find(m_sorted.begin(), m_sorted.end(), loadedRow));
    for (int& index : m_sorted)
        if (index > loadedRow)
            --index;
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
    stopReading(f);
    m_rows[m_order[row]][f] = value;
    rowsChangedUnderSort(f);
    emit rowChanged(row);
}

int TMemoryTable::appendRow(const QVariantList& values)
{
    if (!m_open)
        return -1;
    const bool hadRow = m_current >= 0;
    stopReading(-1);
    emit aboutToReset();
    rowsChangedUnderSort(-1, true);
    m_rows.push_back(makeRow(values));
    insertSorted(totalRowCount() - 1);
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
    stopReading(-1);
    emit aboutToReset();
    rowsChangedUnderSort(-1, true);
    m_rows.insert(m_rows.begin() + loaded, makeRow(values));
    for (int& index : m_order)
        if (index >= loaded)
            ++index;
    insertSorted(loaded);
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
    stopReading(-1);
    emit aboutToReset();
    rowsChangedUnderSort(-1, true);
    m_rows.erase(m_rows.begin() + loaded);
    eraseSorted(loaded);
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
    connect(table, &TMemoryTable::rowsChanged, this, [this] {
        if (!m_specs.empty() && rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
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
    // The key the film list is ordered by, and its sorts: the stored bytes as LOWER(CVRASCII()) leaves them,
    // blank-padded.
    auto key = [](const QString& s) { return filmlist::textKey(s); };
    const QByteArray wanted = key(text);
    // The first row whose text sorts after the new one.
    int low = 0, high = list.rowCount();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (filmlist::compareTitleKeys(key(list.value(middle, f).toString()), wanted) <= 0)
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
