#include "app/core/PersonList.h"

#include "common/fb/Attachment.h"
#include "common/fb/Error.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"

#include <QElapsedTimer>

namespace {

enum Field { NumGens, Alias, DateN, DateM, Data, Nbj, FieldCount };

} // namespace

struct TPersonListLoader::State {
    State(fb::Attachment& db, fb::Transaction& tr) : persons(db, tr) {}

    fb::Statement persons;
    // What the running cursor began on.
    Cursor cursor;
    unsigned commits = 0;

    QElapsedTimer progressShown;
    std::vector<fb::Column> columns;
    std::vector<TMemoryTable::Row> rows;
    // The last mark seen in DATA ("!", "V"...), shared by the rows that repeat it.
    QByteArray dataBytes;
    QVariant dataValue;

    void restart(unsigned commitCount)
    {
        persons.close();
        cursor.executed = false;
        rows.clear();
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
    // A cursor gone starts the load over.
    if (gone(s.cursor))
        s.restart(m_db.commitCount());
    if (!s.cursor.executed) {
        execute(s.persons, s.cursor);
        if (s.columns.empty())
            s.columns = s.persons.columns();
    }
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
        s.rows.push_back(std::move(row));
    }
    if (!ended) {
        // Often enough to be seen moving, seldom enough not to spend the slices painting it.
        if (!s.progressShown.isValid() || s.progressShown.elapsed() >= ProgressMs) {
            s.progressShown.start();
            m_table.reportProgress(int(s.rows.size()));
        }
        return false;
    }
    s.persons.close();
    // A person created or deleted meanwhile may be missing from what was read, or still in it.
    if (sliced && m_db.commitCount() != s.commits) {
        s.restart(m_db.commitCount());
        return false;
    }
    m_table.adopt(s.columns, std::move(s.rows));
    s.rows.clear();
    return true;
}
