/*
 * Answers passwords from a map filled by set and remember, logging each request.
 */
#include "platform/FakeCredentials.h"

namespace platform {

std::optional<QString> FakeCredentials::password(const QString& account)
{
    // Logged before the lookup, so misses are recorded too.
    asked_ << account;
    if (const auto known = passwords_.constFind(account); known != passwords_.constEnd())
        return *known;
    return std::nullopt;
}

void FakeCredentials::remember(const QString& account, const QString& password)
{
    passwords_.insert(account, password);
}

} // namespace platform
