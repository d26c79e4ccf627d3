#pragma once

#include "common/fb/Error.h"

#include <QString>

#include <ibase.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace Firebird {
class IAttachment;
}

namespace fb {

class Transaction;

struct ConnectionParams {
    QString database; // "path" for the embedded engine, "host:path" through a server
    QString user;
    QString password;
    QString role;
    int dialect = 3;
    QString charset = QStringLiteral("NONE");
    // Database-level triggers (on connect, disconnect, transaction start and end) do not run on this connection:
    // for a file not trusted yet, whose triggers could loop or refuse the attach. The administrator's only.
    bool noDatabaseTriggers = false;
};

// One connection to a database. Transactions made on it register themselves, so that a
// disconnect can roll back what is still open instead of failing.
class Attachment {
public:
    Attachment() = default;
    explicit Attachment(const ConnectionParams& params) : m_params(params) {}
    ~Attachment();
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    ConnectionParams& params() { return m_params; }
    const ConnectionParams& params() const { return m_params; }
    void setParams(const ConnectionParams& params) { m_params = params; }

    void connect();
    void connect(const ConnectionParams& params);
    // Rolls back the open transactions of this connection, then detaches.
    void disconnect();
    bool isConnected() const { return m_handle != 0; }

    // Runs CREATE DATABASE (the statement names the file, user and page size) and keeps the
    // new database attached. `params` describe the new connection (database, user, dialect).
    void createDatabase(const QString& createStatement, const ConnectionParams& params);
    // Removes the attached database file.
    void dropDatabase();

    isc_db_handle* handle() { return &m_handle; }
    // The same connection as an object of the client's object interface; null while not connected.
    Firebird::IAttachment* api() const { return m_api; }
    int dialect() const { return m_params.dialect; }
    // Bumped at every connect: statements prepared on an earlier connection know their handle is gone.
    unsigned generation() const { return m_generation; }
    // Commits made by the transactions of this connection, retaining ones included: a reader that spans
    // several calls can tell whether this program changed data meanwhile.
    unsigned commitCount() const { return m_commits; }

    // Asks the engine to stop the request running on this connection. Safe from another thread while one
    // runs a statement here: that request fails with "operation was cancelled" and its transaction stays
    // usable. False when nothing was running; a later request is not affected.
    bool cancel();

    // `closing` runs before this connection closes (disconnect, drop, a new connect), so that a second
    // connection to the same database can close with it. It stays registered while the token lives.
    [[nodiscard]] std::shared_ptr<void> watchClosing(std::function<void()> closing);

    // Expires when this connection is destroyed: a statement that outlives it, as one kept by a window at the
    // program's end may, then frees and reads nothing of it.
    std::weak_ptr<void> lifetime() const { return m_lifetime; }

private:
    friend class Transaction;
    void registerTransaction(Transaction* tr) { m_transactions.insert(tr); }
    void unregisterTransaction(Transaction* tr) { m_transactions.erase(tr); }
    void notifyClosing();
    void adopt(Firebird::IAttachment* attachment);
    void forgetConnection();

    ConnectionParams m_params;
    // Made through the object interface; the handle names the same connection for the handle calls.
    Firebird::IAttachment* m_api = nullptr;
    isc_db_handle m_handle = 0;
    unsigned m_generation = 0;
    unsigned m_commits = 0;
    std::set<Transaction*> m_transactions;
    std::vector<std::weak_ptr<std::function<void()>>> m_closingWatchers;
    std::shared_ptr<void> m_lifetime = std::make_shared<char>();
};

} // namespace fb
