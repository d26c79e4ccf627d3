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
    bool executed = false;
    // What the running cursor began on.
    unsigned generation = 0;
    isc_tr_handle transaction = 0;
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
        executed = false;
        rows.clear();
        commits = commitCount;
    }
};

TPersonListLoader::TPersonListLoader(fb::Attachment& db, fb::Transaction& tr, TMemoryTable& table, QObject* parent)
    : QObject(parent), m_db(db), m_tr(tr), m_table(table)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &TPersonListLoader::nextSlice);
    table.setLoader(this);
}

TPersonListLoader::~TPersonListLoader()
{
    m_table.setLoader(nullptr);
    m_timer.stop();
    m_state.reset();
}

void TPersonListLoader::begin()
{
    m_timer.stop();
    m_state = std::make_unique<State>(m_db, m_tr);
    m_state->persons.setSql(QString::fromLatin1(personlist::PersonsSql));
    m_state->commits = m_db.commitCount();
}

void TPersonListLoader::loadNow()
{
    cancelLoad();
    begin();
    try {
        advance(false, false);
    } catch (const fb::Error&) {
        m_state.reset();
        throw;
    }
    m_state.reset();
}

void TPersonListLoader::startLoad()
{
    if (m_state)
        return;
    begin();
    m_table.setLoading(true);
    bool ended = false;
    try {
        ended = advance(true, true);
    } catch (const fb::Error&) {
        m_state.reset();
        m_table.setLoading(false);
        throw;
    }
    if (ended) {
        m_state.reset();
        m_table.setLoading(false);
    } else {
        m_timer.start();
    }
}

void TPersonListLoader::cancelLoad()
{
    m_timer.stop();
    if (!m_state)
        return;
    m_state.reset();
    m_table.setLoading(false);
}

void TPersonListLoader::nextSlice()
{
    if (!m_state)
        return;
    bool ended = false;
    try {
        ended = advance(true, false);
    } catch (const fb::Error& e) {
        fail(e.message());
        return;
    }
    if (ended) {
        m_state.reset();
        m_table.setLoading(false);
    } else if (m_state) {
        m_timer.start();
    }
}

void TPersonListLoader::fail(const QString& message)
{
    m_state.reset();
    m_table.setLoading(false);
    m_table.reportFailure(message);
}

bool TPersonListLoader::advance(bool sliced, bool first)
{
    State& s = *m_state;
    QElapsedTimer clock;
    clock.start();
    int read = 0;
    const auto sliceOver = [&] {
        if (!sliced)
            return false;
        if (first)
            return read >= FirstSliceRows;
        return (read & 63) == 0 && clock.elapsed() >= SliceMs;
    };
    // A cursor whose transaction another window ended, or whose connection was made again, is gone: the load starts
    // over.
    const auto cursorGone = [&] {
        return s.executed && !(m_db.isConnected() && m_db.generation() == s.generation && m_tr.isActive() &&
                               *m_tr.handle() == s.transaction);
    };
    if (cursorGone())
        s.restart(m_db.commitCount());
    if (!s.executed) {
        s.persons.execute();
        s.executed = true;
        s.generation = m_db.generation();
        s.transaction = *m_tr.handle();
        if (s.columns.empty())
            s.columns = s.persons.columns();
    }
    bool ended = false;
    while (!sliceOver()) {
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
