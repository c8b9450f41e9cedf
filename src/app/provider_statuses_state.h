#pragma once
// What the status board knows: one status per registered agent in the registry's order, the
// reset times of single models at their limit, the agent programs found on the search path that
// no agent uses yet, and whether a full check is running.

#include "models/provider_status.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace varnel {

struct ProviderStatusesState {
    // Agent id -> status, in registry (priority) order.
    std::vector<std::pair<QString, ProviderStatus>> statuses {};
    bool isRefreshing = false;
    QStringList detectedAgents {};
    // Limit key of an agent and model -> reset time.
    QHash<QString, qint64> modelLimits {};

    struct Patch {
        std::optional<std::vector<std::pair<QString, ProviderStatus>>> statuses {};
        std::optional<bool> isRefreshing {};
        std::optional<QStringList> detectedAgents {};
        std::optional<QHash<QString, qint64>> modelLimits {};
    };
    [[nodiscard]] ProviderStatusesState copyWith(Patch patch) const
    {
        return {patch.statuses ? std::move(*patch.statuses) : statuses, patch.isRefreshing.value_or(isRefreshing),
            patch.detectedAgents ? std::move(*patch.detectedAgents) : detectedAgents,
            patch.modelLimits ? std::move(*patch.modelLimits) : modelLimits};
    }

    // The statuses keyed by agent id, as the router takes them.
    [[nodiscard]] QHash<QString, ProviderStatus> statusesById() const
    {
        QHash<QString, ProviderStatus> byId;
        for (const auto &[id, status] : statuses)
            byId.insert(id, status);
        return byId;
    }

    // The agent's status, if the board has one.
    [[nodiscard]] const ProviderStatus *status(const QString &agentId) const
    {
        for (const auto &[id, status] : statuses) {
            if (id == agentId)
                return &status;
        }
        return nullptr;
    }
};

} // namespace varnel
