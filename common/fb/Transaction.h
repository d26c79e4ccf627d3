#pragma once

#include <ibase.h>

namespace fb {

class Attachment;

// A transaction of one connection: read committed, record versions, no wait. One that is
// destroyed while active rolls back. Commit and rollback of a transaction that is not active
// do nothing, so callers may end what a script already committed.
class Transaction {
public:
    // A read-only transaction is refused every write by the engine; readers use it so that they
    // can neither write by mistake nor end another window's work.
    enum class Access { ReadWrite, ReadOnly };

    explicit Transaction(Attachment& db, Access access = Access::ReadWrite);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void start();
    // Starts the transaction when it is not active yet.
    void ensureStarted();
    bool isActive() const { return m_handle != 0; }
    Access access() const { return m_access; }
    void commit();
    void commitRetaining();
    void rollback();
    void rollbackRetaining();
    // Commits made in this process on every connection (a COMMIT statement included): a reader can tell
    // whether anything this program runs changed data since it last read.
    static unsigned processCommitCount();
    static void countCommit();

    Attachment& attachment();
    isc_tr_handle* handle() { return &m_handle; }

private:
    friend class Attachment;
    void forget() { m_handle = 0; }

    Attachment* m_db;
    Access m_access;
    isc_tr_handle m_handle = 0;
};

} // namespace fb
