/*
 * Manages one engine transaction of an Attachment, registered with it for the transaction's
 * lifetime. start opens it through the object interface with read-committed, record-version,
 * no-wait parameters and also obtains its legacy handle. Commit and rollback first close the
 * cursors of registered statements, then clear m_api and m_handle. The retaining variants keep
 * both. Commits are counted per process and per attachment.
 */
#include "common/fb/Transaction.h"

#include "common/fb/Api.h"
#include "common/fb/Attachment.h"
#include "common/fb/Statement.h"
#include "common/fb/Status.h"

#include <atomic>

namespace fb {

namespace {
// Atomic, so commits from every transaction in the process add to one shared total.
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

// If rollback fails, the object is released here, because rollback releases it only when it
// succeeds.
Transaction::~Transaction()
{
    closeCursors();
    if (isActive()) {
        detail::ApiStatus status;
        m_api->rollback(&status);
        if (status.failed())
            m_api->release();
    }
    if (m_db)
        m_db->unregisterTransaction(this);
}

Attachment& Transaction::attachment()
{
    // m_db can be null, as the destructor also checks, so every use goes through this check.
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
    const unsigned char tpb[] = {
        isc_tpb_version3, static_cast<unsigned char>(m_access == Access::ReadOnly ? isc_tpb_read : isc_tpb_write),
        isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait};
    detail::ApiStatus status;
    Firebird::ITransaction* tr = db.api()->startTransaction(&status, sizeof tpb, tpb);
    status.check();
    ISC_STATUS_ARRAY vector;
    isc_tr_handle handle = 0;
    // If the legacy handle cannot be obtained, the new transaction is ended before raising so that
    // it does not stay open.
    fb_get_transaction_handle(vector, &handle, tr);
    if (vector[0] == 1 && vector[1] != 0) {
        tr->rollback(&status);
        if (status.failed())
            tr->release();
        detail::raise(vector);
    }
    m_api = tr;
    m_handle = handle;
}

void Transaction::ensureStarted()
{
    if (!isActive())
        start();
}

void Transaction::closeCursors()
{
    // Each close unregisters its statement.
    while (!m_cursors.empty())
        (*m_cursors.begin())->loseCursor();
}

// Drops the object without ending it in the engine, after closing cursors.
void Transaction::forget()
{
    closeCursors();
    if (m_api)
        m_api->release();
    m_api = nullptr;
    m_handle = 0;
}

// Unlike forget, this never calls release and leaves cursors alone.
void Transaction::endedByStatement()
{
    m_api = nullptr;
    m_handle = 0;
}

void Transaction::commit()
{
    if (!isActive())
        return;
    // Commit and rollback release the object when they succeed.
    closeCursors();
    detail::ApiStatus status;
    m_api->commit(&status);
    status.check();
    m_api = nullptr;
    m_handle = 0;
    countCommit();
    if (m_db)
        ++m_db->m_commits;
}

// Cursors stay open and the same object continues, yet the commit still counts.
void Transaction::commitRetaining()
{
    if (!isActive())
        return;
    detail::ApiStatus status;
    m_api->commitRetaining(&status);
    status.check();
    countCommit();
    if (m_db)
        ++m_db->m_commits;
}

void Transaction::rollback()
{
    if (!isActive())
        return;
    closeCursors();
    detail::ApiStatus status;
    m_api->rollback(&status);
    if (status.failed()) {
        // A transaction whose connection broke cannot be rolled back: it is gone all the same.
        forget();
        // State is cleared before throwing, so isActive is false for the caller.
        status.raise();
    }
    m_api = nullptr;
    m_handle = 0;
}

// Not counted as a commit, and cursors are kept.
void Transaction::rollbackRetaining()
{
    if (!isActive())
        return;
    detail::ApiStatus status;
    m_api->rollbackRetaining(&status);
    status.check();
}

} // namespace fb
