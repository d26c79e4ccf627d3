#pragma once

#include <ibase.h>

namespace fb {

class Attachment;

// A transaction of one connection: read committed, record versions, no wait. One that is
// destroyed while active rolls back. Commit and rollback of a transaction that is not active
// do nothing, so callers may end what a script already committed.
class Transaction {
public:
    explicit Transaction(Attachment& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void start();
    // Starts the transaction when it is not active yet.
    void ensureStarted();
    bool isActive() const { return m_handle != 0; }
    void commit();
    void commitRetaining();
    void rollback();
    void rollbackRetaining();

    Attachment& attachment();
    isc_tr_handle* handle() { return &m_handle; }

private:
    friend class Attachment;
    void forget() { m_handle = 0; }

    Attachment* m_db;
    isc_tr_handle m_handle = 0;
};

} // namespace fb
