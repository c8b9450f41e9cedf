/*
 * Chooses which agent and model serve the next request. It works from a fixed picture: the
 * configs, their recorded states, the end times of per-model limits and each agent's chosen chat
 * model, all compared in seconds against an injectable clock. isAvailable judges an agent as a
 * whole. freeModel walks the agent's model chain for the first model that is neither limited nor
 * excluded, and resetFor says when a blocked agent frees up. decide combines these: a pinned agent
 * first, then staying on the current one, then the first usable agent in priority order, and
 * otherwise the earliest reset.
 */
#include "conversation/provider_router.h"

#include <QDateTime>

#include <algorithm>

namespace varnel {

ProviderRouter::ProviderRouter(QList<ProviderConfigPtr> configs, QHash<QString, ProviderStatus> statuses,
    QHash<QString, qint64> modelLimits, QHash<QString, QString> chatModels, Clock clock)
    : m_providers(std::move(configs))
    , m_statuses(std::move(statuses))
    , m_modelLimits(std::move(modelLimits))
    , m_chatModels(std::move(chatModels))
    , m_clock(std::move(clock))
{
    // Sorted once, so every scan in decide meets the agents in priority order and takes the first
    // that fits.
    sortByPriority(m_providers);
}

ProviderRouter::Clock ProviderRouter::systemClock()
{
    // Seconds since the epoch, the same unit as every resetAt and model limit compared against it.
    return [] {
        return QDateTime::currentSecsSinceEpoch();
    };
}

const ProviderStatus *ProviderRouter::statusOf(const QString &agentId) const
{
    const auto it = m_statuses.constFind(agentId);
    return it == m_statuses.cend() ? nullptr : &it.value();
}

std::optional<qint64> ProviderRouter::activeResetAt(const QString &agentId) const
{
    const ProviderStatus *status = statusOf(agentId);
    // Only the two limit states carry a reset; a reset at or before now no longer blocks.
    if (!status || (status->state != ProviderState::limitReached && status->state != ProviderState::overBudget))
        return std::nullopt;
    if (status->resetAt && *status->resetAt > m_clock())
        return status->resetAt;
    return std::nullopt;
}

bool ProviderRouter::isAvailable(const ProviderConfig &config) const
{
    if (!config.enabled)
        return false;
    const ProviderStatus *status = statusOf(config.id);
    if (!status)
        return true;
    switch (status->state) {
    case ProviderState::notInstalled:
    case ProviderState::loginRequired:
    case ProviderState::disabled:
        return false;
    case ProviderState::limitReached:
        // A limit with no reset time, or one already past, does not block.
        return !activeResetAt(config.id);
    case ProviderState::overBudget:
        // Without a reset time the budget covers the agent's whole lifetime.
        return status->resetAt && *status->resetAt <= m_clock();
    case ProviderState::connected:
    case ProviderState::checking:
        return true;
    }
    // Reached only for a value outside the enumerators.
    return true;
}

QList<std::optional<QString>> ProviderRouter::modelChain(const ProviderConfig &config) const
{
    // An agent without a model choice has a single chain entry, nullopt, which stands for its own
    // model; freeModel checks no limit for it.
    if (!config.canChooseModel())
        return {std::nullopt};
    QList<std::optional<QString>> chain;
    const auto chosen = m_chatModels.constFind(config.id);
    // The chat's chosen model comes first, or else the default, which may itself be absent.
    // Fallbacks follow, with blank and repeated ones skipped: chosen "a" with fallbacks "b", "a",
    // " " gives a, b.
    chain << (chosen != m_chatModels.cend() ? std::optional<QString>(chosen.value()) : config.defaultModel);
    for (const QString &fallback : config.fallbackModels) {
        if (!fallback.trimmed().isEmpty() && !chain.contains(fallback))
            chain << fallback;
    }
    return chain;
}

FreeModel ProviderRouter::freeModel(const ProviderConfig &config, const QSet<QString> &exclude) const
{
    const qint64 now = m_clock();
    for (const auto &model : modelChain(config)) {
        const QString key = limitKey(config.id, model);
        if (exclude.contains(key))
            continue;
        // A chain entry without a model is taken at once, since it has no limit to check.
        if (!model)
            return {true, std::nullopt};
        const auto limit = m_modelLimits.constFind(key);
        // A model with no recorded limit, or one whose limit has already ended, is free.
        if (limit == m_modelLimits.cend() || limit.value() <= now)
            return {true, model};
    }
    return {};
}

std::optional<qint64> ProviderRouter::resetFor(const ProviderConfig &config) const
{
    if (const auto active = activeResetAt(config.id))
        return active;
    // Checked without exclusions, so an agent whose only free models are excluded gets no reset
    // time.
    if (freeModel(config).found)
        return std::nullopt;
    const qint64 now = m_clock();
    std::optional<qint64> earliest;
    for (const auto &model : modelChain(config)) {
        if (!model)
            continue;
        const auto limit = m_modelLimits.constFind(limitKey(config.id, model));
        // Limits ending at now + 600 and now + 60 give now + 60; limits already past are ignored.
        if (limit != m_modelLimits.cend() && limit.value() > now && (!earliest || limit.value() < *earliest))
            earliest = limit.value();
    }
    return earliest;
}

ProviderConfigPtr ProviderRouter::byId(const std::optional<QString> &agentId) const
{
    if (!agentId)
        return nullptr;
    const auto it = std::find_if(m_providers.cbegin(), m_providers.cend(),
        [&](const ProviderConfigPtr &config) { return config->id == *agentId; });
    return it == m_providers.cend() ? nullptr : *it;
}

bool ProviderRouter::isUsable(const ProviderConfig &config, const QSet<QString> &exclude) const
{
    return isAvailable(config) && freeModel(config, exclude).found;
}

RouteDecision ProviderRouter::decide(const std::optional<QString> &currentId, bool autoReturn,
    const std::optional<QString> &pinnedId, const QSet<QString> &exclude) const
{
    // When the pinned id names a configured agent, that agent alone decides the answer: it is
    // either used or reported unavailable. A pinned id that names no agent falls through to normal
    // routing.
    if (const ProviderConfigPtr pinned = byId(pinnedId)) {
        if (isAvailable(*pinned)) {
            if (const FreeModel free = freeModel(*pinned, exclude); free.found)
                return UseProvider {pinned, free.model, nullptr, nullptr};
        }
        const ProviderStatus *status = statusOf(pinned->id);
        return PinnedUnavailable {
            pinned, status ? std::optional<ProviderStatus>(*status) : std::nullopt, resetFor(*pinned)};
    }

    const ProviderConfigPtr current = byId(currentId);
    const bool currentUsable = current && isUsable(*current, exclude);
    // Without autoReturn, a usable current agent is kept even when a higher-priority one is free.
    if (currentUsable && !autoReturn)
        return UseProvider {current, freeModel(*current, exclude).model, nullptr, nullptr};

    for (const ProviderConfigPtr &candidate : m_providers) {
        if (!isAvailable(*candidate))
            continue;
        const FreeModel free = freeModel(*candidate, exclude);
        if (!free.found)
            continue;
        // When switching away, the current agent goes in the third field if it could not be used
        // and in the fourth if it could. Choosing the current agent again carries neither.
        if (current && candidate->id != current->id)
            return UseProvider {
                candidate, free.model, currentUsable ? nullptr : current, currentUsable ? current : nullptr};
        return UseProvider {candidate, free.model, nullptr, nullptr};
    }

    NoneAvailable none;
    for (const ProviderConfigPtr &candidate : m_providers) {
        if (!candidate->enabled)
            continue;
        // Agents blocked for good have no reset time to offer and are skipped: not installed,
        // needing login, disabled by state, or over budget with no reset time.
        if (!isAvailable(*candidate) && !activeResetAt(candidate->id))
            continue;
        const auto reset = resetFor(*candidate);
        // The strict comparison keeps the earlier agent in priority order when reset times are
        // equal; if no agent has a reset time, none is returned without one.
        if (reset && (!none.resetAt || *reset < *none.resetAt)) {
            none.resetAt = reset;
            none.config = candidate;
        }
    }
    return none;
}

} // namespace varnel
