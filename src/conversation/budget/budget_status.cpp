/*
 * Writes a status as one line for the user: the price hint when the cost is unknown, otherwise the
 * amount used and the limit in the budget's unit, followed by the period.
 */
#include "conversation/budget/budget_status.h"

#include "conversation/budget/budget_format.h"

namespace varnel {

QString BudgetStatus::describe() const
{
    // Checked first, so an unknown status never shows a partial dollar figure.
    if (!known)
        return QStringLiteral("Cost unknown: set prices per 1M tokens");
    const QString period
        = budget.period == BudgetPeriod::month ? QStringLiteral("this month") : QStringLiteral("in total");
    if (budget.kind == BudgetKind::usd)
        return QStringLiteral("%1 of %2 %3").arg(formatUsd(used), formatUsd(budget.limit), period);
    return QStringLiteral("%1 of %2 tokens %3").arg(formatTokens(used), formatTokens(budget.limit), period);
}

} // namespace varnel
