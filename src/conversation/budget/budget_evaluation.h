#pragma once
// Evaluating a budget on usage totals, and the calendar periods a budget runs over (local time).

#include "conversation/budget/agent_budget.h"
#include "conversation/budget/budget_period.h"
#include "conversation/budget/budget_status.h"
#include "models/usage_totals.h"

#include <QtGlobal>

#include <optional>

namespace varnel {

// Midnight of the first day of now's month in local time; none for `total`.
[[nodiscard]] std::optional<qint64> periodStart(BudgetPeriod period, qint64 now);

// Midnight of the first day of the month after now's in local time; none for `total`.
[[nodiscard]] std::optional<qint64> periodEnd(BudgetPeriod period, qint64 now);

// The totals are the agent's API-key usage since periodStart of the budget's period and now.
[[nodiscard]] BudgetStatus evaluateBudget(const AgentBudget &budget, const UsageTotals &totals, qint64 now);

} // namespace varnel
