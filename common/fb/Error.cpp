#include "common/fb/Error.h"

#include "common/text/FileOps.h"

#include <ibase.h>
#include <iberror.h>

#include <algorithm>
#include <cerrno>

namespace fb {

bool Error::has(std::initializer_list<long> codes) const
{
    return std::any_of(m_status.codes.begin(), m_status.codes.end(),
                       [&codes](long code) { return std::find(codes.begin(), codes.end(), code) != codes.end(); });
}

bool Error::openedElsewhere() const
{
    return has({isc_already_opened});
}

bool Error::shutDown() const
{
    return has({isc_shutdown});
}

bool Error::inUseByOthers() const
{
    return has({isc_already_opened, isc_lock_timeout, isc_lock_conflict, isc_obj_in_use, isc_shutdown, isc_shutinprog,
                isc_shutfail, isc_shutdown_timeout, isc_att_shutdown, isc_gbak_db_in_use});
}

bool Error::unreadableBackup() const
{
    return has({isc_gbak_unexp_eof, isc_gbak_read_error, isc_gbak_invalid_data, isc_gbak_inv_bkup_ver,
                isc_gbak_inv_bkup_ver2});
}

QString Error::systemReason() const
{
    if (!m_status.systemErrors.empty())
        return files::systemErrorText(m_status.systemErrors.front());
    // The backup tells of a full disk with its own code, without the system's number.
    return has({isc_gbak_disk_space_ex}) ? files::systemErrorText(ENOSPC) : QString();
}

} // namespace fb
