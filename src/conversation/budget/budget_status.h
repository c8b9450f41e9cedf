#pragma once
// One budget evaluated on an agent's usage: what was used in the period, whether the cost could
// be computed at all, and when the period ends.

#include "conversation/budget/agent_budget.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace varnel {

struct BudgetStatus {
    AgentBudget budget;
    // US dollars or tokens in the period.
    double used = 0;
    // False when some usage has no cost and the budget has no prices to give it one.
    bool known = true;
    // The end of the period; none for a budget in total.
    std::optional<qint64> resetsAt {};

    // Known and at or over the limit. A status that is not known never counts as used up.
    [[nodiscard]] bool isUsedUp() const { return known && used >= budget.limit; }

    // "$4.50 of $5 this month", "1.5M of 2M tokens in total", or the hint to set prices.
    [[nodiscard]] QString describe() const;
};

} // namespace varnel
