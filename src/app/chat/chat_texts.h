#pragma once
// The texts a chat builds for its notices about limits and agents, and the request as the agent
// gets it with the standing instructions in front.

#include "models/provider_config.h"
#include "models/provider_status.h"

#include <QString>

#include <optional>

namespace varnel {

// The agent's name, with the model in brackets when there is one: "Alpha (m1)".
[[nodiscard]] QString agentLabel(const ProviderConfig &config, const std::optional<QString> &model);

// A reset time (seconds since 1970) as the chat names it: the time alone when it falls on the same
// day as now, else the weekday, day and month in front.
[[nodiscard]] QString formatReset(qint64 time, qint64 now);

// Why an agent cannot take the turn, to follow "<name> is": "not installed", "at its usage limit
// (resets 14:05)"… An absent status reads as "unavailable".
[[nodiscard]] QString describeUnavailable(
    const ProviderConfig &config, const std::optional<ProviderStatus> &status, qint64 now);

// The notices of an agent's budget: used up, and past 80 % of it (percent rounded down). budget is
// the budget status described ("$9 of $10 this month").
[[nodiscard]] QString budgetReachedNotice(const QString &agentName, const QString &budget);
[[nodiscard]] QString budgetNearNotice(const QString &agentName, int percent, const QString &budget);

// The answer to choosing a model for an agent that cannot choose one.
[[nodiscard]] QString modelNotChoosable(const QString &agentName);

// Stands for an agent that was never told any instructions; equals no real block.
extern const QString instructionsNeverTold;

// The request as the agent gets it: a new session gets the block in front; a resumed one only
// when the block changed since lastDelivered, and one line when the block was removed.
[[nodiscard]] QString withInstructions(const QString &request, const std::optional<QString> &block,
    const std::optional<QString> &lastDelivered, bool resumed);

} // namespace varnel
