/*
 * Builds a changed copy of a status; given fields replace the original's values, and absent ones
 * stay.
 */
#include "models/provider_status.h"

namespace varnel {

ProviderStatus ProviderStatus::copyWith(const Patch &patch) const
{
    ProviderStatus copy = *this;
    if (patch.state)
        copy.state = *patch.state;
    if (patch.resetAt)
        copy.resetAt = patch.resetAt;
    if (patch.detail)
        copy.detail = patch.detail;
    if (patch.checkedAt)
        copy.checkedAt = patch.checkedAt;
    if (patch.billing)
        copy.billing = *patch.billing;
    // Runs after the replacements, so a clear wins even when a new resetAt is given.
    if (patch.clearResetAt)
        copy.resetAt.reset();
    return copy;
}

} // namespace varnel
