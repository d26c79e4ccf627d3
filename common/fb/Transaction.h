#pragma once

#include <ibase.h>

#include <set>

namespace Firebird {
class ITransaction;
}

namespace fb {

class Attachment;
class Statement;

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
    // The same transaction as an object of the client's object interface; null while not active.
    Firebird::ITransaction* api() const { return m_api; }

private:
    friend class Attachment;
    friend class Statement;
    // Drops a transaction that cannot be ended (its connection broke).
    void forget();
    // A COMMIT or ROLLBACK statement ended it, and the engine released the object with it.
    void endedByStatement();
    // The client frees a cursor's object with its transaction's: the cursors open in this transaction close
    // before it ends, and a later fetch from one of them fails as the engine's would.
    void cursorOpened(Statement* st) { m_cursors.insert(st); }
    void cursorClosed(Statement* st) { m_cursors.erase(st); }
    void closeCursors();

    Attachment* m_db;
    Access m_access;
    // Made through the object interface; the handle names the same transaction for the handle calls.
    Firebird::ITransaction* m_api = nullptr;
    isc_tr_handle m_handle = 0;
    std::set<Statement*> m_cursors;
};

} // namespace fb
