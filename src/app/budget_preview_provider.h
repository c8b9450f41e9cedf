#pragma once
// A saved budget evaluated now over the agent's API-key usage of its period, for the budget
// section and the usage dialog. Made per (agent id, budget) and gone when nothing watches it.

#include "app/scope/async_value.h"
#include "conversation/budget/agent_budget.h"
#include "conversation/budget/budget_status.h"

#include <QString>

#include <utility>

namespace varnel {

using BudgetPreviewKey = std::pair<QString, AgentBudget>;

extern const Family<AsyncValue<BudgetStatus>, BudgetPreviewKey> budgetPreviewProvider;

} // namespace varnel
