#include "common/fb/Transaction.h"

#include "common/fb/Attachment.h"
#include "common/fb/Status.h"

#include <atomic>

namespace fb {

namespace {
std::atomic<unsigned> processCommits{0};
}

unsigned Transaction::processCommitCount()
{
    return processCommits.load();
}

void Transaction::countCommit()
{
    ++processCommits;
}

Transaction::Transaction(Attachment& db, Access access) : m_db(&db), m_access(access)
{
    db.registerTransaction(this);
}

Transaction::~Transaction()
{
    if (isActive()) {
        ISC_STATUS_ARRAY status;
        isc_rollback_transaction(status, &m_handle);
    }
    if (m_db)
        m_db->unregisterTransaction(this);
}

Attachment& Transaction::attachment()
{
    if (!m_db)
        throw Error(QStringLiteral("La connexion de cette transaction n'existe plus"));
    return *m_db;
}

void Transaction::start()
{
    if (isActive())
        throw Error(QStringLiteral("La transaction est déjà active"));
    Attachment& db = attachment();
    if (!db.isConnected())
        throw Error(QStringLiteral("La base de données n'est pas connectée"));
    const char tpb[] = {isc_tpb_version3, m_access == Access::ReadOnly ? char(isc_tpb_read) : char(isc_tpb_write),
                        isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait};
    ISC_STATUS_ARRAY status;
    isc_tr_handle handle = 0;
    isc_start_transaction(status, &handle, 1, db.handle(), static_cast<unsigned short>(sizeof tpb), tpb);
    detail::check(status);
    m_handle = handle;
}

void Transaction::ensureStarted()
{
    if (!isActive())
        start();
}

void Transaction::commit()
{
    if (!isActive())
        return;
    ISC_STATUS_ARRAY status;
    isc_commit_transaction(status, &m_handle);
    detail::check(status);
    countCommit();
    if (m_db)
        ++m_db->m_commits;
}

void Transaction::commitRetaining()
{
    if (!isActive())
        return;
    ISC_STATUS_ARRAY status;
    isc_commit_retaining(status, &m_handle);
    detail::check(status);
    countCommit();
    if (m_db)
        ++m_db->m_commits;
}

void Transaction::rollback()
{
    if (!isActive())
        return;
    ISC_STATUS_ARRAY status;
    isc_rollback_transaction(status, &m_handle);
    if (status[0] == 1 && status[1] != 0) {
        // A transaction whose connection broke cannot be rolled back: it is gone all the same.
        m_handle = 0;
        detail::raise(status);
    }
}

void Transaction::rollbackRetaining()
{
    if (!isActive())
        return;
    ISC_STATUS_ARRAY status;
    isc_rollback_retaining(status, &m_handle);
    detail::check(status);
}

} // namespace fb
