/*
 * Swaps file descriptor 0 for /dev/null on construction and puts a saved duplicate back on
 * destruction.
 */
#include "platform/NoConsoleInput.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

NoConsoleInput::NoConsoleInput()
{
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null < 0)
        return;
    m_saved = ::dup(STDIN_FILENO);
    // If the redirection fails, the saved copy is dropped, so the destructor restores nothing.
    if (m_saved >= 0 && ::dup2(null, STDIN_FILENO) < 0) {
        ::close(m_saved);
        m_saved = -1;
    }
    ::close(null);
}

NoConsoleInput::~NoConsoleInput()
{
    if (m_saved < 0)
        return;
    ::dup2(m_saved, STDIN_FILENO);
    ::close(m_saved);
}

} // namespace platform
