/*
 * Logs each opened path and answers the result the test set.
 */
#include "platform/FakeShell.h"

namespace platform {

bool FakeShell::open(const QString& fileOrUrl)
{
    opened_ << fileOrUrl;
    return result_;
}

} // namespace platform
