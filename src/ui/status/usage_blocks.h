#pragma once
// What the "Agents and limits" dialog shows for each agent: its state, or the time its limit
// ends; the budget line; and the models at their limit.

#include "conversation/budget/budget_status.h"
#include "models/provider_config.h"
#include "models/provider_status.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace varnel {

struct UsageBlock {
    struct ModelLine {
        QString model;
        // "<time left> · <weekday and time>".
        QString when;

        bool operator==(const ModelLine &) const = default;
    };

    QString agentId;
    QString name;
    ProviderState state = ProviderState::checking;
    // "<time left> · <weekday and time>" while the agent is limited, else the state's label.
    QString stateText;
    // "Budget: <description>", when the agent has a budget whose usage has been read.
    std::optional<QString> budgetLine;
    // The budget is used up: the line is drawn in the warning colour.
    bool budgetWarning = false;
    std::vector<ModelLine> models;

    bool operator==(const UsageBlock &) const = default;
};

// status: the board's status of the agent (none: not checked yet); budget: the evaluated budget
// when the agent has one and its usage has been read.
[[nodiscard]] UsageBlock usageBlock(const ProviderConfig &config, const ProviderStatus *status,
    const QHash<QString, qint64> &modelLimits, const std::optional<BudgetStatus> &budget, qint64 now);

// The note under the blocks.
[[nodiscard]] QString usageFootnote();

} // namespace varnel
