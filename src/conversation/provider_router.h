#pragma once
// Decides which agent, and which of its models, answers the next attempt of a turn, from the
// agents' configurations and statuses, the per-model usage limits and the chat's model choices.
// A pure value, built afresh for every decision.

#include "models/limit_key.h"
#include "models/provider_config.h"
#include "models/provider_status.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace varnel {

// Run this agent with this model (absent: the agent's default). unavailable: the current agent,
// which cannot be used; returnedFrom: the current agent, usable, left for an earlier one that is
// usable again. At most one of the two is set.
struct UseProvider {
    ProviderConfigPtr config;
    std::optional<QString> model;
    ProviderConfigPtr unavailable;
    ProviderConfigPtr returnedFrom;
};

// The chat is pinned to an agent that cannot be used now.
struct PinnedUnavailable {
    ProviderConfigPtr config;
    std::optional<ProviderStatus> status;
    std::optional<qint64> resetAt;
};

// No agent can be used; the earliest known reset and its agent, when any.
struct NoneAvailable {
    std::optional<qint64> resetAt;
    ProviderConfigPtr config;
};

using RouteDecision = std::variant<UseProvider, PinnedUnavailable, NoneAvailable>;

// A model of an agent's chain that may be used now (found), or none.
struct FreeModel {
    bool found = false;
    std::optional<QString> model;
};

class ProviderRouter
{
public:
    // Seconds since 1970.
    using Clock = std::function<qint64()>;

    // configs: the registry's order; statuses by agent id; modelLimits: reset times by limit key;
    // chatModels: the chat's model choice by agent id.
    ProviderRouter(QList<ProviderConfigPtr> configs, QHash<QString, ProviderStatus> statuses,
        QHash<QString, qint64> modelLimits, QHash<QString, QString> chatModels, Clock clock = systemClock());

    [[nodiscard]] RouteDecision decide(const std::optional<QString> &currentId, bool autoReturn,
        const std::optional<QString> &pinnedId = std::nullopt, const QSet<QString> &exclude = {}) const;

    [[nodiscard]] bool isAvailable(const ProviderConfig &config) const;
    // The reset time of a limit or budget status that has not passed yet.
    [[nodiscard]] std::optional<qint64> activeResetAt(const QString &agentId) const;
    // The chat's or default model, then the fallbacks; one absent model when models cannot be chosen.
    [[nodiscard]] QList<std::optional<QString>> modelChain(const ProviderConfig &config) const;
    [[nodiscard]] FreeModel freeModel(const ProviderConfig &config, const QSet<QString> &exclude = {}) const;
    // When the agent can be used again; absent when it can be used now or nothing is known.
    [[nodiscard]] std::optional<qint64> resetFor(const ProviderConfig &config) const;
    [[nodiscard]] ProviderConfigPtr byId(const std::optional<QString> &agentId) const;

    // By priority, lower first; equal priorities in the registry's order.
    [[nodiscard]] const QList<ProviderConfigPtr> &providers() const { return m_providers; }

    [[nodiscard]] static Clock systemClock();

private:
    [[nodiscard]] const ProviderStatus *statusOf(const QString &agentId) const;
    [[nodiscard]] bool isUsable(const ProviderConfig &config, const QSet<QString> &exclude) const;

    QList<ProviderConfigPtr> m_providers;
    QHash<QString, ProviderStatus> m_statuses;
    QHash<QString, qint64> m_modelLimits;
    QHash<QString, QString> m_chatModels;
    Clock m_clock;
};

} // namespace varnel
