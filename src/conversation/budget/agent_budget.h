#pragma once
// A cap on what one agent may spend while it runs on an API key, and the stored form of the
// `budgets` setting: one JSON object of agent id -> budget.

#include "conversation/budget/budget_kind.h"
#include "conversation/budget/budget_period.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>
#include <vector>

namespace varnel {

struct AgentBudget;

// Agent id -> budget, in the order the budgets were last set.
using BudgetMap = std::vector<std::pair<QString, AgentBudget>>;

struct AgentBudget {
    BudgetKind kind = BudgetKind::usd;
    // US dollars for `usd`, tokens for `tokens`; greater than 0.
    double limit = 0;
    BudgetPeriod period = BudgetPeriod::month;
    // US dollars per 1,000,000 tokens; never negative.
    std::optional<double> inputPrice {};
    std::optional<double> cachedInputPrice {};
    std::optional<double> outputPrice {};

    bool operator==(const AgentBudget &) const = default;

    // "kind", "limit", "period", then the prices that are present. A price that is not a finite,
    // non-negative number is left out, so the stored text always reads back.
    [[nodiscard]] nlohmann::ordered_json toJson() const;

    // None for a value that is not an object or whose limit is absent, not finite or not above 0.
    // A limit or price that is present but not a number throws std::invalid_argument.
    [[nodiscard]] static std::optional<AgentBudget> fromJson(const nlohmann::ordered_json &value);

    // Budgets without a finite limit above 0 are left out: they could not be read back.
    [[nodiscard]] static QString encodeAll(const BudgetMap &budgets);

    // Never fails: absent, unreadable or malformed text gives no budgets at all.
    [[nodiscard]] static BudgetMap decodeAll(const std::optional<QString> &text);
};

// The budget of the agent, if the map holds one.
[[nodiscard]] std::optional<AgentBudget> findBudget(const BudgetMap &budgets, const QString &agentId);

} // namespace varnel
