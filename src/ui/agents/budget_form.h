#pragma once
// The rules of the budget form: which agents can have a budget, the sentences around the form,
// reading and writing its number fields, and building the budget from them.

#include "conversation/budget/agent_budget.h"
#include "models/billing.h"
#include "models/output_format.h"

#include <QString>

#include <optional>
#include <variant>

namespace varnel {

// What the form's fields hold. Prices are US dollars per 1M tokens.
struct BudgetFields {
    BudgetKind kind = BudgetKind::usd;
    BudgetPeriod period = BudgetPeriod::month;
    QString limit {};
    QString inputPrice {};
    QString cachedInputPrice {};
    QString outputPrice {};

    bool operator==(const BudgetFields &) const = default;

    // The fields of a stored budget, each number in its shortest form.
    [[nodiscard]] static BudgetFields of(const AgentBudget &budget);
};

// Varnel reads token usage only from the two JSON output modes.
[[nodiscard]] bool budgetsAvailable(OutputFormat format);

// A US$ budget needs prices unless the agent reports its own cost (stream JSON).
[[nodiscard]] bool budgetNeedsPrices(BudgetKind kind, OutputFormat format);

// The sentence shown instead of the form when budgets are not available.
[[nodiscard]] QString budgetUnavailableText(const QString &agentName);

// The sentence above the form when the agent is not on an API key (none when it is): the plan
// sentence, or for an unknown billing or an agent without a status the API-key reminder.
[[nodiscard]] QString budgetBillingText(const QString &agentName, std::optional<Billing> billing);

// The request for prices above the price fields.
[[nodiscard]] QString budgetPricesText(const QString &agentName);

// The limit field keeps only 0-9 "." "," and "$"; this is that character class.
[[nodiscard]] QString budgetLimitCharacters();

// Surrounding white space removed, every "," and "$" deleted, the rest read as a decimal number.
// None for text that does not read as one; infinite and not-a-number readings included (a
// number too large to hold reads as infinite), so the caller can refuse them.
[[nodiscard]] std::optional<double> parseBudgetNumber(const QString &text);

// None -> empty; a whole number without decimals (20.0 -> "20", 1e9 -> "1000000000"); any other
// value in the shortest decimal form that reads back as the same number (2.5 -> "2.5").
[[nodiscard]] QString budgetNumberText(std::optional<double> value);

// The error line of a save or removal that could not be stored, with the failure's own text.
[[nodiscard]] QString budgetSaveFailedText(const QString &reason);
[[nodiscard]] QString budgetRemoveFailedText(const QString &reason);

// The budget the fields describe, or the message of the first field that is wrong. Limits must
// be finite and above 0; prices, where needed, finite and not negative (the cached price is
// optional, and a blank or unreadable one is none). Prices are not kept when not needed.
[[nodiscard]] std::variant<AgentBudget, QString> buildBudget(
    const BudgetFields &fields, const QString &agentName, OutputFormat format);

} // namespace varnel
