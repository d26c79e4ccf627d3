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

bool Error::diskFull() const
{
    for (int error : m_status.systemErrors)
        if (error == ENOSPC || error == EDQUOT)
            return true;
    return has({isc_gbak_disk_space_ex});
}

bool Error::fileMissing() const
{
    return has({isc_io_open_err}) && !m_status.systemErrors.empty() && m_status.systemErrors.front() == ENOENT;
}

bool Error::fileCutShort() const
{
    // A short read has no system error: the engine's own "@1" code carries its words.
    return has({isc_io_error}) && has({isc_random}) && m_status.systemErrors.empty() &&
           !has({isc_io_open_err, isc_io_create_err, isc_io_write_err, isc_io_access_err});
}

bool Error::fileReadOnly() const
{
    // At an attachment, the engine's "no permission for read-write access to database".
    if (has({isc_no_priv, isc_read_only_database}))
        return true;
    return has({isc_io_open_err}) && !m_status.systemErrors.empty() &&
           (m_status.systemErrors.front() == EROFS || m_status.systemErrors.front() == EACCES);
}

bool Error::notABackup() const
{
    return has({isc_gbak_missing_bkup_desc});
}

QString Error::systemReason() const
{
    if (!m_status.systemErrors.empty())
        return files::systemErrorText(m_status.systemErrors.front());
    // The backup tells of a full disk with its own code, without the system's number.
    return has({isc_gbak_disk_space_ex}) ? files::systemErrorText(ENOSPC) : QString();
}

} // namespace fb
