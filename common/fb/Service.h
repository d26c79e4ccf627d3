#pragma once

#include <QString>

#include <ibase.h>

#include <functional>

namespace fb {

struct ServiceParams {
    QString host; // empty: the embedded engine's service manager
    QString user;
    QString password;
};

enum class ShutdownMode { Multi, Single, Full };

// The engine's service manager: backup, restore, shutdown and bring-online of a database
// named as the server sees it (no host part). Verbose output reaches the callback line by line.
class Service {
public:
    using LineCallback = std::function<void(const QString&)>;

    explicit Service(ServiceParams params) : m_params(std::move(params)) {}
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    void backup(const QString& database, const QString& backupFile, const LineCallback& verbose = {});
    struct RestoreOptions {
        bool replace = true;
        bool useAllSpace = true;
        int pageSize = 0; // 0: the page size of the backup
    };
    void restore(const QString& backupFile, const QString& database, const RestoreOptions& options,
                 const LineCallback& verbose = {});
    void shutdown(const QString& database, ShutdownMode mode, int timeoutSeconds = 0);
    void bringOnline(const QString& database);

private:
    void attach();
    void detach();
    void start(const QByteArray& request);
    void drain(const LineCallback& verbose);

    ServiceParams m_params;
    isc_svc_handle m_handle = 0;
};

} // namespace fb
