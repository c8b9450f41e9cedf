#pragma once
// A saved budget evaluated now over the agent's API-key usage of its period, for the budget
// section and the usage dialog. Made per (agent id, budget) and gone when nothing watches it.

#include "core/agent_budget.h"
#include "core/budget_status.h"
#include "ui/state/async_value.h"

#include <QString>

#include <utility>

namespace varnel {

using BudgetPreviewKey = std::pair<QString, AgentBudget>;

extern const Family<AsyncValue<BudgetStatus>, BudgetPreviewKey> budgetPreviewProvider;

} // namespace varnel
