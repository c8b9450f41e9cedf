#pragma once
// One agent's status: availability, version, reset time, a one-line detail, when it was checked and
// how the agent is paid for.

#include "models/billing.h"
#include "models/provider_state.h"

#include <QString>

#include <optional>

namespace varnel {

struct ProviderStatus {
    QString id {};
    ProviderState state = ProviderState::checking;
    std::optional<QString> version {};
    // Seconds since 1970: when a usage limit ends, or for overBudget when the budget period ends.
    std::optional<qint64> resetAt {};
    std::optional<QString> detail {};
    // Seconds since 1970; absent in the placeholder statuses shown before the first check.
    std::optional<qint64> checkedAt {};
    Billing billing = Billing::unknown;

    // id and version are always carried over; the detail can be replaced but not cleared.
    struct Patch {
        std::optional<ProviderState> state {};
        std::optional<qint64> resetAt {};
        std::optional<QString> detail {};
        std::optional<qint64> checkedAt {};
        std::optional<Billing> billing {};
        // Empties resetAt whatever replacement is given.
        bool clearResetAt = false;
    };

    [[nodiscard]] ProviderStatus copyWith(const Patch &patch) const;
};

} // namespace varnel
