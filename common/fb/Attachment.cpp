/*
 * Keeps one Firebird connection open through two interfaces at once: connect and createDatabase
 * obtain an object-interface attachment, and adopt derives the matching handle so handle calls
 * name the same connection. Closing, whether by disconnect, a new connect or dropDatabase, first
 * runs the closing watchers, then rolls back the registered transactions, then detaches or drops;
 * forgetConnection then clears both and bumps the generation. Connection parameters travel as a
 * parameter block built by buildDpb.
 */
#include "common/fb/Attachment.h"

#include "common/fb/Api.h"
#include "common/fb/Status.h"
#include "common/fb/Transaction.h"

#include <QFile>
#include <QStringList>

namespace fb {

namespace {

// Each item is its tag, one length byte and the value; the single byte is why a 300-byte value is
// refused.
void addString(QByteArray& dpb, char tag, const QByteArray& value)
{
    if (value.size() > 255)
        throw Error(QStringLiteral("Paramètre de connexion trop long"));
    dpb.append(tag);
    dpb.append(static_cast<char>(value.size()));
    dpb.append(value);
}

// Empty texts are left out so the engine's defaults apply; dialect and the trigger switch are
// one-byte values preceded by a length of 1.
QByteArray buildDpb(const ConnectionParams& p)
{
    QByteArray dpb;
    dpb.append(static_cast<char>(isc_dpb_version1));
    if (!p.user.isEmpty())
        addString(dpb, isc_dpb_user_name, p.user.toUtf8());
    if (!p.password.isEmpty())
        addString(dpb, isc_dpb_password, p.password.toUtf8());
    if (!p.role.isEmpty())
        addString(dpb, isc_dpb_sql_role_name, p.role.toUtf8());
    if (!p.charset.isEmpty())
        addString(dpb, isc_dpb_lc_ctype, p.charset.toUtf8());
    dpb.append(static_cast<char>(isc_dpb_sql_dialect));
    dpb.append(char(1));
    dpb.append(static_cast<char>(p.dialect));
    if (p.noDatabaseTriggers) {
        dpb.append(static_cast<char>(isc_dpb_no_db_triggers));
        dpb.append(char(1));
        dpb.append(char(1));
    }
    return dpb;
}

} // namespace

// Errors are swallowed here; transactions that outlive the connection get their back pointer
// cleared so they no longer reach it.
Attachment::~Attachment()
{
    try {
        disconnect();
    } catch (const Error&) {
    }
    for (Transaction* tr : m_transactions)
        tr->m_db = nullptr;
}

void Attachment::connect(const ConnectionParams& params)
{
    m_params = params;
    connect();
}

void Attachment::connect()
{
    if (isConnected())
        disconnect();
    if (m_params.database.isEmpty())
        throw Error(QStringLiteral("Aucune base de données n'est indiquée"));
    const QByteArray name = QFile::encodeName(m_params.database);
    const QByteArray dpb = buildDpb(m_params);
    detail::ApiStatus status;
    Firebird::IAttachment* attachment =
        detail::master()->getDispatcher()->attachDatabase(&status, name.constData(), static_cast<unsigned>(dpb.size()),
                                                          reinterpret_cast<const unsigned char*>(dpb.constData()));
    status.check();
    adopt(attachment);
}

// When no handle can be had, the attachment is released before raising, so the fields keep their
// previous values and the generation is not bumped.
void Attachment::adopt(Firebird::IAttachment* attachment)
{
    ISC_STATUS_ARRAY status;
    isc_db_handle handle = 0;
    fb_get_database_handle(status, &handle, attachment);
    if (status[0] == 1 && status[1] != 0) {
        attachment->release();
        detail::raise(status);
    }
    m_api = attachment;
    m_handle = handle;
    ++m_generation;
}

void Attachment::forgetConnection()
{
    m_api = nullptr;
    m_handle = 0;
    ++m_generation;
}

void Attachment::disconnect()
{
    if (!isConnected())
        return;
    notifyClosing();
    // A transaction whose rollback fails is forgotten, so the detach below still runs.
    for (Transaction* tr : m_transactions) {
        if (tr->isActive()) {
            try {
                tr->rollback();
            } catch (const Error&) {
                tr->forget();
            }
        }
    }
    // A detach releases the object when it succeeds; a broken connection still counts as closed.
    Firebird::IAttachment* attachment = m_api;
    detail::ApiStatus status;
    attachment->detach(&status);
    const bool failed = status.failed();
    // A failed detach does not release the object, so it is released here; the connection is
    // forgotten in both cases before the error is raised.
    if (failed)
        attachment->release();
    forgetConnection();
    if (failed)
        status.raise();
}

void Attachment::createDatabase(const QString& createStatement, const ConnectionParams& params)
{
    if (isConnected())
        disconnect();
    m_params = params;
    // The statement names a file: its bytes are the file system's, not the database's.
    const QByteArray sql = createStatement.toUtf8();
    detail::ApiStatus status;
    FB_BOOLEAN isCreate = FB_FALSE;
    Firebird::IAttachment* attachment = detail::master()->getUtilInterface()->executeCreateDatabase(
        &status, static_cast<unsigned>(sql.size()), sql.constData(), static_cast<unsigned>(params.dialect), &isCreate);
    status.check();
    if (!attachment) {
        // Another statement needs a connection, as the handle call says.
        const ISC_STATUS noConnection[] = {isc_arg_gds, isc_bad_db_handle, isc_arg_end};
        detail::raise(noConnection);
    }
    adopt(attachment);
}

void Attachment::dropDatabase()
{
    if (!isConnected())
        throw Error(QStringLiteral("Aucune base de données n'est connectée"));
    notifyClosing();
    // Unlike disconnect, a failed rollback here propagates and the drop does not happen.
    for (Transaction* tr : m_transactions)
        if (tr->isActive())
            tr->rollback();
    // A drop releases the object when it succeeds; the connection stays open when it fails.
    detail::ApiStatus status;
    m_api->dropDatabase(&status);
    status.check();
    // Reached only after a successful drop; on failure the connection stays attached.
    forgetConnection();
}

bool Attachment::cancel()
{
    // A copy: the engine only reads the handle, and the thread that runs the request owns the field.
    isc_db_handle handle = m_handle;
    if (!handle)
        return false;
    ISC_STATUS_ARRAY status{};
    fb_cancel_operation(status, &handle, fb_cancel_raise);
    // An error is status[0] == 1 with a non-zero status[1]; anything else counts as a cancel that
    // was accepted.
    return status[0] != 1 || status[1] == 0;
}

std::shared_ptr<void> Attachment::watchClosing(std::function<void()> closing)
{
    // Only a weak reference is kept, so releasing the returned token unregisters the watcher;
    // expired entries are pruned at each registration.
    auto watcher = std::make_shared<std::function<void()>>(std::move(closing));
    std::erase_if(m_closingWatchers, [](const auto& w) { return w.expired(); });
    m_closingWatchers.push_back(watcher);
    return watcher;
}

void Attachment::notifyClosing()
{
    // A watcher may register or drop others while it runs.
    const auto watchers = m_closingWatchers;
    for (const auto& w : watchers)
        if (const auto closing = w.lock())
            (*closing)();
}

} // namespace fb
