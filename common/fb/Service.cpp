/*
 * Drives the engine's service manager through the handle API. Each public operation builds a
 * request of one action byte followed by tagged clusters. start then attaches a fresh service
 * session and starts the action, and drain reads the service's text output until it ends and
 * detaches. The only state is the service handle: attach always detaches any old one first, and
 * every failure path detaches before raising, so no session is kept between operations.
 */
#include "common/fb/Service.h"

#include "common/fb/Status.h"

#include <QFile>

namespace fb {

namespace {

// Appends a string cluster: the tag, a two-byte little-endian length, then the bytes, so "ab"
// becomes tag, 2, 0, 'a', 'b'.
void addString(QByteArray& spb, char tag, const QByteArray& value)
{
    spb.append(tag);
    const auto len = static_cast<unsigned short>(value.size());
    spb.append(static_cast<char>(len & 0xFF));
    spb.append(static_cast<char>(len >> 8));
    spb.append(value);
}

// Appends a numeric cluster: the tag and four bytes, least significant first; 300 (0x12C) is
// written as 0x2C, 0x01, 0, 0.
void addInt(QByteArray& spb, char tag, quint32 value)
{
    spb.append(tag);
    for (int i = 0; i < 4; ++i)
        spb.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

} // namespace

Service::~Service()
{
    detach();
}

void Service::attach()
{
    detach();
    // An empty host addresses the local service manager; otherwise the name is "host:service_mgr".
    const QByteArray name =
        m_params.host.isEmpty() ? QByteArray("service_mgr") : (m_params.host + QStringLiteral(":service_mgr")).toUtf8();
    QByteArray spb;
    spb.append(static_cast<char>(isc_spb_version));
    spb.append(static_cast<char>(isc_spb_current_version));
    // In the attach buffer each value carries a one-byte length after its tag, unlike the two-byte
    // lengths addString writes into requests.
    auto add = [&spb](char tag, const QString& value) {
        const QByteArray bytes = value.toUtf8();
        spb.append(tag);
        spb.append(static_cast<char>(bytes.size()));
        spb.append(bytes);
    };
    // User and password are sent only when set.
    if (!m_params.user.isEmpty())
        add(isc_spb_user_name, m_params.user);
    if (!m_params.password.isEmpty())
        add(isc_spb_password, m_params.password);
    ISC_STATUS_ARRAY status;
    isc_service_attach(status, static_cast<unsigned short>(name.size()), name.constData(), &m_handle,
                       static_cast<unsigned short>(spb.size()), spb.constData());
    // A failed attach leaves the handle cleared, so the destructor's detach does not touch it.
    if (status[0] == 1 && status[1] != 0) {
        m_handle = 0;
        detail::raise(status);
    }
}

void Service::detach()
{
    // Detach errors are not checked: the handle is zeroed either way.
    if (m_handle) {
        ISC_STATUS_ARRAY status;
        isc_service_detach(status, &m_handle);
        m_handle = 0;
    }
}

void Service::start(const QByteArray& request)
{
    // Each operation runs on its own session, because attach drops any earlier one.
    attach();
    ISC_STATUS_ARRAY status;
    isc_service_start(status, &m_handle, nullptr, static_cast<unsigned short>(request.size()), request.constData());
    // On failure the session is closed before the error is raised.
    if (status[0] == 1 && status[1] != 0) {
        detach();
        detail::raise(status);
    }
}

// Reads the service's output until it ends; an error the service reports surfaces here.
void Service::drain(const LineCallback& verbose)
{
    // Each query asks for one line of output. The reply starts with the isc_info_svc_line tag,
    // then a two-byte little-endian length, then the text.
    const char request[] = {isc_info_svc_line};
    QByteArray buffer(16384, '\0');
    for (;;) {
        ISC_STATUS_ARRAY status;
        isc_service_query(status, &m_handle, nullptr, 0, nullptr, sizeof request, request,
                          static_cast<unsigned short>(buffer.size()), buffer.data());
        if (status[0] == 1 && status[1] != 0) {
            detach();
            detail::raise(status);
        }
        const char* p = buffer.constData();
        // A reply of another kind, or a line of length zero, means the output has ended.
        if (*p != isc_info_svc_line)
            break;
        const auto len = static_cast<unsigned short>(isc_vax_integer(p + 1, 2));
        if (len == 0)
            break;
        // Lines are read even when no callback is given, so the call returns only once the output
        // has ended.
        if (verbose)
            verbose(detail::engineText(p + 3, len));
    }
    detach();
}

void Service::backup(const QString& database, const QString& backupFile, const LineCallback& verbose)
{
    QByteArray request;
    request.append(static_cast<char>(isc_action_svc_backup));
    // Paths go through QFile::encodeName, the local file name encoding. isc_spb_verbose makes the
    // service emit the progress lines that drain passes on.
    addString(request, isc_spb_dbname, QFile::encodeName(database));
    addString(request, isc_spb_bkp_file, QFile::encodeName(backupFile));
    request.append(static_cast<char>(isc_spb_verbose));
    start(request);
    drain(verbose);
}

void Service::restore(const QString& backupFile, const QString& database, const RestoreOptions& options,
                      const LineCallback& verbose)
{
    QByteArray request;
    request.append(static_cast<char>(isc_action_svc_restore));
    addString(request, isc_spb_bkp_file, QFile::encodeName(backupFile));
    addString(request, isc_spb_dbname, QFile::encodeName(database));
    // The options word is a bit set: replace or create, plus use-all-space when asked. With the
    // defaults both the replace and use-all-space bits are set.
    quint32 flags = options.replace ? isc_spb_res_replace : isc_spb_res_create;
    if (options.useAllSpace)
        flags |= isc_spb_res_use_all_space;
    addInt(request, isc_spb_options, flags);
    // A zero page size sends no page-size cluster.
    if (options.pageSize > 0)
        addInt(request, isc_spb_res_page_size, static_cast<quint32>(options.pageSize));
    request.append(static_cast<char>(isc_spb_verbose));
    start(request);
    drain(verbose);
}

void Service::shutdown(const QString& database, ShutdownMode mode, int timeoutSeconds)
{
    QByteArray request;
    request.append(static_cast<char>(isc_action_svc_properties));
    addString(request, isc_spb_dbname, QFile::encodeName(database));
    // The mode byte follows its tag directly, with no length.
    request.append(static_cast<char>(isc_spb_prp_shutdown_mode));
    switch (mode) {
    case ShutdownMode::Multi:
        request.append(static_cast<char>(isc_spb_prp_sm_multi));
        break;
    case ShutdownMode::Single:
        request.append(static_cast<char>(isc_spb_prp_sm_single));
        break;
    case ShutdownMode::Full:
        request.append(static_cast<char>(isc_spb_prp_sm_full));
        break;
    }
    // The timeout in seconds goes into the force-shutdown cluster; 0 is sent as is.
    addInt(request, isc_spb_prp_force_shutdown, static_cast<quint32>(timeoutSeconds));
    start(request);
    // Draining with no callback still waits for the output to end before returning.
    drain({});
}

void Service::bringOnline(const QString& database)
{
    QByteArray request;
    request.append(static_cast<char>(isc_action_svc_properties));
    addString(request, isc_spb_dbname, QFile::encodeName(database));
    // Puts the database back into normal mode.
    request.append(static_cast<char>(isc_spb_prp_online_mode));
    request.append(static_cast<char>(isc_spb_prp_sm_normal));
    start(request);
    drain({});
}

} // namespace fb
