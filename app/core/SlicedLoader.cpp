/*
 * Drives a subclass's load either in one call or as slices run from a zero-interval single-shot
 * timer, so the UI thread handles events between slices. begin, advance and end bracket each load,
 * and hasState tells whether one is under way. A failure in a timer slice is reported through the
 * table, since no caller is there to catch it.
 */
#include "app/core/SlicedLoader.h"

#include "common/fb/Attachment.h"
#include "common/fb/Error.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"

TSlicedLoader::TSlicedLoader(fb::Attachment& db, fb::Transaction& tr, TMemoryTable& table, int firstSliceRows,
                             QObject* parent)
    : QObject(parent), m_db(db), m_tr(tr), m_table(table), m_firstSliceRows(firstSliceRows)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &TSlicedLoader::nextSlice);
    // The table calls back through this loader; the destructor unregisters it.
    table.setLoader(this);
}

TSlicedLoader::~TSlicedLoader()
{
    m_table.setLoader(nullptr);
    m_timer.stop();
}

void TSlicedLoader::loadNow()
{
    cancelLoad();
    m_timer.stop();
    begin();
    try {
        // Unsliced, so advance runs to the end; the state is dropped on success and on error,
        // before the error goes on.
        advance(false, false);
    } catch (const fb::Error&) {
        end();
        throw;
    }
    end();
}

void TSlicedLoader::startLoad()
{
    // A load already under way continues, so a second start does nothing.
    if (hasState())
        return;
    m_timer.stop();
    begin();
    m_table.setLoading(true);
    bool ended = false;
    try {
        ended = advance(true, true);
    } catch (const fb::Error&) {
        end();
        m_table.setLoading(false);
        throw;
    }
    if (ended) {
        end();
        m_table.setLoading(false);
    } else {
        m_timer.start();
    }
}

void TSlicedLoader::cancelLoad()
{
    m_timer.stop();
    if (!hasState())
        return;
    end();
    m_table.setLoading(false);
}

void TSlicedLoader::nextSlice()
{
    if (!hasState())
        return;
    bool ended = false;
    try {
        ended = advance(true, false);
    } catch (const fb::Error& e) {
        fail(e.message());
        return;
    }
    if (ended) {
        end();
        m_table.setLoading(false);
    } else if (hasState()) {
        m_timer.start();
    }
}

void TSlicedLoader::fail(const QString& message)
{
    end();
    m_table.setLoading(false);
    m_table.reportFailure(message);
}

void TSlicedLoader::execute(fb::Statement& st, Cursor& cursor)
{
    st.execute();
    cursor.executed = true;
    cursor.generation = m_db.generation();
    cursor.transaction = *m_tr.handle();
}

bool TSlicedLoader::gone(const Cursor& cursor) const
{
    return cursor.executed && !(m_db.isConnected() && m_db.generation() == cursor.generation && m_tr.isActive() &&
                                *m_tr.handle() == cursor.transaction);
}
