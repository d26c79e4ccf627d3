#include "app/core/PersonList.h"

#include "app/core/FilmList.h"
#include "common/fb/Attachment.h"
#include "common/fb/Error.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"

#include <QElapsedTimer>

#include <algorithm>
#include <limits>
#include <string>

namespace {

enum Field { NumGens, Alias, DateN, DateM, Data, Nbj, FieldCount };

// A person's place in the list's order: the first sixteen bytes of its name's key (blank-padded, big-endian, eight
// to a word), then the rest of the key in the shared buffer. Names often share their first word ("Jean-Pierre").
struct Place {
    quint64 head = 0;
    quint64 next = 0;
    quint32 offset = 0;
    quint16 rest = 0;
    bool null = false;
};

constexpr int HeadBytes = 16;

// A film count the loader could not rank as an integer: its keys are then left to the table.
constexpr qint64 NoCount = std::numeric_limits<qint64>::min();

// The names as the server orders LOWER(CVRASCII(ALIAS)); the table's order settles equal names.
struct PlaceOrder {
    const std::string* keys;
    const std::vector<Place>* places;
    bool operator()(int a, int b) const
    {
        const Place& x = (*places)[std::size_t(a)];
        const Place& y = (*places)[std::size_t(b)];
        if (x.head != y.head)
            return x.head < y.head;
        if (x.next != y.next)
            return x.next < y.next;
        if (x.rest || y.rest) {
            const int tail = filmlist::compareTitleKeys(QByteArrayView(keys->data() + x.offset, x.rest),
                                                        QByteArrayView(keys->data() + y.offset, y.rest));
            if (tail != 0)
                return tail < 0;
        }
        return a < b;
    }
    // Equal names share a rank.
    bool same(int a, int b) const
    {
        const Place& x = (*places)[std::size_t(a)];
        const Place& y = (*places)[std::size_t(b)];
        if (x.null != y.null || x.head != y.head || x.next != y.next)
            return false;
        return (!x.rest && !y.rest) || filmlist::compareTitleKeys(QByteArrayView(keys->data() + x.offset, x.rest),
                                                                  QByteArrayView(keys->data() + y.offset, y.rest)) == 0;
    }
};

// The film counts' ranks in the rows' order (`order` gives the read row at each place): NULL first, equal counts
// sharing one. False when the counts are not all integers, or spread too wide to be counted.
bool rankCounts(const std::vector<qint64>& counts, bool nulls, const std::vector<int>& order,
                TMemoryTable::GivenRanks& out)
{
    qint64 low = 0, high = 0;
    bool any = false;
    for (const qint64 count : counts) {
        if (count == NoCount)
            continue;
        low = any ? std::min(low, count) : count;
        high = any ? std::max(high, count) : count;
        any = true;
    }
    const quint64 span = any ? quint64(high) - quint64(low) + 1 : 0;
    if (span == 0 ? any : span > 4 * counts.size() + 64)
        return false;
    std::vector<int> rankOf(span, 0);
    for (const qint64 count : counts)
        if (count != NoCount)
            rankOf[std::size_t(count - low)] = 1;
    int next = nulls ? 1 : 0;
    for (int& rank : rankOf)
        rank = rank ? next++ : 0;
    out.distinct = next;
    out.ranks.resize(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const qint64 count = counts[std::size_t(order[i])];
        out.ranks[i] = count == NoCount ? 0 : rankOf[std::size_t(count - low)];
    }
    return true;
}

} // namespace

struct TPersonListLoader::State {
    State(fb::Attachment& db, fb::Transaction& tr) : persons(db, tr) {}

    // Each step after the reading is a slice of its own when the load goes between events.
    enum class Phase { Persons, Merging, Ranking, Ordering, Handing };
    Phase phase = Phase::Persons;
    fb::Statement persons;
    // What the running cursor began on.
    Cursor cursor;
    unsigned commits = 0;

    QElapsedTimer progressShown;
    std::vector<fb::Column> columns;
    std::vector<TMemoryTable::Row> rows;
    std::string keys;
    std::vector<Place> places;
    std::vector<int> order;        // row indices, sorted slice by slice into runs
    std::vector<std::size_t> runs; // where each sorted run of `order` begins
    // The last mark seen in DATA ("!", "V"...), shared by the rows that repeat it.
    QByteArray dataBytes;
    QVariant dataValue;
    // Each read row's film count, NoCount for NULL; `countsRanked` false once one is not an integer.
    std::vector<qint64> counts;
    bool countNulls = false;
    bool countsRanked = true;
    // The keys of the list's sorts by name and by film count, in the rows' order, handed over with them.
    std::vector<TMemoryTable::GivenRanks> ranks;

    void restart(unsigned commitCount)
    {
        phase = Phase::Persons;
        persons.close();
        cursor.executed = false;
        rows.clear();
        keys.clear();
        places.clear();
        order.clear();
        runs.clear();
        counts.clear();
        countNulls = false;
        countsRanked = true;
        ranks.clear();
        commits = commitCount;
    }
};

TPersonListLoader::TPersonListLoader(fb::Attachment& db, fb::Transaction& tr, TMemoryTable& table, QObject* parent)
    : TSlicedLoader(db, tr, table, FirstSliceRows, parent)
{
}

TPersonListLoader::~TPersonListLoader() = default;

void TPersonListLoader::begin()
{
    m_state = std::make_unique<State>(m_db, m_tr);
    m_state->persons.setSql(QString::fromLatin1(personlist::PersonsSql));
    m_state->commits = m_db.commitCount();
}

void TPersonListLoader::end()
{
    m_state.reset();
}

bool TPersonListLoader::hasState() const
{
    return m_state != nullptr;
}

bool TPersonListLoader::advance(bool sliced, bool first)
{
    State& s = *m_state;
    const Slice budget = slice(sliced, first);
    int read = 0;
    // Between two steps of their own, a load between events lets events through; the first slice goes on.
    const bool yieldBetweenSteps = sliced && !first;
    const PlaceOrder less{&s.keys, &s.places};
    // The rows come in the order of the list's first sort, by name as the server orders names, sorted a slice at a
    // time.
    if (s.phase == State::Phase::Persons) {
        // A cursor gone starts the load over.
        if (gone(s.cursor))
            s.restart(m_db.commitCount());
        if (!s.cursor.executed) {
            execute(s.persons, s.cursor);
            if (s.columns.empty())
                s.columns = s.persons.columns();
        }
        const std::size_t runStart = s.order.size();
        bool ended = false;
        while (!budget.over(read)) {
            if (!s.persons.fetch()) {
                ended = true;
                break;
            }
            ++read;
            TMemoryTable::Row row;
            row.reserve(FieldCount);
            row.push_back(s.persons.value(NumGens));
            row.push_back(s.persons.value(Alias));
            row.push_back(s.persons.value(DateN));
            row.push_back(s.persons.value(DateM));
            const QByteArrayView data = s.persons.textBytes(Data);
            if (data.isEmpty() || data != s.dataBytes) {
                s.dataValue = s.persons.value(Data);
                s.dataBytes = data.toByteArray();
            }
            row.push_back(s.dataValue);
            row.push_back(s.persons.value(Nbj));
            const QVariant& count = row[Nbj];
            if (!count.isValid()) {
                s.countNulls = true;
                s.counts.push_back(NoCount);
            } else {
                const int type = count.metaType().id();
                const bool integral = type == QMetaType::Int || type == QMetaType::LongLong ||
                                      type == QMetaType::Short || type == QMetaType::UInt;
                const qint64 n = type == QMetaType::Int ? qint64(*static_cast<const int*>(count.constData()))
                                 : integral             ? count.toLongLong()
                                                        : NoCount;
                s.countsRanked = s.countsRanked && integral && n != NoCount;
                s.counts.push_back(n);
            }
            Place place;
            place.null = !row[Alias].isValid();
            if (!place.null) {
                const QByteArrayView stored = s.persons.textBytes(Alias);
                const qsizetype length = filmlist::keyLength(stored);
                const unsigned char* fold = filmlist::keyBytes();
                const auto byte = [&](qsizetype i) -> quint64 {
                    return i < length ? fold[static_cast<unsigned char>(stored[i])] : ' ';
                };
                for (qsizetype i = 0; i < HeadBytes / 2; ++i)
                    place.head = place.head << 8 | byte(i);
                for (qsizetype i = HeadBytes / 2; i < HeadBytes; ++i)
                    place.next = place.next << 8 | byte(i);
                if (length > HeadBytes) {
                    place.offset = static_cast<quint32>(s.keys.size());
                    place.rest = static_cast<quint16>(length - HeadBytes);
                    const std::size_t at = s.keys.size();
                    s.keys.resize(at + std::size_t(place.rest));
                    for (qsizetype i = HeadBytes; i < length; ++i)
                        s.keys[at + std::size_t(i - HeadBytes)] = char(fold[static_cast<unsigned char>(stored[i])]);
                }
            }
            s.order.push_back(int(s.rows.size()));
            s.places.push_back(place);
            s.rows.push_back(std::move(row));
        }
        addSortedRun(s.order, s.runs, runStart, less);
        if (!ended) {
            reportProgress(s.progressShown, int(s.rows.size()));
            return false;
        }
        s.persons.close();
        s.phase = State::Phase::Merging;
        if (yieldBetweenSteps)
            return false;
    }

    if (s.phase == State::Phase::Merging) {
        mergeAllRuns(s.order, s.runs, less);
        s.phase = State::Phase::Ranking;
        if (yieldBetweenSteps)
            return false;
    }

    // The sorts by name and by film count need not wait for keys made from the rows: the names' are their places
    // in the order just made, the counts' a count of each.
    if (s.phase == State::Phase::Ranking) {
        TMemoryTable::GivenRanks names;
        names.field = QStringLiteral("ALIAS");
        names.caseInsensitive = true;
        names.serverTextOrder = true;
        names.ranks.resize(s.order.size());
        int rank = -1;
        for (std::size_t i = 0; i < s.order.size(); ++i) {
            if (i == 0 || !less.same(s.order[i - 1], s.order[i]))
                ++rank;
            names.ranks[i] = rank;
        }
        names.distinct = rank + 1;
        s.ranks.push_back(std::move(names));
        TMemoryTable::GivenRanks counts;
        counts.field = QStringLiteral("NBJ");
        counts.caseInsensitive = true;
        counts.serverTextOrder = true;
        if (s.countsRanked && rankCounts(s.counts, s.countNulls, s.order, counts))
            s.ranks.push_back(std::move(counts));
        std::vector<qint64>().swap(s.counts);
        s.phase = State::Phase::Ordering;
        if (yieldBetweenSteps)
            return false;
    }

    if (s.phase == State::Phase::Ordering) {
        permuteInPlace(s.rows, s.order);
        std::string().swap(s.keys);
        std::vector<Place>().swap(s.places);
        std::vector<int>().swap(s.order);
        std::vector<std::size_t>().swap(s.runs);
        s.phase = State::Phase::Handing;
        if (yieldBetweenSteps)
            return false;
    }

    // A person created or deleted meanwhile may be missing from what was read, or still in it.
    if (sliced && m_db.commitCount() != s.commits) {
        s.restart(m_db.commitCount());
        return false;
    }
    m_table.adopt(s.columns, std::move(s.rows), std::move(s.ranks));
    s.ranks.clear();
    s.rows.clear();
    return true;
}
