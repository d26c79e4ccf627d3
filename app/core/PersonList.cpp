#include "app/core/PersonList.h"

#include "app/core/FilmList.h"
#include "common/fb/Attachment.h"
#include "common/fb/Error.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"

#include <QElapsedTimer>

#include <algorithm>
#include <string>

namespace {

enum Field { NumGens, Alias, DateN, DateM, Data, Nbj, FieldCount };

// A person's place in the list's order: the first eight bytes of its name's key (blank-padded, big-endian), then the
// rest of the key in the shared buffer.
struct Place {
    quint64 head = 0;
    quint32 offset = 0;
    quint16 rest = 0;
};

constexpr int HeadBytes = 8;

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
        if (x.rest || y.rest) {
            const int tail = filmlist::compareTitleKeys(QByteArrayView(keys->data() + x.offset, x.rest),
                                                        QByteArrayView(keys->data() + y.offset, y.rest));
            if (tail != 0)
                return tail < 0;
        }
        return a < b;
    }
};

} // namespace

struct TPersonListLoader::State {
    State(fb::Attachment& db, fb::Transaction& tr) : persons(db, tr) {}

    // Each step after the reading is a slice of its own when the load goes between events.
    enum class Phase { Persons, Merging, Ordering, Handing };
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
    const auto mergeLast = [&] {
        const std::size_t middle = s.runs.back();
        s.runs.pop_back();
        std::inplace_merge(s.order.begin() + std::ptrdiff_t(s.runs.back()), s.order.begin() + std::ptrdiff_t(middle),
                           s.order.end(), less);
    };
    // The rows come in the order of the list's first sort, by name as the server orders names: each slice's rows
    // are sorted as they come and merged with the runs before as a binary counter does, so that no slice has more
    // than a merge of the rows read so far to do.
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
            TMemoryTable::Row row(FieldCount);
            row[NumGens] = s.persons.value(NumGens);
            row[Alias] = s.persons.value(Alias);
            row[DateN] = s.persons.value(DateN);
            row[DateM] = s.persons.value(DateM);
            const QByteArrayView data = s.persons.textBytes(Data);
            if (data.isEmpty() || data != s.dataBytes) {
                s.dataValue = s.persons.value(Data);
                s.dataBytes = data.toByteArray();
            }
            row[Data] = s.dataValue;
            row[Nbj] = s.persons.value(Nbj);
            Place place;
            if (row[Alias].isValid()) {
                const QByteArrayView stored = s.persons.textBytes(Alias);
                const qsizetype length = filmlist::keyLength(stored);
                for (qsizetype i = 0; i < HeadBytes; ++i)
                    place.head = place.head << 8 | (i < length ? filmlist::keyByte(stored[i]) : ' ');
                if (length > HeadBytes) {
                    place.offset = static_cast<quint32>(s.keys.size());
                    place.rest = static_cast<quint16>(length - HeadBytes);
                    for (qsizetype i = HeadBytes; i < length; ++i)
                        s.keys.push_back(char(filmlist::keyByte(stored[i])));
                }
            }
            s.order.push_back(int(s.rows.size()));
            s.places.push_back(place);
            s.rows.push_back(std::move(row));
        }
        if (s.order.size() > runStart) {
            std::sort(s.order.begin() + std::ptrdiff_t(runStart), s.order.end(), less);
            s.runs.push_back(runStart);
        }
        while (s.runs.size() >= 2 && s.runs.back() - s.runs[s.runs.size() - 2] <= s.order.size() - s.runs.back())
            mergeLast();
        if (!ended) {
            // Often enough to be seen moving, seldom enough not to spend the slices painting it.
            if (!s.progressShown.isValid() || s.progressShown.elapsed() >= ProgressMs) {
                s.progressShown.start();
                m_table.reportProgress(int(s.rows.size()));
            }
            return false;
        }
        s.persons.close();
        s.phase = State::Phase::Merging;
        if (yieldBetweenSteps)
            return false;
    }

    if (s.phase == State::Phase::Merging) {
        while (s.runs.size() >= 2)
            mergeLast();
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
    m_table.adopt(s.columns, std::move(s.rows));
    s.rows.clear();
    return true;
}
