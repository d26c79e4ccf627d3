#include "common/fb/Api.h"

#include "common/fb/Status.h"

namespace fb::detail {

Firebird::IMaster* master()
{
    static Firebird::IMaster* const instance = Firebird::fb_get_master_interface();
    return instance;
}

ApiStatus::ApiStatus() : m_status(master()->getStatus()), m_wrapper(m_status) {}

ApiStatus::~ApiStatus()
{
    m_status->dispose();
}

void ApiStatus::check()
{
    if (failed())
        raise();
}

void ApiStatus::raise()
{
    // The errors are a status vector as the handle calls fill it: the same texts and codes.
    detail::raise(m_wrapper.getErrors());
}

} // namespace fb::detail
